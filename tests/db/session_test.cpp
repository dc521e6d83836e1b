// The session against a real MariaDB: what a read gives, what a failed statement gives, and that
// bytes pass unchanged and never change what a statement does.
#include "db/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commit_proxy.h"
#include "test_db.h"

namespace {

using namespace std::string_literals;

// Fixture for every test below: each starts from a database that testdb::reset() has put back in
// place and from an admin session; a failed ASSERT in SetUp stops the test before its body runs.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testdb::reset();
    session_ = testdb::admin();
    ASSERT_NE(session_, nullptr);
  }
  // Dereferences without a check, which is sound only because SetUp has already asserted that
  // session_ is not null.
  db::Session& session() { return *session_; }
  std::unique_ptr<db::Session> session_;
};

// Uppercase hex, two digits per byte with the high nibble first, so it can be compared with the
// server's HEX(). For example, byte 0xBF gives c >> 4 = 11 ('B') and c & 15 = 15 ('F'), so "BF".
// Iterating as unsigned char keeps bytes of 128 and above from becoming negative indexes. An empty
// input gives an empty output.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// ---- reading a result ----

TEST_F(SessionTest, ReadFollowsColumnNameRowAndNullRules) {
  // Two rows that cover the cases: the first has a NULL mima and an empty name, and the second has
  // a NULL Ddian. The expectations below take the 'first' row to come first under ORDER BY xuhao.
  testdb::exec(
      "INSERT INTO gm.gmtool (zhangh, mima, name, Ddian) VALUES ('first', NULL, '', '1'), "
      "('second', 'pw', 'Second', NULL)");
  // The parameter "%" goes into LIKE and matches every row, so both rows come back.
  auto result = session().query(
      "SELECT zhangh, mima, name, Ddian FROM gm.gmtool WHERE zhangh LIKE ? ORDER BY xuhao", {"%"});
  ASSERT_EQ(result.row_count(), 2u);

  // found is what read() must return. When found is false, expected stays "kept", which shows that
  // a miss never writes to the target.
  struct Case {
    const char* column;
    bool found;
    std::string expected;  // the target afterwards; it starts as "kept"
  };
  // Column names must match exactly: another letter case, a trailing space, an unknown name or an
  // empty name all miss. A NULL still counts as found and writes empty text.
  const Case first_row[] = {
      {"zhangh", true, "first"}, {"mima", true, ""},        // NULL reads as the empty text
      {"name", true, ""},                                   // an empty text
      {"Ddian", true, "1"},      {"ddian", false, "kept"},  // names match with their letter case
      {"ZHANGH", false, "kept"}, {"Ddian ", false, "kept"},
      {"nope", false, "kept"},   {"", false, "kept"},
  };
  // A fresh "kept" for each case, so one case's write cannot hide another case's miss.
  for (const auto& c : first_row) {
    std::string target = "kept";
    EXPECT_EQ(result.read(c.column, target), c.found) << c.column;
    EXPECT_EQ(target, c.expected) << c.column;
  }

  // The second row's NULL Ddian replaces the "second" just read, so a NULL read clears a target
  // rather than leaving it as it was.
  result.next();
  std::string target = "kept";
  EXPECT_TRUE(result.read("zhangh", target));
  EXPECT_EQ(target, "second");
  EXPECT_TRUE(result.read("Ddian", target));
  EXPECT_EQ(target, "");

  // Past the last row the last row stays current.
  result.next();
  result.next();
  EXPECT_TRUE(result.read("mima", target));
  EXPECT_EQ(target, "pw");
  // Moving the cursor never changes the row count.
  EXPECT_EQ(result.row_count(), 2u);
}

