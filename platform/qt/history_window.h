// The history window of the Qt backend: a plot of a table's percents over time,
// its totals and the forms missed most often, built from the plain data the
// program hands to the platform layer.
#pragma once

#include <QDialog>

#include "platform/platform.h"
#include "platform/qt/percent_plot.h"

class QTableWidget;
class QLabel;

namespace platform::qt {

class HistoryWindow : public QDialog {
 public:
  explicit HistoryWindow(const HistoryView& view, QWidget* owner = nullptr);

  // For tests: the plot and the list (null when the table has no lessons yet).
  PercentPlot* Plot() const { return plot_; }
  QTableWidget* MissedList() const { return missed_; }
  QLabel* EmptyLabel() const { return empty_; }

 private:
  PercentPlot* plot_ = nullptr;
  QTableWidget* missed_ = nullptr;
  QLabel* empty_ = nullptr;
};

}  // namespace platform::qt
