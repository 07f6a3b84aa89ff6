// The UTF-8 test of a table file, handed its bytes in blocks of every size, and
// the conversion of a whole UTF-8 table. Expected bytes: é is E9 in
// Windows-1252, フ is 83 74 in code page 932 (iconv's CP1252 and CP932 tables).
#include "table/utf8_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/test_support.h"

namespace drilva {
namespace {

using testsupport::Bytes;

// The scanner's verdict on text handed to it in blocks of blockSize bytes,
// testing the first size bytes.
bool ScansAsUtf8Table(const std::string& text, std::size_t blockSize, std::size_t size) {
  Utf8TableScanner scanner(size);
  for (std::size_t at = 0; at < text.size(); at += blockSize) {
    const std::size_t n = std::min(blockSize, text.size() - at);
    scanner.Scan(reinterpret_cast<const unsigned char*>(text.data() + at), n);
  }
  return scanner.IsUtf8Table();
}

TEST(Utf8TableScannerTest, VerdictDoesNotDependOnWhereBlocksEnd) {
  const struct {
    const char* name;
    std::string text;
    bool utf8;
  } cases[] = {
      {"ASCII only", "a,b,\n", false},
      {"two-byte letter", "caf\xC3\xA9,\n", true},
      {"three-byte letter", "\xE3\x83\x95,x,\n", true},
      {"four-byte character", "a\xF0\x9F\x98\x80,\n", true},
      {"Windows-1252 byte", Bytes({'c', 'a', 'f', 0xE9, ',', '\n'}), false},
      {"Shift_JIS pair", Bytes({0x88, 0xD3, 0x96, 0xA1, ','}), false},
      {"bad byte after good letters", "\xC3\xA9\xC3\xA9" + Bytes({0xE9}), false},
      {"sequence cut by the end of the file", "a,\xE3\x83", false},
  };
  for (const auto& c : cases) {
    for (std::size_t block = 1; block <= c.text.size(); ++block) {
      SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << block);
      EXPECT_EQ(ScansAsUtf8Table(c.text, block, c.text.size()), c.utf8);
    }
  }
}

TEST(Utf8TableScannerTest, TestsOnlyTheFirstSizeBytes) {
  const std::string text = "ab\xC3\xA9" + Bytes({0xE9});
  EXPECT_FALSE(ScansAsUtf8Table(text, 2, 2));  // "ab": ASCII
  EXPECT_TRUE(ScansAsUtf8Table(text, 2, 4));   // "abé": the bad byte after it is not seen
  EXPECT_FALSE(ScansAsUtf8Table(text, 2, 5));

  // A file that ends early inside a sequence is no UTF-8 table.
  EXPECT_FALSE(ScansAsUtf8Table("a\xC3\xA9\xC3", 4, 10));

}

// A file meant as UTF-8 but with bad bytes: the first one is found by its file
// offset wherever the blocks end.
TEST(Utf8TableScannerTest, FindsTheFirstBadByteOfBrokenUtf8) {
  const std::string text = "ab\xC3\xA9,\xC3\xA9,\xC3\xA9," + Bytes({0xE9, ',', 0xFF});
  for (std::size_t block = 1; block <= text.size(); ++block) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block);
    Utf8TableScanner scanner(text.size());
    for (std::size_t at = 0; at < text.size(); at += block)
      scanner.Scan(reinterpret_cast<const unsigned char*>(text.data() + at),
                   std::min(block, text.size() - at));
    EXPECT_FALSE(scanner.IsUtf8Table());
    EXPECT_TRUE(scanner.IsBrokenUtf8());
    EXPECT_EQ(scanner.Result().sequences, 3u);
    EXPECT_EQ(scanner.Result().invalid, 2u);
    EXPECT_EQ(scanner.Result().firstInvalid, 11u);
    EXPECT_EQ(scanner.Result().firstInvalidByte, 0xE9);
  }
}

TEST(Utf8TableConversionTest, ConvertsAndNamesTheFirstCharacterWithoutByteForm) {
  std::string converted;
  std::string reason;
  ASSERT_TRUE(ConvertUtf8Table("\xEF\xBB\xBF" "caf\xC3\xA9,\xE3\x83\x95,", "t.txt", converted,
                               reason));
  EXPECT_EQ(converted, Bytes({'c', 'a', 'f', 0xE9, ',', 0x83, 0x74, ','}));
  EXPECT_EQ(reason, "");

  EXPECT_FALSE(ConvertUtf8Table("a,\r\nb,\n\xC3\xA9\xED\x95\x9C,", "dir/t.txt", converted, reason));
  EXPECT_EQ(reason, "活用表 [ dir/t.txt ] の 3 行目に使えない文字「한」(U+D55C) があります");
}

}  // namespace
}  // namespace drilva
