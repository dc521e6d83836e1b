// Makes the four built-in windows known to the runtime.
#include "ui/layouts/layouts.h"

void ui::register_builtin_layouts() {
  ui::register_layout(kLoginLayout);
  ui::register_layout(kPromptLayout);
  ui::register_layout(kRegisterLayout);
  ui::register_layout(kConsoleLayout);
}
