// The item-code catalogue of the console: the load (which rows, failures, and what may happen in
// the middle of it), the search by item name, and the copy of a selected code into the mail panel.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "app/failures.h"
#include "app/state.h"
#include "app/texts.h"
#include "app_fixture.h"
#include "console_fixture.h"
#include "console/console.h"
#include "test_db.h"

using namespace apptest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class CatalogueTest : public ConsoleAppTest {
 protected:
  void SetUp() override {
    ConsoleAppTest::SetUp();
    // Someone is online, so that the console opens without the empty-server prompt.
    account(1, "alice");
    online(1);
  }

  // kyong: "" for NULL.
  static void item(const std::string& code, const std::string& name_gbk,
                   const std::string& kyong = "1") {
    testdb::exec(
        "INSERT INTO gm.daima_biao (daima, daima_name, kyong) VALUES (?, ?, NULLIF(?, ''))",
        {code, name_gbk, kyong});
  }
  // Items 1..n named "物品<i>" with code 10000 + i, one statement.
  static void items(int n) {
    testdb::exec(
        "INSERT INTO gm.daima_biao (daima, daima_name, kyong) "
        "SELECT 10000 + seq, CONCAT(?, seq), 1 FROM gm.seq_1_to_1000000 WHERE seq <= ? "
        "ORDER BY seq",
        {gbk("物品"), std::to_string(n)});
  }

  static ui::ListBox& codes(console::Window& console) { return console[console::kCatalogue]; }
  // The catalogue as UTF-8 rows of two cells.
  static Rows catalogue(console::Window& console) {
    Rows rows;
    for (int r = 1; r <= codes(console).row_count(); ++r)
      rows.push_back({codes(console).cell(r, 1), utf8(codes(console).cell(r, 2))});
    return rows;
  }
  // Presses "查找" with |text_gbk| in the search box.
  static void find(console::Window& console, const std::string& text_gbk) {
    console[console::kItemSearchBox].set_text(text_gbk);
    click(console, console::kFindItemButton);
  }
};

const std::string kNotFound = "提示：|未查找到此物品";

TEST_F(CatalogueTest, LoadsTheOfferedItemsInTheServersOrder) {
  // Cells may be NULL in an owner's table.
  testdb::exec(
      "ALTER TABLE gm.daima_biao MODIFY daima INT UNSIGNED NULL, "
      "MODIFY daima_name VARCHAR(64) NULL");
  item("300", gbk("炽天使之剑"));
  item("100", gbk("不提供"), "0");
  item("200", gbk("未设定"), "");
  item("400", gbk("二号"), "2");
  testdb::exec("INSERT INTO gm.daima_biao (daima, daima_name, kyong) VALUES (NULL, ?, 1)",
               {gbk("无代码")});
  testdb::exec("INSERT INTO gm.daima_biao (daima, daima_name, kyong) VALUES (500, NULL, 1)");
  item("600", gbk("龙王头肩"));
  PromptCatcher prompts;
  console::Window& console = open_console();
  EXPECT_TRUE(prompts.seen().empty());
  EXPECT_EQ(catalogue(console),
            (Rows{{"300", "炽天使之剑"}, {"", "无代码"}, {"500", ""}, {"600", "龙王头肩"}}));
  EXPECT_EQ(codes(console).current_row(), 0);
}

TEST_F(CatalogueTest, AnEmptyCatalogueIsSilentAndAFailedOneSaysSoOnce) {
  {
    PromptCatcher prompts;
    console::Window& console = open_console();
    EXPECT_TRUE(prompts.seen().empty());
    EXPECT_EQ(codes(console).row_count(), 0);
    find(console, gbk("剑"));
    EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNotFound});
    console.destroy();
  }
  // A refused statement: the table is missing.
  testdb::exec("DROP TABLE gm.daima_biao");
  PromptCatcher prompts;
  console::Window& console = open_console();
  EXPECT_EQ(prompts.texts_utf8(),
            std::vector<std::string>{std::string("提示：|") + texts::kReadFailed.utf8});
  EXPECT_EQ(codes(console).row_count(), 0);
}

TEST_F(CatalogueTest, AConnectionThatIsGoneSaysSoOnce) {
  // A connection of an account that no longer exists cannot be opened again once it is dropped.
  testdb::exec("DROP USER IF EXISTS 'gmtool_gone'@'127.0.0.1'");
  testdb::exec("CREATE USER 'gmtool_gone'@'127.0.0.1' IDENTIFIED BY 'gone-Pass-1'");
  testdb::exec("GRANT SELECT ON gm.* TO 'gmtool_gone'@'127.0.0.1'");
  db::ConnectParams gone = testdb::login_params();
  gone.user = "gmtool_gone";
  gone.password = "gone-Pass-1";
  set_shared_state({.admin = Admin{}, .connection = gone});
  ASSERT_NE(db_connection, nullptr);
  std::string id;
  db_connection->query("SELECT CONNECTION_ID() AS id").read("id", id);
  testdb::exec("DROP USER 'gmtool_gone'@'127.0.0.1'");
  testdb::exec("KILL CONNECTION " + id);
  items(3);
  PromptCatcher prompts;
  console::Window& console = open_console();
  const std::string failed = std::string("提示：|") + texts::kReadFailed.utf8;
  // The online list before it says so for itself; the catalogue adds one prompt of its own.
  const std::vector<std::string> seen = prompts.texts_utf8();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), failed), 2);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(codes(console).row_count(), 0);
}

