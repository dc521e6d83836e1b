// The layout of PromptWindow: its controls as access/prompt.h names them, with their places, texts,
// states and handlers.
#include "access/prompt.h"

namespace {

using namespace ui;
using namespace prompt;

// The message spans 18 to 291 of the 310-wide window; the rule at 158 and the close bar from 159
// to 191 fit within its 195 height.
constexpr ControlSpec kControls[] = {
    {.control = kFrame, .id = 1,
     .left = 0, .top = 24, .width = 48, .height = 48, .text = "提示："},
    {.control = kMessage, .id = 2,
     .left = 18, .top = 50, .width = 273, .height = 98, .color = 0x000000,
     .font_size = 14, .font = "微软雅黑"},
    {.control = kRule, .id = 3,
     .left = 4, .top = 158, .width = 302, .height = 1, .skin = Skin::Rule},
    {.control = kCloseBar, .id = 4,
     .left = 4, .top = 159, .width = 302, .height = 32, .text = "关闭", .skin = Skin::Bar,
     .handler = UI_HANDLER(on_prompt_close_clicked)},
};

}  // namespace

// The caption is only a starting text: on_prompt_window_created replaces both the caption and the
// frame title with the message's title.
const ui::WindowSpec prompt::kLayout = {
    .id = ui::WindowId::Prompt,
    .name = "PromptWindow",
    .width = 310,
    .height = 195,
    .caption = "提示：",
    .esc_closes = true,
    .created_handler = UI_HANDLER(on_prompt_window_created),
    .controls = kControls,
};
