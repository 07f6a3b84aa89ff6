// Plain windows on the Qt backend: text drawn into its cells, the white box
// that covers what was there, the caret, key and input-method events, closing,
// the wait, and the outer/client geometry.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QPainter>
#include <QGuiApplication>
#include <QPixmap>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/encoding.h"
#include "terminal/console_output.h"
#include "terminal/terminal_wnd.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/test_support.h"

namespace {

using platform::Charset;
using platform::FontSpec;
using platform::Message;
using platform::MessageType;
using qttest::InkBounds;
using qttest::PlainWindow;
using testsupport::Bytes;

class CanvasWindowTest : public qttest::QtBackendTest {
 protected:
  void MakeWindow(int width = 400, int height = 300) {
    platform::WindowSpec spec;
    spec.title = "canvas";
    spec.left = 20;
    spec.top = 40;
    spec.width = width;
    spec.height = height;
    ASSERT_TRUE(window.CreateNativeWindow(spec));
  }
  QImage Image() { return backend().BackingImage(window.Id()); }

  PlainWindow window;
};

// The character drawn alone in its own image with the terminal's first font, cropped to its ink.
QImage ReferenceGlyph(char32_t codePoint) {
  QFont font(QStringLiteral("IPAGothic"));
  font.setPixelSize(16);
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(16, 16 + QFontMetrics(font).ascent()), QString::fromUcs4(&codePoint, 1));
  }
  return image.copy(InkBounds(image, image.rect()));
}

TEST_F(CanvasWindowTest, NewWindowIsWhite) {
  MakeWindow();
  QImage image = Image();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(400, 300));
  EXPECT_TRUE(InkBounds(image, image.rect()).isEmpty());
}

TEST_F(CanvasWindowTest, TextLandsInItsCellsAndIsTheRightCharacter) {
  struct GlyphCase {
    const char* name;
    std::string bytes;
    Charset charset;
    char32_t expected;  // the character the code page gives these bytes
  } cases[] = {
      {"Latin e acute, Windows-1252 E9", Bytes({0xE9}), Charset::Ansi, 0x00E9},
      {"katakana fu, code page 932 83 74", Bytes({0x83, 0x74}), Charset::ShiftJis, 0x30D5},
      {"Cyrillic a, code page 932 84 70", Bytes({0x84, 0x70}), Charset::Default, 0x0430},
  };
  MakeWindow();
  int column = 2;
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DrawContext context(window);
    if (c.charset == Charset::Default) context.SelectDefaultFont();
    else context.SelectFont(FontSpec{c.charset, 16, true});
    platform::TextMetrics metrics = context.Metrics();
    ASSERT_GT(metrics.averageWidth, 0);
    const int cellWidth = std::max(9, metrics.averageWidth);
    const int cellHeight = std::max(18, metrics.height);
    const int x = 5 + column * cellWidth;
    const int y = 12 + 1 * cellHeight;
    context.TextOut(x, y, c.bytes);

    QImage image = Image();
    QRect cells(x, y, static_cast<int>(c.bytes.size()) * cellWidth, cellHeight);
    QRect ink = InkBounds(image, image.rect());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(cells.contains(ink)) << "ink at " << ink.x() << "," << ink.y() << " "
                                     << ink.width() << "x" << ink.height();
    EXPECT_EQ(image.copy(ink), ReferenceGlyph(c.expected));
    context.FillWhite({0, 0, 400, 300});
    column += 3;
  }
}

TEST_F(CanvasWindowTest, TextCoversWhatWasInItsCell) {
  MakeWindow();
  platform::DrawContext context(window);
  context.SelectFont(FontSpec{Charset::Ansi, 16, true});
  context.TextOut(30, 30, "W");
  context.TextOut(30, 30, "i");
  context.TextOut(100, 30, "i");
  QImage image = Image();
  QImage overwritten = image.copy(30, 30, 40, 30);
  QImage fresh = image.copy(100, 30, 40, 30);
  EXPECT_EQ(overwritten, fresh);

  context.FillWhite({0, 0, 400, 300});
  EXPECT_TRUE(InkBounds(Image(), QRect(0, 0, 400, 300)).isEmpty());
}

