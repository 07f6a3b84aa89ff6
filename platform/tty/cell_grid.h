// What a window of the text-terminal backend shows: a grid of character cells,
// one terminal column each, and the mapping from the layer's pixel positions to
// those cells. Pure code: nothing here talks to a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform::tty {

// The pixels of one character cell, as this backend reports its fonts. A window
// places its text a few pixels inside its client area (under half a cell), so a
// point belongs to the cell it falls in and a fill clears the cells it covers
// more than half of.
constexpr int kCellPixelsX = 16;
constexpr int kCellPixelsY = 32;

// The cell a pixel position falls in (negative positions give negative cells).
int CellColumnAt(int x);
int CellRowAt(int y);

// Cells [first, end) along one axis.
struct CellSpan {
  int first = 0;
  int end = 0;
};
// The cells of which the pixel range [from, to) covers more than half.
CellSpan CoveredCells(int from, int to, int cellPixels);

// The terminal columns of one character (0 for one that takes none, such as a
// control character); needs a UTF-8 locale.
int CharColumns(char32_t codePoint);
// The terminal columns of a UTF-8 text.
int TextColumns(std::string_view utf8);

enum class CellKind : std::uint8_t {
  Blank,     // nothing drawn here, or a blank
  Narrow,    // a character of one column
  WideLead,  // the left half of a two-column character
  WideTail,  // the right half, shown by the cell to its left
};

struct Cell {
  CellKind kind = CellKind::Blank;
  std::string glyph;  // UTF-8 of a Narrow or WideLead cell
};

class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int rows, int columns) { Resize(rows, columns); }

  // Keeps what is inside both the old and the new size.
  void Resize(int rows, int columns);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  const Cell& At(int row, int column) const;

  // Draws 1 or 2 bytes read by the font's character set, starting in the given cell.
  // One byte takes one cell. Two bytes take two cells: a two-column character
  // fills both, a one-column character (a Cyrillic letter) is shown with a blank
  // after it. What does not fit in the grid is dropped; a two-column character
  // with no room for its right half leaves its first cell blank.
  void Draw(int row, int column, std::string_view bytes, Charset charset);
  // Blanks the cells of rows [rows.first, rows.end) and columns [columns.first, columns.end).
  void Clear(CellSpan rows, CellSpan columns);
  void ClearAll();
  // Moves the cells of rows [rows.first, rows.end) and columns [columns.first,
  // columns.end) up by count rows; the last count rows of them turn blank. A
  // two-column character cut by the columns' edges is blanked.
  void ScrollUp(CellSpan rows, CellSpan columns, int count);

  // The row as the terminal shows it: one column per cell, blanks as spaces.
  std::string RowText(int row) const;

 private:
  Cell& CellAt(int row, int column) { return cells_[row * columns_ + column]; }
  bool Inside(int row, int column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < columns_;
  }
  // Before a cell is written: a two-column character it cuts in half goes.
  void Detach(int row, int column);
  void Put(int row, int column, CellKind kind, std::string glyph);

  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> cells_;  // row by row
};

}  // namespace platform::tty
