#include "table/conjugation_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/encoding.h"
#include "platform/file_io.h"
#include "res/resources.h"
#include "table/byte_masks.h"
#include "table/utf8_table.h"

namespace drilva {

ConjugationTable g_table;

namespace {

constexpr std::size_t kBlockSize = 4096;    // bytes the reader asks of a source at once, unless it reads more
constexpr std::size_t kBufferSlack = 65;
// The first textBuffer of a load: any real table fits; a longer one grows it.
constexpr std::size_t kFirstBufferBytes = 64 * 1024;    // final terminator + 32 sentinel cells of 2 bytes
constexpr unsigned char kSeparators[] = {1, ','};  // length byte, then the separator bytes

// The byte reader: one block of the file and the place in it. A source that
// reads more at once (BlockSize) gets a block of its own size, up to the file's.
struct BlockReader {
  std::array<unsigned char, kBlockSize> small{};  // the block of 4096 bytes
  std::unique_ptr<unsigned char[]> large;         // a larger block, while a load uses one
  unsigned char* block = small.data();            // the current block of the file
  std::size_t capacity = kBlockSize;              // bytes asked of the source for a block
  std::size_t readPosition = 0;                   // next byte of block; 0 reads a new block
  std::size_t validBytes = kBlockSize;            // bytes of block that hold file data
};

BlockReader g_reader;             // the reader's state for the table being read
std::size_t g_bufferSize = 0;     // bytes allocated for g_table.textBuffer (std::malloc)
std::size_t g_bytesTaken = 0;     // bytes of the source the last read took
std::size_t g_fileBytesTaken = 0; // bytes of the loaded file itself the last load took
std::size_t g_storedBytes = 0;    // bytes of textBuffer ahead of the sentinel row
bool g_closedAtEnd = false;       // the last read closed its last cell at the end of the bytes
bool g_bufferFailed = false;      // the last read could not grow textBuffer
std::string g_loadFailureReason;  // why the last load was refused, "" when not said

enum class CommentState { Text, Slash, BlockComment, LineComment, BlockStar };

bool IsSeparator(unsigned char byte) {
  for (unsigned i = 1; i <= kSeparators[0]; ++i)
    if (kSeparators[i] == byte) return true;
  return false;
}

// The bytes that ordinary text cannot simply store: line ends, the slash that may
// open a comment, the dropped quote and TAB, and the separators.
constexpr std::array<bool, 256> kTextSpecial = [] {
  std::array<bool, 256> special{};
  for (unsigned char b : {'\r', '\n', '/', '"', '\t'}) special[b] = true;
  for (unsigned i = 1; i <= kSeparators[0]; ++i) special[kSeparators[i]] = true;
  return special;
}();

// Sixteen bytes of text, compared all at once through the compiler's vector
// extensions (plain byte code where the target has no vector unit).
using bytemask::Bytes16;
using bytemask::Words2;

// Bytes from memory as a vector.
template <class Vector>
Vector Load(const unsigned char* bytes) {
  Vector v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The bytes of v that ordinary text past the first line drops: line ends,
// quotes and TABs ('\t' and '\r' differ only in the bit of 4).
auto DroppedBytes(Bytes16 v) { return ((v | 4) == '\r') | (v == '\n') | (v == '"'); }

// The separators among the bytes of v.
auto SeparatorBytes(Bytes16 v) {
  static_assert(kSeparators[0] == 1, "one separator byte: the vector code compares with it alone");
  return v == kSeparators[1];
}

// The bytes of v stored with a 0 in place of each separator.
void StoreWithTerminators(char* to, Bytes16 v) {
  const Bytes16 stored = v & ~(Bytes16)SeparatorBytes(v);
  std::memcpy(to, &stored, sizeof stored);
}

// The state of the scan of cells, held in locals while it runs: the stores
// into textBuffer could otherwise be taken to change it.
struct CellScan {
  char* write;            // where the next byte is stored
  const char* cellStart;  // start of the cell being read
  std::size_t count;      // cells closed
  const char** cells;     // g_table.cells
};

// Sixteen bytes, at least 32 short of the end and 16 cells short of the last:
// the bytes before the first line end, '/', quote or TAB stored at once with a
// 0 for each separator, and a cell closed at each; a line end, quote or TAB
// then dropped (and the LF of a CR LF with it). Returns where it stopped: at a
// '/', or past what it took.
const unsigned char* TakeChunk(CellScan& scan, const unsigned char* p) {
  const Bytes16 v = Load<Bytes16>(p);
  const auto others = DroppedBytes(v) | (v == '/');
  StoreWithTerminators(scan.write, v);  // what is past the bytes taken is overwritten later
  // The halves as words, taken from the vector registers themselves.
  const Words2 other = (Words2)others;
  Words2 words = (Words2)SeparatorBytes(v) & 0x0101010101010101ull;
  std::size_t taken = 16;
  if (other[0] != 0) {
    taken = static_cast<std::size_t>(std::countr_zero(other[0])) >> 3;
    words[0] &= (std::uint64_t{1} << (8 * taken)) - 1;
    words[1] = 0;
  } else if (other[1] != 0) {
    const std::size_t k = static_cast<std::size_t>(std::countr_zero(other[1])) >> 3;
    words[1] &= (std::uint64_t{1} << (8 * k)) - 1;
    taken = 8 + k;
  }
  for (int w = 0; w < 2; ++w) {
    for (std::uint64_t hits = words[w]; hits != 0; hits &= hits - 1) {
      scan.cells[scan.count++] = scan.cellStart;
      scan.cellStart = scan.write + w * 8 + (std::countr_zero(hits) >> 3) + 1;
    }
  }
  scan.write += taken;
  p += taken;
  if (taken == 16 || *p == '/') return p;
  ++p;
  if (*p == '\n') ++p;
  return p;
}

// The special bytes of 64 bytes of text, bit i for byte i.
struct BlockMasks {
  std::uint64_t separators;
  std::uint64_t dropped;  // line ends, quotes, TABs
  std::uint32_t slashes;  // not 0 when some byte is a '/'
};

// The vector code of the block scan below for every target: sixteen bytes at a
// time, the bits gathered as bytemask does.
struct BaselineBlocks {
  // Stores 64 bytes at write with a 0 for each separator, and marks their special bytes.
  static BlockMasks Store(const unsigned char* p, char* write) {
    BlockMasks masks{0, 0, 0};
    bytemask::Hits16 slashes{};
    for (int i = 0; i < 4; ++i) {
      const Bytes16 v = Load<Bytes16>(p + 16 * i);
      StoreWithTerminators(write + 16 * i, v);
      masks.separators |= std::uint64_t{bytemask::Mask16(SeparatorBytes(v))} << (16 * i);
      masks.dropped |= std::uint64_t{bytemask::Mask16(DroppedBytes(v))} << (16 * i);
      slashes |= v == '/';
    }
    masks.slashes = bytemask::Mask16(slashes);
    return masks;
  }
  // Stores 64 bytes at to with a 0 for each separator.
  static void StoreFrom(char* to, const unsigned char* from) {
    for (int i = 0; i < 4; ++i) StoreWithTerminators(to + 16 * i, Load<Bytes16>(from + 16 * i));
  }
  static int CountBits(std::uint64_t x) { return bytemask::CountBits(x); }
  // The trailing zeros of x, 64 when x is 0, without a branch on that.
  static std::uint64_t TrailingZeros(std::uint64_t x) {
    return static_cast<std::uint64_t>(__builtin_ctzll(x | (std::uint64_t{1} << 63))) + (x == 0);
  }
  // The trailing zeros of x when x is not 0; any value below 64 when it is.
  static std::uint64_t LowestBit(std::uint64_t x) {
    return static_cast<std::uint64_t>(__builtin_ctzll(x | (std::uint64_t{1} << 63)));
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define DRILVA_WIDE_BLOCKS 1
// The same for a processor with AVX2, BMI1 and POPCNT: 32 bytes at a time, and
// the count and trailing-zero instructions. Chosen at run time (LimitTextScan).
struct WideBlocks {
  [[gnu::target("avx2,bmi,popcnt")]] static std::uint64_t Mask32(__m256i hits) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
  }
  [[gnu::target("avx2,bmi,popcnt")]] static __m256i Load32(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  [[gnu::target("avx2,bmi,popcnt")]] static __m256i Separators(__m256i v) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kSeparators[1])));
  }
  [[gnu::target("avx2,bmi,popcnt")]] static __m256i Dropped(__m256i v) {
    const __m256i tabOrCr = _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(4)), _mm256_set1_epi8('\r'));
    const __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
    const __m256i quote = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'));
    return _mm256_or_si256(tabOrCr, _mm256_or_si256(lf, quote));
  }
  [[gnu::target("avx2,bmi,popcnt")]] static void StoreWithTerminators(char* to, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_andnot_si256(Separators(v), v));
  }
  [[gnu::target("avx2,bmi,popcnt")]] static BlockMasks Store(const unsigned char* p, char* write) {
    const __m256i v0 = Load32(p), v1 = Load32(p + 32);
    StoreWithTerminators(write, v0);
    StoreWithTerminators(write + 32, v1);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i slashes = _mm256_or_si256(_mm256_cmpeq_epi8(v0, slash), _mm256_cmpeq_epi8(v1, slash));
    return BlockMasks{Mask32(Separators(v0)) | Mask32(Separators(v1)) << 32,
                      Mask32(Dropped(v0)) | Mask32(Dropped(v1)) << 32,
                      static_cast<std::uint32_t>(Mask32(slashes))};
  }
  [[gnu::target("avx2,bmi,popcnt")]] static void StoreFrom(char* to, const unsigned char* from) {
    StoreWithTerminators(to, Load32(from));
    StoreWithTerminators(to + 32, Load32(from + 32));
  }
  [[gnu::target("avx2,bmi,popcnt")]] static int CountBits(std::uint64_t x) { return __builtin_popcountll(x); }
  [[gnu::target("avx2,bmi,popcnt")]] static std::uint64_t TrailingZeros(std::uint64_t x) {
    return _tzcnt_u64(x);  // 64 when x is 0
  }
  [[gnu::target("avx2,bmi,popcnt")]] static std::uint64_t LowestBit(std::uint64_t x) { return _tzcnt_u64(x); }
};
#endif

