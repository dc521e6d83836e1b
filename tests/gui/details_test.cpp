// Character details: the six labels filled from the selected row, the job names, the online state,
// selection by mouse and keyboard, and lookups that fail rather than find nothing.
#include "console_fixture.h"
#include "console/console.h"

using namespace apptest;

namespace {

using Labels = std::vector<std::string>;

class DetailsTest : public CharacterTest {};

// Every pair of the job-name table, and texts that must find no entry. The server's columns hold
// texts here, so blanks, leading zeros and empty texts can reach the console.
TEST_F(DetailsTest, JobNamesAreFoundByTheExactTexts) {
  testdb::exec(
      "ALTER TABLE taiwan_cain.charac_info MODIFY job VARCHAR(8) NOT NULL DEFAULT '', "
      "MODIFY grow_type VARCHAR(8) NOT NULL DEFAULT ''");
  account(1, "ref");
  account(2, "probe");
  online(1);
  online(2);
  character_of_job(10, 1, "Ref", "1", "18");  // 女格斗家(武神): what the label shows before each case
  character_of_job(20, 2, "Probe");
  PromptCatcher prompts;
  console::Window& console = open_console();
  ASSERT_EQ(list(console).cell(2, 3), "20");

  struct Case {
    const char *job, *grow_type, *name;  // "" name: no entry
  };
  const Case cases[] = {
      {"0", "0", "鬼剑士(未转职)"},
      {"0", "17", "鬼剑士(剑圣)"},
      {"0", "18", "鬼剑士(鬼泣)"},
      {"0", "19", "鬼剑士(狱血魔神)"},
      {"0", "20", "鬼剑士(大暗黑天)"},
      {"1", "0", "女格斗家(未转职)"},
      {"1", "17", "女格斗家(百花缭乱)"},
      {"1", "18", "女格斗家(武神)"},
      {"1", "19", "女格斗家(毒王)"},
      {"1", "20", "女格斗家(暴风眼)"},
      {"2", "0", "男神枪手(未转职)"},
      {"2", "17", "男神枪手(枪神)"},
      {"2", "18", "男神枪手(狂暴者)"},
      {"2", "19", "男神枪手(机械战神)"},
      {"2", "20", "男神枪手(大将军)"},
      {"3", "0", "女魔法师(未转职)"},
      {"3", "17", "女魔法师(大魔导师)"},
      {"3", "18", "女魔法师(月之女皇)"},
      {"3", "19", "女魔法师(贝亚娜斗神)"},
      {"3", "20", "女魔法师(魔术师)"},
      {"4", "0", "圣职者(未转职)"},
      {"4", "17", "圣职者(天启者)"},
      {"4", "18", "圣职者(神之手)"},
      {"4", "19", "圣职者(龙斗士)"},
      {"4", "20", "圣职者(末日守护者)"},
      {"5", "0", "女神枪手(未转职)"},
      {"5", "17", "女神枪手(沾血蔷薇)"},
      {"5", "18", "女神枪手(重炮掌控者)"},
      {"5", "19", "女神枪手(机械之心)"},
      {"5", "20", "女神枪手(战争女神)"},
      {"6", "0", "暗夜使者(未转职)"},
      {"6", "17", "暗夜使者(银月)"},
      {"6", "18", "暗夜使者(灵魂收割者)"},
      {"7", "0", "男格斗家(未转职)"},
      {"7", "17", "男格斗家(狂虎帝)"},
      {"7", "18", "男格斗家(武极)"},
      {"7", "19", "男格斗家(千手罗汉)"},
      {"7", "20", "男格斗家(风林火山)"},
      {"8", "0", "男魔法师(未转职)"},
      {"8", "17", "男魔法师(元素爆破师)"},
      {"8", "18", "男魔法师(冰冻之心)"},
      {"9", "0", "黑暗武士"},
      // Job 9 with any growth type, the empty one included.
      {"9", "17", "黑暗武士"},
      {"9", "20", "黑暗武士"},
      {"9", "1", "黑暗武士"},
      {"9", "", "黑暗武士"},
      {"9", "x", "黑暗武士"},
      // No entry: the label empties rather than keep the previous character's job.
      {"6", "19", ""},
      {"6", "20", ""},
      {"8", "19", ""},
      {"8", "20", ""},
      {"0", "1", ""},
      {"3", "16", ""},
      {"5", "21", ""},
      {"7", "170", ""},
      {"10", "0", ""},
      {"-1", "0", ""},
      {"", "0", ""},
      {"", "", ""},
      {"0", "", ""},
      {"01", "17", ""},
      {" 1", "0", ""},
      {"1 ", "0", ""},
      {"2", "017", ""},
      {"2", "17.0", ""},
      {"09", "0", ""},
      {"9 ", "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("job '") + c.job + "' grow_type '" + c.grow_type + "'");
    click_row(console, 1);
    ASSERT_EQ(utf8(console[console::kJob].text()), "女格斗家(武神)");
    testdb::exec("UPDATE taiwan_cain.charac_info SET job = ?, grow_type = ? WHERE charac_no = 20",
                 {c.job, c.grow_type});
    click_row(console, 2);
    EXPECT_EQ(utf8(console[console::kJob].text()), c.name);
  }
  EXPECT_TRUE(prompts.seen().empty());
}

TEST_F(DetailsTest, EachLabelShowsWhatItsLookupFinds) {
  testdb::exec("ALTER TABLE taiwan_login.login_account_3 MODIFY login_status VARCHAR(8) NULL");
  account(1, "alice", "111");  // online; all rows present
  account(2, "bob", "222");    // offline; no cash_cera row, no inventory row
  account(3, "carol", "333");  // login_status " 1": listed online by the server, not "1"
  account(4, "dave", "444");   // no login row
  account(5, "twin", "555");   // two accounts with one name: the first row's qq
  account(6, "twin", "666");
  account(7, "erin", "777");  // login_status NULL
  online(1, "1");
  online(2, "0");
  online(3, " 1");
  testdb::exec("INSERT INTO taiwan_login.login_account_3 (m_id, login_status) VALUES (7, NULL)");
  character_of_job(10, 1, "Alice", "0", "17");
  character_of_job(20, 2, "Bob", "9", "0");
  character_of_job(30, 3, "Carol", "2", "18");
  character_of_job(40, 4, "Dave", "6", "0");
  character_of_job(50, 5, "Twin", "8", "18");
  character_of_job(70, 7, "Erin", "4", "20");
  gold(10, "1000");
  gold(30, "0");
  gold(40, "4294967295");
  gold(50, "5");
  gold(70, "7");
  cera(1, "500");
  cera(3, "0");
  cera(4, "-7");
  cera(5, "2147483647");
  cera(6, "66");
  cera(7, "7");
  PromptCatcher prompts;
  console::Window& console = open_console();

  struct Case {
    const char* search;
    Labels labels;  // UID, QQ, cera, gold, job, state
  };
  const Case cases[] = {
      {"alice", {"1", "111", "500", "1000", "鬼剑士(剑圣)", "在线"}},
      {"bob", {"2", "222", "", "", "黑暗武士", "离线"}},
      {"carol", {"3", "333", "0", "0", "男神枪手(狂暴者)", "离线"}},
      {"dave", {"4", "444", "-7", "4294967295", "暗夜使者(未转职)", "离线"}},
      {"twin", {"5", "555", "2147483647", "5", "男魔法师(冰冻之心)", "离线"}},
      {"erin", {"7", "777", "7", "7", "圣职者(末日守护者)", "离线"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    search(console, c.search);
    ASSERT_EQ(list(console).row_count(), 1);
    click_row(console, 1);
    EXPECT_EQ(details(console), c.labels);
  }
  // " 1" counts as online for the server's list, but the details want the text "1".
  click(console, console::kViewOnlineButton);
  ASSERT_EQ(list(console).row_count(), 2);
  ASSERT_NE(row_of(console, "carol"), 0);
  click_row(console, row_of(console, "carol"));
  EXPECT_EQ(details(console), (Labels{"3", "333", "0", "0", "男神枪手(狂暴者)", "离线"}));

  // A character whose row has gone since the list was filled: no account number, so no cera and
  // no state, and no job name; the QQ number comes from the list's account name.
  const int alice = row_of(console, "alice");
  click_row(console, alice);
  testdb::exec("DELETE FROM taiwan_cain.charac_info WHERE charac_no = 10");
  click_row(console, alice);
  EXPECT_EQ(details(console), (Labels{"", "111", "", "1000", "", "离线"}));
  EXPECT_TRUE(prompts.seen().empty()) << "finding nothing is not a failure";
}

TEST_F(DetailsTest, MouseAndKeyboardSelectionsBothLookUpAnew) {
  for (int i = 1; i <= 3; ++i) {
    account(i, "p" + std::to_string(i), std::to_string(100 * i));
    online(i);
    character_of_job(10 * i, i, "C" + std::to_string(i), std::to_string(i), "0");
    cera(i, std::to_string(i));
  }
  PromptCatcher prompts;
  console::Window& console = open_console();
  ASSERT_EQ(list(console).row_count(), 3);
  auto uid = [&] { return console[console::kUid].text(); };

  click_row(console, 1);
  EXPECT_EQ(uid(), "1");
  key(console, Qt::Key_Down);
  EXPECT_EQ(list(console).current_row(), 2);
  EXPECT_EQ(uid(), "2");
  EXPECT_EQ(utf8(console[console::kJob].text()), "男神枪手(未转职)");
  key(console, Qt::Key_Down);
  EXPECT_EQ(uid(), "3");
  key(console, Qt::Key_Up);
  EXPECT_EQ(uid(), "2");
  EXPECT_EQ(details(console), (Labels{"2", "200", "2", "", "男神枪手(未转职)", "在线"}));

  // Nothing is kept: the same row selected again shows what the tables hold now.
  testdb::exec("UPDATE taiwan_billing.cash_cera SET cera = 99 WHERE account = 2");
  testdb::exec("UPDATE taiwan_login.login_account_3 SET login_status = 0 WHERE m_id = 2");
  click_row(console, 2);
  EXPECT_EQ(details(console), (Labels{"2", "200", "99", "", "男神枪手(未转职)", "离线"}));

  // Refilling the list leaves the details as they were.
  click(console, console::kViewOnlineButton);
  EXPECT_EQ(list(console).current_row(), 0);
  EXPECT_EQ(details(console), (Labels{"2", "200", "99", "", "男神枪手(未转职)", "离线"}));
  EXPECT_TRUE(prompts.seen().empty());
}

// A lookup the server refuses, or a connection that is gone, is said once; its labels stay empty
// instead of showing "离线" or an empty balance as facts.
TEST_F(DetailsTest, AFailedLookupIsToldNotShownAsAValue) {
  account(1, "alice", "111");
  account(2, "bob", "222");
  online(1);
  online(2);
  character_of_job(10, 1, "Alice", "0", "17");
  character_of_job(20, 2, "Bob", "9", "0");
  gold(10, "1000");
  gold(20, "2000");
  cera(1, "500");
  cera(2, "600");
  PromptCatcher prompts;
  console::Window& console = open_console();
  const std::vector<std::string> read_failed = {"提示：|数据库读取失败，请稍后重试！"};

  // One statement refused (a column the server no longer has): the others still show.
  click_row(console, 1);
  testdb::exec("ALTER TABLE taiwan_cain_2nd.inventory RENAME COLUMN money TO money_old");
  click_row(console, 2);
  EXPECT_EQ(prompts.texts_utf8(), read_failed);
  EXPECT_EQ(details(console), (Labels{"2", "222", "600", "", "黑暗武士", "在线"}));
  testdb::exec("ALTER TABLE taiwan_cain_2nd.inventory RENAME COLUMN money_old TO money");

  // The connection gone and not to be had again: one prompt, every label empty.
  prompts.clear();
  kill_console_connection();
  {
    LoginLocked locked;
    click_row(console, 1);
    EXPECT_EQ(prompts.texts_utf8(), read_failed);
    EXPECT_EQ(details(console), (Labels{"", "", "", "", "", ""}));
  }
  // Once the server takes the account again, the next selection opens a new connection.
  prompts.clear();
  click_row(console, 1);
  EXPECT_TRUE(prompts.seen().empty());
  EXPECT_EQ(details(console), (Labels{"1", "111", "500", "1000", "鬼剑士(剑圣)", "在线"}));

  // Killed alone (as by the server's idle time-out): opened again at once, nothing to tell.
  kill_console_connection();
  click_row(console, 2);
  EXPECT_TRUE(prompts.seen().empty());
  EXPECT_EQ(details(console), (Labels{"2", "222", "600", "2000", "黑暗武士", "在线"}));
}

}  // namespace
