// The backend measures characters in terminal columns, which needs a UTF-8
// locale, as the program chooses one when it takes the terminal.
#include <clocale>

namespace {
const bool kUtf8Locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}  // namespace
