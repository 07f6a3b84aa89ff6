// Runs the whole program on the headless backend, start-up to exit.
#pragma once

#include <string>

namespace testsupport {

struct ProgramResult {
  int status = -1;         // the exit status the program ends with
  bool exitCalled = false;  // it ended through an exit from inside a lesson
};

// Runs start-up with this command line and program name until the program
// ends; the installed backend's script plays the learner.
ProgramResult RunDrilva(const std::string& commandLine, const std::string& programName = "drilva");

}  // namespace testsupport
