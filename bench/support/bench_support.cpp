/*
 * Shared set-up for the benchmarks: connection parameters read from GMTOOL_TEST_DB_* variables, a
 * schema reset sent as one multi-statement script over the raw MySQL client, set-based player
 * fills, private temporary directories and settings files, and median/min summaries of timed
 * rounds. Any step that cannot be done goes through die(), which ends the process with status 2.
 * start_console_runtime brings up the window runtime, signs in a fixed administrator and installs
 * refuse_prompts() last. answer_prompts() and refuse_prompts() each replace the single load
 * observer the other installed.
 */
#include "bench_support.h"

#include <mysql.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "access/prompt.h"
#include "app/state.h"
#include "platform/platform.h"
#include "program/program.h"
#include "text/gbk.h"
#include "ui/runtime.h"

namespace bench {

void die(const std::string& message) {
  // Flushing stdout first keeps figures already printed ahead of the error on a shared terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "bench: %s\n", message.c_str());
  std::exit(2);
}

// Only an unset variable dies; a set but empty one is returned as the empty string.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    die(std::string(name) + " is not set: run `scripts/db start DIR` and `source DIR/env` first");
  return value;
}

namespace {

db::ConnectParams params_for(const char* user_var, const char* password_var) {
  db::ConnectParams p;
  p.host = env("GMTOOL_TEST_DB_HOST");
  p.port = static_cast<unsigned>(std::strtoul(env("GMTOOL_TEST_DB_PORT").c_str(), nullptr, 10));
  p.user = env(user_var);
  p.password = env(password_var);
  return p;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

db::ConnectParams admin_params() {
  return params_for("GMTOOL_TEST_DB_ADMIN_USER", "GMTOOL_TEST_DB_ADMIN_PASSWORD");
}

db::ConnectParams login_params() {
  return params_for("GMTOOL_TEST_DB_LOGIN_USER", "GMTOOL_TEST_DB_LOGIN_PASSWORD");
}

std::unique_ptr<db::Session> connect(const db::ConnectParams& params) {
  auto session = db::Session::connect(params);
  if (!session)
    die("cannot connect to " + params.host + ":" + std::to_string(params.port) + " as " +
        params.user);
  return session;
}

void reset_schemas() {
  std::string script;
  for (const char* schema :
       {"gm", "d_taiwan", "taiwan_login", "taiwan_cain", "taiwan_cain_2nd", "taiwan_billing"})
    script += std::string("DROP DATABASE IF EXISTS ") + schema + ";\n";
  // Every DROP comes before both scripts, so the scripts always create into schemas that no longer
  // exist.
  script += read_file(GMTOOL_SOURCE_DIR "/sql/gm.sql") + "\n";
  script += read_file(GMTOOL_SOURCE_DIR "/sql/game.sql");

  // The session runs one prepared statement at a time; the DDL scripts need a multi-statement run.
  const db::ConnectParams p = admin_params();
  MYSQL* mysql = mysql_init(nullptr);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  if (mysql_real_connect(mysql, p.host.c_str(), p.user.c_str(), p.password.c_str(), nullptr, p.port,
                         nullptr, CLIENT_MULTI_STATEMENTS) == nullptr)
    die(std::string("reset: cannot connect: ") + mysql_error(mysql));
  if (mysql_real_query(mysql, script.data(), static_cast<unsigned long>(script.size())) != 0)
    die(std::string("reset: ") + mysql_error(mysql));
  // Each statement of a multi-statement run leaves a result to be stored and freed before the next
  // is reached. mysql_next_result returns -1 when none are left and a positive value when a later
  // statement failed.
  for (;;) {
    if (MYSQL_RES* res = mysql_store_result(mysql)) mysql_free_result(res);
    const int more = mysql_next_result(mysql);
    if (more < 0) break;
    if (more > 0) die(std::string("reset: ") + mysql_error(mysql));
  }
  mysql_close(mysql);
}

void exec(db::Session& session, const std::string& sql, const std::vector<std::string>& params) {
  if (!session.execute(sql, params)) die("statement refused: " + sql);
}

// Rows come from gm.seq_1_to_1000000, so at most a million accounts are made however large online
// + offline is. With online 10 and offline 0, accounts 1..10 get login_status 1. Account 2 gets 1
// + 2 % 3 = 3 characters, account 3 gets 1, and account 5 gets 3, of which k = 2 is marked
// deleted.
void fill_players(db::Session& admin, int online, int offline) {
  const std::string all = std::to_string(online + offline);
  exec(admin,
       "INSERT INTO d_taiwan.accounts (UID, accountname, password) "
       "SELECT seq, CONCAT('player', seq), 'x' FROM gm.seq_1_to_1000000 WHERE seq <= ?",
       {all});
  exec(admin,
       "INSERT INTO taiwan_login.login_account_3 (m_id, login_status, login_time) "
       "SELECT seq, IF(seq <= ?, 1, 0), NOW() FROM gm.seq_1_to_1000000 WHERE seq <= ?",
       {std::to_string(online), all});
  // Character k (1..3) of account seq exists when k <= 1 + seq % 3; names are UTF-8
  // "角色<seq>-<k>".
  exec(admin,
       "INSERT INTO taiwan_cain.charac_info (m_id, charac_name, lev, delete_flag, create_time) "
       "SELECT a.seq, CONCAT(X'E8A792E889B2', a.seq, '-', k.seq), (a.seq + k.seq) % 70 + 1, "
       "IF(k.seq = 2 AND a.seq % 5 = 0, 1, 0), NOW() "
       "FROM gm.seq_1_to_1000000 a JOIN gm.seq_1_to_3 k ON k.seq <= 1 + a.seq % 3 "
       "WHERE a.seq <= ? ORDER BY a.seq, k.seq",
       {all});
}

std::string make_temp_dir(const char* tag) {
  std::string pattern = std::string("/tmp/gmtool-bench-") + tag + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the directory with mode 0700, so the returned
  // pattern is the real path.
  if (mkdtemp(pattern.data()) == nullptr) die("mkdtemp failed");
  return pattern;
}

void remove_tree(const std::string& dir) {
  // Errors are dropped, so a directory already gone is not a failure.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void write_settings(const std::string& config_home,
                    const std::map<std::string, std::string>& values) {
  const std::string dir = config_home + "/gmtool";
  if (!platform::ensure_private_dir(dir)) die("cannot create " + dir);
  const std::string path = dir + "/settings.ini";
  for (const auto& [key, value] : values)
    if (!platform::ini_write(path, "settings", key, value)) die("cannot write " + path);
  // The mode is set after all keys are written, once the file surely exists.
  chmod(path.c_str(), 0600);
}

// The vector is taken by value, so sorting leaves the caller's samples in their order. For
// example, {3, 1, 2, 4} sorts to 1 2 3 4, giving a median of (2 + 3) / 2 = 2.5 and a min of 1. An
// empty vector gives zeros.
Figures figures(std::vector<double> samples) {
  Figures f;
  if (samples.empty()) return f;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  f.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  f.min = samples.front();
  return f;
}

void prepare_offscreen(const std::string& temp_dir) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string runtime = temp_dir + "/runtime";
  mkdir(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("does not support setting window masks"))) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  });
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in KiB, which is what mib() expects.
  return usage.ru_maxrss;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

