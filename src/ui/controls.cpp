// The controls: one Qt widget per layout row (none for the frame and the timers), holding the exact
// bytes the program gave it and decoding them only to show them.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTextLayout>
#include <QValidator>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#include "text/gbk.h"
#include "ui/widgets.h"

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

// ---- texts

namespace {

// Whether GBK has a code for every character of the text.
bool gbk_holds(const QString& text) {
  return text.isEmpty() || !text::utf8_to_gbk(text.toStdString()).empty();
}

}  // namespace

QString keep_gbk(const QString& text, int* pos) {
  if (gbk_holds(text)) return text;
  QString kept;
  kept.reserve(text.size());
  int moved = pos ? *pos : 0;
  for (qsizetype i = 0; i < text.size();) {
    const bool pair =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const qsizetype n = pair ? 2 : 1;
    const QString character = text.mid(i, n);
    if (gbk_holds(character))
      kept += character;
    else if (pos && i < *pos)
      moved -= static_cast<int>(std::min<qsizetype>(n, *pos - i));
    i += n;
  }
  if (pos) *pos = moved;
  return kept;
}

QString shown(const std::string& gbk) {
  if (gbk.empty()) return {};
  // Most cells are numbers and Latin names: ASCII is the same in GBK.
  if (std::all_of(gbk.begin(), gbk.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
  return QString::fromStdString(text::gbk_to_utf8_lenient(gbk));
}

QString shown_lines(const std::string& gbk) {
  QString s = shown(gbk);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

std::string gbk_of(const QString& text) {
  // The boxes take in nothing GBK cannot hold; should anything else come, it is left out rather
  // than turned into another character.
  return text::utf8_to_gbk(keep_gbk(text).toStdString());
}

std::string gbk_literal(const char* utf8) {
  if (!utf8 || !*utf8) return {};
  std::string gbk = text::utf8_to_gbk(utf8);
  if (gbk.empty()) fatal(std::string("layout text is not representable in GBK: ") + utf8);
  return gbk;
}

// ---- widgets

namespace {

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

class ListImpl;

// Column titles drawn left-aligned, each inset by its own number of pixels.
class InsetHeader final : public QHeaderView {
 public:
  InsetHeader(QWidget* parent, const std::vector<int>& insets)
      : QHeaderView(Qt::Horizontal, parent), insets_(insets) {}

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logical) const override {
    p->save();
    p->fillRect(rect, QColor(0xf3f6f9));
    p->setPen(QColor(colors::kBorder));
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    p->drawLine(rect.topRight(), rect.bottomRight());
    int inset = logical >= 0 && logical < static_cast<int>(insets_.size()) ? insets_[logical] : 0;
    QString title = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    QRect text_rect = rect.adjusted(inset, 0, -2, 0);
    p->setPen(QColor(colors::kText));
    p->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(title, Qt::ElideRight, text_rect.width()));
    p->restore();
  }

 private:
  const std::vector<int>& insets_;
};

// A scroll bar that repaints only when it would look different. A list that grows below its
// visible rows changes the range at every row, yet the handle moves or shrinks only now and then:
// once it has reached its least length at the top, thousands of rows change nothing on screen.
class ListScrollBar final : public QScrollBar {
 public:
  ListScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

 protected:
  void sliderChange(SliderChange change) override {
    if (change == SliderRangeChange && settled()) return;
    if (change != SliderValueChange && painted_) {
      const Look now = look();
      if (now == painted_look_) {
        settle(now);
        return;
      }
    }
    settled_ = false;
    QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent* e) override {
    painted_look_ = look();
    painted_ = true;
    QScrollBar::paintEvent(e);
  }

 private:

  // What the style draws from the range: the handle's place and size, and which ends it touches.
  struct Look {
    QRect handle;
    bool at_start = false, at_end = false, no_range = false;
    bool operator==(const Look&) const = default;
  };
  Look look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        option.sliderPosition == option.minimum, option.sliderPosition == option.maximum,
        option.minimum == option.maximum};
  }
  bool painted_ = false;
  Look painted_look_;

  // At its start, with the handle at its smallest, a scroll bar whose range only grows looks the
  // same whatever the range: the style is not asked again while a long list is appended to.
  struct Settled {
    int minimum, maximum, page;
    QSize size;
  };
  bool settled() const {
    return settled_ && value() == minimum() && minimum() == at_.minimum &&
           maximum() >= at_.maximum && pageStep() == at_.page && size() == at_.size;
  }
  void settle(const Look& look) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int smallest = style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, &option, this);
    const int length = orientation() == Qt::Vertical ? look.handle.height() : look.handle.width();
    settled_ = look.at_start && !look.no_range && length <= smallest;
    at_ = {minimum(), maximum(), pageStep(), size()};
  }
  bool settled_ = false;
  Settled at_{};
};

