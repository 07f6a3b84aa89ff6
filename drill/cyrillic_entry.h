// Typing a Cyrillic answer on the Russian layout of a Japanese (JIS) keyboard.
#pragma once

#include <cstdint>

namespace drilva {

struct RussianLayoutKey {
  char smallKey;    // the key that types the small letter
  char capitalKey;  // the key that types the capital letter
};

constexpr int kCyrillicLetters = 33;
// а to я in Shift_JIS code order with the keys that type them.
extern const RussianLayoutKey JisRussianLayout[kCyrillicLetters];

// The Shift_JIS trail byte of the letter a key types on the layout (lead 0x84), or 0.
std::uint8_t CyrillicTrailForKey(int key);

// Reads one line of Cyrillic into buffer, storing at most room bytes before its
// terminator. Returns the buffer after Enter, null when the terminal went away.
char* ReadCyrillicLine(char* buffer, int room);

}  // namespace drilva
