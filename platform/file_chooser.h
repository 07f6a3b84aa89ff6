// The file chooser: a desktop's dialog for picking a file to open, with entries
// of the program's own beside it. A backend without one says so.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// An entry the chooser offers besides opening a file (a button of its own).
struct ChooserAction {
  int id = 0;         // given back in FileChoice::action
  std::string label;  // UTF-8, '&' before the access key
};

struct FileChooserRequest {
  std::string caption;  // the chooser's title
  // Name and patterns of each file type offered, the first chosen at start
  // ({"活用表 (*.txt)", "*.txt"}).
  std::vector<std::pair<std::string, std::string>> filters;
  // Where the backend remembers the folder of the file chosen last; the chooser
  // starts there, else in dataFolder of the first data directory that has it
  // ($XDG_DATA_HOME, then $XDG_DATA_DIRS), else in the working directory.
  std::string settingsKey;
  std::string dataFolder;  // "drilva/samples"
  std::vector<ChooserAction> actions;
};

struct FileChoice {
  enum class Outcome {
    Chosen,       // path names the file
    Cancelled,    // the chooser was closed without a choice
    Action,       // one of the request's actions; action is its id
    Unavailable,  // this backend has no chooser
  };
  Outcome outcome = Outcome::Unavailable;
  std::string path;
  int action = 0;
};

// Shows the chooser modally and returns what the user did.
FileChoice ChooseFile(const FileChooserRequest& request);

}  // namespace platform
