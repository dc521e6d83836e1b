#include <cstdio>
#include <cstring>

#include "program/program.h"
#include "ui/runtime.h"

namespace {

// The program takes no options of its own; Qt's standard ones (-platform, -style, ...) pass
// through.
constexpr const char* kHelp =
    "Usage: gmtool [Qt options]\n"
    "\n"
    "The game server's administration console. Its settings are read from settings.ini in\n"
    "$XDG_CONFIG_HOME/gmtool/ (or ~/.config/gmtool/); failures are logged to gmtool.log in\n"
    "$XDG_STATE_HOME/gmtool/ (or ~/.local/state/gmtool/).\n"
    "\n"
    "Qt options include -platform NAME (xcb, wayland, offscreen), -style NAME and -reverse.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  ui::set_arguments(argc, argv);
  const int code = program_main();
  ui::run_exit_steps();
  return code;
}
