// Item mail and mail clearing in the console against a real MariaDB: the refusals and their order,
// the boxes the press fills, the red-letter switch, the letter number, every value in its column,
// a mail that is all three rows or none, letter numbers drawn by several consoles at once, and the
// clearing of a character's mail.
#include "console/mail.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "app/state.h"
#include "app_fixture.h"
#include "commit_proxy.h"
#include "console/console.h"
#include "platform/platform.h"
#include "test_db.h"

using namespace apptest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Expected prompt texts in UTF-8, the form texts_utf8() returns; kSent is the only one of these
// that the tests pair with rows being written, and kUnknown is the answer when the outcome of a
// COMMIT could not be looked up.
const std::string kSent = "提示：|个人邮件发送成功";
const std::string kNotSent = "提示：|个人邮件发送失败！";
const std::string kNotCarried = "提示：|邮件标题或内容含有无法发送的字符！";
const std::string kChoose = "提示：|请选择角色！";
const std::string kUnknown = "提示：|连接中断，无法确认操作是否完成，请先核实再重试！";

// The boxes that a press fills with "0" when they are empty.
const console::ControlName<ui::EditBox> kZeroBoxes[] = {
    console::kBonusBox, console::kForgingBox, console::kStrengtheningBox, console::kMailGoldBox};

// Each test starts from two online accounts: row 1 of the player list is account 1 with character
// 10, and row 2 is account 2 with an empty character cell. Tests use select_row(0) for nothing
// selected.
class MailTest : public DatabaseAppTest {
 protected:
  // The rows are inserted before the console is loaded, and the player list is asserted right
  // after loading, so the list is filled from these rows at load. The shared state must be signed
  // in with the three rights before db_connection is checked, because the connection comes with
  // that state.
  void SetUp() override {
    DatabaseAppTest::SetUp();
    login->hide();
    set_shared_state(signed_in({.shuxing = "1", .jinbi = "1", .Ddian = "1"}));
    ASSERT_NE(db_connection, nullptr);
    // Online: account 1 with character 10, account 2 without a character.
    testdb::exec(
        "INSERT INTO d_taiwan.accounts (UID, accountname, qq) VALUES (1, 'alice', '1'), "
        "(2, 'nobody', '2')");
    // login_status 1 is what makes both accounts appear online, including account 2, which has no
    // character row.
    testdb::exec(
        "INSERT INTO taiwan_login.login_account_3 (m_id, login_status) VALUES (1, 1), "
        "(2, 1)");
    // The character name goes in as a bound parameter because it holds a non-ASCII character.
    testdb::exec(
        "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev) "
        "VALUES (10, 1, ?, 50)",
        {"Alice一"});
    testdb::exec("INSERT INTO taiwan_cain_2nd.inventory (charac_no, money) VALUES (10, 100)");
    testdb::exec("INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (1, 5), (2, 6)");
    // Item code 27098, the code that ready() types, gets a name row in GBK.
    testdb::exec("INSERT INTO gm.daima_biao (daima, daima_name, kyong) VALUES (27098, ?, 1)",
                 {gbk("炽天使之剑")});
    console = ui::load<ui::WindowId::Console>();
    ASSERT_NE(console, nullptr);
    // Column 3 is the character number; the empty cell in row 2 is what the "account without a
    // character" cases rely on.
    ASSERT_EQ(players().cell(1, 3), "10");
    ASSERT_EQ(players().cell(2, 3), "");
  }
  // The load observer is cleared first so that no observer outlives this test's console.
  void TearDown() override {
    ui::set_load_observer(nullptr);
    AppTest::TearDown();
  }

  // Typed access to one console control by its name; the control's class comes from the
  // ControlName.
  template <class C>
  C& box(console::ControlName<C> name) {
    return (*console)[name];
  }
  ui::ListBox& players() { return box(console::kPlayerList); }
  // The quiet catcher takes whatever the selection prompts, so the test's own PromptCatcher sees
  // only the press that follows.
  void select_character(int row) {
    PromptCatcher quiet;  // whatever the details panel says is not this test's business
    players().select_row(row);
  }
  void send() { click(*console, console::kSendMailButton); }
  void clear() { click(*console, console::kClearMailButton); }
  // A mail that passes the refusals: a character, a code and a quantity.
  void ready() {
    select_character(1);
    box(console::kItemCodeBox).set_text("27098");
    box(console::kQuantityBox).set_text("1");
  }
  // Reads the single COUNT(*) cell and parses it; an empty table gives 0.
  static long long count(const char* table) {
    return std::stoll(testdb::rows(std::string("SELECT COUNT(*) FROM ") + table)[0][0]);
  }
  // The three rows a mail writes, in the order postal, letter, audit; {0, 0, 0} means the press
  // wrote nothing anywhere.
  static std::vector<long long> counts() {
    return {count("taiwan_cain_2nd.postal"), count("taiwan_cain_2nd.letter"), count("gm.charac")};
  }
  // IS_FREE_LOCK answers "1" only while no session holds the named lock, so this proves a press
  // released the letter-number lock, whether it sent or failed.
  static bool lock_free() {
    return testdb::rows("SELECT IS_FREE_LOCK('taiwan_cain_2nd.letter_id')")[0][0] == "1";
  }
  console::Window* console = nullptr;
};

