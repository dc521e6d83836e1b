// The online list with 2,000 players online: load_online_players in the open console window
// against a plain Connector/C program that runs the same 1 + 2 x 2,000 statements with no
// interface; then the console's opening to a filled list, and the peak memory of the process.
//
// Usage: source DIR/env; bench_online [online=2000] [rounds=11]
// Resets the six schemas (the tests reset them anyway) and leaves them empty.
#include <mysql.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/state.h"
#include "bench_support.h"
#include "db/text.h"
#include "ui/runtime.h"

namespace {

// The statements of src/console/players.cpp, word for word.
constexpr const char* kOnlineList =
    "SELECT m_id FROM taiwan_login.login_account_3 WHERE login_status = 1";
constexpr const char* kAccountName = "SELECT accountname FROM d_taiwan.accounts WHERE UID = ?";
constexpr const char* kCharactersOf =
    "SELECT charac_no, charac_name, lev FROM taiwan_cain.charac_info "
    "WHERE m_id = ? AND delete_flag <> 1";

// ---- the plain side: raw mysql_stmt_* calls, results stored, every field fetched as a text

class PlainStatement {
 public:
  PlainStatement(MYSQL* mysql, const char* sql) : stmt_(mysql_stmt_init(mysql)) {
    if (stmt_ == nullptr || mysql_stmt_prepare(stmt_, sql, std::strlen(sql)) != 0)
      bench::die(std::string("plain: cannot prepare ") + sql);
    fields_ = mysql_stmt_field_count(stmt_);
    out_.resize(fields_);
    buffers_.resize(fields_);
    lengths_.resize(fields_);
    nulls_.resize(fields_);
    for (unsigned i = 0; i < fields_; ++i) {
      std::memset(&out_[i], 0, sizeof out_[i]);
      out_[i].buffer_type = MYSQL_TYPE_STRING;
      out_[i].buffer = buffers_[i].data();
      out_[i].buffer_length = buffers_[i].size();
      out_[i].length = &lengths_[i];
      out_[i].is_null = &nulls_[i];
    }
  }
  ~PlainStatement() { mysql_stmt_close(stmt_); }
  PlainStatement(const PlainStatement&) = delete;
  PlainStatement& operator=(const PlainStatement&) = delete;

  // Runs with one text parameter (or none), stores the result and returns every row as texts.
  std::vector<std::vector<std::string>> run(const std::string* param) {
    unsigned long length = 0;
    MYSQL_BIND in;
    if (param != nullptr) {
      std::memset(&in, 0, sizeof in);
      length = static_cast<unsigned long>(param->size());
      in.buffer_type = MYSQL_TYPE_STRING;
      in.buffer = const_cast<char*>(param->data());
      in.buffer_length = length;
      in.length = &length;
      if (mysql_stmt_bind_param(stmt_, &in) != 0) bench::die("plain: bind_param");
    }
    std::vector<std::vector<std::string>> rows;
    if (mysql_stmt_execute(stmt_) != 0 || mysql_stmt_store_result(stmt_) != 0 ||
        mysql_stmt_bind_result(stmt_, out_.data()) != 0)
      bench::die(std::string("plain: ") + mysql_stmt_error(stmt_));
    while (mysql_stmt_fetch(stmt_) == 0) {
      auto& row = rows.emplace_back();
      for (unsigned i = 0; i < fields_; ++i)
        row.emplace_back(nulls_[i] ? std::string() : std::string(buffers_[i].data(), lengths_[i]));
    }
    mysql_stmt_free_result(stmt_);
    return rows;
  }

 private:
  MYSQL_STMT* stmt_;
  unsigned fields_ = 0;
  std::vector<MYSQL_BIND> out_;
  std::vector<std::array<char, 256>> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_;
};

struct PlainRow {
  std::string charac_name, account, charac_no, lev;
};

// The same statements as the console: the list, then per account its name and its first
// character, the two lookups prepared once for the whole list as the console does.
std::vector<PlainRow> load_plain(MYSQL* mysql) {
  std::vector<PlainRow> out;
  PlainStatement list(mysql, kOnlineList);
  PlainStatement account_of(mysql, kAccountName);
  PlainStatement characters_of(mysql, kCharactersOf);
  const auto online = list.run(nullptr);
  out.reserve(online.size());
  for (const auto& account : online) {
    const std::string& m_id = account[0];
    PlainRow row;
    if (const auto name = account_of.run(&m_id); !name.empty()) row.account = name[0][0];
    if (const auto first = characters_of.run(&m_id); !first.empty()) {
      row.charac_no = first[0][0];
      row.charac_name = first[0][1];
      row.lev = first[0][2];
    }
    out.push_back(std::move(row));
  }
  return out;
}

void print_row(const char* label, const std::vector<double>& samples) {
  const bench::Figures f = bench::figures(samples);
  std::printf("  %-44s %9.1f %9.1f\n", label, f.median, f.min);
}

}  // namespace

