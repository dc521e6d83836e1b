// The window runtime: windows built from layout tables, controls addressed by name, the skin and
// the show/hide effects, modal and non-modal loading, the message loop and the end of the program.
// Handlers use this header only; nothing outside src/ui touches Qt widgets directly.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class QWidget;

namespace ui {

enum class WindowId { Login = 1, Prompt = 2, Register = 3, Console = 4 };

enum class Kind { Frame, Label, Button, Edit, CheckBox, Combo, GroupBox, Picture, List, Timer };

// How a control is drawn, beyond its kind's default skin.
enum class Skin { Default, RoundGreen, RoundRed, SignIn, Bar, Rule, Borderless };

enum class InputMode { Normal, ReadOnly, Password };

// Layout flags.
enum : unsigned {
  kHidden = 1u << 0,
  kDisabled = 1u << 1,
  kReadOnly = 1u << 2,
  kPassword = 1u << 3,
  kMultiLine = 1u << 4,
  kBold = 1u << 5,
  kUnderline = 1u << 6,
  kSmall = 1u << 7,  // a smaller text than the other labels
  // Stacking: among the controls of one parent, a control listed earlier lies over one listed
  // later (the tables list front-most first). kFront puts a control over all its siblings.
  kFront = 1u << 8,
};

constexpr std::uint32_t kDefaultColor = 0xFFFFFFFFu;  // otherwise 0xRRGGBB

// One row of a layout table. Texts are written as UTF-8 in the source and held as GBK bytes.
struct ControlSpec {
  const char* name;
  int id;
  Kind kind;
  const char* parent;  // a group box's name, or nullptr for the window
  int left, top, width, height;
  const char* text = "";  // caption, label text, edit text, frame title
  unsigned flags = 0;
  std::uint32_t color = kDefaultColor;
  Skin skin = Skin::Default;
  const char* picture = nullptr;  // Qt resource path of a picture box's picture
  int max_length = 0;             // edit boxes: 0 is no limit
  int font_size = 0;              // points; 0 is the skin's size
  const char* font = nullptr;     // face name; nullptr is the skin's face
  const char* handler = nullptr;  // pressed / clicked (label: left button released) / row
                                  // selected / toggled
};

struct WindowSpec {
  WindowId id;
  const char* name;
  int width, height;
  const char* caption;  // the window's own caption (task bar)
  bool esc_closes;      // Esc destroys it at once, without effect or handler
  const char* created_handler;
  std::span<const ControlSpec> controls;
};

// A control of a loaded window. Texts are GBK bytes; the control keeps exactly the bytes it was
// given and decodes them only to show them.
class Control {
 public:
  virtual ~Control() = default;
  virtual const char* name() const = 0;
  virtual Kind kind() const = 0;

  virtual std::string text() const = 0;
  virtual void set_text(const std::string& gbk) = 0;
  // Skinned frame: the title it draws.
  virtual std::string title() const = 0;
  virtual void set_title(const std::string& gbk) = 0;

  virtual bool visible() const = 0;  // its own visibility flag, whatever the window's
  virtual void set_visible(bool on) = 0;
  virtual bool enabled() const = 0;
  virtual void set_enabled(bool on) = 0;
  virtual InputMode input_mode() const = 0;
  virtual void set_input_mode(InputMode mode) = 0;
  virtual int left() const = 0;
  virtual int top() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void set_left(int left) = 0;
  virtual void set_width(int width) = 0;

  // Picture box: a PNG, JPEG or animated GIF from the resources ("" removes it).
  virtual void set_picture(const char* resource) = 0;
  virtual std::string picture() const = 0;

  // Check box.
  virtual bool checked() const = 0;
  virtual void set_checked(bool on) = 0;

  // Combo box: items numbered from 1; 0 when none is current.
  virtual void add_item(const std::string& gbk) = 0;
  virtual int current_item() const = 0;
  virtual void set_current_item(int item) = 0;
  virtual int item_count() const = 0;

  // Multi-column list: rows and columns from 1; row 0 stands for the column titles; the current
  // row is 0 when nothing is selected.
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

  virtual QWidget* widget() const = 0;  // for tests and the runtime only
};

class Window {
 public:
  virtual ~Window() = default;
  virtual WindowId id() const = 0;
  // The control of that name; an unknown name is a programming error and aborts.
  virtual Control& operator[](std::string_view name) = 0;
  virtual bool has_control(std::string_view name) const = 0;

  virtual std::string caption() const = 0;
  virtual void set_caption(const std::string& gbk) = 0;
  virtual void hide() = 0;
  virtual void show() = 0;
  virtual bool visible() const = 0;
  virtual void minimise() = 0;
  virtual bool minimised() const = 0;
  virtual int left() const = 0;  // screen place of the outer top-left corner
  virtual int top() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void move(int left, int top) = 0;
  virtual void set_on_top(bool on) = 0;
  virtual bool on_top() const = 0;
  virtual bool enabled() const = 0;
  // Plays built-in animation |number| (-1 to -7; the sign is ignored) in |mode| 1 (appear) or
  // 2 (disappear); returns when it has finished. The window is visible after mode 1 and hidden
  // after mode 2.
  virtual void play_effect(int number, int mode) = 0;
  // Destroys the window: it stops counting at once, its widget goes on the next event turn.
  virtual void destroy() = 0;
  virtual QWidget* widget() const = 0;
};

// ---- the run time
// The program's command line, handed to Qt by start() (its -platform, -style and other options).
void set_arguments(int argc, char** argv);
void start();  // makes the application, fonts, skin and resources ready (once)
// Registers the layout of spec.id, replacing the one registered before. The spec is copied; the
// controls it points to must outlive every load of that window.
void register_layout(const WindowSpec& spec);
// The layout now registered for id (nullptr: none); tests keep it to put it back.
const WindowSpec* registered_layout(WindowId id);
void register_builtin_layouts();  // the four windows of the console
void register_handler(std::string_view name, void (*handler)());

// Loads a window: builds it, runs its creation handler, then shows it unless the handler has
// already brought it into view (an effect) or hidden it. Returns nullptr when the program ended
// inside the creation handler.
Window* load(WindowId id);
// Modal: the other windows are disabled until this one is destroyed; then they get back the
// enabled state they had, and the call returns.
void load_modal(WindowId id, Window* owner = nullptr);
Window* find(WindowId id);  // the existing window, or nullptr
int window_count();         // windows that exist, hidden ones included
void do_events();           // runs the pending events once
void run_message_loop();    // until no window exists

// Ending. The exit steps destroy the windows that still exist and run the exit hook once.
void set_exit_hook(void (*hook)());
void run_exit_steps();
[[noreturn]] void end_program(int code);

// A worker thread hands every change of a control to the GUI thread through this.
void post_to_gui(std::function<void()> work);
bool ending();  // true once the program has begun to end
// The name of the innermost handler now running on the GUI thread ("" outside handlers).
const char* current_handler();

// Effects last this long (ms); tests shorten them.
void set_effect_duration(int ms);
int effect_duration();

// Test seams: called after a window has been loaded (its creation handler has run), and at the
// start of every effect.
void set_load_observer(std::function<void(Window&)> observer);
void set_effect_start_observer(std::function<void(WindowId, int number, int mode)> observer);
// Test seam: called at every step of an effect with the share of the window then shown (0 to 1).
void set_effect_observer(std::function<void(Window&, double shown)> observer);

}  // namespace ui
