/*
 * Builds key-down, key-up and character messages through the platform's own functions and compares
 * each field with a table row. A key-down may carry up to two bytes of text beside its code, while
 * a key-up or character message has its code alone. The rows concentrate on bytes that are easily
 * lost or altered: zero, values above 0x7F, and a third byte.
 */
#include "platform/key_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using platform::Message;
using platform::MessageType;
using testsupport::Bytes;

namespace {

// Widens each byte to int, so 0x84 has to come out as 132; a signed element would give -124 and
// fail the comparison.
std::vector<int> TextOf(const Message& m) {
  std::vector<int> text;
  for (int i = 0; i < m.textLength; ++i) text.push_back(m.text[i]);
  return text;
}

}  // namespace

TEST(KeyMessage, KeyDownKeepsTheCodeAndUpToTwoBytes) {
  struct Case {
    const char* name;
    std::uint32_t code;
    std::string bytes;
    std::vector<int> text;
  } cases[] = {
      {"a key that types nothing", platform::kKeyLeft, "", {}},
      {"a letter", 'A', "a", {'a'}},
      {"a control byte", platform::kKeyReturn, "\r", {0x0D}},
      {"a zero byte", platform::kKeyOther, Bytes({0x00}), {0x00}},
      {"a two-byte character keeps lead then trail", platform::kKeyOther, Bytes({0x84, 0x70}),
       {0x84, 0x70}},
      {"bytes past the second are dropped", platform::kKeyOther, Bytes({0x83, 0x74, 0x41}),
       {0x83, 0x74}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Message m = platform::KeyDownMessage(7, c.code, c.bytes);
    EXPECT_EQ(m.window, 7u);
    EXPECT_EQ(m.type, MessageType::KeyDown);
    EXPECT_EQ(m.code, c.code);
    EXPECT_EQ(m.notification, 0u);
    // Comparing whole vectors checks the length too: a typed zero byte gives {0} and a key without
    // text gives {}, though text[0] is 0 in both.
    EXPECT_EQ(TextOf(m), c.text);
    // A byte past the text stays clear.
    for (int i = m.textLength; i < 2; ++i) EXPECT_EQ(m.text[i], 0);
  }
}

TEST(KeyMessage, KeyUpAndCharCarryTheirCodeAndNoText) {
  struct Case {
    const char* name;
    Message message;
    MessageType type;
    std::uint32_t code;
  } cases[] = {
      {"key-up of a letter", platform::KeyUpMessage(3, 'Q'), MessageType::KeyUp, 'Q'},
      {"key-up of Escape", platform::KeyUpMessage(3, platform::kKeyEscape), MessageType::KeyUp,
       0x1B},
      {"character of an ASCII byte", platform::CharMessage(3, 'z'), MessageType::Char, 'z'},
      {"character of a high byte stays unsigned", platform::CharMessage(3, 0xFF),
       MessageType::Char, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message.window, 3u);
    EXPECT_EQ(c.message.type, c.type);
    // The code is 32 bits wide, so a byte 0xFF that was sign-extended on the way would show up
    // here as 0xFFFFFFFF.
    EXPECT_EQ(c.message.code, c.code);
    EXPECT_EQ(c.message.textLength, 0);
  }
}
