// Cera top-up and clearing: the amount rule, the balance added on the server, the read-back, the
// audit rows, and every press that must write nothing.
#include <algorithm>
#include <regex>

#include "commit_proxy.h"
#include "console/console.h"
#include "console_fixture.h"
#include "platform/platform.h"
#include "text/numbers.h"

using namespace apptest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string now_text() {
  const platform::LocalTime t = platform::local_now();
  return text::time_form(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

const std::string kUnknown = "提示：|连接中断，无法确认操作是否完成，请先核实再重试！";

class CeraTest : public CharacterTest {
 protected:
  // alice (account 1, character 10) has cera 100; bob (2, 20) has no cash_cera row; carol (3, 30)
  // has 50. All three are online.
  console::Window& open_with_players() {
    account(1, "alice");
    account(2, "bob");
    account(3, "carol");
    for (int i = 1; i <= 3; ++i) online(i);
    character_of_job(10, 1, "Alice");
    character_of_job(20, 2, "Bob");
    character_of_job(30, 3, "Carol");
    cera(1, "100");
    cera(3, "50");
    console::Window& console = open_console();
    EXPECT_EQ(list(console).row_count(), 3);
    return console;
  }
  void select(console::Window& console, const char* name) {
    const int row = row_of(console, name);
    ASSERT_NE(row, 0) << name;
    click_row(console, row);
  }
  static void press_top_up(console::Window& console, const std::string& amount_utf8) {
    // QTest types ASCII keys only; other texts are put in the box as an input method would.
    const bool ascii = std::all_of(amount_utf8.begin(), amount_utf8.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (ascii)
      type_text(console, console::kCeraAmountBox, amount_utf8);
    else
      console[console::kCeraAmountBox].set_text(gbk(amount_utf8));
    click(console, console::kRechargeCeraButton);
  }
  static Rows top_ups() {
    return testdb::rows("SELECT gm_name, wj_id, Ddian, time FROM gm.chongzhi ORDER BY xuhao");
  }
  static Rows clearings() {
    return testdb::rows("SELECT gm_name, wj_id, Ddian, time FROM gm.Ddianqingk ORDER BY xuhao");
  }
  static std::string shown(console::Window& console) { return console[console::kCera].text(); }
};

// The audit row's time is the press time in the console's form; the press may straddle a second.
void expect_press_time(const std::string& time, const std::string& before,
                       const std::string& after) {
  EXPECT_TRUE(
      std::regex_match(time, std::regex(R"([0-9]{4}-[1-9][0-9]?-[1-9][0-9]? )"
                                        R"((0|[1-9][0-9]?):(0|[1-9][0-9]?):(0|[1-9][0-9]?))")))
      << time;
  EXPECT_TRUE(time == before || time == after) << time << " not in " << before << " .. " << after;
}

TEST_F(CeraTest, TopUpAddsTheAmountReadFromTheTextAndRecordsItAsTyped) {
  PromptCatcher prompts;
  console::Window& console = open_with_players();
  struct Case {
    const char* typed;
    const char* balance;  // after a top-up from 100
  };
  const Case cases[] = {
      {"50", "150"},
      {"", "100"},
      {"５０", "150"},
      {"12abc", "112"},
      {"abc", "100"},
      {"-30", "70"},
      {"－３０", "70"},
      {" 7", "107"},
      {"+5", "105"},
      {"2.6", "103"},
      {"1,000", "101"},
      {"0x10", "100"},
      {"2147483547", "2147483647"},  // the column's largest value exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.typed + "'");
    testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = 100 WHERE account = 1");
    testdb::exec("DELETE FROM gm.chongzhi");
    select(console, "alice");
    ASSERT_EQ(shown(console), "100");
    prompts.clear();
    const std::string before = now_text();
    press_top_up(console, c.typed);
    const std::string after = now_text();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|充值成功！"});
    EXPECT_EQ(stored_cera(1), c.balance);
    EXPECT_EQ(shown(console), c.balance);
    const Rows rows = top_ups();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], gbk("张三"));
    EXPECT_EQ(rows[0][1], "alice");
    EXPECT_EQ(rows[0][2], gbk(c.typed)) << "the amount as typed, in GBK";
    expect_press_time(rows[0][3], before, after);
    EXPECT_EQ(utf8(console[console::kCeraAmountBox].text()), c.typed) << "the box keeps its text";
  }
  EXPECT_EQ(stored_cera(3), "50") << "no other account changes";
}

// A change the server refuses, or an audit row it refuses, leaves the balance, the label and the
// audit table as they were.
TEST_F(CeraTest, NothingIsWrittenWhenEitherWriteIsRefused) {
  PromptCatcher prompts;
  console::Window& console = open_with_players();
  select(console, "alice");
  const std::string too_long_for_the_audit = "1" + std::string(40, 'a');
  struct Case {
    const char* label;
    std::string typed;
  };
  const Case cases[] = {
      {"beyond the column's range", "2147483548"},
      {"far beyond it", "99999999999999999999"},
      {"below it", "-2147483749"},
      {"an audit row the server refuses (its amount too long for the column)",
       too_long_for_the_audit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    prompts.clear();
    press_top_up(console, c.typed);
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"失败：|充值失败！"});
    EXPECT_EQ(stored_cera(1), "100");
    EXPECT_EQ(shown(console), "100");
    EXPECT_TRUE(top_ups().empty());
  }
  // The same for a clearing whose audit row is refused: the label's text is what it records.
  testdb::exec("ALTER TABLE gm.Ddianqingk MODIFY Ddian VARCHAR(2) NULL");
  prompts.clear();
  click(console, console::kClearCeraButton);
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"失败：|清空失败！"});
  EXPECT_EQ(stored_cera(1), "100");
  EXPECT_EQ(shown(console), "100");
  EXPECT_TRUE(clearings().empty());
}

