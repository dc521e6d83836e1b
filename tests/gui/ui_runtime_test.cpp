// The window runtime with real widgets: texts as exact bytes, the controls' behaviour, stacking,
// modal loading, the message loop, Esc, the effects, the hand-off from a worker thread and the end
// of the program. The windows here come from small layouts of the tests' own, registered in place
// of the built-in ones for the length of a test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "text/gbk.h"
#include "ui/runtime.h"

namespace {

using ui::Kind;
using ui::Skin;
using ui::WindowId;

// Tests the window runtime with real Qt widgets, using three layouts of its own registered under
// the Register, Login and Prompt ids for each test. TearDown puts back the saved layouts under all
// four ids in kIds. Handlers bound in a layout count their calls in one global record, reset in
// SetUp. on_created also runs g_on_created, so a test can act on a window while it is still being
// loaded. Controls are reached by typed names such as kEdit, so window[name] gives a control of
// that kind. Texts go in and come out as byte strings, while the widgets show the decoded text;
// gbk turns this file's UTF-8 literals into those bytes.
std::string gbk(const char* utf8) { return text::utf8_to_gbk(utf8); }

// The tests' window, in place of the registration form, and the names of its controls (the other
// two windows take its button).
using TestWindow = ui::WindowOf<WindowId::Register>;
// Binds a control's kind to its name in the Register window. Asking for a name with another kind
// than its layout entry dies, as UnknownNamesAreFatal checks.
template <class C>
using Name = ui::ControlName<WindowId::Register, C>;
constexpr Name<ui::Frame> kFrame{"窗口EX1"};
constexpr Name<ui::Label> kLabel{"标签"};
constexpr Name<ui::Button> kButton{"按钮"};
constexpr Name<ui::EditBox> kEdit{"编辑"};
constexpr Name<ui::EditBox> kPassword{"密码"};
constexpr Name<ui::EditBox> kMultiLine{"多行编辑"};
constexpr Name<ui::CheckBox> kCheck{"选择"};
constexpr Name<ui::ComboBox> kCombo{"组合"};
constexpr Name<ui::EditBox> kInGroup{"组内"};
constexpr Name<ui::GroupBox> kGroup{"分组"};
constexpr Name<ui::PictureBox> kPicture{"图片"};
constexpr Name<ui::EditBox> kCovered{"被盖"};
constexpr Name<ui::PictureBox> kAnimation{"动画"};
constexpr Name<ui::ListBox> kList{"列表"};
constexpr Name<ui::Timer> kClock{"时钟"};
constexpr Name<ui::GroupBox> kRule{"分隔"};
constexpr Name<ui::Button> kClose{"关闭"};
constexpr Name<ui::Button> kMinimise{"最小化"};
constexpr Name<ui::Button> kShut{"关"};
constexpr Name<ui::Button> kSignIn{"登录"};

// ---- handlers: counters, plus a hook for what a creation handler should do
struct Seen {
  // One counter per handler, raised each time the runtime calls it.
  int created = 0, button = 0, label = 0, check = 0, row = 0, other = 0;
  std::vector<int> rows;  // the list's current row at each row-selected report
  std::vector<std::string> running;  // current_handler() inside the button's and the creation's
};
// Global because handlers are plain functions without arguments, bound in the layout by name.
Seen g_seen;
std::function<void(TestWindow&)> g_on_created;
// Set only by the list tests, so on_row can read the list's current row at the moment of each
// report.
TestWindow* g_list_window = nullptr;

void on_created() {
  ++g_seen.created;
  // Records current_handler() from inside the handler, showing the name the runtime reports while
  // a handler runs.
  g_seen.running.push_back(ui::current_handler());
  // Finds the window through ui::find while its own creation handler runs, so the window is
  // already registered by then.
  if (g_on_created) g_on_created(*ui::find<WindowId::Register>());
}
void on_button() {
  ++g_seen.button;
  g_seen.running.push_back(ui::current_handler());
}
void on_label() { ++g_seen.label; }
void on_check() { ++g_seen.check; }
void on_other() { ++g_seen.other; }
void on_row() {
  ++g_seen.row;
  if (g_list_window) g_seen.rows.push_back((*g_list_window)[kList].current_row());
}

// Twenty controls with ids 1 to 20. Positions are in window coordinates, except kInGroup, which is
// relative to its group box. The listing order decides stacking: an earlier entry lies in front of
// a later one.
constexpr ui::ControlSpec kTestControls[] = {
    {.control = kFrame,
     .id = 1,
     .left = 0,
     .top = 0,
     .width = 48,
     .height = 48,
     .text = "测试窗口"},
    {.control = kLabel,
     .id = 2,
     .left = 10,
     .top = 40,
     .width = 200,
     .height = 60,
     .text = "第一行",
     .handler = UI_HANDLER(on_label)},
    {.control = kButton,
     .id = 3,
     .left = 10,
     .top = 104,
     .width = 90,
     .height = 28,
     .text = "确定",
     .handler = UI_HANDLER(on_button)},
    {.control = kEdit,
     .id = 4,
     .left = 10,
     .top = 140,
     .width = 200,
     .height = 26,
     .max_length = 11},
    {.control = kPassword,
     .id = 5,
     .left = 10,
     .top = 172,
     .width = 200,
     .height = 26,
     .flags = ui::kPassword},
    {.control = kMultiLine,
     .id = 6,
     .left = 10,
     .top = 204,
     .width = 200,
     .height = 50,
     .flags = ui::kMultiLine},
    {.control = kCheck,
     .id = 7,
     .left = 10,
     .top = 260,
     .width = 20,
     .height = 24,
     .handler = UI_HANDLER(on_check)},
    {.control = kCombo, .id = 8, .left = 40, .top = 260, .width = 100, .height = 24},
    // Listed before its group box, and placed within it.
    {.control = kInGroup,
     .id = 9,
     .parent = kGroup,
     .left = 10,
     .top = 30,
     .width = 120,
     .height = 26},
    {.control = kGroup,
     .id = 10,
     .left = 230,
     .top = 40,
     .width = 220,
     .height = 120,
     .text = "分组"},
    // A picture listed before the edit box it overlaps lies over it.
    {.control = kPicture,
     .id = 11,
     .left = 190,
     .top = 140,
     .width = 16,
     .height = 16,
     .picture = ":/ok_tip.png"},
    {.control = kCovered,
     .id = 12,
     .left = 150,
     .top = 136,
     .width = 70,
     .height = 24,
     .flags = ui::kHidden},
    {.control = kAnimation,
     .id = 13,
     .left = 330,
     .top = 170,
     .width = 120,
     .height = 120,
     .picture = ":/idle.gif"},
    {.control = kList,
     .id = 14,
     .left = 10,
     .top = 300,
     .width = 300,
     .height = 150,
     .handler = UI_HANDLER(on_row)},
    {.control = kClock, .id = 15, .left = 5, .top = -30, .width = 40, .height = 24},
    {.control = kRule,
     .id = 16,
     .left = 4,
     .top = 458,
     .width = 452,
     .height = 1,
     .skin = Skin::Rule},
    {.control = kClose,
     .id = 17,
     .left = 4,
     .top = 459,
     .width = 452,
     .height = 32,
     .text = "关闭",
     .skin = Skin::Bar,
     .handler = UI_HANDLER(on_other)},
    {.control = kMinimise,
     .id = 18,
     .left = 390,
     .top = 6,
     .width = 30,
     .height = 30,
     .skin = Skin::RoundGreen,
     .handler = UI_HANDLER(on_other)},
    {.control = kShut,
     .id = 19,
     .left = 420,
     .top = 6,
     .width = 30,
     .height = 30,
     .skin = Skin::RoundRed,
     .handler = UI_HANDLER(on_other)},
    {.control = kSignIn,
     .id = 20,
     .left = 230,
     .top = 104,
     .width = 190,
     .height = 50,
     .skin = Skin::SignIn,
     .handler = UI_HANDLER(on_other)},
};

// esc_closes is true, so Esc destroys this window; the other two windows take only kButton.
const ui::WindowSpec kTestWindow = {.id = WindowId::Register,
                                    .name = "TestWindow",
                                    .width = 460,
                                    .height = 495,
                                    .caption = "测试",
                                    .esc_closes = true,
                                    .created_handler = UI_HANDLER(on_created),
                                    .controls = kTestControls};

constexpr ui::ControlSpec kOtherControls[] = {
    {.control = kButton,
     .id = 1,
     .left = 10,
     .top = 10,
     .width = 80,
     .height = 28,
     .text = "其他",
     .handler = UI_HANDLER(on_other)},
};
// Stands in for a window that Esc leaves open.
const ui::WindowSpec kOtherWindow = {.id = WindowId::Login,
                                     .name = "OtherWindow",
                                     .width = 200,
                                     .height = 100,
                                     .caption = "其他",
                                     .esc_closes = false,
                                     .created_handler = nullptr,
                                     .controls = kOtherControls};
// The modal test loads this layout under the Prompt id and shares the one-button control list.
const ui::WindowSpec kModalWindow = {.id = WindowId::Prompt,
                                     .name = "ModalWindow",
                                     .width = 200,
                                     .height = 100,
                                     .caption = "模态",
                                     .esc_closes = true,
                                     .created_handler = nullptr,
                                     .controls = kOtherControls};

// The four ids whose layouts SetUp saves and TearDown restores, and whose windows TearDown
// destroys.
const WindowId kIds[] = {WindowId::Login, WindowId::Prompt, WindowId::Register, WindowId::Console};

class UiRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the test layouts replace them, so TearDown can register the built-in layouts
    // again.
    for (WindowId id : kIds) saved_.push_back(*ui::registered_layout(id));
    ui::register_layout(kTestWindow);
    ui::register_layout(kOtherWindow);
    ui::register_layout(kModalWindow);
    g_seen = {};
    g_on_created = nullptr;
    g_list_window = nullptr;
  }
  void TearDown() override {
    // Windows are destroyed before the saved layouts come back, and observers and hooks are
    // cleared so nothing set by one test reaches the next.
    for (WindowId id : kIds)
      if (ui::Window* w = ui::find(id)) w->destroy();
    for (const ui::WindowSpec& spec : saved_) ui::register_layout(spec);
    ui::set_load_observer(nullptr);
    ui::set_effect_observer(nullptr);
    g_on_created = nullptr;
    g_list_window = nullptr;
    // destroy only hides a widget and defers its deletion, so deferred deletes are sent now to
    // free the widgets before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TestWindow& window() {
    // Loading runs on_created once and shows the window.
    TestWindow* w = ui::load<WindowId::Register>();
    EXPECT_NE(w, nullptr);
    return *w;
  }

  std::vector<ui::WindowSpec> saved_;
};

