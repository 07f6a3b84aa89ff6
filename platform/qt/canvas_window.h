// The canvas window of the Qt backend: it keeps what is drawn into it in a
// backing image (drawing stays until painted over, as the program expects) and
// shows a blinking caret over it.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/platform.h"
#include "platform/qt/post_function.h"
#include "platform/qt/visible_bell.h"

namespace platform::qt {

// The caret of a canvas window.
struct Caret {
  bool created = false;
  bool visible = false;  // shown by the program (blinking while the window is shown)
  bool lit = true;       // the blink phase
  QRect box;             // in logical pixels
};

class CanvasWindow : public QWidget {
 public:
  CanvasWindow(WindowId id, PostFunction post, Qt::WindowFlags flags);

  WindowId Id() const { return id_; }
  // The backing image: white where nothing was drawn, in device pixels.
  const QImage& Image() {
    EndDrawing();
    EnsureImage();
    return image_;
  }
  const Caret& CaretState() const { return caret_; }
  VisibleBell& Bell() { return bell_; }

  void FillWhite(const QRect& rect);
  // Fills the box white and draws the text in black inside it: the baseline ascent
  // pixels below the box's top, the text indent pixels from its left edge.
  void DrawText(const QRect& box, const QString& text, const QFont& font, int ascent,
                int indent = 0);
  // The same for a text laid out once: its top-left corner indent pixels into the box.
  void DrawStaticText(const QRect& box, const QStaticText& text, const QFont& font, int indent);
  // Moves the pixels of area (logical pixels) up by dy: what leaves its top is
  // lost, its bottom dy rows turn white. False, with nothing changed, when the
  // move is not a whole number of device pixels.
  bool ScrollUp(const QRect& area, int dy);
  // Ends the drawing into the backing image that FillWhite and DrawText keep
  // open between them (one painter for a whole repaint), and asks Qt to show
  // what changed, the caret's old and new place with it, as one rectangle. The
  // backend calls it before it lets Qt handle events.
  void EndDrawing();

  // The program's caret calls: they change the caret at once, and what the
  // window shows of it at the next EndDrawing.
  void CreateCaret(int width, int height);
  void SetCaretPos(int x, int y);
  void ShowCaret(bool visible);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Matches the backing image to the widget's size and pixel ratio, keeping its content.
  void EnsureImage();
  void PostPaint();
  void UpdateBlinking();
  // The caret's box as the window shows it now (empty while hidden or dark).
  QRect ShownCaret() const;
  // Asks Qt to show the caret's change at once (for Qt's own events: a blink, activation).
  void UpdateCaret();
  // The painter on the backing image, opened at the first drawing after an EndDrawing.
  QPainter& Drawing();
  void Blink();

  WindowId id_;
  PostFunction post_;
  QImage image_;
  QPainter painter_;  // on image_ while the program draws; ended before Qt paints
  QRect drawn_;       // what the program changed since the last EndDrawing
  Caret caret_;
  QRect caretShown_;            // the caret's box as last asked of Qt (empty: none)
  bool caretChanged_ = false;   // the program changed the caret since the last EndDrawing
  bool blinkRestart_ = false;   // ... in a way that starts its blink afresh
  bool imeMoved_ = false;       // ... and moved it: the input method is told where it is
  QTimer blinkTimer_;
  QString preedit_;  // the input method's text being composed, shown at the caret
  VisibleBell bell_{this};
};

}  // namespace platform::qt
