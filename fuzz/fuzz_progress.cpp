// The progress store over any file content: one start-up lookup, the write-back
// of a start number, and a second start that must find it again, in a private
// directory with the login name, the clock and the time zone taken from the
// input. Checked: nothing outside the bytes the rules write changes, the file
// never shrinks and never grows past the image, no entry is placed outside the
// 32 slots, stored entries survive (but for the version rule and the one entry
// in use), and the write-back touches only its two bytes.
//
// Input: flags, clock (4 bytes), start number (2), table name, a 0 byte, the file.
//   flags bit 0: no file yet; bits 1-2: time zone; bit 3: a clock far from now;
//   bits 4-6: the login name.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "progress/progress_file.h"

namespace {

constexpr int kImage = drilva::kProgressFileSize;

std::string g_directory;  // the progress directory of the run
std::time_t g_clock = 0;  // what the clock seam reads
std::string g_login;      // what the login seam reads

// The file as the lookup reads it: its first bytes over an image of 2304 and zeros.
std::array<std::uint8_t, kImage> ImageOf(std::string_view file) {
  std::array<std::uint8_t, kImage> image{};
  image[0] = 0x09;
  const std::size_t n = std::min<std::size_t>(file.size(), kImage);
  std::copy(file.begin(), file.begin() + static_cast<long>(n), image.begin());
  return image;
}

int S16(const std::array<std::uint8_t, kImage>& image, int offset) {
  return static_cast<std::int16_t>(image[static_cast<std::size_t>(offset)] << 8 |
                                   image[static_cast<std::size_t>(offset) + 1]);
}

bool InRange(int at, int begin, int length) { return at >= begin && at < begin + length; }

bool ValidEntryOffset(int offset) {
  return offset >= drilva::kEntriesOffset && offset < kImage &&
         (offset - drilva::kEntriesOffset) % drilva::kProgressEntrySize == 0;
}

// Login names: plain, empty, too long, with a separator, a 0 byte, or bytes that are not UTF-8.
void UseLogin(int choice) {
  static const std::string kLogins[] = {"learner", "", "averyverylongname", "a/b",
                                        std::string("nul\0x", 5), "\xFF\xFE", "../up", "quimbo"};
  g_login = kLogins[choice & 7];
}

void UseTimeZone(int choice) {
  static const char* const kZones[] = {"UTC0", "JST-9", "NST3:30NDT,M3.2.0,M11.1.0",
                                       "<+1345>-13:45"};
  setenv("TZ", kZones[choice & 3], 1);
  tzset();
}

// What a start may change in a file of a current format: the start record, the
// count, and the entry in use; everything else stays byte for byte.
void CheckOnlyRuleBytesChanged(std::string_view before, std::string_view after, int entry) {
  const std::size_t common = std::min(before.size(), after.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int at = static_cast<int>(i);
    if (InRange(at, drilva::kStartVersionOffset, 6) || InRange(at, drilva::kEntryCountOffset, 2) ||
        InRange(at, entry, drilva::kProgressEntrySize))
      continue;
    FUZZ_CHECK(before[i] == after[i]);
  }
}

// After an older format: the header's size and version, the reserved bytes as
// found, and from the count on nothing but one entry in slot 0.
void CheckReinitialised(std::string_view before, std::string_view after, int entry) {
  const auto was = ImageOf(before);
  const auto now = ImageOf(after);
  FUZZ_CHECK(after.size() >= static_cast<std::size_t>(kImage));
  FUZZ_CHECK(S16(now, 0) == kImage && S16(now, 2) == drilva::kProgressFormatVersion);
  FUZZ_CHECK(std::equal(was.begin() + 4, was.begin() + 14, now.begin() + 4));
  FUZZ_CHECK(std::equal(was.begin() + 20, was.begin() + 192, now.begin() + 20));
  FUZZ_CHECK(entry == drilva::kEntriesOffset && S16(now, drilva::kEntryCountOffset) == 1);
  for (int i = drilva::kEntryCountOffset + 2; i < kImage; ++i)
    if (!InRange(i, entry, drilva::kProgressEntrySize))
      FUZZ_CHECK(now[static_cast<std::size_t>(i)] == 0);
}

// One start of the program: the state as at start-up, then the lookup.
int Start(const std::string& tablePath) {
  drilva::ResetProgressState();
  return drilva::LookUpStartNumber(tablePath.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_directory = drilvafuzz::ScratchFile("data/drilva");
  platform::Seams seams;
  seams.loginName = [] { return g_login; };
  seams.progressDirectory = [] { return g_directory; };
  seams.currentTime = [] { return g_clock; };
  platform::SetSeams(seams);
  platform::SetApplicationName("drilva");
  static platform::headless::HeadlessBackend backend;  // records the "not saved" box
  platform::InstallBackend(&backend);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drilvafuzz::InputReader input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::uint32_t clock = input.U32();
  const auto saved = static_cast<std::int16_t>(input.Byte() << 8 | input.Byte());
  std::string name(input.UntilZero().substr(0, 40));
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string_view content = input.Rest();

  UseTimeZone(flags >> 1 & 3);
  UseLogin(flags >> 4 & 7);
  g_clock = (flags & 8) ? static_cast<std::time_t>(static_cast<std::int32_t>(clock)) << 24
                        : static_cast<std::time_t>(clock);
  // The file is named after the login's first 8 bytes, never leaving the directory.
  const std::string fileName = drilva::ProgressFileName();
  FUZZ_CHECK(fileName.size() > 4 && fileName.size() <= 12);
  FUZZ_CHECK(fileName.compare(fileName.size() - 4, 4, ".qri") == 0);
  FUZZ_CHECK(fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos);
  const std::string path = g_directory + "/" + fileName;
  const std::string tablePath = "/some/dir/" + name;
  mkdir(drilvafuzz::ScratchFile("data").c_str(), 0700);
  mkdir(g_directory.c_str(), 0700);
  const bool hadFile = !(flags & 1);
  if (hadFile) drilvafuzz::WriteWholeFile(path, content);
  else drilvafuzz::RemoveFile(path);
  const std::string before = hadFile ? std::string(content) : std::string();

  // The first start.
  const int start = Start(tablePath);
  FUZZ_CHECK(start != drilva::kProgressLookupFailed);
  const int entry = drilva::g_entryOffset;
  FUZZ_CHECK(ValidEntryOffset(entry));
  FUZZ_CHECK(drilva::g_startFieldOffset == entry + drilva::kEntryStartNumber);
  FUZZ_CHECK(start == static_cast<std::int16_t>(drilva::ReadU16BE(drilva::g_startFieldOffset)));
  bool exists = false;
  const std::string after = drilvafuzz::ReadWholeFile(path, &exists);
  FUZZ_CHECK(exists);
  FUZZ_CHECK(after.size() >= before.size());
  FUZZ_CHECK(after.size() <= std::max<std::size_t>(before.size(), kImage));
  if (before.size() > static_cast<std::size_t>(kImage))
    FUZZ_CHECK(after.compare(kImage, std::string::npos, before, kImage) == 0);
  const auto image = ImageOf(after);
  FUZZ_CHECK(S16(image, drilva::kStartVersionOffset) == drilva::kProgressFormatVersion);
  FUZZ_CHECK(std::equal(drilva::g_progressImage.begin() + entry,
                        drilva::g_progressImage.begin() + entry + drilva::kProgressEntrySize,
                        image.begin() + entry));
  const bool current =
      hadFile && S16(ImageOf(before), drilva::kFormatVersionOffset) >= drilva::kProgressFormatVersion;
  if (current)
    CheckOnlyRuleBytesChanged(before, after, entry);
  else
    CheckReinitialised(before, after, entry);
  // A number is only ever taken from an entry that the file held up to its start
  // number; anything else is a new entry, which starts at 1.
  if (!current || before.size() < static_cast<std::size_t>(entry + drilva::kEntryTimeStamp))
    FUZZ_CHECK(start == 1);

  // The write-back changes exactly the two bytes of the entry's start number.
  drilva::SaveStartNumber(saved);
  const std::string written = drilvafuzz::ReadWholeFile(path);
  FUZZ_CHECK(written.size() == after.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (InRange(static_cast<int>(i), drilva::g_startFieldOffset, 2)) continue;
    FUZZ_CHECK(written[i] == after[i]);
  }
  const auto savedImage = ImageOf(written);
  FUZZ_CHECK(S16(savedImage, drilva::g_startFieldOffset) == saved);

  // The next start finds the same entry with the number saved.
  FUZZ_CHECK(Start(tablePath) == saved);
  FUZZ_CHECK(drilva::g_entryOffset == entry);
  drilva::ResetProgressState();
  return 0;
}
