// The progress file: lookup at start-up, write-back at the end, and the byte,
// time and name helpers around them.
#include "progress/progress_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/file_io.h"
#include "platform/platform.h"
#include "res/resources.h"

namespace drilva {

std::array<std::uint8_t, kProgressFileSize> g_progressImage = {0x09, 0x00};  // 2304, then zeros
int g_entryOffset = 0;
int g_startFieldOffset = 0;

namespace {

constexpr std::uint32_t kSeconds1904To1970 = 2082844800;
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kLoginStemBytes = 8;
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

// How long an access waits for another copy of the program to release the file.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockRetry{20};

ProgressIo g_posixIo;
ProgressIo* g_io = &g_posixIo;  // the file calls in use
std::string g_progressPath;     // the file this run may write; "" when it may write nothing
std::string g_failureReason;    // why the last lookup failed
std::string g_saveFailureReason;  // why the last save failed
int g_heldFd = -1;              // the file held open and locked through a lookup, or -1
int g_entriesHeld = kMaxProgressEntries;  // entries the file read holds up to their start number

int EntryOffset(int index) { return kEntriesOffset + kProgressEntrySize * index; }

bool InImage(int offset, int length) {
  return offset >= 0 && length >= 0 && offset <= kProgressFileSize - length;
}

void ResetImage() {
  g_progressImage.fill(0);
  WriteU16BE(kFileSizeOffset, kProgressFileSize);
}

// The store's file calls, as the shared file helpers take them.
int CloseCall(int fd) { return g_io->Close(fd); }
ssize_t ReadCall(int fd, void* buffer, std::size_t size) { return g_io->Read(fd, buffer, size); }
ssize_t WriteCall(int fd, const void* buffer, std::size_t size) {
  return g_io->Write(fd, buffer, size);
}

// A descriptor from the store's file calls, closed on every way out.
platform::UniqueFd ProgressFd(int fd) { return platform::UniqueFd(fd, CloseCall); }

// Takes the exclusive lock, waiting a short while for another copy of the
// program to release it; -1 with EWOULDBLOCK when it does not in time.
int LockWaiting(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (g_io->Lock(fd) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return -1;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

// Every access opens the file and takes the lock; without the lock it is as if
// the file could not be opened (another copy of the program is using it).
platform::UniqueFd OpenLocked(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = g_io->Open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return ProgressFd(-1);
  if (LockWaiting(fd) != 0) {
    const int lockError = errno;
    g_io->Close(fd);
    errno = lockError;
    return ProgressFd(-1);
  }
  return ProgressFd(fd);
}

// The file held open and locked for the whole lookup, so that another copy
// cannot come between reading the entries and writing a new one. A file that
// may not be written is held for reading.
class HeldProgressFile {
 public:
  explicit HeldProgressFile(const std::string& path) : file_(OpenLocked(path, O_RDWR)) {
    if (!file_.Valid() && (errno == EACCES || errno == EROFS || errno == EPERM))
      file_ = OpenLocked(path, O_RDONLY);
    error_ = file_.Valid() ? 0 : errno;
    g_heldFd = file_.Get();
  }
  ~HeldProgressFile() { g_heldFd = -1; }
  HeldProgressFile(const HeldProgressFile&) = delete;
  HeldProgressFile& operator=(const HeldProgressFile&) = delete;
  bool Valid() const { return file_.Valid(); }
  int Get() const { return file_.Get(); }
  int Error() const { return error_; }  // errno of a failed open or lock

 private:
  platform::UniqueFd file_;
  int error_ = 0;
};

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t length) {
  return platform::WriteFully(fd, bytes, length, WriteCall);
}

// The image from the held file's start, up to its size; the rest of the image
// stays. bytesRead gets how much of the image came from the file.
bool ReadProgressFile(int fd, std::size_t& bytesRead) {
  const platform::ReadResult result =
      platform::ReadFully(fd, g_progressImage.data(), g_progressImage.size(), ReadCall);
  bytesRead = result.bytes;
  return !result.failed;
}

// The entries that a file of this many bytes holds up to their start number. An
// entry cut off before that (a creation interrupted part-way) stores no number.
int EntriesHeld(std::size_t fileBytes) {
  constexpr std::size_t kFirstEntryEnd = kEntriesOffset + kEntryTimeStamp;
  if (fileBytes < kFirstEntryEnd) return 0;
  const std::size_t held = (fileBytes - kFirstEntryEnd) / kProgressEntrySize + 1;
  return static_cast<int>(std::min<std::size_t>(held, kMaxProgressEntries));
}

enum class PathState : std::uint8_t { Missing, RegularFile, Unusable };

// Whether something is at the path, without opening it: a file that exists but
// cannot be opened must never be taken for a missing one and created over.
PathState ProbePath(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? PathState::Missing : PathState::Unusable;
  return S_ISREG(status.st_mode) ? PathState::RegularFile : PathState::Unusable;
}

// The name field of the entry at offset: its bytes up to the first zero.
std::string_view EntryName(int entryOffset) {
  const char* name = reinterpret_cast<const char*>(g_progressImage.data() + entryOffset);
  return std::string_view(name, strnlen(name, sizeof(ProgressEntry::tableName)));
}

void PutEntryName(int entryOffset, std::string_view name) {
  std::uint8_t* field = g_progressImage.data() + entryOffset;
  std::memset(field, 0, sizeof(ProgressEntry::tableName));
  std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), kProgressNameBytes));
}

