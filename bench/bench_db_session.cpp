// The online-player load's statement pattern (one list query, then two lookups per online account)
// through db::Session and through plain Connector/C, on the server that scripts/db starts.
// Usage: source DIR/env; bench_db_session [accounts=2000] [rounds=5]
#include <mysql.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/session.h"

namespace {

// Both loaders bind "1" here, and setup gives every inserted account login_status 1, so the list
// returns all |accounts| rows and a round runs 1 + 2 × accounts statements, e.g. 4001 for 2000.
const char* kList = "SELECT m_id FROM gmtool_bench.login_account WHERE login_status = ?";
const char* kName = "SELECT accountname FROM gmtool_bench.accounts WHERE UID = ?";
// Each account gets exactly one character in setup, with delete_flag 0, so this lookup returns one
// row and adds three cells.
const char* kCharacter =
    "SELECT charac_no, charac_name, lev FROM gmtool_bench.charac_info WHERE m_id = ? AND "
    "delete_flag <> 1";

// A missing variable ends the process with status 2, so main never connects with only some of the
// parameters set.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::fprintf(stderr, "%s is not set: source DIR/env of scripts/db first\n", name);
    std::exit(2);
  }
  return value;
}

// The port goes through atoi, so a port variable that is not a number becomes 0. Both sides call
// this, so they sign in as the same administrator.
db::ConnectParams params() {
  db::ConnectParams p;
  p.host = env("GMTOOL_TEST_DB_HOST");
  p.port = static_cast<unsigned>(std::atoi(env("GMTOOL_TEST_DB_PORT").c_str()));
  p.user = env("GMTOOL_TEST_DB_ADMIN_USER");
  p.password = env("GMTOOL_TEST_DB_ADMIN_PASSWORD");
  return p;
}

// What a careful hand-written caller does per statement: prepare, bind the text, execute, store,
// fetch into fixed buffers, copy the texts out, free, close.
std::vector<std::vector<std::string>> raw_query(MYSQL* mysql, const char* sql,
                                                const std::string& param) {
  std::vector<std::vector<std::string>> rows;
  MYSQL_STMT* stmt = mysql_stmt_init(mysql);
  // When prepare fails, the statement is closed and an empty result comes back. load_raw then
  // counts zero cells for it instead of stopping.
  if (mysql_stmt_prepare(stmt, sql, static_cast<unsigned long>(std::strlen(sql))) != 0) {
    mysql_stmt_close(stmt);
    return rows;
  }
  MYSQL_BIND in;
  std::memset(&in, 0, sizeof in);
  unsigned long in_length = static_cast<unsigned long>(param.size());
  in.buffer_type = MYSQL_TYPE_STRING;
  in.buffer = const_cast<char*>(param.data());
  in.buffer_length = in_length;
  // in.length points at a local, so in_length must live until mysql_stmt_execute has sent the
  // parameter.
  in.length = &in_length;
  mysql_stmt_bind_param(stmt, &in);
  if (mysql_stmt_execute(stmt) == 0 && mysql_stmt_store_result(stmt) == 0) {
    const unsigned n = mysql_stmt_field_count(stmt);
    std::vector<MYSQL_BIND> out(n);
    // One 256-byte buffer per column; the widest column here is VARCHAR(60) in latin1.
    std::vector<std::array<char, 256>> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n);
    for (unsigned i = 0; i < n; ++i) {
      std::memset(&out[i], 0, sizeof out[i]);
      out[i].buffer_type = MYSQL_TYPE_STRING;
      out[i].buffer = buffers[i].data();
      out[i].buffer_length = 256;
      out[i].length = &lengths[i];
      out[i].is_null = &nulls[i];
    }
    mysql_stmt_bind_result(stmt, out.data());
    // The loop ends on any non-zero fetch result, the end of the rows included. A NULL column is
    // stored as an empty string.
    while (mysql_stmt_fetch(stmt) == 0) {
      auto& row = rows.emplace_back();
      for (unsigned i = 0; i < n; ++i)
        row.emplace_back(nulls[i] ? "" : std::string(buffers[i].data(), lengths[i]));
    }
  }
  // These run on every path after a successful prepare, failed executes included.
  mysql_stmt_free_result(stmt);
  mysql_stmt_close(stmt);
  return rows;
}

std::size_t load_raw(MYSQL* mysql) {
  std::size_t cells = 0;
  // account[0] is m_id as text. A name adds one cell and a character row adds three, so 2000
  // accounts give 8000 cells when every lookup finds its row.
  for (const auto& account : raw_query(mysql, kList, "1")) {
    auto name = raw_query(mysql, kName, account[0]);
    auto character = raw_query(mysql, kCharacter, account[0]);
    cells += (name.empty() ? 0 : 1) + (character.empty() ? 0 : 3);
  }
  return cells;
}

