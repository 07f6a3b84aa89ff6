#include "app/table_chooser.h"

#include <sys/stat.h>


#include "app/drill_app.h"
#include "conjugator/table_maker_dialog.h"
#include "platform/file_chooser.h"
#include "platform/platform.h"
#include "res/resources.h"

namespace drilva {
namespace {

constexpr const char* kLastFolderKey = "chooser/lastTableFolder";

// The chooser's own entries besides opening a file, as buttons beside its own.
// A new entry is a row here, {id, "label with &access key"}, and a case for
// its id where AskForTable gets FileChoice::Outcome::Action back.
constexpr int kMakeTableAction = 1;  // 活用表を作る: a table made by the conjugator

std::vector<platform::ChooserAction> ChooserActions() {
  return {{kMakeTableAction, res::LoadString(res::kIdsMakeTableMenu)}};
}

platform::FileChooserRequest TableRequest() {
  platform::FileChooserRequest request;
  request.caption = res::LoadString(res::kIdsChooserTitle);
  request.filters = {{res::LoadString(res::kIdsChooserTables), "*.txt"},
                     {res::LoadString(res::kIdsChooserAllFiles), "*"}};
  request.settingsKey = kLastFolderKey;
  request.dataFolder = "drilva/samples";
  request.actions = ChooserActions();
  return request;
}

}  // namespace

bool ShouldAskForTable(const std::string& commandLine) {
  std::string app = platform::ApplicationName();
  // Without a name-start letter the program never reads its command line: no chooser either.
  if (app.empty() || !IsNameStartChar(static_cast<std::uint8_t>(app[0]))) return false;
  std::size_t first = commandLine.find_first_not_of(' ');
  if (first != std::string::npos && commandLine[first] != '-') return false;
  std::string defaultName = "fkatuyou.txt";
  defaultName[0] = app[0];
  struct stat st {};
  return stat(defaultName.c_str(), &st) != 0;
}

TableChoice AskForTable(const std::string& commandLine, std::string& path) {
  if (!ShouldAskForTable(commandLine)) return TableChoice::NotAsked;
  for (;;) {
    platform::FileChoice choice = platform::ChooseFile(TableRequest());
    switch (choice.outcome) {
      case platform::FileChoice::Outcome::Chosen:
        path = choice.path;
        return TableChoice::Chosen;
      case platform::FileChoice::Outcome::Cancelled:
        return TableChoice::Cancelled;
      case platform::FileChoice::Outcome::Action:
        // A table made here is the one opened; without one the chooser comes back.
        if (choice.action == kMakeTableAction) {
          path = MakeTableFromDialog(platform::kNoWindow, "");
          if (!path.empty()) return TableChoice::Chosen;
        }
        continue;
      case platform::FileChoice::Outcome::Unavailable:
        break;
    }
    return TableChoice::NotAsked;
  }
}

}  // namespace drilva