void print_row(const char* label, const std::vector<double>& samples, int decimals, int width) {
  if (samples.empty()) {  // a side that did not run
    std::printf("  %-*s %9s %9s\n", width, label, "-", "-");
    return;
  }
  const Figures f = figures(samples);
  std::printf("  %-*s %9.*f %9.*f\n", width, label, decimals, f.median, decimals, f.min);
}

// With rounds = 2 the calls are a, b unrecorded, then b, a, then a, b. Even rounds start with b.
void interleave(int rounds, const std::function<void(bool record)>& a,
                const std::function<void(bool record)>& b) {
  a(false);
  b(false);
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      b(true);
      a(true);
    } else {
      a(true);
      b(true);
    }
  }
}

void start_console_runtime(const db::ConnectParams& login) {
  // The runtime starts before layouts and globals are registered. db_connection is assigned only
  // after init_globals, so the console works over the |login| session.
  ui::start();
  register_layouts();
  init_globals();
  ui::set_exit_hook(release_globals);
  ui::set_effect_duration(1);
  AdminSession.name = "bench";
  AdminSession.shuxing = AdminSession.jinbi = AdminSession.Ddian = "1";
  AdminSession.macyanz = "0";
  db_connection = connect(login);
  // The prompt observer is installed last; a prompt during the earlier steps would not end the
  // benchmark.
  refuse_prompts();
}

void refuse_prompts() {
  // Replaces whatever load observer was set, including one from answer_prompts().
  ui::set_load_observer([](ui::Window& window) {
    if (window.id() == ui::WindowId::Prompt)
      die("unexpected prompt: " +
          text::gbk_to_utf8(dynamic_cast<prompt::Window&>(window)[prompt::kMessage].text()));
  });
}

void answer_prompts(std::vector<std::string>* texts) {
  ui::set_load_observer([texts](ui::Window& window) {
    if (window.id() != ui::WindowId::Prompt) return;
    auto& shown = dynamic_cast<prompt::Window&>(window);
    texts->push_back(text::gbk_to_utf8(shown[prompt::kMessage].text()));
    // The close bar must be a QAbstractButton, or the benchmark ends rather than leaving the
    // prompt open.
    auto* button = qobject_cast<QAbstractButton*>(shown[prompt::kCloseBar].widget());
    if (!button) die("the prompt has no close bar");
    // The zero-delay timer makes the click run from the event loop after the load observer
    // returns, not inside the window's load.
    QTimer::singleShot(0, button, [button] { button->click(); });
  });
}

}  // namespace bench
