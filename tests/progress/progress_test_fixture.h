// The progress tests' fixture: a private progress directory two levels below a
// temporary directory, the login name "learner", a settable clock, TZ=UTC0, and
// a fresh progress state per run; plus helpers that lay out file bytes by hand.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "progress/progress_file.h"
#include "tests/support/test_support.h"

namespace progresstest {

// 1700000000 = 2023-11-14 22:13:20 UTC; with TZ=UTC0 its stamp is
// 1700000000 + 2082844800 = 3782844800 = 0xE179A180.
constexpr std::time_t kClock = 1'700'000'000;
inline std::string StampAtClock() { return testsupport::Bytes({0xE1, 0x79, 0xA1, 0x80}); }

inline std::string B(std::initializer_list<int> values) { return testsupport::Bytes(values); }

// Overwrites bytes of a file image at an offset.
inline void Put(std::string& file, int offset, std::string_view bytes) {
  file.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

// A name field: the name's bytes, then zeros up to 32 bytes.
inline void PutName(std::string& file, int offset, std::string_view name) {
  std::string field(name);
  field.resize(32, '\0');
  Put(file, offset, field);
}

// Entry i as another run left it; its 26 unused bytes hold 0x77 so that a write
// into them shows.
inline void PutEntry(std::string& file, int i, std::string_view name, std::string_view start,
                     std::string_view stamp) {
  const int at = 256 + 64 * i;
  PutName(file, at, name);
  Put(file, at + 32, start);
  Put(file, at + 34, stamp);
  Put(file, at + 38, std::string(26, '\x77'));
}

// A header of format 384 whose reserved bytes hold marks (0xAA, 0x55, 0x66), an
// old start record 11 22 33 44, and the given count.
inline std::string MarkedHeader(std::string_view count) {
  std::string file(2304, '\0');
  Put(file, 0, B({0x09, 0x00, 0x01, 0x80}));
  Put(file, 4, std::string(10, '\xAA'));
  Put(file, 14, B({0x01, 0x80, 0x11, 0x22, 0x33, 0x44}));
  Put(file, 20, std::string(172, '\x55'));
  Put(file, 192, count);
  Put(file, 194, std::string(62, '\x66'));
  return file;
}

// Three entries in use; entry 3 lies beyond the count and must never be found.
inline std::string ThreeEntryFile() {
  std::string file = MarkedHeader(B({0x00, 0x03}));
  PutEntry(file, 0, "fkatuyou.txt", B({0x00, 0x05}), B({0x10, 0x00, 0x00, 0x00}));
  PutEntry(file, 1, "ikatuyou.txt", B({0x00, 0x11}), B({0x20, 0x00, 0x00, 0x00}));
  PutEntry(file, 2, "skatuyou.txt", B({0x01, 0x2C}), B({0x30, 0x00, 0x00, 0x00}));
  PutEntry(file, 3, "dkatuyou.txt", B({0x00, 0x63}), B({0x40, 0x00, 0x00, 0x00}));
  return file;
}

// 32 entries in use, t00.txt to t31.txt, start number i + 2, the given stamps.
inline std::string FullFile(std::string_view count, const std::uint32_t (&stamps)[32]) {
  std::string file = MarkedHeader(count);
  for (int i = 0; i < 32; ++i) {
    const std::string name = "t" + std::to_string(i / 10) + std::to_string(i % 10) + ".txt";
    const std::uint32_t s = stamps[i];
    PutEntry(file, i, name, B({0x00, i + 2}),
             B({static_cast<int>(s >> 24), static_cast<int>(s >> 16 & 0xFF),
                static_cast<int>(s >> 8 & 0xFF), static_cast<int>(s & 0xFF)}));
  }
  return file;
}

// Equal byte strings; otherwise the size and the first differing offsets.
inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (actual.size() != expected.size())
    failure << "size " << actual.size() << ", expected " << expected.size() << "; ";
  int shown = 0;
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()) && shown < 12; ++i) {
    if (actual[i] == expected[i]) continue;
    failure << "[" << i << "] " << (static_cast<unsigned>(actual[i]) & 0xFF) << " != "
            << (static_cast<unsigned>(expected[i]) & 0xFF) << "; ";
    ++shown;
  }
  return failure;
}

// The file after a start at kClock: offsets 14 to 19 rewritten.
inline std::string WithStartRecord(std::string file) {
  Put(file, 14, B({0x01, 0x80}) + StampAtClock());
  return file;
}

class ProgressTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) savedTz_ = tz;
    UseTimeZone("UTC0");
    SetClock(kClock);
    UseDirectory(temp().File("data/drilva"));
    drilva::ResetProgressState();
  }

  void TearDown() override {
    drilva::SetProgressIoForTesting(nullptr);
    drilva::ResetProgressState();
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    HeadlessTest::TearDown();
  }

  // The progress directory the program sees from now on.
  void UseDirectory(std::string path) {
    directory_ = path;
    SetProgressDirectory(std::move(path));
  }

  static void UseTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

  // One start of the program: the state as at start-up, then the lookup.
  int Run(const char* tablePath) {
    drilva::ResetProgressState();
    return drilva::LookUpStartNumber(tablePath);
  }

  std::string FilePath(std::string_view name = "learner.qri") const {
    return directory_ + "/" + std::string(name);
  }
  std::string FileBytes() const { return testsupport::ReadFileBytes(FilePath()); }
  // Places a file as an earlier run would have left it.
  void PlaceFile(std::string_view bytes) const {
    mkdir(temp().File("data").c_str(), 0700);
    mkdir(directory_.c_str(), 0700);
    testsupport::WriteFileBytes(FilePath(), bytes);
  }

  std::string directory_;

 private:
  bool hadTz_ = false;
  std::string savedTz_;
};

}  // namespace progresstest
