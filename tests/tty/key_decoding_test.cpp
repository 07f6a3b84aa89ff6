// What the terminal sends, as ncurses decodes it, into key messages and form
// actions. Expected bytes: Windows-1252 (é E9) and code page 932 (а 84 70,
// ｈ 82 88) from the published code-page tables.
#include <gtest/gtest.h>

#include <curses.h>

#include <string>

#include "platform/tty/key_decoding.h"

namespace {

using platform::Message;
using platform::MessageType;
using platform::tty::FormAction;
using platform::tty::TerminalKey;

// The leading false marks a character, the true in Code an ncurses key code. The flag is needed
// because the numbers overlap: KEY_DOWN is 258, which is also the code point U+0102.
TerminalKey Char(char32_t c, bool alt = false) { return {false, static_cast<std::uint32_t>(c), alt}; }
TerminalKey Code(int key) { return {true, static_cast<std::uint32_t>(key), false}; }

// Takes exactly textLength bytes, so a length of 0 gives an empty string and whatever lies beyond
// the length in the buffer is not compared.
std::string TextOf(const Message& m) {
  return std::string(reinterpret_cast<const char*>(m.text), m.textLength);
}

// One key with the code and text expected of its KeyDown. Small and capital a share code 0x41 and
// differ only in text; Cyrillic а has kKeyOther and the two bytes 84 70.
struct KeyCase {
  const char* name;
  TerminalKey key;
  std::uint32_t code;
  std::string text;
};

// Control bytes with a key of their own, such as 0x08, 0x09 and 0x0D, keep that key's code. Others
// map to their letter: 0x01 + 0x40 = 0x41, with the byte itself as text.
TEST(WindowKeyMessages, KeysGiveTheirCodeAndBytes) {
  const KeyCase cases[] = {
      {"small letter", Char('a'), 0x41, "a"},
      {"capital", Char('A'), 0x41, "A"},
      {"digit", Char('7'), 0x37, "7"},
      {"sign", Char('?'), platform::kKeyOther, "?"},
      {"e acute of a French layout", Char(U'é'), platform::kKeyOther, "\xE9"},
      {"Cyrillic a", Char(U'а'), platform::kKeyOther, "\x84\x70"},
      {"full-width h of an input method", Char(U'ｈ'), platform::kKeyOther, "\x82\x88"},
      {"no byte form", Char(U'😀'), platform::kKeyOther, ""},
      {"Backspace as ^?", Char(0x7F), platform::kKeyBack, "\b"},
      {"Backspace as ^H", Char(0x08), platform::kKeyBack, "\b"},
      {"Backspace key", Code(KEY_BACKSPACE), platform::kKeyBack, "\b"},
      {"Enter as ^M", Char('\r'), platform::kKeyReturn, "\r"},
      {"Enter as ^J", Char('\n'), platform::kKeyReturn, "\r"},
      {"keypad Enter", Code(KEY_ENTER), platform::kKeyReturn, "\r"},
      {"Esc", Char(0x1B), platform::kKeyEscape, "\x1b"},
      {"Tab", Char('\t'), platform::kKeyTab, "\t"},
      {"Up", Code(KEY_UP), platform::kKeyUp, ""},
      {"Left", Code(KEY_LEFT), platform::kKeyLeft, ""},
      {"F10", Code(KEY_F(10)), platform::kKeyF10, ""},
      {"Ctrl+A types its control byte", Char(0x01), 0x41, "\x01"},
      {"Alt+k types nothing", Char('k', true), 0x4B, ""},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto messages = platform::tty::WindowKeyMessages(7, c.key);
    // Has to be an ASSERT: the lines below index both messages, and a shorter list would be read
    // past its end.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, MessageType::KeyDown);
    EXPECT_EQ(messages[0].window, 7u);
    EXPECT_EQ(messages[0].code, c.code);
    EXPECT_EQ(TextOf(messages[0]), c.text);
    EXPECT_EQ(messages[1].type, MessageType::KeyUp);
    EXPECT_EQ(messages[1].code, c.code);
  }
  // ncurses reports a changed terminal size as KEY_RESIZE through the same input call as keys;
  // nothing was pressed, so no message may come out.
  EXPECT_TRUE(platform::tty::WindowKeyMessages(7, Code(KEY_RESIZE)).empty());
}

// Shift+F10 is KEY_F(22) because terminals with twelve function keys count the shifted ones on
// from F13: 12 + 10 = 22.
TEST(DecodeFormKey, KeysGiveFormActions) {
  const struct {
    const char* name;
    TerminalKey key;
    FormAction action;
  } cases[] = {
      {"Tab", Char('\t'), FormAction::NextControl},
      {"Shift+Tab", Code(KEY_BTAB), FormAction::PreviousControl},
      {"Down", Code(KEY_DOWN), FormAction::Down},
      {"Enter", Char('\r'), FormAction::Activate},
      {"keypad Enter", Code(KEY_ENTER), FormAction::Activate},
      {"Esc", Char(0x1B), FormAction::Cancel},
      {"Backspace as ^?", Char(0x7F), FormAction::Erase},
      {"F1", Code(KEY_F(1)), FormAction::Help},
      {"Shift+F10", Code(KEY_F(22)), FormAction::Menu},
      {"the context-menu key", Code(platform::tty::kMenuKeyCode), FormAction::Menu},
      {"a letter", Char('s'), FormAction::Character},
      {"Alt and a letter", Char('k', true), FormAction::Character},
      {"a control byte does nothing", Char(0x01), FormAction::None},
      {"an unknown key does nothing", Code(KEY_F(5)), FormAction::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::tty::DecodeFormKey(c.key).action, c.action);
  }
  // The action is Character with or without Alt, so the form needs the alt flag to tell an access
  // key from a letter typed into a field.
  auto alt = platform::tty::DecodeFormKey(Char('k', true));
  EXPECT_TRUE(alt.alt);
  EXPECT_EQ(alt.character, U'k');
  EXPECT_FALSE(platform::tty::DecodeFormKey(Char('s')).alt);
}

}  // namespace
