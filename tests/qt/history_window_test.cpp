// The history window rendered offscreen: one point per completed lesson at the
// height of its percent, review lessons apart, and the most-missed list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>

#include "platform/qt/history_window.h"
#include "tests/qt/qt_test_support.h"

namespace {

platform::HistoryView MakeView() {
  platform::HistoryView view;
  view.title = "学習の記録 - fkatuyou.txt";
  const std::int64_t day = 24 * 60 * 60;
  view.points = {{1'800'000'000, 40, false},
                 {1'800'000'000 + day, 95, true},
                 {1'800'000'000 + 2 * day, 70, false}};
  view.lessonsLabel = "レッスン";
  view.reviewLabel = "復習レッスン";
  view.passLabel = "90点";
  view.totals = {{"完了したレッスン", "3"}, {"中断したレッスン", "1"}};
  view.missedTitle = "よく間違える形（上位20）";
  view.missedHeader = {"動詞", "人称", "正しい形", "誤り", "?", "*", "最後の誤り"};
  view.missedRows = {{"être", "je", "suis", "4", "1", "0", "2027-01-17 08:00"},
                     {"делать", "я", "делаю", "2", "0", "1", "2027-01-16 08:00"}};
  view.emptyText = "この活用表のレッスンの記録はまだありません。";
  return view;
}

TEST(HistoryWindow, PlotsEachCompletedLessonAtItsPercent) {
  qttest::EnsureApplication();
  platform::qt::HistoryWindow window(MakeView());
  window.show();
  QApplication::processEvents();
  ASSERT_NE(window.Chart(), nullptr);
  ASSERT_EQ(window.LessonPoints()->count(), 2);
  ASSERT_EQ(window.ReviewPoints()->count(), 1);
  EXPECT_EQ(window.LessonPoints()->at(0).y(), 40);
  EXPECT_EQ(window.LessonPoints()->at(1).y(), 70);
  EXPECT_EQ(window.ReviewPoints()->at(0).y(), 95);
  EXPECT_NE(window.ReviewPoints()->markerShape(), window.LessonPoints()->markerShape());
  ASSERT_EQ(window.PassLine()->count(), 2);
  EXPECT_EQ(window.PassLine()->at(0).y(), 90);

  // Rendered: each point's marker stands at its percent of the plot's height.
  auto* view = window.findChild<QChartView*>();
  ASSERT_NE(view, nullptr);
  const QImage image = view->grab().toImage();
  const QRectF plot = window.Chart()->plotArea();
  struct Probe {
    QScatterSeries* series;
    int index;
  } probes[] = {{window.LessonPoints(), 0}, {window.LessonPoints(), 1}, {window.ReviewPoints(), 0}};
  for (const Probe& p : probes) {
    const QPointF value = p.series->at(p.index);
    SCOPED_TRACE(value.y());
    const QPointF at = window.Chart()->mapToPosition(value, p.series);
    EXPECT_NEAR(at.y(), plot.bottom() - plot.height() * value.y() / 100.0, 1.0);
    // The marker's colour within two pixels of where the point maps (its edge is blended).
    const QPoint pixel = view->mapFromScene(at) * image.devicePixelRatio();
    const QColor marker = p.series->color();
    int nearest = 1000;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const QColor drawn = image.pixelColor(pixel + QPoint(dx, dy));
        nearest = std::min(nearest, std::abs(drawn.red() - marker.red()) +
                                        std::abs(drawn.green() - marker.green()) +
                                        std::abs(drawn.blue() - marker.blue()));
      }
    EXPECT_LT(nearest, 30) << marker.name().toStdString() << " is not drawn there";
  }
}

TEST(HistoryWindow, ListsTheMissedFormsAsGiven) {
  qttest::EnsureApplication();
  platform::qt::HistoryWindow window(MakeView());
  QTableWidget* list = window.MissedList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rowCount(), 2);
  ASSERT_EQ(list->columnCount(), 7);
  EXPECT_EQ(list->horizontalHeaderItem(2)->text(), QString("正しい形"));
  EXPECT_EQ(list->item(0, 0)->text(), QString("être"));
  EXPECT_EQ(list->item(0, 2)->text(), QString("suis"));
  EXPECT_EQ(list->item(1, 2)->text(), QString("делаю"));
  EXPECT_EQ(list->item(1, 5)->text(), QString("1"));
  EXPECT_EQ(window.windowTitle(), QString("学習の記録 - fkatuyou.txt"));
}

TEST(HistoryWindow, ATableWithoutLessonsSaysSo) {
  qttest::EnsureApplication();
  platform::HistoryView view;
  view.emptyText = "この活用表のレッスンの記録はまだありません。";
  platform::qt::HistoryWindow window(view);
  EXPECT_EQ(window.Chart(), nullptr);
  EXPECT_EQ(window.MissedList(), nullptr);
  ASSERT_NE(window.EmptyLabel(), nullptr);
  EXPECT_EQ(window.EmptyLabel()->text(), QString::fromStdString(view.emptyText));
}

}  // namespace
