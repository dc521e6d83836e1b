/*
 * Starts the display, logs the settings, registers the four window layouts, initializes the
 * globals and the failure log, then loads the login window and runs the message loop until it
 * returns.
 */
#include "program/program.h"

#include "access/login.h"
#include "access/prompt.h"
#include "access/register.h"
#include "app/failures.h"
#include "app/settings.h"
#include "app/state.h"
#include "app/version.h"
#include "console/console.h"
#include "ui/runtime.h"

const char* version_line() { return "gmtool " GMTOOL_VERSION_TEXT "\n"; }

void register_layouts() {
  ui::register_layout(login::kLayout);
  ui::register_layout(prompt::kLayout);
  ui::register_layout(reg::kLayout);
  ui::register_layout(console::kLayout);
}

int program_main() {
  // The display first: without one the program ends here, in one line, having written nothing.
  ui::start();
  app::log_settings();
  register_layouts();
  init_globals();
  app::install_failure_log();
  // Set after init_globals, so the exit hook only ever releases globals already set up.
  ui::set_exit_hook(release_globals);
  ui::load(ui::WindowId::Login);
  ui::run_message_loop();
  return 0;
}
