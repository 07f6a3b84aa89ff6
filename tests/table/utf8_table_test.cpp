// The UTF-8 test of a table file, handed its bytes in blocks of every size, and
// the conversion of a whole UTF-8 table. Expected bytes: é is E9 in
// Windows-1252, フ is 83 74 in code page 932 (iconv's CP1252 and CP932 tables).
#include "table/utf8_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "table/text_scan.h"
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

// The verdict on all the bytes at once, which the load uses: where its two
// counts settle it no sequence is counted, and it must still be the scanner's.
TEST(Utf8TableJudgementTest, AgreesWithTheScannerWhetherOrNotTheCountsSettleIt) {
  const auto scannerVerdict = [](const std::string& text, std::size_t size) {
    Utf8TableScanner scanner(size);
    scanner.Scan(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return scanner.IsBrokenUtf8() ? Utf8Verdict::Broken
           : scanner.IsUtf8Table() ? Utf8Verdict::Utf8
                                   : Utf8Verdict::ByteForm;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";
  const struct {
    const char* name;
    std::string text;
    Utf8Verdict verdict;
  } cases[] = {
      {"ASCII", "a,b,\n", Utf8Verdict::ByteForm},
      {"Windows-1252 letters", Bytes({'c', 'a', 'f', 0xE9, ',', 0xEA, 't', 'e', ','}), Utf8Verdict::ByteForm},
      {"Shift_JIS pairs", Bytes({0x88, 0xD3, 0x96, 0xA1, ',', 0x8E, 0x9D, ','}), Utf8Verdict::ByteForm},
      {"UTF-8 letters", "caf\xC3\xA9,\xE3\x83\x95,", Utf8Verdict::Utf8},
      // Two four-byte sequences and one bad byte: more sequences than bad bytes.
      {"two emoji and a bad byte", emoji + emoji + Bytes({0xE9}), Utf8Verdict::Broken},
      {"one emoji and a bad byte", emoji + Bytes({0xE9}), Utf8Verdict::ByteForm},
      {"a byte-order mark before Windows-1252", "\xEF\xBB\xBF" + Bytes({'c', 0xE9, 0xE9, 0xE9, 0xE9, 0xE9}),
       Utf8Verdict::Broken},
      {"a byte-order mark alone", "\xEF\xBB\xBF", Utf8Verdict::Utf8},
      {"equal sequences and bad bytes", "\xC3\xA9\xC3\xA9" + Bytes({0xE9, 0xE8}), Utf8Verdict::ByteForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Scan scan;
    EXPECT_EQ(JudgeUtf8Table(c.text, c.text.size(), scan), c.verdict);
    EXPECT_EQ(scannerVerdict(c.text, c.text.size()), c.verdict);
  }
  // Bytes of every kind in random mixes, read whole or cut short of the file's end.
  std::mt19937 generator(20261220);
  const std::string pieces[] = {"a", ",", "\xC3\xA9", "\xE3\x83\x95", emoji, Bytes({0xE9}),
                                Bytes({0x88, 0xD3}), Bytes({0x80}), "\xEF\xBB\xBF", "\xE3\x83"};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int count = static_cast<int>(generator() % 12);
    for (int i = 0; i < count; ++i) text += pieces[generator() % std::size(pieces)];
    const std::size_t size = text.size() + (round % 3 == 0 ? 5 : 0);
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << testing::PrintToString(text));
    Utf8Scan scan;
    const Utf8Verdict verdict = JudgeUtf8Table(text, size, scan);
    ASSERT_EQ(verdict, scannerVerdict(text, size));
    if (verdict == Utf8Verdict::Broken) {
      Utf8TableScanner scanner(size);
      scanner.Scan(reinterpret_cast<const unsigned char*>(text.data()), text.size());
      EXPECT_EQ(scan.firstInvalid, scanner.Result().firstInvalid);
    }
  }
}

// The counts that settle most verdicts come from the widest code the processor
// runs (32 or 64 bytes at a time) and from the code every target builds; each
// must count every byte wherever it falls, a lead at the end of a chunk with its
// continuation in the next included.
TEST(Utf8TableJudgementTest, HighByteCountsDoNotDependOnTheCodeThatCountsThem) {
  const unsigned char kinds[] = {'a', 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xE3, 0xF4, 0xF5, 0xFF};
  std::mt19937 generator(1220);
  for (const TextScan scan : {TextScan::Baseline, TextScan::Avx2, TextScan::Avx512}) {
    LimitTextScan(scan);
    for (int round = 0; round < 3000; ++round) {
      std::string text(static_cast<std::size_t>(round % 300), '\0');
      for (char& c : text) c = static_cast<char>(kinds[generator() % std::size(kinds)]);
      HighByteCounts expected;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        expected.high += byte >= 0x80;
        expected.leads += byte >= 0xC2 && byte <= 0xF4 && i + 1 < text.size() &&
                          (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
      }
      const HighByteCounts counts = CountHighBytes(text);
      SCOPED_TRACE(testing::Message() << "scan " << static_cast<int>(scan) << ", round " << round);
      ASSERT_EQ(counts.high, expected.high);
      ASSERT_EQ(counts.leads, expected.leads);
    }
  }
  LimitTextScan(TextScan::Avx512);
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
