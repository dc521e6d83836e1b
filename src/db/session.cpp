#include "db/session.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "text/numbers.h"

namespace db {

namespace {

// Releases the statement's result on every path out of a run.
class ResultGuard {
 public:
  explicit ResultGuard(MYSQL_STMT* stmt) : stmt_(stmt) {}
  ~ResultGuard() { mysql_stmt_free_result(stmt_); }
  ResultGuard(const ResultGuard&) = delete;
  ResultGuard& operator=(const ResultGuard&) = delete;

 private:
  MYSQL_STMT* stmt_;
};

// A column's buffer fits its longest value (the client measures them when it stores the result)
// within these bounds; a longer value is fetched again on its own.
constexpr unsigned long kMinBuffer = 64;
constexpr unsigned long kMaxBuffer = 4096;

// Most statements take a handful of parameters and return a handful of columns: keep their binds
// on the stack and fall back to the heap only past that.
constexpr std::size_t kInlineBinds = 16;

template <typename T>
class SmallArray {
 public:
  explicit SmallArray(std::size_t n) : size_(n) {
    if (n > kInlineBinds) heap_.resize(n);
  }
  T* data() { return size_ > kInlineBinds ? heap_.data() : inline_.data(); }
  T& operator[](std::size_t i) { return data()[i]; }

 private:
  std::size_t size_;
  std::array<T, kInlineBinds> inline_{};
  std::vector<T> heap_;
};

}  // namespace

// ---- Error ----

bool Error::connection_lost() const {
  switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_LOST_EXTENDED:
    // Over TLS a connection the server closed reads as a TLS error ("unexpected eof").
    case CR_SSL_CONNECTION_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
    case ER_NET_READ_ERROR:
    case ER_NET_READ_INTERRUPTED:
    case ER_NET_ERROR_ON_WRITE:
    case ER_NET_WRITE_INTERRUPTED:
      return true;
    default:
      return false;
  }
}

bool Error::duplicate_key() const {
  return code == ER_DUP_ENTRY || code == ER_DUP_ENTRY_WITH_KEY_NAME;
}

std::string Error::message_without_values() const {
  switch (code) {
    // Their quotes hold a column's name, never a value.
    case ER_WARN_DATA_OUT_OF_RANGE:
    case ER_DATA_TOO_LONG:
    case ER_BAD_NULL_ERROR:
    case ER_BAD_FIELD_ERROR:
      return message;
    default:
      break;
  }
  // Elsewhere a quote may hold a value ("Incorrect integer value: '12abc'", "Duplicate entry
  // 'name' for key"), and a value may hold quotes of its own: all from the first quote to the
  // last goes.
  const std::size_t first = message.find('\'');
  if (first == std::string::npos) return message;
  const std::size_t last = message.rfind('\'');
  std::string text = message.substr(0, first) + "'\u2026'";
  if (last != first) text += message.substr(last + 1);
  return text;
}

bool Error::unreachable() const {
  switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
      return true;
    default:
      return false;
  }
}

namespace {

std::mutex observer_mutex;
ErrorObserver observer;

void tell_observer(const Error& error, std::string_view what) {
  ErrorObserver copy;
  {
    std::lock_guard lock(observer_mutex);
    copy = observer;
  }
  if (copy) copy(error, what);
}

Error error_of(MYSQL* mysql) { return {mysql_errno(mysql), mysql_error(mysql)}; }
Error error_of(MYSQL_STMT* stmt) { return {mysql_stmt_errno(stmt), mysql_stmt_error(stmt)}; }

}  // namespace

void set_error_observer(ErrorObserver new_observer) {
  std::lock_guard lock(observer_mutex);
  observer = std::move(new_observer);
}

// ---- Result ----

Result::Result(std::vector<std::string> columns,
               std::vector<std::vector<std::optional<std::string>>> rows)
    : ok_(true), columns_(std::move(columns)), rows_(std::move(rows)) {}

int Result::column_index(std::string_view column) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i] == column) return static_cast<int>(i);
  }
  return -1;
}

bool Result::read(std::string_view column, std::string& target) const {
  if (rows_.empty()) return false;
  const int index = column_index(column);
  if (index < 0) return false;
  const auto& row = rows_[current_];
  if (static_cast<std::size_t>(index) >= row.size()) return false;
  const auto& field = row[static_cast<std::size_t>(index)];
  if (field) {
    target = *field;
  } else {
    target.clear();
  }
  return true;
}

