// Bit masks of byte comparisons for the table reader's scan: a comparison of
// sixteen bytes (each 0 or 0xFF) as sixteen bits, bit i for byte i. SSE2 has
// one instruction for it; elsewhere a multiplication gathers each eight bytes.
// Both give the same bits, and both are always built (the tests compare them).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace drilva::bytemask {

using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Words2 = std::uint64_t __attribute__((vector_size(16)));  // the same sixteen bytes as two words
using Hits16 = signed char __attribute__((vector_size(16)));     // a comparison of Bytes16: 0 or -1 each

// The bits of a comparison, by plain arithmetic: byte i keeps only bit i % 8, so
// one multiplication adds the eight bytes of a word into its top byte.
inline std::uint32_t PortableMask16(Hits16 hits) {
  const Bytes16 weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const Words2 words = (Words2)((Bytes16)hits & weights);
  constexpr std::uint64_t kSum = 0x0101010101010101ull;
  return static_cast<std::uint32_t>((words[0] * kSum) >> 56) |
         static_cast<std::uint32_t>((words[1] * kSum) >> 56) << 8;
}

// The bits of a comparison, with the target's own instruction where it has one.
inline std::uint32_t Mask16(Hits16 hits) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8((__m128i)hits));
#else
  return PortableMask16(hits);
#endif
}

// Four comparisons of 16 bytes as the 64 bits of the bytes in memory order.
inline std::uint64_t Mask64(Hits16 h0, Hits16 h1, Hits16 h2, Hits16 h3) {
  return std::uint64_t{Mask16(h0)} | std::uint64_t{Mask16(h1)} << 16 |
         std::uint64_t{Mask16(h2)} << 32 | std::uint64_t{Mask16(h3)} << 48;
}

// The set bits of a word, without the library call a target lacking a count
// instruction gets from std::popcount.
constexpr int CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

}  // namespace drilva::bytemask
