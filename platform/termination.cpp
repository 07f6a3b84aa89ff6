// Termination requests from signals: a flag and a self-pipe, both safe to set
// from a signal handler, and watched by the message queue and the backends' waits.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/platform.h"

namespace platform {
namespace {

std::atomic<int> g_requested{0};   // 0: none; otherwise the signal, or -1 for another cause
int g_pipe[2] = {-1, -1};          // the self-pipe: read end, write end
static_assert(std::atomic<int>::is_always_lock_free);

void OnTerminationSignal(int signal) { RequestTermination(signal); }

}  // namespace

void InstallTerminationHandlers() {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // The standard-output copy is a side channel: a closed pipe must not end the drill.
  std::signal(SIGPIPE, SIG_IGN);
}

void RequestTermination(int signal) {
  const int saved = errno;  // a handler must leave errno as it found it
  int expected = 0;
  g_requested.compare_exchange_strong(expected, signal != 0 ? signal : -1);
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);  // a full pipe wakes anyway
  }
  errno = saved;
}

bool TerminationRequested() { return g_requested.load() != 0; }

int TerminationSignal() {
  const int requested = g_requested.load();
  return requested > 0 ? requested : 0;
}

int TerminationFd() { return g_pipe[0]; }

void ClearTerminationRequest() {
  g_requested.store(0);
  char buffer[64];
  if (g_pipe[0] >= 0)
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace platform
