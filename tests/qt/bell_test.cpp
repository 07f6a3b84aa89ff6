// The bell on the Qt backend: the visible bell inverts the caret's row of the
// window in use (in a dialog, the control with the focus) for a moment and then
// shows it as before; without a sound server the sound gives way to it; the mode
// without a bell leaves the picture alone.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/bell.h"
#include "platform/qt/event_sound.h"
#include "platform/qt/visible_bell.h"
#include "res/resources.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/test_support.h"

namespace {

using platform::BellMode;

class QtBellTest : public qttest::QtBackendTest {
 protected:
  // A shown window with a word drawn on the caret's row and on the row below.
  void MakeWindow() {
    platform::WindowSpec spec;
    spec.title = "bell";
    spec.width = 300;
    spec.height = 200;
    ASSERT_TRUE(window.CreateNativeWindow(spec));
    window.Show(true);
    platform::DrawContext context(window);
    context.SelectFont(platform::FontSpec{platform::Charset::Ansi, 16, true});
    for (int x = 10; x < 60; x += 10) {
      context.TextOut(x, 40, "W");
      context.TextOut(x, 70, "W");
    }
    window.CreateCaret(1, 14);
    window.SetCaretPos(60, 42);  // shown by no one: it never blinks into the pictures
    widget = backend().NativeWidget(window.Id());
    widget->activateWindow();
    Settle(std::chrono::milliseconds(0));
  }
  QImage Shown() { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QImage Backing() {
    return backend().BackingImage(window.Id()).convertToFormat(QImage::Format_RGB32);
  }
  static void Settle(std::chrono::milliseconds time) {
    QElapsedTimer timer;
    timer.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < time.count());
  }

  qttest::PlainWindow window;
  QWidget* widget = nullptr;
};

// Rows of the picture that are the drawing inverted, and rows that are the drawing.
struct RowCount {
  int inverted = 0;
  int same = 0;
};
RowCount CompareRows(const QImage& shown, const QImage& drawn, int top, int bottom) {
  RowCount count;
  for (int y = top; y <= bottom; ++y) {
    int inverted = 0, same = 0;
    for (int x = 0; x < shown.width(); ++x) {
      QRgb s = shown.pixel(x, y) & 0xFFFFFF, d = drawn.pixel(x, y) & 0xFFFFFF;
      inverted += s == (~d & 0xFFFFFF);
      same += s == d;
    }
    count.inverted += inverted == shown.width();
    count.same += same == shown.width();
  }
  return count;
}

TEST_F(QtBellTest, TheVisibleBellInvertsTheCaretRowThenRestoresIt) {
  MakeWindow();
  backend().StartBell(BellMode::Visible, "");
  const QImage before = Backing();
  ASSERT_EQ(Shown(), before);
  platform::Beep();

  // The caret's 14 rows, and nothing above or below them.
  const QImage lit = Shown();
  EXPECT_EQ(CompareRows(lit, before, 42, 55).inverted, 14);
  EXPECT_EQ(CompareRows(lit, before, 0, 41).same, 42);
  EXPECT_EQ(CompareRows(lit, before, 56, lit.height() - 1).same, lit.height() - 56);
  EXPECT_EQ(Backing(), before) << "the flash is never drawn into the backing image";

  Settle(platform::qt::kVisibleBellTime + std::chrono::milliseconds(150));
  EXPECT_EQ(Shown(), before);
}

TEST_F(QtBellTest, WithoutASoundServerTheSoundFallsBackToTheVisibleBell) {
  testsupport::TempDir temp;
  const std::string config = temp.Write("client.conf", "autospawn = no\n");
  const std::string socket = "unix:" + temp.File("no-server");
  setenv("PULSE_CLIENTCONFIG", config.c_str(), 1);
  setenv("PULSE_SERVER", socket.c_str(), 1);
  MakeWindow();
  backend().StartBell(BellMode::Sound, "");
  ASSERT_NE(backend().Sound(), nullptr);
  ASSERT_TRUE(backend().Sound()->WaitUntilReady(std::chrono::seconds(10)));
  EXPECT_EQ(backend().Sound()->State(), platform::SoundState::Unavailable);
  const QImage before = Backing();
  platform::Beep();
  EXPECT_EQ(CompareRows(Shown(), before, 42, 55).inverted, 14);
  unsetenv("PULSE_CLIENTCONFIG");
  unsetenv("PULSE_SERVER");
}

TEST_F(QtBellTest, NoBellLeavesThePictureAlone) {
  MakeWindow();
  backend().StartBell(BellMode::None, "");
  EXPECT_EQ(backend().Sound(), nullptr);
  platform::Beep();
  EXPECT_EQ(Shown(), Backing());
}

// The program's bell waits for the first plain window (a lesson's terminal): the
// dialogs before it do not load the sound. A beep before that window opens it.
TEST_F(QtBellTest, TheSoundOpensWithTheFirstPlainWindowOrTheFirstBeep) {
  int asked = 0;
  const auto ownSound = [&] { return ++asked, std::string(); };
  backend().StartBellWithFirstWindow(BellMode::Sound, ownSound);
  constexpr platform::WindowId kDialog = 4243;
  ASSERT_TRUE(backend().CreateDialog(kDialog, res::StartDialogTemplate(), platform::kNoWindow));
  EXPECT_EQ(backend().Sound(), nullptr) << "a dialog does not open the sound";
  MakeWindow();
  ASSERT_NE(backend().Sound(), nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(backend().Bell(), BellMode::Sound);
  backend().DestroyWindow(kDialog);

  backend().StartBellWithFirstWindow(BellMode::Sound, ownSound);
  EXPECT_EQ(backend().Sound(), nullptr);
  platform::Beep();
  EXPECT_NE(backend().Sound(), nullptr) << "a beep before the window opens the sound";
  EXPECT_EQ(asked, 2);

  backend().StartBellWithFirstWindow(BellMode::Visible, ownSound);
  platform::Beep();
  EXPECT_EQ(backend().Sound(), nullptr) << "the visible bell needs no sound";
  EXPECT_EQ(asked, 2);
}

// A dialog has no caret row: the control with the focus flashes, through an
// overlay that goes away again.
TEST_F(QtBellTest, InADialogTheFocusedControlFlashes) {
  constexpr platform::WindowId kDialog = 4242;
  ASSERT_TRUE(backend().CreateDialog(kDialog, res::StartDialogTemplate(), platform::kNoWindow));
  backend().ShowWindow(kDialog, true);
  QWidget* dialog = backend().NativeWidget(kDialog);
  dialog->activateWindow();
  Settle(std::chrono::milliseconds(0));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  ASSERT_EQ(focused->window(), dialog);
  const QRect area(focused->mapTo(dialog, QPoint(0, 0)), focused->size());
  const QImage before = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);

  backend().StartBell(BellMode::Visible, "");
  platform::Beep();
  const QImage lit = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(CompareRows(lit.copy(area), before.copy(area), 0, area.height() - 1).inverted,
            area.height());
  EXPECT_EQ(lit.copy(0, 0, dialog->width(), area.top()), before.copy(0, 0, dialog->width(), area.top()));

  Settle(platform::qt::kVisibleBellTime + std::chrono::milliseconds(150));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialog->grab().toImage().convertToFormat(QImage::Format_RGB32), before);
  backend().DestroyWindow(kDialog);
}

}  // namespace
