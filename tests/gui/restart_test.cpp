// The console outlives its server: signed in, the server restarts before each action, and each
// action, the first after the restart, works; with the server stopped, each action says it failed,
// within the time-outs, and the program goes on. Every failure reaches the log with its action.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "access/login.h"
#include "app/failures.h"
#include "app/state.h"
#include "app/texts.h"
#include "app_fixture.h"
#include "console/console.h"
#include "platform/platform.h"
#include "test_db.h"

using namespace apptest;

namespace {

std::string db_dir() {
  const char* socket = std::getenv("GMTOOL_TEST_DB_SOCKET");
  return socket ? std::filesystem::path(socket).parent_path().string() : std::string();
}

bool server(const char* command) {
  const std::string line =
      std::string(GMTOOL_SOURCE_DIR "/scripts/db ") + command + " '" + db_dir() + "' >/dev/null";
  return std::system(line.c_str()) == 0;
}

const std::string kReadFailed = std::string("提示：|") + texts::kReadFailed.utf8;

class RestartTest : public DatabaseAppTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(db_dir().empty()) << "GMTOOL_TEST_DB_SOCKET is not set";
    DatabaseAppTest::SetUp();
    // The log goes to the test's own state directory (state_dir()).
    app::install_failure_log();

    testdb::exec("INSERT INTO d_taiwan.accounts (UID, accountname, qq) VALUES (1, 'alice', '9')");
    testdb::exec("INSERT INTO taiwan_login.login_account_3 (m_id, login_status) VALUES (1, 1)");
    testdb::exec(
        "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev, job, grow_type) "
        "VALUES (10, 1, 'Alice', 50, 0, 17)");
    testdb::exec("INSERT INTO taiwan_cain_2nd.inventory (charac_no, money) VALUES (10, 100)");
    testdb::exec("INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (1, 50)");
    testdb::exec("INSERT INTO gm.daima_biao (daima, daima_name, kyong) VALUES (27098, 'Sword', 1)");
    testdb::exec(
        "INSERT INTO gm.gmtool (zhangh, mima, name, yxdl, shuxing, jinbi, Ddian, macyanz) "
        "VALUES ('admin', 'pw', 'Admin', '1', '1', '1', '1', '0')");
  }
  void TearDown() override {
    // Whatever happened, the next test finds its server running.
    if (!server("status")) server("restart");
    db::set_error_observer(nullptr);
    AppTest::TearDown();
  }

  console::Window& sign_in() {
    PromptCatcher prompts;
    (*login)[login::kAccountBox].set_text("admin");
    (*login)[login::kPasswordBox].set_text("pw");
    click(*login, login::kSignInButton);
    console::Window* console = ui::find<ui::WindowId::Console>();
    EXPECT_NE(console, nullptr);
    EXPECT_TRUE(prompts.seen().empty()) << prompts.texts_utf8().front();
    return *console;
  }

  // Presses and returns the prompts, and how long the press took.
  std::vector<std::string> press(const std::function<void()>& action, double* seconds = nullptr) {
    PromptCatcher prompts;
    QElapsedTimer timer;
    timer.start();
    action();
    if (seconds) *seconds = static_cast<double>(timer.elapsed()) / 1000.0;
    return prompts.texts_utf8();
  }
};

using Prompts = std::vector<std::string>;

