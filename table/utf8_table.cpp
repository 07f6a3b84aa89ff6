#include "table/utf8_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/encoding.h"
#include "res/resources.h"
#include "table/text_scan.h"
#include "text/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace drilva {
namespace {

// The length of the prefix of text that ends on a UTF-8 character boundary, so a
// sequence cut by the end of a block is judged together with the next block.
std::size_t CompleteUtf8Prefix(std::string_view text) {
  std::size_t back = 0;
  for (std::size_t i = text.size(); i > 0 && back < 4; --i, ++back) {
    auto b = static_cast<unsigned char>(text[i - 1]);
    if (b < 0x80) return text.size();
    if (b >= 0xC0) {
      std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return i - 1 + length > text.size() ? i - 1 : text.size();
    }
  }
  return text.size();
}

// The length of the leading run of ASCII bytes, 64 bytes at a time where it can.
std::size_t AsciiPrefix(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  constexpr std::size_t kWords = 8;
  std::size_t i = 0;
  for (; i + kWords * 8 <= text.size(); i += kWords * 8) {
    std::uint64_t words[kWords];
    std::memcpy(words, text.data() + i, sizeof words);
    std::uint64_t any = 0;
    for (std::uint64_t w : words) any |= w;
    if (any & kHighBits) break;
  }
  // Then a word at a time: a table's ASCII runs are mostly short.
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (const std::uint64_t high = word & kHighBits) {
      if constexpr (std::endian::native == std::endian::little)
        return i + static_cast<std::size_t>(std::countr_zero(high)) / 8;
      break;
    }
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// Hands text to visit(run, ascii, offset) as alternating runs of ASCII bytes and
// of other bytes; stops at the first run for which visit returns false. A UTF-8
// sequence never holds an ASCII byte, so the other runs hold whole characters.
template <typename Visit>
bool ForEachAsciiRun(std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t ascii = AsciiPrefix(text.substr(pos));
    if (ascii > 0 && !visit(text.substr(pos, ascii), true, pos)) return false;
    pos += ascii;
    std::size_t other = 0;
    while (pos + other < text.size() && static_cast<unsigned char>(text[pos + other]) >= 0x80)
      ++other;
    if (other > 0 && !visit(text.substr(pos, other), false, pos)) return false;
    pos += other;
  }
  return true;
}

// The table byte form of a UTF-8 text: ASCII as it is, every other character
// through the platform's conversion once (a table repeats a few letters many
// times); the offset of an unmappable character is in text.
bool ToTableBytes(std::string_view text, std::string& out, char32_t& unmappable,
                  std::size_t& offset) {
  out.clear();
  out.reserve(text.size());
  std::map<char32_t, std::string> known;  // characters converted so far
  std::string piece;
  return ForEachAsciiRun(text, [&](std::string_view run, bool ascii, std::size_t at) {
    if (ascii) {
      out.append(run);
      return true;
    }
    for (std::size_t pos = 0; pos < run.size();) {
      const std::size_t start = pos;
      const char32_t character = platform::DecodeUtf8(run, pos);
      auto it = known.find(character);
      if (it == known.end()) {
        std::string_view one = run.substr(start, pos - start);
        if (!platform::Utf8ToTableBytes(one, piece, unmappable, offset)) {
          offset += at + start;
          return false;
        }
        it = known.emplace(character, piece).first;
      }
      out += it->second;
    }
    return true;
  });
}

// The offset of the first byte of 0x80 or above at or after pos, or text's
// size; a word at a time.
std::size_t NextHighByte(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  if constexpr (std::endian::native == std::endian::little) {
    for (; pos + 8 <= text.size(); pos += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos, sizeof word);
      if (const std::uint64_t high = word & kHighBits)
        return pos + static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// Counts the valid and the invalid UTF-8 sequences of text, which begins at
// file offset base, and hands the offset in text of each valid sequence of two
// to four bytes to valid(pos, length). ASCII runs are valid as they stand;
// only the others are looked at.
template <typename Valid>
void ScanUtf8Text(std::string_view text, std::size_t base, Utf8Scan& scan, Valid&& valid) {
  for (std::size_t pos = NextHighByte(text, 0); pos < text.size();) {
    scan.ascii = false;
    if (const std::size_t length = Utf8SequenceLength(text, pos)) {
      ++scan.sequences;
      valid(pos, length);
      pos += length;
      // Characters of a word or a Japanese text follow one another.
      if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) pos = NextHighByte(text, pos);
      continue;
    }
    if (scan.invalid++ == 0) {
      scan.firstInvalid = base + pos;
      scan.firstInvalidByte = static_cast<unsigned char>(text[pos]);
    }
    ++pos;
    if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) pos = NextHighByte(text, pos);
  }
}

// CountHighBytes from byte i on, sixteen bytes at a time through the
// compiler's vector extensions, the last few one by one.
void CountHighBytesFrom(const unsigned char* p, std::size_t n, std::size_t i, HighByteCounts& counts) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  const auto sum = [](Bytes16 lanes) {
    std::uint64_t words[2];
    std::memcpy(words, &lanes, sizeof words);
    std::size_t total = 0;
    for (std::uint64_t w : words) {
      w = (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
      total += static_cast<std::size_t>((w * 0x0001000100010001ull) >> 48);
    }
    return total;
  };
  while (n - i > 16) {
    Bytes16 high{};
    Bytes16 leads{};
    // Each byte lane counts to at most 255 before the lanes are added up.
    using Signed16 = signed char __attribute__((vector_size(16)));
    // Sixteen bytes and the one after them readable from i, in each chunk.
    const std::size_t chunks = std::min<std::size_t>(255, (n - i - 1) / 16);
    for (std::size_t chunk = 0; chunk < chunks; ++chunk, i += 16) {
      Bytes16 v;
      Bytes16 next;
      std::memcpy(&v, p + i, sizeof v);
      std::memcpy(&next, p + i + 1, sizeof next);
      high -= (Bytes16)((Signed16)v < 0);
      // C2..F4 moved to 00..32, every other byte above it.
      const Bytes16 lead = v - 0xC2;
      leads -= (Bytes16)((lead <= 0x32) & ((next & 0xC0) == 0x80));
    }
    counts.high += sum(high);
    counts.leads += sum(leads);
  }
  for (; i < n; ++i) {
    counts.high += p[i] >= 0x80;
    counts.leads += p[i] >= 0xC2 && p[i] <= 0xF4 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define DRILVA_WIDE_COUNT 1
// The same 32 bytes at a time for a processor with AVX2 and POPCNT, each
// comparison's bytes as one bit mask and counted; where it stops (fewer than 33
// bytes left) CountHighBytesFrom goes on.
[[gnu::target("avx2,popcnt")]] std::size_t CountHighBytesAvx2(const unsigned char* p, std::size_t n,
                                                              HighByteCounts& counts) {
  const __m256i firstLead = _mm256_set1_epi8(static_cast<char>(0xC2));
  const __m256i leadSpan = _mm256_set1_epi8(0x32);
  const __m256i topBits = _mm256_set1_epi8(static_cast<char>(0xC0));
  const __m256i continuation = _mm256_set1_epi8(static_cast<char>(0x80));
  std::size_t high = 0;
  std::size_t leads = 0;
  std::size_t i = 0;
  for (; n - i > 32; i += 32) {  // 32 bytes and the one after them
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
    high += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(v))));
    const __m256i lead = _mm256_sub_epi8(v, firstLead);
    const __m256i isLead = _mm256_cmpeq_epi8(_mm256_min_epu8(lead, leadSpan), lead);
    const __m256i follows = _mm256_cmpeq_epi8(_mm256_and_si256(next, topBits), continuation);
    leads += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(isLead, follows)))));
  }
  counts.high += high;
  counts.leads += leads;
  return i;
}

