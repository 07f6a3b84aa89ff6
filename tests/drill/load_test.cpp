// Load: ten thousand keys typed ahead into one answer, Latin and Cyrillic,
// stay inside the answer's room and beep for every key refused; a lesson runs
// over a full table of 2040 cells whose cells are longer than a line; and
// tables of extreme shapes load and are detected cleanly. Table bytes are
// Windows-1252 (é E9) and Shift_JIS (а 84 70, б 84 71).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "drill/answer_check.h"
#include "drill/cyrillic_entry.h"
#include "drill/lesson.h"
#include "drill/verb_order.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "terminal/keyboard_input.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Bytes;

constexpr int kFlood = 10000;

class LoadTest : public testsupport::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    drilva::FreeConjugationTable();
  }
  void TearDown() override {
    drilva::FreeConjugationTable();
    TerminalTest::TearDown();
  }
  void Load(std::string_view bytes) {
    drilva::FreeConjugationTable();
    ASSERT_TRUE(drilva::LoadConjugationTable(temp().Write("table.txt", bytes).c_str()));
  }
  // Every scripted key was taken, and the input never waited for more.
  void ExpectScriptUsedUp() {
    EXPECT_TRUE(backend().ScriptEmpty());
    EXPECT_FALSE(backend().ScriptExhausted());
  }
};

