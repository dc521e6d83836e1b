// The run time: the application, the registered layouts and handlers, the windows that exist,
// loading (plain and modal), the message loop and the end of the program.
#include "ui/runtime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "ui/widgets.h"

// Q_INIT_RESOURCE must be used outside any namespace; gm_ui is a static library, so its resources
// are not registered by themselves.
static void init_assets() { Q_INIT_RESOURCE(assets); }

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few blocks of its cache for the life of the process, and the desktop session
// bus library (loaded by Qt's X11 platform) keeps its connection buffers; both are beyond Qt's
// reach and not ours to free. Every binary that draws text links this file.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

namespace ui {

namespace {

struct Runtime {
  std::map<WindowId, WindowSpec> layouts;
  std::vector<detail::WindowImpl*> existing;  // in the order of creation
  // Every window made in this run. A destroyed window's object stays, so that a handler still
  // holding its pointer finds a window that no longer exists rather than freed memory.
  std::vector<std::unique_ptr<detail::WindowImpl>> made;
  std::vector<QEventLoop*> message_loops;
  void (*exit_hook)() = nullptr;
  bool exit_hook_ran = false;
  std::function<void(Window&)> load_observer;
  std::vector<const char*> running;  // the handlers now running, innermost last
};

Runtime& rt() {
  static Runtime r;
  return r;
}

std::atomic<bool> g_ending{false};
// The command line, for Qt's own options (-platform, -style, ...); QApplication keeps references.
int g_argc = 0;
char** g_argv = nullptr;
std::atomic<int> g_effect_ms{300};

// ---- opening the display
// Qt says that it cannot open the display in a few warnings and then a fatal message, which aborts
// the process (a core dump, and the advice to reinstall the program). While QApplication opens
// it, the messages are held back: a fatal one ends the program with one line and status 1, and
// the others are passed on as they came once the display is open.

struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;  // null where the context had none
  int line;
  QString text;
};
std::vector<HeldMessage> g_held_messages;
// Made before QApplication takes its options out of the command line.
std::string g_display_failure;

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// What the program was asked to open, for the one line that says it could not.
std::string display_failure_line() {
  std::string program = "gmtool";
  if (g_argc > 0 && g_argv != nullptr && g_argv[0] != nullptr && *g_argv[0] != '\0') {
    program = g_argv[0];
    program.erase(0, program.rfind('/') + 1);
  }
  std::string asked;
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    if (!is_set(name)) continue;
    asked += asked.empty() ? "" : ", ";
    asked += std::string(name) + "=" + std::getenv(name);
  }
  for (int i = 1; i + 1 < g_argc; ++i) {
    const std::string arg = g_argv[i];
    if (arg != "-platform" && arg != "--platform") continue;
    asked += asked.empty() ? "" : ", ";
    asked += "-platform " + std::string(g_argv[i + 1]);
  }
  if (asked.empty())
    return program +
           ": needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n";
  return program + ": needs a graphical display, and could not open one (" + asked + ")\n";
}

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fwrite(g_display_failure.data(), 1, g_display_failure.size(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  g_held_messages.push_back(
      {type, context.file, context.function, context.category, context.line, text});
}

// Through Qt's own logging again, so they reach the handler that was there before.
void pass_on_held_messages() {
  auto or_null = [](const QByteArray& bytes) {
    return bytes.isNull() ? nullptr : bytes.constData();
  };
  for (const HeldMessage& m : g_held_messages) {
    QMessageLogger logger(or_null(m.file), m.line, or_null(m.function), or_null(m.category));
    const QByteArray text = m.text.toUtf8();
    switch (m.type) {
      case QtDebugMsg:
        logger.debug("%s", text.constData());
        break;
      case QtInfoMsg:
        logger.info("%s", text.constData());
        break;
      case QtWarningMsg:
        logger.warning("%s", text.constData());
        break;
      default:
        logger.critical("%s", text.constData());
        break;
    }
  }
  g_held_messages.clear();
}

const char* id_name(WindowId id) {
  switch (id) {
    case WindowId::Login:
      return "Login";
    case WindowId::Prompt:
      return "Prompt";
    case WindowId::Register:
      return "Register";
    case WindowId::Console:
      return "Console";
  }
  return "?";
}

// Drops input to a window while its effect plays, and closes an Esc-closable window at once.
class InputFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        break;
      default:
        return false;
    }
    if (!o->isWidgetType()) return false;
    auto* top = dynamic_cast<detail::WindowWidget*>(static_cast<QWidget*>(o)->window());
    if (!top || !top->owner()) return false;
    detail::WindowImpl& window = *top->owner();
    if (!window.exists()) return true;
    if (window.in_effect()) return true;
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
        window.spec().esc_closes) {
      window.destroy();  // no effect, no handler of the program
      return true;
    }
    return false;
  }
};