enum class CreateResult : std::uint8_t { Created, AlreadyThere, Failed };

// A new file with the table as entry 0, start number 1.
CreateResult CreateProgressFile(const std::string& path, std::string_view name) {
  ResetImage();
  WriteU16BE(kFormatVersionOffset, kProgressFormatVersion);
  WriteU16BE(kEntryCountOffset, 1);
  PutEntryName(EntryOffset(0), name);
  WriteU16BE(EntryOffset(0) + kEntryStartNumber, 1);
  g_startFieldOffset = EntryOffset(0) + kEntryStartNumber;
  // Exclusive creation: a file that appeared since the probe is read, not replaced.
  platform::UniqueFd file = OpenLocked(path, O_WRONLY | O_CREAT | O_EXCL, kFileMode);
  if (!file.Valid()) return errno == EEXIST ? CreateResult::AlreadyThere : CreateResult::Failed;
  const bool written = WriteAll(file.Get(), g_progressImage.data(), g_progressImage.size());
  return file.Close() && written ? CreateResult::Created : CreateResult::Failed;
}

// An older format: the count and every entry go; the other header bytes stay.
void ReinitialiseProgressFile() {
  WriteU16BE(kFormatVersionOffset, kProgressFormatVersion);
  WriteU32BE(kStartTimeOffset, 0);
  WriteU16BE(kFileSizeOffset, kProgressFileSize);
  std::fill(g_progressImage.begin() + kEntryCountOffset, g_progressImage.end(), 0);
  WriteProgressBytes(0, kProgressFileSize);
}

void TellProgressNotSaved(const std::string& path, int error) {
  const int id = error == EWOULDBLOCK ? res::kIdsProgressBusy : res::kIdsProgressUnreadable;
  platform::ShowMessageBox(platform::kNoWindow, res::FormatString(id, {path}),
                           platform::ApplicationName(), platform::MessageBoxIcon::Warning);
}

// Why a write of the file failed, in the learner's words.
std::string WriteFailureReason(int error) {
  switch (error) {
    case EWOULDBLOCK: return res::LoadString(res::kIdsProgressReasonBusy);
    case EACCES:
    case EPERM:
    case EROFS: return res::LoadString(res::kIdsProgressReasonReadOnly);
    case ENOSPC:
    case EDQUOT: return res::LoadString(res::kIdsProgressReasonFull);
    default: return std::strerror(error != 0 ? error : EIO);
  }
}

void SetCurrentEntry(int entryOffset) {
  g_entryOffset = entryOffset;
  g_startFieldOffset = entryOffset + kEntryStartNumber;
}

// The count, read as signed 16 bits; a negative count holds no entry, and no
// entry lies past the ones the file holds.
int EntriesInUse() {
  const int count = std::max<int>(static_cast<std::int16_t>(ReadU16BE(kEntryCountOffset)), 0);
  return std::min(count, g_entriesHeld);
}

// The entry in use that holds the name, or -1; leastRecent gets the entry with
// the oldest time stamp (a zero stamp never keeps the place), -1 when none was walked.
int FindEntry(std::string_view name, int& leastRecent) {
  const int count = EntriesInUse();
  leastRecent = -1;
  std::uint32_t leastStamp = 0;
  for (int i = 0; i < std::min(count, kMaxProgressEntries); ++i) {
    if (SameTableName(EntryName(EntryOffset(i)), name)) return i;
    const std::uint32_t stamp = ReadU32BE(EntryOffset(i) + kEntryTimeStamp);
    if (leastRecent < 0 || leastStamp == 0 || stamp < leastStamp) {
      leastRecent = i;
      leastStamp = stamp;
    }
  }
  return -1;
}

// An entry in use whose name is empty (a start that ended between writing the
// count and writing the entry) is free: the first of them, or -1.
int FirstUnnamedEntry() {
  const int count = EntriesInUse();
  for (int i = 0; i < count; ++i)
    if (EntryName(EntryOffset(i)).empty()) return i;
  return -1;
}

