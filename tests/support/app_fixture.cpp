/*
 * Gives each window test its own temporary configuration and state directories and a freshly reset
 * program, and drives Qt widgets by simulated clicks, keystrokes and pastes. The XDG variables are
 * saved on the first fresh_config_dir and restored by remove_test_dirs. Every directory made is
 * also removed at process exit. PromptCatcher hooks the ui load and effect observers to record
 * each prompt and queue a click on its close bar. AppTest::SetUp makes the directories, then
 * resets the program. DatabaseAppTest then adds the test database, its settings, the exit hook and
 * the login window, and TearDown undoes this in reverse.
 */
#include "app_fixture.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "access/login.h"
#include "access/prompt.h"
#include "app/failures.h"
#include "app/state.h"
#include "console/console.h"
#include "platform/platform.h"
#include "test_db.h"
#include "text/gbk.h"
#include "text/numbers.h"

namespace apptest {

std::string utf8(const std::string& gbk) { return text::gbk_to_utf8(gbk); }
std::string gbk(const std::string& text) { return text::utf8_to_gbk(text); }

std::vector<std::string>& effects_seen() {
  // A function-local static so the list exists before any catcher; each new catcher clears it.
  static std::vector<std::string> effects;
  return effects;
}

PromptCatcher::PromptCatcher(bool print_to_stderr) : print_(print_to_stderr) {
  effects_seen().clear();
  ui::set_effect_start_observer([](ui::WindowId id, int number, int mode) {
    effects_seen().push_back(std::to_string(static_cast<int>(id)) + ":" + std::to_string(number) +
                             ":" + std::to_string(mode));
  });
  // The lambda captures this, so the catcher must outlive every load it may see; the destructor
  // sets both observers to null, even if another catcher installed them since.
  ui::set_load_observer([this](ui::Window& loaded) {
    if (loaded.id() != ui::WindowId::Prompt) return;
    // A reference dynamic_cast throws std::bad_cast if a window with the Prompt id is not a
    // prompt::Window.
    auto& window = dynamic_cast<prompt::Window&>(loaded);
    PromptSeen seen;
    seen.title = window[prompt::kFrame].title();
    seen.text = window[prompt::kMessage].text();
    seen.caption = window.caption();
    seen.left = window.left();
    seen.top = window.top();
    seen.on_top = window.on_top();
    // Without a login window both visibility flags stay false.
    if (login::Window* login = ui::find<ui::WindowId::Login>()) {
      seen.login_idle_visible = (*login)[login::kIdleAnimation].visible();
      seen.login_busy_visible = (*login)[login::kBusyAnimation].visible();
    }
    seen_.push_back(seen);
    // Flushed at once so a death-test child's line reaches the parent even if the child dies right
    // after.
    if (print_) {
      std::fprintf(stderr, "PROMPT %s|%s\n", utf8(seen.title).c_str(), utf8(seen.text).c_str());
      std::fflush(stderr);
    }
    QWidget* button = window[prompt::kCloseBar].widget();
    // The click is queued for the next event-loop turn, after the load returns; with the button as
    // context, Qt drops it if the button is destroyed first.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
  });
}

PromptCatcher::~PromptCatcher() {
  ui::set_load_observer(nullptr);
  ui::set_effect_start_observer(nullptr);
}

std::vector<std::string> PromptCatcher::texts_utf8() const {
  std::vector<std::string> out;
  for (const PromptSeen& p : seen_) out.push_back(utf8(p.title) + "|" + utf8(p.text));
  return out;
}

namespace {

// The directories made in this process and not yet removed. A death-test child makes its own and
// ends without its test's TearDown: they go when it exits.
std::vector<std::string>& made_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

// Errors are ignored so a half-removed directory fails neither a TearDown nor the exit handler.
void remove_made_dirs() {
  for (const std::string& dir : made_dirs()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  made_dirs().clear();
}

// The current test's state directory; empty after remove_test_dirs.
std::string g_state_dir;

// The directories the process had before a test's own (gui_main's), given back afterwards.
struct Saved {
  std::string config, state;
};
// Saved only when empty, so later calls before a restore keep the pre-test values rather than
// another test's directory.
std::optional<Saved>& saved_dirs() {
  static std::optional<Saved> saved;
  return saved;
}

// Unset and empty are not told apart, so a variable set to "" comes back unset.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void restore(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

}  // namespace

std::string fresh_config_dir() {
  // mkdtemp rewrites the X's in place, hence a writable array.
  char tmpl[] = "/tmp/gmtool-test-XXXXXX";
  const char* root = mkdtemp(tmpl);
  if (!root) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  // Registered after the list exists, so that it runs before the list is destroyed.
  made_dirs();
  // The static initialiser registers the exit handler only once per process.
  static const bool removed_at_exit = std::atexit(remove_made_dirs) == 0;
  (void)removed_at_exit;
  if (!saved_dirs())
    saved_dirs() = Saved{env_or_empty("XDG_CONFIG_HOME"), env_or_empty("XDG_STATE_HOME")};
  made_dirs().push_back(root);
  const std::string config = std::string(root) + "/config";
  g_state_dir = std::string(root) + "/state";
  // A failure is reported but the variables are still pointed at the directories.
  if (mkdir(config.c_str(), 0700) != 0 || mkdir(g_state_dir.c_str(), 0700) != 0)
    ADD_FAILURE() << "cannot make the test's directories in " << root;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_STATE_HOME", g_state_dir.c_str(), 1);
  return config;
}

const std::string& state_dir() { return g_state_dir; }

std::string failure_log() {
  std::ifstream in(platform::log_path(), std::ios::binary);
  std::stringstream text;
  // A missing log yields an empty string.
  text << in.rdbuf();
  return text.str();
}

FailureLogged::FailureLogged() { app::install_failure_log(); }
FailureLogged::~FailureLogged() { db::set_error_observer(nullptr); }

std::string local_time_in(int seconds) {
  // tm_year counts from 1900 and tm_mon from 0; e.g. seconds = -60 gives the time one minute ago.
  const std::time_t then = std::time(nullptr) + seconds;
  std::tm t{};
  localtime_r(&then, &t);
  return text::time_form(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

void remove_test_dirs() {
  remove_made_dirs();
  if (saved_dirs()) {
    restore("XDG_CONFIG_HOME", saved_dirs()->config);
    restore("XDG_STATE_HOME", saved_dirs()->state);
    // Reset so the next fresh_config_dir saves the environment again.
    saved_dirs().reset();
  }
  g_state_dir.clear();
}

void write_settings(const std::map<std::string, std::string>& values) {
  // ASSERT_TRUE returns from this function at the first failing key, leaving later keys (in map
  // order) unwritten.
  for (const auto& [key, value] : values)
    ASSERT_TRUE(platform::ini_write(platform::settings_path(), "settings", key, value)) << key;
}

std::map<std::string, std::string> database_settings() {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    // A missing variable fails the test but still yields an empty value, so every key is present.
    if (!value) ADD_FAILURE() << name << " is not set: run scripts/test, or source the env file "
                              << "that scripts/db start wrote";
    return std::string(value ? value : "");
  };
  return {{"db_host", env("GMTOOL_TEST_DB_HOST")},
          {"db_port", env("GMTOOL_TEST_DB_PORT")},
          {"login_db_user", env("GMTOOL_TEST_DB_LOGIN_USER")},
          {"login_db_password", env("GMTOOL_TEST_DB_LOGIN_PASSWORD")},
          {"register_db_user", env("GMTOOL_TEST_DB_REGISTER_USER")},
          {"register_db_password", env("GMTOOL_TEST_DB_REGISTER_PASSWORD")},
          {"register_db_name", "gm"},
          {"author_contact", "10086"}};
}

void close_all_windows() {
  for (ui::WindowId id : {ui::WindowId::Prompt, ui::WindowId::Register, ui::WindowId::Console,
                          ui::WindowId::Login})
    if (ui::Window* window = ui::find(id)) window->destroy();
  // Pumps events once the windows are destroyed.
  ui::do_events();
}

void set_shared_state(const SharedState& state) {
  // Cleared first, so a state without an admin leaves nobody signed in.
  AdminSession = {};
  if (state.admin) {
    const Admin& a = *state.admin;
    // The name is converted to GBK, as AdminSession holds it.
    AdminSession = {gbk(a.name), a.shuxing, a.jinbi, a.Ddian, a.macyanz, a.mac, a.ip};
  }
  MachineIdentity = state.machine;
  db_connection.reset();  // the connection it replaces is closed first, as a new sign-in does
  if (state.connection) {
    db_connection = db::Session::connect(*state.connection);
    // EXPECT rather than ASSERT: the test goes on with a null connection.
    EXPECT_NE(db_connection, nullptr) << "cannot connect to " << state.connection->host;
  }
}

SharedState signed_in(const Admin& admin) {
  return {.admin = admin, .machine = {}, .connection = testdb::login_params()};
}

void reset_program() {
  close_all_windows();
  // Windows go before the globals they may use are released; init_globals runs last, after the
  // shared state is cleared.
  release_globals();
  effect_seed = 0;
  set_shared_state({});
  init_globals();
}

void wait_for_title_animation() {
  // Waited for, not checked: the tests that care check the title themselves.
  (void)QTest::qWaitFor(
      [] {
        console::Window* console = ui::find<ui::WindowId::Console>();
        // The timeout result is ignored; a missing console ends the wait too.
        return !console || (*console)[console::kTitle].width() >= 305;
      },
      10000);
}

void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

void type_text(QWidget* widget, const std::string& text) {
  widget->setFocus();
  // Only line and plain-text edits are cleared; other widgets get the keys after their current
  // text.
  if (auto* line = qobject_cast<QLineEdit*>(widget)) line->clear();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) plain->clear();
  QTest::keyClicks(widget, QString::fromUtf8(text));
}

void type_keys(QWidget* box, const QString& text) {
  box->setFocus();
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Example: "a😀" has size 3; i=0 sends "a", i=1 sends both surrogates, i becomes 3 and the loop
    // ends.
    const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, n), {});
    i += n - 1;
  }
}

void paste(QWidget* box, const QString& text) {
  box->setFocus();
  // Replaces the system clipboard's text.
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

void AppTest::SetUp() {
  fresh_config_dir();
  reset_program();
}

void DatabaseAppTest::SetUp() {
  AppTest::SetUp();
  testdb::reset();
  // Runs after AppTest::SetUp so the settings land in the fresh configuration directory.
  write_settings(database_settings());
  ui::set_exit_hook(release_globals);
  login = ui::load<ui::WindowId::Login>();
  // ASSERT in SetUp skips the test body when the login window fails to load.
  ASSERT_NE(login, nullptr);
}

void AppTest::TearDown() {
  close_all_windows();
  // Dropped after the windows close and before the directories go.
  db_connection.reset();
  remove_test_dirs();
}

}  // namespace apptest
