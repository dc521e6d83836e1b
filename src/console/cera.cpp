// Cera top-up and clearing for the account whose details the console shows, each with its audit
// row. The change and its audit row commit together or not at all.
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

// What a press acts on, once it is known to be allowed: the account shown in the details and the
// account name on the selected row, which belong to the same character.
struct Target {
  std::string account;
  std::string account_name;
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
  if (row == 0 || !details_panel::shows(list.cell(row, 3), account_name)) {
    show_prompt(texts::kNotice, texts::kSelectCharacter);
    return std::nullopt;
  }
  std::string account = console[console::kUid].text();
  if (account.empty()) {
    show_prompt(texts::kNotice, "找不到该角色的账号！"_gbk);
    return std::nullopt;
  }
  return Target{std::move(account), account_name};
}

enum class Outcome { Done, NoBalance, Failed };

// Runs the change, reads the balance back and writes the audit row in one transaction; |cera|
// gets the balance read back. Only a committed change is Done.
Outcome change_cera(db::Session* session, const char* update,
                    const std::vector<std::string>& update_params, const char* audit,
                    const std::vector<std::string>& audit_params, const std::string& account,
                    std::string& cera) {
  if (!session) return Outcome::Failed;
  db::Transaction transaction(*session);
  if (!transaction.begun()) return Outcome::Failed;
  if (!session->execute(update, update_params)) return Outcome::Failed;
  const db::Result balance = session->query(kReadBack, {account});
  if (balance.empty()) return Outcome::NoBalance;
  balance.read("cera", cera);
  if (!session->execute(audit, audit_params)) return Outcome::Failed;
  return transaction.commit() ? Outcome::Done : Outcome::Failed;
}

}  // namespace

void on_recharge_cera_clicked() {
  db::Session* session = database();
  auto& console = console::window();
  const std::optional<Target> target = target_of_press(console);
  if (!target) return;
  const std::string time = platform::local_time_text();
  const std::string typed = console[console::kCeraAmountBox].text();
  const std::string amount = text::float_text(text::text_to_number(typed));

  std::string cera;
  // The stored balance grows inside the statement, whatever another console wrote meanwhile.
  switch (
      change_cera(session, "UPDATE taiwan_billing.cash_cera SET cera = cera + ? WHERE account = ?",
                  {amount, target->account},
                  "INSERT INTO gm.chongzhi (gm_name, wj_id, Ddian, time) VALUES (?, ?, ?, ?)",
                  {AdminSession.name, target->account_name, typed, time}, target->account, cera)) {
    case Outcome::NoBalance:
      show_prompt(texts::kFailed, texts::kCeraUnread);
      return;
    case Outcome::Failed:
      show_prompt(texts::kFailed, "充值失败！"_gbk);
      return;
    case Outcome::Done:
      console[console::kCera].set_text(cera);
      show_prompt(texts::kNotice, "充值成功！"_gbk);
      return;
  }
}

void on_clear_cera_clicked() {
  db::Session* session = database();
  auto& console = console::window();
  const std::optional<Target> target = target_of_press(console);
  if (!target) return;
  const std::string time = platform::local_time_text();
  // The audit row records what the administrator saw before the clearing.
  const std::string shown = console[console::kCera].text();

  std::string cera;
  switch (change_cera(
      session, "UPDATE taiwan_billing.cash_cera SET cera = 0 WHERE account = ?", {target->account},
      "INSERT INTO gm.Ddianqingk (gm_name, wj_id, Ddian, time) VALUES (?, ?, ?, ?)",
      {AdminSession.name, target->account_name, shown, time}, target->account, cera)) {
    case Outcome::NoBalance:
      show_prompt(texts::kFailed, texts::kCeraUnread);
      return;
    case Outcome::Failed:
      show_prompt(texts::kFailed, "清空失败！"_gbk);
      return;
    case Outcome::Done:
      console[console::kCera].set_text(cera);
      show_prompt(texts::kNotice, "清空成功！"_gbk);
      return;
  }
}