// Ends the block scan: the entries from the cell being read on hold nothing,
// as before it (the unconditional stores reach 16 past the last cell).
const unsigned char* LeaveBlocks(CellScan& scan, const unsigned char* p) {
  std::fill_n(scan.cells + scan.count, 17, nullptr);
  return p;
}

// The block at p taken sixteen bytes at a time instead, for a block scan whose
// cell count and write position live in count and write: false when the block
// scan must stop at p (a '/' there, or the last cells near), with scan then
// holding where the 16-byte scan stopped.
[[gnu::always_inline]] inline bool TakeBlockInChunks(CellScan& scan, const unsigned char*& p, std::size_t& count,
                                                     char*& write) {
  scan.count = count;
  scan.write = write;
  scan.cellStart = scan.cells[count];
  const unsigned char* const blockEnd = p + 64;
  while (p < blockEnd && scan.count <= kMaxCells - 16 && *p != '/') p = TakeChunk(scan, p);
  if (*p == '/' || scan.count > kMaxCells - 64) return false;
  count = scan.count;
  write = scan.write;
  scan.cells[count] = scan.cellStart;
  return true;
}

// Past the first line, 64 bytes at a time while at least 128 are left and 64
// cells short of the last: each block is stored whole (a 0 for each separator),
// then once more from the byte after its first run of line ends, quotes and TABs
// to where that run began, so the run is dropped with no branch on where it
// lies; and a pointer stored for each separator, eight of them whether there are
// so many or not. A block with a '/' or with two such runs goes sixteen bytes at
// a time. Meanwhile the start of the cell being read is kept in the cell's own
// entry, and the entries past it may hold pointers left by the unconditional
// stores: both are put right at the end. Stores past the bytes kept are
// overwritten by what follows; they stay inside textBuffer, as the write
// position is never ahead of the bytes taken and the buffer has room for all of
// them. Returns where it stopped: at a '/', or where the 16-byte scan goes on.
template <class Blocks>
[[gnu::always_inline]] inline const unsigned char* TakeBlocks(CellScan& scan, const unsigned char* p,
                                                              const unsigned char* end) {
  const char** const cells = scan.cells;
  std::size_t count = scan.count;
  char* write = scan.write;
  cells[count] = scan.cellStart;
  while (end - p >= 128 && count <= kMaxCells - 64) {
    const BlockMasks masks = Blocks::Store(p, write);
    // The first run of dropped bytes is [first, after); adding its lowest bit
    // to the mask clears the run and leaves the bits of any later run.
    const std::uint64_t dropped = masks.dropped;
    const std::uint64_t lowest = dropped & (0 - dropped);
    const std::uint64_t carried = dropped + lowest;
    if ((masks.slashes | (dropped & carried)) != 0) {
      if (!TakeBlockInChunks(scan, p, count, write)) return LeaveBlocks(scan, p);
      continue;
    }
    const std::uint64_t first = Blocks::TrailingZeros(dropped);             // 64 when there is none
    const std::uint64_t after = Blocks::TrailingZeros(carried & ~dropped);  // 64 when the run ends the block
    const std::uint64_t run = after - first;
    Blocks::StoreFrom(write + first, p + after);
    // The separators where their bytes went: those past the run move back by its length.
    const std::uint64_t before = lowest - 1;  // all bits when nothing is dropped
    std::uint64_t stored = (masks.separators & before) | ((masks.separators & ~before) >> (run & 63));
    char* const base = write + 1;
    for (std::size_t i = 1; i <= 8; ++i) {
      cells[count + i] = base + Blocks::LowestBit(stored);
      stored &= stored - 1;
    }
    for (std::size_t i = count + 9; stored != 0; ++i, stored &= stored - 1)
      cells[i] = base + Blocks::LowestBit(stored);
    count += static_cast<std::size_t>(Blocks::CountBits(masks.separators));
    write += 64 - run;
    p += 64;
  }
  scan.count = count;
  scan.write = write;
  scan.cellStart = cells[count];
  return LeaveBlocks(scan, p);
}

