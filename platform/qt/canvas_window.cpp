#include "platform/qt/canvas_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QtMath>

#include <algorithm>
#include <vector>

#include "platform/qt/appearance.h"
#include "platform/qt/key_translation.h"

namespace platform::qt {
namespace {

// The caret's half period: half the desktop's cursor flash time; 0 when the
// desktop wants a caret that does not blink.
int BlinkMilliseconds() { return QGuiApplication::styleHints()->cursorFlashTime() / 2; }

void PostAll(const PostFunction& post, const std::vector<Message>& messages) {
  for (const Message& m : messages) post(m);
}

}  // namespace

CanvasWindow::CanvasWindow(WindowId id, PostFunction post, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), id_(id), post_(std::move(post)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression, false);
  setAttribute(Qt::WA_QuitOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  QObject::connect(&blinkTimer_, &QTimer::timeout, this, [this] { Blink(); });
  QObject::connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
                   [this] {
                     blinkTimer_.stop();
                     caret_.lit = true;
                     update(caret_.box);
                     UpdateBlinking();
                   });
}

void CanvasWindow::EnsureImage() {
  if (painter_.isActive()) {
    // Drawing goes on in the image as it is; a new size waits for EndDrawing.
    return;
  }
  qreal ratio = devicePixelRatioF();
  QSize wanted(qCeil(width() * ratio), qCeil(height() * ratio));
  if (wanted.isEmpty()) wanted = QSize(1, 1);
  if (image_.size() == wanted && image_.devicePixelRatio() == ratio) return;
  bool first = image_.isNull();
  bool grew = !first && (wanted.width() > image_.width() || wanted.height() > image_.height() ||
                         ratio != image_.devicePixelRatio());
  QImage next(wanted, QImage::Format_RGB32);
  next.setDevicePixelRatio(ratio);
  next.fill(Qt::white);
  if (!first) {
    QPainter painter(&next);
    painter.drawImage(QPoint(0, 0), image_);
  }
  image_ = std::move(next);
  // Newly uncovered area (or a new pixel ratio) is drawn afresh by the program.
  if (grew) PostPaint();
}

void CanvasWindow::PostPaint() {
  Message m;
  m.window = id_;
  m.type = MessageType::Paint;
  post_(m);
}

QPainter& CanvasWindow::Drawing() {
  if (!painter_.isActive()) {
    EnsureImage();
    painter_.begin(&image_);
    painter_.setPen(Qt::black);
  }
  return painter_;
}

void CanvasWindow::EndDrawing() {
  if (!painter_.isActive()) return;
  painter_.end();
  update(drawn_);
  drawn_ = QRect();
  EnsureImage();  // a size change that came while drawing
}

void CanvasWindow::FillWhite(const QRect& rect) {
  QPainter& painter = Drawing();
  painter.setClipping(false);
  painter.fillRect(rect, Qt::white);
  drawn_ |= rect;
}

void CanvasWindow::DrawText(const QRect& box, const QString& text, const QFont& font, int ascent,
                            int indent) {
  QPainter& painter = Drawing();
  painter.setClipRect(box);
  painter.fillRect(box, Qt::white);
  painter.setFont(font);
  painter.drawText(QPoint(box.left() + indent, box.top() + ascent), text);
  drawn_ |= box;
}

void CanvasWindow::DrawStaticText(const QRect& box, const QStaticText& text, const QFont& font,
                                  int indent) {
  QPainter& painter = Drawing();
  painter.setClipRect(box);
  painter.fillRect(box, Qt::white);
  painter.setFont(font);
  painter.drawStaticText(QPoint(box.left() + indent, box.top()), text);
  drawn_ |= box;
}

void CanvasWindow::CreateCaret(int width, int height) {
  update(caret_.box);
  caret_.created = true;
  caret_.visible = false;  // a new caret stays hidden until it is shown
  caret_.box.setSize(QSize(std::max(width, 1), std::max(height, 1)));
  UpdateBlinking();
}

