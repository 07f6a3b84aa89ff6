/*
 * Lets the user make a verb table from a dialog and hands back the path of the file written. The
 * choices become a VerbTableRequest, MakeVerbTable turns that into text, and WriteTableFile stores
 * it. A failure at either step is shown in a message box and the dialog opens again; only success
 * or cancelling ends the loop.
 */
#include "conjugator/table_maker_dialog.h"

#include <vector>

#include "conjugator/verb_tables.h"
#include "platform/file_io.h"
#include "res/resources.h"

namespace drilva {
namespace {

std::vector<std::string> SplitVerbs(const std::string& text) {
  std::vector<std::string> verbs;
  std::string verb;
  // The added blank ends the last verb, so it needs no step after the loop. Empty pieces are
  // dropped: "avoir, aller" gives two verbs.
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
      if (!verb.empty()) verbs.push_back(verb);
      verb.clear();
    } else {
      verb += c;
    }
  }
  return verbs;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Proposes a file in the folder of nearTable: for "lists/a.txt", language "it" and a tense "x" it
// gives "lists/it-x.txt".
std::string ProposedPath(const std::string& nearTable, const platform::TableMakerChoice& choice) {
  return std::string(platform::FolderPart(nearTable)) + choice.language + "-" + choice.tense + ".txt";
}

}  // namespace

// Returns an empty string when no table was made, whether the conjugator is unavailable or the
// user cancelled.
std::string MakeTableFromDialog(platform::WindowId owner, const std::string& nearTable) {
  const std::string caption = platform::ApplicationName();
  if (!ConjugatorAvailable()) {
    platform::ShowMessageBox(owner, ConjugatorUnavailableReason(), caption,
                             platform::MessageBoxIcon::Warning);
    return {};
  }
  std::vector<platform::TableMakerLanguage> languages = {
      {"fr", res::LoadString(res::kIdsLanguageNone + 1), TenseNames("fr")},
      {"it", res::LoadString(res::kIdsLanguageNone + 2), TenseNames("it")},
  };
  platform::TableMakerChoice choice;
  choice.language = "fr";
  // front() needs at least one French tense, so the availability check must come first.
  choice.tense = languages[0].tenses.front();
  choice.path = ProposedPath(nearTable, choice);
  // The choice lives outside the loop, so a new attempt starts from it and not from the defaults.
  for (;;) {
    if (!platform::AskTableToMake(owner, languages, choice)) return {};
    VerbTableRequest request;
    request.language = choice.language;
    request.tense = choice.tense;
    request.verbs = SplitVerbs(choice.verbs);
    // Named verbs take precedence; the number of common verbs counts only when none are named.
    request.count = request.verbs.empty() ? choice.commonVerbs : 0;
    VerbTableResult result = MakeVerbTable(request);
    std::string reason;
    if (!result.made) {
      platform::ShowMessageBox(owner, JoinLines(result.messages), caption, platform::MessageBoxIcon::Warning);
    } else if (!WriteTableFile(choice.path, result.text, reason)) {
      platform::ShowMessageBox(owner, reason, caption, platform::MessageBoxIcon::Warning);
    } else {
      if (!result.messages.empty())
        platform::ShowMessageBox(owner, JoinLines(result.messages), caption,
                                 platform::MessageBoxIcon::Information);
      return choice.path;
    }
  }
}

}  // namespace drilva
