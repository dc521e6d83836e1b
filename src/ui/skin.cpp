// The skin: a light, line-style look drawn by us -- frameless windows with a one-pixel frame and a
// title, rounded light buttons, circular green/red window buttons, the blue sign-in face, one-pixel
// rules -- over Fusion, with WenQuanYi Micro Hei standing in for the Windows faces the layouts
// name.
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>

#include "ui/widgets.h"

namespace ui::detail {

namespace {

// The face every control and title uses unless its layout row names another; install_skin maps
// each listed face name onto it, so a row naming one of those faces still gets this face.
constexpr const char* kFace = "WenQuanYi Micro Hei";
// The application's point size; control_font starts from it and kSmall takes one point off, while
// paint_window_frame adds one point for the title.
constexpr int kPointSize = 9;

// Password boxes show '*' for every character, as the administrators know it, not a bullet.
class ConsoleStyle final : public QProxyStyle {
 public:
  // Fusion is the base style, so every hint and every drawing that is not overridden here falls
  // through to it.
  ConsoleStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    // The character is returned as its code, 42, which is the same value the style sheet's
    // lineedit-password-character sets, so the style and the sheet agree.
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// Builds a QColor from a QRgb with the alpha byte ignored, so 0xRRGGBB values are opaque; for
// example 0x33414e gives red 0x33, green 0x41 and blue 0x4e.
QColor rgb(unsigned v) { return QColor(static_cast<QRgb>(v)); }

// Styles the stock Qt widgets that the paint functions below do not draw; install_skin sets it
// last, after the font, style and palette.
const char* const kStyleSheet = R"(
QLineEdit, QPlainTextEdit {
  background: #ffffff; color: #1f2933;
  border: 1px solid #b9c4d0; border-radius: 3px; padding: 0 4px;
  selection-background-color: #0088ff; selection-color: #ffffff;
  lineedit-password-character: 42;
}
QPlainTextEdit { padding: 1px 2px; }
QLineEdit:hover, QPlainTextEdit:hover { border-color: #8fb8e6; }
QLineEdit:focus, QPlainTextEdit:focus { border-color: #0088ff; }
QLineEdit:read-only, QPlainTextEdit[readOnly="true"] { background: #f6f8fa; }
QLineEdit:disabled, QPlainTextEdit:disabled { background: #f0f2f5; color: #9aa4ae; border-color: #d3dae2; }
QComboBox {
  background: #ffffff; color: #1f2933;
  border: 1px solid #b9c4d0; border-radius: 3px; padding: 0 4px;
}
QComboBox:hover { border-color: #8fb8e6; }
QComboBox:focus { border-color: #0088ff; }
QComboBox:disabled { background: #f0f2f5; color: #9aa4ae; border-color: #d3dae2; }
QComboBox::drop-down { border: none; width: 16px; }
QComboBox QAbstractItemView {
  border: 1px solid #b9c4d0; selection-background-color: #0088ff; selection-color: #ffffff;
}
QTableWidget {
  background: #ffffff; alternate-background-color: #f7f9fb; color: #1f2933;
  border: 1px solid #b9c4d0;
  selection-background-color: #0088ff; selection-color: #ffffff;
}
QTableWidget::item { padding-left: 4px; }
QTableWidget:focus { border-color: #0088ff; }
QScrollBar:vertical { background: #f3f6f9; width: 12px; margin: 0; }
QScrollBar::handle:vertical { background: #c9d3dd; min-height: 24px; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: #a9b7c6; }
QScrollBar:horizontal { background: #f3f6f9; height: 12px; margin: 0; }
QScrollBar::handle:horizontal { background: #c9d3dd; min-width: 24px; border-radius: 4px; margin: 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QCheckBox { color: #1f2933; spacing: 4px; }
)";

}  // namespace

// This needs an existing QApplication, because it sets the application font, style, palette and
// style sheet; start() calls it once, after the QApplication is made.
void install_skin() {
  const QString face = QString::fromUtf8(kFace);
  // Substitution works by family name, so a control whose row names any of these faces, in either
  // spelling, is drawn in kFace instead.
  for (const char* windows_face :
       {"微软雅黑", "Microsoft YaHei", "宋体", "SimSun", "黑体", "SimHei"})
    QFont::insertSubstitution(QString::fromUtf8(windows_face), face);
  QFont font(face, kPointSize);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  QApplication::setFont(font);

  // The application takes the style, and the palette is read from it only afterwards, so Fusion's
  // standard colours are the base that the lines below override.
  QApplication::setStyle(new ConsoleStyle);
  QPalette pal = QApplication::style()->standardPalette();
  pal.setColor(QPalette::Window, rgb(colors::kBackground));
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::AlternateBase, rgb(0xf7f9fb));
  pal.setColor(QPalette::Button, rgb(0xf5f7fa));
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::Text, rgb(colors::kText));
  pal.setColor(QPalette::ButtonText, rgb(colors::kText));
  pal.setColor(QPalette::Highlight, rgb(colors::kAccent));
  pal.setColor(QPalette::HighlightedText, Qt::white);
  // setColor without a group sets every colour group, so these three Disabled lines must come
  // after the lines above or those lines would overwrite them.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, rgb(0x9aa4ae));
  pal.setColor(QPalette::Disabled, QPalette::Text, rgb(0x9aa4ae));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, rgb(0x9aa4ae));
  QApplication::setPalette(pal);
  qApp->setStyleSheet(QString::fromUtf8(kStyleSheet));
}

// Starts from the application font and applies the row's face, its size and then its flags, in
// that order. Because kSmall shrinks the size already chosen, font_size 12 with kSmall gives 11,
// and kSmall with no size gives 8.
QFont control_font(const ControlSpec& spec) {
  QFont font = QApplication::font();
  if (spec.font && *spec.font) font.setFamily(QString::fromUtf8(spec.font));
  if (spec.font_size > 0) font.setPointSize(spec.font_size);
  if (spec.flags & kSmall) font.setPointSize(font.pointSize() - 1);
  if (spec.flags & kBold) font.setBold(true);
  if (spec.flags & kUnderline) font.setUnderline(true);
  return font;
}

// Draws the background and a one-pixel border inset by one on the right and bottom, so a 400 by
// 300 rect gets its border on columns 0 to 399 and rows 0 to 299. A title, when there is one, goes
// in a band from y 8 to 37 with 12-pixel side margins.
void paint_window_frame(QPainter& p, const QRect& r, const QString& title) {
  p.fillRect(r, rgb(colors::kBackground));
  p.setPen(rgb(colors::kBorder));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  if (title.isEmpty()) return;
  QFont font = QApplication::font();
  font.setPointSize(font.pointSize() + 1);
  p.setFont(font);
  p.setPen(rgb(0x33414e));
  p.drawText(QRect(12, 8, r.width() - 24, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
}

// The states come in as arguments rather than being read from a widget, so the caller decides
// hover, down, enabled and focus; down takes precedence over hover in every skin.
void paint_button(QPainter& p, const QRect& r, Skin skin, const QString& caption, bool hover,
                  bool down, bool enabled, bool focus) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (skin) {
    case Skin::RoundGreen:
    case Skin::RoundRed: {
      const bool green = skin == Skin::RoundGreen;
      QColor face = green ? rgb(0x2fb84f) : rgb(0xeb4d4b);
      if (!enabled)
        face = rgb(0xc9d3dd);
      else if (down)
        face = face.darker(115);
      else if (hover)
        face = face.lighter(112);
      // The disc diameter keeps 5 pixels clear on each side of the shorter edge. A 30 by 24 rect
      // gives d 14, and its centre (14, 11) plus 0.5 puts the disc at x 7.5, y 4.5.
      int d = qMin(r.width(), r.height()) - 10;
      QRectF disc(r.center().x() + 0.5 - d / 2.0, r.center().y() + 0.5 - d / 2.0, d, d);
      p.setPen(QPen(face.darker(120), 1));
      p.setBrush(face);
      p.drawEllipse(disc);
      p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
      QPointF c = disc.center();
      // g is the half-length of the white strokes, 22% of the diameter; with d 14 each stroke
      // reaches about 3.1 pixels each way from the centre, forming a dash on green and a cross on
      // red.
      double g = d * 0.22;
      if (green) {
        p.drawLine(QPointF(c.x() - g, c.y()), QPointF(c.x() + g, c.y()));
      } else {
        p.drawLine(QPointF(c.x() - g, c.y() - g), QPointF(c.x() + g, c.y() + g));
        p.drawLine(QPointF(c.x() - g, c.y() + g), QPointF(c.x() + g, c.y() - g));
      }
      return;
    }
    case Skin::SignIn: {
      // Each picture is loaded from resources on the first paint and reused afterwards; a picture
      // that fails to load is null, and the hand-drawn face below is used instead.
      static const QPixmap normal(QStringLiteral(":/signin_normal.png"));
      static const QPixmap hovered(QStringLiteral(":/signin_hover.png"));
      static const QPixmap pressed(QStringLiteral(":/signin_pressed.png"));
      const QPixmap& face = down ? pressed : hover ? hovered : normal;
      if (!face.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!enabled) p.setOpacity(0.5);
        p.drawPixmap(r, face);
        return;
      }
      // Without the pictures: the same face drawn here.
      QColor top = down ? rgb(0x0070dc) : hover ? rgb(0x54b4ff) : rgb(0x2ea0ff);
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, top);
      g.setColorAt(1, top.darker(125));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      // The face is inset 2 pixels at the top but 4 at the bottom, and the text rect below is
      // raised 2 pixels to stay centred on the face.
      p.drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -4), 8, 8);
      QFont font = QApplication::font();
      font.setPixelSize(18);
      font.setBold(true);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(r.adjusted(0, 0, 0, -2), Qt::AlignCenter, QStringLiteral("Sign in"));
      return;
    }
    case Skin::Bar: {
      QColor face = !enabled ? rgb(0xf0f2f5)
                    : down   ? rgb(0xd6e9ff)
                    : hover  ? rgb(0xe8f3ff)
                             : rgb(0xf5f7fa);
      // Antialiasing, switched on at the top of the function, is turned off here so the fill and
      // the one-pixel top line land on whole pixels.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.fillRect(r, face);
      p.setPen(rgb(colors::kBorder));
      p.drawLine(r.topLeft(), r.topRight());
      p.setPen(enabled ? (hover || down ? rgb(colors::kAccent) : rgb(colors::kText))
                       : rgb(0x9aa4ae));
      p.drawText(r, Qt::AlignCenter, caption);
      return;
    }
    default: {
      QColor face = !enabled ? rgb(0xf0f2f5)
                    : down   ? rgb(0xd6e9ff)
                    : hover  ? rgb(0xeef6ff)
                             : rgb(0xfafbfc);
      QColor border = !enabled                 ? rgb(0xd3dae2)
                      : hover || down || focus ? rgb(colors::kAccent)
                                               : rgb(colors::kBorder);
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, face.lighter(103));
      g.setColorAt(1, face.darker(103));
      p.setPen(border);
      p.setBrush(g);
      p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      p.setPen(enabled ? rgb(colors::kText) : rgb(0x9aa4ae));
      // A pressed button's caption drops by one pixel; word wrap lets a long caption take two
      // lines.
      p.drawText(r.adjusted(2, down ? 1 : 0, -2, down ? 1 : 0), Qt::AlignCenter | Qt::TextWordWrap,
                 caption);
      return;
    }
  }
}

// A Borderless box draws nothing; a Rule box, or any box 3 pixels high or less, draws only its top
// line; every other box gets a rounded frame with its caption set into the top edge.
void paint_group_box(QPainter& p, const QRect& r, Skin skin, const QString& caption) {
  if (skin == Skin::Borderless) return;
  p.setPen(rgb(colors::kBorder));
  // A box a few pixels high is a rule, whatever its skin.
  if (skin == Skin::Rule || r.height() <= 3) {
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = p.fontMetrics();
  // With a caption, the frame starts half a text line down so the caption straddles the edge; a
  // font 16 pixels high puts the frame's top at 8.5.
  const int top = caption.isEmpty() ? 0 : fm.height() / 2;
  p.drawRoundedRect(QRectF(r).adjusted(0.5, top + 0.5, -0.5, -0.5), 4, 4);
  if (caption.isEmpty()) return;
  // The caption patch starts 10 pixels in and is 8 pixels wider than the text. It is filled with
  // the background colour to hide the frame line behind it, and it is measured with the painter's
  // current font.
  QRect text(10, 0, fm.horizontalAdvance(caption) + 8, fm.height());
  p.fillRect(text, rgb(colors::kBackground));
  p.setPen(rgb(0x33414e));
  p.drawText(text, Qt::AlignCenter, caption);
}

}  // namespace ui::detail
