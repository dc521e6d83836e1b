// Sign-in: remember what was typed, then check the account against gm.gmtool.
#include "access/login.h"
#include "access/prompt.h"
#include "app/settings.h"
#include "app/state.h"
#include "app/texts.h"
#include "crypto/password.h"
#include "platform/platform.h"
#include "text/gbk.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

// One sign-in at a time: the press lets pending events run, and a second press (a double-click)
// must not start a second sign-in inside the first.
bool signing_in = false;

void show_tips(const char* picture) {
  auto& login = login::window();
  login[login::kAccountTip].set_visible(true);
  login[login::kPasswordTip].set_visible(true);
  login[login::kAccountTip].set_picture(picture);
  login[login::kPasswordTip].set_picture(picture);
}

}  // namespace

void on_sign_in_clicked() {
  if (signing_in) return;
  signing_in = true;
  struct Done {
    ~Done() { signing_in = false; }
  } done;
  auto& login = login::window();
  const std::string path = platform::credentials_path();
  // Both writes come first, whatever the boxes hold; a failed write does not stop the sign-in.
  platform::ini_write(path, "gmtool", "username", login[login::kAccountBox].text());
  // The password is never stored in the clear: when it cannot be protected, nothing is written.
  if (auto sealed = platform::protect(login[login::kPasswordBox].text()))
    platform::ini_write(path, "gmtool", "userpassword", platform::base64_encode(*sealed));
  ui::do_events();
  // Esc may have closed the login window while the events ran: then there is nothing to sign in.
  if (!ui::find(ui::WindowId::Login) || ui::ending()) return;
  login[login::kIdleAnimation].set_visible(false);
  login[login::kBusyAnimation].set_visible(true);
  verify_administrator();
}

void verify_administrator() {
  auto& login = login::window();
  if (login[login::kAccountBox].text().empty() || login[login::kPasswordBox].text().empty()) {
    show_prompt(texts::kNotice, "请正确输入您的账号及密码！"_gbk);
    return;
  }

  // The connection it replaces is closed.
  db::Error refused;
  db_connection = db::Session::connect(app::sign_in_connection(app::settings()), &refused);
  if (!db_connection) {
    show_tips(":/fail_tip.png");
    // A server that was never reached says so; any refusal (the account, its TLS) keeps the
    // words about a wrong account or password.
    const bool unreachable = refused.unreachable();
    show_prompt(texts::kSignInFailed, unreachable ? texts::kUnreachable : texts::kWrongAccount);
    return;
  }

  std::string zhangh;
  std::string mima;
  int yxdl = 0;
  {
    const db::Result row = db_connection->query("SELECT * FROM gm.gmtool WHERE zhangh = ?",
                                                {login[login::kAccountBox].text()});
    // A refused query is not an account that does not exist.
    if (!row.ok()) {
      show_prompt(texts::kNotice, texts::kReadFailed);
      return;
    }
    if (row.row_count() > 0) {
      row.read("zhangh", zhangh);
      row.read("mima", mima);
      row.read_int("yxdl", yxdl);
      row.read("name", AdminSession.name);
      row.read("shuxing", AdminSession.shuxing);
      row.read("jinbi", AdminSession.jinbi);
      row.read("Ddian", AdminSession.Ddian);
      row.read("macyanz", AdminSession.macyanz);
      row.read("mac", AdminSession.mac);
      row.read("ip", AdminSession.ip);
    }
  }

  if (zhangh.empty()) {
    show_prompt(texts::kNotice, "账号不从在！"_gbk);
    return;
  }
  if (!passwords::password_passes(login[login::kPasswordBox].text(), mima)) {
    show_prompt(texts::kNotice, "账号密码错误！"_gbk);
    return;
  }
  if (yxdl == 0) {
    show_prompt(texts::kNotice, "您的账号尚未通过审核！"_gbk);
    return;
  }
  if (yxdl == 2) {
    show_prompt(texts::kNotice, "您的账号已被停用！"_gbk);
    return;
  }
  show_tips(":/ok_tip.png");
  login.hide();
  // The console is made once per run, whatever else was pressed meanwhile.
  if (!ui::find(ui::WindowId::Console)) ui::load(ui::WindowId::Console);
}
