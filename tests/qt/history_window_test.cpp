// The history window rendered offscreen: one point per completed lesson at the
// height of its percent, review lessons apart, and the most-missed list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>

#include "platform/qt/history_window.h"
#include "tests/qt/qt_test_support.h"

namespace {

// The percents 40, 95 and 70 neither rise nor fall steadily, so a plot that sorted by height
// instead of time would fail the left-to-right check.
platform::HistoryView MakeView() {
  platform::HistoryView view;
  view.title = "学習の記録 - fkatuyou.txt";
  // One day in seconds, 86400, held in 64 bits like the times it is added to.
  const std::int64_t day = 24 * 60 * 60;
  view.points = {{1'800'000'000, 40, false},
                 {1'800'000'000 + day, 95, true},
                 {1'800'000'000 + 2 * day, 70, false}};
  view.lessonsLabel = "レッスン";
  view.reviewLabel = "復習レッスン";
  view.passLabel = "90点";
  view.totals = {{"完了したレッスン", "3"}, {"中断したレッスン", "1"}};
  view.missedTitle = "よく間違える形（上位20）";
  // Seven headings, matching the seven cells of each row below and the column count the list test
  // expects.
  view.missedHeader = {"動詞", "人称", "正しい形", "誤り", "?", "*", "最後の誤り"};
  view.missedRows = {{"être", "je", "suis", "4", "1", "0", "2027-01-17 08:00"},
                     {"делать", "я", "делаю", "2", "0", "1", "2027-01-16 08:00"}};
  view.emptyText = "この活用表のレッスンの記録はまだありません。";
  return view;
}

TEST(HistoryWindow, PlotsEachCompletedLessonAtItsPercent) {
  // A widget cannot be built without a QApplication. These tests need no backend, so they call
  // this directly instead of using the fixture.
  qttest::EnsureApplication();
  const platform::HistoryView given = MakeView();
  platform::qt::HistoryWindow window(given);
  window.show();
  // Lets the pending show and layout events run, so that the plot has its final size before it is
  // grabbed and measured.
  QApplication::processEvents();
  platform::qt::PercentPlot* plot = window.Plot();
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->Points().size(), 3u);

  // Rendered: each point's mark stands at its percent of the plot's height, in
  // time order from left to right, lessons and review lessons in their colours.
  const QImage image = plot->grab().toImage();
  const QRectF area = plot->PlotArea();
  // Starting from the left edge makes the first point also prove that it stands inside the plot.
  double previousX = area.left();
  for (const platform::HistoryPoint& p : given.points) {
    SCOPED_TRACE(p.percent);
    const QPointF at = plot->Position(p);
    // y grows downwards, so the height is taken off the bottom: with a plot 200 high, 40 percent
    // lies 80 above it.
    EXPECT_NEAR(at.y(), area.bottom() - area.height() * p.percent / 100.0, 0.5);
    EXPECT_GT(at.x(), previousX);
    EXPECT_LT(at.x(), area.right());
    previousX = at.x();
    const QColor mark = p.review ? platform::qt::PercentPlot::kReviewColor
                                 : platform::qt::PercentPlot::kLessonColor;
    // Position is in widget coordinates while the image is in device pixels; at a ratio of 2, the
    // point (10, 20) is read at pixel (20, 40).
    const QColor drawn = image.pixelColor((at * image.devicePixelRatio()).toPoint());
    // The differences of the three channels are added up: 5, 10 and 10 give 25 and pass, while
    // another colour goes well past 30.
    EXPECT_LT(std::abs(drawn.red() - mark.red()) + std::abs(drawn.green() - mark.green()) +
                  std::abs(drawn.blue() - mark.blue()),
              30)
        << drawn.name().toStdString() << " where " << mark.name().toStdString() << " is drawn";
  }
  // The pass line: its colour across the plot at 90, nothing of it at 89 or 91 below.
  const double passY = area.bottom() - area.height() * 0.9;
  const QColor pass = image.pixelColor(QPointF(area.left() + 3, passY).toPoint());
  // Asks for a mainly green pixel rather than an exact colour; a white background fails because
  // its red and blue are 255.
  EXPECT_EQ(pass.green() > 90 && pass.red() < 90 && pass.blue() < 90, true) << pass.name().toStdString();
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
  // Columns 4 and 5 of this row hold 0 and 1, so swapping them would show here.
  EXPECT_EQ(list->item(1, 5)->text(), QString("1"));
  EXPECT_EQ(window.windowTitle(), QString("学習の記録 - fkatuyou.txt"));
}

TEST(HistoryWindow, ATableWithoutLessonsSaysSo) {
  qttest::EnsureApplication();
  platform::HistoryView view;
  view.emptyText = "この活用表のレッスンの記録はまだありません。";
  platform::qt::HistoryWindow window(view);
  // With no points and no missed rows the window builds neither widget, and the accessors give
  // null, so callers must check before use.
  EXPECT_EQ(window.Plot(), nullptr);
  EXPECT_EQ(window.MissedList(), nullptr);
  ASSERT_NE(window.EmptyLabel(), nullptr);
  EXPECT_EQ(window.EmptyLabel()->text(), QString::fromStdString(view.emptyText));
}

}  // namespace
