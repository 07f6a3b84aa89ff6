#include "platform/bell.h"

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::array<std::pair<std::string_view, BellMode>, 4> kModeNames{{
    {"sound", BellMode::Sound},
    {"visible", BellMode::Visible},
    {"both", BellMode::Both},
    {"none", BellMode::None},
}};

}  // namespace

std::optional<BellMode> ParseBellMode(std::string_view text) {
  for (const auto& [name, mode] : kModeNames)
    if (text == name) return mode;
  return std::nullopt;
}

std::string_view BellModeName(BellMode mode) {
  for (const auto& [name, each] : kModeNames)
    if (each == mode) return name;
  return "sound";
}

BellMode ReadBellMode(const char* value, std::string* warning) {
  if (!value || !*value) return BellMode::Sound;
  if (std::optional<BellMode> mode = ParseBellMode(value)) return *mode;
  if (warning) {
    *warning = std::string(kBellVariable) + "=" + value +
               " is not one of sound, visible, both, none; the bell sound is used";
  }
  return BellMode::Sound;
}

BellAction ChooseBellAction(BellMode mode, SoundState sound) {
  const bool usable = sound == SoundState::Usable;
  switch (mode) {
    case BellMode::Sound: return {usable, !usable};
    case BellMode::Visible: return {false, true};
    case BellMode::Both: return {usable, true};
    case BellMode::None: return {false, false};
  }
  return {usable, !usable};
}

bool FlashForFailedSound(BellMode mode) {
  // Only where the visible bell was not shown already with the sound.
  return ChooseBellAction(mode, SoundState::Unavailable).flash &&
         !ChooseBellAction(mode, SoundState::Usable).flash;
}

}  // namespace platform
