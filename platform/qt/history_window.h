// The history window of the Qt backend: a plot of a table's percents over time
// (Qt Charts), its totals and the forms missed most often, built from the plain
// data the program hands to the platform layer.
#pragma once

#include <QDialog>

#include "platform/platform.h"

class QChart;
class QLineSeries;
class QScatterSeries;
class QTableWidget;
class QLabel;

namespace platform::qt {

class HistoryWindow : public QDialog {
 public:
  explicit HistoryWindow(const HistoryView& view, QWidget* owner = nullptr);

  // For tests: the plot and the list (null when the table has no lessons yet).
  QChart* Chart() const { return chart_; }
  QScatterSeries* LessonPoints() const { return lessons_; }
  QScatterSeries* ReviewPoints() const { return reviews_; }
  QLineSeries* PassLine() const { return passLine_; }
  QTableWidget* MissedList() const { return missed_; }
  QLabel* EmptyLabel() const { return empty_; }

 private:
  void BuildPlot(const HistoryView& view);

  QChart* chart_ = nullptr;
  QScatterSeries* lessons_ = nullptr;
  QScatterSeries* reviews_ = nullptr;
  QLineSeries* passLine_ = nullptr;
  QTableWidget* missed_ = nullptr;
  QLabel* empty_ = nullptr;
};

}  // namespace platform::qt