// The same 64 bytes at a time with AVX-512 (BW): the comparisons give masks.
[[gnu::target("avx512f,avx512bw,popcnt")]] std::size_t CountHighBytesAvx512(const unsigned char* p, std::size_t n,
                                                                            HighByteCounts& counts) {
  const __m512i firstLead = _mm512_set1_epi8(static_cast<char>(0xC2));
  const __m512i leadSpan = _mm512_set1_epi8(0x32);
  const __m512i topBits = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i continuation = _mm512_set1_epi8(static_cast<char>(0x80));
  std::size_t high = 0;
  std::size_t leads = 0;
  std::size_t i = 0;
  for (; n - i > 64; i += 64) {  // 64 bytes and the one after them
    const __m512i v = _mm512_loadu_si512(p + i);
    const __m512i next = _mm512_loadu_si512(p + i + 1);
    high += static_cast<std::size_t>(__builtin_popcountll(_mm512_movepi8_mask(v)));
    const __mmask64 isLead = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, firstLead), leadSpan);
    const __mmask64 follows = _mm512_cmpeq_epi8_mask(_mm512_and_si512(next, topBits), continuation);
    leads += static_cast<std::size_t>(__builtin_popcountll(isLead & follows));
  }
  counts.high += high;
  counts.leads += leads;
  return i;
}
#endif

// The 1-based line of a byte offset: after each LF, and after each CR not followed by LF.
int LineOfOffset(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      ++line;
  }
  return line;
}

std::string UnmappableMessage(std::string_view path, std::string_view text, char32_t character,
                              std::size_t offset) {
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(character));
  // A control character would show as nothing useful: its code alone names it.
  std::string shown = " ";
  if (character >= 0x20 && !(character >= 0x7F && character < 0xA0)) {
    shown = "「";
    platform::AppendUtf8(shown, character);
    shown += "」";
  }
  return res::FormatString(res::kIdsTableUnmappable,
                           {platform::PathForDisplay(path),
                            std::to_string(LineOfOffset(text, offset)), shown, code.data()});
}

}  // namespace

