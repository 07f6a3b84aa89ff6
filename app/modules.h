// Parts of the program that a start-up does not need (the conjugator, the
// text-terminal backend) are shared objects of its own, opened when first used.
// They are only ever opened from one folder beside the program's own file:
// nothing from the environment or the working directory chooses the code run.
#pragma once

#include <string>
#include <string_view>

namespace drilva {

// The modules' folder of a program at this absolute path: <prefix>/<libdir>/drilva
// for one installed as <prefix>/bin/NAME, else <folder>/<libdir>/drilva beside
// it (the build tree). Empty for a path with no folder.
std::string ModuleFolderFor(std::string_view programPath, std::string_view libraryFolder);

// The modules' folder of this process (from /proc/self/exe); empty when the
// program's own file cannot be found.
std::string ModuleFolder();

// Opens the module `file` from ModuleFolder() and returns its entry function
// `entry`, or null with a one-line reason. A module stays open for the run.
void* OpenModuleEntry(std::string_view file, const char* entry, std::string& reason);

}  // namespace drilva