TEST_F(CeraTest, ClearingRecordsTheBalanceShownBeforeIt) {
  PromptCatcher prompts;
  console::Window& console = open_with_players();
  select(console, "alice");
  // Another console raises the balance after this one showed it.
  testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = 900 WHERE account = 1");
  const std::string before = now_text();
  click(console, console::kClearCeraButton);
  const std::string after = now_text();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|清空成功！"});
  EXPECT_EQ(stored_cera(1), "0");
  EXPECT_EQ(shown(console), "0");
  const Rows rows = clearings();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], gbk("张三"));
  EXPECT_EQ(rows[0][1], "alice");
  EXPECT_EQ(rows[0][2], "100") << "what the label showed, not what the table held";
  expect_press_time(rows[0][3], before, after);
  EXPECT_TRUE(top_ups().empty());

  // A top-up adds to what the table holds now, and the label shows the sum read back.
  testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = 1000 WHERE account = 1");
  prompts.clear();
  press_top_up(console, "5");
  EXPECT_EQ(stored_cera(1), "1005");
  EXPECT_EQ(shown(console), "1005");
  // Clearing twice: the second records the "0" the first left on the label.
  click(console, console::kClearCeraButton);
  click(console, console::kClearCeraButton);
  EXPECT_EQ(clearings().back()[2], "0");
  EXPECT_EQ(clearings()[1][2], "1005");
  EXPECT_EQ(
      prompts.texts_utf8(),
      (std::vector<std::string>{"提示：|充值成功！", "提示：|清空成功！", "提示：|清空成功！"}));
}

TEST_F(CeraTest, AnAccountWithoutABalanceRowOrWithANullBalance) {
  testdb::exec("ALTER TABLE taiwan_billing.cash_cera MODIFY cera INT NULL");
  PromptCatcher prompts;
  console::Window& console = open_with_players();

  // No cash_cera row: both buttons say the balance could not be read, and write nothing.
  select(console, "bob");
  ASSERT_EQ(console[console::kUid].text(), "2");
  ASSERT_EQ(shown(console), "");
  press_top_up(console, "10");
  click(console, console::kClearCeraButton);
  EXPECT_EQ(prompts.texts_utf8(),
            (std::vector<std::string>{"失败：|D币余额获取失败", "失败：|D币余额获取失败"}));
  EXPECT_EQ(stored_cera(2), "<no row>");
  EXPECT_EQ(shown(console), "");
  EXPECT_TRUE(top_ups().empty());
  EXPECT_TRUE(clearings().empty());

  // A NULL balance holds nothing: it is shown empty, and a top-up starts from 0.
  testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = NULL WHERE account = 3");
  select(console, "carol");
  ASSERT_EQ(shown(console), "");
  prompts.clear();
  press_top_up(console, "10");
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|充值成功！"});
  EXPECT_EQ(stored_cera(3), "10");
  EXPECT_EQ(shown(console), "10");
  EXPECT_EQ(top_ups(), (Rows{{gbk("张三"), "carol", "10", top_ups()[0][3]}}));
}

