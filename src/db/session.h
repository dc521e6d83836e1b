// A thin session over MariaDB Connector/C. Every value is a bound text parameter; every result is
// copied out and the client's handles are released before a call returns. A result knows whether
// the server accepted its statement, and the session keeps the server's error, so that "no row"
// and "failed" are different answers.
#pragma once
#include <functional>
#include <map>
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
  // A CA certificate file (PEM). Empty: TLS whenever the server offers it, its certificate
  // unchecked. Given: TLS is required and the server's certificate must chain to this CA and name
  // the host connected to.
  std::string ssl_ca;
  // A server that does not answer within these bounds fails the connection or the statement, so
  // no statement holds the window longer than that.
  unsigned connect_timeout_seconds = 5;
  unsigned read_timeout_seconds = 10;
  unsigned write_timeout_seconds = 10;
};

// Why a statement or a connection failed: the client's or the server's error number and text.
struct Error {
  unsigned code = 0;
  std::string message;
  bool any() const { return code != 0 || !message.empty(); }
  // The connection is gone (server restarted, idle time-out, network cut, killed, its TLS broken).
  bool connection_lost() const;
  // A connection could not reach the server at all (no route, no answer, refused port, no host).
  bool unreachable() const;
  // The server refused a row whose unique key another row holds already.
  bool duplicate_key() const;
  // The message with every value it quotes taken out, for a log that must never hold what a
  // statement carried.
  std::string message_without_values() const;
};

// The whole result of one statement. A failed statement gives a result without rows that says so.
class Result {
 public:
  // A statement that did not run (no connection, or refused).
  Result() = default;
  explicit Result(Error error) : error_(std::move(error)) {}
  // An accepted statement; a statement that returns no result set has no columns and no rows.
  Result(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows);

  // Whether the server accepted the statement and every row was fetched.
  bool ok() const { return ok_; }
  const Error& error() const { return error_; }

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
  bool ok_ = false;
  Error error_;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  std::size_t current_ = 0;
};

class Session;

// How the COMMIT of a transaction ended.
enum class CommitOutcome {
  Committed,     // the server said so
  Confirmed,     // its answer was lost, and the rows only this transaction writes are there
  NotCommitted,  // the server refused it, or its answer was lost and those rows are not there
  Unknown,       // its answer was lost and the server cannot be asked
};

// How to tell, after the answer to COMMIT was lost, whether the transaction's writes are there: a
// statement that counts the rows only this transaction writes (one row; its first column is the
// count), its values, and what it counted before the transaction wrote them.
struct CommitProof {
  std::string_view count_sql;
  std::vector<std::string> params;
  long long before = 0;
};

// A prepared statement that can run many times with new parameters.
class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Result query(const std::vector<std::string>& params);
  bool execute(const std::vector<std::string>& params);
  const Error& last_error() const { return error_; }

 private:
  friend class Session;
  Statement(Session& session, st_mysql_stmt* stmt, std::string sql)
      : session_(session), stmt_(stmt), sql_(std::move(sql)) {}
  bool run(const std::vector<std::string>& params);
  void fail();  // takes the statement's error and tells the session
  Session& session_;
  st_mysql_stmt* stmt_;
  std::string sql_;
  Error error_;
};

// Every failure of every session and connection attempt, with what failed (the statement's text,
// never its values, or "connect HOST:PORT as USER"). The program logs them; tests look at them.
using ErrorObserver = std::function<void(const Error& error, std::string_view what)>;
void set_error_observer(ErrorObserver observer);

class Session {
 public:
  // A new connection with the character set latin1; nullptr when it cannot be opened (the reason
  // goes into |error| when given).
  static std::unique_ptr<Session> connect(const ConnectParams& params, Error* error = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Result query(std::string_view sql, const std::vector<std::string>& params = {});
  // Whether the server accepted the statement.
  bool execute(std::string_view sql, const std::vector<std::string>& params = {});
  // nullptr when the server refuses to prepare it.
  std::unique_ptr<Statement> prepare(std::string_view sql);
  // Rows changed by the last accepted write.
  unsigned long long affected_rows() const { return affected_rows_; }

  // The error of the last statement that failed on this session.
  const Error& last_error() const { return last_error_; }

  // Whether the server has dropped the connection: a statement failed for that reason, or the
  // server has closed its end since the last statement (seen without a round trip).
  bool dropped();
  // Opens the connection again with the same settings when the server has dropped it, never in a
  // transaction. Handlers call this once, before their first statement. False when the connection
  // is still gone.
  bool reopen_if_dropped();

  // Writes that belong together. begin() fails when a transaction is already open.
  bool begin();
  bool commit();
  // Commits, and when the answer is lost finds out what happened: opens the connection again,
  // once, waits until the server has finished with the old one (ending it if it still holds it),
  // and counts the rows of |proof|.
  CommitOutcome commit(const CommitProof& proof);
  void rollback();
  bool in_transaction() const { return in_transaction_; }

  // Counts the connections this session has opened: it changes when the connection is opened
  // again, and with it every server-side state of the old one (its locks, its variables).
  unsigned long long serial() const { return serial_; }

 private:
  friend class Statement;
  Session(st_mysql* mysql, ConnectParams params, std::string mark)
      : mysql_(mysql), params_(std::move(params)), mark_(std::move(mark)) {}
  // A new connection in strict SQL mode; |mark| gets the name of the server lock that it holds for
  // its whole life (empty when the server would not give it).
  static st_mysql* open(const ConnectParams& params, Error* error, std::string& mark);
  // Waits until the server has let go of the connection that held |mark|, ending it when it is
  // still there; false when that cannot be made sure of.
  bool settle(const std::string& mark);
  // A statement of the cache, prepared on first use; nullptr when the server refuses it.
  Statement* cached(std::string_view sql);
  void forget(const Statement* statement);
  void failed(const Error& error, std::string_view what);
  bool simple(const char* sql);  // a statement without parameters or rows, by the text protocol

  st_mysql* mysql_;
  ConnectParams params_;
  // The server releases a connection's locks only once it has rolled back or committed its work,
  // so this lock being free tells that nothing of the connection is still under way.
  std::string mark_;
  unsigned long long serial_ = 1;
  Error last_error_;
  bool lost_ = false;
  bool in_transaction_ = false;
  unsigned long long affected_rows_ = 0;
  // Statements prepared once and run again: a repeated statement costs one round trip, not two.
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> cache_;
};

// Begins on construction and rolls back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Session& session) : session_(session), begun_(session.begin()) {}
  ~Transaction() {
    if (begun_ && !done_) session_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool begun() const { return begun_; }
  // True when the server committed every write of the transaction.
  bool commit() {
    if (!begun_ || done_) return false;
    done_ = true;
    return session_.commit();
  }
  // The same, and when the answer is lost, what |proof| finds.
  CommitOutcome commit(const CommitProof& proof) {
    if (!begun_ || done_) return CommitOutcome::NotCommitted;
    done_ = true;
    return session_.commit(proof);
  }

 private:
  Session& session_;
  bool begun_;
  bool done_ = false;
};

}  // namespace db