// With no rows, the column names still come from the result's metadata. read, read_int and next
// all leave their targets untouched.
TEST_F(SessionTest, ResultWithoutRowsLeavesTargetsUnchanged) {
  auto result = session().query("SELECT zhangh, yxdl FROM gm.gmtool WHERE zhangh = ?", {"nobody"});
  EXPECT_EQ(result.row_count(), 0u);
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(result.columns(), (std::vector<std::string>{"zhangh", "yxdl"}));
  std::string text = "kept";
  int number = 77;
  EXPECT_FALSE(result.read("zhangh", text));
  EXPECT_FALSE(result.read_int("yxdl", number));
  result.next();
  EXPECT_FALSE(result.read("zhangh", text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(number, 77);
}

// read_int keeps the integer at the front of the text. It skips leading whitespace, takes one sign
// and stops at the first non-digit. Text with no digits, and NULL, give 0 and still report true.
// Traces: "+3x" gives 3, "01" gives 1, "1 2" gives 1, and "- 1" gives 0 because a space follows
// the sign.
TEST_F(SessionTest, ReadIntTakesTheLeadingInteger) {
  struct Case {
    std::optional<std::string> stored;
    int expected;
  };
  const Case cases[] = {
      {std::nullopt, 0}, {"", 0},    {"abc", 0}, {"1", 1},   {"2", 2},   {" 1", 1},
      {"\t-1", -1},      {"+3x", 3}, {"01", 1},  {"- 1", 0}, {"1 2", 1}, {"99999999", 99999999},
  };
  for (const auto& c : cases) {
    // The table is emptied for each case, so the WHERE finds exactly the one row just inserted.
    testdb::exec("DELETE FROM gm.gmtool");
    if (c.stored) {
      testdb::exec("INSERT INTO gm.gmtool (zhangh, yxdl) VALUES ('a', ?)", {*c.stored});
    } else {
      testdb::exec("INSERT INTO gm.gmtool (zhangh, yxdl) VALUES ('a', NULL)");
    }
    auto result = session().query("SELECT yxdl FROM gm.gmtool WHERE zhangh = ?", {"a"});
    // The start value is one no case expects, so a read that failed to write would show.
    int value = -12345;
    EXPECT_TRUE(result.read_int("yxdl", value)) << c.stored.value_or("NULL");
    EXPECT_EQ(value, c.expected) << c.stored.value_or("NULL");
    // The wrong letter case is a miss and keeps the value the previous read left.
    EXPECT_FALSE(result.read_int("YXDL", value));
    EXPECT_EQ(value, c.expected);
  }
}

// Everything is inserted as text and read back in the server's own rendering. The time is padded
// ("2019-5-9 8:3:7" becomes "2019-05-09 08:03:07"), 4294967295 (2^32 − 1) stays unsigned, the
// decimal keeps its two places, and an alias is read under its alias.
TEST_F(SessionTest, ServerValuesComeBackAsTheServersText) {
  testdb::exec(
      "INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, item_id, gold, letter_id, "
      "amplify_option) VALUES (?, ?, ?, ?, ?, ?)",
      {"2019-5-9 8:3:7", "12", "4294967295", "0", "7", "-3"});
  auto result = session().query(
      "SELECT occ_time, receive_charac_no, item_id, gold, letter_id, amplify_option, "
      "postal_id AS `Id`, 1.50 AS d, -9223372036854775807 AS big FROM taiwan_cain_2nd.postal");
  ASSERT_EQ(result.row_count(), 1u);
  const std::pair<const char*, const char*> expected[] = {
      {"occ_time", "2019-05-09 08:03:07"},
      {"receive_charac_no", "12"},
      {"item_id", "4294967295"},
      {"gold", "0"},
      {"letter_id", "7"},
      {"amplify_option", "-3"},
      {"Id", "1"},
      {"d", "1.50"},
      {"big", "-9223372036854775807"},
  };
  for (const auto& [column, text] : expected) {
    std::string value;
    EXPECT_TRUE(result.read(column, value)) << column;
    EXPECT_EQ(value, text) << column;
  }
}

TEST_F(SessionTest, LongValuesAreFetchedWhole) {
  // Longer than any first buffer: the text column is fetched again at its full length.
  std::string text(70000, 'x');
  // Every 97th character is replaced by i % 256. At i = 0 this puts a NUL first, and later
  // positions hold high bytes, so a long value is checked byte for byte and not just by length.
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>(i % 256);
  // Only the first 65535 bytes are inserted, and those are what must come back.
  testdb::exec(
      "INSERT INTO taiwan_cain_2nd.letter (letter_id, charac_no, letter_text, reg_date) "
      "VALUES (1, 1, ?, NOW()), (2, 1, 'short', NOW())",
      {text.substr(0, 65535)});
  auto result = session().query(
      "SELECT letter_text, letter_id FROM taiwan_cain_2nd.letter ORDER BY letter_id");
  ASSERT_EQ(result.row_count(), 2u);
  std::string value;
  EXPECT_TRUE(result.read("letter_text", value));
  EXPECT_EQ(value, text.substr(0, 65535));
  result.next();
  EXPECT_TRUE(result.read("letter_text", value));
  EXPECT_EQ(value, "short");
  // Rows that fit their buffer and one that does not, in one result.
  auto concat = session().query("SELECT REPEAT(?, seq) AS r FROM gm.seq_1_to_5 ORDER BY seq",
                                {std::string(1000, 'a')});
  ASSERT_EQ(concat.row_count(), 5u);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_TRUE(concat.read("r", value));
    EXPECT_EQ(value, std::string(1000u * n, 'a'));
    // After the fifth row, next() keeps the last row current, so the extra call at the end is
    // harmless.
    concat.next();
  }
}

// ---- failures ----

TEST_F(SessionTest, RefusedStatementGivesNoRowsAndFalse) {
  struct Case {
    const char* sql;
    std::vector<std::string> params;
    bool prepares;  // a wrong parameter count shows only when the statement runs
  };
  // A typo, an unknown table, an unknown column, two statements, an empty text, and parameter
  // counts that are too low, too high or present where there is no placeholder. Every case must
  // give no rows and no columns, and execute() must return false for each.
  const Case cases[] = {
      {"SELEC zhangh FROM gm.gmtool", {}, false},
      {"SELECT zhangh FROM gm.no_such_table", {}, false},
      {"SELECT no_such_column FROM gm.gmtool", {}, false},
      {"SELECT 1 AS zhangh; SELECT 2", {}, false},
      {"", {}, false},
      {"SELECT zhangh FROM gm.gmtool WHERE zhangh = ?", {}, true},
      {"SELECT zhangh FROM gm.gmtool WHERE zhangh = ?", {"a", "b"}, true},
      {"SELECT zhangh FROM gm.gmtool", {"a"}, true},
  };
  // With row 'a' present, a statement wrongly run anyway (the last case) would return a row and
  // fail the zero-rows check.
  testdb::exec("INSERT INTO gm.gmtool (zhangh) VALUES ('a')");
  for (const auto& c : cases) {
    auto result = session().query(c.sql, c.params);
    EXPECT_EQ(result.row_count(), 0u) << c.sql;
    EXPECT_TRUE(result.columns().empty()) << c.sql;
    std::string target = "kept";
    EXPECT_FALSE(result.read("zhangh", target)) << c.sql;
    EXPECT_EQ(target, "kept") << c.sql;
    EXPECT_FALSE(session().execute(c.sql, c.params)) << c.sql;
    // The same text goes through prepare as well. Only count mismatches prepare; those then fail
    // both query and execute.
    auto statement = session().prepare(c.sql);
    EXPECT_EQ(statement != nullptr, c.prepares) << c.sql;
    if (statement) {
      EXPECT_EQ(statement->query(c.params).row_count(), 0u) << c.sql;
      EXPECT_FALSE(statement->execute(c.params)) << c.sql;
    }
  }
  // The connection goes on working after each refusal.
  std::string value;
  // One read after all the refusals shows that none of them left the connection unusable.
  EXPECT_TRUE(session().query("SELECT zhangh FROM gm.gmtool").read("zhangh", value));
  EXPECT_EQ(value, "a");
}

// execute() is true when the server accepts the statement, even if it touches no row, and false
// when a strict server refuses the value.
TEST_F(SessionTest, ExecuteReportsWhetherTheServerAcceptedTheWrite) {
  testdb::exec("INSERT INTO gm.gmtool (zhangh) VALUES ('taken')");
  struct Case {
    const char* what;
    const char* sql;
    std::vector<std::string> params;
    bool accepted;
  };
  // The cases run in order on one table, so "taken" is the row inserted above. qq takes 20
  // characters and refuses 21. An empty text into a number and "yesterday" as a time are refused.
  // A SELECT run through execute is accepted.
  const Case cases[] = {
      {"new row", "INSERT INTO gm.gmtool (zhangh, qq) VALUES (?, ?)", {"new", "12345678"}, true},
      {"duplicate key", "INSERT INTO gm.gmtool (zhangh) VALUES (?)", {"taken"}, false},
      {"too long",
       "INSERT INTO gm.gmtool (zhangh, qq) VALUES (?, ?)",
       {"x", std::string(21, '1')},
       false},
      {"just fits",
       "INSERT INTO gm.gmtool (zhangh, qq) VALUES (?, ?)",
       {"y", std::string(20, '1')},
       true},
      {"empty text into a number",
       "INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, amplify_option) VALUES "
       "(?, ?, ?)",
       {"2019-5-9 8:3:7", "1", ""},
       false},
      {"not a time",
       "INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no) VALUES (?, ?)",
       {"yesterday", "1"},
       false},
      {"update of no row", "UPDATE gm.gmtool SET qq = ? WHERE zhangh = ?", {"1", "nobody"}, true},
      {"a select run for its outcome", "SELECT 1", {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session().execute(c.sql, c.params), c.accepted) << c.what;
  }
  // Going by this expectation, testdb::rows shows NULL as "<NULL>". Refused inserts leave no row,
  // so only the three accepted ones remain, in insert order.
  EXPECT_EQ(testdb::rows("SELECT zhangh, qq FROM gm.gmtool ORDER BY xuhao"),
            (std::vector<std::vector<std::string>>{
                {"taken", "<NULL>"}, {"new", "12345678"}, {"y", std::string(20, '1')}}));
  // Both postal inserts were refused, so the table stays empty.
  EXPECT_EQ(testdb::rows("SELECT COUNT(*) FROM taiwan_cain_2nd.postal"),
            (std::vector<std::vector<std::string>>{{"0"}}));
}

TEST_F(SessionTest, ConnectFailsFastOnAClosedPortAndOnBadCredentials) {
  auto closed = testdb::admin_params();
  // Port 1 on 127.0.0.1 refuses at once.
  closed.port = 1;
  // The three-second bound shows that a refused port fails at once rather than waiting for a long
  // connect timeout.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(db::Session::connect(closed), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // A wrong password and an unknown default schema also give no session.
  auto wrong = testdb::login_params();
  wrong.password += "x";
  EXPECT_EQ(db::Session::connect(wrong), nullptr);

  auto no_database = testdb::login_params();
  no_database.database = "no_such_schema";
  EXPECT_EQ(db::Session::connect(no_database), nullptr);
}

TEST_F(SessionTest, ConnectUsesLatin1AndTheDefaultDatabase) {
  auto reg = db::Session::connect(testdb::register_params());
  ASSERT_NE(reg, nullptr);
  // The registration account's connection reports latin1 for client, connection and results, and
  // gm as its database.
  auto result = reg->query(
      "SELECT @@character_set_client AS c, @@character_set_connection AS n, "
      "@@character_set_results AS r, DATABASE() AS d");
  std::string c, n, r, d;
  EXPECT_TRUE(result.read("c", c));
  EXPECT_TRUE(result.read("n", n));
  EXPECT_TRUE(result.read("r", r));
  EXPECT_TRUE(result.read("d", d));
  EXPECT_EQ(c, "latin1");
  EXPECT_EQ(n, "latin1");
  EXPECT_EQ(r, "latin1");
  EXPECT_EQ(d, "gm");
  // Unqualified names resolve in the default database; the registration account may insert there
  // but not elsewhere.
  EXPECT_TRUE(reg->execute("INSERT INTO gmtool (zhangh) VALUES (?)", {"applicant"}));
  EXPECT_FALSE(reg->execute("UPDATE gmtool SET yxdl = '1'"));
  EXPECT_FALSE(reg->execute("INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (1, 1)"));
  // yxdl reads "0" for the new row although the insert never set it.
  EXPECT_EQ(testdb::rows("SELECT zhangh, yxdl FROM gm.gmtool"),
            (std::vector<std::vector<std::string>>{{"applicant", "0"}}));

  auto login = db::Session::connect(testdb::login_params());
  ASSERT_NE(login, nullptr);
  // The login account may update cash_cera (true with no row matched), but it may not delete from
  // gmtool or drop a table.
  EXPECT_TRUE(
      login->execute("UPDATE taiwan_billing.cash_cera SET cera = 0 WHERE account = ?", {"1"}));
  EXPECT_FALSE(login->execute("DELETE FROM gm.gmtool"));
  EXPECT_FALSE(login->execute("DROP TABLE gm.charac"));
}

// ---- bytes ----

TEST_F(SessionTest, BytesRoundTripThroughLatin1Columns) {
  // Bytes 1 to 255, 255 in all. substr(0, 127) holds 1 to 127, and substr(127) holds 128 to 255.
  // NUL is covered by its own cases.
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GBK", "\xCC\xE1\xCA\xBE"},                                  // 提示
      {"GBK trail byte 0x5C", "\x81\x5C\x95\x5C\xBF\x5C\xD5\x5C"},  // 乗昞縗誠
      {"GBK ending in 0x5C", "a\xBF\x5C"},
      {"UTF-8", "\xE8\xA7\x92\xE8\x89\xB2"},  // 角色
      {"NUL bytes", "a\0b\0"s},
      {"only NUL", "\0"s},
      {"bytes 1 to 127", every_byte.substr(0, 127)},
      {"bytes 128 to 255", every_byte.substr(127)},
      {"quotes and backslashes", "'\"\\`\\'\\\\"},
      {"empty", ""},
  };
  // Each case inserts the bytes as a parameter and finds them again by equality with the same
  // parameter. It then compares the value read back, the server's HEX and LENGTH, so a change on
  // either path shows.
  for (const auto& [what, bytes] : cases) {
    testdb::exec("DELETE FROM gm.charac");
    ASSERT_TRUE(session().execute("INSERT INTO gm.charac (yj_name) VALUES (?)", {bytes})) << what;
    auto result = session().query(
        "SELECT yj_name, HEX(yj_name) AS h, LENGTH(yj_name) AS l FROM gm.charac WHERE yj_name = ?",
        {bytes});
    ASSERT_EQ(result.row_count(), 1u) << what;
    std::string value, server_hex, length;
    EXPECT_TRUE(result.read("yj_name", value));
    EXPECT_TRUE(result.read("h", server_hex));
    EXPECT_TRUE(result.read("l", length));
    EXPECT_EQ(value, bytes) << what;
    EXPECT_EQ(server_hex, hex(bytes)) << what;  // the server holds exactly these bytes
    // LENGTH counts bytes, so it must equal bytes.size(). For example, "a\0b\0"s has 4 bytes,
    // because the s suffix keeps the embedded NULs that a plain literal would cut at the first
    // one.
    EXPECT_EQ(length, std::to_string(bytes.size())) << what;
  }
}

// Every hostile text goes in only as a bound value. Reading, matching, updating and inserting with
// it must act exactly as for harmless text, and the accounts table must end as it began.
TEST_F(SessionTest, HostileTextsNeverChangeWhatAStatementDoes) {
  testdb::exec(
      "INSERT INTO d_taiwan.accounts (accountname, qq) VALUES ('alice', '1'), ('bob', '2'), "
      "('a%', '3'), ('a_', '4')");
  struct Hostile {
    std::string text;
    std::size_t like_matches;  // LIKE '%text%': % _ and \ stay pattern characters, nothing more
  };
  // LIKE traces against alice, bob, a%, a_: "%" gives '%%%' and matches all 4. "_" gives '%_%' and
  // matches any non-empty name, so 4. "a%" gives '%a%%' and matches names holding an a, so 3 (not
  // bob). "\\" gives '%\%' and matches only the name ending in a literal %, so 1.
  const std::vector<Hostile> hostile = {
      {"' OR '1'='1", 0},
      {"alice' -- ", 0},
      {"alice'; DELETE FROM d_taiwan.accounts; --", 0},
      {"\\' OR 1=1 -- ", 0},
      {"\xBF\x27 OR 1=1 -- ", 0},    // a GBK lead byte before a quote
      {"\xBF\x5C\x27 OR 1=1 #", 0},  // 縗 then a quote: the multibyte-escaping trap
      {"alice\0' OR '1'='1"s, 0},
      {"%", 4},
      {"_", 4},
      {"a%", 3},
      {"\\", 1},  // escapes the closing %: names that end in %
      {"\"", 0},
  };
  const auto before =
      testdb::rows("SELECT UID, accountname, qq FROM d_taiwan.accounts ORDER BY UID");
  for (const auto& [text, like_matches] : hostile) {
    // Equality finds only a row holding exactly the text.
    auto found = session().query("SELECT qq FROM d_taiwan.accounts WHERE accountname = ?", {text});
    // Only "a%" is stored exactly as an account name.
    EXPECT_EQ(found.row_count(), text == "a%" ? 1u : 0u) << hex(text);
    auto like = session().query(
        "SELECT qq FROM d_taiwan.accounts WHERE accountname LIKE CONCAT('%', ?, '%')", {text});
    EXPECT_EQ(like.row_count(), like_matches) << hex(text);
    // Writes keyed by it change nothing, and the text is stored as itself.
    EXPECT_TRUE(session().execute("UPDATE d_taiwan.accounts SET qq = 'x' WHERE accountname = ?",
                                  {text + "!"}));
    EXPECT_TRUE(
        session().execute("INSERT INTO gm.charac (yj_name, yj_text) VALUES (?, ?)", {text, text}));
  }
  EXPECT_EQ(testdb::rows("SELECT UID, accountname, qq FROM d_taiwan.accounts ORDER BY UID"),
            before);
  const auto audit = testdb::rows("SELECT yj_name, yj_text FROM gm.charac ORDER BY xuhao");
  // One audit row per text, in list order by xuhao, holding the text unchanged in both columns. No
  // text split into more statements or lost bytes.
  ASSERT_EQ(audit.size(), hostile.size());
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    EXPECT_EQ(audit[i][0], hostile[i].text);
    EXPECT_EQ(audit[i][1], hostile[i].text);
  }
  // A parameter is never read as a schema or column name.
  EXPECT_EQ(session().query("SELECT ? AS v FROM d_taiwan.accounts", {"accountname"}).row_count(),
            4u);
  std::string v;
  EXPECT_TRUE(session().query("SELECT ? AS v", {"accountname"}).read("v", v));
  EXPECT_EQ(v, "accountname");
}