// Types text as a keyboard with an input method does: one key event per character, carrying it.
void type(QWidget* w, const QString& text) {
  // Each character goes as its own key event carrying the text, with no key code, as an input
  // method delivers it. A surrogate pair would be split, so the emoji test uses its own loop.
  for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), {});
}

// Rows of a widget's picture that hold ink, counted as separate bands.
int ink_bands(QWidget* w) {
  // Grabs the widget as drawn. A pixel row holds ink if any pixel's gray is below 128. Each run of
  // such rows counts as one band, so two text lines with a gap between them give 2.
  QImage img = w->grab().toImage();
  int bands = 0;
  bool in_band = false;
  for (int y = 0; y < img.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < img.width() && !ink; ++x) ink = qGray(img.pixel(x, y)) < 128;
    if (ink && !in_band) ++bands;
    in_band = ink;
  }
  return bands;
}

// ---- texts

TEST_F(UiRuntime, TextsKeepTheirExactBytes) {
  TestWindow& w = window();
  // Covers GBK text, bytes that are not GBK, an embedded NUL, CRLF and the empty string. The
  // explicit lengths keep the NUL and the bytes after it, which a plain C string would cut off.
  const std::string samples[] = {
      gbk("中文内容"),
      std::string("\x81\x20\xff\xfe tail", 9),  // not GBK at all
      std::string("a\0b", 3),
      gbk("两行\r\n第二行"),
      "",
  };
  // Every kind that holds a text of its own, and the frame's title.
  struct Holder {
    const char* name;
    std::function<void(const std::string&)> set;
    std::function<std::string()> get;
  };
  // Binds set and get to one control found once. The reference stays valid for as long as the
  // window lives.
  auto text_of = [&w](auto name) {
    auto& control = w[name];
    return Holder{name.text, [&control](const std::string& b) { control.set_text(b); },
                  [&control] { return control.text(); }};
  };
  const Holder holders[] = {
      text_of(kLabel),
      text_of(kButton),
      text_of(kEdit),
      text_of(kMultiLine),
      text_of(kCheck),
      text_of(kGroup),
      Holder{kFrame.text, [&w](const std::string& b) { w[kFrame].set_title(b); },
             [&w] { return w[kFrame].title(); }},
  };
  for (const std::string& bytes : samples) {
    SCOPED_TRACE(bytes);
    for (const Holder& holder : holders) {
      SCOPED_TRACE(holder.name);
      holder.set(bytes);
      EXPECT_EQ(holder.get(), bytes);
    }
    // The frame's title and the window's caption are separate texts, and each must keep the same
    // bytes.
    w[kFrame].set_title(bytes);
    EXPECT_EQ(w[kFrame].title(), bytes);
    w.set_caption(bytes);
    EXPECT_EQ(w.caption(), bytes);
  }
  // What a control shows is the decoded text.
  w[kLabel].set_text(gbk("中文"));
  // The widget shows the decoded characters, not the raw bytes.
  EXPECT_EQ(static_cast<QLabel*>(w[kLabel].widget())->text(), QStringLiteral("中文"));
  w.set_caption(gbk("标题"));
  EXPECT_EQ(w.widget()->windowTitle(), QStringLiteral("标题"));
}

