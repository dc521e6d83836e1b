// Sign-in end to end: the real login window, a real MariaDB, every refusal in its order.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "access/login.h"
#include "app/failures.h"
#include "app/state.h"
#include "app/texts.h"
#include "app_fixture.h"
#include "console/console.h"
#include "crypto/password.h"
#include "platform/platform.h"
#include "test_db.h"

using namespace apptest;

namespace {

class SignInTest : public DatabaseAppTest {
 protected:

  // A gm.gmtool row; yxdl and mima as given (nullptr for NULL).
  void add_admin(const std::string& account, const char* mima, const char* yxdl,
                 const std::string& name = "管理员甲") {
    testdb::exec(
        "INSERT INTO gm.gmtool (zhangh, mima, name, yxdl, shuxing, jinbi, Ddian, macyanz, mac, ip) "
        "VALUES (?, ?, ?, ?, '0', '0', '0', '0', '', '')",
        {gbk(account), mima ? mima : "", gbk(name), yxdl ? yxdl : ""});
    if (!mima) testdb::exec("UPDATE gm.gmtool SET mima = NULL WHERE zhangh = ?", {gbk(account)});
    if (!yxdl) testdb::exec("UPDATE gm.gmtool SET yxdl = NULL WHERE zhangh = ?", {gbk(account)});
  }

  // Types into both boxes and presses the sign-in button; returns the prompts it raised.
  std::vector<std::string> sign_in(const std::string& account, const std::string& password) {
    PromptCatcher prompts;
    login::Window& w = *login;
    w[login::kAccountBox].set_text(gbk(account));
    w[login::kPasswordBox].set_text(gbk(password));
    click(w, login::kSignInButton);
    return prompts.texts_utf8();
  }

