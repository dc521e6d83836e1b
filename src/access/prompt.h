// PromptWindow: the modal message box through which every window tells the user something. Its
// label shows the message; the frame's title and the caption show the message's title.
#pragma once
#include <string>

#include "ui/runtime.h"

namespace prompt {

// This window, and the names of its controls: only this window gives a control by one of them.
using Window = ui::WindowOf<ui::WindowId::Prompt>;
template <class C>
using ControlName = ui::ControlName<ui::WindowId::Prompt, C>;

// ---- its controls
inline constexpr ControlName<ui::Frame> kFrame{"窗口EX1"};      // its title is the message's title
inline constexpr ControlName<ui::Label> kMessage{"标签EX1"};    // the message
inline constexpr ControlName<ui::GroupBox> kRule{"分组框EX1"};  // the rule over the close bar
inline constexpr ControlName<ui::Button> kCloseBar{"按钮_关闭1"};  // "关闭"

extern const ui::WindowSpec kLayout;

inline Window& window() { return ui::existing<ui::WindowId::Prompt>(); }

}  // namespace prompt

// The console's one way to tell the user anything: a modal prompt with |title| and |text| (GBK),
// which returns when the user has closed it.
void show_prompt(const std::string& title, const std::string& text);

// ---- its handlers (prompt.cpp)
void on_prompt_window_created();  // the message, its place by the login window, the show effect
void on_prompt_close_clicked();   // kCloseBar
