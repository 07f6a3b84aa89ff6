// Answer entry and checking inside a lesson: one verb with one person, asked
// from a table written here, typed by a script. The rows of the terminal show
// every attempt as typed and the answer where it was not typed exactly. Table
// bytes are Windows-1252: é E9, è E8, ù F9.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drill/answer_check.h"
#include "drill/lesson.h"
#include "drill/verb_order.h"
#include "platform/platform.h"
#include "res/resources.h"
#include "table/conjugation_table.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/test_support.h"

using platform::Charset;

namespace {

const std::string kLabel = "je          ";  // the label fills columns 0 to 11
const char kVerbLine[] = "présent     verbe";
const char kTryAgain[] = "Try again = 'u' [q=quit]";
const char kHint[] = "どうしてもわからなければ、? を文字数分タイプしてください。";

class AnswerTest : public testsupport::TerminalTest {
 protected:
  // A one-verb lesson whose one answer is expected; the scripted attempts end
  // in an accepted answer. Returns the rows between the verb line and the prompt.
  std::vector<std::string> Lesson(const std::string& expected,
                                  const std::vector<std::string>& attempts) {
    LoadTable("pr\xE9sent,sens,je,\r\nverbe,x," + expected + ",\r\n");
    for (const auto& attempt : attempts) backend().Type(attempt);
    std::vector<std::string> rows;
    backend().Call([&] {
      for (int r = 0; r < drilva::kScreenRows; ++r) {
        rows.push_back(Row(r));
        cells_.push_back(RowCells(r));
      }
    });
    backend().PressEnter();  // the prompt
    backend().PressEnter();  // the score
    drilva::BuildOrder(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, 0, 1);
    percent_ = -7;
    EXPECT_EQ(drilva::RunLesson(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, percent_), 1);
    EXPECT_TRUE(backend().ScriptEmpty());
    EXPECT_FALSE(backend().ScriptExhausted());
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    // The verb line first, the prompt last: what lies between is the answer's.
    EXPECT_GE(rows.size(), 2u);
    if (rows.size() < 2) return rows;
    EXPECT_EQ(rows.front(), kVerbLine);
    EXPECT_EQ(rows.back(), kTryAgain);
    return std::vector<std::string>(rows.begin() + 1, rows.end() - 1);
  }

  int percent_ = -7;
  std::vector<std::vector<testsupport::ScreenCell>> cells_;  // each row's, at the prompt
};

}  // namespace

TEST_F(AnswerTest, AttemptsAndWhatTheyLeaveOnTheScreen) {
  const std::string L = kLabel;
  struct Case {
    const char* name;
    std::string expected;  // table bytes
    std::vector<std::string> attempts;
    std::vector<std::string> rows;
    int errors;
  } cases[] = {
      {"typed exactly", "parle", {"parle\r"}, {L + "parle"}, 0},
      {"Enter alone", "parle", {"\r", "parle\r"}, {"je", L + "parle"}, 1},
      {"? alone reveals the first letter", "parle", {"?\r", "arle\r"}, {L + "?", L + "parle"}, 1},
      {"? for every letter", "parle", {"?????\r"}, {L + "?????", L + "parle"}, 0},
      {"? and 9 mixed", "parle", {"p9r?e\r"}, {L + "p9r?e", L + "parle"}, 0},
      {"? for the rest after the kept part", "parle", {"pa\r", "???\r"},
       {L + "pa", L + "pa???", L + "parle"}, 1},
      {"one ? fewer reveals one letter", "parle", {"pa\r", "??\r", "le\r"},
       {L + "pa", L + "pa??", L + "parle"}, 2},
      {"* gives up", "parle", {"*\r"}, {L + "*", L + "parle"}, 0},
      {"* after the kept part gives up", "parle", {"pa\r", "*\r"},
       {L + "pa", L + "pa*", L + "parle"}, 1},
      {"* later in an attempt is a letter", "parle", {"pa*\r", "rle\r"},
       {L + "pa*", L + "parle"}, 1},
      {"capitals accepted loosely", "parle", {"PARLE\r"}, {L + "PARLE", L + "parle"}, 0},
      {"capitals put right in the kept part", "parle", {"PArLx\r", "e\r"},
       {L + "PArLx", L + "parle"}, 1},
      {"dead keys compose while typing", "r\xE9p\xE8te", {"r'ep`ete\r"}, {L + "répète"}, 0},
      {"postfix accents compose when checked", "r\xE9p\xE8te", {"re'pe`te\r"},
       {L + "re'pe`te", L + "répète"}, 0},
      {"display symbols", "r\xE9p\xE8te", {"r{p}te\r"}, {L + "r{p}te", L + "répète"}, 0},
      {"a display symbol put right in the kept part", "r\xE9p\xE8te", {"r{px\r", "`ete\r"},
       {L + "r{px", L + "répète"}, 1},
      {"a wrong letter in the middle keeps the beginning", "parle", {"pafle\r", "rle\r"},
       {L + "pafle", L + "parle"}, 1},
      {"extra letters after the answer", "parle", {"parlez\r", "\r"},
       {L + "parlez", L + "parle"}, 1},
      {"? after the answer reveals nothing", "parle", {"parle?\r", "s\r", "\r"},
       {L + "parle?", L + "parles", L + "parle"}, 2},
      {"a kept part does not end on a byte 84 (a lead byte)", "\x84" "a", {"\x84" "b\r", "\x84" "a\r"},
       {L + "„b", L + "„a"}, 1},
      {"an answer ending in an apostrophe keeps it", "fa'", {"fa'\r"}, {L + "fa'"}, 0},
      {"a vowel and its mark where marks are kept", "pi\xF9'", {"piu`'\r"},
       {L + "piu`'", L + "più'"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    EXPECT_EQ(Lesson(c.expected, c.attempts), c.rows);
    EXPECT_EQ(percent_, (20 - c.errors) * 5);  // one verb: out of 20 points
    EXPECT_EQ(backend().Beeps(), c.errors);
    EXPECT_TRUE(backend().MessageBoxes().empty());
  }
}

TEST_F(AnswerTest, AccentedLettersAreLatinFontBytes) {
  Lesson("r\xE9p\xE8te", {"r{px\r", "`ete\r"});
  // Row 2: the label, the kept part with é put in, and è composed from a dead key.
  ASSERT_GE(cells_.size(), 3u);
  const std::vector<testsupport::ScreenCell>& cells = cells_[2];
  ASSERT_EQ(cells.size(), 18u);
  EXPECT_EQ(cells[13].bytes, "\xE9");
  EXPECT_EQ(cells[15].bytes, "\xE8");
  for (const auto& cell : cells) {
    EXPECT_EQ(cell.charset, Charset::Ansi);
    EXPECT_FALSE(cell.defaultFont);
  }
}

TEST_F(AnswerTest, SevenFailuresShowTheHintAndEmptyTheKeptPart) {
  MakeTerminal("フランス語");
  std::size_t boxesBefore = 99, boxesAfter = 99;
  // The sixth failure, then the seventh with a count of the boxes on each side of it.
  backend().Type("pax\r\r\r\r\r\r");
  backend().Call([&] { boxesBefore = backend().MessageBoxes().size(); });
  backend().PressEnter();
  backend().Call([&] { boxesAfter = backend().MessageBoxes().size(); });
  std::vector<std::string> rows = Lesson("parle", {"parle\r"});

  std::vector<std::string> expected{kLabel + "pax"};
  for (int i = 0; i < 6; ++i) expected.push_back(kLabel + "pa");
  expected.push_back(kLabel + "parle");
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(percent_, 65);
  EXPECT_EQ(backend().Beeps(), 7);
  EXPECT_EQ(boxesBefore, 0u);
  EXPECT_EQ(boxesAfter, 1u);
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  const auto& box = backend().MessageBoxes()[0];
  EXPECT_EQ(box.text, kHint);
  EXPECT_EQ(box.caption, "フランス語");
  EXPECT_EQ(box.owner, TerminalId());
  EXPECT_EQ(box.icon, platform::MessageBoxIcon::Information);
}

TEST_F(AnswerTest, TheHintCaptionIsThirtyBytesOfTheTitleAtMost) {
  const std::string kanji16 = "日本語日本語日本語日本語日本語日";  // 32 bytes in Shift_JIS
  const std::string kanji15 = kanji16.substr(0, 15 * 3);
  const std::string kanji14 = kanji16.substr(0, 14 * 3);
  struct Case {
    std::string title;
    std::string caption;
  } cases[] = {
      {"フランス語", "フランス語"},
      {kanji16, kanji15},
      {"x" + kanji15, "x" + kanji14},  // 31 bytes: the last kanji would end past 30
      {std::string(35, 'a'), std::string(30, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    FreshProgram();
    MakeTerminal(c.title.c_str());
    drilva::ShowHint();
    ASSERT_EQ(backend().MessageBoxes().size(), 1u);
    EXPECT_EQ(backend().MessageBoxes()[0].caption, c.caption);
  }
  // Without a terminal: the program's own box, captioned with its name.
  FreshProgram();
  delete drilva::g_terminal;
  drilva::ShowHint();
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_EQ(backend().MessageBoxes()[0].text, kHint);
  EXPECT_EQ(backend().MessageBoxes()[0].caption, "drilva");
  EXPECT_EQ(backend().MessageBoxes()[0].owner, platform::kNoWindow);
}

TEST_F(AnswerTest, TheAnswerBufferHoldsSeventyNineBytes) {
  // 85 letters: 79 are kept, six beep. With 40 kept, only 39 more fit.
  const std::string full(79, 'a');
  std::vector<std::string> rows = Lesson(full, {std::string(85, 'a') + "\r"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], kLabel + std::string(28, 'a'));  // the row shows 40 columns
  EXPECT_EQ(percent_, 100);
  EXPECT_EQ(backend().Beeps(), 6);

  FreshProgram();
  rows = Lesson(full, {std::string(40, 'a') + "x\r", std::string(45, 'a') + "\r"});
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(percent_, 95);
  EXPECT_EQ(backend().Beeps(), 7);
}

TEST_F(AnswerTest, TenThousandKeysTypedAheadIntoOneAnswer) {
  // 79 a are kept up to the first wrong byte, then "*" gives up.
  constexpr int kFlood = 10000;
  LoadTable("pr\xE9sent,x,je,\r\nverbe,x,ai,\r\n");
  backend().TypeAhead(std::string(kFlood, 'a') + "\r");
  backend().Type("*\r");
  EXPECT_EQ(drilva::AskPerson(kLabel.c_str(), "ai"), 1);
  EXPECT_EQ(backend().Beeps(), kFlood - 79 + 1);
  EXPECT_EQ(Row(0), kLabel + std::string(28, 'a'));  // 40 columns shown
  EXPECT_EQ(Row(1), kLabel + "a*");
  EXPECT_EQ(Row(2), kLabel + "ai");
  EXPECT_TRUE(backend().ScriptEmpty());
  EXPECT_FALSE(backend().ScriptExhausted());
}
