// The terminal window: creation and geometry, the grid, scrolling, repaint, markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "terminal/console_output.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/test_support.h"

using drilva::g_terminal;
using platform::Charset;
using testsupport::Bytes;

namespace {

// The tests compare two records of the same output: the terminal's own grid and cursor, and the
// surface the headless backend keeps. Row and RowCells read what was drawn, GridRow what was
// stored. The two can differ, and a repaint draws from the grid.
class TerminalWndTest : public testsupport::TerminalTest {
 protected:
  // Looked up by the current window on each call, so it follows a MakeTerminal in the middle of a
  // test. It needs a window that the backend knows.
  const platform::headless::WindowState& State() { return *backend().State(TerminalId()); }
};

}  // namespace

// --- Creation and geometry --------------------------------------------------

TEST_F(TerminalWndTest, DefaultRectangleGrowsToFortyByFourteenCells) {
  // Frame 2 x 24 (the backend's default): the client area needs 365 x 264.
  EXPECT_EQ(terminal().m_cellWidth, 9);
  EXPECT_EQ(terminal().m_cellHeight, 18);
  platform::Rect outer = State().outer;
  EXPECT_EQ(outer.left, 20);
  EXPECT_EQ(outer.top, 40);
  // The client width is 40 cells of 9 plus the left margin of 5, which is 365. The height is 14
  // cells of 18 plus the top margin of 12, which is 264.
  EXPECT_EQ(outer.Width(), 2 + 365);
  EXPECT_EQ(outer.Height(), 300);  // 24 + 264 fits in 300: the height stays
  EXPECT_EQ(terminal().m_winWidth, 367);
  EXPECT_EQ(terminal().m_winHeight, 300);
  EXPECT_TRUE(State().visible);
  EXPECT_EQ(State().title, "");
  EXPECT_EQ(terminal().m_row, 0);
  EXPECT_EQ(terminal().m_col, 0);
  // The margins are the pixel position of row 0, column 0. Later positions are 5 + column * 9 and
  // 12 + row * 18.
  EXPECT_EQ(terminal().m_x, 5);
  EXPECT_EQ(terminal().m_y, 12);
}

TEST_F(TerminalWndTest, TallFrameGrowsTheHeightAndTitleIsKept) {
  // The frame is set before the window is made, because the size is worked out during creation.
  // Here 40 + 264 = 304 exceeds the default height of 300, so the window grows.
  backend().SetFrame(8, 40);
  MakeTerminal("活用 テスト");
  EXPECT_EQ(State().outer.Width(), 8 + 365);
  EXPECT_EQ(State().outer.Height(), 40 + 264);
  EXPECT_EQ(State().title, "活用 テスト");
}

TEST_F(TerminalWndTest, LargerCallerRectangleKeepsItsSize) {
  // The numbers are left, top, right and bottom, so the size is 600 by 500. That already holds the
  // 40 by 14 cells.
  MakeTerminal(nullptr, 10, 10, 610, 510);
  EXPECT_EQ(State().outer.left, 10);
  EXPECT_EQ(State().outer.Width(), 600);
  EXPECT_EQ(State().outer.Height(), 500);
  EXPECT_EQ(terminal().m_winWidth, 600);
  EXPECT_EQ(terminal().m_winHeight, 500);
}

