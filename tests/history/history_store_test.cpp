// The learning record's store on real SQLite files in temporary directories.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "tests/support/test_support.h"

namespace {

using history::HistoryStore;
using history::LessonRow;
using testsupport::TempDir;

// Builds a lesson of one verb with six answers, so a stored lesson adds one row to verbs and six
// to answers; the row counts in the tests below rest on this. Name, path and hash all follow from
// the name argument, and the lesson ends 60 after its start.
LessonRow MakeLesson(std::int64_t when, int percent, const std::string& name = "fkatuyou.txt") {
  LessonRow l;
  l.tableName = name;
  l.tablePath = "/tables/" + name;
  l.tableHash = "hash-of-" + name;
  l.startNumber = 1;
  l.order = "forward";
  l.startedAt = when;
  l.endedAt = when + 60;
  l.points = percent;
  l.percent = percent;
  l.ending = "completed";
  l.verbs = {{2, 0}};
  // Columns 2 to 7 give the expected texts form2 to form7 in that order; form7 is the last one,
  // which the transaction test relies on.
  for (int column = 2; column < 8; ++column) {
    history::AnswerRow a;
    a.row = 2;
    a.column = column;
    a.verb = "être";
    a.person = "p" + std::to_string(column);
    a.expected = "form" + std::to_string(column);
    // The answer of column 3 took a second attempt after one error, so each lesson also carries
    // one missed form beside five clean ones.
    a.attempts = column == 3 ? 2 : 1;
    a.errors = column == 3 ? 1 : 0;
    a.accepted = "exact";
    a.durationMs = 800;
    l.answers.push_back(a);
  }
  return l;
}

// One value from a query on a file, through a connection of the test's own.
std::string QueryText(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  // Opened read-only, so a query on a missing path cannot create the file. Any failure here or
  // below leaves the result empty, which no caller expects, so it shows up as a failed comparison.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // The text pointer is null for an SQL NULL, and a std::string must not be built from a null
    // pointer.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // Finalized before the close, because sqlite3_close refuses a connection that still has
    // statements; finalizing a null statement does nothing.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

mode_t ModeOf(const std::string& path) {
  // Zeroed first, so that a path that cannot be examined gives mode 0, which matches none of the
  // expected modes.
  struct stat st {};
  stat(path.c_str(), &st);
  // Drops the file type bits: a regular file's 0100600 becomes 0600.
  return st.st_mode & 07777;
}

TEST(HistoryStore, NewDatabaseHasTheSchemaWalAndPrivateModes) {
  TempDir temp;
  const std::string dir = temp.File("data/drilva");
  // Neither directory level is made by the test, so Open has to create the path down to the file.
  const std::string path = dir + "/history.sqlite3";
  HistoryStore store;
  ASSERT_TRUE(store.Open(path)) << store.LastError();
  EXPECT_EQ(store.UserVersion(), history::kSchemaVersion);
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_TRUE(store.AddLesson(MakeLesson(1000, 95))) << store.LastError();
  // WAL mode is recorded in the database file, so this separate connection sees what the store has
  // set.
  EXPECT_EQ(QueryText(path, "PRAGMA journal_mode"), "wal");
  // Checked while the store is still open: SQLite normally deletes the -wal file when the last
  // connection closes.
  EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM answers"), "6");
  // The inner query sorts the names before they are joined, as group_concat itself promises no
  // order.
  EXPECT_EQ(QueryText(path, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema "
                            "WHERE type = 'table' ORDER BY name)"),
            "answers,lessons,missed_forms,verbs");

  std::vector<LessonRow> lessons;
  ASSERT_TRUE(store.Lessons("FKATUYOU.TXT", lessons));  // names compare as the progress file does
  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_EQ(lessons[0].percent, 95);
  EXPECT_EQ(lessons[0].tableHash, "hash-of-fkatuyou.txt");
}

// The first layout, as a database of that version holds it.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE lessons (id INTEGER PRIMARY KEY, table_name TEXT NOT NULL, table_path TEXT NOT NULL,
  table_hash TEXT NOT NULL, start_number INTEGER NOT NULL,
  lesson_order TEXT NOT NULL CHECK (lesson_order IN ('forward', 'reverse', 'random', 'review')),
  started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL, points INTEGER, percent INTEGER,
  ending TEXT NOT NULL CHECK (ending IN ('completed', 'aborted', 'quit')));
CREATE TABLE answers (lesson_id INTEGER NOT NULL REFERENCES lessons (id) ON DELETE CASCADE,
  seq INTEGER NOT NULL, verb_row INTEGER NOT NULL, pass INTEGER NOT NULL,
  person_column INTEGER NOT NULL, verb TEXT NOT NULL, person TEXT NOT NULL,
  expected TEXT NOT NULL, attempts INTEGER NOT NULL, errors INTEGER NOT NULL,
  reveals INTEGER NOT NULL, gave_up INTEGER NOT NULL, accepted TEXT NOT NULL,
  duration_ms INTEGER NOT NULL, PRIMARY KEY (lesson_id, seq)) WITHOUT ROWID;
CREATE INDEX lessons_by_name ON lessons (table_name COLLATE NOCASE, started_at);
INSERT INTO lessons VALUES (1, 'fkatuyou.txt', '/t/fkatuyou.txt', 'h1', 6, 'reverse', 100, 160,
  80, 80, 'completed');
INSERT INTO answers VALUES (1, 0, 7, 0, 2, 'aller', 'je', 'vais', 1, 0, 0, 0, 'exact', 500);
INSERT INTO answers VALUES (1, 1, 7, 1, 2, 'aller', 'je', 'vais', 2, 1, 0, 0, 'exact', 900);
INSERT INTO answers VALUES (1, 2, 8, 0, 2, 'faire', 'je', 'fais', 1, 0, 0, 0, 'exact', 400);
PRAGMA user_version = 1;
)sql";

