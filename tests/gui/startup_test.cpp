// Start-up for real: the login window, the remembered credentials, the machine identity, the
// version gate, the prompt window and the ways out.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "access/login.h"
#include "access/prompt.h"
#include "app/state.h"
#include "app_fixture.h"
#include "http_server.h"
#include "platform/platform.h"
#include "program/program.h"

using namespace apptest;

namespace {

// Drives the program's start-up through the real login window, against a local HTTP server and
// settings and credential files written to disk. It checks what the window shows, what the machine
// identity holds, and when the version gate ends the run. Each test reaches the login window
// through start_login, which sets the exit hook before loading. Cases that share one test call
// reset_program before each pass. Runs that end the program go through EXPECT_EXIT in a child
// process, whose stderr carries prompts, effect entries and hook markers for the parent to match
// as a regular expression. Effect entries read as the window (1 login, 2 prompt), the negated run
// seed, then 1 for show or 2 for hide.
class StartupTest : public AppTest {
 protected:
  // Loads the login window as the program's entry does (shared state ready, exit hook set).
  login::Window* start_login() {
    // The hook is set before the load because in the gate tests the program ends inside the load,
    // and the hook must already be in place to release the shared state then.
    ui::set_exit_hook(release_globals);
    return ui::load<ui::WindowId::Login>();
  }
  void remember(const std::string& username, const std::string& userpassword) {
    // Both values go to section gmtool of the credentials file. An ASSERT in a void helper returns
    // only from the helper, so the calling test goes on and shows the failure again as wrong box
    // texts.
    ASSERT_TRUE(platform::ini_write(platform::credentials_path(), "gmtool", "username", username));
    ASSERT_TRUE(
        platform::ini_write(platform::credentials_path(), "gmtool", "userpassword", userpassword));
  }
  // The local server that tests point the settings' lookup and version addresses at; set() gives a
  // path its status and body.
  TestHttpServer http;
};

// The first start with nothing remembered: both boxes empty, the idle picture up, no tips, no
// prompt.
TEST_F(StartupTest, FirstStartShowsEmptyBoxesAndTheIdlePicture) {
  PromptCatcher prompts;
  login::Window* login = start_login();
  ASSERT_NE(login, nullptr);
  login::Window& w = *login;
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(w[login::kAccountBox].text(), "");
  EXPECT_EQ(w[login::kPasswordBox].text(), "");
  EXPECT_TRUE(w[login::kIdleAnimation].visible());
  EXPECT_FALSE(w[login::kBusyAnimation].visible());
  EXPECT_FALSE(w[login::kAccountTip].visible());
  EXPECT_FALSE(w[login::kPasswordTip].visible());
  // The run's seed lies in 1..7, and the login's show effect is logged with it negated: seed 4
  // gives "1:-4:1".
  EXPECT_GE(effect_seed, 1);
  EXPECT_LE(effect_seed, 7);
  EXPECT_TRUE(prompts.seen().empty());
  EXPECT_EQ(effects_seen(), std::vector<std::string>{"1:" + std::to_string(-effect_seed) + ":1"});
  EXPECT_EQ(w.width(), 530);
  EXPECT_EQ(w.height(), 428);
  EXPECT_EQ(utf8(w.caption()), "Login");
}

TEST_F(StartupTest, RememberedCredentialsShowTheProtectedAndTheClearForm) {
  struct Case {
    const char* label;
    std::string stored;
    std::string shown;
  };
  // The secret mixes GBK multi-byte characters with ASCII and a space, so the protect round trip
  // covers non-ASCII bytes.
  const std::string secret = gbk("密码pass 1");
  const auto sealed = platform::protect(secret);
  ASSERT_TRUE(sealed);
  std::string tampered = *sealed;
  // Flipping the lowest bit of the last byte keeps the length and still encodes as valid Base64,
  // but it no longer unprotects, so the box shows the stored text unchanged.
  tampered.back() ^= 1;
  const std::string not_sealed = platform::base64_encode("forty bytes that were never sealed.....");
  // Only the first case shows something other than what was stored. Any value that does not both
  // Base64-decode and unprotect appears in the password box as stored.
  const Case cases[] = {
      {"protected", platform::base64_encode(*sealed), secret},
      {"clear text left by an earlier version", "oldpass", "oldpass"},
      {"Base64 that does not unprotect", not_sealed, not_sealed},
      {"sealed with a tampered byte", platform::base64_encode(tampered),
       platform::base64_encode(tampered)},
      {"not Base64", "%%%===", "%%%==="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reset_program();
    // Each pass writes its own credentials after reset_program and before the window loads, since
    // the login window reads them at load.
    remember(gbk("管理员a"), c.stored);
    login::Window& w = *start_login();
    EXPECT_EQ(w[login::kAccountBox].text(), gbk("管理员a"));
    EXPECT_EQ(w[login::kPasswordBox].text(), c.shown);
    // The box stays in password mode whatever form the stored value had.
    EXPECT_EQ(w[login::kPasswordBox].input_mode(), ui::InputMode::Password);
  }
}

TEST_F(StartupTest, PublicAddressIsTheLookupBodyWhole) {
  // The body ends in CRLF so that the test can show the address is kept whole, not trimmed.
  http.set("/dyndns/getip", 200, "203.0.113.7\r\n");
  write_settings({{"public_ip_url", http.url("/dyndns/getip")}});
  start_login();
  EXPECT_EQ(MachineIdentity.public_ip, "203.0.113.7\r\n");

  // A lookup service that is down: an empty address, and the window still comes up.
  reset_program();
  // Nothing listens on port 1 of the loopback address, so the lookup fails, yet loading still
  // returns a visible window.
  write_settings({{"public_ip_url", "http://127.0.0.1:1/dyndns/getip"}});
  login::Window* login = start_login();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->visible());
  EXPECT_EQ(MachineIdentity.public_ip, "");

  // The MAC address is six upper-case pairs, or empty on a machine without an adapter.
  const std::string& mac = MachineIdentity.mac;
  if (!mac.empty()) {
    ASSERT_EQ(mac.size(), 17u);
    // A 17-character MAC is six pairs joined by five dashes. Positions where i % 3 == 2 (2, 5, …,
    // 14) hold '-', and every other position holds an upper-case hex digit.
    for (std::size_t i = 0; i < mac.size(); ++i)
      EXPECT_TRUE(i % 3 == 2 ? mac[i] == '-' : std::isxdigit(static_cast<unsigned char>(mac[i])) &&
                                                   !std::islower(static_cast<unsigned char>(mac[i])))
          << mac;
  }
}

TEST_F(StartupTest, VersionsThatLetTheRunGoOn) {
  // None of these bodies expires the build: equal, lower, negative, empty, or not starting with a
  // number. A suffix after the number is ignored ("1.0-notes"). "1.00000005" passes while
  // "1.0000001" in the expired list ends the run.
  for (const char* body : {"1.0", "1.0-notes", "0.9", "-3", "1.00000005", "1", "", "abc-2",
                           "<html><body>500 Internal Server Error</body></html>"}) {
    SCOPED_TRACE(body);
    reset_program();
    // The HTML body is served with status 500, so the error page also comes with a failing status.
    http.set("/gmtool.ini", body[0] == '<' ? 500 : 200, body);
    write_settings({{"version_url", http.url("/gmtool.ini")}, {"author_contact", "12345"}});
    PromptCatcher prompts;
    login::Window* login = start_login();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->visible());
    EXPECT_TRUE(prompts.seen().empty());
  }
  // No version file at all (the service is down) cannot prove the build expired.
  reset_program();
  // An unreachable version address leaves the gate silent: no prompt, and the window loads.
  write_settings({{"version_url", "http://127.0.0.1:1/gmtool.ini"}});
  PromptCatcher prompts;
  ASSERT_NE(start_login(), nullptr);
  EXPECT_TRUE(prompts.seen().empty());
}

