/*
 * Ties the lesson recorder to the application for one run. Constructing a LearningRecord installs
 * its recorder for the lessons and makes the object reachable through CurrentLearningRecord;
 * destroying it undoes both. Reports and review choices read through that same recorder's store,
 * and BuildHistoryView turns a loaded report into what the history window shows.
 */
#include "app/learning_record.h"

#include "history/review.h"
#include "table/conjugation_table.h"
#include "platform/platform.h"
#include "res/resources.h"

namespace drilva {
namespace {

// Not owned: it points at an object that lives in CDrillApp::InitInstance and clears this itself.
LearningRecord* g_learningRecord = nullptr;  // the run's record, null when none

// Replaces only the first %1; a string without one is returned unchanged.
std::string WithDetail(int stringId, const std::string& detail) {
  std::string text = res::LoadString(stringId);
  if (auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, detail);
  return text;
}

}  // namespace

// InitInstance builds this after the table is loaded, and the table's identity takes in
// TableFileBytesTaken(). The callback captures this, which is one reason the object must not be
// copied or moved.
LearningRecord::LearningRecord(const std::string& tablePath)
    : recorder_(history::HistoryStore::DefaultPath(), history::IdentifyTable(tablePath, TableFileBytesTaken()),
                [this](const std::string& reason, const std::string& movedAside) {
                  if (movedAside.empty())
                    ReportProblem(res::kIdsHistoryWriteFailed, reason);
                  else
                    ReportProblem(res::kIdsHistoryMovedAside, movedAside);
                }) {
  g_learningRecord = this;
  SetLessonRecorder(&recorder_);
}

// Each pointer is cleared only if it is still this object's, so a recorder or record installed
// later stays in place.
LearningRecord::~LearningRecord() {
  if (CurrentLessonRecorder() == &recorder_) SetLessonRecorder(nullptr);
  if (g_learningRecord == this) g_learningRecord = nullptr;
}

LearningRecord* CurrentLearningRecord() { return g_learningRecord; }

void LearningRecord::ReportProblem(int stringId, const std::string& detail) {
  std::string text = WithDetail(stringId, detail);
  // A moved file is news the learner needs whatever came before; a failure is told once.
  if (!told_ || stringId == res::kIdsHistoryMovedAside) {
    // News of a moved file does not use up the one box for failures. A write failure, a moved file
    // and a second write failure give a box, a box and a line on standard error.
    if (stringId != res::kIdsHistoryMovedAside) told_ = true;
    platform::ShowMessageBox(platform::kNoWindow, text, platform::ApplicationName(),
                             platform::MessageBoxIcon::Warning);
  } else {
    platform::WriteStderrLine(platform::ApplicationName() + ": " + text);
  }
}

// The learner asked for the record: a failure to read it is always told.
void LearningRecord::TellReadFailure(const std::string& reason) {
  platform::ShowMessageBox(platform::kNoWindow, WithDetail(res::kIdsHistoryReadFailed, reason),
                           platform::ApplicationName(), platform::MessageBoxIcon::Warning);
}

bool LearningRecord::LoadReport(history::Report& report) {
  history::HistoryStore* store = recorder_.Store(false);
  // The comma operator tells the learner first and then yields the false that is returned.
  if (!store) return TellReadFailure(recorder_.StoreError()), false;
  if (!history::LoadReport(*store, recorder_.Table().name, report)) {
    TellReadFailure(store->LastError());
    return false;
  }
  return true;
}

// An empty result has two meanings, which readable tells apart: true when no verb was chosen,
// false when the record could not be read. Outcomes are looked up by the table's hash, whereas
// LoadReport goes by its name.
std::vector<int> LearningRecord::ReviewRows(int rowCount, int persons, bool& readable) {
  readable = false;
  history::HistoryStore* store = recorder_.Store(false);
  if (!store) return TellReadFailure(recorder_.StoreError()), std::vector<int>{};
  std::vector<history::VerbOutcome> outcomes;
  if (!store->VerbOutcomes(recorder_.Table().hash, outcomes)) {
    TellReadFailure(store->LastError());
    return {};
  }
  readable = true;
  return history::ChooseReviewRows(outcomes, persons, rowCount, platform::CurrentTime());
}

// Only completed lessons with a percentage become points, and review lessons are marked as such.
// The totals stay empty when the report has no lessons at all; unfinished lessons alone still fill
// them.
platform::HistoryView BuildHistoryView(const history::Report& report) {
  platform::HistoryView view;
  view.title = WithDetail(res::kIdsHistoryTitle, report.tableName);
  for (const history::LessonRow& lesson : report.lessons)
    if (lesson.ending == "completed" && lesson.percent)
      view.points.push_back({lesson.endedAt, *lesson.percent, lesson.order == "review"});
  view.passLine = history::kPassPercent;
  view.lessonsLabel = res::LoadString(res::kIdsHistoryLessons);
  view.reviewLabel = res::LoadString(res::kIdsHistoryReviewLessons);
  view.passLabel = res::LoadString(res::kIdsHistoryPassLine);
  if (!report.lessons.empty()) view.totals = history::TotalsRows(report.totals);
  view.missedTitle = res::LoadString(res::kIdsHistoryMostMissed);
  view.missedHeader = history::MissedHeader();
  view.missedRows = history::MissedRows(report.missed);
  view.emptyText = res::LoadString(res::kIdsHistoryEmpty);
  view.closeLabel = res::LoadString(res::kIdsHistoryClose);
  return view;
}

// Any letter other than 'b' and 'r' means forward, including the 0 that ResetApplicationState
// stores in g_orderLetter.
LessonOrderKind OrderKindFor(char orderLetter) {
  switch (orderLetter) {
    case 'b': return LessonOrderKind::Reverse;
    case 'r': return LessonOrderKind::Random;
    default: return LessonOrderKind::Forward;
  }
}

}  // namespace drilva
