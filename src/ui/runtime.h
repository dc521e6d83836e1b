// The window runtime: windows built from layout tables, controls addressed by name, the skin and
// the show/hide effects, modal and non-modal loading, the message loop and the end of the program.
// Handlers use this header only; nothing outside src/ui touches Qt widgets directly.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "ui/controls.h"

class QWidget;

namespace ui {

// How a control is drawn, beyond its kind's default skin.
enum class Skin { Default, RoundGreen, RoundRed, SignIn, Bar, Rule, Borderless };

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

// An event handler as a layout binds it: the function, and its name for the failure log
// (current_handler()). UI_HANDLER(on_sign_in_clicked) makes one from a declared function, so a
// handler that does not exist is a compile error.
struct Handler {
  void (*run)() = nullptr;
  const char* name = nullptr;
  constexpr explicit operator bool() const { return name != nullptr; }
};
#define UI_HANDLER(function) (::ui::Handler{&(function), #function})

// One row of a layout table. Texts are written as UTF-8 in the source and held as GBK bytes.
struct ControlSpec {
  AnyControlName control;  // its name and kind
  int id;
  GroupName parent{};  // the group box it lies in; none: the window
  int left, top, width, height;
  const char* text = "";  // caption, label text, edit text, frame title
  unsigned flags = 0;
  std::uint32_t color = kDefaultColor;
  Skin skin = Skin::Default;
  const char* picture = nullptr;  // Qt resource path of a picture box's picture
  int max_length = 0;             // edit boxes: 0 is no limit
  int font_size = 0;              // points; 0 is the skin's size
  const char* font = nullptr;     // face name; nullptr is the skin's face
  Handler handler{};  // pressed / clicked (label: left button released) / row selected / toggled

  const char* name() const { return control.text; }
  Kind kind() const { return control.kind; }
};

struct WindowSpec {
  WindowId id;
  const char* name;
  int width, height;
  const char* caption;  // the window's own caption (task bar)
  bool esc_closes;      // Esc destroys it at once, without effect or handler
  Handler created_handler;
  std::span<const ControlSpec> controls;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual WindowId id() const = 0;
  // Any control by its name, whatever its kind (for code that walks a whole layout); an unknown
  // name aborts. Handlers reach their controls through their window's typed names (WindowOf).
  virtual Control& control(std::string_view name) = 0;
  // The control of that name and kind; an unknown name or another kind aborts.
  virtual Control& control(std::string_view name, Kind kind) = 0;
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

// A window as the window it is: window[name] takes only its own controls' names and gives the
// control as its kind's class. A name of another window does not compile, nor does any name on a
// plain Window, which could be any of them. Every window the runtime makes is the WindowOf of its
// id.
template <WindowId Id>
class WindowOf : public virtual Window {
 public:
  // The control of that name; one of another kind than the layout's aborts.
  template <class C>
  C& operator[](ControlName<Id, C> name) {
    return static_cast<C&>(control(name.text, C::kKind));
  }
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

// Loads a window: builds it, runs its creation handler, then shows it unless the handler has
// already brought it into view (an effect) or hidden it. Returns nullptr when the program ended
// inside the creation handler.
Window* load(WindowId id);
// The same, as the window it is.
template <WindowId Id>
WindowOf<Id>* load() {
  return dynamic_cast<WindowOf<Id>*>(load(Id));
}
// Modal: the other windows are disabled until this one is destroyed; then they get back the
// enabled state they had, and the call returns.
void load_modal(WindowId id, Window* owner = nullptr);
Window* find(WindowId id);  // the existing window, or nullptr
// The existing window; none is a programming error and aborts (a window's handlers run only while
// it exists).
Window& existing(WindowId id);
// The same two, as the window it is.
template <WindowId Id>
WindowOf<Id>* find() {
  return dynamic_cast<WindowOf<Id>*>(find(Id));
}
template <WindowId Id>
WindowOf<Id>& existing() {
  return dynamic_cast<WindowOf<Id>&>(existing(Id));
}
int window_count();       // windows that exist, hidden ones included
void do_events();         // runs the pending events once
void run_message_loop();  // until no window exists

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
