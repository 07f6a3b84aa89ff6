#include "drill/cyrillic_entry.h"

#include <cstring>

#include "platform/platform.h"
#include "terminal/console_output.h"
#include "terminal/keyboard_input.h"
#include "text/letter_bytes.h"

namespace drilva {

const RussianLayoutKey JisRussianLayout[kCyrillicLetters] = {
    {'f', 'F'}, {',', '<'}, {'d', 'D'}, {'u', 'U'}, {'l', 'L'}, {'t', 'T'}, {']', '}'},
    {';', '+'}, {'p', 'P'}, {'b', 'B'}, {'q', 'Q'}, {'r', 'R'}, {'k', 'K'}, {'v', 'V'},
    {'y', 'Y'}, {'j', 'J'}, {'g', 'G'}, {'h', 'H'}, {'c', 'C'}, {'n', 'N'}, {'e', 'E'},
    {'a', 'A'}, {'@', '`'}, {'w', 'W'}, {'x', 'X'}, {'i', 'I'}, {'o', 'O'}, {'[', '{'},
    {'s', 'S'}, {'m', 'M'}, {':', '*'}, {'.', '>'}, {'z', 'Z'},
};

namespace {

// The trail byte of letter i: capitals 0x40 on, small letters 0x70 to 0x7E then 0x80 on.
std::uint8_t SmallTrail(int i) { return static_cast<std::uint8_t>(i < 15 ? 0x70 + i : 0x80 + (i - 15)); }
std::uint8_t CapitalTrail(int i) { return static_cast<std::uint8_t>(0x40 + i); }

// Length of the last character typed in buffer[0..length): letters are two bytes.
int LastCharLength(const char* buffer, int length) {
  int last = 1;
  for (int i = 0; i < length; i += last) {
    last = (static_cast<std::uint8_t>(buffer[i]) == kCyrillicLead && i + 1 < length) ? 2 : 1;
  }
  return last;
}

// Backspace: the last character typed goes, a letter's two cells with it.
void EraseLastCharacter(char* buffer, int& length) {
  if (length == 0) return;
  const int n = LastCharLength(buffer, length);
  length -= n;
  buffer[length] = '\0';
  if (n == 2) EraseLastTwoCells();
  else EraseLastCell();
}

// Stores and shows the letter with this trail byte, or beeps when it does not fit.
void StoreLetter(char* buffer, int room, int& length, std::uint8_t trail) {
  if (length + 2 > room) {
    platform::Beep();
    return;
  }
  const char letter[3] = {static_cast<char>(kCyrillicLead), static_cast<char>(trail), '\0'};
  std::memcpy(buffer + length, letter, 3);
  PrintWide(letter);
  length += 2;
}

// Stores and shows a key that types no letter, or beeps when it does not fit.
void StoreSign(char* buffer, int room, int& length, int key) {
  if (length + 1 > room) {
    platform::Beep();
    return;
  }
  // The Up arrow key arrives as 0x26 and is stored as the ampersand of that code.
  buffer[length++] = static_cast<char>(key);
  buffer[length] = '\0';
  PutChar(key);
}

}  // namespace

std::uint8_t CyrillicTrailForKey(int key) {
  for (int i = 0; i < kCyrillicLetters; ++i) {
    if (JisRussianLayout[i].smallKey == key) return SmallTrail(i);
    if (JisRussianLayout[i].capitalKey == key) return CapitalTrail(i);
  }
  return 0;
}

char* ReadCyrillicLine(char* buffer, int room) {
  int length = 0;  // bytes stored in this call
  for (;;) {
    const WaitedKey key = WaitKey(WaitMode::Cyrillic);
    if (!key.IsKey()) return nullptr;
    if (key.code == '\r') {
      buffer[length] = '\0';
      PutChar('\n');
      return buffer;
    }
    if (key.code == '\b') {
      EraseLastCharacter(buffer, length);
      continue;
    }
    // A letter is a key of the layout, or the letter itself from a Russian layout.
    const std::uint8_t trail = key.cyrillicTrail != 0 ? key.cyrillicTrail : CyrillicTrailForKey(key.code);
    if (trail != 0) StoreLetter(buffer, room, length, trail);
    else StoreSign(buffer, room, length, key.code);
  }
}

}  // namespace drilva
