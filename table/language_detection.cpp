/*
 * Tells a table's language and accent bytes from known words in its cells. An auxiliary verb or a
 * Cyrillic cell gives the language code, and that code then picks the accented word searched for
 * in its Mac OS Roman and Windows-1252 spellings. The language therefore has to be found before
 * the encoding. Both searches return the first match in position order.
 */
#include "table/language_detection.h"

#include <array>
#include <cstring>
#include <string_view>

#include "text/letter_bytes.h"

namespace drilva {
namespace {

constexpr std::array<int, 6> kLanguagePositions = {4, 8, 12, 16, 20, 24};
constexpr int kVerbRowsSearched = 6;  // verb rows whose column 0 is searched after them
constexpr int kFirstEncodingPosition = 4;
constexpr int kLastEncodingPosition = 48;

// The character-set markers of one language: the same word in Mac OS Roman and in Windows-1252.
struct EncodingMarkers {
  LanguageCode language;
  std::string_view macintosh;
  std::string_view windows;
  bool prefixOnly;  // compare the cell's beginning, not the whole cell
};

constexpr std::array<EncodingMarkers, 5> kEncodingMarkers = {{
    {1, "\x90tre", "\xEAtre", false},        // être
    {2, "\x8F", "\xE8", false},              // è
    {4, "\x8E", "\xE9", false},              // é
    {5, "est\x87", "est\xE1", false},        // está
    {9, "hei\xA7", "hei\xDF", true},         // heiß...
}};

bool IsCyrillicCell(const char* cell) {
  // The cast keeps bytes of 0x80 and above from comparing as negative where char is signed; a lead
  // byte alone does not count.
  return static_cast<unsigned char>(cell[0]) == kCyrillicLead && cell[1] != '\0';
}

LanguageCode LanguageOfCell(const char* cell) {
  if (IsCyrillicCell(cell)) return 3;
  std::string_view text(cell);
  if (text == "be") return 6;
  if (text == "avoir") return 1;
  if (text == "avere") return 2;
  if (text == "ter" || text == "tenho") return 4;
  if (text == "haber") return 5;
  if (text == "haben") return 9;
  return 0;
}

bool MatchesMarker(const char* cell, std::string_view marker, bool prefixOnly) {
  std::string_view text(cell);
  // A cell shorter than the marker simply compares unequal, as substr clamps the length;
  // "hei\xDFe" matches the Windows prefix.
  return prefixOnly ? text.substr(0, marker.size()) == marker : text == marker;
}

}  // namespace

LanguageMarker FindLanguageMarker(const ConjugationTable& table) {
  for (int position : kLanguagePositions) {
    LanguageCode language = LanguageOfCell(table.CellAt(position));
    if (language != 0) return {language, position};
  }
  // Only tables refused above get here, so no accepted table changes its language.
  for (int row = 1; row <= kVerbRowsSearched && table.columnCount > 0; ++row) {
    // Row 0 is skipped: with 7 columns the positions are 7, 14, ..., 42. Without columns each
    // would be 0, hence the loop's guard.
    int position = row * table.columnCount;
    LanguageCode language = LanguageOfCell(table.CellAt(position));
    if (language != 0) return {language, position};
  }
  return {0, -1};
}

LanguageCode DetectLanguage(const ConjugationTable& table) {
  return FindLanguageMarker(table).language;
}

TableEncoding DetectTableEncoding(const ConjugationTable& table, LanguageCode language) {
  return FindEncodingMarker(table, language).encoding;
}

EncodingMarker FindEncodingMarker(const ConjugationTable& table, LanguageCode language) {
  if (language == 3 || language == 6) return {TableEncoding::Undecided, -1};
  const EncodingMarkers* markers = nullptr;
  for (const EncodingMarkers& entry : kEncodingMarkers)
    if (entry.language == language) markers = &entry;
  for (int position = kFirstEncodingPosition; position <= kLastEncodingPosition; ++position) {
    const char* cell = table.CellAt(position);
    // CellAt gives "" past the last cell, so this also ends the scan on a short table: with 10
    // cells it stops at position 10.
    if (cell[0] == '\0') break;  // the scan stops at the first empty cell
    if (markers == nullptr) continue;
    if (MatchesMarker(cell, markers->macintosh, markers->prefixOnly))
      return {TableEncoding::Macintosh, position};
    if (MatchesMarker(cell, markers->windows, markers->prefixOnly))
      return {TableEncoding::Windows, position};
  }
  return {TableEncoding::Undecided, -1};
}

// Reads just the first cell of row 1, so it can differ from DetectLanguage, which accepts a
// Cyrillic cell elsewhere too.
bool IsCyrillicTable() { return IsCyrillicCell(g_table.CellAt(g_table.columnCount)); }

}  // namespace drilva
