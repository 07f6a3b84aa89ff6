#include "history/recorder.h"

#include <climits>
#include <cstdlib>

#include "platform/file_io.h"
#include "platform/platform.h"

namespace history {

TableIdentity IdentifyTable(const std::string& path, std::size_t taken) {
  TableIdentity table;
  table.name = platform::FileNamePart(path);
  char resolved[PATH_MAX];
  table.path = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  // The hash, and the library that makes it, wait for the first write of the
  // record; the bytes are read now, as the reader took them.
  if (ReadTableBytes(path, taken, kDeferredHashLimit, table.bytes))
    table.hashPending = true;
  else
    table.hash = HashTableFile(path, taken);
  return table;
}

const char* OrderName(drilva::LessonOrderKind order) {
  switch (order) {
    case drilva::LessonOrderKind::Forward: return "forward";
    case drilva::LessonOrderKind::Reverse: return "reverse";
    case drilva::LessonOrderKind::Random: return "random";
    case drilva::LessonOrderKind::Review: return "review";
  }
  return "forward";
}

const char* EndingName(drilva::LessonEnding ending) {
  switch (ending) {
    case drilva::LessonEnding::Completed: return "completed";
    case drilva::LessonEnding::Aborted: return "aborted";
    case drilva::LessonEnding::Quit: return "quit";
  }
  return "aborted";
}

const char* AcceptedName(drilva::AcceptedHow how) {
  switch (how) {
    case drilva::AcceptedHow::Exact: return "exact";
    case drilva::AcceptedHow::Composed: return "composed";
    case drilva::AcceptedHow::DisplaySymbol: return "display";
    case drilva::AcceptedHow::Loose: return "loose";
    case drilva::AcceptedHow::Completed: return "completed";
    case drilva::AcceptedHow::GaveUp: return "gave-up";
  }
  return "exact";
}

HistoryRecorder::HistoryRecorder(std::string databasePath, TableIdentity table, Problem problem)
    : databasePath_(std::move(databasePath)), table_(std::move(table)), problem_(std::move(problem)) {}

const TableIdentity& HistoryRecorder::Table() {
  if (table_.hashPending) {
    table_.hash = HashBytes(table_.bytes);
    table_.bytes = std::string();
    table_.hashPending = false;
  }
  return table_;
}

HistoryStore* HistoryRecorder::Store(bool report) {
  if (store_.IsOpen()) return &store_;
  if (!store_.Open(databasePath_, OpenMode::ReadWrite)) {
    if (problem_ && report) problem_(store_.LastError(), {});
    return nullptr;
  }
  if (!store_.MovedAsidePath().empty() && problem_) problem_({}, store_.MovedAsidePath());
  return &store_;
}

void HistoryRecorder::LessonBegins(std::int16_t startNumber, drilva::LessonOrderKind order) {
  lesson_ = LessonRow{};
  lesson_.tableName = table_.name;
  lesson_.tablePath = table_.path;
  lesson_.startNumber = startNumber;
  lesson_.order = OrderName(order);
  lesson_.startedAt = platform::CurrentTime();
  active_ = true;
}

void HistoryRecorder::AnswerRecorded(const drilva::AnswerRecord& answer) {
  if (!active_) return;
  if (lesson_.verbs.empty() || lesson_.verbs.back().row != answer.row)
    lesson_.verbs.push_back({answer.row, 0});
  AnswerRow row;
  row.row = answer.row;
  row.column = answer.column;
  row.pass = answer.pass;
  row.verb = answer.verb;
  row.person = answer.person;
  row.expected = answer.expected;
  row.attempts = answer.stats.attempts;
  row.errors = answer.stats.errors;
  row.reveals = answer.stats.reveals;
  row.hints = answer.stats.hints;
  row.gaveUp = answer.stats.gaveUp;
  row.accepted = AcceptedName(answer.stats.accepted);
  row.durationMs = answer.stats.durationMs;
  lesson_.answers.push_back(std::move(row));
}

void HistoryRecorder::VerbRepeated(int row) {
  if (!active_) return;
  if (lesson_.verbs.empty() || lesson_.verbs.back().row != row) lesson_.verbs.push_back({row, 0});
  ++lesson_.verbs.back().repeats;
}

void HistoryRecorder::LessonEnds(drilva::LessonEnding ending, int points, int percent) {
  if (!active_) return;
  active_ = false;
  lesson_.endedAt = platform::CurrentTime();
  lesson_.tableHash = Table().hash;
  lesson_.ending = EndingName(ending);
  if (ending == drilva::LessonEnding::Completed) {
    lesson_.points = points;
    lesson_.percent = percent;
  }
  HistoryStore* store = Store();
  if (!store) return;
  if (!store->AddLesson(lesson_)) {
    if (problem_) problem_(store->LastError(), {});
    store->Close();  // the next lesson tries afresh
    return;
  }
  if (!store->MovedAsidePath().empty() && problem_) problem_({}, store->MovedAsidePath());
}

}  // namespace history
