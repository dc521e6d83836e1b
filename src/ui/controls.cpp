// The controls: one Qt widget per layout row (none for the frame and the timers), holding the exact
// bytes the program gave it and decoding them only to show them. The edit boxes and the list have
// files of their own (edit_boxes.cpp, list_box.cpp).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/control_impl.h"

// A picture keeps its colours while its window is disabled under a modal window: the logo and the
// animations are decoration, not controls, and should not turn grey behind a prompt.
class PictureLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QPixmap frame = movie() ? movie()->currentPixmap() : pixmap();
    if (frame.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap((width() - frame.width()) / 2, (height() - frame.height()) / 2, frame);
  }
};

namespace ui::detail {

namespace {

// ---- widgets

// A label that draws its own text: wrapped within its box, centred vertically when it fits and
// from the top when it does not (so the first line of a tall text is never cut).
class TextLabel final : public QLabel {
 public:
  TextLabel(QWidget* parent, Handler handler) : QLabel(parent), handler_(handler) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const int flags = Qt::AlignLeft | Qt::TextWordWrap;
    QRect r = rect();
    QRect need = p.boundingRect(r, flags, text());
    p.drawText(r, flags | (need.height() <= r.height() ? Qt::AlignVCenter : Qt::AlignTop), text());
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (handler_ && e->button() == Qt::LeftButton) {
      e->accept();  // so that the release comes here
      return;
    }
    QLabel::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (handler_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
      raise_handler(handler_);
      return;
    }
    QLabel::mouseReleaseEvent(e);
  }

 private:
  Handler handler_;
};

class SkinButton final : public QPushButton {
 public:
  SkinButton(QWidget* parent, Skin skin) : QPushButton(parent), skin_(skin) {
    setAttribute(Qt::WA_Hover);
    if (skin == Skin::RoundGreen || skin == Skin::RoundRed) setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_button(p, rect(), skin_, text(), underMouse(), isDown(), isEnabled(), hasFocus());
  }

 private:
  Skin skin_;
};

class GroupWidget final : public QWidget {
 public:
  GroupWidget(QWidget* parent, Skin skin) : QWidget(parent), skin_(skin) {}
  void set_caption(const QString& caption) {
    caption_ = caption;
    setAccessibleName(caption);  // painted by the skin, so a screen reader is told it here
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_group_box(p, rect(), skin_, caption_);
  }

 private:
  Skin skin_;
  QString caption_;
};

// ---- the controls

// The kinds whose text is the program's bytes, shown as they are decoded: labels, buttons, check
// boxes and group boxes.
template <class Interface>
class ShownTextImpl : public ControlImpl<Interface> {
 public:
  ShownTextImpl(WindowImpl& window, const ControlSpec& spec)
      : ControlImpl<Interface>(window, spec), text_(gbk_literal(spec.text)) {}
  std::string text() const override { return text_; }
  void set_text(const std::string& gbk) override {
    text_ = gbk;
    show_text();
  }

 protected:
  virtual void show_text() = 0;
  // A widget of this kind: its content, then its state.
  void take(QWidget* w) {
    this->attach(w);
    show_text();
    this->show_state();
  }
  std::string text_;
};

class LabelImpl final : public ShownTextImpl<Label> {
 public:
  LabelImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ShownTextImpl(window, spec), label_(new TextLabel(parent, spec.handler)) {
    label_->setWordWrap(true);
    if (spec.handler) label_->setCursor(Qt::PointingHandCursor);
    take(label_);
  }

 private:
  void show_text() override {
    if (label_) label_->setText(shown_lines(text_));
  }
  QPointer<TextLabel> label_;
};

class ButtonImpl final : public ShownTextImpl<Button> {
 public:
  ButtonImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ShownTextImpl(window, spec), button_(new SkinButton(parent, spec.skin)) {
    const Handler handler = spec.handler;
    QObject::connect(button_, &QPushButton::clicked, button_,
                     [handler] { raise_handler(handler); });
    take(button_);
  }

 private:
  void show_text() override {
    if (button_) button_->setText(shown_lines(text_));
  }
  QPointer<SkinButton> button_;
};

class CheckBoxImpl final : public ShownTextImpl<CheckBox> {
 public:
  CheckBoxImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ShownTextImpl(window, spec), box_(new QCheckBox(parent)) {
    // Only the user's toggling raises the handler: it is connected to clicked, not toggled.
    const Handler handler = spec.handler;
    QObject::connect(box_, &QCheckBox::clicked, box_, [handler] { raise_handler(handler); });
    take(box_);
  }
  bool checked() const override { return box_ && box_->isChecked(); }
  void set_checked(bool on) override {
    if (box_) box_->setChecked(on);
  }

 private:
  void show_text() override {
    if (box_) box_->setText(shown_lines(text_));
  }
  QPointer<QCheckBox> box_;
};

class GroupBoxImpl final : public ShownTextImpl<GroupBox> {
 public:
  GroupBoxImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ShownTextImpl(window, spec), group_(new GroupWidget(parent, spec.skin)) {
    take(group_);
  }