void CanvasWindow::SetCaretPos(int x, int y) {
  update(caret_.box);
  caret_.box.moveTo(x, y);
  caret_.lit = true;
  update(caret_.box);
  if (blinkTimer_.isActive()) blinkTimer_.start();  // a fresh full phase at the new place
  if (testAttribute(Qt::WA_InputMethodEnabled) && hasFocus())
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void CanvasWindow::ShowCaret(bool visible) {
  if (!caret_.created) return;
  caret_.visible = visible;
  caret_.lit = true;
  update(caret_.box);
  UpdateBlinking();
}

void CanvasWindow::UpdateBlinking() {
  // Only the active window's caret blinks: an inactive one shows it steadily and
  // costs no wake-ups; so does a desktop that wants no blinking.
  const int halfPeriod = BlinkMilliseconds();
  const bool blink =
      caret_.created && caret_.visible && isVisible() && isActiveWindow() && halfPeriod > 0;
  if (blink && !blinkTimer_.isActive()) blinkTimer_.start(halfPeriod);
  if (!blink) {
    blinkTimer_.stop();
    if (!caret_.lit) {
      caret_.lit = true;
      update(caret_.box);
    }
  }
}

void CanvasWindow::Blink() {
  caret_.lit = !caret_.lit;
  update(caret_.box);
}

bool CanvasWindow::event(QEvent* event) {
  // Tab is typing here, not a move to another control.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

void CanvasWindow::paintEvent(QPaintEvent*) {
  EndDrawing();
  EnsureImage();
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), image_);
  if (!preedit_.isEmpty()) {
    QFont font = TerminalFont(kTerminalFontPixels, true);
    QFontMetrics metrics(font);
    QRect box(caret_.box.topLeft(), QSize(metrics.horizontalAdvance(preedit_), metrics.height()));
    painter.fillRect(box, Qt::white);
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(box.left(), box.top() + metrics.ascent()), preedit_);
  }
  if (caret_.created && caret_.visible && caret_.lit) {
    // The caret inverts what lies under it, as a text caret does.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(caret_.box, Qt::white);
  }
  bell_.Paint(painter);
}

void CanvasWindow::resizeEvent(QResizeEvent*) { EnsureImage(); }

void CanvasWindow::showEvent(QShowEvent*) { UpdateBlinking(); }

void CanvasWindow::hideEvent(QHideEvent*) { UpdateBlinking(); }

void CanvasWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) UpdateBlinking();
  QWidget::changeEvent(event);
}

void CanvasWindow::keyPressEvent(QKeyEvent* event) {
  PostAll(post_, KeyPressMessages(id_, event->key(), event->modifiers(), event->text()));
  event->accept();
}

void CanvasWindow::keyReleaseEvent(QKeyEvent* event) {
  PostAll(post_, KeyReleaseMessages(id_, event->key(), event->isAutoRepeat()));
  event->accept();
}

void CanvasWindow::inputMethodEvent(QInputMethodEvent* event) {
  QRect old(caret_.box.topLeft(), QSize(width(), caret_.box.height() + 8));
  preedit_ = event->preeditString();
  PostAll(post_, CommitMessages(id_, event->commitString()));
  update(old);
  event->accept();
}

QVariant CanvasWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return caret_.box;
    case Qt::ImFont: return TerminalFont(kTerminalFontPixels, true);
    case Qt::ImCursorPosition: return 0;
    case Qt::ImSurroundingText: return QString();
    case Qt::ImCurrentSelection: return QString();
    default: return QWidget::inputMethodQuery(query);
  }
}

void CanvasWindow::closeEvent(QCloseEvent* event) {
  // The program decides: the request becomes a message, the window stays for now.
  event->ignore();
  Message m;
  m.window = id_;
  m.type = MessageType::Close;
  post_(m);
}

}  // namespace platform::qt
