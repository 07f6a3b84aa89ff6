// Console output: the line operations with their standard-output copy, the
// headline, single characters, erasing, and printing prompts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "drill/char_convert.h"
#include "platform/platform.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "terminal/console_output.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/test_support.h"

using drilva::g_terminal;
using platform::Charset;
using testsupport::Bytes;

namespace {

// Shift_JIS bytes (iconv CP932) of the texts used below.
const std::string kParenGo = Bytes({0x81, 0x69, 0x8D, 0x73, 0x82, 0xAD, 0x81, 0x6A});  // （行く）
const std::string kKatsuyo = Bytes({0x8A, 0x88, 0x97, 0x70});                          // 活用
const std::string kA = Bytes({0x82, 0xA0});                                            // あ
// Each letter is a pair with lead byte 0x84. Put in the verb cell of a table, these bytes are
// enough to make the table count as Cyrillic.
const std::string kPrivet =
    Bytes({0x84, 0x81, 0x84, 0x82, 0x84, 0x79, 0x84, 0x72, 0x84, 0x75, 0x84, 0x84});  // привет

// The tests compare several views of one output: Row gives the drawn text as UTF-8, GridRow the
// bytes the terminal keeps for the row, RowCells each drawn piece with its bytes and charset, and
// Stdout the lines copied to standard output.
class ConsoleOutputTest : public testsupport::TerminalTest {
 protected:
  // A table with a Latin header and one verb row whose first cell is verb.
  void LoadTableWithVerb(const std::string& verb) {
    // Both rows hold four comma-ended cells. The header stays Latin whatever the verb, so the verb
    // alone decides whether the table is Cyrillic. The escape \xE9 ends at the s, which is no hex
    // digit.
    LoadTable("pr\xE9sent,,je,tu,\r\n" + verb + ",x,a,b,\r\n");
  }
  const std::vector<std::string>& Stdout() { return backend().StdoutLines(); }
};

}  // namespace

// --- Line operations -------------------------------------------------------

TEST_F(ConsoleOutputTest, PrintLineShowsFortyBytesAndCopiesAll) {
  std::string text;
  // The letters start again after z, so bytes 40 to 44 are "opqrs". They must be missing from the
  // row but present in the copy.
  for (int i = 0; i < 45; ++i) text += static_cast<char>('a' + i % 26);
  drilva::PrintLine(text.c_str());
  EXPECT_EQ(Row(0), text.substr(0, 40));
  EXPECT_EQ(GridRow(0), text.substr(0, 40));
  for (const auto& cell : RowCells(0)) EXPECT_TRUE(cell.defaultFont);
  // The five bytes that do not fit are dropped, not wrapped: the cursor is one row down, not two.
  EXPECT_EQ(terminal().m_row, 1);
  EXPECT_EQ(terminal().m_col, 0);
  ASSERT_EQ(Stdout().size(), 1u);
  EXPECT_EQ(Stdout()[0], text);
}

TEST_F(ConsoleOutputTest, PrintLineCopyIsShiftJisReadAsUtf8) {
  drilva::PrintLine(("Score " + kKatsuyo).c_str());
  ASSERT_EQ(Stdout().size(), 1u);
  EXPECT_EQ(Stdout()[0], "Score 活用");
}

TEST_F(ConsoleOutputTest, LineFeedInsidePrintLineIsDrawnNotObeyed) {
  drilva::PrintLine("a\nb");
  // The line feed takes a grid cell like any other byte. The single row advance checked next comes
  // from the end of PrintLine itself; PutChar, by contrast, obeys the same byte.
  EXPECT_EQ(GridRow(0), "a\nb");
  EXPECT_EQ(terminal().m_row, 1);
}

TEST_F(ConsoleOutputTest, PrintWideLineOfOddLengthDrawsTheLastByteAlone) {
  drilva::PrintWideLine((kA + "x").c_str());
  auto cells = RowCells(0);
  // Three bytes give one pair and one single byte. The pair takes columns 0 and 1, which puts the
  // x in column 2.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].utf8, "あ");
  EXPECT_EQ(cells[0].charset, Charset::ShiftJis);
  EXPECT_FALSE(cells[0].defaultFont);
  EXPECT_EQ(cells[1].bytes, "x");
  EXPECT_EQ(cells[1].column, 2);
  EXPECT_TRUE(cells[1].defaultFont);
  EXPECT_EQ(terminal().m_row, 1);
  ASSERT_EQ(Stdout().size(), 1u);
  EXPECT_EQ(Stdout()[0], "あx");
}

