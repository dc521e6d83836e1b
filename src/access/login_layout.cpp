// The layout of LoginWindow: its controls as access/login.h names them, with their places, texts,
// states and handlers.
#include "access/login.h"

namespace {

using namespace ui;
using namespace login;

// Each control with its id and its place and size in pixels. The four controls whose parent is
// kInputGroup sit inside that group; read as offsets, the account box lands at 145+9=154,
// 192+8=200, just right of its caption (52+104=156) at top 201. The tips and the busy animation
// start hidden. The two animations share one 120-pixel square around the 100-pixel logo
// (203+10=213). The rule at top 391 and the close bar below it span 4 to 526 of the 530-wide
// window.
constexpr ControlSpec kControls[] = {
    {.control = kWarning, .id = 1,
     .left = 168, .top = 280, .width = 200, .height = 48,
     .text = "请务必保管好您的个人账号及密码，切勿泄露！", .flags = kBold, .color = 0x000000},
    {.control = kRegisterLink, .id = 2,
     .left = 14, .top = 354, .width = 128, .height = 32,
     .text = "注册成为管理员", .flags = kUnderline | kSmall, .color = 0x0088FF,
     .handler = UI_HANDLER(on_register_label_clicked)},
    {.control = kPasswordCaption, .id = 3,
     .left = 52, .top = 241, .width = 104, .height = 32,
     .text = "管理员密码：", .flags = kBold, .color = 0x000000},
    {.control = kAccountCaption, .id = 4,
     .left = 52, .top = 201, .width = 104, .height = 32,
     .text = "管理员账号：", .flags = kBold, .color = 0x000000},
    {.control = kBottomRule, .id = 5,
     .left = 4, .top = 391, .width = 522, .height = 1, .skin = Skin::Rule},
    {.control = kPasswordTip, .id = 6, .parent = kInputGroup,
     .left = 204, .top = 56, .width = 16, .height = 16, .flags = kHidden},
    {.control = kPasswordBox, .id = 7, .parent = kInputGroup,
     .left = 9, .top = 48, .width = 220, .height = 30, .flags = kPassword},
    {.control = kMinimiseButton, .id = 8,
     .left = 462, .top = 8, .width = 30, .height = 30, .skin = Skin::RoundGreen,
     .handler = UI_HANDLER(on_login_minimise_clicked)},
    {.control = kCloseButton, .id = 9,
     .left = 492, .top = 8, .width = 30, .height = 30, .skin = Skin::RoundRed,
     .handler = UI_HANDLER(on_login_close_clicked)},
    {.control = kAccountTip, .id = 10, .parent = kInputGroup,
     .left = 204, .top = 16, .width = 16, .height = 16, .flags = kHidden},
    {.control = kAccountBox, .id = 11, .parent = kInputGroup,
     .left = 9, .top = 8, .width = 220, .height = 30},
    {.control = kSignInButton, .id = 12, .parent = kInputGroup,
     .left = 31, .top = 143, .width = 190, .height = 50, .skin = Skin::SignIn,
     .handler = UI_HANDLER(on_sign_in_clicked)},
    {.control = kInputGroup, .id = 13,
     .left = 145, .top = 192, .width = 239, .height = 200, .skin = Skin::Borderless},
    {.control = kCloseBar, .id = 14,
     .left = 4, .top = 392, .width = 522, .height = 32,
     .text = "close the window", .skin = Skin::Bar, .handler = UI_HANDLER(on_login_close_bar_clicked)},
    {.control = kLogo, .id = 15,
     .left = 213, .top = 57, .width = 100, .height = 100, .picture = ":/logo.png"},
    {.control = kIdleAnimation, .id = 16,
     .left = 203, .top = 46, .width = 120, .height = 120, .picture = ":/idle.gif"},
    {.control = kBusyAnimation, .id = 17,
     .left = 203, .top = 46, .width = 120, .height = 120, .flags = kHidden,
     .picture = ":/busy.gif"},
    {.control = kFrame, .id = 18,
     .left = 0, .top = 0, .width = 48, .height = 48, .text = "VarnokTovin管理员工具"},
};

}  // namespace

// A 530 by 428 window that Escape closes; on_login_window_created runs once it is built and fills
// the boxes from the remembered credentials.
const ui::WindowSpec login::kLayout = {
    .id = ui::WindowId::Login,
    .name = "LoginWindow",
    .width = 530,
    .height = 428,
    .caption = "Login",
    .esc_closes = true,
    .created_handler = UI_HANDLER(on_login_window_created),
    .controls = kControls,
};
