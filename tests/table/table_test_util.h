// Helpers for the table tests: a fixture that starts and ends with no table
// loaded, table files from bytes, and tables built in memory from cells.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "table/conjugation_table.h"
#include "tests/support/test_support.h"

namespace drilva::tabletest {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::SourcePath;
using testsupport::TempDir;

// The cells 0 to cellCount - 1 of g_table as texts.
inline std::vector<std::string> LoadedCells() {
  std::vector<std::string> cells;
  for (int i = 0; i < g_table.cellCount; ++i) cells.emplace_back(g_table.cells[static_cast<std::size_t>(i)]);
  return cells;
}

// Checks that the sentinel row follows the last cell and that nothing comes after it.
inline void ExpectSentinelRow() {
  const std::size_t first = static_cast<std::size_t>(g_table.cellCount);
  for (std::size_t c = 0; c < static_cast<std::size_t>(g_table.columnCount); ++c) {
    SCOPED_TRACE("sentinel column " + std::to_string(c));
    ASSERT_NE(g_table.cells[first + c], nullptr);
    EXPECT_STREQ(g_table.cells[first + c], "\n");
  }
  for (std::size_t after = first + static_cast<std::size_t>(g_table.columnCount);
       after < g_table.cells.size(); ++after) {
    ASSERT_EQ(g_table.cells[after], nullptr) << "entry " << after;
  }
}

// Every test starts and ends with no table loaded.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeConjugationTable(); }
  void TearDown() override { FreeConjugationTable(); }

  // Writes the bytes to a file and loads it as the table.
  bool LoadBytes(std::string_view bytes, std::string_view name = "table.txt") {
    lastPath_ = temp_.Write(name, bytes);
    return LoadConjugationTable(lastPath_.c_str());
  }
  const std::string& lastPath() const { return lastPath_; }
  const TempDir& temp() const { return temp_; }

 private:
  TempDir temp_;
  std::string lastPath_;
};

// A table in memory: cells pointing into texts the builder keeps.
class TableBuilder {
 public:
  // cellCount is the number of cells counted; further texts lie past the end.
  ConjugationTable Make(const std::vector<std::string>& texts, int columnCount,
                        int cellCount = -1) {
    ConjugationTable table;
    for (std::size_t i = 0; i < texts.size() && i < table.cells.size(); ++i) {
      texts_.push_back(texts[i]);
      table.cells[i] = texts_.back().c_str();
    }
    table.cellCount = static_cast<std::int16_t>(cellCount < 0 ? static_cast<int>(texts.size()) : cellCount);
    table.columnCount = static_cast<std::int16_t>(columnCount);
    return table;
  }

 private:
  std::deque<std::string> texts_;  // stable addresses for the cell pointers
};

}  // namespace drilva::tabletest
