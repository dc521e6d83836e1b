// The database side of an item mail, apart from its window, so that several sessions can send at
// once (tests and benchmarks drive it on threads as the send button drives it on the GUI thread).
#pragma once
#include <string>

#include "db/session.h"

namespace console {

// One item mail as its three rows carry it. The title and the text are UTF-8 (the game's mail
// tables and the audit row hold them so), the administrator's name is GBK (the console's own
// schema); every other value is the ASCII text of its box.
struct ItemMail {
  std::string stamp;  // occ_time, reg_date and tiem
  std::string title_utf8;
  std::string text_utf8;
  std::string charac_no;
  std::string option;  // wp_hongzi as chosen: empty when no attribute is; amplify_option
  std::string bonus;
  std::string forging;
  std::string code;
  std::string quantity;
  std::string strengthening;
  std::string gold;
  std::string admin_name_gbk;
};

enum class MailOutcome {
  Sent,     // all three rows committed (or, the answer lost, found there afterwards)
  NotSent,  // none of them stays
  Unknown,  // the answer to COMMIT was lost and the server could not be asked
};

// Reads the highest letter number of the mail table into |letter_id| (SQL NULL gives the empty
// text); a table without rows leaves it as it was. False when the server refused the read.
bool load_last_letter_id(db::Session& session, std::string& letter_id);

// Sends |mail| over |session| (nullptr: no connection). The letter number is reserved: a server
// lock held from reading the highest number until the rows are committed keeps two consoles from
// drawing the same one. |letter_id| becomes the number read, or the number it held when nothing
// was read, plus one; the mail's three rows carry it and commit together.
MailOutcome post_item_mail(db::Session* session, const ItemMail& mail, std::string& letter_id);

}  // namespace console
