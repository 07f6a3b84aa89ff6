// Shared helpers for the tests: a fresh headless backend per test, a private
// temporary directory, fixed seams, files from bytes, and the visible screen.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "terminal/terminal_wnd.h"

namespace testsupport {

// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes bytes to a file in the directory and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
// A byte string from a list of byte values (for tables of expected bytes).
std::string Bytes(std::initializer_list<int> values);
std::string SourcePath(std::string_view relative);  // a file of the source tree

// Installs a fresh headless backend, a temporary progress directory, the login
// name "learner" and a fixed clock for the test; restores everything after it.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Ends this program state and starts a fresh one, the fixture's own included:
  // a new backend, temporary files, clock and login, for one row of a table.
  void FreshProgram() {
    TearDown();
    SetUp();
  }

  platform::headless::HeadlessBackend& backend() { return *backend_; }
  const TempDir& temp() const { return *temp_; }
  // The seams of the platform layer: the clock, the login name and the progress
  // directory the program sees (1 800 000 000, "learner", a temporary directory).
  void SetClock(std::time_t t) { *clock_ = t; }
  std::time_t Clock() const { return *clock_; }
  void SetLogin(std::string name) { *login_ = std::move(name); }
  void SetProgressDirectory(std::string path) { *progressDirectory_ = std::move(path); }

 private:
  std::unique_ptr<platform::headless::HeadlessBackend> backend_;
  std::unique_ptr<TempDir> temp_;
  std::shared_ptr<std::time_t> clock_;
  std::shared_ptr<std::string> login_;
  std::shared_ptr<std::string> progressDirectory_;
};

// One visible row of a terminal-like window: the text items at row r of a grid
// with its top-left at (left, top) and cells of the given size.
struct ScreenCell {
  std::string bytes;  // as drawn (1 or 2 bytes)
  std::string utf8;
  platform::Charset charset = platform::Charset::Default;
  bool defaultFont = true;
  int column = 0;
};
std::vector<ScreenCell> ScreenRowCells(const platform::headless::HeadlessBackend& backend,
                                       platform::WindowId window, int row, int cellWidth = 9,
                                       int cellHeight = 18, int left = 5, int top = 12);
// The row as UTF-8 text, gaps as blanks, trailing blanks removed.
std::string ScreenRowText(const platform::headless::HeadlessBackend& backend,
                          platform::WindowId window, int row, int cellWidth = 9,
                          int cellHeight = 18, int left = 5, int top = 12);

// A line buffer the size of the drill's answer buffer (80 bytes), with guard
// bytes behind it; every byte starts as '#', which shows what was not written.
struct LineBuffer {
  static constexpr std::size_t kSize = 80;
  char bytes[kSize + 64];
  LineBuffer() { std::memset(bytes, '#', sizeof bytes); }
  char* At(int offset) { return bytes + offset; }
  // No byte past the first kSize was written.
  bool GuardIntact() const {
    for (std::size_t i = kSize; i < sizeof bytes; ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

// A headless test with the terminal created in drilva::g_terminal (default
// rectangle, no title); the terminal is deleted and the input flags cleared after it.
class TerminalTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Deletes the current terminal and creates a new one (after changing backend settings).
  void MakeTerminal(const char* title = nullptr, int left = drilva::kTerminalCreateRect.left,
                    int top = drilva::kTerminalCreateRect.top,
                    int right = drilva::kTerminalCreateRect.right,
                    int bottom = drilva::kTerminalCreateRect.bottom);
  drilva::CTerminalWnd& terminal() { return *drilva::g_terminal; }
  platform::WindowId TerminalId() const;
  // The terminal's visible row r as drawn on its surface, by its own cell size.
  std::string Row(int r);
  std::vector<ScreenCell> RowCells(int r);
  // The bytes of grid row r up to its first empty cell.
  std::string GridRow(int r) const;
  // Replaces the loaded table with one made of these bytes (no table is loaded
  // before a test or after it).
  void LoadTable(std::string_view bytes, std::string_view name = "table.txt");
};

}  // namespace testsupport