HighByteCounts CountHighBytes(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  HighByteCounts counts;
  std::size_t i = 0;
#if DRILVA_WIDE_COUNT
  static const bool hasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("popcnt");
  static const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  const TextScan widest = WidestTextScan();
  if (widest >= TextScan::Avx512 && hasAvx512)
    i = CountHighBytesAvx512(p, n, counts);
  else if (widest >= TextScan::Avx2 && hasAvx2)
    i = CountHighBytesAvx2(p, n, counts);
#endif
  CountHighBytesFrom(p, n, i, counts);
  return counts;
}

void Utf8TableScanner::Scan(const unsigned char* data, std::size_t n) {
  if (left_ == 0) return;
  n = std::min(n, left_);
  left_ -= n;
  std::string_view text(reinterpret_cast<const char*>(data), n);
  if (scanned_ == 0) scan_.byteOrderMark = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  const std::size_t base = scanned_ - carried_.size();
  scanned_ += n;
  std::string joined;
  if (!carried_.empty()) {
    joined = carried_;
    joined.append(text);
    text = joined;
  }
  // A sequence cut by the end of the block is judged with the next block.
  std::size_t complete = left_ > 0 ? CompleteUtf8Prefix(text) : text.size();
  ScanUtf8Text(text.substr(0, complete), base, scan_, [](std::size_t, std::size_t) {});
  carried_.assign(text.substr(complete));
}

Utf8Verdict JudgeUtf8Table(std::string_view bytes, std::size_t size, Utf8Scan& scan) {
  scan = Utf8Scan{};
  bytes = bytes.substr(0, size);
  scan.byteOrderMark = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  // A sequence cut by the end of bytes short of size is left for bytes that
  // never came: the scanner counts it neither way, and it is no UTF-8 table.
  const std::string_view judged =
      bytes.size() < size ? bytes.substr(0, CompleteUtf8Prefix(bytes)) : bytes;
  const HighByteCounts counts = CountHighBytes(judged);
  scan.ascii = counts.high == 0;
  // Every valid sequence begins at one of the leads and holds at most four of
  // the high bytes, and every other high byte is a bad one: so at most `leads`
  // sequences, and at least high - 4 x leads bad bytes.
  const bool someBad = counts.high > 4 * counts.leads;
  if (scan.ascii) return Utf8Verdict::ByteForm;
  if (someBad && !scan.byteOrderMark && counts.high >= 5 * counts.leads)
    return Utf8Verdict::ByteForm;  // bad bytes > 0, and as many as sequences at least
  // The full count, as a Utf8TableScanner(size) handed bytes makes it.
  const bool byteOrderMark = scan.byteOrderMark;
  scan = Utf8Scan{};
  scan.byteOrderMark = byteOrderMark;
  ScanUtf8Text(judged, 0, scan, [](std::size_t, std::size_t) {});
  if (scan.invalid > 0 && (scan.byteOrderMark || scan.sequences > scan.invalid))
    return Utf8Verdict::Broken;
  // A sequence cut by the end of bytes short of size leaves the verdict open.
  return scan.invalid == 0 && !scan.ascii && judged.size() == bytes.size() ? Utf8Verdict::Utf8
                                                                           : Utf8Verdict::ByteForm;
}

namespace {

// Copies sixteen bytes from in to out and returns how many of them lead up to
// the first byte of 0x80 or above (16 when there is none).
inline std::size_t CopySixteen(const unsigned char* in, unsigned char* out) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
  return high != 0 ? static_cast<std::size_t>(std::countr_zero(high)) : 16;
#else
  std::memcpy(out, in, 16);
  std::size_t i = 0;
  while (i < 16 && in[i] < 0x80) ++i;
  return i;
#endif
}

// The four bytes at p, the first in the lowest bits.
inline std::uint32_t LoadLittleEndian32(const unsigned char* p) {
  std::uint32_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap32(x);
  return x;
}

// The offset of the first byte of 0x80 or above in the n bytes at p, or n;
// sixty-four bytes at a time where the vector unit allows.
std::size_t FirstHighByte(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
  for (; n - i >= 64; i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; n - i >= 16; i += 16) {
    if (const auto high = static_cast<unsigned>(_mm_movemask_epi8(load(i))))
      return i + static_cast<std::size_t>(std::countr_zero(high));
  }
#endif
  return NextHighByte(std::string_view(reinterpret_cast<const char*>(p), n), i);
}

#if DRILVA_WIDE_COUNT
#define DRILVA_WIDE_CONVERT 1
constexpr std::size_t kWideChunk = 64;  // bytes of the block the wide conversion looks at at once

// For each mask of eight byte lanes, the byte shuffle that moves the lanes kept
// to the front, in order (the lanes after them are zero).
struct KeepShuffles {
  std::uint64_t control[256];
};
constexpr KeepShuffles MakeKeepShuffles() {
  KeepShuffles shuffles{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t control = 0;
    unsigned kept = 0;
    for (unsigned lane = 0; lane < 8; ++lane)
      if (mask >> lane & 1) control |= std::uint64_t{lane} << (8 * kept++);
    for (; kept < 8; ++kept) control |= std::uint64_t{0x80} << (8 * kept);
    shuffles.control[mask] = control;
  }
  return shuffles;
}
constexpr KeepShuffles kKeepShuffles = MakeKeepShuffles();

