// The bell: what a beep does. The program only asks for a beep; the backend rings
// it in the mode the learner chose with DRILVA_BELL, read once at start-up: the
// bell sound, the visible bell (a brief flash of the typed row), both, or nothing.
// The visible bell also stands in for a sound that cannot be played.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class BellMode : std::uint8_t {
  Sound,    // the bell sound; the visible bell when no sound can be played (the default)
  Visible,  // the visible bell only
  Both,     // the sound and the visible bell
  None,     // nothing
};

// The environment variable that chooses the mode.
constexpr const char* kBellVariable = "DRILVA_BELL";

// "sound", "visible", "both" or "none"; nothing for any other text.
std::optional<BellMode> ParseBellMode(std::string_view text);
std::string_view BellModeName(BellMode mode);

// The mode for a value of the variable (null: not set). An empty value is the
// default; an unknown one is too, and warning then receives a line for standard error.
BellMode ReadBellMode(const char* value, std::string* warning);

// Whether the backend can play the sound now.
enum class SoundState : std::uint8_t {
  Usable,       // the sound device is open, or is still being opened
  Unavailable,  // no sound server, or the sound cannot be loaded
};

// What one beep does.
struct BellAction {
  bool sound = false;  // play the bell sound
  bool flash = false;  // show the visible bell now
};

BellAction ChooseBellAction(BellMode mode, SoundState sound);

// A sound that was started and then failed (the device reported an error): whether
// the visible bell must still be shown for that beep.
bool FlashForFailedSound(BellMode mode);

}  // namespace platform
