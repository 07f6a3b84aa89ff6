// Keyboard input on the terminal: waits for one key out of a small set, and
// line input with simple editing and dead-key composition of accented letters.
// Both run their own loop over the message queue, so the terminal repaints and
// can be closed while they wait.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace drilva {

// The keys that end a WaitKey.
enum class WaitMode {
  Narrow,    // Enter, u U q Q and the Up arrow key
  Wide,      // also backspace, small letters and some signs
  Cyrillic,  // the wide keys, and a Cyrillic letter typed on a Russian layout
};

constexpr int kKeyResultUp = 0x26;  // WaitKey's code for the Up arrow key

// The key that ended a wait.
struct WaitedKey {
  int code = 0;                    // its character code or kKeyResultUp; 0 for none
  std::uint8_t cyrillicTrail = 0;  // a Cyrillic letter typed as itself: its Shift_JIS trail byte
  bool IsKey() const { return code != 0 || cyrillicTrail != 0; }
};

// The key a message gives in the given mode; none (IsKey false) when the
// message does not end the wait.
WaitedKey KeyResult(const platform::Message& message, WaitMode mode);

// One step of a wait: takes the next message (blocking while the queue is empty
// and the terminal is alive), translates and dispatches it into out, and returns
// 1. Returns 0 when the wait must end without a key: the terminal is missing or
// gone on an empty queue, or a null, destroy or quit message was taken (consumed).
int RunMessageStep(platform::Message& out);

// Waits for a key that ends the wait in the given mode; none when the wait
// ended without a key.
WaitedKey WaitKey(WaitMode mode);

// Reads one line into buffer: at most room bytes, then a terminator (so the
// buffer holds room + 1 bytes). Returns buffer, or null on Esc or when the wait
// ended without a key (the buffer is then not terminated). Keys that would store
// beyond room are ignored with a beep.
char* ReadLine(char* buffer, int room);

}  // namespace drilva
