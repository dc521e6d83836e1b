// The online list and the player search against a real MariaDB: the list equals what the
// per-account lookups give, the statements do not grow with the data, and a database that fails
// is told as such, also when it fails in the middle of a refresh.
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <future>
#include <thread>

#include "app/failures.h"
#include "app/state.h"
#include "app/texts.h"
#include "app_fixture.h"
#include "console_fixture.h"
#include "console/console.h"
#include "test_db.h"
#include "text/gbk.h"
#include "text/numbers.h"

using namespace apptest;

namespace {

const std::string kReadFailed = std::string("提示：|") + texts::kReadFailed.utf8;
const std::string kNobodyOnline = "提示：|服务器当前无在线玩家！";

// One row of the list: the four cells as GBK bytes, and the number the row carries.
struct ListRow {
  std::string name, account, charac_no, lev;
  long long number = 0;
  bool operator==(const ListRow&) const = default;
};

void PrintTo(const ListRow& r, std::ostream* os) {
  *os << "{" << utf8(r.name) << "|" << utf8(r.account) << "|" << r.charac_no << "|" << r.lev << "|"
      << r.number << "}";
}

// The list as the per-account lookups fill it: the online accounts, then for each its account
// name and its characters that are not deleted, each taken from the first row the server returns.
std::vector<ListRow> per_account_rows(db::Session& session) {
  std::vector<ListRow> rows;
  db::Result online =
      session.query("SELECT m_id FROM taiwan_login.login_account_3 WHERE login_status = 1");
  EXPECT_TRUE(online.ok());
  for (std::size_t i = 0; i < online.row_count(); ++i, online.next()) {
    std::string m_id, account, charac_no, charac_name, lev;
    online.read("m_id", m_id);
    const db::Result name =
        session.query("SELECT accountname FROM d_taiwan.accounts WHERE UID = ?", {m_id});
    EXPECT_TRUE(name.ok());
    name.read("accountname", account);
    const db::Result first = session.query(
        "SELECT charac_no, charac_name, lev FROM taiwan_cain.charac_info "
        "WHERE m_id = ? AND delete_flag <> 1",
        {m_id});
    EXPECT_TRUE(first.ok());
    first.read("charac_no", charac_no);
    first.read("charac_name", charac_name);
    first.read("lev", lev);
    rows.push_back({text::utf8_to_gbk(charac_name), account, charac_no, lev,
                    static_cast<long long>(text::text_to_number(charac_no))});
  }
  return rows;
}

class PlayersTest : public ConsoleAppTest {
 protected:
  static std::vector<ListRow> list_rows(console::Window& console) {
    ui::ListBox& list = console[console::kPlayerList];
    std::vector<ListRow> rows;
    for (int r = 1; r <= list.row_count(); ++r)
      rows.push_back(
          {list.cell(r, 1), list.cell(r, 2), list.cell(r, 3), list.cell(r, 4), list.row_number(r)});
    return rows;
  }
  static std::string count_text(console::Window& console) {
    return console[console::kOnlineCount].text();
  }
  void search(console::Window& console, const std::string& text_utf8) {
    console[console::kSearchBox].set_text(gbk(text_utf8));
    click(console, console::kFindPlayerButton);
  }