TEST_F(RestartTest, EveryActionWorksAfterARestartAndFailsHonestlyWhileTheServerIsDown) {
  console::Window& console = sign_in();
  ui::ListBox& players = console[console::kPlayerList];
  ui::ListBox& codes = console[console::kCatalogue];
  ASSERT_EQ(players.row_count(), 1);
  ASSERT_EQ(codes.row_count(), 1);
  auto select_character = [&] {
    PromptCatcher quiet;
    players.select_row(1);
  };

  struct Action {
    const char* label;
    std::function<void()> prepare;  // before the restart: what a person did earlier
    std::function<void()> act;      // the first action after the restart
    Prompts works;                  // its prompts with the server back
    Prompts fails;                  // its prompts with the server stopped
  };
  const std::vector<Action> actions = {
      {"top up cera",
       select_character,
       [&] {
         console[console::kCeraAmountBox].set_text("5");
         click(console, console::kRechargeCeraButton);
       },
       {"提示：|充值成功！"},
       {"失败：|充值失败！"}},
      {"clear cera",
       select_character,
       [&] { click(console, console::kClearCeraButton); },
       {"提示：|清空成功！"},
       {"失败：|清空失败！"}},
      {"send a mail",
       [&] {
         select_character();
         codes.select_row(1);
       },
       [&] { click(console, console::kSendMailButton); },
       {"提示：|个人邮件发送成功"},
       {"提示：|个人邮件发送失败！"}},
      {"clear mail",
       select_character,
       [&] { click(console, console::kClearMailButton); },
       {"提示：|个人邮件删除成功！"},
       {"提示：|个人邮件删除失败！"}},
      {"select a character",
       [&] { players.select_row(0); },
       [&] { players.select_row(1); },
       {},
       {kReadFailed}},
      {"show the players online",
       [] {},
       [&] { click(console, console::kViewOnlineButton); },
       {},
       {kReadFailed}},
      {"find a player",
       [&] { console[console::kSearchBox].set_text("Ali"); },
       [&] { click(console, console::kFindPlayerButton); },
       {},
       {kReadFailed}},
  };

  for (const Action& a : actions) {
    SCOPED_TRACE(a.label);
    a.prepare();
    ASSERT_TRUE(server("restart"));
    EXPECT_EQ(press(a.act), a.works);
  }
  // What the actions did after their restarts, in the database.
  EXPECT_EQ(testdb::rows("SELECT cera FROM taiwan_billing.cash_cera"),
            (std::vector<std::vector<std::string>>{{"0"}}));
  EXPECT_EQ(testdb::rows("SELECT COUNT(*), SUM(delete_flag) FROM taiwan_cain_2nd.postal"),
            (std::vector<std::vector<std::string>>{{"1", "1"}}));
  EXPECT_EQ(utf8(console[console::kUid].text()), "1");
  EXPECT_EQ(players.row_count(), 1);

  // The server stopped: each action says it failed, soon, and nothing changes on the screen as a
  // fact. The cera actions come first, while the details shown are still the character's.
  for (const Action& a : actions) {
    SCOPED_TRACE(a.label);
    a.prepare();
  }
  select_character();
  codes.select_row(1);
  ASSERT_TRUE(server("stop"));
  for (const Action& a : actions) {
    SCOPED_TRACE(a.label);
    double seconds = 0;
    EXPECT_EQ(press(a.act, &seconds), a.fails);
    // A stopped server refuses at once; a silent one would take at most the time-outs.
    EXPECT_LT(seconds, 16.0);
  }
  EXPECT_NE(ui::find(ui::WindowId::Console), nullptr) << "the program goes on";

  // The server back: the next action works again.
  ASSERT_TRUE(server("restart"));
  EXPECT_EQ(press([&] { click(console, console::kViewOnlineButton); }), Prompts{});
  EXPECT_EQ(players.row_count(), 1);
  EXPECT_EQ(console[console::kOnlineCount].text(), "1");

  // The causes are in the log, with their actions, and no password.
  const std::string log = failure_log();
  for (const char* handler : {"on_recharge_cera_clicked", "on_clear_cera_clicked",
                              "on_send_mail_clicked", "on_clear_mail_clicked",
                              "on_view_online_clicked", "on_find_player_clicked",
                              "on_character_selected"})
    EXPECT_NE(log.find(handler), std::string::npos) << handler;
  const std::string password = database_settings()["login_db_password"];
  ASSERT_FALSE(password.empty());
  EXPECT_EQ(log.find(password), std::string::npos);
}

}  // namespace

namespace {

TEST_F(RestartTest, AStatementStalledByAnotherClientsLockEndsWithinTheBound) {
  console::Window& console = sign_in();
  auto holder = testdb::admin();
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->execute("LOCK TABLES taiwan_login.login_account_3 WRITE"));
  double seconds = 0;
  const Prompts stalled = press([&] { click(console, console::kViewOnlineButton); }, &seconds);
  holder->execute("UNLOCK TABLES");
  EXPECT_EQ(stalled, Prompts{kReadFailed});
  // The read time-out is 10 s; the window was held that long and no longer.
  EXPECT_GE(seconds, 9.0);
  EXPECT_LT(seconds, 16.0);
  EXPECT_EQ(press([&] { click(console, console::kViewOnlineButton); }), Prompts{});
  EXPECT_EQ(console[console::kOnlineCount].text(), "1");
}

}  // namespace
