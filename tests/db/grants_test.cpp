// The two accounts of the console hold exactly the rights of sql/grants.sql (scripts/db applies
// it): enough for what the console does, and refused, by the server's access check, everything that
// would let an applicant admit himself or let the console change an administrator's row.
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <string>
#include <vector>

#include "db/session.h"
#include "test_db.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fixture for both tests: every test starts from testdb::reset() and the same seeded rows, so each
// denied statement is tried against known data and the data can be compared afterwards.
class GrantsTest : public ::testing::Test {
 protected:
  // The order matters: reset first, then the rows. The later checks read these exact values back.
  void SetUp() override {
    testdb::reset();
    // Two administrator rows at opposite ends. 'boss' has every right column at '1' and macyanz
    // '0'. 'waiting' has them at '0' and macyanz '1'. These are the states the denied statements
    // try to change.
    testdb::exec(
        "INSERT INTO gm.gmtool (zhangh, mima, name, yxdl, shuxing, jinbi, Ddian, macyanz) VALUES "
        "('boss', 'boss-hash', 'Boss', '1', '1', '1', '1', '0'), "
        "('waiting', 'waiting-hash', 'Waiting', '0', '0', '0', '0', '1')");
    // Account 7 starts with 100 cera. The accepted "top up" adds 50, and the last check expects
    // 150.
    testdb::exec("INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (7, 100)");
    // One mail row for character 3 with letter 1. The denied gold change and mail deletion act on
    // it, and MAX(letter_id) has a row to read.
    testdb::exec(
        "INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, letter_id, gold) "
        "VALUES (NOW(), 3, 1, 5)");
  }
  // Reads the administrator rows through testdb rather than through the session under test. It
  // takes the credential and right columns, ordered by xuhao so the list compares in a stable
  // order.
  static Rows administrators() {
    return testdb::rows(
        "SELECT zhangh, mima, yxdl, shuxing, jinbi, Ddian, macyanz FROM gm.gmtool ORDER BY xuhao");
  }
  // The rows exactly as SetUp inserted them. They are built once in a function-local static and
  // returned by reference.
  static const Rows& administrators_as_set_up() {
    static const Rows rows = {{"boss", "boss-hash", "1", "1", "1", "1", "0"},
                              {"waiting", "waiting-hash", "0", "0", "0", "0", "1"}};
    return rows;
  }
};

// Only these four access-denied codes count as a refusal. A statement that fails for any other
// reason, such as a syntax error or an unknown column, fails the test instead of passing as
// denied.
bool denied(const db::Error& error) {
  return error.code == ER_TABLEACCESS_DENIED_ERROR || error.code == ER_COLUMNACCESS_DENIED_ERROR ||
         error.code == ER_DBACCESS_DENIED_ERROR || error.code == ER_SPECIFIC_ACCESS_DENIED_ERROR;
}

// One statement to try: a label for the trace, the SQL with ? placeholders, and one parameter
// string per placeholder.
struct Statement {
  const char* label;
  std::string sql;
  std::vector<std::string> params;
};

// Each statement must fail, with one of the access codes, and return no rows. Every statement is
// tried even after a failure, and SCOPED_TRACE names the one that broke.
void expect_denied(db::Session& session, const std::vector<Statement>& statements) {
  for (const Statement& s : statements) {
    SCOPED_TRACE(s.label);
    // The label set by SCOPED_TRACE at the start of this loop body appears on every failure below.
    const db::Result result = session.query(s.sql, s.params);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(denied(result.error())) << result.error().code << " " << result.error().message;
    EXPECT_TRUE(result.empty());
  }
}

// Checks only that the server ran each statement; rows are not inspected. A failure prints the
// server's code and message.
void expect_accepted(db::Session& session, const std::vector<Statement>& statements) {
  for (const Statement& s : statements) {
    SCOPED_TRACE(s.label);
    const db::Result result = session.query(s.sql, s.params);
    EXPECT_TRUE(result.ok()) << result.error().code << " " << result.error().message;
  }
}

