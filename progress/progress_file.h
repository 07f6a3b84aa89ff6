// The progress store: per user, the start numbers of up to 32 tables in one
// small file of fixed layout. The file is read once at start-up into an image;
// afterwards only the bytes that change are written back, each write opening,
// locking and closing the file.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drilva {

constexpr int kProgressFileSize = 2304;
constexpr std::int16_t kProgressFormatVersion = 384;
constexpr int kMaxProgressEntries = 32;
constexpr int kProgressNameBytes = 31;  // bytes of a table name kept in an entry
// What LookUpStartNumber returns when the file cannot be created: outside the
// 16-bit range, so that every stored start number (0xFFFF too) stays distinct.
constexpr int kProgressLookupFailed = -65536;

// One entry, 64 bytes; every number is big-endian.
struct ProgressEntry {
  std::uint8_t tableName[32];   // at most 31 bytes of the name, zero-padded
  std::uint8_t startNumber[2];  // signed 16-bit
  std::uint8_t timeStamp[4];    // latest use of the table, unsigned 32-bit
  std::uint8_t zero[26];
};

// The file, byte for byte.
struct ProgressFile {
  std::uint8_t fileSize[2];       // kProgressFileSize
  std::uint8_t formatVersion[2];  // kProgressFormatVersion, signed 16-bit
  std::uint8_t reserved1[10];     // zero in a new file, otherwise left as found
  std::uint8_t startVersion[2];   // the format version again, rewritten at every start
  std::uint8_t startTime[4];      // time stamp of the latest start
  std::uint8_t reserved2[172];    // zero in a new file, otherwise left as found
  std::uint8_t entryCount[2];     // entries in use, 0 to 32, signed 16-bit
  std::uint8_t zero[62];
  ProgressEntry entries[kMaxProgressEntries];  // entries 0 to count - 1 are in use
};
static_assert(sizeof(ProgressEntry) == 64);
static_assert(sizeof(ProgressFile) == kProgressFileSize);

constexpr int kProgressEntrySize = sizeof(ProgressEntry);
constexpr int kFileSizeOffset = offsetof(ProgressFile, fileSize);
constexpr int kFormatVersionOffset = offsetof(ProgressFile, formatVersion);
constexpr int kStartVersionOffset = offsetof(ProgressFile, startVersion);
constexpr int kStartTimeOffset = offsetof(ProgressFile, startTime);
constexpr int kEntryCountOffset = offsetof(ProgressFile, entryCount);
constexpr int kEntriesOffset = offsetof(ProgressFile, entries);
constexpr int kEntryStartNumber = offsetof(ProgressEntry, startNumber);  // within an entry
constexpr int kEntryTimeStamp = offsetof(ProgressEntry, timeStamp);      // within an entry

// The state of the run.
extern std::array<std::uint8_t, kProgressFileSize> g_progressImage;  // working copy of the file
extern int g_entryOffset;       // the current table's entry in the file, 0 while there is none
extern int g_startFieldOffset;  // g_entryOffset + 32, its start-number field; 0 while none

// The start number stored for the table (its signed 16-bit value), 1 for a table
// that gets a new entry or when the file exists but cannot be read (nothing is
// then written this run), kProgressLookupFailed when the file cannot be created
// or has no place. Afterwards g_entryOffset and g_startFieldOffset designate the
// table's entry.
int LookUpStartNumber(const char* tablePath);
// Writes the start number into the current table's entry, in the image and the
// file. False when the file cannot be written (SaveFailureReason says why); true
// also when there is no entry, the lookup having told the learner already.
bool SaveStartNumber(std::int16_t startNumber);
// Why the last save failed: a message naming the file and the reason (UTF-8).
const std::string& SaveFailureReason();
// Why the last lookup returned kProgressLookupFailed (UTF-8), for start-up to report.
const std::string& ProgressFailureReason();

// Big-endian numbers at a byte position of the image; a position whose bytes do
// not all lie in the image reads as 0 and is not written.
std::uint16_t ReadU16BE(int offset);
std::uint32_t ReadU32BE(int offset);
void WriteU16BE(int offset, std::uint16_t value);
void WriteU32BE(int offset, std::uint32_t value);

// Writes length bytes of the image at offset into the existing file, at the same
// offset. 0, or -1 when the file cannot be opened, locked, positioned or written.
int WriteProgressBytes(int offset, int length);

// Seconds since 1904-01-01 local time, or plain Unix seconds when the local
// offset fails its self-check; only ever compared with each other.
std::uint32_t ProgressTimeStamp();
int LocalOffsetMinutes();  // local time minus UTC, in whole minutes
bool CheckLocalOffset();   // true when the offset survives the round trip through mktime

// Same length and the same bytes, ASCII a to z taken as their capitals.
bool SameTableName(std::string_view a, std::string_view b);
// The login name's first 8 bytes followed by ".qri" ("quimbo.qri" for a name
// that is empty or would not be a plain file name).
std::string ProgressFileName();

// Puts the image and the offsets back to their state before the first lookup.
void ResetProgressState();

// The file calls the store makes, replaceable so that a test can make any one
// of them fail. The defaults are the POSIX calls; Lock tries an exclusive flock
// without waiting (the store retries it for up to 2 s).
class ProgressIo {
 public:
  virtual ~ProgressIo() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual int Lock(int fd);
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
  virtual off_t Seek(int fd, off_t offset);  // from the start of the file
  virtual ssize_t Write(int fd, const void* buffer, std::size_t size);
  virtual int Close(int fd);
};
// Test hook: routes the store's file calls through io (not owned); null restores POSIX.
void SetProgressIoForTesting(ProgressIo* io);

}  // namespace drilva
