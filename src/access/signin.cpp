// Sign-in: remember what was typed, then check the account against gm.gmtool.
#include "access/password.h"
#include "app/failures.h"
#include "app/handlers.h"
#include "app/settings.h"
#include "app/state.h"
#include "text/gbk.h"
#include "platform/platform.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

ui::Window& login_window() { return *ui::find(ui::WindowId::Login); }

// One sign-in at a time: the press lets pending events run, and a second press (a double-click)
// must not start a second sign-in inside the first.
bool signing_in = false;

void show_tips(const char* picture) {
  ui::Window& login = login_window();
  login["提示1"].set_visible(true);
  login["提示2"].set_visible(true);
  login["提示1"].set_picture(picture);
  login["提示2"].set_picture(picture);
}

}  // namespace

void on_sign_in_clicked() {
  if (signing_in) return;
  signing_in = true;
  struct Done {
    ~Done() { signing_in = false; }
  } done;
  ui::Window& login = login_window();
  const std::string path = platform::credentials_path();
  // Both writes come first, whatever the boxes hold; a failed write does not stop the sign-in.
  platform::ini_write(path, "gmtool", "username", login["编辑框EX_账号"].text());
  // The password is never stored in the clear: when it cannot be protected, nothing is written.
  if (auto sealed = platform::protect(login["编辑框EX_密码"].text()))
    platform::ini_write(path, "gmtool", "userpassword", platform::base64_encode(*sealed));
  ui::do_events();
  // Esc may have closed the login window while the events ran: then there is nothing to sign in.
  if (!ui::find(ui::WindowId::Login) || ui::ending()) return;
  login["图片框EX2"].set_visible(false);
  login["图片框EX3"].set_visible(true);
  verify_administrator();
}

void verify_administrator() {
  ui::Window& login = login_window();
  if (login["编辑框EX_账号"].text().empty() || login["编辑框EX_密码"].text().empty()) {
    show_prompt("提示："_gbk, "请正确输入您的账号及密码！"_gbk);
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
    show_prompt("登录失败："_gbk, unreachable ? text::utf8_to_gbk(app::kUnreachableText)
                                              : "您的账号或密码错误，请核对后重试！"_gbk);
    return;
  }

  std::string zhangh;
  std::string mima;
  int yxdl = 0;
  {
    const db::Result row = db_connection->query("SELECT * FROM gm.gmtool WHERE zhangh = ?",
                                                {login["编辑框EX_账号"].text()});
    // A refused query is not an account that does not exist.
    if (!row.ok()) {
      show_prompt("提示："_gbk, text::utf8_to_gbk(app::kReadFailedText));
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
    show_prompt("提示："_gbk, "账号不从在！"_gbk);
    return;
  }
  if (!passwords::password_passes(login["编辑框EX_密码"].text(), mima)) {
    show_prompt("提示："_gbk, "账号密码错误！"_gbk);
    return;
  }
  if (yxdl == 0) {
    show_prompt("提示："_gbk, "您的账号尚未通过审核！"_gbk);
    return;
  }
  if (yxdl == 2) {
    show_prompt("提示："_gbk, "您的账号已被停用！"_gbk);
    return;
  }
  show_tips(":/ok_tip.png");
  login.hide();
  // The console is made once per run, whatever else was pressed meanwhile.
  if (!ui::find(ui::WindowId::Console)) ui::load(ui::WindowId::Console);
}