// An answer buffer with guard bytes behind it that no input may touch.
struct GuardedBuffer {
  char bytes[drilva::kAnswerBufferSize + 64];
  GuardedBuffer() { std::memset(bytes, '#', sizeof bytes); }
  bool GuardIntact() const {
    for (std::size_t i = drilva::kAnswerBufferSize; i < sizeof bytes; ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

std::string Repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST_F(LoadTest, TenThousandKeysTypedAheadStayInsideTheLine) {
  struct Case {
    const char* what;
    bool cyrillic;  // ReadCyrillicLine, else ReadLine
    std::string keys;
    int kept;       // bytes of the answer before the line
    std::string line;
    int beeps;
  };
  const std::string x(kFlood, 'x');
  const Case cases[] = {
      {"letters", false, x, 0, std::string(79, 'x'), kFlood - 79},
      {"letters after a kept part", false, x, 50, std::string(29, 'x'), kFlood - 29},
      // Each mark and vowel pair makes one é; once full, marks and vowels both beep.
      {"accent pairs", false, Repeat("'e", kFlood / 2), 0, std::string(79, '\xE9'),
       kFlood - 2 * 79},
      // Two bytes a letter: 39 fit, the 79th byte stays free.
      {"Cyrillic letters", true, std::string(kFlood, 'f'), 0, Repeat("\x84\x70", 39),
       kFlood - 39},
      {"Cyrillic letters and one sign", true, std::string(kFlood - 1, 'f') + "?", 0,
       Repeat("\x84\x70", 39) + "?", kFlood - 1 - 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshProgram();
    GuardedBuffer buffer;
    backend().TypeAhead(c.keys + "\r");
    char* line = buffer.bytes + c.kept;
    const int room = drilva::kAnswerBufferSize - 1 - c.kept;
    char* result = c.cyrillic ? drilva::ReadCyrillicLine(line, room) : drilva::ReadLine(line, room);
    ASSERT_EQ(result, line);
    EXPECT_EQ(std::string(line), c.line);
    EXPECT_TRUE(buffer.GuardIntact());
    EXPECT_EQ(backend().Beeps(), c.beeps);
    ExpectScriptUsedUp();
  }
}

TEST_F(LoadTest, TenThousandKeysIntoOneAnswer) {
  // Latin: 79 a are kept up to the first wrong byte, then "*" gives up.
  Load("pr\xE9sent,x,je,\r\nverbe,x,ai,\r\n");
  backend().TypeAhead(std::string(kFlood, 'a') + "\r");
  backend().Type("*\r");
  EXPECT_EQ(drilva::AskPerson("je          ", "ai"), 1);
  EXPECT_EQ(backend().Beeps(), kFlood - 79 + 1);
  EXPECT_EQ(Row(0), "je          " + std::string(28, 'a'));  // 40 columns shown
  EXPECT_EQ(Row(1), "je          a*");
  EXPECT_EQ(Row(2), "je          ai");
  ExpectScriptUsedUp();

  // Cyrillic: а is kept, and б (the comma key) completes the answer.
  FreshProgram();
  const std::string ab = Bytes({0x84, 0x70, 0x84, 0x71});
  Load(" ,x,\x84\x91,\r\n" + ab + ",x," + ab + ",\r\n");
  ASSERT_TRUE(drilva::IsCyrillicTable());
  backend().TypeAhead(std::string(kFlood, 'f') + "\r");
  backend().Type(",\r");
  EXPECT_EQ(drilva::AskPerson("je          ", ab.c_str()), 1);
  EXPECT_EQ(backend().Beeps(), kFlood - 39 + 1);
  EXPECT_EQ(Row(1), "je          аб");
  ExpectScriptUsedUp();
}

TEST_F(LoadTest, ACyrillicAnswerLongerThanTheBufferRevealsOnlyWhatFits) {
  // 45 letters expected; 39 typed and "?" for the 40th, whose two bytes would
  // end past the 79 bytes of the answer: nothing is revealed, the 39 stay kept.
  const std::string a = Bytes({0x84, 0x70});
  const std::string expected = Repeat(a, 45);
  Load(" ,x,\x84\x91,\r\n" + a + ",x," + expected + ",\r\n");
  ASSERT_TRUE(drilva::IsCyrillicTable());
  backend().Type(std::string(39, 'f') + "?\r");
  backend().Type("f\r");  // no room for a letter: a beep, then a second failed attempt
  std::vector<std::string> rows;
  backend().Call([&] {
    for (int r = 0; r < 3; ++r) rows.push_back(Row(r));
  });
  backend().CloseActiveWindow();
  EXPECT_EQ(drilva::AskPerson("je          ", expected.c_str()), drilva::kAnswerAborted);
  const std::string kept = "je          " + Repeat("а", 39);
  // The letters are drawn as pairs past column 40; the "?" is not (a byte past 40 never is).
  EXPECT_EQ(rows, (std::vector<std::string>{kept, kept, kept}));
  EXPECT_EQ(backend().Beeps(), 3);
}

// A cell of n bytes: a tag, then the filler letter.
std::string LongCell(const std::string& tag, char filler, std::size_t n = 100) {
  std::string cell = tag;
  cell.resize(n, filler);
  return cell;
}

TEST_F(LoadTest, ALessonOverAFullTableOfLongCells) {
  // 8 columns, 255 rows and one more that the 2040-cell limit drops. Every cell
  // but the heading and the first verb (avoir, so the table is French) is 100 bytes.
  std::string file = "pr\xE9sent," + LongCell("sens", 's') + ",";
  for (int c = 2; c < 8; ++c) file += LongCell("p" + std::to_string(c), 'p') + ",";
  file += "\r\n";
  for (int r = 1; r <= 255; ++r) {
    file += (r == 1 ? std::string("avoir") : LongCell("v" + std::to_string(r), 'v')) + ",";
    file += LongCell("m", 'm') + ",";
    for (int c = 2; c < 8; ++c) file += LongCell("a" + std::to_string(r * 10 + c), 'a') + ",";
    file += "\r\n";
  }
  Load(file);
  ASSERT_EQ(drilva::g_table.cellCount, 2040);
  ASSERT_EQ(drilva::g_table.columnCount, 8);
  EXPECT_EQ(drilva::g_table.rowCount(), 255);
  EXPECT_EQ(drilva::DetectLanguage(drilva::g_table), 1);
  EXPECT_EQ(drilva::DetectTableEncoding(drilva::g_table, 1), drilva::TableEncoding::Undecided);
  EXPECT_STREQ(drilva::g_table.cells[2040], "\n");

  // From verb 251 on: rows 251 to 254 are asked, row 255 is the sentinel row and
  // ends the lesson. Each answer is too long to type: "*" gives every one up.
  std::vector<std::string> lastVerb;
  for (int v = 0; v < 4; ++v) {
    for (int person = 0; person < 6; ++person) backend().Type("*\r");
    if (v == 3) {
      backend().Call([&] {
        for (int r = 0; r < 4; ++r) lastVerb.push_back(Row(r));
      });
    }
    backend().PressEnter();  // no second try
  }
  backend().PressEnter();  // the score
  drilva::BuildOrder(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, 0, 251);
  int percent = -7;
  EXPECT_EQ(drilva::RunLesson(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, percent), 1);
  EXPECT_EQ(percent, 100);  // the four verbs left, each without a miss
  ExpectScriptUsedUp();

  // The verb line is the heading and the verb's first 80 bytes, on the screen
  // and on standard output; a label is the header's first 11 bytes.
  const std::string verb254 = LongCell("v254", 'v', 80);
  EXPECT_EQ(lastVerb[0], ("présent     " + verb254).substr(0, 41));  // 40 columns, é is two
  const std::vector<std::string>& out = backend().StdoutLines();
  EXPECT_NE(std::find(out.begin(), out.end(), "présent     " + verb254), out.end());
  // The prompt's line end scrolled the first person's row away; row 1 holds its
  // answer, shown after the give-up, and row 2 the next person's give-up.
  EXPECT_EQ(lastVerb[1], LongCell("p2", 'p', 11) + " " + LongCell("a2542", 'a', 28));
  EXPECT_EQ(lastVerb[2], LongCell("p3", 'p', 11) + " *");
  EXPECT_EQ(backend().Beeps(), 0);
}

TEST_F(LoadTest, ExtremeShapesLoadAndDetectCleanly) {
  struct Case {
    const char* what;
    std::string file;
    int cells;
    int columns;
    std::string cell;  // what every cell but the marker holds
    int marker;        // the position of a marker cell, -1 for none
    drilva::LanguageCode language;
    bool cyrillic;
  };
  std::string wide;  // 40 header cells, avoir at position 8
  for (int c = 0; c < 40; ++c) wide += c == 8 ? "avoir," : "h,";
  wide += "\r\n" + Repeat("h,", 40) + "\r\n";
  const std::string letter = Bytes({0x84, 0x70});
  const Case cases[] = {
      {"32 columns of 40 separators", wide, 80, 32, "h", 8, 1, false},
      {"2040 one-byte cells of 3000", Repeat(Repeat("x,", 8) + "\r\n", 375), 2040, 8, "x", -1, 0,
       false},
      {"one line of 5000 commas", std::string(5000, ','), 2040, 32, "", -1, 0, false},
      {"2040 Cyrillic letters", Repeat(Repeat(letter + ",", 8) + "\r\n", 255), 2040, 8, letter,
       -1, 3, true},
      {"one cell of a megabyte", std::string(1 << 20, 'm'), 1, 0, std::string(1 << 20, 'm'), -1,
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.file);
    const drilva::ConjugationTable& t = drilva::g_table;
    ASSERT_EQ(t.cellCount, c.cells);
    ASSERT_EQ(t.columnCount, c.columns);
    for (int i = 0; i < t.cellCount; ++i) {
      ASSERT_STREQ(t.cells[static_cast<std::size_t>(i)], i == c.marker ? "avoir" : c.cell.c_str())
          << "cell " << i;
    }
    for (int s = 0; s < t.columnCount; ++s)
      EXPECT_STREQ(t.cells[static_cast<std::size_t>(t.cellCount + s)], "\n");
    EXPECT_EQ(drilva::TableBufferSize(), c.file.size() + 65);
    const drilva::LanguageCode language = drilva::DetectLanguage(t);
    EXPECT_EQ(language, c.language);
    EXPECT_EQ(drilva::DetectTableEncoding(t, language), drilva::TableEncoding::Undecided);
    EXPECT_EQ(drilva::IsCyrillicTable(), c.cyrillic);
  }
}

}  // namespace
