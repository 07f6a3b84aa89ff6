/*
 * Startup helpers that work only from what the caller passes in: a check for a usable display, a
 * program name cut from a path, and the arguments as one line.
 */
#include "platform/qt/startup.h"

#include <string_view>

#include "platform/file_io.h"

namespace platform::qt {

bool HasDisplayOrPlatform(int argc, const char* const* argv,
                          const std::function<const char*(const char*)>& getEnv) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = getEnv(name);
    // A variable set to an empty string counts as unset.
    if (value && value[0] != '\0') return true;
  }
  // Qt takes its options with one dash or two.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    // "--platform" becomes "-platform", so one comparison serves both spellings.
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (arg == "-platform" || arg.starts_with("-platform=")) return true;
  }
  return false;
}

std::string ApplicationNameFromPath(const std::string& path) {
  std::string name(FileNamePart(path));
  // A leading dot starts a hidden name, not an extension.
  std::size_t dot = name.find_last_of('.');
  // Only the last extension goes: "a.b.c" gives "a.b", while ".name" stays whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Nothing is quoted, so an argument containing spaces can't be told from several.
std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace platform::qt
