// Qt key and input-method events into key messages and their bytes. Expected
// bytes: Windows-1252 (é E9, ß DF) and code page 932 (ｈ 82 88, ａ 82 81,
// а 84 70, 漢 8A BF) from the published code-page tables.
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "platform/qt/key_translation.h"
#include "tests/support/test_support.h"

namespace {

using platform::Message;
using platform::MessageType;
using testsupport::Bytes;

// The text is taken by its length and not up to a zero byte, since a character may be one byte or
// two.
std::string TextOf(const Message& m) {
  return std::string(reinterpret_cast<const char*>(m.text), m.textLength);
}

// An empty chars list means that the key types nothing; the press is still expected to give one
// message, with no text.
struct KeyCase {
  const char* name;
  int qtKey;
  Qt::KeyboardModifiers modifiers;
  const char* textUtf8;
  std::uint32_t code;
  std::vector<std::string> chars;  // the bytes of each character typed
};

TEST(KeyTranslation, KeyPressGivesCodeAndBytes) {
  // Letters and digits keep their ASCII capital or digit as the code, shifted or not, and
  // characters without a key code of their own get kKeyOther. The rows "without text" expect the
  // byte to be worked out from the key: Ctrl+C is 0x43 with the upper bits dropped, 0x03. Delete
  // goes the other way: Qt supplies 0x7F, but no text may come out.
  const KeyCase cases[] = {
      {"letter", Qt::Key_A, Qt::NoModifier, "a", 0x41, {"a"}},
      {"capital", Qt::Key_A, Qt::ShiftModifier, "A", 0x41, {"A"}},
      {"digit", Qt::Key_7, Qt::NoModifier, "7", 0x37, {"7"}},
      {"space", Qt::Key_Space, Qt::NoModifier, " ", 0x20, {" "}},
      {"question mark", Qt::Key_Question, Qt::ShiftModifier, "?", platform::kKeyOther, {"?"}},
      {"e acute, French layout", Qt::Key_Eacute, Qt::NoModifier, "é", platform::kKeyOther,
       {Bytes({0xE9})}},
      {"sharp s, German layout", Qt::Key_ssharp, Qt::NoModifier, "ß", platform::kKeyOther,
       {Bytes({0xDF})}},
      {"full-width h", Qt::Key_unknown, Qt::NoModifier, "ｈ", platform::kKeyOther,
       {Bytes({0x82, 0x88})}},
      {"Cyrillic a", 0x410, Qt::NoModifier, "а", platform::kKeyOther, {Bytes({0x84, 0x70})}},
      {"Up", Qt::Key_Up, Qt::NoModifier, "", 0x26, {}},
      {"Return", Qt::Key_Return, Qt::NoModifier, "\r", 0x0D, {"\r"}},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", 0x0D, {"\r"}},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", 0x08, {"\b"}},
      {"Backspace without text", Qt::Key_Backspace, Qt::NoModifier, "", 0x08, {"\b"}},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", 0x1B, {"\x1b"}},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", 0x09, {"\t"}},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03", 0x43, {"\x03"}},
      {"Ctrl+C without text", Qt::Key_C, Qt::ControlModifier, "", 0x43, {"\x03"}},
      {"Delete types nothing", Qt::Key_Delete, Qt::NoModifier, "\x7f", 0x2E, {}},
      {"F10", Qt::Key_F10, Qt::NoModifier, "", 0x79, {}},
      {"Alt+a is no typing", Qt::Key_A, Qt::AltModifier, "a", 0x41, {}},
      {"no byte form", Qt::Key_unknown, Qt::NoModifier, "😀", platform::kKeyOther, {}},
      {"two characters", Qt::Key_A, Qt::NoModifier, "aé", 0x41, {"a", Bytes({0xE9})}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Message> messages =
        platform::qt::KeyPressMessages(7, c.qtKey, c.modifiers, QString::fromUtf8(c.textUtf8));
    // One message for each character but never fewer than one, so that keys such as Up still
    // arrive. "aé" gives two messages, Up gives one. The assertion also makes messages[0] below
    // valid.
    ASSERT_EQ(messages.size(), std::max<std::size_t>(c.chars.size(), 1));
    EXPECT_EQ(messages[0].code, c.code);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].type, MessageType::KeyDown);
      EXPECT_EQ(messages[i].window, 7u);
      // Only the first message carries the key's code. In "aé" the é comes as kKeyOther, so A does
      // not count as pressed twice.
      if (i > 0) {
        EXPECT_EQ(messages[i].code, platform::kKeyOther);
      }
      // A key that types nothing has its single message checked for empty text.
      EXPECT_EQ(TextOf(messages[i]), c.chars.empty() ? std::string() : c.chars[i]);
    }
  }
}

TEST(KeyTranslation, ReleaseGivesKeyUpExceptForRepeats) {
  std::vector<Message> up = platform::qt::KeyReleaseMessages(3, Qt::Key_Up, false);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].type, MessageType::KeyUp);
  // kKeyUp is the code of the Up arrow, while MessageType::KeyUp above is the release of any key.
  EXPECT_EQ(up[0].code, platform::kKeyUp);
  EXPECT_EQ(up[0].window, 3u);
  // Holding a key down makes Qt send a release for each repeat; those give no message, so only the
  // real release is seen.
  EXPECT_TRUE(platform::qt::KeyReleaseMessages(3, Qt::Key_A, true).empty());
}

// Committed text has no key behind it, so every message has the code kKeyOther. Unlike a key
// press, a commit with nothing to type gives no message at all: the empty string yields none, and
// "x😀y" yields two, because the character without a byte form is dropped and its neighbours are
// kept.
TEST(KeyTranslation, InputMethodCommitGivesOneKeyPerCharacter) {
  struct CommitCase {
    const char* commit;
    std::vector<std::string> chars;
  } cases[] = {
      {"ｈａ", {Bytes({0x82, 0x88}), Bytes({0x82, 0x81})}},
      {"漢", {Bytes({0x8A, 0xBF})}},
      {"é", {Bytes({0xE9})}},
      {"x😀y", {"x", "y"}},
      {"", {}},
  };
  for (const CommitCase& c : cases) {
    SCOPED_TRACE(c.commit);
    std::vector<Message> messages = platform::qt::CommitMessages(9, QString::fromUtf8(c.commit));
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(messages.size(), c.chars.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].type, MessageType::KeyDown);
      EXPECT_EQ(messages[i].code, platform::kKeyOther);
      EXPECT_EQ(TextOf(messages[i]), c.chars[i]);
    }
  }
}

}  // namespace
