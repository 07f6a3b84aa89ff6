// The learning record: every lesson and every answer, kept per user in one
// SQLite database next to the progress file. Opened in WAL mode with a busy
// timeout, so that two running copies can record at once; the schema carries
// its version (PRAGMA user_version) and older versions are migrated forward.
// Nothing here stops a lesson: every failure is a false result with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace history {

constexpr int kSchemaVersion = 3;
constexpr int kBusyTimeoutMs = 2000;  // how long a write waits for another copy's lock
constexpr const char* kDatabaseName = "history.sqlite3";

struct VerbRecord {
  int row = 0;
  int repeats = 0;  // times the learner asked for the verb again with "u"
};

struct AnswerRow {
  int row = 0;
  int column = 0;
  int pass = 0;
  std::string verb;
  std::string person;
  std::string expected;
  int attempts = 0;
  int errors = 0;
  int reveals = 0;
  int hints = 0;
  bool gaveUp = false;
  std::string accepted;  // exact, composed, display, loose, completed, gave-up
  int durationMs = 0;
};

struct LessonRow {
  std::int64_t id = 0;  // set when read back
  std::string tableName;  // the file name, as the progress file keys the table
  std::string tablePath;  // absolute
  std::string tableHash;  // SHA-256 of the table file's bytes, hex
  int startNumber = 0;
  std::string order;  // forward, reverse, random, review
  std::int64_t startedAt = 0;  // Unix seconds
  std::int64_t endedAt = 0;
  std::optional<int> points;   // completed lessons only
  std::optional<int> percent;
  std::string ending;  // completed, aborted, quit
  std::vector<VerbRecord> verbs;
  std::vector<AnswerRow> answers;
};

// One form of the table and how often it went wrong.
struct MissedForm {
  std::string verb;
  std::string person;
  std::string expected;
  int misses = 0;  // answers with an error, a reveal or a give-up
  int errors = 0;
  int reveals = 0;
  int gaveUp = 0;
  std::int64_t lastMissed = 0;
};

// One verb of one lesson, for the review schedule.
struct VerbOutcome {
  int row = 0;
  std::int64_t when = 0;  // the lesson's end
  bool missed = false;    // an error, a reveal or a give-up in any of its answers
  int personsAnswered = 0;
};

enum class OpenMode { ReadWrite, ReadOnly };

class HistoryStore {
 public:
  HistoryStore() = default;
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // The database's place: history.sqlite3 in the progress file's directory.
  static std::string DefaultPath();

  // Opens (creating the directory 0700 and the file 0600 when writing) and
  // migrates. A file that SQLite reports as damaged is renamed aside when
  // writing (MovedAsidePath tells where) and a new one is started; read-only,
  // it is an error. A read-only open of a missing file is not an error: the
  // record is simply empty.
  bool Open(const std::string& path, OpenMode mode = OpenMode::ReadWrite);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Writes the lesson with its verbs and answers in one transaction.
  bool AddLesson(const LessonRow& lesson);

  // The table's lessons, oldest first (verbs and answers not filled in).
  bool Lessons(const std::string& tableName, std::vector<LessonRow>& out);
  // The forms of the table missed most often, at most limit of them.
  bool MostMissed(const std::string& tableName, int limit, std::vector<MissedForm>& out);
  // Every verb of every lesson of the table with these bytes, oldest first.
  bool VerbOutcomes(const std::string& tableHash, std::vector<VerbOutcome>& out);

  int UserVersion();
  const std::string& Path() const { return path_; }
  // Why the last call failed (English, one line, with SQLite's own reason).
  const std::string& LastError() const { return error_; }
  // Where a damaged file went when Open moved it aside; empty otherwise.
  const std::string& MovedAsidePath() const { return movedAside_; }

  // Brings a database from its version to kSchemaVersion (or to `target`, for
  // tests that need an older layout).
  static bool Migrate(sqlite3* db, int target, std::string& error);

 private:
  bool OpenOnce(bool& damaged);
  bool Fail(const std::string& what);
  bool MoveAside();
  bool WriteLesson(const LessonRow& lesson, bool& damaged);

  sqlite3* db_ = nullptr;
  std::string path_;
  OpenMode mode_ = OpenMode::ReadWrite;
  std::string error_;
  std::string movedAside_;
  bool emptyReadOnly_ = false;  // read-only and no file yet
};

// The bytes a table's identity may cover past the last byte the reader took,
// when they hold the rest of that byte's line.
constexpr std::size_t kTableHashLineTail = 4096;

// A table file's identity: SHA-256 (hex) of the first `taken` bytes of the file
// (the bytes the table reader took) and of the rest of the line they end in, up
// to its line feed, at most kTableHashLineTail bytes further. A table read
// whole, or one whose last cell ends its last line, is hashed whole; what
// follows the line of a full table's last cell never changes it. Empty when the
// file cannot be read.
std::string HashTableFile(const std::string& path, std::size_t taken);
// SHA-256 (hex) of all the file's bytes; empty when it cannot be read.
std::string HashFile(const std::string& path);
// SHA-256 (hex) of these bytes.
std::string HashBytes(std::string_view bytes);
// The bytes HashTableFile(path, taken) hashes, so that they can be hashed
// later: false, with nothing read, when the file cannot be read or more than
// `limit` bytes of it are taken.
bool ReadTableBytes(const std::string& path, std::size_t taken, std::size_t limit, std::string& bytes);

}  // namespace history
