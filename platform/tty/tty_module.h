// The text-terminal backend as a module of the program (it brings ncursesw,
// which a start-up on a display does not need): one entry function that opens
// the backend on the terminal. Only this header is the program's to include.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/bell.h"
#include "platform/platform.h"

namespace platform::tty {

// Whether the program should run in the terminal: asked for (--tty), or no
// display to show on while standard input and output are a terminal.
bool ShouldUseTerminal(bool asked, bool hasDisplay, bool stdinIsTerminal, bool stdoutIsTerminal);

// Changes whenever TtyModule or the types it passes change.
constexpr int kTtyModuleVersion = 1;

struct TtyModule {
  int version;       // kTtyModuleVersion of the module's build
  std::size_t size;  // sizeof(TtyModule) there
  // The backend on the terminal, beeping as the mode says; null with the
  // reason when there is no terminal to take.
  std::unique_ptr<Backend> (*open)(BellMode bellMode, std::string& error);
};

constexpr char kTtyModuleFile[] = "tty.so";
constexpr char kTtyModuleEntry[] = "drilva_tty_module";

}  // namespace platform::tty

extern "C" const platform::tty::TtyModule* drilva_tty_module();