  // |online| accounts 1..online online and |offline| more after them, each with an accounts row
  // and one live character numbered 100000 + its account.
  static void fill_accounts(int online, int offline = 0) {
    const std::string all = std::to_string(online + offline);
    testdb::exec(
        "INSERT INTO d_taiwan.accounts (UID, accountname) "
        "SELECT seq, CONCAT('acc', seq) FROM gm.seq_1_to_1000000 WHERE seq <= ?",
        {all});
    testdb::exec(
        "INSERT INTO taiwan_login.login_account_3 (m_id, login_status) "
        "SELECT seq, IF(seq <= ?, 1, 0) FROM gm.seq_1_to_1000000 WHERE seq <= ?",
        {std::to_string(online), all});
    testdb::exec(
        "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev) "
        "SELECT 100000 + seq, seq, CONCAT('c', seq), seq % 70 + 1 "
        "FROM gm.seq_1_to_1000000 WHERE seq <= ?",
        {all});
  }
};

// Prepared statements that the server prepared and ran for every client so far, read in one
// statement of the admin's, which counts as one run of its own.
struct Counters {
  long long prepared = -1, executed = -1;
};
Counters counters() {
  Counters c;
  for (const auto& row : testdb::rows("SHOW GLOBAL STATUS WHERE Variable_name IN "
                                      "('Com_stmt_prepare', 'Com_stmt_execute')"))
    (row[0] == "Com_stmt_prepare" ? c.prepared : c.executed) = std::stoll(row[1]);
  return c;
}

TEST_F(PlayersTest, OnlineListEqualsThePerAccountLookups) {
  // Every case a per-account lookup meets, placed at the start, at both sides of the largest
  // chunk's edge (4096 accounts) and at the end of a list of 4,500 online accounts.
  const int online = 4500;
  fill_accounts(online, 20);
  for (int base : {0, 4094, 4490}) {
    const auto id = [&](int k) { return std::to_string(base + k); };
    const auto no = [&](int k) { return std::to_string(200000 + base * 10 + k); };
    // Characters listed out of number order, with a deleted and a NULL-flagged one numbered lower
    // than the live ones, and flags that only look like deletion.
    testdb::exec("DELETE FROM taiwan_cain.charac_info WHERE m_id BETWEEN ? AND ?", {id(1), id(7)});
    for (const auto& [k, c, name, flag] :
         std::vector<std::tuple<int, int, std::string, std::string>>{
             {1, 30, "三号", "0"},
             {1, 10, "一号", "0"},
             {1, 20, "二号", "0"},
             {1, 5, "已删除", "1"},
             {1, 4, "空标记", ""},
             {2, 7, "删了", "1"},
             {2, 6, "也空", ""},  // only deleted and NULL-flagged characters
             {3, 9, "旗二", "2"},
             {3, 8, "旗负", "-1"},
             {4, 11, "\xF0\x9F\x98\x80笑", "0"},  // a name GBK cannot hold
             {5, 12, "bad\xFF\xFE", "0"},         // not UTF-8 at all
             {6, 13, "无账号", "0"},
         }) {
      testdb::exec(
          "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev, delete_flag) "
          "VALUES (?, ?, ?, ?, NULLIF(?, ''))",
          {no(c), id(k), name, std::to_string(c), flag});
    }
    // Account 6 has no name, 7 has no character, 8 an empty name, 9 a GBK name (and at the start
    // 4,294,967,295 as its character's number).
    testdb::exec("DELETE FROM d_taiwan.accounts WHERE UID = ?", {id(6)});
    testdb::exec("UPDATE d_taiwan.accounts SET accountname = '' WHERE UID = ?", {id(8)});
    testdb::exec("UPDATE d_taiwan.accounts SET accountname = ? WHERE UID = ?",
                 {gbk("李四"), id(9)});
    if (base == 0)
      testdb::exec("UPDATE taiwan_cain.charac_info SET charac_no = 4294967295 WHERE m_id = 9");
  }
  // Online rows written in a scrambled order, and one online account without anything else.
  testdb::exec("DELETE FROM taiwan_login.login_account_3 WHERE m_id IN (3, 4093, 4095)");
  for (const char* m_id : {"4095", "3", "4093"})
    testdb::exec("INSERT INTO taiwan_login.login_account_3 (m_id, login_status) VALUES (?, 1)",
                 {m_id});
  testdb::exec("INSERT INTO taiwan_login.login_account_3 (m_id, login_status) VALUES (900000, 1)");

  auto session = db::Session::connect(testdb::login_params());
  ASSERT_NE(session, nullptr);
  PromptCatcher prompts;
  console::Window& console = open_console();
  EXPECT_TRUE(prompts.seen().empty());

  // Lists of several lengths (accounts 1..shown and the extra one): two chunks, the largest
  // chunk's edge, a padding size's edge, a single account.
  for (int shown : {online, 4096, 4095, 16, 15, 0}) {
    SCOPED_TRACE(shown);
    testdb::exec(
        "UPDATE taiwan_login.login_account_3 SET login_status = IF(m_id <= ?, 1, 0) "
        "WHERE m_id < 900000",
        {std::to_string(shown)});
    click(console, console::kViewOnlineButton);
    const std::vector<ListRow> expected = per_account_rows(*session);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(shown) + 1);
    const std::vector<ListRow> got = list_rows(console);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "row " << i + 1;
    EXPECT_EQ(count_text(console), std::to_string(expected.size()));
    EXPECT_FALSE(console[console::kPlayerList].repaint_pending());
  }

