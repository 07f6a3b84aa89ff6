/*
 * Runs one whole program inside the test's process: it clears global state left by an earlier run,
 * drives the app from start-up, turns its ending into a ProgramResult and clears the globals
 * again.
 */
#include "tests/support/program_runner.h"

#include "app/drill_app.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "progress/progress_file.h"
#include "table/conjugation_table.h"
#include "terminal/terminal_wnd.h"

namespace testsupport {

ProgramResult RunDrilva(const std::string& commandLine, const std::string& programName) {
  platform::SetApplicationName(programName);
  drilva::ResetProgressState();
  drilva::FreeConjugationTable();
  ProgramResult result;
  drilva::CDrillApp app;
  app.SetCommandLine(commandLine);
  // A normal return leaves the status with the app; an exit arrives as an exception that carries
  // it.
  try {
    app.InitInstance();
    result.status = app.ExitStatus();
  } catch (const platform::headless::ProgramExit& exit) {
    result.status = exit.status;
    result.exitCalled = true;
  }
  // An exit from a lesson leaves what a process end would have taken away.
  delete drilva::g_terminal;
  drilva::g_terminal = nullptr;
  drilva::FreeConjugationTable();
  platform::ClearMessageQueue();
  return result;
}

}  // namespace testsupport