TEST_F(UiRuntime, EditedTextReadsBackAsGbk) {
  TestWindow& w = window();
  // The box starts with bytes that are not GBK; Ctrl+A and typing replace them, and the box then
  // reads back as GBK.
  w[kEdit].set_text(std::string("\xff\xfe", 2));
  auto* le = static_cast<QLineEdit*>(w[kEdit].widget());
  le->setFocus();
  QTest::keyClick(le, Qt::Key_A, Qt::ControlModifier);
  type(le, QStringLiteral("帐号ab"));
  EXPECT_EQ(w[kEdit].text(), gbk("帐号ab"));

  auto* te = static_cast<QPlainTextEdit*>(w[kMultiLine].widget());
  // CRLF shows in the widget as a single newline. A Return typed by the user reads back as CRLF.
  w[kMultiLine].set_text(gbk("一\r\n二"));
  EXPECT_EQ(te->toPlainText(), QStringLiteral("一\n二"));
  te->setFocus();
  te->moveCursor(QTextCursor::End);
  QTest::keyClick(te, Qt::Key_Return);
  type(te, QStringLiteral("三"));
  EXPECT_EQ(w[kMultiLine].text(), gbk("一\r\n二\r\n三"));
}

// Characters GBK has no code for (Korean, an emoji, a no-break space) are not taken into a box,
// however they come, and the cursor stays right after what was taken; nothing becomes "?".
TEST_F(UiRuntime, BoxesTakeInOnlyWhatGbkCanHold) {
  TestWindow& w = window();
  // Korean letters, an emoji outside the Basic Multilingual Plane, and a no-break space all lack a
  // GBK code. Only "xy中" is kept.
  const QString typed = QStringLiteral("x비밀번호y\U0001F600\u00A0中");
  const QString kept = QStringLiteral("xy中");
  struct Way {
    const char* label;
    std::function<void(QWidget*, const QString&)> put;
  };
  const Way ways[] = {
      {"typed, a key event per character",
       [](QWidget* box, const QString& text) {
         for (qsizetype i = 0; i < text.size(); ++i) {
           // A high surrogate goes together with its low surrogate as one event, so the emoji
           // arrives whole instead of as two halves.
           const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
           QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, n), {});
           i += n - 1;
         }
       }},
      {"pasted",
       [](QWidget* box, const QString& text) {
         QGuiApplication::clipboard()->setText(text);
         QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
       }},
      {"committed by an input method",
       [](QWidget* box, const QString& text) {
         QInputMethodEvent commit;
         commit.setCommitString(text);
         QCoreApplication::sendEvent(box, &commit);
       }},
  };
  auto cursor = [](QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->cursorPosition();
    return static_cast<int>(static_cast<QPlainTextEdit*>(box)->textCursor().position());
  };
  auto shown = [](QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    return static_cast<QPlainTextEdit*>(box)->toPlainText();
  };
  for (const auto name : {kEdit, kPassword, kMultiLine}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(name.text) + ", " + way.label);
      // Each pass starts from "ab" with the cursor after 'a'. The kept "xy中" lands between them,
      // giving "axy中b" with the cursor at 1 + 3 = 4.
      w[name].set_text("ab");
      QWidget* box = w[name].widget();
      box->setFocus();
      if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setCursorPosition(1);
      } else {
        auto* plain = static_cast<QPlainTextEdit*>(box);
        QTextCursor c = plain->textCursor();
        c.setPosition(1);
        plain->setTextCursor(c);
      }
      way.put(box, typed);
      EXPECT_EQ(shown(box), "a" + kept + "b");
      EXPECT_EQ(cursor(box), 1 + kept.size());
      EXPECT_EQ(w[name].text(), gbk("axy中b"));
    }
  }
  // Over several lines: the line break stays, the letters GBK lacks go.
  auto* plain = static_cast<QPlainTextEdit*>(w[kMultiLine].widget());
  w[kMultiLine].set_text("");
  plain->setFocus();
  QGuiApplication::clipboard()->setText(QStringLiteral("甲\n을\n乙"));
  QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier);
  // The Korean line is dropped but its newline stays: 甲, newline, newline, 乙 are four characters,
  // so the cursor ends at 4.
  EXPECT_EQ(w[kMultiLine].text(), gbk("甲\r\n\r\n乙"));
  EXPECT_EQ(plain->textCursor().position(), 4);
  // A box's limit counts what is taken.
  w[kEdit].set_text("");
  w[kEdit].widget()->setFocus();
  // The Korean letters are dropped first, leaving 14 digits. The limit of 11 then keeps
  // "13800138000".
  QGuiApplication::clipboard()->setText(QStringLiteral("138번00138호00099"));
  QTest::keyClick(w[kEdit].widget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w[kEdit].text(), "13800138000");
  // Only such characters: the box stays empty.
  w[kPassword].set_text("");
  w[kPassword].widget()->setFocus();
  // Text made only of characters GBK lacks leaves the box empty.
  type(w[kPassword].widget(), QStringLiteral("비밀번호"));
  EXPECT_EQ(w[kPassword].text(), "");
}

