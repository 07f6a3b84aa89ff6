// The conjugator as a module of the program (it brings the conjugator library
// and its XML reader, which a start-up does not need): the functions of
// verb_tables.h that need the library, behind one entry function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conjugator/verb_tables.h"

namespace drilva {

// Changes whenever ConjugatorModule or the types it passes change.
constexpr int kConjugatorModuleVersion = 1;

struct ConjugatorModule {
  int version;       // kConjugatorModuleVersion of the module's build
  std::size_t size;  // sizeof(ConjugatorModule) there
  std::vector<std::string> (*tenseNames)(std::string_view language);
  std::vector<std::string> (*personLabels)(std::string_view language, std::string_view tense);
  VerbTableResult (*makeVerbTable)(const VerbTableRequest& request);
};

constexpr char kConjugatorModuleFile[] = "conjugator.so";
constexpr char kConjugatorModuleEntry[] = "drilva_conjugator_module";

}  // namespace drilva

extern "C" const drilva::ConjugatorModule* drilva_conjugator_module();
