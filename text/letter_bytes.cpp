/*
 * Adds or strips one accent on a Windows-1252 byte by a linear search through paired constant
 * tables. The strip functions pass the same two tables as their add counterparts, in the opposite
 * order.
 */
#include "text/letter_bytes.h"

#include <cstddef>

namespace drilva {
namespace {

// A byte mapped through a list of (from, to) pairs; unchanged when not listed.
template <std::size_t N>
constexpr std::uint8_t MapByte(std::uint8_t c, const std::uint8_t (&from)[N],
                               const std::uint8_t (&to)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (from[i] == c) return to[i];
  }
  return c;
}

// Entries pair up by index: 'e' is at 1, so AddGrave gives 0xE8 and StripGrave turns 0xE8 back
// into 'e'. MapByte's shared N rejects lists of unequal length at compile time, but not entries
// out of order.
constexpr std::uint8_t kVowels[] = {'a', 'e', 'i', 'o', 'u'};
constexpr std::uint8_t kGraveVowels[] = {0xE0, 0xE8, 0xEC, 0xF2, 0xF9};
constexpr std::uint8_t kAcuteVowels[] = {0xE1, 0xE9, 0xED, 0xF3, 0xFA};
constexpr std::uint8_t kCircumflexVowels[] = {0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
constexpr std::uint8_t kDiaeresisVowels[] = {0xE4, 0xEB, 0xEF, 0xF6, 0xFC};
constexpr std::uint8_t kTildeBases[] = {'a', 'o', 'n'};
constexpr std::uint8_t kTildeLetters[] = {0xE3, 0xF5, 0xF1};
// Capitals are paired here, unlike in the vowel and tilde tables, so 'C' composes while 'A' comes
// back unchanged.
constexpr std::uint8_t kCedillaBases[] = {'c', 'C'};
constexpr std::uint8_t kCedillaLetters[] = {0xE7, 0xC7};

}  // namespace

std::uint8_t AddGrave(std::uint8_t c) { return MapByte(c, kVowels, kGraveVowels); }
std::uint8_t AddAcute(std::uint8_t c) { return MapByte(c, kVowels, kAcuteVowels); }
std::uint8_t AddCircumflex(std::uint8_t c) { return MapByte(c, kVowels, kCircumflexVowels); }
std::uint8_t AddDiaeresis(std::uint8_t c) { return MapByte(c, kVowels, kDiaeresisVowels); }
std::uint8_t AddTilde(std::uint8_t c) { return MapByte(c, kTildeBases, kTildeLetters); }
std::uint8_t AddCedilla(std::uint8_t c) { return MapByte(c, kCedillaBases, kCedillaLetters); }
std::uint8_t StripGrave(std::uint8_t c) { return MapByte(c, kGraveVowels, kVowels); }
std::uint8_t StripAcute(std::uint8_t c) { return MapByte(c, kAcuteVowels, kVowels); }

// True does not imply that an accent can be added: 'A' passes, yet AddGrave returns it as is.
bool IsPlainVowel(std::uint8_t c) {
  switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u':
    case 'A': case 'E': case 'I': case 'O': case 'U':
      return true;
    default:
      return false;
  }
}

}  // namespace drilva