const unsigned char* TakeBaselineBlocks(CellScan& scan, const unsigned char* p, const unsigned char* end) {
  return TakeBlocks<BaselineBlocks>(scan, p, end);
}

#if DRILVA_WIDE_BLOCKS
[[gnu::target("avx2,bmi,popcnt")]] const unsigned char* TakeWideBlocks(CellScan& scan, const unsigned char* p,
                                                                       const unsigned char* end) {
  return TakeBlocks<WideBlocks>(scan, p, end);
}

// The processor has what WideBlocks needs (the system saving its registers included).
bool HasWideBlocks() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("popcnt");
  return has;
}

#define DRILVA_AVX512_BLOCKS "avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"

// The block scan for a processor with AVX-512 (BW and VBMI2): the special bytes
// of 64 come as masks of their own, the bytes kept are packed with one
// instruction (any number of line ends, quotes and TABs dropped, no second
// store), and the cell pointers are made 16 at a time from the packed places of
// the separators: the same cells as TakeBlocks, with the same unconditional
// stores past the last cell (16 of them), put right by LeaveBlocks.
[[gnu::target(DRILVA_AVX512_BLOCKS)]] const unsigned char* TakeAvx512Blocks(CellScan& scan, const unsigned char* p,
                                                                            const unsigned char* end) {
  const char** const cells = scan.cells;
  std::size_t count = scan.count;
  char* write = scan.write;
  cells[count] = scan.cellStart;
  const __m512i separator = _mm512_set1_epi8(static_cast<char>(kSeparators[1]));
  const __m512i places = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                         44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                         25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                         5, 4, 3, 2, 1, 0);
  while (end - p >= 128 && count <= kMaxCells - 64) {
    const __m512i v = _mm512_loadu_si512(p);
    if (_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('/')) != 0) {
      if (!TakeBlockInChunks(scan, p, count, write)) return LeaveBlocks(scan, p);
      continue;
    }
    const __mmask64 separators = _mm512_cmpeq_epi8_mask(v, separator);
    const __mmask64 dropped =
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, _mm512_set1_epi8(4)), _mm512_set1_epi8('\r')) |
        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
    const __mmask64 kept = ~dropped;
    _mm512_storeu_si512(write, _mm512_maskz_compress_epi8(kept, _mm512_maskz_mov_epi8(~separators, v)));
    // Where the separators went among the bytes kept, in order.
    const std::uint64_t stored = _pext_u64(separators, kept);
    const __m512i at = _mm512_maskz_compress_epi8(stored, places);
    const __m512i base = _mm512_set1_epi64(reinterpret_cast<long long>(write + 1));
    // (The zero-masked forms: GCC warns of the undefined upper lanes of the others.)
    const __m128i first16 = _mm512_maskz_extracti32x4_epi32(0xF, at, 0);
    _mm512_storeu_si512(cells + count + 1, _mm512_add_epi64(base, _mm512_maskz_cvtepu8_epi64(0xFF, first16)));
    _mm512_storeu_si512(cells + count + 9,
                        _mm512_add_epi64(base, _mm512_maskz_cvtepu8_epi64(0xFF, _mm_srli_si128(first16, 8))));
    const auto separatorCount = static_cast<std::size_t>(__builtin_popcountll(separators));
    if (separatorCount > 16) {  // the rest one by one, from the 17th separator's bit on
      std::uint64_t rest = stored;
      for (int j = 0; j < 16; ++j) rest = _blsr_u64(rest);
      for (std::size_t j = 17; rest != 0; ++j, rest = _blsr_u64(rest)) cells[count + j] = write + 1 + _tzcnt_u64(rest);
    }
    count += separatorCount;
    write += __builtin_popcountll(kept);
    p += 64;
  }
  scan.count = count;
  scan.write = write;
  scan.cellStart = cells[count];
  return LeaveBlocks(scan, p);
}

bool HasAvx512Blocks() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
                          __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                          __builtin_cpu_supports("popcnt");
  return has;
}
#endif

TextScan g_widestScan = TextScan::Avx512;  // LimitTextScan: the widest code a load may take

const unsigned char* TakeTextBlocks(CellScan& scan, const unsigned char* p, const unsigned char* end) {
#if DRILVA_WIDE_BLOCKS
  if (g_widestScan >= TextScan::Avx512 && HasAvx512Blocks()) return TakeAvx512Blocks(scan, p, end);
  if (g_widestScan >= TextScan::Avx2 && HasWideBlocks()) return TakeWideBlocks(scan, p, end);
#endif
  return TakeBaselineBlocks(scan, p, end);
}

