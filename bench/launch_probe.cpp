// Starts a program on the X server in DISPLAY and measures it from outside:
// the time from the start of the process to its first top-level window mapped,
// and to that window showing painted contents (the server must have a black
// root, Xvfb -br, so that an unpainted window reads as black); its peak memory
// while that window is open; and, optionally after pressing Enter in it and
// waiting for the next window, the CPU it uses while it waits; optionally the
// latency of keys typed into that window: each key is sent with XTest and timed
// until the X server reports the window's pixels changed (DAMAGE), letters and
// Backspace in turn, one key at a time.
//
//   launch_probe [--settle-ms N] [--press-return] [--unfocus] [--idle-seconds S]
//                [--keys N [--warmup-keys N] [--limit PROGRAM --limit-display DISPLAY]]
//                -- program args...
//
// --unfocus takes the keyboard focus from the program before the idle
// measurement, which then also counts its wake-ups (context switches).
//
// --limit starts a second program (no arguments) on its own X server once the
// first one's windows are up, and types the keys into both in turn, so that
// the two are timed over the same moments: this machine's latencies drift by
// more than a third within a minute, which separate runs would take for a
// difference between the programs. Its figures are printed as limit_key_*.
//
// Prints one "name value" line per figure. Meant for a private X server with no
// window manager and nothing else on it, so every map is the program's own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int settleMs = 1000;      // wait after a window appears before reading figures
  bool pressReturn = false; // press Enter once the first window is mapped
  double idleSeconds = 0;   // length of the CPU measurement; 0 for none
  int keys = 0;             // keys to time after the windows are up; 0 for none
  int warmupKeys = 10;      // keys typed first and not timed
  bool unfocus = false;     // take the keyboard focus from the program before the idle measurement
  std::string limit;        // a program timed beside this one, key for key; empty for none
  std::string limitDisplay; // the X server of that program
  std::vector<char*> command;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--settle-ms" && i + 1 < argc) o.settleMs = std::atoi(argv[++i]);
    else if (a == "--press-return") o.pressReturn = true;
    else if (a == "--idle-seconds" && i + 1 < argc) o.idleSeconds = std::atof(argv[++i]);
    else if (a == "--keys" && i + 1 < argc) o.keys = std::atoi(argv[++i]);
    else if (a == "--warmup-keys" && i + 1 < argc) o.warmupKeys = std::atoi(argv[++i]);
    else if (a == "--unfocus") o.unfocus = true;
    else if (a == "--limit" && i + 1 < argc) o.limit = argv[++i];
    else if (a == "--limit-display" && i + 1 < argc) o.limitDisplay = argv[++i];
    else return false;
  }
  for (; i < argc; ++i) o.command.push_back(argv[i]);
  o.command.push_back(nullptr);
  if (!o.limit.empty() && (o.limitDisplay.empty() || o.keys <= 0)) return false;
  return o.command.size() > 1;
}

// Waits up to timeoutMs for a top-level window (not override-redirect) to be
// mapped; false on timeout or when the child has ended.
bool WaitForMap(Display* display, pid_t child, int timeoutMs, Window& mapped) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd pfd{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        mapped = event.xmap.window;
        return true;
      }
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "launch_probe: the program ended (status %d) before a window appeared\n",
                   WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
  }
}

// Waits up to timeoutMs until the window shows painted contents: mostly light
// pixels (a dialog's face) with some dark ones (its texts), where an unpainted
// window on a server started with a black root shows black. False on timeout.
bool WaitForPaint(Display* display, Window window, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
      XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
      if (image) {
        long light = 0, dark = 0;
        const long total = static_cast<long>(image->width) * image->height;
        for (int y = 0; y < image->height; ++y) {
          for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned level = ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3;
            if (level >= 0xC0) ++light;
            else if (level < 0x50) ++dark;
          }
        }
        XDestroyImage(image);
        if (total > 0 && light * 10 >= total * 7 && dark * 1000 >= total) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when missing.
long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// The fields of /proc/<pid>/stat, read at once, numbered from 1 as in proc(5):
// fields[n - 1] is field n; empty when the process is gone.
std::vector<long long> StatFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks: fields are counted after its closing ')'.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::vector<long long> fields{0, 0};  // the process id and the command name
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  while (rest >> field) fields.push_back(std::atoll(field.c_str()));
  return fields;
}

