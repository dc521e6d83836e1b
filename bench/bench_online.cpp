// The online list with 2,000 players online.
//
// On the local server, interleaved rounds of:
//   - load_online_players in the open console window (the online accounts, then names and first
//     characters a chunk of accounts per statement);
//   - a plain Connector/C program running the same statements with no interface;
//   - the per-account way in the same console (one statement for the list, then two per account,
//     filling the same list), as the console did before;
//   - the floor: one hand-written statement returning the same rows, through plain Connector/C.
// Over a link with an added round trip (a delaying proxy on 127.0.0.1): the console's way against
// the per-account way on that link, and the console's opening to a filled list on a fresh
// connection. Then the console's opening on the local server and the peak memory of the process.
//
// Usage: source DIR/env; bench_online [online=2000] [rounds=11] [far_rounds=5]
//                                     [far_per_account_rounds=1] [one_way_ms=10] [offline=0]
// The per-account way over the link costs 1 + 2 x online round trips a load (about 80 s for 2,000
// online at 20 ms), hence its own round count.
// offline adds accounts that are not online, with their characters, as a game's tables hold.
// Resets the six schemas (the tests reset them anyway) and leaves them empty.
#include <mysql.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "access/prompt.h"
#include "app/state.h"
#include "bench_support.h"
#include "console/console.h"
#include "delay_proxy.h"
#include "plain.h"
#include "program/program.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "ui/runtime.h"

namespace {

// The statements of src/console/players.cpp, word for word.
constexpr const char* kOnlineList =
    "SELECT m_id FROM taiwan_login.login_account_3 WHERE login_status = 1";
constexpr std::size_t kSmallestChunk = 16;
constexpr std::size_t kLargestChunk = 4096;
std::size_t padded_size(std::size_t accounts) {
  std::size_t size = kSmallestChunk;
  while (size < accounts) size *= 2;
  return size;
}
std::string placeholders(std::size_t count) {
  std::string list = "?";
  for (std::size_t i = 1; i < count; ++i) list += ",?";
  return list;
}
std::string names_of_chunk(std::size_t size) {
  return "SELECT UID, accountname FROM d_taiwan.accounts WHERE UID IN (" + placeholders(size) + ")";
}
std::string characters_of_chunk(std::size_t size) {
  return "SELECT m_id, charac_no, charac_name, lev FROM taiwan_cain.charac_info "
         "WHERE m_id IN (" +
         placeholders(size) + ") AND delete_flag <> 1 ORDER BY m_id, charac_no";
}

// The per-account lookups the console made before.
constexpr const char* kAccountName = "SELECT accountname FROM d_taiwan.accounts WHERE UID = ?";
constexpr const char* kCharactersOf =
    "SELECT charac_no, charac_name, lev FROM taiwan_cain.charac_info "
    "WHERE m_id = ? AND delete_flag <> 1";

// The floor: the same rows from one statement, written by hand for this schema (of the forms tried,
// the fastest here: each online account joined to its name and to the lowest live charac_no).
constexpr const char* kFloor =
    "SELECT o.m_id, a.accountname, c.charac_no, c.charac_name, c.lev "
    "FROM taiwan_login.login_account_3 o "
    "LEFT JOIN d_taiwan.accounts a ON a.UID = o.m_id "
    "LEFT JOIN (SELECT m_id, MIN(charac_no) AS first FROM taiwan_cain.charac_info "
    "WHERE delete_flag <> 1 GROUP BY m_id) f ON f.m_id = o.m_id "
    "LEFT JOIN taiwan_cain.charac_info c ON c.charac_no = f.first "
    "WHERE o.login_status = 1";

// ---- the plain side: raw mysql_stmt_* calls, results stored, every field fetched as a text

using bench::PlainStatement;
using bench::Rows;


// One row of the list before conversion: charac_name (UTF-8), account, charac_no, lev.
struct PlainRow {
  std::string charac_name, account, charac_no, lev;
  bool operator==(const PlainRow&) const = default;
};

// The console's statements without the console: the list, then names and first characters a chunk
// at a time. The statements stay prepared across loads, as in the console's session.
class PlainChunked {
 public:
  explicit PlainChunked(MYSQL* mysql) : mysql_(mysql), list_(mysql, kOnlineList) {}
  std::vector<PlainRow> load() {
    std::vector<std::string> ids;
    for (auto& row : list_.run()) ids.push_back(std::move(row[0]));
    std::unordered_map<std::string, std::string> names;
    std::unordered_map<std::string, PlainRow> firsts;
    for (std::size_t from = 0; from < ids.size(); from += kLargestChunk) {
      std::vector<std::string> chunk(
          ids.begin() + static_cast<std::ptrdiff_t>(from),
          ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kLargestChunk)));
      chunk.resize(padded_size(chunk.size()), chunk.back());
      Lookups& lookups = lookups_for(chunk.size());
      for (auto& row : lookups.names.run(chunk)) names.try_emplace(row[0], std::move(row[1]));
      for (auto& row : lookups.characters.run(chunk))
        firsts.try_emplace(row[0], PlainRow{row[2], {}, row[1], row[3]});
    }
    std::vector<PlainRow> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
      PlainRow& row = out.emplace_back();
      if (auto it = firsts.find(id); it != firsts.end()) row = it->second;
      if (auto it = names.find(id); it != names.end()) row.account = it->second;
    }
    return out;
  }

 private:
  struct Lookups {
    Lookups(MYSQL* mysql, std::size_t size)
        : names(mysql, names_of_chunk(size)), characters(mysql, characters_of_chunk(size)) {}
    PlainStatement names, characters;
  };
  Lookups& lookups_for(std::size_t size) {
    auto& slot = lookups_[size];
    if (!slot) slot = std::make_unique<Lookups>(mysql_, size);
    return *slot;
  }
  MYSQL* mysql_;
  PlainStatement list_;
  std::map<std::size_t, std::unique_ptr<Lookups>> lookups_;
};

