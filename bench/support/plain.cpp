/*
 * Connects and runs prepared statements through the MySQL C API alone. A PlainStatement is
 * prepared once, with every result column bound as text into its own fixed buffer. run and
 * first_row bind their text parameters, execute and store the whole result, fetch rows into those
 * buffers, and free the result so the statement can run again.
 */
#include "plain.h"

#include <cstring>

#include "bench_support.h"

namespace bench {

MYSQL* plain_connect(const db::ConnectParams& p, PlainTls tls) {
  MYSQL* mysql = mysql_init(nullptr);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  // AsOffered makes TLS required, so a server without it fails the connect and dies; Never checks
  // after connecting that no cipher was negotiated.
  if (tls == PlainTls::AsOffered) {
    const my_bool enforce = 1;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
  }
  if (mysql_real_connect(mysql, p.host.c_str(), p.user.c_str(), p.password.c_str(), nullptr, p.port,
                         nullptr, 0) == nullptr)
    die(std::string("plain: cannot connect: ") + mysql_error(mysql));
  if (tls == PlainTls::Never && mysql_get_ssl_cipher(mysql) != nullptr)
    die("plain: the connection is encrypted");
  return mysql;
}

PlainStatement::PlainStatement(MYSQL* mysql, const std::string& sql)
    : stmt_(mysql_stmt_init(mysql)) {
  if (stmt_ == nullptr || mysql_stmt_prepare(stmt_, sql.data(), sql.size()) != 0)
    die("plain: cannot prepare " + sql.substr(0, 120));
  fields_ = mysql_stmt_field_count(stmt_);
  out_.resize(fields_);
  buffers_.resize(fields_);
  lengths_.resize(fields_);
  nulls_.resize(fields_);
  // out_ points into buffers_, lengths_ and nulls_, so these vectors must not be resized after
  // this loop; each column is fetched as text into 256 bytes.
  for (unsigned i = 0; i < fields_; ++i) {
    std::memset(&out_[i], 0, sizeof out_[i]);
    out_[i].buffer_type = MYSQL_TYPE_STRING;
    out_[i].buffer = buffers_[i].data();
    out_[i].buffer_length = buffers_[i].size();
    out_[i].length = &lengths_[i];
    out_[i].is_null = &nulls_[i];
  }
}

PlainStatement::~PlainStatement() { mysql_stmt_close(stmt_); }

bool PlainStatement::execute(MYSQL_BIND* in) {
  if (in != nullptr && mysql_stmt_bind_param(stmt_, in) != 0) die("plain: bind_param");
  // store_result reads every row before the first fetch; results are bound only when there are
  // columns, which an INSERT does not have.
  if (mysql_stmt_execute(stmt_) != 0 || mysql_stmt_store_result(stmt_) != 0 ||
      (fields_ > 0 && mysql_stmt_bind_result(stmt_, out_.data()) != 0))
    die(std::string("plain: ") + mysql_stmt_error(stmt_));
  return true;
}

Rows PlainStatement::run(const std::vector<std::string>& params) {
  // in_lengths must live until execute has sent the parameters, which read their lengths through
  // these pointers.
  std::vector<MYSQL_BIND> in(params.size());
  std::vector<unsigned long> in_lengths(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::memset(&in[i], 0, sizeof in[i]);
    in_lengths[i] = static_cast<unsigned long>(params[i].size());
    in[i].buffer_type = MYSQL_TYPE_STRING;
    in[i].buffer = const_cast<char*>(params[i].data());
    in[i].buffer_length = in_lengths[i];
    in[i].length = &in_lengths[i];
  }
  execute(params.empty() ? nullptr : in.data());
  Rows rows;
  while (mysql_stmt_fetch(stmt_) == 0) {
    auto& row = rows.emplace_back();
    for (unsigned i = 0; i < fields_; ++i)
      row.emplace_back(nulls_[i] ? std::string() : std::string(buffers_[i].data(), lengths_[i]));
  }
  mysql_stmt_free_result(stmt_);
  return rows;
}

std::vector<std::string> PlainStatement::first_row(const std::string& param) {
  unsigned long length = static_cast<unsigned long>(param.size());
  MYSQL_BIND in;
  std::memset(&in, 0, sizeof in);
  in.buffer_type = MYSQL_TYPE_STRING;
  in.buffer = const_cast<char*>(param.data());
  in.buffer_length = length;
  in.length = &length;
  execute(&in);
  std::vector<std::string> row;
  if (mysql_stmt_fetch(stmt_) == 0)
    for (unsigned i = 0; i < fields_; ++i)
      row.emplace_back(nulls_[i] ? std::string() : std::string(buffers_[i].data(), lengths_[i]));
  mysql_stmt_free_result(stmt_);
  return row;
}

}  // namespace bench