// ---- prepared statements ----

TEST_F(SessionTest, PreparedStatementRunsAgainWithNewParameters) {
  testdb::exec(
      "INSERT INTO taiwan_cain.charac_info (m_id, charac_name, lev) VALUES "
      "(1, 'one', 10), (1, 'uno', 11), (2, 'two', 20), (3, 'three', 30)");
  // Both statements are prepared once and reused across three rounds.
  auto select = session().prepare(
      "SELECT charac_name, lev FROM taiwan_cain.charac_info WHERE m_id = ? ORDER BY charac_no");
  ASSERT_NE(select, nullptr);
  auto insert =
      session().prepare("INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (?, ?)");
  ASSERT_NE(insert, nullptr);

  struct Case {
    const char* m_id;
    std::vector<std::string> names;
  };
  // m_id "9" matches nothing. Repeating "1" last shows that an earlier run's rows do not linger
  // into a later one.
  const Case cases[] = {{"1", {"one", "uno"}}, {"9", {}}, {"2", {"two"}}, {"1", {"one", "uno"}}};
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      auto result = select->query({c.m_id});
      ASSERT_EQ(result.row_count(), c.names.size()) << c.m_id;
      for (const auto& name : c.names) {
        std::string value;
        EXPECT_TRUE(result.read("charac_name", value));
        EXPECT_EQ(value, name);
        result.next();
      }
    }
    // A refused run (wrong count, duplicate key) does not spoil the next one.
    EXPECT_EQ(select->query({}).row_count(), 0u);
    // The account is new each round, the second insert hits the duplicate key, and "x" is not a
    // number. That leaves accounts 0, 1 and 2, each with 100.
    EXPECT_TRUE(insert->execute({std::to_string(round), "100"}));
    EXPECT_FALSE(insert->execute({std::to_string(round), "100"}));
    EXPECT_FALSE(insert->execute({"x", "100"}));
  }
  EXPECT_EQ(testdb::rows("SELECT account, cera FROM taiwan_billing.cash_cera ORDER BY account"),
            (std::vector<std::vector<std::string>>{{"0", "100"}, {"1", "100"}, {"2", "100"}}));
  // A prepared SELECT may also be run for its outcome only; its rows are released.
  EXPECT_TRUE(select->execute({"1"}));
  EXPECT_EQ(select->query({"2"}).row_count(), 1u);
}

