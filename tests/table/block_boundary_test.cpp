// What the reader does with comments, slashes and stars must not depend on
// where a block of the file or a chunk of its scan ends (a source's blocks are
// 4096 bytes, a file's up to 64 KiB; the scan takes 16 bytes at a time).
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

namespace drilva::tabletest {
namespace {

// A file or memory source is read in blocks of up to 64 KiB: a real table in
// one read, and no block larger than the file.
TEST_F(TableTest, ASourceOfLargeBlocksIsReadInAsFewReadsAsItsSizeAllows) {
  class RecordingSource : public MemoryTableSource {
   public:
    using MemoryTableSource::MemoryTableSource;
    long Read(unsigned char* buffer, std::size_t count) override {
      requests.push_back(count);
      return MemoryTableSource::Read(buffer, count);
    }
    std::vector<std::size_t> requests;
  };
  const struct {
    std::size_t size;
    std::vector<std::size_t> requests;
  } cases[] = {{5000, {5000}}, {65536, {65536}}, {100000, {65536, 65536}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    FreeConjugationTable();
    const std::string text = std::string(c.size - 1, 'a') + ",";  // one long cell
    RecordingSource source(text);
    ASSERT_TRUE(LoadTableFromSource(source, "t.txt"));
    EXPECT_EQ(source.requests, c.requests);
    EXPECT_EQ(TableBytesTaken(), c.size);
  }
}

// A UTF-8 table is judged and converted from the bytes of its first read when
// they hold all the table takes; past it, block by block. A character cut by
// the end of the first 64 KiB read, and a bad byte or a character without byte
// form after it, are found where they are.
TEST_F(TableTest, Utf8TablesLongerThanTheFirstRead) {
  const std::string x(65535, 'x');  // é then spans bytes 65535 and 65536
  const std::string far(70000, 'y');
  const std::string expectedFirst = x + Bytes({0xE9});
  ASSERT_TRUE(LoadBytes(x + "é,フ,\n"));
  EXPECT_EQ(LoadedCells(), (std::vector<std::string>{expectedFirst, Bytes({0x83, 0x74})}));
  // Read again and converted whole: the buffer is for its byte form read whole.
  EXPECT_EQ(TableBufferSize(), expectedFirst.size() + 5 + 65);
  ExpectSentinelRow();

  FreeConjugationTable();
  EXPECT_FALSE(LoadBytes("é,ê,\n" + far + "\x80,\n"));
  EXPECT_EQ(LoadFailureReason(), "活用表 [ " + lastPath() + " ] の 2 行目 (バイトオフセット " +
                                     std::to_string(7 + far.size()) +
                                     ") に UTF-8 として正しくないバイト 0x80 があります");

  FreeConjugationTable();
  EXPECT_FALSE(LoadBytes("é,\n" + far + ",\n😀,\n"));
  EXPECT_EQ(LoadFailureReason(),
            "活用表 [ " + lastPath() + " ] の 3 行目に使えない文字「😀」(U+1F600) があります");
}

// A UTF-8 file whose only stored bytes are its byte-order mark has no cell, as
// its byte form (nothing) has none; a separator after the mark makes one empty cell.
TEST_F(TableTest, AByteOrderMarkAloneIsNoCell) {
  const struct {
    const char* name;
    std::string contents;
    std::vector<std::string> cells;
  } cases[] = {
      {"the mark alone", "\xEF\xBB\xBF", {}},
      {"the mark and a comment", "\xEF\xBB\xBF// note\n/* more */\r\n", {}},
      {"the mark and a separator", "\xEF\xBB\xBF,\n", {""}},
      {"the mark before a cell", "\xEF\xBB\xBF" "é", {Bytes({0xE9})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreeConjugationTable();
    ASSERT_TRUE(LoadBytes(c.contents));
    EXPECT_EQ(LoadedCells(), c.cells);
    EXPECT_EQ(TableBufferSize(), c.contents.size() + 65);
    ExpectSentinelRow();
  }
}

}  // namespace
}  // namespace drilva::tabletest

namespace drilva::tabletest {
namespace {

// The comment states carried across the end of a block, for both kinds of
// block: the 4096 bytes a plain source is read in, and the 64 KiB of a file.
TEST_F(TableTest, CommentStatesCarryAcrossEitherKindOfBlock) {
  class SmallBlockSource : public MemoryTableSource {
   public:
    using MemoryTableSource::MemoryTableSource;
    std::size_t BlockSize() const override { return 4096; }
  };
  for (const std::size_t block : {std::size_t{4096}, kLargeTableBlock}) {
    const std::string as(block - 5, 'a');
    const auto padded = [&](std::size_t offset, std::string_view tail) {
      std::string text = "h,\n";
      text.append(offset - text.size(), 'a');
      return text + std::string(tail);
    };
    const struct {
      const char* name;
      std::string bytes;
      std::vector<std::string> cells;
    } cases[] = {
        {"a block comment opened at the block's last two bytes", padded(block - 2, "/* c */b,"),
         {"h", as + "b"}},
        {"two stars split by the block end do not close it",
         "h,\n/*" + std::string(block - 7, 'x') + "**/y,*/z,", {"h", "z"}},
        {"a pending slash at the block end, then a line comment", padded(block - 1, "//note\nz,"),
         {"h", as + "az"}},
        {"a separator as the block's first byte", padded(block, ",q,"), {"h", as + "aa", "q"}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << block);
      FreeConjugationTable();
      if (block == 4096) {
        SmallBlockSource source(c.bytes);
        ASSERT_TRUE(LoadTableFromSource(source, "t.txt"));
      } else {
        ASSERT_TRUE(LoadBytes(c.bytes));
      }
      EXPECT_EQ(LoadedCells(), c.cells);
      ExpectSentinelRow();
    }
  }
}

}  // namespace
}  // namespace drilva::tabletest