void quit_message_loops_if_empty() {
  if (!rt().existing.empty()) return;
  for (QEventLoop* loop : rt().message_loops) loop->quit();
}

// Runs a handler, keeping its name for the log while it runs (handlers nest under do_events).
void run_handler(const Handler& handler) {
  if (!handler.run)
    detail::fatal(std::string("no handler registered under the name ") + handler.name);
  rt().running.push_back(handler.name);
  struct Pop {
    ~Pop() { rt().running.pop_back(); }
  } pop;
  handler.run();
}

detail::WindowImpl* create(WindowId id, const std::function<void(detail::WindowImpl&)>& before) {
  if (ending()) return nullptr;
  const WindowSpec* spec = registered_layout(id);
  if (!spec) detail::fatal(std::string("no layout is registered for window ") + id_name(id));
  const Handler created = spec->created_handler;
  if (created && !created.run)
    detail::fatal(std::string("window ") + spec->name + ": no handler registered under the name " +
                  created.name);
  rt().made.push_back(detail::make_window(*spec));
  detail::WindowImpl* window = rt().made.back().get();
  rt().existing.push_back(window);
  if (before) before(*window);
  if (created) run_handler(created);
  if (ending() || !window->exists()) return nullptr;
  // Shown here unless the handler has shown it (an effect), hidden or minimised it.
  if (!window->visibility_decided()) window->show();
  if (rt().load_observer) rt().load_observer(*window);
  return window->exists() ? window : nullptr;
}

}  // namespace

// ---- helpers of src/ui

namespace detail {

void fatal(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "gmtool: fatal: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

void raise_handler(const Handler& handler) {
  if (!handler || ending()) return;
  run_handler(handler);
}

// ---- the window widget

WindowWidget::WindowWidget(WindowImpl& owner) : owner_(&owner) {}

void WindowWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint_window_frame(p, rect(), owner_ ? shown(owner_->frame_title()) : QString());
}

void WindowWidget::mousePressEvent(QMouseEvent* e) {
  // A press on the background or the title moves the window, as there is no system title bar.
  if (e->button() == Qt::LeftButton) {
    dragging_ = true;
    drag_offset_ = e->globalPosition().toPoint() - pos();
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_ && (e->buttons() & Qt::LeftButton)) {
    move(e->globalPosition().toPoint() - drag_offset_);
    e->accept();
    return;
  }
  QWidget::mouseMoveEvent(e);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* e) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(e);
}

void WindowWidget::closeEvent(QCloseEvent* e) {
  // The system's close command does what Esc does; a window that Esc leaves open ignores it too.
  e->ignore();
  if (owner_ && owner_->exists() && owner_->spec().esc_closes) owner_->destroy();
}

// ---- the window

std::unique_ptr<WindowImpl> make_window(const WindowSpec& spec) {
  switch (spec.id) {
    case WindowId::Login:
      return std::make_unique<WindowOfImpl<WindowId::Login>>(spec);
    case WindowId::Prompt:
      return std::make_unique<WindowOfImpl<WindowId::Prompt>>(spec);
    case WindowId::Register:
      return std::make_unique<WindowOfImpl<WindowId::Register>>(spec);
    case WindowId::Console:
      return std::make_unique<WindowOfImpl<WindowId::Console>>(spec);
  }
  fatal(std::string("window ") + spec.name + " has no known id");
}

WindowImpl::WindowImpl(const WindowSpec& spec) : spec_(spec), caption_(gbk_literal(spec.caption)) {
  build();
}

WindowImpl::~WindowImpl() = default;

