// The sign-in's connection and its first statement (the administrator's row) through a proxy that
// adds a round trip of 2 x |one_way_ms|, three ways, interleaved round by round: in the clear
// (plain Connector/C, as the console connected before it asked for TLS), with TLS as the server
// offers it (db::Session), and with TLS verified against the server's CA (db::Session with
// db_ssl_ca). TLS 1.3 should add one round trip to the connection and nothing measurable to a
// statement. Without a CA of the owner's, Connector/C 3.3 still loads the system's CA bundle for
// every connection (it does not verify with it): that shows as a fixed cost, whatever the round
// trip. Every side sets its connection up as db::Session does (strict SQL mode, its server lock).
//
// Usage: GMTOOL_DB_TLS=1 scripts/db start DIR; source DIR/env;
//        bench_connect [rounds=30] [one_way_ms=10]
#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "delay_proxy.h"
#include "plain.h"

namespace {

const char* kRow = "SELECT * FROM gm.gmtool WHERE zhangh = ?";


// The administrator's row as a careful caller asks for it: prepare, bind, execute, store, close.
void plain_row(MYSQL* mysql) {
  MYSQL_STMT* stmt = mysql_stmt_init(mysql);
  if (mysql_stmt_prepare(stmt, kRow, static_cast<unsigned long>(std::string(kRow).size())) != 0)
    bench::die(std::string("prepare: ") + mysql_stmt_error(stmt));
  std::string account = "benchadmin";
  unsigned long length = static_cast<unsigned long>(account.size());
  MYSQL_BIND bind{};
  bind.buffer_type = MYSQL_TYPE_STRING;
  bind.buffer = account.data();
  bind.buffer_length = length;
  bind.length = &length;
  mysql_stmt_bind_param(stmt, &bind);
  if (mysql_stmt_execute(stmt) != 0 || mysql_stmt_store_result(stmt) != 0)
    bench::die(std::string("execute: ") + mysql_stmt_error(stmt));
  mysql_stmt_free_result(stmt);
  mysql_stmt_close(stmt);
}

// What db::Session does on every connection it opens, so that the sides differ by TLS alone: the
// strict SQL mode and the server lock it holds for its life (two round trips).
void plain_setup(MYSQL* mysql) {
  for (const char* sql : {"SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                          "'STRICT_ALL_TABLES')",
                          "SELECT GET_LOCK('gmtool.write.bench', 0)"}) {
    if (mysql_query(mysql, sql) != 0) bench::die(std::string("setup: ") + mysql_error(mysql));
    if (MYSQL_RES* result = mysql_store_result(mysql)) mysql_free_result(result);
  }
}

void session_row(db::Session& session) {
  if (!session.query(kRow, {"benchadmin"}).ok()) bench::die("the administrator's row failed");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 30;
  const int one_way = argc > 2 && std::atoi(argv[2]) >= 0 ? std::atoi(argv[2]) : 10;
  const std::string ca = bench::env("GMTOOL_TEST_DB_SSL_CA");
  if (ca.empty()) bench::die("the server offers no TLS: start it with GMTOOL_DB_TLS=1 scripts/db");

  db::ConnectParams direct = bench::login_params();
  bench::DelayProxy proxy(direct.host, static_cast<int>(direct.port), one_way);
  db::ConnectParams far = direct;
  far.port = static_cast<unsigned>(proxy.port());
  db::ConnectParams verified = far;
  verified.ssl_ca = ca;

  // Both TLS ways must really be encrypted, as the server sees it.
  for (const db::ConnectParams* p : {&far, &verified}) {
    std::string cipher;
    bench::connect(*p)->query("SHOW SESSION STATUS LIKE 'Ssl_cipher'").read("Value", cipher);
    if (cipher.empty()) bench::die("a TLS session is not encrypted");
  }

  std::vector<double> plain, tls, verified_tls, statement_plain, statement_tls;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = bench::Clock::now();
    MYSQL* mysql = bench::plain_connect(far, bench::PlainTls::Never);
    plain_setup(mysql);
    auto t1 = bench::Clock::now();
    plain_row(mysql);
    auto t2 = bench::Clock::now();
    mysql_close(mysql);
    plain.push_back(bench::ms_between(t0, t2));
    statement_plain.push_back(bench::ms_between(t1, t2));

    t0 = bench::Clock::now();
    auto session = bench::connect(far);
    t1 = bench::Clock::now();
    session_row(*session);
    t2 = bench::Clock::now();
    session.reset();
    tls.push_back(bench::ms_between(t0, t2));
    statement_tls.push_back(bench::ms_between(t1, t2));

    t0 = bench::Clock::now();
    session = bench::connect(verified);
    session_row(*session);
    t1 = bench::Clock::now();
    session.reset();
    verified_tls.push_back(bench::ms_between(t0, t1));
  }

  const double rtt = 2.0 * one_way;
  std::printf("bench_connect: %d rounds, round trip added by the proxy %.0f ms (ms: median, min)\n",
              rounds, rtt);
  auto row = [](const char* label, const std::vector<double>& samples) {
    const bench::Figures f = bench::figures(samples);
    std::printf("  %-52s %9.2f %9.2f\n", label, f.median, f.min);
    return f.median;
  };
  const double p = row("connect + the administrator's row, in the clear", plain);
  const double t = row("connect + the administrator's row, TLS as offered", tls);
  const double v = row("connect + the administrator's row, TLS verified", verified_tls);
  const double sp = row("the administrator's row alone, in the clear", statement_plain);
  const double st = row("the administrator's row alone, over TLS", statement_tls);
  auto trips = [rtt](double ms) { return rtt > 0 ? ms / rtt : 0.0; };
  std::printf("  TLS as offered costs %+.2f ms (%.2f round trips; target: 1 and a fixed cost)\n",
              t - p, trips(t - p));
  std::printf("  TLS verified costs   %+.2f ms (%.2f round trips; target: 1)\n", v - p,
              trips(v - p));
  std::printf("  a statement over TLS costs %+.2f ms (ratio %.3f; target: about 1)\n", st - sp,
              st / sp);
  return 0;
}
