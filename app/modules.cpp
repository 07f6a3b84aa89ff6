#include "app/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace drilva {
namespace {

std::string_view FolderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace

std::string ModuleFolderFor(std::string_view programPath, std::string_view libraryFolder) {
  std::string_view folder = FolderOf(programPath);
  if (programPath.empty() || programPath.front() != '/') return {};
  // An installed program's modules are under its prefix, not under bin/.
  const std::string_view binary = DRILVA_MODULE_BINDIR;
  const auto last = folder.rfind('/');
  if (folder.substr(last + 1) == binary) folder = folder.substr(0, last);
  return std::string(folder) + "/" + std::string(libraryFolder) + "/drilva";
}

std::string ModuleFolder() {
  std::array<char, 4096> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  return ModuleFolderFor(std::string_view(path.data(), static_cast<std::size_t>(n)),
                         DRILVA_MODULE_LIBDIR);
}

void* OpenModuleEntry(std::string_view file, const char* entry, std::string& reason) {
  const std::string folder = ModuleFolder();
  if (folder.empty()) {
    reason = "the program's own file cannot be found, and with it its modules";
    return nullptr;
  }
  const std::string path = folder + "/" + std::string(file);
  // Every symbol bound now: a module that does not fit this program fails here, not later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();  // names the file and what is wrong with it
    reason = error ? error : "cannot open " + path;
    return nullptr;
  }
  void* function = ::dlsym(handle, entry);
  if (!function) {
    reason = path + " has no " + entry;
    ::dlclose(handle);
  }
  return function;
}

}  // namespace drilva