// The top bit of each of the 64 bytes of lo and hi, lo's first.
[[gnu::target("avx2")]] inline std::uint64_t TopBits(__m256i lo, __m256i hi) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}
// A bit for each of the 64 bytes of lo and hi whose bits in top are those of value.
[[gnu::target("avx2")]] inline std::uint64_t BitsWhere(__m256i lo, __m256i hi, __m256i top, __m256i value) {
  return TopBits(_mm256_cmpeq_epi8(_mm256_and_si256(lo, top), value),
                 _mm256_cmpeq_epi8(_mm256_and_si256(hi, top), value));
}

// The sixteen bytes at p, each in a lane of sixteen bits.
[[gnu::target("avx2")]] inline __m256i WidenSixteen(const unsigned char* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// What the wide conversion takes of a 64-byte chunk, from the masks of its bytes.
struct ChunkClass {
  unsigned taken;         // bytes taken: a character cut by the chunk's end is left for the next
  std::uint64_t leads;    // first bytes of the characters beyond ASCII taken
  std::uint64_t follows;  // their continuation bytes
};

// The bytes a chunk of 64 at p takes: a character cut by its end begins at byte
// 62 (a lead of three bytes) or 63 (a lead of two or three), and is left for
// the next chunk. Worked out from those two bytes alone, so that where the next
// chunk begins waits for two byte loads, not for the chunk's vector compares.
inline unsigned ChunkTaken(const unsigned char* p) {
  const unsigned at62 = static_cast<unsigned>(p[62] - 0xE0u) < 0x10u;  // E0..EF
  const unsigned at63 = static_cast<unsigned>(p[63] - 0xC0u) < 0x30u;  // C0..EF
  return at62 != 0 ? 62 : 64 - at63;
}

// Classes a chunk by the masks of its bytes of 0x80 and above, of its
// continuation bytes and of its leads of two and of three bytes, chunk.taken
// already set (ChunkTaken). False when the
// wide conversion cannot take it: a byte that begins no character of two or
// three bytes, or continuation bytes other than exactly those each lead calls for
// (those of the character cut by the chunk's end as far as they are in the chunk).
[[gnu::target("bmi2")]] inline bool ClassChunk(std::uint64_t high, std::uint64_t follows, std::uint64_t lead2,
                                               std::uint64_t lead3, ChunkClass& chunk) {
  if ((high & ~follows) != (lead2 | lead3)) return false;  // a lead of four bytes, or F8..FF
  if (follows != ((lead2 | lead3) << 1 | lead3 << 2)) return false;
  const std::uint64_t inChunk = _bzhi_u64(~0ull, chunk.taken);
  chunk.leads = (lead2 | lead3) & inChunk;
  chunk.follows = follows & inChunk;
  return true;
}

// The bytes of a chunk, its forms written over its characters' first bytes,
// that go to the output: ASCII, each form's first byte, and its second where it
// has one (never 0: zeros, the chunk's bytes of 0, marks a form of one byte).
[[gnu::target("bmi2")]] inline std::uint64_t KeptBytes(const ChunkClass& chunk, std::uint64_t zeros) {
  return (~chunk.follows | (chunk.leads << 1 & ~zeros)) & _bzhi_u64(~0ull, chunk.taken);
}

// A chunk of the wide conversion, its forms written, waiting to be moved to the
// output: its bytes (the forms over their characters' first bytes), where it
// began in the input, and the bytes of the copy it stands for.
struct WideChunk {
  alignas(64) unsigned char bytes[64 + 64];  // two bytes of a last form, and room for loads past it
  std::size_t r;
  ChunkClass classed;
};

// Moves a waiting chunk's kept bytes to out at w: ASCII, each form's first byte,
// and its second where it has one (never 0: 0 marks a form of one byte).
// False, with nothing written, when some character of it has no form (a form's
// first byte is never 0).
[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline bool FlushWideChunk(const WideChunk& chunk, unsigned char* out,
                                                                   std::size_t& w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk.bytes));
  const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk.bytes + 32));
  if (chunk.classed.leads == 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w + 32), b);
    w += chunk.classed.taken;
    return true;
  }
  const std::uint64_t zeros = TopBits(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero));
  if ((zeros & chunk.classed.leads) != 0) return false;
  const std::uint64_t keep = KeptBytes(chunk.classed, zeros);
  for (unsigned eighth = 0; eighth < 8; ++eighth) {
    const auto mask = static_cast<unsigned>(keep >> (8 * eighth) & 0xFF);
    const __m128i lanes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chunk.bytes + 8 * eighth));
    const __m128i control = _mm_cvtsi64_si128(static_cast<long long>(kKeepShuffles.control[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w), _mm_shuffle_epi8(lanes, control));
    w += static_cast<std::size_t>(__builtin_popcount(mask));
  }
  return true;
}