// The registration account may insert only the application's own columns. Each right column,
// approval, reading, deleting and granting must be refused.
TEST_F(GrantsTest, TheRegistrationAccountFilesAPendingApplicationAndNothingElse) {
  // The session is opened with testdb::register_params(), which are the registration account's
  // credentials.
  auto reg = db::Session::connect(testdb::register_params());
  ASSERT_NE(reg, nullptr);
  expect_denied(
      *reg,
      {
          {"approve itself in its application",
           "INSERT INTO gmtool (zhangh, mima, yxdl) VALUES (?, ?, ?)",
           {"self", "h", "1"}},
          {"grant itself the item right",
           "INSERT INTO gmtool (zhangh, shuxing) VALUES (?, ?)",
           {"self", "1"}},
          {"grant itself the gold right",
           "INSERT INTO gmtool (zhangh, jinbi) VALUES (?, ?)",
           {"self", "1"}},
          {"grant itself the cera right",
           "INSERT INTO gmtool (zhangh, Ddian) VALUES (?, ?)",
           {"self", "1"}},
          {"unbind its machine",
           "INSERT INTO gmtool (zhangh, macyanz) VALUES (?, ?)",
           {"self", "0"}},
          {"approve a waiting application",
           "UPDATE gmtool SET yxdl = '1' WHERE zhangh = ?",
           {"waiting"}},
          {"grant a right to a row", "UPDATE gmtool SET Ddian = '1' WHERE zhangh = ?", {"waiting"}},
          {"replace an administrator's row",
           "REPLACE INTO gmtool (zhangh, mima) VALUES (?, ?)",
           {"boss", "mine"}},
          {"read a password hash", "SELECT mima FROM gmtool WHERE zhangh = ?", {"boss"}},
          {"read whole rows", "SELECT * FROM gm.gmtool", {}},
          {"tell accounts apart by a search",
           "SELECT COUNT(*) FROM gmtool WHERE zhangh = ?",
           {"boss"}},
          {"delete an administrator", "DELETE FROM gmtool WHERE zhangh = ?", {"boss"}},
          {"write an audit row", "INSERT INTO gm.chongzhi (gm_name) VALUES (?)", {"x"}},
          {"read the catalogue", "SELECT * FROM gm.daima_biao", {}},
          {"read the game", "SELECT cera FROM taiwan_billing.cash_cera", {}},
          {"pass its rights on", "GRANT INSERT ON gm.gmtool TO CURRENT_USER", {}},
      });
  // Compared before the accepted insert, so any change here could only come from a statement that
  // was supposed to be refused.
  EXPECT_EQ(administrators(), administrators_as_set_up());

  // What it is for: the application's own columns; the table fills in the rest.
  expect_accepted(*reg, {{"file an application",
                          "INSERT INTO gmtool (zhangh, mima, name, ID, qq, sjh, mac, ip) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                          {"new", "new-hash", "New", "11010119900101123X", "1234567", "13800138000",
                           "52-54-00-AA-BB-CC", "198.51.100.4"}}});
  // The new row's yxdl, right columns and macyanz were never written, so the table filled them in.
  // They must match the waiting row, '0' four times and '1', which means a filed application is
  // never approved or granted anything.
  EXPECT_EQ(testdb::rows("SELECT yxdl, shuxing, jinbi, Ddian, macyanz FROM gm.gmtool "
                         "WHERE zhangh = 'new'"),
            (Rows{{"0", "0", "0", "0", "1"}}));
}

