// Made tables as the program takes them: every tense loads and is recognised
// by start-up's checks, and a whole lesson runs on one.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/drill_app.h"
#include "app/table_check.h"
#include "conjugator/verb_tables.h"
#include "platform/encoding.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"

#if DRILVA_HAVE_CONJUGATOR

namespace {

// Passes tables from MakeVerbTable through the program's own loading, detection and checking, and
// then through a scripted lesson. The first test compares the loaded cells with the generated
// text, which UtfCells splits independently of the loader. The second queues all input before
// RunDrilva starts and judges the lesson by its output. The loaded table is global state, so the
// order of loading, checking and freeing matters in both the tests and TearDown.
class GeneratedTableTest : public testsupport::HeadlessTest {
 protected:
  // The table and the application state are global and would outlast the test, so both are cleared
  // before the base class finishes.
  void TearDown() override {
    drilva::FreeConjugationTable();
    drilva::ResetApplicationState();
    testsupport::HeadlessTest::TearDown();
  }
};

// Splits on commas alone: a line break only moves the start of the next cell, so text after a
// line's last comma is dropped. "être,a,\n" gives "être" and "a". Comparing single bytes is sound
// in UTF-8, where no part of an accented letter equals a comma or a line break.
std::vector<std::string> UtfCells(const std::string& text) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') start = i + 1;
    if (text[i] == ',') {
      cells.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return cells;
}

TEST_F(GeneratedTableTest, EveryTenseOfBothLanguagesPassesStartUpsChecks) {
  const struct {
    const char* language;
    drilva::LanguageCode code;
  } languages[] = {{"fr", 1}, {"it", 2}};
  for (const auto& l : languages) {
    for (const std::string& tense : drilva::TenseNames(l.language)) {
      SCOPED_TRACE(std::string(l.language) + " " + tense);
      // No verbs are named and 20 are asked for; the row count may fall a little short of that.
      drilva::VerbTableResult made = drilva::MakeVerbTable({l.language, tense, {}, 20, false});
      ASSERT_TRUE(made.made);
      EXPECT_GE(made.verbRows, 17);  // a few common verbs lack persons in some tenses
      std::string path = temp().Write(std::string(l.language) + ".txt", made.text);

      // The previous round leaves its table loaded, so it is released before the next one is read.
      drilva::FreeConjugationTable();
      ASSERT_TRUE(drilva::LoadConjugationTable(path.c_str()));
      EXPECT_EQ(drilva::DetectLanguage(drilva::g_table), l.code);
      // Only Macintosh accents refuse a table. The test asks for no particular other result, since
      // accents may stay undecided where there is no être to judge by, as in Italian.
      EXPECT_NE(drilva::DetectTableEncoding(drilva::g_table, l.code), drilva::TableEncoding::Macintosh);
      EXPECT_TRUE(drilva::CheckTableShape());
      // The table check finds nothing that refuses the table or spoils a lesson.
      std::ostringstream report;
      EXPECT_TRUE(drilva::CheckTable(path, report)) << report.str();
      EXPECT_EQ(report.str().find("warning:"), std::string::npos) << report.str();
      // CheckTable frees the table when it is done, so it has to be loaded again for the
      // comparisons below.
      ASSERT_TRUE(drilva::LoadConjugationTable(path.c_str()));
      // Verb and note take two columns and the persons the rest: six in most tenses, three in the
      // imperative, which is last in the list of tenses.
      int columns = tense == drilva::TenseNames(l.language).back() ? 5 : 8;
      EXPECT_EQ(drilva::g_table.columnCount, columns);
      // rowCount includes the header row, hence the one added.
      EXPECT_EQ(drilva::g_table.rowCount(), made.verbRows + 1);
      // Every cell reads back as written: nothing split, dropped or unmappable.
      std::vector<std::string> expected = UtfCells(made.text);
      // Stops the test on a mismatch, because the loop below uses the same index for both lists.
      ASSERT_EQ(drilva::g_table.cellCount, static_cast<int>(expected.size()));
      for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(platform::BytesToUtf8(drilva::g_table.cells[i], platform::Charset::Ansi), expected[i]);
    }
  }
}

// The lesson asks five verbs: avoir, which the table puts first, and the first four named. Faire
// and vendre are in the table but must not come up.
TEST_F(GeneratedTableTest, AWholeLessonRunsOnAMadeTable) {
  drilva::VerbTableResult made =
      drilva::MakeVerbTable({"fr", "présent", {"parler", "être", "finir", "aller", "faire", "vendre"}, 0, false});
  ASSERT_TRUE(made.made);
  std::string path = temp().Write("présent.txt", made.text);

  // The forms as the grammar has them, avoir first since the table begins with it.
  const std::vector<std::vector<std::string>> answers = {
      {"ai", "as", "a", "avons", "avez", "ont"},
      {"parle", "parles", "parle", "parlons", "parlez", "parlent"},
      {"suis", "es", "est", "sommes", "êtes", "sont"},
      {"finis", "finis", "finit", "finissons", "finissez", "finissent"},
      {"vais", "vas", "va", "allons", "allez", "vont"},
  };
  // From here on the input is only queued; nothing runs until RunDrilva. A lesson takes 5 times 6
  // forms, one Enter after each verb and one at the score, and then the start dialog is back and
  // is left with Escape.
  backend().DialogEnter();
  for (const auto& verb : answers) {
    for (const auto& form : verb) {
      backend().TypeUtf8(form);
      backend().PressEnter();
    }
    backend().PressEnter();  // no second try
  }
  backend().PressEnter();  // the score screen
  backend().DialogEscape();
  testsupport::ProgramResult result = testsupport::RunDrilva(path);
  EXPECT_EQ(result.status, 0);
  // True would mean that the program wanted more input than the script held.
  EXPECT_FALSE(backend().ScriptExhausted());
  EXPECT_EQ(backend().Beeps(), 0);
  const auto& lines = backend().StdoutLines();
  std::vector<std::string> headlines;
  // rfind from position 0 tests for a prefix. A verb's line is the header's first cell, five
  // spaces and the verb.
  for (const auto& line : lines)
    if (line.rfind("présent     ", 0) == 0) headlines.push_back(line);
  // Equality of the whole lists fixes the order and shows that no verb was announced twice.
  EXPECT_EQ(headlines, (std::vector<std::string>{"présent     avoir", "présent     parler",
                                                 "présent     être", "présent     finir",
                                                 "présent     aller"}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Score: 100"), lines.end());
}

}  // namespace

#endif