void WindowImpl::build() {
  auto* root = new WindowWidget(*this);
  root_ = root;
  root->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
  root->setFixedSize(spec_.width, spec_.height);
  root->setWindowTitle(shown(caption_));
  root->setAttribute(Qt::WA_DeleteOnClose, false);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    root->move(area.x() + (area.width() - spec_.width) / 2,
               area.y() + (area.height() - spec_.height) / 2);
  }

  // All widgets first: a group box may be listed after the controls it holds.
  for (const ControlSpec& c : spec_.controls) {
    if (by_name_.count(std::string_view(c.name())))
      fatal(std::string("window ") + spec_.name + ": two controls named " + c.name());
    if (c.kind() == Kind::Frame) frame_title_ = gbk_literal(c.text);
    controls_.push_back(make_control(*this, c, root));
    by_name_.emplace(c.name(), controls_.back().get());
  }
  for (auto& control : controls_) {
    const ControlSpec& c = spec_.controls[&control - controls_.data()];
    QWidget* parent = root;
    if (c.parent.text && *c.parent.text) {
      auto it = by_name_.find(std::string_view(c.parent.text));
      if (it == by_name_.end() || it->second->kind() != Kind::GroupBox)
        fatal(std::string("window ") + spec_.name + ": control " + c.name() +
              " is placed in a missing group box " + c.parent.text);
      parent = control_widget(*it->second);
    }
    place_control(*control, parent);
  }
  announce_title();
  // Controls listed earlier lie over those listed later; kFront lifts a control over them all.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if (QWidget* w = control_widget(**it)) w->raise();
  for (auto& control : controls_)
    if (QWidget* w = control_widget(*control);
        w && (spec_.controls[&control - controls_.data()].flags & kFront))
      w->raise();
}

Control& WindowImpl::control(std::string_view name) {
  auto it = by_name_.find(name);
  if (it == by_name_.end())
    fatal(std::string("window ") + spec_.name + " has no control named " + std::string(name));
  return *it->second;
}

Control& WindowImpl::control(std::string_view name, Kind kind) {
  Control& found = control(name);
  if (found.kind() != kind)
    fatal(std::string("window ") + spec_.name + ": control " + std::string(name) + " is a " +
          kind_name(found.kind()) + ", not a " + kind_name(kind));
  return found;
}

bool WindowImpl::has_control(std::string_view name) const { return by_name_.count(name) != 0; }

void WindowImpl::set_caption(const std::string& gbk) {
  caption_ = gbk;
  if (root_) root_->setWindowTitle(shown(gbk));
  announce_title();
}

void WindowImpl::set_frame_title(const std::string& gbk) {
  frame_title_ = gbk;
  announce_title();
  if (root_) root_->update();
}

// The title the skin paints is the one a person sees; a screen reader is given the same one (the
// caption when the skin paints none).
void WindowImpl::announce_title() {
  if (root_) root_->setAccessibleName(shown(frame_title_.empty() ? caption_ : frame_title_));
}

void WindowImpl::hide() {
  decide_visibility();
  if (root_) root_->hide();
}

void WindowImpl::show() {
  decide_visibility();
  if (!root_ || !exists_) return;
  root_->show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) root_->raise();
  root_->activateWindow();
}

bool WindowImpl::visible() const { return root_ && root_->isVisible(); }

void WindowImpl::minimise() {
  decide_visibility();
  if (root_) root_->showMinimized();
}

bool WindowImpl::minimised() const { return root_ && root_->isMinimized(); }

int WindowImpl::left() const { return root_ ? root_->frameGeometry().left() : 0; }
int WindowImpl::top() const { return root_ ? root_->frameGeometry().top() : 0; }
int WindowImpl::width() const { return spec_.width; }
int WindowImpl::height() const { return spec_.height; }

void WindowImpl::move(int left, int top) {
  if (root_) root_->move(left, top);
}

void WindowImpl::set_on_top(bool on) {
  on_top_ = on;
  if (!root_) return;
  const bool was_visible = root_->isVisible();
  root_->setWindowFlag(Qt::WindowStaysOnTopHint, on);  // this hides a shown window
  if (was_visible) root_->show();
}

bool WindowImpl::enabled() const { return root_ && root_->isEnabled(); }

void WindowImpl::play_effect(int number, int mode) { run_effect(*this, number, mode); }

void WindowImpl::destroy() {
  if (!exists_) return;
  exists_ = false;
  auto& all = rt().existing;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (root_) {
    root_->hide();
    root_->deleteLater();  // it may be in the middle of one of its own events
  }
  for (QEventLoop* loop : destroy_loops_) loop->quit();
  quit_message_loops_if_empty();
}

void WindowImpl::remove_destroy_loop(QEventLoop* loop) {
  destroy_loops_.erase(std::remove(destroy_loops_.begin(), destroy_loops_.end(), loop),
                       destroy_loops_.end());
}

}  // namespace detail

