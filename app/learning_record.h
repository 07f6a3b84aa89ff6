// The learning record as the application uses it: the recorder installed for the
// run, its problems reported once, the history of the current table, and the
// choice of a review lesson's verbs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drill/lesson_record.h"
#include "history/recorder.h"
#include "history/report.h"
#include "platform/platform.h"

namespace drilva {

class LearningRecord {
 public:
  // Records the lessons of the table at this path in the user's record.
  explicit LearningRecord(const std::string& tablePath);
  ~LearningRecord();  // uninstalls the recorder
  LearningRecord(const LearningRecord&) = delete;
  LearningRecord& operator=(const LearningRecord&) = delete;

  history::HistoryRecorder& Recorder() { return recorder_; }
  // The current table's report; false after the learner was told why not.
  bool LoadReport(history::Report& report);
  // The rows of the verbs most due for review, at most five, in the order to
  // ask them; readable is false when the record could not be read (the learner
  // has been told).
  std::vector<int> ReviewRows(int rowCount, int persons, bool& readable);
  // A problem of the record: the first one of the run becomes a message box,
  // later ones a line on standard error.
  void ReportProblem(int stringId, const std::string& detail);

 private:
  void TellReadFailure(const std::string& reason);

  history::HistoryRecorder recorder_;
  bool told_ = false;  // a message box has been shown this run
};

// The record of this run, or null when none is installed.
LearningRecord* CurrentLearningRecord();

LessonOrderKind OrderKindFor(char orderLetter);

// What the history window shows of a report: the points of the completed
// lessons, the totals and the most-missed forms, all as text.
platform::HistoryView BuildHistoryView(const history::Report& report);

}  // namespace drilva
