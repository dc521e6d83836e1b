// The registration form: its checks in their order, the application row it files, and the
// failures it must not confirm.
#include "access/register.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "access/login.h"
#include "app/state.h"
#include "app_fixture.h"
#include "crypto/password.h"
#include "test_db.h"

using namespace apptest;

namespace {

// Fixture that opens the registration form from the login window, fills and submits it, and counts
// the rows in gm.gmtool. SetUp gives every test the same machine values, which a filed application
// row then carries.
class RegisterTest : public DatabaseAppTest {
 protected:
  void SetUp() override {
    DatabaseAppTest::SetUp();
    // The IP keeps its trailing newline. AValidFormFilesOnePendingRowThatSignsInOnceApproved
    // expects exactly these two strings in the mac and ip columns, so the newline is filed as it
    // stands.
    set_shared_state({.machine = {"198.51.100.4\n", "52-54-00-AA-BB-CC"}});
  }

  // Opens the form with a left click on the register label and runs |body| while it is open;
  // the form is closed with Esc afterwards when the body left it open.
  void with_form(const std::function<void(reg::Window&)>& body) {
    bool ran = false;
    // The callback is queued before the click because the click returns only after the modal form
    // has closed. The zero-delay timer then runs the body inside the form's own event loop, while
    // the form is open.
    QTimer::singleShot(0, [&] {
      reg::Window* form = ui::find<ui::WindowId::Register>();
      // An ASSERT inside the lambda only leaves the lambda. `ran` then stays false, the body never
      // runs, and the check after the click reports the failure.
      ASSERT_NE(form, nullptr);
      ran = true;
      body(*form);
      // The window is looked up again because the body may already have closed the form, for
      // example with the close bar. Esc is sent only to a form that is still open.
      if ((form = ui::find<ui::WindowId::Register>()))
        QTest::keyClick(form->widget(), Qt::Key_Escape);
    });
    click(*login, login::kRegisterLink);
    EXPECT_TRUE(ran) << "the register label did not open the form";
    // Once the click returns, no register window may remain, whether the body or Esc closed it.
    EXPECT_EQ(ui::find(ui::WindowId::Register), nullptr);
  }