// The conversion 64 bytes at a time for a processor with AVX2, BMI and POPCNT,
// from r in `in` to w in `out` (w never ahead of r), while 64 bytes are left.
// A chunk's bytes are classed by vector compares into bit masks; when every byte
// beyond ASCII belongs to a character of two or three bytes that ends in the
// chunk (one cut by the chunk's end is left for the next), the code point that
// would begin at each byte is worked out sixteen at a time, and each
// character's form is looked up and written over its first bytes in a copy of
// the chunk: the only work done character by character, with no branch on a
// character's length. The bytes kept (ASCII, and each form's) are moved
// together eight at a time by a byte shuffle, a chunk later: the copy's bytes
// are then read back whole, not waited for while the forms are still being
// stored. It stops at a chunk it cannot take whole: a byte that begins no
// character of two or three bytes there, or a character with no form; the
// caller takes that chunk character by character.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] void ConvertChunksAvx2(const unsigned char* in, unsigned char* out,
                                                             std::size_t n, std::size_t& rAt, std::size_t& wAt) {
  const __m256i topTwo = _mm256_set1_epi8(static_cast<char>(0xC0));
  const __m256i topThree = _mm256_set1_epi8(static_cast<char>(0xE0));
  const __m256i topFour = _mm256_set1_epi8(static_cast<char>(0xF0));
  const __m256i continuation = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i low6 = _mm256_set1_epi16(0x3F);
  const __m256i low11 = _mm256_set1_epi16(0x7FF);
  const __m256i first3 = _mm256_set1_epi16(0x800);  // the first code point of three bytes
  const __m256i last2 = _mm256_set1_epi16(0xDF);    // the last lead of two bytes
  // Kept out of memory: a byte stored to out could otherwise be one of them.
  std::size_t r = rAt;
  std::size_t w = wAt;
  WideChunk chunks[2];
  WideChunk* waiting = nullptr;
  unsigned next = 0;
  alignas(32) std::uint16_t points[kWideChunk];
  while (n - r >= kWideChunk) {
    WideChunk& chunk = chunks[next];
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + r));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + r + 32));
    _mm256_store_si256(reinterpret_cast<__m256i*>(chunk.bytes), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(chunk.bytes + 32), b);
    chunk.r = r;
    const std::uint64_t high = TopBits(a, b);
    if (high == 0) {
      chunk.classed = {kWideChunk, 0, 0};
    } else {
      const std::uint64_t follows = BitsWhere(a, b, topTwo, continuation);  // 80..BF
      const std::uint64_t lead2 = BitsWhere(a, b, topThree, topTwo);         // C0..DF
      const std::uint64_t lead3 = BitsWhere(a, b, topFour, topThree);        // E0..EF
      chunk.classed.taken = ChunkTaken(in + r);
      if (!ClassChunk(high, follows, lead2, lead3, chunk.classed)) break;
      // The code point of a character of two or of three bytes beginning at each
      // byte, sixteen at a time; 0 (no form) where three bytes make an overlong one.
      for (unsigned at = 0; at < kWideChunk; at += 16) {
        const unsigned char* const from = in + r + at;
        const __m256i b0 = WidenSixteen(from);
        const __m256i low1 = _mm256_and_si256(WidenSixteen(from + 1), low6);
        const __m256i low2 = _mm256_and_si256(WidenSixteen(from + 2), low6);
        const __m256i cp2 = _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi16(b0, 6), low1), low11);
        __m256i cp3 = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(b0, 12), _mm256_slli_epi16(low1, 6)), low2);
        cp3 = _mm256_and_si256(cp3, _mm256_cmpeq_epi16(_mm256_max_epu16(cp3, first3), cp3));
        const __m256i cp = _mm256_blendv_epi8(cp2, cp3, _mm256_cmpgt_epi16(b0, last2));
        _mm256_store_si256(reinterpret_cast<__m256i*>(points + at), cp);
      }
      for (std::uint64_t m = chunk.classed.leads; m != 0; m = _blsr_u64(m)) {
        const auto p = static_cast<unsigned>(std::countr_zero(m));
        const std::uint16_t form = platform::kTableForms[points[p]];
        std::memcpy(chunk.bytes + p, &form, 2);
      }
    }
    if (waiting != nullptr && !FlushWideChunk(*waiting, out, w)) {
      r = waiting->r;
      waiting = nullptr;
      break;
    }
    waiting = &chunk;
    next ^= 1;
    r += chunk.classed.taken;
  }
  if (waiting != nullptr && !FlushWideChunk(*waiting, out, w)) r = waiting->r;
  rAt = r;
  wAt = w;
}

// The bytes at p of the leads of a chunk, packed, each in a lane of sixteen
// bits (the zero-masked extract: GCC warns of the undefined lanes of a cast).
[[gnu::target("avx512f,avx512bw,avx512vbmi2")]] inline __m512i PackedBytes(const unsigned char* p, __mmask64 leads) {
  const __m512i packed = _mm512_maskz_compress_epi8(leads, _mm512_loadu_si512(p));
  return _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xF, packed, 0));
}

