// One keystroke on the Qt backend, in process on the offscreen platform: a key
// press sent to the terminal widget as a QKeyEvent, taken by the program's own
// line input (ReadLine: the message step, the character handler, EchoChar)
// until the backing image holds the new cell. Also the window repaint that
// follows, the line input's own entry cost, a full Repaint of the terminal, and
// a scroll of the filled terminal after a line was written on its last row.
//
//   bench_qt_keystroke [iterations]
//
// Prints one "name value" line per figure (microseconds; medians and 90th percentiles).
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "terminal/keyboard_input.h"
#include "terminal/terminal_wnd.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRow = 6;  // the row the keys are typed on; no scrolling

double Micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[i];
}

void Report(const char* name, const std::vector<double>& values) {
  std::printf("%s_median_us %.2f\n", name, Percentile(values, 0.5));
  std::printf("%s_p90_us %.2f\n", name, Percentile(values, 0.9));
}

// Handles whatever the program's queue holds (paint requests after showing).
void DrainQueue() {
  QCoreApplication::processEvents();
  platform::Message m;
  while (platform::PeekMessage(m)) {
    platform::TranslateMessage(m);
    platform::DispatchMessage(m);
  }
}

// Posts the null message that ends the program's wait, behind the events queued so far.
void PostWaitEnd() {
  QMetaObject::invokeMethod(
      qApp,
      [] {
        platform::Message end;
        end.type = platform::MessageType::Null;
        platform::PostMessage(end);
      },
      Qt::QueuedConnection);
}

void MoveCursor(drilva::CTerminalWnd& t, int row, int column) {
  t.m_row = static_cast<std::int16_t>(row);
  t.m_col = static_cast<std::int16_t>(column);
  t.m_x = static_cast<std::int16_t>(drilva::kLeftMargin + column * t.m_cellWidth);
  t.m_y = static_cast<std::int16_t>(drilva::kTopMargin + row * t.m_cellHeight);
}

QRect CellBox(const drilva::CTerminalWnd& t, int row, int column) {
  return QRect(drilva::kLeftMargin + column * t.m_cellWidth,
               drilva::kTopMargin + row * t.m_cellHeight, t.m_cellWidth, t.m_cellHeight);
}

bool HasInk(const QImage& image, QRect box) {
  const qreal ratio = image.devicePixelRatio();
  box = QRect(qRound(box.x() * ratio), qRound(box.y() * ratio), qRound(box.width() * ratio),
              qRound(box.height() * ratio)) &
        image.rect();
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
  return false;
}

void FillScreen(drilva::CTerminalWnd& t) {
  static constexpr std::string_view kText = "tu parles    parl\xE9s, parlant; il parlait";
  for (int r = 0; r < drilva::kScreenRows; ++r)
    for (int c = 0; c < drilva::kScreenColumns; ++c)
      t.m_screen[r][c] = static_cast<std::uint8_t>(kText[(c + r) % kText.size()]);
}

// The offscreen platform cannot raise a window, and says so at every focus change.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.contains(QLatin1String("does not support raise"))) return;
  if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qInstallMessageHandler(QuietHandler);
  QApplication app(argc, argv);
  std::setlocale(LC_ALL, "C");
  const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  const int warmup = 50;

  platform::qt::QtBackend backend;
  platform::InstallBackend(&backend);
  drilva::g_terminal = new drilva::CTerminalWnd();
  drilva::CTerminalWnd& t = *drilva::g_terminal;
  const platform::Rect& r = drilva::kTerminalCreateRect;
  t.CreateTerminal("bench", r.left, r.top, r.right, r.bottom);
  QWidget* widget = backend.NativeWidget(t.Id());
  if (!widget) {
    std::fputs("bench_qt_keystroke: the terminal window was not created\n", stderr);
    return 1;
  }
  for (int i = 0; i < 5; ++i) DrainQueue();
  FillScreen(t);
  t.Repaint();
  DrainQueue();

  std::vector<double> toImage, toPainted, entry, repaint, scroll;
  std::array<char, 80> buffer{};
  int failures = 0;
  for (int i = 0; i < warmup + iterations; ++i) {
    const int column = i % (drilva::kScreenColumns - 1);
    const char letter = static_cast<char>('a' + i % 26);
    // The cell starts blank, so ink in it afterwards is the new character.
    t.m_screen[kRow][column] = 0;
    const QRect cell = CellBox(t, kRow, column);
    t.FillWhite(platform::Rect{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1});
    MoveCursor(t, kRow, column);
    DrainQueue();

    const auto t0 = Clock::now();
    const int key = Qt::Key_A + i % 26;
    const QString text{QChar(letter)};
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    PostWaitEnd();
    char* line = drilva::ReadLine(buffer.data(), 79);
    const auto t1 = Clock::now();
    QCoreApplication::processEvents();  // the window shows the image
    const auto t2 = Clock::now();

    const bool echoed = line == nullptr && buffer[0] == letter &&
                        t.m_screen[kRow][column] == static_cast<std::uint8_t>(letter) &&
                        HasInk(backend.BackingImage(t.Id()), CellBox(t, kRow, column));
    if (!echoed) ++failures;
    if (i >= warmup) {
      toImage.push_back(Micros(t0, t1));
      toPainted.push_back(Micros(t0, t2));
    }
  }

  // The line input's entry and exit alone: a wait that ends before any key.
  for (int i = 0; i < warmup + iterations; ++i) {
    DrainQueue();
    const auto t0 = Clock::now();
    PostWaitEnd();
    drilva::ReadLine(buffer.data(), 79);
    const auto t1 = Clock::now();
    if (i >= warmup) entry.push_back(Micros(t0, t1));
  }

  // A full repaint of the filled terminal (what a scroll or an uncover costs).
  FillScreen(t);
  for (int i = 0; i < warmup / 5 + iterations / 10; ++i) {
    const auto t0 = Clock::now();
    t.Repaint();
    const auto t1 = Clock::now();
    if (i >= warmup / 5) repaint.push_back(Micros(t0, t1));
    DrainQueue();
  }

  // A scroll of the filled terminal: the line just written on row 13 is drawn
  // again one row up, the other rows' pixels are moved.
  FillScreen(t);
  t.Repaint();
  for (int i = 0; i < warmup / 5 + iterations / 10; ++i) {
    MoveCursor(t, drilva::kScreenRows - 1, 0);
    t.DrawCharsetText("tu parles    parl\xE9s, parlant; il parlait", platform::Charset::Ansi);
    const auto t0 = Clock::now();
    t.NewLine();
    const auto t1 = Clock::now();
    if (i >= warmup / 5) scroll.push_back(Micros(t0, t1));
    DrainQueue();
  }

  std::printf("qt_keystroke_samples %zu\n", toImage.size());
  std::printf("qt_keystroke_failures %d\n", failures);
  Report("qt_keystroke_to_image", toImage);
  Report("qt_keystroke_to_painted", toPainted);
  Report("qt_readline_entry", entry);
  Report("qt_repaint", repaint);
  Report("qt_scroll", scroll);

  delete drilva::g_terminal;
  drilva::g_terminal = nullptr;
  platform::ClearMessageQueue();
  platform::InstallBackend(nullptr);
  return failures == 0 ? 0 : 1;
}
