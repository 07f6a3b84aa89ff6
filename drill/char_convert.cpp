#include "drill/char_convert.h"

#include <cstddef>

#include "table/language_detection.h"
#include "terminal/console_output.h"
#include "terminal/terminal_wnd.h"
#include "text/letter_bytes.h"

namespace drilva {

const std::array<DisplayCodePair, 22> DisplayCode{{
    {0xE0, '@'}, {0xE1, '%'}, {0xE2, '['}, {0xE3, '!'}, {0xE7, '\\'}, {0xE8, '}'},
    {0xE9, '{'}, {0xEA, ']'}, {0xEB, '&'}, {0xEC, '>'}, {0xED, '<'}, {0xEE, '^'},
    {0xEF, '"'}, {0xF1, '/'}, {0xF2, ')'}, {0xF3, '('}, {0xF4, '`'}, {0xF5, '$'},
    {0xF9, '|'}, {0xFA, '='}, {0xFB, '~'}, {0xFC, '#'},
}};

// а to н (trail 0x70 to 0x7E), no letter at 0x7F, о to я (0x80 to 0x91).
const std::array<std::uint8_t, 34> RussianKeyMap{
    'f', ',', 'd', 'u', 'l', 't', '\\', ';', 'p', 'b', 'q', 'r', 'k', 'v', 'y', 0,
    'j', 'g', 'h', 'c', 'n', 'e', 'a', '[', 'w', 'x', 'i', 'o', ']', 's', 'm', '\'', '.', 'z',
};

namespace {

// The accented letter that a postfix mark after `letter` stands for, or 0.
// `before` is the byte ahead of the letter: «po'» and «qu'» keep their apostrophe.
std::uint8_t PostfixAccent(std::uint8_t letter, std::uint8_t mark, std::uint8_t before) {
  std::uint8_t accented = letter;
  switch (mark) {
    case 0x22: accented = AddDiaeresis(letter); break;
    case 0x27:
      if (letter == 'o' && (before == 'P' || before == 'p')) return 0;
      if (letter == 'u' && (before == 'Q' || before == 'q')) return 0;
      accented = AddAcute(letter);
      break;
    case 0x5E: accented = AddCircumflex(letter); break;
    case 0x60: accented = AddGrave(letter); break;
    case 0x7E: accented = AddTilde(letter); break;
    case 0x2C: accented = AddCedilla(letter); break;
    default: return 0;
  }
  return accented != letter ? accented : 0;
}

// The ASCII byte a listed full-width pair stands for, or 0 when the pair is not listed.
std::uint8_t FullWidthToAscii(std::uint8_t lead, std::uint8_t trail) {
  switch (lead) {
    case 0x81:
      switch (trail) {
        case 0x40: return ' ';
        case 0x48: return '?';
        case 0x51: return '_';
        case 0x95: return '&';
        case 0x96: return '*';
        default: return 0;
      }
    case 0x82:
      if (trail >= 0x4F && trail <= 0x58) return static_cast<std::uint8_t>(trail - 0x1F);
      if (trail >= 0x81 && trail <= 0x9A) return static_cast<std::uint8_t>(trail - 0x20);
      return 0;
    case kCyrillicLead:
      if (trail < 0x70 || trail > 0x91) return 0;
      return RussianKeyMap[trail - 0x70];  // 0 at trail 0x7F, which is no letter
    default:
      return 0;
  }
}

bool EndsDisplayText(std::uint8_t c) { return c == 0 || c == '\n' || c == '\r'; }

}  // namespace

std::uint8_t DecodeDisplayCode(std::uint8_t c) {
  for (const DisplayCodePair& pair : DisplayCode) {
    if (pair.symbol == c) return pair.letter;
  }
  return c;
}

void NormalizeAnswer(char* text) {
  std::uint8_t p1 = 0;  // the byte read last
  std::uint8_t p2 = 0;  // the byte read before it
  std::size_t w = 0;    // write position, never past the read position
  for (std::size_t r = 0; text[r] != '\0'; ++r) {
    const auto c = static_cast<std::uint8_t>(text[r]);
    // A mark after its letter: the letter, written last at w - 1, takes the accent.
    if (const std::uint8_t accented = PostfixAccent(p1, c, p2); accented != 0) {
      text[w - 1] = static_cast<char>(accented);
      p2 = p1;
      p1 = c;
      continue;
    }
    text[w] = static_cast<char>(c);
    // A listed full-width pair: the lead byte at w - 1 becomes the ASCII byte.
    if (const std::uint8_t ascii = (p1 != 0) ? FullWidthToAscii(p1, c) : 0; ascii != 0) {
      text[w - 1] = static_cast<char>(ascii);
      p2 = p1;
      p1 = 0;  // the converted trail byte must not lead the next byte
      continue;
    }
    ++w;
    p2 = p1;
    p1 = c;
  }
  text[w] = '\0';
}

void CopyDisplayText(char* dest, const char* src) {
  int i = 0;
  for (; i < kDisplayTextLength; ++i) {
    const auto c = static_cast<std::uint8_t>(src[i]);
    if (EndsDisplayText(c)) break;
    dest[i] = static_cast<char>(c);
  }
  dest[i] = '\0';
}

void PrintPrompt(const char* text) {
  if (IsCyrillicTable()) {
    PrintWide(text);
    return;
  }
  for (int i = 0; i < kDisplayTextLength; ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (EndsDisplayText(c)) return;
    // From a Japanese note's first marker on, the text is two-byte characters.
    if (IsJapaneseMarker(text + i)) {
      PrintWide(text + i);
      return;
    }
    PutChar(c);
  }
}

}  // namespace drilva