// The order of the cases is the order of the checks: character first, then code, then quantity,
// then the characters the title can carry. The last case shows that an account without a character
// is refused before an empty code is.
TEST_F(MailTest, RefusalsInTheirOrderFillTheEmptyBoxesAndWriteNothing) {
  struct Case {
    const char* label;
    int row;
    const char *code, *quantity, *title;
    std::string prompt;
  };
  const Case cases[] = {
      {"nothing at all", 0, "", "", "t", kChoose},
      {"no character, the rest there", 0, "1", "1", "t", kChoose},
      {"no character and a title that cannot be sent", 0, "1", "1", "\x81", kChoose},
      {"no code, no quantity", 1, "", "", "t", "提示：|请选择要发送的物品！"},
      {"no code", 1, "", "1", "t", "提示：|请选择要发送的物品！"},
      {"no quantity", 1, "1", "", "t", "提示：|请输入物品数量！"},
      {"no quantity and a title that cannot be sent", 1, "1", "", "\x81",
       "提示：|请输入物品数量！"},
      {"a title that cannot be sent", 1, "1", "1", "\x81", kNotCarried},
      {"an account without a character has no one to send to", 2, "1", "1", "t", kChoose},
      {"and that comes before the other refusals", 2, "", "", "t", kChoose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Row 0 is selected without a quiet catcher, so it must prompt nothing, or the test's catcher
    // would see two prompts.
    if (c.row)
      select_character(c.row);
    else
      players().select_row(0);
    box(console::kItemCodeBox).set_text(c.code);
    box(console::kQuantityBox).set_text(c.quantity);
    box(console::kMailTitleBox).set_text(c.title);
    // The zero boxes are emptied on every case so that each press has to fill them, refusal or
    // not.
    for (const auto name : kZeroBoxes) box(name).set_text("");
    // "before" cannot be a time, so the EXPECT_NE below shows the press rewrote the stamp even
    // when it refused.
    stamp_text = "before";
    PromptCatcher prompts;
    send();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{c.prompt});
    for (const auto name : kZeroBoxes) EXPECT_EQ(box(name).text(), "0") << name.text;
    EXPECT_NE(stamp_text, "before");
    // A refusal draws no letter number, so next_letter_id stays empty.
    EXPECT_EQ(next_letter_id, "");
    EXPECT_EQ(counts(), (std::vector<long long>{0, 0, 0}));
    EXPECT_TRUE(lock_free());
  }
}

// The boxes whose texts go into the game's number columns: a text that is no whole number is
// refused by its box's name before anything is written, where a lenient server would have stored
// some other number (blanks as 0, "12abc" as 12, a full-width "１０" as 0). The boxes keep it.
TEST_F(MailTest, ABoxThatHoldsNoWholeNumberIsNamedAndNothingIsSent) {
  // The red-letter switch is on and an option is chosen, so the bonus box is among the values
  // checked for a whole number.
  ready();
  box(console::kRedLetterSwitch).set_checked(true);
  box(console::kRedLetterAttribute).set_current_item(1);
  const struct {
    console::ControlName<ui::EditBox> box;
    std::string prompt;
  } boxes[] = {
      {console::kItemCodeBox, "提示：|物品代码必须是整数！"},
      {console::kQuantityBox, "提示：|物品数量必须是整数！"},
      {console::kStrengtheningBox, "提示：|强化等级必须是整数！"},
      {console::kMailGoldBox, "提示：|游戏金币必须是整数！"},
      {console::kForgingBox, "提示：|锻造等级必须是整数！"},
      {console::kBonusBox, "提示：|红字附加值必须是整数！"},
  };
  // Each text is a non-number to a strict parser but a number to a lenient one, as the comment
  // above the test says.
  const std::vector<std::string> not_whole = {" ",     "  ",  "\xA3\xB1\xA3\xB0",  // blanks, "１０"
                                              "12abc", "1.5", "1e3",
                                              "-",     "+ 1", "1 2",
                                              "0x1"};
  for (const auto& b : boxes) {
    for (const std::string& typed : not_whole) {
      SCOPED_TRACE(std::string(b.box.text) + " '" + typed + "'");
      // All six boxes are reset to "1" first, so only the box under test is bad and the prompt
      // must name exactly that box.
      for (const auto& other : boxes) box(other.box).set_text("1");
      box(b.box).set_text(typed);
      PromptCatcher prompts;
      send();
      EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{b.prompt});
      EXPECT_EQ(box(b.box).text(), typed) << "the box keeps its text";
      EXPECT_EQ(counts(), (std::vector<long long>{0, 0, 0}));
    }
  }
  // Whole numbers with a sign, leading zeros or blanks around them go out as typed.
  const std::vector<std::string> whole = {"+5", "-3", "007", "27098", " 12 ", "0"};
  // whole[i] pairs with boxes[i]: code "+5", quantity "-3", strengthening "007", gold "27098",
  // forging " 12 ", bonus "0". The postal expectation below shows that quantity lands in add_info,
  // strengthening in upgrade, forging in seperate_upgrade and bonus in amplify_value.
  for (std::size_t i = 0; i < std::size(boxes); ++i) box(boxes[i].box).set_text(whole[i]);
  PromptCatcher prompts;
  send();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kSent});
  EXPECT_EQ(testdb::rows("SELECT item_id, add_info, upgrade, gold, seperate_upgrade, "
                         "amplify_value FROM taiwan_cain_2nd.postal"),
            (Rows{{"5", "-3", "7", "27098", "12", "0"}}));
  // The audit row keeps each box's text exactly as typed, signs, zeros and blanks included, while
  // postal holds the parsed numbers.
  EXPECT_EQ(testdb::rows("SELECT wp_daima, wp_shuliang, wp_qianghua, yj_jingbi, wp_duanzao "
                         "FROM gm.charac"),
            (Rows{{"+5", "-3", "007", "27098", " 12 "}}));
}

