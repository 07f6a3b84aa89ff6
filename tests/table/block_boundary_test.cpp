// The reader takes the file in 4096-byte blocks: what it does with comments,
// slashes and stars must not depend on where a block ends.
#include <gtest/gtest.h>

#include "tests/table/table_test_util.h"

namespace drilva::tabletest {
namespace {

constexpr std::size_t kBlock = 4096;

// "h," and a line end, then 'a' up to the given offset, then the tail.
std::string PaddedTo(std::size_t offset, std::string_view tail) {
  std::string text = "h,\n";
  text.append(offset - text.size(), 'a');
  text += tail;
  return text;
}

TEST_F(TableTest, CommentsAndSlashesAcrossABlockEnd) {
  const std::string as(kBlock - 5, 'a');  // the padding before the block's last two bytes
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> cells;
  } cases[] = {
      {"a block comment opened at the block's last two bytes", PaddedTo(kBlock - 2, "/* c */b,"),
       {"h", as + "b"}},
      {"a comment whose closing star is the block's last byte",
       "h,\n/*" + std::string(kBlock - 6, 'x') + "*/y,", {"h", "y"}},
      {"two stars split by the block end do not close it",
       "h,\n/*" + std::string(kBlock - 7, 'x') + "**/y,*/z,", {"h", "z"}},
      {"a pending slash at the block end, then a line comment",
       PaddedTo(kBlock - 1, "//note\nz,"), {"h", as + "az"}},
      {"a pending slash at the block end, then a letter", PaddedTo(kBlock - 1, "/b,"),
       {"h", as + "a/b"}},
      {"a separator as the block's first byte", PaddedTo(kBlock, ",q,"), {"h", as + "aa", "q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(c.bytes));
    EXPECT_EQ(LoadedCells(), c.cells);
    EXPECT_EQ(g_table.columnCount, 1);
    ExpectSentinelRow();
  }
}

TEST_F(TableTest, TheCellLimitStopsInTheMiddleOfABlock) {
  std::string text;
  for (int i = 0; i < 2100; ++i) text += "cc,";  // the 2040th cell ends at byte 6120
  ASSERT_TRUE(LoadBytes(text));
  EXPECT_EQ(g_table.cellCount, 2040);
  EXPECT_EQ(g_table.columnCount, 32);
  EXPECT_STREQ(g_table.cells[2039], "cc");
  ExpectSentinelRow();
}

}  // namespace
}  // namespace drilva::tabletest
