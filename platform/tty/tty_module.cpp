// The terminal module's entry: the backend, opened on the terminal.
#include "platform/tty/tty_backend.h"

namespace platform::tty {
namespace {

std::unique_ptr<Backend> OpenBackend(BellMode bellMode, std::string& error) {
  auto backend = std::make_unique<TtyBackend>();
  backend->SetBellMode(bellMode);
  // On failure the backend is destroyed here, and its destructor closes the terminal session; the
  // reason stays in error.
  if (!backend->Open(error)) return nullptr;
  return backend;
}

}  // namespace
}  // namespace platform::tty

extern "C" __attribute__((visibility("default"))) const platform::tty::TtyModule* drilva_tty_module() {
  // Static, so the pointer handed out stays valid after the call, for as long as the module is
  // loaded.
  static const platform::tty::TtyModule module = {platform::tty::kTtyModuleVersion,
                                                  sizeof(platform::tty::TtyModule),
                                                  platform::tty::OpenBackend};
  return &module;
}
