/*
 * Mounts a small file system that a test can fill up or turn read-only, and detaches it on
 * destruction. The constructor never throws on a failed mount but records the reason, so Mounted()
 * has to be checked before Fill(), which would otherwise write to the file system beneath.
 */
#include "tests/support/tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testsupport {

SmallTmpfs::SmallTmpfs(std::string directory, int sizeKiB) : directory_(std::move(directory)) {
  mkdir(directory_.c_str(), 0700);
  if (geteuid() != 0) {
    whyNot_ = "mounting a tmpfs needs root";
    return;
  }
  const std::string options = "size=" + std::to_string(sizeKiB) + "k,mode=0700";
  if (mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    whyNot_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH takes the mount out of the tree at once and finishes when its last user closes.
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::Fill() const {
  const std::string filler = directory_ + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno == ENOSPC;
  const std::vector<char> block(4096, 'x');
  bool full = false;
  // A short write near the end still counts as progress; the following call then reports ENOSPC.
  for (;;) {
    const ssize_t n = write(fd, block.data(), block.size());
    if (n < 0) {
      full = errno == ENOSPC;
      break;
    }
  }
  close(fd);
  return full;
}

bool SmallTmpfs::RemountReadOnly() const {
  return mounted_ && mount(nullptr, directory_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace testsupport
