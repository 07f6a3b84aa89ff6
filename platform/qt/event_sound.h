// The bell sound through the desktop's event sounds (libcanberra): the sound
// theme's "bell", or the program's own sound where the theme has none. A thread
// of its own loads libcanberra and GIO, opens the sound device, caches the sound
// in the sound server and plays it, so that a beep never waits for the server.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/bell.h"

namespace platform::qt {

// The user's sound settings on the desktop (GSettings' org.gnome.desktop.sound,
// where that schema is installed): the sound theme and the event-sounds switch.
struct DesktopSoundSettings {
  std::string themeName;  // "" for libcanberra's default theme
  bool eventSounds = true;
};
DesktopSoundSettings ReadDesktopSoundSettings();

class EventSound {
 public:
  // ownSound: the program's own sound file ("" for none). The desktop's settings
  // are read on the sound's thread; with event sounds switched off there no sound
  // can be played. failed is called on the sound's thread for every requested
  // sound that could not be played.
  EventSound(std::string ownSound, std::function<void()> failed);
  ~EventSound();
  EventSound(const EventSound&) = delete;
  EventSound& operator=(const EventSound&) = delete;

  // Unavailable once the device cannot be opened or no sound can be loaded;
  // usable while it is still being opened.
  SoundState State() const;
  // Asks for the sound and returns at once.
  void Play();
  // Waits until the device is open and the sound cached (or found unavailable).
  bool WaitUntilReady(std::chrono::milliseconds timeout) const;

  struct Shared;  // what the sound's thread and this object share

 private:
  std::shared_ptr<Shared> shared_;
};

// The program's own bell sound where it is installed (the data directories) or
// beside the executable in the build tree; "" when there is none.
std::string FindOwnBellSound();

}  // namespace platform::qt