bool Result::read_int(std::string_view column, int& target) const {
  std::string text;
  if (!read(column, text)) return false;
  target = text::leading_int(text);
  return true;
}

void Result::next() {
  if (current_ + 1 < rows_.size()) ++current_;
}

// ---- Statement ----

Statement::~Statement() {
  if (stmt_ != nullptr) mysql_stmt_close(stmt_);
}

void Statement::fail() {
  error_ = error_of(stmt_);
  if (!error_.any()) error_ = {CR_UNKNOWN_ERROR, "the statement failed"};
  session_.failed(error_, sql_);
}

bool Statement::run(const std::vector<std::string>& params) {
  error_ = {};
  const unsigned long count = mysql_stmt_param_count(stmt_);
  if (count != params.size()) {
    error_ = {CR_PARAMS_NOT_BOUND, "the statement takes " + std::to_string(count) +
                                       " values, given " + std::to_string(params.size())};
    session_.failed(error_, sql_);
    return false;
  }
  // The client reads the values' lengths through these pointers when it executes, not when they
  // are bound: both arrays live until the statement has run.
  SmallArray<MYSQL_BIND> binds(count);
  SmallArray<unsigned long> lengths(count);
  if (count > 0) {
    for (std::size_t i = 0; i < count; ++i) {
      MYSQL_BIND& b = binds[i];
      std::memset(&b, 0, sizeof b);
      lengths[i] = static_cast<unsigned long>(params[i].size());
      // Bound with its length, so NUL bytes and every other byte reach the server unchanged.
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = const_cast<char*>(params[i].data());
      b.buffer_length = lengths[i];
      b.length = &lengths[i];
    }
    if (mysql_stmt_bind_param(stmt_, binds.data()) != 0) {
      fail();
      return false;
    }
  }
  if (mysql_stmt_execute(stmt_) != 0) {
    fail();
    return false;
  }
  return true;
}

bool Statement::execute(const std::vector<std::string>& params) {
  const bool ok = run(params);
  if (ok) session_.affected_rows_ = mysql_stmt_affected_rows(stmt_);
  // A statement that returns rows still leaves them pending on the connection.
  mysql_stmt_free_result(stmt_);
  return ok;
}

Result Statement::query(const std::vector<std::string>& params) {
  if (!run(params)) {
    mysql_stmt_free_result(stmt_);
    return Result(error_);
  }
  ResultGuard guard(stmt_);
  const unsigned int field_count = mysql_stmt_field_count(stmt_);
  if (field_count == 0) {
    session_.affected_rows_ = mysql_stmt_affected_rows(stmt_);
    return Result({}, {});
  }

  const my_bool update_max_length = 1;
  mysql_stmt_attr_set(stmt_, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
  if (mysql_stmt_store_result(stmt_) != 0) {
    fail();
    return Result(error_);
  }

  std::vector<std::string> columns;
  columns.reserve(field_count);
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
  if (meta == nullptr) {
    fail();
    return Result(error_);
  }
  const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  SmallArray<unsigned long> capacity(field_count);
  for (unsigned int i = 0; i < field_count; ++i) {
    columns.emplace_back(fields[i].name, fields[i].name_length);
    const unsigned long wanted = fields[i].max_length + 1;
    capacity[i] = wanted < kMinBuffer ? kMinBuffer : wanted > kMaxBuffer ? kMaxBuffer : wanted;
  }
  mysql_free_result(meta);

  // One buffer holds every column of a row, so a fetch needs no allocation.
  std::size_t total = 0;
  for (unsigned int i = 0; i < field_count; ++i) total += capacity[i];
  std::vector<char> buffer(total);

  SmallArray<MYSQL_BIND> binds(field_count);
  SmallArray<unsigned long> lengths(field_count);
  SmallArray<my_bool> nulls(field_count);
  SmallArray<my_bool> errors(field_count);
  std::size_t offset = 0;
  for (unsigned int i = 0; i < field_count; ++i) {
    MYSQL_BIND& b = binds[i];
    std::memset(&b, 0, sizeof b);
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = buffer.data() + offset;
    b.buffer_length = capacity[i];
    b.length = &lengths[i];
    b.is_null = &nulls[i];
    b.error = &errors[i];
    offset += capacity[i];
  }
  if (mysql_stmt_bind_result(stmt_, binds.data()) != 0) {
    fail();
    return Result(error_);
  }

  std::vector<std::vector<std::optional<std::string>>> rows;
  rows.reserve(static_cast<std::size_t>(mysql_stmt_num_rows(stmt_)));
  std::string long_value;
  for (;;) {
    const int status = mysql_stmt_fetch(stmt_);
    if (status == MYSQL_NO_DATA) break;
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) {
      fail();
      return Result(error_);
    }
    auto& row = rows.emplace_back();
    row.reserve(field_count);
    for (unsigned int i = 0; i < field_count; ++i) {
      if (nulls[i]) {
        row.emplace_back(std::nullopt);
      } else if (lengths[i] <= capacity[i] && !errors[i]) {
        row.emplace_back(std::in_place, static_cast<const char*>(binds[i].buffer), lengths[i]);
      } else {
        // Longer than its buffer: fetch this column again whole.
        long_value.assign(lengths[i], '\0');
        MYSQL_BIND whole;
        std::memset(&whole, 0, sizeof whole);
        unsigned long length = 0;
        whole.buffer_type = MYSQL_TYPE_STRING;
        whole.buffer = long_value.data();
        whole.buffer_length = static_cast<unsigned long>(long_value.size());
        whole.length = &length;
        if (mysql_stmt_fetch_column(stmt_, &whole, i, 0) != 0) {
          fail();
          return Result(error_);
        }
        long_value.resize(length < long_value.size() ? length : long_value.size());
        row.emplace_back(long_value);
      }
    }
  }
  return Result(std::move(columns), std::move(rows));
}

