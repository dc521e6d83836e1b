// PromptWindow: the modal message box through which every window tells the user something. Its
// label shows the message; the frame's title and the caption show the message's title.
#include "ui/layouts/layouts.h"

namespace {

using namespace ui;

constexpr ControlSpec kControls[] = {
    {.name = "窗口EX1", .id = 1, .kind = Kind::Frame, .parent = nullptr,
     .left = 0, .top = 24, .width = 48, .height = 48, .text = "提示："},
    {.name = "标签EX1", .id = 2, .kind = Kind::Label, .parent = nullptr,
     .left = 18, .top = 50, .width = 273, .height = 98, .color = 0x000000,
     .font_size = 14, .font = "微软雅黑"},
    {.name = "分组框EX1", .id = 3, .kind = Kind::GroupBox, .parent = nullptr,
     .left = 4, .top = 158, .width = 302, .height = 1, .skin = Skin::Rule},
    {.name = "按钮_关闭1", .id = 4, .kind = Kind::Button, .parent = nullptr,
     .left = 4, .top = 159, .width = 302, .height = 32, .text = "关闭", .skin = Skin::Bar,
     .handler = "on_prompt_close_clicked"},
};

}  // namespace

const ui::WindowSpec kPromptLayout = {
    .id = ui::WindowId::Prompt,
    .name = "PromptWindow",
    .width = 310,
    .height = 195,
    .caption = "提示：",
    .esc_closes = true,
    .created_handler = "on_prompt_window_created",
    .controls = kControls,
};
