// Sign-in: from the press of the sign-in button to the console window loaded, against the local
// server, with the three parts that cost the most timed on their own: the connection with the
// sign-in account, the administrator's row, and the Argon2id check of the password.
//
// Usage: source DIR/env; bench_signin [runs=20]
// Resets the six schemas (the tests reset them anyway) and leaves them empty.
#include <sodium.h>

#include <QEvent>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "access/login.h"
#include "access/prompt.h"
#include "app/state.h"
#include "bench_support.h"
#include "console/console.h"
#include "crypto/password.h"
#include "program/program.h"
#include "ui/runtime.h"

namespace {

constexpr int kOnline = 10;  // someone must be online, or the console opens with a prompt
const std::string kAccount = "benchadmin";
const std::string kPassword = "bench-Pass-1";

// The moment the login window hides: the checks have passed and the console's load begins.
class HideWatch final : public QObject {
 public:
  using QObject::QObject;
  bench::Clock::time_point hidden{};
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) hidden = bench::Clock::now();
    return false;
  }
};

void print_row(const char* label, const std::vector<double>& samples) {
  const bench::Figures f = bench::figures(samples);
  std::printf("  %-46s %9.2f %9.2f\n", label, f.median, f.min);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 20;
  const std::string config_home = bench::make_temp_dir("signin");
  bench::prepare_offscreen(config_home);
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  const db::ConnectParams login_params = bench::login_params();
  bench::write_settings(config_home, {{"db_host", login_params.host},
                                      {"db_port", std::to_string(login_params.port)},
                                      {"login_db_user", login_params.user},
                                      {"login_db_password", login_params.password}});

  bench::reset_schemas();
  auto admin = bench::connect(bench::admin_params());
  bench::fill_players(*admin, kOnline, 0);
  const std::string mima = passwords::hash_password(kPassword);
  if (mima.empty()) bench::die("hash_password failed");
  bench::exec(*admin,
              "INSERT INTO gm.gmtool (zhangh, mima, name, yxdl, shuxing, jinbi, Ddian, macyanz, "
              "mac, ip) VALUES (?, ?, 'bench', '1', '1', '1', '1', '0', '', '')",
              {kAccount, mima});

  // ---- the whole press, on the real login window
  ui::start();
  register_layouts();
  init_globals();
  ui::set_exit_hook(release_globals);
  ui::set_effect_duration(1);

  int prompts = 0;
  bench::Clock::time_point console_loaded{};
  ui::set_load_observer([&](ui::Window& window) {
    if (window.id() == ui::WindowId::Console) console_loaded = bench::Clock::now();
    if (window.id() != ui::WindowId::Prompt) return;
    // A prompt means the sign-in did not go through; close it as a person would and say so.
    ++prompts;
    QWidget* button = dynamic_cast<prompt::Window&>(window)[prompt::kCloseBar].widget();
    QMetaObject::invokeMethod(
        button, [button] { QTest::mouseClick(button, Qt::LeftButton); }, Qt::QueuedConnection);
  });

  login::Window* login = ui::load<ui::WindowId::Login>();
  if (login == nullptr) bench::die("the login window did not load");
  HideWatch hide_watch;
  login->widget()->installEventFilter(&hide_watch);

  // Each run times the three parts on their own, then the whole press, so that a busy moment of
  // the machine falls on all of them alike.
  std::vector<double> t_connect, t_query, t_password;
  std::vector<double> t_whole, t_checks, t_console;
  auto session = bench::connect(login_params);
  int rows = 0;
  for (int i = -1; i < runs; ++i) {  // run -1 warms up (it also makes the protection key)
    const bool record = i >= 0;
    {
      const auto start = bench::Clock::now();
      auto fresh = db::Session::connect(login_params);
      if (record) t_connect.push_back(bench::ms_between(start, bench::Clock::now()));
      if (!fresh) bench::die("the sign-in account cannot connect");
    }
    {
      const auto start = bench::Clock::now();
      const db::Result row = session->query("SELECT * FROM gm.gmtool WHERE zhangh = ?", {kAccount});
      if (record) t_query.push_back(bench::ms_between(start, bench::Clock::now()));
      if (row.row_count() != 1) bench::die("the administrator's row is missing");
    }
    {
      const auto start = bench::Clock::now();
      const bool passes = passwords::password_passes(kPassword, mima);
      if (record) t_password.push_back(bench::ms_between(start, bench::Clock::now()));
      if (!passes) bench::die("the password does not pass");
    }

    (*login)[login::kAccountBox].set_text(kAccount);
    (*login)[login::kPasswordBox].set_text(kPassword);
    QWidget* button = (*login)[login::kSignInButton].widget();
    const auto start = bench::Clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    const auto end = bench::Clock::now();
    console::Window* console = ui::find<ui::WindowId::Console>();
    if (console == nullptr || prompts != 0) bench::die("the sign-in did not open the console");
    rows = (*console)[console::kPlayerList].row_count();
    if (record) {
      t_whole.push_back(bench::ms_between(start, end));
      t_checks.push_back(bench::ms_between(start, hide_watch.hidden));
      t_console.push_back(bench::ms_between(hide_watch.hidden, console_loaded));
    }
    // Back to the login window for the next press.
    console->destroy();
    login->show();
    const auto settle = bench::Clock::now();
    while (bench::ms_between(settle, bench::Clock::now()) < 30) ui::do_events();
  }
  ui::set_load_observer(nullptr);

  std::printf("sign-in against %s:%u as %s, %d runs each, %d players online (rows listed)\n",
              login_params.host.c_str(), login_params.port, login_params.user.c_str(), runs, rows);
  std::printf("  %-46s %9s %9s\n", "", "median ms", "min ms");
  print_row("db::Session::connect (sign-in account)", t_connect);
  print_row("SELECT * FROM gm.gmtool WHERE zhangh = ?", t_query);
  print_row("passwords::password_passes (Argon2id)", t_password);
  print_row("whole press: button to console loaded", t_whole);
  print_row("  of which press to login hidden (checks)", t_checks);
  print_row("  of which console load (login hidden to loaded)", t_console);
  const double whole = bench::figures(t_whole).median;
  std::printf(
      "  checks minus the three parts (medians): %.2f ms: remembering the credentials, "
      "do_events, the tips\n",
      bench::figures(t_checks).median - bench::figures(t_connect).median -
          bench::figures(t_query).median - bench::figures(t_password).median);
  std::printf("  console load share of the whole (medians): %.0f%%; Argon2id share: %.0f%%\n",
              100.0 * bench::figures(t_console).median / whole,
              100.0 * bench::figures(t_password).median / whole);
  std::printf(
      "  Argon2id cost: crypto_pwhash_OPSLIMIT_INTERACTIVE = %llu, "
      "crypto_pwhash_MEMLIMIT_INTERACTIVE = %zu bytes (%zu MiB)\n",
      static_cast<unsigned long long>(crypto_pwhash_OPSLIMIT_INTERACTIVE),
      static_cast<std::size_t>(crypto_pwhash_MEMLIMIT_INTERACTIVE),
      static_cast<std::size_t>(crypto_pwhash_MEMLIMIT_INTERACTIVE) >> 20);
  std::printf("  stored hash prefix: %s\n", mima.substr(0, mima.find('$', 20)).c_str());

  ui::run_exit_steps();
  db_connection.reset();
  bench::reset_schemas();
  bench::remove_tree(config_home);
  std::fflush(stdout);
  std::_Exit(0);  // the console's title threads are detached and may still be sleeping
}
