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

// The table a module's entry returns, or null with a one-line reason: the module
// cannot be opened, or its table is of another build of the program (its
// version or size differ from this build's Table).
template <class Table>
const Table* OpenModuleTable(std::string_view file, const char* entry, int version, std::string& reason) {
  using Entry = const Table* (*)();
  auto function = reinterpret_cast<Entry>(OpenModuleEntry(file, entry, reason));
  const Table* table = function ? function() : nullptr;
  if (table && (table->version != version || table->size != sizeof(Table))) {
    reason = std::string(file) + " belongs to another build of the program";
    return nullptr;
  }
  return table;
}

}  // namespace drilva
