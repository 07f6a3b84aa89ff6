// A test double of the progress store's file calls: every call goes to the
// system, except that one kind of call fails from its nth call on (once, from
// then on, or as a write stopped part-way on a full disk); it records where
// every write was aimed.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "progress/progress_file.h"

namespace progresstest {

class FaultInjectingIo : public drilva::ProgressIo {
 public:
  enum class Call { Open, Lock, Read, Seek, Write, Close };
  enum class Mode {
    Once,        // the nth call fails, later ones work
    FromThenOn,  // the nth call and every later one fail
    Torn,        // the nth write stores half its bytes; the next write fails (a full disk)
  };

  static const char* CallName(Call call) {
    static const char* const kNames[] = {"open", "lock", "read", "seek", "write", "close"};
    return kNames[static_cast<int>(call)];
  }
  static const char* ModeName(Mode mode) {
    static const char* const kNames[] = {"once", "from then on", "torn"};
    return kNames[static_cast<int>(mode)];
  }

  // nth 0: nothing fails, the calls are only counted.
  FaultInjectingIo(Call call, int nth, Mode mode = Mode::Once)
      : call_(call), nth_(nth), mode_(mode) {}

  int Open(const char* path, int flags, mode_t mode) override {
    if (Fails(Call::Open)) return -1;
    const int fd = ProgressIo::Open(path, flags, mode);
    if (fd >= 0) position_[fd] = 0;
    return fd;
  }
  int Lock(int fd) override { return Fails(Call::Lock) ? -1 : ProgressIo::Lock(fd); }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    return Fails(Call::Read) ? -1 : ProgressIo::Read(fd, buffer, size);
  }
  off_t Seek(int fd, off_t offset) override {
    if (Fails(Call::Seek)) return -1;
    const off_t at = ProgressIo::Seek(fd, offset);
    if (at >= 0) position_[fd] = at;
    return at;
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    aimed_.emplace_back(position_[fd], size);
    if (diskFull_) return Error(ENOSPC);
    std::size_t length = size;
    if (Fails(Call::Write)) {
      if (mode_ != Mode::Torn || size < 2) return -1;
      length = size / 2;
      diskFull_ = true;
    }
    const ssize_t written = ProgressIo::Write(fd, buffer, length);
    if (written > 0) position_[fd] += written;
    return written;
  }
  int Close(int fd) override {
    const int result = ProgressIo::Close(fd);  // closed for real either way
    return Fails(Call::Close) ? -1 : result;
  }

  // How many calls of this kind were made, failed ones included.
  int Calls(Call call) const { return calls_[static_cast<int>(call)]; }
  // The file range [first, first + second) of every write attempted.
  const std::vector<std::pair<off_t, std::size_t>>& Aimed() const { return aimed_; }

 private:
  static int Error(int error) {
    errno = error;
    return -1;
  }
  bool Fails(Call call) {
    const int nth = ++calls_[static_cast<int>(call)];
    if (call != call_ || nth_ == 0) return false;
    const bool fails = mode_ == Mode::FromThenOn ? nth >= nth_ : nth == nth_;
    if (fails) errno = EIO;
    return fails;
  }

  Call call_;
  int nth_;
  Mode mode_;
  bool diskFull_ = false;
  int calls_[6] = {};
  std::map<int, off_t> position_;
  std::vector<std::pair<off_t, std::size_t>> aimed_;
};

}  // namespace progresstest
