// Start-up: the choice of the table, its checks, the progress lookup, the start
// dialog and the write-back of the start number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "table/conjugation_table.h"
#include "table/language_detection.h"

namespace drilva {

constexpr int kTablePathSize = 260;  // terminator included

// The shape of a usable table: its columns, and its rows (the header row included).
constexpr int kMaxTableColumns = 20;
constexpr int kMinTableRows = 2;
constexpr int kMaxTableRows = 257;

// Application state shared by the subsystems.
extern std::array<char, kTablePathSize> g_tablePath;  // the table file's path
extern LanguageCode g_tableLanguage;                  // the table's language, 0 for none
extern std::int16_t g_startNumber;                    // verb row at which the next lesson begins

class CDrillApp {
 public:
  virtual ~CDrillApp();
  // Runs the whole program; always false (no message loop follows).
  virtual bool InitInstance();

  // The text after the program's name (its arguments joined by single blanks).
  void SetCommandLine(std::string commandLine) { m_commandLine = std::move(commandLine); }
  const std::string& CommandLine() const { return m_commandLine; }
  // 0 after the start dialog was left; 1 after a refusal or a start-up failure.
  int ExitStatus() const { return m_exitStatus; }

 private:
  std::string m_commandLine;
  int m_exitStatus = 0;
};

// Sets g_tablePath from the command line, or the default name; returns the path
// the command line names ("" when it names none), even one too long to be kept.
std::string_view ChooseTablePath(std::string_view commandLine);
bool IsNameStartChar(std::uint8_t byte);
bool CheckTableShape();
// Puts the application state back to its initial values (a new run in tests).
void ResetApplicationState();

}  // namespace drilva