// On a server whose global SQL mode is lenient, what the columns cannot hold is refused all the
// same, never stored clipped or cut; what such a server stored harmlessly is sent so.
TEST_F(MailTest, ALenientServerClipsAndCutsNothing) {
  // Sessions take the server's global SQL mode when they connect, so the shared state is set again
  // after the mode changes to give the console a connection that really runs lenient.
  testdb::ServerSqlMode lenient("");
  set_shared_state(signed_in({.shuxing = "1", .jinbi = "1", .Ddian = "1"}));
  ready();
  struct Case {
    const char* label;
    console::ControlName<ui::EditBox> box;
    std::string typed;  // UTF-8
    std::string prompt;
    const char* narrow;  // a statement giving the game a narrower column ("" for none)
  };
  // Each of these characters is two bytes in GBK, so 43 of them are 86 bytes.
  std::string forty_three;
  for (int i = 0; i < 43; ++i) forty_three += "礼";
  // 4294967296 is 2^32, one past the largest unsigned 32-bit value, and 2147483648 is 2^31, one
  // past the largest signed one. The narrowed column in the last case is send_charac_name, which
  // holds the title.
  const Case cases[] = {
      {"gold beyond its column", console::kMailGoldBox, "4294967296", kNotSent, ""},
      {"an item code below its column", console::kItemCodeBox, "-1", kNotSent, ""},
      {"a quantity beyond its column", console::kQuantityBox, "2147483648", kNotSent, ""},
      {"43 Chinese characters: one byte more than our title column", console::kMailTitleBox,
       forty_three, "提示：|邮件标题过长！", ""},
      {"a title longer than a narrower column of the game", console::kMailTitleBox,
       "新年礼物新年礼物", kNotSent,
       "ALTER TABLE taiwan_cain_2nd.postal MODIFY send_charac_name VARCHAR(20) NOT NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A narrowing statement stays in force for later cases, and is undone after the loop.
    if (*c.narrow) testdb::exec(c.narrow);
    // Each box gets its passing text back after its case, so the next case fails only on its own
    // value.
    const std::string before = box(c.box).text();
    // The boxes hold GBK text, so the UTF-8 case text is converted before typing.
    box(c.box).set_text(gbk(c.typed));
    PromptCatcher prompts;
    send();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{c.prompt});
    EXPECT_EQ(counts(), (std::vector<long long>{0, 0, 0}));
    EXPECT_TRUE(lock_free());
    box(c.box).set_text(before);
  }
  // Puts back the width that the narrowing case took away, so the closing send can pass.
  testdb::exec(
      "ALTER TABLE taiwan_cain_2nd.postal MODIFY send_charac_name VARCHAR(128) NOT NULL DEFAULT "
      "''");
  // An empty red-letter choice went into the game's number column as 0 on such a server; it still
  // does, while the audit row records no option.
  box(console::kRedLetterSwitch).set_checked(true);
  // Item 0 is the empty choice: postal receives 0, while the audit's wp_hongzi stays empty.
  box(console::kRedLetterAttribute).set_current_item(0);
  PromptCatcher prompts;
  send();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kSent});
  EXPECT_EQ(testdb::rows("SELECT amplify_option FROM taiwan_cain_2nd.postal"), (Rows{{"0"}}));
  EXPECT_EQ(testdb::rows("SELECT wp_hongzi FROM gm.charac"), (Rows{{""}}));
}

