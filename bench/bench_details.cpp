// The character details: on_character_selected in the open console window on a selected row (five
// lookups, six labels) against a plain Connector/C program that runs the same five prepared
// statements with no interface, in interleaved rounds. Beside them, for where the time goes: the
// same statements through db::Session, and a click's whole path (the list's own selection change,
// then the handler). Then the handler and the plain program over a link that adds 20 ms to every
// round trip, where the link also counts the round trips of one selection and of one cera top-up
// (the top-up press, from the handler's checks to its prompt).
//
// Usage: source DIR/env; bench_details [rounds=201] [far_rounds=21]
// Resets the six schemas (the tests reset them anyway) and leaves them empty.
#include <mysql.h>

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access/prompt.h"
#include "app/state.h"
#include "bench_support.h"
#include "console/console.h"
#include "delay_proxy.h"
#include "plain.h"
#include "program/program.h"
#include "text/gbk.h"
#include "ui/runtime.h"

namespace {

constexpr int kPlayers = 50;

// The statements of src/console/details.cpp, word for word, in the order it runs them.
constexpr const char* kGold = "SELECT money FROM taiwan_cain_2nd.inventory WHERE charac_no = ?";
constexpr const char* kCharacter =
    "SELECT job, grow_type, m_id FROM taiwan_cain.charac_info WHERE charac_no = ?";
constexpr const char* kCera =
    "SELECT account, cera FROM taiwan_billing.cash_cera WHERE account = ?";
constexpr const char* kQQ = "SELECT qq FROM d_taiwan.accounts WHERE accountname = ?";
constexpr const char* kLoginState =
    "SELECT login_status FROM taiwan_login.login_account_3 WHERE m_id = ?";



// The five lookups of one selection, each statement prepared once as the console's are.
struct PlainDetails {
  explicit PlainDetails(MYSQL* mysql)
      : gold(mysql, kGold),
        character(mysql, kCharacter),
        cera(mysql, kCera),
        qq(mysql, kQQ),
        login(mysql, kLoginState) {}
  // Returns the account number, for checking.
  std::string run(const std::string& charac_no, const std::string& account_name) {
    gold.first_row(charac_no);
    const auto c = character.first_row(charac_no);
    const std::string m_id = c.empty() ? std::string() : c[2];
    cera.first_row(m_id);
    qq.first_row(account_name);
    login.first_row(m_id);
    return m_id;
  }
  bench::PlainStatement gold, character, cera, qq, login;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 201;
  const int far_rounds = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 21;
  const std::string config_home = bench::make_temp_dir("details");
  bench::prepare_offscreen(config_home);
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);

  bench::reset_schemas();
  {
    auto admin = bench::connect(bench::admin_params());
    bench::fill_players(*admin, kPlayers, 0);
    // Every character with a job, its gold and its account's cera.
    bench::exec(*admin,
                "UPDATE taiwan_cain.charac_info SET job = charac_no % 10, "
                "grow_type = ELT(1 + charac_no % 5, 0, 17, 18, 19, 20)");
    bench::exec(*admin,
                "INSERT INTO taiwan_cain_2nd.inventory (charac_no, money) "
                "SELECT charac_no, charac_no * 1000 FROM taiwan_cain.charac_info");
    bench::exec(*admin,
                "INSERT INTO taiwan_billing.cash_cera (account, cera) "
                "SELECT UID, UID * 10 FROM d_taiwan.accounts");
  }
  const db::ConnectParams login = bench::login_params();

  // ---- the console, as a signed-in administrator without the machine binding leaves it
  bench::start_console_runtime(login);
  console::Window* console = ui::load<ui::WindowId::Console>();
  if (!console) bench::die("the console did not open");
  ui::ListBox& list = (*console)[console::kPlayerList];
  if (list.row_count() != kPlayers) bench::die("the console did not list every player");
  const auto settle = [] {
    const auto from = bench::Clock::now();
    while (bench::ms_between(from, bench::Clock::now()) < 2) ui::do_events();
  };

