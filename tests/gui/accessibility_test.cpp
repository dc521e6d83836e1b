// What a screen reader is told: every control's text of the four windows, read through Qt's
// accessibility interface as an assistive technology reads it, equals what the window shows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QWidget>

#include "access/prompt.h"
#include "access/register.h"
#include "app/state.h"
#include "app_fixture.h"
#include "console/console.h"
#include "test_db.h"

using namespace apptest;

namespace {

// Returns a placeholder instead of null when a widget has no accessible interface, so the
// comparison fails with a readable value rather than crashing.
QString told(QWidget* widget, QAccessible::Text what) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  return iface ? iface->text(what) : QStringLiteral("<no interface>");
}

// The text each kind of control shows, as the reader should be told it.
QString shown_text(const std::string& gbk) {
  // Controls hold GBK text, so it is converted to UTF-8 before comparing. Line breaks are then
  // folded, so the prompt's "两行\r\n第二行" is expected as "两行\n第二行".
  QString text = QString::fromStdString(utf8(gbk));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

// Walks the window's registered layout rather than its widgets, so every control the layout names
// is checked. ASSERT failures here return from this function only.
void expect_window_told(ui::Window& window) {
  const ui::WindowSpec* spec = ui::registered_layout(window.id());
  ASSERT_NE(spec, nullptr);
  for (const ui::ControlSpec& c : spec->controls) {
    // Names the window and control in any failure message.
    SCOPED_TRACE(std::string(spec->name) + "/" + c.name());
    switch (c.kind()) {
      case ui::Kind::Label:
      case ui::Kind::Button:
      case ui::Kind::GroupBox: {
        auto& control = static_cast<ui::TextControl&>(window.control(c.name()));
        EXPECT_EQ(told(control.widget(), QAccessible::Name), shown_text(control.text()));
        break;
      }
      case ui::Kind::Edit: {
        ui::EditBox& control = static_cast<ui::EditBox&>(window.control(c.name(), ui::Kind::Edit));
        // Password boxes are skipped, so their text is never compared with what the reader is
        // told.
        if (control.input_mode() != ui::InputMode::Password) {
          EXPECT_EQ(told(control.widget(), QAccessible::Value), shown_text(control.text()));
        }
        break;
      }
      case ui::Kind::Frame: {
        const std::string title =
            static_cast<ui::Frame&>(window.control(c.name(), ui::Kind::Frame)).title();
        // A frame's title is told as the window's own name, and an empty title falls back to the
        // window caption.
        EXPECT_EQ(told(window.widget(), QAccessible::Name),
                  shown_text(title.empty() ? window.caption() : title));
        break;
      }
      case ui::Kind::List: {
        ui::ListBox& control = static_cast<ui::ListBox&>(window.control(c.name(), ui::Kind::List));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control.widget());
        ASSERT_NE(iface, nullptr);
        QAccessibleTableInterface* table = iface->tableInterface();
        ASSERT_NE(table, nullptr);
        // Row counts must match before the cell loop, so every cellAt index below stays in range.
        ASSERT_EQ(table->rowCount(), control.row_count());
        for (int r = 1; r <= control.row_count(); ++r)
          for (int col = 1; col <= control.column_count(); ++col) {
            // The list control counts from 1 and the accessible table from 0, so control cell
            // (1,2) is cellAt(0,1).
            QAccessibleInterface* cell = table->cellAt(r - 1, col - 1);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Name), shown_text(control.cell(r, col)))
                << r << "," << col;
          }
        break;
      }
      default:
        break;
    }
  }
}

class AccessibilityTest : public DatabaseAppTest {};

TEST_F(AccessibilityTest, EveryWindowTellsWhatItShows) {
  PromptCatcher prompts;
  expect_window_told(*login);

  // Only the prompt window is checked, while it is loaded. It is destroyed right after the check.
  ui::set_load_observer([](ui::Window& window) {
    if (window.id() != ui::WindowId::Prompt) return;
    expect_window_told(window);
    window.destroy();
  });
  show_prompt(gbk("提示："), gbk("两行\r\n第二行"));

  ui::set_load_observer([](ui::Window& window) {
    if (window.id() == ui::WindowId::Register) {
      // The account box gets text first, so the Edit check compares a non-empty value.
      dynamic_cast<reg::Window&>(window)[reg::kAccountBox].set_text(gbk("新管理员"));
      expect_window_told(window);
      window.destroy();
    }
  });
  ui::load_modal(ui::WindowId::Register);
  // Cleared so the console loaded below is not caught by the register observer.
  ui::set_load_observer(nullptr);

  // The console with a player online, a catalogue item and a character's details shown.
  testdb::exec("INSERT INTO d_taiwan.accounts (UID, accountname, qq) VALUES (1, ?, '12345')",
               {gbk("玩家一")});
  // Status 1 makes account 1 a player the console can list, so row 1 can be selected below.
  testdb::exec("INSERT INTO taiwan_login.login_account_3 (m_id, login_status) VALUES (1, 1)");
  testdb::exec(
      "INSERT INTO taiwan_cain.charac_info (charac_no, m_id, charac_name, lev, job, grow_type) "
      "VALUES (10, 1, ?, 50, 0, 17)",
      {"剑魂"});
  // kyong 1 is the value the catalogue loads, so the list has a row to compare.
  testdb::exec("INSERT INTO gm.daima_biao (daima, daima_name, kyong) VALUES (27098, ?, 1)",
               {gbk("炽天使之剑")});
  login->hide();
  // All rights set to "1" before the console opens.
  set_shared_state(signed_in({.shuxing = "1", .jinbi = "1", .Ddian = "1"}));
  ASSERT_NE(db_connection, nullptr);
  PromptCatcher console_prompts;
  console::Window* console = ui::load<ui::WindowId::Console>();
  ASSERT_NE(console, nullptr);
  (*console)[console::kPlayerList].select_row(1);
  ASSERT_EQ(utf8((*console)[console::kJob].text()), "鬼剑士(剑圣)");
  expect_window_told(*console);
  // Loading and checking the console must raise no prompt.
  EXPECT_TRUE(console_prompts.seen().empty());
}

}  // namespace
