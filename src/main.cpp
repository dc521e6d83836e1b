#include "app/state.h"
#include "ui/runtime.h"

int main() {
  const int code = program_main();
  ui::run_exit_steps();
  return code;
}