// Marks the bytes of a 16-byte chunk that kTextSpecial marks: byte i of the
// chunk is special when byte i of the two words (in memory order) is all ones.
void SpecialBytesOf16(const unsigned char* chunk, std::uint64_t (&words)[2]) {
  Bytes16 v;
  std::memcpy(&v, chunk, sizeof v);
  auto hits = v == '\r';
  hits |= v == '\n';
  hits |= v == '/';
  hits |= v == '"';
  hits |= v == '\t';
  for (unsigned i = 1; i <= kSeparators[0]; ++i) hits |= v == kSeparators[i];
  std::memcpy(words, &hits, sizeof words);
}

// Stores the bytes of the file into textBuffer as cells, through the comment states.
class TableParser {
 public:
  explicit TableParser(char* buffer) : begin_(buffer), write_(buffer), cellStart_(buffer) {}

  std::size_t Stored() const { return static_cast<std::size_t>(write_ - begin_); }

  // Goes on in a copy of textBuffer at buffer: the cells read so far move with it.
  void MoveTo(char* buffer) {
    for (int i = 0; i < g_table.cellCount; ++i) {
      const char*& cell = g_table.cells[static_cast<std::size_t>(i)];
      cell = buffer + (cell - begin_);
    }
    write_ = buffer + (write_ - begin_);
    cellStart_ = buffer + (cellStart_ - begin_);
    begin_ = buffer;
  }

  void Take(unsigned char byte) {
    const bool lineEnd = byte == '\r' || byte == '\n';
    if (lineEnd) firstLine_ = false;
    switch (state_) {
      case CommentState::Text:
        if (lineEnd) return;
        if (byte == '/') state_ = CommentState::Slash;
        else HandleText(byte);
        return;
      case CommentState::Slash:
        if (lineEnd) return;  // the '/' stays pending across the line end
        if (byte == '/') state_ = CommentState::LineComment;
        else if (byte == '*') state_ = CommentState::BlockComment;
        else PutPendingSlash(byte);
        return;
      case CommentState::BlockComment:
        if (byte == '*') state_ = CommentState::BlockStar;
        return;
      case CommentState::LineComment:
        if (lineEnd) state_ = CommentState::Text;
        return;
      case CommentState::BlockStar:
        if (lineEnd) return;
        // A second star starts the count again, so "**/" does not end the comment.
        state_ = byte == '/' ? CommentState::Text : CommentState::BlockComment;
        return;
    }
  }

  // Takes up to count bytes, stopping after the byte that closes the last cell
  // the table may hold; returns how many were taken. Runs of bytes that change
  // nothing but the write position (plain text, the inside of comments) are
  // handled in bulk; every other byte goes through Take.
  std::size_t TakeRun(const unsigned char* data, std::size_t count) {
    const unsigned char* p = data;
    const unsigned char* const end = data + count;
    nextLineFeed_ = nullptr;
    while (p < end && g_table.cellCount < kMaxCells) {
      p = SkipQuietBytes(p, end);
      if (p < end && g_table.cellCount < kMaxCells) Take(*p++);
    }
    return static_cast<std::size_t>(p - data);
  }

  // Closes text after the last separator as a cell and appends the sentinel row;
  // true when that closed a cell.
  bool Finish() {
    const bool closed = write_ != begin_ && write_[-1] != '\0';
    if (closed) CloseCell(false);
    g_storedBytes = Stored();
    for (int c = 0; c < g_table.columnCount; ++c) {
      g_table.cells[static_cast<std::size_t>(g_table.cellCount + c)] = write_;
      *write_++ = '\n';
      *write_++ = '\0';
    }
    return closed;
  }

 private:
  // The first byte at or after p that Take must see in the current state, or
  // the byte after the separator that closed the last cell the table may hold.
  const unsigned char* SkipQuietBytes(const unsigned char* p, const unsigned char* end) {
    switch (state_) {
      case CommentState::Text:
        return TakeText(p, end);
      case CommentState::BlockComment:
        // On the first line a line end matters too (it ends the header row).
        return firstLine_ ? p : NextStarThatMatters(p, end);
      case CommentState::LineComment:
        return FindLineEnd(p, end);
      default:
        return p;
    }
  }

  // Ordinary text: stores its bytes, closes a cell at each separator and drops
  // line ends, quotes and TABs, as Take does, up to the first '/' (it may open a
  // comment), the end, or the separator that closes the last cell.
  const unsigned char* TakeText(const unsigned char* p, const unsigned char* end) {
    if constexpr (std::endian::native == std::endian::little) {
      // Sixteen bytes at a time: the special bytes of a chunk are found at once,
      // and the bytes before each are stored sixteen at a time at the write
      // position. What such a store puts past the bytes kept is overwritten by
      // what follows; it stays inside textBuffer, as the write position is never
      // ahead of the bytes taken and the buffer has room for all of them.
      while (end - p >= 32) {
        if (!firstLine_ && g_table.cellCount <= kMaxCells - 16) {
          p = TakeCells(p, end);
          // Sixteen separators at once may have closed the last cell.
          if (g_table.cellCount >= kMaxCells) return p;
          if (*p == '/') return p;  // p is short of end: TakeCells leaves 16 bytes at least
          continue;
        }
        std::uint64_t words[2];
        SpecialBytesOf16(p, words);
        const unsigned char* plain = p;  // the first byte not stored yet
        for (int w = 0; w < 2; ++w) {
          for (std::uint64_t hits = words[w] & 0x0101010101010101ull; hits != 0; hits &= hits - 1) {
            const unsigned char* special = p + w * 8 + (std::countr_zero(hits) >> 3);
            std::memcpy(write_, plain, 16);
            write_ += special - plain;
            if (*special == '/') return special;
            plain = special + 1;
            if (!TakeTextSpecial(*special)) return plain;
          }
        }
        std::memcpy(write_, plain, 16);
        write_ += p + 16 - plain;
        p += 16;
      }
    }
    while (p < end) {
      const unsigned char byte = *p;
      if (!kTextSpecial[byte]) {
        *write_++ = static_cast<char>(byte);
        ++p;
        continue;
      }
      if (byte == '/') return p;
      ++p;
      if (!TakeTextSpecial(byte)) return p;
    }
    return p;
  }

