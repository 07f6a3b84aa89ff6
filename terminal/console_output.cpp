#include "terminal/console_output.h"

#include <cstring>
#include <string_view>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "terminal/terminal_wnd.h"

namespace drilva {
namespace {

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

// The standard-output copy, read by the character set of the font that drew it.
void CopyToStdout(const char* text, platform::Charset charset) {
  platform::WriteStdoutLine(platform::BytesToUtf8(text ? text : "", charset));
}

// Draws the text two bytes at a time in the Japanese font; returns the odd last byte's offset.
std::size_t PutPairs(const char* text) {
  std::size_t i = 0;
  while (text[i] != '\0' && text[i + 1] != '\0') {
    g_terminal->PutJapanesePair(static_cast<std::uint8_t>(text[i]),
                                static_cast<std::uint8_t>(text[i + 1]));
    i += 2;
  }
  return i;
}

}  // namespace

void TerminalWrite(const char* text, int lineEnd) {
  if (!g_terminal) {
    g_terminal = new CTerminalWnd();
    const platform::Rect& r = kTerminalCreateRect;
    g_terminal->CreateTerminal(nullptr, r.left, r.top, r.right, r.bottom);
  }
  if (text && text[0] != '\0') g_terminal->DrawDefaultText(text);
  if (lineEnd == 1) g_terminal->NewLine();
}

void PrintLine(const char* text) {
  TerminalWrite(text, 1);
  CopyToStdout(text, platform::Charset::Default);
}

void PrintWideLine(const char* text) {
  if (!text) text = "";
  TerminalWrite("", 0);
  std::size_t rest = PutPairs(text);
  TerminalWrite(text + rest, 1);
  CopyToStdout(text, platform::Charset::ShiftJis);
}

void PrintWide(const char* text) {
  if (!text) text = "";
  TerminalWrite("", 0);
  std::size_t rest = PutPairs(text);
  TerminalWrite(text + rest, 0);
}

int PutChar(int byte) {
  TerminalWrite("", 0);
  if (byte == kLineFeed || byte == kCarriageReturn) g_terminal->NewLine();
  else g_terminal->PutLatinChar(static_cast<std::uint8_t>(byte));
  return byte;
}

void PrintHeadline(const char* text, bool cyrillicTable) {
  if (!text) text = "";
  if (g_terminal) g_terminal->ClearScreen();
  if (cyrillicTable) {
    PrintWideLine(text);
    return;
  }
  int marker = FindJapaneseMarker(text);
  if (marker >= 0) {
    // The Latin verb byte by byte, the Japanese note from its marker on as pairs.
    for (int i = 0; i < marker; ++i) PutChar(static_cast<std::uint8_t>(text[i]));
    PrintWideLine(text + marker);
    return;
  }
  for (const char* p = text; *p; ++p) PutChar(static_cast<std::uint8_t>(*p));
  PutChar(kLineFeed);
  CopyToStdout(text, platform::Charset::Ansi);
}

void ClearTerminal() {
  if (g_terminal) g_terminal->ClearScreen();
}

void EraseCellAt(std::int16_t x, std::int16_t y) {
  if (!g_terminal) return;
  g_terminal->FillWhite(
      platform::Rect{x, y, x + g_terminal->m_cellWidth, y + g_terminal->m_cellHeight});
}

void EraseLastCell() {
  if (!g_terminal) return;
  CTerminalWnd& t = *g_terminal;
  // Column 0: the erase never reaches back into the previous row.
  if (t.m_x <= kLeftMargin) return;
  EraseCellAt(static_cast<std::int16_t>(t.m_x - t.m_cellWidth), t.m_y);
  t.m_x = static_cast<std::int16_t>(t.m_x - t.m_cellWidth);
  --t.m_col;
  // Emptied in the grid too, so a repaint does not bring the byte back.
  if (t.m_col >= 0 && t.m_col < kScreenColumns && t.m_row >= 0 && t.m_row < kGridRows)
    t.m_screen[t.m_row][t.m_col] = 0;
  t.PlaceCaret();
}

void EraseLastCellAfter(int firstColumn) {
  if (g_terminal && g_terminal->m_col > firstColumn) EraseLastCell();
}

void EraseLastTwoCells() {
  EraseLastCell();
  EraseLastCell();
}

void EchoChar(int byte) {
  if (!g_terminal) return;
  g_terminal->HideTerminalCaret();
  g_terminal->PutLatinChar(static_cast<std::uint8_t>(byte));
  g_terminal->PlaceCaret();
  g_terminal->ShowTerminalCaret();
}

}  // namespace drilva
