// The visible bell: a band of a window shown inverted for a moment, then painted
// as before. A canvas window inverts the band over its backing image in its own
// paint event; any other widget gets an overlay with its inverted picture.
#pragma once

#include <QRect>
#include <QTimer>

#include <chrono>

class QPainter;
class QWidget;

namespace platform::qt {

constexpr std::chrono::milliseconds kVisibleBellTime{100};

class VisibleBell {
 public:
  explicit VisibleBell(QWidget* widget);
  VisibleBell(const VisibleBell&) = delete;
  VisibleBell& operator=(const VisibleBell&) = delete;

  // Inverts the band (widget coordinates) for kVisibleBellTime; a flash in progress starts over.
  void Flash(const QRect& band);
  bool Lit() const { return !band_.isEmpty(); }
  // Inverts the band over what the widget has painted; called last in its paint event.
  void Paint(QPainter& painter) const;

 private:
  void End();

  QWidget* widget_;
  QRect band_;  // empty while not lit
  QTimer timer_;
};

// Flashes a widget that paints itself (a dialog control): an overlay on its window
// shows the widget's picture inverted, and removes itself after kVisibleBellTime.
void FlashWidget(QWidget* widget);

}  // namespace platform::qt
