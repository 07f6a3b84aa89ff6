// The learning record's costs on the paths a learner takes, each beside its
// limit, with a record of 10,000 lessons (30 answers each) in a scratch data
// directory:
//   - the end of a lesson: the recorder's LessonEnds (one transaction of a
//     lesson of five verbs and six persons), on the record already open, and the
//     first lesson of a run, which also opens the record;
//   - the history window: from the button's handler reading the record to the
//     window shown and its plot painted, on the display bench/run provides;
//   - `drilva --history TABLE` and `--csv`, as processes, from start to exit.
// Prints bench/run's tab-separated lines. Usage: bench_history [DRILVA]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/learning_record.h"
#include "history/history_store.h"
#include "history/recorder.h"
#include "history/report.h"
#include "platform/platform.h"
#include "platform/qt/history_window.h"

namespace {

constexpr int kLessons = 10'000;
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const char* const kVerbs[] = {"avoir", "être", "aller", "faire", "dire", "pouvoir", "voir",
                              "savoir", "vouloir", "venir"};
const char* const kPersons[] = {"je", "tu", "il/elle", "nous", "vous", "ils/elles"};

// Fills the record with lessons over three years, as fast as SQLite takes them.
bool FillRecord(const std::string& path, int lessons) {
  {
    history::HistoryStore store;  // the schema, as the program makes it
    if (!store.Open(path)) {
      std::fprintf(stderr, "bench_history: %s\n", store.LastError().c_str());
      return false;
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* lesson = nullptr;
  sqlite3_stmt* answer = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO lessons (table_name, table_path, table_hash, start_number, "
                     "lesson_order, started_at, ended_at, points, percent, ending) VALUES "
                     "('fkatuyou.txt', '/t/fkatuyou.txt', 'h', ?1, ?2, ?3, ?4, ?5, ?5, ?6)",
                     -1, &lesson, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO answers (lesson_id, seq, verb_row, pass, person_column, verb, "
                     "person, expected, attempts, errors, reveals, gave_up, accepted, duration_ms) "
                     "VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, 0, 0, 'exact', 2500)",
                     -1, &answer, nullptr);
  const std::int64_t start = 1'700'000'000;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < lessons; ++i) {
    const std::int64_t when = start + std::int64_t{i} * 9000;  // about every 2.5 hours
    const bool completed = next() % 10 != 0;
    sqlite3_bind_int(lesson, 1, 1 + 5 * (i % 2));
    sqlite3_bind_text(lesson, 2, i % 7 == 0 ? "review" : "forward", -1, SQLITE_STATIC);
    sqlite3_bind_int64(lesson, 3, when);
    sqlite3_bind_int64(lesson, 4, when + 300);
    if (completed) sqlite3_bind_int(lesson, 5, 60 + static_cast<int>(next() % 41));
    else sqlite3_bind_null(lesson, 5);
    sqlite3_bind_text(lesson, 6, completed ? "completed" : "aborted", -1, SQLITE_STATIC);
    sqlite3_step(lesson);
    sqlite3_reset(lesson);
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    for (int seq = 0; seq < 30; ++seq) {
      const int verb = (i % 2) * 5 + seq / 6;
      const int errors = next() % 10 == 0 ? 1 + static_cast<int>(next() % 3) : 0;
      const std::string form = std::string(kVerbs[verb]).substr(0, 3) + "-" +
                               std::to_string(seq % 6);
      sqlite3_bind_int64(answer, 1, id);
      sqlite3_bind_int(answer, 2, seq);
      sqlite3_bind_int(answer, 3, verb + 1);
      sqlite3_bind_int(answer, 4, 2 + seq % 6);
      sqlite3_bind_text(answer, 5, kVerbs[verb], -1, SQLITE_STATIC);
      sqlite3_bind_text(answer, 6, kPersons[seq % 6], -1, SQLITE_STATIC);
      sqlite3_bind_text(answer, 7, form.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(answer, 8, errors + 1);
      sqlite3_bind_int(answer, 9, errors);
      sqlite3_step(answer);
      sqlite3_reset(answer);
    }
  }
  sqlite3_finalize(lesson);
  sqlite3_finalize(answer);
  bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// One lesson of five verbs of six persons, reported as the drill reports it.
void ReportLesson(drilva::LessonRecorder& recorder) {
  recorder.LessonBegins(1, drilva::LessonOrderKind::Forward);
  for (int verb = 0; verb < 5; ++verb)
    for (int person = 0; person < 6; ++person) {
      drilva::AnswerRecord a;
      a.row = verb + 1;
      a.column = person + 2;
      a.verb = kVerbs[verb];
      a.person = kPersons[person];
      a.expected = "form";
      a.stats.attempts = 1;
      a.stats.durationMs = 2000;
      recorder.AnswerRecorded(a);
    }
  recorder.LessonEnds(drilva::LessonEnding::Completed, 100, 100);
}

void Line(const char* figure, const std::string& what, double value, const char* limit,
          const char* target) {
  std::printf("%s\t%s\t%.2f\t%s\t%s\n", figure, what.c_str(), value, limit, target);
}

// Runs the program with these arguments, output thrown away; the wall time in ms.
double TimeProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::fflush(stdout);  // the child must not write the parent's lines again
  const auto started = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_history: %s failed (%d)\n", program.c_str(), status);
    std::exit(1);
  }
  return Ms(Clock::now() - started);
}

// Stops the clock at the plot's first paint.
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* work = std::getenv("DRILVA_BENCH_WORK");
  std::string base = work ? work : "/tmp";
  std::string data = base + "/history-bench";
  std::string mkdir = "mkdir -p '" + data + "/drilva'";
  if (std::system(mkdir.c_str()) != 0) return 1;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::string path = data + "/drilva/" + history::kDatabaseName;
  std::remove(path.c_str());
  if (!FillRecord(path, kLessons)) return 1;
  std::fprintf(stderr, "bench_history: %d lessons in %s\n", kLessons, path.c_str());

  QApplication app(argc, argv);
  platform::SetApplicationName("drilva");

  // --- The end of a lesson. -----------------------------------------------------
  std::vector<double> first, later;
  for (int run = 0; run < kRuns; ++run) {
    history::HistoryRecorder recorder(path, {"fkatuyou.txt", "/t/fkatuyou.txt", "h"}, nullptr);
    auto t0 = Clock::now();
    ReportLesson(recorder);  // opens the record, then writes
    first.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    ReportLesson(recorder);
    later.push_back(Ms(Clock::now() - t0));
  }
  Line("history record", "a lesson's end: 30 answers in one transaction, record open, median (ms)",
       Median(later), "5", "< 5");
  Line("history record, first", "the first lesson's end of a run, opening the record too (ms)",
       Median(first), "5", "< 5");

  // --- The history window. ------------------------------------------------------
  std::vector<double> load, window;
  int points = 0;
  for (int run = 0; run < 7; ++run) {
    auto t0 = Clock::now();
    history::HistoryStore store;
    history::Report report;
    if (!store.Open(path) || !history::LoadReport(store, "fkatuyou.txt", report)) return 1;
    platform::HistoryView view = drilva::BuildHistoryView(report);
    load.push_back(Ms(Clock::now() - t0));
    points = static_cast<int>(view.points.size());
    platform::qt::HistoryWindow win(view);
    PaintWatch watch;
    win.Plot()->installEventFilter(&watch);
    win.show();
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    window.push_back(Ms(Clock::now() - t0));
    if (!watch.painted) std::fprintf(stderr, "bench_history: the plot was not painted\n");
  }
  Line("history window", "button to the window shown and its plot painted, " +
                             std::to_string(points) + " points, median of 7 (ms)",
       Median(window), "250", "< 250");
  Line("history window, record read", "of which reading the record and building the view (ms)",
       Median(load), "", "");

  // --- The command line. --------------------------------------------------------
  std::string build = std::getenv("DRILVA_BENCH_BUILD") ? std::getenv("DRILVA_BENCH_BUILD") : ".";
  std::string drilva = argc > 1 ? argv[1] : build + "/drilva";
  std::vector<double> text, csv;
  for (int run = 0; run < 7; ++run) {
    text.push_back(TimeProcess(drilva, {"--history", "fkatuyou.txt"}));
    csv.push_back(TimeProcess(drilva, {"--history", "fkatuyou.txt", "--csv"}));
  }
  Line("--history", "drilva --history TABLE, 10,000 lessons, whole process, median of 7 (ms)",
       Median(text), "250", "< 250");
  Line("--history --csv", "drilva --history TABLE --csv, whole process, median of 7 (ms)",
       Median(csv), "250", "< 250");
  return 0;
}
