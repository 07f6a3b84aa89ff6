// The desktop program: Qt underneath, the platform layer's Qt backend, and the
// application object that runs everything from start-up to exit.
#include <QApplication>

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
  // Removes Qt's own options from the arguments.
  QApplication qtApp(argc, argv);
  // Qt set the user's locale; the program reads numbers and bytes in the C locale.
  std::setlocale(LC_ALL, "C");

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