TEST_F(CatalogueTest, SelectingARowCopiesItsCodeAndQuantityOne) {
  item("27098", gbk("炽天使之剑"));
  item("3037", gbk("无影剑"));
  PromptCatcher prompts;
  console::Window& console = open_console();
  ASSERT_EQ(console[console::kItemCodeBox].input_mode(), ui::InputMode::ReadOnly);
  console[console::kQuantityBox].set_text("99");
  codes(console).select_row(2);
  EXPECT_EQ(console[console::kItemCodeBox].text(), "3037") << "also into a read-only box";
  EXPECT_EQ(console[console::kQuantityBox].text(), "1");
  console[console::kQuantityBox].set_text("5");
  // A click on a row, as the administrator makes it.
  QTableWidget* table = static_cast<QTableWidget*>(codes(console).widget());
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualRect(table->model()->index(0, 1)).center());
  EXPECT_EQ(codes(console).current_row(), 1);
  EXPECT_EQ(console[console::kItemCodeBox].text(), "27098");
  EXPECT_EQ(console[console::kQuantityBox].text(), "1");
  // With no row selected the column's title is what cell 1 holds.
  codes(console).select_row(0);
  on_item_code_selected();
  EXPECT_EQ(utf8(console[console::kItemCodeBox].text()), "代码");
  EXPECT_TRUE(prompts.seen().empty());
}

TEST_F(CatalogueTest, SearchGoesForwardFromTheRowAfterTheCurrentOne) {
  const char* names[] = {"短剑", "太刀巨剑", "巨剑", "护腿", "", "ABC头肩", "１号药剂", "之剑"};
  int code = 1;
  for (const char* name : names) item(std::to_string(code++), gbk(name));
  PromptCatcher prompts;
  console::Window& console = open_console();
  ui::ListBox& list = codes(console);
  struct Case {
    const char* label;
    int current;       // the row selected before the press (0: none)
    std::string text;  // GBK
    int found;         // the row selected after it (0: nothing found, the row stays)
  };
  const Case cases[] = {
      {"nothing selected: the search starts at row 1", 0, gbk("剑"), 1},
      {"from the row after the current one", 1, gbk("剑"), 2},
      {"a match only before the current row: no wrap-around", 3, gbk("短剑"), 0},
      {"row 3 selected, matches in rows 2 and 3 only", 3, gbk("巨剑"), 0},
      {"the last match", 7, gbk("之剑"), 8},
      {"after the last row", 8, gbk("剑"), 0},
      {"an empty text: the next name that is not empty", 4, "", 6},
      {"an empty text from the last row", 8, "", 0},
      {"letter case counts", 0, "abc", 0},
      {"the same case", 0, "ABC", 6},
      {"a half-width digit does not find its full-width form", 0, "1", 0},
      {"the full-width form", 0, gbk("１"), 7},
      {"blanks are text", 0, " ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    list.select_row(c.current);
    prompts.clear();
    find(console, c.text);
    EXPECT_EQ(list.current_row(), c.found ? c.found : c.current);
    EXPECT_EQ(prompts.texts_utf8(),
              c.found ? std::vector<std::string>{} : std::vector<std::string>{kNotFound});
  }
  // Repeated presses visit the matches from top to bottom, then find nothing more.
  list.select_row(0);
  std::vector<int> visited;
  prompts.clear();
  for (int press = 0; press < 6; ++press) {
    find(console, gbk("剑"));
    visited.push_back(list.current_row());
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 8, 8, 8}));
  EXPECT_EQ(prompts.texts_utf8(), (std::vector<std::string>{kNotFound, kNotFound}));
}

