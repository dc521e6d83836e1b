// Item mail to the selected character, its red-letter switch, and the clearing of a character's
// mail.
#include "console/mail.h"

#include <string>

#include "app/handlers.h"
#include "app/state.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "platform/platform.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace console {

namespace {

// Every console takes this server lock to draw a letter number. A named lock needs no privilege,
// holds on an empty table and under any isolation level, and two consoles cannot deadlock on it.
constexpr const char* kLetterLock = "taiwan_cain_2nd.letter_id";

class LetterNumberLock {
 public:
  // Waits at most 5 s for a console that is sending, well within the connection's read time-out.
  explicit LetterNumberLock(db::Session& session) : session_(session) {
    std::string got;
    session.query("SELECT GET_LOCK(?, 5) AS got", {kLetterLock}).read("got", got);
    held_ = got == "1";
  }
  ~LetterNumberLock() {
    // A connection that is gone has lost the lock with it.
    if (held_) session_.execute("DO RELEASE_LOCK(?)", {kLetterLock});
  }
  LetterNumberLock(const LetterNumberLock&) = delete;
  LetterNumberLock& operator=(const LetterNumberLock&) = delete;
  bool held() const { return held_; }

 private:
  db::Session& session_;
  bool held_ = false;
};

bool write_rows(db::Session& session, const ItemMail& mail, const std::string& letter_id) {
  return session.execute(
             "INSERT INTO taiwan_cain_2nd.postal (occ_time, send_charac_name, receive_charac_no, "
             "amplify_option, amplify_value, seperate_upgrade, seal_flag, item_id, add_info, "
             "upgrade, gold, letter_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {mail.stamp, mail.title, mail.charac_no, mail.option, mail.bonus, mail.forging, "0",
              mail.code, mail.quantity, mail.strengthening, mail.gold, letter_id}) &&
         session.execute(
             "INSERT INTO taiwan_cain_2nd.letter (letter_id, charac_no, send_charac_name, "
             "letter_text, reg_date, stat) VALUES (?, ?, ?, ?, ?, ?)",
             {letter_id, mail.charac_no, "管理员", mail.text, mail.stamp, "1"}) &&
         session.execute(
             "INSERT INTO gm.charac (letter_id, gm_name, yj_zhangh, yj_name, yj_text, yj_jingbi, "
             "wp_daima, wp_shuliang, wp_duanzao, wp_hongzi, wp_qianghua, tiem) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {letter_id, mail.admin_name, mail.charac_no, mail.title, mail.text, mail.gold,
              mail.code, mail.quantity, mail.forging, mail.option, mail.strengthening, mail.stamp});
}

}  // namespace

bool load_last_letter_id(db::Session& session, std::string& letter_id) {
  const db::Result last =
      session.query("SELECT letter_id FROM taiwan_cain_2nd.postal ORDER BY letter_id DESC LIMIT 1");
  last.read("letter_id", letter_id);
  return last.ok();
}

bool post_item_mail(db::Session* session, const ItemMail& mail, std::string& letter_id) {
  // The number advances by the same rule on every path: the number read, or the one kept, plus one.
  const auto advance = [&letter_id] {
    letter_id = text::float_text(text::text_to_number(letter_id) + 1);
  };
  if (!session) {
    advance();
    return false;
  }
  LetterNumberLock lock(*session);
  if (!lock.held()) {
    advance();
    return false;
  }
  db::Transaction transaction(*session);
  const bool read = transaction.begun() && load_last_letter_id(*session, letter_id);
  advance();
  // A number that was not read under the lock is not reserved: nothing is written with it.
  return read && write_rows(*session, mail, letter_id) && transaction.commit();
}

}  // namespace console

namespace {

ui::Window& console_window() { return *ui::find(ui::WindowId::Console); }

// Under "提示：": a title or text that the game's UTF-8 cannot carry whole is not sent cut short.
constexpr const char* kNotCarriedText = "邮件标题或内容含有无法发送的字符！";

// The red-letter attribute, items 1 to 4 of the combo, as the game numbers it.
std::string option_number(int item) {
  switch (item) {
    case 1:
      return "3";  // 力量
    case 2:
      return "4";  // 智力
    case 3:
      return "1";  // 体力
    case 4:
      return "2";  // 精神
    default:
      return "";
  }
}

}  // namespace