  // Past the first line: ordinary text stored with a 0 for each separator, a cell
  // closed at each, and line ends, quotes and TABs dropped, up to a '/', the
  // end (less a margin the byte-wise path takes), or 16 cells short of the
  // last. Returns where it stopped: at a '/', or where the byte-wise path must
  // go on.
  const unsigned char* TakeCells(const unsigned char* p, const unsigned char* end) {
    CellScan scan{write_, cellStart_, static_cast<std::size_t>(g_table.cellCount), g_table.cells.data()};
    if (end - p >= 128 && scan.count <= kMaxCells - 64) p = TakeTextBlocks(scan, p, end);
    while (end - p >= 32 && scan.count <= kMaxCells - 16 && *p != '/') p = TakeChunk(scan, p);
    write_ = scan.write;
    cellStart_ = scan.cellStart;
    g_table.cellCount = static_cast<std::int16_t>(scan.count);
    return p;
  }

  // A separator, line end, quote or TAB in ordinary text; false once the last
  // cell the table may hold is closed.
  bool TakeTextSpecial(unsigned char byte) {
    if (IsSeparator(byte)) {
      CloseCell(true);
      return g_table.cellCount < kMaxCells;
    }
    if (byte == '\r' || byte == '\n') firstLine_ = false;
    return true;  // the quote and TAB are dropped
  }

  // Inside a block comment: the first star that may end it or start a run of
  // stars, or end. A star followed by an ordinary byte leaves the comment as it was.
  static const unsigned char* NextStarThatMatters(const unsigned char* p,
                                                  const unsigned char* end) {
    for (;;) {
      const void* found = std::memchr(p, '*', static_cast<std::size_t>(end - p));
      if (!found) return end;
      const auto* star = static_cast<const unsigned char*>(found);
      if (star + 1 >= end) return star;
      const unsigned char next = star[1];
      if (next == '/' || next == '*' || next == '\r' || next == '\n') return star;
      p = star + 2;
    }
  }

  // The first CR or LF at or after p, or end. The LF found is kept for the next
  // search in the same run, so lines ended by CR alone do not rescan the run.
  const unsigned char* FindLineEnd(const unsigned char* p, const unsigned char* end) {
    if (nextLineFeed_ == nullptr || nextLineFeed_ < p) {
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      nextLineFeed_ = lf ? static_cast<const unsigned char*>(lf) : end;
    }
    const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(nextLineFeed_ - p));
    return cr ? static_cast<const unsigned char*>(cr) : nextLineFeed_;
  }

  void PutPendingSlash(unsigned char byte) {
    *write_++ = '/';
    state_ = CommentState::Text;
    HandleText(byte);
  }

  void HandleText(unsigned char byte) {
    if (byte == '"' || byte == '\t') return;
    if (IsSeparator(byte)) CloseCell(true);
    else *write_++ = static_cast<char>(byte);
  }

  void CloseCell(bool atSeparator) {
    if (g_table.cellCount >= kMaxCells) return;
    if (atSeparator && firstLine_ && g_table.columnCount < kMaxColumns) ++g_table.columnCount;
    *write_++ = '\0';
    g_table.cells[static_cast<std::size_t>(g_table.cellCount++)] = cellStart_;
    cellStart_ = write_;
  }

  char* begin_;                                // start of textBuffer
  char* write_;                                // where the next byte is stored
  const char* cellStart_;                      // start of the cell being read
  bool firstLine_ = true;                      // no line end seen yet
  CommentState state_ = CommentState::Text;    // where we are among comments
  const unsigned char* nextLineFeed_ = nullptr;  // next LF of the run being taken, or its end
};

// Reads up to count bytes, retrying short reads; -1 only when nothing was read.
long ReadBlock(int fd, unsigned char* buffer, std::size_t count) {
  const platform::ReadResult result = platform::ReadFully(fd, buffer, count);
  if (result.failed && result.bytes == 0) return -1;
  return static_cast<long>(result.bytes);
}

// The table file itself, from its start, up to the size it had at opening.
class FileSource : public TableSource {
 public:
  FileSource(int fd, std::size_t size) : fd_(fd), size_(size) {}
  long Read(unsigned char* buffer, std::size_t count) override {
    const long n = ReadBlock(fd_, buffer, std::min(count, size_ - std::min(offset_, size_)));
    if (n > 0) offset_ += static_cast<std::size_t>(n);
    return n;
  }
  std::size_t Size() const override { return size_; }
  bool Rewind() override {
    offset_ = 0;
    return lseek(fd_, 0, SEEK_SET) == 0;
  }
  std::size_t BlockSize() const override { return kLargeTableBlock; }

 private:
  int fd_;
  std::size_t size_;
  std::size_t offset_ = 0;  // bytes read so far
};

// A file whose name's first '.' is followed by a lower-case 'r' is never opened
// (a word processor's document such as .rtf, not a plain table). Only the file
// name counts: a directory such as my.rep/ holds tables like any other.
bool IsNeverOpened(std::string_view path) {
  const std::string_view name = platform::FileNamePart(path);
  const std::size_t dot = name.find('.');
  return dot != std::string_view::npos && dot + 1 < name.size() && name[dot + 1] == 'r';
}

// The largest table file read: far above any real table (2040 cells), low
// enough that a wrong file is refused at once instead of being read whole.
constexpr std::uintmax_t kMaxTableFileSize = 64u * 1024 * 1024;

// Why a file cannot be read as a table, in the words of the message box.
std::string OpenFailureReason(const char* path, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "";  // start-up's own "not found" says it
    case EACCES:
    case EPERM:
      return res::FormatString(res::kIdsTableNoPermission, {platform::PathForDisplay(path)});
    case ENOMEM:
      return res::FormatString(res::kIdsTableNoMemory, {platform::PathForDisplay(path)});
    default:
      return res::FormatString(res::kIdsTableCannotOpen, {platform::PathForDisplay(path), std::strerror(error)});
  }
}

