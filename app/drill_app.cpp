#include "app/drill_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/learning_record.h"
#include "app/start_dialog.h"
#include "app/table_check.h"
#include "platform/encoding.h"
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

// A path as interface text: UTF-8 as it is, anything else with its bad bytes replaced.
std::string ForDisplay(std::string_view bytes) {
  if (platform::IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) platform::AppendUtf8(out, platform::DecodeUtf8(bytes, pos));
  return out;
}

// String id with its %1 replaced by the table's file name.
std::string FormatWithFileName(int stringId) {
  std::string text = res::LoadString(stringId);
  std::string name = ForDisplay(FileNamePart(g_tablePath.data()));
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

void ChooseTablePath(const std::string& commandLine) {
  SetTablePath(kDefaultTableName);
  std::string app = platform::ApplicationName();
  if (app.empty() || !IsNameStartChar(static_cast<std::uint8_t>(app[0]))) return;
  std::string_view line = commandLine;
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (!line.empty() && line.front() != '-') {
    SetTablePath(line);
    return;
  }
  g_tablePath[0] = app[0];
}

const char* FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool CheckTableShape() {
  if (g_table.columnCount < 1 || g_table.columnCount > 20) return false;
  std::int16_t rows = g_table.rowCount();
  return rows >= 2 && rows <= 257;
}

CDrillApp::~CDrillApp() = default;

bool CDrillApp::InitInstance() {
  m_exitStatus = 1;
  ResetApplicationState();
  ChooseTablePath(m_commandLine);

  // A path that does not fit the path field is not opened under a shortened name.
  std::string_view requested = m_commandLine;
  while (!requested.empty() && requested.front() == ' ') requested.remove_prefix(1);
  bool tooLong = !requested.empty() && requested.front() != '-' &&
                 IsNameStartChar(static_cast<std::uint8_t>(platform::ApplicationName().c_str()[0])) &&
                 requested.size() > g_tablePath.size() - 1;
  if (tooLong || !LoadConjugationTable(g_tablePath.data())) {
    const std::string& reason = LoadFailureReason();
    if (tooLong) {
      platform::WriteStderrLine(platform::ApplicationName() +
                                ": the table path is longer than 259 bytes");
      RefuseTable("活用表 [ " + ForDisplay(requested) + " ] が見つかりません", requested);
    } else if (!reason.empty()) {
      RefuseTable(reason, g_tablePath.data());
    } else {
      RefuseTable("活用表 [ " + ForDisplay(g_tablePath.data()) + " ] が見つかりません", g_tablePath.data());
    }
    FreeConjugationTable();
    return false;
  }

  g_tableLanguage = DetectLanguage(g_table);
  if (g_tableLanguage == 0) {
    RefuseTable(FormatWithFileName(res::kIdsTableUnsuitable), g_tablePath.data());
    FreeConjugationTable();
    return false;
  }
  if (DetectTableEncoding(g_table, g_tableLanguage) == TableEncoding::Macintosh) {
    RefuseTable(FormatWithFileName(res::kIdsMacEncoding), g_tablePath.data());
    FreeConjugationTable();
    return false;
  }

  int start = LookUpStartNumber(g_tablePath.data());
  if (start == kProgressLookupFailed) {
    Refuse(ProgressFailureReason().empty() ? std::string("進捗ファイルを作成できないため、終了します。")
                                           : ProgressFailureReason());
    FreeConjugationTable();
    return false;
  }
  g_startNumber = static_cast<std::int16_t>(start);

  if (!CheckTableShape()) {
    RefuseTable(FormatWithFileName(res::kIdsTableUnsuitable), g_tablePath.data());
    FreeConjugationTable();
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
      FreeConjugationTable();
      return false;
    }
  }
  const bool saved = SaveStartNumber(g_startNumber);
  if (!saved) Refuse(SaveFailureReason());  // never lost without a word
  FreeConjugationTable();
  m_exitStatus = saved ? 0 : 1;
  if (saved && !nextTable.empty()) {
    SetCommandLine(nextTable);
    return InitInstance();
  }
  return false;
}

}  // namespace drilva
