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
// Clears the screen and prints a verb line: all of it as two-byte text when
// cyrillicTable, else Latin bytes up to a Japanese note's marker, the note as pairs.
void PrintHeadline(const char* text, bool cyrillicTable);
void ClearTerminal();
void EraseCellAt(std::int16_t x, std::int16_t y);
void EraseLastCell();
// EraseLastCell, except with the cursor at or left of firstColumn (where a typed line began).
void EraseLastCellAfter(int firstColumn);
void EraseLastTwoCells();
void EchoChar(int byte);

}  // namespace drilva
