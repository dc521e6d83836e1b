// The controls of a loaded window, one class per kind with only the operations that kind has, and
// the typed names by which layouts and handlers reach them: a list operation on a label does not
// compile, nor does one window's name on another window. Texts are GBK bytes; a control keeps
// exactly the bytes it was given and decodes them only to show them.
#pragma once
#include <string>

class QWidget;

namespace ui {

// The program's windows.
enum class WindowId { Login = 1, Prompt = 2, Register = 3, Console = 4 };

enum class Kind { Frame, Label, Button, Edit, CheckBox, Combo, GroupBox, Picture, List, Timer };
const char* kind_name(Kind kind);

enum class InputMode { Normal, ReadOnly, Password };

// What every control has, whatever its kind.
class Control {
 public:
  virtual ~Control() = default;
  virtual const char* name() const = 0;
  virtual Kind kind() const = 0;

  virtual bool visible() const = 0;  // its own visibility flag, whatever the window's
  virtual void set_visible(bool on) = 0;
  virtual bool enabled() const = 0;
  virtual void set_enabled(bool on) = 0;
  // Its place in its parent; read from any thread (the title animation reads a width before it
  // posts the change).
  virtual int left() const = 0;
  virtual int top() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void set_left(int left) = 0;
  virtual void set_width(int width) = 0;

  virtual QWidget* widget() const = 0;  // for tests and the runtime only
};

// A control that shows a text of its own: a label's text, a button's or a check box's caption, a
// group box's caption, an edit box's contents.
class TextControl : public Control {
 public:
  virtual std::string text() const = 0;
  virtual void set_text(const std::string& gbk) = 0;
};

// The skinned frame of a window: the title it draws.
class Frame : public Control {
 public:
  static constexpr Kind kKind = Kind::Frame;
  virtual std::string title() const = 0;
  virtual void set_title(const std::string& gbk) = 0;
};

// The kinds whose only operations are their text's: a label (with a handler, a left click on it
// raises the handler), a button, a group box (its caption).
template <Kind K>
class TextOnly : public TextControl {
 public:
  static constexpr Kind kKind = K;
};
using Label = TextOnly<Kind::Label>;
using Button = TextOnly<Kind::Button>;
using GroupBox = TextOnly<Kind::GroupBox>;

// Single- or multi-line; takes in only characters GBK can hold.
class EditBox : public TextControl {
 public:
  static constexpr Kind kKind = Kind::Edit;
  virtual InputMode input_mode() const = 0;
  virtual void set_input_mode(InputMode mode) = 0;
};

// Only the user's toggling raises its handler.
class CheckBox : public TextControl {
 public:
  static constexpr Kind kKind = Kind::CheckBox;
  virtual bool checked() const = 0;
  virtual void set_checked(bool on) = 0;
};

// Items numbered from 1; 0 when none is current.
class ComboBox : public Control {
 public:
  static constexpr Kind kKind = Kind::Combo;
  virtual void add_item(const std::string& gbk) = 0;
  virtual int current_item() const = 0;
  virtual void set_current_item(int item) = 0;
  virtual int item_count() const = 0;
  virtual std::string text() const = 0;  // the current item's text
};

// A multi-column list: rows and columns from 1; row 0 stands for the column titles; the current
// row is 0 when nothing is selected. A row selection by a click, a key or select_row raises the
// handler; rows the program adds or removes do not.
class ListBox : public Control {
 public:
  static constexpr Kind kKind = Kind::List;
  virtual void add_column(const std::string& title_gbk, int width, int title_inset) = 0;
  virtual int column_count() const = 0;
  virtual int column_width(int column) const = 0;
  virtual int column_inset(int column) const = 0;
  // Appends a row carrying a number; repaints at once or only marks the list for a later repaint.
  virtual int append_row(long long number, bool repaint_now) = 0;
  virtual long long row_number(int row) const = 0;
  virtual void set_cell(int row, int column, const std::string& gbk) = 0;
  virtual std::string cell(int row, int column) const = 0;  // a row after the last gives ""
  virtual int row_count() const = 0;
  virtual void delete_all_rows() = 0;
  virtual int current_row() const = 0;
  virtual void select_row(int row) = 0;  // reports a row selection like a click
  virtual void scroll_to_top(int row) = 0;
  virtual int top_visible_row() const = 0;
  virtual void repaint() = 0;
  virtual bool repaint_pending() const = 0;
  virtual void focus() = 0;
  virtual bool has_focus() const = 0;
};

// A PNG, JPEG or animated GIF from the resources.
class PictureBox : public Control {
 public:
  static constexpr Kind kKind = Kind::Picture;
  virtual void set_picture(const char* resource) = 0;  // "" removes it
  virtual std::string picture() const = 0;
};

// Laid out, never drawn: no handler of the program runs on it.
class Timer : public Control {
 public:
  static constexpr Kind kKind = Kind::Timer;
};

// The name of a control of kind C on window W, as the layout and the owner spell it. Only that
// window gives the control by it (login::window()[login::kAccountBox] is a ui::EditBox&): the same
// spelling on another window names another control, so there it does not compile.
template <WindowId W, class C>
struct ControlName {
  const char* text = nullptr;
};

// A control's name with its kind, as a layout row holds it; made from any typed name.
struct AnyControlName {
  template <WindowId W, class C>
  constexpr AnyControlName(ControlName<W, C> name) : text(name.text), kind(C::kKind) {}
  const char* text;
  Kind kind;
};

// The group box a layout row lies in, made from a group box's name; none: the window itself.
struct GroupName {
  constexpr GroupName() = default;
  template <WindowId W>
  constexpr GroupName(ControlName<W, GroupBox> name) : text(name.text) {}
  const char* text = nullptr;
};

}  // namespace ui
