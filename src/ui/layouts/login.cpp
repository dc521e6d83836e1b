// LoginWindow: the start window. The administrator signs in with an account and a password,
// opens the registration form, minimises the window or ends the program. The idle and busy
// animations under the logo show whether a sign-in is running; the two tips mark the boxes.
#include "ui/layouts/layouts.h"

namespace {

using namespace ui;

// Ids run 1 to 18 in array order. Five entries (both edit boxes, both tips and the sign-in button)
// name 分组框EX1 as parent, though its own entry (id 13) comes after theirs. Adding its corner (145,
// 192) to their positions puts the account box at (154, 200) and the password box at (154, 240), a
// pixel above the labels at tops 201 and 241. Each hidden 16-pixel tip spans x 204 to 220, inside
// the right end of its 220-wide box. The idle and busy animations share one 120-pixel square
// around the 100-pixel logo.
constexpr ControlSpec kControls[] = {
    {.name = "标签EX4", .id = 1, .kind = Kind::Label, .parent = nullptr,
     .left = 168, .top = 280, .width = 200, .height = 48,
     .text = "请务必保管好您的个人账号及密码，切勿泄露！", .flags = kBold, .color = 0x000000},
    {.name = "标签EX3", .id = 2, .kind = Kind::Label, .parent = nullptr,
     .left = 14, .top = 354, .width = 128, .height = 32,
     .text = "注册成为管理员", .flags = kUnderline | kSmall, .color = 0x0088FF,
     .handler = "on_register_label_clicked"},
    {.name = "标签EX2", .id = 3, .kind = Kind::Label, .parent = nullptr,
     .left = 52, .top = 241, .width = 104, .height = 32,
     .text = "管理员密码：", .flags = kBold, .color = 0x000000},
    {.name = "标签EX1", .id = 4, .kind = Kind::Label, .parent = nullptr,
     .left = 52, .top = 201, .width = 104, .height = 32,
     .text = "管理员账号：", .flags = kBold, .color = 0x000000},
    {.name = "分组框EX3", .id = 5, .kind = Kind::GroupBox, .parent = nullptr,
     .left = 4, .top = 391, .width = 522, .height = 1, .skin = Skin::Rule},
    {.name = "提示2", .id = 6, .kind = Kind::Picture, .parent = "分组框EX1",
     .left = 204, .top = 56, .width = 16, .height = 16, .flags = kHidden},
    {.name = "编辑框EX_密码", .id = 7, .kind = Kind::Edit, .parent = "分组框EX1",
     .left = 9, .top = 48, .width = 220, .height = 30, .flags = kPassword},
    {.name = "按钮_最小化", .id = 8, .kind = Kind::Button, .parent = nullptr,
     .left = 462, .top = 8, .width = 30, .height = 30, .skin = Skin::RoundGreen,
     .handler = "on_login_minimise_clicked"},
    {.name = "按钮_关闭2", .id = 9, .kind = Kind::Button, .parent = nullptr,
     .left = 492, .top = 8, .width = 30, .height = 30, .skin = Skin::RoundRed,
     .handler = "on_login_close_clicked"},
    {.name = "提示1", .id = 10, .kind = Kind::Picture, .parent = "分组框EX1",
     .left = 204, .top = 16, .width = 16, .height = 16, .flags = kHidden},
    {.name = "编辑框EX_账号", .id = 11, .kind = Kind::Edit, .parent = "分组框EX1",
     .left = 9, .top = 8, .width = 220, .height = 30},
    {.name = "按钮EX_登录", .id = 12, .kind = Kind::Button, .parent = "分组框EX1",
     .left = 31, .top = 143, .width = 190, .height = 50, .skin = Skin::SignIn,
     .handler = "on_sign_in_clicked"},
    {.name = "分组框EX1", .id = 13, .kind = Kind::GroupBox, .parent = nullptr,
     .left = 145, .top = 192, .width = 239, .height = 200, .skin = Skin::Borderless},
    {.name = "按钮_关闭1", .id = 14, .kind = Kind::Button, .parent = nullptr,
     .left = 4, .top = 392, .width = 522, .height = 32,
     .text = "close the window", .skin = Skin::Bar, .handler = "on_login_close_bar_clicked"},
    {.name = "图片框EX1", .id = 15, .kind = Kind::Picture, .parent = nullptr,
     .left = 213, .top = 57, .width = 100, .height = 100, .picture = ":/logo.png"},
    {.name = "图片框EX2", .id = 16, .kind = Kind::Picture, .parent = nullptr,
     .left = 203, .top = 46, .width = 120, .height = 120, .picture = ":/idle.gif"},
    {.name = "图片框EX3", .id = 17, .kind = Kind::Picture, .parent = nullptr,
     .left = 203, .top = 46, .width = 120, .height = 120, .flags = kHidden,
     .picture = ":/busy.gif"},
    {.name = "窗口EX1", .id = 18, .kind = Kind::Frame, .parent = nullptr,
     .left = 0, .top = 0, .width = 48, .height = 48, .text = "VarnokTovin管理员工具"},
};

}  // namespace

// Defined outside the anonymous namespace: the extern declaration in layouts.h, included above, is
// what gives this const object external linkage, so register_builtin_layouts in all.cpp can reach
// it; without that include a namespace-scope const would be internal and the link would fail. The
// controls fit the 530 by 428 window: the rule at top 391 and the close bar beneath it at 392, 32
// high, end at 424, and both span x 4 to 526, leaving 4 pixels each side; the round buttons at 462
// and 492 end at 522.
const ui::WindowSpec kLoginLayout = {
    .id = ui::WindowId::Login,
    .name = "LoginWindow",
    .width = 530,
    .height = 428,
    .caption = "Login",
    .esc_closes = true,
    .created_handler = "on_login_window_created",
    .controls = kControls,
};
