// --check: the report on sample tables and on tables with each kind of problem.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/table_check.h"
#include "table/conjugation_table.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::SourcePath;

// Feeds tables to CheckTable and compares its verdict with the text it prints; Check gathers the
// two into a Report. The tables are shipped samples, rows joined by Table and written to a
// temporary folder, or the example in the guide. Some tests compare the entire text, others look
// for single lines in it, so that a case can test one problem without fixing the rest of the
// report. Two further tests cover the code around the check: the command's exit status and the
// quoting of the hint.
struct Report {
  bool starts;
  std::string text;
};

// Catches the report in a string stream, so a test can compare what a user would read along with
// the verdict.
Report Check(const std::string& path) {
  std::ostringstream out;
  bool starts = drilva::CheckTable(path, out);
  return {starts, out.str()};
}

// Rows of cells, each line ended by a comma and CR LF.
std::string Table(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + ",\r\n";
  return text;
}

// Accented letters are written as Windows-1252 bytes, E9 for é and EA for ê, because the source
// itself is UTF-8. A hex escape takes in as many hex digits as follow it, so these work only
// because the next letter (s or t) is not one of a to f.
const std::string kHeader = "pr\xE9sent,sens,je,tu,il,nous,vous,ils";
const std::string kAvoir = "avoir,a,ai,as,a,avons,avez,ont";
const std::string kEtre = "\xEAtre,b,suis,es,est,sommes,\xEAtes,sont";

// Compares the report whole, so a new, missing or reordered line fails here. The path is kept in a
// variable because the report's first line repeats it as given.
TEST(TableCheck, TheFrenchSampleAsTheReaderSeesIt) {
  std::string path = SourcePath("samples/fkatuyou.txt");
  Report report = Check(path);
  EXPECT_TRUE(report.starts);
  EXPECT_EQ(report.text,
            "table: " + path + "\n"
            "bytes: Windows-1252, with Shift_JIS for Japanese and Cyrillic\n"
            "columns: 8\n"
            "verbs: 26\n"
            "language: French (フランス語), marker \"avoir\" at row 1, column 0\n"
            "accents: Windows-1252 (être at row 2, column 0)\n"
            "cyrillic: no\n"
            "persons: je | tu | il/elle | nous | vous | ils/elles\n"
            "first verb line: présent     avoir\n"
            "result: a drill would start\n");
  EXPECT_EQ(drilva::g_table.cellCount, 0) << "the table is freed after the check";
}

// Looks only for the lines in which these samples differ from the French one: the Cyrillic marker
// in the header row, the UTF-8 conversion, and a language whose accents are not tested. They must
// also start a drill without a single warning.
TEST(TableCheck, SamplesInOtherScriptsAndForms) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"samples/rkatuyou.txt",
       {"language: Russian (ロシア語), marker \"он\" at row 0, column 4\n",
        "cyrillic: yes (the first verb is Cyrillic: answers are typed on the Russian layout)\n",
        "persons: я | ты | он | мы | вы | они\n", "first verb line: делать\n"}},
      {"samples/french-utf8.txt",
       {"bytes: UTF-8, converted to Windows-1252 and Shift_JIS\n",
        "accents: Windows-1252 (être at row 2, column 0)\n"}},
      {"samples/ekatuyou.txt", {"accents: not tested for this language\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Report report = Check(SourcePath(c.file));
    EXPECT_TRUE(report.starts);
    // Each expected line ends in a newline, so a longer line that merely begins the same way does
    // not match.
    for (const std::string& line : c.lines) EXPECT_NE(report.text.find(line), std::string::npos) << report.text;
    EXPECT_EQ(report.text.find("warning"), std::string::npos) << report.text;
  }
}

