// The terminal under the text backend: ncursesw opened on it, the keys read from
// it, and the terminal given back as it was on every way out: a normal end, an
// exit from anywhere (atexit), Ctrl+C and the termination signals, and a crash
// (the fatal signals restore it, then go on to the handler that was there
// before, or to the default action). There is one terminal per process.
#pragma once

#include <string>
#include <string_view>

#include "platform/tty/key_decoding.h"

namespace platform::tty {

class TerminalSession {
 public:
  // Opens the screen on the terminal of standard input and output (the process's
  // controlling terminal for whichever of them is not one). False with a reason.
  static bool Open(std::string& error);
  // Gives the terminal back and writes the output held meanwhile. Safe to repeat.
  static void Close();
  static bool IsOpen();

  // Output for a stream that is this terminal waits until the screen is given
  // back; true when the line was held (stream 1 or 2).
  static bool HoldLine(int stream, std::string_view utf8);

  // Blocks until a key can be read or a signal arrived; with readKeys false, only
  // a signal ends the wait (the keys stay in the terminal's buffer). False when
  // the terminal has gone (hung up): nothing will come from it any more.
  static bool Wait(bool readKeys);
  // True once after a resize of the terminal; the screen then has its new size.
  static bool TakeResize();
  // The next key without waiting; false when there is none.
  static bool ReadKey(TerminalKey& key);

  static int Rows();
  static int Columns();
  static bool HasBell();  // the terminal has a bell to ring
  static void Bell();
  static void Flash();
};

}  // namespace platform::tty
