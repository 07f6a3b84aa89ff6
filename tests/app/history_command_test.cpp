// `drilva --history TABLE [--csv]`: the record as aligned text or CSV, and its failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <sstream>

#include "app/history_command.h"
#include "history/history_store.h"
#include "tests/support/test_support.h"

namespace {

// Add writes lessons into a real database in the test's directory, and Run calls the command in
// this process and keeps what it printed. Run passes no database path, so Database() has to name
// the place where the command itself looks. The time zone is set to UTC for the test because the
// expected texts hold clock times; the user's own setting is put back afterwards.
class HistoryCommandTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    const char* tz = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. hadTz_ is kept
    // apart since an unset TZ and an empty one are different settings.
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ.
    tzset();
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    HeadlessTest::TearDown();
  }
  std::string Database() const { return temp().File("progress/history.sqlite3"); }
  int Run(const std::vector<std::string>& arguments) {
    // Emptied first, so that a second Run in one test is not judged by the first one's output.
    out_.str("");
    err_.str("");
    return drilva::RunHistoryCommand({"drilva", out_, err_}, arguments);
  }
  void Add(const std::string& name, std::int64_t when, const std::string& order,
           std::optional<int> percent, const std::string& ending,
           std::vector<history::AnswerRow> answers = {}) {
    history::HistoryStore store;
    ASSERT_TRUE(store.Open(Database())) << store.LastError();
    history::LessonRow l;
    l.tableName = name;
    l.tablePath = "/t/" + name;
    l.tableHash = "h";
    l.startNumber = 6;
    l.order = order;
    l.startedAt = when;
    // Every lesson lasts 2 minutes 5 seconds: one begun at 08:00:00 ends at 08:02:05, and two
    // together give the 4分10秒 of the text report.
    l.endedAt = when + 125;
    // One value serves as points and percent. With nullopt the report shows a dash and the CSV two
    // empty fields.
    l.points = percent;
    l.percent = percent;
    l.ending = ending;
    l.answers = std::move(answers);
    ASSERT_TRUE(store.AddLesson(l)) << store.LastError();
  }
  std::ostringstream out_, err_;

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

// Counts newline characters, so a last line without one is not counted.
long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

history::AnswerRow Missed(const std::string& verb, const std::string& person,
                          const std::string& expected, int errors, bool gaveUp) {
  history::AnswerRow a;
  a.row = 2;
  a.column = 2;
  a.verb = verb;
  a.person = person;
  a.expected = expected;
  // The wrong attempts and the one that ended the question.
  a.attempts = errors + 1;
  a.errors = errors;
  a.gaveUp = gaveUp;
  a.accepted = gaveUp ? "gave-up" : "exact";
  return a;
}

TEST_F(HistoryCommandTest, PrintsTheLessonsNewestLastThenTheMostMissedForms) {
  // 2027-01-15 08:00 UTC and a day later; another table's lesson is left out.
  Add("fkatuyou.txt", 1'800'000'000, "forward", 85, "completed",
      {Missed("être", "je", "suis", 2, false), Missed("aller", "nous", "allons", 0, true)});
  // Were this lesson counted, the average would be 92.5 and the run of 90 or more would be 1.
  Add("rkatuyou.txt", 1'800'000'100, "forward", 100, "completed");
  // Exactly 86,400 seconds after the first lesson. The name in capitals still belongs to the same
  // table, so être collects 2 + 1 = 3 errors. An aborted lesson has no percent, which leaves the
  // average at 85.0.
  Add("FKATUYOU.TXT", 1'800'086'400, "review", std::nullopt, "aborted",
      {Missed("être", "je", "suis", 1, false)});
  // Add stored the path under /t, so the lessons are found by file name and not by folder.
  ASSERT_EQ(Run({"/somewhere/else/fkatuyou.txt"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "学習の記録 - fkatuyou.txt\n"
            "\n"
            "完了したレッスン    1\n"
            "中断したレッスン    1\n"
            "練習した時間        4分10秒\n"
            "最近10回の平均      85.0\n"
            "90点以上の最長連続  0回\n"
            "\n"
            "レッスン\n"
            "日時              順序  開始番号  点数  結果\n"
            "2027-01-15 08:00  正順         6    85  完了\n"
            "2027-01-16 08:00  復習         6  -     中断\n"
            "\n"
            "よく間違える形（上位20）\n"
            "動詞   人称  正しい形  誤り  ?  *  最後の誤り\n"
            "être   je    suis         3  0  0  2027-01-16 08:02\n"
            "aller  nous  allons       0  0  1  2027-01-15 08:02\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(HistoryCommandTest, CsvHasAHeaderAndOneRowPerLesson) {
  // The comma in the name is what makes the CSV field need its quotes.
  Add("a,b.txt", 1'800'000'000, "random", 100, "completed");
  Add("a,b.txt", 1'800'000'300, "forward", std::nullopt, "quit");
  ASSERT_EQ(Run({"a,b.txt", "--csv"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "started,ended,table,order,start_number,points,percent,ending,table_hash\n"
            "2027-01-15T08:00:00Z,2027-01-15T08:02:05Z,\"a,b.txt\",random,6,100,100,completed,h\n"
            "2027-01-15T08:05:00Z,2027-01-15T08:07:05Z,\"a,b.txt\",forward,6,,,quit,h\n");
}

TEST_F(HistoryCommandTest, NoRecordYetIsNoLessonsAndCreatesNothing) {
  ASSERT_EQ(Run({"fkatuyou.txt"}), 0);
  EXPECT_EQ(out_.str(), "学習の記録 - fkatuyou.txt\n\nこの活用表のレッスンの記録はまだありません。\n");
  // Asking for the record must not leave an empty database behind.
  EXPECT_NE(access(Database().c_str(), F_OK), 0);
}

TEST_F(HistoryCommandTest, FailuresEndWithOneLineAndTheirStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* says;
  } cases[] = {
      {"no table", {}, 2, "usage: drilva --history TABLE [--csv]"},
      {"two tables", {"a.txt", "b.txt"}, 2, "not \"b.txt\""},
      {"an unknown option", {"a.txt", "--json"}, 2, "not \"--json\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.arguments), c.status);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    // Exactly one newline: the message is one finished line.
    EXPECT_EQ(Lines(err_.str()), 1);
    EXPECT_EQ(out_.str(), "");
  }
  // A damaged record is reported, never moved aside or repaired by a reader.
  ASSERT_EQ(mkdir(temp().File("progress").c_str(), 0700), 0);
  // A SQLite file begins with a fixed header text, which these bytes lack, so it cannot be read as
  // a database.
  testsupport::WriteFileBytes(Database(), std::string(4096, 'x'));
  // Status 1 is for a record that cannot be read; the wrong arguments above give 2.
  EXPECT_EQ(Run({"fkatuyou.txt"}), 1);
  EXPECT_NE(err_.str().find("the learning record cannot be read: "), std::string::npos);
  EXPECT_EQ(Lines(err_.str()), 1);
  EXPECT_EQ(testsupport::ReadFileBytes(Database()), std::string(4096, 'x'));
}

}  // namespace