// The code points of the characters of two or three bytes that begin at the
// leads of the 64 bytes at p, packed in order, one in each lane of sixteen bits
// (a chunk has at most 32 of them): each character's first, second and third
// bytes are packed by the leads first, so the code points are worked out for
// them alone. 0 (no form) for an overlong character of three bytes. Reads two
// bytes past the 64.
[[gnu::target("avx512f,avx512bw,avx512vbmi2")]] inline __m512i PackedCodePoints(const unsigned char* p,
                                                                              __mmask64 leads) {
  const __m512i low6 = _mm512_set1_epi16(0x3F);
  const __m512i b0 = PackedBytes(p, leads);
  const __m512i low1 = _mm512_and_si512(PackedBytes(p + 1, leads), low6);
  const __m512i low2 = _mm512_and_si512(PackedBytes(p + 2, leads), low6);
  const __m512i cp2 = _mm512_and_si512(_mm512_or_si512(_mm512_slli_epi16(b0, 6), low1), _mm512_set1_epi16(0x7FF));
  __m512i cp3 = _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(b0, 12), _mm512_slli_epi16(low1, 6)), low2);
  cp3 = _mm512_maskz_mov_epi16(_mm512_cmpge_epu16_mask(cp3, _mm512_set1_epi16(0x800)), cp3);
  return _mm512_mask_blend_epi16(_mm512_cmpgt_epu16_mask(b0, _mm512_set1_epi16(0xDF)), cp2, cp3);
}

// ConvertChunksAvx2 for a processor with AVX-512 (BW, VBMI2), sixteen chunks at
// a time, with no loop over a chunk's characters: a chunk is one register and
// its classes come as masks. First the code points of each chunk's characters
// are packed together (PackedCodePoints), one after another for the sixteen
// chunks; then their forms are looked up in one loop (a chunk's loop would end
// at a different count each time, and the branch that ends it would be
// mispredicted once a chunk); then the forms' bytes are expanded into their
// characters' first two bytes (a second byte of 0 for a form of one byte), and
// the chunk's bytes kept moved together by one compress.
[[gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")]] void ConvertChunksAvx512(
    const unsigned char* in, unsigned char* out, std::size_t n, std::size_t& rAt, std::size_t& wAt) {
  constexpr unsigned kGroup = 16;  // chunks whose forms are looked up in one loop
  const __m512i topTwo = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i topThree = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i topFour = _mm512_set1_epi8(static_cast<char>(0xF0));
  const __m512i continuation = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i zero = _mm512_setzero_si512();
  struct Chunk {
    ChunkClass classed;
    unsigned first;  // its first character's place among the group's
  };
  Chunk chunks[kGroup];
  // A chunk of 64 bytes has at most 32 characters beyond ASCII; a chunk's 32
  // forms are read at once.
  alignas(64) std::uint16_t points[kGroup * 32 + 32];
  alignas(64) std::uint16_t forms[kGroup * 32 + 32];
  std::size_t r = rAt;
  std::size_t w = wAt;
  for (bool more = true; more && n - r >= kWideChunk;) {
    unsigned count = 0;
    unsigned characters = 0;
    for (std::size_t at = r; count < kGroup && n - at >= kWideChunk; at += chunks[count++].classed.taken) {
      Chunk& chunk = chunks[count];
      const __m512i v = _mm512_loadu_si512(in + at);
      chunk.first = characters;
      const std::uint64_t high = _mm512_movepi8_mask(v);
      if (high == 0) {
        chunk = {{64, 0, 0}, characters};
        continue;
      }
      const std::uint64_t follows = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, topTwo), continuation);
      const std::uint64_t lead2 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, topThree), topTwo);
      const std::uint64_t lead3 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, topFour), topThree);
      chunk.classed.taken = ChunkTaken(in + at);
      // A chunk the wide conversion cannot take: the group ends before it.
      if (!ClassChunk(high, follows, lead2, lead3, chunk.classed)) {
        more = false;
        break;
      }
      _mm512_storeu_si512(points + characters, PackedCodePoints(in + at, chunk.classed.leads));
      characters += static_cast<unsigned>(__builtin_popcountll(chunk.classed.leads));
    }
    // Four lookups a turn: the loop's own instructions were half of each lookup's.
#pragma GCC unroll 4
    for (unsigned i = 0; i < characters; ++i) forms[i] = platform::kTableForms[points[i]];
    for (unsigned k = 0; k < count; ++k) {
      const Chunk& chunk = chunks[k];
      const __m512i v = _mm512_loadu_si512(in + r);
      if (chunk.classed.leads == 0) {  // ASCII, but for a character cut by the chunk's end
        _mm512_storeu_si512(out + w, v);
        r += chunk.classed.taken;
        w += chunk.classed.taken;
        continue;
      }
      // The forms' bytes in memory are each form's first byte, then its second:
      // the order of the places they go to, a character's first two bytes.
      const __m512i bytes = _mm512_mask_expand_epi8(v, chunk.classed.leads | chunk.classed.leads << 1,
                                                    _mm512_loadu_si512(forms + chunk.first));
      // A form's first byte is never 0, its second 0 for a form of one byte; no
      // form below U+0080 (C0, C1) nor for a surrogate.
      const std::uint64_t zeros = _mm512_cmpeq_epi8_mask(bytes, zero);
      if ((zeros & chunk.classed.leads) != 0) {
        more = false;
        break;
      }
      const std::uint64_t keep = KeptBytes(chunk.classed, zeros);
      _mm512_storeu_si512(out + w, _mm512_maskz_compress_epi8(keep, bytes));
      w += static_cast<std::size_t>(__builtin_popcountll(keep));
      r += chunk.classed.taken;
    }
  }
  rAt = r;
  wAt = w;
}

