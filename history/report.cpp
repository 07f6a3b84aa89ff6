#include "history/report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "platform/encoding.h"
#include "res/resources.h"

namespace history {

Totals ComputeTotals(const std::vector<LessonRow>& lessons) {
  Totals t;
  int run = 0;
  std::vector<int> percents;
  for (const LessonRow& l : lessons) {
    if (l.endedAt > l.startedAt) t.secondsSpent += l.endedAt - l.startedAt;
    if (l.ending != "completed" || !l.percent) {
      ++t.aborted;
      continue;
    }
    ++t.completed;
    percents.push_back(*l.percent);
    run = *l.percent >= kPassPercent ? run + 1 : 0;
    t.longestPassRun = std::max(t.longestPassRun, run);
  }
  if (!percents.empty()) {
    std::size_t n = std::min<std::size_t>(percents.size(), kAverageOf);
    double sum = 0;
    for (std::size_t i = percents.size() - n; i < percents.size(); ++i) sum += percents[i];
    t.averageOfLastTen = sum / static_cast<double>(n);
  }
  return t;
}

bool LoadReport(HistoryStore& store, const std::string& tableName, Report& report) {
  report = Report{};
  report.tableName = tableName;
  if (!store.Lessons(tableName, report.lessons)) return false;
  if (!store.MostMissed(tableName, kMostMissedShown, report.missed)) return false;
  report.totals = ComputeTotals(report.lessons);
  return true;
}

std::string FormatTime(std::int64_t unixSeconds) {
  if (unixSeconds <= 0) return "-";
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

std::string FormatDuration(std::int64_t seconds) {
  const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  char minutes[8];
  std::snprintf(minutes, sizeof minutes, "%02d", static_cast<int>(m));
  if (h > 0)
    return std::to_string(h) + res::LoadString(res::kIdsHistoryHours) + minutes +
           res::LoadString(res::kIdsHistoryMinutes);
  return std::to_string(m) + res::LoadString(res::kIdsHistoryMinutes) + std::to_string(s) +
         res::LoadString(res::kIdsHistorySeconds);
}

std::string FormatAverage(const std::optional<double>& average) {
  if (!average) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", *average);
  return text;
}

std::string OrderLabel(const std::string& order) {
  if (order == "reverse") return res::LoadString(res::kIdsOrderReverse);
  if (order == "random") return res::LoadString(res::kIdsOrderRandom);
  if (order == "review") return res::LoadString(res::kIdsOrderReview);
  return res::LoadString(res::kIdsOrderForward);
}

std::string EndingLabel(const std::string& ending) {
  if (ending == "completed") return res::LoadString(res::kIdsEndingCompleted);
  if (ending == "quit") return res::LoadString(res::kIdsEndingQuit);
  return res::LoadString(res::kIdsEndingAborted);
}

std::vector<std::pair<std::string, std::string>> TotalsRows(const Totals& t) {
  return {
      {res::LoadString(res::kIdsHistoryCompleted), std::to_string(t.completed)},
      {res::LoadString(res::kIdsHistoryAborted), std::to_string(t.aborted)},
      {res::LoadString(res::kIdsHistoryTimeSpent), FormatDuration(t.secondsSpent)},
      {res::LoadString(res::kIdsHistoryAverage), FormatAverage(t.averageOfLastTen)},
      {res::LoadString(res::kIdsHistoryPassRun),
       std::to_string(t.longestPassRun) + res::LoadString(res::kIdsHistoryTimes)},
  };
}

std::vector<std::string> MissedHeader() {
  return {res::LoadString(res::kIdsHistoryVerb),    res::LoadString(res::kIdsHistoryPerson),
          res::LoadString(res::kIdsHistoryExpected), res::LoadString(res::kIdsHistoryErrors),
          res::LoadString(res::kIdsHistoryReveals),  res::LoadString(res::kIdsHistoryGaveUp),
          res::LoadString(res::kIdsHistoryLastMissed)};
}

std::vector<std::vector<std::string>> MissedRows(const std::vector<MissedForm>& missed) {
  std::vector<std::vector<std::string>> rows;
  for (const MissedForm& f : missed)
    rows.push_back({f.verb, f.person, f.expected, std::to_string(f.errors),
                    std::to_string(f.reveals), std::to_string(f.gaveUp), FormatTime(f.lastMissed)});
  return rows;
}

std::vector<std::string> LessonHeader() {
  return {res::LoadString(res::kIdsHistoryWhen), res::LoadString(res::kIdsHistoryOrder),
          res::LoadString(res::kIdsHistoryStart), res::LoadString(res::kIdsHistoryPoints),
          res::LoadString(res::kIdsHistoryEnding)};
}

std::vector<std::vector<std::string>> LessonRows(const std::vector<LessonRow>& lessons) {
  std::vector<std::vector<std::string>> rows;
  for (const LessonRow& l : lessons)
    rows.push_back({FormatTime(l.startedAt), OrderLabel(l.order), std::to_string(l.startNumber),
                    l.percent ? std::to_string(*l.percent) : "-", EndingLabel(l.ending)});
  return rows;
}

int DisplayWidth(const std::string& utf8) {
  int width = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = platform::DecodeUtf8(utf8, pos);
    int w = ::wcwidth(static_cast<wchar_t>(c));
    if (w < 0) w = 1;  // outside a UTF-8 locale (the command line sets one)
    width += w;
  }
  return width;
}

namespace {

bool IsNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.';
  });
}

}  // namespace

