/*
 * Drives program start-up without a screen, from choosing the conjugation table to the start
 * dialog or a refusal. Two tests call the path-choosing functions directly; the others run the
 * whole program through RunDrilva. Dialog and file chooser actions are queued on the backend
 * before the run, because RunDrilva returns only when the program has ended. Afterwards the tests
 * read the exit status, the recorded message boxes, choosers and stderr lines, and the progress
 * file in the temporary directory. Loops that need clean records for each case tear the base
 * fixture down and set it up again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "app/drill_app.h"
#include "app/table_check.h"
#include "progress/progress_file.h"
#include "res/resources.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"

using testsupport::Bytes;
using testsupport::RunDrilva;

namespace {

// A table of the given shape whose every cell is "avoir", so it reads as French.
std::string ShapedTable(int columns, int rows) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    // The comma follows each cell, the last one too, so a row holds as many commas as columns: 2
    // columns give "avoir,avoir,".
    for (int c = 0; c < columns; ++c) text += "avoir,";
    text += "\r\n";
  }
  return text;
}

// Accents are single ANSI bytes, not UTF-8. A hex escape takes in all hex digits after it, so a
// letter from a to f straight after one would change the byte; here s and t end it.
const char kFrenchTable[] =
    "pr\xE9sent,sens,je,tu,il,nous,vous,ils,\r\n"
    "avoir,a,ai,as,a,avons,avez,ont,\r\n"
    "\xEAtre,b,suis,es,est,sommes,\xEAtes,sont,\r\n"
    "aller,c,vais,vas,va,allons,allez,vont,\r\n";

class StartupTest : public testsupport::HeadlessTest {
 protected:
  // The one message box of a refused start, checked for its text, caption and icon.
  // The path is the one the refusal's last line offers to --check.
  void ExpectRefusal(const testsupport::ProgramResult& result, const std::string& text,
                     const std::string& path) {
    EXPECT_EQ(result.status, 1);
    // A failed ASSERT leaves only this helper, not the calling test. It has to come before the
    // index below, which would be out of range on an empty list.
    ASSERT_EQ(backend().MessageBoxes().size(), 1u);
    const auto& box = backend().MessageBoxes()[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "drilva");
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Warning);
    const auto& lines = backend().StderrLines();
    // size() is unsigned, so with fewer than two lines the subtraction below would wrap around.
    ASSERT_GE(lines.size(), 2u);
    // Counts from the end because other lines may come first, such as the warning about an
    // overlong path.
    EXPECT_EQ(lines[lines.size() - 2], "drilva: " + text);
    EXPECT_EQ(lines.back(), drilva::CheckCommandHint("drilva", path));
  }
  std::string ProgressFile() const { return temp().File("progress/learner.qri"); }
};

}  // namespace

// With no path given, the name is the program's first character plus "katuyou.txt", so "9tool"
// gives "9katuyou.txt". Leading blanks are dropped, quotes stay, and an argument starting with "-"
// counts as no path. A program name with an unsuitable first character wins over the command line
// and gives "fkatuyou.txt", even when "given.txt" was typed.
TEST_F(StartupTest, TablePathFromTheCommandLineOrTheProgramName) {
  struct Case {
    const char* program;
    const char* commandLine;
    const char* path;
  } cases[] = {
      {"ikatuyou", "", "ikatuyou.txt"},
      {"drilva", "", "dkatuyou.txt"},
      {"Fkatuyou", "", "Fkatuyou.txt"},
      {"_tool", "", "_katuyou.txt"},
      {"9tool", "", "9katuyou.txt"},
      {"drilva", "/tables/my table.txt", "/tables/my table.txt"},
      {"drilva", "\"quoted.txt\"", "\"quoted.txt\""},
      {"drilva", "   blanks.txt", "blanks.txt"},
      {"drilva", "-geometry", "dkatuyou.txt"},
      {"-tool", "given.txt", "fkatuyou.txt"},
      {"!tool", "given.txt", "fkatuyou.txt"},
      {"\xC3\xA9tool", "given.txt", "fkatuyou.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " | " + c.commandLine);
    platform::SetApplicationName(c.program);
    drilva::ChooseTablePath(c.commandLine);
    // Both the program name and g_tablePath are global, so each pass overwrites the last. STREQ
    // compares the characters, not the pointers.
    EXPECT_STREQ(drilva::g_tablePath.data(), c.path);
  }
}

TEST_F(StartupTest, NameStartCharacters) {
  // Letters, digits and the underscore start a name; the neighbours of each
  // range, other signs and bytes beyond ASCII do not.
  const std::string starts = "AZaz09_MmQ5";
  // The NUL is appended as a counted string because one inside the literal would end the
  // conversion to std::string there.
  const std::string others = std::string("@[`{/:-. ~\x7F") + "\xE9\x84\xFF" + std::string(1, '\0');
  for (char c : starts) EXPECT_TRUE(drilva::IsNameStartChar(static_cast<std::uint8_t>(c))) << c;
  // The cast matters where char is signed: \xE9 would otherwise be negative. The int in the
  // failure text prints a number instead of a raw character.
  for (char c : others)
    EXPECT_FALSE(drilva::IsNameStartChar(static_cast<std::uint8_t>(c))) << int{static_cast<std::uint8_t>(c)};
}

TEST_F(StartupTest, AMissingTableIsNamedAsTyped) {
  struct Case {
    const char* program;
    const char* commandLine;
    const char* shown;
  } cases[] = {
      {"drilva", "/no/such/dir/x.txt", "/no/such/dir/x.txt"},
      {"drilva", "\"x.txt\"", "\"x.txt\""},
      {"ikatuyou", "", "ikatuyou.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // The checks below expect exactly one message box, so boxes from the previous case must be
    // gone. The calls stay in pairs: gtest's own SetUp serves the first TearDown, and its own
    // TearDown ends the last case.
    testsupport::HeadlessTest::TearDown();
    testsupport::HeadlessTest::SetUp();
    // Where there is no file chooser, a missing default table is refused as before.
    backend().SetFileChooserAvailable(false);
    auto result = RunDrilva(c.commandLine, c.program);
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(backend().MessageBoxes().size(), 1u);
    // The path appears as typed, quotes included. The default name is relative, so this case needs
    // a working directory without ikatuyou.txt.
    EXPECT_EQ(backend().MessageBoxes()[0].text, std::string("活用表 [ ") + c.shown + " ] が見つかりません");
    EXPECT_EQ(backend().MessageBoxes()[0].caption, c.program);
  }
}

TEST_F(StartupTest, UnsuitableTablesAreRefusedWithTheirMessage) {
  // The trailing blank is part of the expected text, as ExpectRefusal compares the whole string.
  const std::string unsuitable = "[ t.txt ] は活用表として不適切です。 ";
  // The shape cases sit one step outside the accepted limits: 21 columns against 20, 258 rows
  // against 257, and one row against two.
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"no language marker", "x,y,a,b,c,d,e,f,\r\ng,h,i,j,k,l,m,n,\r\n", unsuitable},
      {"empty file", "", unsuitable},
      {"first line without a separator", "avoir\r\navoir,avoir,\r\n", unsuitable},
      {"21 columns", ShapedTable(21, 3), unsuitable},
      {"header row only", ShapedTable(8, 1), unsuitable},
      {"258 rows", ShapedTable(7, 258), unsuitable},
      {"Macintosh accents",
       "pr\x8Esent,s,je,tu,il,nous,vous,ils,\r\navoir,a,ai,as,a,avons,avez,ont,\r\n"
       "\x90tre,b,suis,es,est,sommes,\x90tes,sont,\r\n",
       "[ t.txt ] は文字コードが、Macintoshのコードで不適切です。WindowsのANSIコードを変換して"
       "からお使いください。 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::HeadlessTest::TearDown();
    testsupport::HeadlessTest::SetUp();
    std::string path = temp().Write("t.txt", c.bytes);
    // The box shows only the bare file name, while the --check hint must carry the full path.
    ExpectRefusal(RunDrilva(path), c.message, path);
  }
}

TEST_F(StartupTest, AcceptedShapesOpenTheStartDialog) {
  // These are the accepted sides of the limits refused above, plus a single column, which passes
  // as long as its separator is there.
  for (auto [columns, rows] : {std::pair{20, 3}, std::pair{7, 257}, std::pair{1, 5}, std::pair{8, 2}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    testsupport::HeadlessTest::TearDown();
    testsupport::HeadlessTest::SetUp();
    std::string path = temp().Write("t.txt", ShapedTable(columns, rows));
    bool dialogShown = false;
    // This runs during RunDrilva, while the dialog is open, so it must be queued before the Escape
    // that closes it. It captures by reference, so dialogShown has to outlive the run.
    backend().Call([&] { dialogShown = backend().FindByTitle("フランス語") != platform::kNoWindow; });
    backend().DialogEscape();
    auto result = RunDrilva(path);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(backend().MessageBoxes().empty());
  }
}

TEST_F(StartupTest, ARefusedShapeHasHadItsProgressLookedUp) {
  std::string path = temp().Write("wide.txt", ShapedTable(21, 3));
  RunDrilva(path);
  std::string file = testsupport::ReadFileBytes(ProgressFile());
  // Stops here on a short file, since substr throws when its start lies beyond the end.
  ASSERT_EQ(file.size(), 2304u);
  EXPECT_EQ(file.substr(192, 2), Bytes({0, 1}));
  // The explicit length 9 keeps the NUL after the eight characters of "wide.txt" in the
  // comparison.
  EXPECT_EQ(file.substr(256, 9), std::string("wide.txt\0", 9));
}

TEST_F(StartupTest, TheStoredStartNumberIsShownAndSavedBack) {
  std::string path = temp().Write("fkatuyou.txt", kFrenchTable);
  // A first run makes the entry; then the stored number is set to 2.
  backend().DialogEscape();
  // An ASSERT, because the edit below needs the progress file this run leaves behind.
  ASSERT_EQ(RunDrilva(path).status, 0);
  std::string file = testsupport::ReadFileBytes(ProgressFile());
  // The number takes two bytes, high byte first: 0 then 2 is 2, whereas the other order would read
  // 512. It lies 32 bytes after the table name at offset 256.
  file[288] = 0;
  file[289] = 2;
  testsupport::WriteFileBytes(ProgressFile(), file);

  std::string shown;
  backend().Call([&] {
    platform::WindowId dialog = backend().FindByTitle("フランス語");
    // The text must be read while the dialog exists, hence inside the queued call.
    shown = backend().ControlText(dialog, res::kIdcStartNumber);
  });
  backend().DialogEscape();
  ASSERT_EQ(RunDrilva(path).status, 0);
  EXPECT_EQ(shown, "2");
  std::string after = testsupport::ReadFileBytes(ProgressFile());
  EXPECT_EQ(after.substr(288, 2), Bytes({0, 2}));
}

TEST_F(StartupTest, BadInputEndsWithAClearMessage) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string binary;
  for (int i = 0; i < 20000; ++i) binary += static_cast<char>(random() & 0xFF);
  const std::string unsuitable = " ] は活用表として不適切です。 ";
  struct Case {
    const char* name;
    const char* file;  // written into the test's directory; null: none
    std::string bytes;
    std::string message;  // with {dir} for the test's directory
  } cases[] = {
      {"a directory", nullptr, "", "活用表 [ {dir}/dir.txt ] はディレクトリです"},
      {"random bytes", "random.txt", binary, "[ random.txt" + unsuitable},
      {"NUL bytes", "nul.txt", std::string("avoir,\0\0,x,\r\n", 14), "[ nul.txt" + unsuitable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::HeadlessTest::TearDown();
    testsupport::HeadlessTest::SetUp();
    std::string path;
    if (c.file) {
      path = temp().Write(c.file, c.bytes);
    } else {
      path = temp().File("dir.txt");
      // File() only supplies the path, so the directory has to be made here for the program to
      // find one in place of a table.
      mkdir(path.c_str(), 0700);
    }
    std::string message = c.message;
    // The temporary directory is known only after SetUp, so the table of cases holds a
    // placeholder. The 5 is the length of "{dir}"; with /tmp/t the message names /tmp/t/dir.txt.
    if (auto at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, temp().path());
    ExpectRefusal(RunDrilva(path), message, path);
  }
}

TEST_F(StartupTest, ACommandLineLongerThanThePathFieldIsNotShortened) {
  std::string line(300, 'a');
  // At 300 bytes the path exceeds the 259 that fit, yet the message and the hint must show all of
  // it. The length warning comes before both, as the first stderr line.
  ExpectRefusal(RunDrilva(line), "活用表 [ " + line + " ] が見つかりません", line);
  EXPECT_EQ(backend().StderrLines().front(), "drilva: the table path is longer than 259 bytes");
}

TEST_F(StartupTest, AnUnmappableUtf8CharacterRefusesTheTable) {
  // This table is UTF-8, and the emoji has no place in the ANSI code page. The message must give
  // the file, the character and its code point, so the user can find the cell.
  std::string path = temp().Write("u.txt", "présent,x,je,\navoir,😀,ai,\n");
  auto result = RunDrilva(path);
  EXPECT_EQ(result.status, 1);
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  const std::string& text = backend().MessageBoxes()[0].text;
  EXPECT_NE(text.find(path), std::string::npos);
  EXPECT_NE(text.find("😀"), std::string::npos);
  EXPECT_NE(text.find("U+1F600"), std::string::npos);
}

TEST_F(StartupTest, AProgressFileThatCannotBeCreatedEndsStartUpWithAReason) {
  std::string path = temp().Write("fkatuyou.txt", kFrenchTable);
  // The progress directory's place is taken by a plain file.
  testsupport::WriteFileBytes(temp().File("progress"), "not a directory");
  auto result = RunDrilva(path);
  EXPECT_EQ(result.status, 1);
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_FALSE(backend().StderrLines().empty());
}

TEST_F(StartupTest, EverySampleTableIsAcceptedWithItsLanguage) {
  struct Case {
    const char* file;
    const char* title;
  } cases[] = {
      {"fkatuyou.txt", "フランス語"},   {"ikatuyou.txt", "イタリア語"},
      {"skatuyou.txt", "スペイン語"},   {"pkatuyou.txt", "ポルトガル語"},
      {"dkatuyou.txt", "ドイツ語"},     {"ekatuyou.txt", "アングロサクソン語"},
      {"rkatuyou.txt", "ロシア語"},     {"french-utf8.txt", "フランス語"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::HeadlessTest::TearDown();
    testsupport::HeadlessTest::SetUp();
    bool dialogShown = false;
    backend().Call([&] { dialogShown = backend().FindByTitle(c.title) != platform::kNoWindow; });
    backend().DialogEscape();
    auto result = RunDrilva(testsupport::SourcePath(std::string("samples/") + c.file));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(backend().MessageBoxes().empty());
    EXPECT_FALSE(backend().ScriptExhausted());
  }
}

// A start without a table: the file chooser, run in a directory without the
// default table (dkatuyou.txt for the program "drilva").
class TableChooserTest : public StartupTest {
 protected:
  // The base SetUp runs first because temp() must exist before the chdir. getcwd with a null
  // buffer allocates the string, so it is freed once copied.
  void SetUp() override {
    StartupTest::SetUp();
    char* cwd = getcwd(nullptr, 0);
    previous_ = cwd ? cwd : ".";
    std::free(cwd);
    ASSERT_EQ(chdir(temp().path().c_str()), 0);
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it is restored for later tests, and
    // before the base fixture gives up the temporary directory.
    EXPECT_EQ(chdir(previous_.c_str()), 0);
    StartupTest::TearDown();
  }

 private:
  std::string previous_;
};

TEST_F(TableChooserTest, NoTableGivenAndNoDefaultTableAsksForOne) {
  // SetUp has already changed directory, so this path must not depend on the one the tests were
  // started in.
  const std::string french = testsupport::SourcePath("samples/fkatuyou.txt");
  // Empty, blank and option-like command lines all count as giving no table.
  for (const char* commandLine : {"", "  ", "-x"}) {
    SCOPED_TRACE(std::string("command line '") + commandLine + "'");
    bool dialogShown = false;
    // The queue follows the order of events: the chooser answers first, then the start dialog is
    // looked at and closed.
    backend().ChooseFileInChooser(french);
    backend().Call([&] { dialogShown = backend().FindByTitle("フランス語") != platform::kNoWindow; });
    backend().DialogEscape();
    auto result = RunDrilva(commandLine);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(dialogShown) << "the chosen table opens the start dialog";
    EXPECT_TRUE(backend().MessageBoxes().empty());
    ASSERT_EQ(backend().FileChoosers().size(), 1u);
    const platform::FileChooserRequest& request = backend().FileChoosers()[0];
    EXPECT_EQ(request.caption, "活用表を開く");
    ASSERT_EQ(request.filters.size(), 2u);
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // pair.
    EXPECT_EQ(request.filters[0], (std::pair<std::string, std::string>{"活用表 (*.txt)", "*.txt"}));
    EXPECT_EQ(request.filters[1], (std::pair<std::string, std::string>{"すべてのファイル (*)", "*"}));
    EXPECT_EQ(request.dataFolder, "drilva/samples");
    EXPECT_FALSE(request.settingsKey.empty());
    // The chosen table got its progress entry like one given on the command line.
    EXPECT_NE(testsupport::ReadFileBytes(ProgressFile()).find("fkatuyou.txt"), std::string::npos);
    // Renewed at the end of the pass, as gtest's SetUp served the first one. The qualified names
    // skip this class's overrides, so previous_ still holds the original directory.
    testsupport::HeadlessTest::TearDown();
    testsupport::HeadlessTest::SetUp();
  }
}

TEST_F(TableChooserTest, CancelEndsQuietly) {
  backend().CancelFileChooser();
  auto result = RunDrilva("");
  // Cancelling counts as a normal end, not a refusal: status 0, with no box and no stderr line.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(backend().FileChoosers().size(), 1u);
  EXPECT_TRUE(backend().MessageBoxes().empty());
  EXPECT_TRUE(backend().StderrLines().empty());
  EXPECT_FALSE(backend().ScriptExhausted());
  struct stat st {};
  EXPECT_NE(stat(ProgressFile().c_str(), &st), 0) << "nothing was written";
}

TEST_F(TableChooserTest, AGivenOrDefaultTableAsksNothing) {
  testsupport::WriteFileBytes(temp().File("elsewhere.txt"), kFrenchTable);
  backend().DialogEscape();
  EXPECT_EQ(RunDrilva(temp().File("elsewhere.txt")).status, 0);
  EXPECT_TRUE(backend().FileChoosers().empty());

  testsupport::HeadlessTest::TearDown();
  testsupport::HeadlessTest::SetUp();
  // The base SetUp does not change directory as the override does, so it is done here; otherwise
  // the default table written below would not be found by its relative name.
  ASSERT_EQ(chdir(temp().path().c_str()), 0);
  testsupport::WriteFileBytes(temp().File("dkatuyou.txt"), kFrenchTable);
  backend().DialogEscape();
  EXPECT_EQ(RunDrilva("").status, 0);
  EXPECT_TRUE(backend().FileChoosers().empty());
}

TEST_F(TableChooserTest, AChosenTableIsVettedLikeAGivenOne) {
  const std::string path = temp().Write("plain.txt", "x,y,a,b,c,d,e,f,\r\ng,h,i,j,k,l,m,n,\r\n");
  backend().ChooseFileInChooser(path);
  // The command line is empty, yet the hint must name the chosen file, so the choice has to
  // replace the default path before the checks run.
  ExpectRefusal(RunDrilva(""), "[ plain.txt ] は活用表として不適切です。 ", path);
}
