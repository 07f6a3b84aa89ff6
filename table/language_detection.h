// Which language a table is in, whether its accents are Macintosh or Windows
// bytes, and whether its verbs are Cyrillic.
#pragma once

#include <cstdint>

#include "table/conjugation_table.h"

namespace drilva {

using LanguageCode = std::int16_t;  // 0 to 11; the name is string 102 + code

enum class TableEncoding : std::uint8_t { Undecided = 0, Macintosh = 1, Windows = 2 };

LanguageCode DetectLanguage(const ConjugationTable& table);
TableEncoding DetectTableEncoding(const ConjugationTable& table, LanguageCode language);

// A detection's result and the flat position of the cell that decided it (-1: none).
struct LanguageMarker {
  LanguageCode language;
  int position;
};
struct EncodingMarker {
  TableEncoding encoding;
  int position;
};
// The marker is looked for at the positions 4, 8, ..., 24; when none holds one,
// in column 0 of the first six verb rows, where learners' own tables of any
// width put their auxiliary verbs.
LanguageMarker FindLanguageMarker(const ConjugationTable& table);
EncodingMarker FindEncodingMarker(const ConjugationTable& table, LanguageCode language);
bool IsCyrillicTable();  // about g_table, evaluated at every call

}  // namespace drilva