TEST_F(UiRuntime, LineBreakShowsASecondLine) {
  TestWindow& w = window();
  w[kLabel].set_text(gbk("第一行"));
  // One line of text gives one band of ink. After the CRLF the label shows the text with a newline
  // and draws two bands.
  EXPECT_EQ(ink_bands(w[kLabel].widget()), 1);
  w[kLabel].set_text(gbk("第一行\r\n联系QQ：10086"));
  EXPECT_EQ(static_cast<QLabel*>(w[kLabel].widget())->text(),
            QStringLiteral("第一行\n联系QQ：10086"));
  EXPECT_EQ(ink_bands(w[kLabel].widget()), 2);
}

// ---- controls

TEST_F(UiRuntime, LabelReportsAClickWhenTheLeftButtonIsReleasedOverIt) {
  TestWindow& w = window();
  QWidget* label = w[kLabel].widget();
  // A press alone reports nothing; the click is counted on release.
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(g_seen.label, 0);
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(g_seen.label, 1);
  // Released elsewhere, or another button: no click.
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
  // x = 500 lies outside the 200-pixel-wide label, so this release is no click. Neither is a
  // right-button click.
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(500, 5));
  QTest::mouseClick(label, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(g_seen.label, 1);
}

TEST_F(UiRuntime, ButtonsAndCheckBoxRaiseTheirHandlers) {
  TestWindow& w = window();
  QTest::mouseClick(w[kButton].widget(), Qt::LeftButton);
  EXPECT_EQ(g_seen.button, 1);
  // The log names a handler by its function, as the layout bound it; outside handlers, nothing.
  EXPECT_EQ(g_seen.running, (std::vector<std::string>{"on_created", "on_button"}));
  EXPECT_STREQ(ui::current_handler(), "");
  // A click on a disabled button does not reach its handler.
  w[kButton].set_enabled(false);
  QTest::mouseClick(w[kButton].widget(), Qt::LeftButton);
  EXPECT_EQ(g_seen.button, 1);
  EXPECT_FALSE(w[kButton].enabled());

  // The user's toggle reports; the program's does not.
  QTest::mouseClick(w[kCheck].widget(), Qt::LeftButton);
  EXPECT_EQ(g_seen.check, 1);
  EXPECT_TRUE(w[kCheck].checked());
  // Setting the check from the program calls no handler, whether it turns the check off or on.
  w[kCheck].set_checked(false);
  w[kCheck].set_checked(true);
  EXPECT_EQ(g_seen.check, 1);
  EXPECT_TRUE(w[kCheck].checked());
}

TEST_F(UiRuntime, EditBoxesMaskPasswordsAndLimitLength) {
  TestWindow& w = window();
  auto* pw = static_cast<QLineEdit*>(w[kPassword].widget());
  EXPECT_EQ(w[kPassword].input_mode(), ui::InputMode::Password);
  w[kPassword].set_text(gbk("秘密pw"));
  // Two Chinese characters and "pw" show as four mask characters, one per character, while the
  // text reads back as the six GBK bytes.
  EXPECT_EQ(pw->displayText(), QStringLiteral("****"));
  EXPECT_EQ(w[kPassword].text(), gbk("秘密pw"));
  w[kPassword].set_input_mode(ui::InputMode::Normal);
  EXPECT_EQ(pw->displayText(), QStringLiteral("秘密pw"));
  w[kPassword].set_input_mode(ui::InputMode::ReadOnly);
  EXPECT_TRUE(pw->isReadOnly());

  auto* le = static_cast<QLineEdit*>(w[kEdit].widget());
  le->setFocus();
  // Thirteen digits typed, and the 11-character limit keeps the first 11.
  QTest::keyClicks(le, QStringLiteral("1380013800099"));
  EXPECT_EQ(w[kEdit].text(), "13800138000");
  le->clear();
  // Twelve Chinese characters give eleven kept. The limit counts characters, not the 22 bytes they
  // take in GBK.
  type(le, QStringLiteral("一二三四五六七八九十百千"));
  EXPECT_EQ(w[kEdit].text(), gbk("一二三四五六七八九十百"));
}

TEST_F(UiRuntime, ComboItemsAreNumberedFromOne) {
  TestWindow& w = window();
  ui::ComboBox& c = w[kCombo];
  // 0 stands for no item, and items are numbered from one.
  EXPECT_EQ(c.item_count(), 0);
  EXPECT_EQ(c.current_item(), 0);
  for (const char* item : {"力量", "智力", "体力", "精神"}) c.add_item(gbk(item));
  EXPECT_EQ(c.item_count(), 4);
  EXPECT_EQ(c.current_item(), 0);
  // Item 3 is the third one added, 体力.
  c.set_current_item(3);
  EXPECT_EQ(c.current_item(), 3);
  EXPECT_EQ(c.text(), gbk("体力"));
  EXPECT_EQ(static_cast<QComboBox*>(c.widget())->currentText(), QStringLiteral("体力"));
  c.set_current_item(0);
  EXPECT_EQ(c.current_item(), 0);
  // An index past the four items leaves no item current.
  c.set_current_item(5);
  EXPECT_EQ(c.current_item(), 0);
}