class ListTable final : public QTableWidget {
 public:
  ListTable(QWidget* parent, ListImpl& owner) : QTableWidget(parent), owner_(owner) {
    setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new ListScrollBar(Qt::Horizontal, this));
  }
  using QTableWidget::updateGeometries;

  // Rows appended at the end repaint what they change themselves (see ListImpl::append_row); any
  // other change owes the list a full layout.
  void rows_appended() {
    if (since_layout_ == Changes::None) since_layout_ = Changes::Appends;
  }
  void rows_changed() { since_layout_ = Changes::Other; }

  // The layout that follows appended rows. Once the rows fill the view, all they change is the
  // end of the vertical range, by one a row: set only that. A full layout would also lay out the
  // scroll area again, which raises its two scroll bars in turn and so repaints them and all that
  // lies beneath them, at every row.
  void doItemsLayout() override {
    QScrollBar* rows = verticalScrollBar();
    const bool only_the_range = since_layout_ == Changes::Appends &&
                                verticalScrollMode() == ScrollPerItem &&
                                rows->minimum() < rows->maximum();
    since_layout_ = Changes::None;
    if (!only_the_range) {
      QTableWidget::doItemsLayout();
      return;
    }
    // The page is the rows that fit in the view, as the last full layout counted them; a longer
    // range leaves the scroll bar shown, so the scroll area has nothing to lay out.
    const QSignalBlocker quiet(rows);
    rows->setRange(0, rowCount() - rows->pageStep());
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  ListImpl& owner_;
  enum class Changes { None, Appends, Other } since_layout_ = Changes::None;
};

// An edit box takes in only what GBK can hold: a character it has no code for is dropped as it is
// typed, pasted, dropped in or committed by an input method, and the cursor stays after what was
// taken. So a box never shows one text and hands the program another (a Korean password would
// otherwise be kept as "????", which other letters match as well). Texts the program sets are
// shown as they are.
class GbkValidator final : public QValidator {
 public:
  GbkValidator(QObject* parent, int max_length) : QValidator(parent), max_length_(max_length) {}
  State validate(QString& input, int& pos) const override {
    if (!program_text) input = keep_gbk(input, &pos);
    // The box's limit counts what is left: of the text just put in (it ends at the cursor), what
    // does not fit is not taken.
    if (max_length_ > 0 && input.size() > max_length_) {
      const qsizetype excess = input.size() - max_length_;
      const qsizetype from =
          std::max<qsizetype>(0, std::min<qsizetype>(pos, input.size()) - excess);
      input.remove(from, excess);
      pos = static_cast<int>(from);
    }
    return Acceptable;
  }
  bool program_text = false;

 private:
  int max_length_;
};

class LineEdit final : public QLineEdit {
 public:
  LineEdit(QWidget* parent, int max_length)
      : QLineEdit(parent), validator_(new GbkValidator(this, max_length)) {
    // The validator keeps the limit, after it has dropped what GBK cannot hold; without a limit of
    // its own a box takes any length (Qt would stop at 32767).
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(validator_);
  }
  void set_program_text(const QString& text) {
    validator_->program_text = true;
    setText(text);
    validator_->program_text = false;
  }