// With the switch on, items 1, 2, 3 and 4 map to options 3, 4, 1 and 2, and item 0 gives an empty
// audit option and 0 in postal. With the switch off, option and value are both 0 whatever was
// chosen or typed.
TEST_F(MailTest, RedLetterOptionNumbers) {
  struct Case {
    bool checked;
    int item;
    const char* bonus;
    std::string option, value;  // wp_hongzi and amplify_option; amplify_value
  };
  const Case cases[] = {
      {true, 1, "11", "3", "11"}, {true, 2, "12", "4", "12"}, {true, 3, "13", "1", "13"},
      {true, 4, "14", "2", "14"}, {true, 0, "15", "", "15"},  {false, 2, "16", "0", "0"},
      {false, 0, "17", "0", "0"},
  };
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.checked) + " " + std::to_string(c.item));
    // Both tables are emptied on every case so that each query reads the one row this press wrote.
    testdb::exec("DELETE FROM gm.charac");
    testdb::exec("DELETE FROM taiwan_cain_2nd.postal");
    box(console::kRedLetterSwitch).set_checked(c.checked);
    box(console::kRedLetterAttribute).set_current_item(c.item);
    box(console::kBonusBox).set_text(c.bonus);
    PromptCatcher prompts;
    send();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kSent});
    // With the switch off, the press itself puts "0" into the bonus box.
    EXPECT_EQ(box(console::kBonusBox).text(), c.checked ? c.bonus : "0");
    EXPECT_EQ(testdb::rows("SELECT wp_hongzi FROM gm.charac"), (Rows{{c.option}}));
    EXPECT_EQ(testdb::rows("SELECT amplify_option, amplify_value FROM taiwan_cain_2nd.postal"),
              (Rows{{c.option.empty() ? "0" : c.option, c.value}}));
  }
}

// Unchecking the switch disables the choice and zeroes the bonus box but keeps the chosen item.
// Checking it again enables the same item and leaves the bonus at "0".
TEST_F(MailTest, TheRedLetterSwitch) {
  ui::CheckBox& check = box(console::kRedLetterSwitch);
  ui::ComboBox& choice = box(console::kRedLetterAttribute);
  ASSERT_TRUE(check.enabled());
  EXPECT_FALSE(choice.enabled());
  click(*console, console::kRedLetterSwitch);
  EXPECT_TRUE(check.checked());
  EXPECT_TRUE(choice.enabled());
  choice.set_current_item(3);
  box(console::kBonusBox).set_text("9");
  click(*console, console::kRedLetterSwitch);
  EXPECT_FALSE(check.checked());
  EXPECT_FALSE(choice.enabled());
  EXPECT_EQ(box(console::kBonusBox).text(), "0");
  EXPECT_EQ(choice.current_item(), 3);
  click(*console, console::kRedLetterSwitch);
  EXPECT_TRUE(choice.enabled());
  EXPECT_EQ(choice.current_item(), 3);
  EXPECT_EQ(box(console::kBonusBox).text(), "0");
}

TEST_F(MailTest, EveryValueInItsColumn) {
  ready();
  box(console::kMailTitleBox).set_text(gbk("新年礼物"));
  box(console::kMailTextBox).set_text(gbk("欢迎体验Tovin公益服！\r\n\r\n祝您游戏愉快！"));
  box(console::kQuantityBox).set_text("3");
  box(console::kMailGoldBox).set_text("5000");
  box(console::kStrengtheningBox).set_text("12");
  box(console::kForgingBox).set_text("7");
  box(console::kRedLetterSwitch).set_checked(true);
  box(console::kRedLetterAttribute).set_current_item(1);
  box(console::kBonusBox).set_text("25");
  // The two readings bracket the press, so the stamp must fall between them.
  const platform::LocalTime before = platform::local_now();
  PromptCatcher prompts;
  send();
  const platform::LocalTime after = platform::local_now();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kSent});

  // One reading of the clock, in the time form: no leading zeros.
  std::smatch m;
  // Year of four digits without a leading zero; month and day of one or two digits without a
  // leading zero; hour, minute and second either "0" or without a leading zero.
  ASSERT_TRUE(std::regex_match(
      stamp_text, m,
      std::regex(R"(([1-9]\d{3})-([1-9]\d?)-([1-9]\d?) (0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?))")))
      << stamp_text;
  // Packs the fields into one decimal number, yyyymmddhhmmss, so that ordering numbers orders
  // times; for example, month 1, day 2, 3:04:05 ends in ...0102030405.
  auto key = [](int y, int mo, int d, int h, int mi, int s) {
    return ((((y * 100LL + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
  };
  const long long stamp = key(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                              std::stoi(m[5]), std::stoi(m[6]));
  EXPECT_LE(key(before.year, before.month, before.day, before.hour, before.minute, before.second),
            stamp);
  EXPECT_LE(stamp, key(after.year, after.month, after.day, after.hour, after.minute, after.second));
  // The server's own rendering of the stamp is used as the expectation for the DATETIME columns,
  // rather than the text the console built.
  const std::string stored_time =  // how the server shows a DATETIME it was given as stamp_text
      testdb::rows("SELECT CAST(? AS DATETIME)", {stamp_text})[0][0];

  const std::string title = "新年礼物";
  const std::string text = "欢迎体验Tovin公益服！\r\n\r\n祝您游戏愉快！";
  // On empty tables the first letter number drawn is 1.
  EXPECT_EQ(next_letter_id, "1");
  // The title goes into send_charac_name. Quantity goes to add_info, forging 7 to
  // seperate_upgrade, strengthening 12 to upgrade, item 1 to option 3, and bonus 25 to
  // amplify_value; seal_flag and delete_flag are 0.
  EXPECT_EQ(testdb::rows("SELECT occ_time, send_charac_name, receive_charac_no, amplify_option, "
                         "amplify_value, seperate_upgrade, seal_flag, item_id, add_info, upgrade, "
                         "gold, letter_id, delete_flag FROM taiwan_cain_2nd.postal"),
            (Rows{{stored_time, title, "10", "3", "25", "7", "0", "27098", "3", "12", "5000", "1",
                   "0"}}));
  // The letter row carries a fixed sender name rather than the title, and the text with its CR LF
  // pairs unchanged.
  EXPECT_EQ(testdb::rows("SELECT letter_id, charac_no, send_charac_name, letter_text, reg_date, "
                         "stat FROM taiwan_cain_2nd.letter"),
            (Rows{{"1", "10", "管理员", text, stored_time, "1"}}));
  // The audit row holds the admin's name in GBK, the receiver in yj_zhangh and the option as "3".
  // It holds tiem as the stamp text itself, not the server's DATETIME form.
  EXPECT_EQ(testdb::rows("SELECT letter_id, gm_name, yj_zhangh, yj_name, yj_text, yj_jingbi, "
                         "wp_daima, wp_shuliang, wp_duanzao, wp_hongzi, wp_qianghua, tiem "
                         "FROM gm.charac"),
            (Rows{{"1", gbk("张三"), "10", title, text, "5000", "27098", "3", "7", "3", "12",
                   stamp_text}}));
  EXPECT_TRUE(lock_free());
}

TEST_F(MailTest, EmptyTitleAndTextGoOutEmptyAndATextThatCannotBeSentStops) {
  ready();
  box(console::kMailTitleBox).set_text("");
  box(console::kMailTextBox).set_text("");
  {
    PromptCatcher prompts;
    send();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kSent});
    EXPECT_EQ(testdb::rows("SELECT yj_name, yj_text FROM gm.charac"), (Rows{{"", ""}}));
  }
  // A text with a byte that is no GBK character would otherwise go out empty.
  box(console::kMailTextBox).set_text(gbk("礼物") + "\xFF" + gbk("一份"));
  PromptCatcher prompts;
  send();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNotCarried});
  EXPECT_EQ(counts(), (std::vector<long long>{1, 1, 1}));
  EXPECT_EQ(next_letter_id, "1");
}

