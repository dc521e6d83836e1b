// The item-code catalogue: loaded row by row while the console stays usable, searched by item name,
// and copied into the mail panel when a row is selected.
#include <string>
#include <string_view>

#include "app/failures.h"
#include "app/handlers.h"
#include "app/state.h"
#include "text/gbk.h"
#include "ui/runtime.h"

using namespace text::literals;

void load_item_codes() {
  // Pending events run inside the load, so a handler nested in it could reach here again.
  static bool loading = false;
  if (loading) return;
  loading = true;
  struct Done {
    ~Done() { loading = false; }
  } done;

  db::Session* session = database();
  ui::Window* console = ui::find(ui::WindowId::Console);
  if (!console) return;
  db::Result rows =
      session ? session->query("SELECT * FROM gm.daima_biao WHERE kyong = 1") : db::Result();
  if (!rows.ok()) {
    // Said once, so that a failed read never looks like an empty catalogue.
    show_prompt("提示："_gbk, text::utf8_to_gbk(app::kReadFailedText));
    return;
  }
  // The console is on the screen while the catalogue loads, so that it can be used meanwhile.
  if (!console->visible()) console->show();
  ui::Control& list = (*console)["超级列表框EX_代码"];
  for (std::size_t i = 1; i <= rows.row_count(); ++i) {
    std::string name, code;
    rows.read("daima_name", name);
    rows.read("daima", code);
    const int row = list.append_row(0, true);
    list.set_cell(row, 1, code);
    list.set_cell(row, 2, name);
    rows.next();
    ui::do_events();
    // A handler run just now may have closed the console or be ending the program.
    if (ui::ending() || ui::find(ui::WindowId::Console) != console) return;
  }
}

void on_item_code_selected() {
  ui::Window& console = *ui::find(ui::WindowId::Console);
  ui::Control& list = console["超级列表框EX_代码"];
  const int row = list.current_row();
  console["编辑框EX_代码"].set_text(list.cell(row, 1));
  console["编辑框EX_数量"].set_text("1");
}

void on_find_item_clicked() {
  ui::Window& console = *ui::find(ui::WindowId::Console);
  ui::Control& list = console["超级列表框EX_代码"];
  // Nothing runs between two steps of the search, so the box reads the same text at every step.
  const std::string sought = console["编辑框EX_代码查找"].text();
  int i = list.current_row();
  for (;;) {
    ++i;
    if (text::holds_from_whole_character(list.cell(i, 2), sought)) {
      list.select_row(i);
      list.scroll_to_top(i);
      list.focus();
      return;
    }
    if (i > list.row_count()) break;
  }
  show_prompt("提示："_gbk, "未查找到此物品"_gbk);
}
