// One keystroke to the updated screen in a text terminal, and the CPU the
// program uses while it waits there. The program runs with --tty in a
// pseudo-terminal of 100 x 30, as over SSH; a letter typed in a lesson is timed
// from its write to the terminal until the program's screen update that shows
// it has arrived. Then the program waits for a key and its CPU time is read
// from /proc over a quiet interval.
//
// Usage: bench_tty_keystroke [DRILVA TABLE [KEYS [IDLE_SECONDS]]]; without
// arguments the program of DRILVA_BENCH_BUILD and the table DRILVA_BENCH_TABLE.
// Prints tab-separated figure lines (see bench/run) and exits non-zero only when
// it cannot measure.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 30;
constexpr int kColumns = 100;
constexpr int kWaitMs = 10000;          // the longest wait for an expected screen
constexpr int kQuietMs = 20;            // no output for this long: the update is complete
constexpr int kLettersPerAnswer = 20;   // then Enter, while the row still has room
constexpr double kFrameMs = 1000.0 / 60;  // the limit: one frame of a 60 Hz display
constexpr double kIdleLimitPercent = 0.5;
// Letters that no terminal sequence of the program's updates contains (the line
// drawing of the frames uses x, q and their kin).
constexpr char kLetters[] = "yzgf";

int g_master = -1;
pid_t g_child = -1;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_tty_keystroke: %s\n", what.c_str());
  if (g_child > 0) kill(g_child, SIGKILL);
  std::exit(1);
}

// Reads what arrives within timeoutMs; false when nothing did.
bool ReadSome(std::string& into, int timeoutMs) {
  pollfd fd{g_master, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char buffer[8192];
  ssize_t n = read(g_master, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void WaitFor(const std::string& text) {
  std::string seen;
  auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (seen.find(text) == std::string::npos) {
    if (Clock::now() > end) Fail("the screen never showed '" + text + "'");
    ReadSome(seen, 100);
  }
}

// What arrives until the program has been quiet for a while.
std::string DrainUntilQuiet() {
  std::string seen;
  while (ReadSome(seen, kQuietMs)) {
  }
  return seen;
}

void Type(const std::string& keys) {
  if (write(g_master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    Fail("cannot write to the terminal");
}

// Milliseconds from the key's write to the output that shows it.
double TimeKey(char letter) {
  std::string seen;
  auto start = Clock::now();
  Type(std::string(1, letter));
  auto end = start + std::chrono::milliseconds(kWaitMs);
  while (seen.find(letter) == std::string::npos) {
    if (Clock::now() > end) Fail("a typed letter never reached the screen");
    ReadSome(seen, 100);
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  DrainUntilQuiet();
  return ms;
}

// The CPU time the process has had, in nanoseconds (the scheduler's own count).
double CpuNanoseconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (!(schedstat >> ns)) Fail("cannot read the program's CPU time");
  return ns;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  const char* build = std::getenv("DRILVA_BENCH_BUILD");
  const char* benchTable = std::getenv("DRILVA_BENCH_TABLE");
  const std::string program = argc > 1 ? argv[1] : std::string(build ? build : "build") + "/drilva";
  const std::string table = argc > 2 ? argv[2] : (benchTable ? benchTable : "");
  if (table.empty()) Fail("usage: bench_tty_keystroke [DRILVA TABLE [KEYS [IDLE_SECONDS]]]");
  const int keys = argc > 3 ? std::max(10, std::atoi(argv[3])) : 300;
  const int idleSeconds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 10;
  char data[] = "/tmp/drilva-tty-bench-XXXXXX";
  if (!mkdtemp(data)) Fail("cannot make a scratch directory");

  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  g_child = forkpty(&g_master, nullptr, nullptr, &size);
  if (g_child < 0) Fail("cannot open a pseudo-terminal");
  if (g_child == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("XDG_DATA_HOME", data, 1);
    execl(program.c_str(), program.c_str(), "--tty", table.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  WaitFor("実行");
  DrainUntilQuiet();
  Type("\r");  // Run: the lesson begins
  WaitFor("avoir");
  DrainUntilQuiet();

  std::vector<double> times;
  for (int i = 0; i < keys; ++i) {
    if (i > 0 && i % kLettersPerAnswer == 0) {
      Type("\r");  // a wrong answer: a beep and the same person again
      // After some wrong answers the hint box comes: its OK closes it.
      if (DrainUntilQuiet().find("OK ]") != std::string::npos) {
        Type("\r");
        DrainUntilQuiet();
      }
    }
    times.push_back(TimeKey(kLetters[i % (sizeof kLetters - 1)]));
  }

  // Waiting for a key: the CPU the program takes meanwhile.
  DrainUntilQuiet();
  double before = CpuNanoseconds(g_child);
  auto idleStart = Clock::now();
  sleep(static_cast<unsigned>(idleSeconds));
  double after = CpuNanoseconds(g_child);
  double seconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
  double idlePercent = 100.0 * (after - before) / 1e9 / seconds;

  kill(g_child, SIGTERM);
  int status = 0;
  waitpid(g_child, &status, 0);
  std::string cleanup = std::string("rm -rf '") + data + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", data);

  std::printf("figure\tkeystroke to screen updated, text terminal, median of %d (ms)\t%.3f\t%.1f\t< %.1f\n",
              keys, Percentile(times, 0.5), kFrameMs, kFrameMs);
  std::printf("figure\tkeystroke to screen updated, text terminal, 95th percentile (ms)\t%.3f\t\t\n",
              Percentile(times, 0.95));
  std::printf("figure\tidle CPU in a lesson, text terminal, %% of one core (sched, %d s)\t%.4f\t%.1f\t< %.1f\n",
              idleSeconds, idlePercent, kIdleLimitPercent, kIdleLimitPercent);
  return 0;
}
