// The console window: rights, the machine binding, the animated title, close and minimise.
#include <chrono>
#include <system_error>
#include <thread>

#include "app/handlers.h"
#include "app/settings.h"
#include "app/state.h"
#include "console/details.h"
#include "text/gbk.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

ui::Window& console_window() { return *ui::find(ui::WindowId::Console); }

// The title label lives on the GUI thread; the animation only hands it changes.
void on_title_label(void (*change)(ui::Control&)) {
  ui::post_to_gui([change] {
    if (ui::Window* console = ui::find(ui::WindowId::Console)) change((*console)["标签EX22"]);
  });
}

}  // namespace

void on_console_window_created() {
  ui::Window& console = console_window();
  details_panel::forget();  // the details panel starts empty

  ui::Control& players = console["超级列表框EX_角色列表"];
  players.add_column("角色名"_gbk, 120, 10);
  players.add_column("账号"_gbk, 100, 5);
  players.add_column("角色编号"_gbk, 60, 5);
  players.add_column("角色等级"_gbk, 60, 5);
  players.repaint();
  ui::Control& codes = console["超级列表框EX_代码"];
  codes.add_column("代码"_gbk, 80, 10);
  codes.add_column("物品名称"_gbk, 150, 10);
  codes.repaint();

  for (const char* locked : {"选择框EX_红字选择框", "编辑框EX_附加值", "编辑框EX_锻造等级",
                             "编辑框EX_强化等级", "编辑框EX_游戏金币", "编辑框EX_充值D币",
                             "按钮EX_充值D币", "按钮EX_清空D币"})
    console[locked].set_enabled(false);

  ui::Control& red_letter = console["组合框EX_红字选择"];
  for (const char* attribute : {"力量", "智力", "体力", "精神"})
    red_letter.add_item(text::utf8_to_gbk(attribute));

  console["按钮_关闭"].set_left(console.width() - 40);
  console["按钮_最小化"].set_left(console["按钮_关闭"].left() - console["按钮_最小化"].width());

  console["标签EX22"].set_text("VarnokGM管理员工具-当前管理员为"_gbk + AdminSession.name);
  console["标签EX_软件信息"].set_text("作者QQ:"_gbk + app::settings().author_contact);

  if (AdminSession.macyanz == "1") {
    if (MachineIdentity.mac != AdminSession.mac) {
      show_prompt("提示："_gbk, "mac地址验证失败，请在注册的电脑上进行使用！"_gbk);
      ui::end_program(0);
    }
    if (MachineIdentity.public_ip != AdminSession.ip) {
      show_prompt("提示："_gbk, "IP地址验证失败，请在注册的电脑上进行使用！"_gbk);
      ui::end_program(0);
    }
  }

  if (AdminSession.shuxing == "1") {
    console["编辑框EX_代码"].set_input_mode(ui::InputMode::Normal);
    for (const char* name : {"编辑框EX_锻造等级", "编辑框EX_强化等级", "选择框EX_红字选择框",
                             "编辑框EX_附加值"})
      console[name].set_enabled(true);
  }
  if (AdminSession.jinbi == "1") console["编辑框EX_游戏金币"].set_enabled(true);
  if (AdminSession.Ddian == "1")
    for (const char* name : {"编辑框EX_充值D币", "按钮EX_充值D币", "按钮EX_清空D币"})
      console[name].set_enabled(true);

  // Started once and never joined; a thread that cannot start leaves the title hidden.
  try {
    std::thread(title_animation_thread).detach();
  } catch (const std::system_error&) {
  }

  load_online_players();
  load_item_codes();
}

void title_animation_thread() { animate_title_bar(); }

void animate_title_bar() {
  on_title_label([](ui::Control& title) { title.set_visible(true); });
  for (int step = 0; step < 150; ++step) {
    on_title_label([](ui::Control& title) { title.set_width(title.width() + 2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void on_console_close_clicked() {
  console_window().play_effect(-effect_seed, 2);
  ui::end_program(0);
}

void on_console_minimise_clicked() { console_window().minimise(); }
