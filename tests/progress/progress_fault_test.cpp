// Every file call of the progress store failing in turn: the nth open, lock,
// read, seek, write or close fails once, or from then on, or a write stops
// part-way as on a full disk, in each situation a start can meet. Whatever
// fails, the file ends as it was or as the rules make it, changed only where a
// write was aimed, and every table stored before is still found with its number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "progress/progress_file.h"
#include "tests/progress/fault_injecting_io.h"
#include "tests/progress/progress_test_fixture.h"

namespace progresstest {
namespace {

using drilva::g_entryOffset;
using drilva::g_startFieldOffset;
using drilva::kProgressLookupFailed;

using Op = FaultInjectingIo::Call;
using Mode = FaultInjectingIo::Mode;

struct Scenario {
  const char* what;
  bool fileBefore;           // a file lies there before the start
  std::string before;        // its bytes; with no file, what the creation writes
  std::string expected;      // the file as the rules leave it
  std::string between;       // a state the rules pass through on the way, "" for none
  const char* table;         // the table of this start
  int expectedStart;
  bool save;                 // the faults hit SaveStartNumber(40) after a clean lookup
  std::map<std::string, int> kept;  // tables stored before and their numbers, never lost
};

// An entry filled as the lookup fills a new one: name, start number 1, this start's stamp.
void PutNewEntry(std::string& file, int i, const char* name) {
  const int at = 256 + 64 * i;
  PutName(file, at, name);
  Put(file, at + 32, B({0x00, 0x01}) + StampAtClock());
}

std::string CreatedFile(const char* name) {
  std::string file(2304, '\0');
  Put(file, 0, B({0x09, 0x00, 0x01, 0x80}));
  Put(file, 192, B({0x00, 0x01}));
  PutName(file, 256, name);
  Put(file, 288, B({0x00, 0x01}));
  return file;
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> all;
  const std::string three = ThreeEntryFile();
  const std::map<std::string, int> threeKept = {
      {"fkatuyou.txt", 5}, {"ikatuyou.txt", 17}, {"skatuyou.txt", 300}};

  std::string created = WithStartRecord(CreatedFile("ikatuyou.txt"));
  Put(created, 290, StampAtClock());
  all.push_back({"no file yet", false, CreatedFile("ikatuyou.txt"), created, "", "ikatuyou.txt",
                 1, false, {}});

  std::string known = WithStartRecord(three);
  Put(known, 320 + 34, StampAtClock());
  all.push_back({"a known table", true, three, known, "", "ikatuyou.txt", 17, false, threeKept});

  std::string added = WithStartRecord(three);
  Put(added, 192, B({0x00, 0x04}));
  PutNewEntry(added, 3, "new.txt");
  all.push_back({"a new table", true, three, added, "", "new.txt", 1, false, threeKept});

  std::uint32_t stamps[32];
  for (int i = 0; i < 32; ++i) stamps[i] = i == 17 ? 0x0100 : 0x1000 + static_cast<std::uint32_t>(i);
  const std::string full = FullFile(B({0x00, 0x20}), stamps);
  std::string replaced = WithStartRecord(full);
  PutNewEntry(replaced, 17, "new.txt");
  std::map<std::string, int> fullKept;
  for (int i = 0; i < 32; ++i)
    if (i != 17) fullKept["t" + std::to_string(i / 10) + std::to_string(i % 10) + ".txt"] = i + 2;
  all.push_back({"the 33rd table", true, full, replaced, "", "new.txt", 1, false, fullKept});

  std::string old = three;
  Put(old, 2, B({0x01, 0x7F}));
  // Reinitialised: the header as found but for the version and a cleared start
  // time, nothing from the count on; then the start and the new entry 0.
  std::string cleared(2304, '\0');
  Put(cleared, 0, old.substr(0, 192));
  Put(cleared, 2, B({0x01, 0x80}));
  Put(cleared, 16, B({0x00, 0x00, 0x00, 0x00}));
  std::string renewed = cleared;
  Put(renewed, 14, B({0x01, 0x80}) + StampAtClock());
  Put(renewed, 192, B({0x00, 0x01}));
  PutNewEntry(renewed, 0, "ikatuyou.txt");
  all.push_back({"format 383", true, old, renewed, cleared, "ikatuyou.txt", 1, false, {}});

  std::string saved = known;
  Put(saved, 320 + 32, B({0x00, 0x28}));
  std::map<std::string, int> savedKept = {{"fkatuyou.txt", 5}, {"skatuyou.txt", 300}};
  all.push_back({"SaveStartNumber", true, known, saved, "", "ikatuyou.txt", 17, true, savedKept});
  return all;
}

class ProgressFaultTest : public ProgressTest {
 protected:
  // The file as it is now; fileExists tells an empty file from none.
  std::string Current(bool& fileExists) const {
    struct stat status {};
    fileExists = stat(FilePath().c_str(), &status) == 0;
    return fileExists ? FileBytes() : std::string();
  }