// The next number is one more than the larger of the highest letter_id in postal and the last
// number this console drew. A row with 41 gives 42; after the table is emptied, the last draw of
// 42 gives 43.
TEST_F(MailTest, LetterNumbers) {
  ready();
  struct Step {
    const char* label;
    const char* before;  // a statement run before the press ("" for none)
    const char* letter_id;
  };
  const Step steps[] = {
      {"an empty table starts at 1", "", "1"},
      {"then 2", "", "2"},
      {"the highest of the table, plus one",
       "INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, letter_id) "
       "VALUES ('2024-1-1 0:0:0', 99, 41)",
       "42"},
      {"a table emptied meanwhile: the number of the last send, plus one",
       "DELETE FROM taiwan_cain_2nd.postal", "43"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    if (*s.before) testdb::exec(s.before);
    PromptCatcher prompts;
    send();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kSent});
    EXPECT_EQ(next_letter_id, s.letter_id);
    // Each number drawn appears exactly once in each of the three tables.
    const std::string id = s.letter_id;
    EXPECT_EQ(testdb::rows("SELECT COUNT(*) FROM taiwan_cain_2nd.postal WHERE letter_id = ?", {id}),
              (Rows{{"1"}}));
    EXPECT_EQ(testdb::rows("SELECT COUNT(*) FROM taiwan_cain_2nd.letter WHERE letter_id = ?", {id}),
              (Rows{{"1"}}));
    EXPECT_EQ(testdb::rows("SELECT COUNT(*) FROM gm.charac WHERE letter_id = ?", {id}),
              (Rows{{"1"}}));
  }
}

// A code of -1 fails the first insert, while the renamed and altered tables fail a later one. In
// every case the rows already written must be undone, and the lock freed.
TEST_F(MailTest, AMailIsAllThreeRowsOrNone) {
  struct Case {
    const char* label;
    const char* code;
    const char* sabotage;  // makes one of the inserts fail ("" for none)
    const char* repair;
  };
  const Case cases[] = {
      {"the game refuses the code (beyond its column's range)", "-1", "", ""},
      {"the letter table is missing", "27098",
       "RENAME TABLE taiwan_cain_2nd.letter TO "
       "taiwan_cain_2nd.letter_away",
       "RENAME TABLE taiwan_cain_2nd.letter_away TO "
       "taiwan_cain_2nd.letter"},
      {"the audit table is missing", "27098", "RENAME TABLE gm.charac TO gm.charac_away",
       "RENAME TABLE gm.charac_away TO gm.charac"},
      {"the audit refuses a value: a title longer than its column", "27098",
       "ALTER TABLE gm.charac MODIFY yj_name VARCHAR(2)",
       "ALTER TABLE gm.charac MODIFY yj_name VARCHAR(255)"},
  };
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    box(console::kItemCodeBox).set_text(c.code);
    if (*c.sabotage) testdb::exec(c.sabotage);
    {
      PromptCatcher prompts;
      send();
      EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNotSent});
    }
    // The repair runs before counting, since counts() reads all three tables and a renamed one
    // could not be counted.
    if (*c.repair) testdb::exec(c.repair);
    EXPECT_EQ(counts(), (std::vector<long long>{0, 0, 0}));
    EXPECT_TRUE(lock_free());
  }
  // The console goes on: the next mail is whole.
  box(console::kItemCodeBox).set_text("27098");
  PromptCatcher prompts;
  send();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kSent});
  EXPECT_EQ(counts(), (std::vector<long long>{1, 1, 1}));
}

