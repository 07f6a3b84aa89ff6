/*
 * Plots percents against time in a widget. The constructor copies the points and labels and
 * settles the time range once, while the pixel geometry is worked out from the current size
 * whenever it is needed, so a resize leaves nothing stale. Painting goes from back to front:
 * background, axes and legend, then, clipped to the plot, the trend, the pass line and the marks.
 */
#include "platform/qt/percent_plot.h"

#include <QDateTime>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace platform::qt {
namespace {

constexpr int kLeft = 40;  // room for the percent labels
constexpr int kRight = 16;
constexpr int kTop = 30;   // room for the legend
constexpr int kBottom = 24;  // room for the time labels
constexpr int kTimeTicks = 5;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PercentPlot::PercentPlot(const HistoryView& view, QWidget* parent)
    : QWidget(parent),
      points_(view.points),
      passLine_(view.passLine),
      lessonsLabel_(FromUtf8(view.lessonsLabel)),
      reviewLabel_(FromUtf8(view.reviewLabel)),
      passLabel_(FromUtf8(view.passLabel)) {
  // The scan finds the earliest and latest time in whatever order the points come. Without points
  // both stay 0.
  std::int64_t first = points_.empty() ? 0 : points_.front().time;
  std::int64_t last = first;
  for (const HistoryPoint& p : points_) {
    first = std::min(first, p.time);
    last = std::max(last, p.time);
  }
  // Room beside the first and the last lesson: a twentieth of the span, five minutes at least.
  const std::int64_t margin = std::max<std::int64_t>((last - first) / 20, 5 * kMinute);
  // The margin keeps to_ above from_ even for a single point, so Position has no zero divisor. One
  // lesson at time 1000 gives the range 700 to 1300 and sits in the middle.
  from_ = first - margin;
  to_ = last + margin;
  // Qt no longer clears the background before painting, so paintEvent has to fill the entire
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(420, 200);
}

QRectF PercentPlot::PlotArea() const {
  // A widget of 420 by 200 leaves an area of 364 by 146. The lower bound of 1 keeps the area from
  // turning empty or negative.
  return QRectF(kLeft, kTop, std::max(1, width() - kLeft - kRight),
                std::max(1, height() - kTop - kBottom));
}

QPointF PercentPlot::Position(const HistoryPoint& point) const {
  const QRectF area = PlotArea();
  const double x = area.left() + area.width() * static_cast<double>(point.time - from_) /
                                     static_cast<double>(to_ - from_);
  // Pixel rows grow downwards, so the percent is taken off the bottom edge: in an area 200 high,
  // 75 lies 150 above it. Values outside 0 to 100 land on the nearest edge.
  const double y = area.bottom() - area.height() * std::clamp(point.percent, 0, 100) / 100.0;
  return {x, y};
}

void PercentPlot::DrawAxes(QPainter& painter, const QRectF& area) const {
  const QFontMetrics metrics = painter.fontMetrics();
  painter.setPen(QColor(225, 225, 225));
  for (int percent = 0; percent <= 100; percent += 20) {
    const double y = area.bottom() - area.height() * percent / 100.0;
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  // The range compared includes both margins: lessons 23 hours apart span 25.3 hours here and are
  // labelled with dates.
  const bool byTime = to_ - from_ <= kDay;
  for (int i = 0; i < kTimeTicks; ++i) {
    const double x = area.left() + area.width() * i / (kTimeTicks - 1);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  painter.setPen(QColor(80, 80, 80));
  // Only an outline, since no brush is set yet. DrawLegend sets one, so it has to come after the
  // axes.
  painter.drawRect(area);
  for (int percent = 0; percent <= 100; percent += 20) {
    const double y = area.bottom() - area.height() * percent / 100.0;
    const QString label = QString::number(percent);
    painter.drawText(QPointF(area.left() - 6 - metrics.horizontalAdvance(label),
                             y + metrics.ascent() / 2.0 - 1),
                     label);
  }
  for (int i = 0; i < kTimeTicks; ++i) {
    // Multiplying before dividing makes the last tick exactly to_. A range of 700 to 1300 gives
    // 700, 850, 1000, 1150 and 1300, shown in local time.
    const std::int64_t t = from_ + (to_ - from_) * i / (kTimeTicks - 1);
    const QString label = QDateTime::fromSecsSinceEpoch(t).toString(byTime ? "HH:mm" : "yyyy-MM-dd");
    const double x = area.left() + area.width() * i / (kTimeTicks - 1);
    const double w = metrics.horizontalAdvance(label);
    // Labels are centred on their tick, but the outer ones are shifted inwards to stay inside the
    // widget.
    painter.drawText(QPointF(std::clamp(x - w / 2, area.left() - 2, width() - w), area.bottom() + 4 + metrics.ascent()),
                     label);
  }
}

void PercentPlot::DrawLegend(QPainter& painter) const {
  const QFontMetrics metrics = painter.fontMetrics();
  double x = kLeft;
  const double y = 8;
  // Draws one mark and its label, then moves x on for the next entry: a label 50 wide takes x from
  // 40 to 122. The marks change the pen, so it is set back to black for the text.
  auto entry = [&](const QString& label, auto drawMark) {
    drawMark(QRectF(x, y + 2, 10, 10));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x + 14, y + metrics.ascent()), label);
    x += 14 + metrics.horizontalAdvance(label) + 18;
  };
  entry(lessonsLabel_, [&](const QRectF& r) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLessonColor);
    painter.drawEllipse(r.center(), 3.5, 3.5);
  });
  entry(reviewLabel_, [&](const QRectF& r) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kReviewColor);
    painter.drawRect(QRectF(r.center() - QPointF(3.5, 3.5), QSizeF(7, 7)));
  });
  entry(passLabel_, [&](const QRectF& r) {
    QPen pen(kPassColor, 2, Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
  });
}

void PercentPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QRectF area = PlotArea();
  DrawAxes(painter, area);
  DrawLegend(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  // The five extra pixels leave marks at 0 or 100 percent whole, as they reach at most 4 from
  // their centre.
  painter.setClipRect(area.adjusted(-5, -5, 5, 5));

  QPolygonF trend;
  trend.reserve(static_cast<qsizetype>(points_.size()));
  // The line joins lessons and reviews alike, in the order the points are stored.
  for (const HistoryPoint& p : points_) trend.append(Position(p));
  painter.setPen(QPen(QColor(150, 150, 150), 1));
  painter.drawPolyline(trend);

  const double y = area.bottom() - area.height() * passLine_ / 100.0;
  painter.setPen(QPen(kPassColor, 2, Qt::DashLine));
  painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));

  // Marks come after both lines so that these don't cross them, and reviews last, so a square
  // covers a dot at the same place.
  painter.setPen(Qt::NoPen);
  painter.setBrush(kLessonColor);
  for (const HistoryPoint& p : points_)
    if (!p.review) painter.drawEllipse(Position(p), 3.5, 3.5);
  painter.setBrush(kReviewColor);
  for (const HistoryPoint& p : points_)
    if (p.review) painter.drawRect(QRectF(Position(p) - QPointF(4, 4), QSizeF(8, 8)));
}

}  // namespace platform::qt