TEST_F(CanvasWindowTest, CaretIsDrawnOverTheImageOnlyWhileShown) {
  MakeWindow();
  window.Show(true);
  window.CreateCaret(1, 14);
  window.SetCaretPos(50, 30);
  QWidget* widget = backend().NativeWidget(window.Id());
  auto caretInk = [&] {
    QImage shot = widget->grab().toImage();
    return InkBounds(shot, shot.rect());
  };
  EXPECT_TRUE(caretInk().isEmpty()) << "a new caret stays hidden";
  window.ShowCaret();
  EXPECT_EQ(caretInk(), QRect(50, 30, 1, 14));
  window.HideCaret();
  EXPECT_TRUE(caretInk().isEmpty());
  // The caret is never part of what was drawn.
  window.ShowCaret();
  EXPECT_TRUE(InkBounds(Image(), QRect(0, 0, 400, 300)).isEmpty());
}

TEST_F(CanvasWindowTest, KeysAndInputMethodCommitsBecomeKeyMessages) {
  MakeWindow();
  window.Show(true);
  QWidget* widget = backend().NativeWidget(window.Id());
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  QCoreApplication::sendEvent(widget, &tab);
  QKeyEvent eacute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
  QCoreApplication::sendEvent(widget, &eacute);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
  QCoreApplication::sendEvent(widget, &release);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("ア"));
  QCoreApplication::sendEvent(widget, &commit);

  // Translated the way the program's loops do it: key-downs with text give characters.
  std::vector<std::pair<MessageType, std::uint32_t>> seen;
  Message m;
  while (platform::PeekMessage(m)) {
    if (m.type == MessageType::Paint) continue;
    EXPECT_EQ(m.window, window.Id());
    seen.emplace_back(m.type, m.code);
    platform::TranslateMessage(m);
  }
  const std::vector<std::pair<MessageType, std::uint32_t>> expected = {
      {MessageType::KeyDown, platform::kKeyTab}, {MessageType::Char, 0x09},
      {MessageType::KeyDown, platform::kKeyOther}, {MessageType::Char, 0xE9},
      {MessageType::KeyUp, platform::kKeyOther},
      // ア is 83 41 in code page 932.
      {MessageType::KeyDown, platform::kKeyOther}, {MessageType::Char, 0x83},
      {MessageType::Char, 0x41},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(CanvasWindowTest, CloseBoxAsksTheProgramWhichDestroysTheWindow) {
  MakeWindow();
  window.Show(true);
  QWidget* widget = backend().NativeWidget(window.Id());
  widget->close();
  EXPECT_TRUE(window.IsAlive()) << "closing is the program's decision";
  EXPECT_TRUE(widget->isVisible());

  std::vector<Message> messages = qttest::TakeMessages();
  auto close = std::find_if(messages.begin(), messages.end(),
                            [](const Message& m) { return m.type == MessageType::Close; });
  ASSERT_NE(close, messages.end());
  platform::DispatchMessage(*close);
  EXPECT_FALSE(window.IsAlive());
  EXPECT_EQ(backend().NativeWidget(window.Id()), nullptr);
  EXPECT_EQ(window.destroyedNotices, 1);
}

// Drawing goes into the image at once; the window shows it once the program
// lets Qt run (its waits pump the backend first), in one repaint.
TEST_F(CanvasWindowTest, WhatIsDrawnIsShownWhenTheProgramWaits) {
  MakeWindow();
  window.Show(true);
  QWidget* widget = backend().NativeWidget(window.Id());
  for (int i = 0; i < 5; ++i) backend().Pump();  // the first exposure is over
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  widget->installEventFilter(&counter);
  {
    platform::DrawContext context(window);
    context.SelectFont(FontSpec{Charset::Ansi, 16, true});
    for (int column = 0; column < 10; ++column) context.TextOut(30 + 9 * column, 30, "W");
  }
  backend().Pump();
  EXPECT_EQ(counter.paints, 1);
  widget->removeEventFilter(&counter);
  EXPECT_FALSE(InkBounds(Image(), QRect(30, 30, 90, 20)).isEmpty());
}

// A typed letter is shown with the caret's move past it in one repaint of one
// rectangle: the cell, the caret's old place inside it and its new place.
TEST_F(CanvasWindowTest, AnEchoAndTheCaretsMoveAreOneRectangle) {
  drilva::CTerminalWnd terminal;
  drilva::g_terminal = &terminal;
  const platform::Rect& r = drilva::kTerminalCreateRect;
  terminal.CreateTerminal("echo", r.left, r.top, r.right, r.bottom);
  QWidget* widget = backend().NativeWidget(terminal.Id());
  terminal.PlaceCaret();
  terminal.ShowTerminalCaret();
  for (int i = 0; i < 5; ++i) backend().Pump();  // the first exposure is over
  struct PaintRecorder : QObject {
    std::vector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
      return false;
    }
  } recorder;
  widget->installEventFilter(&recorder);
  const QRect cell(terminal.m_x, terminal.m_y, terminal.m_cellWidth, terminal.m_cellHeight);
  const QRect before = backend().CaretOf(terminal.Id()).box;
  drilva::EchoChar('a');
  const platform::qt::Caret after = backend().CaretOf(terminal.Id());
  backend().Pump();
  widget->removeEventFilter(&recorder);
  drilva::g_terminal = nullptr;
  ASSERT_EQ(recorder.regions.size(), 1u);
  const QRegion& region = recorder.regions[0];
  EXPECT_EQ(region.rectCount(), 1);
  EXPECT_TRUE(region.contains(cell));
  EXPECT_TRUE(region.contains(before));
  EXPECT_TRUE(region.contains(after.box));
  EXPECT_EQ(after.box.topLeft(), QPoint(cell.right() + 1, cell.top() + 2));
  EXPECT_TRUE(after.visible && after.lit);
}

