/*
 * Connects tests to the database named by the GMTOOL_TEST_DB_* variables, reporting an unset
 * variable as a test failure rather than stopping. reset rebuilds the schemas from the project's
 * SQL files on a raw client connection that allows multi-statement scripts. exec and rows go
 * through one shared session under shared_mutex, made on first use and reopened if dropped.
 * ServerSqlMode uses that session to change the global sql_mode for its lifetime.
 */
#include "test_db.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace testdb {

namespace {

const char* const kSchemas[] = {"gm",          "d_taiwan",        "taiwan_login",
                                "taiwan_cain", "taiwan_cain_2nd", "taiwan_billing"};

// missing is only ever set, never cleared, so one flag gathers every absent variable across the
// calls.
std::string env(const char* name, bool& missing) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    missing = true;
    return {};
  }
  return value;
}

db::ConnectParams params_for(const char* user_var, const char* password_var) {
  bool missing = false;
  db::ConnectParams params;
  params.host = env("GMTOOL_TEST_DB_HOST", missing);
  const std::string port = env("GMTOOL_TEST_DB_PORT", missing);
  params.user = env(user_var, missing);
  params.password = env(password_var, missing);
  params.connect_timeout_seconds = 5;
  // The port is parsed only when all four are present; an unset user variable leaves user empty,
  // which admin and reset take as the sign to skip the database.
  if (missing) {
    ADD_FAILURE() << "The test database is not configured (" << user_var
                  << " and the other GMTOOL_TEST_DB_* variables are unset): run scripts/test, or "
                     "run `scripts/db start DIR` and `source DIR/env` first.";
    return params;
  }
  params.port = static_cast<unsigned>(std::strtoul(port.c_str(), nullptr, 10));
  return params;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file becomes an empty string after the failure is recorded, so reset still runs the
  // rest of its script.
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a script of several statements on a raw connection that allows them; the session itself
// runs one prepared statement at a time.
bool run_script(MYSQL* mysql, const std::string& script, const std::string& what) {
  if (mysql_real_query(mysql, script.data(), static_cast<unsigned long>(script.size())) != 0) {
    ADD_FAILURE() << what << ": " << mysql_error(mysql);
    return false;
  }
  // Each result is stored and freed so the next can be fetched; mysql_next_result returns -1 when
  // none remain, 0 when another follows and above 0 on error.
  for (;;) {
    if (MYSQL_RES* res = mysql_store_result(mysql)) mysql_free_result(res);
    const int more = mysql_next_result(mysql);
    if (more < 0) return true;
    if (more > 0) {
      ADD_FAILURE() << what << ": " << mysql_error(mysql);
      return false;
    }
  }
}

std::mutex shared_mutex;
std::unique_ptr<db::Session> shared_session;

db::Session* shared() {
  // Stays null while admin fails, so the next call tries again.
  if (!shared_session) shared_session = admin();
  // A test may restart the server under it.
  else shared_session->reopen_if_dropped();
  return shared_session.get();
}

}  // namespace

db::ConnectParams admin_params() {
  return params_for("GMTOOL_TEST_DB_ADMIN_USER", "GMTOOL_TEST_DB_ADMIN_PASSWORD");
}

db::ConnectParams login_params() {
  return params_for("GMTOOL_TEST_DB_LOGIN_USER", "GMTOOL_TEST_DB_LOGIN_PASSWORD");
}

db::ConnectParams register_params() {
  auto params = params_for("GMTOOL_TEST_DB_REGISTER_USER", "GMTOOL_TEST_DB_REGISTER_PASSWORD");
  params.database = "gm";
  return params;
}

std::unique_ptr<db::Session> admin() {
  const auto params = admin_params();
  if (params.user.empty()) return nullptr;
  auto session = db::Session::connect(params);
  if (!session) {
    ADD_FAILURE() << "cannot connect to the test database at " << params.host << ":" << params.port
                  << " as " << params.user << " (is `scripts/db start DIR` running?)";
  }
  return session;
}

void reset() {
  const auto params = admin_params();
  if (params.user.empty()) return;
  std::string script;
  for (const char* schema : kSchemas)
    script += std::string("DROP DATABASE IF EXISTS ") + schema + ";\n";
  script += read_file(GMTOOL_SOURCE_DIR "/sql/gm.sql");
  script += "\n";
  script += read_file(GMTOOL_SOURCE_DIR "/sql/game.sql");

  MYSQL* mysql = mysql_init(nullptr);
  // ASSERT_NE returns from reset on failure, skipping the rest.
  ASSERT_NE(mysql, nullptr);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  // CLIENT_MULTI_STATEMENTS lets the drops and both SQL files run as one query; no default
  // database is chosen since the script drops and creates them.
  if (mysql_real_connect(mysql, params.host.c_str(), params.user.c_str(), params.password.c_str(),
                         nullptr, params.port, nullptr, CLIENT_MULTI_STATEMENTS) == nullptr) {
    ADD_FAILURE() << "reset: cannot connect: " << mysql_error(mysql);
  } else {
    run_script(mysql, script, "reset");
  }
  mysql_close(mysql);
}

void exec(const std::string& sql, const std::vector<std::string>& params) {
  std::lock_guard lock(shared_mutex);
  db::Session* session = shared();
  // A missing session has already recorded its failure, so the statement is skipped quietly.
  if (session == nullptr) return;
  if (!session->execute(sql, params)) ADD_FAILURE() << "statement refused: " << sql;
}

std::vector<std::vector<std::string>> rows(const std::string& sql,
                                           const std::vector<std::string>& params) {
  std::lock_guard lock(shared_mutex);
  std::vector<std::vector<std::string>> out;
  db::Session* session = shared();
  if (session == nullptr) return out;
  auto result = session->query(sql, params);
  // A statement that ran names its columns even without rows; a refused one names none.
  if (result.columns().empty()) {
    ADD_FAILURE() << "statement refused: " << sql;
    return out;
  }
  for (const auto& stored : result.rows()) {
    auto& row = out.emplace_back();
    // NULL fields become the text <NULL>, so they stay distinct from empty strings.
    for (const auto& field : stored) row.push_back(field ? *field : std::string("<NULL>"));
  }
  return out;
}

ServerSqlMode::ServerSqlMode(const std::string& mode) {
  const auto now = rows("SELECT @@GLOBAL.sql_mode");
  // If the read fails previous_ keeps its default and the new mode is still set.
  if (!now.empty()) previous_ = now[0][0];
  exec("SET GLOBAL sql_mode = ?", {mode});
}

// Restores the value read in the constructor.
ServerSqlMode::~ServerSqlMode() { exec("SET GLOBAL sql_mode = ?", {previous_}); }

}  // namespace testdb