// ---- Session ----

namespace {

// Every password plugin the client knows but the two that send the password as it stands: the
// clear-text plugin and the dialog plugin (PAM). Those two only over TLS whose certificate was
// verified; otherwise anyone in the middle can offer TLS of their own, or none, and ask for them.
constexpr const char* kHashingPlugins =
    "mysql_native_password,mysql_old_password,client_ed25519,caching_sha2_password,"
    "sha256_password,auth_gssapi_client,parsec";
constexpr const char* kEveryPlugin =
    "mysql_native_password,mysql_old_password,client_ed25519,caching_sha2_password,"
    "sha256_password,auth_gssapi_client,parsec,mysql_clear_password,dialog";

// TLS and the password plugins allowed, set on a handle before it connects. Connector/C 3.3:
// MYSQL_OPT_SSL_ENFORCE alone asks for TLS and goes on in the clear when the server offers none; a
// CA alone checks the certificate chain but still goes on in the clear when the server offers no
// TLS; the verification flag makes TLS required and checks the chain and the host name.
bool secure(MYSQL* mysql, const std::string& ssl_ca) {
  const my_bool yes = 1;
  if (mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &yes) != 0) return false;
  if (!ssl_ca.empty()) {
    if (mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ssl_ca.c_str()) != 0 ||
        mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes) != 0)
      return false;
  }
  return mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH,
                        ssl_ca.empty() ? kHashingPlugins : kEveryPlugin) == 0;
}

}  // namespace

namespace {

// The server's own modes, and strict for every table: a value that a column cannot hold is refused,
// never clipped or cut, whatever mode the server runs in.
constexpr const char* kStrictMode =
    "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')";

// Takes a server lock of a name no other connection uses, held until the connection ends. The
// name is made here from random digits, never from anything typed. Empty when the server does not
// give it (a server without user locks still works, with a weaker check of a lost COMMIT).
std::string take_mark(MYSQL* mysql) {
  static const char digits[] = "0123456789abcdef";
  std::random_device random;
  std::string name = "gmtool.write.";
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t bits = random();
    for (int shift = 28; shift >= 0; shift -= 4) name += digits[(bits >> shift) & 15];
  }
  const std::string sql = "SELECT GET_LOCK('" + name + "', 0)";
  if (mysql_real_query(mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    tell_observer(error_of(mysql), "SELECT GET_LOCK(mark, 0)");
    return {};
  }
  MYSQL_RES* result = mysql_store_result(mysql);
  if (result == nullptr) return {};
  MYSQL_ROW row = mysql_fetch_row(result);
  const bool held = row != nullptr && row[0] != nullptr && std::strcmp(row[0], "1") == 0;
  mysql_free_result(result);
  return held ? name : std::string();
}

}  // namespace

