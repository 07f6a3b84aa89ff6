// Writes the program's conversions between the two code pages and Unicode as
// C++ arrays, from the C library's own iconv, so that the program converts
// interface texts and drawn bytes without loading iconv's code page modules at
// run time. Run at build time; the encoding test compares the arrays' answers
// with iconv's at run time.
//
// What it writes (every character is of the first plane; U+FFFD where iconv
// gives none):
//   kCp1252Chars[b - 0x80]       the character of Windows-1252 byte b
//   kCp932SingleChars[b - 0x80]  the character of code page 932 byte b alone
//                                (a lead byte alone has none)
//   kCp932PairRow[b - 0x80]      the row of lead byte b in kCp932PairChars
//   kCp932PairChars[row][t]      the character of a lead byte and byte t
//   kCp932Chars, kCp932Forms     every character that code page 932 has, in
//                                order, and its form: a byte (below 0x100), or
//                                a pair as lead * 256 + trail
//   kCp932DroppedFirst, ...Last  the characters that iconv converts to nothing
//                                (the language tags), one range
//
// And, into a second file, the table byte form of every character of the first
// plane beyond ASCII: the Windows-1252 byte where the code page has one, else the
// code page 932 pair, else none (and the half-width katakana as their one byte of
// code page 932). kTableForms[code point] is a form's bytes in memory order, the
// second 0 for a form of one byte; 0 for no form, and for ASCII and the surrogates.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text/letter_bytes.h"

