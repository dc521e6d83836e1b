// The player list: who is online, and a search by character name or account name.
//
// The console runs far from its database, so both fetch what they show in a number of statements
// that does not grow with the data. Where a single lookup would take "the first row the server
// returns", the statements here ask for the order in which the server returns that lookup's rows
// on these tables (sql/game.sql, InnoDB; see EXPLAIN): a secondary index keeps equal keys in
// primary-key order and a table scan reads in primary-key order, so the characters of one m_id
// come by charac_no whether the server reads k_m_id or scans, a LIKE on the name (a scan) meets
// the matches by charac_no, and the accounts of one name come by UID through k_accountname.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "access/prompt.h"
#include "app/state.h"
#include "app/texts.h"
#include "console/console.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

constexpr const char* kOnlineAccounts =
    "SELECT m_id FROM taiwan_login.login_account_3 WHERE login_status = 1";

// Accounts per lookup: a list is looked up in chunks of up to kLargestChunk accounts, each padded
// to the next power of two (at least kSmallestChunk) by repeating its last account. A lookup thus
// has a handful of fixed statement texts, each prepared once per session, and sends at most twice
// the values it needs.
constexpr std::size_t kSmallestChunk = 16;
constexpr std::size_t kLargestChunk = 4096;

std::size_t padded_size(std::size_t accounts) {
  std::size_t size = kSmallestChunk;
  while (size < accounts) size *= 2;
  return size;
}

std::string placeholders(std::size_t count) {
  std::string list = "?";
  for (std::size_t i = 1; i < count; ++i) list += ",?";
  return list;
}

// The statement texts for one chunk size.
struct ChunkLookups {
  // The account names; UID is the key, so an account has at most one.
  std::string names;
  // The live characters, each account's in the order its own lookup returns them.
  std::string characters;
};

const ChunkLookups& lookups_for(std::size_t size) {
  static std::map<std::size_t, ChunkLookups> texts;  // GUI thread only
  auto [it, added] = texts.try_emplace(size);
  if (added) {
    const std::string list = placeholders(size);
    it->second.names = "SELECT UID, accountname FROM d_taiwan.accounts WHERE UID IN (" + list + ")";
    it->second.characters =
        "SELECT m_id, charac_no, charac_name, lev FROM taiwan_cain.charac_info WHERE m_id IN (" +
        list + ") AND delete_flag <> 1 ORDER BY m_id, charac_no";
  }
  return it->second;
}

// The search in one statement. s is one row: the account of the first live character whose name
// contains the text (by_name 1), else the first account of that name (by_name 0), else NULL. Then
// every live character of that account, with the account's name; no row when no account was
// found or it has no live character.
constexpr const char* kSearch =
    "SELECT s.by_name, c.charac_no, c.charac_name, c.lev, "
    "  (SELECT a.accountname FROM d_taiwan.accounts a WHERE a.UID = c.m_id LIMIT 1) AS accountname "
    "FROM (SELECT COALESCE(n.m_id, u.UID) AS m_id, n.m_id IS NOT NULL AS by_name "
    "      FROM (SELECT (SELECT m_id FROM taiwan_cain.charac_info "
    "                    WHERE charac_name LIKE ? ESCAPE '!' AND delete_flag <> 1 "
    "                    ORDER BY charac_no LIMIT 1) AS m_id) n "
    "      CROSS JOIN (SELECT (SELECT UID FROM d_taiwan.accounts WHERE accountname = ? "
    "                          ORDER BY UID LIMIT 1) AS UID) u) s "
    "JOIN taiwan_cain.charac_info c ON c.m_id = s.m_id AND c.delete_flag <> 1 "
    "ORDER BY c.charac_no";

// The game keeps character names in UTF-8; the list shows GBK.
struct Character {
  std::string charac_no, charac_name_utf8, lev;
};

struct PlayerRow {
  Character character;
  std::string account_gbk;  // the account's name as the server gives it, already GBK
};

// A field by its place in the statement's column list; SQL NULL reads as the empty text.
const std::string& field(const std::vector<std::optional<std::string>>& row, std::size_t column) {
  static const std::string empty;
  return column < row.size() && row[column] ? *row[column] : empty;
}