// The gate ends the program: each case runs in a child process and reports what it saw.
void start_with_version(const std::string& url) {
  // Runs in EXPECT_EXIT's child process. Everything the parent matches is written to stderr here,
  // by the prompt catcher and the exit hook.
  write_settings({{"version_url", url}, {"author_contact", "12345"}});
  PromptCatcher prompts(/*print_to_stderr=*/true);
  // The hook writes every effect logged up to the exit, then RELEASED. This shows the parent both
  // what played and that the hook ran and released the shared state.
  ui::set_exit_hook([] {
    std::fprintf(stderr, "EFFECTS");
    for (const std::string& e : effects_seen()) std::fprintf(stderr, " %s", e.c_str());
    std::fprintf(stderr, "\nRELEASED\n");
    release_globals();
  });
  ui::load(ui::WindowId::Login);
  // Reached only if the load returns instead of ending the program; exit code 3 then fails the
  // ExitedWithCode(0) expectation.
  std::fprintf(stderr, "STILL RUNNING\n");
  std::exit(3);
}

TEST_F(StartupTest, ExpiredVersionsEndTheProgramAfterThePrompt) {
  // Full-width digits, encoded as GBK, also count as a newer version. The notes suffix is ignored
  // here as in the passing list.
  for (const char* body : {"1.1", "1.1-notes", "2", "1.0000001", "１.５"}) {
    SCOPED_TRACE(body);
    // The expected stderr is the prompt, then the login's show effect, then the prompt's show and
    // hide, with no hide for the login window. In the pattern, [|] matches a literal bar, since a
    // bare | would mean alternation.
    http.set("/gmtool.ini", 200, gbk(body));
    // The prompt, then the show effect only (no hide effect), then the exit hook, then code 0.
    EXPECT_EXIT(start_with_version(http.url("/gmtool.ini")), ::testing::ExitedWithCode(0),
                "PROMPT 提示：[|]该版本已过期，请下载最新版本！\r\n作者QQ：12345\n"
                "EFFECTS 1:-[1-7]:1 2:-[1-7]:1 2:-[1-7]:2\nRELEASED\n");
  }
}

