// The registration form: a new administrator files an application that waits for approval.
#include "access/register.h"

#include "access/prompt.h"
#include "app/settings.h"
#include "app/state.h"
#include "app/texts.h"
#include "crypto/password.h"
#include "text/gbk.h"
#include "ui/runtime.h"

using namespace text::literals;

void on_register_window_created() {}

void on_register_submit_clicked() {
  auto& form = reg::window();
  const std::string title = texts::kFormNotice;
  if (form[reg::kAccountBox].text().empty() || form[reg::kPasswordBox].text().empty() ||
      form[reg::kConfirmBox].text().empty()) {
    show_prompt(title, "请正确输入账号以及密码信息！"_gbk);
    return;
  }
  if (form[reg::kPasswordBox].text() != form[reg::kConfirmBox].text()) {
    show_prompt(title, "两次输入密码不一致，请重新输入!"_gbk);
    form[reg::kPasswordBox].set_text("");
    form[reg::kConfirmBox].set_text("");
    return;
  }
  // Lengths are GBK bytes: a Chinese character counts two.
  if (form[reg::kIdCardBox].text().size() != 18) {
    show_prompt(title, "请输入正确的中国内地身份证号！"_gbk);
    return;
  }
  if (form[reg::kPhoneBox].text().size() != 11) {
    show_prompt(title, "请输入正确的11位手机号！"_gbk);
    return;
  }
  if (form[reg::kQqBox].text().size() < 7) {
    show_prompt(title, "请输入正确的联系QQ号！"_gbk);
    return;
  }
  if (form[reg::kNameBox].text().empty()) {
    show_prompt(title, "请输入您的真实姓名！"_gbk);
    return;
  }

  const app::Settings settings = app::settings();
  db_connection = db::Session::connect(app::registration_connection(settings));

  // Only a row the server has taken is confirmed; otherwise the form keeps its texts for a retry.
  bool filed = false;
  if (db_connection) {
    const std::string mima = passwords::hash_password(form[reg::kPasswordBox].text());
    // The registration account may insert only these columns: the pending status ("0"), the
    // rights ("0") and the machine binding ("1") are the table's defaults, out of the
    // applicant's reach.
    filed = !mima.empty() &&
            db_connection->execute(
                "INSERT INTO gmtool (zhangh, mima, name, ID, qq, sjh, mac, ip) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {form[reg::kAccountBox].text(), mima, form[reg::kNameBox].text(),
                 form[reg::kIdCardBox].text(), form[reg::kQqBox].text(),
                 form[reg::kPhoneBox].text(), MachineIdentity.mac, MachineIdentity.public_ip});
  }
  if (filed)
    show_prompt(title,
                "注册信息已登记，请耐心等待审批！\r\n联系QQ："_gbk + settings.author_contact);
  else if (db_connection && db_connection->last_error().duplicate_key())
    // The account name is the one unique value an application carries: trying again cannot help.
    show_prompt(title, "该账号已被注册！"_gbk);
  else
    show_prompt(title, "注册信息提交失败，请稍后重试！"_gbk);
}

void on_register_close_clicked() {
  auto& form = reg::window();
  form.play_effect(-effect_seed, 2);
  form.destroy();
}
