// Item mail to the selected character, its red-letter switch, and the clearing of a character's
// mail.
#include "console/mail.h"

#include <string>
#include <string_view>

#include "access/prompt.h"
#include "app/state.h"
#include "app/texts.h"
#include "console/console.h"
#include "platform/platform.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace console {

namespace {

// Every console takes this server lock to draw a letter number. A named lock needs no privilege,
// holds on an empty table and under any isolation level, and two consoles cannot deadlock on it.
constexpr const char* kLetterLock = "taiwan_cain_2nd.letter_id";

// The audit rows alike to a mail's: the same administrator, recipient, title and time, and (the
// second) the same letter number. Only this mail can make a row like it with its letter number; the
// first, counted before the letter number is known, tells whether an earlier row could be one.
constexpr const char* kLockCountingAlike =
    "SELECT GET_LOCK(?, 5) AS got, (SELECT COUNT(*) FROM gm.charac WHERE gm_name = ? AND "
    "yj_zhangh = ? AND yj_name = ? AND tiem = ?) AS alike";
constexpr const char* kCountAlike =
    "SELECT COUNT(*) AS alike FROM gm.charac WHERE letter_id = ? AND gm_name = ? AND "
    "yj_zhangh = ? AND yj_name = ? AND tiem = ?";

class LetterNumberLock {
 public:
  // Waits at most 5 s for a console that is sending, well within the connection's read time-out.
  // The same statement counts the audit rows alike to |mail|'s, at no extra round trip.
  LetterNumberLock(db::Session& session, const ItemMail& mail)
      : session_(session), serial_(session.serial()) {
    const db::Result result = session.query(
        kLockCountingAlike,
        {kLetterLock, mail.admin_name_gbk, mail.charac_no, mail.title_utf8, mail.stamp});
    std::string got, alike;
    result.read("got", got);
    result.read("alike", alike);
    held_ = got == "1";
    alike_ = text::leading_int(alike);
  }
  ~LetterNumberLock() {
    // A connection that is gone has lost the lock with it, and so has one opened anew.
    if (held_ && session_.serial() == serial_)
      session_.execute("DO RELEASE_LOCK(?)", {kLetterLock});
  }
  LetterNumberLock(const LetterNumberLock&) = delete;
  LetterNumberLock& operator=(const LetterNumberLock&) = delete;
  bool held() const { return held_; }
  int alike() const { return alike_; }

 private:
  db::Session& session_;
  unsigned long long serial_;
  bool held_ = false;
  int alike_ = 0;
};

bool write_rows(db::Session& session, const ItemMail& mail, const std::string& letter_id) {
  // A checked red-letter switch without an attribute records no option; the game's number column
  // gets 0 for it, which a lenient server stored anyway and a strict one would refuse.
  const std::string amplify_option = mail.option.empty() ? std::string("0") : mail.option;
  return session.execute(
             "INSERT INTO taiwan_cain_2nd.postal (occ_time, send_charac_name, receive_charac_no, "
             "amplify_option, amplify_value, seperate_upgrade, seal_flag, item_id, add_info, "
             "upgrade, gold, letter_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {mail.stamp, mail.title_utf8, mail.charac_no, amplify_option, mail.bonus, mail.forging,
              "0", mail.code, mail.quantity, mail.strengthening, mail.gold, letter_id}) &&
         session.execute(
             "INSERT INTO taiwan_cain_2nd.letter (letter_id, charac_no, send_charac_name, "
             "letter_text, reg_date, stat) VALUES (?, ?, ?, ?, ?, ?)",
             {letter_id, mail.charac_no, "管理员", mail.text_utf8, mail.stamp, "1"}) &&
         session.execute(
             "INSERT INTO gm.charac (letter_id, gm_name, yj_zhangh, yj_name, yj_text, yj_jingbi, "
             "wp_daima, wp_shuliang, wp_duanzao, wp_hongzi, wp_qianghua, tiem) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {letter_id, mail.admin_name_gbk, mail.charac_no, mail.title_utf8, mail.text_utf8,
              mail.gold, mail.code, mail.quantity, mail.forging, mail.option, mail.strengthening,
              mail.stamp});
}

}  // namespace