  // Each round selects the next row (without raising the handler), then runs each side once in
  // an order that turns from round to round.
  auto* table = static_cast<QTableWidget*>(list.widget());
  auto select_quietly = [&](int row) {
    const QSignalBlocker block(table->selectionModel());
    table->selectRow(row - 1);
    if (list.current_row() != row) bench::die("the row was not selected");
  };
  auto check = [&](int row) {
    if ((*console)[console::kUid].text() != std::to_string(row) ||
        (*console)[console::kCera].text() != std::to_string(row * 10))
      bench::die("the details are not those of row " + std::to_string(row));
  };
  using Side = std::function<void(int row, std::vector<double>* record)>;
  const Side handler = [&](int row, std::vector<double>* record) {
    const auto start = bench::Clock::now();
    on_character_selected();
    const double took = bench::ms_between(start, bench::Clock::now());
    check(row);
    if (record) record->push_back(took);
  };
  const Side click_path = [&](int row, std::vector<double>* record) {
    list.select_row(0);  // clears the selection without a report
    const auto start = bench::Clock::now();
    list.select_row(row);  // the list's selection change, then the handler, as a click
    const double took = bench::ms_between(start, bench::Clock::now());
    check(row);
    if (record) record->push_back(took);
  };
  const Side session_only = [&](int row, std::vector<double>* record) {
    const std::string charac_no = list.cell(row, 3), account_name = list.cell(row, 2);
    db::Session& s = *db_connection;
    const auto start = bench::Clock::now();
    std::string m_id;
    s.query(kGold, {charac_no});
    s.query(kCharacter, {charac_no}).read("m_id", m_id);
    s.query(kCera, {m_id});
    s.query(kQQ, {account_name});
    s.query(kLoginState, {m_id});
    const double took = bench::ms_between(start, bench::Clock::now());
    if (m_id != std::to_string(row)) bench::die("the session's lookups found another account");
    if (record) record->push_back(took);
  };
  auto plain_side = [&](PlainDetails& plain) -> Side {
    return [&plain, &list](int row, std::vector<double>* record) {
      const std::string charac_no = list.cell(row, 3), account_name = list.cell(row, 2);
      const auto start = bench::Clock::now();
      const std::string m_id = plain.run(charac_no, account_name);
      const double took = bench::ms_between(start, bench::Clock::now());
      if (m_id != std::to_string(row)) bench::die("the plain lookups found another account");
      if (record) record->push_back(took);
    };
  };
  // One warm-up round, then |n| recorded rounds.
  auto interleave = [&](const std::vector<Side>& sides, std::vector<std::vector<double>>& times,
                        int n) {
    times.assign(sides.size(), {});
    for (int r = -1; r < n; ++r) {
      const int row = 1 + (r + kPlayers) % kPlayers;
      settle();
      select_quietly(row);
      for (std::size_t k = 0; k < sides.size(); ++k) {
        const std::size_t side = (k + static_cast<std::size_t>(r + 1)) % sides.size();
        sides[side](row, r < 0 ? nullptr : &times[side]);
        select_quietly(row);
      }
    }
  };

  std::vector<std::vector<double>> near_t, far_t;
  long selection_trips = 0, top_up_trips = 0;
  double top_up_ms = 0;
  {
    MYSQL* near = bench::plain_connect(login);
    PlainDetails plain(near);
    interleave({handler, plain_side(plain), session_only, click_path}, near_t, rounds);
    mysql_close(near);
  }
  {
    bench::DelayProxy proxy(login.host, static_cast<int>(login.port), 10);
    db::ConnectParams far = login;
    far.port = static_cast<unsigned>(proxy.port());
    db_connection = bench::connect(far);
    MYSQL* far_plain = bench::plain_connect(far);
    {
      PlainDetails plain(far_plain);
      interleave({handler, plain_side(plain)}, far_t, far_rounds);
    }
    mysql_close(far_plain);
    // One selection and one top-up, on a connection whose statements are prepared already.
    select_quietly(1);
    on_character_selected();
    proxy.reset_round_trips();
    on_character_selected();
    selection_trips = proxy.round_trips();
    std::vector<std::string> prompts;
    bench::answer_prompts(&prompts);
    (*console)[console::kCeraAmountBox].set_text("1");
    on_recharge_cera_clicked();
    proxy.reset_round_trips();
    const auto start = bench::Clock::now();
    on_recharge_cera_clicked();
    top_up_ms = bench::ms_between(start, bench::Clock::now());
    top_up_trips = proxy.round_trips();
    bench::refuse_prompts();
    if (prompts != std::vector<std::string>(2, "充值成功！")) bench::die("the top-up failed");
    db_connection = bench::connect(login);
  }

  const double ratio = bench::figures(near_t[0]).median / bench::figures(near_t[1]).median;
  std::printf("character details: one selection = 5 lookups + 6 labels; %d players listed\n",
              kPlayers);
  std::printf("local server, %d rounds, the sides interleaved in turning order\n", rounds);
  std::printf("  %-54s %9s %9s\n", "", "median ms", "min ms");
  bench::print_row("on_character_selected on the selected row", near_t[0], 3, 54);
  bench::print_row("Connector/C, the same 5 statements (plain)", near_t[1], 3, 54);
  std::printf("  ratio handler / plain (medians): %.3f   (target: at most 1.2); min/min %.3f\n",
              ratio, bench::figures(near_t[0]).min / bench::figures(near_t[1]).min);
  std::printf("  where it goes:\n");
  bench::print_row("  db::Session, the same 5 statements, no labels", near_t[2], 3, 54);
  bench::print_row("  a click's path: the list selects, then the handler", near_t[3], 3, 54);
  std::printf("over a link adding 20 ms per round trip (10 ms each way), %d rounds\n", far_rounds);
  bench::print_row("on_character_selected on the selected row", far_t[0], 3, 54);
  bench::print_row("Connector/C, the same 5 statements (plain)", far_t[1], 3, 54);
  std::printf("  ratio handler / plain (medians): %.3f   (5 round trips: at least 100 ms)\n",
              bench::figures(far_t[0]).median / bench::figures(far_t[1]).median);
  std::printf(
      "round trips, counted on the link: one selection %ld; one cera top-up %ld (%.1f ms, "
      "its prompt included)\n",
      selection_trips, top_up_trips, top_up_ms);

  ui::set_load_observer(nullptr);
  ui::run_exit_steps();
  db_connection.reset();
  bench::reset_schemas();
  bench::remove_tree(config_home);
  std::fflush(stdout);
  std::_Exit(0);  // the console's title thread is detached and may still be sleeping
}
