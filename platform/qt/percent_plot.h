// The history window's plot, drawn with QPainter: the percent of every completed
// lesson over time, joined in time order, review lessons as squares, and the
// pass line across. Ten thousand points paint in a few milliseconds.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

#include "platform/platform.h"

namespace platform::qt {

class PercentPlot : public QWidget {
 public:
  static constexpr QColor kLessonColor{230, 140, 20};
  static constexpr QColor kReviewColor{110, 70, 200};
  static constexpr QColor kPassColor{0, 128, 0};

  PercentPlot(const HistoryView& view, QWidget* parent = nullptr);

  const std::vector<HistoryPoint>& Points() const { return points_; }
  // Where a point is drawn, in the widget's coordinates.
  QPointF Position(const HistoryPoint& point) const;
  // The area the percents 0 to 100 span.
  QRectF PlotArea() const;
  QSize sizeHint() const override { return {640, 280}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawAxes(QPainter& painter, const QRectF& area) const;
  void DrawLegend(QPainter& painter) const;

  std::vector<HistoryPoint> points_;
  int passLine_ = 90;
  QString lessonsLabel_, reviewLabel_, passLabel_;
  std::int64_t from_ = 0;  // the time range shown, Unix seconds
  std::int64_t to_ = 1;
};

}  // namespace platform::qt
