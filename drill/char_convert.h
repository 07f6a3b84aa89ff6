// Byte-level character conversions of the drill: display symbols for accented
// letters, the clean-up of a typed answer, and copying or printing table text
// for display.
#pragma once

#include <array>
#include <cstdint>

namespace drilva {

constexpr int kDisplayTextLength = 80;  // bytes copied or printed at most, terminator excluded

// One small accented letter and the ASCII symbol that stands for it.
struct DisplayCodePair {
  std::uint8_t letter;  // Windows-1252 small accented letter
  std::uint8_t symbol;  // ASCII punctuation
};

extern const std::array<DisplayCodePair, 22> DisplayCode;  // one-to-one, by letter code

// Keys of the Russian layout for the small Shift_JIS Cyrillic letters, indexed by
// trail byte - 0x70 (lead byte 0x84); index 15 (trail 0x7F) is 0: no letter.
extern const std::array<std::uint8_t, 34> RussianKeyMap;

// The letter a display symbol stands for; any other byte comes back unchanged.
std::uint8_t DecodeDisplayCode(std::uint8_t c);

// Rewrites a typed answer in place, never longer: postfix accent marks composed
// with their letter, listed full-width characters to ASCII, small Cyrillic
// letters to the keys that type them.
void NormalizeAnswer(char* text);

// Copies at most kDisplayTextLength bytes of src, up to its end or first line
// end, into dest (at least kDisplayTextLength + 1 bytes) and terminates it.
void CopyDisplayText(char* dest, const char* src);

// Prints a text at the terminal's cursor without a line end: byte by byte in
// the Latin font up to a Japanese marker, the rest as two-byte text; all of it
// as two-byte text on a Cyrillic table.
void PrintPrompt(const char* text);

}  // namespace drilva
