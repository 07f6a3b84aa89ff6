/*
 * Moves whole buffers through descriptors by repeating partial calls, and splits or creates paths
 * by their '/' alone. The loops only borrow the descriptor they are given, so closing it stays
 * with its owner, such as a UniqueFd. The splitting helpers return views into the caller's
 * characters, which must outlive them.
 */
#include "platform/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

int PosixClose(int fd) { return ::close(fd); }
ssize_t PosixRead(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t PosixWrite(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The old descriptor must go through its own close call, so this runs before close_ is
    // replaced.
    Close();
    close_ = other.close_;
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool UniqueFd::Close() {
  // fd_ is already -1 when close_ runs, so a failed close is not tried again by the destructor.
  const int fd = Release();
  return fd < 0 || close_(fd) == 0;
}

ReadResult ReadFully(int fd, void* buffer, std::size_t count, ReadCall read) {
  ReadResult result;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (result.bytes < count) {
    // A short read continues where it stopped: after 3 of 8 bytes, the next call asks for 5 at
    // bytes + 3.
    const ssize_t n = read(fd, bytes + result.bytes, count - result.bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.failed = true;
      break;
    }
    if (n == 0) break;  // the end of the file
    result.bytes += static_cast<std::size_t>(n);
  }
  return result;
}

bool WriteFully(int fd, const void* bytes, std::size_t count, WriteCall write) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const ssize_t written = write(fd, next, count);
    if (written < 0 && errno == EINTR) continue;
    // Zero ends the loop as a failure, since retrying it could spin forever.
    if (written <= 0) return false;
    next += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

void MakeDirectories(std::string_view directory, mode_t mode) {
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  if (directory.empty()) return;
  // Each parent in turn, from the top: "/a/b/c" makes /a, /a/b, then /a/b/c.
  const std::string path(directory);
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), mode);
  ::mkdir(path.c_str(), mode);
}

}  // namespace platform