std::vector<PlainRow> load_floor(PlainStatement& floor) {
  std::vector<PlainRow> out;
  for (auto& row : floor.run()) out.push_back({row[3], row[1], row[2], row[4]});
  return out;
}

// ---- the per-account way in the console: the same list, the same cells, the same count

void load_online_per_account(console::Window& console) {
  ui::ListBox& list = console[console::kPlayerList];
  list.delete_all_rows();
  db::Session& session = *db_connection;
  db::Result online = session.query(kOnlineList);
  if (online.row_count() == 0) bench::die("per-account: nobody online");
  for (std::size_t i = 1; i <= online.row_count(); ++i) {
    std::string m_id, account, charac_no, charac_name, lev;
    online.read("m_id", m_id);
    session.query(kAccountName, {m_id}).read("accountname", account);
    const db::Result first = session.query(kCharactersOf, {m_id});
    first.read("charac_no", charac_no);
    first.read("charac_name", charac_name);
    first.read("lev", lev);
    const int row = list.append_row(static_cast<long long>(text::text_to_number(charac_no)), false);
    list.set_cell(row, 1, text::utf8_to_gbk(charac_name));
    list.set_cell(row, 2, account);
    list.set_cell(row, 3, charac_no);
    list.set_cell(row, 4, lev);
    online.next();
  }
  list.repaint();
  console[console::kOnlineCount].set_text(text::int_text(list.row_count()));
}

// Only the console's list work, on rows already fetched: what the floor statement does not do.
void fill_only(console::Window& console, const std::vector<PlainRow>& rows) {
  ui::ListBox& list = console[console::kPlayerList];
  list.delete_all_rows();
  for (const PlainRow& r : rows) {
    const int row = list.append_row(static_cast<long long>(text::text_to_number(r.charac_no)), false);
    list.set_cell(row, 1, text::utf8_to_gbk(r.charac_name));
    list.set_cell(row, 2, r.account);
    list.set_cell(row, 3, r.charac_no);
    list.set_cell(row, 4, r.lev);
  }
  list.repaint();
  console[console::kOnlineCount].set_text(text::int_text(list.row_count()));
}