// utime + stime of the whole process, in clock ticks.
long long CpuTicks(pid_t pid) {
  const std::vector<long long> fields = StatFields(pid);
  return fields.size() >= 15 ? fields[13] + fields[14] : -1;
}

// The sum over every thread of the process of what read takes from the
// thread's file /proc/PID/task/TID/<name>; -1 when the threads cannot be listed.
template <typename Read>
long long SumOverThreads(pid_t pid, const char* name, Read read) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  long long total = 0;
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/" + name);
    total += read(in);
  }
  closedir(dir);
  return total;
}

// Time on a CPU of every thread of the process, in nanoseconds (scheduler statistics).
long long CpuNanoseconds(pid_t pid) {
  return SumOverThreads(pid, "schedstat", [](std::istream& in) {
    long long onCpu = 0;
    return in >> onCpu ? onCpu : 0;
  });
}

// Context switches of every thread of the process: each is a wake-up or a preemption.
long long ContextSwitches(pid_t pid) {
  return SumOverThreads(pid, "status", [](std::istream& in) {
    long long switches = 0;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        switches += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return switches;
  });
}

int CountThreads(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!dir) return -1;
  int n = 0;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// Waits up to timeoutMs for a damage report on the window that covers more than
// a thin caret (wider than 3 pixels), dropping any other event; false on timeout.
bool WaitForDamage(Display* display, int damageEvent, Window window, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd pfd{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != damageEvent + XDamageNotify) continue;
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
      if (damage.drawable == window && damage.area.width > 3) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    poll(&pfd, 1, static_cast<int>(left.count()));
  }
}

// Drops the events that have arrived so far (late damage of the last key).
void DrainEvents(Display* display) {
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

// One program's window that keys are typed into, on its own X server.
struct KeyTarget {
  Display* display = nullptr;
  Window window = 0;
  pid_t child = 0;
  int damageEvent = 0;
  KeyCode backspace = 0;
  long long cpu0 = 0, faults0 = 0, switches0 = 0;  // when the timed keys begin
  std::vector<double> latencies;  // microseconds, of the timed keys
};

// The process's page faults (minor and major) so far; -1 when it is gone.
long long PageFaults(pid_t pid) {
  const std::vector<long long> fields = StatFields(pid);
  return fields.size() >= 12 ? fields[9] + fields[11] : -1;
}

// Asks for damage reports on the target's window and gives it the keyboard
// focus; false when the server lacks DAMAGE or XTEST.
bool PrepareKeys(KeyTarget& t) {
  int damageError = 0, testEvent = 0, testError = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(t.display, &t.damageEvent, &damageError) ||
      !XDamageQueryVersion(t.display, &major, &minor) ||
      !XTestQueryExtension(t.display, &testEvent, &testError, &major, &minor)) {
    std::fputs("launch_probe: the X server has no DAMAGE or XTEST extension\n", stderr);
    return false;
  }
  // Freed with the connection.
  XDamageCreate(t.display, t.window, XDamageReportRawRectangles);
  XSetInputFocus(t.display, t.window, RevertToParent, CurrentTime);
  t.backspace = XKeysymToKeycode(t.display, XK_BackSpace);
  return true;
}