  // The cases themselves, as they show.
  testdb::exec("UPDATE taiwan_login.login_account_3 SET login_status = 1");
  click(console, console::kViewOnlineButton);
  const std::vector<ListRow> rows = list_rows(console);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(online) + 20 + 1);
  const auto row_of = [&](int m_id) { return rows[static_cast<std::size_t>(m_id) - 1]; };
  EXPECT_EQ(row_of(1), (ListRow{gbk("一号"), "acc1", "200010", "10", 200010}));
  EXPECT_EQ(row_of(2), (ListRow{"", "acc2", "", "", 0}));
  EXPECT_EQ(row_of(3), (ListRow{gbk("旗负"), "acc3", "200008", "8", 200008}));
  EXPECT_EQ(row_of(4), (ListRow{"", "acc4", "200011", "11", 200011}));
  EXPECT_EQ(row_of(5), (ListRow{"", "acc5", "200012", "12", 200012}));
  EXPECT_EQ(row_of(6), (ListRow{gbk("无账号"), "", "200013", "13", 200013}));
  EXPECT_EQ(row_of(7), (ListRow{"", "acc7", "", "", 0}));
  EXPECT_EQ(row_of(8), (ListRow{"c8", "", "100008", "9", 100008}));
  EXPECT_EQ(row_of(9), (ListRow{"c9", gbk("李四"), "4294967295", "10", 4294967295LL}));
  EXPECT_EQ(row_of(4095), (ListRow{gbk("一号"), "acc4095", "240950", "10", 240950}));
  EXPECT_EQ(row_of(4096), (ListRow{"", "acc4096", "", "", 0}));
  EXPECT_EQ(row_of(4097), (ListRow{gbk("旗负"), "acc4097", "240948", "8", 240948}));
  EXPECT_EQ(rows.back(), (ListRow{"", "", "", "", 0}));
  EXPECT_EQ(count_text(console), std::to_string(rows.size()));
  EXPECT_TRUE(prompts.seen().empty());
}

// The search as its steps read one by one: the first live character whose name contains the
// text, else the first account of that name, then every live character of that account in the
// order the server returns them.
std::vector<ListRow> per_step_search(db::Session& session, const std::string& text_gbk) {
  std::string pattern = "%";
  for (char ch : text::gbk_to_utf8(text_gbk)) {
    if (ch == '!' || ch == '%' || ch == '_') pattern += '!';
    pattern += ch;
  }
  pattern += "%";
  std::string m_id, account;
  const db::Result matches = session.query(
      "SELECT m_id FROM taiwan_cain.charac_info "
      "WHERE charac_name LIKE ? ESCAPE '!' AND delete_flag <> 1",
      {pattern});
  EXPECT_TRUE(matches.ok());
  if (matches.read("m_id", m_id)) {
    session.query("SELECT accountname FROM d_taiwan.accounts WHERE UID = ?", {m_id})
        .read("accountname", account);
  } else {
    const db::Result uid =
        session.query("SELECT UID FROM d_taiwan.accounts WHERE accountname = ?", {text_gbk});
    EXPECT_TRUE(uid.ok());
    if (!uid.read("UID", m_id)) return {};
    account = text_gbk;
  }
  db::Result characters = session.query(
      "SELECT charac_no, charac_name, lev FROM taiwan_cain.charac_info "
      "WHERE m_id = ? AND delete_flag <> 1",
      {m_id});
  EXPECT_TRUE(characters.ok());
  std::vector<ListRow> rows;
  for (std::size_t i = 0; i < characters.row_count(); ++i, characters.next()) {
    std::string charac_no, charac_name, lev;
    characters.read("charac_no", charac_no);
    characters.read("charac_name", charac_name);
    characters.read("lev", lev);
    rows.push_back({text::utf8_to_gbk(charac_name), account, charac_no, lev,
                    static_cast<long long>(text::text_to_number(charac_no))});
  }
  return rows;
}