  bool admitted() const {
    return ui::find(ui::WindowId::Console) != nullptr && !login->visible();
  }
};

const std::string kEmpty = "提示：|请正确输入您的账号及密码！";
const std::string kNoRow = "提示：|账号不从在！";
const std::string kWrongPassword = "提示：|账号密码错误！";
const std::string kPending = "提示：|您的账号尚未通过审核！";
const std::string kDisabled = "提示：|您的账号已被停用！";
const std::string kNoConnection = "登录失败：|您的账号或密码错误，请核对后重试！";
const std::string kUnreachable = std::string("登录失败：|") + texts::kUnreachable.utf8;
const std::string kReadFailed = std::string("提示：|") + texts::kReadFailed.utf8;

TEST_F(SignInTest, EmptyBoxesAreRefusedBeforeAnyConnection) {
  for (auto [account, password] : {std::pair{"", ""}, std::pair{"", "x"}, std::pair{"admin", ""}}) {
    SCOPED_TRACE(std::string(account) + "/" + password);
    EXPECT_EQ(sign_in(account, password), std::vector<std::string>{kEmpty});
    EXPECT_EQ(db_connection, nullptr);
    EXPECT_FALSE((*login)[login::kAccountTip].visible());
    // What was typed is remembered all the same, the password protected.
    const std::string path = platform::credentials_path();
    EXPECT_EQ(platform::ini_read(path, "gmtool", "username"), account);
    const auto sealed = platform::base64_decode(platform::ini_read(path, "gmtool", "userpassword"));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(platform::unprotect(*sealed), std::optional<std::string>(password));
  }
}

TEST_F(SignInTest, RefusalsAndAdmissionsByRow) {
  const std::string hash = passwords::hash_password(gbk("秘密pw1"));
  struct Case {
    const char* label;
    const char* mima;  // nullptr: NULL
    const char* yxdl;  // nullptr: NULL
    std::string typed;
    std::string prompt;  // empty: admitted
  };
  const Case cases[] = {
      {"clear mima", "Secret1", "1", "Secret1", ""},
      {"other letter case", "Secret1", "1", "secret1", kWrongPassword},
      {"trailing blank", "Secret1", "1", "Secret1 ", kWrongPassword},
      {"hashed mima", hash.c_str(), "1", "秘密pw1", ""},
      {"the hash text typed", hash.c_str(), "1", hash, kWrongPassword},
      {"empty mima", "", "1", "x", kWrongPassword},
      {"NULL mima", nullptr, "1", "x", kWrongPassword},
      {"yxdl NULL", "pw", nullptr, "pw", kPending},
      {"yxdl empty", "pw", "", "pw", kPending},
      {"yxdl abc", "pw", "abc", "pw", kPending},
      {"yxdl 0", "pw", "0", "pw", kPending},
      {"yxdl 2", "pw", "2", "pw", kDisabled},
      {"yxdl 3", "pw", "3", "pw", ""},
      {"yxdl -1", "pw", "-1", "pw", ""},
      {"pending and a wrong password", "pw", "0", "nope", kWrongPassword},
      {"disabled and a wrong password", "pw", "2", "nope", kWrongPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testdb::exec("DELETE FROM gm.gmtool");
    add_admin("admin", c.mima, c.yxdl);
    login->show();
    const auto prompts = sign_in("admin", c.typed);
    if (c.prompt.empty()) {
      EXPECT_TRUE(admitted());
      EXPECT_EQ(utf8((*login)[login::kAccountTip].picture()), ":/ok_tip.png");
      EXPECT_EQ(utf8((*login)[login::kPasswordTip].picture()), ":/ok_tip.png");
      EXPECT_TRUE((*login)[login::kAccountTip].visible() &&
                  (*login)[login::kPasswordTip].visible());
      ui::find(ui::WindowId::Console)->destroy();
    } else {
      EXPECT_EQ(prompts, std::vector<std::string>{c.prompt});
      EXPECT_FALSE(admitted());
      EXPECT_TRUE((*login)[login::kIdleAnimation].visible())
          << "the prompt brings the idle picture back";
      EXPECT_FALSE((*login)[login::kBusyAnimation].visible());
    }
    // The row's values reach the session whether or not the attempt is admitted.
    EXPECT_EQ(utf8(AdminSession.name), "管理员甲");
  }
}

// An account filed while a Korean password still turned into "????": other letters GBK cannot hold
// no longer become "????" in the password box, so they cannot open it; nor can the ones it was
// meant to have.
TEST_F(SignInTest, LettersGbkCannotHoldAreNotTakenAndOpenNothing) {
  add_admin("admin", passwords::hash_password("????").c_str(), "1");
  // Typed into the password box, key by key, as a keyboard does.
  auto attempt = [&](const char* typed) {
    PromptCatcher prompts;
    (*login)[login::kAccountBox].set_text("admin");
    auto* box = static_cast<QLineEdit*>((*login)[login::kPasswordBox].widget());
    box->clear();
    type_keys(box, QString::fromUtf8(typed));
    click(*login, login::kSignInButton);
    return prompts.texts_utf8();
  };
  for (const char* typed : {"비밀번호", "가나다라", "한국어암호"}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(attempt(typed), std::vector<std::string>{kEmpty});
    EXPECT_EQ((*login)[login::kPasswordBox].text(), "");
    EXPECT_FALSE(admitted());
  }
  // Letters around them are taken as typed: "?비?밀??" is "????", that account's password.
  attempt("?비?밀??");
  EXPECT_TRUE(admitted());
}

TEST_F(SignInTest, MissingRowsAndUnreadableTables) {
  add_admin("admin", "pw", "1");
  // A box of blanks is not empty: it is looked up like any account.
  EXPECT_EQ(sign_in("   x", "pw"), std::vector<std::string>{kNoRow});
  EXPECT_EQ(sign_in("nobody", "pw"), std::vector<std::string>{kNoRow});
  EXPECT_NE(db_connection, nullptr);
  // A table that cannot be read is a failure, not an account that does not exist.
  testdb::exec("DROP TABLE gm.gmtool");
  EXPECT_EQ(sign_in("admin", "pw"), std::vector<std::string>{kReadFailed});
  EXPECT_FALSE(admitted());
}

TEST_F(SignInTest, UnreachableServerShowsTheWarningTipsAndLeavesNoConnection) {
  // The server's refusal of the console's account speaks of a wrong account or password.
  auto refused = database_settings();
  refused["login_db_password"] += "-wrong";
  write_settings(refused);
  EXPECT_EQ(sign_in("admin", "pw"), std::vector<std::string>{kNoConnection});
  EXPECT_EQ(db_connection, nullptr);
  // A server that cannot be reached at all says so.
  write_settings({{"db_port", "1"}});
  EXPECT_EQ(sign_in("admin", "pw"), std::vector<std::string>{kUnreachable});
  EXPECT_EQ(db_connection, nullptr);
  EXPECT_TRUE((*login)[login::kAccountTip].visible());
  EXPECT_TRUE((*login)[login::kPasswordTip].visible());
  EXPECT_EQ(utf8((*login)[login::kAccountTip].picture()), ":/fail_tip.png");
  EXPECT_EQ(utf8((*login)[login::kPasswordTip].picture()), ":/fail_tip.png");
  // A following refusal for a missing row leaves the warning tips as they were.
  write_settings(database_settings());
  EXPECT_EQ(sign_in("nobody", "pw"), std::vector<std::string>{kNoRow});
  EXPECT_EQ(utf8((*login)[login::kAccountTip].picture()), ":/fail_tip.png");
}

// db_ssl_ca makes the sign-in require TLS verified against that CA: a CA the server's certificate
// does not chain to (or no TLS at all) fails like an unreachable server.
TEST_F(SignInTest, ACaInTheSettingsRequiresAVerifiedConnection) {
  add_admin("admin", "pw", "1");
  write_settings({{"db_ssl_ca", "/nonexistent/gmtool-ca.pem"}});
  EXPECT_EQ(sign_in("admin", "pw"), std::vector<std::string>{kNoConnection});
  EXPECT_EQ(db_connection, nullptr);
  // scripts/test starts its server with a certificate and names its CA here.
  const char* ca = std::getenv("GMTOOL_TEST_DB_SSL_CA");
  if (ca == nullptr || *ca == '\0') return;
  write_settings({{"db_ssl_ca", ca}});
  sign_in("admin", "pw");
  ASSERT_TRUE(admitted());
  std::string cipher;
  db_connection->query("SHOW SESSION STATUS LIKE 'Ssl_cipher'").read("Value", cipher);
  EXPECT_FALSE(cipher.empty()) << "the console works over the encrypted connection";
}

TEST_F(SignInTest, EveryAttemptOpensItsOwnConnectionAndTheConsoleUsesTheLast) {
  add_admin("admin", "pw", "1", "第三次");
  std::vector<std::string> ids;
  auto connection_id = [] {
    std::string id;
    db_connection->query("SELECT CONNECTION_ID() AS id").read("id", id);
    return id;
  };
  EXPECT_EQ(sign_in("nobody", "pw"), std::vector<std::string>{kNoRow});
  ids.push_back(connection_id());
  EXPECT_EQ(sign_in("admin", "wrong"), std::vector<std::string>{kWrongPassword});
  ids.push_back(connection_id());
  sign_in("admin", "pw");
  ASSERT_TRUE(admitted());
  ids.push_back(connection_id());
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  // The replaced connections are gone from the server.
  const auto open = testdb::rows(
      "SELECT ID FROM information_schema.PROCESSLIST WHERE ID IN (?, ?)", {ids[0], ids[1]});
  EXPECT_TRUE(open.empty());
  console::Window& console = *ui::find<ui::WindowId::Console>();
  EXPECT_EQ(utf8(console[console::kTitle].text()), "VarnokGM管理员工具-当前管理员为第三次");
}

TEST_F(SignInTest, ASecondPressDuringTheSignInOpensNoSecondConsole) {
  add_admin("admin", "pw", "1");
  PromptCatcher prompts;
  login::Window& w = *login;
  w[login::kAccountBox].set_text("admin");
  w[login::kPasswordBox].set_text("pw");
  // The second press of a double-click arrives while the first lets pending events run.
  QWidget* button = w[login::kSignInButton].widget();
  QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
  click(w, login::kSignInButton);
  ui::do_events();
  ASSERT_TRUE(admitted());
  EXPECT_EQ(ui::window_count(), 2) << "the hidden login window and one console";
  console::Window& console = *ui::find<ui::WindowId::Console>();
  for (const ui::AnyControlName locked : std::initializer_list<ui::AnyControlName>{
           console::kForgingBox, console::kMailGoldBox, console::kRechargeCeraButton})
    EXPECT_FALSE(console.control(locked.text).enabled()) << locked.text;
}

TEST_F(SignInTest, EscDuringTheSignInEndsItQuietly) {
  add_admin("admin", "pw", "1");
  PromptCatcher prompts;
  login::Window& w = *login;
  w[login::kAccountBox].set_text("admin");
  w[login::kPasswordBox].set_text("pw");
  QWidget* box = w[login::kAccountBox].widget();
  QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Escape); });
  click(w, login::kSignInButton);
  EXPECT_EQ(ui::find(ui::WindowId::Login), nullptr);
  EXPECT_EQ(ui::find(ui::WindowId::Console), nullptr);
  EXPECT_TRUE(prompts.seen().empty());
}

TEST_F(SignInTest, WhatWasTypedShowsAtTheNextStart) {
  const std::string mima = gbk("密码 二");
  add_admin("账号一", mima.c_str(), "0");
  EXPECT_EQ(sign_in("账号一", "密码 二"), std::vector<std::string>{kPending});
  // The file never holds the password in the clear.
  FILE* f = std::fopen(platform::credentials_path().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string content(4096, '\0');
  content.resize(std::fread(content.data(), 1, content.size(), f));
  std::fclose(f);
  EXPECT_EQ(content.find(gbk("密码 二")), std::string::npos);

  reset_program();
  login::Window& next = *ui::load<ui::WindowId::Login>();
  EXPECT_EQ(utf8(next[login::kAccountBox].text()), "账号一");
  EXPECT_EQ(utf8(next[login::kPasswordBox].text()), "密码 二");
  EXPECT_EQ(next[login::kPasswordBox].input_mode(), ui::InputMode::Password);
}

}  // namespace
