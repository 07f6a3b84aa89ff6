// Whole-program lessons on the headless backend leave exactly the expected rows
// in the learning record. The rows are read with SQL of the test's own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/learning_record.h"
#include "history/history_store.h"
#include "platform/headless/headless_backend.h"
#include "res/resources.h"
#include "tests/support/program_runner.h"
#include "table/conjugation_table.h"
#include "tests/support/test_support.h"

namespace {

// Seven verbs with two persons each (Windows-1252: é E9, ê EA, è E8).
const char kFrench[] =
    "pr\xE9sent,sens,je,tu,\r\n"
    "avoir,a,ai,as,\r\n"
    "\xEAtre,b,suis,es,\r\n"
    "aller,c,vais,vas,\r\n"
    "parler,d,parle,parles,\r\n"
    "finir,e,finis,finis,\r\n"
    "venir,f,viens,viens,\r\n"
    "r\xE9p\xE9ter,g,r\xE9p\xE8te,r\xE9p\xE8tes,\r\n";

// Every row of a query, its columns joined by '|'.
std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path;
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    ADD_FAILURE() << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c) row += "|";
      const unsigned char* text = sqlite3_column_text(st, c);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

class RecordProgramTest : public testsupport::HeadlessTest {
 protected:
  std::string Database() const { return temp().File("progress/history.sqlite3"); }
  std::vector<std::string> Lessons() {
    return Rows(Database(),
                "SELECT table_name, start_number, lesson_order, points, percent, ending, "
                "ended_at >= started_at FROM lessons ORDER BY id");
  }
  std::vector<std::string> Answers(int lesson) {
    return Rows(Database(),
                "SELECT verb_row, pass, person_column, verb, person, expected, attempts, errors, "
                "reveals, gave_up, accepted FROM answers WHERE lesson_id = " +
                    std::to_string(lesson) + " ORDER BY seq");
  }
};

TEST_F(RecordProgramTest, ACompletedLessonKeepsEveryAnswerAndTheRepeatedVerb) {
  const std::string table = temp().Write("fkatuyou.txt", kFrench);
  backend().DialogEnter();
  backend().Type("ax\ri\r");   // avoir, je: one wrong letter, then the rest
  backend().Type("?\rs\r\r");  // tu: "?" reveals the a, then the s
  backend().Type("*\res\ru");  // être: gives up on je, then tries the verb again
  backend().Type("suis\res\r\r");
  backend().Type("vais\rvas\r\rparle\rparles\r\rfinis\rFinis\r\r");
  backend().PressEnter();  // the score screen
  backend().DialogEscape();
  auto result = testsupport::RunDrilva(table);
  ASSERT_EQ(result.status, 0);
  EXPECT_TRUE(backend().MessageBoxes().empty());

  // avoir 18, être tried again 0, aller, parler and finir 20 each.
  EXPECT_EQ(Lessons(), std::vector<std::string>{"fkatuyou.txt|1|forward|78|78|completed|1"});
  // Verb rows count from 1 (avoir); row 0 is the header.
  EXPECT_EQ(Answers(1), (std::vector<std::string>{
                            "1|0|2|avoir|je|ai|2|1|0|0|exact",
                            "1|0|3|avoir|tu|as|2|1|1|0|exact",
                            "2|0|2|être|je|suis|1|0|0|1|gave-up",
                            "2|0|3|être|tu|es|1|0|0|0|exact",
                            "2|1|2|être|je|suis|1|0|0|0|exact",
                            "2|1|3|être|tu|es|1|0|0|0|exact",
                            "3|0|2|aller|je|vais|1|0|0|0|exact",
                            "3|0|3|aller|tu|vas|1|0|0|0|exact",
                            "4|0|2|parler|je|parle|1|0|0|0|exact",
                            "4|0|3|parler|tu|parles|1|0|0|0|exact",
                            "5|0|2|finir|je|finis|1|0|0|0|exact",
                            "5|0|3|finir|tu|finis|1|0|0|0|loose",
                        }));
  EXPECT_EQ(Rows(Database(), "SELECT verb_row, repeats FROM verbs ORDER BY verb_row"),
            (std::vector<std::string>{"1|0", "2|1", "3|0", "4|0", "5|0"}));
  EXPECT_EQ(Rows(Database(), "SELECT table_hash, table_path FROM lessons"),
            std::vector<std::string>{history::HashFile(table) + "|" + table});
}

