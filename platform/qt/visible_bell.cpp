/*
 * Flash stores a band and asks for a repaint, Paint inverts that band while it is not empty, and
 * the timer has End empty it and repaint. FlashWidget shares none of this state and uses a
 * temporary label instead.
 */
#include "platform/qt/visible_bell.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace platform::qt {

VisibleBell::VisibleBell(QWidget* widget) : widget_(widget) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, widget_, [this] { End(); });
}

void VisibleBell::Flash(const QRect& band) {
  // band_ is about to be replaced; without this the old band would stay inverted where the new one
  // does not cover it.
  if (!band_.isEmpty()) widget_->update(band_);
  band_ = band & widget_->rect();
  widget_->update(band_);
  timer_.start(kVisibleBellTime);
}

void VisibleBell::Paint(QPainter& painter) const {
  if (band_.isEmpty()) return;
  painter.save();
  // White XOR the picture: every pixel of the band inverted.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.fillRect(band_, Qt::white);
  painter.restore();
}

void VisibleBell::End() {
  // Painted again from what lies below: the band comes back as it was.
  widget_->update(band_);
  // The queued repaint runs after this, so Paint finds nothing to invert.
  band_ = QRect();
}

void FlashWidget(QWidget* widget) {
  if (!widget || !widget->isVisible()) return;
  QWidget* window = widget->window();
  QImage picture = widget->grab().toImage();
  picture.invertPixels();
  auto* overlay = new QLabel(window);
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay->setPixmap(QPixmap::fromImage(picture));
  overlay->setGeometry(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
  overlay->show();
  overlay->raise();
  QTimer::singleShot(kVisibleBellTime, overlay, &QObject::deleteLater);
}

}  // namespace platform::qt
