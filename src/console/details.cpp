// The selected character's details: account number, QQ number, cera, gold, job name and online
// state, each looked up anew.
#include "console/details.h"

#include <array>
#include <optional>

#include "access/prompt.h"
#include "app/state.h"
#include "app/texts.h"
#include "console/console.h"
#include "text/gbk.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

std::optional<details_panel::Shown> shown;

constexpr const char* kGold = "SELECT money FROM taiwan_cain_2nd.inventory WHERE charac_no = ?";
constexpr const char* kCharacter =
    "SELECT job, grow_type, m_id FROM taiwan_cain.charac_info WHERE charac_no = ?";
constexpr const char* kCera =
    "SELECT account, cera FROM taiwan_billing.cash_cera WHERE account = ?";
constexpr const char* kQQ = "SELECT qq FROM d_taiwan.accounts WHERE accountname = ?";
constexpr const char* kLoginState =
    "SELECT login_status FROM taiwan_login.login_account_3 WHERE m_id = ?";

// Job names by the texts of job and grow_type, compared byte for byte: "01" or " 1" is no job.
constexpr std::array<const char*, 5> kGrowTypes = {"0", "17", "18", "19", "20"};
struct JobRow {
  const char* job;
  std::array<const char*, 5> names;  // by kGrowTypes; nullptr: no such class
};
constexpr JobRow kJobNames[] = {
    {"0",
     {"鬼剑士(未转职)", "鬼剑士(剑圣)", "鬼剑士(鬼泣)", "鬼剑士(狱血魔神)", "鬼剑士(大暗黑天)"}},
    {"1",
     {"女格斗家(未转职)", "女格斗家(百花缭乱)", "女格斗家(武神)", "女格斗家(毒王)",
      "女格斗家(暴风眼)"}},
    {"2",
     {"男神枪手(未转职)", "男神枪手(枪神)", "男神枪手(狂暴者)", "男神枪手(机械战神)",
      "男神枪手(大将军)"}},
    {"3",
     {"女魔法师(未转职)", "女魔法师(大魔导师)", "女魔法师(月之女皇)", "女魔法师(贝亚娜斗神)",
      "女魔法师(魔术师)"}},
    {"4",
     {"圣职者(未转职)", "圣职者(天启者)", "圣职者(神之手)", "圣职者(龙斗士)",
      "圣职者(末日守护者)"}},
    {"5",
     {"女神枪手(未转职)", "女神枪手(沾血蔷薇)", "女神枪手(重炮掌控者)", "女神枪手(机械之心)",
      "女神枪手(战争女神)"}},
    {"6", {"暗夜使者(未转职)", "暗夜使者(银月)", "暗夜使者(灵魂收割者)", nullptr, nullptr}},
    {"7",
     {"男格斗家(未转职)", "男格斗家(狂虎帝)", "男格斗家(武极)", "男格斗家(千手罗汉)",
      "男格斗家(风林火山)"}},
    {"8", {"男魔法师(未转职)", "男魔法师(元素爆破师)", "男魔法师(冰冻之心)", nullptr, nullptr}},
};
// The one class without growth types.
constexpr const char* kDarkKnightJob = "9";
constexpr const char* kDarkKnight = "黑暗武士";

// The job name in GBK; empty when the pair has no entry, so the label never keeps another
// character's job.
std::string job_name(const std::string& job, const std::string& grow_type) {
  if (job == kDarkKnightJob) return text::utf8_to_gbk(kDarkKnight);
  for (const JobRow& row : kJobNames) {
    if (job != row.job) continue;
    for (std::size_t g = 0; g < kGrowTypes.size(); ++g)
      if (grow_type == kGrowTypes[g] && row.names[g]) return text::utf8_to_gbk(row.names[g]);
    return {};
  }
  return {};
}

}  // namespace

namespace details_panel {

const Shown* shown_on(const std::string& charac_no, const std::string& account_name) {
  if (shown && shown->charac_no == charac_no && shown->account_name == account_name) return &*shown;
  return nullptr;
}

void forget() { shown.reset(); }

}  // namespace details_panel

void on_character_selected() {
  db::Session* session = database();
  auto& console = console::window();
  ui::ListBox& list = console[console::kPlayerList];
  const int row = list.current_row();
  const std::string charac_no = list.cell(row, 3);
  const std::string account_name = list.cell(row, 2);

  // A lookup that finds no row delivers nothing; one that fails is remembered. Once the
  // connection is gone the rest are not tried, nor those keyed by an account number that could
  // not be read.
  bool failed = false;
  bool gone = !session;
  auto lookup = [&](const char* sql, const std::string& value, bool key_known = true) {
    if (gone || !key_known) {
      failed = true;
      return db::Result();
    }
    db::Result result = session->query(sql, {value});
    if (!result.ok()) {
      failed = true;
      gone = result.error().connection_lost();
    }
    return result;
  };

  std::string money, job, grow_type, m_id, cera, qq, login_status;
  lookup(kGold, charac_no).read("money", money);
  const db::Result character = lookup(kCharacter, charac_no);
  character.read("job", job);
  character.read("grow_type", grow_type);
  character.read("m_id", m_id);
  lookup(kCera, m_id, character.ok()).read("cera", cera);
  lookup(kQQ, account_name).read("qq", qq);
  const db::Result login = lookup(kLoginState, m_id, character.ok());
  const bool online = login.read("login_status", login_status) && login_status == "1";

  console[console::kGold].set_text(money);
  console[console::kCera].set_text(cera);
  console[console::kQq].set_text(qq);
  // A state that could not be read is shown as unknown, never as offline.
  console[console::kLoginState].set_text(online       ? "在线"_gbk
                                         : login.ok() ? "离线"_gbk
                                                      : std::string());
  console[console::kUid].set_text(m_id);
  console[console::kJob].set_text(job_name(job, grow_type));

  if (failed) {
    shown.reset();
    show_prompt(texts::kNotice, texts::kReadFailed);
    return;
  }
  shown = details_panel::Shown{charac_no, account_name, m_id};
}