// The terminal's scroll moves the pixels of the rows that show what a repaint
// draws and redraws the others: the image is the full repaint's, pixel for pixel.
TEST_F(CanvasWindowTest, ATerminalScrollGivesTheFullRepaintsPixels) {
  const std::string note = Bytes({0x89, 0xDF, 0x8B, 0x8E});  // 過去
  struct ScrollCase {
    const char* name;
    bool repaintFirst;  // the rows then show what a repaint draws, and are moved
  } cases[] = {{"rows as first drawn", false}, {"rows as a repaint drew them", true}};
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    drilva::CTerminalWnd terminal;
    drilva::g_terminal = &terminal;
    const platform::Rect& r = drilva::kTerminalCreateRect;
    terminal.CreateTerminal("scroll", r.left, r.top, r.right, r.bottom);
    drilva::PrintHeadline(("avoir" + note).c_str(), false);
    for (int row = 1; row < 13; ++row)
      drilva::PrintLine(("ligne " + std::to_string(row) + " abc" + note + " def").c_str());
    drilva::TerminalWrite("je          ", 0);
    drilva::EchoChar(0x84);  // a Cyrillic letter typed after a 12-column label
    drilva::EchoChar(0x70);
    if (c.repaintFirst) terminal.Repaint();
    const QImage unscrolled = backend().BackingImage(terminal.Id());
    terminal.NewLine();
    drilva::PrintLine("ligne 14");
    const QImage scrolled = backend().BackingImage(terminal.Id());
    terminal.Repaint();
    const QImage repainted = backend().BackingImage(terminal.Id());
    drilva::g_terminal = nullptr;
    EXPECT_NE(scrolled, unscrolled);
    EXPECT_EQ(scrolled, repainted);
  }
}

// The caret blinks in the active window at the desktop's flash rate; in an
// inactive window, or when the desktop wants no blinking, it stays lit.
TEST_F(CanvasWindowTest, CaretBlinksOnlyInTheActiveWindowAndAsTheDesktopSays) {
  QStyleHints* hints = QGuiApplication::styleHints();
  const int flashTime = hints->cursorFlashTime();
  PlainWindow other;
  platform::WindowSpec spec;
  spec.title = "other";
  spec.width = 100;
  spec.height = 100;
  ASSERT_TRUE(other.CreateNativeWindow(spec));
  MakeWindow();
  window.Show(true);
  other.Show(true);
  window.CreateCaret(1, 14);
  window.ShowCaret();
  QWidget* widget = backend().NativeWidget(window.Id());
  struct BlinkCase {
    const char* name;
    bool active;
    int flashTime;
    bool blinks;
  } cases[] = {
      {"active", true, 200, true},
      {"inactive", false, 200, false},
      {"active, no blinking wanted", true, 0, false},
  };
  for (const BlinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    hints->setCursorFlashTime(c.flashTime);
    QWidget* focus = c.active ? widget : backend().NativeWidget(other.Id());
    focus->activateWindow();
    for (int i = 0; i < 20 && widget->isActiveWindow() != c.active; ++i) backend().Pump();
    ASSERT_EQ(widget->isActiveWindow(), c.active);
    bool sawDark = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 450) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!backend().CaretOf(window.Id()).lit) sawDark = true;
    }
    EXPECT_EQ(sawDark, c.blinks);
  }
  hints->setCursorFlashTime(flashTime);
}

