// The history module's entry: the store's own functions, as this module has them.
#include "history/history_module.h"

// C linkage leaves the symbol unmangled, so its name equals the text in kHistoryModuleEntry, and
// default visibility exports it even when the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const history::HistoryModule* drilva_history_module() {
  using history::HistoryStore;
  // The initialisers are positional and must keep the order of HistoryModule's fields. The lambdas
  // capture nothing, so they convert to plain function pointers. Being static, the table outlives
  // the call that returns its address.
  static const history::HistoryModule module = {
      history::kHistoryModuleVersion,
      sizeof(history::HistoryModule),
      [](HistoryStore& s, const std::string& path, history::OpenMode mode) { return s.Open(path, mode); },
      [](HistoryStore& s) { s.Close(); },
      [](HistoryStore& s) { return s.UserVersion(); },
      [](HistoryStore& s, const history::LessonRow& lesson) { return s.AddLesson(lesson); },
      [](HistoryStore& s, const std::string& name, std::vector<history::LessonRow>& out) {
        return s.Lessons(name, out);
      },
      [](HistoryStore& s, const std::string& name, int limit, std::vector<history::MissedForm>& out) {
        return s.MostMissed(name, limit, out);
      },
      [](HistoryStore& s, const std::string& hash, std::vector<history::VerbOutcome>& out) {
        return s.VerbOutcomes(hash, out);
      },
      history::HashTableFile,
      history::HashBytes,
  };
  return &module;
}
