#include "app/drill_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/learning_record.h"
#include "app/start_dialog.h"
#include "app/table_check.h"
#include "app/table_chooser.h"
#include "platform/encoding.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "progress/progress_file.h"
#include "res/resources.h"

namespace drilva {

// Application state.
std::array<char, kTablePathSize> g_tablePath{"fkatuyou.txt"};  // the table file's path
LanguageCode g_tableLanguage = 0;                                // the table's language
std::int16_t g_startNumber = 1;                                  // the next lesson's first verb row

namespace {

constexpr std::string_view kDefaultTableName = "fkatuyou.txt";

void SetTablePath(std::string_view path) {
  g_tablePath.fill('\0');
  std::size_t n = std::min(path.size(), g_tablePath.size() - 1);
  std::memcpy(g_tablePath.data(), path.data(), n);
}

// String id with its %1 replaced by the table's file name.
std::string FormatWithFileName(int stringId) {
  std::string text = res::LoadString(stringId);
  std::string name = platform::PathForDisplay(platform::FileNamePart(g_tablePath.data()));
  auto at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

bool g_sessionOpen = false;  // the start dialog runs: an exit from inside it saves first

// Runs at exit(): a library that ends the process from inside the session (Qt
// does when the display connection breaks) leaves it as the start dialog would.
void SaveOnExitFromInside() {
  if (!g_sessionOpen) return;
  g_sessionOpen = false;
  const bool saved = SaveStartNumber(g_startNumber);
  platform::WriteStderrLine(platform::ApplicationName() +
                            (saved ? ": the session ended from outside; the start number is saved"
                                   : ": " + SaveFailureReason()));
  std::fflush(nullptr);
  std::_Exit(saved ? 0 : 1);
}

// Marks the time the start dialog runs, whichever way it is left.
class OpenSession {
 public:
  OpenSession() {
    static const bool registered = std::atexit(SaveOnExitFromInside) == 0;
    (void)registered;
    g_sessionOpen = true;
  }
  ~OpenSession() { g_sessionOpen = false; }
  OpenSession(const OpenSession&) = delete;
  OpenSession& operator=(const OpenSession&) = delete;
};

void Refuse(const std::string& text) {
  platform::ShowMessageBox(platform::kNoWindow, text, platform::ApplicationName(),
                           platform::MessageBoxIcon::Warning);
}

// A refused table: the message box, then on standard error how to see why.
void RefuseTable(const std::string& text, std::string_view path) {
  Refuse(text);
  platform::WriteStderrLine(CheckCommandHint(platform::ApplicationName(), path));
}

// Frees the table when start-up leaves, whichever way.
class TableLoaded {
 public:
  TableLoaded() = default;
  ~TableLoaded() { Free(); }
  TableLoaded(const TableLoaded&) = delete;
  TableLoaded& operator=(const TableLoaded&) = delete;
  void Free() { FreeConjugationTable(); }
};

std::string NotFoundText(std::string_view path) {
  return res::FormatString(res::kIdsTableNotFound, {platform::PathForDisplay(path)});
}

// A table path too long for the path field: refused as not found, and said why.
std::string TooLongRefusal(std::string_view requested) {
  platform::WriteStderrLine(platform::ApplicationName() + ": the table path is longer than " +
                            std::to_string(kTablePathSize - 1) + " bytes");
  return NotFoundText(requested);
}

// Loads the table at g_tablePath and detects its language; the refusal's text
// when it cannot be used, "" when it can.
std::string TableRefusal() {
  if (!LoadConjugationTable(g_tablePath.data())) {
    const std::string& reason = LoadFailureReason();
    return reason.empty() ? NotFoundText(g_tablePath.data()) : reason;
  }
  g_tableLanguage = DetectLanguage(g_table);
  if (g_tableLanguage == 0) return FormatWithFileName(res::kIdsTableUnsuitable);
  if (DetectTableEncoding(g_table, g_tableLanguage) == TableEncoding::Macintosh)
    return FormatWithFileName(res::kIdsMacEncoding);
  return {};
}

}  // namespace

void ResetApplicationState() {
  SetTablePath(kDefaultTableName);
  g_tableLanguage = 0;
  g_startNumber = 1;
  g_orderLetter = 0;
}

bool IsNameStartChar(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

std::string_view ChooseTablePath(std::string_view commandLine) {
  SetTablePath(kDefaultTableName);
  std::string app = platform::ApplicationName();
  if (app.empty() || !IsNameStartChar(static_cast<std::uint8_t>(app[0]))) return {};
  std::string_view line = commandLine;
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (!line.empty() && line.front() != '-') {
    SetTablePath(line);
    return line;
  }
  g_tablePath[0] = app[0];
  return {};
}

bool CheckTableShape() {
  if (g_table.columnCount < 1 || g_table.columnCount > kMaxTableColumns) return false;
  std::int16_t rows = g_table.rowCount();
  return rows >= kMinTableRows && rows <= kMaxTableRows;
}

CDrillApp::~CDrillApp() = default;

bool CDrillApp::InitInstance() {
  m_exitStatus = 1;
  ResetApplicationState();
  // No table given and none by the default name: the learner picks one, which
  // is then opened as if it had been given on the command line.
  std::string chosen;
  switch (AskForTable(m_commandLine, chosen)) {
    case TableChoice::Cancelled:
      m_exitStatus = 0;
      return false;
    case TableChoice::Chosen:
      m_commandLine = chosen;
      break;
    case TableChoice::NotAsked:
      break;
  }
  const std::string_view requested = ChooseTablePath(m_commandLine);
  // A path that does not fit the path field is not opened under a shortened name.
  const bool tooLong = requested.size() > g_tablePath.size() - 1;
  const std::string_view tablePath = tooLong ? requested : std::string_view(g_tablePath.data());
  TableLoaded table;  // freed on every way out
  const std::string refusal = tooLong ? TooLongRefusal(requested) : TableRefusal();
  if (!refusal.empty()) {
    RefuseTable(refusal, tablePath);
    return false;
  }

  int start = LookUpStartNumber(g_tablePath.data());
  if (start == kProgressLookupFailed) {
    Refuse(ProgressFailureReason().empty() ? res::LoadString(res::kIdsProgressCannotCreate)
                                           : ProgressFailureReason());
    return false;
  }
  g_startNumber = static_cast<std::int16_t>(start);

  if (!CheckTableShape()) {
    RefuseTable(FormatWithFileName(res::kIdsTableUnsuitable), tablePath);
    return false;
  }

  LearningRecord record(g_tablePath.data());
  std::string nextTable;  // a table made from the start dialog, opened next
  {
    OpenSession session;
    CStartDialog dialog;
    dialog.DoModal();
    nextTable = dialog.m_nextTable;
    // A dialog that was never built has no window id: start-up failed, say so.
    if (dialog.Id() == platform::kNoWindow) {
      platform::WriteStderrLine(platform::ApplicationName() +
                                ": the start dialog cannot be created");
      return false;
    }
  }
  const bool saved = SaveStartNumber(g_startNumber);
  if (!saved) Refuse(SaveFailureReason());  // never lost without a word
  table.Free();
  m_exitStatus = saved ? 0 : 1;
  if (saved && !nextTable.empty()) {
    SetCommandLine(nextTable);
    return InitInstance();
  }
  return false;
}

}  // namespace drilva
