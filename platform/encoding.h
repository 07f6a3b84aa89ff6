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

// The table byte form of each character of two and three bytes in UTF-8 (as
// Utf8ToTableBytes gives it), written at build time from the build machine's
// iconv: kTableForms[kTableFormIndex[(b0 & 0x7F) << 6 | (b1 & 0x3F)]] for a
// character of two bytes b0 b1, the same + (b2 & 0x3F) for one of three. A form
// is its bytes in memory order (the second 0 for a form of one byte), 0 when the
// character has none; kNoTableCharacter where b0 b1 begin no valid character of
// two or three bytes (a lead of four bytes included). b1 and b2 must be checked
// as continuation bytes apart.
extern const std::uint16_t kTableFormIndex[128 * 64];
extern const std::uint16_t kTableForms[];
constexpr std::uint16_t kNoTableCharacter = 0xFFFF;

// The table form of the character whose UTF-8 begins b0 (0x80 or above) b1 b2;
// b2 is not looked at for a lead of two bytes.
inline std::uint16_t TableFormOfUtf8(unsigned b0, unsigned b1, unsigned b2) {
  const unsigned third = (b2 & 0x3F) & (0u - static_cast<unsigned>(b0 >= 0xE0));
  return kTableForms[kTableFormIndex[(b0 & 0x7F) << 6 | (b1 & 0x3F)] + third];
}

// The table form of a character beyond ASCII, as TableFormOfUtf8 gives it; 0 past U+FFFF.
std::uint16_t TableFormOf(char32_t codePoint);

// Decodes the UTF-8 sequence at text[pos]; advances pos. Returns U+FFFD on a bad sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform
