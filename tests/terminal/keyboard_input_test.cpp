// Keyboard input: the two key waits, line input with editing and dead keys,
// the room limit, and the ends of a wait without a key.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/key_message.h"
#include "platform/platform.h"
#include "terminal/console_output.h"
#include "terminal/keyboard_input.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/test_support.h"

using drilva::g_terminal;
// Narrow ends a wait on Enter, Up and the letters q and u in either case. Wide also takes the
// other small letters, Backspace and a set of signs with 8 and 9, but of the capitals tried below
// only Q and U.
constexpr drilva::WaitMode kNarrowWait = drilva::WaitMode::Narrow;
constexpr drilva::WaitMode kWideWait = drilva::WaitMode::Wide;
using testsupport::Bytes;
using testsupport::LineBuffer;

namespace {

// The tests queue keys, closings and callbacks with the headless backend first and then make the
// blocking call, which plays that script while it waits. The order of the backend calls is
// therefore the order in which the wait sees them, and ScriptLeft tells how much of it the wait
// did not need.
class KeyboardInputTest : public testsupport::TerminalTest {
 protected:
  // The window is looked up again on each call, so after MakeTerminal this gives the caret of the
  // new window. The backend must still know the window, because the pointer is followed without a
  // check.
  const platform::headless::CaretState& Caret() { return backend().State(TerminalId())->caret; }
};

}  // namespace

// --- KeyResult -----------------------------------------------------------

namespace {

// The messages a backend posts; KeyResult does not look at their window.
platform::Message Char(std::uint8_t byte) { return platform::CharMessage(platform::kNoWindow, byte); }
// The text is what the key types. It stays empty for keys such as Up, which are told apart by
// their code alone.
platform::Message KeyDown(std::uint32_t code, std::string_view text = {}) {
  return platform::KeyDownMessage(platform::kNoWindow, code, text);
}

}  // namespace

