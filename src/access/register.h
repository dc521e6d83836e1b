// RegisterWindow: the form on which a new administrator files an application (account, password
// twice, full name, identity card number, phone and QQ), opened modally over the login window. The
// red stars mark the required boxes.
#pragma once
#include "ui/runtime.h"

namespace reg {

// This window, and the names of its controls: only this window gives a control by one of them.
using Window = ui::WindowOf<ui::WindowId::Register>;
template <class C>
using ControlName = ui::ControlName<ui::WindowId::Register, C>;

// ---- its controls
inline constexpr ControlName<ui::Frame> kFrame{"窗口EX1"};  // title "管理员注册"
inline constexpr ControlName<ui::Label> kRules{"标签EX4"};  // the account and password rules, red
// Each line of the form: its caption, its box and the red star that marks it required.
inline constexpr ControlName<ui::Label> kAccountCaption{"标签EX1"};
inline constexpr ControlName<ui::EditBox> kAccountBox{"编辑框EX1"};
inline constexpr ControlName<ui::Label> kAccountStar{"标签EX9"};
inline constexpr ControlName<ui::Label> kPasswordCaption{"标签EX2"};
inline constexpr ControlName<ui::EditBox> kPasswordBox{"编辑框EX2"};
inline constexpr ControlName<ui::Label> kPasswordStar{"标签EX10"};
inline constexpr ControlName<ui::Label> kConfirmCaption{"标签EX3"};
inline constexpr ControlName<ui::EditBox> kConfirmBox{"编辑框EX3"};  // the password once more
inline constexpr ControlName<ui::Label> kConfirmStar{"标签EX11"};
inline constexpr ControlName<ui::Label> kNameCaption{"标签EX5"};
inline constexpr ControlName<ui::EditBox> kNameBox{"编辑框EX4"};  // the applicant's full name
inline constexpr ControlName<ui::Label> kNameStar{"标签EX12"};
inline constexpr ControlName<ui::Label> kIdCardCaption{"标签EX8"};
inline constexpr ControlName<ui::EditBox> kIdCardBox{"编辑框EX7"};  // identity card, 18 characters
inline constexpr ControlName<ui::Label> kIdCardStar{"标签EX13"};
inline constexpr ControlName<ui::Label> kPhoneCaption{"标签EX6"};
inline constexpr ControlName<ui::EditBox> kPhoneBox{"编辑框EX5"};  // mobile number, 11 at most
inline constexpr ControlName<ui::Label> kPhoneStar{"标签EX14"};
inline constexpr ControlName<ui::Label> kQqCaption{"标签EX7"};
inline constexpr ControlName<ui::EditBox> kQqBox{"编辑框EX6"};  // QQ number
inline constexpr ControlName<ui::Label> kQqStar{"标签EX15"};
inline constexpr ControlName<ui::Button> kSubmitButton{"按钮EX1"};  // "确定注册"
inline constexpr ControlName<ui::GroupBox> kRule{"分组框EX1"};      // the rule over the close bar
inline constexpr ControlName<ui::Button> kCloseBar{"按钮_关闭1"};   // "关闭"

extern const ui::WindowSpec kLayout;

inline Window& window() { return ui::existing<ui::WindowId::Register>(); }

}  // namespace reg

// ---- its handlers (register.cpp)
void on_register_window_created();  // nothing to prepare
void on_register_submit_clicked();  // kSubmitButton: the checks, then the application's row
void on_register_close_clicked();   // kCloseBar
