// The edit boxes, single- and multi-line, and the filter that keeps out what GBK cannot hold.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <string>

#include "ui/control_impl.h"

namespace ui::detail {

namespace {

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

}  // namespace

std::unique_ptr<Control> make_edit_box(WindowImpl& window, const ControlSpec& spec,
                                       QWidget* parent) {
  return std::make_unique<EditBoxImpl>(window, spec, parent);
}

}  // namespace ui::detail
