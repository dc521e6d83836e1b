// The other side of a comparison: the same statements through plain Connector/C calls, prepared
// once, texts bound, results stored and every field fetched as a text.
#pragma once
#include <mysql.h>

#include <array>
#include <string>
#include <vector>

#include "db/session.h"

namespace bench {

// TLS as the console's session asks for it (whenever the server offers it, so both sides of a
// comparison pay the same), or never; dies when the server refuses.
enum class PlainTls { AsOffered, Never };
MYSQL* plain_connect(const db::ConnectParams& params, PlainTls tls = PlainTls::AsOffered);

using Rows = std::vector<std::vector<std::string>>;

class PlainStatement {
 public:
  PlainStatement(MYSQL* mysql, const std::string& sql);  // dies when it cannot be prepared
  ~PlainStatement();
  PlainStatement(const PlainStatement&) = delete;
  PlainStatement& operator=(const PlainStatement&) = delete;

  // Runs with text parameters and returns every row (SQL NULL as the empty text).
  Rows run(const std::vector<std::string>& params = {});
  // The same with one parameter, keeping only the first row (empty without a row).
  std::vector<std::string> first_row(const std::string& param);

 private:
  bool execute(MYSQL_BIND* in);
  MYSQL_STMT* stmt_;
  unsigned fields_ = 0;
  std::vector<MYSQL_BIND> out_;
  std::vector<std::array<char, 256>> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_;
};

}  // namespace bench