TEST_F(PlayersTest, SearchEqualsItsStepsReadOneByOne) {
  // UID, account name (UTF-8 here, stored as GBK); accounts 6 and 7 share a name, 8 differs from
  // 2 by a trailing blank only, 10 has characters but no account row.
  const std::vector<std::pair<int, std::string>> accounts = {
      {1, "alice"}, {2, "bob"}, {3, "王五"}, {7, "twin"}, {6, "twin"}, {8, "bob "}, {9, "无角色"}};
  for (const auto& [uid, name] : accounts)
    testdb::exec("INSERT INTO d_taiwan.accounts (UID, accountname) VALUES (?, ?)",
                 {std::to_string(uid), gbk(name)});
  // charac_no, m_id, name, delete_flag ("" for NULL); written out of number order.
  const std::vector<std::tuple<int, int, std::string, std::string>> characters = {
      {30, 1, "Dragon三", "0"}, {10, 1, "Knight", "0"},
      {20, 1, "Dragon一", "0"}, {5, 1, "Dragon删", "1"},
      {4, 1, "Dragon空", ""},   {15, 2, "Dragon二", "0"},
      {16, 2, "50%_off!", "2"}, {31, 3, "王五的", "1"},
      {70, 7, "双七", "0"},     {60, 6, "双六", "0"},
      {61, 6, "双六乙", "0"},   {80, 8, "尾空", "0"},
      {90, 10, "Orphan", "0"},  {91, 10, "\xF0\x9F\x98\x80", "0"},
  };
  for (const auto& [no, m_id, name, flag] : characters)
    testdb::exec(
        "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev, delete_flag) "
        "VALUES (?, ?, ?, ?, NULLIF(?, ''))",
        {std::to_string(no), std::to_string(m_id), name, std::to_string(no / 2), flag});
  auto session = db::Session::connect(testdb::login_params());
  ASSERT_NE(session, nullptr);
  PromptCatcher prompts;
  console::Window& console = open_console();
  prompts.clear();

  struct Case {
    const char* text;
    std::size_t rows;  // what the search lists, to show the case finds what it is meant to
  };
  const Case cases[] = {
      {"Dragon", 2},    // the lowest live match belongs to bob, not to alice's earlier rows
      {"Dragon一", 3},  // alice's three live characters by number
      {"Dragon删", 0},  // only a deleted match: taken as an account name, which none has
      {"Dragon空", 0},  // only a NULL-flagged match
      {"bob", 2},       // an account name: bob's characters, the typed text in cell 2
      {"bob ", 2},      // the server's equality ignores the blank: the lower UID
      {"twin", 2},      // two accounts of one name: the lower UID
      {"王五", 0},      // an account whose characters are all deleted
      {"无角色", 0},    // an account without characters
      {"双六", 2},      // a fragment of two names of one account
      {"Orphan", 2},    // a match whose account has no account row: cell 2 empty
      {"%", 2},        {"_off!", 2}, {"!", 2}, {"Knight", 3}, {"zzz", 0}, {" ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    search(console, c.text);
    const std::vector<ListRow> got = list_rows(console);
    EXPECT_EQ(got, per_step_search(*session, gbk(c.text)));
    EXPECT_EQ(got.size(), c.rows);
  }
  EXPECT_TRUE(prompts.seen().empty()) << "a search that finds nothing says nothing";
}

TEST_F(PlayersTest, StatementsDoNotGrowWithTheData) {
  fill_accounts(5000);
  // Account 1 gets 500 more characters, 2 of them named to be found.
  testdb::exec(
      "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev) "
      "SELECT 500000 + seq, 1, CONCAT('many', seq), 1 FROM gm.seq_1_to_1000000 WHERE seq <= 500");
  PromptCatcher prompts;
  console::Window& console = open_console();
  struct Case {
    int online;
    long long statements;  // a refresh: the list, then names and characters per chunk
  };
  const Case cases[] = {{1, 3}, {4096, 3}, {4097, 5}, {5000, 5}, {1, 3}};
  counters();  // its own statement prepared
  for (const Case& c : cases) {
    SCOPED_TRACE(c.online);
    testdb::exec("UPDATE taiwan_login.login_account_3 SET login_status = IF(m_id <= ?, 1, 0)",
                 {std::to_string(c.online)});
    click(console, console::kViewOnlineButton);  // prepares what this length needs
    const Counters before = counters();
    click(console, console::kViewOnlineButton);
    const Counters after = counters();
    EXPECT_EQ(after.executed - before.executed - 1, c.statements);
    EXPECT_EQ(after.prepared - before.prepared, 0) << "each statement is prepared once";
    EXPECT_EQ(count_text(console), std::to_string(c.online));
  }
  // A search is one statement, whatever the account holds.
  search(console, "c1");
  for (const char* text : {"c2", "many1", "acc1", "acc2", "nothing"}) {
    SCOPED_TRACE(text);
    const Counters before = counters();
    search(console, text);
    const Counters after = counters();
    EXPECT_EQ(after.executed - before.executed - 1, 1);
    EXPECT_EQ(after.prepared - before.prepared, 0);
  }
  search(console, "many49");
  EXPECT_EQ(list_rows(console).size(), 501u) << "every character of the account";
  EXPECT_TRUE(prompts.seen().empty());
}

// A table renamed away: the server refuses the statement that needs it.
class RenamedTable {
 public:
  explicit RenamedTable(std::string table) : table_(std::move(table)) {
    testdb::exec("RENAME TABLE " + table_ + " TO " + table_ + "_away");
  }
  ~RenamedTable() { testdb::exec("RENAME TABLE " + table_ + "_away TO " + table_); }

 private:
  std::string table_;
};

TEST_F(PlayersTest, ARefusedStatementIsToldAndNothingIsShownAsAFact) {
  fill_accounts(3);
  PromptCatcher prompts;
  console::Window& console = open_console();
  ASSERT_EQ(count_text(console), "3");
  for (const char* table :
       {"taiwan_login.login_account_3", "d_taiwan.accounts", "taiwan_cain.charac_info"}) {
    SCOPED_TRACE(table);
    prompts.clear();
    {
      RenamedTable gone(table);
      click(console, console::kViewOnlineButton);
      EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
      EXPECT_TRUE(list_rows(console).empty());
      EXPECT_EQ(count_text(console), "") << "neither 0 nor the last count";

      // A search that the server refuses says so too; the count stays as it is.
      console[console::kOnlineCount].set_text("3");
      prompts.clear();
      search(console, "acc2");
      if (std::string(table) == "taiwan_login.login_account_3") {
        EXPECT_TRUE(prompts.seen().empty()) << "the search does not read the online table";
        EXPECT_EQ(list_rows(console).size(), 1u);
      } else {
        EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
        EXPECT_TRUE(list_rows(console).empty());
      }
      EXPECT_EQ(count_text(console), "3");
    }
    // The same connection works again once the table is back.
    prompts.clear();
    click(console, console::kViewOnlineButton);
    EXPECT_TRUE(prompts.seen().empty());
    EXPECT_EQ(list_rows(console).size(), 3u);
    EXPECT_EQ(count_text(console), "3");
  }

  // Opening the console on a refused list: the prompt while the console is created, no count.
  wait_for_title_animation();
  console.destroy();
  prompts.clear();
  {
    RenamedTable gone("taiwan_cain.charac_info");
    console::Window& again = open_console();
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
    EXPECT_EQ(count_text(again), "");
  }
}

TEST_F(PlayersTest, NobodyOnlineOnlyWhenTheServerSaysSo) {
  fill_accounts(0, 3);
  PromptCatcher prompts;
  console::Window& console = open_console();
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNobodyOnline});
  EXPECT_EQ(count_text(console), "0");
  // Without any connection the same press is a failure, not an empty server.
  db_connection.reset();
  prompts.clear();
  click(console, console::kViewOnlineButton);
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
  EXPECT_EQ(count_text(console), "");
  prompts.clear();
  search(console, "acc1");
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
}

