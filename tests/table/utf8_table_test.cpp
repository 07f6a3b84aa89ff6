// The UTF-8 test of a table file, handed its bytes in blocks of every size, and
// the conversion of a whole UTF-8 table. Expected bytes: é is E9 in
// Windows-1252, フ is 83 74 in code page 932 (iconv's CP1252 and CP932 tables).
#include "table/utf8_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "table/text_scan.h"
#include "tests/support/test_support.h"
#include "text/utf8.h"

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

// What Utf8FirstBlock makes of a first block, worked out character by character.
struct BlockConversion {
  bool converted = false;
  std::string bytes;         // the block as the reader gets it
  std::size_t fileEnd = 0;   // the bytes of the block converted
  char32_t unmappable = 0;   // the first character with no byte form, if any
};

BlockConversion ConvertCharacterByCharacter(std::string_view text) {
  BlockConversion result;
  std::size_t high = 0;
  while (high < text.size() && static_cast<unsigned char>(text[high]) < 0x80) ++high;
  if (high == text.size() || Utf8SequenceLength(text, high) == 0) {
    result.bytes = text;
    result.fileEnd = text.size();
    return result;
  }
  result.converted = true;
  result.bytes = text.substr(0, high);
  std::size_t r = high == 0 && text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : high;
  for (std::size_t length; r < text.size() && (length = Utf8SequenceLength(text, r)) != 0; r += length) {
    if (length == 1) {
      result.bytes += text[r];
      continue;
    }
    std::size_t pos = r;
    const char32_t character = platform::DecodeUtf8(text, pos);
    const std::uint16_t form = platform::TableFormOf(character);
    if (form == 0) {
      if (result.unmappable == 0) result.unmappable = character;
      result.bytes += text.substr(r, length);
    } else {
      result.bytes += static_cast<char>(form & 0xFF);
      if (form > 0xFF) result.bytes += static_cast<char>(form >> 8);
    }
  }
  result.fileEnd = r;
  return result;
}

// Each build of the conversion, converting in place or into a second block.
struct Conversion {
  TextScan scan;
  bool intoSecond;
};
constexpr Conversion kConversions[] = {{TextScan::Baseline, false}, {TextScan::Baseline, true},
                                       {TextScan::Avx2, false},     {TextScan::Avx2, true},
                                       {TextScan::Avx512, false},   {TextScan::Avx512, true}};

// The first block converted where it stands (Convert), or into a second block
// (LooksLikeUtf8, then ConvertInto, the block as read left as it was): the
// bytes the reader gets. The blocks stay with the caller, as first reads them.
struct ConvertedBlock {
  std::vector<unsigned char> block;   // the block as read, then as converted in place
  std::vector<unsigned char> second;  // the block converted into
  std::string bytes;                  // what the reader gets
};
void ConvertBlock(Utf8FirstBlock& first, std::string_view text, bool intoSecond, ConvertedBlock& out) {
  out.block.assign(text.begin(), text.end());
  if (!intoSecond) {
    const std::size_t n = first.Convert(out.block.data(), text.size(), text.size() + 1);
    out.bytes.assign(out.block.begin(), out.block.begin() + static_cast<std::ptrdiff_t>(n));
    return;
  }
  out.block.resize(text.size() + Utf8FirstBlock::kReadSlack, 0);
  out.bytes = text;
  if (!first.LooksLikeUtf8(out.block.data(), text.size())) return;
  out.second.assign(text.size(), 0xAA);
  const std::size_t n = first.ConvertInto(out.block.data(), text.size(), text.size() + 1, out.second.data());
  EXPECT_EQ(first.Original(), text);
  out.bytes.assign(out.second.begin(), out.second.begin() + static_cast<std::ptrdiff_t>(n));
}

