// Writes the table byte form of every character of the first plane beyond
// ASCII as a C++ array, from the C library's own iconv: the Windows-1252 byte
// where the code page has one, else the code page 932 pair, else none (and the
// half-width katakana as their one byte of code page 932). Run at build time, so
// the program's forms are those of the iconv it is built with; the encoding
// test compares them with iconv at run time.
//
// kTableForms[code point] is a form's bytes in memory order, the second 0 for a
// form of one byte; 0 for no form, and for ASCII and the surrogates.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class Iconv {
 public:
  explicit Iconv(const char* to) : cd_(iconv_open(to, "UTF-32LE")) {}
  ~Iconv() {
    if (Valid()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The bytes of one character, or "" when the code page has none.
  std::string Convert(char32_t cp) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), 0};
    char out[16];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
    return std::string(out, sizeof out - outLeft);
  }

 private:
  iconv_t cd_;
};

// The table byte form of one character beyond ASCII, in memory order.
std::uint16_t FormOf(char32_t cp, Iconv& cp1252, Iconv& cp932) {
  if (cp == 0xFFFD) return 0;  // what a bad byte decodes to: never a character of the table
  const std::string latin = cp1252.Convert(cp);
  if (latin.size() == 1) return static_cast<unsigned char>(latin[0]);
  const std::string pair = cp932.Convert(cp);
  if (pair.size() == 2)
    return static_cast<std::uint16_t>(static_cast<unsigned char>(pair[0]) |
                                      static_cast<unsigned char>(pair[1]) << 8);
  if (cp >= 0xFF61 && cp <= 0xFF9F) return static_cast<std::uint16_t>(cp - 0xFF61 + 0xA1);
  return 0;
}

void WriteArray(std::FILE* out, const char* name, const std::vector<std::uint16_t>& values) {
  std::fprintf(out, "const std::uint16_t %s[%zu] = {", name, values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    std::fprintf(out, "%s0x%X,", i % 12 == 0 ? "\n    " : " ", values[i]);
  std::fprintf(out, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  Iconv cp1252("CP1252");
  Iconv cp932("CP932");
  if (!cp1252.Valid() || !cp932.Valid()) {
    std::fprintf(stderr, "%s: iconv has no CP1252 or CP932\n", argv[0]);
    return 1;
  }
  std::vector<std::uint16_t> forms(0x10000, 0);
  for (char32_t cp = 0x80; cp < 0x10000; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF) forms[cp] = FormOf(cp, cp1252, cp932);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Written by make_char_forms from the C library's iconv at build time.\n");
  WriteArray(out, "kTableForms", forms);
  return std::fclose(out) == 0 ? 0 : 1;
}
