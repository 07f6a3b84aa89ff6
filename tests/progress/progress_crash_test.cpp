// A start killed while it creates the progress file: a child process dies
// (SIGKILL) after the first bytes of the new file have reached the disk, and the
// next start must still make a sound file of it. A file cut off before its
// header is reinitialised; one with a header keeps working at its length (the
// writes extend it), and an entry cut off before its start number is not taken
// as stored: the table gets a new entry starting at 1.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "progress/progress_file.h"
#include "tests/progress/progress_test_fixture.h"

namespace progresstest {
namespace {

// Writes the first bytes of the file, then dies as a killed or crashed program does.
class KillingIo : public drilva::ProgressIo {
 public:
  explicit KillingIo(std::size_t survivingBytes) : surviving_(survivingBytes) {}
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < std::min(size, surviving_)) {
      const ssize_t n = ::write(fd, bytes + done, std::min(size, surviving_) - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    raise(SIGKILL);
    return -1;
  }

 private:
  std::size_t surviving_;
};

// The file a first start makes for ikatuyou.txt at kClock.
std::string SoundNewFile() {
  std::string file(2304, '\0');
  Put(file, 0, B({0x09, 0x00, 0x01, 0x80}));
  Put(file, 14, B({0x01, 0x80}) + StampAtClock());
  Put(file, 192, B({0x00, 0x01}));
  PutName(file, 256, "ikatuyou.txt");
  Put(file, 288, B({0x00, 0x01}) + StampAtClock());
  return file;
}

TEST_F(ProgressTest, StartKilledWhileCreatingTheFileLeavesAFileTheNextStartRepairs) {
  struct Case {
    std::size_t written;  // bytes of the new file on disk when the child died
    std::size_t sizeAfter;
    const char* what;
  };
  const Case cases[] = {
      {0, 2304, "killed before the first byte: reinitialised"},
      {1, 2304, "half the size field"},
      {3, 2304, "half the version: 256"},
      {4, 320, "the header's first four bytes: entry 0 made anew"},
      {100, 320, "in the reserved bytes"},
      {193, 320, "half the count"},
      {200, 320, "the count, no entry"},
      {262, 320, "half the table name"},
      {280, 320, "the name but no start number"},
      {289, 320, "half the start number"},
      {290, 294, "the start number: entry 0 is found"},
      {292, 294, "half the entry's stamp"},
      {1000, 1000, "past the entry"},
      {2303, 2303, "all but the last byte"},
  };
  const std::string sound = SoundNewFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(FilePath().c_str());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillingIo killer(c.written);
      drilva::SetProgressIoForTesting(&killer);
      drilva::ResetProgressState();
      drilva::LookUpStartNumber("/x/ikatuyou.txt");
      _exit(3);  // not reached: the creation's write kills the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(FileBytes().size(), c.written);

    EXPECT_EQ(Run("/x/ikatuyou.txt"), 1);
    EXPECT_EQ(drilva::g_entryOffset, 256);
    EXPECT_TRUE(SameBytes(FileBytes(), sound.substr(0, c.sizeAfter)));

    // The repaired file works like any other from then on.
    drilva::SaveStartNumber(9);
    EXPECT_EQ(Run("/x/ikatuyou.txt"), 9);
    EXPECT_EQ(Run("/x/fkatuyou.txt"), 1);
    EXPECT_EQ(drilva::g_entryOffset, 256 + 64);
    EXPECT_EQ(Run("/x/ikatuyou.txt"), 9);
    EXPECT_EQ(FileBytes().substr(192, 2), B({0x00, 0x02}));
  }
}

TEST_F(ProgressTest, AnEntryCutOffBeforeItsStartNumberIsNotTakenAsStored) {
  // Three entries in use, the file ending in entry 2's start number (01 2C): its
  // first byte alone would read as 256. Entry 2 is out of use; 0 and 1 stay.
  const std::string whole = ThreeEntryFile();
  const std::string cut = whole.substr(0, 256 + 128 + 33);
  PlaceFile(cut);
  EXPECT_EQ(Run("/x/skatuyou.txt"), 1);
  EXPECT_EQ(drilva::g_entryOffset, 256 + 128);  // the slot it had, made anew

  std::string expected = WithStartRecord(whole).substr(0, 256 + 192);
  Put(expected, 192, B({0x00, 0x03}));
  PutName(expected, 384, "skatuyou.txt");
  Put(expected, 384 + 32, B({0x00, 0x01}) + StampAtClock());
  Put(expected, 384 + 38, std::string(26, '\0'));  // beyond the old file: zero in the image
  EXPECT_TRUE(SameBytes(FileBytes(), expected));
  EXPECT_EQ(Run("/x/fkatuyou.txt"), 5);
  EXPECT_EQ(Run("/x/ikatuyou.txt"), 17);
}

}  // namespace
}  // namespace progresstest