// The widest conversion the processor runs and the limit of LimitTextScan allows.
TextScan WideConversion() {
  static const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                              __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  static const bool hasAvx512 = hasAvx2 && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
  const TextScan widest = WidestTextScan();
  if (widest >= TextScan::Avx512 && hasAvx512) return TextScan::Avx512;
  if (widest >= TextScan::Avx2 && hasAvx2) return TextScan::Avx2;
  return TextScan::Baseline;
}
#endif

}  // namespace

bool Utf8FirstBlock::LooksLikeUtf8(const unsigned char* block, std::size_t n) {
  const std::size_t high = FirstHighByte(block, n);
  asciiBlock_ = high == n;
  firstHigh_ = high;
  return high != n && Utf8SequenceLength(std::string_view(reinterpret_cast<const char*>(block), n), high) != 0;
}

std::size_t Utf8FirstBlock::Convert(unsigned char* block, std::size_t n, std::size_t size) {
  if (!LooksLikeUtf8(block, n)) return n;
  copy_.reset(new unsigned char[n + kReadSlack]);
  std::memcpy(copy_.get(), block, n);
  std::memset(copy_.get() + n, 0, kReadSlack);
  return ConvertAll(copy_.get(), n, size, block);  // the bytes before firstHigh_ are in place
}

std::size_t Utf8FirstBlock::ConvertInto(const unsigned char* block, std::size_t n, std::size_t size,
                                        unsigned char* out) {
  std::memcpy(out, block, firstHigh_);
  return ConvertAll(block, n, size, out);
}

// Converts the n bytes at block into out from the first byte beyond ASCII, as
// LooksLikeUtf8 found it; out holds the bytes before it already.
std::size_t Utf8FirstBlock::ConvertAll(const unsigned char* block, std::size_t n, std::size_t size,
                                       unsigned char* out) {
  converted_ = true;
  original_ = block;
  block_ = out;
  read_ = n;
  fileSize_ = size;
  const std::string_view text(reinterpret_cast<const char*>(block), n);
  start_ = firstHigh_ == 0 && text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : firstHigh_;
  ConvertFrom(start_, firstHigh_);
  return convertedEnd_;
}

// Converts the block as read from r into the converted block from w, to its end or to
// the first byte that begins no valid character there.
void Utf8FirstBlock::ConvertFrom(std::size_t r, std::size_t w) {
  const unsigned char* const in = original_;
  unsigned char* const out = block_;
  const std::size_t n = read_;
  // The character beyond ASCII at r converted by ConvertOne, r and w moved past
  // it; false where no valid character begins there.
  const auto convertOne = [&] {
    const Position next = ConvertOne(r, w);
    if (next.r == kNoCharacter) return false;
    r = next.r;
    w = next.w;
    return true;
  };
  // Where the conversion ends, in the block as read and in the converted one.
  const auto stop = [&] {
    originalEnd_ = r;
    convertedEnd_ = w;
  };
#if DRILVA_WIDE_CONVERT
  // The wide conversion as far as it goes, each chunk it leaves character by
  // character; the last bytes as below.
  if (const TextScan wide = WideConversion(); wide != TextScan::Baseline) {
    for (;;) {
      if (wide == TextScan::Avx512) ConvertChunksAvx512(in, out, n, r, w);
      else ConvertChunksAvx2(in, out, n, r, w);
      if (n - r < kWideChunk) break;
      for (const std::size_t end = r + kWideChunk; r < end;) {
        if (in[r] < 0x80) {
          out[w++] = in[r++];
          continue;
        }
        if (!convertOne()) return stop();
      }
    }
  }
#endif
  for (;;) {
    // Sixteen bytes copied at a time up to a byte beyond ASCII; then the
    // characters from there, while one follows another. The copy stays in the
    // block: w is never ahead of r.
    while (n - r >= 16) {
      const std::size_t ascii = CopySixteen(in + r, out + w);
      r += ascii;
      w += ascii;
      if (ascii == 16) continue;
      do {
        // The character's bytes at once (three more are readable past any byte
        // of the block), checked and looked up without a branch on its bytes
        // beyond its length.
        const std::uint32_t x = LoadLittleEndian32(in + r);
        std::uint16_t form;
        std::size_t length;
        if ((x & 0xF0) >= 0xE0) {
          const std::uint32_t cp = (x & 0x0F) << 12 | (x >> 2 & 0xFC0) | (x >> 16 & 0x3F);
          form = platform::kTableForms[cp];
          // E0..EF and two continuation bytes, no overlong form; a surrogate has no form.
          if ((x & 0xC0C0F0) != 0x8080E0 || cp < 0x800) form = 0;
          length = 3;
        } else {
          const std::uint32_t cp = (x & 0x1F) << 6 | (x >> 8 & 0x3F);
          form = platform::kTableForms[cp];  // none below U+0080: C0 and C1 lead no character
          if ((x & 0xC0E0) != 0x80C0) form = 0;
          length = 2;
        }
        if (form == 0) [[unlikely]] {
          if (!convertOne()) return stop();
          continue;
        }
        // Branches on the lengths, not arithmetic: predicted, they keep the next
        // character from waiting for this one's form.
        if (form > 0xFF) {
          std::memcpy(out + w, &form, 2);
          w += 2;
        } else {
          out[w] = static_cast<unsigned char>(form);
          w += 1;
        }
        r += length;
      } while (r < n && in[r] >= 0x80);
    }
    if (r == n) break;
    if (in[r] < 0x80) {
      out[w++] = in[r++];
      continue;
    }
    if (!convertOne()) break;
  }
  stop();
}

