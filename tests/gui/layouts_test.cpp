// The four layout tables as data: names, parents, places, texts, states and handler names.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "access/login.h"
#include "access/prompt.h"
#include "access/register.h"
#include "console/console.h"

namespace {

using ui::ControlSpec;
using ui::Kind;
using ui::Skin;
using ui::WindowSpec;

// Short names for the four windows' layout tables, each one a reference to its module's table.
const WindowSpec& kLoginLayout = login::kLayout;
const WindowSpec& kPromptLayout = prompt::kLayout;
const WindowSpec& kRegisterLayout = reg::kLayout;
const WindowSpec& kConsoleLayout = console::kLayout;

// Order: login, prompt, register, console. The tests that check every window walk this array.
const WindowSpec* const kAll[] = {&kLoginLayout, &kPromptLayout, &kRegisterLayout,
                                  &kConsoleLayout};

// The handlers that controls raise, by function and by the name the log gives them.
const std::map<void (*)(), std::string_view> kKnownHandlers = {
    {on_sign_in_clicked, "on_sign_in_clicked"},
    {on_register_label_clicked, "on_register_label_clicked"},
    {on_login_minimise_clicked, "on_login_minimise_clicked"},
    {on_login_close_clicked, "on_login_close_clicked"},
    {on_login_close_bar_clicked, "on_login_close_bar_clicked"},
    {on_prompt_close_clicked, "on_prompt_close_clicked"},
    {on_register_submit_clicked, "on_register_submit_clicked"},
    {on_register_close_clicked, "on_register_close_clicked"},
    {on_console_minimise_clicked, "on_console_minimise_clicked"},
    {on_console_close_clicked, "on_console_close_clicked"},
    {on_view_online_clicked, "on_view_online_clicked"},
    {on_find_player_clicked, "on_find_player_clicked"},
    {on_character_selected, "on_character_selected"},
    {on_item_code_selected, "on_item_code_selected"},
    {on_find_item_clicked, "on_find_item_clicked"},
    {on_red_letter_toggled, "on_red_letter_toggled"},
    {on_send_mail_clicked, "on_send_mail_clicked"},
    {on_clear_mail_clicked, "on_clear_mail_clicked"},
    {on_recharge_cera_clicked, "on_recharge_cera_clicked"},
    {on_clear_cera_clicked, "on_clear_cera_clicked"},
};

// A linear search by control name that returns null when the name is absent; callers ASSERT on the
// result before using it.
const ControlSpec* find(const WindowSpec& w, std::string_view name) {
  for (const ControlSpec& c : w.controls)
    if (name == c.name()) return &c;
  return nullptr;
}

// Checks each window's fields: id, name, size, caption, Escape behaviour, creation handler name
// and control count. The console alone keeps Escape from closing it, and it shares the caption
// "Login" with the login window.
TEST(Layouts, Windows) {
  struct Case {
    const WindowSpec* spec;
    ui::WindowId id;
    std::string_view name;
    int width, height;
    std::string_view caption;
    bool esc_closes;
    std::string_view created;
    std::size_t controls;
  };
  const Case cases[] = {
      {&kLoginLayout, ui::WindowId::Login, "LoginWindow", 530, 428, "Login", true,
       "on_login_window_created", 18},
      {&kPromptLayout, ui::WindowId::Prompt, "PromptWindow", 310, 195, "提示：", true,
       "on_prompt_window_created", 4},
      {&kRegisterLayout, ui::WindowId::Register, "RegisterWindow", 310, 529, "", true,
       "on_register_window_created", 26},
      {&kConsoleLayout, ui::WindowId::Console, "ConsoleWindow", 918, 580, "Login", false,
       "on_console_window_created", 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.spec->id, c.id);
    EXPECT_EQ(std::string_view(c.spec->name), c.name);
    EXPECT_EQ(c.spec->width, c.width);
    EXPECT_EQ(c.spec->height, c.height);
    EXPECT_EQ(std::string_view(c.spec->caption), c.caption);
    EXPECT_EQ(c.spec->esc_closes, c.esc_closes);
    // Only the creation handler's name is compared; the function itself is not in kKnownHandlers.
    EXPECT_EQ(std::string_view(c.spec->created_handler.name), c.created);
    EXPECT_EQ(c.spec->controls.size(), c.controls);
  }
}

// Names unique, ids 1, 2, ... in table order, one skinned frame, parents that are top-level
// group boxes of the same window, and every drawn control inside its group box or its window.
// The timers are not drawn (their places lie above the window).
TEST(Layouts, NamesParentsAndPlaces) {
  for (const WindowSpec* w : kAll) {
    SCOPED_TRACE(w->name);
    std::set<std::string_view> names;
    int frames = 0;
    // Ids must run 1, 2, 3 and so on in table order with no gaps, because expected_id grows by one
    // for every control.
    int expected_id = 1;
    for (const ControlSpec& c : w->controls) {
      SCOPED_TRACE(c.name());
      EXPECT_TRUE(names.insert(c.name()).second) << "duplicate name";
      EXPECT_EQ(c.id, expected_id++);
      // Every control needs a non-null text, even where the text is empty.
      ASSERT_NE(c.text, nullptr);
      if (c.kind() == Kind::Frame) {
        ++frames;
        // The one frame in each window must carry this exact name.
        EXPECT_STREQ(c.name(), "窗口EX1");
      }
      // A control is measured against its parent group box's size when it has one, and against the
      // window's size otherwise, so its left and top are relative to that container.
      int outer_width = w->width, outer_height = w->height;
      if (c.parent.text) {
        const ControlSpec* box = find(*w, c.parent.text);
        ASSERT_NE(box, nullptr) << "parent " << c.parent.text << " not in this window";
        EXPECT_EQ(box->kind(), Kind::GroupBox);
        // Group boxes do not nest, since a parent must itself be top-level.
        EXPECT_EQ(box->parent.text, nullptr);
        outer_width = box->width;
        outer_height = box->height;
      }
      // Timers are skipped only after the parent check, so a timer that names a parent still needs
      // a valid one.
      if (c.kind() == Kind::Timer) continue;
      EXPECT_GE(c.left, 0);
      EXPECT_GE(c.top, 0);
      EXPECT_GT(c.width, 0);
      EXPECT_GT(c.height, 0);
      // The right and bottom edges must fit their container: in the 918-pixel console, a control
      // at left 878 may be at most 40 wide.
      EXPECT_LE(c.left + c.width, outer_width);
      EXPECT_LE(c.top + c.height, outer_height);
    }
    EXPECT_EQ(frames, 1);
  }
}

// Every handler bound is a known one under its own name, and each button, label, list and check
// box handler is wired to exactly one control of the four windows.
TEST(Layouts, HandlersAreKnownAndEachWiredOnce) {
  // Counts how many controls, across all four windows, bind each handler function.
  std::map<void (*)(), int> uses;
  for (const WindowSpec* w : kAll)
    for (const ControlSpec& c : w->controls)
      if (c.handler) {
        // The handler is looked up by function pointer, and then its recorded name must equal the
        // name listed for it.
        const auto known = kKnownHandlers.find(c.handler.run);
        EXPECT_TRUE(known != kKnownHandlers.end())
            << w->name << " " << c.name() << " " << c.handler.name;
        if (known != kKnownHandlers.end()) {
          EXPECT_EQ(known->second, c.handler.name);
        }
        ++uses[c.handler.run];
      }
  // operator[] yields 0 for a handler no control uses, so a handler wired to no control fails here
  // just as one wired twice does.
  for (const auto& [handler, name] : kKnownHandlers) EXPECT_EQ(uses[handler], 1) << name;
}

// Names a control within one window's table, for the text and state tables below.
struct Row {
  const WindowSpec* window;
  std::string_view control;
};

// Texts must match exactly, including a trailing "\r\n", a trailing blank and empty texts.
TEST(Layouts, ExactTexts) {
  struct Case {
    Row at;
    std::string_view text;
  };
  const Case cases[] = {
      {{&kLoginLayout, "窗口EX1"}, "VarnokTovin管理员工具"},
      {{&kLoginLayout, "标签EX4"}, "请务必保管好您的个人账号及密码，切勿泄露！"},
      {{&kLoginLayout, "标签EX1"}, "管理员账号："},
      {{&kLoginLayout, "按钮_关闭1"}, "close the window"},
      {{&kPromptLayout, "窗口EX1"}, "提示："},
      {{&kPromptLayout, "标签EX1"}, ""},
      {{&kRegisterLayout, "窗口EX1"}, "管理员注册"},
      {{&kRegisterLayout, "标签EX4"}, "账号以及密码数量不能少于6位数，密码应采用字母加数字的形式！"},
      {{&kRegisterLayout, "标签EX7"}, "联系QQ："},
      {{&kConsoleLayout, "窗口EX1"}, ""},
      {{&kConsoleLayout, "标签EX19"}, "当前服务器在线人数：\r\n"},
      {{&kConsoleLayout, "按钮EX_清空个人邮件"}, "清空个人邮件 "},
      {{&kConsoleLayout, "邮件内容"}, "欢迎体验Tovin公益服！\r\n\r\n祝您游戏愉快！"},
      {{&kConsoleLayout, "标签EX3"}, "UID："},
      {{&kConsoleLayout, "分组框EX11"}, "软件信息"},
  };
  for (const Case& c : cases) {
    const ControlSpec* spec = find(*c.at.window, c.at.control);
    ASSERT_NE(spec, nullptr) << c.at.control;
    // Compared as string_view, so embedded line breaks and a trailing blank count.
    EXPECT_EQ(std::string_view(spec->text), c.text) << c.at.window->name << " " << c.at.control;
  }
}

// Initial states, and in particular that the console's inputs locked by its creation handler
// start enabled in the table.
TEST(Layouts, InitialStatesAndSkins) {
  // flags is a bitmask compared as a whole, so any extra or missing bit fails; a max_length of 0
  // is expected for every control here except one register box, which expects 11.
  struct Case {
    Row at;
    unsigned flags;
    Skin skin;
    int max_length;
  };
  // The console's attribute and cera inputs appear here with no flags set, because they start
  // enabled in the table and are locked only by the creation handler.
  const Case cases[] = {
      {{&kLoginLayout, "提示1"}, ui::kHidden, Skin::Default, 0},
      {{&kLoginLayout, "编辑框EX_密码"}, ui::kPassword, Skin::Default, 0},
      {{&kLoginLayout, "编辑框EX_账号"}, 0, Skin::Default, 0},
      {{&kLoginLayout, "图片框EX2"}, 0, Skin::Default, 0},
      {{&kLoginLayout, "图片框EX3"}, ui::kHidden, Skin::Default, 0},
      {{&kLoginLayout, "分组框EX1"}, 0, Skin::Borderless, 0},
      {{&kLoginLayout, "按钮EX_登录"}, 0, Skin::SignIn, 0},
      {{&kLoginLayout, "标签EX3"}, ui::kUnderline | ui::kSmall, Skin::Default, 0},
      {{&kPromptLayout, "按钮_关闭1"}, 0, Skin::Bar, 0},
      {{&kRegisterLayout, "编辑框EX3"}, ui::kPassword, Skin::Default, 0},
      {{&kRegisterLayout, "编辑框EX5"}, 0, Skin::Default, 11},
      {{&kRegisterLayout, "分组框EX1"}, 0, Skin::Rule, 0},
      {{&kConsoleLayout, "标签EX22"}, ui::kHidden | ui::kDisabled, Skin::Default, 0},
      {{&kConsoleLayout, "组合框EX_红字选择"}, ui::kDisabled, Skin::Default, 0},
      {{&kConsoleLayout, "编辑框EX_代码"}, ui::kReadOnly, Skin::Default, 0},
      {{&kConsoleLayout, "邮件内容"}, ui::kMultiLine, Skin::Default, 0},
      {{&kConsoleLayout, "选择框EX_红字选择框"}, 0, Skin::Default, 0},
      {{&kConsoleLayout, "编辑框EX_强化等级"}, 0, Skin::Default, 0},
      {{&kConsoleLayout, "按钮EX_清空D币"}, 0, Skin::Default, 0},
      {{&kConsoleLayout, "按钮_关闭"}, 0, Skin::RoundRed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at.window->name) + " " + std::string(c.at.control));
    const ControlSpec* spec = find(*c.at.window, c.at.control);
    ASSERT_NE(spec, nullptr);
    // The whole flag word must match, not just the bits the case names.
    EXPECT_EQ(spec->flags, c.flags);
    EXPECT_EQ(spec->skin, c.skin);
    EXPECT_EQ(spec->max_length, c.max_length);
  }
}

}  // namespace