std::string connection_id_of(db::Session& session) {
  std::string id;
  session.query("SELECT CONNECTION_ID() AS id").read("id", id);
  return id;
}


TEST_F(PlayersTest, ALostConnectionIsToldAndTheNextPressOpensItAgain) {
  fill_accounts(3);
  PromptCatcher prompts;
  console::Window& console = open_console();
  ASSERT_EQ(count_text(console), "3");
  {
    // The server drops the connection and takes no new one: the console cannot read at all.
    LoginLocked locked;
    testdb::exec("KILL CONNECTION " + connection_id_of(*db_connection));
    prompts.clear();
    click(console, console::kViewOnlineButton);
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
    EXPECT_TRUE(list_rows(console).empty());
    EXPECT_EQ(count_text(console), "");
    prompts.clear();
    search(console, "acc2");
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
    EXPECT_TRUE(list_rows(console).empty());
  }
  // Once the server takes connections again, the next press opens one and works.
  prompts.clear();
  search(console, "acc2");
  EXPECT_TRUE(prompts.seen().empty());
  EXPECT_EQ(list_rows(console).size(), 1u);
  kill_console_connection();
  click(console, console::kViewOnlineButton);
  EXPECT_TRUE(prompts.seen().empty());
  EXPECT_EQ(count_text(console), "3");
}

