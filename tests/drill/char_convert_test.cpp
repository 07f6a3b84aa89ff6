// Expected bytes: Windows-1252 for the accented letters, code page 932 for the
// full-width and Cyrillic characters (as iconv gives them).
#include "drill/char_convert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace drilva {
namespace {

// Shows bytes as text such as "E9 ", so that a failed comparison of Windows-1252 or Shift_JIS
// bytes can be read. The loop variable is unsigned because a negative char would be widened to
// FFFFFFE9 by the format.
std::string Hex(const std::string& bytes) {
  std::string out;
  // Two digits, the space and the terminator fill it exactly.
  char cell[4];
  for (unsigned char b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", b);
    out += cell;
  }
  return out;
}

// Display symbols and the small accented letters they stand for.
constexpr struct {
  std::uint8_t symbol;
  std::uint8_t letter;
} kDisplaySymbols[] = {
    {0x40, 0xE0}, {0x25, 0xE1}, {0x5B, 0xE2}, {0x21, 0xE3}, {0x5C, 0xE7}, {0x7D, 0xE8},
    {0x7B, 0xE9}, {0x5D, 0xEA}, {0x26, 0xEB}, {0x3E, 0xEC}, {0x3C, 0xED}, {0x5E, 0xEE},
    {0x22, 0xEF}, {0x2F, 0xF1}, {0x29, 0xF2}, {0x28, 0xF3}, {0x60, 0xF4}, {0x24, 0xF5},
    {0x7C, 0xF9}, {0x3D, 0xFA}, {0x7E, 0xFB}, {0x23, 0xFC},
};

TEST(DisplayCodeTest, EverySymbolDecodesToItsLetter) {
  // Equal sizes, together with the loop below, mean that an entry added to DisplayCode without one
  // here fails the test.
  ASSERT_EQ(DisplayCode.size(), std::size(kDisplaySymbols));
  for (const auto& pair : kDisplaySymbols) {
    SCOPED_TRACE(testing::Message() << "symbol 0x" << std::hex << int{pair.symbol});
    EXPECT_EQ(DecodeDisplayCode(pair.symbol), pair.letter);
  }
}

TEST(DisplayCodeTest, OtherBytesComeBackUnchanged) {
  // Punctuation with no letter, letters (ä and ö have no symbol), capitals, the end.
  for (std::uint8_t c : {' ', '\'', '*', '+', ',', '-', '.', ':', ';', '?', '_', 'e', 'E', '9'}) {
    EXPECT_EQ(DecodeDisplayCode(c), c) << "byte " << int{c};
  }
  // Letters that are already accented pass through, and so does 0x00, so a string's terminator
  // stays a terminator.
  for (std::uint8_t c : {0xE4, 0xF6, 0xE9, 0xC9, 0x00, 0xFF}) {
    EXPECT_EQ(DecodeDisplayCode(c), c) << "byte " << int{c};
  }
}

// NormalizeAnswer works in place on a writable, terminated buffer, so the text is copied into one
// first. The result is read up to the terminator, which shows how much the text has shrunk.
std::string Normalized(std::string text) {
  std::vector<char> buffer(text.begin(), text.end());
  // A vector of char, unlike a string, has no terminator of its own.
  buffer.push_back('\0');
  NormalizeAnswer(buffer.data());
  return std::string(buffer.data());
}

struct NormalizeCase {
  const char* name;
  std::string typed;
  std::string expected;
};

void ExpectNormalized(const std::vector<NormalizeCase>& cases) {
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Normalized(c.typed)), Hex(c.expected));
  }
}