// The answer to a mail's COMMIT lost on the way: the console asks the server, on a new connection,
// whether this very mail is there, and says what it found.
TEST_F(MailTest, ALostCommitAnswerIsLookedUpNotGuessed) {
  using At = testdb::CommitProxy::AtCommit;
  // The console's connection goes through the proxy, which can drop the answer to the next COMMIT
  // or cut the link before the COMMIT reaches the server.
  testdb::CommitProxy proxy;
  set_shared_state({.admin = Admin{.shuxing = "1", .jinbi = "1", .Ddian = "1"},
                    .connection = proxy.login_params()});
  ready();
  const auto empty_tables = [] {
    for (const char* table : {"taiwan_cain_2nd.postal", "taiwan_cain_2nd.letter", "gm.charac"})
      testdb::exec(std::string("DELETE FROM ") + table);
  };
  struct Case {
    const char* label;
    At at;
    bool out_of_reach;  // the server cannot be asked afterwards
    std::string prompt;
    long long rows;  // in each of the three tables afterwards
  };
  // DropAnswer commits on the server, so the lookup finds one row in each table and says sent.
  // CutBefore commits nothing, so it says not sent. When the server is out of reach, the lookup
  // cannot run, and the answer is kUnknown either way.
  const Case cases[] = {
      {"committed, its answer lost", At::DropAnswer, false, kSent, 1},
      {"its COMMIT never reached the server", At::CutBefore, false, kNotSent, 0},
      {"committed, the server then out of reach", At::DropAnswer, true, kUnknown, 1},
      {"not committed, the server then out of reach", At::CutBefore, true, kUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    empty_tables();
    // Undoes any refusal left by the previous case, so this press can reach the server.
    proxy.refuse(false);
    proxy.at_next_commit(c.at, c.out_of_reach);
    PromptCatcher prompts;
    send();
    EXPECT_TRUE(proxy.done()) << "the COMMIT went through the proxy";
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{c.prompt});
    EXPECT_EQ(counts(), (std::vector<long long>{c.rows, c.rows, c.rows}));
    // The server frees the named lock only once it notices the dropped connection, so lock_free is
    // polled for up to 5000 ms rather than read once.
    EXPECT_TRUE(QTest::qWaitFor(lock_free, 5000)) << "the letter lock went with the connection";
  }
  proxy.refuse(false);
  {
    SCOPED_TRACE("the mail after one found sent is a mail of its own");
    empty_tables();
    proxy.at_next_commit(At::DropAnswer);
    PromptCatcher prompts;
    send();
    // The second press must not be taken for the first: it draws its own number, giving two rows
    // in each table with two distinct letter_ids.
    send();
    EXPECT_EQ(prompts.texts_utf8(), (std::vector<std::string>{kSent, kSent}));
    EXPECT_EQ(counts(), (std::vector<long long>{2, 2, 2}));
    EXPECT_EQ(testdb::rows("SELECT COUNT(DISTINCT letter_id) FROM gm.charac"), (Rows{{"2"}}));
  }
  {
    SCOPED_TRACE("audit rows alike in every value, there before, are not this mail's");
    empty_tables();
    // With empty tables and no earlier draw, the mail's number is 1, the same letter_id as the
    // three planted audit rows.
    next_letter_id = "";  // the mail takes letter number 1
    // The press falls within these three seconds.
    for (int s = 0; s < 3; ++s)
      testdb::exec(
          "INSERT INTO gm.charac (letter_id, gm_name, yj_zhangh, yj_name, tiem) "
          "VALUES ('1', ?, '10', ?, ?)",
          {gbk("张三"), utf8(box(console::kMailTitleBox).text()), local_time_in(s)});
    proxy.at_next_commit(At::CutBefore);
    PromptCatcher prompts;
    send();
    EXPECT_EQ(next_letter_id, "1");
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNotSent});
    // The lookup must not take the planted rows for this mail: the answer is not sent, and only
    // those three audit rows remain.
    EXPECT_EQ(counts(), (std::vector<long long>{0, 0, 3}));
  }
}