std::string AlignTable(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  std::vector<int> widths(header.size(), 0);
  auto measure = [&](const std::vector<std::string>& row) {
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  };
  measure(header);
  for (const auto& row : rows) measure(row);
  auto line = [&](const std::vector<std::string>& row) {
    std::string out;
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      std::string pad(static_cast<std::size_t>(widths[c] - DisplayWidth(row[c])), ' ');
      bool last = c + 1 == row.size();
      if (IsNumber(row[c])) out += pad + row[c];
      else out += row[c] + (last ? "" : pad);
      if (!last) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string out = line(header);
  for (const auto& row : rows) out += line(row);
  return out;
}

std::string ReportText(const Report& report) {
  std::string out = res::LoadString(res::kIdsHistoryTitle);
  if (auto at = out.find("%1"); at != std::string::npos) out.replace(at, 2, report.tableName);
  out += "\n\n";
  if (report.lessons.empty()) return out + res::LoadString(res::kIdsHistoryEmpty) + "\n";
  const auto totals = TotalsRows(report.totals);
  int labelWidth = 0;
  for (const auto& [label, value] : totals) labelWidth = std::max(labelWidth, DisplayWidth(label));
  for (const auto& [label, value] : totals)
    out += label + std::string(static_cast<std::size_t>(labelWidth - DisplayWidth(label) + 2), ' ') +
           value + "\n";
  out += "\n" + res::LoadString(res::kIdsHistoryLessonList) + "\n";
  out += AlignTable(LessonHeader(), LessonRows(report.lessons));
  out += "\n" + res::LoadString(res::kIdsHistoryMostMissed) + "\n";
  out += AlignTable(MissedHeader(), MissedRows(report.missed));
  return out;
}

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string IsoTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

std::string ReportCsv(const Report& report) {
  std::string out =
      "started,ended,table,order,start_number,points,percent,ending,table_hash\n";
  for (const LessonRow& l : report.lessons) {
    out += IsoTime(l.startedAt) + "," + IsoTime(l.endedAt) + "," + CsvField(l.tableName) + "," +
           l.order + "," + std::to_string(l.startNumber) + "," +
           (l.points ? std::to_string(*l.points) : "") + "," +
           (l.percent ? std::to_string(*l.percent) : "") + "," + l.ending + "," + l.tableHash +
           "\n";
  }
  return out;
}

}  // namespace history
