// The facts of a table's record, for the history window and the command line:
// the totals, the lessons and the forms missed most often, as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace history {

constexpr int kMostMissedShown = 20;
constexpr int kPassPercent = 90;
constexpr int kAverageOf = 10;  // the average is taken over the last this many completed lessons

struct Totals {
  int completed = 0;
  int aborted = 0;  // Esc, the window closed, or q
  std::int64_t secondsSpent = 0;
  std::optional<double> averageOfLastTen;  // none without a completed lesson
  int longestPassRun = 0;  // consecutive completed lessons of 90 or more
};

Totals ComputeTotals(const std::vector<LessonRow>& lessons);

// Everything a view of one table's record needs.
struct Report {
  std::string tableName;
  std::vector<LessonRow> lessons;  // oldest first
  std::vector<MissedForm> missed;
  Totals totals;
};
// Reads the table's report; false with the store's reason.
bool LoadReport(HistoryStore& store, const std::string& tableName, Report& report);

// "2026-12-20 11:05" in local time.
std::string FormatTime(std::int64_t unixSeconds);
// "1時間05分" / "12分30秒".
std::string FormatDuration(std::int64_t seconds);
std::string FormatAverage(const std::optional<double>& average);
// Japanese names of an order and an ending as stored.
std::string OrderLabel(const std::string& order);
std::string EndingLabel(const std::string& ending);

// The totals as (label, value) pairs, in display order.
std::vector<std::pair<std::string, std::string>> TotalsRows(const Totals& totals);
// Column headers and rows of the most-missed list and of the lessons.
std::vector<std::string> MissedHeader();
std::vector<std::vector<std::string>> MissedRows(const std::vector<MissedForm>& missed);
std::vector<std::string> LessonHeader();
std::vector<std::vector<std::string>> LessonRows(const std::vector<LessonRow>& lessons);

// Display columns of a UTF-8 text (East Asian wide characters count two).
int DisplayWidth(const std::string& utf8);
// Rows padded so that their columns line up (numbers right-aligned).
std::string AlignTable(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);

// The whole report as aligned UTF-8 text, and the lessons as CSV with a header.
std::string ReportText(const Report& report);
std::string ReportCsv(const Report& report);

}  // namespace history
