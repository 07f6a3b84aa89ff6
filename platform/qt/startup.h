// What main needs before and after the QApplication exists: whether there is a
// display to talk to, the application name and the command line.
#pragma once

#include <functional>
#include <string>

namespace platform::qt {

// True when Qt has something to show on: DISPLAY or WAYLAND_DISPLAY set (not
// empty), QT_QPA_PLATFORM set, or a -platform option among the arguments.
// getEnv returns null for an unset variable.
bool HasDisplayOrPlatform(int argc, const char* const* argv,
                          const std::function<const char*(const char*)>& getEnv);

// The program file's name without its directory and its extension.
std::string ApplicationNameFromPath(const std::string& path);

// The arguments after the program's name, joined by single blanks.
std::string JoinArguments(int argc, const char* const* argv);

}  // namespace platform::qt
