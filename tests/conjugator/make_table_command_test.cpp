// drilva --make-table: its arguments, where the table goes, and what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conjugator/verb_tables.h"
#include "tests/support/test_support.h"
#include "tests/support/tmpfs.h"

namespace {

// Calls RunMakeTable in-process and checks its exit status, both output streams and the files it
// leaves. MakeTable bundles status and streams into an Outcome, on which the tests work. Status 2
// stands for arguments that cannot be used, 1 for usable ones that still give no table. With the
// conjugator built in, the tests cover listing, bad arguments, writing and failed writing; without
// it, a single test covers the refusal.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The arguments are those after --make-table; the program name is passed separately and begins the
// messages.
Outcome MakeTable(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome run;
  run.status = drilva::RunMakeTable("drilva", out, err, args);
  run.out = out.str();
  run.err = err.str();
  return run;
}

#if DRILVA_HAVE_CONJUGATOR

// The names go to standard output, one on each line, spelled with the accents that the tense
// argument takes.
TEST(MakeTableCommand, ListsTheTensesOfALanguage) {
  Outcome run = MakeTable({"it", "--list"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "presente\nimperfetto\nfuturo\npassato-remoto\ncondizionale\ncongiuntivo\n"
            "congiuntivo-imperfetto\nimperativo\n");
  EXPECT_EQ(MakeTable({"fr", "--list"}).out,
            "présent\nimparfait\nfutur\npassé-simple\nconditionnel\nsubjonctif\n"
            "subjonctif-imparfait\nimpératif\n");
}

// Nothing may reach standard output in these cases, so a redirected run does not mistake a message
// for a table. The language is judged before --list, and a count must be a number in full: "12x"
// is refused just as "0" is.
TEST(MakeTableCommand, ArgumentsThatMakeNoTableSayWhyAndFail) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
    // The unknown verb overrides this with 1: its arguments are well formed, but once the verb is
    // left out nothing remains to write.
    int status = 2;  // arguments it cannot use
  } cases[] = {
      {{}, "drilva: the language is missing (fr or it)\n"},
      {{"fr"}, "drilva: the tense is missing (--make-table fr --list names them)\n"},
      {{"de", "präsens"}, "drilva: unknown language \"de\" (fr or it)\n"},
      {{"de", "--list"}, "drilva: unknown language \"de\" (fr or it)\n"},
      {{"fr", "plus-que-parfait"}, "drilva: unknown tense \"plus-que-parfait\" for fr; the tenses are: présent,"},
      {{"fr", "futur", "-n", "0"}, "drilva: -n needs a number of verbs from 1 on, not \"0\"\n"},
      {{"fr", "futur", "-n", "12x"}, "drilva: -n needs a number of verbs from 1 on, not \"12x\"\n"},
      {{"fr", "futur", "--all", "parler"}, "drilva: verbs cannot be named together with --all or -n\n"},
      {{"fr", "futur", "--all", "-n", "3"}, "drilva: --all and -n cannot be used together\n"},
      {{"fr", "futur", "--every"}, "drilva: unknown option \"--every\"\n"},
      {{"fr", "futur", "-o"}, "drilva: -o needs a value\n"},
      {{"fr", "futur", "xqzw"}, "drilva: \"xqzw\" is not a verb the conjugator knows; left out\n"
                                "drilva: no verb is left to make a table of\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Outcome run = MakeTable(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    // Compares only the beginning, because the message for an unknown tense goes on to list the
    // tenses.
    EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
  }
}

// Follows one path through its states: new file, existing file, symbolic link. Printed output
// serves as the reference for the written file.
TEST(MakeTableCommand, WritesTheTableToStandardOutputOrAFile) {
  testsupport::TempDir dir;
  Outcome printed = MakeTable({"fr", "imparfait", "avoir", "chanter"});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.err, "");
  EXPECT_EQ(printed.out.rfind("imparfait,modèle,je,tu,il/elle,nous,vous,ils/elles,\n", 0), 0u);

