// What the window tests share: a private configuration directory per test, the program settings,
// and a catcher that records every prompt and closes it with its button as a person would.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "access/login.h"
#include "app/state.h"
#include "db/session.h"
#include "ui/runtime.h"

class QString;
class QWidget;

namespace apptest {

struct PromptSeen {
  std::string title;           // the frame's title (GBK)
  std::string text;            // the label's text (GBK)
  std::string caption;         // the window caption once the creation handler has run (GBK)
  int left = 0, top = 0;       // the prompt's place
  bool on_top = false;
  bool login_idle_visible = false;  // the login window's pictures while the prompt shows
  bool login_busy_visible = false;
};

// Records every prompt and clicks its close button on the next event turn. With print_to_stderr
// each prompt is also written to standard error as "PROMPT <title>|<text>" in UTF-8, for death
// tests, which can only look at what a child process printed.
class PromptCatcher {
 public:
  explicit PromptCatcher(bool print_to_stderr = false);
  ~PromptCatcher();
  const std::vector<PromptSeen>& seen() const { return seen_; }
  std::vector<std::string> texts_utf8() const;  // "title|text" in UTF-8, in order
  void clear() { seen_.clear(); }

 private:
  std::vector<PromptSeen> seen_;
  bool print_;
};

// Effects seen while the catcher lives: "<window id>:<number>:<mode>", e.g. "1:-3:2".
std::vector<std::string>& effects_seen();

// Fresh configuration and state directories for this test (XDG_CONFIG_HOME, XDG_STATE_HOME, so
// the failure log too stays out of the user's home), below one temporary directory that
// remove_test_dirs() removes; AppTest does both. Returns the configuration directory.
std::string fresh_config_dir();
const std::string& state_dir();  // where the failure log of this test goes
std::string failure_log();       // what the failure log holds now
// While it lives, every database failure goes to the failure log, as in a run of the program.
class FailureLogged {
 public:
  FailureLogged();
  ~FailureLogged();
  FailureLogged(const FailureLogged&) = delete;
  FailureLogged& operator=(const FailureLogged&) = delete;
};
// The local time |seconds| from now, in the console's time form (2019-5-9 8:3:7).
std::string local_time_in(int seconds);
void remove_test_dirs();
void write_settings(const std::map<std::string, std::string>& values);
// The settings that point at the throwaway database (from the GMTOOL_TEST_DB_* environment).
std::map<std::string, std::string> database_settings();

// ---- the shared state a run holds, set in one place

// An administrator as the sign-in admits one: AdminSession holds these texts as the gm.gmtool row
// gives them (the name in GBK); a right and the machine binding are on only for the text "1".
struct Admin {
  std::string name = "张三";  // UTF-8 here
  std::string shuxing = "0", jinbi = "0", Ddian = "0";
  std::string macyanz = "0", mac = "", ip = "";
};

struct SharedState {
  std::optional<Admin> admin{};          // AdminSession; none: nobody signed in
  app::MachineIdentityRecord machine{};  // MachineIdentity: this machine's public address and MAC
  // db_connection, opened with these (a test failure when it cannot be); none: no connection.
  std::optional<db::ConnectParams> connection{};
};
void set_shared_state(const SharedState& state);
// |admin| signed in, with the console's connection over the sign-in account.
SharedState signed_in(const Admin& admin);

// Fresh shared state and no windows: what a new run starts from.
void reset_program();
// Destroys every window that exists (without ending the program).
void close_all_windows();

std::string utf8(const std::string& gbk);
std::string gbk(const std::string& utf8);

// Clicks a control with the left button, as a person would.
void click(QWidget* control);
template <ui::WindowId W, class C>
void click(ui::WindowOf<W>& window, ui::ControlName<W, C> control) {
  click(window[control].widget());
}
// Clears an edit box and types the text into it, key by key.
void type_text(QWidget* box, const std::string& utf8_text);
template <ui::WindowId W>
void type_text(ui::WindowOf<W>& window, ui::ControlName<W, ui::EditBox> box,
               const std::string& utf8_text) {
  type_text(window[box].widget(), utf8_text);
}
// Types into the focused box at its cursor as a keyboard with an input method does: one key event
// per character (a surrogate pair in one), carrying it. Any letters, not only ASCII.
void type_keys(QWidget* box, const QString& text);
// Puts the text on the clipboard and pastes it into the box with Ctrl+V.
void paste(QWidget* box, const QString& text);

// Lets the console's title animation end: it posts to the window until then (at most 10 s).
void wait_for_title_animation();

// Base fixture: fresh config dir, fresh state, windows closed afterwards.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The same with the throwaway database: empty schemas, the settings pointing at it, the exit hook
// of a real run, and the login window loaded as at start-up.
class DatabaseAppTest : public AppTest {
 protected:
  void SetUp() override;
  login::Window* login = nullptr;
};

}  // namespace apptest
