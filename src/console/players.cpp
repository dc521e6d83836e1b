// The player list: who is online, and a search by character name or account name.
#include "app/handlers.h"
#include "app/state.h"
#include "db/text.h"
#include "ui/runtime.h"

using namespace db::literals;

namespace {

ui::Window& console_window() { return *ui::find(ui::WindowId::Console); }

constexpr const char* kAccountName = "SELECT accountname FROM d_taiwan.accounts WHERE UID = ?";
constexpr const char* kCharactersOf =
    "SELECT charac_no, charac_name, lev FROM taiwan_cain.charac_info "
    "WHERE m_id = ? AND delete_flag <> 1";

// Runs a prepared statement, or the plain query when it could not be prepared, so a failure
// reads as a result without rows either way.
db::Result run(db::Statement* prepared, const char* sql, const std::string& value) {
  if (prepared) return prepared->query({value});
  return db_connection ? db_connection->query(sql, {value}) : db::Result();
}

struct Character {
  std::string charac_no, charac_name, lev;
};

// The current row's character; a result without rows leaves the texts empty.
Character read_character(const db::Result& result) {
  Character c;
  result.read("charac_no", c.charac_no);
  result.read("charac_name", c.charac_name);
  result.read("lev", c.lev);
  return c;
}

// Cell 1 shows the name in GBK; a name that does not convert shows empty.
void write_row(ui::Control& list, int row, const Character& c, const std::string& account) {
  list.set_cell(row, 1, db::utf8_to_gbk(c.charac_name));
  list.set_cell(row, 2, account);
  list.set_cell(row, 3, c.charac_no);
  list.set_cell(row, 4, c.lev);
}

long long row_number_of(const std::string& charac_no) {
  return static_cast<long long>(db::text_to_number(charac_no));
}

// Lists every character of one account, repainting after each row.
void list_characters(ui::Control& list, const std::string& m_id, const std::string& account) {
  db::Result characters =
      db_connection ? db_connection->query(kCharactersOf, {m_id}) : db::Result();
  for (std::size_t i = 1; i <= characters.row_count(); ++i) {
    const Character c = read_character(characters);
    const int row = list.append_row(row_number_of(c.charac_no), false);
    write_row(list, row, c, account);
    list.repaint();
    characters.next();
  }
}

// LIKE treats % and _ as wildcards; the administrator's text must match itself.
std::string like_contains(const std::string& text) {
  std::string pattern = "%";
  for (char ch : text) {
    if (ch == '!' || ch == '%' || ch == '_') pattern += '!';
    pattern += ch;
  }
  return pattern + "%";
}

}  // namespace

void load_online_players() {
  ui::Control& list = console_window()["超级列表框EX_角色列表"];
  list.delete_all_rows();
  db::Result online = db_connection
                          ? db_connection->query("SELECT m_id FROM taiwan_login.login_account_3 "
                                                 "WHERE login_status = 1")
                          : db::Result();
  if (online.row_count() == 0) {
    show_prompt("提示："_gbk, "服务器当前无在线玩家！"_gbk);
    console_window()["标签EX_当前在线人数"].set_text("0");
    return;
  }
  // Two lookups per online account, prepared once for the whole list.
  const auto account_of = db_connection->prepare(kAccountName);
  const auto characters_of = db_connection->prepare(kCharactersOf);
  for (std::size_t i = 1; i <= online.row_count(); ++i) {
    std::string m_id;
    online.read("m_id", m_id);
    std::string account;
    run(account_of.get(), kAccountName, m_id).read("accountname", account);
    const Character c = read_character(run(characters_of.get(), kCharactersOf, m_id));
    const int row = list.append_row(row_number_of(c.charac_no), false);
    write_row(list, row, c, account);
    online.next();
  }
  list.repaint();
  console_window()["标签EX_当前在线人数"].set_text(db::int_text(list.row_count()));
}

void on_view_online_clicked() { load_online_players(); }

void on_find_player_clicked() {
  ui::Window& console = console_window();
  const std::string text = console["编辑框EX_用户名"].text();
  if (text.empty()) {
    show_prompt("提示："_gbk, "请输入要查询的账号或角色名！"_gbk);
    return;
  }
  ui::Control& list = console["超级列表框EX_角色列表"];
  list.delete_all_rows();
  if (!db_connection) return;

  const std::string name_utf8 = db::gbk_to_utf8(text);
  std::string m_id;
  bool by_name = false;
  {
    const db::Result matches = db_connection->query(
        "SELECT m_id FROM taiwan_cain.charac_info "
        "WHERE charac_name LIKE ? ESCAPE '!' AND delete_flag <> 1",
        {like_contains(name_utf8)});
    by_name = matches.row_count() > 0;
    matches.read("m_id", m_id);
  }
  if (by_name) {
    std::string account;
    db_connection->query(kAccountName, {m_id}).read("accountname", account);
    list_characters(list, m_id, account);
    return;
  }
  std::string uid;
  {
    const db::Result account =
        db_connection->query("SELECT UID FROM d_taiwan.accounts WHERE accountname = ?", {text});
    if (account.row_count() == 0) return;
    account.read("UID", uid);
  }
  list_characters(list, uid, text);
}
