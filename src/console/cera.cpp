// Cera top-up and clearing for the account whose details the console shows, each with its audit
// row. The change and its audit row commit together or not at all, and a change whose COMMIT
// answer was lost is looked up, never guessed.
#include <optional>

#include "access/prompt.h"
#include "app/failures.h"
#include "app/state.h"
#include "app/texts.h"
#include "console/console.h"
#include "console/details.h"
#include "platform/platform.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

constexpr const char* kReadBack =
    "SELECT account, cera FROM taiwan_billing.cash_cera WHERE account = ?";

// One of the two buttons: its change, its audit table and what it says. An audit row's values are
// the administrator, the player's account name, the amount (or the balance shown) and the press
// time; the statements that count rows alike to it match all four.
struct CeraChange {
  const char* update;  // its values: the amount (a top-up only), then the account
  const char* audit;
  // The read-back, with the audit rows alike to the one about to be written counted beside it, so
  // that an identical earlier row is never taken for this press's own.
  const char* read_back_counting;
  const char* count;
  texts::Text done, failed;
};

// A balance the game left NULL holds nothing: adding to it starts from 0, as the audit row and the
// label then say, instead of leaving NULL behind a reported success.
constexpr CeraChange kTopUp{
    "UPDATE taiwan_billing.cash_cera SET cera = COALESCE(cera, 0) + ? WHERE account = ?",
    "INSERT INTO gm.chongzhi (gm_name, wj_id, Ddian, time) VALUES (?, ?, ?, ?)",
    "SELECT account, cera, (SELECT COUNT(*) FROM gm.chongzhi WHERE gm_name = ? AND wj_id = ? AND "
    "Ddian = ? AND time = ?) AS alike FROM taiwan_billing.cash_cera WHERE account = ?",
    "SELECT COUNT(*) AS alike FROM gm.chongzhi WHERE gm_name = ? AND wj_id = ? AND Ddian = ? AND "
    "time = ?",
    {"充值成功！"},
    {"充值失败！"}};

constexpr CeraChange kClearing{
    "UPDATE taiwan_billing.cash_cera SET cera = 0 WHERE account = ?",
    "INSERT INTO gm.Ddianqingk (gm_name, wj_id, Ddian, time) VALUES (?, ?, ?, ?)",
    "SELECT account, cera, (SELECT COUNT(*) FROM gm.Ddianqingk WHERE gm_name = ? AND wj_id = ? AND "
    "Ddian = ? AND time = ?) AS alike FROM taiwan_billing.cash_cera WHERE account = ?",
    "SELECT COUNT(*) AS alike FROM gm.Ddianqingk WHERE gm_name = ? AND wj_id = ? AND Ddian = ? AND "
    "time = ?",
    {"清空成功！"},
    {"清空失败！"}};

// What a press acts on, once it is known to be allowed: the account of the character whose details
// are shown, and the account name on the selected row, which is that character's.
struct Target {
  std::string account;
  std::string account_name;  // GBK
};

// The checks both buttons share; nullopt (after telling the user) when the press must not write.
std::optional<Target> target_of_press(console::Window& console) {
  if (AdminSession.Ddian != "1") {
    app::log_line("cera change refused: the administrator lacks the right");
    return std::nullopt;
  }
  ui::ListBox& list = console[console::kPlayerList];
  const int row = list.current_row();
  const std::string account_name = list.cell(row, 2);
  // The details may belong to a character that is no longer on the selected row (a refill, a
  // search) or to none (a lookup failed): then there is nothing to act on.
  const details_panel::Shown* shown =
      row == 0 ? nullptr : details_panel::shown_on(list.cell(row, 3), account_name);
  if (shown == nullptr) {
    show_prompt(texts::kNotice, texts::kSelectCharacter);
    return std::nullopt;
  }
  if (shown->account.empty()) {
    show_prompt(texts::kNotice, "找不到该角色的账号！"_gbk);
    return std::nullopt;
  }
  return Target{shown->account, account_name};
}

enum class Outcome { Done, NoBalance, Failed, Unknown };

// Runs the change, reads the balance back and writes the audit row in one transaction; |cera| gets
// the balance read back. Only a committed change is Done.
Outcome change_cera(db::Session* session, const CeraChange& change,
                    const std::vector<std::string>& update_values,
                    const std::vector<std::string>& audit_values, const std::string& account,
                    std::string& cera) {
  if (!session) return Outcome::Failed;
  db::Transaction transaction(*session);
  if (!transaction.begun() || !session->execute(change.update, update_values))
    return Outcome::Failed;
  std::vector<std::string> read_values = audit_values;
  read_values.push_back(account);
  const db::Result balance = session->query(change.read_back_counting, read_values);
  if (balance.empty()) return Outcome::NoBalance;
  balance.read("cera", cera);
  std::string alike;
  balance.read("alike", alike);
  if (!session->execute(change.audit, audit_values)) return Outcome::Failed;
  switch (transaction.commit({change.count, audit_values, text::leading_int(alike)})) {
    case db::CommitOutcome::Committed:
      return Outcome::Done;
    case db::CommitOutcome::Confirmed: {
      // Done on the server, read on a new connection: what it holds now is what to show.
      cera.clear();
      session->query(kReadBack, {account}).read("cera", cera);
      return Outcome::Done;
    }
    case db::CommitOutcome::NotCommitted:
      return Outcome::Failed;
    case db::CommitOutcome::Unknown:
      return Outcome::Unknown;
  }
  return Outcome::Failed;
}

// Both buttons: one press, from its checks to its prompt. |audit_amount| is the audit row's
// amount: the text typed (a top-up) or the balance shown before (a clearing).
void press(const CeraChange& change, const std::string* amount, const std::string& audit_amount) {
  db::Session* session = database();
  auto& console = console::window();
  const std::optional<Target> target = target_of_press(console);
  if (!target) return;
  const std::string time = platform::local_time_text();
  std::vector<std::string> update_values;
  if (amount) update_values.push_back(*amount);
  update_values.push_back(target->account);
  const std::vector<std::string> audit_values = {AdminSession.name, target->account_name,
                                                 audit_amount, time};

  std::string cera;
  switch (change_cera(session, change, update_values, audit_values, target->account, cera)) {
    case Outcome::Done:
      console[console::kCera].set_text(cera);
      show_prompt(texts::kNotice, change.done);
      return;
    case Outcome::NoBalance:
      show_prompt(texts::kFailed, texts::kCeraUnread);
      return;
    case Outcome::Failed:
      show_prompt(texts::kFailed, change.failed);
      return;
    case Outcome::Unknown:
      // The balance shown may be stale either way, and a clearing would record it as the truth.
      console[console::kCera].set_text("");
      show_prompt(texts::kNotice, texts::kOutcomeUnknown);
      return;
  }
}

}  // namespace

void on_recharge_cera_clicked() {
  auto& console = console::window();
  const std::string typed = console[console::kCeraAmountBox].text();
  // The stored balance grows inside the statement, whatever another console wrote meanwhile; the
  // audit row records the amount as typed.
  const std::string amount = text::float_text(text::text_to_number(typed));
  press(kTopUp, &amount, typed);
}

void on_clear_cera_clicked() {
  auto& console = console::window();
  // The audit row records what the administrator saw before the clearing.
  press(kClearing, nullptr, console[console::kCera].text());
}
