#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "tests/support/test_support.h"

using platform::Charset;
using testsupport::Bytes;

// Expected bytes are from the Windows-1252 and code page 932 tables.
TEST(Encoding, DrawnBytesAreReadByTheirFont) {
  struct Case {
    const char* name;
    std::string bytes;
    Charset charset;
    const char* utf8;
  } cases[] = {
      {"e acute in the Latin font", Bytes({0xE9}), Charset::Ansi, "é"},
      {"sharp s in the Latin font", Bytes({0xDF}), Charset::Ansi, "ß"},
      {"euro sign in the Latin font", Bytes({0x80}), Charset::Ansi, "€"},
      {"katakana fu in Shift_JIS", Bytes({0x83, 0x74}), Charset::ShiftJis, "フ"},
      {"cyrillic a in Shift_JIS", Bytes({0x84, 0x70}), Charset::ShiftJis, "а"},
      {"capital cyrillic ya", Bytes({0x84, 0x60}), Charset::Default, "Я"},
      {"go (language) kanji", Bytes({0x8C, 0xEA}), Charset::Default, "語"},
      {"ASCII in the default font", "ab", Charset::Default, "ab"},
      {"half-width katakana", Bytes({0xB1}), Charset::ShiftJis, "ｱ"},
      {"lone lead byte", Bytes({0x84}), Charset::ShiftJis, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::BytesToUtf8(c.bytes, c.charset), c.utf8);
  }
}

TEST(Encoding, TypedCharactersBecomeTheBytesTheProgramExpects) {
  struct Case {
    char32_t codePoint;
    std::string bytes;
  } cases[] = {
      {U'a', "a"},
      {U'é', Bytes({0xE9})},
      {U'ß', Bytes({0xDF})},
      {U'ñ', Bytes({0xF1})},
      {U'ｈ', Bytes({0x82, 0x88})},  // full-width small h
      {U'а', Bytes({0x84, 0x70})},   // cyrillic small a
      {U'Я', Bytes({0x84, 0x60})},
      {U'フ', Bytes({0x83, 0x74})},
      {U'\u0107', ""},  // c acute: neither code page has it
      {U'😀', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    EXPECT_EQ(platform::TypedCharToBytes(c.codePoint), c.bytes);
  }
}

TEST(Encoding, Utf8TablesBecomeTheByteForm) {
  std::string out;
  char32_t bad = 0;
  std::size_t offset = 0;
  ASSERT_TRUE(platform::Utf8ToTableBytes("être,フランス語,ты,", out, bad, offset));
  EXPECT_EQ(out, Bytes({0xEA, 't', 'r', 'e', ',', 0x83, 0x74, 0x83, 0x89, 0x83, 0x93, 0x83, 0x58,
                        0x8C, 0xEA, ',', 0x84, 0x84, 0x84, 0x8D, ','}));
  EXPECT_FALSE(platform::Utf8ToTableBytes("ab😀c", out, bad, offset));
  EXPECT_EQ(bad, U'😀');
  EXPECT_EQ(offset, 2u);
}

TEST(Encoding, Utf8Validity) {
  EXPECT_TRUE(platform::IsValidUtf8("plain"));
  EXPECT_TRUE(platform::IsValidUtf8("être \xEF\xBF\xBD"));
  EXPECT_FALSE(platform::IsValidUtf8(Bytes({0xEA, 't', 'r', 'e'})));     // Windows-1252
  EXPECT_FALSE(platform::IsValidUtf8(Bytes({0x83, 0x74})));              // Shift_JIS
  EXPECT_FALSE(platform::IsValidUtf8(Bytes({0xC0, 0xAF})));              // overlong '/'
  EXPECT_FALSE(platform::IsValidUtf8(Bytes({0xED, 0xA0, 0x80})));        // surrogate
  EXPECT_FALSE(platform::IsValidUtf8(Bytes({0xE3, 0x81})));              // cut short
}

TEST(Encoding, ShiftJisFormOfInterfaceText) {
  std::string out;
  ASSERT_TRUE(platform::Utf8ToShiftJis("フランス語・条件法", out));
  EXPECT_EQ(out.size(), 18u);
  EXPECT_EQ(out.substr(8, 2), Bytes({0x8C, 0xEA}));
  EXPECT_FALSE(platform::Utf8ToShiftJis("naïve \u0107", out));
}