TEST_F(ConsoleOutputTest, PrintWidePairsFromTheStartWhateverTheBytes) {
  // a あ b: the pairs are "a" + lead and trail + "b", so あ is split.
  drilva::PrintWide(("a" + kA + "b").c_str());
  auto cells = RowCells(0);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].bytes, "a\x82");
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(cells[1].bytes, "\xA0" "b");
  EXPECT_EQ(GridRow(0), "a" + kA + "b");
  // No line end and no copy.
  EXPECT_EQ(terminal().m_row, 0);
  EXPECT_EQ(terminal().m_col, 4);
  EXPECT_TRUE(Stdout().empty());
}

TEST_F(ConsoleOutputTest, PutCharCarriageReturnActsLikeLineFeed) {
  // A carriage return that only went back to column 0 would let b overwrite a in row 0; both codes
  // must start a new row instead.
  for (int end : {10, 13}) {
    SCOPED_TRACE(end);
    // The second pass needs an empty screen with the cursor at the top, since the checks name rows
    // 0 and 1.
    drilva::ClearTerminal();
    EXPECT_EQ(drilva::PutChar('a'), 'a');
    EXPECT_EQ(drilva::PutChar(end), end);
    drilva::PutChar('b');
    EXPECT_EQ(Row(0), "a");
    EXPECT_EQ(Row(1), "b");
    EXPECT_EQ(GridRow(0), "a");
    EXPECT_EQ(terminal().m_row, 1);
    EXPECT_EQ(RowCells(1)[0].charset, Charset::Ansi);
  }
}

TEST_F(ConsoleOutputTest, PutCharDrawsWindows1252InTheLatinFont) {
  // In Shift_JIS 0xE9 is a lead byte and 0xDF a half-width katakana, so the expected text holds
  // only if each byte is drawn alone as Windows-1252.
  drilva::PutChar(0xE9);
  drilva::PutChar(0xDF);
  EXPECT_EQ(Row(0), "éß");
}

TEST_F(ConsoleOutputTest, OutputCreatesAMissingTerminal) {
  delete g_terminal;
  // Nothing here assigns the pointer, so this holds only if destroying the terminal also clears
  // g_terminal. The output functions rely on that to notice that the terminal is gone.
  ASSERT_EQ(g_terminal, nullptr);
  drilva::PrintLine("hello");
  ASSERT_NE(g_terminal, nullptr);
  const auto* state = backend().State(TerminalId());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->title, "");
  EXPECT_EQ(state->outer.left, 20);
  EXPECT_EQ(state->outer.top, 40);
  EXPECT_EQ(Row(0), "hello");
}

TEST_F(ConsoleOutputTest, OperationsOnAMissingTerminalDoNothing) {
  delete g_terminal;
  drilva::ClearTerminal();
  drilva::EraseCellAt(5, 12);
  drilva::EraseLastCell();
  drilva::EraseLastTwoCells();
  drilva::EchoChar('a');
  EXPECT_EQ(g_terminal, nullptr);
  // The window list is checked as well as the pointer, so a window opened on the side would also
  // be noticed.
  EXPECT_TRUE(backend().Windows().empty());
}

TEST_F(ConsoleOutputTest, ClearTerminalEmptiesScreenAndGrid) {
  drilva::PrintLine("one");
  // Leaves the cursor in the middle of row 1, so that clearing has both a row and an x position to
  // reset; 5 is the x of column 0.
  drilva::PutChar('x');
  drilva::ClearTerminal();
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(GridRow(0), "");
  EXPECT_EQ(terminal().m_row, 0);
  EXPECT_EQ(terminal().m_x, 5);
}

// --- Headline ----------------------------------------------------------------

