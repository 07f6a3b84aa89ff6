/*
 * Each function fills in a fresh Message and returns it by value; posting it is left to the
 * caller.
 */
#include "platform/key_message.h"

#include <algorithm>
#include <cstddef>

namespace platform {

Message KeyDownMessage(WindowId window, std::uint32_t code, std::string_view bytes) {
  Message m;
  m.window = window;
  m.type = MessageType::KeyDown;
  m.code = code;
  // Clamped before the narrowing cast: 256 bytes give 2, where casting first would give 0.
  m.textLength = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), sizeof m.text));
  for (std::size_t i = 0; i < m.textLength; ++i) m.text[i] = static_cast<std::uint8_t>(bytes[i]);
  return m;
}

Message KeyUpMessage(WindowId window, std::uint32_t code) {
  Message m;
  m.window = window;
  m.type = MessageType::KeyUp;
  m.code = code;
  return m;
}

Message CharMessage(WindowId window, std::uint8_t byte) {
  Message m;
  m.window = window;
  m.type = MessageType::Char;
  // The typed byte travels in code, not in text, so type decides how code is read.
  m.code = byte;
  return m;
}

}  // namespace platform
