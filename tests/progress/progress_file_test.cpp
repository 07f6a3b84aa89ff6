// The progress file's normal life: creation, lookups of known and new tables,
// eviction of the least recently used entry, the older-format rule, the
// write-back of the start number and the file's name.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>

#include "progress/progress_file.h"
#include "tests/progress/progress_test_fixture.h"

namespace progresstest {
namespace {

using drilva::g_entryOffset;
using drilva::g_startFieldOffset;
using drilva::LookUpStartNumber;
using drilva::SaveStartNumber;

// The whole 2304-byte image is compared, not just the fields, so a stray byte anywhere fails the
// test. The lookup returns 1 because a table that was not in the file starts at its first number.
TEST_F(ProgressTest, FirstLookupCreatesTheFileWithEntryZero) {
  EXPECT_EQ(Run("/home/learner/verbs/fkatuyou.txt"), 1);

  // 2304 is the 256-byte header plus 32 entries of 64 bytes. What is not put in below must be
  // zero, the 31 unused entries included.
  std::string expected(2304, '\0');
  Put(expected, 0, B({0x09, 0x00}));        // file size 2304
  Put(expected, 2, B({0x01, 0x80}));        // format version 384
  Put(expected, 14, B({0x01, 0x80}));       // the version again
  Put(expected, 16, StampAtClock());        // latest start
  Put(expected, 192, B({0x00, 0x01}));      // one entry
  PutName(expected, 256, "fkatuyou.txt");   // entry 0
  Put(expected, 288, B({0x00, 0x01}));      // start number 1
  Put(expected, 290, StampAtClock());       // latest use
  EXPECT_TRUE(SameBytes(FileBytes(), expected));
  // Entry i lies at 256 + 64 * i and its start number 32 bytes further on, after the name: 256 and
  // 288 for entry 0.
  EXPECT_EQ(g_entryOffset, 256);
  EXPECT_EQ(g_startFieldOffset, 288);

  // A private file in private directories, the missing parent included.
  struct stat status {};
  ASSERT_EQ(stat(FilePath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(directory_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(temp().File("data").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// The table is matched by the last part of the path with ASCII case ignored, so the first three
// cases all reach entry 1. A hit must leave the count, the names and the start numbers as they
// were.
TEST_F(ProgressTest, KnownTableChangesOnlyTheStartRecordAndItsStamp) {
  struct Case {
    const char* path;
    int expected;
    int entry;
  };
  const Case cases[] = {
      {"/home/learner/ikatuyou.txt", 17, 1},
      {"ikatuyou.txt", 17, 1},               // no directory at all
      {"other/place/IKATUYOU.TXT", 17, 1},   // another directory, capitals
      {"/x/skatuyou.txt", 300, 2},
      {"/x/fkatuyou.txt", 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Placed afresh for each case, since the lookup before has already stamped its entry and the
    // header.
    PlaceFile(ThreeEntryFile());
    EXPECT_EQ(Run(c.path), c.expected);
    std::string expected = WithStartRecord(ThreeEntryFile());
    // The stamp follows the 32 name bytes and the 2 bytes of the start number; for entry 1 that is
    // 256 + 64 + 34 = 354.
    Put(expected, 256 + 64 * c.entry + 34, StampAtClock());
    EXPECT_TRUE(SameBytes(FileBytes(), expected));
    EXPECT_EQ(g_entryOffset, 256 + 64 * c.entry);
    EXPECT_EQ(g_startFieldOffset, 256 + 64 * c.entry + 32);
  }
}

TEST_F(ProgressTest, NewTableTakesTheFirstFreeEntryWhateverItHeld) {
  // Entry 3 holds the same name but lies beyond the count: it is reused, not found.
  PlaceFile(ThreeEntryFile());
  EXPECT_EQ(Run("/x/dkatuyou.txt"), 1);
  std::string expected = WithStartRecord(ThreeEntryFile());
  // The count goes from 3 to 4, so the new entry is number 3, at 256 + 3 * 64 = 448.
  Put(expected, 192, B({0x00, 0x04}));
  PutName(expected, 448, "dkatuyou.txt");
  Put(expected, 480, B({0x00, 0x01}));
  Put(expected, 482, StampAtClock());  // 448 + 38 onwards stays as found
  EXPECT_TRUE(SameBytes(FileBytes(), expected));
  EXPECT_EQ(g_entryOffset, 448);
}

TEST_F(ProgressTest, BackslashIsPartOfTheName) {
  PlaceFile(ThreeEntryFile());
  EXPECT_EQ(Run("dir\\fkatuyou.txt"), 1);  // not entry 0's "fkatuyou.txt"
  // 16 characters and the terminating zero. The explicit length keeps that zero in the expected
  // string, which a plain literal would drop.
  EXPECT_EQ(FileBytes().substr(448, 17), std::string("dir\\fkatuyou.txt\0", 17));
}

TEST(SameTableName, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The abc/abcd pair stands in both orders because a name that is a prefix of the other must not
  // match from either side. In the last pair the outer bytes are equal and only the t differs in
  // case, so it still matches.
  const Case cases[] = {
      {"fkatuyou.txt", "FKATUYOU.TXT", true},
      {"Verbs-1.txt", "vERBS-1.TXT", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"a[b", "a{b", false},          // 0x5B and 0x7B differ by the case bit but are no letters
      {"a@b", "a`b", false},          // 0x40 and 0x60 likewise
      {"\xE9t\xE9", "\xC9T\xC9", false},  // é and É (Windows-1252): no folding outside a to z
      {"\xE9t\xE9", "\xE9T\xE9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(drilva::SameTableName(c.a, c.b), c.same);
  }
}

TEST_F(ProgressTest, LongNameIsStoredAsItsFirst31BytesAndFoundAgain) {
  const char* name40 = "/t/abcdefghijklmnopqrstuvwxyz0123456789.txt";  // 40 bytes after /t/
  EXPECT_EQ(Run(name40), 1);
  const std::string file = FileBytes();
  // 26 letters and 5 digits make 31 bytes; the 32nd byte of the name field stays zero to end the
  // string.
  EXPECT_EQ(file.substr(256, 32), std::string("abcdefghijklmnopqrstuvwxyz01234\0", 32));
  // A number other than 1 tells a found entry from a newly made one in the lookups below.
  SaveStartNumber(6);

  const char* sameStart[] = {
      name40,
      "abcdefghijklmnopqrstuvwxyz0123456789.txt",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-other-ending",  // only the first 31 bytes count
      "abcdefghijklmnopqrstuvwxyz01234",
  };
  for (const char* path : sameStart) {
    SCOPED_TRACE(path);
    SetClock(Clock() + 60);
    EXPECT_EQ(Run(path), 6);
    EXPECT_EQ(FileBytes().substr(192, 2), B({0x00, 0x01}));  // still one entry
  }
  // Comes last because it adds a second entry, which would upset the count checked in the loop.
  EXPECT_EQ(Run("abcdefghijklmnopqrstuvwxyz0123"), 1);  // 30 bytes: another table
}

// The last-use stamps of a full file by entry index, and the index of the entry that the new table
// must take over.
struct EvictionCase {
  const char* what;
  std::uint32_t stamps[32];
  int evicted;
};

// Gives entry i the stamp base + i, so entry 0 is the oldest unless a special stamp says
// otherwise. With base 0x1000 and {13, 0x0500}, entry 13 falls below entry 0's 0x1000 and is the
// one to go.
EvictionCase MakeEviction(const char* what, std::uint32_t base,
                          std::initializer_list<std::pair<int, std::uint32_t>> special,
                          int evicted) {
  EvictionCase c{what, {}, evicted};
  for (int i = 0; i < 32; ++i) c.stamps[i] = base + static_cast<std::uint32_t>(i);
  for (const auto& [i, stamp] : special) c.stamps[i] = stamp;
  return c;
}

TEST_F(ProgressTest, ThirtyThirdTableReplacesTheLeastRecentlyUsed) {
  // In the third case entry 0's zero is passed over and entry 1 goes, having the smallest stamp of
  // the rest, 0x1001. In the last, a signed comparison would take 0xF0000000 for negative and
  // evict entry 0 instead of entry 9.
  const EvictionCase cases[] = {
      MakeEviction("smallest stamp", 0x1000, {{13, 0x0500}}, 13),
      MakeEviction("equal stamps: the earlier entry", 0x1000, {{7, 0x0500}, {20, 0x0500}}, 7),
      MakeEviction("a zero stamp does not keep the place", 0x1000, {{0, 0}}, 1),
      MakeEviction("unsigned comparison", 0xF0000000, {{9, 0x7FFFFFFF}}, 9),
  };
  for (const EvictionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = FullFile(B({0x00, 0x20}), c.stamps);
    PlaceFile(before);
    EXPECT_EQ(Run("/x/new.txt"), 1);
    std::string expected = WithStartRecord(before);
    // Only the first 38 bytes of this entry are rewritten: name 32, start number 2, stamp 4.
    // Whatever it held after them must still be there, as must the other 31 entries.
    const int at = 256 + 64 * c.evicted;
    PutName(expected, at, "new.txt");
    Put(expected, at + 32, B({0x00, 0x01}));
    Put(expected, at + 34, StampAtClock());
    EXPECT_TRUE(SameBytes(FileBytes(), expected));  // count stays 32 (00 20)
    EXPECT_EQ(g_entryOffset, at);
  }
}

TEST_F(ProgressTest, OlderFormatIsReinitialised) {
  struct Case {
    const char* what;
    std::string version;
    bool reinitialised;
  };
  // The limit is 384 (01 80): anything lower is reinitialised, while 384 itself and the higher 385
  // are kept.
  const Case cases[] = {
      {"383", B({0x01, 0x7F}), true},
      {"0", B({0x00, 0x00}), true},
      {"negative", B({0x80, 0x00}), true},  // read as signed: -32768
      {"384", B({0x01, 0x80}), false},
      {"385", B({0x01, 0x81}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = ThreeEntryFile();
    Put(before, 0, B({0x12, 0x34}));  // a wrong size field
    Put(before, 2, c.version);
    PlaceFile(before);
    const int start = Run("/x/ikatuyou.txt");
    std::string expected;
    if (c.reinitialised) {
      // Built from zeros, so the old count and all three old entries must be gone; ikatuyou.txt,
      // stored with 17 before, starts at 1 again.
      expected = std::string(2304, '\0');
      Put(expected, 0, B({0x09, 0x00, 0x01, 0x80}));
      Put(expected, 4, std::string(10, '\xAA'));     // left as found
      Put(expected, 14, B({0x01, 0x80}) + StampAtClock());
      // 20 + 172 = 192: the kept bytes reach right up to the count.
      Put(expected, 20, std::string(172, '\x55'));   // left as found
      Put(expected, 192, B({0x00, 0x01}));
      PutName(expected, 256, "ikatuyou.txt");
      Put(expected, 288, B({0x00, 0x01}));
      Put(expected, 290, StampAtClock());
      EXPECT_EQ(start, 1);
    } else {
      // Built from the file as placed, so the stored entries must survive and the table is still
      // found with its 17.
      expected = WithStartRecord(before);
      Put(expected, 320 + 34, StampAtClock());
      EXPECT_EQ(start, 17);
    }
    EXPECT_TRUE(SameBytes(FileBytes(), expected));
  }
}

TEST_F(ProgressTest, SaveStartNumberWritesExactlyTheTwoBytesOfTheEntry) {
  struct Case {
    const char* table;
    std::int16_t number;
    int offset;  // 256 + 64 * i + 32
    std::string bytes;
  };
  // 0x1234 shows that the high byte comes first, and -2 that a negative number is stored in two's
  // complement. The offsets follow from the entry: 256 + 2 * 64 + 32 = 416 for entry 2.
  const Case cases[] = {
      {"skatuyou.txt", 0x1234, 416, B({0x12, 0x34})},
      {"skatuyou.txt", -2, 416, B({0xFF, 0xFE})},
      {"fkatuyou.txt", 1, 288, B({0x00, 0x01})},
      {"dkatuyou.txt", 26, 480, B({0x00, 0x1A})},  // a new entry 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.number));
    PlaceFile(ThreeEntryFile());
    Run(c.table);
    // Taken after the lookup, which has set the entry and written its stamps, so the comparison
    // shows the effect of the save alone.
    std::string expected = FileBytes();
    SaveStartNumber(c.number);
    Put(expected, c.offset, c.bytes);
    EXPECT_TRUE(SameBytes(FileBytes(), expected));
  }
}

TEST_F(ProgressTest, SaveStartNumberWithoutAnEntryWritesNothing) {
  SaveStartNumber(7);  // no lookup: no file is made
  struct stat status {};
  EXPECT_NE(stat(FilePath().c_str(), &status), 0);

  // A file lying there is not enough: without a lookup there is no entry to write to, and a write
  // at offset 0 would hit the size field.
  PlaceFile(ThreeEntryFile());
  SaveStartNumber(7);
  EXPECT_TRUE(SameBytes(FileBytes(), ThreeEntryFile()));
}

TEST_F(ProgressTest, StartNumberSurvivesIntoTheNextRun) {
  EXPECT_EQ(Run("/x/fkatuyou.txt"), 1);
  SaveStartNumber(11);
  // The next start comes an hour later, so its new stamp must leave the number beside it alone.
  SetClock(Clock() + 3600);
  EXPECT_EQ(Run("/x/fkatuyou.txt"), 11);
  SaveStartNumber(-1);
  EXPECT_EQ(Run("/x/fkatuyou.txt"), -1);  // 0xFFFF reads back as itself, not as a failure
}

TEST_F(ProgressTest, FileNameFromTheLoginName) {
  struct Case {
    std::string login;
    std::string fileName;
  };
  // An empty name, or one with a slash or a zero byte, gives the fixed stem. The zero-byte case
  // needs its explicit length of 5, or the string would end at "ab". The last name has three
  // characters of 3 bytes each, so cutting at 8 leaves the third incomplete.
  const Case cases[] = {
      {"learner", "learner.qri"},
      {"abcdefghijkl", "abcdefgh.qri"},  // 12 bytes: the first 8
      {"abcdefgh", "abcdefgh.qri"},
      {"", "quimbo.qri"},
      {"a/b", "quimbo.qri"},
      {std::string("ab\0cd", 5), "quimbo.qri"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA.qri"},  // cut as bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    SetLogin(c.login);
    EXPECT_EQ(drilva::ProgressFileName(), c.fileName);
  }
}

TEST_F(ProgressTest, FileLiesUnderTheStemOfTheLoginName) {
  SetLogin("abcdefghijkl");
  EXPECT_EQ(Run("/x/fkatuyou.txt"), 1);
  EXPECT_EQ(testsupport::ReadFileBytes(FilePath("abcdefgh.qri")).size(), 2304u);
  // Another login means another file, so the table stored under the first one is new here and
  // starts at 1 again.
  SetLogin("");
  EXPECT_EQ(Run("/x/fkatuyou.txt"), 1);
  EXPECT_EQ(testsupport::ReadFileBytes(FilePath("quimbo.qri")).size(), 2304u);
}

TEST(ProgressBytes, BigEndianAndBoundedToTheImage) {
  // The image is shared by the whole process, so it is reset before the test and again at its end.
  drilva::ResetProgressState();
  drilva::WriteU32BE(100, 0x01020304);
  drilva::WriteU16BE(104, 0xA0B1);
  EXPECT_EQ(drilva::g_progressImage[100], 0x01);
  EXPECT_EQ(drilva::g_progressImage[103], 0x04);
  EXPECT_EQ(drilva::g_progressImage[104], 0xA0);
  // An unaligned read across both writes: 02 03 04 from the first, A0 from the second.
  EXPECT_EQ(drilva::ReadU32BE(101), 0x020304A0u);
  // A reset image already has its size field filled.
  EXPECT_EQ(drilva::ReadU16BE(0), 2304);
  // Positions that run past the image are neither read nor written.
  const auto before = drilva::g_progressImage;
  // Each of these would end one byte past the image: 2303 + 2 and 2301 + 4 are both 2305. The
  // write is dropped whole, so even the bytes that would fit stay unchanged.
  drilva::WriteU16BE(2303, 0xFFFF);
  drilva::WriteU32BE(2301, 0xFFFFFFFF);
  drilva::WriteU16BE(-1, 0xFFFF);
  EXPECT_EQ(drilva::g_progressImage, before);
  EXPECT_EQ(drilva::ReadU16BE(2303), 0);
  EXPECT_EQ(drilva::ReadU32BE(2301), 0u);
  drilva::ResetProgressState();
}

}  // namespace
}  // namespace progresstest