  void Arrange(const Scenario& s) {
    unlink(FilePath().c_str());
    if (s.fileBefore) PlaceFile(s.before);
    if (s.save) {
      ASSERT_EQ(Run(s.table), s.expectedStart);
    }
  }

  // One start (or write-back) with the given fault; returns the start's result.
  int Act(const Scenario& s, drilva::ProgressIo& io) {
    drilva::SetProgressIoForTesting(&io);
    int start = s.expectedStart;
    if (s.save) drilva::SaveStartNumber(40);
    else start = Run(s.table);
    drilva::SetProgressIoForTesting(nullptr);
    return start;
  }
};

// Every byte is as before or as the rules make it (or make it on the way), and
// changed only where a write was aimed.
void ExpectSoundBytes(const Scenario& s, const std::string& after, bool exists,
                      const FaultInjectingIo& io) {
  if (!s.fileBefore) {
    // A failed creation leaves no file, or the part of it written before the failure.
    if (!exists) return;
    if (after.size() < s.before.size()) {
      EXPECT_TRUE(SameBytes(after, s.before.substr(0, after.size())));
      return;
    }
  }
  ASSERT_EQ(after.size(), s.expected.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == s.before[i]) continue;
    if (s.between.empty() || after[i] != s.between[i]) {
      EXPECT_EQ(after[i], s.expected[i]) << "offset " << i;
    }
    const bool aimed = std::any_of(io.Aimed().begin(), io.Aimed().end(), [&](const auto& w) {
      return static_cast<off_t>(i) >= w.first && i < w.first + w.second;
    });
    EXPECT_TRUE(aimed) << "offset " << i << " changed without a write aimed at it";
  }
}

TEST_F(ProgressFaultTest, EveryFailedCallLeavesASoundFile) {
  for (const Scenario& s : Scenarios()) {
    // How often a start calls each kind when nothing fails bounds the sweep.
    Arrange(s);
    FaultInjectingIo counter(Op::Open, 0, Mode::Once);
    ASSERT_EQ(Act(s, counter), s.expectedStart) << s.what;
    ASSERT_TRUE(SameBytes(FileBytes(), s.expected)) << s.what;

    for (Op op : {Op::Open, Op::Lock, Op::Read, Op::Seek, Op::Write, Op::Close}) {
      for (Mode mode : {Mode::Once, Mode::FromThenOn, Mode::Torn}) {
        if (mode == Mode::Torn && op != Op::Write) continue;
        for (int nth = 1; nth <= counter.Calls(op) + 1; ++nth) {
          SCOPED_TRACE(std::string(s.what) + ": " + FaultInjectingIo::CallName(op) + " " + std::to_string(nth) +
                       " fails " + FaultInjectingIo::ModeName(mode));
          Arrange(s);
          FaultInjectingIo io(op, nth, mode);
          const int start = Act(s, io);

          // The lookup fails only when no file could be made; otherwise it gives the
          // stored number, or 1 with no entry when the file could not be read.
          if (start == kProgressLookupFailed) {
            EXPECT_FALSE(s.fileBefore);
          } else if (g_entryOffset == 0) {
            EXPECT_EQ(start, 1);
            EXPECT_EQ(g_startFieldOffset, 0);
          } else {
            EXPECT_EQ(start, s.expectedStart);
            EXPECT_GE(g_entryOffset, 256);
            EXPECT_LT(g_entryOffset, 2304);
            EXPECT_EQ((g_entryOffset - 256) % 64, 0);
            EXPECT_EQ(g_startFieldOffset, g_entryOffset + 32);
          }
          bool exists = false;
          const std::string after = Current(exists);
          ExpectSoundBytes(s, after, exists, io);

          // Later starts with nothing failing find every table stored before.
          for (const auto& [table, number] : s.kept) {
            SCOPED_TRACE(table);
            EXPECT_EQ(Run(table.c_str()), number);
          }
          if (s.save) {
            const int saved = Run(s.table);
            EXPECT_TRUE(saved == 17 || saved == 40) << saved;
          }
          if (!s.fileBefore) {
            // A creation that failed part-way leaves a file the next start can use.
            EXPECT_EQ(Run(s.table), 1);
            drilva::SaveStartNumber(9);
            EXPECT_EQ(Run(s.table), 9);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace progresstest
