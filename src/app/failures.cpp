#include "app/failures.h"

#include "db/session.h"
#include "platform/platform.h"
#include "ui/runtime.h"

namespace app {

void log_line(std::string_view text) {
  std::string line = platform::local_time_text();
  const char* handler = ui::current_handler();
  line += ' ';
  line += *handler ? handler : "-";
  line += ": ";
  line += text;
  platform::append_log(line);
}

void install_failure_log() {
  db::set_error_observer([](const db::Error& error, std::string_view what) {
    std::string text;
    text += '[';
    text += std::to_string(error.code);
    text += "] ";
    text += error.message_without_values();
    // A statement over a long list of values is mostly placeholders: its start says which it was.
    constexpr std::size_t kWhatMax = 240;
    text += " (";
    text += what.substr(0, kWhatMax);
    if (what.size() > kWhatMax) text += " ...";
    text += ")";
    log_line(text);
  });
}

}  // namespace app
