/*
 * Gives the fuzz targets one scratch directory per process, whole-file reads and writes, and the
 * calls that split an input into fields. The directory is made on the first request for a path,
 * which also registers its removal at normal exit. Failing to create the directory or write a file
 * aborts the run, while a failed read just yields fewer bytes.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace drilvafuzz {
namespace {

void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      const std::string child = path + "/" + entry->d_name;
      struct stat status {};
      // lstat does not follow links, so a symbolic link to a directory is unlinked itself and its
      // target's contents stay.
      if (lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        // Without owner permissions the directory could not be listed or emptied, and the rmdir of
        // its parent would then fail.
        chmod(child.c_str(), 0700);
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

std::string* g_scratch = nullptr;  // made once, removed by the exit handler

void RemoveScratch() {
  if (g_scratch) RemoveTree(*g_scratch);
}

}  // namespace

const std::string& ScratchDirectory() {
  if (!g_scratch) {
    // No '.' in the path: a first '.' followed by 'r' is a path the reader never opens.
    char pattern[] = "/tmp/drilva-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Never deleted, so the string is still valid when the exit handler reads it.
    g_scratch = new std::string(pattern);
    std::atexit(RemoveScratch);
  }
  return *g_scratch;
}

std::string ScratchFile(std::string_view name) {
  return ScratchDirectory() + "/" + std::string(name);
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may accept only part of the bytes, so the loop resumes at done.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::perror("write");
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string ReadWholeFile(const std::string& path, bool* exists) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (exists) *exists = fd >= 0;
  if (fd < 0) return bytes;
  char block[4096];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    // A read error ends the loop like end of file; exists reports only whether the open worked.
    if (n <= 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

std::string_view InputReader::UntilZero() {
  const std::size_t start = pos_;
  while (pos_ < size_ && data_[pos_] != 0) ++pos_;
  std::string_view text(reinterpret_cast<const char*>(data_ + start), pos_ - start);
  // Steps over the 0 byte: from "ab", 0, "cd" this returns "ab" and leaves pos_ at 3, so Rest
  // gives "cd".
  if (pos_ < size_) ++pos_;
  return text;
}

std::string_view InputReader::Rest() {
  std::string_view text(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
  pos_ = size_;
  return text;
}

}  // namespace drilvafuzz