// The buttons act on the character whose details are shown, and only while its row is selected.
TEST_F(CeraTest, PressesWithoutTheShownCharacterSelectedAreRefused) {
  PromptCatcher prompts;
  console::Window& console = open_with_players();
  const std::vector<std::string> refused = {"提示：|请选择角色！", "提示：|请选择角色！"};
  auto press_both = [&] {
    prompts.clear();
    press_top_up(console, "10");
    click(console, console::kClearCeraButton);
  };
  auto nothing_written = [&] {
    EXPECT_EQ(stored_cera(1), "100");
    EXPECT_EQ(stored_cera(3), "50");
    EXPECT_TRUE(top_ups().empty());
    EXPECT_TRUE(clearings().empty());
  };

  {
    SCOPED_TRACE("before any selection");
    press_both();
    EXPECT_EQ(prompts.texts_utf8(), refused);
    nothing_written();
  }
  select(console, "alice");
  {
    SCOPED_TRACE("after the online list is refilled: no row selected");
    click(console, console::kViewOnlineButton);
    ASSERT_EQ(list(console).current_row(), 0);
    ASSERT_EQ(console[console::kUid].text(), "1") << "the details stay";
    press_both();
    EXPECT_EQ(prompts.texts_utf8(), refused);
    nothing_written();
  }
  {
    SCOPED_TRACE("a refill puts another character on the row the details came from");
    select(console, "alice");
    const int alice_row = list(console).current_row();
    testdb::exec("UPDATE taiwan_login.login_account_3 SET login_status = 0 WHERE m_id = 1");
    click(console, console::kViewOnlineButton);
    ASSERT_NE(list(console).cell(alice_row, 2), "alice");
    select_quietly(console, alice_row);
    ASSERT_EQ(list(console).current_row(), alice_row);
    press_both();
    EXPECT_EQ(prompts.texts_utf8(), refused);
    nothing_written();
  }
  {
    SCOPED_TRACE("a search lists another account; its row selected without the details");
    search(console, "carol");
    ASSERT_EQ(list(console).row_count(), 1);
    press_both();
    EXPECT_EQ(prompts.texts_utf8(), refused) << "no row selected";
    select_quietly(console, 1);
    press_both();
    EXPECT_EQ(prompts.texts_utf8(), refused) << "carol's row, alice's details";
    nothing_written();
  }
  {
    SCOPED_TRACE("the same character listed by a search: its row carries the shown details");
    search(console, "alice");
    select_quietly(console, 1);
    prompts.clear();
    press_top_up(console, "10");
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|充值成功！"});
    EXPECT_EQ(stored_cera(1), "110");
    EXPECT_EQ(top_ups(), (Rows{{gbk("张三"), "alice", "10", top_ups()[0][3]}}));
  }
  {
    SCOPED_TRACE("details whose lookups failed belong to nobody");
    search(console, "carol");
    testdb::exec("ALTER TABLE taiwan_cain_2nd.inventory RENAME COLUMN money TO money_old");
    click_row(console, 1);
    testdb::exec("ALTER TABLE taiwan_cain_2nd.inventory RENAME COLUMN money_old TO money");
    press_both();
    EXPECT_EQ(prompts.texts_utf8(), refused);
    EXPECT_EQ(stored_cera(3), "50");
    EXPECT_EQ(top_ups().size(), 1u);
  }
}

