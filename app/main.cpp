// The desktop program: Qt underneath, the platform layer's Qt backend, and the
// application object that runs everything from start-up to exit.
#include <QApplication>
#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/drill_app.h"
#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/startup.h"

int main(int argc, char** argv) {
  // Without a display QApplication would abort: say so plainly instead.
  if (!platform::qt::HasDisplayOrPlatform(argc, argv, [](const char* n) { return std::getenv(n); })) {
    std::fputs("drilva: no display found (set DISPLAY or WAYLAND_DISPLAY)\n", stderr);
    return 1;
  }
  // A display that is named but cannot be reached makes Qt give up with a fatal
  // message; say so in one line and end with the start-up failure status instead.
  QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type != QtFatalMsg) return;
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr, "drilva: the display cannot be opened (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
                     x11 ? x11 : "", wayland ? wayland : "");
        std::fflush(stderr);
        std::_Exit(1);
      });
  // Removes Qt's own options from the arguments.
  QApplication qtApp(argc, argv);
  qInstallMessageHandler(previous);
  // Qt set the user's locale, which window titles need; numbers are read in the C locale.
  std::setlocale(LC_NUMERIC, "C");

  std::string name = platform::qt::ApplicationNameFromPath(argc > 0 && argv[0] ? argv[0] : "");
  platform::SetApplicationName(name.empty() ? "drilva" : name);
  platform::qt::QtBackend backend;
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
