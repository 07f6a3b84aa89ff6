// Expected answers in Windows-1252: é 0xE9, è 0xE8, á 0xE1, ó 0xF3, ì 0xEC, É 0xC9.
#include "drill/answer_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace drilva {
namespace {

struct MatchCase {
  const char* name;
  std::string typed;
  std::string expected;
  int exact;    // unmatched positions by MatchExact
  int display;  // by MatchDisplayCode
  int loose;    // by MatchLoose
};

// Each case is compared over the expected length plus one, as the answer check does.
void ExpectMatches(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.expected.size()) + 1;
    EXPECT_EQ(MatchExact(c.typed.c_str(), c.expected.c_str(), n), c.exact);
    EXPECT_EQ(MatchDisplayCode(c.typed.c_str(), c.expected.c_str(), n), c.display);
    EXPECT_EQ(MatchLoose(c.typed.c_str(), c.expected.c_str(), n), c.loose);
  }
}

TEST(MatchTest, ExactAndLengths) {
  ExpectMatches({
      {"same", "parle", "parle", 0, 0, 0},
      {"both empty", "", "", 0, 0, 0},
      {"one short", "parl", "parle", 2, 2, 2},
      {"nothing typed", "", "parle", 6, 6, 6},
      {"one too many", "parles", "parle", 1, 1, 1},
      {"wrong in the middle", "porle", "parle", 5, 5, 5},
      {"last letter wrong", "parla", "parle", 2, 2, 2},
  });
}

TEST(MatchTest, WildcardsStandForAnyByteButTheEnd) {
  ExpectMatches({
      {"? for every letter", "?????", "parle", 6, 6, 0},
      {"9 for every letter", "99999", "parle", 6, 6, 0},
      {"mixed", "p?r9e", "parle", 5, 5, 0},
      {"for an accented letter", "parl?", "parl\xE9", 2, 2, 0},
      {"one ? fewer", "????", "parle", 6, 6, 2},
      {"one ? more: no wildcard for the end", "??????", "parle", 6, 6, 1},
      {"a 9 in the answer is also a 9", "9", "9", 0, 0, 0},
      {"two per Cyrillic letter", "????", "\x84\x70\x84\x71", 5, 5, 0},
      {"one per Cyrillic letter is too few", "??", "\x84\x70\x84\x71", 5, 5, 3},
  });
}

TEST(MatchTest, CapitalsForSmallLettersOnly) {
  ExpectMatches({
      {"capital for small", "PARLE", "parle", 6, 6, 0},
      {"one capital", "parlE", "parle", 2, 2, 0},
      {"small for capital refused", "paris", "Paris", 6, 6, 6},
      {"capital for capital", "Paris", "Paris", 0, 0, 0},
      {"capital accented letter is not lowered", "parl\xC9", "parl\xE9", 2, 2, 2},
  });
}

TEST(MatchTest, DisplaySymbolsForAccentedLetters) {
  ExpectMatches({
      {"{ for e acute", "parl{", "parl\xE9", 2, 0, 0},
      {"} for e grave", "parl}", "parl\xE8", 2, 0, 0},
      {"/ for n tilde", "ma/ana", "ma\xF1" "ana", 5, 0, 0},
      {"\\ for c cedilla", "\\a", "\xE7" "a", 3, 0, 0},
      {"wrong symbol", "parl}", "parl\xE9", 2, 2, 2},
      {"symbol and capitals together", "PARL{", "parl\xE9", 6, 6, 0},
      {"symbol where the plain letter is expected", "parl{", "parle", 2, 2, 2},
      {"a symbol typed as itself", "a{b", "a{b", 0, 0, 0},
  });
}

TEST(MatchTest, VowelAndMarkForGraveOrAcute) {
  ExpectMatches({
      {"apostrophe for acute", "parle'", "parl\xE9", 2, 2, 0},
      {"backquote for grave", "parle`", "parl\xE8", 2, 2, 0},
      {"capital vowel with mark", "parlE'", "parl\xE9", 2, 2, 0},
      {"the rest after the mark", "habla'is", "habl\xE1is", 4, 4, 0},
      {"o acute", "hablo'", "habl\xF3", 2, 2, 0},
      {"i grave", "di`", "d\xEC", 2, 2, 0},
      {"backquote is not for acute", "parle`", "parl\xE9", 2, 2, 2},
      {"apostrophe is not for grave", "parle'", "parl\xE8", 2, 2, 2},
      {"wrong vowel", "parla'", "parl\xE9", 2, 2, 2},
      {"no mark", "parle", "parl\xE9", 2, 2, 2},
      {"capital accented letters are not matched", "parle'", "parl\xC9", 2, 2, 2},
      {"n is no vowel", "man'ana", "ma\xF1" "ana", 5, 5, 5},
      // The mark is the expected next byte: it is not used up as an accent.
      {"mark that the answer holds next", "e'", "\xE9'", 3, 3, 3},
      {"a mark without its vowel", "caf'", "caf\xE9", 2, 2, 2},
  });
}

TEST(MatchTest, SinglePositions) {
  // The answer check looks at one position at a time when keeping a beginning.
  EXPECT_EQ(MatchLoose("A", "a", 1), 0);
  EXPECT_EQ(MatchLoose("{x", "\xE9y", 1), 0);
  EXPECT_EQ(MatchLoose("e'", "\xE9", 1), 0);
  EXPECT_EQ(MatchLoose("x", "a", 1), 1);
  EXPECT_EQ(MatchLoose("?", "", 1), 1);
  EXPECT_EQ(MatchExact("abc", "abd", 2), 0);
  EXPECT_EQ(MatchExact("abc", "xbc", 0), 0);
}

TEST(MatchTest, NothingIsReadPastAnEnd) {
  // Bytes after the terminators differ: a matcher that read on would see them.
  const char typed[] = "ab\0X?";
  const char expected[] = "ab\0Y!";
  const int n = static_cast<int>(sizeof expected);
  EXPECT_EQ(MatchExact(typed, expected, n), 0);
  EXPECT_EQ(MatchDisplayCode(typed, expected, n), 0);
  EXPECT_EQ(MatchLoose(typed, expected, n), 0);
  // A typed text that ends first stops the comparison at its end.
  const char shortTyped[] = "a\0bc";
  EXPECT_EQ(MatchExact(shortTyped, "abc", 4), 3);
  EXPECT_EQ(MatchDisplayCode(shortTyped, "abc", 4), 3);
  EXPECT_EQ(MatchLoose(shortTyped, "abc", 4), 3);
}

}  // namespace
}  // namespace drilva