 private:
  GbkValidator* validator_;
};

// The password character is set by the style (a '*', not the platform's bullet).
class PlainEdit final : public QPlainTextEdit {
 public:
  PlainEdit(QWidget* parent, int max_length) : QPlainTextEdit(parent), max_length_(max_length) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] { changed(); });
  }
  void set_program_text(const QString& text) {
    program_text_ = true;
    setPlainText(text);
    program_text_ = false;
  }

 private:
  void changed() {
    if (!program_text_) drop_what_gbk_cannot_hold();
    limit_length();
  }
  // Removes, within the edit that brought them (one undo step), the characters GBK has no code
  // for; the document moves the cursor back with them.
  void drop_what_gbk_cannot_hold() {
    const QString text = document()->toRawText();  // positions as the document counts them
    QString lines = text;
    lines.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    if (gbk_holds(lines)) return;
    QTextCursor cursor(document());
    bool editing = false;
    for (qsizetype i = text.size(); i > 0;) {
      qsizetype n = 1;
      --i;
      if (i > 0 && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) {
        --i;
        n = 2;
      }
      const QChar c = text.at(i);
      if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) continue;  // line breaks
      if (gbk_holds(text.mid(i, n))) continue;
      if (!editing) {
        cursor.joinPreviousEditBlock();
        editing = true;
      }
      cursor.setPosition(static_cast<int>(i));
      cursor.setPosition(static_cast<int>(i + n), QTextCursor::KeepAnchor);
      QSignalBlocker block(this);
      cursor.removeSelectedText();
    }
    if (editing) cursor.endEditBlock();
  }
  void limit_length() {
    if (max_length_ <= 0) return;
    QString t = toPlainText();
    if (t.size() <= max_length_) return;
    QTextCursor c = textCursor();
    int pos = c.position();
    QSignalBlocker block(this);
    setPlainText(t.left(max_length_));
    c = textCursor();
    c.setPosition(qMin(pos, max_length_));
    setTextCursor(c);
  }

  int max_length_;
  bool program_text_ = false;
};

// ---- the controls

// What every kind keeps: its row of the layout, its place, its state and its widget (none for the
// frame and the timers).
template <class Interface>
class ControlImpl : public Interface {
 public:
  ControlImpl(WindowImpl& window, const ControlSpec& spec)
      : window_(window),
        spec_(spec),
        left_(spec.left),
        top_(spec.top),
        width_(spec.width),
        height_(spec.height),
        visible_(!(spec.flags & kHidden)),
        enabled_(!(spec.flags & kDisabled)) {}

  const char* name() const override { return spec_.name(); }
  Kind kind() const override { return spec_.kind(); }
  QWidget* widget() const override { return w_.data(); }

  bool visible() const override { return visible_; }
  void set_visible(bool on) override {
    visible_ = on;
    if (w_) w_->setVisible(on);
  }
  bool enabled() const override { return enabled_; }
  void set_enabled(bool on) override {
    enabled_ = on;
    if (w_) w_->setEnabled(on);
  }

  int left() const override { return left_; }
  int top() const override { return top_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  void set_left(int left) override {
    left_ = left;
    apply_geometry();
  }
  void set_width(int width) override {
    width_ = width;
    apply_geometry();
  }

 protected:
  // Takes the widget made for this control: its name, font and colour.
  void attach(QWidget* w) {
    w_ = w;
    w->setObjectName(QString::fromUtf8(spec_.name()));
    w->setFont(control_font(spec_));
    if (spec_.color != kDefaultColor) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::WindowText, QColor(spec_.color));
      pal.setColor(QPalette::Text, QColor(spec_.color));
      pal.setColor(QPalette::ButtonText, QColor(spec_.color));
      w->setPalette(pal);
    }
  }
  // The layout's enabled and visible state, once the widget shows its content.
  void show_state() {
    w_->setEnabled(enabled_);
    w_->setVisible(visible_);
    if (!visible_) w_->hide();
  }
  void apply_geometry() {
    if (w_) w_->setGeometry(left_, top_, width_, height_);
  }

  WindowImpl& window_;
  ControlSpec spec_;
  QPointer<QWidget> w_;

 private:
  std::atomic<int> left_, top_, width_, height_;
  bool visible_;
  bool enabled_;
};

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