// Writes a version 1 database through plain SQLite and lets Open upgrade it, then checks both the
// data derived for the newer tables and that the upgraded file still takes lessons.
TEST(HistoryStore, MigratesTheFirstLayoutForwardKeepingItsLessons) {
  TempDir temp;
  const std::string path = temp.File("history.sqlite3");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kVersion1, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  HistoryStore store;
  ASSERT_TRUE(store.Open(path)) << store.LastError();
  EXPECT_EQ(store.UserVersion(), history::kSchemaVersion);
  // The verbs of the old lesson come from its answers' passes: aller was tried again once.
  EXPECT_EQ(QueryText(path, "SELECT group_concat(verb_row || ':' || repeats) FROM "
                            "(SELECT * FROM verbs ORDER BY verb_row)"),
            "7:1,8:0");
  // The first layout has no hints column; the three old answers must count as given without hints.
  EXPECT_EQ(QueryText(path, "SELECT SUM(hints) FROM answers"), "0");
  // The totals of the missed forms come from the old answers: aller's je failed once.
  EXPECT_EQ(QueryText(path, "SELECT group_concat(verb || ':' || misses || ':' || errors) "
                            "FROM missed_forms"),
            "aller:1:1");
  std::vector<LessonRow> lessons;
  ASSERT_TRUE(store.Lessons("fkatuyou.txt", lessons));
  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_EQ(lessons[0].order, "reverse");
  // Writing after the upgrade shows that the new tables can be used, beyond the old rows being
  // readable; the name then has two lessons.
  ASSERT_TRUE(store.AddLesson(MakeLesson(2000, 100))) << store.LastError();
  ASSERT_TRUE(store.Lessons("fkatuyou.txt", lessons));
  EXPECT_EQ(lessons.size(), 2u);
}

