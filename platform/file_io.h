// POSIX file helpers for the units that read and write their own files: an
// owned descriptor, and read and write loops that retry interrupted calls. The
// calls themselves can be replaced, so a test can make any of them fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace platform {

using CloseCall = int (*)(int fd);
using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);
using WriteCall = ssize_t (*)(int fd, const void* buffer, std::size_t size);

int PosixClose(int fd);
ssize_t PosixRead(int fd, void* buffer, std::size_t size);
ssize_t PosixWrite(int fd, const void* buffer, std::size_t size);

// A file descriptor that is closed when it goes out of scope (-1 holds none).
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1, CloseCall close = PosixClose) : fd_(fd), close_(close) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()), close_(other.close_) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes now; false when the close reports an error (a write may have been lost).
  bool Close();

 private:
  int fd_;
  CloseCall close_;
};

struct ReadResult {
  std::size_t bytes = 0;  // bytes stored into the buffer
  bool failed = false;    // a read reported an error (bytes holds what came before it)
};

// Reads until count bytes are in, the file ends or a read fails.
ReadResult ReadFully(int fd, void* buffer, std::size_t count, ReadCall read = PosixRead);

// Writes all count bytes; false when a write fails or stores nothing.
bool WriteFully(int fd, const void* bytes, std::size_t count, WriteCall write = PosixWrite);

// The file-name part of a path: what follows its last '/', the whole path when
// it has none ("" for a path that ends in '/').
std::string_view FileNamePart(std::string_view path);

// The folder part of a path: everything up to and including its last '/', ""
// when it has none. FolderPart(p) + FileNamePart(p) is p again.
std::string_view FolderPart(std::string_view path);

// Creates the directory and each missing directory above it with the given
// mode; what exists already is left as it is. Failures are not reported: the
// caller's next open of a file there says what is wrong.
void MakeDirectories(std::string_view directory, mode_t mode);

}  // namespace platform
