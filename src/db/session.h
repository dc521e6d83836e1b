// A thin session over MariaDB Connector/C. Every value is a bound text parameter; every result is
// copied out and the client's handles are released before a call returns.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;

namespace db {

struct ConnectParams {
  std::string host;
  unsigned port = 3306;
  std::string user;
  std::string password;
  std::optional<std::string> database;  // none: statements name the schema
  unsigned connect_timeout_seconds = 5;
};

// The whole result of one statement. A failed statement gives a result without rows.
class Result {
 public:
  Result() = default;
  Result(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows);

  std::size_t row_count() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // The field of the current row by exact column name. SQL NULL reads as the empty text.
  // Without rows, or for a column the result lacks, the target is left unchanged (false).
  bool read(std::string_view column, std::string& target) const;
  // The same, read by the status rule (leading blanks, sign, digits; otherwise 0).
  bool read_int(std::string_view column, int& target) const;

  // One row on; after the last row the current row stays on the last row.
  void next();

  const std::vector<std::string>& columns() const { return columns_; }
  // Every row as fetched, for callers that must tell SQL NULL from the empty text.
  const std::vector<std::vector<std::optional<std::string>>>& rows() const { return rows_; }

 private:
  int column_index(std::string_view column) const;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  std::size_t current_ = 0;
};

// A prepared statement that can run many times with new parameters.
class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Result query(const std::vector<std::string>& params);
  bool execute(const std::vector<std::string>& params);

 private:
  friend class Session;
  explicit Statement(st_mysql_stmt* stmt) : stmt_(stmt) {}
  bool run(const std::vector<std::string>& params);
  st_mysql_stmt* stmt_;
};

class Session {
 public:
  // A new connection with the character set latin1; nullptr when it cannot be opened.
  static std::unique_ptr<Session> connect(const ConnectParams& params);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Result query(std::string_view sql, const std::vector<std::string>& params = {});
  // Whether the server accepted the statement.
  bool execute(std::string_view sql, const std::vector<std::string>& params = {});
  // nullptr when the server refuses to prepare it.
  std::unique_ptr<Statement> prepare(std::string_view sql);

 private:
  explicit Session(st_mysql* mysql) : mysql_(mysql) {}
  st_mysql* mysql_;
};

}  // namespace db
