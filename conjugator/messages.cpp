/*
 * Holds the message shown when the conjugator library is not built in.
 */
#include "conjugator/verb_tables.h"

namespace drilva {

const char kNoConjugatorMessage[] =
    "this build cannot make tables: it was built without the verbiste conjugator library";

}  // namespace drilva
