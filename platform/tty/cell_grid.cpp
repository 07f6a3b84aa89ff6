#include "platform/tty/cell_grid.h"

#include <algorithm>
#include <cwchar>

#include "platform/encoding.h"

namespace platform::tty {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++count) DecodeUtf8(utf8, pos);
  return count;
}

int FloorDiv(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

// The glyph of a drawing and its columns; a character that shows nothing of its
// own (a control character) is shown as the replacement character.
std::string GlyphOf(std::string_view bytes, Charset charset, int& columns) {
  std::string utf8 = BytesToUtf8(bytes, charset);
  std::size_t pos = 0;
  char32_t cp = DecodeUtf8(utf8, pos);
  if (pos != utf8.size()) cp = kReplacement;  // more than one character: not a glyph
  columns = CharColumns(cp);
  if (columns <= 0) {
    cp = kReplacement;
    columns = 1;
  }
  std::string glyph;
  AppendUtf8(glyph, cp);
  return glyph;
}

}  // namespace

int CellColumnAt(int x) { return FloorDiv(x, kCellPixelsX); }
int CellRowAt(int y) { return FloorDiv(y, kCellPixelsY); }

CellSpan CoveredCells(int from, int to, int cellPixels) {
  if (to <= from) return {0, 0};
  // Cell c spans [c * size, (c + 1) * size); it is covered when its middle is.
  // Twice the coordinates keeps the middle a whole number.
  int first = FloorDiv(2 * from + cellPixels - 1, 2 * cellPixels);
  int end = FloorDiv(2 * to - cellPixels - 1, 2 * cellPixels) + 1;
  if (end < first) end = first;
  return {first, end};
}

int CharColumns(char32_t codePoint) {
  int width = ::wcwidth(static_cast<wchar_t>(codePoint));
  return width < 0 ? 0 : width;
}

int TextColumns(std::string_view utf8) {
  int columns = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) columns += CharColumns(DecodeUtf8(utf8, pos));
  return columns;
}

void CellGrid::Resize(int rows, int columns) {
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  std::vector<Cell> next(static_cast<std::size_t>(rows) * columns);
  for (int r = 0; r < rows && r < rows_; ++r)
    for (int c = 0; c < columns && c < columns_; ++c) next[r * columns + c] = CellAt(r, c);
  cells_ = std::move(next);
  rows_ = rows;
  int oldColumns = columns_;
  columns_ = columns;
  // A two-column character cut by a narrower grid goes.
  if (columns < oldColumns && columns > 0)
    for (int r = 0; r < rows_; ++r)
      if (CellAt(r, columns - 1).kind == CellKind::WideLead) CellAt(r, columns - 1) = Cell{};
}

const Cell& CellGrid::At(int row, int column) const {
  static const Cell kOutside{};
  return Inside(row, column) ? cells_[row * columns_ + column] : kOutside;
}

void CellGrid::Detach(int row, int column) {
  Cell& cell = CellAt(row, column);
  if (cell.kind == CellKind::WideTail && column > 0) CellAt(row, column - 1) = Cell{};
  if (cell.kind == CellKind::WideLead && column + 1 < columns_) CellAt(row, column + 1) = Cell{};
}

void CellGrid::Put(int row, int column, CellKind kind, std::string glyph) {
  Detach(row, column);
  Cell& cell = CellAt(row, column);
  cell.kind = kind;
  cell.glyph = std::move(glyph);
}

void CellGrid::Draw(int row, int column, std::string_view bytes, Charset charset) {
  if (bytes.empty() || bytes.size() > 2 || !Inside(row, column)) return;
  if (bytes.size() == 2 && CharacterCount(BytesToUtf8(bytes, charset)) != 1) {
    // Two bytes that read as two characters (two ASCII bytes drawn as a pair): one cell each.
    Draw(row, column, bytes.substr(0, 1), charset);
    if (Inside(row, column + 1)) Draw(row, column + 1, bytes.substr(1, 1), charset);
    return;
  }
  int columns = 1;
  std::string glyph = GlyphOf(bytes, charset, columns);
  if (bytes.size() == 1) {
    // A single byte never reads as a two-column character; one cell whatever it is.
    Put(row, column, CellKind::Narrow, std::move(glyph));
    return;
  }
  if (columns == 2) {
    if (!Inside(row, column + 1)) {
      Put(row, column, CellKind::Blank, {});
      return;
    }
    Put(row, column, CellKind::WideLead, std::move(glyph));
    Put(row, column + 1, CellKind::WideTail, {});
    return;
  }
  Put(row, column, CellKind::Narrow, std::move(glyph));
  if (Inside(row, column + 1)) Put(row, column + 1, CellKind::Blank, {});
}

void CellGrid::Clear(CellSpan rows, CellSpan columns) {
  for (int r = std::max(rows.first, 0); r < rows.end && r < rows_; ++r)
    for (int c = std::max(columns.first, 0); c < columns.end && c < columns_; ++c)
      Put(r, c, CellKind::Blank, {});
}

void CellGrid::ScrollUp(CellSpan rows, CellSpan columns, int count) {
  const int first = std::max(rows.first, 0), end = std::min(rows.end, rows_);
  const int left = std::max(columns.first, 0), right = std::min(columns.end, columns_);
  if (count <= 0 || first >= end || left >= right) return;
  for (int r = first; r + count < end; ++r) {
    for (int c = left; c < right; ++c) {
      Cell cell = CellAt(r + count, c);
      // Half of a two-column character whose other half stays outside the columns.
      if ((cell.kind == CellKind::WideTail && c == left) ||
          (cell.kind == CellKind::WideLead && c == right - 1))
        cell = Cell{};
      Put(r, c, cell.kind, std::move(cell.glyph));
    }
  }
  Clear({std::max(first, end - count), end}, {left, right});
}

void CellGrid::ClearAll() {
  for (Cell& cell : cells_) cell = Cell{};
}

std::string CellGrid::RowText(int row) const {
  std::string text;
  if (row < 0 || row >= rows_) return text;
  for (int c = 0; c < columns_; ++c) {
    const Cell& cell = At(row, c);
    switch (cell.kind) {
      case CellKind::Blank: text += ' '; break;
      case CellKind::Narrow:
      case CellKind::WideLead: text += cell.glyph; break;
      case CellKind::WideTail: break;  // its lead already takes this column
    }
  }
  return text;
}

}  // namespace platform::tty