TEST(HistoryStore, RefusesADatabaseOfANewerVersionWithoutTouchingIt) {
  TempDir temp;
  const std::string path = temp.File("history.sqlite3");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The user_version number alone marks the file as newer; the table in it is one the store does
  // not know.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE future (x); PRAGMA user_version = 9", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Read after the connection is closed, so that the setup's own writes are all in the file before
  // the comparison starts.
  const std::string before = testsupport::ReadFileBytes(path);
  HistoryStore store;
  EXPECT_FALSE(store.Open(path));
  EXPECT_NE(store.LastError().find("newer"), std::string::npos) << store.LastError();
  // A newer file is not a damaged one, so it must stay under its own name.
  EXPECT_TRUE(store.MovedAsidePath().empty());
  // Compared inside EXPECT_TRUE, which keeps a failure from printing the binary contents of both
  // files.
  EXPECT_TRUE(testsupport::ReadFileBytes(path) == before) << "the file was changed";
}

TEST(HistoryStore, ALessonIsOneTransaction) {
  TempDir temp;
  const std::string path = temp.File("history.sqlite3");
  HistoryStore store;
  ASSERT_TRUE(store.Open(path)) << store.LastError();
  ASSERT_TRUE(store.AddLesson(MakeLesson(1000, 90)));
  // A failure at the lesson's last answer leaves nothing of it behind.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // RAISE(ABORT) undoes just the failing INSERT and leaves the transaction open, so rows written
  // before it vanish only if AddLesson rolls the whole lesson back.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON answers WHEN NEW.expected = "
                         "'form7' BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_FALSE(store.AddLesson(MakeLesson(2000, 50)));
  EXPECT_NE(store.LastError().find("refused"), std::string::npos) << store.LastError();
  // The three counts are exactly those of the first lesson: one lesson, six answers, one verb.
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM lessons"), "1");
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM answers"), "6");
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM verbs"), "1");
}

TEST(HistoryStore, TwoConnectionsWriteAtOnce) {
  TempDir temp;
  const std::string path = temp.File("history.sqlite3");
  constexpr int kEach = 40;
  // Each thread opens a store of its own, so the two meet only at the file, beginning with its
  // creation. Results go out through the references and are checked on the main thread.
  auto writer = [&](int base, int& failures, std::string& error) {
    HistoryStore store;
    if (!store.Open(path)) {
      // Without a store no lesson can be written, so all 40 count as failed.
      failures = kEach;
      error = store.LastError();
      return;
    }
    for (int i = 0; i < kEach; ++i) {
      if (store.AddLesson(MakeLesson(base + i, 90))) continue;
      ++failures;
      error = store.LastError();
    }
  };
  int failuresA = 0, failuresB = 0;
  std::string errorA, errorB;
  // std::thread copies its arguments, so std::ref is needed for the counters to reach the writer.
  // Each thread has its own pair, read only after the joins, so no lock is needed.
  std::thread a(writer, 10000, std::ref(failuresA), std::ref(errorA));
  std::thread b(writer, 20000, std::ref(failuresB), std::ref(errorB));
  a.join();
  b.join();
  EXPECT_EQ(failuresA, 0) << errorA;
  EXPECT_EQ(failuresB, 0) << errorB;
  // Two writers of 40 lessons give 80 lessons and, at six each, 480 answers; a lost or
  // half-written lesson would change one of the sums.
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM lessons"), std::to_string(2 * kEach));
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM answers"), std::to_string(2 * kEach * 6));
  EXPECT_EQ(QueryText(path, "PRAGMA integrity_check"), "ok");
}

TEST(HistoryStore, ALockHeldPastTheTimeoutFailsTheWriteAndTheNextOneSucceeds) {
  TempDir temp;
  const std::string path = temp.File("history.sqlite3");
  HistoryStore store;
  ASSERT_TRUE(store.Open(path));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, without a write. The same thread holds it during
  // AddLesson, so the store cannot be let in while it waits and must give up.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(store.AddLesson(MakeLesson(1000, 90)));
  EXPECT_NE(store.LastError().find("locked"), std::string::npos) << store.LastError();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(store.AddLesson(MakeLesson(2000, 90))) << store.LastError();
  // Only the second lesson is there: the refused one was neither kept for later nor partly
  // written.
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM lessons"), "1");
}

