// Turning what the terminal sends (as ncurses decodes it: a character or a key
// code, perhaps after an Esc that the terminal sends for Alt) into the layer's
// key messages for a window, and into the actions of a text form. Pure code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace platform::tty {

// The code ncurses gives the context-menu key, which it has no name for.
constexpr int kMenuKeyCode = 0x7000;

struct TerminalKey {
  bool isKeyCode = false;   // value is a key code of ncurses, not a character
  std::uint32_t value = 0;  // the key code or the character (Unicode)
  bool alt = false;         // came right after an Esc: Alt held on the terminal
};

// The messages of one key for a window: a key-down with the key's code and the
// bytes it types (as encoding.h turns characters into bytes), then a key-up.
// Backspace is ^H or ^?; Enter is ^M, ^J or the keypad's Enter; an Alt
// combination types nothing. Empty for what is no key (a resize).
std::vector<Message> WindowKeyMessages(WindowId window, const TerminalKey& key);

enum class FormAction : std::uint8_t {
  None,
  NextControl,      // Tab
  PreviousControl,  // Shift+Tab
  Up,
  Down,
  Left,
  Right,
  Activate,  // Enter
  Cancel,    // Esc
  Erase,     // Backspace
  Help,      // F1
  Menu,      // the context-menu key, Shift+F10
  Character, // a character typed (character holds it; alt when Alt was held)
};

struct FormKey {
  FormAction action = FormAction::None;
  char32_t character = 0;
  bool alt = false;
};

FormKey DecodeFormKey(const TerminalKey& key);

}  // namespace platform::tty
