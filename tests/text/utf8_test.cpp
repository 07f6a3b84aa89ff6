// Expected lengths from the table of well-formed byte sequences of UTF-8
// (RFC 3629, section 4): the ranges each lead byte allows for the byte after it.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace drilva {
namespace {

TEST(Utf8Test, SequenceLengthFollowsTheWellFormedRanges) {
  struct Case {
    std::string bytes;
    std::size_t pos;
    std::size_t length;
  } cases[] = {
      {"A", 0, 1},
      {"\x7F", 0, 1},
      {"\x80", 0, 0},                 // a continuation byte cannot lead
      {"\xC1\xBF", 0, 0},             // overlong two-byte form
      {"\xC2\x80", 0, 2},
      {"\xDF\xBF", 0, 2},
      {"\xC2", 0, 0},                 // cut short by the end of the text
      {"ab\xC3", 2, 0},               // cut short, away from the start
      {"ab\xC3\xA9", 2, 2},
      {"\xC3\x41", 0, 0},             // the second byte does not continue
      {"\xE0\x9F\xBF", 0, 0},         // overlong three-byte form
      {"\xE0\xA0\x80", 0, 3},
      {"\xE3\x81\x82", 0, 3},
      {"\xE3\x81", 0, 0},
      {"\xE3\x81\x41", 0, 0},         // the third byte does not continue
      {"\xED\x9F\xBF", 0, 3},         // the last character before the surrogates
      {"\xED\xA0\x80", 0, 0},         // a surrogate
      {"\xEF\xBF\xBD", 0, 3},         // U+FFFD itself is valid
      {"\xF0\x8F\xBF\xBF", 0, 0},     // overlong four-byte form
      {"\xF0\x90\x80\x80", 0, 4},
      {"\xF4\x8F\xBF\xBF", 0, 4},     // U+10FFFF
      {"\xF4\x90\x80\x80", 0, 0},     // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(Utf8SequenceLength(c.bytes, c.pos), c.length);
  }
}

}  // namespace
}  // namespace drilva
