/*
 * Keeps lessons in an SQLite database through one connection, db_, which Open sets up and the
 * later calls share. OpenOnce makes a single attempt, checks the schema version and, when writing,
 * runs Migrate; Open and AddLesson answer a damaged file by moving it aside and trying once more
 * with a new one. A lesson goes in as one transaction, which also updates the running totals that
 * MostMissed reads. The queries succeed with no rows when emptyReadOnly_ is set, which they test
 * before db_. The hash functions at the end use no connection.
 */
#include "history/history_store.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/file_io.h"
#include "platform/platform.h"

namespace history {
namespace {

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

// One prepared statement, finalised with its scope.
class Statement {
 public:
  // A failure to prepare is kept in rc_, so callers test Ok() before they bind or step. It leaves
  // stmt_ null, which sqlite3_finalize accepts, so the destructor needs no test.
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalise the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLite returns SQLITE_OK with a null statement for text that holds no SQL, hence both tests.
  bool Ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  int Code() const { return rc_; }
  // Parameters are numbered from 1, while the columns read by Int, IsNull and Text are numbered
  // from 0.
  void Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may change or go away before
    // Step.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  // A missing value is stored as NULL, which keeps "no points" apart from 0 points.
  void Bind(int i, const std::optional<int>& v) {
    if (v) sqlite3_bind_int64(stmt_, i, *v);
    else sqlite3_bind_null(stmt_, i);
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() {
    rc_ = sqlite3_step(stmt_);
    return rc_;
  }
  void Reset() {
    // Resetting alone keeps the old values bound; clearing them turns each into NULL, so a
    // parameter left out for the next row cannot repeat the previous row's value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t Int(int i) const { return sqlite3_column_int64(stmt_, i); }
  bool IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  std::string Text(int i) const {
    // The text is fetched before its length, because this call may convert the value and
    // sqlite3_column_bytes then counts the converted form. NULL becomes an empty string.
    const auto* p = sqlite3_column_text(stmt_, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
             : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

// Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267
// & 0xFF gives 11, SQLITE_CORRUPT.
bool IsDamaged(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// On success `error` keeps whatever it held before, while `code`, if given, is set either way. The
// message is allocated by SQLite and must be freed with sqlite3_free; when there is none, the
// generic text for the code is used.
bool Exec(sqlite3* db, const char* sql, std::string& error, int* code = nullptr) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (code) *code = rc;
  if (rc == SQLITE_OK) return true;
  error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return false;
}

// Switching a new record to WAL needs the file to itself, and SQLite reports a
// second copy's lock at once there instead of calling the busy handler: two
// copies that open a new record together wait for each other here instead.
bool SwitchToWal(sqlite3* db, std::string& error, int& code) {
  // A steady clock keeps the wait at kBusyTimeoutMs even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (!Exec(db, "PRAGMA journal_mode = WAL", error, &code)) {
    // Only a lock is worth waiting for; other errors, damage included, return at once with their
    // code. The mask also catches extended forms such as SQLITE_BUSY_RECOVERY, where 261 & 0xff is
    // 5.
    if ((code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Each step brings the schema from version i to i + 1; a new database goes
// through all of them. Version 1 was the first layout; version 2 added the
// hint count, the verbs of each lesson (derived from the passes of version 1's
// answers) and the index of the review schedule; version 3 the running totals
// of the missed forms (filled from the answers), which the most-missed list
// reads instead of every answer.
constexpr std::array<const char*, kSchemaVersion> kMigrations = {
    R"sql(
CREATE TABLE lessons (
  id INTEGER PRIMARY KEY,
  table_name TEXT NOT NULL,
  table_path TEXT NOT NULL,
  table_hash TEXT NOT NULL,
  start_number INTEGER NOT NULL,
  lesson_order TEXT NOT NULL CHECK (lesson_order IN ('forward', 'reverse', 'random', 'review')),
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  points INTEGER,
  percent INTEGER,
  ending TEXT NOT NULL CHECK (ending IN ('completed', 'aborted', 'quit'))
);
CREATE TABLE answers (
  lesson_id INTEGER NOT NULL REFERENCES lessons (id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  verb_row INTEGER NOT NULL,
  pass INTEGER NOT NULL,
  person_column INTEGER NOT NULL,
  verb TEXT NOT NULL,
  person TEXT NOT NULL,
  expected TEXT NOT NULL,
  attempts INTEGER NOT NULL,
  errors INTEGER NOT NULL,
  reveals INTEGER NOT NULL,
  gave_up INTEGER NOT NULL,
  accepted TEXT NOT NULL,
  duration_ms INTEGER NOT NULL,
  PRIMARY KEY (lesson_id, seq)
) WITHOUT ROWID;
CREATE INDEX lessons_by_name ON lessons (table_name COLLATE NOCASE, started_at);
)sql",
    R"sql(
ALTER TABLE answers ADD COLUMN hints INTEGER NOT NULL DEFAULT 0;
CREATE TABLE verbs (
  lesson_id INTEGER NOT NULL REFERENCES lessons (id) ON DELETE CASCADE,
  verb_row INTEGER NOT NULL,
  repeats INTEGER NOT NULL,
  PRIMARY KEY (lesson_id, verb_row)
) WITHOUT ROWID;
INSERT INTO verbs (lesson_id, verb_row, repeats)
  SELECT lesson_id, verb_row, MAX(pass) FROM answers GROUP BY lesson_id, verb_row;
CREATE INDEX lessons_by_hash ON lessons (table_hash, ended_at);
)sql",
    R"sql(
CREATE TABLE missed_forms (
  table_name TEXT NOT NULL COLLATE NOCASE,
  verb TEXT NOT NULL,
  person TEXT NOT NULL,
  expected TEXT NOT NULL,
  misses INTEGER NOT NULL,
  errors INTEGER NOT NULL,
  reveals INTEGER NOT NULL,
  gave_up INTEGER NOT NULL,
  last_missed INTEGER NOT NULL,
  PRIMARY KEY (table_name, verb, person, expected)
) WITHOUT ROWID;
INSERT INTO missed_forms
  SELECT l.table_name, a.verb, a.person, a.expected, COUNT(*), SUM(a.errors), SUM(a.reveals),
         SUM(a.gave_up), MAX(l.ended_at)
  FROM answers a JOIN lessons l ON l.id = a.lesson_id
  WHERE a.errors > 0 OR a.reveals > 0 OR a.gave_up > 0
  GROUP BY l.table_name COLLATE NOCASE, a.verb, a.person, a.expected;
)sql",
};

// Returns -1 on failure with the reason in `code`, since 0 is a real answer: the version of a
// database that no migration has touched.
int ReadUserVersion(sqlite3* db, int& code) {
  Statement st(db, "PRAGMA user_version");
  code = st.Code();
  if (!st.Ok()) return -1;
  code = st.Step();
  if (code != SQLITE_ROW) return -1;
  // SQLITE_ROW is a success here, so callers get SQLITE_OK rather than a code they could take for
  // an error.
  code = SQLITE_OK;
  return static_cast<int>(st.Int(0));
}

// Local time with the largest unit first, so that names made from it sort by time. The 15
// characters and their terminator fit the buffer.
std::string Stamp(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return text;
}

}  // namespace

HistoryStore::~HistoryStore() { Close(); }

// Can be called repeatedly. It leaves path_ and mode_ alone, and AddLesson relies on that when it
// closes a damaged file, moves it aside and opens the same path again.
void HistoryStore::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Returns false in every case, so a caller can record the reason and leave in one statement.
bool HistoryStore::Fail(const std::string& what) {
  error_ = what;
  return false;
}

// Entry v of kMigrations leads from version v to v + 1: a version 1 record with target 3 runs
// entries 1 and 2, then gets user_version 3. All of it is one transaction, so a failing step
// leaves the old layout and the old number together.
bool HistoryStore::Migrate(sqlite3* db, int target, std::string& error) {
  int code = SQLITE_OK;
  int version = ReadUserVersion(db, code);
  if (version < 0) {
    error = sqlite3_errstr(code);
    return false;
  }
  if (version > kSchemaVersion) {
    error = "the record was written by a newer version of the program (schema " +
            std::to_string(version) + ")";
    return false;
  }
  // A current record returns here without taking the write lock.
  if (version >= target) return true;
  // IMMEDIATE takes the write lock at once, so the version read next cannot change before the
  // commit. Under a plain BEGIN two copies could both see the old version and both start
  // migrating.
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
  // Another copy may have migrated while this one waited for the lock.
  version = ReadUserVersion(db, code);
  for (int v = version; v >= 0 && v < target; ++v) {
    if (!Exec(db, kMigrations[static_cast<std::size_t>(v)], error)) {
      // The rollback's own message goes to a separate string, so the reason for the failed step
      // survives in `error`.
      std::string ignored;
      Exec(db, "ROLLBACK", ignored);
      return false;
    }
  }
  std::string setVersion = "PRAGMA user_version = " + std::to_string(target);
  // A negative version means the second read failed; the loop was then skipped and only `code`
  // knows why, so the text is made from it below if `error` is empty.
  if (version < 0 || !Exec(db, setVersion.c_str(), error) || !Exec(db, "COMMIT", error)) {
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
    if (error.empty()) error = sqlite3_errstr(code);
    return false;
  }
  return true;
}

// On true either db_ is open or emptyReadOnly_ is set; on false no connection is left. `damaged`
// tells the caller whether moving the file aside could help, and stays false for errors such as
// missing permission.
bool HistoryStore::OpenOnce(bool& damaged) {
  damaged = false;
  const bool writing = mode_ == OpenMode::ReadWrite;
  if (writing) {
    // The folders above the database, private like the progress file's.
    platform::MakeDirectories(platform::FolderPart(path_), kDirectoryMode);
    // Created here so that it is 0600 whatever the umask; SQLite gives its WAL
    // and shared-memory files the same mode.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    // A folder that could not be made also shows up here, as the error of the open. O_NOFOLLOW
    // makes a symbolic link in the file's place fail, and without O_TRUNC an existing record keeps
    // its contents.
    if (fd < 0) return Fail(path_ + ": " + std::strerror(errno));
    ::close(fd);
  } else {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
      // Only a missing file counts as an empty record; a folder without access, for example, is
      // still an error.
      if (errno != ENOENT) return Fail(path_ + ": " + std::strerror(errno));
      // db_ stays null, so IsOpen() is false although the open succeeds.
      emptyReadOnly_ = true;
      return true;
    }
  }
  // SQLITE_OPEN_CREATE is not needed, since a writing open has already created the file above.
  int flags = writing ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a connection, which holds the message and has to be
    // closed. The text is copied first because it belongs to the connection.
    std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Close();
    return Fail(path_ + ": " + reason);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  std::string error;
  int code = SQLITE_OK;
  // SQLite reads the file lazily, so a file that is no database usually passes sqlite3_open_v2 and
  // is first noticed by this query.
  int version = ReadUserVersion(db_, code);
  if (version < 0) {
    damaged = IsDamaged(code);
    std::string reason = sqlite3_errmsg(db_);
    Close();
    return Fail(path_ + ": " + reason);
  }
  // `damaged` stays false on this path, which keeps Open from renaming a healthy record.
  if (version > kSchemaVersion) {  // a newer program's record: leave it as it is
    Close();
    return Fail(path_ + ": the record was written by a newer version of the program (schema " +
                std::to_string(version) + ")");
  }
  // The order matters: foreign_keys has no effect inside a transaction, so it is set before
  // Migrate begins one. It and synchronous belong to the connection, not the file, and are set
  // again at each writing open.
  if (writing) {
    // In WAL mode NORMAL syncs at checkpoints, not at every commit: a lesson's end
    // does not wait for the disk, and a crash of the program loses nothing; only
    // the last lessons before a power failure can be lost, never the file's sense.
    if (!SwitchToWal(db_, error, code) ||
        !Exec(db_, "PRAGMA synchronous = NORMAL", error, &code) ||
        !Exec(db_, "PRAGMA foreign_keys = ON", error, &code) ||
        !Migrate(db_, kSchemaVersion, error)) {
      damaged = IsDamaged(code) || IsDamaged(sqlite3_extended_errcode(db_));
      Close();
      return Fail(path_ + ": " + error);
    }
  } else if (version != kSchemaVersion) {
    Close();
    if (version == 0) {  // created, but never written
      emptyReadOnly_ = true;
      return true;
    }
    return Fail(path_ + ": the record's schema version " + std::to_string(version) +
                (version > kSchemaVersion ? " is newer than this program's"
                                          : " is older and must first be opened by a lesson"));
  }
  return true;
}

// The connection must be closed before this. Renaming frees path_, so the following OpenOnce
// creates a new file there and the damaged one is kept.
bool HistoryStore::MoveAside() {
  std::string target = path_ + ".broken-" + Stamp(platform::CurrentTime());
  // Another rename in the same second gets a number of its own.
  for (int n = 2; access(target.c_str(), F_OK) == 0 && n < 100; ++n)
    target = path_ + ".broken-" + Stamp(platform::CurrentTime()) + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), target.c_str()) != 0)
    return Fail(path_ + ": damaged, and it cannot be moved aside: " + std::strerror(errno));
  // The journal files belong to the damaged file; they go with it.
  for (const char* suffix : {"-wal", "-shm"}) {
    // Left behind, these files would lie beside the new database under the very names SQLite looks
    // for. A failure to move them is not reported, as the main file has already gone.
    std::string from = path_ + suffix;
    if (access(from.c_str(), F_OK) == 0) std::rename(from.c_str(), (target + suffix).c_str());
  }
  movedAside_ = target;
  return true;
}

// Any earlier connection and its results are dropped first, so a store can be opened again on
// another path or in another mode.
bool HistoryStore::Open(const std::string& path, OpenMode mode) {
  Close();
  path_ = path;
  mode_ = mode;
  error_.clear();
  movedAside_.clear();
  emptyReadOnly_ = false;
  if (path_.empty()) return Fail("the record has no place (no data directory)");
  bool damaged = false;
  if (OpenOnce(damaged)) return true;
  // A lock, a full disk or a newer schema ends here; only damage met while writing earns the
  // second try.
  if (!damaged || mode_ != OpenMode::ReadWrite) return false;
  // Both MoveAside and OpenOnce may overwrite error_, so the first reason is saved to be joined
  // with the second.
  std::string reason = error_;
  if (!MoveAside()) return false;
  if (OpenOnce(damaged)) return true;
  error_ = reason + "; " + error_;
  return false;
}

// Gives 0 without a connection, as for an empty read-only record, and -1 when the version cannot
// be read.
int HistoryStore::UserVersion() {
  if (!db_) return 0;
  int code = SQLITE_OK;
  return ReadUserVersion(db_, code);
}

namespace {

// Runs the statements of one lesson; false with the failing code in `code`.
bool InsertLesson(sqlite3* db, const LessonRow& lesson, int& code, std::string& reason) {
  // Takes the message at once, before another call on the connection can replace it. Rolling back
  // is left to WriteLesson.
  auto failed = [&](const Statement& st) {
    code = st.Code();
    reason = sqlite3_errmsg(db);
    return false;
  };
  Statement insert(db,
                   "INSERT INTO lessons (table_name, table_path, table_hash, start_number, "
                   "lesson_order, started_at, ended_at, points, percent, ending) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!insert.Ok()) return failed(insert);
  insert.Bind(1, lesson.tableName);
  insert.Bind(2, lesson.tablePath);
  insert.Bind(3, lesson.tableHash);
  insert.Bind(4, lesson.startNumber);
  insert.Bind(5, lesson.order);
  insert.Bind(6, lesson.startedAt);
  insert.Bind(7, lesson.endedAt);
  insert.Bind(8, lesson.points);
  insert.Bind(9, lesson.percent);
  insert.Bind(10, lesson.ending);
  if (insert.Step() != SQLITE_DONE) return failed(insert);
  // The INSERT leaves out id, so SQLite chooses it; as an INTEGER PRIMARY KEY it is the rowid. The
  // verbs and answers refer to it, which is why the lesson goes in first.
  const std::int64_t id = sqlite3_last_insert_rowid(db);

  Statement verb(db, "INSERT INTO verbs (lesson_id, verb_row, repeats) VALUES (?1, ?2, ?3)");
  if (!verb.Ok()) return failed(verb);
  // Two entries with the same row would break the primary key (lesson_id, verb_row) and so fail
  // the whole lesson.
  for (const VerbRecord& v : lesson.verbs) {
    verb.Bind(1, id);
    verb.Bind(2, v.row);
    verb.Bind(3, v.repeats);
    if (verb.Step() != SQLITE_DONE) return failed(verb);
    verb.Reset();
  }

  Statement answer(db,
                   "INSERT INTO answers (lesson_id, seq, verb_row, pass, person_column, verb, "
                   "person, expected, attempts, errors, reveals, gave_up, accepted, duration_ms, "
                   "hints) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  if (!answer.Ok()) return failed(answer);
  // Numbers the answers from 0 in the order of the vector. As it is part of the key, the same verb
  // and person may occur several times in a lesson.
  std::int64_t seq = 0;
  for (const AnswerRow& a : lesson.answers) {
    answer.Bind(1, id);
    answer.Bind(2, seq++);
    answer.Bind(3, a.row);
    answer.Bind(4, a.pass);
    answer.Bind(5, a.column);
    answer.Bind(6, a.verb);
    answer.Bind(7, a.person);
    answer.Bind(8, a.expected);
    answer.Bind(9, a.attempts);
    answer.Bind(10, a.errors);
    answer.Bind(11, a.reveals);
    answer.Bind(12, a.gaveUp ? 1 : 0);
    answer.Bind(13, a.accepted);
    answer.Bind(14, a.durationMs);
    answer.Bind(15, a.hints);
    if (answer.Step() != SQLITE_DONE) return failed(answer);
    answer.Reset();
  }

  // In the update a bare name is the stored value and `excluded` the new row: a form with 2 misses
  // and 3 errors, missed again with 1 error, becomes 3 and 4. The key's table_name ignores ASCII
  // case, so names that differ only in case share their totals.
  Statement missed(db,
                   "INSERT INTO missed_forms (table_name, verb, person, expected, misses, errors, "
                   "reveals, gave_up, last_missed) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8) "
                   "ON CONFLICT (table_name, verb, person, expected) DO UPDATE SET "
                   "misses = misses + 1, errors = errors + excluded.errors, "
                   "reveals = reveals + excluded.reveals, gave_up = gave_up + excluded.gave_up, "
                   "last_missed = MAX(last_missed, excluded.last_missed)");
  if (!missed.Ok()) return failed(missed);
  for (const AnswerRow& a : lesson.answers) {
    // Hints alone do not make a miss. The third migration and VerbOutcomes use the same condition,
    // so a change here has to be made there too, or old and new totals would count different
    // things.
    if (a.errors == 0 && a.reveals == 0 && !a.gaveUp) continue;
    missed.Bind(1, lesson.tableName);
    missed.Bind(2, a.verb);
    missed.Bind(3, a.person);
    missed.Bind(4, a.expected);
    missed.Bind(5, a.errors);
    missed.Bind(6, a.reveals);
    missed.Bind(7, a.gaveUp ? 1 : 0);
    missed.Bind(8, lesson.endedAt);
    if (missed.Step() != SQLITE_DONE) return failed(missed);
    missed.Reset();
  }
  return true;
}

}  // namespace

bool HistoryStore::WriteLesson(const LessonRow& lesson, bool& damaged) {
  damaged = false;
  std::string error;
  int code = SQLITE_OK;
  // Waits for another copy's lock here, for at most about kBusyTimeoutMs, before a row is
  // inserted.
  if (!Exec(db_, "BEGIN IMMEDIATE", error, &code)) {
    damaged = IsDamaged(code);
    return Fail(path_ + ": " + error);
  }
  std::string reason;
  bool inserted = InsertLesson(db_, lesson, code, reason);
  // A failed COMMIT is handled like a failed insert: nothing of the lesson stays, neither its rows
  // nor its additions to the totals.
  if (!inserted || !Exec(db_, "COMMIT", error, &code)) {
    // InsertLesson fills `reason` itself; after a failed COMMIT the text is in `error`.
    if (inserted) reason = error;
    // Read before the ROLLBACK, whose own result would replace the connection's last error code.
    damaged = IsDamaged(code) || IsDamaged(sqlite3_extended_errcode(db_));
    std::string ignored;
    Exec(db_, "ROLLBACK", ignored);
    return Fail(path_ + ": " + reason);
  }
  return true;
}

bool HistoryStore::AddLesson(const LessonRow& lesson) {
  if (!db_ || mode_ != OpenMode::ReadWrite) return Fail(path_ + ": the record is not open");
  // Cleared so that MovedAsidePath speaks of this call and not of an earlier Open.
  movedAside_.clear();
  bool damaged = false;
  if (WriteLesson(lesson, damaged)) return true;
  // A lock or a full disk leaves the record and the connection in place, so a later lesson can
  // still be written.
  if (!damaged) return false;
  // The file went bad under us: keep it for inspection and start afresh.
  std::string reason = error_;
  Close();
  if (!MoveAside()) return false;
  // The new file starts with just this lesson; the earlier ones remain in the file moved aside.
  // There is no third try.
  if (!OpenOnce(damaged) || !WriteLesson(lesson, damaged)) {
    error_ = reason + "; " + error_;
    return false;
  }
  return true;
}

// Lessons that started in the same second are ordered by id, the order in which they were
// numbered. NOCASE matches ASCII letters only, so accented capitals still count as different.
bool HistoryStore::Lessons(const std::string& tableName, std::vector<LessonRow>& out) {
  out.clear();
  if (emptyReadOnly_) return true;
  if (!db_) return Fail(path_ + ": the record is not open");
  Statement st(db_,
               "SELECT id, table_name, table_path, table_hash, start_number, lesson_order, "
               "started_at, ended_at, points, percent, ending FROM lessons "
               "WHERE table_name = ?1 COLLATE NOCASE ORDER BY started_at, id");
  if (!st.Ok()) return Fail(path_ + ": " + sqlite3_errmsg(db_));
  st.Bind(1, tableName);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    LessonRow row;
    row.id = st.Int(0);
    row.tableName = st.Text(1);
    row.tablePath = st.Text(2);
    row.tableHash = st.Text(3);
    row.startNumber = static_cast<int>(st.Int(4));
    row.order = st.Text(5);
    row.startedAt = st.Int(6);
    row.endedAt = st.Int(7);
    // Reading a NULL as a number would give 0, so the optional is left empty instead.
    if (!st.IsNull(8)) row.points = static_cast<int>(st.Int(8));
    if (!st.IsNull(9)) row.percent = static_cast<int>(st.Int(9));
    row.ending = st.Text(10);
    out.push_back(std::move(row));
  }
  // The loop also ends on an error, and rows read before it stay in `out`; the list is complete
  // only when the result is true.
  if (rc != SQLITE_DONE) return Fail(path_ + ": " + sqlite3_errmsg(db_));
  return true;
}

// Misses weigh first, so a form with 3 misses and 1 error comes before one with 2 misses and 9
// errors. The column itself is declared NOCASE, so the comparison needs no COLLATE. A limit of 0
// gives no rows, and SQLite takes a negative one as no limit.
bool HistoryStore::MostMissed(const std::string& tableName, int limit,
                              std::vector<MissedForm>& out) {
  out.clear();
  if (emptyReadOnly_) return true;
  if (!db_) return Fail(path_ + ": the record is not open");
  Statement st(db_,
               "SELECT verb, person, expected, misses, errors, reveals, gave_up, last_missed "
               "FROM missed_forms WHERE table_name = ?1 "
               "ORDER BY misses DESC, errors DESC, last_missed DESC, verb, person LIMIT ?2");
  if (!st.Ok()) return Fail(path_ + ": " + sqlite3_errmsg(db_));
  st.Bind(1, tableName);
  st.Bind(2, limit);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    MissedForm form;
    form.verb = st.Text(0);
    form.person = st.Text(1);
    form.expected = st.Text(2);
    form.misses = static_cast<int>(st.Int(3));
    form.errors = static_cast<int>(st.Int(4));
    form.reveals = static_cast<int>(st.Int(5));
    form.gaveUp = static_cast<int>(st.Int(6));
    form.lastMissed = st.Int(7);
    out.push_back(std::move(form));
  }
  if (rc != SQLITE_DONE) return Fail(path_ + ": " + sqlite3_errmsg(db_));
  return true;
}

// Answers are grouped by lesson and verb. Each comparison is 0 or 1, so of three answers with one
// error MAX gives 1, and a person asked again in a later pass counts once. Lessons without answers
// drop out of the join, and the order of the verbs within one lesson is not fixed.
bool HistoryStore::VerbOutcomes(const std::string& tableHash, std::vector<VerbOutcome>& out) {
  out.clear();
  if (emptyReadOnly_) return true;
  if (!db_) return Fail(path_ + ": the record is not open");
  Statement st(db_,
               "SELECT a.verb_row, l.ended_at, "
               "MAX(a.errors > 0 OR a.reveals > 0 OR a.gave_up > 0), "
               "COUNT(DISTINCT a.person_column) FROM lessons l JOIN answers a ON a.lesson_id = l.id "
               "WHERE l.table_hash = ?1 GROUP BY l.id, a.verb_row ORDER BY l.ended_at, l.id");
  if (!st.Ok()) return Fail(path_ + ": " + sqlite3_errmsg(db_));
  st.Bind(1, tableHash);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    VerbOutcome v;
    v.row = static_cast<int>(st.Int(0));
    v.when = st.Int(1);
    v.missed = st.Int(2) != 0;
    v.personsAnswered = static_cast<int>(st.Int(3));
    out.push_back(v);
  }
  if (rc != SQLITE_DONE) return Fail(path_ + ": " + sqlite3_errmsg(db_));
  return true;
}

namespace {

// Writes the high half of each byte first, so 0x2f becomes "2f"; the 32 bytes give 64 characters.
std::string DigestHex(sha256_ctx& ctx) {
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
  sha256_digest(&ctx, digest.size(), digest.data());
  std::string hex;
  static const char kHex[] = "0123456789abcdef";
  for (std::uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

}  // namespace

// Empty input still gives a full digest, so an empty result never comes from here.
std::string HashBytes(std::string_view bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return DigestHex(ctx);
}

std::string HashTableFile(const std::string& path, std::size_t taken) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // An empty string can stand for failure because a digest always has 64 characters.
  if (!fd.Valid()) return {};
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::array<std::uint8_t, 65536> buffer;
  // The bytes taken, whole.
  std::size_t left = taken;
  bool lineEnded = true;  // the last byte hashed ends a line (or none was hashed)
  while (left > 0) {
    // Keeps the last read from passing `taken`: for 70000 bytes the reads ask for 65536 and then
    // 4464.
    const std::size_t want = std::min(left, buffer.size());
    const platform::ReadResult read = platform::ReadFully(fd.Get(), buffer.data(), want);
    if (read.failed) return {};
    sha256_update(&ctx, read.bytes, buffer.data());
    // A read of no bytes keeps the earlier answer, which still describes the last byte hashed.
    if (read.bytes > 0) lineEnded = buffer[read.bytes - 1] == '\n';
    // Leaves `left` above 0, which skips the step for the rest of the line: past the end of the
    // file there is none.
    if (read.bytes < want) break;  // the end of the file
    left -= read.bytes;
  }
  // Then the rest of their last line.
  if (left == 0 && !lineEnded) {
    // The descriptor stands just behind the bytes taken, so this read continues in the middle of
    // their last line.
    const platform::ReadResult read =
        platform::ReadFully(fd.Get(), buffer.data(), kTableHashLineTail);
    if (read.failed) return {};
    const void* lineFeed = std::memchr(buffer.data(), '\n', read.bytes);
    // Counts the line feed itself: found at index 4, it adds 5 bytes. Without one, everything read
    // is added, and at the very end of the file that is nothing.
    const std::size_t rest =
        lineFeed ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineFeed) -
                                            buffer.data()) + 1
                 : read.bytes;
    sha256_update(&ctx, rest, buffer.data());
  }
  return DigestHex(ctx);
}

std::string HashFile(const std::string& path) {
  // No file reaches this size, so the loop runs until a short read and the line step is never
  // taken.
  return HashTableFile(path, std::numeric_limits<std::size_t>::max());
}

}  // namespace history