  // The defaults are a submission that passes every check: an 18-character identity number, 11
  // phone digits and 7 QQ digits. Each case changes one or two fields from here.
  struct Form {
    std::string account = "newadmin", password = "abc123", confirm = "abc123", name = "赵六",
                id = "11010119900101123X", phone = "13800138000", qq = "1234567";
  };
  // Each box holds GBK bytes, so every UTF-8 test value goes through gbk() before it is set.
  static void fill(reg::Window& form, const Form& f) {
    form[reg::kAccountBox].set_text(gbk(f.account));
    form[reg::kPasswordBox].set_text(gbk(f.password));
    form[reg::kConfirmBox].set_text(gbk(f.confirm));
    form[reg::kNameBox].set_text(gbk(f.name));
    form[reg::kIdCardBox].set_text(gbk(f.id));
    form[reg::kPhoneBox].set_text(gbk(f.phone));
    form[reg::kQqBox].set_text(gbk(f.qq));
  }
  // Submits the form once and returns the prompts it raised.
  static std::vector<std::string> submit(reg::Window& form) {
    // The catcher lives for this one click only, so the result holds just this submit's prompts.
    PromptCatcher prompts;
    click(form, reg::kSubmitButton);
    return prompts.texts_utf8();
  }
  // Counts every row of gm.gmtool. Tests compare the count before and after to see whether a
  // submit filed a row.
  static std::size_t applications() { return testdb::rows("SELECT zhangh FROM gm.gmtool").size(); }
};

const std::string kFiled = "提示|注册信息已登记，请耐心等待审批！\r\n联系QQ：10086";
const std::string kFailed = "提示|注册信息提交失败，请稍后重试！";
const std::string kTaken = "提示|该账号已被注册！";

TEST_F(RegisterTest, OpensModallyWithEmptyBoxesAndNoShowEffect) {
  PromptCatcher prompts;
  with_form([&](reg::Window& form) {
    EXPECT_FALSE(login->enabled()) << "the login window takes no input while the form is open";
    EXPECT_EQ(form.width(), 310);
    EXPECT_EQ(form.height(), 529);
    EXPECT_EQ(form[reg::kFrame].title(), gbk("管理员注册"));
    for (const auto box : {reg::kAccountBox, reg::kPasswordBox, reg::kConfirmBox, reg::kNameBox,
                           reg::kPhoneBox, reg::kQqBox, reg::kIdCardBox})
      EXPECT_EQ(form[box].text(), "") << box.text;
    EXPECT_EQ(form[reg::kPasswordBox].input_mode(), ui::InputMode::Password);
    EXPECT_EQ(form[reg::kConfirmBox].input_mode(), ui::InputMode::Password);
    // A twelfth digit typed into the phone box is not taken.
    type_text(form, reg::kPhoneBox, "138001380001");
    EXPECT_EQ(form[reg::kPhoneBox].text(), "13800138000");
    // Text is left in a box so that the second opening below can show the form starts empty again.
    form[reg::kAccountBox].set_text("left over");
  });
  EXPECT_TRUE(login->enabled());
  EXPECT_TRUE(effects_seen().empty()) << "no show effect, and Esc plays no hide effect";
  // Loaded anew each time: the boxes start empty again.
  with_form([](reg::Window& form) { EXPECT_EQ(form[reg::kAccountBox].text(), ""); });
}

TEST_F(RegisterTest, ChecksInTheirOrder) {
  struct Case {
    const char* label;
    std::function<void(Form&)> change;
    std::string prompt;  // empty: filed
  };
  const std::string kAccount = "提示|请正确输入账号以及密码信息！";
  const std::string kMismatch = "提示|两次输入密码不一致，请重新输入!";
  const std::string kId = "提示|请输入正确的中国内地身份证号！";
  const std::string kPhone = "提示|请输入正确的11位手机号！";
  const std::string kQq = "提示|请输入正确的联系QQ号！";
  const std::string kName = "提示|请输入您的真实姓名！";
  // The cases also fix the order of the checks. Account and passwords come first, then the
  // mismatch, identity number, phone, QQ and name. The lengths are counted in GBK bytes: nine
  // Chinese characters make 9 × 2 = 18 bytes and pass, while 11 full-width digits make 22 bytes
  // and fail. Only the length is checked, so seven blanks pass as a QQ number.
  const Case cases[] = {
      {"all empty", [](Form& f) { f = {"", "", "", "", "", "", ""}; }, kAccount},
      {"confirmation empty", [](Form& f) { f.confirm = ""; }, kAccount},
      {"password empty", [](Form& f) { f.password = ""; }, kAccount},
      {"last character differs", [](Form& f) { f.confirm = "abc124"; }, kMismatch},
      {"letter case differs", [](Form& f) { f.confirm = "ABC123"; }, kMismatch},
      {"mismatch wins over a bad identity number", [](Form& f) { f.confirm = "x"; f.id = "1"; },
       kMismatch},
      {"17 digits", [](Form& f) { f.id = "11010119900101123"; }, kId},
      {"19 digits", [](Form& f) { f.id = "1101011990010112345"; }, kId},
      {"ten phone digits", [](Form& f) { f.phone = "1380013800"; }, kPhone},
      {"six QQ digits", [](Form& f) { f.qq = "123456"; }, kQq},
      {"empty name", [](Form& f) { f.name = ""; }, kName},
      {"empty name and a short phone: the phone first", [](Form& f) { f.name = ""; f.phone = "1"; },
       kPhone},
      {"nine Chinese characters are 18 bytes", [](Form& f) { f.id = "一二三四五六七八九"; }, ""},
      {"18 letters", [](Form& f) { f.id = "abcdefghijklmnopqr"; }, ""},
      {"11 full-width digits are 22 bytes", [](Form& f) { f.phone = "１３８００１３８０００"; },
       kPhone},
      {"seven blanks as QQ", [](Form& f) { f.qq = "       "; }, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Form form;
    // Each case gets its own account (acct1, acct2, …). The filed cases then never collide on the
    // unique account, which would otherwise give the "taken" prompt.
    form.account = "acct" + std::to_string(++n);
    c.change(form);
    const std::size_t before = applications();
    with_form([&](reg::Window& w) {
      fill(w, form);
      EXPECT_EQ(submit(w), std::vector<std::string>{c.prompt.empty() ? kFiled : c.prompt});
      // After a mismatch, both password boxes are emptied and the other boxes keep their text.
      // After any other prompt the password box keeps what was typed.
      if (c.prompt == kMismatch) {
        EXPECT_EQ(w[reg::kPasswordBox].text(), "");
        EXPECT_EQ(w[reg::kConfirmBox].text(), "");
        EXPECT_EQ(w[reg::kAccountBox].text(), gbk(form.account));
        EXPECT_EQ(w[reg::kIdCardBox].text(), gbk(form.id));
      } else {
        EXPECT_EQ(w[reg::kPasswordBox].text(), gbk(form.password));
      }
    });
    // Only a filed case adds a row. A refused check adds none.
    EXPECT_EQ(applications(), before + (c.prompt.empty() ? 1 : 0));
  }
}

TEST_F(RegisterTest, AValidFormFilesOnePendingRowThatSignsInOnceApproved) {
  Form f;
  f.account = "新管理员";
  f.password = "密码pw99";
  f.confirm = f.password;
  with_form([&](reg::Window& w) {
    fill(w, f);
    EXPECT_EQ(submit(w), std::vector<std::string>{kFiled});
  });
  const auto rows = testdb::rows(
      "SELECT zhangh, mima, name, ID, qq, sjh, mac, ip, yxdl, shuxing, jinbi, Ddian, macyanz "
      "FROM gm.gmtool");
  ASSERT_EQ(rows.size(), 1u);
  const auto& r = rows[0];
  EXPECT_EQ(r[0], gbk("新管理员"));
  EXPECT_NE(r[1], gbk(f.password));
  // The password is stored as an argon2id hash, never as the typed text. password_passes checks
  // the GBK bytes against that hash.
  EXPECT_EQ(r[1].rfind("$argon2id$", 0), 0u) << r[1];
  EXPECT_TRUE(passwords::password_passes(gbk(f.password), r[1]));
  EXPECT_EQ(r[2], gbk("赵六"));
  // From ID to macyanz, the columns hold the identity number, QQ, phone, MAC and IP, then "0" for
  // yxdl, shuxing, jinbi and Ddian, and "1" for macyanz.
  EXPECT_EQ((std::vector<std::string>(r.begin() + 3, r.end())),
            (std::vector<std::string>{"11010119900101123X", "1234567", "13800138000",
                                      "52-54-00-AA-BB-CC", "198.51.100.4\n", "0", "0", "0", "0",
                                      "1"}));

  // Before approval the sign-in refuses it as pending; after, it admits.
  PromptCatcher prompts;
  (*login)[login::kAccountBox].set_text(gbk("新管理员"));
  (*login)[login::kPasswordBox].set_text(gbk(f.password));
  click(*login, login::kSignInButton);
  EXPECT_EQ(prompts.texts_utf8(), std::vector<std::string>{"提示：|您的账号尚未通过审核！"});
  // Setting yxdl to 1 and macyanz to 0 is what lets the same account and password open the
  // console.
  testdb::exec("UPDATE gm.gmtool SET yxdl = '1', macyanz = '0'");
  click(*login, login::kSignInButton);
  EXPECT_NE(ui::find(ui::WindowId::Console), nullptr);
}

// Korean letters have no GBK code: they are not taken into the password boxes, so they can never
// be filed as "????" (which any other four such letters would then match).
TEST_F(RegisterTest, APasswordGbkCannotHoldIsNeitherTakenNorFiledAsQuestionMarks) {
  const QString korean = QStringLiteral("비밀번호");
  // Both typing and pasting are tried, and each must drop the letters GBK cannot hold.
  for (const auto put : {type_keys, paste}) {
    with_form([&](reg::Window& w) {
      Form f;
      f.password = f.confirm = "";
      fill(w, f);
      put(w[reg::kPasswordBox].widget(), korean);
      put(w[reg::kConfirmBox].widget(), korean);
      EXPECT_EQ(w[reg::kPasswordBox].text(), "");
      EXPECT_EQ(w[reg::kConfirmBox].text(), "");
      EXPECT_EQ(submit(w), std::vector<std::string>{"提示|请正确输入账号以及密码信息！"});
    });
  }
  EXPECT_EQ(applications(), 0u);

  // Mixed with letters GBK holds, only those are taken, and only they open the account.
  with_form([&](reg::Window& w) {
    Form f;
    f.password = f.confirm = "";
    fill(w, f);
    type_keys(w[reg::kPasswordBox].widget(), "pw" + korean);
    paste(w[reg::kConfirmBox].widget(), "pw" + korean);
    // Two masked characters show that only "pw" was taken from the mixed input.
    EXPECT_EQ(static_cast<QLineEdit*>(w[reg::kPasswordBox].widget())->displayText(), "**");
    EXPECT_EQ(submit(w), std::vector<std::string>{kFiled});
  });
  const auto mima = testdb::rows("SELECT mima FROM gm.gmtool");
  ASSERT_EQ(mima.size(), 1u);
  EXPECT_TRUE(passwords::password_passes("pw", mima[0][0]));
  // The hash matches "pw" alone, not the question-mark form the Korean letters would have become.
  EXPECT_FALSE(passwords::password_passes("pw????", mima[0][0]));
}

TEST_F(RegisterTest, RefusedInsertsAndLostConnectionsAreNotConfirmed) {
  FailureLogged logged;
  with_form([&](reg::Window& w) {
    fill(w, Form{});
    EXPECT_EQ(submit(w), std::vector<std::string>{kFiled});
    // The same form again: the unique account refuses it, which no retry can mend; the form keeps
    // its texts.
    EXPECT_EQ(submit(w), std::vector<std::string>{kTaken});
    EXPECT_EQ(w[reg::kAccountBox].text(), "newadmin");
    EXPECT_EQ(w[reg::kPasswordBox].text(), "abc123");
    // A value too long for its column.
    w[reg::kAccountBox].set_text("another");
    // 300 digits do not fit the qq column. The server refuses the insert, and the form shows the
    // general failure prompt, not the "taken" one.
    w[reg::kQqBox].set_text(std::string(300, '9'));
    EXPECT_EQ(submit(w), std::vector<std::string>{kFailed});
  });
  EXPECT_EQ(applications(), 1u);
  // The log tells both refusals apart, and holds none of the values the form carried.
  const std::string log = failure_log();
  // The log names the method and the server's error number. The duplicate value is replaced by an
  // ellipsis.
  EXPECT_NE(log.find("on_register_submit_clicked: [1062] Duplicate entry '\u2026'"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[1406] Data too long for column 'qq'"), std::string::npos) << log;
  // Twenty nines stand for any piece of the long QQ value, so even a cut-off copy of it in the log
  // fails the check.
  for (const std::string& typed : {std::string("newadmin"), std::string("another"),
                                   std::string(20, '9'), gbk("赵六"), std::string("13800138000")})
    EXPECT_EQ(log.find(typed), std::string::npos) << utf8(typed);

  // With this port setting the submit fails, the form keeps its text, and afterwards no connection
  // is kept in db_connection.
  write_settings({{"db_port", "1"}});
  with_form([&](reg::Window& w) {
    Form f;
    f.account = "offline";
    fill(w, f);
    EXPECT_EQ(submit(w), std::vector<std::string>{kFailed});
    EXPECT_EQ(w[reg::kAccountBox].text(), "offline");
  });
  EXPECT_EQ(db_connection, nullptr);
  EXPECT_EQ(applications(), 1u);
}

// db_ssl_ca reaches the registration connection too.
TEST_F(RegisterTest, ACaInTheSettingsRequiresAVerifiedConnection) {
  // A CA file that does not exist cannot verify the server, so the registration connection fails
  // and nothing is filed.
  write_settings({{"db_ssl_ca", "/nonexistent/gmtool-ca.pem"}});
  with_form([&](reg::Window& w) {
    fill(w, Form{});
    EXPECT_EQ(submit(w), std::vector<std::string>{kFailed});
  });
  EXPECT_EQ(applications(), 0u);
  // scripts/test starts its server with a certificate and names its CA here.
  const char* ca = std::getenv("GMTOOL_TEST_DB_SSL_CA");
  // Without the environment variable, only the refusing half of the test runs.
  if (ca == nullptr || *ca == '\0') return;
  write_settings({{"db_ssl_ca", ca}});
  with_form([&](reg::Window& w) {
    fill(w, Form{});
    EXPECT_EQ(submit(w), std::vector<std::string>{kFiled});
  });
  EXPECT_EQ(applications(), 1u);
}

TEST_F(RegisterTest, CloseButtonPlaysTheHideEffect) {
  PromptCatcher prompts;
  with_form([&](reg::Window& w) {
    effects_seen().clear();
    click(w, reg::kCloseBar);
  });
  // The close bar records exactly one effect, and its text carries the negated effect_seed.
  EXPECT_EQ(effects_seen(), std::vector<std::string>{"3:" + std::to_string(-effect_seed) + ":2"});
}

}  // namespace