// The online accounts in the server's order, each with its name and first live character; nothing
// when any statement failed, so that a part of the list is never taken for the whole.
std::optional<std::vector<PlayerRow>> fetch_online(db::Session* session) {
  if (session == nullptr) return std::nullopt;
  const db::Result online = session->query(kOnlineAccounts);
  if (!online.ok()) return std::nullopt;
  std::vector<std::string> ids;
  ids.reserve(online.row_count());
  for (const auto& row : online.rows()) ids.push_back(field(row, 0));

  // Keyed by the account number's text: m_id and UID are both unsigned integers, so the server
  // writes one number the same way in both.
  std::unordered_map<std::string, std::string> names;
  std::unordered_map<std::string, Character> firsts;
  names.reserve(ids.size());
  firsts.reserve(ids.size());
  std::vector<std::string> chunk;
  for (std::size_t from = 0; from < ids.size(); from += kLargestChunk) {
    const std::size_t to = std::min(ids.size(), from + kLargestChunk);
    chunk.assign(ids.begin() + static_cast<std::ptrdiff_t>(from),
                 ids.begin() + static_cast<std::ptrdiff_t>(to));
    chunk.resize(padded_size(chunk.size()), chunk.back());
    const ChunkLookups& lookups = lookups_for(chunk.size());

    const db::Result accounts = session->query(lookups.names, chunk);
    if (!accounts.ok()) return std::nullopt;
    for (const auto& row : accounts.rows()) names.try_emplace(field(row, 0), field(row, 1));

    const db::Result characters = session->query(lookups.characters, chunk);
    if (!characters.ok()) return std::nullopt;
    for (const auto& row : characters.rows())
      firsts.try_emplace(field(row, 0), Character{field(row, 1), field(row, 2), field(row, 3)});
  }

  std::vector<PlayerRow> rows;
  rows.reserve(ids.size());
  for (const std::string& id : ids) {
    PlayerRow& row = rows.emplace_back();
    if (auto it = names.find(id); it != names.end()) row.account_gbk = it->second;
    if (auto it = firsts.find(id); it != firsts.end()) row.character = it->second;
  }
  return rows;
}

// Appends a row carrying the character number, marked for a later repaint; cell 1 shows the name
// in GBK, empty when it does not convert.
void append(ui::ListBox& list, const Character& c, const std::string& account_gbk) {
  const int row = list.append_row(static_cast<long long>(text::text_to_number(c.charac_no)), false);
  list.set_cell(row, 1, text::utf8_to_gbk(c.charac_name_utf8));
  list.set_cell(row, 2, account_gbk);
  list.set_cell(row, 3, c.charac_no);
  list.set_cell(row, 4, c.lev);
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

void tell_read_failed() { show_prompt(texts::kNotice, texts::kReadFailed); }

}  // namespace

void load_online_players() {
  db::Session* session = database();
  auto& console = console::window();
  ui::ListBox& list = console[console::kPlayerList];
  ui::Label& count = console[console::kOnlineCount];
  list.delete_all_rows();
  const std::optional<std::vector<PlayerRow>> rows = fetch_online(session);
  if (!rows) {
    // Neither a count nor a list that the server did not give.
    count.set_text("");
    tell_read_failed();
    return;
  }
  if (rows->empty()) {
    show_prompt(texts::kNotice, "服务器当前无在线玩家！"_gbk);
    count.set_text("0");
    return;
  }
  for (const PlayerRow& row : *rows) append(list, row.character, row.account_gbk);
  list.repaint();
  count.set_text(text::int_text(list.row_count()));
}

void on_view_online_clicked() { load_online_players(); }

void on_find_player_clicked() {
  db::Session* session = database();
  auto& console = console::window();
  const std::string text = console[console::kSearchBox].text();
  if (text.empty()) {
    show_prompt(texts::kNotice, "请输入要查询的账号或角色名！"_gbk);
    return;
  }
  ui::ListBox& list = console[console::kPlayerList];
  list.delete_all_rows();
  // A character name is searched in UTF-8, an account name as typed.
  const db::Result found =
      session ? session->query(kSearch, {like_contains(text::gbk_to_utf8(text)), text})
              : db::Result();
  if (!found.ok()) {
    tell_read_failed();
    return;
  }
  for (const auto& row : found.rows()) {
    const bool by_name = field(row, 0) == "1";
    append(list, Character{field(row, 1), field(row, 2), field(row, 3)},
           by_name ? field(row, 4) : text);
    list.repaint();
  }
}
