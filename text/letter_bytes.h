// Letters in the program's byte form: the Windows-1252 accent composition
// tables, and the Shift_JIS lead-byte and Cyrillic byte tests. Pure byte facts
// with no state, shared by the table reader, the terminal and the drill.
#pragma once

#include <cstdint>

namespace drilva {

// Lead byte of every Shift_JIS Cyrillic letter (row 7 of JIS X 0208).
constexpr std::uint8_t kCyrillicLead = 0x84;

// Whether b begins a two-byte Shift_JIS character (0x81 to 0x9F, 0xE0 to 0xFC).
constexpr bool IsShiftJisLead(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Whether a trail byte after kCyrillicLead is a letter: capitals 0x40 to 0x60,
// small letters 0x70 to 0x7E and 0x80 to 0x91 (0x7F is never a trail byte).
constexpr bool IsCyrillicTrail(std::uint8_t trail) {
  return (trail >= 0x40 && trail <= 0x60) || (trail >= 0x70 && trail <= 0x7E) ||
         (trail >= 0x80 && trail <= 0x91);
}

// Accent composition and stripping of Windows-1252 letters. One byte in, one
// byte out; a byte not covered comes back unchanged.
std::uint8_t AddGrave(std::uint8_t c);
std::uint8_t AddAcute(std::uint8_t c);
std::uint8_t AddCircumflex(std::uint8_t c);
std::uint8_t AddDiaeresis(std::uint8_t c);
std::uint8_t AddTilde(std::uint8_t c);
std::uint8_t AddCedilla(std::uint8_t c);
std::uint8_t StripGrave(std::uint8_t c);
std::uint8_t StripAcute(std::uint8_t c);
bool IsPlainVowel(std::uint8_t c);  // a e i o u, small or capital

}  // namespace drilva
