// What main decides before Qt starts: a display to show on, the application
// name and the command line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/qt/startup.h"

namespace {

using platform::qt::ApplicationNameFromPath;
using platform::qt::HasDisplayOrPlatform;
using platform::qt::JoinArguments;

// The environment is handed in as a function, so each case has its own variables and the real ones
// play no part. An empty DISPLAY counts as none, and "platform.txt" is no option because it lacks
// the leading dash.
TEST(Startup, DisplayOrChosenPlatform) {
  struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<const char*> arguments;
    bool expected;
  } cases[] = {
      {"nothing", {}, {"drilva"}, false},
      {"empty DISPLAY", {{"DISPLAY", ""}}, {"drilva", "table.txt"}, false},
      {"X display", {{"DISPLAY", ":0"}}, {"drilva"}, true},
      {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {"drilva"}, true},
      {"Qt platform variable", {{"QT_QPA_PLATFORM", "offscreen"}}, {"drilva"}, true},
      {"-platform option", {}, {"drilva", "-platform", "offscreen"}, true},
      {"--platform option", {}, {"drilva", "--platform", "vnc"}, true},
      {"a table named like an option", {}, {"drilva", "platform.txt"}, false},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Behaves like getenv: null for an unset name, otherwise a pointer that stays valid as long as
    // the case's map.
    auto getEnv = [&](const char* name) -> const char* {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(HasDisplayOrPlatform(static_cast<int>(c.arguments.size()), c.arguments.data(), getEnv),
              c.expected);
  }
}

TEST(Startup, ApplicationNameIsTheFileNameWithoutExtension) {
  EXPECT_EQ(ApplicationNameFromPath("/usr/bin/drilva"), "drilva");
  EXPECT_EQ(ApplicationNameFromPath("./build/ikatuyou"), "ikatuyou");
  EXPECT_EQ(ApplicationNameFromPath("drilva.bin"), "drilva");
  // A dot in a folder name is no extension; only the last path component is cut.
  EXPECT_EQ(ApplicationNameFromPath("/opt/dr.v2/drilva"), "drilva");
  // A leading dot belongs to the name, so cutting there would leave nothing.
  EXPECT_EQ(ApplicationNameFromPath("/tmp/.hidden"), ".hidden");
}

TEST(Startup, ArgumentsJoinWithSingleBlanks) {
  const char* none[] = {"drilva"};
  EXPECT_EQ(JoinArguments(1, none), "");
  // A path with an unquoted blank arrives as two arguments; joining them without the program name
  // restores it.
  const char* spaced[] = {"drilva", "/home/me/My", "Tables/fkatuyou.txt"};
  EXPECT_EQ(JoinArguments(3, spaced), "/home/me/My Tables/fkatuyou.txt");
  const char* empty[] = {"drilva", "", "x"};
  // An empty argument still gets its separator: "" plus a blank plus "x".
  EXPECT_EQ(JoinArguments(3, empty), " x");
}

}  // namespace
