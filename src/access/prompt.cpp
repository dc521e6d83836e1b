// The prompt window: every refusal, foreseen failure and outcome of a write is told here.
#include "access/prompt.h"

#include "access/login.h"
#include "app/state.h"
#include "ui/runtime.h"

void show_prompt(const std::string& title, const std::string& text) {
  // Undo the sign-in's busy picture, also while the login window is hidden.
  if (auto* login = ui::find<ui::WindowId::Login>()) {
    (*login)[login::kIdleAnimation].set_visible(true);
    (*login)[login::kBusyAnimation].set_visible(false);
  }
  PromptMessage->title = title;
  PromptMessage->text = text;
  ui::load_modal(ui::WindowId::Prompt);
}

void on_prompt_window_created() {
  auto& prompt = prompt::window();
  prompt[prompt::kMessage].set_text(PromptMessage->text);
  prompt[prompt::kFrame].set_title(PromptMessage->title);
  prompt.set_on_top(true);
  // The login window's last place, also after a sign-in has hidden it.
  if (auto* login = ui::find<ui::WindowId::Login>()) {
    const int left = login->left();
    const int top = login->top();
    prompt.move(left + 110, top + 116);
  }
  prompt.play_effect(-effect_seed, 1);
  prompt.set_caption(PromptMessage->title);
}

void on_prompt_close_clicked() {
  auto& prompt = prompt::window();
  prompt.play_effect(-effect_seed, 2);
  prompt.destroy();
}
