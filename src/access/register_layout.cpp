// The layout of RegisterWindow: its controls as access/register.h names them, with their places,
// texts, states and handlers.
#include "access/register.h"

namespace {

using namespace ui;
using namespace reg;

// Twenty-six controls, with ids 1 to 26 in table order. Each input box has a caption to its left
// and a red "*" at left 280, where a box that starts at 136 and is 144 wide ends. The two password
// boxes carry kPassword, and the phone box takes at most 11 characters. Only the submit button and
// the close bar name a handler. The 1-high rule at top 494 sits directly above the close bar at
// 495. Both span 302 from left 4, so they end at 306, inside the window's 310. The bar's bottom,
// 495 + 32 = 527, stays inside the window's 529.
constexpr ControlSpec kControls[] = {
    {.control = kFrame, .id = 1,
     .left = 120, .top = 64, .width = 48, .height = 48, .text = "管理员注册"},
    {.control = kRules, .id = 2,
     .left = 64, .top = 48, .width = 184, .height = 64,
     .text = "账号以及密码数量不能少于6位数，密码应采用字母加数字的形式！", .color = 0xFF0000},
    {.control = kAccountCaption, .id = 3,
     .left = 40, .top = 120, .width = 104, .height = 32, .text = "管理员账号：", .color = 0x000000},
    {.control = kAccountBox, .id = 4,
     .left = 136, .top = 123, .width = 144, .height = 26},
    {.control = kAccountStar, .id = 5,
     .left = 280, .top = 124, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.control = kPasswordCaption, .id = 6,
     .left = 40, .top = 160, .width = 104, .height = 32, .text = "管理员密码：", .color = 0x000000},
    {.control = kPasswordBox, .id = 7,
     .left = 136, .top = 162, .width = 144, .height = 26, .flags = kPassword},
    {.control = kPasswordStar, .id = 8,
     .left = 280, .top = 163, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.control = kConfirmCaption, .id = 9,
     .left = 40, .top = 200, .width = 104, .height = 32, .text = "确认密码：", .color = 0x000000},
    {.control = kConfirmBox, .id = 10,
     .left = 135, .top = 203, .width = 144, .height = 26, .flags = kPassword},
    {.control = kConfirmStar, .id = 11,
     .left = 280, .top = 203, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.control = kNameCaption, .id = 12,
     .left = 40, .top = 240, .width = 104, .height = 32, .text = "真实姓名：", .color = 0x000000},
    {.control = kNameBox, .id = 13,
     .left = 136, .top = 242, .width = 144, .height = 26},
    {.control = kNameStar, .id = 14,
     .left = 280, .top = 242, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.control = kIdCardCaption, .id = 15,
     .left = 40, .top = 276, .width = 104, .height = 32, .text = "身份证号：", .color = 0x000000},
    {.control = kIdCardBox, .id = 16,
     .left = 136, .top = 278, .width = 144, .height = 26},
    {.control = kIdCardStar, .id = 17,
     .left = 280, .top = 278, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.control = kPhoneCaption, .id = 18,
     .left = 40, .top = 314, .width = 104, .height = 32, .text = "联系电话：", .color = 0x000000},
    {.control = kPhoneBox, .id = 19,
     .left = 136, .top = 316, .width = 144, .height = 26, .max_length = 11},
    {.control = kPhoneStar, .id = 20,
     .left = 280, .top = 318, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.control = kQqCaption, .id = 21,
     .left = 44, .top = 352, .width = 104, .height = 32, .text = "联系QQ：", .color = 0x000000},
    {.control = kQqBox, .id = 22,
     .left = 136, .top = 354, .width = 144, .height = 26},
    {.control = kQqStar, .id = 23,
     .left = 280, .top = 354, .width = 24, .height = 24, .text = "*", .color = 0xFF0000},
    {.control = kSubmitButton, .id = 24,
     .left = 88, .top = 440, .width = 128, .height = 40, .text = "确定注册",
     .handler = UI_HANDLER(on_register_submit_clicked)},
    {.control = kRule, .id = 25,
     .left = 4, .top = 494, .width = 302, .height = 1, .skin = Skin::Rule},
    {.control = kCloseBar, .id = 26,
     .left = 4, .top = 495, .width = 302, .height = 32, .text = "关闭", .skin = Skin::Bar,
     .handler = UI_HANDLER(on_register_close_clicked)},
};

}  // namespace

// The window is 310 by 529 with an empty caption, and Esc closes it. Its three handlers are
// on_register_window_created, on_register_submit_clicked and on_register_close_clicked. Each of
// them also appears under the same name in the table of register_handlers. kControls is the only
// control list it carries.
const ui::WindowSpec reg::kLayout = {
    .id = ui::WindowId::Register,
    .name = "RegisterWindow",
    .width = 310,
    .height = 529,
    .caption = "",
    .esc_closes = true,
    .created_handler = UI_HANDLER(on_register_window_created),
    .controls = kControls,
};