TEST_F(TerminalWndTest, CellSizeIsTheLargestOfTheFontsAndTheMinimum) {
  struct Case {
    const char* name;
    platform::TextMetrics defaultFont, latinFont;
    // Width and height are chosen separately, each with a floor of 9 and 18. In the mixed case the
    // width 12 comes from the default font and the height 19 from the Latin one.
    int width, height;
  } cases[] = {
      {"small fonts", {6, 12}, {7, 14}, 9, 18},
      {"default font larger", {10, 20}, {8, 16}, 10, 20},
      {"latin font larger", {8, 16}, {11, 22}, 11, 22},
      {"mixed", {12, 15}, {8, 19}, 12, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend().SetMetrics(c.defaultFont, c.latinFont);
    MakeTerminal();
    EXPECT_EQ(terminal().m_cellWidth, c.width);
    EXPECT_EQ(terminal().m_cellHeight, c.height);
    EXPECT_EQ(State().outer.Width(), 2 + 40 * c.width + 5);
    // The height changes only when the cells need more than 300: 14 rows of 18 need 288 and leave
    // it alone, 14 rows of 19 need 302.
    EXPECT_EQ(State().outer.Height(), std::max(300, 24 + 14 * c.height + 12));
  }
}

TEST_F(TerminalWndTest, CaretSizeFollowsTheBorderRule) {
  struct Case {
    // A vertical border of 1 gives a caret 4 pixels shorter than the cell, which is 14 here. With
    // the thicker borders the caret takes the size of the borders, 1 by 2 or 2 by 3.
    int borderX, borderY, width, height;
  } cases[] = {{1, 1, 1, 18 - 4}, {1, 2, 1, 2}, {2, 3, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.borderY);
    backend().SetBorders(c.borderX, c.borderY);
    MakeTerminal();
    EXPECT_TRUE(State().caret.created);
    EXPECT_EQ(State().caret.width, c.width);
    EXPECT_EQ(State().caret.height, c.height);
    EXPECT_TRUE(State().caret.visible);  // shown by creation ...
    EXPECT_FALSE(terminal().m_caretShown);  // ... but not through ShowTerminalCaret
  }
}

TEST_F(TerminalWndTest, PlaceCaretSitsTwoPixelsBelowTheCellTop) {
  drilva::PutChar('a');
  drilva::PutChar('\n');
  drilva::PutChar('b');
  terminal().PlaceCaret();
  // The line feed went to row 1, column 0 and b moved on to column 1, so the caret is at x 14, y
  // 32.
  EXPECT_EQ(State().caret.x, 5 + 9);
  EXPECT_EQ(State().caret.y, 12 + 18 + 2);
}

TEST_F(TerminalWndTest, CreationFailureShowsTheMessageAndPostsQuit) {
  backend().FailWindowCreation(true);
  MakeTerminal("t");
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  const auto& box = backend().MessageBoxes()[0];
  EXPECT_EQ(box.text, "ウインドウが作成できません");
  EXPECT_EQ(box.caption, "drilva");
  // There is no window that could own the box.
  EXPECT_EQ(box.owner, platform::kNoWindow);
  EXPECT_FALSE(terminal().IsAlive());
  platform::Message m;
  // The quit request waits in the queue, so the next wait for a key finds it and ends.
  ASSERT_TRUE(platform::PeekMessage(m));
  EXPECT_EQ(m.type, platform::MessageType::Quit);
  EXPECT_EQ(m.code, 0u);
  // Output to a terminal without a window is lost, not a crash.
  terminal().Repaint();
  drilva::PutChar('x');
}

TEST_F(TerminalWndTest, DestroyingTheObjectDestroysItsWindow) {
  // The id is taken beforehand because the terminal cannot be asked for it after the delete.
  platform::WindowId id = TerminalId();
  ASSERT_TRUE(backend().WindowExists(id));
  delete g_terminal;
  // The terminal's destruction also clears the global pointer, which the input functions rely on
  // to see that no terminal is left.
  EXPECT_EQ(g_terminal, nullptr);
  EXPECT_FALSE(backend().WindowExists(id));
}

TEST_F(TerminalWndTest, CloseRequestDestroysTheWindowButKeepsTheObject) {
  platform::Message close;
  close.window = TerminalId();
  close.type = platform::MessageType::Close;
  // Dispatched directly, without a wait, so this tests the window's own handling of the message.
  platform::DispatchMessage(close);
  EXPECT_FALSE(terminal().IsAlive());
  // The owner still has to delete the object. Until then IsAlive tells that its window is gone.
  EXPECT_NE(g_terminal, nullptr);
}

TEST_F(TerminalWndTest, CharacterMessageLeavesTheByte) {
  platform::Message ch;
  ch.window = TerminalId();
  ch.type = platform::MessageType::Char;
  ch.code = 0x1E9;  // only the low 8 bits are kept
  platform::DispatchMessage(ch);
  EXPECT_EQ(drilva::g_lastChar, 0xE9);
  // The flag says that a byte has been left in g_lastChar and has not been fetched yet.
  EXPECT_TRUE(drilva::g_charReady);
}

// --- Drawing into the grid ---------------------------------------------------

TEST_F(TerminalWndTest, FortyFirstByteIsNeitherShownNorStored) {
  // The alphabet repeats, so the 41st byte is an O. Had it wrapped or overwritten a cell, the row
  // would differ from the 40 letters expected.
  for (int i = 0; i < 41; ++i) terminal().PutLatinChar(static_cast<std::uint8_t>('A' + i % 26));
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += static_cast<char>('A' + i % 26);
  EXPECT_EQ(Row(0), expected);
  EXPECT_EQ(GridRow(0), expected);
  // The column stops one past the last cell, and x stands at the right edge of the text, 365.
  EXPECT_EQ(terminal().m_col, 40);
  EXPECT_EQ(terminal().m_x, 5 + 40 * 9);
  auto cells = RowCells(0);
  ASSERT_EQ(cells.size(), 40u);
  EXPECT_EQ(cells.back().column, 39);
  EXPECT_EQ(cells.back().charset, Charset::Ansi);
  EXPECT_FALSE(cells.back().defaultFont);
}

TEST_F(TerminalWndTest, PairStartingInColumnThirtyNineKeepsOnlyItsLead) {
  for (int i = 0; i < 39; ++i) terminal().PutLatinChar('x');
  terminal().PutJapanesePair(0x82, 0xA0);  // あ
  // The cursor moves by both bytes although only one was stored: 39 + 2 = 41, beyond the 40
  // columns of the grid. Code that uses the column as an index has to check it first.
  EXPECT_EQ(terminal().m_col, 41);
  EXPECT_EQ(terminal().m_x, 5 + 41 * 9);
  EXPECT_EQ(terminal().m_screen[0][39], 0x82);
  // This cell follows column 39 directly in memory, so an unchecked write of the trail byte would
  // show up here.
  EXPECT_EQ(terminal().m_screen[1][0], 0);  // the trail byte went nowhere
  auto cells = RowCells(0);
  ASSERT_EQ(cells.size(), 40u);
  EXPECT_EQ(cells.back().column, 39);
  // The surface holds the whole character while the grid has only its lead byte.
  EXPECT_EQ(cells.back().utf8, "あ");
  // A pair at column 41 and beyond is drawn out of sight and stored nowhere.
  terminal().PutJapanesePair(0x82, 0xA2);
  EXPECT_EQ(terminal().m_col, 43);
  EXPECT_EQ(GridRow(0).size(), 40u);
}

TEST_F(TerminalWndTest, NewLineOnRowThirteenScrollsBelowRowZero) {
  // Thirteen lines fill rows 0 to 12 and leave the cursor in row 13, still without a scroll.
  for (int r = 0; r < 13; ++r) drilva::PrintLine(("row " + std::to_string(r)).c_str());
  drilva::TerminalWrite("row 13", 0);
  ASSERT_EQ(terminal().m_row, 13);
  terminal().NewLine();
  // Row 0 stays in place when the others scroll. The text of row 1 is the one lost, and "row 2"
  // takes its place.
  EXPECT_EQ(Row(0), "row 0");
  for (int r = 1; r <= 12; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Row(r), "row " + std::to_string(r + 1));
    EXPECT_EQ(GridRow(r), "row " + std::to_string(r + 1));
  }
  EXPECT_EQ(Row(13), "");
  EXPECT_EQ(GridRow(13), "");
  // The grid has a row 14 beyond the visible rows. It must stay empty, or its text would move up
  // with the next scroll.
  EXPECT_EQ(GridRow(14), "");
  EXPECT_EQ(terminal().m_row, 13);
  EXPECT_EQ(terminal().m_col, 0);
  EXPECT_EQ(terminal().m_x, 5);
  EXPECT_EQ(terminal().m_y, 12 + 13 * 18);
  // Nothing is left below the last row.
  EXPECT_TRUE(backend().ItemsAt(TerminalId(), 12 + 14 * 18).empty());
}