TEST_F(UiRuntime, LayoutPlacesControlsInTheirGroupAndStacksEarlierOnesInFront) {
  TestWindow& w = window();
  QWidget* group = w[kGroup].widget();
  QWidget* inner = w[kInGroup].widget();
  EXPECT_EQ(inner->parentWidget(), group);
  // The group at (230, 40) plus the inner offset (10, 30) puts the box at (240, 70) in the window.
  // left() still reports the layout's relative 10.
  EXPECT_EQ(inner->mapTo(w.widget(), QPoint(0, 0)), QPoint(240, 70));
  EXPECT_EQ(w[kInGroup].left(), 10);

  QWidget* picture = w[kPicture].widget();
  QWidget* covered = w[kCovered].widget();
  // Sibling widgets are drawn in child order, so a larger index lies above.
  const QObjectList& order = w.widget()->children();  // bottom to top
  // The picture is listed before the covered box yet lies above it, which shows that earlier
  // entries stack in front.
  EXPECT_GT(order.indexOf(picture), order.indexOf(covered));
  // The rule holds between any two siblings: 关闭 is listed after 按钮.
  EXPECT_LT(order.indexOf(w[kClose].widget()), order.indexOf(w[kButton].widget()));

  EXPECT_FALSE(w[kCovered].visible());
  EXPECT_TRUE(w[kPicture].visible());
  EXPECT_EQ(w[kPicture].picture(), ":/ok_tip.png");
  EXPECT_FALSE(static_cast<QLabel*>(picture)->pixmap().isNull());
  EXPECT_NE(static_cast<QLabel*>(w[kAnimation].widget())->movie(), nullptr);
  w[kPicture].set_picture("");
  EXPECT_TRUE(static_cast<QLabel*>(picture)->pixmap().isNull());
  // A timer has no widget but keeps its layout geometry, negative top included.
  EXPECT_EQ(w[kClock].widget(), nullptr);
  EXPECT_EQ(w[kClock].top(), -30);
  // The frame control's widget is the window's own widget.
  EXPECT_EQ(w[kFrame].widget(), w.widget());
}

TEST_F(UiRuntime, UnknownNamesAreFatal) {
  TestWindow& w = window();
  // Each EXPECT_DEATH runs in a child process; the message names the window and the control.
  EXPECT_DEATH(w[Name<ui::Label>{"无此控件"}], "TestWindow has no control named 无此控件");
  EXPECT_DEATH(w.control("无此控件"), "TestWindow has no control named 无此控件");
  // A control asked for as another kind than it is.
  EXPECT_DEATH(w[Name<ui::ListBox>{kLabel.text}],
               "TestWindow: control 标签 is a Label, not a ListBox");
  // created_handler names a handler registered under no name, and loading dies with that name in
  // the message.
  static constexpr ui::WindowSpec kBad = {.id = WindowId::Console,
                                          .name = "BadWindow",
                                          .width = 100,
                                          .height = 100,
                                          .caption = "",
                                          .esc_closes = false,
                                          .created_handler = {nullptr, "no_such_handler"},
                                          .controls = kOtherControls};
  ui::register_layout(kBad);
  EXPECT_DEATH(ui::load(WindowId::Console), "no handler registered under the name no_such_handler");
}

// ---- the multi-column list

class UiRuntimeList : public UiRuntime {
 protected:
  // Each list test starts with a loaded window and two columns: width 80 with inset 10, and width
  // 150 with inset 30.
  void SetUp() override {
    UiRuntime::SetUp();
    win_ = &window();
    g_list_window = win_;
    list().add_column(gbk("代码"), 80, 10);
    list().add_column(gbk("物品名称"), 150, 30);
  }
  ui::ListBox& list() { return (*win_)[kList]; }
  QTableWidget* table() { return static_cast<QTableWidget*>(list().widget()); }
  // Rows get the numbers 1001, 1002, … and the cells "1"/"物品1" onward. append_row returns the new
  // row's index for set_cell, and true asks for the repaint at once.
  void fill(int rows) {
    for (int i = 1; i <= rows; ++i) {
      int r = list().append_row(1000 + i, true);
      list().set_cell(r, 1, std::to_string(i));
      list().set_cell(r, 2, gbk("物品") + std::to_string(i));
    }
  }
  QPoint row_point(int row) {
    // The model index is zero-based, so a one-based row becomes row - 1. Column index 1 is the
    // second column.
    return table()->visualRect(table()->model()->index(row - 1, 1)).center();
  }
  TestWindow* win_ = nullptr;
};

TEST_F(UiRuntimeList, CellsRowZeroAndRowsAfterTheLast) {
  EXPECT_EQ(list().column_count(), 2);
  EXPECT_EQ(list().column_width(2), 150);
  EXPECT_EQ(list().column_inset(2), 30);
  fill(3);
  EXPECT_EQ(list().row_count(), 3);
  EXPECT_EQ(list().row_number(2), 1002);
  // Row 0 reads the column titles.
  EXPECT_EQ(list().cell(0, 1), gbk("代码"));
  EXPECT_EQ(list().cell(0, 2), gbk("物品名称"));
  EXPECT_EQ(list().cell(2, 2), gbk("物品2"));
  // A row past the last, or a column past the last, reads as empty.
  EXPECT_EQ(list().cell(4, 1), "");
  EXPECT_EQ(list().cell(1, 3), "");
  EXPECT_EQ(list().current_row(), 0);
  // Bytes that are not GBK are stored and read back unchanged.
  const std::string odd("\x81\x30\xff", 3);
  list().set_cell(3, 2, odd);
  EXPECT_EQ(list().cell(3, 2), odd);
  // The table's item (1, 1) is zero-based, so it is row 2, column 2 of the list.
  EXPECT_EQ(table()->item(1, 1)->text(), QStringLiteral("物品2"));
  // Filling and setting cells raise no row report.
  EXPECT_EQ(g_seen.row, 0);
}

TEST_F(UiRuntimeList, SelectionsReportTheRowButEmptyingDoesNot) {
  fill(5);
  list().select_row(2);
  EXPECT_EQ(g_seen.rows, std::vector<int>{2});
  list().select_row(2);  // the same row again still reports
  EXPECT_EQ(g_seen.rows, (std::vector<int>{2, 2}));

  // Clicking row 4 reports 4, and clicking it again reports again.
  QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, row_point(4));
  EXPECT_EQ(g_seen.rows, (std::vector<int>{2, 2, 4}));
  QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, row_point(4));
  EXPECT_EQ(g_seen.rows, (std::vector<int>{2, 2, 4, 4}));
  table()->setFocus();
  // Down from row 4 moves to row 5 and reports it.
  QTest::keyClick(table(), Qt::Key_Down);
  EXPECT_EQ(g_seen.rows, (std::vector<int>{2, 2, 4, 4, 5}));

  // Programmatic changes that are not selections report nothing.
  fill(2);
  list().delete_all_rows();
  EXPECT_EQ(list().row_count(), 0);
  EXPECT_EQ(list().current_row(), 0);
  EXPECT_EQ(list().cell(1, 1), "");
  EXPECT_EQ(g_seen.row, 5);
  // Focus alone selects nothing.
  fill(3);
  list().focus();
  EXPECT_TRUE(list().has_focus());
  EXPECT_EQ(list().current_row(), 0);
  EXPECT_EQ(g_seen.row, 5);
}