  std::string path = dir.File("imparfait.txt");
  // The permissions of a new file depend on the process's umask, so it is fixed for this one call:
  // 0666 without the bits of 022 gives the 0644 expected below. The old mask is put back at once,
  // as other tests share it.
  mode_t mask = ::umask(022);
  // Here -o comes before the language, in later calls after the verbs; both orders must work.
  Outcome written = MakeTable({"-o", path, "fr", "imparfait", "avoir", "chanter"});
  ::umask(mask);
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "drilva: 2 verbs written to " + path + "\n");
  // The bytes must match the printed table exactly, while the note about the count goes to
  // standard error and stays out of both.
  EXPECT_EQ(testsupport::ReadFileBytes(path), printed.out);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_mode also holds the file type; the mask keeps only the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A table written again replaces the old one and keeps its permissions.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(MakeTable({"fr", "futur", "avoir", "-o", path}).status, 0);
  // The new heading shows that the table was really replaced, so the permissions checked next are
  // those of the new contents.
  EXPECT_EQ(testsupport::ReadFileBytes(path).rfind("futur,", 0), 0u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link at the path is replaced, never followed to what it points at.
  std::string target = dir.Write("elsewhere.txt", "keep");
  std::string link = dir.File("link.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(MakeTable({"fr", "futur", "avoir", "-o", link}).status, 0);
  // Reading through a link gives its target's contents, so both files are read: the target must
  // still say "keep" while the link's own name now yields the table.
  EXPECT_EQ(testsupport::ReadFileBytes(target), "keep");
  EXPECT_EQ(testsupport::ReadFileBytes(link).rfind("futur,", 0), 0u);
  // Only the tables and the link's target: no temporary file is left.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"imparfait.txt", "elsewhere.txt", "link.txt"}));
}

// Each path fails for a different reason: it is a folder, its parent is missing, its parent is a
// plain file, or its parent forbids writing. Messages are compared whole, including the system's
// wording of the error.
TEST(MakeTableCommand, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
  testsupport::TempDir dir;
  std::string plain = dir.Write("plain.txt", "x");
  std::string locked = dir.File("locked");
  // Mode 0500 lets the owner list and enter the folder but create nothing in it.
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  struct Case {
    std::string path;
    std::string says;
    // False for the case that relies on permissions, which do not hold root back; the other paths
    // fail for any user.
    bool asRootToo;
  } cases[] = {
      {dir.path(), "drilva: \"" + dir.path() + "\" is a folder\n", true},
      {dir.File("missing/t.txt"),
       "drilva: cannot write in the folder \"" + dir.File("missing") + "\": No such file or directory\n", true},
      {plain + "/t.txt", "drilva: cannot write in the folder \"" + plain + "\": Not a directory\n", true},
      {locked + "/t.txt", "drilva: cannot write in the folder \"" + locked + "\": Permission denied\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.asRootToo && ::geteuid() == 0) continue;  // root writes into any folder
    Outcome run = MakeTable({"fr", "présent", "avoir", "-o", c.path});
    // The arguments were fine and only the writing failed, hence 1 and not 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.says);
  }
  ::chmod(locked.c_str(), 0700);
  // No temporary file is left behind.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"plain.txt", "locked"}));
}

TEST(MakeTableCommand, AFullDiskIsReportedAndNeitherTableNorTemporaryIsLeft) {
  testsupport::TempDir dir;
  // The mount point lies inside dir. Being declared later, disk is destroyed first, before the
  // folder around it.
  testsupport::SmallTmpfs disk(dir.File("disk"), 16);
  // Mounting may not be possible where the tests run; the test is then skipped with the reason,
  // not failed.
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
  // Without a full disk the write would succeed and the test would show nothing, so it stops here
  // if filling fails.
  ASSERT_TRUE(disk.Fill());
  const std::string path = disk.path() + "/t.txt";
  Outcome run = MakeTable({"fr", "présent", "avoir", "-o", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "drilva: cannot write \"" + path + "\": No space left on device\n");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path()))
    names.insert(entry.path().filename().string());
  // Only the file that takes up the space may remain, so a partly written table would show up
  // here.
  EXPECT_EQ(names, (std::set<std::string>{"filler"}));
}

#else

// Built only when the conjugator is absent. The arguments would be valid otherwise, so status 1
// and the message come from the missing library alone.
TEST(MakeTableCommand, WithoutTheLibraryItSaysSoInOneLine) {
  Outcome run = MakeTable({"fr", "présent"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string("drilva: ") + drilva::kNoConjugatorMessage + "\n");
}

#endif

}  // namespace
