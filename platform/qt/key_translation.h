// Turning Qt's keyboard and input-method events into the platform's key
// messages. Pure functions over the event's fields, so they run without a display.
#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::qt {

// Our key code for a Qt key (letters as their capital, digits as themselves,
// kKeyOther for any key without a code of its own).
std::uint32_t KeyCodeFor(int qtKey);

// The bytes a key press types, one entry per character (each 1 or 2 bytes):
// control keys give their control byte, navigation and function keys nothing,
// Ctrl+letter its control byte, Alt and Meta combinations nothing, everything
// else its text through TypedTextToBytes.
std::vector<std::string> KeyPressChars(int qtKey, Qt::KeyboardModifiers modifiers,
                                       const QString& text);

// The messages of one key press: a key-down with the key's code and its first
// character, then one key-down (kKeyOther) for each further character.
std::vector<Message> KeyPressMessages(WindowId window, int qtKey,
                                      Qt::KeyboardModifiers modifiers, const QString& text);

// The message of one key release (none for an automatic repeat).
std::vector<Message> KeyReleaseMessages(WindowId window, int qtKey, bool autoRepeat);

// An input method's committed text: one key-down (kKeyOther) per character that
// has a byte form; characters without one are dropped.
std::vector<Message> CommitMessages(WindowId window, const QString& commit);

}  // namespace platform::qt