TEST_F(UiRuntimeList, DeferredRepaintAndScrollToTop) {
  // With false the repaint is deferred: it is marked pending and the table stops updating until
  // repaint() runs.
  list().append_row(1, false);
  EXPECT_TRUE(list().repaint_pending());
  EXPECT_FALSE(table()->updatesEnabled());
  list().append_row(2, false);
  list().set_cell(2, 1, "x");
  list().repaint();
  EXPECT_FALSE(list().repaint_pending());
  EXPECT_TRUE(table()->updatesEnabled());
  // Appending with true while nothing is pending leaves nothing pending.
  list().append_row(3, true);
  EXPECT_FALSE(list().repaint_pending());

  list().delete_all_rows();
  fill(200);
  list().scroll_to_top(40);
  EXPECT_EQ(list().top_visible_row(), 40);
  // With 200 rows the last row cannot stand at the top. The view stops where the last row is in
  // sight, so the top row lies between 191 and 199.
  list().scroll_to_top(200);  // as far as the list can scroll: the last row is in view
  EXPECT_LT(list().top_visible_row(), 200);
  EXPECT_GT(list().top_visible_row(), 190);
  list().scroll_to_top(1);
  EXPECT_EQ(list().top_visible_row(), 1);
}

// What the window shows of the list now (its backing store), and the list drawn afresh: a row
// appended without the repaint it needed leaves the first behind the second. The square where the
// two scroll bars meet is left out: Qt draws its edge one way when it draws the whole list and
// another when it draws a part of it, whatever the list holds.
QImage without_corner(QWidget* list, QImage image) {
  // Both images are converted to one format, so they compare pixel for pixel.
  image = image.convertToFormat(QImage::Format_RGB32);
  auto* table = static_cast<QTableWidget*>(list);
  // A corner square exists only when both scroll bars show. It is painted black in both images, so
  // its edge drawing plays no part in the comparison.
  if (table->verticalScrollBar()->isVisible() && table->horizontalScrollBar()->isVisible()) {
    const QPoint corner(table->verticalScrollBar()->mapTo(table, QPoint(0, 0)).x(),
                        table->horizontalScrollBar()->mapTo(table, QPoint(0, 0)).y());
    QPainter(&image).fillRect(QRect(corner, list->rect().bottomRight()), Qt::black);
  }
  return image;
}
QImage on_screen(QWidget* list) {
  // Grabs the screen over the list's rectangle in its window, which is what is actually displayed,
  // not a fresh render.
  const QPoint at = list->mapTo(list->window(), QPoint(0, 0));
  return without_corner(
      list, QGuiApplication::primaryScreen()
                ->grabWindow(list->window()->winId(), at.x(), at.y(), list->width(), list->height())
                .toImage());
}
// grab() renders the widget anew, the reference for what the list ought to look like.
QImage drawn_afresh(QWidget* list) { return without_corner(list, list->grab().toImage()); }

