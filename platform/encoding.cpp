#include "platform/encoding.h"

#include <algorithm>
#include <cstddef>

#include "text/letter_bytes.h"
#include "text/utf8.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The bytes of a table form.
std::string FormBytes(std::uint16_t form) {
  std::string bytes(1, static_cast<char>(form & 0xFF));
  if (form > 0xFF) bytes += static_cast<char>(form >> 8);
  return bytes;
}

// The code pages' arrays, written at build time from the C library's iconv
// (make_code_pages.cpp says what each holds).
#include "code_pages.inc"

// The code page 932 form of a character (a byte below 0x100, else lead * 256 +
// trail); false when it has none.
bool Cp932FormOf(char32_t codePoint, std::uint16_t& form) {
  const char16_t* end = kCp932Chars + kCp932CharCount;
  const char16_t* at = std::lower_bound(kCp932Chars, end, codePoint);
  if (at == end || *at != codePoint) return false;
  form = kCp932Forms[at - kCp932Chars];
  return true;
}

}  // namespace

#include "table_forms.inc"

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const std::size_t length = drilva::Utf8SequenceLength(text, pos);
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (length <= 1) {
    ++pos;
    return length == 1 ? b0 : kReplacement;
  }
  static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t cp = b0 & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = drilva::Utf8SequenceLength(bytes, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string PathForDisplay(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) AppendUtf8(out, DecodeUtf8(bytes, pos));
  return out;
}

std::string BytesToUtf8(std::string_view bytes, Charset charset) {
  std::string out;
  out.reserve(bytes.size());
  if (charset == Charset::Ansi) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) out += c;
      else AppendUtf8(out, kCp1252Chars[b - 0x80]);
    }
    return out;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += bytes[i++];
    } else if (drilva::IsShiftJisLead(b) && i + 1 < bytes.size()) {
      AppendUtf8(out, kCp932PairChars[kCp932PairRow[b - 0x80]][static_cast<unsigned char>(bytes[i + 1])]);
      i += 2;
    } else {
      AppendUtf8(out, kCp932SingleChars[b - 0x80]);
      ++i;
    }
  }
  return out;
}

bool Utf8ToShiftJis(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t pos = 0; pos < utf8.size();) {
    // A byte that begins no character has no form.
    if (drilva::Utf8SequenceLength(utf8, pos) == 0) return false;
    const char32_t codePoint = DecodeUtf8(utf8, pos);
    // What iconv converts to nothing (the language tags) takes no room.
    if (codePoint >= kCp932DroppedFirst && codePoint <= kCp932DroppedLast) continue;
    std::uint16_t form = 0;
    if (!Cp932FormOf(codePoint, form)) return false;
    if (form > 0xFF) out += static_cast<char>(form >> 8);
    out += static_cast<char>(form & 0xFF);
  }
  return true;
}

std::string TypedCharToBytes(char32_t cp) {
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  // A half-width katakana's one byte is a table's form only: typed, it has none.
  if (cp >= 0xFF61 && cp <= 0xFF9F) return {};
  const std::uint16_t form = TableFormOf(cp);
  return form != 0 ? FormBytes(form) : std::string();
}

std::string TypedTextToBytes(std::string_view utf8) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) out += TypedCharToBytes(DecodeUtf8(utf8, pos));
  return out;
}

bool Utf8ToTableBytes(std::string_view utf8, std::string& out, char32_t& unmappable,
                      std::size_t& unmappableOffset) {
  out.clear();
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t start = pos;
    char32_t cp = DecodeUtf8(utf8, pos);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    const std::uint16_t form = TableFormOf(cp);
    if (form == 0) {
      unmappable = cp;
      unmappableOffset = start;
      return false;
    }
    out += FormBytes(form);
  }
  return true;
}

}  // namespace platform