// A new entry: an unnamed one, else the first free one while there is room,
// else the least recently used.
int ChooseNewEntry(int leastRecent) {
  const int unnamed = FirstUnnamedEntry();
  if (unnamed >= 0) return unnamed;
  const int count = EntriesInUse();
  if (count >= kMaxProgressEntries) return leastRecent;
  WriteU16BE(kEntryCountOffset, static_cast<std::uint16_t>(count + 1));
  WriteProgressBytes(kEntryCountOffset, 2);
  return count;
}

// Steps after a successful read: the format check, the start record, the entry.
int LookUpInImage(std::string_view name, std::size_t bytesRead) {
  g_entriesHeld = EntriesHeld(bytesRead);
  if (static_cast<std::int16_t>(ReadU16BE(kFormatVersionOffset)) < kProgressFormatVersion) {
    ReinitialiseProgressFile();
    g_entriesHeld = kMaxProgressEntries;
  }
  const std::uint32_t now = ProgressTimeStamp();
  WriteU32BE(kStartTimeOffset, now);
  WriteU16BE(kStartVersionOffset, kProgressFormatVersion);
  WriteProgressBytes(kStartVersionOffset, 6);

  int leastRecent = -1;
  const int found = FindEntry(name, leastRecent);
  if (found >= 0) {
    SetCurrentEntry(EntryOffset(found));
    WriteU32BE(g_entryOffset + kEntryTimeStamp, now);
    WriteProgressBytes(g_entryOffset + kEntryTimeStamp, 4);
    return static_cast<std::int16_t>(ReadU16BE(g_startFieldOffset));
  }
  const int chosen = ChooseNewEntry(leastRecent);
  if (chosen < 0 || chosen >= kMaxProgressEntries) return 1;  // no slot was walked
  SetCurrentEntry(EntryOffset(chosen));
  PutEntryName(g_entryOffset, name);
  WriteU16BE(g_startFieldOffset, 1);
  WriteU32BE(g_entryOffset + kEntryTimeStamp, now);
  WriteProgressBytes(g_entryOffset, kProgressEntrySize);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookup and write-back.

int LookUpStartNumber(const char* tablePath) {
  g_progressPath.clear();
  g_failureReason.clear();
  const std::string_view name =
      platform::FileNamePart(tablePath ? tablePath : "").substr(0, kProgressNameBytes);
  const std::string directory = platform::ProgressDirectory();
  if (directory.empty()) {
    g_failureReason = res::LoadString(res::kIdsProgressNoDirectory);
    return kProgressLookupFailed;
  }
  platform::MakeDirectories(directory, kDirectoryMode);  // private to the user
  const std::string path = directory + "/" + ProgressFileName();
  const PathState state = ProbePath(path);
  if (state == PathState::Missing) {
    errno = 0;
    const CreateResult created = CreateProgressFile(path, name);
    if (created == CreateResult::Failed) {
      const int error = errno;
      ResetProgressState();
      g_failureReason =
          res::FormatString(res::kIdsProgressCreateFailed, {path, WriteFailureReason(error)});
      return kProgressLookupFailed;
    }
    if (created == CreateResult::AlreadyThere) ResetProgressState();
  }
  // An existing file that cannot be read is never written over: this run saves
  // nothing. The file stays locked from the read to the last write of the lookup.
  std::size_t bytesRead = 0;
  HeldProgressFile held(state == PathState::Unusable ? std::string() : path);
  if (state == PathState::Unusable || !held.Valid() || !ReadProgressFile(held.Get(), bytesRead)) {
    const int error = held.Valid() ? EIO : held.Error();
    ResetProgressState();
    TellProgressNotSaved(path, error);
    return 1;
  }
  g_progressPath = path;
  return LookUpInImage(name, bytesRead);
}

bool SaveStartNumber(std::int16_t startNumber) {
  g_saveFailureReason.clear();
  // No entry: the lookup has said that this run saves nothing.
  if (g_startFieldOffset == 0 || g_startFieldOffset > kProgressFileSize - 2) return true;
  WriteU16BE(g_startFieldOffset, static_cast<std::uint16_t>(startNumber));
  errno = 0;
  if (WriteProgressBytes(g_startFieldOffset, 2) == 0) return true;
  g_saveFailureReason = res::FormatString(res::kIdsProgressNotSaved,
                                          {g_progressPath, WriteFailureReason(errno)});
  return false;
}

const std::string& SaveFailureReason() { return g_saveFailureReason; }

const std::string& ProgressFailureReason() { return g_failureReason; }

void ResetProgressState() {
  ResetImage();
  g_entryOffset = 0;
  g_startFieldOffset = 0;
  g_entriesHeld = kMaxProgressEntries;
}

int WriteProgressBytes(int offset, int length) {
  if (g_progressPath.empty() || !InImage(offset, length)) return -1;
  // Inside the lookup the file is already open and locked.
  platform::UniqueFd opened =
      ProgressFd(g_heldFd >= 0 ? -1 : OpenLocked(g_progressPath, O_RDWR).Release());
  const int fd = g_heldFd >= 0 ? g_heldFd : opened.Get();
  if (fd < 0) return -1;
  if (g_io->Seek(fd, offset) != offset) return -1;
  const bool written = WriteAll(fd, g_progressImage.data() + offset,
                                static_cast<std::size_t>(length));
  if (!written) return -1;
  return g_heldFd >= 0 || opened.Close() ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Byte order, at the image's edges only.

std::uint16_t ReadU16BE(int offset) {
  if (!InImage(offset, 2)) return 0;
  return static_cast<std::uint16_t>(g_progressImage[offset] << 8 | g_progressImage[offset + 1]);
}

std::uint32_t ReadU32BE(int offset) {
  if (!InImage(offset, 4)) return 0;
  return static_cast<std::uint32_t>(ReadU16BE(offset)) << 16 | ReadU16BE(offset + 2);
}

void WriteU16BE(int offset, std::uint16_t value) {
  if (!InImage(offset, 2)) return;
  g_progressImage[offset] = static_cast<std::uint8_t>(value >> 8);
  g_progressImage[offset + 1] = static_cast<std::uint8_t>(value);
}

void WriteU32BE(int offset, std::uint32_t value) {
  if (!InImage(offset, 4)) return;
  WriteU16BE(offset, static_cast<std::uint16_t>(value >> 16));
  WriteU16BE(offset + 2, static_cast<std::uint16_t>(value));
}

// ---------------------------------------------------------------------------
// Time stamps.

int LocalOffsetMinutes() {
  tzset();  // a changed TZ counts from the next call
  const std::time_t now = platform::CurrentTime();
  std::tm utc{};
  std::tm local{};
  if (!gmtime_r(&now, &utc) || !localtime_r(&now, &local)) return 0;
  int minutes = (local.tm_hour * 60 + local.tm_min) - (utc.tm_hour * 60 + utc.tm_min);
  const bool localLater = local.tm_year > utc.tm_year ||
                          (local.tm_year == utc.tm_year && local.tm_yday > utc.tm_yday);
  const bool localEarlier = local.tm_year < utc.tm_year ||
                            (local.tm_year == utc.tm_year && local.tm_yday < utc.tm_yday);
  if (localLater) minutes += kMinutesPerDay;
  if (localEarlier) minutes -= kMinutesPerDay;
  return minutes;
}

bool CheckLocalOffset() {
  const int minutes = LocalOffsetMinutes();
  const int hours = minutes >= 0 ? minutes / 60 : -((-minutes + 59) / 60);  // floor
  std::tm epoch{};
  epoch.tm_year = 70;
  epoch.tm_mon = 0;
  epoch.tm_mday = 1;
  epoch.tm_hour = hours;
  epoch.tm_min = minutes - 60 * hours;
  epoch.tm_sec = 0;
  epoch.tm_isdst = 0;
  const std::time_t result = std::mktime(&epoch);
  return result == 0 || result == 3600;
}

std::uint32_t ProgressTimeStamp() {
  std::int64_t seconds = platform::CurrentTime();
  if (CheckLocalOffset())
    seconds += std::int64_t{60} * LocalOffsetMinutes() + kSeconds1904To1970;
  return static_cast<std::uint32_t>(seconds);
}

// ---------------------------------------------------------------------------
// Names.

bool SameTableName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto capital = [](unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (capital(static_cast<unsigned char>(a[i])) != capital(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string ProgressFileName() {
  std::string stem = platform::LoginName().substr(0, kLoginStemBytes);
  // A stem that is not a plain file name (empty, or with a separator or a 0 byte) is replaced.
  if (stem.empty() || stem.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    stem = "quimbo";
  return stem + ".qri";
}

// ---------------------------------------------------------------------------
// The file calls.

int ProgressIo::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int ProgressIo::Lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
ssize_t ProgressIo::Read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}
off_t ProgressIo::Seek(int fd, off_t offset) { return ::lseek(fd, offset, SEEK_SET); }
ssize_t ProgressIo::Write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
int ProgressIo::Close(int fd) { return ::close(fd); }

void SetProgressIoForTesting(ProgressIo* io) { g_io = io ? io : &g_posixIo; }

}  // namespace drilva
