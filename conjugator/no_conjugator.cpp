// A build without the conjugator library: tables cannot be made, and every
// request says so in one line.
#include "conjugator/verb_tables.h"

namespace drilva {

bool ConjugatorAvailable() { return false; }

std::string ConjugatorUnavailableReason() { return kNoConjugatorMessage; }

std::vector<std::string> TenseNames(std::string_view) { return {}; }

std::vector<std::string> PersonLabels(std::string_view, std::string_view) { return {}; }

VerbTableResult MakeVerbTable(const VerbTableRequest&) {
  VerbTableResult result;
  result.messages.emplace_back(kNoConjugatorMessage);
  return result;
}

}  // namespace drilva