MYSQL* Session::open(const ConnectParams& params, Error* error, std::string& mark) {
  MYSQL* mysql = mysql_init(nullptr);
  const std::string what =
      "connect " + params.host + ":" + std::to_string(params.port) + " as " + params.user;
  if (mysql == nullptr) {
    const Error e{CR_OUT_OF_MEMORY, "the client library cannot start a connection"};
    if (error) *error = e;
    tell_observer(e, what);
    return nullptr;
  }
  // latin1 passes every byte unchanged; the program converts GBK and UTF-8 itself.
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  if (!secure(mysql, params.ssl_ca)) {
    const Error e{CR_SSL_CONNECTION_ERROR, "the client library refused the TLS settings"};
    if (error) *error = e;
    tell_observer(e, what);
    mysql_close(mysql);
    return nullptr;
  }
  const unsigned int connect_timeout = params.connect_timeout_seconds;
  const unsigned int read_timeout = params.read_timeout_seconds;
  const unsigned int write_timeout = params.write_timeout_seconds;
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
  mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);
  mysql_options(mysql, MYSQL_INIT_COMMAND, kStrictMode);
  const char* database = params.database ? params.database->c_str() : nullptr;
  if (mysql_real_connect(mysql, params.host.c_str(), params.user.c_str(), params.password.c_str(),
                         database, params.port, nullptr, 0) == nullptr) {
    const Error e = error_of(mysql);
    if (error) *error = e;
    tell_observer(e, what);
    mysql_close(mysql);
    return nullptr;
  }
  mark = take_mark(mysql);
  return mysql;
}

std::unique_ptr<Session> Session::connect(const ConnectParams& params, Error* error) {
  std::string mark;
  MYSQL* mysql = open(params, error, mark);
  if (mysql == nullptr) return nullptr;
  if (error) *error = {};
  return std::unique_ptr<Session>(new Session(mysql, params, std::move(mark)));
}

Session::~Session() {
  cache_.clear();  // the statements close before their connection
  mysql_close(mysql_);
}

void Session::failed(const Error& error, std::string_view what) {
  last_error_ = error;
  if (error.connection_lost()) lost_ = true;
  tell_observer(error, what);
}

namespace {

// A prepared handle, or nullptr when the server refuses the statement (the handle is closed then).
MYSQL_STMT* prepare_handle(MYSQL* mysql, std::string_view sql, Error& error) {
  MYSQL_STMT* stmt = mysql_stmt_init(mysql);
  if (stmt == nullptr) {
    error = error_of(mysql);
    return nullptr;
  }
  if (mysql_stmt_prepare(stmt, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    error = error_of(stmt);
    mysql_stmt_close(stmt);
    return nullptr;
  }
  return stmt;
}

}  // namespace

std::unique_ptr<Statement> Session::prepare(std::string_view sql) {
  if (lost_) {
    failed({CR_SERVER_GONE_ERROR, "the connection to the server is gone"}, sql);
    return nullptr;
  }
  Error error;
  MYSQL_STMT* stmt = prepare_handle(mysql_, sql, error);
  if (stmt == nullptr) {
    failed(error, sql);
    return nullptr;
  }
  return std::unique_ptr<Statement>(new Statement(*this, stmt, std::string(sql)));
}

// The cache stays small: the console runs a few dozen distinct statements in all.
constexpr std::size_t kCacheLimit = 64;

Statement* Session::cached(std::string_view sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) return it->second.get();
  auto statement = prepare(sql);
  if (!statement) return nullptr;
  if (cache_.size() >= kCacheLimit) cache_.clear();
  Statement* raw = statement.get();
  cache_.emplace(std::string(sql), std::move(statement));
  return raw;
}

// A statement that failed is prepared afresh next time: the server may have dropped it.
void Session::forget(const Statement* statement) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->second.get() == statement) {
      cache_.erase(it);
      return;
    }
  }
}

Result Session::query(std::string_view sql, const std::vector<std::string>& params) {
  Statement* statement = cached(sql);
  if (statement == nullptr) return Result(last_error_);
  Result result = statement->query(params);
  if (!result.ok()) forget(statement);
  return result;
}

