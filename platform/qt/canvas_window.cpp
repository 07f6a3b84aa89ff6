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
#include <cstring>
#include <utility>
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
  if (!painter_.isActive() && drawn_.isEmpty() && !caretChanged_) return;
  caretChanged_ = false;
  if (painter_.isActive()) painter_.end();
  // One rectangle for the cell just drawn and the caret that moved past it: the
  // window then sends the server one image, not a piece for each band.
  QRect dirty = drawn_;
  const QRect caret = ShownCaret();
  if (caret != caretShown_) {
    const QRect both = caretShown_ | caret;
    const auto area = [](const QRect& r) { return r.isEmpty() ? 0 : r.width() * r.height(); };
    if (area(dirty | both) <= 2 * (area(dirty) + area(caretShown_) + area(caret))) {
      dirty |= both;
    } else {
      // The caret went far from what was drawn (a new line): each part on its own.
      update(caretShown_);
      update(caret);
    }
    caretShown_ = caret;
  }
  if (!dirty.isEmpty()) update(dirty);
  drawn_ = QRect();
  if (imeMoved_) {
    imeMoved_ = false;
    if (testAttribute(Qt::WA_InputMethodEnabled) && hasFocus())
      QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
  }
  UpdateBlinking();
  EnsureImage();  // a size change that came while drawing
}

bool CanvasWindow::ScrollUp(const QRect& area, int dy) {
  EnsureImage();
  const qreal ratio = image_.devicePixelRatio();
  // The move is made in device pixels: a fraction of one would blur what moves.
  const auto device = [ratio](int logical, int& out) {
    const qreal scaled = logical * ratio;
    out = qRound(scaled);
    return qAbs(scaled - out) < 1e-6;
  };
  // Across, a device pixel cut by the area's edge moves with it: the rows are what must not blur.
  int left = qFloor(area.left() * ratio), right = qCeil((area.left() + area.width()) * ratio);
  int top = 0, bottom = 0, shift = 0;
  if (dy < 0 || !device(area.top(), top) || !device(area.top() + area.height(), bottom) ||
      !device(dy, shift))
    return false;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image_.width());
  bottom = std::min(bottom, image_.height());
  if (right <= left || bottom <= top || shift == 0) return true;
  // The rows are moved in the image's memory: the painter must not hold it meanwhile.
  if (painter_.isActive()) painter_.end();
  const std::size_t bytes = static_cast<std::size_t>(right - left) * sizeof(QRgb);
  for (int y = top; y + shift < bottom; ++y)
    std::memmove(image_.scanLine(y) + left * sizeof(QRgb),
                 image_.constScanLine(y + shift) + left * sizeof(QRgb), bytes);
  for (int y = std::max(top, bottom - shift); y < bottom; ++y)
    std::memset(image_.scanLine(y) + left * sizeof(QRgb), 0xFF, bytes);  // white in RGB32
  drawn_ |= area;
  return true;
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

// The program's caret calls change the caret's state only: EndDrawing shows the
// result and settles the blinking, once for all the calls a key makes (hide,
// move, show). A call that stopped or restarted the blink gives it a fresh phase.
void CanvasWindow::CreateCaret(int width, int height) {
  caret_.created = true;
  caret_.visible = false;  // a new caret stays hidden until it is shown
  caret_.box.setSize(QSize(std::max(width, 1), std::max(height, 1)));
  blinkRestart_ = true;
  caretChanged_ = true;
}

void CanvasWindow::SetCaretPos(int x, int y) {
  caret_.box.moveTo(x, y);
  caret_.lit = true;
  caretChanged_ = true;
  blinkRestart_ = true;  // a fresh full phase at the new place
  imeMoved_ = true;
}

void CanvasWindow::ShowCaret(bool visible) {
  if (!caret_.created) return;
  caret_.visible = visible;
  caret_.lit = true;
  caretChanged_ = true;
  if (!visible) blinkRestart_ = true;
}

QRect CanvasWindow::ShownCaret() const {
  return caret_.created && caret_.visible && caret_.lit ? caret_.box : QRect();
}

void CanvasWindow::UpdateCaret() {
  const QRect caret = ShownCaret();
  if (caret == caretShown_) return;
  update(caretShown_);
  update(caret);
  caretShown_ = caret;
}

void CanvasWindow::UpdateBlinking() {
  // Only the active window's caret blinks: an inactive one shows it steadily and
  // costs no wake-ups; so does a desktop that wants no blinking.
  const int halfPeriod = BlinkMilliseconds();
  const bool blink =
      caret_.created && caret_.visible && isVisible() && isActiveWindow() && halfPeriod > 0;
  const bool restart = std::exchange(blinkRestart_, false);
  if (blink && (restart || !blinkTimer_.isActive())) blinkTimer_.start(halfPeriod);
  if (!blink) {
    blinkTimer_.stop();
    caret_.lit = true;
  }
  UpdateCaret();
}

void CanvasWindow::Blink() {
  caret_.lit = !caret_.lit;
  UpdateCaret();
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
