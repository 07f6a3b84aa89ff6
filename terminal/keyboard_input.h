// Keyboard input on the terminal: waits for one key out of a small set, and
// line input with simple editing and dead-key composition of accented letters.
// Both run their own loop over the message queue, so the terminal repaints and
// can be closed while they wait.
#pragma once

#include "platform/platform.h"

namespace drilva {

constexpr int kNarrowWait = 0;  // WaitKey: Enter, u U q Q and the Up arrow key
constexpr int kWideWait = 1;    // WaitKey: also backspace, small letters and some signs

// WaitKey for Cyrillic entry: the wide mode, and also a Cyrillic letter typed on a
// Russian layout, returned as kCyrillicLetterKey | lead << 8 | trail.
constexpr int kCyrillicWait = 2;
constexpr int kCyrillicLetterKey = 0x10000;

constexpr int kKeyResultUp = 0x26;  // WaitKey's result for the Up arrow key

// One step of a wait: takes the next message (blocking while the queue is empty
// and the terminal is alive), translates and dispatches it into out, and returns
// 1. Returns 0 when the wait must end without a key: the terminal is missing or
// gone on an empty queue, or a null, destroy or quit message was taken (consumed).
int RunMessageStep(platform::Message& out);

// Waits for a key that ends the wait in the given mode; returns its character
// code, kKeyResultUp, or 0 when the wait ended without a key.
int WaitKey(int mode);

// Reads one line into buffer: at most room bytes, then a terminator (so the
// buffer holds room + 1 bytes). Returns buffer, or null on Esc or when the wait
// ended without a key (the buffer is then not terminated). Keys that would store
// beyond room are ignored with a beep.
char* ReadLine(char* buffer, int room);

}  // namespace drilva