// A scroll moves the pixels of the rows that show their grid row as a repaint
// draws it, and draws the others afresh: the surface afterwards is the one a
// full repaint gives, item for item, however the rows were first drawn.
TEST_F(TerminalWndTest, ScrollShowsWhatAFullRepaintShows) {
  using Item = std::tuple<int, int, int, int, std::string, Charset, bool>;
  // The list is sorted because a scroll and a repaint draw in different orders. Only place, size,
  // bytes and font have to agree.
  const auto items = [&] {
    std::vector<Item> all;
    for (const auto& t : State().surface.items)
      all.emplace_back(t.y, t.x, t.width, t.height, t.bytes, t.charset, t.defaultFont);
    std::sort(all.begin(), all.end());
    return all;
  };
  const auto lines = [](int from, int to) {
    for (int r = from; r < to; ++r) drilva::PrintLine(("line " + std::to_string(r)).c_str());
  };
  const std::string note = Bytes({0x89, 0xDF, 0x8B, 0x8E});  // 過去
  struct ScrollCase {
    const char* name;
    std::function<void()> output;  // ends past row 13, having scrolled
    // Checking the picture alone would not show whether the quick way was used, since repainting
    // all rows gives the same result.
    bool moved;                     // the scroll moved pixels rather than repainting all
  } cases[] = {
      {"lines in the default font", [&] { lines(0, 16); }, true},
      {"repainted rows move as they are",
       [&] {
         lines(0, 13);
         // This line fills row 13 and its line end makes the first scroll. The repaint that
         // follows draws the row in its mixed fonts, and the three lines after it scroll the row
         // up.
         drilva::PrintLine(("abc" + note + " def").c_str());
         terminal().Repaint();
         lines(14, 17);
       },
       true},
      {"a Cyrillic letter echoed at column 12 becomes a pair",
       [&] {
         lines(0, 13);
         drilva::TerminalWrite("je          ", 0);
         // The two bytes arrive one at a time, and only the second one completes the letter.
         drilva::EchoChar(0x84);
         drilva::EchoChar(0x70);
         terminal().NewLine();
       },
       true},
      {"a pair past the last column of a repainted row",
       [&] {
         lines(0, 5);
         // The first pair starts in column 39 and keeps only its lead byte in the grid; the second
         // lies wholly outside. From row 5 the ninth line end is the one that scrolls.
         for (int i = 0; i < 39; ++i) drilva::PutChar('x');
         drilva::PrintWide(Bytes({0x82, 0xA0, 0x82, 0xA2}).c_str());
         terminal().Repaint();
         lines(6, 15);
       },
       true},
      {"a verb line with its note in row 0",
       [&] {
         // Row 0 does not scroll, so the headline has to stay as it is while the rows below it
         // move.
         drilva::PrintHeadline(("avoir" + note).c_str(), false);
         lines(1, 15);
       },
       true},
      {"a typed line partly erased",
       [&] {
         lines(0, 13);
         for (char c : std::string("abcd")) drilva::EchoChar(c);
         // The cells of c and d go, so only ab may move up with the row.
         drilva::EraseLastTwoCells();
         terminal().NewLine();
       },
       true},
      {"text drawn below the rows",
       [&] {
         lines(0, 13);
         // Moving y alone puts the s below the last row while the cursor still counts as row 13.
         // That row then no longer shows what its grid row says, so its pixels cannot be moved and
         // the scroll has to repaint everything. The second assignment puts y back before the line
         // ends.
         terminal().m_y = static_cast<std::int16_t>(12 + 14 * 18);
         drilva::PutChar('s');
         terminal().m_y = static_cast<std::int16_t>(12 + 13 * 18);
         terminal().NewLine();
       },
       false},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window starts with an empty surface and no scrolls counted.
    MakeTerminal();
    c.output();
    ASSERT_EQ(terminal().m_row, 13);
    EXPECT_EQ(State().surface.scrolls > 0, c.moved);
    // Copied before the repaint, which replaces the items on the surface.
    const std::vector<Item> scrolled = items();
    terminal().Repaint();
    EXPECT_EQ(scrolled, items());
  }
}