// ---- the public run time

void set_arguments(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
}

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  if (!QApplication::instance()) {
    // Qt's own event dispatcher rather than glib's: a pass over the pending events costs a third as
    // much, and the catalogue lets them run after each of its rows. Nothing here needs glib's loop.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    static char arg0[] = "gmtool";
    static char* no_arguments[] = {arg0, nullptr};
    if (g_argv == nullptr) {
      g_argc = 1;
      g_argv = no_arguments;
    }
    g_display_failure = display_failure_line();
    const QtMessageHandler before = qInstallMessageHandler(hold_message);
    new QApplication(g_argc, g_argv);  // lives until the process ends; takes Qt's own options
    qInstallMessageHandler(before);
    pass_on_held_messages();
  }
  QApplication::setQuitOnLastWindowClosed(false);
  init_assets();
  detail::install_skin();
  qApp->installEventFilter(new InputFilter(qApp));
  if (const char* ms = std::getenv("GMTOOL_EFFECT_MS"); ms && *ms) {
    char* end = nullptr;
    long v = std::strtol(ms, &end, 10);
    if (end && *end == '\0' && v >= 0 && v <= 10000) set_effect_duration(static_cast<int>(v));
  }
}

void register_layout(const WindowSpec& spec) { rt().layouts[spec.id] = spec; }

const WindowSpec* registered_layout(WindowId id) {
  auto it = rt().layouts.find(id);
  return it == rt().layouts.end() ? nullptr : &it->second;
}

Window* load(WindowId id) { return create(id, nullptr); }

void load_modal(WindowId id, Window* owner) {
  struct Saved {
    QPointer<QWidget> widget;
    bool enabled;
  };
  std::vector<Saved> saved;
  detail::WindowImpl* window = create(id, [&](detail::WindowImpl& w) {
    // The others are disabled before the creation handler runs: its show effect is modal too.
    for (detail::WindowImpl* other : rt().existing) {
      if (other == &w || !other->widget()) continue;
      saved.push_back({other->widget(), other->widget()->isEnabled()});
      other->widget()->setEnabled(false);
    }
    if (owner && owner->widget() && w.widget()) {
      w.widget()->winId();
      owner->widget()->winId();
      if (w.widget()->windowHandle() && owner->widget()->windowHandle())
        w.widget()->windowHandle()->setTransientParent(owner->widget()->windowHandle());
    }
  });
  if (window) {
    QEventLoop loop;
    window->add_destroy_loop(&loop);
    loop.exec();
    window->remove_destroy_loop(&loop);
  }
  for (const Saved& s : saved)
    if (s.widget) s.widget->setEnabled(s.enabled);
}

Window* find(WindowId id) {
  for (detail::WindowImpl* w : rt().existing)
    if (w->id() == id) return w;
  return nullptr;
}

Window& existing(WindowId id) {
  Window* window = find(id);
  if (!window) detail::fatal(std::string("window ") + id_name(id) + " does not exist");
  return *window;
}

int window_count() { return static_cast<int>(rt().existing.size()); }

void do_events() { QCoreApplication::processEvents(); }

void run_message_loop() {
  if (rt().existing.empty() || ending()) return;
  QEventLoop loop;
  rt().message_loops.push_back(&loop);
  loop.exec();
  rt().message_loops.pop_back();
}

void set_exit_hook(void (*hook)()) { rt().exit_hook = hook; }

void run_exit_steps() {
  // Destroying runs no handler of the program: the windows have no closing handlers.
  std::vector<detail::WindowImpl*> windows = rt().existing;
  for (detail::WindowImpl* w : windows) w->destroy();
  if (!rt().exit_hook_ran && rt().exit_hook) {
    rt().exit_hook_ran = true;
    rt().exit_hook();
  }
}

void end_program(int code) {
  g_ending = true;
  run_exit_steps();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(code);
}

void post_to_gui(std::function<void()> work) {
  if (ending() || !work) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [work = std::move(work)] {
        if (!ending()) work();
      },
      Qt::QueuedConnection);
}

bool ending() { return g_ending; }

const char* current_handler() { return rt().running.empty() ? "" : rt().running.back(); }

void set_effect_duration(int ms) { g_effect_ms = ms < 0 ? 0 : ms; }
int effect_duration() { return g_effect_ms; }

void set_load_observer(std::function<void(Window&)> observer) {
  rt().load_observer = std::move(observer);
}

}  // namespace ui