// The first block is converted 64 bytes at a time where the processor allows
// (AVX2, AVX-512), and by the code every target builds elsewhere, in place or
// into a second block: each must give the bytes, the end and the first
// unmappable character that a conversion character by character gives,
// whatever falls across the end of a chunk (a character, the first byte that
// is not UTF-8, the end of the block).
TEST(Utf8FirstBlockTest, ConversionDoesNotDependOnTheCodeThatConverts) {
  // Mostly text a table holds, so that most blocks are converted far; now and
  // then a character without form or a byte that ends the conversion.
  const std::string common[] = {"a", "ab", "verb", ",", "\r\n", "\xC3\xA9", "\xC3\xAA",
                                "\xC2\xA5", "\xCE\xB1", "\xE3\x83\x95", "\xE8\xA9\xB1",
                                "\xEF\xBC\x88", "\xE2\x82\xAC", "\xEF\xBD\xB1", "\xD0\x96"};
  const std::string rare[] = {"\xED\x95\x9C", "\xF0\x9F\x98\x80", "\xC2\x81", Bytes({0xE9}),
                              Bytes({0x80}), Bytes({0xFF}), "\xC0\x80", "\xE0\x80\x80",
                              "\xE0\xA0\x80", "\xED\xA0\x80", "\xE3\x83", "\xEF\xBB\xBF"};
  std::mt19937 generator(2112);
  for (int round = 0; round < 3000; ++round) {
    std::string text = round % 7 == 0 ? std::string(kUtf8Bom) : "";
    const std::size_t size = 1 + generator() % 700;
    while (text.size() < size) {
      text += generator() % 150 == 0 ? rare[generator() % std::size(rare)]
                                     : common[generator() % std::size(common)];
    }
    if (round % 3 == 0) text.resize(size);  // the block's end may cut a character
    const BlockConversion expected = ConvertCharacterByCharacter(text);
    std::string baselineMessage;
    for (const auto& [scan, intoSecond] : kConversions) {
      SCOPED_TRACE(testing::Message() << "scan " << static_cast<int>(scan) << (intoSecond ? " into a second block" : "")
                                      << ", round " << round << ", " << testing::PrintToString(text));
      LimitTextScan(scan);
      Utf8FirstBlock first;
      ConvertedBlock converted;
      ConvertBlock(first, text, intoSecond, converted);
      const std::size_t n = converted.bytes.size();
      ASSERT_EQ(first.Converted(), expected.converted);
      ASSERT_EQ(converted.bytes, expected.bytes);
      if (!expected.converted) continue;
      EXPECT_EQ(first.FileBytesTaken(n), expected.fileEnd);
      ASSERT_EQ(first.Judge(n, true) == Utf8FirstBlock::Verdict::Unmappable, expected.unmappable != 0);
      if (expected.unmappable == 0) continue;
      // The message names the character and its line.
      const std::string message = first.UnmappableMessage("t.txt");
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(expected.unmappable));
      EXPECT_NE(message.find(code), std::string::npos) << message;
      if (scan == TextScan::Baseline && !intoSecond) baselineMessage = message;
      else EXPECT_EQ(message, baselineMessage);
    }
  }
  // Each of the rare pieces at every place about the end of the first two
  // chunks, between characters that are converted.
  for (std::size_t pad = 0; pad < 140; ++pad) {
    for (const std::string& piece : rare) {
      const std::string text = "\xC3\xA9" + std::string(pad, 'a') + piece + "\xC3\xA9\xE3\x83\x95" + std::string(70, 'b');
      const BlockConversion expected = ConvertCharacterByCharacter(text);
      for (const auto& [scan, intoSecond] : kConversions) {
        SCOPED_TRACE(testing::Message() << "scan " << static_cast<int>(scan)
                                        << (intoSecond ? " into a second block, " : ", ")
                                        << testing::PrintToString(text));
        LimitTextScan(scan);
        Utf8FirstBlock first;
        ConvertedBlock converted;
        ConvertBlock(first, text, intoSecond, converted);
        ASSERT_EQ(converted.bytes, expected.bytes);
        EXPECT_EQ(first.FileBytesTaken(converted.bytes.size()), expected.fileEnd);
      }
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