TEST(HistoryStore, ADamagedFileIsMovedAsideAndANewOneStarted) {
  TempDir temp;
  const std::string path = temp.File("history.sqlite3");
  std::string garbage;
  // 400 times 23 bytes make 9200 bytes without the SQLite header, so the file is no database from
  // its first byte on.
  for (int i = 0; i < 400; ++i) garbage += "not a database at all. ";
  testsupport::WriteFileBytes(path, garbage);

  HistoryStore reader;  // reading never moves anything
  // The reader has to come first: once the writing store has opened the path, a sound new database
  // stands there.
  EXPECT_FALSE(reader.Open(path, history::OpenMode::ReadOnly));
  EXPECT_TRUE(reader.MovedAsidePath().empty());

  HistoryStore store;
  ASSERT_TRUE(store.Open(path)) << store.LastError();
  const std::string aside = store.MovedAsidePath();
  ASSERT_FALSE(aside.empty());
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(aside.rfind(path + ".broken-", 0), 0u) << aside;
  EXPECT_TRUE(testsupport::ReadFileBytes(aside) == garbage) << "the damaged bytes were not kept";
  EXPECT_TRUE(store.AddLesson(MakeLesson(1000, 90))) << store.LastError();
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM lessons"), "1");
}

TEST(HistoryStore, ReadingAMissingRecordIsEmptyAndCreatesNothing) {
  TempDir temp;
  const std::string path = temp.File("none/history.sqlite3");
  HistoryStore store;
  ASSERT_TRUE(store.Open(path, history::OpenMode::ReadOnly)) << store.LastError();
  std::vector<LessonRow> lessons;
  EXPECT_TRUE(store.Lessons("fkatuyou.txt", lessons));
  EXPECT_TRUE(lessons.empty());
  // The missing parent directory must not have been created either.
  EXPECT_NE(access(temp.File("none").c_str(), F_OK), 0);
}