int main(int argc, char** argv) {
  const int online = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 11;
  const std::string config_home = bench::make_temp_dir("online");
  bench::prepare_offscreen(config_home);
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);

  bench::reset_schemas();
  {
    auto admin = bench::connect(bench::admin_params());
    bench::fill_players(*admin, online, 0);
  }
  const db::ConnectParams login = bench::login_params();

  // ---- the console, as a signed-in administrator without the machine binding leaves it
  ui::start();
  ui::register_builtin_layouts();
  register_handlers();
  init_globals();
  ui::set_exit_hook(release_globals);
  ui::set_effect_duration(1);
  AdminSession.name = "bench";
  AdminSession.shuxing = AdminSession.jinbi = AdminSession.Ddian = "1";
  AdminSession.macyanz = "0";
  db_connection = bench::connect(login);
  ui::set_load_observer([](ui::Window& window) {
    if (window.id() == ui::WindowId::Prompt)
      bench::die("unexpected prompt: " + db::gbk_to_utf8(window["标签EX1"].text()));
  });
  const auto settle = [] {
    const auto from = bench::Clock::now();
    while (bench::ms_between(from, bench::Clock::now()) < 20) ui::do_events();
  };

  // (b) opening: ui::load(Console) returns with the list filled.
  std::vector<double> t_open;
  const int open_rounds = 5;
  ui::Window* console = nullptr;
  for (int r = 0; r < open_rounds; ++r) {
    if (console) console->destroy();
    settle();
    const auto start = bench::Clock::now();
    console = ui::load(ui::WindowId::Console);
    t_open.push_back(bench::ms_between(start, bench::Clock::now()));
    if (!console || (*console)["超级列表框EX_角色列表"].row_count() != online)
      bench::die("the console did not open with the whole list");
  }
  const long peak_after_open = bench::peak_rss_kib();

  // (a) the list reloaded in the open console, interleaved with the plain program.
  MYSQL* mysql = mysql_init(nullptr);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  // TLS whenever the server offers it, as the session does, so both sides pay the same.
  const my_bool tls = 1;
  mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &tls);
  if (mysql_real_connect(mysql, login.host.c_str(), login.user.c_str(), login.password.c_str(),
                         nullptr, login.port, nullptr, 0) == nullptr)
    bench::die(std::string("plain: cannot connect: ") + mysql_error(mysql));

  ui::Control& list = (*console)["超级列表框EX_角色列表"];
  std::vector<double> t_console, t_paint, t_plain;
  std::size_t plain_rows = 0;
  auto console_round = [&](bool record) {
    settle();
    const auto start = bench::Clock::now();
    on_view_online_clicked();
    const auto loaded = bench::Clock::now();
    ui::do_events();  // the repaint it leaves behind
    const auto painted = bench::Clock::now();
    if (list.row_count() != online ||
        (*console)["标签EX_当前在线人数"].text() != std::to_string(online))
      bench::die("the console's list is incomplete");
    if (!record) return;
    t_console.push_back(bench::ms_between(start, loaded));
    t_paint.push_back(bench::ms_between(loaded, painted));
  };
  auto plain_round = [&](bool record) {
    const auto start = bench::Clock::now();
    const auto rows = load_plain(mysql);
    const double took = bench::ms_between(start, bench::Clock::now());
    plain_rows = rows.size();
    if (static_cast<int>(plain_rows) != online) bench::die("the plain load is incomplete");
    if (record) t_plain.push_back(took);
  };
  console_round(false);
  plain_round(false);
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      plain_round(true);
      console_round(true);
    } else {
      console_round(true);
      plain_round(true);
    }
  }
  mysql_close(mysql);
  const long peak_end = bench::peak_rss_kib();

  std::printf("online list: %d accounts online, %d statements per load, %d rounds interleaved\n",
              online, 1 + 2 * online, rounds);
  std::printf("  %-44s %9s %9s\n", "", "median ms", "min ms");
  print_row("load_online_players (console, list filled)", t_console);
  print_row("Connector/C, no interface (plain)", t_plain);
  print_row("  console: the repaint after it (not counted)", t_paint);
  std::printf("  ratio console / plain (medians): %.3f   (target: at most 1.25); min/min %.3f\n",
              bench::figures(t_console).median / bench::figures(t_plain).median,
              bench::figures(t_console).min / bench::figures(t_plain).min);
  std::printf(
      "console opening with %d online: ui::load(Console) until it returns with the list "
      "filled, %d rounds\n",
      online, open_rounds);
  print_row("console opening", t_open);
  std::printf(
      "  peak RSS of the process (getrusage ru_maxrss): %.1f MiB after the openings, "
      "%.1f MiB at the end\n",
      bench::mib(peak_after_open), bench::mib(peak_end));

  ui::set_load_observer(nullptr);
  ui::run_exit_steps();
  db_connection.reset();
  bench::reset_schemas();
  bench::remove_tree(config_home);
  std::fflush(stdout);
  std::_Exit(0);  // the console's title threads are detached and may still be sleeping
}