// The character beyond ASCII at r, whatever its length: its byte form written
// at w, or the character itself when it has none (the first such noted). The
// positions past it, or r kNoCharacter when no valid character begins there.
Utf8FirstBlock::Position Utf8FirstBlock::ConvertOne(std::size_t r, std::size_t w) {
  const unsigned char* const in = original_;
  const std::string_view text(reinterpret_cast<const char*>(in), read_);
  const std::size_t length = Utf8SequenceLength(text, r);
  if (length == 0) return {kNoCharacter, w};
  std::size_t pos = r;
  const char32_t character = platform::DecodeUtf8(text, pos);
  const std::uint16_t form = platform::TableFormOf(character);
  if (form == 0) {
    if (unmappableAt_ == std::string_view::npos) {
      unmappableAt_ = w;
      unmappable_ = character;
    }
    std::memcpy(block_ + w, in + r, length);
    w += length;
  } else {
    block_[w++] = static_cast<unsigned char>(form);
    if (form > 0xFF) block_[w++] = static_cast<unsigned char>(form >> 8);
  }
  return {r + length, w};
}

// The bytes the converted block holds for the valid character of length bytes at r.
std::size_t Utf8FirstBlock::ConvertedLength(std::size_t r, std::size_t length) const {
  if (length == 1) return 1;
  const std::string_view text(reinterpret_cast<const char*>(original_), read_);
  const std::uint16_t form = platform::TableFormOf(platform::DecodeUtf8(text, r));
  return form == 0 ? length : form > 0xFF ? 2 : 1;
}

Utf8FirstBlock::Verdict Utf8FirstBlock::Judge(std::size_t taken, bool cellsDone) const {
  // The reader stops at its last cell or at the end of what it is handed: that
  // end is the file's only when the whole file was converted.
  if (!cellsDone && !(taken == convertedEnd_ && originalEnd_ == fileSize_)) return Verdict::Unsettled;
  if (FileBytesTaken(taken) <= firstHigh_) return Verdict::Ascii;
  return taken > unmappableAt_ ? Verdict::Unmappable : Verdict::Utf8;
}

std::size_t Utf8FirstBlock::FileBytesTaken(std::size_t taken) const {
  if (taken >= convertedEnd_) return originalEnd_;
  if (taken <= firstHigh_ && start_ == firstHigh_) return taken;
  // Character by character from the nearer end of the conversion.
  const unsigned char* const in = original_;
  const std::string_view text(reinterpret_cast<const char*>(in), read_);
  std::size_t r = start_;
  std::size_t w = firstHigh_;
  if (taken - firstHigh_ <= convertedEnd_ - taken) {
    while (w < taken) {
      const std::size_t length = Utf8SequenceLength(text, r);
      w += ConvertedLength(r, length);
      r += length;
    }
    return r;
  }
  r = originalEnd_;
  w = convertedEnd_;
  while (w > taken) {
    std::size_t begin = r - 1;
    while ((in[begin] & 0xC0) == 0x80) --begin;
    w -= ConvertedLength(begin, r - begin);
    r = begin;
  }
  return r;
}

std::string Utf8FirstBlock::UnmappableMessage(std::string_view path) const {
  const std::string_view converted(reinterpret_cast<const char*>(block_), convertedEnd_);
  return drilva::UnmappableMessage(path, converted, unmappable_, unmappableAt_);
}

bool ConvertUtf8Table(std::string_view raw, std::string_view path, std::string& converted,
                      std::string& reason) {
  std::string_view text(raw);
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  char32_t unmappable = 0;
  std::size_t offset = 0;
  if (ToTableBytes(text, converted, unmappable, offset)) return true;
  reason = UnmappableMessage(path, text, unmappable, offset);
  return false;
}

std::string BrokenUtf8Message(std::string_view path, std::string_view before, const Utf8Scan& scan) {
  std::array<char, 4> hex{};
  std::snprintf(hex.data(), hex.size(), "%02X", scan.firstInvalidByte);
  return res::FormatString(res::kIdsTableBadUtf8,
                           {platform::PathForDisplay(path),
                            std::to_string(LineOfOffset(before, before.size())),
                            std::to_string(scan.firstInvalid), hex.data()});
}

}  // namespace drilva
