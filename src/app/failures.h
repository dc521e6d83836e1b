// What the console keeps when the database fails: the log of every cause (the time, the handler,
// the server's error and what failed; never a value a statement carried, a password or a hash).
// What it says then is in app/texts.h.
#pragma once
#include <string>
#include <string_view>

namespace app {

// One line in the log: the local time, the handler now running, then |text|.
void log_line(std::string_view text);
// Every failure of every database session goes to the log from now on.
void install_failure_log();

}  // namespace app
