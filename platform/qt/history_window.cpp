#include "platform/qt/history_window.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/appearance.h"

namespace platform::qt {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kDayMs = 24 * 60 * kMinuteMs;

}  // namespace

HistoryWindow::HistoryWindow(const HistoryView& view, QWidget* owner) : QDialog(owner) {
  setWindowTitle(FromUtf8(view.title));
  setWindowIcon(AppIcon());
  setFont(DialogFont(9));
  auto* layout = new QVBoxLayout(this);
  if (view.points.empty() && view.totals.empty()) {
    empty_ = new QLabel(FromUtf8(view.emptyText), this);
    layout->addWidget(empty_);
  } else {
    BuildPlot(view);
    auto* chartView = new QChartView(chart_, this);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumSize(560, 260);
    layout->addWidget(chartView, 3);

    auto* totals = new QFormLayout;
    for (const auto& [label, value] : view.totals)
      totals->addRow(FromUtf8(label), new QLabel(FromUtf8(value), this));
    layout->addLayout(totals);

    layout->addWidget(new QLabel(FromUtf8(view.missedTitle), this));
    missed_ = new QTableWidget(static_cast<int>(view.missedRows.size()),
                               static_cast<int>(view.missedHeader.size()), this);
    QStringList header;
    for (const std::string& h : view.missedHeader) header << FromUtf8(h);
    missed_->setHorizontalHeaderLabels(header);
    missed_->verticalHeader()->setVisible(false);
    missed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    missed_->setSelectionMode(QAbstractItemView::NoSelection);
    missed_->verticalHeader()->setDefaultSectionSize(missed_->fontMetrics().height() + 6);
    for (int r = 0; r < missed_->rowCount(); ++r) {
      const auto& row = view.missedRows[static_cast<std::size_t>(r)];
      for (int c = 0; c < missed_->columnCount() && c < static_cast<int>(row.size()); ++c)
        missed_->setItem(r, c, new QTableWidgetItem(FromUtf8(row[static_cast<std::size_t>(c)])));
    }
    missed_->resizeColumnsToContents();
    missed_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(missed_, 2);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  if (!view.closeLabel.empty()) close->setText(FromUtf8(view.closeLabel));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(720, 640);
}

void HistoryWindow::BuildPlot(const HistoryView& view) {
  chart_ = new QChart;
  lessons_ = new QScatterSeries(chart_);
  lessons_->setName(FromUtf8(view.lessonsLabel));
  lessons_->setMarkerSize(7);
  reviews_ = new QScatterSeries(chart_);
  reviews_->setName(FromUtf8(view.reviewLabel));
  reviews_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  reviews_->setMarkerSize(9);
  auto* trend = new QLineSeries(chart_);  // joins the points in time order
  QList<QPointF> lessonPoints, reviewPoints, trendPoints;
  for (const HistoryPoint& p : view.points) {
    QPointF point(static_cast<qreal>(p.time * kMsPerSecond), p.percent);
    (p.review ? reviewPoints : lessonPoints).append(point);
    trendPoints.append(point);
  }
  lessons_->replace(lessonPoints);
  reviews_->replace(reviewPoints);
  trend->replace(trendPoints);

  qint64 first = view.points.empty() ? QDateTime::currentMSecsSinceEpoch()
                                     : view.points.front().time * kMsPerSecond;
  qint64 last = view.points.empty() ? first : view.points.back().time * kMsPerSecond;
  // Room beside the first and the last lesson: a twentieth of the span, five minutes at least.
  const qint64 margin = std::max<qint64>((last - first) / 20, 5 * kMinuteMs);
  passLine_ = new QLineSeries(chart_);
  passLine_->setName(FromUtf8(view.passLabel));
  passLine_->append(static_cast<qreal>(first - margin), view.passLine);
  passLine_->append(static_cast<qreal>(last + margin), view.passLine);
  QPen dashed(Qt::darkGreen);
  dashed.setStyle(Qt::DashLine);
  dashed.setWidth(2);
  passLine_->setPen(dashed);
  QPen thin(QColor(120, 120, 120));
  thin.setWidth(1);
  trend->setPen(thin);

  chart_->addSeries(trend);
  chart_->addSeries(passLine_);
  chart_->addSeries(lessons_);
  chart_->addSeries(reviews_);
  chart_->legend()->markers(trend).front()->setVisible(false);

  auto* x = new QDateTimeAxis(chart_);
  // A day's lessons by their time, longer spans by their date.
  x->setFormat(last - first + 2 * margin <= kDayMs ? "HH:mm" : "yyyy-MM-dd");
  x->setRange(QDateTime::fromMSecsSinceEpoch(first - margin),
              QDateTime::fromMSecsSinceEpoch(last + margin));
  auto* y = new QValueAxis(chart_);
  y->setRange(0, 100);
  y->setTickCount(6);
  y->setLabelFormat("%d");
  chart_->addAxis(x, Qt::AlignBottom);
  chart_->addAxis(y, Qt::AlignLeft);
  for (QAbstractSeries* s : chart_->series()) {
    s->attachAxis(x);
    s->attachAxis(y);
  }
}

}  // namespace platform::qt