TEST_F(ConsoleOutputTest, HeadlineWithoutMarkerIsLatinAndCopiedWhole) {
  LoadTableWithVerb("aller");
  // These two lines show that the headline clears the screen first: it must land in row 0 and
  // leave row 1 empty.
  drilva::PrintLine("old text");
  drilva::PrintLine("more");
  drilva::PrintHeadline("\xE9t\xE9", false);  // été
  EXPECT_EQ(Row(0), "été");
  EXPECT_EQ(Row(1), "");
  for (const auto& cell : RowCells(0)) EXPECT_EQ(cell.charset, Charset::Ansi);
  EXPECT_EQ(terminal().m_row, 1);
  EXPECT_EQ(terminal().m_col, 0);
  // Clearing the screen does not take back copied lines, so the headline is the third entry.
  ASSERT_EQ(Stdout().size(), 3u);
  EXPECT_EQ(Stdout()[2], "été");
}

TEST_F(ConsoleOutputTest, HeadlineWithMarkerCopiesTheNoteAlone) {
  LoadTableWithVerb("aller");
  drilva::PrintHeadline(("aller  " + kParenGo).c_str(), false);
  auto cells = RowCells(0);
  // "aller" and two spaces are seven single bytes; the note's eight bytes are four pairs. The
  // switch from Latin to Shift_JIS comes at the opening full-width parenthesis.
  ASSERT_EQ(cells.size(), 7u + 4u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(cells[i].charset, Charset::Ansi);
  for (int i = 7; i < 11; ++i) {
    EXPECT_EQ(cells[i].charset, Charset::ShiftJis);
    EXPECT_EQ(cells[i].bytes.size(), 2u);
  }
  EXPECT_EQ(Row(0), "aller  （行く）");
  EXPECT_EQ(terminal().m_row, 1);
  ASSERT_EQ(Stdout().size(), 1u);
  // On a Latin table the copy starts at the parenthesis, so the verb before it is left out.
  EXPECT_EQ(Stdout()[0], "（行く）");
}

TEST_F(ConsoleOutputTest, HeadlineOnACyrillicTableIsAllPairs) {
  LoadTableWithVerb(kPrivet);
  ASSERT_TRUE(drilva::IsCyrillicTable());
  drilva::PrintHeadline((kPrivet + " x").c_str(), true);  // 14 bytes: " x" is one pair
  auto cells = RowCells(0);
  // The 14 bytes make seven pairs, the space and x sharing the last one. Without a marker the
  // whole headline is copied.
  ASSERT_EQ(cells.size(), 7u);
  for (const auto& cell : cells) EXPECT_EQ(cell.charset, Charset::ShiftJis);
  EXPECT_EQ(Row(0), "привет x");
  ASSERT_EQ(Stdout().size(), 1u);
  EXPECT_EQ(Stdout()[0], "привет x");
}

TEST_F(ConsoleOutputTest, HeadlineWithoutTerminalCreatesAnEmptyOne) {
  LoadTableWithVerb("aller");
  delete g_terminal;
  drilva::PrintHeadline("venir", false);
  ASSERT_NE(g_terminal, nullptr);
  EXPECT_EQ(Row(0), "venir");
  EXPECT_EQ(terminal().m_row, 1);
}

// --- Erasing -----------------------------------------------------------------

TEST_F(ConsoleOutputTest, EraseLastCellInColumnZeroChangesNothing) {
  drilva::PutChar('a');
  drilva::PutChar('\n');
  // Taken after the setup output. The text checks could miss a white fill over an empty spot; an
  // unchanged count shows that nothing was painted.
  int fills = backend().State(TerminalId())->surface.fills;
  drilva::EraseLastCell();
  EXPECT_EQ(Row(0), "a");
  EXPECT_EQ(GridRow(0), "a");
  EXPECT_EQ(terminal().m_row, 1);
  EXPECT_EQ(terminal().m_col, 0);
  EXPECT_EQ(terminal().m_x, 5);
  EXPECT_EQ(backend().State(TerminalId())->surface.fills, fills);
}

TEST_F(ConsoleOutputTest, EraseLastCellWhitensEmptiesAndMovesTheCaret) {
  for (char c : std::string("abc")) drilva::PutChar(c);
  drilva::EraseLastCell();
  EXPECT_EQ(Row(0), "ab");
  EXPECT_EQ(GridRow(0), "ab");
  EXPECT_EQ(terminal().m_col, 2);
  const auto& caret = backend().State(TerminalId())->caret;
  // Columns are 9 apart starting at x 5, so column 2 puts the caret at 23.
  EXPECT_EQ(caret.x, 5 + 2 * 9);
  EXPECT_EQ(caret.y, 12 + 2);
  // Repainting shows that the c is gone from what the terminal keeps, not merely painted over.
  terminal().Repaint();
  EXPECT_EQ(Row(0), "ab");
}

TEST_F(ConsoleOutputTest, EraseLastTwoCellsRemovesACyrillicLetter) {
  drilva::PutChar('x');
  drilva::PrintWide(Bytes({0x84, 0x84}).c_str());  // т
  ASSERT_EQ(Row(0), "xт");
  drilva::EraseLastTwoCells();
  EXPECT_EQ(Row(0), "x");
  // The letter filled columns 1 and 2. Both bytes must go, or half a pair would stay in the grid.
  EXPECT_EQ(terminal().m_screen[0][1], 0);
  EXPECT_EQ(terminal().m_screen[0][2], 0);
  EXPECT_EQ(terminal().m_col, 1);
  EXPECT_EQ(terminal().m_x, 5 + 9);
}

TEST_F(ConsoleOutputTest, EchoCharDrawsAndShowsTheCaretAfterIt) {
  drilva::EchoChar(0xE7);  // ç
  EXPECT_EQ(Row(0), "ç");
  EXPECT_TRUE(terminal().m_caretShown);
  const auto& caret = backend().State(TerminalId())->caret;
  EXPECT_TRUE(caret.visible);
  EXPECT_EQ(caret.x, 5 + 9);
}

// --- Prompts -----------------------------------------------------------------

TEST_F(ConsoleOutputTest, PromptBeginningWithMarkerIsAllPairs) {
  LoadTableWithVerb("aller");
  drilva::PrintPrompt((kParenGo + "ab").c_str());
  auto cells = RowCells(0);
  // Eight bytes of note and two letters make five pairs: after the marker even plain "ab" is drawn
  // as one Shift_JIS pair.
  ASSERT_EQ(cells.size(), 5u);
  for (const auto& cell : cells) {
    EXPECT_EQ(cell.charset, Charset::ShiftJis);
    EXPECT_EQ(cell.bytes.size(), 2u);
  }
  EXPECT_EQ(terminal().m_row, 0);  // no line end
}

TEST_F(ConsoleOutputTest, PromptOfLatinTextThenMarker) {
  LoadTableWithVerb("aller");
  drilva::PrintPrompt(("il va " + kParenGo).c_str());
  auto cells = RowCells(0);
  ASSERT_EQ(cells.size(), 6u + 4u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cells[i].charset, Charset::Ansi);
  for (int i = 6; i < 10; ++i) EXPECT_EQ(cells[i].charset, Charset::ShiftJis);
  EXPECT_EQ(Row(0), "il va （行く）");
  // Six single bytes and four pairs advance the cursor by 6 + 8 = 14 columns.
  EXPECT_EQ(terminal().m_col, 14);
  EXPECT_TRUE(Stdout().empty());
}

TEST_F(ConsoleOutputTest, PromptOnACyrillicTableIsAllPairsWhateverItsLength) {
  LoadTableWithVerb(kPrivet);
  std::string text = "je";
  for (int i = 0; i < 45; ++i) text += Bytes({0x84, 0x70});  // 92 bytes in all
  drilva::PrintPrompt(text.c_str());
  auto cells = RowCells(0);
  // Guards the access to the first cell. The number of cells is left open, because pairs beyond
  // the visible width may not be recorded as drawn.
  ASSERT_FALSE(cells.empty());
  EXPECT_EQ(cells[0].bytes, "je");
  EXPECT_EQ(cells[0].charset, Charset::ShiftJis);
  EXPECT_EQ(terminal().m_col, 92);  // every pair advanced the cursor, seen or not
}
