#include "platform/tty/terminal_session.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"
#include "platform/platform.h"

namespace platform::tty {
namespace {

constexpr int kEscapeDelayMs = 25;  // how long an Esc waits for the rest of a key's sequence
constexpr std::size_t kRestoreBytes = 512;

// The signals after which the terminal is given back.
constexpr std::array kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// State shared with the signal handlers: written before they are installed, then
// only read by them (the held output is not read while it is being appended to).
SCREEN* g_screen = nullptr;                 // the ncurses screen
FILE* g_inFile = nullptr;                   // what ncurses reads (stdin or the terminal)
FILE* g_outFile = nullptr;                  // what ncurses writes (stdout or the terminal)
int g_inFd = -1;                            // the terminal's input
int g_outFd = -1;                           // the terminal's output
int g_wakePipe[2] = {-1, -1};               // a signal handler's byte ends a wait
volatile sig_atomic_t g_open = 0;           // the screen is ours and must be given back
volatile sig_atomic_t g_resized = 0;        // a resize arrived and is not handled yet
volatile sig_atomic_t g_holding = 0;        // held output is being appended to
termios g_saved{};                          // the terminal's settings before we began
std::array<char, kRestoreBytes> g_restore{};  // the terminal's sequences that end our screen
std::size_t g_restoreLength = 0;
std::string g_heldOut;                      // standard output held for after the screen
std::string g_heldErr;                      // standard error likewise
bool g_atexitDone = false;                  // the exit hook is registered

struct Previous {
  int signal;
  struct sigaction action;
};
std::array<Previous, kEndingSignals.size() + kFatalSignals.size() + 1> g_previous{};
std::size_t g_previousCount = 0;

// Gives the terminal back with system calls only (safe in a signal handler). The
// writes are best effort: when the terminal is gone there is no one left to tell.
void RestoreRaw() {
  if (!g_open) return;
  g_open = 0;
  platform::WriteFully(g_outFd, g_restore.data(), g_restoreLength);
  ::tcsetattr(g_inFd, TCSADRAIN, &g_saved);
  if (!g_holding) {
    platform::WriteFully(STDOUT_FILENO, g_heldOut.data(), g_heldOut.size());
    platform::WriteFully(STDERR_FILENO, g_heldErr.data(), g_heldErr.size());
  }
}

const struct sigaction* PreviousAction(int signal) {
  for (std::size_t i = 0; i < g_previousCount; ++i)
    if (g_previous[i].signal == signal) return &g_previous[i].action;
  return nullptr;
}

bool IsHandler(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void CallPrevious(const struct sigaction& action, int signal, siginfo_t* info, void* context) {
  if (action.sa_flags & SA_SIGINFO) action.sa_sigaction(signal, info, context);
  else action.sa_handler(signal);
}

bool IsFatal(int signal) {
  for (int s : kFatalSignals)
    if (s == signal) return true;
  return false;
}

void OnSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (signal == SIGWINCH) {
    g_resized = 1;
    if (g_wakePipe[1] >= 0) (void)!::write(g_wakePipe[1], "w", 1);
    errno = savedErrno;
    return;
  }
  const struct sigaction* previous = PreviousAction(signal);
  const bool fatal = IsFatal(signal);
  if (!fatal && previous && IsHandler(*previous)) {
    // Someone above us ends the program in order (and gives the terminal back on the way).
    CallPrevious(*previous, signal, info, context);
    errno = savedErrno;
    return;
  }
  if (!fatal && previous && previous->sa_handler == SIG_IGN && !(previous->sa_flags & SA_SIGINFO))
    return;
  RestoreRaw();
  if (previous) ::sigaction(signal, previous, nullptr);
  else ::signal(signal, SIG_DFL);
  // A fault from the processor happens again on return, now reaching the previous
  // handler (a sanitizer's report) or the default action; anything else is raised
  // again and delivered when this handler returns.
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  const bool fromProcessor = fault && info && info->si_code > 0;
  if (!fromProcessor) ::raise(signal);
  errno = savedErrno;
}

void InstallHandlers() {
  g_previousCount = 0;
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  auto install = [&](int signal) {
    Previous& p = g_previous[g_previousCount];
    p.signal = signal;
    if (::sigaction(signal, &action, &p.action) == 0) ++g_previousCount;
  };
  for (int s : kEndingSignals) install(s);
  for (int s : kFatalSignals) install(s);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  install(SIGWINCH);
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < g_previousCount; ++i)
    ::sigaction(g_previous[i].signal, &g_previous[i].action, nullptr);
  g_previousCount = 0;
}

void AppendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(value);
  if (g_restoreLength + n > g_restore.size()) return;
  std::memcpy(g_restore.data() + g_restoreLength, value, n);
  g_restoreLength += n;
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Characters are read and written as UTF-8, whatever the environment chose.
void ChooseLocale() {
  std::setlocale(LC_ALL, "");
  if (!IsUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
}

int TerminalFd(int standardFd, int& opened) {
  if (::isatty(standardFd)) return standardFd;
  if (opened < 0) opened = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  return opened;
}

void AtExit() { TerminalSession::Close(); }

}  // namespace

bool TerminalSession::Open(std::string& error) {
  if (g_open) return true;
  ChooseLocale();
  int opened = -1;
  g_inFd = TerminalFd(STDIN_FILENO, opened);
  g_outFd = TerminalFd(STDOUT_FILENO, opened);
  if (g_inFd < 0 || g_outFd < 0 || ::tcgetattr(g_inFd, &g_saved) != 0) {
    error = "no terminal to draw on (standard input and output are not a terminal)";
    if (opened >= 0) ::close(opened);
    return false;
  }
  g_inFile = g_inFd == STDIN_FILENO ? stdin : ::fdopen(::dup(g_inFd), "r");
  g_outFile = g_outFd == STDOUT_FILENO ? stdout : ::fdopen(::dup(g_outFd), "w");
  if (opened >= 0) ::close(opened);
  if (::pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0 || !g_inFile || !g_outFile) {
    error = std::string("cannot prepare the terminal: ") + std::strerror(errno);
    return false;
  }
  // The terminal opened above is closed again: from here on its descriptors are
  // the streams' own copies (a number left behind would soon name another file).
  g_inFd = ::fileno(g_inFile);
  g_outFd = ::fileno(g_outFile);
  // Ours first, so that ncurses leaves these signals to us (Ctrl+Z stays its own).
  InstallHandlers();
  g_screen = ::newterm(nullptr, g_outFile, g_inFile);
  if (!g_screen) {
    RemoveHandlers();
    const char* term = std::getenv("TERM");
    error = std::string("the terminal type is unknown (TERM=") + (term ? term : "") + ")";
    return false;
  }
  ::set_term(g_screen);
  g_restoreLength = 0;
  for (const char* name : {"rmcup", "cnorm", "sgr0", "rmkx"}) AppendCapability(name);
  g_open = 1;
  if (!g_atexitDone) g_atexitDone = std::atexit(AtExit) == 0;

  ::cbreak();
  ::noecho();
  ::nonl();
  ::keypad(stdscr, TRUE);
  ::nodelay(stdscr, TRUE);
  ::set_escdelay(kEscapeDelayMs);
  ::define_key("\033[29~", kMenuKeyCode);  // the context-menu key of xterm and its kin
  ::curs_set(0);
  // Ctrl+S and Ctrl+Q are keys here, not flow control.
  termios modes{};
  if (::tcgetattr(g_inFd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    ::tcsetattr(g_inFd, TCSADRAIN, &modes);
    ::def_prog_mode();
  }
  return true;
}

void TerminalSession::Close() {
  if (!g_screen) return;
  if (g_open) {
    ::endwin();
    g_open = 0;
  }
  ::tcsetattr(g_inFd, TCSADRAIN, &g_saved);
  RemoveHandlers();
  ::delscreen(g_screen);
  g_screen = nullptr;
  if (g_inFile && g_inFile != stdin) std::fclose(g_inFile);
  if (g_outFile && g_outFile != stdout) std::fclose(g_outFile);
  g_inFile = g_outFile = nullptr;
  for (int& fd : g_wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::fflush(stdout);
  platform::WriteFully(STDOUT_FILENO, g_heldOut.data(), g_heldOut.size());
  platform::WriteFully(STDERR_FILENO, g_heldErr.data(), g_heldErr.size());
  g_heldOut.clear();
  g_heldErr.clear();
}

bool TerminalSession::IsOpen() { return g_open != 0; }

bool TerminalSession::HoldLine(int stream, std::string_view utf8) {
  if (!g_open || (stream != 1 && stream != 2)) return false;
  if (!::isatty(stream == 1 ? STDOUT_FILENO : STDERR_FILENO)) return false;
  std::string& held = stream == 1 ? g_heldOut : g_heldErr;
  g_holding = 1;
  held.append(utf8);
  held += '\n';
  g_holding = 0;
  return true;
}

bool TerminalSession::Wait(bool readKeys) {
  if (!g_open) return false;
  // The termination pipe too: a request that comes just before the poll still wakes it.
  pollfd fds[3] = {{g_wakePipe[0], POLLIN, 0}, {g_inFd, POLLIN, 0},
                   {platform::TerminationFd(), POLLIN, 0}};
  // Watched even while keys are not read, so that a hang-up is seen.
  if (!readKeys) fds[1].events = 0;
  int n = ::poll(fds, platform::TerminationFd() >= 0 ? 3 : 2, -1);
  if (n > 0 && (fds[0].revents & POLLIN)) {
    char drain[64];
    while (::read(g_wakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  return !(n > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)));
}

bool TerminalSession::TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  winsize size{};
  if (::ioctl(g_outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    ::resize_term(size.ws_row, size.ws_col);
  return true;
}

bool TerminalSession::ReadKey(TerminalKey& key) {
  if (!g_open) return false;
  wint_t c = 0;
  int rc = ::get_wch(&c);
  if (rc == ERR) return false;
  key = TerminalKey{};
  if (rc == KEY_CODE_YES) {
    if (c == KEY_RESIZE) g_resized = 1;
    key.isKeyCode = true;
    key.value = c;
    return true;
  }
  key.value = c;
  if (c != 0x1B) return true;
  // An Esc with a character right behind it is how the terminal sends Alt.
  wint_t next = 0;
  int nextRc = ::get_wch(&next);
  if (nextRc == OK && next != 0x1B) {
    key.value = next;
    key.alt = true;
  } else if (nextRc == OK) {
    ::unget_wch(next);
  } else if (nextRc == KEY_CODE_YES) {
    ::ungetch(static_cast<int>(next));
  }
  return true;
}

int TerminalSession::Rows() { return g_open ? LINES : 0; }
int TerminalSession::Columns() { return g_open ? COLS : 0; }
bool TerminalSession::HasBell() {
  if (!g_open) return false;
  char* sequence = tigetstr(const_cast<char*>("bel"));
  return sequence != nullptr && sequence != reinterpret_cast<char*>(-1);
}

void TerminalSession::Bell() {
  if (g_open) ::beep();
}
void TerminalSession::Flash() {
  if (g_open) ::flash();
}

}  // namespace platform::tty
