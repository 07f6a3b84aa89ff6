// The one judgement of what a valid UTF-8 sequence is, for the decoder, the
// table reader's UTF-8 test and the table check.
#pragma once

#include <cstddef>
#include <string_view>

namespace drilva {

// The length of the valid UTF-8 sequence that begins at text[pos]: 1 for an
// ASCII byte, 2 to 4 for a character beyond ASCII, 0 when none begins there (a
// byte that cannot lead, a sequence cut short or with a byte that does not
// continue it, an overlong form, a surrogate, or a value past U+10FFFF).
constexpr std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  const std::size_t length = b0 >= 0xF5 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (length == 0 || pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // The second byte decides what the first allows: no overlong forms (E0 80..9F,
  // F0 80..8F), no surrogates (ED A0..BF), nothing past U+10FFFF (F4 90..).
  const unsigned char b1 = byte(1);
  if (b0 == 0xE0 && b1 < 0xA0) return 0;
  if (b0 == 0xED && b1 >= 0xA0) return 0;
  if (b0 == 0xF0 && b1 < 0x90) return 0;
  if (b0 == 0xF4 && b1 >= 0x90) return 0;
  return length;
}

}  // namespace drilva
