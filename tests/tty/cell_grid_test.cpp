// The cells of a plain window: where the program's pixel positions land, and
// what a row shows in the terminal. Expected characters come from the published
// code-page tables: Windows-1252 E9 é; code page 932 89 DF 過, 84 70 а, B1 ｱ.
#include <gtest/gtest.h>

#include <string>

#include "platform/tty/cell_grid.h"

namespace {

using platform::Charset;
using platform::tty::CellGrid;
using platform::tty::CellKind;
using platform::tty::CellSpan;
using platform::tty::CoveredCells;
using platform::tty::kCellPixelsX;
using platform::tty::kCellPixelsY;

// The terminal window's geometry with cells of this backend's size: margins of
// 5 and 12 pixels, the caret 2 pixels below the top of its cell.
int PenX(int column) { return 5 + column * kCellPixelsX; }
int PenY(int row) { return 12 + row * kCellPixelsY; }

TEST(CellMapping, PenCaretAndFillsLandInTheirCell) {
  for (int column : {0, 1, 20, 39}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(platform::tty::CellColumnAt(PenX(column)), column);
    // One cell erased at the pen: exactly that cell, not the one after it.
    CellSpan span = CoveredCells(PenX(column), PenX(column) + kCellPixelsX, kCellPixelsX);
    EXPECT_EQ(span.first, column);
    EXPECT_EQ(span.end, column + 1);
  }
  for (int row : {0, 1, 13}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(platform::tty::CellRowAt(PenY(row)), row);
    EXPECT_EQ(platform::tty::CellRowAt(PenY(row) + 2), row);  // the caret
    CellSpan span = CoveredCells(PenY(row), PenY(row) + kCellPixelsY, kCellPixelsY);
    EXPECT_EQ(span.first, row);
    EXPECT_EQ(span.end, row + 1);
  }
  // The whole client area of 40 x 14 cells and the margins.
  CellSpan all = CoveredCells(0, PenX(40), kCellPixelsX);
  EXPECT_EQ(all.first, 0);
  EXPECT_EQ(all.end, 40);
  CellSpan none = CoveredCells(30, 30, kCellPixelsX);
  EXPECT_EQ(none.end - none.first, 0);
}

struct DrawCase {
  const char* name;
  std::string bytes;
  Charset charset;
  int column;
  std::string row;  // the first five columns as the terminal shows them
  CellKind first;   // the kind of the cell drawn into
};

TEST(CellGrid, DrawingShowsOneColumnPerCell) {
  const DrawCase cases[] = {
      {"ASCII", "A", Charset::Ansi, 0, "A    ", CellKind::Narrow},
      {"Windows-1252 e acute", "\xE9", Charset::Ansi, 1, " \xC3\xA9   ", CellKind::Narrow},
      {"kanji takes two columns", "\x89\xDF", Charset::Default, 0, "\xE9\x81\x8E   ",
       CellKind::WideLead},
      {"Cyrillic letter and a blank", "\x84\x70", Charset::ShiftJis, 0, "\xD0\xB0    ",
       CellKind::Narrow},
      {"half-width katakana", "\xB1", Charset::Default, 2, "  \xEF\xBD\xB1  ", CellKind::Narrow},
      {"control byte shows a replacement", "\x01", Charset::Ansi, 0, "\xEF\xBF\xBD    ",
       CellKind::Narrow},
      {"two ASCII bytes drawn as a pair", "a ", Charset::Default, 3, "   a ", CellKind::Narrow},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    CellGrid grid(2, 5);
    grid.Draw(0, c.column, c.bytes, c.charset);
    EXPECT_EQ(grid.RowText(0), c.row);
    EXPECT_EQ(grid.At(0, c.column).kind, c.first);
    EXPECT_EQ(grid.RowText(1), "     ");
  }
}

TEST(CellGrid, CuttingATwoColumnCharacterBlanksItsOtherHalf) {
  CellGrid grid(1, 6);
  grid.Draw(0, 0, "\x89\xDF", Charset::Default);  // 過 in columns 0 and 1
  grid.Draw(0, 1, "x", Charset::Ansi);            // over its right half
  EXPECT_EQ(grid.RowText(0), " x    ");
  grid.Draw(0, 2, "\x89\xDF", Charset::Default);  // 過 in columns 2 and 3
  grid.Clear({0, 1}, {3, 4});                     // its right half erased
  EXPECT_EQ(grid.RowText(0), " x    ");
  // No room for a right half at the last column: the cell stays blank.
  grid.Draw(0, 5, "\x89\xDF", Charset::Default);
  EXPECT_EQ(grid.RowText(0), " x    ");
  EXPECT_EQ(grid.At(0, 5).kind, CellKind::Blank);
}

TEST(CellGrid, ResizeKeepsContentAndDropsHalfCharacters) {
  CellGrid grid(1, 4);
  grid.Draw(0, 0, "a", Charset::Ansi);
  grid.Draw(0, 2, "\x89\xDF", Charset::Default);
  grid.Resize(2, 3);  // cuts 過 in half
  EXPECT_EQ(grid.RowText(0), "a  ");
  EXPECT_EQ(grid.RowText(1), "   ");
  grid.Draw(5, 0, "a", Charset::Ansi);  // outside: dropped
  grid.Draw(0, -1, "a", Charset::Ansi);
  EXPECT_EQ(grid.RowText(0), "a  ");
}

// A scroll moves whole cells up within its rows and columns and blanks the rows it
// uncovers; a two-column character that the columns' edges cut loses both halves.
TEST(CellGrid, ScrollUpMovesCellsWithinTheArea) {
  const auto fill = [](CellGrid& grid) {
    for (int c = 0; c < 3; ++c) grid.Draw(0, c, std::string(1, "top"[c]), Charset::Ansi);
    grid.Draw(1, 0, "a", Charset::Ansi);
    grid.Draw(2, 0, "b", Charset::Ansi);
    grid.Draw(2, 1, "\x89\xDF", Charset::Default);  // 過 in columns 1 and 2
    grid.Draw(3, 0, "\x89\xDF", Charset::Default);  // 過 in columns 0 and 1
    grid.Draw(3, 3, "z", Charset::Ansi);
  };
  struct ScrollCase {
    const char* name;
    CellSpan rows, columns;
    int count;
    const char* after[4];
  } cases[] = {
      {"rows 1 to 3 by one", {1, 4}, {0, 4}, 1, {"top ", "b\xE9\x81\x8E ", "\xE9\x81\x8E z", "    "}},
      {"by two", {1, 4}, {0, 4}, 2, {"top ", "\xE9\x81\x8E z", "    ", "    "}},
      {"by more than the rows", {1, 4}, {0, 4}, 5, {"top ", "    ", "    ", "    "}},
      {"columns 0 and 1 cut both characters", {1, 4}, {0, 2}, 1,
       {"top ", "b   ", "\xE9\x81\x8E  ", "   z"}},
      {"columns 1 to 3: a half at the left edge goes", {1, 4}, {1, 4}, 1,
       {"top ", "a\xE9\x81\x8E ", "b  z", "    "}},
      {"rows outside the grid are ignored", {2, 9}, {-3, 9}, 1, {"top ", "a   ", "\xE9\x81\x8E z", "    "}},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    CellGrid grid(4, 4);
    fill(grid);
    grid.ScrollUp(c.rows, c.columns, c.count);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(grid.RowText(r), c.after[r]) << "row " << r;
  }
}

}  // namespace
