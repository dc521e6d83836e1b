// The item-code catalogue with 30,000 items: load_item_codes in the open console (a repaint after
// every row and the pending events after every row) against the same list filled by the same
// statement with one repaint at the end; and how long the window keeps its events waiting
// meanwhile.
//
// Usage: source DIR/env; bench_catalogue [items=30000] [rounds=7]
// Resets the six schemas (the tests reset them anyway) and leaves them empty.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "access/prompt.h"
#include "app/state.h"
#include "bench_support.h"
#include "console/console.h"
#include "program/program.h"
#include "text/gbk.h"
#include "ui/runtime.h"

namespace {

// Stands for a person using the window: a thread posts an event to the GUI thread every
// millisecond, and the gaps between two handled ones show how long the console kept them waiting.
class Prodder {
 public:
  Prodder() {
    thread_ = std::thread([this] {
      while (!stop_) {
        if (on_) {
          QMetaObject::invokeMethod(
              qApp, [this] { handled(); }, Qt::QueuedConnection);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Prodder() {
    stop_ = true;
    thread_.join();
  }
  void set_on(bool on) { on_ = on; }
  // The gaps are counted from now, so a fill that handles nothing shows as one long gap.
  void start() {
    recording_ = true;
    seen_ = true;
    last_ = bench::Clock::now();
    longest = 0;
    count = 0;
  }
  void stop() { recording_ = false; }
  double longest = 0;
  long count = 0;

 private:
  void handled() {
    if (!recording_) return;
    const auto now = bench::Clock::now();
    if (seen_) longest = std::max(longest, bench::ms_between(last_, now));
    last_ = now;
    seen_ = true;
    ++count;
  }
  std::atomic<bool> stop_{false}, on_{false};
  bool recording_ = false, seen_ = false;
  bench::Clock::time_point last_{};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 30000;
  const int rounds = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 7;
  const std::string config_home = bench::make_temp_dir("catalogue");
  bench::prepare_offscreen(config_home);
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);

  bench::reset_schemas();
  {
    auto admin = bench::connect(bench::admin_params());
    bench::fill_players(*admin, 10, 0);  // someone online, or the console opens with a prompt
    // GBK names of 4 to 14 bytes, as a real catalogue has them: "<prefix><kind> Lv<n>".
    bench::exec(*admin,
                "INSERT INTO gm.daima_biao (daima, daima_name, kyong) "
                "SELECT 10000 + seq, CONCAT(ELT(1 + seq % 6, X'B3E3CCECCAB9', X'CEDED3B0', "
                "X'CAA5D5DF', X'B0B5BADA', X'D4B6B9C5', X'C1FACDF5'), ELT(1 + (seq DIV 6) % 4, "
                "X'D6AEBDA3', X'BEDEBDA3', X'B3A4C5DB', X'BDE4D6B8'), ' Lv', seq DIV 24) , 1 "
                "FROM gm.seq_1_to_1000000 WHERE seq <= ? ORDER BY seq",
                {std::to_string(items)});
  }

  bench::start_console_runtime(bench::login_params());
  const auto settle = [] {
    const auto from = bench::Clock::now();
    while (bench::ms_between(from, bench::Clock::now()) < 30) ui::do_events();
  };

  const auto open_start = bench::Clock::now();
  console::Window* console = ui::load<ui::WindowId::Console>();
  const double t_first_open = bench::ms_between(open_start, bench::Clock::now());
  if (!console) bench::die("the console did not open");
  ui::ListBox& list = (*console)[console::kCatalogue];
  if (list.row_count() != items) bench::die("the console opened without the whole catalogue");

  Prodder prodder;

  std::vector<double> t_console, t_plain, t_statement, gap_console, gap_plain;
  std::vector<double> handled_console;
  auto console_round = [&](bool record) {
    list.delete_all_rows();
    settle();
    prodder.set_on(true);
    settle();
    prodder.start();
    const auto start = bench::Clock::now();
    load_item_codes();
    const double took = bench::ms_between(start, bench::Clock::now());
    ui::do_events();
    prodder.stop();
    prodder.set_on(false);
    if (list.row_count() != items) bench::die("the console's catalogue is incomplete");
    if (!record) return;
    t_console.push_back(took);
    gap_console.push_back(prodder.longest);
    handled_console.push_back(static_cast<double>(prodder.count) / took * 1000.0);
  };
  // The same statement and the same list, every row appended without a repaint, one repaint at
  // the end and the events run once after it (which paints it).
  auto plain_round = [&](bool record) {
    list.delete_all_rows();
    settle();
    prodder.set_on(true);
    settle();
    prodder.start();
    const auto start = bench::Clock::now();
    db::Result rows = db_connection->query("SELECT * FROM gm.daima_biao WHERE kyong = 1");
    const double statement = bench::ms_between(start, bench::Clock::now());
    for (std::size_t i = 1; i <= rows.row_count(); ++i) {
      std::string name, code;
      rows.read("daima_name", name);
      rows.read("daima", code);
      const int row = list.append_row(0, false);
      list.set_cell(row, 1, code);
      list.set_cell(row, 2, name);
      rows.next();
    }
    list.repaint();
    ui::do_events();
    const double took = bench::ms_between(start, bench::Clock::now());
    ui::do_events();
    prodder.stop();
    prodder.set_on(false);
    if (list.row_count() != items) bench::die("the plain fill is incomplete");
    if (!record) return;
    t_plain.push_back(took);
    t_statement.push_back(statement);
    gap_plain.push_back(prodder.longest);
  };
  bench::interleave(rounds, console_round, plain_round);

  std::printf("item catalogue: %d items, %d rounds interleaved, offscreen\n", items, rounds);
  std::printf("  %-50s %9s %9s\n", "", "median ms", "min ms");
  bench::print_row("load_item_codes (repaint and events every row)", t_console);
  bench::print_row("same list, one repaint at the end (plain)", t_plain);
  const double ratio = bench::figures(t_console).median / bench::figures(t_plain).median;
  std::printf("  ratio console / plain (medians): %.2f   (target: at most 3)\n", ratio);
  std::printf("  longest gap between two handled events (one posted every 1 ms):\n");
  bench::print_row("  during load_item_codes", gap_console);
  bench::print_row("  during the plain fill", gap_plain);
  bench::print_row("  the statement and its fetch alone (no event runs)", t_statement);
  const double worst = *std::max_element(gap_console.begin(), gap_console.end());
  std::printf("  worst gap of any load_item_codes round: %.1f ms   (target: none over 50 ms)\n",
              worst);
  std::printf("  posted events handled per second during load_item_codes (median): %.0f\n",
              bench::figures(handled_console).median);
  std::printf("  first opening of the console with the catalogue: %.1f ms\n", t_first_open);

  prodder.set_on(false);
  ui::set_load_observer(nullptr);
  ui::run_exit_steps();
  db_connection.reset();
  bench::reset_schemas();
  bench::remove_tree(config_home);
  std::fflush(stdout);
  std::_Exit(0);  // the console's title thread is detached and may still be sleeping
}