TEST_F(CeraTest, ACharacterWithoutItsRowHasNoAccountToChange) {
  PromptCatcher prompts;
  console::Window& console = open_with_players();
  testdb::exec("DELETE FROM taiwan_cain.charac_info WHERE charac_no = 10");
  select(console, "alice");
  ASSERT_EQ(console[console::kUid].text(), "");
  prompts.clear();
  press_top_up(console, "10");
  click(console, console::kClearCeraButton);
  EXPECT_EQ(prompts.texts_utf8(), (std::vector<std::string>{"提示：|找不到该角色的账号！",
                                                            "提示：|找不到该角色的账号！"}));
  EXPECT_EQ(stored_cera(1), "100");
  EXPECT_TRUE(top_ups().empty());
  EXPECT_TRUE(clearings().empty());
}

// Only the exact right "1" writes, whatever calls the handlers (the buttons are disabled too).
TEST_F(CeraTest, HandlersCheckTheRightThemselves) {
  PromptCatcher prompts;
  for (const char* right : {"0", "", " 1", "1 ", "01", "true"}) {
    SCOPED_TRACE(std::string("Ddian '") + right + "'");
    if (ui::Window* old = ui::find(ui::WindowId::Console)) old->destroy();
    ui::do_events();
    testdb::reset();
    set_shared_state(signed_in({.Ddian = right}));
    console::Window& console = open_with_players();
    EXPECT_FALSE(console[console::kRechargeCeraButton].enabled());
    select(console, "alice");
    console[console::kCeraAmountBox].set_text("10");
    prompts.clear();
    on_recharge_cera_clicked();
    on_clear_cera_clicked();
    EXPECT_TRUE(prompts.seen().empty());
    EXPECT_EQ(stored_cera(1), "100");
    EXPECT_TRUE(top_ups().empty());
    EXPECT_TRUE(clearings().empty());
  }
}

// The console's connection killed before a press: opened again when the server lets it, and
// otherwise a failure said as such, with nothing written and the console still working.
TEST_F(CeraTest, AConnectionKilledBeforeAPress) {
  PromptCatcher prompts;
  console::Window& console = open_with_players();
  select(console, "alice");

  kill_console_connection();
  prompts.clear();
  press_top_up(console, "10");
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|充值成功！"});
  EXPECT_EQ(stored_cera(1), "110");
  EXPECT_EQ(top_ups().size(), 1u);

  struct Case {
    console::ControlName<ui::Button> button;
    const char* failure;
  };
  for (const Case& c : {Case{console::kRechargeCeraButton, "失败：|充值失败！"},
                        Case{console::kClearCeraButton, "失败：|清空失败！"}}) {
    SCOPED_TRACE(c.button.text);
    kill_console_connection();
    {
      LoginLocked locked;
      prompts.clear();
      click(console, c.button);
      EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{c.failure});
    }
    EXPECT_EQ(stored_cera(1), "110");
    EXPECT_EQ(shown(console), "110");
    EXPECT_EQ(top_ups().size(), 1u);
    EXPECT_TRUE(clearings().empty());
  }
  // The server takes the account again: the next press works on a new connection.
  prompts.clear();
  click(console, console::kClearCeraButton);
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|清空成功！"});
  EXPECT_EQ(stored_cera(1), "0");
  EXPECT_EQ(clearings().size(), 1u);
}