// Waits until the console's connection stands in a statement that waits for |table|'s lock;
// its connection id, or "" after ten seconds.
// Runs on the killer's own thread, so it polls the server itself: Qt Test's waits run the GUI
// thread's events.
std::string wait_for_blocked_console(db::Session& watcher, const std::string& table) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const db::Result waiting = watcher.query(
        "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = ? "
        "AND STATE LIKE 'Waiting for table%' AND INFO LIKE ?",
        {testdb::login_params().user, "%" + table + "%"});
    std::string id;
    if (waiting.read("ID", id)) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

TEST_F(PlayersTest, AConnectionLostInTheMiddleOfALargeRefreshShowsNoPartOfTheList) {
  const int online = 5000;  // two chunks
  fill_accounts(online);
  PromptCatcher prompts;
  console::Window& console = open_console();
  ASSERT_EQ(count_text(console), std::to_string(online));
  prompts.clear();

  // The first chunk's characters are held back until the second chunk's names are held back
  // instead; the connection is killed there, after the list and the whole first chunk were read.
  auto characters_holder = testdb::admin();
  auto names_holder = testdb::admin();
  auto watcher = testdb::admin();
  ASSERT_TRUE(characters_holder && names_holder && watcher);
  ASSERT_TRUE(characters_holder->execute("LOCK TABLES taiwan_cain.charac_info WRITE"));
  std::string blocked_on_characters, blocked_on_names;
  std::thread killer([&] {
    blocked_on_characters = wait_for_blocked_console(*watcher, "taiwan_cain.charac_info");
    names_holder->execute("LOCK TABLES d_taiwan.accounts WRITE");
    characters_holder->execute("UNLOCK TABLES");
    blocked_on_names = wait_for_blocked_console(*watcher, "d_taiwan.accounts");
    if (!blocked_on_names.empty()) watcher->execute("KILL CONNECTION " + blocked_on_names);
    names_holder->execute("UNLOCK TABLES");
  });
  click(console, console::kViewOnlineButton);
  killer.join();
  ASSERT_FALSE(blocked_on_characters.empty()) << "the refresh never read the characters";
  ASSERT_FALSE(blocked_on_names.empty()) << "the refresh never reached the second chunk";

  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kReadFailed});
  EXPECT_TRUE(list_rows(console).empty()) << "no part of the list is shown";
  EXPECT_EQ(count_text(console), "");

  // The next press opens a new connection and shows the whole list.
  prompts.clear();
  click(console, console::kViewOnlineButton);
  EXPECT_TRUE(prompts.seen().empty());
  EXPECT_EQ(list_rows(console).size(), static_cast<std::size_t>(online));
  EXPECT_EQ(count_text(console), std::to_string(online));
}

}  // namespace