TEST_F(StartupTest, PromptStandsOverTheLoginWindowAndTakesTheCallersTitle) {
  login::Window& login = *start_login();
  // With the login window at (200, 150), the prompt is expected at left 310 and top 266, on top.
  // The second prompt keeps left 310 after the login window is hidden, so placement follows the
  // login window's position even when it is not shown.
  login.move(200, 150);
  PromptCatcher prompts;
  show_prompt(gbk("提示："), gbk("第一行\r\n联系QQ：10086"));
  ASSERT_EQ(prompts.seen().size(), 1u);
  const PromptSeen& p = prompts.seen()[0];
  EXPECT_EQ(p.left, 310);
  EXPECT_EQ(p.top, 266);
  EXPECT_TRUE(p.on_top);
  EXPECT_EQ(utf8(p.title), "提示：");
  EXPECT_EQ(utf8(p.caption), "提示：");
  EXPECT_EQ(utf8(p.text), "第一行\r\n联系QQ：10086");
  // PromptMessage holds the same text that the prompt window showed.
  EXPECT_EQ(utf8(PromptMessage->text), "第一行\r\n联系QQ：10086");
  // The prompt plays its show effect and its hide effect, numbered by the run's seed.
  const std::string n = std::to_string(-effect_seed);
  EXPECT_EQ(effects_seen(), (std::vector<std::string>{"2:" + n + ":1", "2:" + n + ":2"}));
  // show_prompt returns only after the prompt window is gone.
  EXPECT_EQ(ui::find(ui::WindowId::Prompt), nullptr);

  // From a hidden login window: the idle picture comes back, the login window stays hidden.
  login[login::kIdleAnimation].set_visible(false);
  login[login::kBusyAnimation].set_visible(true);
  login.hide();
  show_prompt(gbk("失败："), gbk("D币余额获取失败"));
  ASSERT_EQ(prompts.seen().size(), 2u);
  EXPECT_TRUE(prompts.seen()[1].login_idle_visible);
  EXPECT_FALSE(prompts.seen()[1].login_busy_visible);
  EXPECT_EQ(prompts.seen()[1].left, 310);
  EXPECT_EQ(utf8(prompts.seen()[1].caption), "失败：");
  EXPECT_FALSE(login.visible());
}

TEST_F(StartupTest, PromptCaptionChangesOnlyAfterTheShowEffect) {
  // A 200 ms effect gives the 30 ms probe several samples while the prompt's show effect plays.
  ui::set_effect_duration(200);
  start_login();
  std::vector<std::string> captions_during_effect;
  std::string title_during_effect;
  // Clicks the prompt's close bar on the next loop turn after it loads, so show_prompt returns
  // without any user.
  ui::set_load_observer([](ui::Window& w) {
    if (w.id() != ui::WindowId::Prompt) return;
    QWidget* button = dynamic_cast<prompt::Window&>(w)[prompt::kCloseBar].widget();
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
  });
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (prompt::Window* p = ui::find<ui::WindowId::Prompt>()) {
      captions_during_effect.push_back(utf8(p->caption()));
      title_during_effect = utf8((*p)[prompt::kFrame].title());
    }
  });
  probe.start(30);
  show_prompt(gbk("登录失败："), gbk("您的账号或密码错误，请核对后重试！"));
  probe.stop();
  ui::set_load_observer(nullptr);
  // Puts back the 20 ms duration that the other tests run with.
  ui::set_effect_duration(20);
  // The first sampled caption is still the default "提示：" while the frame title already carries the
  // caller's title. The caption is only set once the show effect is over.
  ASSERT_FALSE(captions_during_effect.empty());
  EXPECT_EQ(captions_during_effect.front(), "提示：");
  EXPECT_EQ(title_during_effect, "登录失败：");
}