// The answer to a COMMIT lost on the way (a network cut, a server stalled past the read time-out):
// the console asks the server what happened, on a new connection, and says what it found.
TEST_F(CeraTest, ALostCommitAnswerIsLookedUpNotGuessed) {
  using At = testdb::CommitProxy::AtCommit;
  testdb::CommitProxy proxy;
  PromptCatcher prompts;
  auto& console = open_with_players();
  set_shared_state({.admin = Admin{.Ddian = "1"}, .connection = proxy.login_params()});
  struct Case {
    const char* label;
    bool top_up;  // else a clearing
    At at;
    bool out_of_reach;  // the server cannot be asked afterwards
    std::string prompt;
    std::string stored, shown;
    std::size_t audit_rows;
  };
  const Case cases[] = {
      {"a top-up committed, its answer lost", true, At::DropAnswer, false, "提示：|充值成功！",
       "150", "150", 1},
      {"a top-up whose COMMIT never reached the server", true, At::CutBefore, false,
       "失败：|充值失败！", "100", "100", 0},
      {"a top-up committed, the server then out of reach", true, At::DropAnswer, true, kUnknown,
       "150", "", 1},
      {"a top-up not committed, the server then out of reach", true, At::CutBefore, true, kUnknown,
       "100", "", 0},
      {"a clearing committed, its answer lost", false, At::DropAnswer, false, "提示：|清空成功！",
       "0", "0", 1},
      {"a clearing whose COMMIT never reached the server", false, At::CutBefore, false,
       "失败：|清空失败！", "100", "100", 0},
      {"a clearing committed, the server then out of reach", false, At::DropAnswer, true, kUnknown,
       "0", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = 100 WHERE account = 1");
    testdb::exec("DELETE FROM gm.chongzhi");
    testdb::exec("DELETE FROM gm.Ddianqingk");
    proxy.refuse(false);
    select(console, "alice");
    ASSERT_EQ(shown(console), "100");
    proxy.at_next_commit(c.at, c.out_of_reach);
    prompts.clear();
    if (c.top_up)
      press_top_up(console, "50");
    else
      click(console, console::kClearCeraButton);
    EXPECT_TRUE(proxy.done()) << "the COMMIT went through the proxy";
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{c.prompt});
    EXPECT_EQ(stored_cera(1), c.stored);
    EXPECT_EQ(shown(console), c.shown);
    EXPECT_EQ((c.top_up ? top_ups() : clearings()).size(), c.audit_rows);
    EXPECT_EQ((c.top_up ? clearings() : top_ups()).size(), 0u);
  }
  proxy.refuse(false);

  {
    SCOPED_TRACE("the press after a top-up found done adds only its own amount");
    testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = 100 WHERE account = 1");
    testdb::exec("DELETE FROM gm.chongzhi");
    select(console, "alice");
    proxy.at_next_commit(At::DropAnswer);
    press_top_up(console, "50");
    prompts.clear();
    press_top_up(console, "10");
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|充值成功！"});
    EXPECT_EQ(stored_cera(1), "160");
    EXPECT_EQ(shown(console), "160");
    EXPECT_EQ(top_ups().size(), 2u);
  }
  {
    SCOPED_TRACE("audit rows alike in every value, there before, are not this press's");
    testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = 100 WHERE account = 1");
    testdb::exec("DELETE FROM gm.chongzhi");
    select(console, "alice");
    // The press falls within these three seconds.
    for (int s = 0; s < 3; ++s)
      testdb::exec("INSERT INTO gm.chongzhi (gm_name, wj_id, Ddian, time) VALUES (?, ?, ?, ?)",
                   {gbk("张三"), "alice", "50", local_time_in(s)});
    proxy.at_next_commit(At::CutBefore);
    prompts.clear();
    press_top_up(console, "50");
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"失败：|充值失败！"});
    EXPECT_EQ(stored_cera(1), "100");
    EXPECT_EQ(top_ups().size(), 3u);
  }
}

// A server whose global SQL mode is lenient would clip an amount to the column and call it done;
// the console's connection is strict whatever the server's mode, so nothing is changed.
TEST_F(CeraTest, ALenientServerClipsNothing) {
  testdb::ServerSqlMode lenient("");
  PromptCatcher prompts;
  auto& console = open_with_players();
  set_shared_state(signed_in({.Ddian = "1"}));  // opened while the server is lenient
  select(console, "alice");
  for (const std::string& typed : std::vector<std::string>{
           "12345678901234567", "-2147483749", "2147483548", "1" + std::string(40, 'a')}) {
    SCOPED_TRACE(typed);
    prompts.clear();
    press_top_up(console, typed);
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"失败：|充值失败！"});
    EXPECT_EQ(stored_cera(1), "100");
    EXPECT_EQ(shown(console), "100");
    EXPECT_TRUE(top_ups().empty());
  }
  prompts.clear();
  press_top_up(console, "50");
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|充值成功！"});
  EXPECT_EQ(stored_cera(1), "150");
}

}  // namespace
