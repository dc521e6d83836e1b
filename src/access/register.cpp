// The registration form: a new administrator files an application that waits for approval.
#include "access/password.h"
#include "app/handlers.h"
#include "app/settings.h"
#include "app/state.h"
#include "text/gbk.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {
ui::Window& register_window() { return *ui::find(ui::WindowId::Register); }
}  // namespace

void on_register_label_clicked() {
  ui::load_modal(ui::WindowId::Register, ui::find(ui::WindowId::Login));
}

void on_register_window_created() {}

void on_register_submit_clicked() {
  ui::Window& form = register_window();
  const std::string title = "提示"_gbk;
  if (form["编辑框EX1"].text().empty() || form["编辑框EX2"].text().empty() ||
      form["编辑框EX3"].text().empty()) {
    show_prompt(title, "请正确输入账号以及密码信息！"_gbk);
    return;
  }
  if (form["编辑框EX2"].text() != form["编辑框EX3"].text()) {
    show_prompt(title, "两次输入密码不一致，请重新输入!"_gbk);
    form["编辑框EX2"].set_text("");
    form["编辑框EX3"].set_text("");
    return;
  }
  // Lengths are GBK bytes: a Chinese character counts two.
  if (form["编辑框EX7"].text().size() != 18) {
    show_prompt(title, "请输入正确的中国内地身份证号！"_gbk);
    return;
  }
  if (form["编辑框EX5"].text().size() != 11) {
    show_prompt(title, "请输入正确的11位手机号！"_gbk);
    return;
  }
  if (form["编辑框EX6"].text().size() < 7) {
    show_prompt(title, "请输入正确的联系QQ号！"_gbk);
    return;
  }
  if (form["编辑框EX4"].text().empty()) {
    show_prompt(title, "请输入您的真实姓名！"_gbk);
    return;
  }

  const app::Settings settings = app::settings();
  db_connection = db::Session::connect(app::registration_connection(settings));

  // Only a row the server has taken is confirmed; otherwise the form keeps its texts for a retry.
  bool filed = false;
  if (db_connection) {
    const std::string mima = passwords::hash_password(form["编辑框EX2"].text());
    // The registration account may insert only these columns: the pending status ("0"), the
    // rights ("0") and the machine binding ("1") are the table's defaults, out of the
    // applicant's reach.
    filed = !mima.empty() &&
            db_connection->execute(
                "INSERT INTO gmtool (zhangh, mima, name, ID, qq, sjh, mac, ip) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {form["编辑框EX1"].text(), mima, form["编辑框EX4"].text(), form["编辑框EX7"].text(),
                 form["编辑框EX6"].text(), form["编辑框EX5"].text(), MachineIdentity.mac,
                 MachineIdentity.public_ip});
  }
  if (filed)
    show_prompt(title, "注册信息已登记，请耐心等待审批！\r\n联系QQ："_gbk + settings.author_contact);
  else
    show_prompt(title, "注册信息提交失败，请稍后重试！"_gbk);
}

void on_register_close_clicked() {
  ui::Window& form = register_window();
  form.play_effect(-effect_seed, 2);
  form.destroy();
}