bool load_last_letter_id(db::Session& session, std::string& letter_id) {
  const db::Result last =
      session.query("SELECT letter_id FROM taiwan_cain_2nd.postal ORDER BY letter_id DESC LIMIT 1");
  last.read("letter_id", letter_id);
  return last.ok();
}

MailOutcome post_item_mail(db::Session* session, const ItemMail& mail, std::string& letter_id) {
  // The number advances by the same rule on every path: the number read, or the one kept, plus one.
  const auto advance = [&letter_id] {
    letter_id = text::float_text(text::text_to_number(letter_id) + 1);
  };
  if (!session) {
    advance();
    return MailOutcome::NotSent;
  }
  LetterNumberLock lock(*session, mail);
  if (!lock.held()) {
    advance();
    return MailOutcome::NotSent;
  }
  db::Transaction transaction(*session);
  const bool read = transaction.begun() && load_last_letter_id(*session, letter_id);
  advance();
  // A number that was not read under the lock is not reserved: nothing is written with it.
  if (!read) return MailOutcome::NotSent;
  const std::vector<std::string> alike_values = {letter_id, mail.admin_name_gbk, mail.charac_no,
                                                 mail.title_utf8, mail.stamp};
  long long before = 0;
  // Rare: the same administrator mailed this title to this character in this second already. Only
  // then does counting those with this letter number cost a round trip of its own.
  if (lock.alike() > 0) {
    std::string alike;
    const db::Result counted = session->query(kCountAlike, alike_values);
    if (!counted.read("alike", alike)) return MailOutcome::NotSent;
    before = text::leading_int(alike);
  }
  if (!write_rows(*session, mail, letter_id)) return MailOutcome::NotSent;
  switch (transaction.commit({kCountAlike, alike_values, before})) {
    case db::CommitOutcome::Committed:
    case db::CommitOutcome::Confirmed:
      return MailOutcome::Sent;
    case db::CommitOutcome::NotCommitted:
      return MailOutcome::NotSent;
    case db::CommitOutcome::Unknown:
      return MailOutcome::Unknown;
  }
  return MailOutcome::NotSent;
}

}  // namespace console

namespace {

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

// A whole number in ASCII digits, with an optional sign and blanks around it: what the game's
// number columns read as it stands. Anything else a lenient server would have stored as some other
// number (blanks as 0, "12abc" as 12, a full-width "１０" as 0).
bool whole_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The widths of the game's mail columns in our own tables (sql/game.sql). A server whose columns
// are narrower still refuses what they cannot hold.
constexpr std::size_t kTitleBytes = 128;   // postal.send_charac_name
constexpr std::size_t kTextBytes = 65535;  // letter.letter_text

}  // namespace

void on_red_letter_toggled() {
  auto& console = console::window();
  if (console[console::kRedLetterSwitch].checked()) {
    console[console::kRedLetterAttribute].set_enabled(true);
  } else {
    console[console::kBonusBox].set_text("0");
    console[console::kRedLetterAttribute].set_enabled(false);
  }
}

