// Every event handler of the four windows, and the one place that binds them to the layouts.
#include <string>
#pragma once

// Start-up and exit.
void register_handlers();

// Prompt window.
void on_prompt_window_created();
void on_prompt_close_clicked();

// Login window and sign-in.
void on_login_window_created();
std::string fetch_public_ip();
void on_login_close_clicked();
void on_login_close_bar_clicked();
void on_login_minimise_clicked();
void on_sign_in_clicked();
void verify_administrator();

// Registration window.
void on_register_label_clicked();
void on_register_window_created();
void on_register_submit_clicked();
void on_register_close_clicked();

// Console window.
void on_console_window_created();
void title_animation_thread();
void animate_title_bar();
void on_console_close_clicked();
void on_console_minimise_clicked();
void load_online_players();
void on_view_online_clicked();
void on_find_player_clicked();
void on_character_selected();
void load_item_codes();
void on_item_code_selected();
void on_find_item_clicked();
void on_red_letter_toggled();
void on_send_mail_clicked();
void on_clear_mail_clicked();
void on_recharge_cera_clicked();
void on_clear_cera_clicked();
