// The desktop program: Qt underneath, the platform layer's Qt backend, and the
// application object that runs everything from start-up to exit. In a text
// terminal (no display, or --tty) the terminal backend takes Qt's place.
#include <QApplication>
#include <QtGlobal>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/drill_app.h"
#include "app/modules.h"
#include "platform/bell.h"
#include "platform/platform.h"
#include "platform/qt/event_sound.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/startup.h"
#include "platform/tty/tty_module.h"

namespace {

// A stream buffer that hands every character straight to a C stream, as the
// standard streams do while they are synchronised with stdio, so that both
// kinds of output keep their order. The commands write through these rather
// than std::cout and std::cerr: with those, every start (a display's included)
// would first build the eight standard streams and their locales.
class StdioOutput : public std::streambuf {
 public:
  explicit StdioOutput(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  std::FILE* file_;
};

// Runs a command of the command line on standard output and standard error;
// its exit status.
int RunCommand(const drilva::ParsedCommandLine& options, const std::string& name) {
  StdioOutput outBuffer(stdout);
  StdioOutput errBuffer(stderr);
  std::ostream out(&outBuffer);
  std::ostream err(&errBuffer);
  // As std::cerr: unbuffered, and what is pending on the output goes first.
  err.setf(std::ios_base::unitbuf);
  err.tie(&out);
  const int status = drilva::RunCommandLine(options, {name, out, err});
  out.flush();
  return status;
}

// The text-terminal backend from its module, open on the terminal; null after
// saying why on standard error.
std::unique_ptr<platform::Backend> OpenTerminalBackend(const std::string& name, platform::BellMode bellMode) {
  std::string error;
  const platform::tty::TtyModule* module = drilva::OpenModuleTable<platform::tty::TtyModule>(
      platform::tty::kTtyModuleFile, platform::tty::kTtyModuleEntry, platform::tty::kTtyModuleVersion, error);
  if (!module) {
    std::fprintf(stderr, "%s: the text-terminal backend cannot be loaded: %s\n", name.c_str(), error.c_str());
    return nullptr;
  }
  std::unique_ptr<platform::Backend> backend = module->open(bellMode, error);
  if (!backend) std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
  return backend;
}

// Runs the application object on the installed backend; its exit status.
int RunProgram(platform::Backend& backend, const std::string& name, int argc, char** argv) {
  platform::SetApplicationName(name);
  platform::InstallBackend(&backend);
  int status = 0;
  {
    drilva::CDrillApp app;
    app.SetCommandLine(platform::qt::JoinArguments(argc, argv));
    app.InitInstance();
    status = app.ExitStatus();
  }
  platform::ClearMessageQueue();
  platform::InstallBackend(nullptr);
  return status;
}


QtMessageHandler g_qtHandler = nullptr;  // the handler before ours: Qt's own diagnostics

// A display that is named but cannot be reached makes Qt give up with a fatal
// message: say so in one line and end with the start-up failure status instead.
// Every other message (plugin and font diagnostics) goes on as Qt would show it.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (g_qtHandler) g_qtHandler(type, context, text);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    return;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::fprintf(stderr, "drilva: the display cannot be opened (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
               x11 ? x11 : "", wayland ? wayland : "");
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = platform::qt::ApplicationNameFromPath(argc > 0 && argv[0] ? argv[0] : "");
  if (name.empty()) name = "drilva";
  // SIGTERM and SIGHUP end the session as leaving the start dialog does; SIGPIPE is ignored.
  platform::InstallTerminationHandlers();

  // The program's own options come first: they need no display. What is not
  // ours (Qt's options, the table path) goes on to QApplication in its order.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  drilva::ParsedCommandLine options = drilva::ParseCommandLine(arguments);
  if (options.outcome != drilva::ParsedCommandLine::Outcome::RunProgram)
    return RunCommand(options, name);
  std::vector<char*> qtArguments{argc > 0 ? argv[0] : const_cast<char*>("drilva")};
  for (std::string& argument : options.passedOn) qtArguments.push_back(argument.data());
  qtArguments.push_back(nullptr);
  argc = static_cast<int>(qtArguments.size()) - 1;
  argv = qtArguments.data();

  const bool hasDisplay =
      platform::qt::HasDisplayOrPlatform(argc, argv, [](const char* n) { return std::getenv(n); });
  if (platform::tty::ShouldUseTerminal(options.HasFlag("--tty"), hasDisplay,
                                       isatty(STDIN_FILENO) != 0, isatty(STDOUT_FILENO) != 0)) {
    std::string bellWarning;
    const platform::BellMode bellMode =
        platform::ReadBellMode(std::getenv(platform::kBellVariable), &bellWarning);
    if (!bellWarning.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), bellWarning.c_str());
    std::unique_ptr<platform::Backend> backend = OpenTerminalBackend(name, bellMode);
    if (!backend) return 1;
    return RunProgram(*backend, name, argc, argv);
  }
  // Without a display QApplication would abort: say so plainly instead.
  if (!hasDisplay) {
    std::fputs("drilva: no display found (set DISPLAY or WAYLAND_DISPLAY)\n", stderr);
    return 1;
  }
  g_qtHandler = qInstallMessageHandler(StartupMessageHandler);
  // Removes Qt's own options from the arguments.
  QApplication qtApp(argc, argv);
  qInstallMessageHandler(g_qtHandler);
  // Qt set the user's locale, which window titles need; numbers are read in the C locale.
  std::setlocale(LC_NUMERIC, "C");

  platform::qt::QtBackend backend;
  // The bell as the learner chose it, for the whole run.
  platform::SetApplicationName(name);
  std::string bellWarning;
  // The sound opens with the first lesson's window: the start dialog does not wait for it.
  backend.StartBellWithFirstWindow(
      platform::ReadBellMode(std::getenv(platform::kBellVariable), &bellWarning),
      platform::qt::FindOwnBellSound);
  if (!bellWarning.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), bellWarning.c_str());
  return RunProgram(backend, name, argc, argv);
}
