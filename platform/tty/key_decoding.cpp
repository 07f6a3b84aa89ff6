/*
 * The two public functions translate the same kind of key for different readers: WindowKeyMessages
 * into a key-down and key-up pair, DecodeFormKey into one form action. Both first split on
 * isKeyCode, since the numbers overlap: ncurses gives KEY_DOWN as 258, which as a character is
 * U+0102. They keep no state, and a key code they do not know gives kKeyOther or FormAction::None.
 */
#include "platform/tty/key_decoding.h"

#include <curses.h>

#include <string>

#include "platform/encoding.h"
#include "platform/key_message.h"

namespace platform::tty {
namespace {

constexpr char32_t kBackspaceChar = 0x08;
constexpr char32_t kDeleteChar = 0x7F;  // what most terminals send for Backspace
constexpr char32_t kEscapeChar = 0x1B;

// The layer's code of a key given by ncurses; kKeyOther for one without a code here.
std::uint32_t CodeOfKey(std::uint32_t key) {
  switch (key) {
    case KEY_BACKSPACE: return kKeyBack;
    case KEY_ENTER: return kKeyReturn;
    // Shift is dropped: with the text added later, the messages equal those of a plain Tab.
    case KEY_BTAB: return kKeyTab;
    case KEY_LEFT: return kKeyLeft;
    case KEY_UP: return kKeyUp;
    case KEY_RIGHT: return kKeyRight;
    case KEY_DOWN: return kKeyDown;
    case KEY_DC: return kKeyDelete;
    case kMenuKeyCode: return kKeyMenu;
    default: return key == static_cast<std::uint32_t>(KEY_F(10)) ? kKeyF10 : kKeyOther;
  }
}

// The layer's code and the typed text of a character.
std::uint32_t CodeOfChar(char32_t c, std::string& text) {
  if (c == '\r' || c == '\n') {
    text = "\r";
    return kKeyReturn;
  }
  if (c == kBackspaceChar || c == kDeleteChar) {
    text = "\b";
    return kKeyBack;
  }
  if (c == '\t') {
    text = "\t";
    return kKeyTab;
  }
  if (c == kEscapeChar) {
    text = "\x1b";
    return kKeyEscape;
  }
  // Return, Backspace, Tab and Esc are control bytes too and had to be taken out above, so Ctrl+M
  // counts as Return.
  if (c < 0x20) {
    // Ctrl+letter types its control byte, as on the desktop.
    text = std::string(1, static_cast<char>(c));
    // Ctrl+C is 3 and gives 65 + 3 - 1 = 67, the code of 'C'.
    return 'A' + c - 1;
  }
  text = TypedCharToBytes(c);
  // The code ignores case while the text keeps it: 'a' gives 65 with the text of 'a'.
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  if (c == ' ') return kKeySpace;
  return kKeyOther;
}

}  // namespace

std::vector<Message> WindowKeyMessages(WindowId window, const TerminalKey& key) {
  std::uint32_t code = kKeyOther;
  std::string text;
  if (key.isKeyCode) {
    if (key.value == static_cast<std::uint32_t>(KEY_RESIZE)) return {};
    code = CodeOfKey(key.value);
    // A key code brings no character, so the byte these keys type is added here.
    if (code == kKeyBack) text = "\b";
    if (code == kKeyReturn) text = "\r";
    if (key.value == static_cast<std::uint32_t>(KEY_BTAB)) text = "\t";
  } else {
    code = CodeOfChar(key.value, text);
  }
  // Alt combinations are commands, not typing.
  if (key.alt) text.clear();
  return {KeyDownMessage(window, code, text), KeyUpMessage(window, code)};
}

FormKey DecodeFormKey(const TerminalKey& key) {
  FormKey out;
  if (key.isKeyCode) {
    switch (key.value) {
      case KEY_BTAB: out.action = FormAction::PreviousControl; break;
      case KEY_UP: out.action = FormAction::Up; break;
      case KEY_DOWN: out.action = FormAction::Down; break;
      case KEY_LEFT: out.action = FormAction::Left; break;
      case KEY_RIGHT: out.action = FormAction::Right; break;
      case KEY_ENTER: out.action = FormAction::Activate; break;
      case KEY_BACKSPACE: out.action = FormAction::Erase; break;
      case kMenuKeyCode: out.action = FormAction::Menu; break;
      // A resize ends here as well and leaves the action at None.
      default:
        if (key.value == static_cast<std::uint32_t>(KEY_F(1))) out.action = FormAction::Help;
        // Shift+F10: the terminal sends it as the 22nd function key.
        if (key.value == static_cast<std::uint32_t>(KEY_F(22))) out.action = FormAction::Menu;
        break;
    }
    return out;
  }
  switch (key.value) {
    case '\t': out.action = FormAction::NextControl; break;
    case '\r':
    case '\n': out.action = FormAction::Activate; break;
    case kEscapeChar: out.action = FormAction::Cancel; break;
    case kBackspaceChar:
    // 0x7F needs a case of its own: the test for 0x20 and above would take it as a typed
    // character.
    case kDeleteChar: out.action = FormAction::Erase; break;
    default:
      if (key.value >= 0x20) {
        out.action = FormAction::Character;
        out.character = key.value;
        out.alt = key.alt;
      }
      break;
  }
  return out;
}

}  // namespace platform::tty