namespace {

constexpr char32_t kNone = 0xFFFD;

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (Valid()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // All of in converted, or false when iconv refuses any of it.
  bool Convert(const std::string& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[32];
    char* inPtr = const_cast<char*>(in.data());
    char* outPtr = buffer;
    std::size_t inLeft = in.size();
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
      return false;
    out.assign(buffer, sizeof buffer - outLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

bool g_failed = false;  // some answer of iconv does not fit the arrays

// The one character (UTF-32LE) that iconv makes of bytes; kNone when it makes
// none or refuses them. More than one character, or one beyond the first plane,
// cannot be held: the build stops.
char32_t CharOf(Iconv& decoder, const std::string& bytes) {
  std::string out;
  if (!decoder.Convert(bytes, out) || out.empty()) return kNone;
  char32_t cp = 0;
  for (std::size_t i = 0; i < out.size() && i < 4; ++i)
    cp |= static_cast<char32_t>(static_cast<unsigned char>(out[i])) << (8 * i);
  if (out.size() != 4 || cp > 0xFFFF) {
    std::fprintf(stderr, "make_code_pages: iconv reads %zu bytes as more than one character "
                 "of the first plane\n", bytes.size());
    g_failed = true;
  }
  return cp;
}

// A character as iconv's UTF-32LE input.
std::string Utf32(char32_t cp) {
  return {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
          static_cast<char>(cp >> 16), 0};
}

// The table byte form of one character beyond ASCII, in memory order.
unsigned TableFormOf(char32_t cp, Iconv& toCp1252, Iconv& toCp932) {
  if (cp == 0xFFFD) return 0;  // what a bad byte decodes to: never a character of the table
  std::string latin, pair;
  if (toCp1252.Convert(Utf32(cp), latin) && latin.size() == 1) return static_cast<unsigned char>(latin[0]);
  if (toCp932.Convert(Utf32(cp), pair) && pair.size() == 2)
    return static_cast<unsigned char>(pair[0]) | static_cast<unsigned char>(pair[1]) << 8;
  if (cp >= 0xFF61 && cp <= 0xFF9F) return cp - 0xFF61 + 0xA1;
  return 0;
}

std::string Bytes(unsigned a) { return std::string(1, static_cast<char>(a)); }
std::string Bytes(unsigned a, unsigned b) { return Bytes(a) + static_cast<char>(b); }

void WriteArray(std::FILE* out, const char* declaration, const std::vector<unsigned>& values) {
  std::fprintf(out, "%s = {", declaration);
  for (std::size_t i = 0; i < values.size(); ++i)
    std::fprintf(out, "%s0x%X,", i % 12 == 0 ? "\n    " : " ", values[i]);
  std::fprintf(out, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CODE_PAGES_OUTPUT TABLE_FORMS_OUTPUT\n", argv[0]);
    return 2;
  }
  Iconv fromCp1252("UTF-32LE", "CP1252");
  Iconv fromCp932("UTF-32LE", "CP932");
  Iconv toCp1252("CP1252", "UTF-32LE");
  Iconv toCp932("CP932", "UTF-32LE");
  if (!fromCp1252.Valid() || !fromCp932.Valid() || !toCp1252.Valid() || !toCp932.Valid()) {
    std::fprintf(stderr, "%s: iconv has no CP1252 or CP932\n", argv[0]);
    return 1;
  }

  std::vector<unsigned> cp1252Chars, singleChars, pairRows, pairChars;
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    cp1252Chars.push_back(CharOf(fromCp1252, Bytes(b)));
    singleChars.push_back(CharOf(fromCp932, Bytes(b)));
    const bool lead = drilva::IsShiftJisLead(static_cast<std::uint8_t>(b));
    pairRows.push_back(lead ? static_cast<unsigned>(pairChars.size() / 256) : 0);
    if (lead)
      for (unsigned t = 0; t <= 0xFF; ++t) pairChars.push_back(CharOf(fromCp932, Bytes(b, t)));
  }

  std::vector<unsigned> chars, forms;
  char32_t droppedFirst = 1, droppedLast = 0;  // none yet
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string form;
    if (!toCp932.Convert(Utf32(cp), form)) continue;
    if (form.empty()) {
      if (droppedFirst > droppedLast) droppedFirst = cp;
      else if (droppedLast + 1 != cp) {
        std::fprintf(stderr, "%s: iconv drops characters of more than one range\n", argv[0]);
        g_failed = true;
      }
      droppedLast = cp;
      continue;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(form[i]); };
    // A pair's lead byte is never below 0x80, so a form below 0x100 is one byte.
    if (cp > 0xFFFF || form.size() > 2 || (form.size() == 2 && byte(0) < 0x80)) {
      std::fprintf(stderr, "%s: iconv gives U+%04X a form of code page 932 that the arrays "
                   "cannot hold\n", argv[0], static_cast<unsigned>(cp));
      g_failed = true;
    }
    chars.push_back(cp);
    forms.push_back(form.size() == 1 ? byte(0) : byte(0) << 8 | byte(1));
  }
  std::vector<unsigned> tableForms(0x10000, 0);
  for (char32_t cp = 0x80; cp < 0x10000; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF) tableForms[cp] = TableFormOf(cp, toCp1252, toCp932);
  if (g_failed) return 1;

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Written by make_code_pages from the C library's iconv at build time.\n");
  WriteArray(out, "const char16_t kCp1252Chars[128]", cp1252Chars);
  WriteArray(out, "const char16_t kCp932SingleChars[128]", singleChars);
  WriteArray(out, "const std::uint8_t kCp932PairRow[128]", pairRows);
  std::fprintf(out, "const char16_t kCp932PairChars[%zu][256] = {", pairChars.size() / 256);
  for (std::size_t row = 0; row < pairChars.size() / 256; ++row) {
    std::vector<unsigned> values(pairChars.begin() + row * 256, pairChars.begin() + row * 256 + 256);
    std::fprintf(out, "\n{");
    for (std::size_t i = 0; i < values.size(); ++i)
      std::fprintf(out, "%s0x%X,", i % 12 == 0 ? "\n    " : " ", values[i]);
    std::fprintf(out, "\n},");
  }
  std::fprintf(out, "\n};\n");
  std::fprintf(out, "constexpr std::size_t kCp932CharCount = %zu;\n", chars.size());
  WriteArray(out, "const char16_t kCp932Chars[kCp932CharCount]", chars);
  WriteArray(out, "const std::uint16_t kCp932Forms[kCp932CharCount]", forms);
  std::fprintf(out, "constexpr char32_t kCp932DroppedFirst = 0x%X;\n", static_cast<unsigned>(droppedFirst));
  std::fprintf(out, "constexpr char32_t kCp932DroppedLast = 0x%X;\n", static_cast<unsigned>(droppedLast));
  if (std::fclose(out) != 0) return 1;

  out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out, "// Written by make_code_pages from the C library's iconv at build time.\n");
  WriteArray(out, "const std::uint16_t kTableForms[65536]", tableForms);
  return std::fclose(out) == 0 ? 0 : 1;
}
