// SIGTERM and SIGHUP, raised for real while the program waits: the session ends
// as when the start dialog is left. The start number that lessons reached is
// saved, a lesson cut short moves nothing, and no box waits for a learner who
// has gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"

namespace {

// A French table (the note column holds avoir) of 3 columns; verb n is "vn"
// with the form "fn"; the blank heading makes each verb line the verb alone.
std::string VerbTable(int verbs) {
  std::string text = " ,note,je,\r\n";
  for (int v = 1; v <= verbs; ++v)
    text += "v" + std::to_string(v) + ",avoir,f" + std::to_string(v) + ",\r\n";
  return text;
}

class TerminationTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    platform::InstallTerminationHandlers();
  }
  std::string ProgressFile() const { return temp().File("progress/learner.qri"); }
  int Saved() const {
    const std::string file = testsupport::ReadFileBytes(ProgressFile());
    return static_cast<unsigned char>(file[288]) << 8 | static_cast<unsigned char>(file[289]);
  }
  // Run, then verbs from..to answered right, each followed by Enter at the prompt.
  void Answer(int from, int to) {
    for (int v = from; v <= to; ++v) {
      backend().Type("f" + std::to_string(v) + "\r");
      backend().PressEnter();
    }
  }
  void Raise(int signal) {
    backend().Call([signal] { std::raise(signal); });
  }
  testsupport::ProgramResult RunTable(int verbs) {
    auto result = testsupport::RunDrilva(temp().Write("t.txt", VerbTable(verbs)));
    EXPECT_TRUE(backend().ScriptEmpty()) << "the program ended before the script";
    EXPECT_FALSE(backend().ScriptExhausted()) << "the program went on waiting";
    return result;
  }
};

TEST_F(TerminationTest, ASignalSavesTheStartNumberThatLessonsReached) {
  struct Case {
    const char* name;
    int signal;
    bool atTheScore;  // during the second lesson's score screen, else in its first answer
    int saved;
  } cases[] = {
      {"SIGTERM in an answer", SIGTERM, false, 6},
      {"SIGHUP in an answer", SIGHUP, false, 6},
      {"SIGTERM at the score of a completed lesson", SIGTERM, true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    backend().DialogEnter();
    Answer(1, 5);
    backend().PressEnter();  // the score: 100, the start number becomes 6
    backend().DialogEnter();
    if (c.atTheScore) {
      Answer(6, 10);
    } else {
      backend().Type("f");
    }
    Raise(c.signal);
    auto result = RunTable(15);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.exitCalled);
    EXPECT_EQ(Saved(), c.saved);
    EXPECT_EQ(platform::TerminationSignal(), c.signal);
  }
}

TEST_F(TerminationTest, ASignalAtTheStartDialogSavesTheNumberAsItStands) {
  backend().DialogEnter();
  Answer(1, 5);
  backend().PressEnter();
  backend().DialogEscape();
  ASSERT_EQ(RunTable(15).status, 0);
  ASSERT_EQ(Saved(), 6);
  // The next start is ended at its dialog, a number typed but never run.
  backend().SetControlTextAction(1010, "3");
  Raise(SIGTERM);
  auto result = RunTable(15);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Saved(), 6);
}

// After the request, a box would wait for nobody: its text goes to standard
// error alone, and a save that fails still ends with status 1.
TEST_F(TerminationTest, AfterASignalBoxesOnlyReachStandardError) {
  int other = -1;
  backend().Call([&] {
    other = open(ProgressFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    std::raise(SIGTERM);
  });
  auto result = RunTable(15);
  close(other);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(backend().MessageBoxes().empty());
  ASSERT_FALSE(backend().StderrLines().empty());
  EXPECT_EQ(backend().StderrLines().back(),
            "drilva: 進捗ファイル [ " + ProgressFile() +
                " ] に開始番号を保存できませんでした (ほかの drilva が使用中です)。");
}

}  // namespace