// Opens a regular file for reading; -1 for anything else, with the reason set.
// O_NONBLOCK keeps a FIFO from blocking the open before it can be refused; on
// the regular file that is kept it changes nothing, so it is left set.
int OpenRegularFile(const char* path, std::size_t& size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    g_loadFailureReason = OpenFailureReason(path, errno);
    return -1;
  }
  struct stat st {};
  int refusal = 0;
  if (fstat(fd, &st) != 0) g_loadFailureReason = OpenFailureReason(path, errno);
  else if (S_ISDIR(st.st_mode)) refusal = res::kIdsTableIsDirectory;
  else if (!S_ISREG(st.st_mode)) refusal = res::kIdsTableNotRegular;
  else if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > kMaxTableFileSize)
    refusal = res::kIdsTableTooLarge;
  else {
    size = static_cast<std::size_t>(st.st_size);
    return fd;
  }
  if (refusal != 0) g_loadFailureReason = res::FormatString(refusal, {platform::PathForDisplay(path)});
  close(fd);
  return -1;
}

// A source whose bytes are tested for UTF-8 as the reader takes them: only what
// becomes the table is judged. A first block that looks like UTF-8 is converted
// to the byte form where it stands (Utf8FirstBlock), and the reader takes the
// cells from that; the load then judges what it took. Otherwise the bytes taken
// from the first block are held there until the reader reads another: when that
// block held every byte taken (any real table), they are judged at once at the
// end; otherwise each block is counted before the next is read.
class ScanningSource : public TableSource {
 public:
  ScanningSource(TableSource& file, bool convertUtf8)
      : file_(file), scanner_(file.Size()), convertUtf8_(convertUtf8) {}

  long Read(unsigned char* buffer, std::size_t count) override {
    if (utf8_.Converted()) return 0;  // the reader has taken all that was converted
    ScanHeld();
    const long n = file_.Read(buffer, count);
    const bool first = convertUtf8_;
    convertUtf8_ = false;
    if (first && n > 0) return static_cast<long>(ConvertFirst(buffer, static_cast<std::size_t>(n)));
    return n;
  }
  std::size_t Size() const override { return file_.Size(); }
  void Taken(const unsigned char* bytes, std::size_t count) override {
    if (utf8_.Converted()) return;
    ScanHeld();
    if (scanned_) {
      scanner_.Scan(bytes, count);
    } else {
      held_ = std::string_view(reinterpret_cast<const char*>(bytes), count);
      holding_ = true;
    }
  }
  bool Rewind() override { return file_.Rewind(); }
  std::size_t BlockSize() const override { return file_.BlockSize(); }

  const Utf8FirstBlock& Utf8Block() const { return utf8_; }
  // The verdict on every byte taken, when they were not converted; scan is set
  // as far as the verdict needed it.
  Utf8Verdict Verdict(Utf8Scan& scan) {
    if (holding_ && utf8_.AsciiBlock()) {
      scan = Utf8Scan{};  // taken from a first block with no byte beyond ASCII
      return Utf8Verdict::ByteForm;
    }
    if (holding_) return JudgeUtf8Table(held_, file_.Size(), scan);
    scan = scanner_.Result();
    return scanner_.IsBrokenUtf8() ? Utf8Verdict::Broken
           : scanner_.IsUtf8Table() ? Utf8Verdict::Utf8
                                    : Utf8Verdict::ByteForm;
  }
  // Every byte taken, while the reader's block still holds them all; else null.
  const std::string_view* AllTaken() const { return holding_ ? &held_ : nullptr; }

 private:
  // The first block, read into buffer, converted when it looks like UTF-8.
  // Read into the reader's large block, it is converted into a block of the
  // same size that the reader then takes in its place, and kept here as it was
  // read: no copy of it is made. Otherwise it is converted where it stands.
  std::size_t ConvertFirst(unsigned char* buffer, std::size_t n) {
    if (buffer != g_reader.large.get()) return utf8_.Convert(buffer, n, file_.Size());
    std::memset(buffer + n, 0, Utf8FirstBlock::kReadSlack);  // the block has that room past its capacity
    if (!utf8_.LooksLikeUtf8(buffer, n)) return n;
    std::unique_ptr<unsigned char[]> converted(new unsigned char[g_reader.capacity + Utf8FirstBlock::kReadSlack]);
    const std::size_t kept = utf8_.ConvertInto(buffer, n, file_.Size(), converted.get());
    asRead_ = std::move(g_reader.large);
    g_reader.large = std::move(converted);
    g_reader.block = g_reader.large.get();
    return kept;
  }

  void ScanHeld() {
    if (!holding_) return;
    scanner_.Scan(reinterpret_cast<const unsigned char*>(held_.data()), held_.size());
    holding_ = false;
    scanned_ = true;
  }

  TableSource& file_;
  Utf8TableScanner scanner_;
  std::unique_ptr<unsigned char[]> asRead_;  // the reader's first block as read, when utf8_ converted it into another
  Utf8FirstBlock utf8_;    // the first block, converted when it looks like UTF-8
  bool convertUtf8_;       // the next read is the first, to be converted if it looks like UTF-8
  std::string_view held_;  // the bytes taken from the first block, not counted yet
  bool holding_ = false;
  bool scanned_ = false;   // the scanner has counted a block
};

// A source that hands the reader the first block of another as it was first
// read, then the rest of that source.
class ReplaySource : public TableSource {
 public:
  ReplaySource(TableSource& file, std::string_view first) : file_(file), first_(first) {}

  long Read(unsigned char* buffer, std::size_t count) override {
    if (first_.empty()) return file_.Read(buffer, count);
    const std::size_t n = std::min(count, first_.size());
    std::memcpy(buffer, first_.data(), n);
    first_.remove_prefix(n);
    return static_cast<long>(n);
  }
  std::size_t Size() const override { return file_.Size(); }
  bool Rewind() override {
    first_ = {};
    return file_.Rewind();
  }
  std::size_t BlockSize() const override { return file_.BlockSize(); }

 private:
  TableSource& file_;
  std::string_view first_;  // the bytes of the first block not handed over yet
};

