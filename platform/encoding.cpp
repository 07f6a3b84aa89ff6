#include "platform/encoding.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "text/letter_bytes.h"
#include "text/utf8.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One iconv descriptor per direction, opened on first use and kept for the run.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of in; false when iconv refuses any part of it.
  bool Convert(std::string_view in, std::string& out) {
    out.clear();
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::array<char, 64> buffer{};
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    while (inLeft > 0) {
      char* outPtr = buffer.data();
      std::size_t outLeft = buffer.size();
      std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer.data(), buffer.size() - outLeft);
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
      return false;
    out.append(buffer.data(), buffer.size() - outLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

Converter& Cp1252ToUtf8() {
  static Converter c("UTF-8", "CP1252");
  return c;
}
Converter& Cp932ToUtf8() {
  static Converter c("UTF-8", "CP932");
  return c;
}
Converter& Utf8ToCp932() {
  static Converter c("CP932", "UTF-8");
  return c;
}

std::mutex& ConversionLock() {
  static std::mutex m;
  return m;
}

std::string OneCharToUtf8(std::string_view bytes, Converter& conv) {
  std::string out;
  if (!conv.Convert(bytes, out) || out.empty()) {
    out.clear();
    AppendUtf8(out, kReplacement);
  }
  return out;
}

// The bytes of a table form.
std::string FormBytes(std::uint16_t form) {
  std::string bytes(1, static_cast<char>(form & 0xFF));
  if (form > 0xFF) bytes += static_cast<char>(form >> 8);
  return bytes;
}

}  // namespace

#include "char_forms.inc"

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
  std::lock_guard lock(ConversionLock());
  std::string out;
  if (charset == Charset::Ansi) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        out += c;
      } else {
        out += OneCharToUtf8(std::string_view(&c, 1), Cp1252ToUtf8());
      }
    }
    return out;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += bytes[i++];
    } else if (drilva::IsShiftJisLead(b) && i + 1 < bytes.size()) {
      out += OneCharToUtf8(bytes.substr(i, 2), Cp932ToUtf8());
      i += 2;
    } else {
      out += OneCharToUtf8(bytes.substr(i, 1), Cp932ToUtf8());
      ++i;
    }
  }
  return out;
}

bool Utf8ToShiftJis(std::string_view utf8, std::string& out) {
  std::lock_guard lock(ConversionLock());
  out.clear();
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t start = pos;
    DecodeUtf8(utf8, pos);
    std::string one;
    if (!Utf8ToCp932().Convert(utf8.substr(start, pos - start), one)) return false;
    out += one;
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
