// The terminal window: 40 columns by 14 rows of byte cells drawn in the Latin
// and Japanese fonts, with a caret, a scroll that keeps row 0, and a repaint
// from the grid.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace drilva {

constexpr int kScreenRows = 14;     // visible rows
constexpr int kGridRows = 15;       // the visible rows and one spare row
constexpr int kScreenColumns = 40;  // cells per row
constexpr int kLeftMargin = 5;      // pixels left of column 0
constexpr int kTopMargin = 12;      // pixels above row 0

// The rectangle a terminal window is created with; CreateTerminal grows it to
// fit the grid.
constexpr platform::Rect kTerminalCreateRect{20, 40, 320, 340};

class CTerminalWnd : public platform::Window {
 public:
  CTerminalWnd();
  ~CTerminalWnd() override;

  void CreateTerminal(const char* title, int left, int top, int right, int bottom);

  void ClearGrid();
  void FillWhite(const platform::Rect& rect);
  void ClearClientArea();
  void ClearScreen();
  void NewLine();
  void DrawByte(std::uint8_t byte, platform::DrawContext& context);
  void DrawPair(std::uint8_t lead, std::uint8_t trail, platform::DrawContext& context);
  void PutLatinChar(std::uint8_t byte);
  void PutJapanesePair(std::uint8_t lead, std::uint8_t trail);
  void DrawDefaultText(const char* text);
  void DrawCharsetText(const char* text, platform::Charset charset);
  void DrawPairText(const char* text);
  void Repaint();
  void PlaceCaret();
  void HideTerminalCaret();
  void ShowTerminalCaret();

  void HandleMessage(const platform::Message& message) override;
  void OnKeyUp(const platform::Message& message);
  void OnChar(const platform::Message& message);
  void OnPaint(const platform::Message& message);

  // The window's state: what the screen shows, where the next cell goes, and sizes.
  std::array<std::array<std::uint8_t, kScreenColumns>, kGridRows> m_screen{};  // the grid; 0 is empty
  std::array<char, kScreenColumns + 1> m_lineBuffer{};  // scratch row for Repaint
  std::int16_t m_col = 0;         // cursor column; may pass 40 after a pair
  std::int16_t m_row = 0;         // cursor row, 0 to 13
  std::int16_t m_x = 0;           // pen x: 5 + m_col * m_cellWidth
  std::int16_t m_y = 0;           // pen y: 12 + m_row * m_cellHeight
  std::int16_t m_cellWidth = 9;   // at least 9
  std::int16_t m_cellHeight = 18; // at least 18
  std::int16_t m_winWidth = 0;    // outer width, frame included
  std::int16_t m_winHeight = 0;   // outer height, caption and frame included
  bool m_caretShown = false;      // shown through ShowTerminalCaret and not hidden since

 private:
  // What the screen shows beside the grid, so that a scroll can move the pixels
  // of the rows that show their grid row as Repaint draws it, and draw only the others.
  std::array<bool, kScreenRows> m_rowDrawn{};  // drawn into since Repaint last drew it
  bool m_strayInk = false;  // text drawn outside the rows: the next scroll repaints all

  void MarkRows(int top, int bottom);  // rows met by the pixel rows [top, bottom)
  void MarkText(int y);                // a glyph drawn with its top at y
  void MarkAllRows(bool drawn);
  // Scrolls rows 1 to 13 by moving their pixels; false when the backend cannot.
  bool ScrollRows();
  void RedrawRow(int row);  // whitens the row's band and redraws it from the grid
  void MeasureCells();  // the cell size from the fonts' metrics
  void GrowToFit(int left, int top, int frameWidth, int frameHeight);
  // Redraws one row from the grid: all of it as pairs when it begins with a
  // Cyrillic letter (at column 0 or 12), else Latin bytes with any Japanese note
  // from its marker to the next space as pairs.
  void RepaintRow(int row);
};

// Shared with console output and keyboard input.
extern CTerminalWnd* g_terminal;  // the one terminal, null when none exists
extern std::uint8_t g_lastChar;   // the last character delivered to the terminal
extern bool g_charReady;          // g_lastChar has not been taken yet

bool IsJapaneseMarker(const char* text);
// The first byte position at which a marker stands, or -1.
int FindJapaneseMarker(const char* text);

}  // namespace drilva
