// The learning record's store as a module of the program (it brings SQLite and
// nettle, which a start-up does not need): HistoryStore's work and the hashes,
// behind one entry function. The program opens it when the record is first
// read or written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_store.h"

namespace history {

// Changes whenever HistoryModule or the types it passes change.
constexpr int kHistoryModuleVersion = 1;

struct HistoryModule {
  int version;       // kHistoryModuleVersion of the module's build
  std::size_t size;  // sizeof(HistoryModule) there
  bool (*open)(HistoryStore& store, const std::string& path, OpenMode mode);
  void (*close)(HistoryStore& store);
  int (*userVersion)(HistoryStore& store);
  bool (*addLesson)(HistoryStore& store, const LessonRow& lesson);
  bool (*lessons)(HistoryStore& store, const std::string& tableName, std::vector<LessonRow>& out);
  bool (*mostMissed)(HistoryStore& store, const std::string& tableName, int limit,
                     std::vector<MissedForm>& out);
  bool (*verbOutcomes)(HistoryStore& store, const std::string& tableHash, std::vector<VerbOutcome>& out);
  std::string (*hashTableFile)(const std::string& path, std::size_t taken);
  std::string (*hashBytes)(std::string_view bytes);
};

constexpr char kHistoryModuleFile[] = "history.so";
constexpr char kHistoryModuleEntry[] = "drilva_history_module";

}  // namespace history

extern "C" const history::HistoryModule* drilva_history_module();