// The list as the console shows it, to check that every way fills it alike.
std::vector<PlainRow> shown(console::Window& console) {
  ui::ListBox& list = console[console::kPlayerList];
  std::vector<PlainRow> out;
  for (int r = 1; r <= list.row_count(); ++r)
    out.push_back({list.cell(r, 1), list.cell(r, 2), list.cell(r, 3), list.cell(r, 4)});
  return out;
}
std::vector<PlainRow> as_shown(std::vector<PlainRow> rows) {
  for (PlainRow& row : rows) row.charac_name = text::utf8_to_gbk(row.charac_name);
  return rows;
}

void print_ratio(const char* label, const std::vector<double>& a, const std::vector<double>& b,
                 const char* target) {
  if (a.empty() || b.empty()) return;
  const bench::Figures fa = bench::figures(a), fb = bench::figures(b);
  std::printf("  ratio %-44s %7.3f   (target: %s); min/min %.3f\n", label, fa.median / fb.median,
              target, fa.min / fb.min);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing or malformed argument takes its default; the two far round counts may be 0.
  auto arg = [&](int i, int fallback, int least) {
    const int value = argc > i ? std::atoi(argv[i]) : fallback;
    return value >= least ? value : fallback;
  };
  const int online = arg(1, 2000, 1);
  const int rounds = arg(2, 11, 1);
  const int far_rounds = arg(3, 5, 0);
  const int far_per_account_rounds = arg(4, 1, 0);
  const int one_way_ms = arg(5, 10, 1);
  const int offline = arg(6, 0, 0);
  const std::string config_home = bench::make_temp_dir("online");
  bench::prepare_offscreen(config_home);
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);

  bench::reset_schemas();
  {
    auto admin = bench::connect(bench::admin_params());
    bench::fill_players(*admin, online, offline);
  }
  const db::ConnectParams login = bench::login_params();

  // ---- the console, as a signed-in administrator without the machine binding leaves it
  bench::start_console_runtime(login);
  const auto settle = [] {
    const auto from = bench::Clock::now();
    while (bench::ms_between(from, bench::Clock::now()) < 20) ui::do_events();
  };
  // ui::load(Console) returns with the list filled.
  console::Window* console = nullptr;
  auto open_console = [&]() -> double {
    if (console) console->destroy();
    settle();
    const auto start = bench::Clock::now();
    console = ui::load<ui::WindowId::Console>();
    const double took = bench::ms_between(start, bench::Clock::now());
    if (!console || (*console)[console::kPlayerList].row_count() != online)
      bench::die("the console did not open with the whole list");
    return took;
  };

  std::vector<double> t_open;
  const int open_rounds = 5;
  for (int r = 0; r < open_rounds; ++r) t_open.push_back(open_console());
  const long peak_after_open = bench::peak_rss_kib();

  // ---- local server: the console, the plain program, the per-account way, the floor
  MYSQL* mysql = bench::plain_connect(login);
  PlainChunked plain(mysql);
  PlainStatement floor_statement(mysql, kFloor);

  ui::ListBox& list = (*console)[console::kPlayerList];
  ui::Label& count = (*console)[console::kOnlineCount];
  // Every way must give the rows of the per-account way.
  load_online_per_account(*console);
  const std::vector<PlainRow> expected = shown(*console);
  if (static_cast<int>(expected.size()) != online) bench::die("the per-account way is incomplete");

  std::vector<double> t_console, t_paint, t_plain, t_per_account, t_floor, t_fill;
  auto console_round = [&](std::vector<double>* loads, std::vector<double>* paints) {
    settle();
    const auto start = bench::Clock::now();
    on_view_online_clicked();
    const auto loaded = bench::Clock::now();
    ui::do_events();  // the repaint it leaves behind
    const auto painted = bench::Clock::now();
    if (list.row_count() != online || count.text() != std::to_string(online))
      bench::die("the console's list is incomplete");
    if (loads) loads->push_back(bench::ms_between(start, loaded));
    if (paints) paints->push_back(bench::ms_between(loaded, painted));
  };
  auto per_account_round = [&](std::vector<double>* loads) {
    settle();
    const auto start = bench::Clock::now();
    load_online_per_account(*console);
    const double took = bench::ms_between(start, bench::Clock::now());
    ui::do_events();
    if (list.row_count() != online) bench::die("the per-account list is incomplete");
    if (loads) loads->push_back(took);
  };
  auto plain_round = [&](bool record) {
    const auto start = bench::Clock::now();
    const auto rows = plain.load();
    const double took = bench::ms_between(start, bench::Clock::now());
    if (as_shown(rows) != expected) bench::die("the plain load differs from the per-account way");
    if (record) t_plain.push_back(took);
  };
  const std::vector<PlainRow> fetched = plain.load();
  auto fill_round = [&] {
    settle();
    const auto start = bench::Clock::now();
    fill_only(*console, fetched);
    t_fill.push_back(bench::ms_between(start, bench::Clock::now()));
    ui::do_events();
  };
  auto floor_round = [&](bool record) {
    const auto start = bench::Clock::now();
    const auto rows = load_floor(floor_statement);
    const double took = bench::ms_between(start, bench::Clock::now());
    if (as_shown(rows) != expected) bench::die("the floor's rows differ from the per-account way");
    if (record) t_floor.push_back(took);
  };
  console_round(nullptr, nullptr);
  if (shown(*console) != expected) bench::die("the console's rows differ from the per-account way");
  plain_round(false);
  floor_round(false);
  // Each way goes first in turn.
  const std::function<void()> ways[] = {[&] { console_round(&t_console, &t_paint); },
                                        [&] { plain_round(true); },
                                        [&] { per_account_round(&t_per_account); },
                                        [&] { floor_round(true); }, [&] { fill_round(); }};
  for (std::size_t r = 0; r < static_cast<std::size_t>(rounds); ++r) {
    for (std::size_t k = 0; k < std::size(ways); ++k) ways[(r + k) % std::size(ways)]();
  }
  mysql_close(mysql);

  // The search by a character name: the console's statement filling the list, against the three
  // statements of the search read step by step (without a list), interleaved.
  const std::string search_utf8 = "角色" + std::to_string(online / 2 + 1) + "-";
  auto search_rounds = [&](int n, std::vector<double>& console_times,
                           std::vector<double>& step_times) {
    (*console)[console::kSearchBox].set_text(text::utf8_to_gbk(search_utf8));
    for (int r = 0; r < n; ++r) {
      settle();
      auto start = bench::Clock::now();
      on_find_player_clicked();
      console_times.push_back(bench::ms_between(start, bench::Clock::now()));
      if (list.row_count() == 0) bench::die("the search found nothing");
      start = bench::Clock::now();
      std::string m_id, account;
      db_connection
          ->query(
              "SELECT m_id FROM taiwan_cain.charac_info "
              "WHERE charac_name LIKE ? ESCAPE '!' AND delete_flag <> 1",
              {"%" + search_utf8 + "%"})
          .read("m_id", m_id);
      db_connection->query(kAccountName, {m_id}).read("accountname", account);
      const db::Result characters = db_connection->query(kCharactersOf, {m_id});
      step_times.push_back(bench::ms_between(start, bench::Clock::now()));
      if (static_cast<int>(characters.row_count()) != list.row_count())
        bench::die("the steps found other characters");
    }
  };
  std::vector<double> t_search, t_search_steps, t_far_search, t_far_search_steps;
  search_rounds(rounds, t_search, t_search_steps);

  // ---- over the link: the console's way against the per-account way, and the opening
  std::vector<double> t_far_console, t_far_per_account, t_far_open;
  {
    bench::DelayProxy proxy(login.host, static_cast<int>(login.port), one_way_ms);
    db::ConnectParams far = login;
    far.port = static_cast<unsigned>(proxy.port());
    std::unique_ptr<db::Session> local = std::move(db_connection);
    db_connection = bench::connect(far);
    console_round(nullptr, nullptr);  // prepares the statements on this connection
    for (int r = 0; r < std::max(far_rounds, far_per_account_rounds); ++r) {
      if (r < far_rounds) console_round(&t_far_console, nullptr);
      if (r < far_per_account_rounds) per_account_round(&t_far_per_account);
    }
    search_rounds(std::max(far_rounds, 1), t_far_search, t_far_search_steps);
    // The opening as after a sign-in: a fresh connection, its statements not yet prepared.
    for (int r = 0; r < open_rounds; ++r) {
      db_connection = bench::connect(far);
      t_far_open.push_back(open_console());
    }
    db_connection = std::move(local);
  }
  const long peak_end = bench::peak_rss_kib();

  const int chunks =
      (online + static_cast<int>(kLargestChunk) - 1) / static_cast<int>(kLargestChunk);
  std::printf(
      "online list: %d accounts online (%d offline); the console: %d statements a load (chunks "
      "of up to %zu accounts), the per-account way: %d\n",
      online, offline, 1 + 2 * chunks, kLargestChunk, 1 + 2 * online);
  std::printf("local server, %d rounds interleaved\n", rounds);
  std::printf("  %-50s %9s %9s\n", "", "median ms", "min ms");
  bench::print_row("load_online_players (console, list filled)", t_console);
  bench::print_row("Connector/C, the same statements, no interface", t_plain);
  bench::print_row("per-account way in the console (as before)", t_per_account);
  bench::print_row("floor: one hand-written statement, Connector/C", t_floor);
  bench::print_row("  console: the repaint after it (not counted)", t_paint);
  bench::print_row("  the list's own work on rows already fetched", t_fill);
  // Sums of the rounds in which both ran, for the comparisons that add the list's own work.
  const auto plus_list = [&](const std::vector<double>& statements) {
    std::vector<double> sums;
    for (std::size_t i = 0; i < statements.size() && i < t_fill.size(); ++i)
      sums.push_back(statements[i] + t_fill[i]);
    return sums;
  };
  print_ratio("console / per-account way", t_console, t_per_account, "at most 1");
  print_ratio("console / floor", t_console, t_floor, "at most 2");
  print_ratio("plain / floor (the statements alone)", t_plain, t_floor, "-");
  print_ratio("console / (floor + the list's own work)", t_console, plus_list(t_floor), "-");
  print_ratio("console / plain", t_console, t_plain, "-");
  print_ratio("console / (plain + the list's own work)", t_console, plus_list(t_plain),
              "at most 1.25");
  std::printf("over a link with %d ms added round trip (delaying proxy on 127.0.0.1)\n",
              2 * one_way_ms);
  bench::print_row("load_online_players (console, list filled)", t_far_console);
  bench::print_row("per-account way in the console (as before)", t_far_per_account);
  print_ratio("per-account way / console", t_far_per_account, t_far_console, "-");
  std::printf("  the console's list over the link: %.1f ms median (target: under 1000 ms)\n",
              bench::figures(t_far_console).median);
  bench::print_row("console opening, fresh connection", t_far_open);
  std::printf(
      "search by a character name (\"%s\"): the console's one statement, list filled, "
      "against the three statements read step by step, no list\n",
      search_utf8.c_str());
  bench::print_row("local server: on_find_player_clicked", t_search);
  bench::print_row("local server: three statements", t_search_steps);
  bench::print_row("over the link: on_find_player_clicked", t_far_search);
  bench::print_row("over the link: three statements", t_far_search_steps);
  std::printf(
      "console opening with %d online on the local server: ui::load(Console) until it returns "
      "with the list filled, %d rounds\n",
      online, open_rounds);
  bench::print_row("console opening", t_open);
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