// The failure log says why a mail was refused, but never holds a value the mail carried, though the
// server's message quotes it.
TEST_F(MailTest, TheLogNamesARefusalWithoutTheValuesTyped) {
  // The title column is turned into an integer one, so the postal insert fails with error 1366,
  // whose message quotes the typed title.
  FailureLogged logged;
  ready();
  testdb::exec("ALTER TABLE taiwan_cain_2nd.postal MODIFY send_charac_name INT NOT NULL DEFAULT 0");
  box(console::kMailTitleBox).set_text(gbk("秘密标题 it's mine"));
  PromptCatcher prompts;
  send();
  // The column is restored before the checks, so a failed expectation leaves the schema as the
  // other tests need it.
  testdb::exec(
      "ALTER TABLE taiwan_cain_2nd.postal MODIFY send_charac_name VARCHAR(128) NOT NULL DEFAULT "
      "''");
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNotSent});
  const std::string log = failure_log();
  // The logged message keeps the error number and its wording, but the quoted value is replaced by
  // an ellipsis.
  EXPECT_NE(log.find("on_send_mail_clicked: [1366] Incorrect integer value: '\u2026' for column "),
            std::string::npos)
      << log;
  for (const char* typed : {"秘密", "mine", "it's"})
    EXPECT_EQ(log.find(typed), std::string::npos) << typed;
}

// A connection whose account is gone: once the server drops it, it cannot be opened again.
void lose_the_connection() {
  // Dropping any left-over user first keeps CREATE USER from failing when an earlier run did not
  // finish.
  testdb::exec("DROP USER IF EXISTS 'gmtool_gone'@'127.0.0.1'");
  testdb::exec("CREATE USER 'gmtool_gone'@'127.0.0.1' IDENTIFIED BY 'gone-Pass-1'");
  testdb::exec("GRANT SELECT, INSERT, UPDATE ON *.* TO 'gmtool_gone'@'127.0.0.1'");
  db::ConnectParams gone = testdb::login_params();
  gone.user = "gmtool_gone";
  gone.password = "gone-Pass-1";
  set_shared_state(
      {.admin = Admin{.shuxing = "1", .jinbi = "1", .Ddian = "1"}, .connection = gone});
  // The console now holds a live connection as this user; its id is read so it can be killed.
  ASSERT_NE(db_connection, nullptr);
  std::string id;
  db_connection->query("SELECT CONNECTION_ID() AS id").read("id", id);
  // The user is dropped before the connection is killed, so any attempt to connect again fails.
  testdb::exec("DROP USER 'gmtool_gone'@'127.0.0.1'");
  testdb::exec("KILL CONNECTION " + id);
}

TEST_F(MailTest, ALostConnectionSendsNothingAndSaysSo) {
  ready();
  lose_the_connection();
  PromptCatcher prompts;
  send();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNotSent});
  // The number is still drawn by the rule even though nothing could be written.
  EXPECT_EQ(next_letter_id, "1") << "the number still follows its rule";
  EXPECT_EQ(counts(), (std::vector<long long>{0, 0, 0}));
}

// Several consoles send at once, each on its own connection and thread, each doing what the send
// button does: every mail has a letter number of its own, and its three rows.
TEST(MailConcurrency, ConsolesSendingAtOnceNeverShareALetterNumber) {
  testdb::reset();
  constexpr int kConsoles = 4;
  constexpr int kMails = 40;
  std::atomic<int> failed{0};
  std::vector<std::thread> consoles;
  std::vector<std::vector<std::string>> drawn(kConsoles);
  for (int c = 0; c < kConsoles; ++c) {
    consoles.emplace_back([c, &failed, &drawn] {
      auto session = db::Session::connect(testdb::login_params());
      // A console that cannot connect counts all of its mails as failed, so failed stays 0 only if
      // all four connected.
      if (!session) {
        failed += kMails;
        return;
      }
      // post_item_mail reads and updates this number on every call, as the press does with
      // next_letter_id.
      std::string letter_id;  // each console's own next_letter_id
      console::ItemMail mail;
      mail.stamp = "2024-5-9 8:3:7";
      mail.title_utf8 = mail.text_utf8 = "t";
      // A distinct receiver per console lets the cross-check below tie each row to the console
      // that wrote it.
      mail.charac_no = std::to_string(100 + c);
      mail.option = mail.bonus = mail.forging = mail.strengthening = mail.gold = "0";
      mail.code = "27098";
      mail.quantity = "1";
      mail.admin_name_gbk = "admin" + std::to_string(c);
      for (int i = 0; i < kMails; ++i) {
        if (console::post_item_mail(session.get(), mail, letter_id) != console::MailOutcome::Sent)
          ++failed;
        drawn[c].push_back(letter_id);
      }
    });
  }
  for (std::thread& t : consoles) t.join();
  EXPECT_EQ(failed, 0);
  std::set<std::string> all;
  for (const auto& numbers : drawn) all.insert(numbers.begin(), numbers.end());
  // 160 distinct values mean no number was drawn twice, neither across consoles nor within one.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kConsoles * kMails)) << "each number drawn once";
  // 160 rows with 160 distinct ids, running from 1 to 160, leave no gap in the numbers.
  EXPECT_EQ(testdb::rows("SELECT COUNT(*), COUNT(DISTINCT letter_id), MIN(letter_id), "
                         "MAX(letter_id) FROM taiwan_cain_2nd.postal"),
            (Rows{{"160", "160", "1", "160"}}));
  // Every postal row has exactly its letter row and its audit row, to the same character.
  EXPECT_EQ(
      testdb::rows("SELECT COUNT(*) FROM taiwan_cain_2nd.postal p "
                   "WHERE (SELECT COUNT(*) FROM taiwan_cain_2nd.letter l WHERE l.letter_id = "
                   "p.letter_id AND l.charac_no = p.receive_charac_no) = 1 "
                   "AND (SELECT COUNT(*) FROM gm.charac a WHERE a.letter_id = p.letter_id AND "
                   "a.yj_zhangh = p.receive_charac_no) = 1"),
      (Rows{{"160"}}));
  // No letter or audit row exists beyond the ones that match a postal row.
  EXPECT_EQ(testdb::rows("SELECT (SELECT COUNT(*) FROM taiwan_cain_2nd.letter), "
                         "(SELECT COUNT(*) FROM gm.charac)"),
            (Rows{{"160", "160"}}));
}