// Once the rows show what a repaint draws, a scroll draws only the row that was written.
TEST_F(TerminalWndTest, ScrollDrawsOnlyTheRowsWrittenSinceTheLastRepaint) {
  for (int r = 0; r < 13; ++r) drilva::PrintLine(("row " + std::to_string(r)).c_str());
  // The rows were first drawn by PrintLine, in another font than a repaint uses. After this they
  // match, and only the row written next differs.
  terminal().Repaint();
  drilva::TerminalWrite("typed", 0);
  const int before = State().surface.textOuts;
  terminal().NewLine();
  // The count rises by one for each single-byte character, so 5 covers the word alone. The other
  // rows moved as pixels without any text being drawn.
  EXPECT_EQ(State().surface.textOuts - before, 5);  // "typed", redrawn in row 12
  EXPECT_EQ(Row(12), "typed");
  EXPECT_EQ(Row(11), "row 12");
  EXPECT_EQ(Row(13), "");
}

// --- Repaint ---------------------------------------------------------------

TEST_F(TerminalWndTest, RepaintDrawsPlainRowsInTheLatinFont) {
  drilva::PrintLine("parl\xE9");  // drawn in the default font
  drilva::PrintLine("abc");
  terminal().Repaint();
  EXPECT_EQ(Row(0), "parlé");
  EXPECT_EQ(Row(1), "abc");
  // A row without Japanese or Cyrillic text is drawn byte by byte in the Latin font, so the cells
  // change font although the text stays the same.
  for (const auto& cell : RowCells(0)) {
    EXPECT_EQ(cell.charset, Charset::Ansi);
    EXPECT_FALSE(cell.defaultFont);
  }
}

