// The MariaDB server that scripts/db starts, as the tests see it. The connection details come from
// the GMTOOL_TEST_DB_* variables that scripts/db writes into DIR/env.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "db/session.h"

namespace testdb {

// All privileges; no default database.
db::ConnectParams admin_params();
// The console's sign-in account: SELECT, INSERT, UPDATE on gm and the five game schemas.
db::ConnectParams login_params();
// The registration account: SELECT, INSERT on gm; its default database is gm.
db::ConnectParams register_params();

// A new administrative session; nullptr (and a test failure) when it cannot connect.
std::unique_ptr<db::Session> admin();

// Drops gm and the five game schemas and creates them empty from sql/gm.sql and sql/game.sql.
// The accounts' grants name the schemas, so they hold again for the new ones.
void reset();

// Runs one statement on a shared administrative session; a refused statement fails the test.
void exec(const std::string& sql, const std::vector<std::string>& params = {});

// All rows of one statement as texts, SQL NULL as "<NULL>"; a refused statement fails the test.
std::vector<std::vector<std::string>> rows(const std::string& sql,
                                           const std::vector<std::string>& params = {});

// While it lives, the server's global SQL mode is |mode| (a lenient server runs with ''); the
// connections opened meanwhile start in it.
class ServerSqlMode {
 public:
  explicit ServerSqlMode(const std::string& mode);
  ~ServerSqlMode();
  ServerSqlMode(const ServerSqlMode&) = delete;
  ServerSqlMode& operator=(const ServerSqlMode&) = delete;

 private:
  std::string previous_;
};

}  // namespace testdb
