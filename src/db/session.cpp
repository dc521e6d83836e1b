#include "db/session.h"

#include <mysql.h>

#include <array>
#include <cstring>
#include <utility>

#include "db/text.h"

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

// ---- Result ----

Result::Result(std::vector<std::string> columns,
               std::vector<std::vector<std::optional<std::string>>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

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
  target = leading_int(text);
  return true;
}

void Result::next() {
  if (current_ + 1 < rows_.size()) ++current_;
}

// ---- Statement ----

Statement::~Statement() {
  if (stmt_ != nullptr) mysql_stmt_close(stmt_);
}

bool Statement::run(const std::vector<std::string>& params) {
  const unsigned long count = mysql_stmt_param_count(stmt_);
  if (count != params.size()) return false;
  if (count > 0) {
    SmallArray<MYSQL_BIND> binds(count);
    SmallArray<unsigned long> lengths(count);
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
    if (mysql_stmt_bind_param(stmt_, binds.data()) != 0) return false;
    if (mysql_stmt_execute(stmt_) != 0) return false;
  } else if (mysql_stmt_execute(stmt_) != 0) {
    return false;
  }
  return true;
}

bool Statement::execute(const std::vector<std::string>& params) {
  const bool ok = run(params);
  // A statement that returns rows still leaves them pending on the connection.
  mysql_stmt_free_result(stmt_);
  return ok;
}

Result Statement::query(const std::vector<std::string>& params) {
  if (!run(params)) {
    mysql_stmt_free_result(stmt_);
    return {};
  }
  ResultGuard guard(stmt_);
  const unsigned int field_count = mysql_stmt_field_count(stmt_);
  if (field_count == 0) return {};

  const my_bool update_max_length = 1;
  mysql_stmt_attr_set(stmt_, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
  if (mysql_stmt_store_result(stmt_) != 0) return {};

  std::vector<std::string> columns;
  columns.reserve(field_count);
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
  if (meta == nullptr) return {};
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
  if (mysql_stmt_bind_result(stmt_, binds.data()) != 0) return {};

  std::vector<std::vector<std::optional<std::string>>> rows;
  rows.reserve(static_cast<std::size_t>(mysql_stmt_num_rows(stmt_)));
  std::string long_value;
  for (;;) {
    const int status = mysql_stmt_fetch(stmt_);
    if (status == MYSQL_NO_DATA) break;
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) return {};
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
        if (mysql_stmt_fetch_column(stmt_, &whole, i, 0) != 0) return {};
        long_value.resize(length < long_value.size() ? length : long_value.size());
        row.emplace_back(long_value);
      }
    }
  }
  return Result(std::move(columns), std::move(rows));
}

// ---- Session ----

std::unique_ptr<Session> Session::connect(const ConnectParams& params) {
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) return nullptr;
  // latin1 passes every byte unchanged; the program converts GBK and UTF-8 itself.
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  const unsigned int timeout = params.connect_timeout_seconds;
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  const char* database = params.database ? params.database->c_str() : nullptr;
  if (mysql_real_connect(mysql, params.host.c_str(), params.user.c_str(), params.password.c_str(),
                         database, params.port, nullptr, 0) == nullptr) {
    mysql_close(mysql);
    return nullptr;
  }
  return std::unique_ptr<Session>(new Session(mysql));
}

Session::~Session() { mysql_close(mysql_); }

namespace {

// A prepared handle, or nullptr when the server refuses the statement (the handle is closed then).
MYSQL_STMT* prepare_handle(MYSQL* mysql, std::string_view sql) {
  MYSQL_STMT* stmt = mysql_stmt_init(mysql);
  if (stmt == nullptr) return nullptr;
  if (mysql_stmt_prepare(stmt, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    mysql_stmt_close(stmt);
    return nullptr;
  }
  return stmt;
}

}  // namespace

std::unique_ptr<Statement> Session::prepare(std::string_view sql) {
  MYSQL_STMT* stmt = prepare_handle(mysql_, sql);
  if (stmt == nullptr) return nullptr;
  return std::unique_ptr<Statement>(new Statement(stmt));
}

// One-off statements live on the stack: no allocation beyond the result itself.
Result Session::query(std::string_view sql, const std::vector<std::string>& params) {
  MYSQL_STMT* stmt = prepare_handle(mysql_, sql);
  if (stmt == nullptr) return {};
  Statement statement(stmt);
  return statement.query(params);
}

bool Session::execute(std::string_view sql, const std::vector<std::string>& params) {
  MYSQL_STMT* stmt = prepare_handle(mysql_, sql);
  if (stmt == nullptr) return false;
  Statement statement(stmt);
  return statement.execute(params);
}

}  // namespace db
