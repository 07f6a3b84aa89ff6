// Writes the table byte form of every character of two and three bytes in
// UTF-8 as C++ arrays, from the C library's own iconv: the Windows-1252 byte
// where the code page has one, else the code page 932 pair, else none (and the
// half-width katakana as their one byte of code page 932). Run at build time, so
// the program's forms are those of the iconv it is built with; the encoding
// test compares them with iconv at run time.
//
// The forms are found by the first two bytes of a character's UTF-8 and, for a
// three-byte one, its third: kTableFormIndex[(b0 & 0x7F) << 6 | (b1 & 0x3F)] is the
// slot of a two-byte character's form or the first slot of the 64 forms of the
// three-byte characters that begin b0 b1. Every lead byte or pair that begins no
// valid character of two or three bytes gives slot 0, the first of 64 slots
// that say so (kNoTableCharacter). A form is its bytes in memory order, the second 0
// for a form of one byte; 0 is no form.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kNoTableCharacter = 0xFFFF;  // as platform/encoding.h has it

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
  std::vector<std::uint16_t> forms(64, kNoTableCharacter);
  std::vector<std::uint16_t> index(128 * 64, 0);
  // Two bytes: C2..DF, one slot per character (U+0080..U+07FF).
  for (unsigned b0 = 0xC2; b0 <= 0xDF; ++b0) {
    for (unsigned b1 = 0x80; b1 <= 0xBF; ++b1) {
      index[(b0 & 0x7F) << 6 | (b1 & 0x3F)] = static_cast<std::uint16_t>(forms.size());
      forms.push_back(FormOf((b0 & 0x1F) << 6 | (b1 & 0x3F), cp1252, cp932));
    }
  }
  // Three bytes: E0..EF, 64 slots for each valid second byte, the same 64 kept once.
  std::map<std::array<std::uint16_t, 64>, std::uint16_t> pages;
  for (unsigned b0 = 0xE0; b0 <= 0xEF; ++b0) {
    for (unsigned b1 = 0x80; b1 <= 0xBF; ++b1) {
      if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0)) continue;  // overlong, surrogate
      std::array<std::uint16_t, 64> page{};
      for (unsigned b2 = 0; b2 < 64; ++b2)
        page[b2] = FormOf((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | b2, cp1252, cp932);
      auto [it, added] = pages.emplace(page, static_cast<std::uint16_t>(forms.size()));
      if (added) forms.insert(forms.end(), page.begin(), page.end());
      index[(b0 & 0x7F) << 6 | (b1 & 0x3F)] = it->second;
    }
  }
  if (forms.size() > kNoTableCharacter) {
    std::fprintf(stderr, "%s: too many forms for 16-bit slots\n", argv[0]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Written by make_char_forms from the C library's iconv at build time.\n");
  WriteArray(out, "kTableFormIndex", index);
  WriteArray(out, "kTableForms", forms);
  return std::fclose(out) == 0 ? 0 : 1;
}