std::size_t load_session(db::Session& session) {
  std::size_t cells = 0;
  auto online = session.query(kList, {"1"});
  // i counts the rows while next() moves the result to the following one. Cells are added only
  // when read succeeds, so this total matches load_raw only if both paths found the same values.
  for (std::size_t i = 0; i < online.row_count(); ++i, online.next()) {
    std::string m_id, name, no, character, lev;
    online.read("m_id", m_id);
    auto account = session.query(kName, {m_id});
    if (account.read("accountname", name)) ++cells;
    auto first = session.query(kCharacter, {m_id});
    if (first.read("charac_no", no) && first.read("charac_name", character) &&
        first.read("lev", lev)) {
      cells += 3;
    }
  }
  return cells;
}

// Returns the fastest of |rounds| runs. |cells| keeps the count of the last run. With rounds of 0
// or less, it returns 1e18 and leaves |cells| as it was.
template <typename F>
double best_ms(int rounds, F&& f, std::size_t& cells) {
  double best = 1e18;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    cells = f();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Neither count is checked to be positive here. An accounts value of 0 fills empty tables, so
  // both loaders return 0 cells.
  const int accounts = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  auto session = db::Session::connect(params());
  if (!session) {
    std::fprintf(stderr, "cannot connect\n");
    return 1;
  }
  // A scratch schema of its own, so the benchmark leaves the console's schemas alone.
  const char* setup[] = {
      "DROP DATABASE IF EXISTS gmtool_bench",
      "CREATE DATABASE gmtool_bench CHARACTER SET latin1 COLLATE latin1_bin",
      "CREATE TABLE gmtool_bench.login_account (m_id INT UNSIGNED PRIMARY KEY, login_status INT, "
      "KEY (login_status))",
      "CREATE TABLE gmtool_bench.accounts (UID INT UNSIGNED PRIMARY KEY, accountname VARCHAR(30))",
      "CREATE TABLE gmtool_bench.charac_info (charac_no INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, "
      "m_id INT UNSIGNED, charac_name VARCHAR(60), lev INT, delete_flag INT, KEY (m_id))",
      "INSERT INTO gmtool_bench.login_account SELECT seq, 1 FROM gm.seq_1_to_1000000 WHERE seq <= "
      "?",
      "INSERT INTO gmtool_bench.accounts SELECT seq, CONCAT('player', seq) FROM "
      "gm.seq_1_to_1000000 "
      "WHERE seq <= ?",
      "INSERT INTO gmtool_bench.charac_info (m_id, charac_name, lev, delete_flag) SELECT seq, "
      "CONCAT(X'E8A792E889B2', seq), seq % 70 + 1, 0 FROM gm.seq_1_to_1000000 WHERE seq <= ?",
  };
  // Only the three INSERTs contain '?', and each is bound to |accounts| as text. The other
  // statements are sent with no parameters.
  for (const char* sql : setup) {
    const bool with_count = std::strchr(sql, '?') != nullptr;
    if (!session->execute(sql, with_count ? std::vector<std::string>{std::to_string(accounts)}
                                          : std::vector<std::string>{})) {
      std::fprintf(stderr, "setup failed: %s\n", sql);
      return 1;
    }
  }

  MYSQL* mysql = mysql_init(nullptr);
  // latin1 matches the character set of the scratch schema, so the raw side reads the same bytes
  // as the session.
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  // TLS whenever the server offers it, as the session does, so both sides pay the same.
  const my_bool tls = 1;
  mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &tls);
  const auto p = params();
  if (mysql_real_connect(mysql, p.host.c_str(), p.user.c_str(), p.password.c_str(), nullptr, p.port,
                         nullptr, 0) == nullptr) {
    std::fprintf(stderr, "raw connect failed: %s\n", mysql_error(mysql));
    return 1;
  }

  std::size_t raw_cells = 0, session_cells = 0;
  // One unrecorded run of each path, so the first-run costs of either side stay out of best_ms.
  load_raw(mysql);  // warm both paths once
  load_session(*session);
  const double raw = best_ms(
      rounds, [&] { return load_raw(mysql); }, raw_cells);
  const double wrapped = best_ms(
      rounds, [&] { return load_session(*session); }, session_cells);
  std::printf("online load, %d accounts (%d statements), best of %d rounds\n", accounts,
              1 + 2 * accounts, rounds);
  std::printf("  Connector/C  %9.2f ms  (%zu cells)\n", raw, raw_cells);
  std::printf("  db::Session  %9.2f ms  (%zu cells)\n", wrapped, session_cells);
  std::printf("  ratio        %9.3f\n", wrapped / raw);

  mysql_close(mysql);
  session->execute("DROP DATABASE gmtool_bench");
  // The exit status is 1 when the two paths counted different cells. A run in which one side read
  // fewer values therefore fails even if its time looks good.
  return raw_cells == session_cells ? 0 : 1;
}