void on_send_mail_clicked() {
  db::Session* session = database();
  auto& console = console::window();
  console::ItemMail mail;

  const std::string letter_text = console[console::kMailTextBox].text();
  mail.text_utf8 = text::gbk_to_utf8(letter_text);
  const std::string letter_title = console[console::kMailTitleBox].text();
  mail.title_utf8 = text::gbk_to_utf8(letter_title);
  const bool carried_whole = (letter_text.empty() || !mail.text_utf8.empty()) &&
                             (letter_title.empty() || !mail.title_utf8.empty());

  stamp_text = platform::local_time_text();

  for (const auto name : {console::kBonusBox, console::kForgingBox, console::kStrengtheningBox,
                          console::kMailGoldBox}) {
    ui::EditBox& box = console[name];
    if (box.text().empty()) box.set_text("0");
  }

  // Unchecked, the red-letter switch sends option 0 and bonus 0 whatever the combo and the box
  // show.
  const bool red_letter = console[console::kRedLetterSwitch].checked();
  const std::string option =
      red_letter ? option_number(console[console::kRedLetterAttribute].current_item())
                 : std::string("0");
  if (!red_letter) console[console::kBonusBox].set_text("0");

  ui::ListBox& players = console[console::kPlayerList];
  // An online account without a character has no character number; a lenient server would read
  // the empty number as character 0 and deliver the mail there.
  const int row = players.current_row();
  // The boxes whose text goes into a number column, each named as its caption names it.
  const struct {
    console::ControlName<ui::EditBox> box;
    const char* refusal;
  } numbers[] = {
      {console::kItemCodeBox, "物品代码必须是整数！"},
      {console::kQuantityBox, "物品数量必须是整数！"},
      {console::kStrengtheningBox, "强化等级必须是整数！"},
      {console::kMailGoldBox, "游戏金币必须是整数！"},
      {console::kForgingBox, "锻造等级必须是整数！"},
      {console::kBonusBox, "红字附加值必须是整数！"},
  };
  const char* refusal = nullptr;
  if (row == 0 || players.cell(row, 3).empty()) {
    refusal = texts::kSelectCharacter.utf8;
  } else if (console[console::kItemCodeBox].text().empty()) {
    refusal = "请选择要发送的物品！";
  } else if (console[console::kQuantityBox].text().empty()) {
    refusal = "请输入物品数量！";
  } else if (!carried_whole) {
    refusal = texts::kNotCarried.utf8;
  } else if (mail.title_utf8.size() > kTitleBytes) {
    refusal = "邮件标题过长！";
  } else if (mail.text_utf8.size() > kTextBytes) {
    refusal = "邮件内容过长！";
  } else {
    for (const auto& number : numbers)
      if (!whole_number(console[number.box].text())) {
        refusal = number.refusal;
        break;
      }
  }
  if (refusal) {
    show_prompt(texts::kNotice, text::utf8_to_gbk(refusal));
    return;
  }

  mail.stamp = stamp_text;
  mail.charac_no = players.cell(row, 3);
  mail.option = option;
  mail.bonus = console[console::kBonusBox].text();
  mail.forging = console[console::kForgingBox].text();
  mail.code = console[console::kItemCodeBox].text();
  mail.quantity = console[console::kQuantityBox].text();
  mail.strengthening = console[console::kStrengtheningBox].text();
  mail.gold = console[console::kMailGoldBox].text();
  mail.admin_name_gbk = AdminSession.name;
  switch (console::post_item_mail(session, mail, next_letter_id)) {
    case console::MailOutcome::Sent:
      show_prompt(texts::kNotice, "个人邮件发送成功"_gbk);
      return;
    case console::MailOutcome::NotSent:
      show_prompt(texts::kNotice, "个人邮件发送失败！"_gbk);
      return;
    case console::MailOutcome::Unknown:
      show_prompt(texts::kNotice, texts::kOutcomeUnknown);
      return;
  }
}

void on_clear_mail_clicked() {
  db::Session* session = database();
  ui::ListBox& players = console::window()[console::kPlayerList];
  const int row = players.current_row();
  // An online account without a character leaves the number empty; the server would read an
  // empty number as character 0.
  const std::string charac_no = row == 0 ? std::string() : players.cell(row, 3);
  if (charac_no.empty()) {
    show_prompt(texts::kNotice, texts::kSelectCharacter);
    return;
  }
  const bool cleared =
      session &&
      session->execute(
          "UPDATE taiwan_cain_2nd.postal SET delete_flag = 1 WHERE receive_charac_no = ?",
          {charac_no});
  show_prompt(texts::kNotice, cleared ? "个人邮件删除成功！"_gbk : "个人邮件删除失败！"_gbk);
}