TEST_F(TerminalWndTest, RepaintDrawsCyrillicRowInPairsWithItsLatinLabel) {
  for (char c : std::string("je          ")) drilva::PutChar(c);  // a 12-column label
  drilva::PrintWide(Bytes({0x84, 0x70, 0x84, 0x71}).c_str());  // аб
  terminal().Repaint();
  auto cells = RowCells(0);
  // The 12 bytes of the label make 6 pairs and the letters 2 more. The label has an even length,
  // so the pairs, counted from cell 0, meet the letters at their first byte.
  ASSERT_EQ(cells.size(), 8u);
  for (const auto& cell : cells) {
    EXPECT_EQ(cell.bytes.size(), 2u);
    EXPECT_TRUE(cell.defaultFont);
  }
  EXPECT_EQ(cells[0].bytes, "je");
  // Cell 6 is the seventh pair, at column 12, just behind the label.
  EXPECT_EQ(cells[6].utf8, "а");
  EXPECT_EQ(cells[7].utf8, "б");
  EXPECT_EQ(Row(0), "je          аб");
}

TEST_F(TerminalWndTest, RepaintDrawsCyrillicRowFromCellZero) {
  drilva::PrintWide(Bytes({0x84, 0x80, 0x84, 0x71}).c_str());  // об
  drilva::PutChar('?');
  terminal().Repaint();
  auto cells = RowCells(0);
  // Five bytes give two pairs and one byte left over, which has to be drawn singly.
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].utf8, "о");
  EXPECT_EQ(cells[2].bytes, "?");  // the odd last byte alone, default font
  EXPECT_TRUE(cells[2].defaultFont);
}