// Types key i of the sequence (a letter and Backspace in turn) into the
// target's window after a pause, and keeps its latency from the key sent to
// the window's pixels changed when timed. False when the key changes nothing.
bool TypeKey(KeyTarget& t, int i, bool timed) {
  const KeyCode key =
      i % 2 == 0 ? XKeysymToKeycode(t.display, XK_a + (i / 2) % 26) : t.backspace;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DrainEvents(t.display);
  const auto t0 = Clock::now();
  XTestFakeKeyEvent(t.display, key, True, CurrentTime);
  XFlush(t.display);
  if (!WaitForDamage(t.display, t.damageEvent, t.window, 2000)) {
    std::fprintf(stderr, "launch_probe: key %d changed nothing in the window\n", i);
    return false;
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  XTestFakeKeyEvent(t.display, key, False, CurrentTime);
  XFlush(t.display);
  if (timed) t.latencies.push_back(us);
  return true;
}

// Prints a target's figures, each name led by prefix: the median and p90 of
// its key latencies, and its CPU time, page faults and context switches per
// timed key.
void PrintKeys(const char* prefix, const KeyTarget& t) {
  const long long cpu1 = CpuNanoseconds(t.child);
  const double keys = static_cast<double>(std::max<std::size_t>(t.latencies.size(), 1));
  std::printf("%skey_samples %zu\n", prefix, t.latencies.size());
  std::printf("%skey_median_us %.1f\n", prefix, Percentile(t.latencies, 0.5));
  std::printf("%skey_p90_us %.1f\n", prefix, Percentile(t.latencies, 0.9));
  std::printf("%skey_cpu_per_key_us %.1f\n", prefix, static_cast<double>(cpu1 - t.cpu0) / 1000.0 / keys);
  std::printf("%skey_faults_per_key %.2f\n", prefix, static_cast<double>(PageFaults(t.child) - t.faults0) / keys);
  std::printf("%skey_switches_per_key %.2f\n", prefix,
              static_cast<double>(ContextSwitches(t.child) - t.switches0) / keys);
}

// Types warmup + keys keys into each target's window and prints their figures:
// the first target's as key_*, the second's (the limit) as limit_key_*. With
// two targets the keys go to them in turn, key i to both before key i + 1,
// which of the two first changing every two keys, so that both are measured
// over the same moments. False when a key changes nothing.
bool TimeKeys(std::vector<KeyTarget>& targets, const Options& o) {
  for (KeyTarget& t : targets)
    if (!PrepareKeys(t)) return false;
  for (int i = 0; i < o.warmupKeys + o.keys; ++i) {
    if (i == o.warmupKeys) {
      for (KeyTarget& t : targets) {
        t.cpu0 = CpuNanoseconds(t.child);
        t.faults0 = PageFaults(t.child);
        t.switches0 = ContextSwitches(t.child);
      }
    }
    for (std::size_t n = 0; n < targets.size(); ++n) {
      KeyTarget& t = targets[(i / 2 % 2 == 0) ? n : targets.size() - 1 - n];
      if (!TypeKey(t, i, i >= o.warmupKeys)) return false;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PrintKeys("", targets[0]);
  if (targets.size() > 1) {
    PrintKeys("limit_", targets[1]);
    std::vector<double> ratios;
    for (std::size_t k = 0; k < targets[0].latencies.size(); ++k)
      ratios.push_back(targets[0].latencies[k] / targets[1].latencies[k]);
    std::printf("key_ratio_median %.3f\n", Percentile(ratios, 0.5));
  }
  return true;
}

// Starts the command with its standard streams; the display's connection is
// not passed on. displayName, when given, becomes the command's DISPLAY.
pid_t Launch(Display* display, char* const* command, const char* displayName) {
  pid_t child = fork();
  if (child != 0) return child;
  close(ConnectionNumber(display));
  if (displayName) setenv("DISPLAY", displayName, 1);
  execvp(command[0], command);
  std::perror("launch_probe: exec");
  _exit(127);
}

void Stop(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Starts the limit program, when there is one, on its X server and adds its
// window to the targets once it is mapped and the settle time has passed.
bool StartLimit(const Options& o, std::vector<KeyTarget>& targets) {
  if (o.limit.empty()) return true;
  Display* display = XOpenDisplay(o.limitDisplay.c_str());
  if (!display) {
    std::fprintf(stderr, "launch_probe: cannot open the limit's display %s\n", o.limitDisplay.c_str());
    return false;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::string path = o.limit;
  char* const command[] = {path.data(), nullptr};
  KeyTarget t;
  t.display = display;
  t.child = Launch(display, command, o.limitDisplay.c_str());
  if (t.child < 0 || !WaitForMap(display, t.child, 20000, t.window)) {
    std::fputs("launch_probe: the limit's window did not appear\n", stderr);
    if (t.child > 0) Stop(t.child);
    XCloseDisplay(display);
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(o.settleMs));
  targets.push_back(t);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs("usage: launch_probe [--settle-ms N] [--press-return] [--unfocus] [--idle-seconds S]"
               " [--keys N [--warmup-keys N] [--limit PROGRAM --limit-display DISPLAY]]"
               " -- program args...\n",
               stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("launch_probe: cannot open the display (DISPLAY)\n", stderr);
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = Clock::now();
  pid_t child = Launch(display, o.command.data(), nullptr);
  if (child < 0) return 2;

  Window window = 0;
  if (!WaitForMap(display, child, 20000, window)) {
    std::fputs("launch_probe: no window appeared\n", stderr);
    Stop(child);
    return 1;
  }
  const double startupMs =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const long long cpuToMap = CpuNanoseconds(child);
  const long long faultsToMap = PageFaults(child);
  const int threadsAtMap = CountThreads(child);
  const long long switchesToMap = ContextSwitches(child);
  std::printf("startup_ms %.2f\n", startupMs);
  std::printf("cpu_to_map_ms %.2f\n", static_cast<double>(cpuToMap) / 1e6);
  std::printf("page_faults_to_map %lld\n", faultsToMap);
  std::printf("threads_at_map %d\n", threadsAtMap);
  std::printf("context_switches_to_map %lld\n", switchesToMap);
  if (WaitForPaint(display, window, 10000)) {
    std::printf("painted_ms %.2f\n",
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(o.settleMs));
  std::printf("hwm_kb %ld\n", StatusKb(child, "VmHWM"));
  std::printf("rss_kb %ld\n", StatusKb(child, "VmRSS"));

  if (o.pressReturn) {
    // The window has the keyboard (no window manager: the program focuses it itself).
    if (std::system("xdotool key Return") != 0) {
      std::fputs("launch_probe: xdotool key Return failed\n", stderr);
      Stop(child);
      return 1;
    }
    if (!WaitForMap(display, child, 10000, window)) {
      std::fputs("launch_probe: no window appeared after Enter\n", stderr);
      Stop(child);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(o.settleMs));
    std::printf("hwm_after_return_kb %ld\n", StatusKb(child, "VmHWM"));
  }

  if (o.keys > 0) {
    std::vector<KeyTarget> targets(1);
    targets[0].display = display;
    targets[0].window = window;
    targets[0].child = child;
    bool timed = StartLimit(o, targets);
    timed = timed && TimeKeys(targets, o);
    if (targets.size() > 1) {
      Stop(targets[1].child);
      XCloseDisplay(targets[1].display);
    }
    if (!timed) {
      Stop(child);
      return 1;
    }
  }

  if (o.unfocus) {
    // The window is no longer the active one: the focus goes to the root window.
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(o.settleMs));
  }

  if (o.idleSeconds > 0) {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long long switches0 = ContextSwitches(child);
    const long long ticks0 = CpuTicks(child);
    const long long ns0 = CpuNanoseconds(child);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.idleSeconds));
    const long long ticks1 = CpuTicks(child);
    const long long ns1 = CpuNanoseconds(child);
    const long long switches1 = ContextSwitches(child);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("idle_wall_s %.3f\n", wall);
    std::printf("idle_cpu_stat_percent %.3f\n",
                100.0 * static_cast<double>(ticks1 - ticks0) / ticksPerSecond / wall);
    std::printf("idle_cpu_sched_percent %.4f\n",
                100.0 * static_cast<double>(ns1 - ns0) / 1e9 / wall);
    std::printf("idle_wakeups_per_s %.2f\n", static_cast<double>(switches1 - switches0) / wall);
    std::printf("threads %d\n", CountThreads(child));
  }

  int status = 0;
  if (waitpid(child, &status, WNOHANG) == child) {
    std::fputs("launch_probe: the program ended during the measurement\n", stderr);
    return 1;
  }
  Stop(child);
  XCloseDisplay(display);
  return 0;
}