 private:
  void show_text() override {
    if (group_) group_->set_caption(shown(text_));
  }
  QPointer<GroupWidget> group_;
};

class ComboBoxImpl final : public ControlImpl<ComboBox> {
 public:
  ComboBoxImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ControlImpl(window, spec), text_(gbk_literal(spec.text)), combo_(new QComboBox(parent)) {
    attach(combo_);
    show_state();
  }
  void add_item(const std::string& gbk) override {
    if (!combo_) return;
    items_.push_back(gbk);
    const int before = combo_->currentIndex();
    combo_->addItem(shown(gbk));
    combo_->setCurrentIndex(before);  // Qt would make the first item current; none is until chosen
  }
  int current_item() const override { return combo_ ? combo_->currentIndex() + 1 : 0; }
  void set_current_item(int item) override {
    if (combo_) combo_->setCurrentIndex(item >= 1 && item <= combo_->count() ? item - 1 : -1);
  }
  int item_count() const override { return combo_ ? combo_->count() : 0; }
  std::string text() const override {
    const int i = combo_ ? combo_->currentIndex() : -1;
    return i >= 0 && i < static_cast<int>(items_.size()) ? items_[i] : text_;
  }

 private:
  std::string text_;
  std::vector<std::string> items_;
  QPointer<QComboBox> combo_;
};

class PictureBoxImpl final : public ControlImpl<PictureBox> {
 public:
  PictureBoxImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ControlImpl(window, spec), label_(new PictureLabel(parent)) {
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    attach(label_);
    show_state();
    if (spec.picture) set_picture(spec.picture);
  }
  void set_picture(const char* resource) override {
    if (!label_) return;
    picture_ = resource ? resource : "";
    if (movie_) {
      movie_->stop();
      label_->setMovie(nullptr);
      delete movie_;
      movie_ = nullptr;
    }
    label_->clear();
    if (picture_.empty()) return;
    QString path = QString::fromUtf8(picture_);
    if (path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
      movie_ = new QMovie(path, QByteArray(), label_);
      if (!movie_->isValid()) std::fprintf(stderr, "ui: no animation at %s\n", picture_.c_str());
      label_->setMovie(movie_);
      movie_->start();
    } else {
      QPixmap pixmap(path);
      if (pixmap.isNull()) std::fprintf(stderr, "ui: no picture at %s\n", picture_.c_str());
      label_->setPixmap(pixmap);
    }
  }
  std::string picture() const override { return picture_; }

 private:
  QPointer<PictureLabel> label_;
  std::string picture_;
  QMovie* movie_ = nullptr;
};

// The frame is drawn by the window itself; its title is the window's.
class FrameImpl final : public ControlImpl<Frame> {
 public:
  using ControlImpl::ControlImpl;
  QWidget* widget() const override { return window_.widget(); }
  std::string title() const override { return window_.frame_title(); }
  void set_title(const std::string& gbk) override { window_.set_frame_title(gbk); }
};

class TimerImpl final : public ControlImpl<Timer> {
 public:
  using ControlImpl::ControlImpl;
};

}  // namespace

std::unique_ptr<Control> make_control(WindowImpl& window, const ControlSpec& spec,
                                      QWidget* parent) {
  switch (spec.kind()) {
    case Kind::Frame:
      return std::make_unique<FrameImpl>(window, spec);
    case Kind::Timer:
      return std::make_unique<TimerImpl>(window, spec);
    case Kind::Label:
      return std::make_unique<LabelImpl>(window, spec, parent);
    case Kind::Button:
      return std::make_unique<ButtonImpl>(window, spec, parent);
    case Kind::Edit:
      return make_edit_box(window, spec, parent);
    case Kind::CheckBox:
      return std::make_unique<CheckBoxImpl>(window, spec, parent);
    case Kind::Combo:
      return std::make_unique<ComboBoxImpl>(window, spec, parent);
    case Kind::GroupBox:
      return std::make_unique<GroupBoxImpl>(window, spec, parent);
    case Kind::Picture:
      return std::make_unique<PictureBoxImpl>(window, spec, parent);
    case Kind::List:
      return make_list_box(window, spec, parent);
  }
  fatal(std::string("control ") + spec.name() + " is of no known kind");
}

void place_control(Control& control, QWidget* parent) {
  QWidget* w = control_widget(control);
  if (!w) return;
  if (w->parentWidget() != parent) {
    w->setParent(parent);
    w->setVisible(control.visible());  // setParent hides a widget
  }
  w->setGeometry(control.left(), control.top(), control.width(), control.height());
}

QWidget* control_widget(const Control& control) {
  return control.kind() == Kind::Frame ? nullptr : control.widget();
}

}  // namespace ui::detail

namespace ui {

const char* kind_name(Kind kind) {
  static constexpr const char* kNames[] = {"Frame",    "Label",    "Button",   "EditBox",
                                           "CheckBox", "ComboBox", "GroupBox", "PictureBox",
                                           "ListBox",  "Timer"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(Kind::Timer) + 1);
  const auto at = static_cast<std::size_t>(kind);
  return at < std::size(kNames) ? kNames[at] : "?";
}

}  // namespace ui
