// The whole program when the start number cannot be saved at the end: the
// learner is told which file and why, in a box and on standard error, and the
// program ends with status 1 instead of dropping the session's progress.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"
#include "tests/support/tmpfs.h"

namespace {

const char kFrenchTable[] =
    "pr\xE9sent,sens,je,tu,\r\n"
    "avoir,a,ai,as,\r\n"
    "\xEAtre,b,suis,es,\r\n";

class SaveFailureTest : public testsupport::HeadlessTest {
 protected:
  std::string ProgressFile() const { return temp().File("progress/learner.qri"); }
  std::string NotSaved(const std::string& reason) const {
    return "進捗ファイル [ " + ProgressFile() + " ] に開始番号を保存できませんでした (" + reason +
           ")。";
  }
  // Runs the program; once the start dialog is up, breaks the file and leaves the dialog.
  testsupport::ProgramResult RunAndBreak(const std::function<void()>& breakIt) {
    const std::string table = temp().Write("fkatuyou.txt", kFrenchTable);
    backend().Call(breakIt);
    backend().DialogEscape();
    return testsupport::RunDrilva(table);
  }
  void ExpectTold(const testsupport::ProgramResult& result, const std::string& text) {
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(backend().MessageBoxes().size(), 1u);
    EXPECT_EQ(backend().MessageBoxes()[0].text, text);
    EXPECT_EQ(backend().MessageBoxes()[0].icon, platform::MessageBoxIcon::Warning);
    ASSERT_FALSE(backend().StderrLines().empty());
    EXPECT_EQ(backend().StderrLines().back(), "drilva: " + text);
  }
};

TEST_F(SaveFailureTest, AnotherCopyHoldingTheFileAtExit) {
  int other = -1;
  auto result = RunAndBreak([&] {
    other = open(ProgressFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  });
  ExpectTold(result, NotSaved("ほかの drilva が使用中です"));
  close(other);
}

TEST_F(SaveFailureTest, AFileSystemTurnedReadOnlyAtExit) {
  testsupport::SmallTmpfs disk(temp().File("progress"), 64);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
  auto result = RunAndBreak([&] { ASSERT_TRUE(disk.RemountReadOnly()); });
  ExpectTold(result, NotSaved("書き込みが許可されていません"));
}

TEST_F(SaveFailureTest, ASaveThatWorksEndsWithStatusZero) {
  auto result = RunAndBreak([] {});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(backend().MessageBoxes().empty());
  EXPECT_EQ(testsupport::ReadFileBytes(ProgressFile()).size(), 2304u);
}

}  // namespace