// Separates two outcomes: a case that expects an "error:" line must be refused, while one that
// expects a "warning:" line still starts. The last case has neither; it shows a marker found far
// down the table and accents left undecided.
TEST(TableCheck, ProblemsThatRefuseTheTableOrSpoilALesson) {
  std::string manyRows = Table({kHeader});
  for (int i = 0; i < 299; ++i) manyRows += Table({kAvoir});
  // The 20 commas end 20 empty cells, and the comma that Table adds ends "x" as the 21st: one more
  // than the 20 columns accepted.
  std::string wide = Table({std::string(20, ',') + "x", kAvoir + std::string(14, ',')});
  // 80 letters are one more than the 79 bytes that can be typed. The long form follows aller, c
  // and vais, so it is column 3 when counting from 0.
  std::string longForm = Table({kHeader, kAvoir, "aller,c,vais," + std::string(80, 'v') + ",va,allons,allez,vont"});
  struct Case {
    const char* name;
    std::string bytes;
    bool starts;
    std::vector<std::string> lines;  // each must be in the report
  } cases[] = {
      {"no marker", Table({kHeader, "parler,p,parle,parles,parle,parlons,parlez,parlent"}), false,
       {"language: none\n", "error: no language marker: none of the cells 4, 8, 12, 16, 20, 24, "
                            "nor column 0 of verb rows 1 to 6, is avoir, avere, ter, tenho, haber, "
                            "be, haben or a Cyrillic word\n"}},
      {"Macintosh accents", Table({kHeader, kAvoir, "\x90tre,b,suis,es,est,sommes,\x90tes,sont"}), false,
       {"accents: Macintosh (être in Mac OS Roman bytes at row 2, column 0)\n",
        "error: Macintosh accents: convert the table from Mac OS Roman to Windows-1252 (or UTF-8)\n"}},
      {"21 columns", wide, false, {"columns: 21\n", "error: 21 columns: at most 20 are accepted\n"}},
      {"a first line without a comma", "avoir\r\n" + Table({kAvoir}), false,
       {"error: the first line has no comma (or is a comment): the table has no columns\n"}},
      {"a header row alone", Table({kAvoir}), false,
       {"verbs: 0\n", "error: no verb row: a header row alone is no table\n"}},
      {"more than 2040 cells", manyRows, true,
       {"verbs: 254\n", "warning: more than 2040 cells: reading stops after the 2040th, on line 255; "
                        "360 more cells after it are not read\n"}},
      {"missing forms and verbs",
       Table({kHeader, kAvoir, "\xEAtre,b,suis,,est,sommes,,sont", ",c,x,x,x,x,x,x"}), true,
       {"warning: verb rows without a verb (a lesson that reaches one ends there): row 3\n",
        "warning: verb rows with missing forms: row 2 (être): column 3, 6\n"}},
      {"a form too long to type", longForm, true,
       {"warning: forms longer than the 79 bytes that can be typed: row 2 (aller), column 3: 80 bytes\n"}},
      {"cells that make no whole row", Table({kHeader, kAvoir}) + "aller,c,vais,", true,
       {"warning: the last 3 cells (from \"aller\") make no whole row and are never asked; a line "
        "without its final comma runs two cells together\n"}},
      {"a UTF-8 line in a Windows-1252 table",
       Table({kHeader, kAvoir, kEtre, kEtre, "fa\xC3\xA7onner,d,x,x,x,x,x,x"}), true,
       {"bytes: Windows-1252, with Shift_JIS for Japanese and Cyrillic\n",
        "warning: a mix of UTF-8 and other bytes: line 5 in UTF-8, lines 1, 3, 4 not; save the whole "
        "table in one encoding\n"}},
      {"the auxiliary verb in row 4 of a narrow table",
       Table({"h,m,je", "parler,p,parle", "aimer,a,aime", "finir,f,finis", "avoir,a,ai"}), true,
       {"language: French (フランス語), marker \"avoir\" at row 4, column 0\n",
        "accents: undecided (no être among the cells 4 to 48 before the first empty one)\n"}},
  };
  testsupport::TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Report report = Check(temp.Write("t.txt", c.bytes));
    EXPECT_EQ(report.starts, c.starts);
    for (const std::string& line : c.lines) EXPECT_NE(report.text.find(line), std::string::npos) << report.text;
    // The verdict has to close the report, and it has to agree with the returned value.
    EXPECT_TRUE(report.text.ends_with(c.starts ? "result: a drill would start\n"
                                               : "result: the program refuses this table\n"));
  }
}

