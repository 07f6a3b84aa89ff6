// The program's side of the history module: HistoryStore and the hashes passed
// on to the module, which is opened the first time the record is read or
// written. A store that was never opened needs no module to close.
#include <string>

#include "app/modules.h"
#include "history/history_module.h"

namespace history {
namespace {

struct OpenedModule {
  const HistoryModule* module = nullptr;
  std::string reason;  // why it is null
};

const OpenedModule& Opened() {
  static const OpenedModule opened = [] {
    OpenedModule o;
    o.module = drilva::OpenModuleTable<HistoryModule>(kHistoryModuleFile, kHistoryModuleEntry,
                                                      kHistoryModuleVersion, o.reason);
    if (!o.module) o.reason = "the learning record's module cannot be opened: " + o.reason;
    return o;
  }();
  return opened;
}

const HistoryModule* Module() { return Opened().module; }

}  // namespace

HistoryStore::~HistoryStore() { Close(); }

bool HistoryStore::Open(const std::string& path, OpenMode mode) {
  if (Module()) return Module()->open(*this, path, mode);
  path_ = path;
  error_ = Opened().reason;
  return false;
}

// Only an open store has a database to close, and then the module is open.
void HistoryStore::Close() {
  if (db_) Module()->close(*this);
}

int HistoryStore::UserVersion() { return db_ ? Module()->userVersion(*this) : 0; }

bool HistoryStore::AddLesson(const LessonRow& lesson) {
  if (Module()) return Module()->addLesson(*this, lesson);
  error_ = Opened().reason;
  return false;
}

bool HistoryStore::Lessons(const std::string& tableName, std::vector<LessonRow>& out) {
  if (Module()) return Module()->lessons(*this, tableName, out);
  error_ = Opened().reason;
  return false;
}

bool HistoryStore::MostMissed(const std::string& tableName, int limit, std::vector<MissedForm>& out) {
  if (Module()) return Module()->mostMissed(*this, tableName, limit, out);
  error_ = Opened().reason;
  return false;
}

bool HistoryStore::VerbOutcomes(const std::string& tableHash, std::vector<VerbOutcome>& out) {
  if (Module()) return Module()->verbOutcomes(*this, tableHash, out);
  error_ = Opened().reason;
  return false;
}

std::string HashTableFile(const std::string& path, std::size_t taken) {
  return Module() ? Module()->hashTableFile(path, taken) : std::string();
}

std::string HashBytes(std::string_view bytes) {
  return Module() ? Module()->hashBytes(bytes) : std::string();
}

}  // namespace history
