// The item-code catalogue: loaded row by row while the console stays usable, searched by item name,
// and copied into the mail panel when a row is selected.
#include <string>
#include <string_view>

#include "access/prompt.h"
#include "app/state.h"
#include "app/texts.h"
#include "console/console.h"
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
  console::Window* console = ui::find<ui::WindowId::Console>();
  if (!console) return;
  db::Result rows =
      session ? session->query("SELECT * FROM gm.daima_biao WHERE kyong = 1") : db::Result();
  if (!rows.ok()) {
    // Said once, so that a failed read never looks like an empty catalogue.
    show_prompt(texts::kNotice, texts::kReadFailed);
    return;
  }
  // The console is on the screen while the catalogue loads, so that it can be used meanwhile.
  if (!console->visible()) console->show();
  ui::ListBox& list = (*console)[console::kCatalogue];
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
  auto& console = console::window();
  ui::ListBox& list = console[console::kCatalogue];
  const int row = list.current_row();
  console[console::kItemCodeBox].set_text(list.cell(row, 1));
  console[console::kQuantityBox].set_text("1");
}

void on_find_item_clicked() {
  auto& console = console::window();
  ui::ListBox& list = console[console::kCatalogue];
  // Nothing runs between two steps of the search, so the box reads the same text at every step.
  const std::string sought = console[console::kItemSearchBox].text();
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
  show_prompt(texts::kNotice, "未查找到此物品"_gbk);
}