// A full table: a header and 254 verbs of eight cells, 2040 cells in all, each
// line ended by CR LF; in UTF-8 or in Windows-1252 (with Shift_JIS).
std::string FullTable(bool utf8) {
  std::string text = utf8 ? "pr\xC3\xA9sent,\xE6\x84\x8F\xE5\x91\xB3,je,tu,il,nous,vous,ils,\r\n"
                          : "pr\xE9sent,\x88\xD3\x96\xA1,je,tu,il,nous,vous,ils,\r\n";
  for (int verb = 1; verb < 255; ++verb)
    text += (utf8 ? "\xC3\xAAtre" : "\xEAtre") + std::to_string(verb) + ",b,suis,es,est,sommes," +
            (utf8 ? "\xC3\xAAtes" : "\xEAtes") + ",sont,\r\n";
  return text;
}

// The table's identity in the record covers the bytes the reader takes (and the
// rest of their line): a table read whole keeps the SHA-256 of its bytes, and
// nothing past the line of the 2040th cell changes it, in either form.
TEST_F(RecordProgramTest, ATableIsKnownByTheBytesTheReaderTakes) {
  const std::string utf8Full = FullTable(true);
  const std::string cp1252Full = FullTable(false);
  std::string moreVerbs;
  for (int verb = 0; verb < 2000; ++verb) moreVerbs += "aimer,c,aime,aimes,aime,aimons,aimez,aiment,\r\n";
  const struct {
    const char* name;
    std::string table;       // what the file holds
    std::string identified;  // a file whose SHA-256 the identity must be
  } cases[] = {
      {"a short table, read whole", kFrench, kFrench},
      {"a full table, read whole", cp1252Full, cp1252Full},
      {"a full table and more verbs", cp1252Full + moreVerbs, cp1252Full},
      {"a full table and a comment", cp1252Full + "/* \x01\xFF */\n" + moreVerbs, cp1252Full},
      {"a full table, no line end after it", cp1252Full + "x,y", cp1252Full},
      {"a full UTF-8 table, read whole", utf8Full, utf8Full},
      {"a full UTF-8 table and more verbs", utf8Full + moreVerbs, utf8Full},
      {"a full UTF-8 table and bytes that are not UTF-8", utf8Full + "\xFF\xFE,\r\n", utf8Full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    const std::string path = temp().Write("fkatuyou.txt", c.table);
    const std::string expected = history::HashFile(temp().Write("expected.txt", c.identified));
    ASSERT_TRUE(drilva::LoadConjugationTable(path.c_str())) << drilva::LoadFailureReason();
    {
      drilva::LearningRecord record(path);
      EXPECT_EQ(record.Recorder().Table().hash, expected);
    }
    drilva::FreeConjugationTable();
  }
}

// The hash is made when the record is first written, from the bytes read with
// the table: a file changed in between does not change the table's identity.
TEST_F(RecordProgramTest, ATableChangedAfterItWasReadKeepsItsIdentity) {
  const std::string path = temp().Write("fkatuyou.txt", kFrench);
  const std::string expected = history::HashFile(path);
  ASSERT_TRUE(drilva::LoadConjugationTable(path.c_str())) << drilva::LoadFailureReason();
  {
    drilva::LearningRecord record(path);
    temp().Write("fkatuyou.txt", std::string(kFrench) + "aimer,c,aime,aimes,aime,aimons,aimez,aiment,\r\n");
    EXPECT_EQ(record.Recorder().Table().hash, expected);
  }
  drilva::FreeConjugationTable();
}

TEST_F(RecordProgramTest, EscAClosedWindowAndQEndLessonsAsRecorded) {
  const std::string table = temp().Write("fkatuyou.txt", kFrench);
  backend().DialogEnter();
  backend().Type("ai\r");
  backend().PressEscape();  // aborted in the second answer
  backend().DialogEnter();
  backend().Type("a");
  backend().CloseActiveWindow();  // aborted in the first answer
  backend().DialogEnter();
  backend().Type("ai\ras\rq");  // ended by q at the first prompt
  auto result = testsupport::RunDrilva(table);
  EXPECT_TRUE(result.exitCalled);
  EXPECT_EQ(Lessons(), (std::vector<std::string>{"fkatuyou.txt|1|forward|NULL|NULL|aborted|1",
                                                 "fkatuyou.txt|1|forward|NULL|NULL|aborted|1",
                                                 "fkatuyou.txt|1|forward|NULL|NULL|quit|1"}));
  EXPECT_EQ(Answers(1), std::vector<std::string>{"1|0|2|avoir|je|ai|1|0|0|0|exact"});
  EXPECT_TRUE(Answers(2).empty());
  EXPECT_EQ(Answers(3).size(), 2u);
}

TEST_F(RecordProgramTest, ACyrillicTableIsRecordedAsTheTerminalShowsIt) {
  const std::string table = temp().Write(
      "rkatuyou.txt", testsupport::ReadFileBytes(testsupport::SourcePath("samples/rkatuyou.txt")));
  backend().DialogEnter();
  backend().Type("ltkf.x\r\r");  // делаю on the Russian layout, a stray ч, then Enter
  backend().CloseActiveWindow();
  backend().DialogEscape();
  testsupport::RunDrilva(table);
  EXPECT_EQ(Answers(1), std::vector<std::string>{"1|0|2|делать|я|делаю|2|1|0|0|exact"});
}

TEST_F(RecordProgramTest, AnUnwritableRecordIsToldOnceAndTheLessonsGoOn) {
  const std::string table = temp().Write("fkatuyou.txt", kFrench);
  // A directory where the database file should be: it can never be opened.
  ASSERT_EQ(mkdir(temp().File("progress").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Database().c_str(), 0700), 0);
  backend().DialogEnter();
  backend().Type("ai\ras\r\rsuis\res\r\rvais\rvas\r\rparle\rparles\r\rfinis\rfinis\r\r");
  backend().PressEnter();
  backend().AnswerMessageBox();
  backend().DialogEnter();  // from 6: the table's last two verbs
  backend().Type("viens\rviens\r\rr'ep`ete\rr'ep`etes\r\r");
  backend().PressEnter();
  std::string shown;
  backend().Call([&] {
    for (platform::WindowId id : backend().Windows())
      if (backend().State(id)->isDialog) shown = backend().ControlText(id, res::kIdcStartNumber);
  });
  backend().DialogEscape();
  auto result = testsupport::RunDrilva(table);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(shown, "1");  // both lessons passed: 1, 6, and back to 1 past the end
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_NE(backend().MessageBoxes()[0].text.find("学習の記録を保存できませんでした"),
            std::string::npos);
  int lines = 0;
  for (const std::string& line : backend().StderrLines())
    lines += line.find("history.sqlite3") != std::string::npos;
  EXPECT_EQ(lines, 2);  // the box's own line, then one for the second lesson
}

// Every verb right but one error in avoir's first person: 99, and the start number moves to 6.
const char kAlmostAll[] = "ax\ri\ras\r\rsuis\res\r\rvais\rvas\r\rparle\rparles\r\rfinis\rfinis\r\r";

std::string StartNumberShown(platform::headless::HeadlessBackend& backend) {
  for (platform::WindowId id : backend.Windows())
    if (backend.State(id)->isDialog) return backend.ControlText(id, res::kIdcStartNumber);
  return {};
}

TEST_F(RecordProgramTest, AReviewLessonAsksTheMissedVerbAndKeepsTheStartNumber) {
  const std::string table = temp().Write("fkatuyou.txt", kFrench);
  std::string afterLesson, afterReview;
  backend().DialogEnter();
  backend().Type(kAlmostAll);
  backend().PressEnter();
  backend().Call([&] { afterLesson = StartNumberShown(backend()); });
  backend().ClickButton(res::kIdcReview);
  backend().Type("ai\ras\r\r");  // avoir alone, right this time
  backend().PressEnter();
  backend().Call([&] { afterReview = StartNumberShown(backend()); });
  backend().ClickButton(res::kIdcReview);  // avoir now waits a day
  backend().AnswerMessageBox();
  backend().DialogEscape();
  auto result = testsupport::RunDrilva(table);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(afterLesson, "6");
  EXPECT_EQ(afterReview, "6");
  EXPECT_EQ(Lessons(), (std::vector<std::string>{"fkatuyou.txt|1|forward|99|99|completed|1",
                                                 "fkatuyou.txt|6|review|20|100|completed|1"}));
  EXPECT_EQ(Answers(2), (std::vector<std::string>{"1|0|2|avoir|je|ai|1|0|0|0|exact",
                                                  "1|0|3|avoir|tu|as|1|0|0|0|exact"}));
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_EQ(backend().MessageBoxes()[0].text, "復習の時期が来た動詞はまだありません。");
  // The start number saved at the end is the one the ordinary lesson reached.
  std::string again;
  backend().Call([&] { again = StartNumberShown(backend()); });
  backend().DialogEscape();
  testsupport::RunDrilva(table);
  EXPECT_EQ(again, "6");
}

TEST_F(RecordProgramTest, TheHistoryButtonShowsTheTablesRecord) {
  const std::string table = temp().Write("fkatuyou.txt", kFrench);
  backend().ClickButton(res::kIdcHistory);  // nothing recorded yet
  backend().DialogEnter();
  backend().Type(kAlmostAll);
  backend().PressEnter();
  backend().DialogEnter();  // from 6: venir and répéter, without a miss
  backend().Type("viens\rviens\r\rr'ep`ete\rr'ep`etes\r\r");
  backend().PressEnter();
  backend().ClickButton(res::kIdcHistory);
  backend().DialogEscape();
  testsupport::RunDrilva(table);

  const auto& views = backend().HistoryViews();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_TRUE(views[0].points.empty());
  EXPECT_TRUE(views[0].totals.empty());
  EXPECT_EQ(views[0].emptyText, "この活用表のレッスンの記録はまだありません。");

  const platform::HistoryView& view = views[1];
  EXPECT_EQ(view.title, "学習の記録 - fkatuyou.txt");
  ASSERT_EQ(view.points.size(), 2u);
  EXPECT_EQ(view.points[0].percent, 99);
  EXPECT_EQ(view.points[1].percent, 100);
  EXPECT_FALSE(view.points[0].review);
  ASSERT_GE(view.totals.size(), 2u);
  EXPECT_EQ(view.totals[0].second, "2");  // completed
  EXPECT_EQ(view.totals[1].second, "0");  // aborted
  ASSERT_EQ(view.missedRows.size(), 1u);
  ASSERT_EQ(view.missedRows[0].size(), 7u);
  EXPECT_EQ(std::vector<std::string>(view.missedRows[0].begin(), view.missedRows[0].begin() + 6),
            (std::vector<std::string>{"avoir", "je", "ai", "1", "0", "0"}));
}

// The text form a backend without a window of its own shows (the text terminal's).
TEST(HistoryViewText, TotalsThenTheMissedFormsOrTheEmptyText) {
  platform::HistoryView view;
  view.emptyText = "この活用表のレッスンの記録はまだありません。";
  EXPECT_EQ(platform::HistoryViewText(view), view.emptyText);
  view.points = {{1'800'000'000, 80, false}};
  view.totals = {{"完了したレッスン", "1"}, {"中断したレッスン", "0"}};
  view.missedTitle = "よく間違える形（上位20）";
  view.missedRows = {{"être", "je", "suis", "2", "0", "0", "2027-01-15 08:00"}};
  EXPECT_EQ(platform::HistoryViewText(view),
            "完了したレッスン: 1\n中断したレッスン: 0\n\nよく間違える形（上位20）\n"
            "être  je  suis  2  0  0  2027-01-15 08:00");
}

}  // namespace
