// `--check TABLE`: what the reader and the detections make of a table file, and
// every problem that would refuse the table or spoil a lesson. Needs no display.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace drilva {

// Writes the report on the table at path; true when a drill would start.
// Loads the table into g_table and frees it again.
bool CheckTable(const std::string& path, std::ostream& out);

// The command: one argument, the table's path. 0 when a drill would start, 1
// when not, 2 for a wrong number of arguments.
int RunCheckCommand(const CommandContext& context, const std::vector<std::string>& arguments);

// "run: drilva --check PATH", the path quoted for a shell where it needs it.
std::string CheckCommandHint(std::string_view programName, std::string_view path);

}  // namespace drilva
