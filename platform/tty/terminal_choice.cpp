// The choice of the terminal backend, which the program makes before it knows
// whether it needs the backend's module.
#include "platform/tty/tty_module.h"

namespace platform::tty {

bool ShouldUseTerminal(bool asked, bool hasDisplay, bool stdinIsTerminal, bool stdoutIsTerminal) {
  return asked || (!hasDisplay && stdinIsTerminal && stdoutIsTerminal);
}

}  // namespace platform::tty
