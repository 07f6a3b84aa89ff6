#include "terminal/keyboard_input.h"

#include <cstdint>
#include <cstring>

#include "terminal/console_output.h"
#include "terminal/terminal_wnd.h"
#include "text/letter_bytes.h"

namespace drilva {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEscape = 27;

// Signs that end a wide wait besides the small letters.
constexpr char kWideSigns[] = "*,./89:;?[\\]@";

// A key whose text is one Shift_JIS Cyrillic letter (a Russian keyboard layout).
bool IsCyrillicLetterKey(const platform::Message& message) {
  return message.textLength == 2 && message.text[0] == kCyrillicLead &&
         IsCyrillicTrail(message.text[1]);
}

// The letter's two character messages come next: their trail byte may look like a
// key of the layout, so they are taken here and not seen by the next wait.
void DropLetterCharacters(const platform::Message& key) {
  for (int i = 0; i < 2; ++i) {
    platform::Message next;
    if (!platform::PeekMessage(next)) return;
    if (next.type != platform::MessageType::Char || next.code != key.text[i]) {
      platform::DispatchMessage(next);
      return;
    }
  }
}

bool TerminalAlive() { return g_terminal && g_terminal->IsAlive(); }

// The key result of a message for the given wait mode, or 0 when it does not end the wait.
int KeyResult(const platform::Message& message, int mode) {
  if (message.type == platform::MessageType::KeyDown) {
    if (mode == kCyrillicWait && IsCyrillicLetterKey(message))
      return kCyrillicLetterKey | (message.text[0] << 8) | message.text[1];
    return message.code == platform::kKeyUp ? kKeyResultUp : 0;
  }
  if (message.type != platform::MessageType::Char) return 0;
  std::uint32_t c = message.code;
  if (c == kCarriageReturn || c == 'u' || c == 'U' || c == 'q' || c == 'Q') return static_cast<int>(c);
  if (mode == kNarrowWait || c == 0 || c > 0x7F) return 0;
  if (c == kBackspace || (c >= 'a' && c <= 'z')) return static_cast<int>(c);
  if (std::strchr(kWideSigns, static_cast<int>(c))) return static_cast<int>(c);
  return 0;
}

// The accented letter that replaces accent mark p when c follows it; 0 when none applies.
std::uint8_t Compose(std::uint8_t p, std::uint8_t c) {
  bool vowel = IsPlainVowel(c);
  if (p == '`' && vowel) return AddGrave(c);
  if (p == '\'' && vowel) return AddAcute(c);
  if (p == '^' && vowel) return AddCircumflex(c);
  if (p == '"' && vowel) return AddDiaeresis(c);
  if (p == '~' && (c == 'a' || c == 'n' || c == 'o')) return AddTilde(c);
  if (p == '\'' && (c == 'C' || c == 'c')) return AddCedilla(c);
  return 0;
}

// Edits the line with one typed byte other than a line end or Esc. Bytes typed
// at the right edge are stored unseen, so an erase never goes left of the
// line's first column (the label before it stays).
void TakeLineChar(char* buffer, int room, int& length, std::uint8_t c, int firstColumn) {
  if (c == kTab || c == 0) return;  // a 0 byte would end the stored line early
  if (c == kBackspace) {
    if (length > 0) {
      --length;
      EraseLastCellAfter(firstColumn);
    }
    return;
  }
  if (length > 0) {
    // A typed accent mark and the letter after it become one accented letter in place.
    std::uint8_t composed = Compose(static_cast<std::uint8_t>(buffer[length - 1]), c);
    if (composed != 0) {
      buffer[length - 1] = static_cast<char>(composed);
      EraseLastCellAfter(firstColumn);
      EchoChar(composed);
      return;
    }
  }
  if (length >= room) {
    platform::Beep();
    return;
  }
  buffer[length++] = static_cast<char>(c);
  EchoChar(c);
}

}  // namespace

int RunMessageStep(platform::Message& out) {
  for (;;) {
    if (platform::PeekMessage(out)) break;
    // Checked on every empty queue, so a closed terminal ends the wait at once.
    if (!TerminalAlive()) return 0;
    platform::WaitMessage();
  }
  switch (out.type) {
    case platform::MessageType::Null:
    case platform::MessageType::Destroy:
    case platform::MessageType::Quit:
      return 0;
    default:
      break;
  }
  platform::TranslateMessage(out);
  platform::DispatchMessage(out);
  return 1;
}

int WaitKey(int mode) {
  if (!g_terminal) return 0;
  g_charReady = false;
  g_terminal->PlaceCaret();
  g_terminal->ShowTerminalCaret();
  platform::Message message;
  while (RunMessageStep(message)) {
    // A character delivered while waiting for a key is not kept for later.
    g_charReady = false;
    int result = KeyResult(message, mode);
    if (result & kCyrillicLetterKey) DropLetterCharacters(message);
    if (result != 0) {
      g_terminal->HideTerminalCaret();
      return result;
    }
  }
  return 0;
}

char* ReadLine(char* buffer, int room) {
  if (room < 0) room = 0;
  if (!g_terminal) {
    buffer[0] = '\0';
    return buffer;
  }
  g_terminal->SetFocus();
  g_terminal->PlaceCaret();
  g_terminal->ShowTerminalCaret();
  int length = 0;  // bytes typed into buffer, the insertion point
  const int firstColumn = g_terminal->m_col;  // where the typed line begins on the screen
  platform::Message message;
  while (RunMessageStep(message)) {
    if (!g_charReady) continue;
    std::uint8_t c = g_lastChar;
    g_charReady = false;
    switch (c) {
      case kLineFeed:
      case kCarriageReturn:
        g_terminal->NewLine();
        g_terminal->HideTerminalCaret();
        buffer[length] = '\0';
        return buffer;
      case kEscape:
        return nullptr;
      default:
        TakeLineChar(buffer, room, length, c, firstColumn);
        break;
    }
  }
  return nullptr;
}

}  // namespace drilva