// A mark joins the letter directly before it, and only where that pair has an accented form; other
// pairs stay as two bytes. The exceptions need both letters: po' and qu' keep the apostrophe, but
// pu' and qo' compose. A mark is used once, so in e'' the second finds no plain letter before it
// and stays.
TEST(NormalizeAnswerTest, PostfixMarksComposeWithTheLetterBefore) {
  ExpectNormalized({
      {"parle'", "parle'", "parl\xE9"},
      {"parlo'", "parlo'", "parl\xF3"},
      {"c,a", "c,a", "\xE7" "a"},
      {"C,a", "C,a", "\xC7" "a"},
      {"n~o", "n~o", "\xF1" "o"},
      {"po' keeps its mark", "po'", "po'"},
      {"Po' keeps its mark", "Po'", "Po'"},
      {"qu' keeps its mark", "qu'", "qu'"},
      {"Qu' keeps its mark", "Qu'", "Qu'"},
      {"pu'", "pu'", "p\xFA"},
      {"qo'", "qo'", "q\xF3"},
      {"po^ only the apostrophe is excepted", "po^", "p\xF4"},
      {"E' capitals take no mark", "E'", "E'"},
      {"N~", "N~", "N~"},
      {"'e the mark comes first", "'e", "'e"},
      {"e'' the second mark follows a mark", "e''", "\xE9'"},
      {"e~ has no tilde form", "e~", "e~"},
      {"n' has no acute form", "n'", "n'"},
      {"a'e'", "a'e'", "\xE1\xE9"},
      {"empty", "", ""},
  });
}

