// What the record is named by, without SQLite or the hash: where the record is
// kept, and the bytes that identify a table, read now and hashed when the
// record is first written.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "history/history_store.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace history {

std::string HistoryStore::DefaultPath() {
  std::string directory = platform::ProgressDirectory();
  if (directory.empty()) return {};
  return directory + "/" + kDatabaseName;
}

bool ReadTableBytes(const std::string& path, std::size_t taken, std::size_t limit, std::string& bytes) {
  bytes.clear();
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status;
  if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0) return false;
  // The bytes taken, whole (fewer when the file is shorter).
  const std::size_t size = static_cast<std::size_t>(status.st_size);
  const std::size_t want = std::min(taken, size);
  if (want > limit) return false;
  bytes.resize(want);
  platform::ReadResult read = platform::ReadFully(fd.Get(), bytes.data(), want);
  if (read.failed) return bytes.clear(), false;
  bytes.resize(read.bytes);
  // Then the rest of their last line.
  if (read.bytes == taken && taken > 0 && bytes.back() != '\n') {
    std::string tail(kTableHashLineTail, '\0');
    read = platform::ReadFully(fd.Get(), tail.data(), tail.size());
    if (read.failed) return bytes.clear(), false;
    const void* lineFeed = std::memchr(tail.data(), '\n', read.bytes);
    const std::size_t rest =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - tail.data()) + 1 : read.bytes;
    bytes.append(tail, 0, rest);
  }
  return true;
}

}  // namespace history
