// Conversions between the program's byte forms and Unicode (UTF-8).
//
// The program keeps text as the tables hold it: Windows-1252 single bytes for
// Latin letters, Shift_JIS (code page 932) pairs for Japanese and Cyrillic. Text
// becomes Unicode only where it is shown, and the font decides how the bytes are
// read: Ansi-font bytes are Windows-1252, default- and Shift_JIS-font bytes are
// code page 932.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Bytes drawn with a font of the given character set, as UTF-8. Bytes with no
// character become U+FFFD; a lone lead byte at the end likewise.
std::string BytesToUtf8(std::string_view bytes, Charset charset);

// The Shift_JIS form of a UTF-8 text; false when some character has none (out
// then holds the form of the text before it).
bool Utf8ToShiftJis(std::string_view utf8, std::string& out);

// One typed character as the program expects it: ASCII as itself, a letter of
// Windows-1252 as its byte, anything Shift_JIS has as its two bytes, anything
// else as nothing.
std::string TypedCharToBytes(char32_t codePoint);
// Every character of a UTF-8 text through TypedCharToBytes.
std::string TypedTextToBytes(std::string_view utf8);

bool IsValidUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);

// A path (or other outside bytes) as interface text: valid UTF-8 as it is,
// otherwise with every byte that begins no UTF-8 sequence as U+FFFD.
std::string PathForDisplay(std::string_view bytes);

// The table byte form of a UTF-8 text: each character as TypedCharToBytes gives
// it (never longer than its UTF-8). On a character with no such form returns
// false with that character and its byte offset in the UTF-8 text.
bool Utf8ToTableBytes(std::string_view utf8, std::string& out, char32_t& unmappable,
                      std::size_t& unmappableOffset);

// The table byte form of each character of the first plane (as
// Utf8ToTableBytes gives it), by code point, written at build time from the
// build machine's iconv: its bytes in memory order, the second 0 for a form of
// one byte; 0 when the character has none, and for ASCII and the surrogates.
extern const std::uint16_t kTableForms[0x10000];

// The table form of a character beyond ASCII; 0 when it has none.
inline std::uint16_t TableFormOf(char32_t codePoint) {
  return codePoint < 0x10000 ? kTableForms[codePoint] : 0;
}

// Decodes the UTF-8 sequence at text[pos]; advances pos. Returns U+FFFD on a bad sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform
