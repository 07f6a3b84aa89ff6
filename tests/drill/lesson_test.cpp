// Whole lessons on the headless backend: tables written here, keystrokes from a
// script, and what the learner sees: the terminal's rows, the standard-output
// copy, the beeps, the score and its percent. Tables are Windows-1252 bytes
// (é E9, è E8, ê EA).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "drill/lesson.h"
#include "drill/verb_order.h"
#include "platform/platform.h"
#include "res/resources.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "terminal/console_output.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"

using platform::Charset;

namespace {

// Seven verbs with two persons each; four columns, so start-up reads it as French.
const char kFrench[] =
    "pr\xE9sent,sens,je,tu,\r\n"
    "avoir,a,ai,as,\r\n"
    "\xEAtre,b,suis,es,\r\n"
    "aller,c,vais,vas,\r\n"
    "parler,d,parle,parles,\r\n"
    "finir,e,finis,finis,\r\n"
    "venir,f,viens,viens,\r\n"
    "r\xE9p\xE9ter,g,r\xE9p\xE8te,r\xE9p\xE8tes,\r\n";

struct Verb {
  const char* line;  // the verb line as shown, UTF-8
  const char* je;    // the answers as typed
  const char* tu;
};
const Verb kVerbs[] = {
    {"présent     avoir", "ai", "as"},
    {"présent     être", "suis", "es"},
    {"présent     aller", "vais", "vas"},
    {"présent     parler", "parle", "parles"},
    {"présent     finir", "finis", "finis"},
    {"présent     venir", "viens", "viens"},
    {"présent     répéter", "r'ep`ete", "r'ep`etes"},
};

// One person per verb: scripts of many attempts stay short.
const char kOnePerson[] =
    "pr\xE9sent,sens,je,\r\n"
    "avoir,a,ai,\r\n"
    "\xEAtre,b,suis,\r\n"
    "aller,c,vais,\r\n"
    "parler,d,parle,\r\n"
    "finir,e,finis,\r\n";

const char kTryAgain[] = "Try again = 'u' [q=quit]";

// The score screen's rows 0 to 7, as the learner sees them.
std::vector<std::string> ScoreRows(bool full, const std::string& field) {
  return {"",
          "  (               )",
          full ? " (    (0)   (0)    )" : " (     0     0     )",
          "(                   )",
          " (                 )",
          "  (       0       )",
          "",
          "Score:" + field};
}

// The standard-output copy of a lesson: each verb's line and prompt, then the score screen.
std::vector<std::string> LessonStdout(const std::vector<std::string>& verbLines, bool prompts,
                                      bool full, const std::string& field) {
  std::vector<std::string> lines;
  for (const auto& line : verbLines) {
    lines.push_back(line);
    if (prompts) lines.push_back(kTryAgain);
  }
  for (const auto& row : ScoreRows(full, field))
    if (!row.empty()) lines.push_back(row);
  return lines;
}

std::vector<std::string> VisibleRows(const platform::headless::HeadlessBackend& backend) {
  std::vector<std::string> rows;
  for (int r = 0; r < drilva::kScreenRows; ++r)
    rows.push_back(testsupport::ScreenRowText(backend, drilva::g_terminal->Id(), r,
                                              drilva::g_terminal->m_cellWidth,
                                              drilva::g_terminal->m_cellHeight));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

class LessonTest : public testsupport::TerminalTest {
 protected:
  // Builds the order as the start dialog does and runs the lesson.
  int Run(std::int16_t start, char letter = 0) {
    drilva::BuildOrder(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, letter, start);
    percent_ = -7;  // stays when the lesson does not set it
    int result = drilva::RunLesson(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, percent_);
    EXPECT_FALSE(backend().ScriptExhausted()) << "the lesson waited for more keys than scripted";
    EXPECT_TRUE(backend().ScriptEmpty()) << "the lesson ended before the script";
    return result;
  }
  std::vector<std::string> Screen() { return VisibleRows(backend()); }
  // The screen as it is when the script reaches this point.
  void Capture(std::vector<std::string>& rows) {
    backend().Call([this, &rows] { rows = Screen(); });
  }
  void AnswerVerb(const Verb& verb, const char* tryAgain = "\r") {
    backend().Type(std::string(verb.je) + "\r");
    backend().Type(std::string(verb.tu) + "\r");
    backend().Type(tryAgain);
  }
  const std::vector<std::string>& Stdout() { return backend().StdoutLines(); }

  int percent_ = -7;
};

}  // namespace

TEST_F(LessonTest, FiveVerbsTypedExactlyScoreAHundred) {
  LoadTable(kFrench);
  std::vector<std::string> firstVerb;
  std::vector<testsupport::ScreenCell> verbCells, answerCells, promptCells;
  backend().Type("ai\ras\r");
  backend().Call([&] {
    firstVerb = Screen();
    verbCells = RowCells(0);
    answerCells = RowCells(1);
    promptCells = RowCells(3);
  });
  backend().PressEnter();
  for (int v = 1; v < 5; ++v) AnswerVerb(kVerbs[v]);
  std::vector<std::string> score;
  Capture(score);
  backend().PressEnter();

  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(percent_, 100);
  EXPECT_EQ(firstVerb, (std::vector<std::string>{"présent     avoir", "je          ai",
                                                 "tu          as", kTryAgain}));
  // The verb, labels and answers are Latin-font bytes; the prompt is in the window's font.
  ASSERT_EQ(verbCells.size(), 17u);
  EXPECT_EQ(verbCells[2].bytes, "\xE9");
  for (const auto& cell : verbCells) {
    EXPECT_EQ(cell.charset, Charset::Ansi);
    EXPECT_FALSE(cell.defaultFont);
  }
  ASSERT_EQ(answerCells.size(), 14u);
  for (const auto& cell : answerCells) EXPECT_EQ(cell.charset, Charset::Ansi);
  for (const auto& cell : promptCells) EXPECT_TRUE(cell.defaultFont);
  EXPECT_EQ(score, ScoreRows(true, " 100"));
  EXPECT_EQ(Stdout(), LessonStdout({kVerbs[0].line, kVerbs[1].line, kVerbs[2].line,
                                    kVerbs[3].line, kVerbs[4].line},
                                   true, true, " 100"));
  EXPECT_EQ(backend().Beeps(), 0);
}

TEST_F(LessonTest, OneWrongAttemptScoresNinetyNineWithPlainEyes) {
  LoadTable(kFrench);
  AnswerVerb(kVerbs[0]);
  backend().Type("sui\r" "s\r" "es\r" "\r");  // one Enter too early on être
  for (int v = 2; v < 5; ++v) AnswerVerb(kVerbs[v]);
  std::vector<std::string> score;
  Capture(score);
  backend().PressEnter();

  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(percent_, 99);
  EXPECT_EQ(backend().Beeps(), 1);
  EXPECT_EQ(score, ScoreRows(false, "  99"));
  EXPECT_EQ(Stdout().back(), "Score:  99");
}

TEST_F(LessonTest, ErrorsOfAVerbBecomePoints) {
  // 0, 9, 10, 14 and 1 wrong attempts (Enter alone): 20 + 11 + 0 + 0 + 19.
  LoadTable(kOnePerson);
  const char* answers[] = {"ai", "suis", "vais", "parle", "finis"};
  const int errors[] = {0, 9, 10, 14, 1};
  std::vector<std::string> longVerb;
  for (int v = 0; v < 5; ++v) {
    for (int e = 0; e < errors[v]; ++e) backend().PressEnter();
    backend().Type(std::string(answers[v]) + "\r");
    if (v == 3) Capture(longVerb);
    backend().PressEnter();
  }
  backend().PressEnter();

  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(percent_, 50);
  EXPECT_EQ(backend().Beeps(), 34);
  // The hint after seven failures in a row: once for 9 and 10, twice for 14.
  EXPECT_EQ(backend().MessageBoxes().size(), 4u);
  // Sixteen rows and the cursor's empty row scrolled under the verb line, which stays in row 0.
  ASSERT_EQ(longVerb.size(), 13u);
  EXPECT_EQ(longVerb[0], "présent     parler");
  for (int r = 1; r < 11; ++r) EXPECT_EQ(longVerb[static_cast<std::size_t>(r)], "je") << r;
  EXPECT_EQ(longVerb[11], "je          parle");
  EXPECT_EQ(longVerb[12], kTryAgain);
  EXPECT_EQ(Stdout().back(), "Score:  50");
}

TEST_F(LessonTest, TryingAVerbAgainScoresNothingForIt) {
  LoadTable(kFrench);
  std::vector<std::string> secondPass;
  AnswerVerb(kVerbs[0], "u");
  Capture(secondPass);
  AnswerVerb(kVerbs[0], "U");
  backend().Type("ai\ras\r");
  backend().PressUp();
  AnswerVerb(kVerbs[0]);
  for (int v = 1; v < 5; ++v) AnswerVerb(kVerbs[v]);
  backend().PressEnter();

  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(percent_, 80);
  // The same verb on a cleared terminal, its first person asked again.
  EXPECT_EQ(secondPass, (std::vector<std::string>{"présent     avoir", "je"}));
  std::vector<std::string> expected;
  for (int pass = 0; pass < 4; ++pass) expected.insert(expected.end(), {kVerbs[0].line, kTryAgain});
  for (int v = 1; v < 5; ++v) expected.insert(expected.end(), {kVerbs[v].line, kTryAgain});
  auto tail = LessonStdout({}, true, false, "  80");
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(Stdout(), expected);
}

// Near the end of the table a lesson asks the verbs of its order that exist, in
// their order, and is scored over them.
TEST_F(LessonTest, TheOrderDecidesWhichVerbsAreAsked) {
  struct Case {
    const char* name;
    std::int16_t start;
    char letter;
    std::vector<int> verbs;  // indexes into kVerbs, in the order asked
    int percent;
  } cases[] = {
      {"forward from 1", 1, 's', {0, 1, 2, 3, 4}, 100},
      {"reverse from 3", 3, 'b', {6, 5, 4, 3, 2}, 100},
      {"two verbs left", 6, 0, {5, 6}, 100},
      {"one verb left", 7, 0, {6}, 100},
      {"reverse from 4 passes the sentinel row", 4, 'b', {6, 5, 4, 3}, 100},
      {"reverse from 5 passes the end", 5, 'b', {6, 5, 4}, 100},
      {"start 0 begins with the end mark", 0, 's', {}, 0},
      {"negative start", -3, 's', {}, 0},
      {"start past the table", 40, 's', {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    LoadTable(kFrench);
    std::vector<std::string> lines;
    for (int v : c.verbs) {
      AnswerVerb(kVerbs[v]);
      lines.push_back(kVerbs[v].line);
    }
    std::vector<std::string> score;
    Capture(score);
    backend().PressEnter();
    EXPECT_EQ(Run(c.start, c.letter), 1);
    EXPECT_EQ(percent_, c.percent);
    std::string field = c.percent == 100 ? " 100" : "   0";
    EXPECT_EQ(score, ScoreRows(c.percent == 100, field));
    EXPECT_EQ(Stdout(), LessonStdout(lines, true, c.percent == 100, field));
  }
}

// The points of the verbs asked, out of 20 each: 19 of 20 is 95, 20 of 40 is 50.
TEST_F(LessonTest, ALessonAtTheEndIsScoredOverTheVerbsAsked) {
  struct Case {
    const char* name;
    std::int16_t start;
    std::function<void()> answers;
    int percent;
  } cases[] = {
      {"one verb, one wrong attempt", 7,
       [this] { AnswerVerb({"", "r'ep`etx\r" "e", "r'ep`etes"}); }, 95},
      {"two verbs, the first tried again", 6,
       [this] {
         AnswerVerb(kVerbs[5], "u");
         AnswerVerb(kVerbs[5]);
         AnswerVerb(kVerbs[6]);
       },
       50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    LoadTable(kFrench);
    c.answers();
    std::vector<std::string> score;
    Capture(score);
    backend().PressEnter();
    EXPECT_EQ(Run(c.start), 1);
    EXPECT_EQ(percent_, c.percent);
    EXPECT_EQ(score, ScoreRows(false, "  " + std::to_string(c.percent)));
  }
}

TEST_F(LessonTest, ATableOfTwoColumnsShowsEachVerbAndAsksNothing) {
  LoadTable("pr\xE9sent,sens,\r\navoir,a,\r\n\xEAtre,b,\r\naller,c,\r\nparler,d,\r\nfinir,e,\r\n");
  backend().PressEnter();
  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(percent_, 100);
  EXPECT_EQ(Stdout(), LessonStdout({"présent     avoir", "présent     être", "présent     aller",
                                    "présent     parler", "présent     finir"},
                                   false, true, " 100"));
}

TEST_F(LessonTest, AnEmptyVerbCellEndsTheLesson) {
  LoadTable("pr\xE9sent,sens,je,tu,\r\navoir,a,ai,as,\r\n\xEAtre,b,suis,es,\r\n,c,vais,vas,\r\n"
       "parler,d,parle,parles,\r\n");
  AnswerVerb(kVerbs[0]);
  AnswerVerb(kVerbs[1]);
  backend().PressEnter();
  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(percent_, 100);
  EXPECT_EQ(Stdout(), LessonStdout({kVerbs[0].line, kVerbs[1].line}, true, true, " 100"));
}

TEST_F(LessonTest, HeadingsAndLabelsAreCutOrPaddedToTwelveColumns) {
  struct Case {
    const char* name;
    const char* header;  // cells 0 and 2 of the header row, table bytes
    const char* verbLine;
    const char* answerRow;
  } cases[] = {
      {"heading beginning with a blank", " pr\xE9sent,x,je", "avoir", "je          ai"},
      {"empty heading", ",x,je", "            avoir", "je          ai"},
      {"long heading", "pr\xE9sent de l'indicatif,x,je", "présent de lavoir", "je          ai"},
      {"long label", "pr\xE9sent,x,nous autres les", "présent     avoir", "nous autres ai"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    LoadTable(std::string(c.header) + ",\r\navoir,a,ai,\r\n");
    std::vector<std::string> rows;
    backend().Type("ai\r");
    Capture(rows);
    backend().PressEnter();
    backend().PressEnter();
    EXPECT_EQ(Run(1), 1);
    EXPECT_EQ(percent_, 100);
    EXPECT_EQ(rows, (std::vector<std::string>{c.verbLine, c.answerRow, kTryAgain}));
  }
}

TEST_F(LessonTest, TheScoreScreen) {
  struct Case {
    int points;
    int maximum;
    bool full;
    const char* field;
  } cases[] = {
      {100, 100, true, " 100"}, {99, 100, false, "  99"}, {5, 100, false, "   5"},
      {0, 100, false, "   0"},  {0, 0, true, "   0"},    {1234, 2000, false, "1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    FreshProgram();
    drilva::PrintLine("left over");
    // A letter does not end the wait for a key; q does, and has no meaning of its own here.
    backend().Type("aq");
    drilva::ShowScore(c.points, c.maximum);
    EXPECT_TRUE(backend().ScriptEmpty());
    EXPECT_EQ(Screen(), ScoreRows(c.full, c.field));
    for (int r : {1, 2, 7})
      for (const auto& cell : RowCells(r)) EXPECT_TRUE(cell.defaultFont);
  }
}

TEST_F(LessonTest, EscOrAClosedTerminalAbortsTheLesson) {
  using Script = std::function<void(platform::headless::HeadlessBackend&)>;
  struct Case {
    const char* name;
    Script script;
    int result;
    int percent;  // -7: not set
  } cases[] = {
      {"Esc in the first answer",
       [](auto& b) { b.Type("a"); b.PressEscape(); }, -2, -7},
      {"Esc in the second verb",
       [](auto& b) { b.Type("ai\ras\r\rsuis\r"); b.PressEscape(); }, -2, -7},
      {"terminal closed during an answer",
       [](auto& b) { b.Type("ai\r"); b.CloseActiveWindow(); }, -2, -7},
      {"terminal closed at the prompt: the next answer aborts",
       [](auto& b) { b.Type("ai\ras\r"); b.CloseActiveWindow(); }, -2, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    LoadTable(kFrench);
    c.script(backend());
    EXPECT_EQ(Run(1), c.result);
    EXPECT_EQ(percent_, c.percent);
    for (const auto& line : Stdout()) EXPECT_EQ(line.find("Score:"), std::string::npos);
  }
}

TEST_F(LessonTest, ATerminalClosedAfterTheLastAnswerStillCompletesTheLesson) {
  for (bool atScore : {false, true}) {
    SCOPED_TRACE(atScore ? "closed at the score" : "closed at the last prompt");
    FreshProgram();
    LoadTable(kFrench);
    AnswerVerb(kVerbs[5]);
    backend().Type("re'pe`te\r");  // postfix accents
    backend().Type("r\xE9p\xE8te\r" "s\r");
    if (atScore) backend().PressEnter();
    backend().CloseActiveWindow();
    EXPECT_EQ(Run(6), 1);
    EXPECT_EQ(percent_, 97);  // 39 points of 40: two verbs were left
    EXPECT_EQ(backend().Beeps(), 1);
  }
}

namespace {

// A cell of n bytes: a tag, then the filler letter.
std::string LongCell(const std::string& tag, char filler, std::size_t n = 100) {
  std::string cell = tag;
  cell.resize(n, filler);
  return cell;
}

}  // namespace

TEST_F(LessonTest, ALessonOverAFullTableOfLongCells) {
  // 8 columns, 255 rows and one more that the 2040-cell limit drops. Every cell
  // but the heading and the first verb (avoir, so the table is French) is 100 bytes.
  std::string file = "pr\xE9sent," + LongCell("sens", 's') + ",";
  for (int c = 2; c < 8; ++c) file += LongCell("p" + std::to_string(c), 'p') + ",";
  file += "\r\n";
  for (int r = 1; r <= 255; ++r) {
    file += (r == 1 ? std::string("avoir") : LongCell("v" + std::to_string(r), 'v')) + ",";
    file += LongCell("m", 'm') + ",";
    for (int c = 2; c < 8; ++c) file += LongCell("a" + std::to_string(r * 10 + c), 'a') + ",";
    file += "\r\n";
  }
  LoadTable(file);
  ASSERT_EQ(drilva::g_table.cellCount, 2040);
  ASSERT_EQ(drilva::g_table.columnCount, 8);
  EXPECT_EQ(drilva::g_table.rowCount(), 255);
  EXPECT_EQ(drilva::DetectLanguage(drilva::g_table), 1);
  EXPECT_EQ(drilva::DetectTableEncoding(drilva::g_table, 1), drilva::TableEncoding::Undecided);
  EXPECT_STREQ(drilva::g_table.cells[2040], "\n");

  // From verb 251 on: rows 251 to 254 are asked, row 255 is the sentinel row and
  // ends the lesson. Each answer is too long to type: "*" gives every one up.
  std::vector<std::string> lastVerb;
  for (int v = 0; v < 4; ++v) {
    for (int person = 0; person < 6; ++person) backend().Type("*\r");
    if (v == 3) {
      backend().Call([&] {
        for (int r = 0; r < 4; ++r) lastVerb.push_back(Row(r));
      });
    }
    backend().PressEnter();  // no second try
  }
  backend().PressEnter();  // the score
  EXPECT_EQ(Run(251), 1);
  EXPECT_EQ(percent_, 100);  // the four verbs left, each without a miss

  // The verb line is the heading and the verb's first 80 bytes, on the screen
  // and on standard output; a label is the header's first 11 bytes.
  const std::string verb254 = LongCell("v254", 'v', 80);
  ASSERT_EQ(lastVerb.size(), 4u);
  EXPECT_EQ(lastVerb[0], ("présent     " + verb254).substr(0, 41));  // 40 columns, é is two
  EXPECT_NE(std::find(Stdout().begin(), Stdout().end(), "présent     " + verb254), Stdout().end());
  // The prompt's line end scrolled the first person's row away; row 1 holds its
  // answer, shown after the give-up, and row 2 the next person's give-up.
  EXPECT_EQ(lastVerb[1], LongCell("p2", 'p', 11) + " " + LongCell("a2542", 'a', 28));
  EXPECT_EQ(lastVerb[2], LongCell("p3", 'p', 11) + " *");
  EXPECT_EQ(backend().Beeps(), 0);
}

// --- The whole program: the start dialog runs the lessons ---------------------

namespace {

class LessonProgramTest : public testsupport::HeadlessTest {
 protected:
  std::string Table() { return temp().Write("fkatuyou.txt", kFrench); }
  // The start number the dialog shows when the script reaches this point.
  void ReadStartNumber(std::string& out) {
    backend().Call([this, &out] {
      for (platform::WindowId id : backend().Windows()) {
        if (!backend().State(id)->isDialog) continue;
        out = backend().IsWindowVisible(id) ? backend().ControlText(id, res::kIdcStartNumber)
                                            : "(hidden)";
      }
    });
  }
  void AnswerFiveVerbs(int first) {
    for (int v = first; v < first + 5; ++v) {
      backend().Type(std::string(kVerbs[v].je) + "\r" + kVerbs[v].tu + "\r\r");
    }
    backend().PressEnter();  // the score screen
  }
  // Runs the program again just to read the start number it restores.
  std::string StoredStartNumber() {
    std::string shown;
    ReadStartNumber(shown);
    backend().DialogEscape();
    testsupport::RunDrilva(Table());
    return shown;
  }
};

}  // namespace

TEST_F(LessonProgramTest, AnAbortedLessonLeavesTheStartNumber) {
  std::string afterFull, afterEsc, afterClose, inLesson;
  backend().DialogEnter();
  AnswerFiveVerbs(0);
  ReadStartNumber(afterFull);
  backend().DialogEnter();
  backend().Type("viens\r");
  ReadStartNumber(inLesson);
  backend().PressEscape();
  ReadStartNumber(afterEsc);
  backend().DialogEnter();
  backend().Type("vi");
  backend().CloseActiveWindow();
  ReadStartNumber(afterClose);
  backend().DialogEscape();

  auto result = testsupport::RunDrilva(Table());
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.exitCalled);
  EXPECT_FALSE(backend().ScriptExhausted());
  EXPECT_EQ(afterFull, "6");
  EXPECT_EQ(inLesson, "(hidden)");
  EXPECT_EQ(afterEsc, "6");
  EXPECT_EQ(afterClose, "6");
  EXPECT_EQ(StoredStartNumber(), "6");
}

TEST_F(LessonProgramTest, QAtThePromptEndsTheProgramWithoutSaving) {
  for (const char* quit : {"q", "Q"}) {
    SCOPED_TRACE(quit);
    FreshProgram();
    std::string afterFull;
    backend().DialogEnter();
    AnswerFiveVerbs(0);
    ReadStartNumber(afterFull);
    backend().DialogEnter();
    backend().Type("viens\rviens\r");
    backend().Type(quit);

    auto result = testsupport::RunDrilva(Table());
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.exitCalled);
    EXPECT_EQ(afterFull, "6");
    EXPECT_TRUE(backend().ScriptEmpty());
    EXPECT_FALSE(backend().ScriptExhausted());
    EXPECT_EQ(backend().StdoutLines().back(), kTryAgain);
    EXPECT_EQ(StoredStartNumber(), "1");
  }
}