// One line, or several (kMultiLine). What the user typed reads back as GBK; a text the program set
// and the user left alone reads back as the exact bytes it was.
class EditBoxImpl final : public ControlImpl<EditBox> {
 public:
  EditBoxImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ControlImpl(window, spec),
        text_(gbk_literal(spec.text)),
        mode_(spec.flags & kPassword   ? InputMode::Password
              : spec.flags & kReadOnly ? InputMode::ReadOnly
                                       : InputMode::Normal) {
    if (spec.flags & kMultiLine) {
      plain_ = new PlainEdit(parent, spec.max_length);
      plain_->setTabChangesFocus(true);
      attach(plain_);
    } else {
      line_ = new LineEdit(parent, spec.max_length);
      attach(line_);
    }
    show_text();
    show_state();
    set_input_mode(mode_);
  }

  std::string text() const override {
    if (line_) return line_->text() == shown_text_ ? text_ : gbk_of(line_->text());
    if (plain_) {
      QString now = plain_->toPlainText();
      if (now == shown_text_) return text_;
      now.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
      return gbk_of(now);
    }
    return text_;
  }
  void set_text(const std::string& gbk) override {
    text_ = gbk;
    show_text();
  }
  InputMode input_mode() const override { return mode_; }
  void set_input_mode(InputMode mode) override {
    mode_ = mode;
    if (line_) {
      line_->setReadOnly(mode == InputMode::ReadOnly);
      line_->setEchoMode(mode == InputMode::Password ? QLineEdit::Password : QLineEdit::Normal);
    } else if (plain_) {
      plain_->setReadOnly(mode == InputMode::ReadOnly);
    }
  }

 private:
  void show_text() {
    if (line_) {
      line_->set_program_text(shown(text_));
      shown_text_ = line_->text();  // as the box holds it, after its maximum length
    } else if (plain_) {
      plain_->set_program_text(shown_lines(text_));
      shown_text_ = plain_->toPlainText();
    }
  }

  QPointer<LineEdit> line_;
  QPointer<PlainEdit> plain_;
  std::string text_;
  QString shown_text_;
  InputMode mode_;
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

// A list cell: the exact bytes the program gave it and their decoded form for display, set
// without a change signal of its own, so that a list filled behind a deferred repaint pays no
// signal per cell (the list announces the filled rows once, when it repaints).
class CellItem final : public QTableWidgetItem {
 public:
  CellItem() : QTableWidgetItem(UserType) { setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled); }
  QVariant data(int role) const override {
    if (role == Qt::DisplayRole || role == Qt::EditRole) return shown_;
    return QTableWidgetItem::data(role);
  }
  QTableWidgetItem* clone() const override { return new CellItem(*this); }
  void set(const std::string& gbk) {
    bytes_ = gbk;
    shown_ = shown(gbk);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  QString shown_;
};

// Row selection: a click on a row (also the row already selected), a keyboard move and select_row
// raise the handler; rows added or removed by the program do not.
class ListImpl final : public ControlImpl<ListBox> {
 public:
  ListImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ControlImpl(window, spec) {
    auto* t = new ListTable(parent, *this);
    table_ = t;
    t->setHorizontalHeader(new InsetHeader(t, insets_));
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    t->horizontalHeader()->setHighlightSections(false);
    t->horizontalHeader()->setFixedHeight(24);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(22);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setShowGrid(false);
    t->setWordWrap(false);
    t->setAlternatingRowColors(true);
    t->setTabKeyNavigation(false);
    t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QObject::connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, t, [this] {
      if (!quiet_ && current_row() != 0) raise_handler(spec_.handler);
    });
    attach(t);
    show_state();
  }