// The keys of each mode, message by message. Expected bytes: а is 84 70, я 84 91
// and А 84 40 in code page 932; 84 7F is no letter, 83 74 is フ.
TEST(KeyResultTest, EachModeEndsOnItsOwnKeys) {
  using drilva::WaitMode;
  // In these rows at most one of code and trail is set: a plain key gives a code, a Cyrillic
  // letter gives only its second byte. Both are 0 when the message does not end the wait.
  const struct {
    const char* name;
    platform::Message message;
    WaitMode mode;
    int code;
    // Second byte of a letter whose first byte is 84, so 84 70 is reported as 70 with code 0.
    std::uint8_t trail;
  } cases[] = {
      {"Enter, narrow", Char('\r'), WaitMode::Narrow, '\r', 0},
      {"q, narrow", Char('q'), WaitMode::Narrow, 'q', 0},
      {"U, narrow", Char('U'), WaitMode::Narrow, 'U', 0},
      {"a, narrow", Char('a'), WaitMode::Narrow, 0, 0},
      {"backspace, narrow", Char('\b'), WaitMode::Narrow, 0, 0},
      {"a, wide", Char('a'), WaitMode::Wide, 'a', 0},
      {"A, wide", Char('A'), WaitMode::Wide, 0, 0},
      {"backspace, wide", Char('\b'), WaitMode::Wide, '\b', 0},
      {"sign ?, wide", Char('?'), WaitMode::Wide, '?', 0},
      {"sign -, wide", Char('-'), WaitMode::Wide, 0, 0},
      {"byte E9, wide", Char(0xE9), WaitMode::Wide, 0, 0},
      {"NUL, wide", Char(0), WaitMode::Wide, 0, 0},
      {"Up key", KeyDown(platform::kKeyUp), WaitMode::Narrow, drilva::kKeyResultUp, 0},
      {"another key", KeyDown('A', "a"), WaitMode::Wide, 0, 0},
      {"a typed as itself", KeyDown(platform::kKeyOther, "\x84\x70"), WaitMode::Cyrillic, 0, 0x70},
      {"я typed as itself", KeyDown(platform::kKeyOther, "\x84\x91"), WaitMode::Cyrillic, 0, 0x91},
      {"А typed as itself", KeyDown(platform::kKeyOther, "\x84\x40"), WaitMode::Cyrillic, 0, 0x40},
      {"84 7F is no letter", KeyDown(platform::kKeyOther, "\x84\x7F"), WaitMode::Cyrillic, 0, 0},
      {"フ is no Cyrillic", KeyDown(platform::kKeyOther, "\x83\x74"), WaitMode::Cyrillic, 0, 0},
      {"a, wide, not Cyrillic", KeyDown(platform::kKeyOther, "\x84\x70"), WaitMode::Wide, 0, 0},
      {"a key of the layout, Cyrillic", Char('f'), WaitMode::Cyrillic, 'f', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const drilva::WaitedKey key = drilva::KeyResult(c.message, c.mode);
    EXPECT_EQ(key.code, c.code);
    EXPECT_EQ(key.cyrillicTrail, c.trail);
    // A Cyrillic letter has code 0, so testing the code alone would miss it. IsKey has to be true
    // for trail 70 with code 0 as well.
    EXPECT_EQ(key.IsKey(), c.code != 0 || c.trail != 0);
  }
}

// --- WaitKey -------------------------------------------------------------

TEST_F(KeyboardInputTest, WaitKeyTables) {
  // Each key is followed by Enter: a key that does not end the wait leaves 13.
  struct Case {
    const char* name;
    drilva::WaitMode mode;
    // A function rather than a string, because Up is a key press without a character and the
    // control keys go in as key-downs with text.
    std::function<void(platform::headless::HeadlessBackend&)> press;
    int expected;
  };
  // The string is captured by value because the returned function runs later, in the loop, when
  // the parameter is gone.
  auto type = [](std::string bytes) {
    return [bytes](platform::headless::HeadlessBackend& b) { b.Type(bytes); };
  };
  auto up = [](platform::headless::HeadlessBackend& b) { b.PressUp(); };
  // The control code travels as the text of a key-down, not as typed characters. Codes 3 and 26
  // must not end a wide wait.
  auto ctrl = [](char c) {
    return [c](platform::headless::HeadlessBackend& b) {
      b.Key(platform::kKeyOther, std::string(1, c));
    };
  };
  // Up is reported as 0x26, which is also the character code of the ampersand. The ampersand rows
  // expect 13 in both modes, so a typed & is not mistaken for the arrow key.
  const Case cases[] = {
      {"narrow a", kNarrowWait, type("a"), 13},
      {"narrow U", kNarrowWait, type("U"), 85},
      {"narrow u", kNarrowWait, type("u"), 'u'},
      {"narrow q", kNarrowWait, type("q"), 'q'},
      {"narrow Q", kNarrowWait, type("Q"), 'Q'},
      {"narrow up", kNarrowWait, up, 0x26},
      {"narrow enter", kNarrowWait, type("\r"), 13},
      {"narrow ampersand", kNarrowWait, type("&"), 13},
      {"narrow 8", kNarrowWait, type("8"), 13},
      {"narrow backspace", kNarrowWait, type("\b"), 13},
      {"narrow question", kNarrowWait, type("?"), 13},
      {"wide a", kWideWait, type("a"), 97},
      {"wide z", kWideWait, type("z"), 'z'},
      {"wide A", kWideWait, type("A"), 13},
      {"wide U", kWideWait, type("U"), 'U'},
      {"wide Q", kWideWait, type("Q"), 'Q'},
      {"wide 7", kWideWait, type("7"), 13},
      {"wide 0", kWideWait, type("0"), 13},
      {"wide 8", kWideWait, type("8"), 56},
      {"wide 9", kWideWait, type("9"), '9'},
      {"wide backspace", kWideWait, type("\b"), 8},
      {"wide escape", kWideWait, type("\x1b"), 13},
      {"wide space", kWideWait, type(" "), 13},
      {"wide tab", kWideWait, type("\t"), 13},
      {"wide ampersand", kWideWait, type("&"), 13},
      {"wide up", kWideWait, up, 0x26},
      {"wide ctrl-c", kWideWait, ctrl(3), 13},
      {"wide ctrl-z", kWideWait, ctrl(26), 13},
      {"wide e acute", kWideWait, type("\xE9"), 13},
      {"wide hyphen", kWideWait, type("-"), 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.press(backend());
    backend().PressEnter();
    // For "narrow a" the wait passes over the a and returns the 13 of the Enter behind it. For
    // "narrow U" it returns 85 and the Enter is left over.
    EXPECT_EQ(drilva::WaitKey(c.mode).code, c.expected);
    // Drop what an early end left queued or scripted.
    platform::ClearMessageQueue();
    // Each wait moves the script on and the clearing discards what it delivered. Without this the
    // Enter left by "narrow U" would be read first in the "narrow u" row and give 13.
    while (!backend().ScriptEmpty()) {
      platform::WaitMessage();
      platform::ClearMessageQueue();
    }
  }
}

TEST_F(KeyboardInputTest, WideWaitEndsOnEachListedSign) {
  // No Enter follows here, so the sign itself has to end the wait. The doubled backslash is one
  // character, which makes thirteen signs.
  for (char sign : std::string("*,./89:;?[\\]@")) {
    SCOPED_TRACE(sign);
    backend().Type(std::string(1, sign));
    EXPECT_EQ(drilva::WaitKey(kWideWait).code, sign);
    platform::ClearMessageQueue();
  }
}

TEST_F(KeyboardInputTest, WaitKeyShowsTheCaretAtTheCursorAndHidesItOnAKey) {
  drilva::PutChar('x');
  // The callback is a step of the script, so it runs while WaitKey is still waiting and before the
  // u arrives. After the call returns the caret is already hidden and could not be checked. One
  // character has been written, so the cursor is in column 1 and the caret at x 14, y 14.
  backend().Call([&] {
    EXPECT_TRUE(Caret().visible);
    EXPECT_EQ(Caret().x, 5 + 9);
    EXPECT_EQ(Caret().y, 12 + 2);
  });
  backend().Type("u");
  EXPECT_EQ(drilva::WaitKey(kNarrowWait).code, 'u');
  // The backend's caret and the terminal's own flag must agree, since a later repaint goes by the
  // flag.
  EXPECT_FALSE(Caret().visible);
  EXPECT_FALSE(terminal().m_caretShown);
  EXPECT_FALSE(drilva::g_charReady);  // the character is not kept for a later input
}

TEST_F(KeyboardInputTest, WaitKeyWithoutTerminalReturnsAtOnce) {
  // The delete also leaves g_terminal null, and that is how WaitKey finds that there is no
  // terminal.
  delete g_terminal;
  backend().Type("u");
  EXPECT_EQ(drilva::WaitKey(kNarrowWait).code, 0);
  // The u is still in the script, so the call returned without waiting for a message.
  EXPECT_EQ(backend().ScriptLeft(), 1u);
}

TEST_F(KeyboardInputTest, NullDestroyAndQuitEndTheWaitAndAreConsumed) {
  for (auto type : {platform::MessageType::Null, platform::MessageType::Destroy,
                    platform::MessageType::Quit}) {
    SCOPED_TRACE(static_cast<int>(type));
    platform::Message m;
    m.window = TerminalId();
    m.type = type;
    // The key is only scripted, while the message below goes straight into the queue. Queued
    // messages are taken before the script moves on, so the wait meets the message first.
    backend().Type("u");
    platform::PostMessage(m);
    EXPECT_EQ(drilva::WaitKey(kNarrowWait).code, 0);
    // The first wait has consumed its message, so ReadLine needs one of its own.
    platform::PostMessage(m);
    LineBuffer line;
    EXPECT_EQ(drilva::ReadLine(line.bytes, 79), nullptr);
    EXPECT_EQ(backend().ScriptLeft(), 1u);  // neither wait needed the key
    // An end message left in the queue would end the next wait as well.
    EXPECT_FALSE(platform::PeekMessage(m));
    // A posted Destroy message only ends the wait. It does not take the window down.
    EXPECT_TRUE(terminal().IsAlive());
    platform::WaitMessage();  // play and drop the key
    platform::ClearMessageQueue();
  }
}

TEST_F(KeyboardInputTest, ClosingTheTerminalEndsEitherWaitAtOnce) {
  // The narrow wait passes over the a, goes on waiting and then meets the closing.
  backend().Type("a");
  backend().CloseActiveWindow();
  backend().Type("U");
  EXPECT_EQ(drilva::WaitKey(kNarrowWait).code, 0);
  EXPECT_FALSE(terminal().IsAlive());
  EXPECT_EQ(backend().ScriptLeft(), 1u);  // U was never needed
  EXPECT_FALSE(backend().ScriptExhausted());

  // The new terminal gets a new window, but the script carries on where it stopped, with the U
  // still in front.
  MakeTerminal();
  LineBuffer line;
  backend().Type("b");  // the U left over is typed first
  backend().CloseActiveWindow();
  backend().Type("c");
  EXPECT_EQ(drilva::ReadLine(line.bytes, 79), nullptr);
  // LineBuffer is filled with # beforehand, so a # in the third place shows that no zero byte was
  // written behind the two stored letters.
  EXPECT_EQ(std::string(line.bytes, 3), "Ub#");  // stored, never terminated
  EXPECT_EQ(backend().ScriptLeft(), 1u);
}

TEST_F(KeyboardInputTest, FailedCreationEndsTheNextWaitWithTheQuitRequest) {
  backend().FailWindowCreation(true);
  // The failed creation leaves a quit request in the queue, and the wait meets it before the
  // scripted u.
  MakeTerminal();
  backend().Type("u");
  EXPECT_EQ(drilva::WaitKey(kNarrowWait).code, 0);
  platform::Message m;
  EXPECT_FALSE(platform::PeekMessage(m));  // the quit request was taken
  LineBuffer line;
  // Nothing is queued any more, yet the result is null because the terminal object exists without
  // a window. With no terminal object at all ReadLine gives an empty line instead.
  EXPECT_EQ(drilva::ReadLine(line.bytes, 79), nullptr);  // the window is missing
}

// --- ReadLine ------------------------------------------------------------

TEST_F(KeyboardInputTest, ReadLineComposition) {
  // An accent mark is stored and shown like any character until the next letter arrives. If a rule
  // fits the two, one byte replaces the mark; otherwise the letter is added behind it.
  struct Case {
    const char* typed;
    std::string stored;  // Windows-1252 bytes
    const char* shown;   // the row as drawn
  } cases[] = {
      {"`e", "\xE8", "è"},
      {"`a", "\xE0", "à"},
      {"'e", "\xE9", "é"},
      {"'u", "\xFA", "ú"},
      {"^o", "\xF4", "ô"},
      {"^i", "\xEE", "î"},
      {"\"u", "\xFC", "ü"},
      {"\"a", "\xE4", "ä"},
      {"~n", "\xF1", "ñ"},
      {"~a", "\xE3", "ã"},
      {"~o", "\xF5", "õ"},
      {"'c", "\xE7", "ç"},
      {"'C", "\xC7", "Ç"},
      // Capital vowels: the mark goes, no accent comes.
      {"^A", "A", "A"},
      {"`E", "E", "E"},
      {"'O", "O", "O"},
      {"\"I", "I", "I"},
      // No rule applies.
      {"~N", "~N", "~N"},
      {"~e", "~e", "~e"},
      {"~A", "~A", "~A"},
      {"`c", "`c", "`c"},
      {"e`", "e`", "e`"},
      {"''", "''", "''"},
      {"j'a", "j\xE1", "já"},
      {"'e'", "\xE9'", "é'"},
      {"parl'e", "parl\xE9", "parlé"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each row is checked in screen row 0, so the cursor has to go back there first.
    drilva::ClearTerminal();
    backend().Type(c.typed);
    backend().PressEnter();
    LineBuffer line;
    ASSERT_EQ(drilva::ReadLine(line.bytes, 79), line.bytes);
    EXPECT_EQ(std::string(line.bytes), c.stored);
    EXPECT_EQ(Row(0), c.shown);
    // The surface was checked as text above. This checks the bytes in the grid, from which a later
    // repaint draws.
    EXPECT_EQ(GridRow(0), c.stored);
    // One cell for each stored byte shows that the mark's cell was replaced and not drawn over: `e
    // leaves a single cell.
    EXPECT_EQ(RowCells(0).size(), c.stored.size());
    // Enter has moved the cursor to the start of the next row.
    EXPECT_EQ(terminal().m_row, 1);
    EXPECT_EQ(terminal().m_col, 0);
  }
}

TEST_F(KeyboardInputTest, MarkInTheKeptPartNeverComposes) {
  LineBuffer answer;
  // The two bytes stand in front of the line and carry no terminator. ReadLine writes the one that
  // ends the whole answer.
  std::memcpy(answer.bytes, "l'", 2);
  drilva::PutChar('l');
  drilva::PutChar('\'');
  backend().Type("e");
  backend().PressEnter();
  // The room is 79 less the 2 bytes kept. Composition looks back only within the line handed over,
  // so the mark in front of it stays and the answer is l'e, not lé.
  EXPECT_EQ(drilva::ReadLine(answer.bytes + 2, 77), answer.bytes + 2);
  EXPECT_EQ(std::string(answer.bytes), "l'e");
  EXPECT_EQ(Row(0), "l'e");
}

TEST_F(KeyboardInputTest, BackspaceTabAndEnterOnAnEmptyLine) {
  drilva::PutChar('>');
  backend().PressBackspace();  // at the start: nothing, the prompt stays
  // A tab is neither stored nor shown: the line below is just ac.
  backend().PressTab();
  backend().Type("ab");
  backend().PressBackspace();
  backend().Type("c");
  backend().PressEnter();
  LineBuffer line;
  ASSERT_NE(drilva::ReadLine(line.bytes, 79), nullptr);
  EXPECT_EQ(std::string(line.bytes), "ac");
  EXPECT_EQ(Row(0), ">ac");
  EXPECT_EQ(GridRow(0), ">ac");

  backend().PressEnter();
  // The same buffer still holds ac, so the empty string shows that Enter alone writes a terminator
  // into the first byte.
  ASSERT_NE(drilva::ReadLine(line.bytes, 79), nullptr);
  EXPECT_EQ(std::string(line.bytes), "");
  EXPECT_EQ(terminal().m_row, 2);
  EXPECT_FALSE(Caret().visible);
}

TEST_F(KeyboardInputTest, RepaintAfterTypingAndErasingShowsWhatIsLeft) {
  backend().Type("abc");
  backend().PressBackspace();
  // The repaint happens in the middle of the line, between two keys. It draws from the grid, so
  // the erased c must be gone from there as well as from the surface.
  backend().ExposeActiveWindow();
  backend().Call([&] {
    EXPECT_EQ(Row(0), "ab");
    EXPECT_TRUE(Caret().visible);  // the repaint brings the caret back at the cursor
    EXPECT_EQ(Caret().x, 5 + 2 * 9);
    EXPECT_TRUE(terminal().m_caretShown);
  });
  backend().PressEnter();
  LineBuffer line;
  ASSERT_NE(drilva::ReadLine(line.bytes, 79), nullptr);
  EXPECT_EQ(std::string(line.bytes), "ab");
  // Drawing once more after the line has ended shows that the grid kept nothing of the c.
  terminal().Repaint();
  EXPECT_EQ(Row(0), "ab");
}

TEST_F(KeyboardInputTest, EscapeAbandonsWithoutTerminatorOrNewLine) {
  backend().Type("ab");
  backend().PressEscape();
  LineBuffer line;
  // Null tells the caller that the line was given up. The letters typed so far stay in the buffer
  // without a terminator, so it must not be read as a string.
  EXPECT_EQ(drilva::ReadLine(line.bytes, 79), nullptr);
  EXPECT_EQ(std::string(line.bytes, 3), "ab#");
  EXPECT_EQ(terminal().m_row, 0);
  EXPECT_EQ(terminal().m_col, 2);
  // Unlike Enter, Escape leaves the caret showing and the cursor behind the typed text.
  EXPECT_TRUE(Caret().visible);
}

TEST_F(KeyboardInputTest, TypingAtColumnFortyStoresWithoutShowing) {
  std::string full(40, 'x');
  drilva::TerminalWrite(full.c_str(), 0);
  backend().Type("ab");
  backend().Call([&] {
    EXPECT_EQ(Row(0), full);
    // The column stays at 40 while a and b are stored, so the length of the line cannot be worked
    // out from the cursor. ReadLine has to count its bytes separately.
    EXPECT_EQ(terminal().m_col, 40);
  });
  // Drops b; the cells before the line's start (here all 40) stay.
  backend().PressBackspace();
  backend().Call([&] { EXPECT_EQ(Row(0), full); });
  backend().PressEnter();
  LineBuffer line;
  ASSERT_NE(drilva::ReadLine(line.bytes, 79), nullptr);
  EXPECT_EQ(std::string(line.bytes), "a");
  EXPECT_EQ(GridRow(0), full);
}

// After a person's label (12 columns) the line runs to the right edge; what is
// typed beyond it is stored unseen, and erasing it never reaches the label.
TEST_F(KeyboardInputTest, ErasingNeverGoesLeftOfTheLinesStart) {
  struct Case {
    const char* name;
    std::string typed;
    std::string shown;  // row 0 afterwards
    std::string line;
  } cases[] = {
      {"30 letters, 30 backspaces, then ai", std::string(30, 'x') + std::string(30, '\b') + "ai",
       "je          ai", "ai"},
      {"more backspaces than letters", std::string(30, 'x') + std::string(35, '\b') + "ai",
       "je          ai", "ai"},
      {"an accent mark at the edge composes after erasing", std::string(30, 'x') + std::string(30, '\b') + "'e",
       "je          \xC3\xA9", "\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    drilva::TerminalWrite("je          ", 0);
    backend().Type(c.typed);
    backend().PressEnter();
    LineBuffer line;
    ASSERT_NE(drilva::ReadLine(line.bytes, 79), nullptr);
    // With 35 backspaces the last five find an empty line and do nothing, so the result is the
    // same as with 30.
    EXPECT_EQ(std::string(line.bytes), c.line);
    EXPECT_EQ(Row(0), c.shown);
  }
}

TEST_F(KeyboardInputTest, RoomLimitBeepsAndStoresNothingBeyond) {
  backend().Type("abcd");
  backend().PressEnter();
  LineBuffer line;
  // The room counts characters without the terminator. With room 3 the zero goes into byte 3, so
  // the buffer needs 4 bytes, and byte 4 keeps its #.
  ASSERT_NE(drilva::ReadLine(line.bytes, 3), nullptr);
  EXPECT_EQ(std::string(line.bytes), "abc");
  EXPECT_EQ(line.bytes[4], '#');
  EXPECT_EQ(backend().Beeps(), 1);
  EXPECT_EQ(Row(0), "abc");
}

TEST_F(KeyboardInputTest, FullLineStillComposesAndEditsAfterBackspace) {
  backend().Type("a'e");  // the room is used up by a and ', but é replaces the mark
  backend().Type("x");    // no room: beep
  backend().PressBackspace();
  backend().Type("y");
  backend().PressEnter();
  LineBuffer line;
  // With room 2, a and the mark fill the line, and the e is taken because it replaces the mark.
  // The x beeps, Backspace removes the whole é, and y fits in the byte set free.
  ASSERT_NE(drilva::ReadLine(line.bytes, 2), nullptr);
  EXPECT_EQ(std::string(line.bytes), "ay");
  EXPECT_EQ(line.bytes[3], '#');
  EXPECT_EQ(backend().Beeps(), 1);
  EXPECT_EQ(Row(0), "ay");
}

TEST_F(KeyboardInputTest, NoRoomAtAllStillEndsTheLine) {
  backend().Type("a");
  backend().PressEnter();
  LineBuffer line;
  // Even with room 0 one byte is written, the terminator, so the buffer must hold at least that.
  ASSERT_NE(drilva::ReadLine(line.bytes, 0), nullptr);
  EXPECT_EQ(line.bytes[0], '\0');
  EXPECT_EQ(line.bytes[1], '#');
  EXPECT_EQ(backend().Beeps(), 1);
}

TEST_F(KeyboardInputTest, ReadLineWithoutTerminalGivesAnEmptyLine) {
  delete g_terminal;
  LineBuffer line;
  backend().Type("a");
  // The result is the buffer and not null, so a caller sees the same as after a bare Enter.
  EXPECT_EQ(drilva::ReadLine(line.bytes, 79), line.bytes);
  EXPECT_EQ(line.bytes[0], '\0');
  EXPECT_EQ(backend().ScriptLeft(), 1u);
}

TEST_F(KeyboardInputTest, ReadLineTakesTypedTableBytes) {
  // é typed on a layout that has it arrives as its Windows-1252 byte.
  backend().TypeUtf8("é");
  backend().PressEnter();
  LineBuffer line;
  ASSERT_NE(drilva::ReadLine(line.bytes, 79), nullptr);
  // The é is two bytes in the UTF-8 source but is stored as one, and no mark is involved.
  EXPECT_EQ(std::string(line.bytes), "\xE9");
  EXPECT_EQ(Row(0), "é");
}

TEST_F(KeyboardInputTest, ZeroByteIsIgnoredRatherThanEndingTheLineEarly) {
  backend().Type("a");
  // The length is given explicitly because a std::string made from the literal "\0" would be
  // empty.
  backend().Key(platform::kKeyOther, std::string(1, '\0'));
  backend().Type("b");
  backend().PressEnter();
  LineBuffer line;
  ASSERT_NE(drilva::ReadLine(line.bytes, 79), nullptr);
  // A stored zero would cut this string short after the a.
  EXPECT_EQ(std::string(line.bytes), "ab");
  EXPECT_EQ(line.bytes[2], '\0');
  EXPECT_EQ(Row(0), "ab");
}

TEST_F(KeyboardInputTest, TenThousandKeysTypedAheadStayInsideTheLine) {
  // All keys are queued before the line is read; é is E9.
  constexpr int kFlood = 10000;
  std::string accentPairs;
  // Each pair is two keys, so half as many pairs give the same 10000 keys.
  for (int i = 0; i < kFlood / 2; ++i) accentPairs += "'e";
  struct Case {
    const char* what;
    std::string keys;
    int kept;  // bytes of the answer before the line
    std::string line;
    // One beep for each key that found no room. Of the accent pairs 2 * 79 keys go into the line,
    // which leaves 9842 beeps.
    int beeps;
  };
  const Case cases[] = {
      {"letters", std::string(kFlood, 'x'), 0, std::string(79, 'x'), kFlood - 79},
      {"letters after a kept part", std::string(kFlood, 'x'), 50, std::string(29, 'x'), kFlood - 29},
      // Each mark and vowel pair makes one é; once full, marks and vowels both beep.
      {"accent pairs", accentPairs, 0, std::string(79, '\xE9'), kFlood - 2 * 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshProgram();
    LineBuffer buffer;
    // The Enter is queued behind the flood, so the line can end only after each key before it has
    // been taken.
    backend().TypeAhead(c.keys + "\r");
    char* line = buffer.At(c.kept);
    // One byte is held back for the terminator. The buffer has 80 bytes, so the room is 79 for a
    // whole line and 29 behind 50 kept bytes.
    const int room = static_cast<int>(LineBuffer::kSize) - 1 - c.kept;
    ASSERT_EQ(drilva::ReadLine(line, room), line);
    EXPECT_EQ(std::string(line), c.line);
    EXPECT_TRUE(buffer.GuardIntact());
    EXPECT_EQ(backend().Beeps(), c.beeps);
    EXPECT_TRUE(backend().ScriptEmpty());
    // The Enter ended the line; the wait did not run out of script.
    EXPECT_FALSE(backend().ScriptExhausted());
  }
}
