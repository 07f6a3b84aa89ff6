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

#include <bit>
#include <cstdint>
#include <random>

#include "table/byte_masks.h"

namespace drilva::tabletest {
namespace {

// Past the first line, plain text is taken 64 bytes at a time (by the wider
// vector code where the processor has it, else by the code every target
// builds): each test below runs both, and the cells must not depend on where a
// special byte falls in a block.
class TextScanTest : public TableTest, public ::testing::WithParamInterface<TextScan> {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    LimitTextScan(GetParam());
  }
  void TearDown() override {
    LimitTextScan(TextScan::Avx512);
    TableTest::TearDown();
  }
  bool LoadText(std::string_view text) {
    FreeConjugationTable();
    MemoryTableSource source(text);
    return LoadTableFromSource(source, "t.txt");
  }
};

const char* ScanName(TextScan scan);

// Cells of the text split at each '|'.
std::vector<std::string> SplitCells(std::string_view text) {
  std::vector<std::string> cells(1);
  for (char c : text) {
    if (c == '|') cells.emplace_back();
    else cells.back() += c;
  }
  return cells;
}

// Each case's bytes put after 0 to 130 letters of a row (every place in a
// block and across the end of one), with a row before and 300 bytes of cells
// after, so that the bytes around them are taken in blocks too.
TEST_P(TextScanTest, SpecialBytesAtEveryPlaceInABlock) {
  struct Case {
    const char* bytes;
    const char* stored;  // what the row's first cells hold between the letters and 'b', '|' between cells
  } cases[] = {
      {",", "|"},          {",,", "||"},             {"\r\n", ""},         {"\r", ""},
      {"\"", ""},          {"\t", ""},               {",\r\n", "|"},       {"\r\n,", "|"},
      {"\"x\"", "x"},      {"\r\n\"x,", "x|"},       {"/x", "/x"},         {"//c,\"d\r\n", ""},
      {"/*c,\r\nd*/", ""}, {"x\r\ny\r\nz", "xyz"},   {"\r\n\r\n", ""},     {"\xC3\xA9,\x80", "\xC3\xA9|\x80"},
  };
  const std::string before = "h,m,\r\nfirst,row,\r\n";
  std::string after;
  for (int i = 0; i < 100; ++i) after += "cc,";
  after += std::string(300, 'z');  // a last cell longer than a block, closed by the end
  for (const Case& c : cases) {
    for (std::size_t letters = 0; letters <= 130; ++letters) {
      SCOPED_TRACE(testing::Message() << "bytes " << testing::PrintToString(std::string(c.bytes))
                                      << " after " << letters << " letters");
      const std::string as(letters, 'a');
      ASSERT_TRUE(LoadText(before + as + c.bytes + "b," + after));
      std::vector<std::string> expected = {"h", "m", "first", "row"};
      for (std::string& cell : SplitCells(as + c.stored + "b")) expected.push_back(cell);
      for (int i = 0; i < 100; ++i) expected.push_back("cc");
      expected.push_back(std::string(300, 'z'));
      ASSERT_EQ(LoadedCells(), expected);
      ASSERT_EQ(g_table.columnCount, 2);
      ExpectSentinelRow();
    }
  }
}

// The separator of the 2040th cell ends the reading at every place in a block,
// with a block's worth of cells closed at once before it; and at a block's
// last byte when the last cells are empty.
TEST_P(TextScanTest, TheLastCellEndsAtEveryPlaceInABlock) {
  for (const char* last : {"last", ""}) {
    for (std::size_t letters = 0; letters < 64; ++letters) {
      SCOPED_TRACE(testing::Message() << letters << " letters in the first cell of the body, last cell \""
                                      << last << '"');
      std::string text = "h,\r\n" + std::string(letters, 'x') + ",";
      for (int i = 2; i < kMaxCells - 1; ++i) text += i % 700 == 0 ? ",\r\n" : ",";  // runs of empty cells
      text += std::string(last) + ",";
      const std::size_t taken = text.size();
      text += "after,\xFF\r\n" + std::string(200, 'y') + ",";
      ASSERT_TRUE(LoadText(text));
      EXPECT_EQ(TableBytesTaken(), taken);
      ASSERT_EQ(g_table.cellCount, kMaxCells);
      EXPECT_EQ(std::string(g_table.cells[1]), std::string(letters, 'x'));
      EXPECT_STREQ(g_table.cells[2], "");
      EXPECT_STREQ(g_table.cells[kMaxCells - 1], last);
      ExpectSentinelRow();
    }
  }
}

// Both scans read the same cells from text full of special bytes.
TEST(TextScan, BothScansReadTheSameCells) {
  std::mt19937 random(13);
  const std::string_view alphabet[] = {"a", "b", ",", ",", "\r\n", "\n", "\r", "\"", "\t",
                                       "/", "*", "\xE9", "\x82\xA0", "xyzxyzxyz", ",,,,,,,,,"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  for (int table = 0; table < 200; ++table) {
    SCOPED_TRACE(table);
    std::string text = "h,m,\r\n";
    while (text.size() < 3000) text += alphabet[pick(random)];
    std::vector<std::string> cells[3];
    std::size_t taken[3] = {};
    for (int wide = 0; wide < 3; ++wide) {
      LimitTextScan(static_cast<TextScan>(wide));
      MemoryTableSource source(text);
      ASSERT_TRUE(LoadTableFromSource(source, "t.txt"));
      cells[wide] = LoadedCells();
      taken[wide] = TableBytesTaken();
      ExpectSentinelRow();
      FreeConjugationTable();
    }
    LimitTextScan(TextScan::Avx512);
    ASSERT_EQ(cells[0], cells[1]);
    ASSERT_EQ(cells[0], cells[2]);
    ASSERT_EQ(taken[0], taken[1]);
    ASSERT_EQ(taken[0], taken[2]);
  }
}

const char* ScanName(TextScan scan) {
  return scan == TextScan::Baseline ? "Baseline" : scan == TextScan::Avx2 ? "Avx2" : "Avx512";
}

INSTANTIATE_TEST_SUITE_P(Scans, TextScanTest,
                         ::testing::Values(TextScan::Baseline, TextScan::Avx2, TextScan::Avx512),
                         [](const testing::TestParamInfo<TextScan>& info) { return ScanName(info.param); });

// The bits of a byte comparison are the same whichever way they are gathered,
// for every pattern of sixteen results; the bit count is the library's.
TEST(ByteMasks, ThePortableGatherMatchesTheTargets) {
  for (std::uint32_t pattern = 0; pattern < 0x10000; ++pattern) {
    bytemask::Hits16 hits{};
    for (int i = 0; i < 16; ++i) hits[i] = (pattern >> i & 1) ? -1 : 0;
    ASSERT_EQ(bytemask::PortableMask16(hits), pattern);
    ASSERT_EQ(bytemask::Mask16(hits), pattern);
  }
  for (std::uint64_t x : {0ull, 1ull, 0x8000000000000000ull, ~0ull, 0x0123456789ABCDEFull, 0xF0F0F0F00F0F0F0Full})
    EXPECT_EQ(bytemask::CountBits(x), std::popcount(x)) << x;
}

}  // namespace
}  // namespace drilva::tabletest

namespace drilva {
// The scan's name in the tests' messages.
inline void PrintTo(TextScan scan, std::ostream* out) { *out << tabletest::ScanName(scan); }
}  // namespace drilva
