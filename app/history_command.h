// `drilva --history TABLE [--csv]`: the learning record of one table on standard
// output, without a display.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"

namespace drilva {

// The arguments after --history. The report (or the lessons as CSV) goes to
// out; 0, or 1 with a one-line reason when the record cannot be read, 2 for
// arguments it cannot use.
int RunHistoryCommand(const CommandContext& context, const std::vector<std::string>& arguments);

}  // namespace drilva
