/*
 * Gives each test a program environment of its own and reads back what was drawn. HeadlessTest
 * installs a backend and seams whose values a test can change while the program runs; TerminalTest
 * adds a terminal on top, held in the global drilva::g_terminal. Teardown goes the other way
 * round: the terminal is deleted first, then the backend is uninstalled and destroyed. Row and
 * RowCells rebuild a row from the items the backend recorded, while GridRow reads the terminal's
 * own grid, so a test can compare the two.
 */
#include "tests/support/test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "table/conjugation_table.h"

namespace testsupport {
namespace {

// Works depth first, since rmdir takes only an empty directory. lstat does not follow links, so a
// symbolic link is itself unlinked and its target stays.
void RemoveTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // Entries of a directory without owner permissions could not be listed or removed, so these
    // are given back first.
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/drilva-test-XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs a writable buffer with its own terminating
  // zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    ADD_FAILURE() << "cannot create a temporary directory";
    // path_ stays empty here, which tells the destructor that there is nothing to remove.
    return;
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  if (!path_.empty()) RemoveTree(path_);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string path = File(name);
  WriteFileBytes(path, bytes);
  return path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string SourcePath(std::string_view relative) {
  return std::string(DRILVA_SOURCE_DIR) + "/" + std::string(relative);
}

void HeadlessTest::SetUp() {
  backend_ = std::make_unique<platform::headless::HeadlessBackend>();
  platform::InstallBackend(backend_.get());
  platform::ClearMessageQueue();
  platform::ClearTerminationRequest();
  temp_ = std::make_unique<TempDir>();
  clock_ = std::make_shared<std::time_t>(1'800'000'000);
  login_ = std::make_shared<std::string>("learner");
  platform::Seams seams;
  // The seams capture copies of the shared pointers, not of the values: a later SetClock or
  // SetLogin writes through the same pointer and shows at the next call.
  auto clock = clock_;
  auto login = login_;
  progressDirectory_ = std::make_shared<std::string>(temp_->File("progress"));
  auto progressDirectory = progressDirectory_;
  seams.currentTime = [clock] { return *clock; };
  seams.loginName = [login] { return *login; };
  seams.progressDirectory = [progressDirectory] { return *progressDirectory; };
  platform::SetSeams(seams);
  platform::SetApplicationName("drilva");
}

void HeadlessTest::TearDown() {
  platform::ClearMessageQueue();
  platform::ClearTerminationRequest();
  platform::SetSeams({});
  // The platform layer holds a plain pointer to the backend, so it has to let go before the
  // backend is destroyed.
  platform::InstallBackend(nullptr);
  backend_.reset();
  temp_.reset();
}

std::vector<ScreenCell> ScreenRowCells(const platform::headless::HeadlessBackend& backend,
                                       platform::WindowId window, int row, int cellWidth,
                                       int cellHeight, int left, int top) {
  std::vector<ScreenCell> cells;
  for (const auto& item : backend.ItemsAt(window, top + row * cellHeight)) {
    ScreenCell cell;
    cell.bytes = item.bytes;
    cell.utf8 = item.utf8;
    cell.charset = item.charset;
    cell.defaultFont = item.defaultFont;
    // With the default geometry, row 2 is looked up at y = 12 + 2 * 18 = 48, and an item at x = 23
    // lands in column (23 - 5) / 9 = 2.
    cell.column = (item.x - left) / cellWidth;
    cells.push_back(cell);
  }
  return cells;
}

std::string ScreenRowText(const platform::headless::HeadlessBackend& backend,
                          platform::WindowId window, int row, int cellWidth, int cellHeight,
                          int left, int top) {
  std::string text;
  int column = 0;
  for (const auto& cell : ScreenRowCells(backend, window, row, cellWidth, cellHeight, left, top)) {
    while (column < cell.column) {
      text += ' ';
      ++column;
    }
    text += cell.utf8;
    // Columns are counted in drawn bytes, not UTF-8 bytes: a two-byte character at column 0 moves
    // on to column 2, so a next cell at column 4 gets two blanks before it.
    column += static_cast<int>(cell.bytes.size());
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void TerminalTest::SetUp() {
  HeadlessTest::SetUp();
  drilva::FreeConjugationTable();
  MakeTerminal();
}

void TerminalTest::LoadTable(std::string_view bytes, std::string_view name) {
  drilva::FreeConjugationTable();
  // A failed assertion returns from this helper only; the calling test runs on.
  ASSERT_TRUE(drilva::LoadConjugationTable(temp().Write(name, bytes).c_str()));
}

void TerminalTest::TearDown() {
  drilva::FreeConjugationTable();
  delete drilva::g_terminal;
  drilva::g_terminal = nullptr;
  drilva::g_charReady = false;
  drilva::g_lastChar = 0;
  HeadlessTest::TearDown();
}

void TerminalTest::MakeTerminal(const char* title, int left, int top, int right, int bottom) {
  delete drilva::g_terminal;
  drilva::g_terminal = new drilva::CTerminalWnd();
  drilva::g_terminal->CreateTerminal(title, left, top, right, bottom);
}

platform::WindowId TerminalTest::TerminalId() const {
  return drilva::g_terminal ? drilva::g_terminal->Id() : platform::kNoWindow;
}

std::string TerminalTest::Row(int r) {
  return ScreenRowText(backend(), TerminalId(), r, terminal().m_cellWidth, terminal().m_cellHeight);
}

std::vector<ScreenCell> TerminalTest::RowCells(int r) {
  return ScreenRowCells(backend(), TerminalId(), r, terminal().m_cellWidth,
                        terminal().m_cellHeight);
}

std::string TerminalTest::GridRow(int r) const {
  std::string bytes;
  for (std::uint8_t b : drilva::g_terminal->m_screen[r]) {
    // A row without a zero byte is returned at its full width.
    if (b == 0) break;
    bytes += static_cast<char>(b);
  }
  return bytes;
}

}  // namespace testsupport
