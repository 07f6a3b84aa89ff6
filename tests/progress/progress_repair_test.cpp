// Bad files and failed accesses: a file that cannot be read is never written
// over, odd counts keep entries inside the 32 slots, short and long files, stored
// numbers that look like the failure value, and failures injected into each
// file call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "progress/progress_file.h"
#include "tests/progress/fault_injecting_io.h"
#include "tests/progress/progress_test_fixture.h"

namespace progresstest {
namespace {

using drilva::g_entryOffset;
using drilva::g_startFieldOffset;
using drilva::kProgressLookupFailed;
using drilva::SaveStartNumber;
using drilva::WriteProgressBytes;

// The wording must match the program's text byte for byte. With `busy` set it names another
// running drilva as the reason, otherwise an unreadable file.
std::string NotSavedText(const std::string& path, bool busy = false) {
  return "進捗ファイル [ " + path +
         (busy ? " ] はほかの drilva が使用中のため、今回の進捗は保存されません。"
               : " ] を読めないため、今回の進捗は保存されません。");
}

// Another copy of the program holding the file: a lock on its own open file description.
class ForeignLock {
 public:
  // There is no O_CREAT, so the file must be placed first. An flock belongs to the open file
  // description, so it also conflicts with a descriptor the tested code opens in this same
  // process.
  explicit ForeignLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~ForeignLock() { Release(); }
  void Release() {
    // Closing the only descriptor drops the lock. Setting -1 afterwards makes a second call
    // harmless, so the destructor cannot close a number that has been reused since an explicit
    // Release.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// In each case the lookup falls back to start number 1, shows one warning box and leaves the
// watched bytes alone, and later writes neither reach the file nor warn again.
TEST_F(ProgressTest, UnreadableFileIsNeverWrittenAndTheLearnerIsToldOnce) {
  struct Case {
    const char* what;
    std::function<std::string()> arrange;  // returns the file to watch
    bool needsNonRoot;
  };
  // Declared outside the cases because the lock must outlive the lambda that takes it. Whether it
  // is set also selects the expected wording further down.
  std::unique_ptr<ForeignLock> lock;
  const Case cases[] = {
      {"locked by another copy",
       [&, this] {
         PlaceFile(ThreeEntryFile());
         lock = std::make_unique<ForeignLock>(FilePath());
         return FilePath();
       },
       false},
      {"mode 000",
       [this] {
         PlaceFile(ThreeEntryFile());
         chmod(FilePath().c_str(), 0);
         return FilePath();
       },
       true},
      {"a symbolic link",
       [this] {
         // Placing an empty file creates the directories above it; removing it again frees the
         // name for the link.
         PlaceFile("");
         unlink(FilePath().c_str());
         // The link's target is watched, since a write that followed the link would land there.
         const std::string target = temp().Write("elsewhere", ThreeEntryFile());
         EXPECT_EQ(symlink(target.c_str(), FilePath().c_str()), 0);
         return target;
       },
       false},
      {"a directory",
       [this] {
         PlaceFile("");
         unlink(FilePath().c_str());
         mkdir(FilePath().c_str(), 0700);
         // A directory has no bytes of its own to compare, so a separate file is returned for the
         // comparison shared by all cases.
         return temp().Write("untouched", ThreeEntryFile());
       },
       false},
  };
  int boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skipped before `arrange` and before `boxes` is raised, so the box count still fits the cases
    // that follow.
    if (c.needsNonRoot && geteuid() == 0) continue;  // root reads a mode-000 file anyway
    const std::string watched = c.arrange();
    // The file holds 17 for this table, so 1 shows that nothing was taken from it. It is the
    // ordinary first number, not the failure value.
    EXPECT_EQ(Run("/x/ikatuyou.txt"), 1);
    EXPECT_EQ(g_entryOffset, 0);
    EXPECT_EQ(g_startFieldOffset, 0);
    // The boxes pile up over the cases, hence the running count. This is an ASSERT because back()
    // on an empty list would be undefined.
    ASSERT_EQ(backend().MessageBoxes().size(), static_cast<std::size_t>(++boxes));
    const auto& box = backend().MessageBoxes().back();
    EXPECT_EQ(box.owner, platform::kNoWindow);
    EXPECT_EQ(box.caption, "drilva");
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Warning);
    // Another copy's lock is waited for a while, then named as the reason.
    const std::string told = NotSavedText(FilePath(), lock != nullptr);
    EXPECT_EQ(box.text, told);
    EXPECT_EQ(backend().StderrLines().back(), "drilva: " + told);

    EXPECT_TRUE(SaveStartNumber(40)) << "no entry: nothing more to tell";
    // 2304 bytes is the whole image: 256 of header plus 32 entries of 64. Even a direct write of
    // all of it is refused.
    EXPECT_EQ(WriteProgressBytes(0, 2304), -1);
    EXPECT_EQ(backend().MessageBoxes().size(), static_cast<std::size_t>(boxes));
    // Gives the mode-000 file its read permission back, without which the comparison below could
    // not read it.
    chmod(FilePath().c_str(), 0600);
    EXPECT_TRUE(SameBytes(testsupport::ReadFileBytes(watched), ThreeEntryFile()));
    if (lock) {
      // Once the other copy has gone, the file is used as usual.
      lock->Release();
      // 17 is the 0x0011 stored in entry 1.
      EXPECT_EQ(Run("/x/ikatuyou.txt"), 17);
      // Must be null again before the next case, or that case would expect the "in use" wording.
      lock.reset();
    }
    // One of the two calls fits whatever the case left: unlink removes a file or the link itself,
    // rmdir the directory. The next case needs the name free.
    unlink(FilePath().c_str());
    rmdir(FilePath().c_str());
  }
}

TEST_F(ProgressTest, WritesWhileAnotherCopyHoldsTheFileAreDroppedSilently) {
  PlaceFile(ThreeEntryFile());
  EXPECT_EQ(Run("/x/skatuyou.txt"), 300);
  // Taken after the lookup, which has already rewritten the start record and the entry's stamp.
  const std::string afterLookup = FileBytes();
  ForeignLock lock(FilePath());
  SaveStartNumber(9);
  // 416 is the start number of entry 2: 256 + 64 * 2 + 32.
  EXPECT_EQ(WriteProgressBytes(416, 2), -1);
  EXPECT_TRUE(SameBytes(FileBytes(), afterLookup));
  EXPECT_TRUE(backend().MessageBoxes().empty());
  lock.Release();
  EXPECT_EQ(WriteProgressBytes(416, 2), 0);  // the image kept the number
  std::string expected = afterLookup;
  Put(expected, 416, B({0x00, 0x09}));
  EXPECT_TRUE(SameBytes(FileBytes(), expected));
}

TEST_F(ProgressTest, LookupFailsWhenTheFileHasNoPlace) {
  UseDirectory("");
  EXPECT_EQ(Run("/x/fkatuyou.txt"), kProgressLookupFailed);
  EXPECT_FALSE(drilva::ProgressFailureReason().empty());

  // A regular file where the directory's parent should be.
  const std::string blocker = temp().Write("data", "not a directory");
  // "data" is a file, so no directory can be created beneath it and the lookup has nowhere to put
  // its file.
  UseDirectory(temp().File("data/drilva"));
  EXPECT_EQ(Run("/x/fkatuyou.txt"), kProgressLookupFailed);
  EXPECT_EQ(testsupport::ReadFileBytes(blocker), "not a directory");
  EXPECT_EQ(g_startFieldOffset, 0);
  EXPECT_TRUE(backend().MessageBoxes().empty());  // start-up reports it
}

TEST_F(ProgressTest, ShortAndLongFiles) {
  struct Case {
    const char* what;
    std::string before;
    std::string expected;
  };
  // 100 bytes of format 384: the image is zero beyond, so the count is 0; the
  // writes extend the file to the end of entry 0.
  std::string short384 = B({0x09, 0x00, 0x01, 0x80}) + std::string(10, '\xAA') +
                         B({0x01, 0x80, 0x11, 0x22, 0x33, 0x44}) + std::string(80, '\x55');
  // 320 is 256 + 64, the end of entry 0. The file grows only that far, not to the full 2304 bytes.
  std::string grown(320, '\0');
  Put(grown, 0, short384);
  Put(grown, 14, B({0x01, 0x80}) + StampAtClock());
  Put(grown, 192, B({0x00, 0x01}));
  PutName(grown, 256, "short.txt");
  Put(grown, 288, B({0x00, 0x01}) + StampAtClock());
  // 10 bytes of format 383, and an empty file: reinitialised to the full size.
  std::string renewed(2304, '\0');
  Put(renewed, 0, B({0x09, 0x00, 0x01, 0x80}));
  Put(renewed, 14, B({0x01, 0x80}) + StampAtClock());
  Put(renewed, 192, B({0x00, 0x01}));
  PutName(renewed, 256, "short.txt");
  Put(renewed, 288, B({0x00, 0x01}) + StampAtClock());
  std::string renewedMarks = renewed;
  // The six bytes after the format field were in the old file and survive the renewal; only bytes
  // it never had become zero.
  Put(renewedMarks, 4, std::string(6, '\xAA'));
  const Case cases[] = {
      {"100 bytes", short384, grown},
      {"10 bytes of 383", B({0x09, 0x00, 0x01, 0x7F}) + std::string(6, '\xAA'), renewedMarks},
      {"empty", "", renewed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceFile(c.before);
    EXPECT_EQ(Run("/x/short.txt"), 1);
    EXPECT_TRUE(SameBytes(FileBytes(), c.expected));
  }
}

TEST_F(ProgressTest, MegabyteFileChangesOnlyTheBytesWritten) {
  std::string before(1 << 20, '\0');
  // Neighbouring bytes differ, so a shifted, zeroed or truncated tail shows up in the comparison.
  for (std::size_t i = 2304; i < before.size(); ++i) before[i] = static_cast<char>(i * 7 + 3);
  Put(before, 0, B({0x09, 0x00, 0x01, 0x80}));
  Put(before, 192, B({0x00, 0x01}));
  PutName(before, 256, "big.txt");
  Put(before, 288, B({0x00, 0x07, 0x01, 0x02, 0x03, 0x04}));
  PlaceFile(before);

  EXPECT_EQ(Run("/x/big.txt"), 7);
  std::string expected = before;
  Put(expected, 14, B({0x01, 0x80}) + StampAtClock());
  Put(expected, 290, StampAtClock());
  EXPECT_TRUE(SameBytes(FileBytes(), expected));

  SaveStartNumber(9);
  // Saving changes just the two bytes of the number; the entry's stamp at 290 stays as the lookup
  // wrote it.
  Put(expected, 288, B({0x00, 0x09}));
  EXPECT_TRUE(SameBytes(FileBytes(), expected));
}

// Stamps 0x1000 + i, except entry 17, the least recently used (0x0100).
std::string ThirtyTwoEntries(std::string_view count) {
  std::uint32_t stamps[32];
  for (int i = 0; i < 32; ++i) stamps[i] = i == 17 ? 0x0100 : 0x1000 + static_cast<std::uint32_t>(i);
  return FullFile(count, stamps);
}

// The count is a signed 16-bit number. Zero or less means no entries, so t00.txt is added anew
// although its bytes are in slot 0. Above 32, only 32 slots are searched, and eviction leaves the
// odd count as it was.
TEST_F(ProgressTest, OddCountsKeepEveryEntryInsideTheThirtyTwoSlots) {
  struct Case {
    const char* what;
    std::string count;
    const char* table;
    int expected;
    int entry;
    std::string countAfter;
  };
  const Case cases[] = {
      {"-1 is no entry", B({0xFF, 0xFF}), "t00.txt", 1, 0, B({0x00, 0x01})},
      {"-32768 is no entry", B({0x80, 0x00}), "t00.txt", 1, 0, B({0x00, 0x01})},
      {"0", B({0x00, 0x00}), "t00.txt", 1, 0, B({0x00, 0x01})},
      {"31: the last slot is free", B({0x00, 0x1F}), "t31.txt", 1, 31, B({0x00, 0x20})},
      {"31: found below it", B({0x00, 0x1F}), "t30.txt", 32, 30, B({0x00, 0x1F})},
      {"100: walked up to 32", B({0x00, 0x64}), "t31.txt", 33, 31, B({0x00, 0x64})},
      {"100: a new table evicts", B({0x00, 0x64}), "new.txt", 1, 17, B({0x00, 0x64})},
      {"32767: a new table evicts", B({0x7F, 0xFF}), "new.txt", 1, 17, B({0x7F, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ThirtyTwoEntries(c.count);
    PlaceFile(before);
    EXPECT_EQ(Run(c.table), c.expected);
    // For the evicted entry 17 this gives 256 + 64 * 17 = 1344.
    const int at = 256 + 64 * c.entry;
    std::string expected = WithStartRecord(before);
    Put(expected, 192, c.countAfter);
    // Stored numbers run from 2 (slot + 2), so a result of 1 can only mean a newly made entry,
    // whose name and number are then written. A found entry gets just a new stamp.
    if (c.expected == 1) {
      PutName(expected, at, c.table);
      Put(expected, at + 32, B({0x00, 0x01}));
    }
    Put(expected, at + 34, StampAtClock());
    EXPECT_TRUE(SameBytes(FileBytes(), expected));
    EXPECT_EQ(g_entryOffset, at);
  }
}

TEST_F(ProgressTest, StoredNumbersAreToldApartFromTheFailure) {
  struct Case {
    std::string stored;
    int expected;
  };
  const Case cases[] = {
      {B({0xFF, 0xFF}), -1},
      {B({0x80, 0x00}), -32768},
      {B({0x7F, 0xFF}), 32767},
      {B({0x00, 0x00}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string file = ThreeEntryFile();
    // Entry 1 starts at 256 + 64 = 320, and its number lies 32 bytes in. The lookup must return
    // both 16-bit extremes unchanged.
    Put(file, 320 + 32, c.stored);
    PlaceFile(file);
    const int start = Run("/x/ikatuyou.txt");
    EXPECT_EQ(start, c.expected);
    EXPECT_NE(start, kProgressLookupFailed);
  }
}

TEST_F(ProgressTest, InjectedFailures) {
  using Call = FaultInjectingIo::Call;
  // Creation writes neither the start record nor a stamp; those come with later writes, so both
  // are still zero here.
  std::string created(2304, '\0');  // the file as the creation writes it
  Put(created, 0, B({0x09, 0x00, 0x01, 0x80}));
  Put(created, 192, B({0x00, 0x01}));
  PutName(created, 256, "ikatuyou.txt");
  Put(created, 288, B({0x00, 0x01}));
  // The failed seek costs only the start record: the entry at 320 still gets its stamp at 354, and
  // the lookup still returns 17.
  std::string noStartRecord = ThreeEntryFile();
  Put(noStartRecord, 354, StampAtClock());
  const std::string noEntryStamp = WithStartRecord(ThreeEntryFile());
  const std::string empty;
  struct Case {
    const char* what;
    bool existing;  // ThreeEntryFile in place before the run
    Call call;
    // Counts calls of the one kind. Open 2 is the reading back after creation's own open; Write 2
    // is the entry stamp, after the start record.
    int nth;
    int expected;
    bool told;                     // the "not saved" box was shown
    const std::string* fileAfter;  // null: untouched when existing, else absent
  };
  const Case cases[] = {
      {"creation: open", false, Call::Open, 1, kProgressLookupFailed, false, nullptr},
      {"creation: lock", false, Call::Lock, 1, kProgressLookupFailed, false, &empty},
      {"creation: write", false, Call::Write, 1, kProgressLookupFailed, false, &empty},
      {"creation: close", false, Call::Close, 1, kProgressLookupFailed, false, &created},
      {"reading back", false, Call::Open, 2, 1, true, &created},
      {"read", true, Call::Read, 1, 1, true, nullptr},
      {"start record: seek", true, Call::Seek, 1, 17, false, &noStartRecord},
      {"entry stamp: write", true, Call::Write, 2, 17, false, &noEntryStamp},
  };
  const std::string untouched = ThreeEntryFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case left, so a creation case really starts without a file.
    unlink(FilePath().c_str());
    if (c.existing) PlaceFile(untouched);
    const std::size_t boxes = backend().MessageBoxes().size();
    // A new object for each case starts its call count afresh.
    FaultInjectingIo io(c.call, c.nth);
    drilva::SetProgressIoForTesting(&io);
    EXPECT_EQ(Run("/x/ikatuyou.txt"), c.expected);
    // Taken out before `io` goes out of scope, as the program would otherwise keep a pointer to a
    // dead object.
    drilva::SetProgressIoForTesting(nullptr);
    EXPECT_EQ(backend().MessageBoxes().size(), boxes + (c.told ? 1 : 0));
    struct stat status {};
    const bool exists = stat(FilePath().c_str(), &status) == 0;
    if (c.fileAfter) {
      EXPECT_TRUE(exists);
      EXPECT_TRUE(SameBytes(FileBytes(), *c.fileAfter));
    } else if (c.existing) {
      EXPECT_TRUE(SameBytes(FileBytes(), untouched));
    } else {
      EXPECT_FALSE(exists);
    }
    if (c.expected == kProgressLookupFailed) {
      EXPECT_FALSE(drilva::ProgressFailureReason().empty());
    }
  }
}

}  // namespace
}  // namespace progresstest
