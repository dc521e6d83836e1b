// RegisterWindow: the form on which a new administrator files an application (account,
// password twice, full name, identity card number, phone and QQ), opened modally over the login
// window. The red stars mark the required boxes.
#include "ui/layouts/layouts.h"

namespace {

using namespace ui;

// Each field has a label, an edit box and a red star with consecutive ids: label 3, box 4, star 5,
// and so on to 21, 22, 23, seven rows in all. The numbers in the names do not follow the rows
// (编辑框EX7 holds the identity number, EX5 the phone, EX6 the QQ), so code reading a box goes by the
// name listed here. Every parent is null, so positions are window coordinates, and the 144-wide
// boxes reach about x 280, where the 24-pixel stars begin. Only the phone box limits input, to 11
// characters; this table does not enforce the six-character rule the notice states.
constexpr ControlSpec kControls[] = {
    {.name = "窗口EX1", .id = 1, .kind = Kind::Frame, .parent = nullptr,
     .left = 120, .top = 64, .width = 48, .height = 48, .text = "管理员注册"},
    {.name = "标签EX4", .id = 2, .kind = Kind::Label, .parent = nullptr,
     .left = 64, .top = 48, .width = 184, .height = 64,
     .text = "账号以及密码数量不能少于6位数，密码应采用字母加数字的形式！", .color = 0xFF0000},
    {.name = "标签EX1", .id = 3, .kind = Kind::Label, .parent = nullptr,
     .left = 40, .top = 120, .width = 104, .height = 32, .text = "管理员账号：", .color = 0x000000},
    {.name = "编辑框EX1", .id = 4, .kind = Kind::Edit, .parent = nullptr,
     .left = 136, .top = 123, .width = 144, .height = 26},
    {.name = "标签EX9", .id = 5, .kind = Kind::Label, .parent = nullptr,
     .left = 280, .top = 124, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.name = "标签EX2", .id = 6, .kind = Kind::Label, .parent = nullptr,
     .left = 40, .top = 160, .width = 104, .height = 32, .text = "管理员密码：", .color = 0x000000},
    {.name = "编辑框EX2", .id = 7, .kind = Kind::Edit, .parent = nullptr,
     .left = 136, .top = 162, .width = 144, .height = 26, .flags = kPassword},
    {.name = "标签EX10", .id = 8, .kind = Kind::Label, .parent = nullptr,
     .left = 280, .top = 163, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.name = "标签EX3", .id = 9, .kind = Kind::Label, .parent = nullptr,
     .left = 40, .top = 200, .width = 104, .height = 32, .text = "确认密码：", .color = 0x000000},
    {.name = "编辑框EX3", .id = 10, .kind = Kind::Edit, .parent = nullptr,
     .left = 135, .top = 203, .width = 144, .height = 26, .flags = kPassword},
    {.name = "标签EX11", .id = 11, .kind = Kind::Label, .parent = nullptr,
     .left = 280, .top = 203, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.name = "标签EX5", .id = 12, .kind = Kind::Label, .parent = nullptr,
     .left = 40, .top = 240, .width = 104, .height = 32, .text = "真实姓名：", .color = 0x000000},
    {.name = "编辑框EX4", .id = 13, .kind = Kind::Edit, .parent = nullptr,
     .left = 136, .top = 242, .width = 144, .height = 26},
    {.name = "标签EX12", .id = 14, .kind = Kind::Label, .parent = nullptr,
     .left = 280, .top = 242, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.name = "标签EX8", .id = 15, .kind = Kind::Label, .parent = nullptr,
     .left = 40, .top = 276, .width = 104, .height = 32, .text = "身份证号：", .color = 0x000000},
    {.name = "编辑框EX7", .id = 16, .kind = Kind::Edit, .parent = nullptr,
     .left = 136, .top = 278, .width = 144, .height = 26},
    {.name = "标签EX13", .id = 17, .kind = Kind::Label, .parent = nullptr,
     .left = 280, .top = 278, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.name = "标签EX6", .id = 18, .kind = Kind::Label, .parent = nullptr,
     .left = 40, .top = 314, .width = 104, .height = 32, .text = "联系电话：", .color = 0x000000},
    {.name = "编辑框EX5", .id = 19, .kind = Kind::Edit, .parent = nullptr,
     .left = 136, .top = 316, .width = 144, .height = 26, .max_length = 11},
    {.name = "标签EX14", .id = 20, .kind = Kind::Label, .parent = nullptr,
     .left = 280, .top = 318, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.name = "标签EX7", .id = 21, .kind = Kind::Label, .parent = nullptr,
     .left = 44, .top = 352, .width = 104, .height = 32, .text = "联系QQ：", .color = 0x000000},
    {.name = "编辑框EX6", .id = 22, .kind = Kind::Edit, .parent = nullptr,
     .left = 136, .top = 354, .width = 144, .height = 26},
    {.name = "标签EX15", .id = 23, .kind = Kind::Label, .parent = nullptr,
     .left = 280, .top = 354, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.name = "按钮EX1", .id = 24, .kind = Kind::Button, .parent = nullptr,
     .left = 88, .top = 440, .width = 128, .height = 40, .text = "确定注册",
     .handler = "on_register_submit_clicked"},
    {.name = "分组框EX1", .id = 25, .kind = Kind::GroupBox, .parent = nullptr,
     .left = 4, .top = 494, .width = 302, .height = 1, .skin = Skin::Rule},
    {.name = "按钮_关闭1", .id = 26, .kind = Kind::Button, .parent = nullptr,
     .left = 4, .top = 495, .width = 302, .height = 32, .text = "关闭", .skin = Skin::Bar,
     .handler = "on_register_close_clicked"},
};

}  // namespace

// Same linkage as kLoginLayout: the extern declaration from layouts.h gives this const definition
// external linkage, so all.cpp can register it. The 529-pixel height fits the lowest controls: the
// one-pixel Rule group box at top 494 sits directly on the close bar at 495, which is 32 high and
// ends at 527. PromptWindow uses the same rule-over-bar pairing at 158 and 159, and LoginWindow at
// 391 and 392. Both span x 4 to 306 of the 310-pixel width, as in PromptWindow, and the submit
// button, from 440 to 480, stands above them.
const ui::WindowSpec kRegisterLayout = {
    .id = ui::WindowId::Register,
    .name = "RegisterWindow",
    .width = 310,
    .height = 529,
    .caption = "",
    .esc_closes = true,
    .created_handler = "on_register_window_created",
    .controls = kControls,
};