TEST_F(TerminalWndTest, RepaintSplitsJapaneseTextAtTheSpace) {
  // abc 過去 def: 過 (89 DF) is a marker, 去 is 8B 8E.
  drilva::TerminalWrite(("abc" + Bytes({0x89, 0xDF, 0x8B, 0x8E}) + " def").c_str(), 0);
  terminal().Repaint();
  auto cells = RowCells(0);
  // Three Latin letters, two pairs, then the space and def. Pairs begin at the marker and end at
  // the space, where single bytes in the Latin font start again.
  ASSERT_EQ(cells.size(), 3u + 2u + 4u);
  for (int i : {0, 1, 2, 5, 6, 7, 8}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].bytes.size(), 1u);
    EXPECT_EQ(cells[i].charset, Charset::Ansi);
    EXPECT_FALSE(cells[i].defaultFont);
  }
  EXPECT_EQ(cells[3].utf8, "過");
  EXPECT_EQ(cells[4].utf8, "去");
  EXPECT_TRUE(cells[3].defaultFont);
  EXPECT_TRUE(cells[4].defaultFont);
  EXPECT_EQ(cells[5].bytes, " ");
  EXPECT_EQ(Row(0), "abc過去 def");
}

TEST_F(TerminalWndTest, RepaintDrawsEverythingAfterAMarkerWithoutSpaceInPairs) {
  // ab（xy）: from the marker on, ASCII too is drawn two bytes at a time.
  drilva::TerminalWrite(("ab" + Bytes({0x81, 0x69}) + "xy" + Bytes({0x81, 0x6A})).c_str(), 0);
  terminal().Repaint();
  auto cells = RowCells(0);
  // The cells are a, b, the opening bracket, xy and the closing bracket. No space follows the
  // marker, so nothing switches back to single bytes.
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0].charset, Charset::Ansi);
  EXPECT_EQ(cells[1].charset, Charset::Ansi);
  EXPECT_EQ(cells[2].utf8, "（");
  EXPECT_EQ(cells[3].bytes, "xy");
  EXPECT_EQ(cells[4].utf8, "）");
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(cells[i].defaultFont);
}

TEST_F(TerminalWndTest, RepaintKeepsGridCursorAndCaret) {
  drilva::PrintLine("one");
  drilva::PutChar('t');
  drilva::PutChar('w');
  terminal().PlaceCaret();
  terminal().ShowTerminalCaret();
  // A copy of the whole grid, so the comparison below would catch any cell that the repaint
  // changed.
  auto grid = terminal().m_screen;
  terminal().Repaint();
  EXPECT_EQ(terminal().m_screen, grid);
  EXPECT_EQ(terminal().m_row, 1);
  EXPECT_EQ(terminal().m_col, 2);
  // A repaint passes over all rows, yet the cursor must come back to row 1, column 2, at x 23 and
  // y 30. Otherwise the next character would land in the wrong place.
  EXPECT_EQ(terminal().m_x, 5 + 2 * 9);
  EXPECT_EQ(terminal().m_y, 12 + 18);
  EXPECT_TRUE(terminal().m_caretShown);
  EXPECT_TRUE(State().caret.visible);
  EXPECT_EQ(State().caret.x, 5 + 2 * 9);
  EXPECT_EQ(Row(1), "tw");

  // The repaint restores the caret as it was and does not simply switch it on, so a hidden one
  // stays hidden.
  terminal().HideTerminalCaret();
  terminal().Repaint();
  EXPECT_FALSE(terminal().m_caretShown);
  EXPECT_FALSE(State().caret.visible);
}

