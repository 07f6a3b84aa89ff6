// The conjugator module's entry: what it gives the program.
#include "conjugator/conjugator_module.h"

extern "C" __attribute__((visibility("default"))) const drilva::ConjugatorModule*
drilva_conjugator_module() {
  static const drilva::ConjugatorModule module = {
      drilva::kConjugatorModuleVersion, sizeof(drilva::ConjugatorModule), drilva::TenseNames,
      drilva::PersonLabels, drilva::MakeVerbTable};
  return &module;
}