// ---- mail clearing

class ClearMailTest : public MailTest {
 protected:
  // Writes a postal row and its letter row with the same letter_id, with the postal row's
  // delete_flag as given.
  static void postal(int receiver, int letter_id, int delete_flag) {
    testdb::exec(
        "INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, letter_id, "
        "delete_flag) VALUES ('2024-1-1 0:0:0', ?, ?, ?)",
        {std::to_string(receiver), std::to_string(letter_id), std::to_string(delete_flag)});
    testdb::exec(
        "INSERT INTO taiwan_cain_2nd.letter (letter_id, charac_no, reg_date, stat) "
        "VALUES (?, ?, '2024-1-1 0:0:0', 1)",
        {std::to_string(letter_id), std::to_string(receiver)});
  }
  static Rows flags() {
    return testdb::rows(
        "SELECT receive_charac_no, letter_id, delete_flag "
        "FROM taiwan_cain_2nd.postal ORDER BY letter_id");
  }
  static Rows letters() {
    return testdb::rows(
        "SELECT letter_id, charac_no, stat FROM taiwan_cain_2nd.letter "
        "ORDER BY letter_id");
  }
};

// Clearing sets delete_flag to 1 on character 10's rows 1, 2 and 5, including one already set. It
// leaves receivers 11 and 0 alone. A second press gives the same rows and the same success prompt.
// Letter rows are untouched, no audit row is written, and the selection stays on row 1.
TEST_F(ClearMailTest, MarksEveryMailOfTheSelectedCharacterAndNothingElse) {
  postal(10, 1, 0);
  postal(10, 2, 1);
  postal(11, 3, 0);
  postal(0, 4, 0);
  postal(10, 5, 0);
  const Rows letters_before = letters();
  select_character(1);
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    PromptCatcher prompts;
    clear();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|个人邮件删除成功！"});
    EXPECT_EQ(flags(), (Rows{{"10", "1", "1"},
                             {"10", "2", "1"},
                             {"11", "3", "0"},
                             {"0", "4", "0"},
                             {"10", "5", "1"}}));
  }
  EXPECT_EQ(letters(), letters_before);
  EXPECT_EQ(count("gm.charac"), 0) << "no audit row";
  EXPECT_EQ(players().current_row(), 1);
}

// Clearing a character with no rows still reports success and touches the other character's row.
TEST_F(ClearMailTest, ACharacterWithoutMailIsClearedToo) {
  postal(11, 3, 0);
  select_character(1);
  PromptCatcher prompts;
  clear();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|个人邮件删除成功！"});
  EXPECT_EQ(flags(), (Rows{{"11", "3", "0"}}));
}

TEST_F(ClearMailTest, NoCharacterNumberNoClearing) {
  postal(0, 4, 0);
  postal(10, 5, 0);
  // An empty character number must not clear the postal row whose receiver is 0.
  for (int row : {0, 2}) {  // nothing selected; an online account without a character
    SCOPED_TRACE(row);
    if (row)
      select_character(row);
    else
      players().select_row(0);
    PromptCatcher prompts;
    clear();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kChoose});
    EXPECT_EQ(flags(), (Rows{{"0", "4", "0"}, {"10", "5", "0"}}));
  }
}

TEST_F(ClearMailTest, ARefusedStatementOrALostConnectionSaysItFailed) {
  postal(10, 5, 0);
  select_character(1);
  {
    // With the column renamed, the UPDATE is refused, and the failure prompt must follow.
    testdb::exec("ALTER TABLE taiwan_cain_2nd.postal RENAME COLUMN delete_flag TO deleted");
    PromptCatcher prompts;
    clear();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|个人邮件删除失败！"});
    testdb::exec("ALTER TABLE taiwan_cain_2nd.postal RENAME COLUMN deleted TO delete_flag");
  }
  // After the connection is lost, clearing fails the same way and leaves the flag at 0.
  lose_the_connection();
  PromptCatcher prompts;
  clear();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|个人邮件删除失败！"});
  EXPECT_EQ(flags(), (Rows{{"10", "5", "0"}}));
}

}  // namespace
