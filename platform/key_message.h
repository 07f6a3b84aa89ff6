// The key messages every backend posts: one place builds them from a key's code
// and the bytes it types.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// A key-down message for the key `code` that types `bytes`; a message carries at most
// two bytes (one character), so any further bytes are dropped.
Message KeyDownMessage(WindowId window, std::uint32_t code, std::string_view bytes);

// The key-up message of the key `code`; it carries no text.
Message KeyUpMessage(WindowId window, std::uint32_t code);

// The character message of one typed byte.
Message CharMessage(WindowId window, std::uint8_t byte);

}  // namespace platform
