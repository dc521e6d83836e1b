// What the console's tests share: a console opened by a signed-in administrator, the game rows a
// case needs, selections made with the mouse and the keyboard, and the connection taken away as
// the server or the network would.
#pragma once
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/state.h"
#include "app_fixture.h"
#include "console/console.h"
#include "test_db.h"

namespace apptest {

class ConsoleAppTest : public DatabaseAppTest {
 protected:
  // The administrator who signed in: no rights unless a fixture grants them.
  explicit ConsoleAppTest(Admin admin = {}) : admin_(std::move(admin)) {}
  void SetUp() override {
    DatabaseAppTest::SetUp();
    login->hide();
    set_shared_state(signed_in(admin_));
    ASSERT_NE(db_connection, nullptr);
  }
  void TearDown() override {
    wait_for_title_animation();  // the animation thread must not outlive the test's windows by much
    ui::set_load_observer(nullptr);
    AppTest::TearDown();
  }

  console::Window& open_console() {
    console::Window* console = ui::load<ui::WindowId::Console>();
    EXPECT_NE(console, nullptr);
    return *console;
  }

  // ---- game rows
  static void account(int uid, const std::string& name_gbk, const std::string& qq = "") {
    testdb::exec("INSERT INTO d_taiwan.accounts (UID, accountname, qq) VALUES (?, ?, ?)",
                 {std::to_string(uid), name_gbk, qq});
  }
  static void online(int m_id, const std::string& status = "1") {
    testdb::exec("INSERT INTO taiwan_login.login_account_3 (m_id, login_status) VALUES (?, ?)",
                 {std::to_string(m_id), status});
  }
  // delete_flag: "0", "1" or "" for NULL.
  static void character(int no, int m_id, const std::string& name_utf8, int lev = 1,
                        const std::string& delete_flag = "0") {
    testdb::exec(
        "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev, delete_flag) "
        "VALUES (?, ?, ?, ?, NULLIF(?, ''))",
        {std::to_string(no), std::to_string(m_id), name_utf8, std::to_string(lev), delete_flag});
  }
  static void character_of_job(int no, int m_id, const std::string& name_utf8,
                               const std::string& job = "0", const std::string& grow_type = "0") {
    testdb::exec(
        "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev, job, grow_type) "
        "VALUES (?, ?, ?, 1, ?, ?)",
        {std::to_string(no), std::to_string(m_id), name_utf8, job, grow_type});
  }
  static void gold(int charac_no, const std::string& money) {
    testdb::exec("INSERT INTO taiwan_cain_2nd.inventory (charac_no, money) VALUES (?, ?)",
                 {std::to_string(charac_no), money});
  }
  static void cera(int account, const std::string& value) {
    testdb::exec("INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (?, ?)",
                 {std::to_string(account), value});
  }
  static std::string stored_cera(int account) {
    const auto rows = testdb::rows("SELECT cera FROM taiwan_billing.cash_cera WHERE account = ?",
                                   {std::to_string(account)});
    return rows.empty() ? "<no row>" : rows[0][0];
  }

  // ---- the player list
  static ui::ListBox& list(console::Window& console) { return console[console::kPlayerList]; }
  static QTableWidget* table(console::Window& console) {
    return static_cast<QTableWidget*>(list(console).widget());
  }
  // The first row whose account cell (2) holds |name|; 0 when none does.
  static int row_of(console::Window& console, const std::string& name_gbk) {
    for (int r = 1; r <= list(console).row_count(); ++r)
      if (list(console).cell(r, 2) == name_gbk) return r;
    return 0;
  }
  // A click on the row's second cell, as a person selects it.
  static void click_row(console::Window& console, int row) {
    QTableWidget* t = table(console);
    const QPoint at = t->visualRect(t->model()->index(row - 1, 1)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
  }
  static void key(console::Window& console, Qt::Key k) {
    table(console)->setFocus();
    QTest::keyClick(table(console), k);
  }
  // Selects a row without raising the selection handler: the list showing a row selected that the
  // details never followed.
  static void select_quietly(console::Window& console, int row) {
    QTableWidget* t = table(console);
    const QSignalBlocker block(t->selectionModel());
    t->selectRow(row - 1);
  }
  static void search(console::Window& console, const std::string& text_utf8) {
    console[console::kSearchBox].set_text(gbk(text_utf8));
    click(console, console::kFindPlayerButton);
  }

  // The six value labels in UTF-8: UID, QQ, cera, gold, job, state.
  static std::vector<std::string> details(console::Window& console) {
    std::vector<std::string> out;
    for (const auto name : {console::kUid, console::kQq, console::kCera, console::kGold,
                            console::kJob, console::kLoginState})
      out.push_back(utf8(console[name].text()));
    return out;
  }

  // ---- the connection taken away
  static std::string connection_id() {
    std::string id;
    database()->query("SELECT CONNECTION_ID() AS id").read("id", id);  // opened again if gone
    return id;
  }
  // Kills the console's connection on the server and waits until the server has let it go.
  static void kill_console_connection() {
    const std::string id = connection_id();
    ASSERT_FALSE(id.empty());
    testdb::exec("KILL CONNECTION " + id);
    const bool let_go = QTest::qWaitFor(
        [&] {
          return testdb::rows("SELECT id FROM information_schema.processlist WHERE id = ?", {id})
              .empty();
        },
        2000);
    ASSERT_TRUE(let_go) << "the server kept the connection";
  }
  // While it lives, the console's account cannot open a new connection.
  class LoginLocked {
   public:
    LoginLocked() { set("LOCK"); }
    ~LoginLocked() { set("UNLOCK"); }
    LoginLocked(const LoginLocked&) = delete;
    LoginLocked& operator=(const LoginLocked&) = delete;

   private:
    static void set(const char* how) {
      const std::string user = testdb::login_params().user;
      for (const char* host : {"127.0.0.1", "localhost"})
        testdb::exec("ALTER USER '" + user + "'@'" + host + "' ACCOUNT " + how);
    }
  };

 private:
  Admin admin_;
};

// The details and cera tests: an administrator with the cera right.
class CharacterTest : public ConsoleAppTest {
 protected:
  CharacterTest() : ConsoleAppTest({.Ddian = "1"}) {}
};

}  // namespace apptest