// Runs a check in a child process as a user who is not root, so that directory
// modes are enforced; a child exit status of 0 is a pass.
int AsUnprivileged(const std::function<bool()>& check) {
  pid_t pid = fork();
  if (pid == 0) {
    // The group is given up first, since a process that is no longer root may not change it.
    // Status 2 tells a failed switch from a failed check.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    // _exit skips the exit handlers and stream flushes inherited from the test program, which
    // would otherwise run in the child as well.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(HistoryStore, AReadOnlyDirectoryFailsWithAReason) {
  TempDir temp;
  const std::string dir = temp.File("locked");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string path = dir + "/history.sqlite3";
  {
    HistoryStore store;  // a record that exists, written before the directory was locked
    ASSERT_TRUE(store.Open(path));
    ASSERT_TRUE(store.AddLesson(MakeLesson(1000, 90)));
  }
  // The store made the file 0600. Opened up for reading, it is no longer its own mode that keeps
  // the child from seeing the record, and the directory's mode is what is put to the test.
  chmod(path.c_str(), 0644);
  // The child must also be able to pass through the temporary directory to reach the locked one.
  chmod(temp.path().c_str(), 0755);
  int status = AsUnprivileged([&] {
    HistoryStore store;
    // Open may succeed or fail here; what must not happen is a stored lesson or a failure without
    // a reason.
    bool opened = store.Open(path);
    if (opened && store.AddLesson(MakeLesson(2000, 90))) return false;
    if (store.LastError().empty()) return false;
    HistoryStore fresh;  // and no record can be started there either
    return !fresh.Open(dir + "/other.sqlite3") && !fresh.LastError().empty();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM lessons"), "1");
}

TEST(HistoryStore, AFullDiskFailsTheWriteAndKeepsEarlierLessons) {
  if (getuid() != 0) GTEST_SKIP() << "a full disk needs a small tmpfs, which only root can mount";
  TempDir temp;
  const std::string mountPoint = temp.File("small");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=96k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string path = mountPoint + "/history.sqlite3";
  int written = 0;
  std::string reason;
  {
    HistoryStore store;
    ASSERT_TRUE(store.Open(path)) << store.LastError();
    // The limit only bounds the loop. Should the disk never fill, the reason stays empty and the
    // check for "full" fails.
    for (int i = 0; i < 2000; ++i) {
      if (!store.AddLesson(MakeLesson(1000 + i, 90))) {
        reason = store.LastError();
        break;
      }
      ++written;
    }
  }
  EXPECT_GT(written, 0);
  EXPECT_NE(reason.find("full"), std::string::npos) << reason;
  EXPECT_EQ(QueryText(path, "PRAGMA integrity_check"), "ok");
  // The store is closed by now, so this counts what the file really holds: every lesson reported
  // as written, and nothing of the refused one.
  EXPECT_EQ(QueryText(path, "SELECT COUNT(*) FROM lessons"), std::to_string(written));
  // A directory cannot be removed while something is mounted on it; MNT_DETACH unmounts even if
  // the file system is still busy.
  umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST(HistoryStore, HashFileIsSha256OfTheBytes) {
  TempDir temp;
  // SHA-256 of "abc", from FIPS 180-2, appendix B.1.
  EXPECT_EQ(history::HashFile(temp.Write("abc.txt", "abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A missing file gives an empty string instead of a digest, so it cannot be mistaken for a file
  // with no bytes.
  EXPECT_EQ(history::HashFile(temp.File("missing.txt")), "");
}

// A table's hash covers the bytes taken and the rest of their last line, no more.
TEST(HistoryStore, HashTableFileEndsWithTheLineOfTheBytesTaken) {
  TempDir temp;
  // Ten bytes longer than the tail that is hashed, so the cut falls inside the line.
  const std::string longLine(history::kTableHashLineTail + 10, 'x');
  const struct {
    const char* name;
    std::string file;
    std::size_t taken;
    std::string hashed;  // the bytes the hash must cover
  } cases[] = {
      {"taken to the end", "a,b,\r\nc,d,", 11, "a,b,\r\nc,d,"},
      {"more taken than the file holds", "a,b,", 100, "a,b,"},
      {"the rest of the line", "a,b,\r\nc,d,\r\ne,f,\r\n", 4, "a,b,\r\n"},
      {"taken to a line feed", "a,b,\nc,d,\n", 5, "a,b,\n"},
      {"a last line without a line end", "a,b,\r\nc,d", 8, "a,b,\r\nc,d"},
      {"a long rest of the line", "a," + longLine + "\n", 2,
       "a," + longLine.substr(0, history::kTableHashLineTail)},
      {"nothing taken", "a,b,\n", 0, ""},
  };
  // With 4 bytes taken of "a,b,\r\n", the line end is added and 6 are hashed; with 5 taken of
  // "a,b,\n" the line is already complete and nothing is added. In the long line, the last ten x
  // and the line feed stay out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = temp.Write("table.txt", c.file);
    EXPECT_EQ(history::HashTableFile(table, c.taken), history::HashFile(temp.Write("hashed.txt", c.hashed)));
    // The same bytes read now to be hashed later, and their hash.
    std::string bytes = "left over";
    // The limit is exactly the size of the result, so a limit that is just reached must be
    // accepted. The old text in the string must be replaced, not appended to.
    EXPECT_TRUE(history::ReadTableBytes(table, c.taken, c.hashed.size(), bytes));
    EXPECT_EQ(bytes, c.hashed);
    EXPECT_EQ(history::HashBytes(bytes), history::HashTableFile(table, c.taken));
  }
  EXPECT_EQ(history::HashTableFile(temp.File("missing.txt"), 10), "");
  std::string bytes;
  EXPECT_FALSE(history::ReadTableBytes(temp.File("missing.txt"), 10, 100, bytes));
  // More taken than the limit: nothing read (the file is hashed at once instead).
  const std::string table = temp.Write("table.txt", "a,b,\nc,d,\n");
  // Six bytes are asked for and the file has them, which is one over the limit of 5.
  EXPECT_FALSE(history::ReadTableBytes(table, 6, 5, bytes));
  EXPECT_EQ(bytes, "");
  // The request for 100 passes a limit of 10 because the bytes really there are what counts.
  EXPECT_TRUE(history::ReadTableBytes(table, 100, 10, bytes));  // the file holds only 10
  EXPECT_EQ(bytes, "a,b,\nc,d,\n");
}

}  // namespace
