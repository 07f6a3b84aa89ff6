/*
 * Prints one table's learning record as text or CSV and returns an exit status. The arguments are
 * checked before the store is opened, so a usage error never touches the record.
 */
#include "app/history_command.h"

#include <clocale>
#include <cstdlib>

#include "history/history_store.h"
#include "history/report.h"
#include "platform/file_io.h"

namespace drilva {
namespace {

// Column widths count display cells, which the C library knows in a UTF-8 locale only.
class Utf8Ctype {
 public:
  Utf8Ctype() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied at once, since a later setlocale call may overwrite the string it returned.
    saved_ = current ? current : "C";
    // The user's own locale is tried first; "C.UTF-8" steps in when it cannot be set or has only
    // one-byte characters.
    if (!std::setlocale(LC_CTYPE, "") || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  ~Utf8Ctype() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  Utf8Ctype(const Utf8Ctype&) = delete;
  Utf8Ctype& operator=(const Utf8Ctype&) = delete;

 private:
  std::string saved_;
};

}  // namespace

int RunHistoryCommand(const CommandContext& context, const std::vector<std::string>& arguments) {
  std::string table;
  bool csv = false;
  for (const std::string& argument : arguments) {
    // A second --csv fails this test and, by its dash, the next one too, so it is refused, as is a
    // second table.
    if (argument == "--csv" && !csv) {
      csv = true;
    } else if (table.empty() && !argument.empty() && argument[0] != '-') {
      table = argument;
    } else {
      context.err << context.programName << ": --history takes one TABLE and --csv, not \""
                  << argument << "\"\n";
      return 2;
    }
  }
  if (table.empty()) {
    context.err << context.programName << ": usage: " << context.programName
                << " --history TABLE [--csv]\n";
    return 2;
  }
  // The record keys a table by its file name, as the progress file does.
  const std::string name(platform::FileNamePart(table));

  history::HistoryStore store;
  history::Report report;
  // The || keeps LoadReport from running on a store that did not open.
  if (!store.Open(history::HistoryStore::DefaultPath(), history::OpenMode::ReadOnly) ||
      !history::LoadReport(store, name, report)) {
    context.err << context.programName << ": the learning record cannot be read: "
                << store.LastError() << "\n";
    return 1;
  }
  // Must outlive the formatting below; its destructor restores the old locale on return.
  Utf8Ctype ctype;
  context.out << (csv ? history::ReportCsv(report) : history::ReportText(report));
  return 0;
}

}  // namespace drilva