TEST_F(CanvasWindowTest, WaitSleepsThroughCaretBlinksUntilTheWindowIsClosed) {
  MakeWindow();
  window.Show(true);
  window.CreateCaret(1, 14);
  window.ShowCaret();
  qttest::TakeMessages();
  QWidget* widget = backend().NativeWidget(window.Id());
  // A guard against a wait that never ends: a clear failure instead of a hang.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    std::fputs("the wait did not end when the window was closed\n", stderr);
    std::abort();
  });
  guard.start(60000);
  // Closed after a few blinks of the caret, which must not end the wait.
  QTimer::singleShot(1600, widget, [widget] { widget->close(); });

  backend().WaitForEvents();
  guard.stop();
  std::vector<Message> messages = qttest::TakeMessages();
  ASSERT_FALSE(messages.empty()) << "the wait returned with nothing posted";
  EXPECT_EQ(messages.back().type, MessageType::Close);
}

TEST_F(CanvasWindowTest, MoveWindowSetsTheOuterSizeBeforeAndAfterMapping) {
  MakeWindow(300, 300);
  window.MoveWindow(20, 40, 365, 264);
  platform::Rect outer = window.WindowRect();
  platform::Rect client = window.ClientRect();
  EXPECT_EQ(outer.Width(), 365);
  EXPECT_EQ(outer.Height(), 264);
  EXPECT_EQ(client.Width(), 365) << "no frame is known before the window is mapped";
  EXPECT_EQ(client.Height(), 264);

  window.Show(true);
  QCoreApplication::processEvents();
  window.MoveWindow(20, 40, 400, 320);
  outer = window.WindowRect();
  client = window.ClientRect();
  EXPECT_EQ(outer.Width(), 400);
  EXPECT_EQ(outer.Height(), 320);
  QWidget* widget = backend().NativeWidget(window.Id());
  EXPECT_EQ(client.Width(), widget->width());
  EXPECT_EQ(client.Height(), widget->height());
  EXPECT_EQ(Image().size(), widget->size());
}

// The terminal on the real backend: its client area holds 40 x 14 cells and the margins.
TEST_F(CanvasWindowTest, TerminalClientHoldsFortyByFourteenCells) {
  drilva::CTerminalWnd terminal;
  const platform::Rect& r = drilva::kTerminalCreateRect;
  terminal.CreateTerminal("Drilva", r.left, r.top, r.right, r.bottom);
  ASSERT_TRUE(terminal.IsAlive());
  EXPECT_GE(terminal.m_cellWidth, 9);
  EXPECT_GE(terminal.m_cellHeight, 18);
  platform::Rect client = terminal.ClientRect();
  EXPECT_GE(client.Width(), 5 + drilva::kScreenColumns * terminal.m_cellWidth);
  EXPECT_GE(client.Height(), 12 + drilva::kScreenRows * terminal.m_cellHeight);
  EXPECT_TRUE(terminal.IsVisible());
  EXPECT_EQ(terminal.Title(), "Drilva");

  // A Japanese pair in the last columns stays inside the client area.
  terminal.m_col = drilva::kScreenColumns - 2;
  terminal.m_x = static_cast<std::int16_t>(5 + terminal.m_col * terminal.m_cellWidth);
  const int pairLeft = terminal.m_x;
  terminal.PutJapanesePair(0x83, 0x74);
  QImage image = backend().BackingImage(terminal.Id());
  QRect ink = InkBounds(image, image.rect());
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LE(ink.right(), client.Width() - 1);
  EXPECT_GE(ink.left(), pairLeft);
}

}  // namespace

TEST_F(CanvasWindowTest, ANarrowGlyphOfAPairIsCentredInItsTwoCells) {
  MakeWindow();
  platform::DrawContext context(window);
  context.SelectDefaultFont();
  const int width = context.Metrics().averageWidth;
  const int x = 50;
  context.TextOut(x, 30, Bytes({0x84, 0x70}));  // Cyrillic а: narrower than two cells
  QRect ink = InkBounds(Image(), Image().rect());
  ASSERT_FALSE(ink.isEmpty());
  const double inkCentre = ink.left() + ink.width() / 2.0;
  EXPECT_NEAR(inkCentre, x + width, 2.5);  // the middle of the two cells
}
