// Which character the details panel shows. The cera handlers act on the account shown there, so
// they act only when the list's selected row is still that character.
#pragma once
#include <string>

namespace details_panel {

// The character whose details the panel shows, as its lookups found it. Texts as the database
// gave them: the account name GBK, the numbers ASCII.
struct Shown {
  std::string charac_no;     // cell 3 of its row
  std::string account_name;  // cell 2 of its row
  std::string account;       // its account number (m_id); empty when its character row is missing
};

// The character shown, when the last selection answered all its lookups and showed the one with
// this number and account name; nullptr otherwise.
const Shown* shown_on(const std::string& charac_no, const std::string& account_name);
// The panel shows nobody's details (a new console window).
void forget();

}  // namespace details_panel