TEST_F(StartupTest, EscClosesThePromptWithoutItsHideEffect) {
  start_login();
  PromptCatcher prompts;
  // Sends Esc to each window loaded from here on, one loop turn after its load. Only the prompt
  // loads during show_prompt.
  ui::set_load_observer([](ui::Window& w) {
    QWidget* widget = w.widget();
    QTimer::singleShot(0, widget, [widget] { QTest::keyClick(widget, Qt::Key_Escape); });
  });
  show_prompt(gbk("提示："), gbk("账号不从在！"));
  ui::set_load_observer(nullptr);
  EXPECT_EQ(ui::find(ui::WindowId::Prompt), nullptr);
  // Only the prompt's show entry is logged; Esc skips its hide effect.
  EXPECT_EQ(effects_seen(), std::vector<std::string>{"2:" + std::to_string(-effect_seed) + ":1"});
}

TEST_F(StartupTest, MinimiseButtonMinimisesTheLoginWindow) {
  login::Window& login = *start_login();
  click(login, login::kMinimiseButton);
  EXPECT_TRUE(login.minimised());
  // Minimising keeps the login window loaded.
  EXPECT_NE(ui::find(ui::WindowId::Login), nullptr);
}

// The ways out, each in a child process: the close buttons play the hide effect first; Esc ends
// the program through the message loop with no effect at all.
void print_effects_at_exit() {
  // Registered with atexit, so it runs after the exit steps and prints the effect log as it stands
  // then. With no entries it prints just "EFFECTS\n", the Esc case.
  std::fprintf(stderr, "EFFECTS");
  for (const std::string& e : effects_seen()) std::fprintf(stderr, " %s", e.c_str());
  std::fprintf(stderr, "\n");
}

// The whole run as the program's entry makes it: program_main, then the exit steps; the way out
// is taken once the login window has been loaded (its show effect has played).
void run_and_leave_by(const char* how) {
  PromptCatcher effects;
  std::atexit(print_effects_at_exit);
  const std::string way = how;
  ui::set_load_observer([way](ui::Window& loaded) {
    if (loaded.id() != ui::WindowId::Login) return;
    // Defers the way out to a later loop turn, so it runs after the login window's load and show
    // effect have finished.
    QTimer::singleShot(0, [way] {
      login::Window& login = *ui::find<ui::WindowId::Login>();
      // Clearing drops the show entry, so the log holds only what leaving plays.
      effects_seen().clear();
      if (way == "esc") QTest::keyClick(login.widget(), Qt::Key_Escape);
      else
        click(login, login::ControlName<ui::Button>{way.c_str()});
    });
  });
  const int code = program_main();
  ui::run_exit_steps();
  // A non-zero return from program_main becomes code 9, which ExitedWithCode(0) rejects.
  std::exit(code == 0 ? 0 : 9);
}

TEST_F(StartupTest, CloseButtonsPlayTheHideEffectAndEndWithCodeZero) {
  EXPECT_EXIT(run_and_leave_by(login::kCloseButton.text), ::testing::ExitedWithCode(0),
              "EFFECTS 1:-[1-7]:2\n");
  EXPECT_EXIT(run_and_leave_by(login::kCloseBar.text), ::testing::ExitedWithCode(0),
              "EFFECTS 1:-[1-7]:2\n");
  // Leaving by Esc logs no effect at all.
  EXPECT_EXIT(run_and_leave_by("esc"), ::testing::ExitedWithCode(0), "EFFECTS\n");
}

TEST_F(StartupTest, BadSettingsFilesGiveAClearOutcome) {
  // 200000 bytes is longer than platform::kIniValueMax, so the stored value comes back cut to that
  // length.
  const std::string huge(200000, 'x');
  static constexpr char kBinary[] = "\x00\xff\xfe[gmtool]\x00username=\x01\x02\n";
  struct Case {
    const char* label;
    std::string content;
  };
  const Case cases[] = {
      {"garbage", "this is not\n an ini file ]]][[\n=\n==x\n"},
      {"binary", std::string(kBinary, sizeof kBinary - 1)},
      {"huge value", "[gmtool]\r\nusername=" + huge + "\r\n"},
      {"huge line without a key", huge + "\n[gmtool]\nusername=ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reset_program();
    for (const std::string& path : {platform::credentials_path(), platform::settings_path()}) {
      // Written once only to create the directory. The fopen with "wb" then replaces the whole
      // file with the raw bytes of the case.
      platform::ini_write(path, "x", "y", "z");  // makes the directory
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(c.content.data(), 1, c.content.size(), f);
      std::fclose(f);
    }
    PromptCatcher prompts;
    login::Window* login = start_login();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->visible());
    const std::string account = (*login)[login::kAccountBox].text();
    // The garbage and binary cases check only that the window comes up visible with no prompt. A
    // key on a valid line after a huge line without a key is still read.
    if (std::string(c.label) == "huge value") {
      EXPECT_EQ(account, std::string(platform::kIniValueMax, 'x'));
    } else if (std::string(c.label) == "huge line without a key") {
      EXPECT_EQ(account, "ok");
    }
    EXPECT_TRUE(prompts.seen().empty());
  }
}

}  // namespace
