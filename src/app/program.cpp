/*
 * Starts the program in a fixed order and returns 0 once the message loop ends. The UI comes up
 * and its built-in layouts are registered. Each handler name is bound to its function. The shared
 * state is made and database failures are routed to the log. release_globals is hooked for exit,
 * and then the Login window is loaded and the loop runs.
 */
#include "app/failures.h"
#include "app/handlers.h"
#include "app/state.h"
#include "ui/runtime.h"

void register_handlers() {
  struct Entry {
    const char* name;
    void (*handler)();
  };
  // Each string is its function's own name. Only the 24 on_ functions are listed; the other
  // functions that handlers.h declares are not bound here.
  static constexpr Entry kHandlers[] = {
      {"on_prompt_window_created", on_prompt_window_created},
      {"on_prompt_close_clicked", on_prompt_close_clicked},
      {"on_login_window_created", on_login_window_created},
      {"on_login_close_clicked", on_login_close_clicked},
      {"on_login_close_bar_clicked", on_login_close_bar_clicked},
      {"on_login_minimise_clicked", on_login_minimise_clicked},
      {"on_sign_in_clicked", on_sign_in_clicked},
      {"on_register_label_clicked", on_register_label_clicked},
      {"on_register_window_created", on_register_window_created},
      {"on_register_submit_clicked", on_register_submit_clicked},
      {"on_register_close_clicked", on_register_close_clicked},
      {"on_console_window_created", on_console_window_created},
      {"on_console_close_clicked", on_console_close_clicked},
      {"on_console_minimise_clicked", on_console_minimise_clicked},
      {"on_view_online_clicked", on_view_online_clicked},
      {"on_find_player_clicked", on_find_player_clicked},
      {"on_character_selected", on_character_selected},
      {"on_item_code_selected", on_item_code_selected},
      {"on_find_item_clicked", on_find_item_clicked},
      {"on_red_letter_toggled", on_red_letter_toggled},
      {"on_send_mail_clicked", on_send_mail_clicked},
      {"on_clear_mail_clicked", on_clear_mail_clicked},
      {"on_recharge_cera_clicked", on_recharge_cera_clicked},
      {"on_clear_cera_clicked", on_clear_cera_clicked},
  };
  for (const Entry& entry : kHandlers) ui::register_handler(entry.name, entry.handler);
}

int program_main() {
  ui::start();
  ui::register_builtin_layouts();
  register_handlers();
  // This comes before the Login window loads because state.h requires PromptMessage to exist
  // before any window does. The failure log is installed before sign-in can open the first
  // connection.
  init_globals();
  app::install_failure_log();
  ui::set_exit_hook(release_globals);
  ui::load(ui::WindowId::Login);
  ui::run_message_loop();
  return 0;
}
