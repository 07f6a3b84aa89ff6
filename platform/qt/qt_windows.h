// The two kinds of native window of the Qt backend: a canvas window that keeps
// what is drawn into it in a backing image (drawing stays until painted over,
// as the program expects) with a blinking caret over it, and a dialog window
// laid out after a dialog template.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/visible_bell.h"

class QAction;
class QAbstractButton;
class QButtonGroup;
class QMenu;

namespace platform::qt {

// Hands a message to the queue (the backend counts what it posts).
using PostFunction = std::function<void(const Message&)>;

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
    EnsureImage();
    return image_;
  }
  const Caret& CaretState() const { return caret_; }
  VisibleBell& Bell() { return bell_; }

  void FillWhite(const QRect& rect);
  // Fills the box white and draws the text in black with its top-left corner at the box's.
  // Fills the box white and draws the text in it, indent pixels from its left edge.
  void DrawText(const QRect& box, const QString& text, const QFont& font, int ascent,
                int indent = 0);

  void CreateCaret(int width, int height);
  void SetCaretPos(int x, int y);
  void ShowCaret(bool visible);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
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
  void Blink();

  WindowId id_;
  PostFunction post_;
  QImage image_;
  Caret caret_;
  QTimer blinkTimer_;
  QString preedit_;  // the input method's text being composed, shown at the caret
  VisibleBell bell_{this};
};

class DialogWindow : public QWidget {
 public:
  DialogWindow(WindowId id, PostFunction post, const DialogTemplate& dialogTemplate,
               QWidget* owner);

  WindowId Id() const { return id_; }
  QWidget* Control(int controlId) const;
  std::vector<QAction*> MenuActions() const;

  QString ControlText(int controlId) const;
  void SetControlText(int controlId, const QString& text);
  bool IsChecked(int controlId) const;
  void SetChecked(int controlId, bool checked);
  void AppendMenuItem(std::uint32_t commandId, const QString& text);
  // Places the dialog and gives the focus to its first control that takes it.
  void PrepareFirstShow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Item {
    ControlTemplate control;
    QWidget* widget = nullptr;
  };

  void Build(const DialogTemplate& dialogTemplate);
  static QRect FitToContent(ControlKind kind, QWidget* widget, QRect box);
  void WireOrder();
  QWidget* MakeControl(const ControlTemplate& control, QButtonGroup*& group);
  QWidget* FocusTargetAfter(std::size_t index) const;
  void ShowMenu(const QPoint& globalPos);
  void PostCommand(int controlId, std::uint32_t notification);

  WindowId id_;
  PostFunction post_;
  std::vector<Item> items_;                   // in template order
  std::map<QObject*, std::size_t> labels_;    // labels with an access key, to their index
  QMenu* menu_ = nullptr;
  int defaultId_ = kIdOk;                     // what Enter sends when no push button has the focus
  bool shownBefore_ = false;
};

// The program's fonts: the terminal's fixed-pitch family and the dialogs' UI font.
QFont TerminalFont(int pixelHeight, bool fixedPitch);
QFont DialogFont(int points);
// The application icon (32 x 32 and 16 x 16).
QIcon AppIcon();

}  // namespace platform::qt
