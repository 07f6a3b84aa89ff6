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
//                [--keys N [--warmup-keys N]] -- program args...
//
// --unfocus takes the keyboard focus from the program before the idle
// measurement, which then also counts its wake-ups (context switches).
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
    else return false;
  }
  for (; i < argc; ++i) o.command.push_back(argv[i]);
  o.command.push_back(nullptr);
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

// Types warmup + keys keys into the window, a letter and Backspace in turn, and
// prints the latency from the key sent to the window's pixels changed, and the
// program's CPU time per timed key. False when a key changes nothing.
bool TimeKeys(Display* display, Window window, pid_t child, const Options& o) {
  int damageEvent = 0, damageError = 0, testEvent = 0, testError = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
      !XDamageQueryVersion(display, &major, &minor) ||
      !XTestQueryExtension(display, &testEvent, &testError, &major, &minor)) {
    std::fputs("launch_probe: the X server has no DAMAGE or XTEST extension\n", stderr);
    return false;
  }
  // Freed with the connection.
  XDamageCreate(display, window, XDamageReportRawRectangles);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const KeyCode backspace = XKeysymToKeycode(display, XK_BackSpace);
  std::vector<double> latencies;
  long long cpu0 = 0;
  for (int i = 0; i < o.warmupKeys + o.keys; ++i) {
    if (i == o.warmupKeys) cpu0 = CpuNanoseconds(child);
    const KeyCode key =
        i % 2 == 0 ? XKeysymToKeycode(display, XK_a + (i / 2) % 26) : backspace;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DrainEvents(display);
    const auto t0 = Clock::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XFlush(display);
    if (!WaitForDamage(display, damageEvent, window, 2000)) {
      std::fprintf(stderr, "launch_probe: key %d changed nothing in the window\n", i);
      return false;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    if (i >= o.warmupKeys) latencies.push_back(us);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const long long cpu1 = CpuNanoseconds(child);
  std::printf("key_samples %zu\n", latencies.size());
  std::printf("key_median_us %.1f\n", Percentile(latencies, 0.5));
  std::printf("key_p90_us %.1f\n", Percentile(latencies, 0.9));
  std::printf("key_cpu_per_key_us %.1f\n",
              static_cast<double>(cpu1 - cpu0) / 1000.0 / std::max(o.keys, 1));
  return true;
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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs("usage: launch_probe [--settle-ms N] [--press-return] [--unfocus] [--idle-seconds S]"
               " [--keys N [--warmup-keys N]] -- program args...\n",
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
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(o.command[0], o.command.data());
    std::perror("launch_probe: exec");
    _exit(127);
  }

  Window window = 0;
  if (!WaitForMap(display, child, 20000, window)) {
    std::fputs("launch_probe: no window appeared\n", stderr);
    Stop(child);
    return 1;
  }
  const double startupMs =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const long long cpuToMap = CpuNanoseconds(child);
  const std::vector<long long> statAtMap = StatFields(child);
  const long long faultsToMap = statAtMap.size() >= 12 ? statAtMap[9] + statAtMap[11] : -1;  // minflt + majflt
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

  if (o.keys > 0 && !TimeKeys(display, window, child, o)) {
    Stop(child);
    return 1;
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
