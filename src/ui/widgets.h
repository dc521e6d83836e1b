// Private to src/ui: the widgets behind the runtime's controls and windows, the skin's painting and
// the effects. Nothing outside src/ui (and the runtime's own tests) includes this.
#pragma once
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/runtime.h"

class QEventLoop;
class QPainter;
class QStyle;

namespace ui::detail {

// ---- texts (text_bridge.cpp)
QString shown(const std::string& gbk);        // decodes for display; "\r\n" stays as it is
QString shown_lines(const std::string& gbk);  // decodes and turns "\r\n" into a line break
std::string gbk_of(const QString& text);      // what the user typed, back to GBK bytes
bool gbk_holds(const QString& text);          // whether GBK has a code for every character
// The text without the characters GBK has no code for; *pos, a place in the text, moves back by
// the characters dropped before it.
QString keep_gbk(const QString& text, int* pos = nullptr);
std::string gbk_literal(const char* utf8);  // a layout text

[[noreturn]] void fatal(const std::string& message);
void raise_handler(const Handler& handler);  // runs a control's handler (none: nothing)

// ---- the skin (skin.cpp)
namespace colors {
inline constexpr unsigned kBorder = 0xb9c4d0;
inline constexpr unsigned kAccent = 0x0088ff;
inline constexpr unsigned kBackground = 0xffffff;
inline constexpr unsigned kText = 0x1f2933;
}  // namespace colors
void install_skin();  // style, palette, fonts
QFont control_font(const ControlSpec& spec);
void paint_window_frame(QPainter& p, const QRect& r, const QString& title);
void paint_button(QPainter& p, const QRect& r, Skin skin, const QString& caption, bool hover,
                  bool down, bool enabled, bool focus);
void paint_group_box(QPainter& p, const QRect& r, Skin skin, const QString& caption);

// ---- windows
class WindowImpl;

class WindowWidget final : public QWidget {
 public:
  explicit WindowWidget(WindowImpl& owner);
  WindowImpl* owner() const { return owner_; }
  void forget_owner() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  WindowImpl* owner_;
  bool dragging_ = false;
  QPoint drag_offset_;
};

class WindowImpl : public virtual Window {
 public:
  explicit WindowImpl(const WindowSpec& spec);
  ~WindowImpl() override;

  WindowId id() const override { return spec_.id; }
  Control& control(std::string_view name) override;
  Control& control(std::string_view name, Kind kind) override;
  bool has_control(std::string_view name) const override;
  std::string caption() const override { return caption_; }
  void set_caption(const std::string& gbk) override;
  void hide() override;
  void show() override;
  bool visible() const override;
  void minimise() override;
  bool minimised() const override;
  int left() const override;
  int top() const override;
  int width() const override;
  int height() const override;
  void move(int left, int top) override;
  void set_on_top(bool on) override;
  bool on_top() const override { return on_top_; }
  bool enabled() const override;
  void play_effect(int number, int mode) override;
  void destroy() override;
  QWidget* widget() const override { return root_; }

  const WindowSpec& spec() const { return spec_; }
  bool exists() const { return exists_; }
  bool in_effect() const { return in_effect_; }
  void set_in_effect(bool on) { in_effect_ = on; }
  // Whether a handler has already shown, hidden or animated the window.
  bool visibility_decided() const { return visibility_decided_; }
  void decide_visibility() { visibility_decided_ = true; }
  const std::string& frame_title() const { return frame_title_; }
  void set_frame_title(const std::string& gbk);
  void announce_title();
  void add_destroy_loop(QEventLoop* loop) { destroy_loops_.push_back(loop); }
  void remove_destroy_loop(QEventLoop* loop);

 private:
  void build();

  WindowSpec spec_;
  QPointer<WindowWidget> root_;
  std::vector<std::unique_ptr<Control>> controls_;  // in the layout's order
  std::map<std::string, Control*, std::less<>> by_name_;
  std::string caption_;
  std::string frame_title_;
  bool exists_ = true;
  bool on_top_ = false;
  bool in_effect_ = false;
  bool visibility_decided_ = false;
  std::vector<QEventLoop*> destroy_loops_;
};

// The window made for layout |Id|: a WindowOf<Id>, so its handlers reach its controls by its own
// names.
template <WindowId Id>
class WindowOfImpl final : public WindowImpl, public WindowOf<Id> {
 public:
  using WindowImpl::WindowImpl;
};
std::unique_ptr<WindowImpl> make_window(const WindowSpec& spec);

// ---- controls (controls.cpp; the edit boxes and the list in edit_boxes.cpp and list_box.cpp)
std::unique_ptr<Control> make_control(WindowImpl& window, const ControlSpec& spec, QWidget* parent);
void place_control(Control& control, QWidget* parent);  // reparents and applies its geometry
QWidget* control_widget(const Control& control);        // none for the frame and the timers

// ---- effects (effects.cpp)
struct EffectFrame {
  QRegion mask;   // the part of the window shown
  QPoint offset;  // where the window stands, relative to its place
};
// The frame of effect |number| (1..7) at |visible| (0 = nothing shown, 1 = all of it) for a window
// of |size|.
EffectFrame effect_frame(int number, double visible, QSize size);
void run_effect(WindowImpl& window, int number, int mode);

}  // namespace ui::detail
