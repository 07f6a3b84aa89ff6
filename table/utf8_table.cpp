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
#include "text/utf8.h"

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

// The bytes of 0x80 and above in text, and the lead bytes C2 to F4 followed by
// a continuation byte (80 to BF), where any valid sequence of two to four bytes
// begins; sixteen bytes at a time through the compiler's vector extensions.
struct HighByteCounts {
  std::size_t high = 0;
  std::size_t leads = 0;
};

HighByteCounts CountHighBytes(std::string_view text) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  const auto sum = [](Bytes16 counts) {
    std::uint64_t words[2];
    std::memcpy(words, &counts, sizeof words);
    std::size_t total = 0;
    for (std::uint64_t w : words) {
      w = (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
      total += static_cast<std::size_t>((w * 0x0001000100010001ull) >> 48);
    }
    return total;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  HighByteCounts counts;
  std::size_t i = 0;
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
  return counts;
}

// The first four bytes at most of a valid UTF-8 character at p, decoded; length set.
char32_t DecodeValid(const unsigned char* p, std::size_t& length) {
  const unsigned b0 = p[0];
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  if (b0 < 0xE0) {
    length = 2;
    return (b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  }
  if (b0 < 0xF0) {
    length = 3;
    return (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  }
  length = 4;
  return (b0 & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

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

Utf8Verdict JudgeUtf8Table(std::string_view bytes, std::size_t size, Utf8Scan& scan,
                           TableCharacterForms* forms) {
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
  // The full count, as a Utf8TableScanner(size) handed bytes makes it; each
  // character after a byte-order mark is asked for its byte form on the way.
  const bool byteOrderMark = scan.byteOrderMark;
  scan = Utf8Scan{};
  scan.byteOrderMark = byteOrderMark;
  const std::size_t formsFrom = byteOrderMark ? kUtf8Bom.size() : 0;
  ScanUtf8Text(judged, 0, scan, [&](std::size_t pos, std::size_t) {
    if (forms != nullptr && pos >= formsFrom) forms->Note(judged, pos);
  });
  if (scan.invalid > 0 && (scan.byteOrderMark || scan.sequences > scan.invalid))
    return Utf8Verdict::Broken;
  // A sequence cut by the end of bytes short of size leaves the verdict open.
  return scan.invalid == 0 && !scan.ascii && judged.size() == bytes.size() ? Utf8Verdict::Utf8
                                                                           : Utf8Verdict::ByteForm;
}

const TableCharacterForms::Form& TableCharacterForms::Add(char32_t character, std::size_t freeSlot) {
  static_assert(std::tuple_size_v<decltype(forms_)> == 512);
  // One slot is always left free, so that every search ends at one.
  Form& form = used_ + 1 < forms_.size() ? forms_[freeSlot] : uncached_;
  const std::uint16_t bytes = platform::TableFormOf(character);
  form.character = character;
  form.length = bytes == 0 ? 0 : bytes > 0xFF ? 2 : 1;
  std::memcpy(form.bytes, &bytes, sizeof bytes);
  if (&form != &uncached_) ++used_;
  return form;
}

void TableCharacterForms::Note(std::string_view text, std::size_t pos) {
  std::size_t length = 0;
  const char32_t character = DecodeValid(reinterpret_cast<const unsigned char*>(text.data()) + pos, length);
  if (Find(character).length == 0 && !missing_) {
    missing_ = true;
    missingCharacter_ = character;
    missingOffset_ = pos;
  }
}

bool TableCharacterForms::AllFound(std::string_view text, std::string_view path,
                                   std::string& reason) const {
  if (!missing_) return true;
  reason = UnmappableMessage(path, text, missingCharacter_, missingOffset_);
  return false;
}

namespace {

// Copies count ASCII bytes from in to out, which is in or before it: sixteen
// bytes at a time where the bytes written past count cannot reach a byte not
// yet read (out is a separate buffer with room for them, or 16 bytes or more
// behind), else exactly.
inline void CopyAsciiRun(const char* in, std::size_t count, char* out, bool separate) {
  if (out == in || count == 0) return;
  if (separate || in - out >= 16) {
    for (std::size_t i = 0; i < count; i += 16) {
      char chunk[16];
      std::memcpy(chunk, in + i, sizeof chunk);
      std::memcpy(out + i, chunk, sizeof chunk);
    }
    return;
  }
  std::memmove(out, in, count);
}

}  // namespace

std::size_t TableCharacterForms::ConvertMoving(const char* in, std::size_t count, char* out,
                                               bool separate, const char** starts,
                                               std::size_t startCount) {
  const std::string_view text(in, count);
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  char* written = out;
  std::size_t next = 0;  // the first of starts not moved yet
  const char* const past = in + count + 1;
  const char* nextStart = startCount > 0 ? starts[0] : past;
  for (std::size_t pos = 0;;) {
    // Characters of a word or a Japanese text follow one another.
    const std::size_t high = pos < count && p[pos] >= 0x80 ? pos : NextHighByte(text, pos);
    // The starts up to the next character beyond ASCII keep their distance to
    // the bytes written, a start at that character included.
    if (const char* const end = in + high; nextStart <= end) {
      for (; next < startCount && starts[next] <= end; ++next)
        starts[next] = written + (starts[next] - (in + pos));
      nextStart = next < startCount ? starts[next] : past;
    }
    CopyAsciiRun(in + pos, high - pos, written, separate);
    written += high - pos;
    pos = high;
    if (pos == count) break;
    std::size_t length = 0;
    const Form& form = Find(DecodeValid(p + pos, length));
    // Four bytes written where they reach no byte not yet read; else the form alone.
    if (separate || written + 4 <= in + pos + length) std::memcpy(written, form.bytes, 4);
    else std::memcpy(written, form.bytes, form.length);
    written += form.length;
    pos += length;
  }
  return static_cast<std::size_t>(written - out);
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