TEST_F(TerminalWndTest, PaintMessageRepaintsFromTheGrid) {
  drilva::PrintLine("abc");  // default font
  platform::Message paint;
  paint.window = TerminalId();
  paint.type = platform::MessageType::Paint;
  platform::DispatchMessage(paint);
  auto cells = RowCells(0);
  ASSERT_EQ(cells.size(), 3u);
  // PrintLine had drawn these cells in the default font, so the change of font proves that they
  // were drawn again.
  EXPECT_FALSE(cells[0].defaultFont);  // redrawn by the plain-row rule
}

// --- Markers -----------------------------------------------------------------

TEST(JapaneseMarker, TheTwentyThreeCodes) {
  // The markers as Shift_JIS bytes (iconv CP932): space （ 〔 ［ の 過 現 主 女 生 前
  // 造 対 単 男 中 能 被 副 複 未 命 与.
  const int codes[][2] = {
      {0x81, 0x40}, {0x81, 0x69}, {0x81, 0x6B}, {0x81, 0x6D}, {0x82, 0xCC}, {0x89, 0xDF},
      {0x8C, 0xBB}, {0x8E, 0xE5}, {0x8F, 0x97}, {0x90, 0xB6}, {0x91, 0x4F}, {0x91, 0xA2},
      {0x91, 0xCE}, {0x92, 0x50}, {0x92, 0x6A}, {0x92, 0x86}, {0x94, 0x5C}, {0x94, 0xED},
      {0x95, 0x9B}, {0x95, 0xA1}, {0x96, 0xA2}, {0x96, 0xBD}, {0x97, 0x5E},
  };
  for (const auto& c : codes) {
    std::string text = Bytes({c[0], c[1]});
    SCOPED_TRACE(c[0] * 256 + c[1]);
    EXPECT_TRUE(drilva::IsJapaneseMarker(text.c_str()));
  }
  // No other two-byte code of these lead bytes is a marker.
  int count = 0;
  // The loops try 31 lead bytes with 189 trail bytes each, 5859 codes, including trails that form
  // no valid character.
  for (int lead = 0x81; lead <= 0x9F; ++lead)
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (drilva::IsJapaneseMarker(Bytes({lead, trail}).c_str())) ++count;
  // The 23 listed codes were each accepted above, so a total of 23 leaves no room for another.
  EXPECT_EQ(count, 23);
}

TEST(JapaneseMarker, ShortTextsAndNonMarkers) {
  EXPECT_FALSE(drilva::IsJapaneseMarker(""));
  // A lead byte at the end of the text has only the terminator behind it and must not count as a
  // marker.
  EXPECT_FALSE(drilva::IsJapaneseMarker("\x81"));
  EXPECT_FALSE(drilva::IsJapaneseMarker("\x82\xA0"));  // あ
  EXPECT_FALSE(drilva::IsJapaneseMarker("ab"));
  // Only the first two bytes decide, so the function can be asked at any place within a longer
  // text.
  EXPECT_TRUE(drilva::IsJapaneseMarker("\x82\xCCxyz"));  // の, then more text
}

TEST(JapaneseMarker, FindExaminesEveryBytePosition) {
  struct Case {
    std::string text;
    // Counted in bytes from the start, or -1 when the text has no marker.
    int position;
  } cases[] = {
      {"", -1},
      {"aller", -1},
      {"aller " + Bytes({0x81, 0x69}), 6},
      {Bytes({0x89, 0xDF, 0x8B, 0x8E}), 0},
      // メ (83 81) followed by 40: the marker 81 40 begins on メ's trail byte.
      {Bytes({0x83, 0x81, 0x40}), 1},
      {"x" + Bytes({0x81}), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // In 83 81 40 the bytes at 0 are no marker but those at 1 are. The search moves on by one byte
    // and not by one character, so it can report a place in the middle of a character.
    EXPECT_EQ(drilva::FindJapaneseMarker(c.text.c_str()), c.position);
  }
}