TEST_F(CatalogueTest, AMatchStartsOnlyOnAWholeCharacter) {
  // 丄 is 81 41: its second byte is the letter A. 剑之 is BD A3 D6 AE: A3 D6 in the middle is Ｖ.
  // 物品 is CE EF C6 B7: EF C6 in the middle is 锲.
  item("1", gbk("丄B"));
  item("2", gbk("剑之"));
  item("3", gbk("物品"));
  item("4", "xAB");
  item("5", gbk("全角Ｖ"));
  item("6", gbk("锲子"));
  PromptCatcher prompts;
  console::Window& console = open_console();
  struct Case {
    std::string text;
    int found;
  };
  const Case cases[] = {
      {"AB", 4}, {"A", 4}, {"B", 1}, {gbk("Ｖ"), 5}, {gbk("锲"), 6}, {gbk("之"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    codes(console).select_row(0);
    find(console, c.text);
    EXPECT_EQ(codes(console).current_row(), c.found);
  }
  EXPECT_TRUE(prompts.seen().empty());
}

TEST_F(CatalogueTest, AHitIsSelectedScrolledToTheTopAndFocused) {
  items(200);
  item("77777", gbk("炽天使之剑"));
  testdb::exec("UPDATE gm.daima_biao SET daima_name = ? WHERE daima = 10040", {gbk("龙王之剑")});
  PromptCatcher prompts;
  console::Window& console = open_console();
  ui::ListBox& list = codes(console);
  console[console::kQuantityBox].set_text("9");
  console[console::kSearchBox].widget()->setFocus();
  find(console, gbk("之剑"));
  EXPECT_EQ(list.current_row(), 40);
  EXPECT_EQ(list.top_visible_row(), 40);
  EXPECT_TRUE(list.has_focus());
  EXPECT_EQ(console[console::kItemCodeBox].text(), "10040")
      << "the selection itself copies the code";
  EXPECT_EQ(console[console::kQuantityBox].text(), "1");
  // The last row scrolls as far as the list can.
  find(console, gbk("之剑"));
  EXPECT_EQ(list.current_row(), 201);
  const QScrollBar* rows = static_cast<QTableWidget*>(list.widget())->verticalScrollBar();
  EXPECT_EQ(rows->value(), rows->maximum());
  EXPECT_GT(list.top_visible_row(), 180);
  EXPECT_TRUE(prompts.seen().empty());
}

// ---- what runs in the middle of the load

// Runs |action| once, from the pending events of the load, when the list holds |rows| rows.
class DuringTheLoad {
 public:
  DuringTheLoad(int rows, std::function<void(console::Window&)> action)
      : rows_(rows), action_(std::move(action)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      console::Window* console = ui::find<ui::WindowId::Console>();
      if (!console || (*console)[console::kCatalogue].row_count() < rows_) return;
      timer_.stop();
      ran_ = true;
      action_(*console);
    });
    timer_.start();
  }
  bool ran() const { return ran_; }

 private:
  int rows_;
  std::function<void(console::Window&)> action_;
  QTimer timer_;
  bool ran_ = false;
};

TEST_F(CatalogueTest, HandlersRunInTheMiddleOfTheLoadSeeTheRowsSoFar) {
  items(400);
  PromptCatcher prompts;
  int rows_seen = 0;
  std::string code_seen;
  DuringTheLoad search(50, [&](console::Window& console) {
    rows_seen = codes(console).row_count();
    find(console, gbk("物品3"));
    code_seen = console[console::kItemCodeBox].text();
    find(console, gbk("物品399"));
    // Another load started here does nothing: the catalogue is loaded once.
    load_item_codes();
  });
  console::Window& console = open_console();
  ASSERT_TRUE(search.ran());
  EXPECT_GE(rows_seen, 50);
  EXPECT_LT(rows_seen, 400);
  EXPECT_EQ(code_seen, "10003");
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{kNotFound})
      << "row 399 was not loaded yet";
  EXPECT_EQ(codes(console).row_count(), 400);
  EXPECT_EQ(codes(console).cell(400, 1), "10400");
  EXPECT_EQ(codes(console).current_row(), 3) << "the load keeps the selection";
}

TEST_F(CatalogueTest, MinimisedOrDestroyedInTheMiddleOfTheLoad) {
  items(300);
  {
    PromptCatcher prompts;
    DuringTheLoad minimise(
        20, [](console::Window& console) { click(console, console::kMinimiseButton); });
    console::Window& console = open_console();
    ASSERT_TRUE(minimise.ran());
    EXPECT_TRUE(console.minimised());
    EXPECT_EQ(codes(console).row_count(), 300);
    console.destroy();
    ui::do_events();
  }
  PromptCatcher prompts;
  int rows_then = 0;
  console::Window* destroyed = nullptr;
  DuringTheLoad destroy(20, [&](console::Window& console) {
    rows_then = codes(console).row_count();
    destroyed = &console;
    console.destroy();
  });
  EXPECT_EQ(ui::load(ui::WindowId::Console), nullptr);
  ASSERT_TRUE(destroy.ran());
  EXPECT_EQ(ui::find(ui::WindowId::Console), nullptr);
  EXPECT_GE(rows_then, 20);
  EXPECT_EQ(codes(*destroyed).row_count(), rows_then) << "the load stopped with its window";
  ui::do_events();  // the widgets go now; nothing may touch them after
}

// The close button in the middle of the load ends the program (in a child process).
void close_during_the_load() {
  PromptCatcher prompts;
  ui::set_exit_hook([] {
    std::fprintf(stderr, "ENDED\n");
    release_globals();
  });
  DuringTheLoad close(30, [](console::Window& console) { click(console, console::kCloseButton); });
  ui::load(ui::WindowId::Console);
  std::fprintf(stderr, "LOAD RETURNED\n");
  std::exit(7);
}

TEST_F(CatalogueTest, TheCloseButtonInTheMiddleOfTheLoadEndsTheProgram) {
  items(300);
  EXPECT_EXIT(close_during_the_load(), ::testing::ExitedWithCode(0), "ENDED");
}

}  // namespace
