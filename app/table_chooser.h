// A start without a table: when the command line names none and the default
// table is not in the working directory, the learner picks one in the
// desktop's file chooser.
#pragma once

#include <string>

namespace drilva {

enum class TableChoice {
  NotAsked,   // a table was given, the default one exists, or there is no chooser
  Chosen,     // path holds the table to open
  Cancelled,  // the learner closed the chooser: the program ends quietly
};

// Whether start-up asks for a table with this command line.
bool ShouldAskForTable(const std::string& commandLine);
// Shows the chooser when ShouldAskForTable holds.
TableChoice AskForTable(const std::string& commandLine, std::string& path);

}  // namespace drilva
