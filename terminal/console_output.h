// Console-style output on the one terminal window, creating it when needed.
// Texts are 0-terminated bytes: Windows-1252 single bytes and Shift_JIS pairs.
#pragma once

#include <cstdint>

namespace drilva {

void TerminalWrite(const char* text, int lineEnd);
void PrintLine(const char* text);
void PrintWideLine(const char* text);
void PrintWide(const char* text);
int PutChar(int byte);
void PrintHeadline(const char* text);
void ClearTerminal();
void EraseCellAt(std::int16_t x, std::int16_t y);
void EraseLastCell();
// EraseLastCell, except with the cursor at or left of firstColumn (where a typed line began).
void EraseLastCellAfter(int firstColumn);
void EraseLastTwoCells();
void EchoChar(int byte);

}  // namespace drilva