// The sign-in account reads and writes the game and audit tables the console uses. It must be
// refused any change to gm.gmtool, audit rows after insertion, the reading of secret or unused
// columns, and DDL or GRANT.
TEST_F(GrantsTest, TheSignInAccountReadsAndWritesWhatTheConsoleDoesButNoAdministratorsRow) {
  // The session is opened with testdb::login_params(), which are the sign-in account's
  // credentials.
  auto login = db::Session::connect(testdb::login_params());
  ASSERT_NE(login, nullptr);
  expect_denied(
      *login,
      {
          {"approve an application",
           "UPDATE gm.gmtool SET yxdl = '1' WHERE zhangh = ?",
           {"waiting"}},
          {"grant a right",
           "UPDATE gm.gmtool SET shuxing = '1', jinbi = '1' WHERE zhangh = ?",
           {"waiting"}},
          {"change a password", "UPDATE gm.gmtool SET mima = ? WHERE zhangh = ?", {"x", "boss"}},
          {"file an administrator",
           "INSERT INTO gm.gmtool (zhangh, mima, yxdl) VALUES (?, ?, ?)",
           {"mine", "x", "1"}},
          {"replace an administrator",
           "REPLACE INTO gm.gmtool (zhangh, mima) VALUES (?, ?)",
           {"boss", "x"}},
          {"delete an administrator", "DELETE FROM gm.gmtool WHERE zhangh = ?", {"boss"}},
          {"change the catalogue", "UPDATE gm.daima_biao SET kyong = 1", {}},
          {"rewrite an audit row", "UPDATE gm.chongzhi SET Ddian = '0'", {}},
          {"erase audit rows", "DELETE FROM gm.charac", {}},
          {"read a mail's text from its audit row", "SELECT yj_text FROM gm.charac", {}},
          {"read what an audit row sent", "SELECT wp_daima, yj_jingbi FROM gm.charac", {}},
          {"read audit rows whole", "SELECT * FROM gm.chongzhi", {}},
          {"read what the console never reads", "SELECT * FROM taiwan_cain_2nd.letter", {}},
          {"change a balance's account", "UPDATE taiwan_billing.cash_cera SET account = 8", {}},
          {"open a balance",
           "INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (9, 9)",
           {}},
          {"change a mail's gold", "UPDATE taiwan_cain_2nd.postal SET gold = 999", {}},
          {"delete mail rows", "DELETE FROM taiwan_cain_2nd.postal", {}},
          {"change a character", "UPDATE taiwan_cain.charac_info SET lev = 99", {}},
          {"change an account", "UPDATE d_taiwan.accounts SET qq = '1'", {}},
          {"read a player's password", "SELECT password FROM d_taiwan.accounts", {}},
          {"read a whole account row", "SELECT * FROM d_taiwan.accounts", {}},
          {"drop a table", "DROP TABLE gm.charac", {}},
          {"pass its rights on", "GRANT SELECT ON gm.gmtool TO CURRENT_USER", {}},
      });
  // Same check as in the registration test, made before any accepted statement runs.
  EXPECT_EQ(administrators(), administrators_as_set_up());

  // The statements the console needs. The COUNT(*) queries over the audit tables match every
  // written column, so a lost COMMIT answer can be settled by counting the rows alike to the
  // write.
  expect_accepted(
      *login,
      {
          {"the administrator's row", "SELECT * FROM gm.gmtool WHERE zhangh = ?", {"boss"}},
          {"the catalogue", "SELECT * FROM gm.daima_biao WHERE kyong = 1", {}},
          {"who is online",
           "SELECT m_id FROM taiwan_login.login_account_3 WHERE login_status = 1",
           {}},
          {"an account", "SELECT UID, accountname, qq FROM d_taiwan.accounts WHERE UID = ?", {"7"}},
          {"characters",
           "SELECT charac_no, charac_name, lev, job, grow_type FROM "
           "taiwan_cain.charac_info WHERE m_id = ?",
           {"7"}},
          {"gold", "SELECT money FROM taiwan_cain_2nd.inventory WHERE charac_no = ?", {"3"}},
          {"the last letter number", "SELECT MAX(letter_id) AS m FROM taiwan_cain_2nd.postal", {}},
          {"a balance", "SELECT cera FROM taiwan_billing.cash_cera WHERE account = ?", {"7"}},
          {"the mail lock", "SELECT GET_LOCK(?, 1) AS l", {"gmtool-mail"}},
          {"a mail item",
           "INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, "
           "letter_id) VALUES (NOW(), ?, ?)",
           {"3", "2"}},
          {"its letter",
           "INSERT INTO taiwan_cain_2nd.letter (letter_id, charac_no, reg_date) "
           "VALUES (?, ?, NOW())",
           {"2", "3"}},
          {"clear mail",
           "UPDATE taiwan_cain_2nd.postal SET delete_flag = 1 "
           "WHERE receive_charac_no = ?",
           {"3"}},
          {"top up",
           "UPDATE taiwan_billing.cash_cera SET cera = cera + ? WHERE account = ?",
           {"50", "7"}},
          {"the mail audit row",
           "INSERT INTO gm.charac (letter_id, gm_name) VALUES (?, ?)",
           {"2", "Boss"}},
          {"the top-up audit row",
           "INSERT INTO gm.chongzhi (gm_name, wj_id) VALUES (?, ?)",
           {"Boss", "p"}},
          {"the clearing audit row",
           "INSERT INTO gm.Ddianqingk (gm_name, wj_id) VALUES (?, ?)",
           {"Boss", "p"}},
          // What a lost COMMIT answer is checked by: rows alike to the write, counted.
          {"mail audit rows alike",
           "SELECT COUNT(*) AS n FROM gm.charac WHERE letter_id = ? AND gm_name = ? AND "
           "yj_zhangh = ? AND yj_name = ? AND tiem = ?",
           {"2", "Boss", "3", "t", "2024-1-1 0:0:0"}},
          {"top-up audit rows alike",
           "SELECT COUNT(*) AS n FROM gm.chongzhi WHERE gm_name = ? AND wj_id = ? AND Ddian = ? "
           "AND time = ?",
           {"Boss", "p", "5", "2024-1-1 0:0:0"}},
          {"clearing audit rows alike",
           "SELECT COUNT(*) AS n FROM gm.Ddianqingk WHERE gm_name = ? AND wj_id = ? AND Ddian = ? "
           "AND time = ?",
           {"Boss", "p", "5", "2024-1-1 0:0:0"}},
      });
  // And, to settle a connection of its own whose answer was lost: it may end its own connections.
  auto old = db::Session::connect(testdb::login_params());
  // A second connection as the same sign-in account, standing for one whose answer was lost.
  ASSERT_NE(old, nullptr);
  std::string id;
  // The id comes back as a string and is bound as the KILL parameter.
  old->query("SELECT CONNECTION_ID() AS id").read("id", id);
  // Killing a connection of its own account succeeds.
  EXPECT_TRUE(login->execute("KILL CONNECTION ?", {id}));
  // Another account's it may not.
  auto admins = testdb::admin();
  ASSERT_NE(admins, nullptr);
  admins->query("SELECT CONNECTION_ID() AS id").read("id", id);
  // Killing the other account's connection must fail.
  EXPECT_FALSE(login->execute("KILL CONNECTION ?", {id}));
  // The refused KILL left the administrative connection alive; it still answers a query.
  EXPECT_TRUE(admins->query("SELECT 1 AS one").ok());
  // 100 seeded plus 50 from "top up" gives 150, in a single row. A denied insert into cash_cera
  // would have added a second row here.
  EXPECT_EQ(testdb::rows("SELECT cera FROM taiwan_billing.cash_cera"), (Rows{{"150"}}));
}

}  // namespace