  void add_column(const std::string& title_gbk, int width, int title_inset) override {
    if (!table_) return;  // its window is gone
    table_->rows_changed();
    titles_.push_back(title_gbk);
    insets_.push_back(title_inset);
    int c = table_->columnCount();
    table_->insertColumn(c);
    table_->setHorizontalHeaderItem(c, new QTableWidgetItem(shown(title_gbk)));
    table_->setColumnWidth(c, width);
    for (int r = 0; r < table_->rowCount(); ++r) table_->setItem(r, c, make_item());
  }
  int column_count() const override { return static_cast<int>(titles_.size()); }
  int column_width(int column) const override {
    return table_ && column >= 1 && column <= column_count() ? table_->columnWidth(column - 1) : 0;
  }
  int column_inset(int column) const override {
    return column >= 1 && column <= column_count() ? insets_[column - 1] : 0;
  }

  int append_row(long long number, bool repaint_now) override {
    if (!table_) return 0;
    int r = table_->rowCount();
    const bool deferred = pending_ || !repaint_now;
    {
      Quiet q(*this);
      table_->insertRow(r);
      // Behind a deferred repaint the new cells are announced with the repaint, not one by one;
      // below the visible rows they change nothing on screen.
      const QSignalBlocker quiet_cells(deferred || below_visible_rows(r) ? table_->model()
                                                                          : nullptr);
      for (int c = 0; c < table_->columnCount(); ++c) table_->setItem(r, c, make_item());
    }
    if (deferred && (unannounced_ < 0 || r < unannounced_)) unannounced_ = r;
    numbers_.push_back(number);
    table_->rows_appended();
    if (repaint_now) {
      // A row below the visible rows changes nothing on screen but the scroll bar, which repaints
      // itself when it looks different.
      if (pending_ || !below_visible_rows(r)) repaint();
    } else if (!pending_) {
      pending_ = true;
      table_->setUpdatesEnabled(false);
    }
    return r + 1;
  }
  long long row_number(int row) const override {
    return row >= 1 && row <= row_count() ? numbers_[row - 1] : 0;
  }
  void set_cell(int row, int column, const std::string& gbk) override {
    if (!table_ || column < 1 || column > column_count()) return;
    if (row == 0) {
      titles_[column - 1] = gbk;
      table_->horizontalHeaderItem(column - 1)->setText(shown(gbk));
      return;
    }
    if (row < 1 || row > row_count()) return;
    static_cast<CellItem*>(table_->item(row - 1, column - 1))->set(gbk);
    if (pending_) {
      if (unannounced_ < 0 || row - 1 < unannounced_) unannounced_ = row - 1;
      return;
    }
    // The last row, appended below the visible rows, is drawn when it is scrolled into view.
    if (row == row_count() && below_visible_rows(row - 1)) return;
    const QModelIndex at = table_->model()->index(row - 1, column - 1);
    emit table_->model()->dataChanged(at, at, {Qt::DisplayRole});
  }
  std::string cell(int row, int column) const override {
    if (!table_ || column < 1 || column > column_count()) return {};
    if (row == 0) return titles_[column - 1];
    if (row < 1 || row > row_count()) return {};
    return static_cast<const CellItem*>(table_->item(row - 1, column - 1))->bytes();
  }
  int row_count() const override { return table_ ? table_->rowCount() : 0; }
  void delete_all_rows() override {
    if (!table_) return;
    Quiet q(*this);
    table_->rows_changed();
    table_->clearSelection();
    table_->setRowCount(0);
    numbers_.clear();
    unannounced_ = -1;
  }
  int current_row() const override {
    if (!table_) return 0;
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
  }
  void select_row(int row) override {
    if (!table_) return;
    if (row < 1 || row > row_count()) {
      Quiet q(*this);
      table_->clearSelection();
      return;
    }
    {
      Quiet q(*this);
      table_->setCurrentCell(row - 1, 0,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    raise_handler(spec_.handler);
  }
  void scroll_to_top(int row) override {
    if (!table_ || row < 1 || row > row_count()) return;
    table_->updateGeometries();  // the scroll range may not yet know the rows just added
    table_->scrollTo(table_->model()->index(row - 1, 0), QAbstractItemView::PositionAtTop);
  }
  int top_visible_row() const override {
    if (!table_) return 0;
    int r = table_->rowAt(0);
    return r < 0 ? 0 : r + 1;
  }
  void repaint() override {
    if (!table_) return;
    if (pending_) {
      pending_ = false;
      table_->setUpdatesEnabled(true);
    }
    // The cells written behind the deferred repaint, announced once (accessibility reads them).
    if (unannounced_ >= 0 && unannounced_ < table_->rowCount() && table_->columnCount() > 0) {
      QAbstractItemModel* model = table_->model();
      emit model->dataChanged(model->index(unannounced_, 0),
                              model->index(table_->rowCount() - 1, table_->columnCount() - 1),
                              {Qt::DisplayRole});
    }
    unannounced_ = -1;
    table_->viewport()->update();
    table_->horizontalHeader()->viewport()->update();
  }
  bool repaint_pending() const override { return pending_; }
  void focus() override {
    if (table_) table_->setFocus(Qt::OtherFocusReason);
  }
  bool has_focus() const override {
    // Focus within its own window, so that it holds while another application is active.
    return table_ && table_->window()->focusWidget() == table_.data();
  }

  // A press on a row that is already selected changes no selection, yet counts as selecting it.
  void press(QMouseEvent* e, const std::function<void()>& base) {
    int before = current_row();
    QModelIndex at = table_->indexAt(e->position().toPoint());
    base();
    if (at.isValid() && before != 0 && current_row() == before && e->button() == Qt::LeftButton)
      raise_handler(spec_.handler);
  }

 private:
  // Whether row |r| (from 0) starts below the bottom of the visible part of the list.
  bool below_visible_rows(int r) const {
    const QHeaderView* rows = table_->verticalHeader();
    const int top_of_row = rows->length() - rows->sectionSize(r);
    return top_of_row >= rows->offset() + table_->viewport()->height();
  }
  struct Quiet {
    explicit Quiet(ListImpl& l) : list(l), was(l.quiet_) { l.quiet_ = true; }
    ~Quiet() { list.quiet_ = was; }
    ListImpl& list;
    bool was;
  };
  static QTableWidgetItem* make_item() { return new CellItem; }

  QPointer<ListTable> table_;
  std::vector<std::string> titles_;
  std::vector<int> insets_;
  std::vector<long long> numbers_;
  bool pending_ = false;
  int unannounced_ = -1;  // the first row written while the repaint was deferred (-1: none)
  bool quiet_ = false;
};

void ListTable::mousePressEvent(QMouseEvent* e) {
  owner_.press(e, [&] { QTableWidget::mousePressEvent(e); });
}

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
      return std::make_unique<EditBoxImpl>(window, spec, parent);
    case Kind::CheckBox:
      return std::make_unique<CheckBoxImpl>(window, spec, parent);
    case Kind::Combo:
      return std::make_unique<ComboBoxImpl>(window, spec, parent);
    case Kind::GroupBox:
      return std::make_unique<GroupBoxImpl>(window, spec, parent);
    case Kind::Picture:
      return std::make_unique<PictureBoxImpl>(window, spec, parent);
    case Kind::List:
      return std::make_unique<ListImpl>(window, spec, parent);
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