// The first count bytes of the source, read again from its start; false when
// the source cannot go back or read them.
bool ReadAgain(TableSource& file, std::size_t count, std::string& bytes) {
  bytes.assign(count, '\0');
  if (!file.Rewind()) return false;
  std::size_t done = 0;
  while (done < count) {
    const long n = file.Read(reinterpret_cast<unsigned char*>(bytes.data()) + done, count - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return done == count;
}

// The first bad byte of a file meant as UTF-8, by its line and byte offset.
std::string BrokenUtf8Message(TableSource& file, const char* path, const Utf8Scan& scan) {
  std::string before;
  ReadAgain(file, scan.firstInvalid, before);
  return BrokenUtf8Message(path, before, scan);
}

// A first textBuffer for a file of fileSize bytes: all of it when it is short,
// else its first kFirstBufferBytes; the reader grows it when it takes more.
bool AllocateTextBuffer(std::size_t fileSize) {
  std::free(g_table.textBuffer);
  g_bufferSize = 0;
  const std::size_t bytes = std::min(fileSize, kFirstBufferBytes) + kBufferSlack;
  g_table.textBuffer = static_cast<char*>(std::malloc(bytes));
  if (g_table.textBuffer == nullptr) return false;
  g_bufferSize = bytes;
  return true;
}

// The bytes of the current block not taken yet, reading the next block first when
// the last one was used up; 0 at the end of the data or on a read error.
std::size_t PeekTableBytes(TableSource& file, const unsigned char*& run) {
  if (g_reader.readPosition == 0) {
    long n = file.Read(g_reader.block, g_reader.capacity);
    if (n < 0) return 0;
    g_reader.validBytes = static_cast<std::size_t>(n);
  }
  if (g_reader.readPosition >= g_reader.validBytes) return 0;
  run = g_reader.block + g_reader.readPosition;
  return g_reader.validBytes - g_reader.readPosition;
}

// Gives textBuffer room for the bytes of needed bytes taken (of a source of size
// bytes) and the slack, moving what the parser stored; at least doubles it, so a
// long file is copied only a few times. False when it cannot be allocated.
bool GrowTextBuffer(TableParser& parser, std::size_t needed, std::size_t size) {
  const std::size_t bytes =
      std::min(std::max(2 * g_bufferSize, needed + kBufferSlack), size + kBufferSlack);
  char* grown = static_cast<char*>(std::malloc(bytes));
  if (grown == nullptr) return false;
  std::memcpy(grown, g_table.textBuffer, parser.Stored());
  parser.MoveTo(grown);
  std::free(g_table.textBuffer);
  g_table.textBuffer = grown;
  g_bufferSize = bytes;
  return true;
}

// Empties the table's cells: only the entries a load can have set, the cells and
// the sentinel row, ever hold a pointer.
void ClearCells() {
  const auto used = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(0, g_table.cellCount + g_table.columnCount)),
      g_table.cells.size());
  std::memset(static_cast<void*>(g_table.cells.data()), 0, used * sizeof(const char*));
  g_table.cellCount = 0;
  g_table.columnCount = 0;
}

// Goes back to the 4096-byte block, freeing a larger one.
void ReleaseBlock() {
  g_reader.large.reset();
  g_reader.block = g_reader.small.data();
  g_reader.capacity = kBlockSize;
}

// Starts the byte reader afresh for a source of size bytes; the block's old bytes
// are never read again. A source that reads more at once gets a block of its
// size, up to the file's (the 4096-byte one when it cannot be had).
void ResetReader(const TableSource& file, std::size_t size) {
  ReleaseBlock();
  const std::size_t blockSize = std::max<std::size_t>(file.BlockSize(), 1);
  if (blockSize <= kBlockSize) {
    g_reader.capacity = blockSize;
  } else {
    g_reader.capacity = std::min(blockSize, std::max<std::size_t>(size, 1));
    if (g_reader.capacity > kBlockSize) {
      // Room past the capacity for the bytes of 0 a UTF-8 first block's conversion reads ahead.
      g_reader.large.reset(new (std::nothrow) unsigned char[g_reader.capacity + Utf8FirstBlock::kReadSlack]);
      if (g_reader.large) g_reader.block = g_reader.large.get();
      else g_reader.capacity = kBlockSize;
    }
  }
  g_reader.readPosition = 0;
  g_reader.validBytes = g_reader.capacity;
}

// Marks count bytes of the current block as taken.
void SkipTableBytes(std::size_t count) {
  g_reader.readPosition += count;
  if (g_reader.readPosition == g_reader.capacity) g_reader.readPosition = 0;
}

}  // namespace

const char* ConjugationTable::CellAt(int position) const {
  if (position < 0 || position >= cellCount) return "";
  const char* cell = cells[static_cast<std::size_t>(position)];
  return cell != nullptr ? cell : "";
}

long MemoryTableSource::Read(unsigned char* buffer, std::size_t count) {
  const std::size_t n = std::min(count, text_.size() - offset_);
  std::memcpy(buffer, text_.data() + offset_, n);
  offset_ += n;
  return static_cast<long>(n);
}

void ParseTableText(TableSource& file) {
  ClearCells();
  g_bytesTaken = 0;
  g_bufferFailed = false;
  const std::size_t size = file.Size();
  if (g_table.textBuffer == nullptr || g_bufferSize < kBufferSlack) return;
  TableParser parser(g_table.textBuffer);
  // The source's bytes in file order, taken a block's run at a time.
  std::size_t taken = 0;
  while (taken < size && g_table.cellCount < kMaxCells) {
    const unsigned char* run = nullptr;
    std::size_t available = PeekTableBytes(file, run);
    if (available == 0) break;
    available = std::min(available, size - taken);
    // Every byte stored needs a byte taken, plus the slack for the end.
    if (g_bufferSize < taken + available + kBufferSlack &&
        !GrowTextBuffer(parser, taken + available, size)) {
      g_bufferFailed = true;
      break;
    }
    std::size_t used = parser.TakeRun(run, available);
    file.Taken(run, used);
    SkipTableBytes(used);
    taken += used;
  }
  g_bytesTaken = taken;
  g_closedAtEnd = parser.Finish();
}

namespace {

// ReadConjugationTable without freeing the block: the bytes taken from the last
// block read are still there.
bool ReadTableKeepingBlock(TableSource& file, std::size_t fileSize) {
  if (fileSize < file.Size() || !AllocateTextBuffer(fileSize)) return false;
  ResetReader(file, file.Size());
  ParseTableText(file);
  return !g_bufferFailed;
}

}  // namespace

