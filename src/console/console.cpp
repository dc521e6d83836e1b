// The console window: rights, the machine binding, the animated title, close and minimise.
#include "console/console.h"

#include <chrono>
#include <initializer_list>
#include <system_error>
#include <thread>

#include "access/prompt.h"
#include "app/settings.h"
#include "app/state.h"
#include "app/texts.h"
#include "console/details.h"
#include "text/gbk.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

// Sets every listed control to the same state; the callers here pass addresses taken from the
// window, so none is null.
void set_enabled(std::initializer_list<ui::Control*> controls, bool on) {
  for (ui::Control* control : controls) control->set_enabled(on);
}

// The title label lives on the GUI thread; the animation only hands it changes.
void on_title_label(void (*change)(ui::Label&)) {
  // Each change is queued to the GUI thread and looks the window up only when it runs, so a step
  // that runs after the console is gone does nothing.
  ui::post_to_gui([change] {
    if (auto* console = ui::find<ui::WindowId::Console>()) change((*console)[console::kTitle]);
  });
}

}  // namespace

void on_console_window_created() {
  auto& console = console::window();
  // Cleared first, so the cera handlers act on no account until a selection in this window answers
  // all its lookups.
  details_panel::forget();  // the details panel starts empty

  // The column order fixes the cells other handlers read back: cell 2 the account name, cell 3 the
  // character number.
  ui::ListBox& players = console[console::kPlayerList];
  players.add_column("角色名"_gbk, 120, 10);
  players.add_column("账号"_gbk, 100, 5);
  players.add_column("角色编号"_gbk, 60, 5);
  players.add_column("角色等级"_gbk, 60, 5);
  players.repaint();
  ui::ListBox& codes = console[console::kCatalogue];
  codes.add_column("代码"_gbk, 80, 10);
  codes.add_column("物品名称"_gbk, 150, 10);
  codes.repaint();

  // Locked first; the administrator's rights unlock them below.
  set_enabled({&console[console::kRedLetterSwitch], &console[console::kBonusBox],
               &console[console::kForgingBox], &console[console::kStrengtheningBox],
               &console[console::kMailGoldBox], &console[console::kCeraAmountBox],
               &console[console::kRechargeCeraButton], &console[console::kClearCeraButton]},
              false);

  // The mail panel's option_number maps items 1 to 4 in this order, so the order must stay.
  ui::ComboBox& red_letter = console[console::kRedLetterAttribute];
  for (const char* attribute : {"力量", "智力", "体力", "精神"})
    red_letter.add_item(text::utf8_to_gbk(attribute));

  ui::Button& close = console[console::kCloseButton];
  ui::Button& minimise = console[console::kMinimiseButton];
  // Laid out from the right edge: in a window 800 wide the close button sits at 760, and a
  // minimise button 30 wide sits at 730.
  close.set_left(console.width() - 40);
  minimise.set_left(close.left() - minimise.width());

  console[console::kTitle].set_text("VarnokGM管理员工具-当前管理员为"_gbk + AdminSession.name);
  console[console::kAbout].set_text("作者QQ:"_gbk + app::settings().author_contact);

  // Checked only when macyanz is "1"; each mismatch shows its own notice and ends the program with
  // code 0.
  if (AdminSession.macyanz == "1") {
    if (MachineIdentity.mac != AdminSession.mac) {
      show_prompt(texts::kNotice, "mac地址验证失败，请在注册的电脑上进行使用！"_gbk);
      ui::end_program(0);
    }
    if (MachineIdentity.public_ip != AdminSession.ip) {
      show_prompt(texts::kNotice, "IP地址验证失败，请在注册的电脑上进行使用！"_gbk);
      ui::end_program(0);
    }
  }

  // A right is granted only by the text "1"; any other value leaves its controls locked.
  if (AdminSession.shuxing == "1") {
    console[console::kItemCodeBox].set_input_mode(ui::InputMode::Normal);
    set_enabled({&console[console::kForgingBox], &console[console::kStrengtheningBox],
                 &console[console::kRedLetterSwitch], &console[console::kBonusBox]},
                true);
  }
  if (AdminSession.jinbi == "1") console[console::kMailGoldBox].set_enabled(true);
  if (AdminSession.Ddian == "1")
    set_enabled({&console[console::kCeraAmountBox], &console[console::kRechargeCeraButton],
                 &console[console::kClearCeraButton]},
                true);

  // Started once and never joined; a thread that cannot start leaves the title hidden.
  try {
    // Detached, so creation goes on at once; the thread reaches the label only through
    // on_title_label.
    std::thread(title_animation_thread).detach();
  } catch (const std::system_error&) {
  }

  load_online_players();
  load_item_codes();
}

void title_animation_thread() { animate_title_bar(); }

// 150 steps of 2 pixels, 10 ms apart, widen the label by 300 pixels over about 1.5 seconds.
void animate_title_bar() {
  on_title_label([](ui::Label& title) { title.set_visible(true); });
  for (int step = 0; step < 150; ++step) {
    on_title_label([](ui::Label& title) { title.set_width(title.width() + 2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void on_console_close_clicked() {
  console::window().play_effect(-effect_seed, 2);
  ui::end_program(0);
}

void on_console_minimise_clicked() { console::window().minimise(); }
