// LoginWindow: the start window. The administrator signs in with an account and a password,
// opens the registration form, minimises the window or ends the program. The idle and busy
// animations under the logo show whether a sign-in is running; the two tips mark the boxes.
#pragma once
#include <string>

#include "ui/runtime.h"

namespace login {

// This window, and the names of its controls: only this window gives a control by one of them.
using Window = ui::WindowOf<ui::WindowId::Login>;
template <class C>
using ControlName = ui::ControlName<ui::WindowId::Login, C>;

// ---- its controls
inline constexpr ControlName<ui::Frame> kFrame{"窗口EX1"};    // title "VarnokTovin管理员工具"
inline constexpr ControlName<ui::Label> kWarning{"标签EX4"};  // keep your account secret
inline constexpr ControlName<ui::Label> kRegisterLink{"标签EX3"};     // opens the registration form
inline constexpr ControlName<ui::Label> kPasswordCaption{"标签EX2"};  // "管理员密码："
inline constexpr ControlName<ui::Label> kAccountCaption{"标签EX1"};   // "管理员账号："
inline constexpr ControlName<ui::GroupBox> kBottomRule{"分组框EX3"};  // the rule over the close bar
// The borderless box that holds the two boxes, their tips and the sign-in button.
inline constexpr ControlName<ui::GroupBox> kInputGroup{"分组框EX1"};
inline constexpr ControlName<ui::EditBox> kAccountBox{"编辑框EX_账号"};
inline constexpr ControlName<ui::EditBox> kPasswordBox{"编辑框EX_密码"};  // shows '*'
// The tips beside the boxes, shown after a sign-in: a tick or a cross.
inline constexpr ControlName<ui::PictureBox> kAccountTip{"提示1"};
inline constexpr ControlName<ui::PictureBox> kPasswordTip{"提示2"};
inline constexpr ControlName<ui::Button> kSignInButton{"按钮EX_登录"};
inline constexpr ControlName<ui::Button> kMinimiseButton{"按钮_最小化"};  // round, green
inline constexpr ControlName<ui::Button> kCloseButton{"按钮_关闭2"};  // round, red: ends the run
// The bar "close the window": ends the run.
inline constexpr ControlName<ui::Button> kCloseBar{"按钮_关闭1"};
inline constexpr ControlName<ui::PictureBox> kLogo{"图片框EX1"};
inline constexpr ControlName<ui::PictureBox> kIdleAnimation{"图片框EX2"};  // while no sign-in runs
inline constexpr ControlName<ui::PictureBox> kBusyAnimation{"图片框EX3"};  // while a sign-in runs

extern const ui::WindowSpec kLayout;

inline Window& window() { return ui::existing<ui::WindowId::Login>(); }

}  // namespace login

// ---- its handlers (login.cpp, signin.cpp)
// Creation: the run's effect number, the machine identity, the remembered credentials, the show
// effect and the version gate.
void on_login_window_created();
std::string fetch_public_ip();      // the machine's public address from the lookup service, or ""
void on_login_close_clicked();      // kCloseButton
void on_login_close_bar_clicked();  // kCloseBar
void on_login_minimise_clicked();   // kMinimiseButton
void on_register_label_clicked();   // kRegisterLink: the registration form, modal
void on_sign_in_clicked();          // kSignInButton: remember what was typed, then verify
void verify_administrator();        // the account against gm.gmtool; opens the console