bool ReadConjugationTable(TableSource& file, std::size_t fileSize) {
  const bool read = ReadTableKeepingBlock(file, fileSize);
  ReleaseBlock();
  return read;
}

namespace {

// Gives textBuffer exactly bytes, the cells and the sentinel row moving with
// it (they fit: the stored text is never longer than the bytes taken + 1). A
// buffer a few bytes too long (a UTF-8 table, its last line end not taken)
// shrinks where it stands, and nothing moves.
bool FitTextBuffer(std::size_t bytes) {
  if (g_bufferSize == bytes) return true;
  const auto old = reinterpret_cast<std::uintptr_t>(g_table.textBuffer);
  char* const fitted = static_cast<char*>(std::realloc(g_table.textBuffer, bytes));
  if (fitted == nullptr) return false;  // the buffer is as it was
  g_table.textBuffer = fitted;
  g_bufferSize = bytes;
  if (reinterpret_cast<std::uintptr_t>(fitted) == old) return true;
  for (int i = 0; i < g_table.cellCount + g_table.columnCount; ++i) {
    const char*& cell = g_table.cells[static_cast<std::size_t>(i)];
    cell = fitted + (reinterpret_cast<std::uintptr_t>(cell) - old);
  }
  return true;
}

}  // namespace

bool LoadTableFromSource(TableSource& source, const char* path) {
  g_loadFailureReason.clear();
  const auto refuse = [](std::string reason) {
    FreeConjugationTable();  // nothing half read stays behind
    g_loadFailureReason = std::move(reason);
    return false;
  };
  const auto noMemory = [&] {
    return refuse(res::FormatString(res::kIdsTableNoMemory, {platform::PathForDisplay(path)}));
  };
  // The reader's block is given back whatever the outcome.
  struct BlockRelease {
    ~BlockRelease() { ReleaseBlock(); }
  } release;
  // The verdict on the bytes taken as they are, after a read that did not convert them.
  const auto judgeAsRead = [&](ScanningSource& file) {
    g_fileBytesTaken = g_bytesTaken;
    Utf8Scan scan;
    const Utf8Verdict verdict = file.Verdict(scan);
    const std::string_view* all = file.AllTaken();
    if (verdict == Utf8Verdict::Broken) {
      if (all != nullptr) return refuse(BrokenUtf8Message(path, all->substr(0, scan.firstInvalid), scan));
      return refuse(BrokenUtf8Message(file, path, scan));
    }
    if (verdict == Utf8Verdict::ByteForm) return true;
    // A UTF-8 table that its first block did not show as one (or that took more
    // than that block): the bytes taken are converted, and the table read from
    // that. The byte form never grows and holds the same cells.
    const std::size_t taken = g_bytesTaken;
    std::string raw;
    std::string converted;
    std::string reason;
    if (all != nullptr) raw.assign(*all);
    else if (!ReadAgain(file, taken, raw)) return refuse("");
    if (!ConvertUtf8Table(raw, path, converted, reason)) return refuse(std::move(reason));
    MemoryTableSource text(converted);
    if (!ReadConjugationTable(text, taken)) return noMemory();
    g_bytesTaken = taken;
    return true;
  };
  try {
    ScanningSource file(source, true);
    if (!ReadTableKeepingBlock(file, file.Size())) return noMemory();
    const Utf8FirstBlock& utf8 = file.Utf8Block();
    if (!utf8.Converted()) return judgeAsRead(file);
    // The last cell closed by its separator, not by the end of what was converted.
    const bool cellsDone = g_table.cellCount >= kMaxCells && !g_closedAtEnd;
    switch (utf8.Judge(g_bytesTaken, cellsDone)) {
      case Utf8FirstBlock::Verdict::Ascii:
        g_fileBytesTaken = g_bytesTaken;
        return true;
      case Utf8FirstBlock::Verdict::Utf8:
        // The buffer of a UTF-8 table is for the bytes taken.
        g_bytesTaken = utf8.FileBytesTaken(g_bytesTaken);
        g_fileBytesTaken = g_bytesTaken;
        return FitTextBuffer(g_bytesTaken + kBufferSlack) ? true : noMemory();
      case Utf8FirstBlock::Verdict::Unmappable:
        g_bytesTaken = utf8.FileBytesTaken(g_bytesTaken);
        return refuse(utf8.UnmappableMessage(path));
      case Utf8FirstBlock::Verdict::Unsettled:
        break;
    }
    // The reader needed bytes past what was converted: the table is read again
    // from the block as it was read, and judged as it is.
    ReplaySource replay(source, utf8.Original());
    ScanningSource again(replay, false);
    if (!ReadTableKeepingBlock(again, again.Size())) return noMemory();
    return judgeAsRead(again);
  } catch (const std::bad_alloc&) {
    return noMemory();
  }
}

bool LoadConjugationTable(const char* path) {
  g_loadFailureReason.clear();
  if (g_table.cellCount != 0) return true;
  if (path == nullptr) return false;
  if (IsNeverOpened(path)) {
    g_loadFailureReason = res::FormatString(res::kIdsTableRExtension, {platform::PathForDisplay(path)});
    return false;
  }
  std::size_t size = 0;
  platform::UniqueFd fd(OpenRegularFile(path, size));
  if (!fd.Valid()) return false;
  FileSource file(fd.Get(), size);
  return LoadTableFromSource(file, path);
}

void FreeConjugationTable() {
  std::free(g_table.textBuffer);
  g_table.textBuffer = nullptr;
  ClearCells();
  g_bufferSize = 0;
  g_fileBytesTaken = 0;
  ReleaseBlock();
  g_reader.readPosition = 0;
  g_reader.validBytes = kBlockSize;
}

const std::string& LoadFailureReason() { return g_loadFailureReason; }

std::size_t TableBufferSize() { return g_bufferSize; }

std::size_t TableBytesTaken() { return g_bytesTaken; }

std::size_t TableFileBytesTaken() { return g_fileBytesTaken; }

void LimitTextScan(TextScan widest) { g_widestScan = widest; }

TextScan WidestTextScan() { return g_widestScan; }

}  // namespace drilva
