// The drill's reports collected into one lesson and written to the record in one
// transaction when the lesson ends. Nothing touches the database while the
// learner types.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

#include "drill/lesson_record.h"
#include "history/history_store.h"

namespace history {

// The table as the record names it.
struct TableIdentity {
  std::string name;  // the file name, as the progress file keys it
  std::string path;  // absolute
  std::string hash;  // HashTableFile: the bytes the reader took, to the end of their line
  // Until the hash is needed, the bytes it is made from (read with the table,
  // so that a later change to the file does not change the identity).
  std::string bytes;
  bool hashPending = false;  // hash is still to be made from bytes
};
// The most bytes kept for a hash made later; a table whose identity covers more
// is hashed at once.
constexpr std::size_t kDeferredHashLimit = 1 << 20;
// The table at this path, of which the reader took the first `taken` bytes.
TableIdentity IdentifyTable(const std::string& path, std::size_t taken);

const char* OrderName(drilva::LessonOrderKind order);
const char* EndingName(drilva::LessonEnding ending);
const char* AcceptedName(drilva::AcceptedHow how);

class HistoryRecorder : public drilva::LessonRecorder {
 public:
  // Called after a failed write (with the store's reason) or after a damaged
  // file was moved aside (with its new path and an empty reason).
  using Problem = std::function<void(const std::string& reason, const std::string& movedAside)>;

  HistoryRecorder(std::string databasePath, TableIdentity table, Problem problem);

  void LessonBegins(std::int16_t startNumber, drilva::LessonOrderKind order) override;
  void AnswerRecorded(const drilva::AnswerRecord& answer) override;
  void VerbRepeated(int row) override;
  void LessonEnds(drilva::LessonEnding ending, int points, int percent) override;

  // The table's identity, its hash made now if it was left for later.
  const TableIdentity& Table();
  const std::string& DatabasePath() const { return databasePath_; }
  // The store this recorder writes to, opened on first use (null when it cannot
  // be; `report` passes the reason to the problem callback).
  HistoryStore* Store(bool report = true);
  const std::string& StoreError() const { return store_.LastError(); }

 private:
  std::string databasePath_;
  TableIdentity table_;
  Problem problem_;
  HistoryStore store_;
  bool active_ = false;  // between LessonBegins and LessonEnds
  LessonRow lesson_;
};

}  // namespace history