// The path is only named, never created. The report still opens with the table line and closes
// with the verdict, with the error as the only line between.
TEST(TableCheck, AFileThatCannotBeReadIsRefusedWithTheProgramsMessage) {
  testsupport::TempDir temp;
  std::string path = temp.File("missing.txt");
  Report report = Check(path);
  EXPECT_FALSE(report.starts);
  EXPECT_EQ(report.text, "table: " + path + "\nerror: 活用表 [ " + path +
                             " ] が見つかりません\nresult: the program refuses this table\n");
}

// Pins the three exit statuses: 2 for a wrong number of arguments, 0 for a table that would start,
// 1 for one that cannot be read.
TEST(TableCheck, CommandTakesOneTable) {
  std::ostringstream out;
  std::ostringstream err;
  drilva::CommandContext context{"drilva", out, err};
  EXPECT_EQ(drilva::RunCheckCommand(context, {}), 2);
  EXPECT_EQ(drilva::RunCheckCommand(context, {"a.txt", "b.txt"}), 2);
  // Both refused calls wrote to the same stream, so the message and usage appear twice. The
  // streams are compared before the later calls because nothing empties them in between.
  EXPECT_EQ(err.str(), "drilva: --check takes one table\nusage: drilva --check TABLE\n"
                       "drilva: --check takes one table\nusage: drilva --check TABLE\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(drilva::RunCheckCommand(context, {SourcePath("samples/dkatuyou.txt")}), 0);
  testsupport::TempDir temp;
  EXPECT_EQ(drilva::RunCheckCommand(context, {temp.File("none.txt")}), 1);
}

// A path of plain characters stays bare; a space, an apostrophe, $ or ; puts it in single quotes.
// An apostrophe cannot stand inside such quotes, so it closes them, follows as \' and opens them
// again: it's.txt becomes 'it'\''s.txt'. The empty path needs '' or the shell would pass no
// argument at all.
TEST(TableCheck, TheHintQuotesAPathForTheShell) {
  const std::pair<const char*, const char*> cases[] = {
      {"fkatuyou.txt", "run: drilva --check fkatuyou.txt"},
      {"/home/me/tables/v-2.txt", "run: drilva --check /home/me/tables/v-2.txt"},
      {"My Tables/x.txt", "run: drilva --check 'My Tables/x.txt'"},
      {"it's.txt", "run: drilva --check 'it'\\''s.txt'"},
      {"$HOME;rm", "run: drilva --check '$HOME;rm'"},
      {"", "run: drilva --check ''"},
  };
  for (const auto& [path, hint] : cases) EXPECT_EQ(drilva::CheckCommandHint("drilva", path), hint);
}

// The guide's example table, as --check reports it in the guide.
TEST(TableCheck, TheGuidesExampleIsWhatCheckReports) {
  std::string guide = testsupport::ReadFileBytes(SourcePath("docs/USING.md"));
  std::size_t section = guide.find("\n## Writing a table\n");
  ASSERT_NE(section, std::string::npos);
  // The section's first two indented blocks: the table, then the report.
  std::vector<std::string> blocks;
  std::string block;
  std::istringstream lines(guide.substr(section));
  // Four leading spaces mark a block and are cut off. The first line without them, a blank one
  // included, closes the block, so neither example may contain an empty line. A block that ran to
  // the end of the guide would not be stored, and the size check below would fail.
  for (std::string line; std::getline(lines, line) && blocks.size() < 2;) {
    if (line.starts_with("    ")) {
      block += line.substr(4) + "\n";
    } else if (!block.empty()) {
      blocks.push_back(block);
      block.clear();
    }
  }
  ASSERT_EQ(blocks.size(), 2u);
  testsupport::TempDir temp;
  temp.Write("mytable.txt", blocks[0]);
  // With a null buffer getcwd allocates the string itself, hence the free below.
  char* cwd = getcwd(nullptr, 0);
  // The guide shows the bare name mytable.txt in the report's first line, so the check has to run
  // from inside the folder that holds the file.
  ASSERT_EQ(chdir(temp.path().c_str()), 0);
  Report report = Check("mytable.txt");
  // The working directory belongs to the whole process and must be put back for the tests that
  // follow. EXPECT, unlike ASSERT, lets the test go on to free the string.
  EXPECT_EQ(chdir(cwd), 0);
  std::free(cwd);
  EXPECT_TRUE(report.starts);
  EXPECT_EQ(report.text, blocks[1]);
}

}  // namespace
