// Two copies of the program on one progress file, and files that cannot be
// written: the lock is waited for, a lookup holds it from its read to its last
// write, a save that fails says so, and an entry left without a name is reused.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "progress/progress_file.h"
#include "tests/progress/progress_test_fixture.h"
#include "tests/support/tmpfs.h"

namespace progresstest {
namespace {

using drilva::LookUpStartNumber;
using drilva::SaveStartNumber;
using drilva::SaveFailureReason;

std::string NotSaved(const std::string& path, const std::string& reason) {
  return "進捗ファイル [ " + path + " ] に開始番号を保存できませんでした (" + reason + ")。";
}

// The names of the entries in use, in order.
std::vector<std::string> EntryNames(const std::string& file) {
  std::vector<std::string> names;
  const int count = static_cast<unsigned char>(file[192]) << 8 | static_cast<unsigned char>(file[193]);
  for (int i = 0; i < count && i < 32; ++i) names.emplace_back(file.c_str() + 256 + 64 * i);
  return names;
}

// Another copy of the program: a child process that takes the file's lock, says
// so through a pipe, keeps it for a while and ends.
pid_t HoldLockInChild(const std::string& path, std::chrono::milliseconds hold) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    std::this_thread::sleep_for(hold);
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  if (read(ready[0], &c, 1) != 1) return -1;
  close(ready[0]);
  return child;
}

int Reap(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(ProgressTest, ALockHeldForAMomentIsWaitedFor) {
  ASSERT_EQ(Run("/t/fkatuyou.txt"), 1);
  const pid_t other = HoldLockInChild(FilePath(), std::chrono::milliseconds(400));
  ASSERT_GT(other, 0);
  EXPECT_TRUE(SaveStartNumber(6)) << SaveFailureReason();
  EXPECT_EQ(FileBytes().substr(288, 2), B({0, 6}));
  EXPECT_EQ(Reap(other), 0);

  // A lookup waits likewise, and tells nothing.
  const pid_t again = HoldLockInChild(FilePath(), std::chrono::milliseconds(400));
  ASSERT_GT(again, 0);
  EXPECT_EQ(Run("/t/fkatuyou.txt"), 6);
  EXPECT_TRUE(backend().MessageBoxes().empty());
  EXPECT_EQ(Reap(again), 0);
}

TEST_F(ProgressTest, ALockHeldPastTheWaitMakesTheSaveFailWithItsReason) {
  ASSERT_EQ(Run("/t/fkatuyou.txt"), 1);
  const std::string before = FileBytes();
  const pid_t other = HoldLockInChild(FilePath(), std::chrono::milliseconds(2500));
  ASSERT_GT(other, 0);
  EXPECT_FALSE(SaveStartNumber(6));
  EXPECT_EQ(SaveFailureReason(), NotSaved(FilePath(), "ほかの drilva が使用中です"));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(Reap(other), 0);
}

// The system's calls, stopping once for a while between the lookup's read and
// its first write (at the next open, or at the first write, whichever comes
// first): the moment at which another copy could come between them.
class PausingIo : public drilva::ProgressIo {
 public:
  explicit PausingIo(int readyFd) : ready_(readyFd) {}
  int Open(const char* path, int flags, mode_t mode) override {
    if (read_) Pause();
    return ProgressIo::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    read_ = true;
    return ProgressIo::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    Pause();
    return ProgressIo::Write(fd, buffer, size);
  }

 private:
  void Pause() {
    if (paused_) return;
    paused_ = true;
    if (write(ready_, "x", 1) != 1) _exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  int ready_;
  bool read_ = false;
  bool paused_ = false;
};

// Two copies start together on two new tables: neither entry is lost.
TEST_F(ProgressTest, TwoCopiesAddingTablesTogetherKeepBothEntries) {
  ASSERT_EQ(Run("/t/first.txt"), 1);
  for (bool firstSaves : {false, true}) {
    SCOPED_TRACE(firstSaves ? "the paused copy saves" : "the paused copy only looks up");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string mine = firstSaves ? "n3.txt" : "n1.txt";
    const std::string theirs = firstSaves ? "n4.txt" : "n2.txt";
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      PausingIo io(ready[1]);
      drilva::SetProgressIoForTesting(&io);
      drilva::ResetProgressState();
      const int start = LookUpStartNumber(("/t/" + theirs).c_str());
      const bool saved = !firstSaves || SaveStartNumber(3);
      _exit(start == 1 && saved ? 0 : 1);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);  // the child has read the file, not written it
    close(ready[0]);
    EXPECT_EQ(Run(("/t/" + mine).c_str()), 1);
    EXPECT_TRUE(SaveStartNumber(2)) << SaveFailureReason();
    EXPECT_EQ(Reap(child), 0);
    std::string names;
    for (const std::string& name : EntryNames(FileBytes())) names += name + " ";
    EXPECT_NE(names.find(mine), std::string::npos) << names;
    EXPECT_NE(names.find(theirs), std::string::npos) << names;
  }
  EXPECT_EQ(EntryNames(FileBytes()),
            (std::vector<std::string>{"first.txt", "n2.txt", "n1.txt", "n4.txt", "n3.txt"}));
}

// A start that ended between the count and the entry left a counted entry
// without a name: the next new table takes it instead of a further slot.
TEST_F(ProgressTest, ACountedEntryWithoutANameIsReused) {
  struct Case {
    const char* what;
    int unnamed;  // which of three counted entries has no name
  } cases[] = {{"the last", 2}, {"in the middle", 1}, {"the first", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = ThreeEntryFile();
    Put(file, 256 + 64 * c.unnamed, std::string(64, '\0'));
    PlaceFile(file);
    EXPECT_EQ(Run("/t/new.txt"), 1);
    const std::string after = FileBytes();
    EXPECT_EQ(after.substr(192, 2), B({0, 3})) << "the count stays";
    EXPECT_EQ(EntryNames(after)[static_cast<std::size_t>(c.unnamed)], "new.txt");
    EXPECT_EQ(drilva::g_entryOffset, 256 + 64 * c.unnamed);
  }
}

TEST_F(ProgressTest, ASaveOnAReadOnlyFileSystemFailsWithItsReason) {
  testsupport::SmallTmpfs disk(temp().File("data"), 64);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
  ASSERT_EQ(Run("/t/fkatuyou.txt"), 1);
  ASSERT_TRUE(disk.RemountReadOnly());
  EXPECT_FALSE(SaveStartNumber(6));
  EXPECT_EQ(SaveFailureReason(), NotSaved(FilePath(), "書き込みが許可されていません"));
  // A later start reads the file and finds the table; it still cannot save.
  EXPECT_EQ(Run("/t/fkatuyou.txt"), 1);
  EXPECT_FALSE(SaveStartNumber(11));
}

TEST_F(ProgressTest, AFullDiskIsNamedWhenTheFileCannotBeMadeAndSpareWhenItExists) {
  {
    testsupport::SmallTmpfs disk(temp().File("data"), 16);
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    ASSERT_TRUE(disk.Fill());
    EXPECT_EQ(Run("/t/fkatuyou.txt"), drilva::kProgressLookupFailed);
    EXPECT_EQ(drilva::ProgressFailureReason(),
              "進捗ファイル [ " + FilePath() + " ] を作成できません (ディスクがいっぱいです)。");
  }
  // A file made before the disk filled up is written in place: nothing is lost.
  testsupport::SmallTmpfs disk(temp().File("data2"), 16);
  UseDirectory(disk.path());
  ASSERT_EQ(Run("/t/fkatuyou.txt"), 1);
  ASSERT_TRUE(disk.Fill());
  EXPECT_EQ(Run("/t/ikatuyou.txt"), 1);
  EXPECT_TRUE(SaveStartNumber(6)) << SaveFailureReason();
  EXPECT_EQ(Run("/t/ikatuyou.txt"), 6);
}

}  // namespace
}  // namespace progresstest
