/*
 * Builds small conjugation tables in memory and checks what the detection functions conclude from
 * them: the language, the byte encoding of accented letters, and whether the first verb is
 * Cyrillic. Cases list their cells as one flat row-major vector, so with a header as row 0 the
 * cell in row r, column c sits at position r * columnCount + c, and the expectations depend on
 * that arithmetic. TableBuilder turns the vector into a ConjugationTable, which the language and
 * encoding tests pass as an argument. IsCyrillicTable takes no argument and reads the global
 * g_table, so its tests assign that global and must reset it afterwards.
 */
#include "table/language_detection.h"

#include <string>
#include <vector>

#include "tests/table/table_test_util.h"

namespace drilva {
namespace {

using tabletest::TableBuilder;
using tabletest::Bytes;

// Marker bytes as Mac OS Roman and Windows-1252 give them (ê 90/EA, è 8F/E8,
// é 8E/E9, á 87/E1, ß A7/DF); Cyrillic а is 84 70 in code page 932.
const std::string kEtreWindows = Bytes({0xEA, 't', 'r', 'e'});
const std::string kEtreMac = Bytes({0x90, 't', 'r', 'e'});
// Both bytes matter: the cases below that hold 0x84 alone expect it not to count as Cyrillic.
const std::string kCyrillicA = Bytes({0x84, 0x70});

// An 8-column table: a header row, then the given verb rows, each padded with
// non-empty cells to 8 columns.
std::vector<std::string> EightColumns(const std::vector<std::vector<std::string>>& rows) {
  // None of the header texts is a marker, so a case that expects a result gets it from the cells
  // it sets itself.
  std::vector<std::string> cells = {"h", "m", "p1", "p2", "p3", "p4", "p5", "p6"};
  for (const auto& row : rows) {
    // Short rows are filled with "x" rather than left empty because an empty cell ends the
    // encoding search. Texts beyond the eighth in a row are dropped, which keeps later rows
    // aligned: row 1 starts at position 8, row 2 at 16.
    for (std::size_t c = 0; c < 8; ++c) cells.push_back(c < row.size() ? row[c] : "x");
  }
  return cells;
}

// The column count is stated separately because a flat list of cells does not reveal it. A
// cellCount below the number of cells leaves the remaining texts outside the table, which shows
// whether detection respects the count.
struct LanguageCase {
  const char* name;
  std::vector<std::string> cells;
  int columnCount;
  int cellCount;  // -1: every cell counts
  LanguageCode expected;
};

// Markers must match a whole cell exactly, so a leading blank, a capital or an added note gives
// language 0. Order matters too: with "be" at position 4 and "avoir" at 8, the answer is 6 and not
// 1, since position 4 is looked at first.
TEST(DetectLanguageTest, Cases) {
  std::vector<std::string> header4Cyrillic = EightColumns({{"avoir"}});
  header4Cyrillic[4] = kCyrillicA;
  std::vector<std::string> beBeforeAvoir = EightColumns({{"avoir"}});
  beBeforeAvoir[4] = "be";
  std::vector<std::string> tenho = EightColumns({{"verb", "m", "x", "x", "tenho"}});
  std::vector<std::string> fourColumns;
  // Eight rows of four cells, 32 in all, so verb row 6 starts at 6 * 4 = 24 and row 7 at 28. Both
  // lie inside the table, so the seventh verb is missed because of the search limit and not
  // because the cells run out.
  for (int i = 0; i < 8; ++i) fourColumns.insert(fourColumns.end(), {"v", "m", "a", "b"});
  std::vector<std::string> sixthVerb = fourColumns;
  sixthVerb.at(24) = "haben";
  std::vector<std::string> seventhVerb = fourColumns;
  seventhVerb.at(28) = "haben";

  const LanguageCase cases[] = {
      {"French, avoir first", EightColumns({{"avoir"}, {kEtreWindows}}), 8, -1, 1},
      {"Italian", EightColumns({{"avere"}}), 8, -1, 2},
      {"Portuguese by ter", EightColumns({{"ter"}}), 8, -1, 4},
      {"Portuguese by tenho at position 12", tenho, 8, -1, 4},
      {"Spanish", EightColumns({{"x"}, {"haber"}}), 8, -1, 5},
      {"Anglo-Saxon", EightColumns({{"x"}, {"x"}, {"be"}}), 8, -1, 6},
      {"German", EightColumns({{"haben"}}), 8, -1, 9},
      {"Russian by a Cyrillic verb", EightColumns({{kCyrillicA + kCyrillicA}}), 8, -1, 3},
      {"Russian by a Cyrillic label at 4, before avoir", header4Cyrillic, 8, -1, 3},
      {"0x84 alone is not Cyrillic", EightColumns({{Bytes({0x84})}}), 8, -1, 0},
      {"avoir after a blank", EightColumns({{" avoir"}}), 8, -1, 0},
      {"capital Avoir", EightColumns({{"Avoir"}}), 8, -1, 0},
      {"avoir with a note", EightColumns({{"avoir (x)"}}), 8, -1, 0},
      {"marker at a position not looked at", EightColumns({{"x", "avoir"}}), 8, -1, 0},
      {"positions in order: 4 before 8", beBeforeAvoir, 8, -1, 6},
      {"four columns, sixth verb", sixthVerb, 4, -1, 9},
      {"four columns, seventh verb", seventhVerb, 4, -1, 0},
      {"marker past cellCount", EightColumns({{"avoir"}}), 8, 8, 0},
      {"header only", {"h", "m", "a", "b", "c"}, 5, -1, 0},
      {"no cells", {}, 0, -1, 0},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableBuilder builder;
    ConjugationTable table = builder.Make(c.cells, c.columnCount, c.cellCount);
    EXPECT_EQ(DetectLanguage(table), c.expected);
  }
}

// Learners' tables of 3 to 8 columns with their auxiliary verb in column 0 of
// any of the first six verb rows are recognised; where the fixed positions
// already hold a marker, it still decides.
TEST(DetectLanguageTest, AuxiliaryVerbInColumnZeroOfTheFirstSixRows) {
  // Indexed by row - 1, so each row is tried with one marker of its own: "avoir" in row 1 through
  // "be" in row 6.
  const struct {
    const char* marker;
    LanguageCode language;
  } markers[] = {{"avoir", 1}, {"avere", 2}, {"haber", 5}, {"haben", 9}, {"tenho", 4}, {"be", 6}};
  for (int columns = 3; columns <= 8; ++columns) {
    for (int row = 1; row <= 6; ++row) {
      const auto& m = markers[row - 1];
      SCOPED_TRACE(std::to_string(columns) + " columns, " + m.marker + " in row " + std::to_string(row));
      // A header and seven verb rows of neutral text, so the marker set next is the only one in
      // the table. With 3 columns and row 6 it goes to position 18 of 24 cells.
      std::vector<std::string> cells(static_cast<std::size_t>(columns * 8), "x");
      cells[static_cast<std::size_t>(row * columns)] = m.marker;
      TableBuilder builder;
      ConjugationTable table = builder.Make(cells, columns);
      EXPECT_EQ(DetectLanguage(table), m.language);
      // The position is checked as well as the language, since it shows which cell decided. It is
      // the same whether the fixed positions or the column 0 search found the marker.
      EXPECT_EQ(FindLanguageMarker(table).position, row * columns);
    }
  }

  struct Case {
    const char* name;
    std::vector<std::string> cells;
    int columnCount;
    LanguageMarker expected;
  };
  // Forty cells are eight rows of five columns. Position 8 is 1 * 5 + 3 and position 10 is 2 * 5 +
  // 0, so the expected {2, 8} means that "avere" decides although "haben" stands in column 0.
  std::vector<std::string> fixedFirst(40, "x");
  fixedFirst[8] = "avere";   // row 1, column 3: a position the Part looks at
  fixedFirst[10] = "haben";  // row 2, column 0
  std::vector<std::string> seventhRow(40, "x");
  seventhRow[35] = "avoir";  // row 7 of five columns
  std::vector<std::string> notColumnZero(40, "x");
  notColumnZero[11] = "avoir";  // row 2, column 1
  std::vector<std::string> cyrillic(21, "x");
  cyrillic[15] = kCyrillicA + kCyrillicA;  // row 5 of three columns
  // A search without a result gives language 0 and position -1. Position 0 could not serve for
  // that, being a real cell. The last case has only a header row, so the search has to stop at the
  // cell count before it reaches row 1.
  const Case cases[] = {
      {"a marker at the fixed positions wins", fixedFirst, 5, {2, 8}},
      {"row 7 is not searched", seventhRow, 5, {0, -1}},
      {"other columns are not searched", notColumnZero, 5, {0, -1}},
      {"a Cyrillic verb in row 5", cyrillic, 3, {3, 15}},
      {"rows past the last cell", {"h", "m", "p"}, 3, {0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableBuilder builder;
    LanguageMarker found = FindLanguageMarker(builder.Make(c.cells, c.columnCount));
    EXPECT_EQ(found.language, c.expected.language);
    EXPECT_EQ(found.position, c.expected.position);
  }
}

// The language is an input here, not something detected from the cells, so an encoding case can
// pair any marker with any language and does not depend on DetectLanguage.
struct EncodingCase {
  const char* name;
  std::vector<std::string> cells;
  int cellCount;
  LanguageCode language;
  TableEncoding expected;
};

TEST(DetectTableEncodingTest, Cases) {
  using E = TableEncoding;
  // Gives a header and seven verb rows, 64 cells, with one cell replaced. Positions 48 and 49 are
  // therefore both real cells, and the different results for them come from the end of the search
  // range.
  auto cellsWith = [](int position, const std::string& text) {
    std::vector<std::string> cells = EightColumns({{"v"}, {"v"}, {"v"}, {"v"}, {"v"}, {"v"}, {"v"}});
    cells[static_cast<std::size_t>(position)] = text;
    return cells;
  };
  // The search goes upwards and stops at the first marker: the Macintosh form at 10 beats the
  // Windows form at 16. An empty cell on the way, at 12 or already at the starting position 4,
  // ends it with Undecided.
  std::vector<std::string> macFirst = cellsWith(16, kEtreWindows);
  macFirst[10] = kEtreMac;
  std::vector<std::string> emptyBefore = cellsWith(16, kEtreWindows);
  emptyBefore[12] = "";
  std::vector<std::string> emptyAtFour = cellsWith(16, kEtreWindows);
  emptyAtFour[4] = "";

  // The French marker has to fill its cell, so an added "s" makes it Undecided, while the German
  // one is decided by the fourth byte after "hei", whatever follows. "hei" alone has no such byte
  // and must stay Undecided. In the last case cellCount is 16, so the marker at position 16 is the
  // first cell outside the table.
  const EncodingCase cases[] = {
      {"French être, Windows", cellsWith(16, kEtreWindows), -1, 1, E::Windows},
      {"French être, Macintosh", cellsWith(16, kEtreMac), -1, 1, E::Macintosh},
      {"French êtres is no marker", cellsWith(16, kEtreWindows + "s"), -1, 1, E::Undecided},
      {"Italian è, Windows", cellsWith(20, Bytes({0xE8})), -1, 2, E::Windows},
      {"Italian è, Macintosh", cellsWith(20, Bytes({0x8F})), -1, 2, E::Macintosh},
      {"Portuguese é, Windows", cellsWith(20, Bytes({0xE9})), -1, 4, E::Windows},
      {"Portuguese é, Macintosh", cellsWith(20, Bytes({0x8E})), -1, 4, E::Macintosh},
      {"Spanish está, Windows", cellsWith(20, Bytes({'e', 's', 't', 0xE1})), -1, 5, E::Windows},
      {"Spanish está, Macintosh", cellsWith(20, Bytes({'e', 's', 't', 0x87})), -1, 5, E::Macintosh},
      {"German heißen, Windows", cellsWith(16, Bytes({'h', 'e', 'i', 0xDF, 'e', 'n'})), -1, 9, E::Windows},
      {"German heiß alone", cellsWith(16, Bytes({'h', 'e', 'i', 0xDF})), -1, 9, E::Windows},
      {"German heiß, Macintosh", cellsWith(16, Bytes({'h', 'e', 'i', 0xA7, 't'})), -1, 9, E::Macintosh},
      {"German hei is too short", cellsWith(16, "hei"), -1, 9, E::Undecided},
      {"marker of another language", cellsWith(16, kEtreWindows), -1, 2, E::Undecided},
      {"Russian is never tested", cellsWith(16, kEtreMac), -1, 3, E::Undecided},
      {"Anglo-Saxon is never tested", cellsWith(16, kEtreMac), -1, 6, E::Undecided},
      {"language without markers", cellsWith(16, kEtreMac), -1, 7, E::Undecided},
      {"no language", cellsWith(16, kEtreMac), -1, 0, E::Undecided},
      {"first marker decides", macFirst, -1, 1, E::Macintosh},
      {"empty cell before the marker", emptyBefore, -1, 1, E::Undecided},
      {"empty cell at position 4", emptyAtFour, -1, 1, E::Undecided},
      {"marker at position 4", cellsWith(4, kEtreWindows), -1, 1, E::Windows},
      {"marker at position 48", cellsWith(48, kEtreWindows), -1, 1, E::Windows},
      {"marker at position 49", cellsWith(49, kEtreWindows), -1, 1, E::Undecided},
      {"marker below position 4", cellsWith(3, kEtreWindows), -1, 1, E::Undecided},
      {"marker past cellCount", cellsWith(16, kEtreWindows), 16, 1, E::Undecided},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableBuilder builder;
    ConjugationTable table = builder.Make(c.cells, 8, c.cellCount);
    EXPECT_EQ(DetectTableEncoding(table, c.language), c.expected);
  }
}

class IsCyrillicTableTest : public ::testing::Test {
 protected:
  // g_table outlives a single test, so an empty table is put back here for whatever runs next,
  // also after a test that does not reset it itself.
  void TearDown() override { g_table = ConjugationTable{}; }
};

// The first verb is the cell at position columnCount, 8 or 3 in these cases. A Cyrillic label at
// position 4 makes DetectLanguage answer Russian, but it has no influence here.
TEST_F(IsCyrillicTableTest, LooksAtTheFirstVerbOnly) {
  struct CyrillicCase {
    const char* name;
    std::vector<std::string> cells;
    int columnCount;
    bool expected;
  };
  std::vector<std::string> labelOnly = EightColumns({{"delat"}});
  labelOnly[4] = kCyrillicA;
  const CyrillicCase cases[] = {
      {"Cyrillic first verb", EightColumns({{kCyrillicA + "x"}}), 8, true},
      {"Latin verb under a Cyrillic label", labelOnly, 8, false},
      {"0x84 without a second byte", EightColumns({{Bytes({0x84})}}), 8, false},
      {"Cyrillic second verb only", EightColumns({{"x"}, {kCyrillicA}}), 8, false},
      {"three columns", {"h", "m", "p", kCyrillicA, "m", "a"}, 3, true},
      {"header row only", {"h", "m", "p", "q"}, 4, false},
  };
  for (const CyrillicCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableBuilder builder;
    g_table = builder.Make(c.cells, c.columnCount);
    EXPECT_EQ(IsCyrillicTable(), c.expected);
    // Clears the global before this round's builder goes out of scope, so that no case starts from
    // the table of the one before.
    g_table = ConjugationTable{};
  }
}

TEST_F(IsCyrillicTableTest, HeaderRowOnlyWithSentinelPastTheEnd) {
  // The sentinel cell at position columnCount is past cellCount: an empty cell.
  TableBuilder builder;
  // The fifth text is Cyrillic on purpose: it sits at position 4, where the first verb would be,
  // but cellCount is 4. Looking at it without comparing against cellCount would give true.
  g_table = builder.Make({"h", "m", kCyrillicA, "q", kCyrillicA + kCyrillicA}, 4, 4);
  EXPECT_FALSE(IsCyrillicTable());
}

}  // namespace
}  // namespace drilva