TEST(NormalizeAnswerTest, EveryPostfixTableCell) {
  // The order of the marks is the order of the columns in forms below; the two must change
  // together.
  const std::string marks = "\"'^`~,";
  struct Row {
    char letter;
    std::uint8_t forms[6];  // 0: the pair stays as typed
  } rows[] = {
      {'a', {0xE4, 0xE1, 0xE2, 0xE0, 0xE3, 0}}, {'e', {0xEB, 0xE9, 0xEA, 0xE8, 0, 0}},
      {'i', {0xEF, 0xED, 0xEE, 0xEC, 0, 0}},    {'o', {0xF6, 0xF3, 0xF4, 0xF2, 0xF5, 0}},
      {'u', {0xFC, 0xFA, 0xFB, 0xF9, 0, 0}},    {'n', {0, 0, 0, 0, 0xF1, 0}},
      {'c', {0, 0, 0, 0, 0, 0xE7}},             {'C', {0, 0, 0, 0, 0, 0xC7}},
      {'A', {0, 0, 0, 0, 0, 0}},                {'U', {0, 0, 0, 0, 0, 0}},
      {'b', {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    for (std::size_t k = 0; k < marks.size(); ++k) {
      // The x keeps the pair clear of the po' and qu' exceptions, and the z shows that the text
      // after the pair moves up intact: "xa'z" becomes 78 E1 7A.
      const std::string typed = std::string("x") + row.letter + marks[k] + "z";
      const std::string expected =
          row.forms[k] != 0 ? std::string("x") + static_cast<char>(row.forms[k]) + "z" : typed;
      SCOPED_TRACE(typed);
      EXPECT_EQ(Hex(Normalized(typed)), Hex(expected));
    }
  }
}

// After the lead byte 0x82, digits lie 0x1F and small letters 0x20 above their ASCII codes: 0x50
// gives 0x31, "1", and 0x88 gives 0x68, "h". The cases just outside each range (4E, 59, 80, 9B)
// must keep both bytes.
TEST(NormalizeAnswerTest, FullWidthCharactersBecomeAscii) {
  ExpectNormalized({
      {"hablo", "\x82\x88\x82\x81\x82\x82\x82\x8C\x82\x8F", "hablo"},
      {"12", "\x82\x50\x82\x51", "12"},
      {"0 and 9", "\x82\x4F\x82\x58", "09"},
      {"a and z", "\x82\x81\x82\x9A", "az"},
      {"ideographic space", "\x81\x40", " "},
      {"? _ & *", "\x81\x48\x81\x51\x81\x95\x81\x96", "?_&*"},
      {"da: the trail byte of d is no lead byte", "\x82\x84\x82\x81", "da"},
      {"full-width letter then ASCII", "\x82\x82" "e'", "b\xE9"},
      {"ASCII around", "x\x82\x81y", "xay"},
      // Not listed: full-width capitals, other signs, other lead bytes.
      {"AB", "\x82\x60\x82\x61", "\x82\x60\x82\x61"},
      {"ideographic comma", "\x81\x41", "\x81\x41"},
      {"full-width !", "\x81\x49", "\x81\x49"},
      {"below and above the digits", "\x82\x4E\x82\x59", "\x82\x4E\x82\x59"},
      {"around the small letters", "\x82\x80\x82\x9B", "\x82\x80\x82\x9B"},
      {"katakana small a", "\x83\x40", "\x83\x40"},
      {"kanji", "\x88\x9F", "\x88\x9F"},
  });
}

TEST(NormalizeAnswerTest, TrailBytesCountAsLettersWhenNotConverted) {
  // The trail byte 0x61 of the full-width capital B is read as the letter a.
  ExpectNormalized({{"B then '", "\x82\x61'", "\x82\xE1"}});
}

// Each letter becomes the character on the same key of a US keyboard, so the Russian word typed in
// the privet case comes out as "ghbdtn".
TEST(NormalizeAnswerTest, SmallCyrillicLettersBecomeTheirKeys) {
  // Trail bytes 0x70 to 0x91 after the lead byte 0x84, in code order.
  const std::string keysA = "f,dult\\;pbqrkvy";        // а to н
  const std::string keysO = "jghcnea[wxio]sm'.z";      // о to я
  for (std::size_t i = 0; i < keysA.size() + keysO.size(); ++i) {
    // The letters are split in two because 0x7F is not used as a trail byte: 15 letters take 0x70
    // to 0x7E, the other 18 take 0x80 to 0x91.
    const int trail = i < keysA.size() ? 0x70 + static_cast<int>(i)
                                       : 0x80 + static_cast<int>(i - keysA.size());
    const char key = i < keysA.size() ? keysA[i] : keysO[i - keysA.size()];
    SCOPED_TRACE(testing::Message() << "trail 0x" << std::hex << trail);
    EXPECT_EQ(Hex(Normalized(std::string("\x84") + static_cast<char>(trail))),
              Hex(std::string(1, key)));
    // The map is indexed by trail byte minus 0x70, gap included, so 0x80 is entry 16 and holds
    // "j".
    EXPECT_EQ(RussianKeyMap[static_cast<std::size_t>(trail - 0x70)], static_cast<std::uint8_t>(key));
  }
  // Entry 15 stands for the gap at 0x7F; its zero means no key, and such a pair keeps its two
  // bytes.
  EXPECT_EQ(RussianKeyMap[15], 0);
  // The last pair of privet is 84 84, where the trail byte equals the lead byte, so the text has
  // to be read pair by pair.
  ExpectNormalized({
      {"privet", "\x84\x81\x84\x82\x84\x79\x84\x72\x84\x75\x84\x84", "ghbdtn"},
      {"yo", "\x84\x76", "\\"},
      {"capitals A, YO, YA stay", "\x84\x40\x84\x46\x84\x60", "\x84\x40\x84\x46\x84\x60"},
      {"0x7F is no letter", "\x84\x7F", "\x84\x7F"},
      {"past ya", "\x84\x92", "\x84\x92"},
      // The trail byte 0x75 of е is the letter u, but a converted character's
      // trail byte takes no mark.
      {"ye then apostrophe", "\x84\x75'", "t'"},
  });
}

// At most 80 bytes are copied and a terminator follows, so the destination needs 81. A line feed
// or a carriage return ends the copy and is not copied.
TEST(CopyDisplayTextTest, StopsAtEightyBytesOrTheLineEnd) {
  struct Case {
    const char* name;
    std::string src;
    std::string expected;
  } cases[] = {
      {"100 bytes", std::string(100, 'x'), std::string(80, 'x')},
      {"80 bytes", std::string(80, 'y'), std::string(80, 'y')},
      {"line feed", "abc\ndef", "abc"},
      {"carriage return", "abc\rdef", "abc"},
      {"empty", "", ""},
      {"accented and Shift_JIS bytes as they are", "parl\xE9 \x84\x70", "parl\xE9 \x84\x70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 81 bytes for the text and its terminator, then 15 guard bytes. Filling with "#" also makes a
    // misplaced terminator visible, as "#" would then show up in the copied text.
    std::vector<char> dest(96, '#');
    CopyDisplayText(dest.data(), c.src.c_str());
    EXPECT_EQ(std::string(dest.data()), c.expected);
    // Nothing is written past the 81-byte buffer.
    EXPECT_EQ(std::string(dest.begin() + 81, dest.end()), std::string(15, '#'));
  }
}

}  // namespace
}  // namespace drilva
