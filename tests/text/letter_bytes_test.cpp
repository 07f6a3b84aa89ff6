// Expected bytes: Windows-1252 for the accented letters; for the Shift_JIS tests,
// the lead-byte ranges of the encoding and glibc's iconv table of code page 932.
#include "text/letter_bytes.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <initializer_list>
#include <string>

namespace drilva {
namespace {

TEST(AccentTest, CompositionTables) {
  // Base, then its grave, acute, circumflex, diaeresis, tilde and cedilla forms
  // (the base itself where a column has no entry).
  struct Row {
    std::uint8_t base;
    std::uint8_t forms[6];
  } rows[] = {
      {'a', {0xE0, 0xE1, 0xE2, 0xE4, 0xE3, 'a'}},
      {'e', {0xE8, 0xE9, 0xEA, 0xEB, 'e', 'e'}},
      {'i', {0xEC, 0xED, 0xEE, 0xEF, 'i', 'i'}},
      {'o', {0xF2, 0xF3, 0xF4, 0xF6, 0xF5, 'o'}},
      {'u', {0xF9, 0xFA, 0xFB, 0xFC, 'u', 'u'}},
      {'n', {'n', 'n', 'n', 'n', 0xF1, 'n'}},
      {'c', {'c', 'c', 'c', 'c', 'c', 0xE7}},
      {'C', {'C', 'C', 'C', 'C', 'C', 0xC7}},
      // Not listed: capital vowels, capital N, other letters, accented letters.
      {'A', {'A', 'A', 'A', 'A', 'A', 'A'}},
      {'E', {'E', 'E', 'E', 'E', 'E', 'E'}},
      {'O', {'O', 'O', 'O', 'O', 'O', 'O'}},
      {'N', {'N', 'N', 'N', 'N', 'N', 'N'}},
      {'y', {'y', 'y', 'y', 'y', 'y', 'y'}},
      {0xE0, {0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0}},
      {0x00, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  std::uint8_t (*const add[])(std::uint8_t) = {AddGrave,     AddAcute, AddCircumflex,
                                               AddDiaeresis, AddTilde, AddCedilla};
  const char* names[] = {"grave", "acute", "circumflex", "diaeresis", "tilde", "cedilla"};
  for (const Row& row : rows) {
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(testing::Message() << names[k] << " of 0x" << std::hex << int{row.base});
      EXPECT_EQ(add[k](row.base), row.forms[k]);
    }
  }
}

TEST(AccentTest, StrippingTablesAndVowels) {
  struct Case {
    std::uint8_t c, grave, acute;
  } cases[] = {
      {0xE0, 'a', 0xE0}, {0xE8, 'e', 0xE8}, {0xEC, 'i', 0xEC}, {0xF2, 'o', 0xF2},
      {0xF9, 'u', 0xF9}, {0xE1, 0xE1, 'a'}, {0xE9, 0xE9, 'e'}, {0xED, 0xED, 'i'},
      {0xF3, 0xF3, 'o'}, {0xFA, 0xFA, 'u'},
      // Other accents, capitals and plain letters stay.
      {0xE2, 0xE2, 0xE2}, {0xE4, 0xE4, 0xE4}, {0xC0, 0xC0, 0xC0}, {0xC9, 0xC9, 0xC9},
      {'a', 'a', 'a'},    {0xE7, 0xE7, 0xE7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.c});
    EXPECT_EQ(StripGrave(c.c), c.grave);
    EXPECT_EQ(StripAcute(c.c), c.acute);
  }
  for (std::uint8_t c : {'a', 'e', 'i', 'o', 'u', 'A', 'E', 'I', 'O', 'U'}) {
    EXPECT_TRUE(IsPlainVowel(c)) << c;
  }
  for (std::uint8_t c : std::initializer_list<std::uint8_t>{'y', 'Y', 'b', 'n', 0xE0, 0xC0, 0x00}) {
    EXPECT_FALSE(IsPlainVowel(c)) << int{c};
  }
}

TEST(ShiftJisTest, LeadBytesAreTheTwoRangesOfTheEncoding) {
  // Each range's edges and the bytes just outside them: 0xA1 to 0xDF are the
  // single-byte katakana, 0x80, 0xA0 and 0xFD to 0xFF lead nothing.
  const struct {
    std::uint8_t byte;
    bool lead;
  } cases[] = {
      {0x00, false}, {0x41, false}, {0x7F, false}, {0x80, false}, {0x81, true},
      {0x84, true},  {0x9F, true},  {0xA0, false}, {0xA1, false}, {0xDF, false},
      {0xE0, true},  {0xEA, true},  {0xFC, true},  {0xFD, false}, {0xFF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
    EXPECT_EQ(IsShiftJisLead(c.byte), c.lead);
  }
}

// Whether iconv reads kCyrillicLead followed by trail as a Cyrillic letter.
bool IconvSaysCyrillic(iconv_t cd, std::uint8_t trail) {
  char in[2] = {static_cast<char>(kCyrillicLead), static_cast<char>(trail)};
  char32_t out[2] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = sizeof in;
  std::size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  return inLeft == 0 && outLeft == sizeof out - sizeof(char32_t) && out[0] >= 0x0400 &&
         out[0] <= 0x04FF;
}

TEST(ShiftJisTest, CyrillicTrailBytesAreTheLettersOfIconvsTable) {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int letters = 0;
  for (int trail = 0; trail < 256; ++trail) {
    SCOPED_TRACE(testing::Message() << "trail 0x" << std::hex << trail);
    const bool cyrillic = IconvSaysCyrillic(cd, static_cast<std::uint8_t>(trail));
    EXPECT_EQ(IsCyrillicTrail(static_cast<std::uint8_t>(trail)), cyrillic);
    letters += cyrillic;
  }
  iconv_close(cd);
  EXPECT_EQ(letters, 66);  // 33 capitals and 33 small letters
}

}  // namespace
}  // namespace drilva