TEST_F(UiRuntimeList, RowsAppendedOneByOneShowAsIfDrawnAfresh) {
  struct Case {
    const char* label;
    int rows;
    int scroll_at;     // after this many rows the user scrolls ...
    int scroll_to;     // ... to this value of the vertical scroll bar (0: no scroll)
    bool wide;         // a third column makes a horizontal scroll bar too
    bool empty_first;  // the list held rows and was emptied before
  };
  const Case cases[] = {
      {"fewer rows than the view holds", 3, 0, 0, false, false},
      {"just past the view", 7, 0, 0, false, false},
      {"far past the view", 400, 0, 0, false, false},
      {"both scroll bars", 400, 0, 0, true, false},
      {"scrolled while rows arrive", 400, 100, 60, true, false},
      {"scrolled to the end while rows arrive", 400, 100, 1000, false, false},
      {"emptied, then filled again", 300, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case uses a fresh window, so rows and scrolling from the last case do not carry over.
    win_->destroy();
    win_ = &window();
    g_list_window = win_;
    list().add_column(gbk("代码"), 80, 10);
    list().add_column(gbk("物品名称"), 150, 30);
    if (c.wide) list().add_column(gbk("备注"), 200, 5);
    // Lets the new columns lay out before rows arrive.
    ui::do_events();
    if (c.empty_first) {
      // 500 rows scrolled to row 250, then emptied, so refilling starts from a list that was
      // scrolled.
      fill(500);
      list().scroll_to_top(250);
      ui::do_events();
      list().delete_all_rows();
    }
    for (int i = 1; i <= c.rows; ++i) {
      const int r = list().append_row(i, true);
      list().set_cell(r, 1, std::to_string(i));
      list().set_cell(r, 2, gbk("物品") + std::to_string(i));
      // Events are pumped after each row, as they would be between rows arriving one by one.
      ui::do_events();
      if (i == c.scroll_at) {
        table()->verticalScrollBar()->setValue(c.scroll_to);
        ui::do_events();
      }
      // Checks at the last row, at the scroll point and at every 97th row, for example 97, 194,
      // 291 and 388 of 400.
      if (i == c.rows || i == c.scroll_at || i % 97 == 0) {
        SCOPED_TRACE(i);
        ui::do_events();  // what a repaint in the middle of a repaint asks for comes a turn later
        ASSERT_EQ(on_screen(table()), drawn_afresh(table()));
      }
    }
    // The range is the one a full layout gives: scrolling reaches the last row and no further.
    const int maximum = table()->verticalScrollBar()->maximum();
    const int page = table()->verticalScrollBar()->pageStep();
    table()->doItemsLayout();
    EXPECT_EQ(table()->verticalScrollBar()->maximum(), maximum);
    EXPECT_EQ(table()->verticalScrollBar()->pageStep(), page);
    list().scroll_to_top(c.rows);
    ui::do_events();
    EXPECT_EQ(on_screen(table()), drawn_afresh(table()));
    // After scrolling to the last row, that row's whole rectangle lies inside the viewport.
    const QRect last = table()->visualRect(table()->model()->index(c.rows - 1, 0));
    EXPECT_TRUE(table()->viewport()->rect().contains(last)) << "the last row is in view";
  }
}

TEST_F(UiRuntimeList, ColumnTitlesStandAtTheirInsets) {
  QHeaderView* header = table()->horizontalHeader();
  // Grabs the header as drawn. For each column it scans 60 pixels from the section's start for the
  // first pixel darker than 110, skipping two pixel rows at the top and bottom.
  QImage img = header->viewport()->grab().toImage();
  for (int column : {1, 2}) {
    SCOPED_TRACE(column);
    // The header counts sections from zero, so column n is section n - 1.
    const int x0 = header->sectionViewportPosition(column - 1);
    int first_ink = -1;
    for (int x = x0; x < x0 + 60 && first_ink < 0; ++x)
      for (int y = 2; y < img.height() - 2; ++y)
        if (qGray(img.pixel(x, y)) < 110) {
          first_ink = x;
          break;
        }
    ASSERT_GE(first_ink, 0);
    const int inset = list().column_inset(column);
    // The title's first ink must start at the inset or up to 3 pixels after it, for example 30 to
    // 33 pixels in for column 2.
    EXPECT_GE(first_ink - x0, inset);
    EXPECT_LE(first_ink - x0, inset + 3);
  }
}

// ---- windows

TEST_F(UiRuntime, LoadShowsTheWindowCentredUnlessItsHandlerDecided) {
  TestWindow& w = window();
  EXPECT_EQ(g_seen.created, 1);
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(ui::find(WindowId::Register), &w);
  EXPECT_EQ(w.widget()->size(), QSize(460, 495));
  // Equal minimum and maximum sizes fix the window at 460 by 495, and it has no system frame.
  EXPECT_EQ(w.widget()->minimumSize(), w.widget()->maximumSize());
  EXPECT_TRUE(w.widget()->windowFlags() & Qt::FramelessWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // A window left to the runtime is centred on the primary screen's available area.
  EXPECT_EQ(QRect(w.left(), w.top(), w.width(), w.height()).center(), screen.center());
  w.destroy();

  // A creation handler that hides the window keeps it hidden after load, and it can then be moved
  // freely.
  g_on_created = [](ui::Window& self) { self.hide(); };
  ui::Window* hidden = ui::load(WindowId::Register);
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->visible());
  hidden->move(123, 45);
  EXPECT_EQ(hidden->left(), 123);
  EXPECT_EQ(hidden->top(), 45);
  hidden->destroy();

  const int before = ui::window_count();
  // A creation handler that destroys the window makes load return null without changing the window
  // count.
  g_on_created = [](ui::Window& self) { self.destroy(); };
  EXPECT_EQ(ui::load(WindowId::Register), nullptr);
  EXPECT_EQ(ui::window_count(), before);
}

TEST_F(UiRuntime, DestroyTakesTheWindowAwayAtOnce) {
  TestWindow& w = window();
  // A QPointer turns null once the widget is deleted.
  QPointer<QWidget> widget = w.widget();
  const int before = ui::window_count();
  // The window leaves the count and the lookup at once, and its widget is hidden. Deletion of the
  // widget waits for the deferred delete.
  w.destroy();
  EXPECT_EQ(ui::window_count(), before - 1);
  EXPECT_EQ(ui::find(WindowId::Register), nullptr);
  EXPECT_FALSE(widget->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(widget.isNull());
}

TEST_F(UiRuntime, OnTopAndMinimise) {
  TestWindow& w = window();
  w.set_on_top(true);
  EXPECT_TRUE(w.on_top());
  EXPECT_TRUE(w.visible());
  // On top, the window stays visible and its widget carries the stays-on-top flag.
  EXPECT_TRUE(w.widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  w.minimise();
  EXPECT_TRUE(w.minimised());
  EXPECT_EQ(ui::find(WindowId::Register), &w);
}

TEST_F(UiRuntime, ModalLoadDisablesTheOthersAndRestoresTheirStates) {
  ui::Window& first = window();
  ui::Window& second = *ui::load(WindowId::Login);
  // Disabled before the modal load, to show that load_modal restores each window's earlier state
  // instead of enabling them all.
  second.widget()->setEnabled(false);  // already disabled before the modal window
  bool checked = false;
  // Runs inside load_modal's wait. It checks the states while the modal window is open, then
  // destroys it, which lets load_modal return.
  QTimer::singleShot(0, [&] {
    ui::Window* modal = ui::find(WindowId::Prompt);
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(modal->enabled());
    EXPECT_FALSE(first.enabled());
    EXPECT_FALSE(second.enabled());
    // The modal window's transient parent is the window passed as its owner.
    EXPECT_EQ(modal->widget()->windowHandle()->transientParent(), first.widget()->windowHandle());
    checked = true;
    modal->destroy();
  });
  ui::load_modal(WindowId::Prompt, &first);
  EXPECT_TRUE(checked);
  EXPECT_EQ(ui::find(WindowId::Prompt), nullptr);
  EXPECT_TRUE(first.enabled());
  // Afterwards the first window is enabled again and the second stays disabled, as it was before.
  EXPECT_FALSE(second.enabled());
}

TEST_F(UiRuntime, MessageLoopRunsWhileAHiddenWindowExists) {
  TestWindow& w = window();
  w.hide();
  bool destroyed = false;
  // Destroys the only window 50 ms later. run_message_loop returning only after that shows a
  // hidden window keeps the loop running.
  QTimer::singleShot(50, [&] {
    EXPECT_EQ(ui::window_count(), 1);
    destroyed = true;
    w.destroy();
  });
  ui::run_message_loop();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(ui::window_count(), 0);
}

TEST_F(UiRuntime, EscDestroysOnlyAnEscClosableWindowAndRunsNoHandler) {
  TestWindow& closable = window();
  ui::Window& other = *ui::load(WindowId::Login);
  // The Login layout here has esc_closes false, so Esc leaves that window open.
  QTest::keyClick(other.widget(), Qt::Key_Escape);
  EXPECT_EQ(ui::find(WindowId::Login), &other);

  QWidget* edit = closable[kEdit].widget();
  edit->setFocus();
  // Esc reaches the window even with focus in a child edit box, and it destroys only that window.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(ui::find(WindowId::Register), nullptr);
  EXPECT_EQ(ui::find(WindowId::Login), &other);
  // Closing by Esc runs no control's handler.
  EXPECT_EQ(g_seen.button + g_seen.other + g_seen.label + g_seen.check + g_seen.row, 0);
}

// ---- effects

TEST_F(UiRuntime, SevenDistinctEffectsEachEndingInPlace) {
  // Long enough for steps in the middle of the animation, whatever the machine's load.
  ui::set_effect_duration(200);
  // The destructor puts 20 ms back even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { ui::set_effect_duration(20); }
  } restore;
  TestWindow& w = window();
  // Starts hidden at a known place, so each appear effect must end visible at exactly that place.
  w.hide();
  const QPoint place(100, 80);
  w.move(place.x(), place.y());
  struct Mid {
    QRegion mask;
    QPoint pos;
  };
  std::vector<Mid> mids;
  std::vector<double> shares;
  bool input_taken = false;
  // Called at each step with the share of the window shown, from 0 up to 1 when appearing and down
  // to 0 when hiding.
  ui::set_effect_observer([&](ui::Window& win, double shown) {
    shares.push_back(shown);
    // Records the first step between a quarter and three quarters, once per effect, since mids is
    // cleared before each.
    if (shown > 0.25 && shown < 0.75 && mids.empty()) {
      mids.push_back({win.widget()->mask(), win.widget()->pos()});
      // Input during an effect goes nowhere.
      QTest::mouseClick(dynamic_cast<TestWindow&>(win)[kButton].widget(), Qt::LeftButton);
      input_taken = input_taken || g_seen.button != 0;
    }
  });
  std::vector<Mid> appear_mids;
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    mids.clear();
    shares.clear();
    // A negative number with phase 1 plays effect n as an appearance; a positive number with phase
    // 2 plays it as a hide.
    w.play_effect(-n, 1);
    ASSERT_FALSE(shares.empty());
    // The last share is exactly 1.0, so play_effect returned only after the animation ended.
    EXPECT_EQ(shares.back(), 1.0);  // returned only once the animation was over
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(w.widget()->pos(), place);
    // When the effect is over, the mask is cleared and the position is back at the starting place.
    EXPECT_TRUE(w.widget()->mask().isEmpty());
    ASSERT_FALSE(mids.empty());
    EXPECT_FALSE(mids.front().mask.isEmpty());
    // In the middle, the window is partly shown: its mask is neither empty nor the whole window.
    EXPECT_NE(mids.front().mask, QRegion(w.widget()->rect()));
    appear_mids.push_back(mids.front());

    shares.clear();
    w.play_effect(n, 2);
    ASSERT_FALSE(shares.empty());
    // A hide ends at share 0.0 with the window hidden, again at its place and without a mask.
    EXPECT_EQ(shares.back(), 0.0);
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(w.widget()->pos(), place);
    EXPECT_TRUE(w.widget()->mask().isEmpty());
  }
  EXPECT_FALSE(input_taken);
  // Compare the effects at the middle by the share of the window they show there, normalised to
  // its area, and by the shape itself.
  for (size_t a = 0; a < appear_mids.size(); ++a)
    for (size_t b = a + 1; b < appear_mids.size(); ++b) {
      // Compares each of the 21 pairs among the seven effects.
      SCOPED_TRACE(testing::Message() << a + 1 << " vs " << b + 1);
      // Masks are shifted by the window's position, so effects that move the window are compared
      // in screen terms.
      const bool same_shape = appear_mids[a].mask.translated(appear_mids[a].pos) ==
                              appear_mids[b].mask.translated(appear_mids[b].pos);
      const QRect ra = appear_mids[a].mask.boundingRect(), rb = appear_mids[b].mask.boundingRect();
      // Two effects sampled at slightly different moments still differ in kind: in the edges
      // their masks touch.
      auto edges = [&](const QRect& r) {
        const QSize s = w.widget()->size();
        // Which of the four window edges the mask's bounding box reaches, within a pixel.
        return std::vector<bool>{r.left() <= 1, r.top() <= 1, r.right() >= s.width() - 2,
                                 r.bottom() >= s.height() - 2};
      };
      EXPECT_FALSE(same_shape);
      // The middle moments are sampled at slightly different shares, so a pair must also differ in
      // touched edges, in mask rectangle count, or in position.
      EXPECT_TRUE(edges(ra) != edges(rb) ||
                  appear_mids[a].mask.rectCount() != appear_mids[b].mask.rectCount() ||
                  appear_mids[a].pos != appear_mids[b].pos);
    }
}

// ---- threads

TEST_F(UiRuntime, WorkerChangesReachTheGuiThread) {
  TestWindow& w = window();
  ui::Label& label = w[kLabel];
  // Starts at width 5. Then 150 posted steps of +2 give 5 + 300 = 305.
  label.set_width(5);
  std::thread worker([&label] {
    // Posted from the worker thread; the calls run on the GUI thread in the order posted.
    ui::post_to_gui([&label] { label.set_visible(true); });
    for (int i = 0; i < 150; ++i) {
      ui::post_to_gui([&label] { label.set_width(label.width() + 2); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  worker.join();
  // After the join, every call is queued; qWaitFor processes events for up to 5 s until they have
  // all run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return label.width() == 305; }, 5000));
  EXPECT_EQ(label.width(), 305);
  EXPECT_EQ(label.widget()->width(), 305);
  // Changing the width leaves the label's left at 10.
  EXPECT_EQ(label.left(), 10);
}

// ---- the end of the program

void end_with_code() {
  // Static, so it counts across both exit paths in the child process. A second hook run exits with
  // 9, which fails the expected code 7.
  static int hook_runs = 0;
  ui::set_exit_hook([] {
    if (++hook_runs > 1) _exit(9);  // a second run shows in the exit code
    // Printing 0 windows shows that the windows are destroyed before the hook runs.
    std::fprintf(stderr, "HOOK windows %d\n", ui::window_count());
  });
  ui::load(WindowId::Register);
  ui::load(WindowId::Login);
  // The exit steps run first, as the program's entry runs them. end_program(7) then ends with code
  // 7 without running the hook a second time.
  ui::run_exit_steps();
  ui::end_program(7);
}

TEST_F(UiRuntime, EndProgramDestroysTheWindowsRunsTheHookOnceAndExits) {
  // Runs in a child process. The parent matches exit code 7 and the single "HOOK windows 0" line.
  EXPECT_EXIT(end_with_code(), ::testing::ExitedWithCode(7), "HOOK windows 0\n");
}

}  // namespace
