// How a native window of the Qt backend hands a message to the queue.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace platform::qt {

// Hands a message to the queue (the backend counts what it posts).
using PostFunction = std::function<void(const Message&)>;

}  // namespace platform::qt