bool Session::execute(std::string_view sql, const std::vector<std::string>& params) {
  Statement* statement = cached(sql);
  if (statement == nullptr) return false;
  const bool ok = statement->execute(params);
  if (!ok) forget(statement);
  return ok;
}

bool Session::simple(const char* sql) {
  if (lost_) {
    failed({CR_SERVER_GONE_ERROR, "the connection to the server is gone"}, sql);
    return false;
  }
  if (mysql_real_query(mysql_, sql, static_cast<unsigned long>(std::strlen(sql))) != 0) {
    failed(error_of(mysql_), sql);
    return false;
  }
  if (MYSQL_RES* rows = mysql_store_result(mysql_)) mysql_free_result(rows);
  return true;
}

bool Session::begin() {
  if (in_transaction_) return false;
  if (!simple("START TRANSACTION")) return false;
  in_transaction_ = true;
  return true;
}

bool Session::commit() {
  if (!in_transaction_) return false;
  in_transaction_ = false;
  return simple("COMMIT");
}

CommitOutcome Session::commit(const CommitProof& proof) {
  if (!in_transaction_) return CommitOutcome::NotCommitted;
  if (lost_) {
    // Gone before the COMMIT was sent: the server rolls the work back.
    in_transaction_ = false;
    failed({CR_SERVER_GONE_ERROR, "the connection to the server is gone"}, "COMMIT");
    return CommitOutcome::NotCommitted;
  }
  if (commit()) return CommitOutcome::Committed;
  if (!last_error_.connection_lost()) return CommitOutcome::NotCommitted;
  // The answer is lost: the server may have committed, may still be committing, or may never have
  // seen the COMMIT. Ask it, on a new connection, once the old one's work is settled.
  const std::string old_mark = mark_;
  if (!reopen_if_dropped() || !settle(old_mark)) return CommitOutcome::Unknown;
  const Result count = query(proof.count_sql, proof.params);
  if (!count.ok() || count.empty() || count.rows()[0].empty() || !count.rows()[0][0])
    return CommitOutcome::Unknown;
  const long long now = std::strtoll(count.rows()[0][0]->c_str(), nullptr, 10);
  return now > proof.before ? CommitOutcome::Confirmed : CommitOutcome::NotCommitted;
}

bool Session::settle(const std::string& mark) {
  // Without a mark there is nothing to wait on: the count below is the best that can be told.
  if (mark.empty()) return true;
  std::string holder;
  const Result used = query("SELECT IS_USED_LOCK(?) AS holder", {mark});
  if (!used.ok()) return false;
  used.read("holder", holder);
  if (holder.empty()) return true;  // the connection is over, and with it its work
  // Still held: a COMMIT still running, or a connection cut on the way that the server has not
  // noticed. No other connection ever holds this name, so ending its holder ends nothing else; a
  // holder that ended meanwhile ("unknown thread") is what the wait below expects.
  execute("KILL CONNECTION ?", {holder});
  std::string got;
  if (!query("SELECT GET_LOCK(?, 5) AS got", {mark}).read("got", got) || got != "1") return false;
  execute("DO RELEASE_LOCK(?)", {mark});
  return true;
}

void Session::rollback() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  // A connection that is gone has rolled back on the server's side already.
  if (!lost_) simple("ROLLBACK");
}

bool Session::dropped() {
  if (lost_) return true;
  // Idle, the server sends nothing; anything to read means it has closed its end (a restart, its
  // idle time-out, a kill). Then ask it once: a ping tells a closed connection from stray bytes.
  const int fd = static_cast<int>(mysql_get_socket(mysql_));
  if (fd < 0) return lost_ = true;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (mysql_ping(mysql_) != 0) failed(error_of(mysql_), "ping");
  return lost_;
}

bool Session::reopen_if_dropped() {
  if (!dropped()) return true;
  if (in_transaction_) return false;
  std::string mark;
  MYSQL* fresh = open(params_, nullptr, mark);
  if (fresh == nullptr) return false;
  cache_.clear();  // its statements belonged to the old connection
  mysql_close(mysql_);
  mysql_ = fresh;
  mark_ = std::move(mark);
  ++serial_;
  lost_ = false;
  last_error_ = {};
  return true;
}

}  // namespace db
