#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <optional>
#include <string_view>

#include "platform/encoding.h"
#include "res/resources.h"
#include "tests/support/test_support.h"

using platform::Charset;
using testsupport::Bytes;

namespace {

// The C library's own conversion, which the program's build-time arrays stand
// for: all of a text, or nothing when iconv refuses any of it.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (Opened()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<std::string> Convert(std::string_view in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 16, '\0');  // room for any of the conversions here
    char* inPtr = const_cast<char*>(in.data());
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
      return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

// Drawn bytes as iconv reads them, a character at a time as the font decides
// (a pair from a lead byte with a byte after it), U+FFFD for what it refuses.
std::string IconvBytesToUtf8(std::string_view bytes, Charset charset) {
  static Iconv cp1252("UTF-8", "CP1252");
  static Iconv cp932("UTF-8", "CP932");
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::size_t length =
        charset != Charset::Ansi && b >= 0x81 && (b <= 0x9F || (b >= 0xE0 && b <= 0xFC)) &&
                i + 1 < bytes.size() ? 2 : 1;
    std::optional<std::string> one = b < 0x80 ? std::string(1, bytes[i])
                                      : (charset == Charset::Ansi ? cp1252 : cp932)
                                            .Convert(bytes.substr(i, length));
    out += one && !one->empty() ? *one : "\xEF\xBF\xBD";
    i += length;
  }
  return out;
}

}  // namespace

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

// The one-byte Windows-1252 form of a character, else its two-byte code page
// 932 form, else nothing, as glibc's iconv gives them, against the typed
// character's bytes for every code point (the program's forms come from a table
// written at build time, which this holds to the iconv of the running system).
TEST(Encoding, TypedCharactersAgreeWithIconvForEveryCodePoint) {
  struct Iconv {
    iconv_t cd;
    explicit Iconv(const char* to) : cd(iconv_open(to, "UTF-32LE")) {}
    ~Iconv() { iconv_close(cd); }
    std::string Convert(char32_t cp) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const std::array<unsigned char, 4> in = {
          static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
          static_cast<unsigned char>(cp >> 16), 0};
      std::array<char, 8> out{};
      char* inPtr = reinterpret_cast<char*>(const_cast<unsigned char*>(in.data()));
      char* outPtr = out.data();
      std::size_t inLeft = in.size(), outLeft = out.size();
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
      return std::string(out.data(), out.size() - outLeft);
    }
  };
  Iconv cp1252("CP1252");
  Iconv cp932("CP932");
  ASSERT_NE(cp1252.cd, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(cp932.cd, reinterpret_cast<iconv_t>(-1));
  int cp1252Forms = 0;
  int mismatches = 0;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFD) continue;
    std::string expected = cp1252.Convert(cp);
    if (expected.size() == 1) ++cp1252Forms;
    else if (expected = cp932.Convert(cp); expected.size() != 2) expected.clear();
    if (platform::TypedCharToBytes(cp) != expected && ++mismatches <= 10)
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(cp1252Forms, 96 + 27);  // A0..FF and the characters of 80..9F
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

// Every byte and every pair of bytes, in each font, read as iconv reads them.
TEST(Encoding, DrawnBytesAgreeWithIconvForEveryByteAndPair) {
  for (Charset charset : {Charset::Ansi, Charset::ShiftJis, Charset::Default}) {
    SCOPED_TRACE(static_cast<int>(charset));
    int mismatches = 0;
    for (unsigned first = 0; first <= 0xFF; ++first) {
      for (int second = -1; second <= 0xFF; ++second) {
        std::string bytes(1, static_cast<char>(first));
        if (second >= 0) bytes += static_cast<char>(second);
        if (platform::BytesToUtf8(bytes, charset) != IconvBytesToUtf8(bytes, charset) &&
            ++mismatches <= 10)
          ADD_FAILURE() << std::hex << first << " " << second;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// The Shift_JIS form of every character and of every interface text is iconv's,
// and what iconv refuses (no form, a bad UTF-8 sequence) is refused.
TEST(Encoding, ShiftJisFormsAgreeWithIconv) {
  Iconv toCp932("CP932", "UTF-8");
  ASSERT_TRUE(toCp932.Opened());
  const auto check = [&](std::string_view utf8) {
    std::string out;
    const bool converted = platform::Utf8ToShiftJis(utf8, out);
    const std::optional<std::string> expected = toCp932.Convert(utf8);
    if (converted != expected.has_value()) return false;
    return !converted || out == *expected;
  };
  int mismatches = 0;
  int forms = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8;
    platform::AppendUtf8(utf8, cp);
    std::string out;
    if (platform::Utf8ToShiftJis(utf8, out)) ++forms;
    if (!check(utf8) && ++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << unsigned(cp);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(forms, 7000);  // the code page's characters, ASCII and half-width katakana
  int texts = 0;
  for (int id = 0; id <= 0xFFFF; ++id) {
    const std::string text = res::LoadString(id);
    if (text.empty()) continue;
    ++texts;
    EXPECT_TRUE(check(text)) << "string " << id << ": " << text;
  }
  EXPECT_GT(texts, 50);
  const struct {
    const char* name;
    std::string utf8;
  } bad[] = {
      {"a continuation byte alone", Bytes({'a', 0x80, 'b'})},
      {"a sequence cut short", Bytes({0xE3, 0x81})},
      {"an overlong slash", Bytes({0xC0, 0xAF})},
      {"a surrogate", Bytes({0xED, 0xA0, 0x80})},
      {"past U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80})},
      {"a Shift_JIS pair", Bytes({0x8C, 0xEA})},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_FALSE(platform::Utf8ToShiftJis(c.utf8, out));
    EXPECT_TRUE(check(c.utf8));
  }
}