// A list of values bound one per placeholder: past the handful kept on the stack the values'
// lengths must still be there when the statement runs, and each value must reach its own place.
TEST_F(SessionTest, ManyBoundValuesEachReachTheirPlace) {
  // Counts on each side of 16 and 17, plus one far past them. Each SQL text runs twice, so a
  // statement reused from the first run is checked too.
  for (std::size_t count : {1u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(count);
    std::string sql = "SELECT CONCAT_WS(',', ?";
    std::vector<std::string> values = {"v0"};
    std::string expected = "v0";
    for (std::size_t i = 1; i < count; ++i) {
      sql += ", ?";
      // Lengths differ from value to value, so a value read with another's length shows.
      values.push_back("v" + std::string(i % 7, 'x') + std::to_string(i));
      expected += "," + values.back();
    }
    sql += ") AS joined";
    for (int run = 0; run < 2; ++run) {
      std::string joined;
      const db::Result result = session().query(sql, values);
      // On failure the message shows the server's reason for the refusal.
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_TRUE(result.read("joined", joined));
      EXPECT_EQ(joined, expected);
    }
  }
}

TEST_F(SessionTest, ManyStatementsOnOneConnection) {
  // Every statement and result is released: far more than the server's limit of open statements
  // would otherwise allow on one connection.
  testdb::exec("SET GLOBAL max_prepared_stmt_count = 100");
  struct Restore {
    ~Restore() { testdb::exec("SET GLOBAL max_prepared_stmt_count = DEFAULT"); }
  } restore;
  // 500 rounds of a query, a DO, a refused SELECT and a statement with new text each time. Any of
  // these left open would pass the limit of 100.
  for (int i = 0; i < 500; ++i) {
    std::string value;
    ASSERT_TRUE(session().query("SELECT ? AS v", {std::to_string(i)}).read("v", value)) << i;
    ASSERT_EQ(value, std::to_string(i));
    ASSERT_TRUE(session().execute("DO ?", {"1"})) << i;
    ASSERT_FALSE(session().execute("SELECT * FROM gm.none")) << i;
    // Distinct statements: the session's cache of prepared statements stays bounded.
    ASSERT_TRUE(session().execute("DO ? + " + std::to_string(i), {"1"})) << i;
  }
}

// ---- accepted or refused, and why ----

TEST_F(SessionTest, AResultSaysWhetherItsStatementWasAcceptedAndWhyNot) {
  // code is checked only for refused cases, against both the result and the session's last error.
  // Neither refusal may count as a lost connection.
  struct Case {
    const char* sql;
    bool ok;
    unsigned code;  // 0: any error
  };
  const Case cases[] = {
      {"SELECT zhangh FROM gm.gmtool WHERE zhangh = 'nobody'", true, 0},  // no row, yet accepted
      {"SELECT zhangh FROM gm.no_such_table", false, 1146},
      {"SELEC 1", false, 1064},
      {"UPDATE gm.gmtool SET qq = '1' WHERE zhangh = 'nobody'", true, 0},
  };
  for (const auto& c : cases) {
    const auto result = session().query(c.sql);
    EXPECT_EQ(result.ok(), c.ok) << c.sql;
    EXPECT_EQ(result.row_count(), 0u) << c.sql;
    if (!c.ok) {
      EXPECT_EQ(result.error().code, c.code) << c.sql;
      EXPECT_FALSE(result.error().message.empty()) << c.sql;
      EXPECT_EQ(session().last_error().code, c.code) << c.sql;
      EXPECT_FALSE(result.error().connection_lost()) << c.sql;
    }
  }
  // A default-made Result stands for no statement at all and reports not ok.
  EXPECT_FALSE(db::Result().ok()) << "a statement that never ran is not accepted";
}

TEST_F(SessionTest, EveryFailureReachesTheObserverWithoutItsValues) {
  std::vector<std::pair<unsigned, std::string>> seen;
  // The observer records each failure's code and the text it is given. The test expects that text
  // to be the statement with its placeholders, never the bound values.
  db::set_error_observer(
      [&](const db::Error& e, std::string_view what) { seen.emplace_back(e.code, what); });
  // Reset is declared after seen, so it is destroyed first. That clears the observer before the
  // vector the lambda refers to goes away.
  struct Reset {
    ~Reset() { db::set_error_observer(nullptr); }
  } reset;
  // Forty nines are too long for qq, so the insert is refused and must reach the observer.
  EXPECT_FALSE(session().execute("INSERT INTO gm.gmtool (zhangh, qq) VALUES (?, ?)",
                                 {"secret-value", std::string(40, '9')}));
  auto wrong = testdb::login_params();
  wrong.password = "not-the-password";
  db::Error error;
  // The refused login reaches the observer as well, and it fills the Error passed in.
  EXPECT_EQ(db::Session::connect(wrong, &error), nullptr);
  EXPECT_EQ(error.code, 1045u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, "INSERT INTO gm.gmtool (zhangh, qq) VALUES (?, ?)");
  EXPECT_EQ(seen[1].first, 1045u);
  for (const auto& [code, what] : seen) {
    EXPECT_EQ(what.find("secret-value"), std::string::npos);
    EXPECT_EQ(what.find("not-the-password"), std::string::npos);
  }
}

// ---- transactions ----

TEST_F(SessionTest, ATransactionCommitsAllOrRollsBackAll) {
  const std::string insert = "INSERT INTO gm.chongzhi (gm_name, Ddian) VALUES (?, ?)";
  {
    // The first block: an accepted insert followed by a refused one inside a transaction. A begin
    // inside the transaction is refused. Leaving the block without commit must undo "a".
    db::Transaction t(session());
    ASSERT_TRUE(t.begun());
    EXPECT_TRUE(session().in_transaction());
    EXPECT_FALSE(session().begin()) << "no transaction inside a transaction";
    EXPECT_TRUE(session().execute(insert, {"a", "1"}));
    EXPECT_FALSE(session().execute(insert, {"b", std::string(40, '9')}));  // too long
    // Left without commit: rolled back.
  }
  EXPECT_FALSE(session().in_transaction());
  {
    // The second block: commit succeeds once, and a second commit on the same transaction reports
    // false.
    db::Transaction t(session());
    EXPECT_TRUE(session().execute(insert, {"c", "3"}));
    EXPECT_TRUE(session().execute(insert, {"d", "4"}));
    EXPECT_TRUE(t.commit());
    EXPECT_FALSE(t.commit()) << "once";
  }
  EXPECT_EQ(testdb::rows("SELECT gm_name FROM gm.chongzhi ORDER BY xuhao"),
            (std::vector<std::vector<std::string>>{{"c"}, {"d"}}));
}

// ---- a connection the server drops ----

std::string connection_id(db::Session& session) {
  std::string id;
  session.query("SELECT CONNECTION_ID() AS id").read("id", id);
  return id;
}

// reopen_if_dropped() on a live connection returns true without reconnecting, shown by the
// unchanged connection id.
TEST_F(SessionTest, ADroppedConnectionIsSeenAndOpenedAgainOnce) {
  auto login = db::Session::connect(testdb::login_params());
  ASSERT_NE(login, nullptr);
  const std::string first = connection_id(*login);
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(login->dropped());
  EXPECT_TRUE(login->reopen_if_dropped()) << "an open connection stays as it is";
  EXPECT_EQ(connection_id(*login), first);

  // Killed by the server (as after a restart or its idle time-out): seen without a statement.
  testdb::exec("KILL CONNECTION " + first);
  // Polls up to 50 × 20 ms (one second) for dropped() to notice the kill without running a
  // statement.
  for (int i = 0; i < 50 && !login->dropped(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(login->dropped());
  EXPECT_TRUE(login->reopen_if_dropped());
  const std::string second = connection_id(*login);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second.empty());
  std::string value;
  // The first statement on the new connection must work, so nothing prepared on the old connection
  // is reused.
  EXPECT_TRUE(login->query("SELECT ? AS v", {"after"}).read("v", value)) << "the cache starts over";
  EXPECT_EQ(value, "after");
}

TEST_F(SessionTest, AStatementOnALostConnectionFailsAsLostAndIsNotRetried) {
  auto login = db::Session::connect(testdb::login_params());
  ASSERT_NE(login, nullptr);
  // The pause gives the server time to close the killed connection before the next statement.
  testdb::exec("KILL CONNECTION " + connection_id(*login));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The query fails as a lost connection and is not run again on a new one. dropped() stays true
  // until the caller reopens.
  const auto result = login->query("SELECT 1 AS one");
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.error().connection_lost())
      << result.error().code << " " << result.error().message;
  EXPECT_FALSE(login->execute("DO 1"));
  EXPECT_TRUE(login->dropped());
}

// Once a transaction is open, the connection is not reopened behind it, so no half-written work is
// carried onto a new connection.
TEST_F(SessionTest, NoReopenInsideATransaction) {
  auto login = db::Session::connect(testdb::login_params());
  ASSERT_NE(login, nullptr);
  db::Transaction t(*login);
  ASSERT_TRUE(t.begun());
  EXPECT_TRUE(login->execute("INSERT INTO gm.chongzhi (gm_name) VALUES (?)", {"half"}));
  testdb::exec("KILL CONNECTION " + connection_id(*login));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(login->execute("INSERT INTO gm.chongzhi (gm_name) VALUES (?)", {"other half"}));
  // Reopening is refused while the transaction is open. The commit then fails and ends the
  // transaction, after which reopening is allowed.
  EXPECT_FALSE(login->reopen_if_dropped());
  EXPECT_FALSE(t.commit());
  EXPECT_TRUE(login->reopen_if_dropped()) << "once the transaction is over";
  // The killed connection took "half" with it, so nothing of the transaction reached the table.
  EXPECT_TRUE(testdb::rows("SELECT gm_name FROM gm.chongzhi").empty());
}

TEST_F(SessionTest, AStatementStalledByALockEndsWithinTheReadTimeout) {
  // A 2-second read timeout, so the client ends the wait on the lock itself.
  auto params = testdb::login_params();
  params.read_timeout_seconds = 2;
  auto login = db::Session::connect(params);
  ASSERT_NE(login, nullptr);
  auto holder = testdb::admin();
  ASSERT_NE(holder, nullptr);
  // A second session holds a write lock, and the login's read has to wait for it.
  ASSERT_TRUE(holder->execute("LOCK TABLES taiwan_billing.cash_cera WRITE"));
  const auto start = std::chrono::steady_clock::now();
  const auto result = login->query("SELECT cera FROM taiwan_billing.cash_cera");
  const auto took = std::chrono::steady_clock::now() - start;
  // Unlocked only after the elapsed time is taken, so the measured wait is the client's own
  // timeout.
  holder->execute("UNLOCK TABLES");
  EXPECT_FALSE(result.ok());
  // The bound of 8 seconds is well above the 2-second timeout, which leaves room for slow servers.
  EXPECT_LT(took, std::chrono::seconds(8));
  // The client gave the connection up; the next handler opens it again.
  EXPECT_TRUE(login->reopen_if_dropped());
  EXPECT_TRUE(login->query("SELECT cera FROM taiwan_billing.cash_cera").ok());
}

TEST_F(SessionTest, ARepeatedStatementIsPreparedOnce) {
  // Reads the server's session counter of prepared statements. If the read fails, the empty text
  // becomes "0" because stoll would throw on empty input.
  auto prepares = [&] {
    std::string n;
    session().query("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'").read("Value", n);
    return std::stoll(n.empty() ? "0" : n);
  };
  // The first run puts the statement in place, so the counted runs can only reuse it.
  session().query("SELECT ? AS v", {"warm"});
  const long long before = prepares();
  for (int i = 0; i < 20; ++i) session().query("SELECT ? AS v", {std::to_string(i)});
  // The status query itself is one more prepared statement.
  EXPECT_LE(prepares() - before, 1);
}

// ---- strict mode ----

TEST_F(SessionTest, EveryConnectionIsStrictWhateverTheServersMode) {
  struct Case {
    const char* server;
    const char* session;
  };
  // Whatever the server's mode, each session adds STRICT_ALL_TABLES and keeps the server's other
  // flags. The expected text is exactly what the server reports.
  const Case cases[] = {
      {"", "STRICT_ALL_TABLES"},
      {"NO_ENGINE_SUBSTITUTION", "STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION"},  // the server's kept
      {"STRICT_ALL_TABLES,ANSI_QUOTES", "ANSI_QUOTES,STRICT_ALL_TABLES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("server mode '") + c.server + "'");
    // The requested server mode is in effect for this case's connections.
    testdb::ServerSqlMode mode(c.server);
    for (const auto& params : {testdb::login_params(), testdb::register_params()}) {
      auto session = db::Session::connect(params);
      ASSERT_NE(session, nullptr);
      std::string now;
      session->query("SELECT @@SESSION.sql_mode AS m").read("m", now);
      EXPECT_EQ(now, c.session);
    }
  }
  // A lenient server: what a column cannot hold is refused, never clipped or cut.
  testdb::ServerSqlMode lenient("");
  // STRICT_ALL_TABLES also covers tables without transactions, so moving chongzhi to MyISAM checks
  // that case.
  testdb::exec("ALTER TABLE gm.chongzhi ENGINE=MyISAM");  // strict for tables without transactions
  auto login = db::Session::connect(testdb::login_params());
  ASSERT_NE(login, nullptr);
  // Each pair is a statement and a value its column cannot hold: a sum too large, one past the
  // expected range, text with trailing letters into a number, and texts one longer than the
  // expected width. Each must be refused whole.
  const std::vector<std::vector<std::string>> refused = {
      {"UPDATE taiwan_billing.cash_cera SET cera = cera + ?", "12345678901234567"},
      {"INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, gold) "
       "VALUES (NOW(), 1, ?)",
       "4294967296"},
      {"INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, add_info) "
       "VALUES (NOW(), 1, ?)",
       "12abc"},
      {"INSERT INTO taiwan_cain_2nd.postal (occ_time, receive_charac_no, send_charac_name) "
       "VALUES (NOW(), 1, ?)",
       std::string(129, 'x')},
      {"INSERT INTO gm.chongzhi (gm_name) VALUES (?)", std::string(33, 'x')},
  };
  testdb::exec("INSERT INTO taiwan_billing.cash_cera (account, cera) VALUES (1, 100)");
  for (const auto& r : refused) {
    SCOPED_TRACE(r[0]);
    EXPECT_FALSE(login->execute(r[0], {r[1]}));
  }
  // cera is still 100, so the overflowing update was neither clipped nor partly applied.
  EXPECT_EQ(testdb::rows("SELECT cera FROM taiwan_billing.cash_cera"),
            (std::vector<std::vector<std::string>>{{"100"}}));
  EXPECT_TRUE(testdb::rows("SELECT * FROM taiwan_cain_2nd.postal").empty());
  EXPECT_TRUE(testdb::rows("SELECT * FROM gm.chongzhi").empty());
}

// ---- a lost answer to COMMIT ----

// A write through the proxy: one audit row, counted by every value it carries.
struct ProxiedWrite {
  // The insert and the count take the same four values, so the count finds rows identical to this
  // write.
  static constexpr const char* kInsert =
      "INSERT INTO gm.chongzhi (gm_name, wj_id, Ddian, time) VALUES (?, ?, ?, ?)";
  static constexpr const char* kCount =
      "SELECT COUNT(*) AS n FROM gm.chongzhi WHERE gm_name = ? AND wj_id = ? AND Ddian = ? AND "
      "time = ?";
  std::vector<std::string> values{"admin", "player", "50", "2026-12-14 9:8:7"};
  // Counts every row in the table, including identical rows put there before the write.
  static long long stored() {
    return std::stoll(testdb::rows("SELECT COUNT(*) FROM gm.chongzhi")[0][0]);
  }
};

TEST_F(SessionTest, ALostCommitAnswerIsToldByTheRowsOnlyThatWriteMakes) {
  using At = testdb::CommitProxy::AtCommit;
  struct Case {
    const char* label;
    At at;
    bool refuse_after;   // the server cannot be reached again
    int identical_rows;  // rows alike to the write's, there before it
    db::CommitOutcome outcome;
    long long written;  // the write's rows in the table afterwards
  };
  // Going by these cases, a lost answer is settled by counting matching rows against
  // identical_rows. With 2 earlier rows, a count of 3 gives Confirmed and a count of 2 gives
  // NotCommitted. If the server cannot be reached to ask, the outcome is Unknown.
  const Case cases[] = {
      {"the answer arrives", At::Forward, false, 0, db::CommitOutcome::Committed, 1},
      {"committed, its answer lost", At::DropAnswer, false, 0, db::CommitOutcome::Confirmed, 1},
      {"cut before the server saw it", At::CutBefore, false, 0, db::CommitOutcome::NotCommitted, 0},
      {"an identical earlier row is not this write's", At::CutBefore, false, 2,
       db::CommitOutcome::NotCommitted, 0},
      {"committed beside identical earlier rows", At::DropAnswer, false, 2,
       db::CommitOutcome::Confirmed, 1},
      {"committed, and the server cannot be asked", At::DropAnswer, true, 0,
       db::CommitOutcome::Unknown, 1},
      {"not committed, and the server cannot be asked", At::CutBefore, true, 0,
       db::CommitOutcome::Unknown, 0},
  };
  const ProxiedWrite write;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testdb::exec("DELETE FROM gm.chongzhi");
    // Rows identical to the write, put there before it, so the count cannot take them for the
    // write's own.
    for (int i = 0; i < c.identical_rows; ++i) testdb::exec(write.kInsert, write.values);
    testdb::CommitProxy proxy;
    auto session = db::Session::connect(proxy.login_params());
    ASSERT_NE(session, nullptr);
    const unsigned long long serial = session->serial();
    db::Transaction t(*session);
    ASSERT_TRUE(t.begun());
    ASSERT_TRUE(session->execute(write.kInsert, write.values));
    // Armed only after the insert, so only the COMMIT meets the proxy's fault.
    proxy.at_next_commit(c.at, c.refuse_after);
    EXPECT_EQ(t.commit({write.kCount, write.values, c.identical_rows}), c.outcome);
    EXPECT_EQ(ProxiedWrite::stored() - c.identical_rows, c.written);
    // serial changes exactly when the session was opened again to ask. It does not change when the
    // answer arrived, nor when the server refused the new connection.
    EXPECT_EQ(session->serial() != serial, c.at != At::Forward && !c.refuse_after)
        << "opened again only to ask";
    // Lets connections through again, so the reopen below can succeed.
    proxy.refuse(false);
    // Nothing is applied again by what follows on the session.
    EXPECT_TRUE(session->reopen_if_dropped());
    EXPECT_TRUE(session->query("SELECT 1 AS one").ok());
    // The count is unchanged after reopening and running a statement, so nothing from the
    // transaction is applied a second time.
    EXPECT_EQ(ProxiedWrite::stored() - c.identical_rows, c.written);
  }
}

// The COMMIT reaches the server after the client has given up on it (a stalled server, a slow
// network): the check must not count before the old connection's work is settled, or it would
// call failed a write that commits a moment later.
TEST_F(SessionTest, ACommitStillUnderWayIsSettledBeforeItIsCounted) {
  const ProxiedWrite write;
  testdb::CommitProxy proxy;
  auto session = db::Session::connect(proxy.login_params());
  ASSERT_NE(session, nullptr);
  db::Transaction t(*session);
  ASSERT_TRUE(t.begun());
  ASSERT_TRUE(session->execute(write.kInsert, write.values));
  // The Late mode delivers the COMMIT after a delay given by the last argument.
  proxy.at_next_commit(testdb::CommitProxy::AtCommit::Late, false, 1500);
  const db::CommitOutcome outcome = t.commit({write.kCount, write.values, 0});
  // Waits up to 100 × 50 ms for the proxy to finish with the late COMMIT before the table is
  // checked.
  for (int i = 0; i < 100 && !proxy.done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(proxy.done()) << "the late COMMIT had its chance";
  // Whatever the check said is what the table holds once the late COMMIT has come and gone.
  EXPECT_EQ(outcome, db::CommitOutcome::NotCommitted);
  EXPECT_EQ(ProxiedWrite::stored(), 0);
}

}  // namespace
