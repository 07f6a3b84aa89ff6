// The shared file helpers over scripted calls: interrupted and short calls are
// retried, an error ends the loop, a descriptor is closed exactly once. Then a
// path's two parts, and the making of directories on the real file system.
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace platform {
namespace {

// What the next scripted call does: store or take this many bytes (0: the end
// of the file, or a write that stores nothing), or fail with this errno.
struct Step {
  ssize_t result;
  int error = 0;
};

std::deque<Step> g_steps;       // the calls still to come
std::string g_source;           // what a read hands out
std::size_t g_sourceOffset = 0;
std::string g_written;          // what the writes stored
std::vector<int> g_closed;      // descriptors closed, in order

ssize_t NextStep(std::size_t size, const void* in, void* out) {
  if (g_steps.empty()) return 0;
  const Step step = g_steps.front();
  g_steps.pop_front();
  if (step.result < 0) {
    errno = step.error;
    return -1;
  }
  const std::size_t n = std::min(static_cast<std::size_t>(step.result), size);
  if (out) {
    std::memcpy(out, g_source.data() + g_sourceOffset, n);
    g_sourceOffset += n;
  } else {
    g_written.append(static_cast<const char*>(in), n);
  }
  return static_cast<ssize_t>(n);
}

ssize_t ScriptedRead(int, void* buffer, std::size_t size) { return NextStep(size, nullptr, buffer); }
ssize_t ScriptedWrite(int, const void* buffer, std::size_t size) {
  return NextStep(size, buffer, nullptr);
}
int RecordingClose(int fd) {
  g_closed.push_back(fd);
  return fd == 99 ? -1 : 0;  // descriptor 99 reports a lost write
}

// Starts a fresh script of calls.
void Script(const std::vector<Step>& steps) {
  g_steps.assign(steps.begin(), steps.end());
  g_source = "abcdefghij";
  g_sourceOffset = 0;
  g_written.clear();
  g_closed.clear();
}

TEST(FileIoTest, ReadRetriesInterruptedAndShortReads) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::size_t count;
    std::string bytes;
    bool failed;
  } cases[] = {
      {"one read", {{8}}, 8, "abcdefgh", false},
      {"short reads", {{2}, {3}, {3}}, 8, "abcdefgh", false},
      {"interrupted", {{-1, EINTR}, {4}, {-1, EINTR}, {4}}, 8, "abcdefgh", false},
      {"end of file first", {{3}, {0}}, 8, "abc", false},
      {"error after a part", {{3}, {-1, EIO}, {5}}, 8, "abc", true},
      {"error at once", {{-1, EIO}}, 8, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script(c.steps);
    std::string buffer(c.count, '\0');
    const ReadResult result = ReadFully(3, buffer.data(), c.count, ScriptedRead);
    EXPECT_EQ(buffer.substr(0, result.bytes), c.bytes);
    EXPECT_EQ(result.failed, c.failed);
  }
}

TEST(FileIoTest, WriteRetriesUntilEverythingIsStored) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string written;
    bool ok;
  } cases[] = {
      {"one write", {{6}}, "uvwxyz", true},
      {"short and interrupted", {{1}, {-1, EINTR}, {2}, {3}}, "uvwxyz", true},
      {"stores nothing", {{2}, {0}}, "uv", false},
      {"error", {{4}, {-1, ENOSPC}}, "uvwx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script(c.steps);
    EXPECT_EQ(WriteFully(3, "uvwxyz", 6, ScriptedWrite), c.ok);
    EXPECT_EQ(g_written, c.written);
  }
}

TEST(FileIoTest, DescriptorIsClosedExactlyOnce) {
  Script({});
  {
    UniqueFd a(5, RecordingClose);
    UniqueFd b(6, RecordingClose);
    b = std::move(a);  // 6 is closed now, 5 moves into b
    EXPECT_EQ(g_closed, std::vector<int>{6});
    EXPECT_FALSE(a.Valid());
    UniqueFd c(7, RecordingClose);
    EXPECT_EQ(c.Release(), 7);  // given up, never closed
    UniqueFd d(99, RecordingClose);
    EXPECT_FALSE(d.Close());    // the close's error is reported
    EXPECT_TRUE(d.Close());     // and nothing is closed twice
  }
  EXPECT_EQ(g_closed, (std::vector<int>{6, 99, 5}));
}

TEST(FileIoTest, APathSplitsAtItsLastSlashIntoFolderAndFileName) {
  const struct {
    std::string_view path, folder, name;
  } cases[] = {
      {"/home/learner/ikatuyou.txt", "/home/learner/", "ikatuyou.txt"},
      {"ikatuyou.txt", "", "ikatuyou.txt"},
      {"tables/", "tables/", ""},
      {"my.rep/dkatuyou.txt", "my.rep/", "dkatuyou.txt"},
      {"/ikatuyou.txt", "/", "ikatuyou.txt"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderPart(c.path), c.folder);
    EXPECT_EQ(FileNamePart(c.path), c.name);
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_mode & 07777 : 0;
}

TEST(FileIoTest, MakeDirectoriesMakesEachMissingOneAndLeavesTheOthers) {
  testsupport::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("kept").c_str(), 0755), 0);
  const mode_t mask = ::umask(0);  // so that the modes are exactly the ones asked for
  MakeDirectories(dir.File("kept/a/b/"), 0700);
  MakeDirectories(dir.File("c"), 0710);
  MakeDirectories("", 0700);  // nothing to make
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir.File("kept")), 0755u);
  EXPECT_EQ(ModeOf(dir.File("kept/a")), 0700u);
  EXPECT_EQ(ModeOf(dir.File("kept/a/b")), 0700u);
  EXPECT_EQ(ModeOf(dir.File("c")), 0710u);
}

}  // namespace
}  // namespace platform
