// A small tmpfs of the test's own, for the file-system faults that a real
// disk shows: full, or read-only. Mounting needs root; without it the mount
// fails and the test skips with the reason.
#pragma once

#include <string>

namespace testsupport {

class SmallTmpfs {
 public:
  // Mounts a tmpfs of sizeKiB at directory, creating the directory.
  SmallTmpfs(std::string directory, int sizeKiB);
  ~SmallTmpfs();  // unmounts, even with files open on it
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return whyNot_; }  // when it could not be mounted
  const std::string& path() const { return directory_; }
  // Fills what is left of it with one file; true once a write met ENOSPC.
  bool Fill() const;
  bool RemountReadOnly() const;

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace testsupport
