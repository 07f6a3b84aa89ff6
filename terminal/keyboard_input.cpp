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

WaitedKey KeyResult(const platform::Message& message, WaitMode mode) {
  WaitedKey key;
  if (message.type == platform::MessageType::KeyDown) {
    if (mode == WaitMode::Cyrillic && IsCyrillicLetterKey(message))
      key.cyrillicTrail = message.text[1];
    else if (message.code == platform::kKeyUp)
      key.code = kKeyResultUp;
    return key;
  }
  if (message.type != platform::MessageType::Char) return key;
  const std::uint32_t c = message.code;
  const bool ends = c == kCarriageReturn || c == 'u' || c == 'U' || c == 'q' || c == 'Q' ||
                    (mode != WaitMode::Narrow && c != 0 && c <= 0x7F &&
                     (c == kBackspace || (c >= 'a' && c <= 'z') ||
                      std::strchr(kWideSigns, static_cast<int>(c))));
  if (ends) key.code = static_cast<int>(c);
  return key;
}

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

WaitedKey WaitKey(WaitMode mode) {
  if (!g_terminal) return {};
  g_charReady = false;
  g_terminal->PlaceCaret();
  g_terminal->ShowTerminalCaret();
  platform::Message message;
  while (RunMessageStep(message)) {
    // A character delivered while waiting for a key is not kept for later.
    g_charReady = false;
    const WaitedKey key = KeyResult(message, mode);
    if (key.cyrillicTrail != 0) DropLetterCharacters(message);
    if (key.IsKey()) {
      g_terminal->HideTerminalCaret();
      return key;
    }
  }
  return {};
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
