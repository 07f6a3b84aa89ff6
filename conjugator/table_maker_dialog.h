// Making a table from the desktop program: the platform's table-maker dialog,
// then the table written where the learner chose.
#pragma once

#include <string>

#include "platform/platform.h"

namespace drilva {

// Asks for a table, makes it and writes it. Returns the path of the new table,
// or "" when the learner cancelled. What the maker reports is shown in a box;
// when nothing could be written the dialog comes back with the learner's entries.
// nearTable, when not empty, gives the folder the new table is proposed in.
std::string MakeTableFromDialog(platform::WindowId owner, const std::string& nearTable);

}  // namespace drilva
