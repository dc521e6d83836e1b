#include <cstdio>
#include <cstring>

#include "program/program.h"
#include "ui/runtime.h"

namespace {

// The program takes no options of its own; Qt's standard ones (-platform, -style, ...) pass
// through.
constexpr const char* kHelp =
    "Usage: gmtool [Qt options]\n"
    "       gmtool --help | --version\n"
    "\n"
    "The game server's administration console. Its settings are read from settings.ini in\n"
    "$XDG_CONFIG_HOME/gmtool/ (or ~/.config/gmtool/); failures are logged to gmtool.log in\n"
    "$XDG_STATE_HOME/gmtool/ (or ~/.local/state/gmtool/), which names at every start the settings\n"
    "file read and what in it could not be used.\n"
    "\n"
    "It needs a graphical display (DISPLAY or WAYLAND_DISPLAY).\n"
    "\n"
    "Qt options include -platform NAME (xcb, wayland, offscreen), -style NAME and -reverse.\n";

bool is(const char* arg, const char* long_name, const char* short_name) {
  return std::strcmp(arg, long_name) == 0 || std::strcmp(arg, short_name) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything opens the display, so they work without one.
  for (int i = 1; i < argc; ++i) {
    if (is(argv[i], "--help", "-h")) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (is(argv[i], "--version", "-v")) {
      std::fputs(version_line(), stdout);
      return 0;
    }
  }
  ui::set_arguments(argc, argv);
  const int code = program_main();
  ui::run_exit_steps();
  return code;
}
