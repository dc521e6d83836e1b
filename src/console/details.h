// Which character the details panel shows. The cera handlers act on the account shown there, so
// they act only when the list's selected row is still that character.
#pragma once
#include <string>

namespace details_panel {

// True when the last selection answered all its lookups and showed the character with this
// number and account name (cells 3 and 2 of its row).
bool shows(const std::string& charac_no, const std::string& account_name);
// The panel shows nobody's details (a new console window).
void forget();

}  // namespace details_panel
