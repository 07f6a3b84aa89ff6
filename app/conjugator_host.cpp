// The program's side of the conjugator module: the functions of verb_tables.h
// that need the conjugator library, passed on to the module, which is opened
// the first time one of them is asked (--make-table, the table-maker dialog).
#include <string>

#include "app/modules.h"
#include "conjugator/conjugator_module.h"

namespace drilva {
namespace {

struct OpenedModule {
  const ConjugatorModule* module = nullptr;
  std::string reason;  // why it is null
};

const OpenedModule& Opened() {
  static const OpenedModule opened = [] {
    OpenedModule o;
    o.module = OpenModuleTable<ConjugatorModule>(kConjugatorModuleFile, kConjugatorModuleEntry,
                                                 kConjugatorModuleVersion, o.reason);
    if (!o.module) o.reason = "tables cannot be made: " + o.reason;
    return o;
  }();
  return opened;
}

}  // namespace

bool ConjugatorAvailable() { return Opened().module != nullptr; }

std::string ConjugatorUnavailableReason() { return Opened().reason; }

std::vector<std::string> TenseNames(std::string_view language) {
  return ConjugatorAvailable() ? Opened().module->tenseNames(language) : std::vector<std::string>{};
}

std::vector<std::string> PersonLabels(std::string_view language, std::string_view tense) {
  return ConjugatorAvailable() ? Opened().module->personLabels(language, tense) : std::vector<std::string>{};
}

VerbTableResult MakeVerbTable(const VerbTableRequest& request) {
  if (ConjugatorAvailable()) return Opened().module->makeVerbTable(request);
  VerbTableResult result;
  result.messages.push_back(ConjugatorUnavailableReason());
  return result;
}

}  // namespace drilva