void on_red_letter_toggled() {
  ui::Window& console = console_window();
  if (console["选择框EX_红字选择框"].checked()) {
    console["组合框EX_红字选择"].set_enabled(true);
  } else {
    console["编辑框EX_附加值"].set_text("0");
    console["组合框EX_红字选择"].set_enabled(false);
  }
}

void on_send_mail_clicked() {
  db::Session* session = database();
  ui::Window& console = console_window();
  console::ItemMail mail;

  const std::string text = console["邮件内容"].text();
  mail.text = text::gbk_to_utf8(text);
  const std::string title = console["邮件标题"].text();
  mail.title = text::gbk_to_utf8(title);
  const bool carried_whole =
      (text.empty() || !mail.text.empty()) && (title.empty() || !mail.title.empty());

  const platform::LocalTime now = platform::local_now();
  stamp_text = text::time_form(now.year, now.month, now.day, now.hour, now.minute, now.second);

  for (const char* box :
       {"编辑框EX_附加值", "编辑框EX_锻造等级", "编辑框EX_强化等级", "编辑框EX_游戏金币"})
    if (console[box].text().empty()) console[box].set_text("0");

  // Unchecked, the red-letter switch sends option 0 and bonus 0 whatever the combo and the box
  // show.
  const bool red_letter = console["选择框EX_红字选择框"].checked();
  const std::string option =
      red_letter ? option_number(console["组合框EX_红字选择"].current_item()) : std::string("0");
  if (!red_letter) console["编辑框EX_附加值"].set_text("0");

  ui::Control& players = console["超级列表框EX_角色列表"];
  // An online account without a character has no character number; a lenient server would read
  // the empty number as character 0 and deliver the mail there.
  const int row = players.current_row();
  const char* refusal = nullptr;
  if (row == 0 || players.cell(row, 3).empty()) {
    refusal = "请选择角色！";
  } else if (console["编辑框EX_代码"].text().empty()) {
    refusal = "请选择要发送的物品！";
  } else if (console["编辑框EX_数量"].text().empty()) {
    refusal = "请输入物品数量！";
  } else if (!carried_whole) {
    refusal = kNotCarriedText;
  }
  if (refusal) {
    show_prompt("提示："_gbk, text::utf8_to_gbk(refusal));
    return;
  }

  mail.stamp = stamp_text;
  mail.charac_no = players.cell(row, 3);
  mail.option = option;
  mail.bonus = console["编辑框EX_附加值"].text();
  mail.forging = console["编辑框EX_锻造等级"].text();
  mail.code = console["编辑框EX_代码"].text();
  mail.quantity = console["编辑框EX_数量"].text();
  mail.strengthening = console["编辑框EX_强化等级"].text();
  mail.gold = console["编辑框EX_游戏金币"].text();
  mail.admin_name = AdminSession.name;
  const bool sent = console::post_item_mail(session, mail, next_letter_id);
  show_prompt("提示："_gbk, sent ? "个人邮件发送成功"_gbk : "个人邮件发送失败！"_gbk);
}

void on_clear_mail_clicked() {
  db::Session* session = database();
  ui::Control& players = console_window()["超级列表框EX_角色列表"];
  const int row = players.current_row();
  // An online account without a character leaves the number empty; the server would read an
  // empty number as character 0.
  const std::string charac_no = row == 0 ? std::string() : players.cell(row, 3);
  if (charac_no.empty()) {
    show_prompt("提示："_gbk, "请选择角色！"_gbk);
    return;
  }
  const bool cleared =
      session &&
      session->execute(
          "UPDATE taiwan_cain_2nd.postal SET delete_flag = 1 WHERE receive_charac_no = ?",
          {charac_no});
  show_prompt("提示："_gbk, cleared ? "个人邮件删除成功！"_gbk : "个人邮件删除失败！"_gbk);
}
