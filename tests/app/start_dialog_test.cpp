// The start dialog and the About box: the title, the start number field, Run with
// its lessons and the start number they move, the ways out, and the About item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/drill_app.h"
#include "app/start_dialog.h"
#include "res/resources.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_support.h"

using platform::WindowId;
using testsupport::Bytes;
using testsupport::RunDrilva;

namespace {

constexpr int kStartField = res::kIdcStartNumber;
const std::string kIntegerMessage = "整数を入力してください。";

// A French table (the note column holds avoir) of 3 columns: verb, note, one person.
// Verb n is "vn" with the form "fn"; the blank heading makes each verb line the verb alone.
std::string VerbTable(int verbs) {
  // The heading is row 0, so verb n stands in row n and start number n names it. A table of 10
  // verbs has 11 rows.
  std::string text = " ,note,je,\r\n";
  for (int v = 1; v <= verbs; ++v)
    text += "v" + std::to_string(v) + ",avoir,f" + std::to_string(v) + ",\r\n";
  return text;
}

// A start number as the progress file holds it: 16 bits, big-endian.
std::string StoredNumber(int n) { return Bytes({(n >> 8) & 0xFF, n & 0xFF}); }

// The tests queue keys, clicks and At callbacks on the headless backend first; the program takes
// them in that order once RunToExit starts it. A check inside At therefore sees the live windows,
// and a check after RunToExit sees what the run left behind. Variables that a callback captures by
// reference must live until RunToExit has returned.
class StartDialogTest : public testsupport::HeadlessTest {
 protected:
  void TearDown() override {
    // Some tests set the program's globals and build a dialog without running the program, so the
    // state is reset here for the next test.
    drilva::ResetApplicationState();
    testsupport::HeadlessTest::TearDown();
  }
  // A new backend and directory for the next case of a table.
  void Fresh() {
    FreshProgram();
  }

  std::string Table(int verbs, const std::string& name = "t.txt") {
    return temp().Write(name, VerbTable(verbs));
  }
  std::string ProgressFile() const { return temp().File("progress/learner.qri"); }
  // Entry 0's start number field: the entry of the only table these runs use.
  std::string SavedStartNumber() const {
    // The two bytes at offset 288 are compared with StoredNumber. If the file is shorter than 288
    // bytes, substr throws and the test fails.
    return testsupport::ReadFileBytes(ProgressFile()).substr(288, 2);
  }

  // The live window built from this template, or none.
  WindowId WindowOfTemplate(int templateId) {
    // Looked up anew at each call, because a window's id is not known while the script is being
    // written.
    for (WindowId id : backend().Windows())
      if (backend().State(id)->templateId == templateId) return id;
    return platform::kNoWindow;
  }
  // Of use inside At, while the program runs; without a live start dialog it gives kNoWindow.
  WindowId StartDialog() { return WindowOfTemplate(res::kIddStart); }
  std::string FieldText() { return backend().ControlText(StartDialog(), kStartField); }

  // One verb: `errors` wrong attempts, then "*" for the answer, then Enter to go on.
  void AnswerVerb(int errors) {
    // With errors = 2 the keys are x, Enter, x, Enter, star, Enter, Enter. The star itself costs
    // no points: five verbs answered with errors = 0 score 100.
    for (int e = 0; e < errors; ++e) {
      backend().Type("x");
      backend().PressEnter();
    }
    backend().Type("*");
    backend().PressEnter();
    backend().PressEnter();
  }
  // Run, then a lesson of these verbs' errors, then Enter on the score screen.
  void RunLessonScript(const std::vector<int>& errors) {
    // The list needs one entry for each verb the lesson will ask. With too few or too many, the
    // later keys reach the wrong screen and the checks in RunToExit or after it fail.
    backend().DialogEnter();
    for (int e : errors) AnswerVerb(e);
    backend().PressEnter();
  }
  void At(std::function<void()> check) { backend().Call(std::move(check)); }

  // The verb lines the lessons printed, in order.
  std::vector<std::string> AskedVerbs() {
    std::vector<std::string> verbs;
    // A verb line is a v followed by digits alone, such as v10. The size check is needed because a
    // lone v has nothing after it for the search to find, and would pass.
    for (const auto& line : backend().StdoutLines())
      if (line.size() >= 2 && line[0] == 'v' &&
          line.find_first_not_of("0123456789", 1) == std::string::npos)
        verbs.push_back(line);
    return verbs;
  }
  // Whole lines are compared, so the padding counts: a score of 95 is printed with two spaces
  // before it and 100 with one.
  int StdoutCount(const std::string& line) {
    const auto& lines = backend().StdoutLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  // Runs the program on the table; the script must have been used up and the dialog left.
  testsupport::ProgramResult RunToExit(const std::string& path) {
    auto result = RunDrilva(path);
    // The two checks work as a pair: the program asked for no more input than was queued, and it
    // left none unused.
    EXPECT_FALSE(backend().ScriptExhausted());
    EXPECT_TRUE(backend().ScriptEmpty());
    return result;
  }

  // Makes the table's progress entry and stores this start number in it.
  void StoreStartNumber(const std::string& path, int n) {
    // Needs an empty script, since this first run takes what is queued; queue the test's own steps
    // after the call. The run creates the file with the table's entry, and the number is then
    // written over the entry's two bytes. The same path must be used for the next run, so that it
    // finds this entry. An ASSERT that fails here leaves this helper, not the calling test.
    backend().DialogEscape();
    ASSERT_EQ(RunToExit(path).status, 0);
    std::string file = testsupport::ReadFileBytes(ProgressFile());
    // Makes sure of a file of full size before bytes in its middle are replaced.
    ASSERT_EQ(file.size(), 2304u);
    file.replace(288, 2, StoredNumber(n));
    testsupport::WriteFileBytes(ProgressFile(), file);
  }
};

// Clearing the whole array first removes the rest of a longer earlier path. Copying at most size -
// 1 bytes keeps a 0 at the end, and a path that is too long is cut.
void SetTablePath(const std::string& path) {
  drilva::g_tablePath.fill('\0');
  std::strncpy(drilva::g_tablePath.data(), path.c_str(), drilva::g_tablePath.size() - 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction: the title and the members.

TEST_F(StartDialogTest, TitleSuffixSearchesEvenOffsetsOfTheShiftJisName) {
  // Shift_JIS bytes from the CP932 table: 語 8C EA, フランス 83 74 83 89 83 93 83 58,
  // ・条件法 81 45 8F F0 8C 8F 96 40, 学 8A 77, 仏 95 A7.
  const std::string furansu = Bytes({0x83, 0x74, 0x83, 0x89, 0x83, 0x93, 0x83, 0x58});
  // The suffix is what follows this character, up to the first dot.
  const std::string go = Bytes({0x8C, 0xEA});
  const std::string joukenhou = Bytes({0x81, 0x45, 0x8F, 0xF0, 0x8C, 0x8F, 0x96, 0x40});
  // フランス takes 8 bytes, so 語 stands at offset 8 and the suffix starts at 10. With an a in front it
  // moves to 9, an odd offset, and is not found. Offset 12 is still searched and 14 is not. In the
  // row with 0 bytes 語 would stand at offset 4, an even one, yet the name has already ended at
  // offset 2. That literal is given its length, 4, because the string constructor would otherwise
  // stop at the first 0.
  struct Case {
    const char* name;
    std::string fileName;
    std::string suffix;
  } cases[] = {
      {"フランス語.txt", furansu + go + ".txt", ""},
      {"フランス語・条件法.txt", furansu + go + joukenhou + ".txt", joukenhou},
      {"フランス語・条件法 without extension", furansu + go + joukenhou, joukenhou},
      {"up to the first dot", Bytes({0x95, 0xA7}) + go + joukenhou + ".v2.txt", joukenhou},
      {"語 at offset 0", go + Bytes({0x8A, 0x77}) + ".txt", Bytes({0x8A, 0x77})},
      {"ikatuyou.txt", "ikatuyou.txt", ""},
      {"語 at an odd offset", "a" + furansu + go + joukenhou + ".txt", ""},
      {"語 at offset 12", "abcdefghijkl" + go + "xyz.txt", "xyz"},
      {"語 at offset 14", "abcdefghijklmn" + go + "xyz.txt", ""},
      {"語 at offset 12 after Japanese", furansu + furansu.substr(0, 4) + go + "x.txt", "x"},
      {"語 at offset 14 after Japanese", furansu + furansu + furansu.substr(0, 2) + go + ".x", ""},
      {"a 0 byte ends the name", std::string("ab\0\0", 4) + go + "xyz", ""},
      {"語 ends the name", Bytes({0x95, 0xA7}) + go, ""},
      {"empty name", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drilva::TitleSuffix(c.fileName), c.suffix);
  }
}

TEST_F(StartDialogTest, TheTitleIsTheLanguageAndTheSuffixOfTheStoredName) {
  // Files with UTF-8 names are created, but the offsets count Shift_JIS bytes: the six kana of
  // あいうえおか are 12 bytes, so the 語 after them is found, while a seventh moves it to 14. The
  // conversion takes the whole name: the emoji stands after the first dot, outside the suffix, and
  // still costs the title its suffix.
  struct Case {
    const char* name;
    drilva::LanguageCode language;
    std::string fileName;  // created in the test's directory; empty: the table is gone
    std::string title;
  } cases[] = {
      {"French, no suffix", 1, "フランス語.txt", "フランス語"},
      {"French with a suffix", 1, "フランス語・条件法.txt", "フランス語・条件法"},
      {"Italian, Latin name", 2, "ikatuyou.txt", "イタリア語"},
      {"語 at an odd offset", 1, "aフランス語・条件法.txt", "フランス語"},
      {"語 beyond 14 bytes", 1, "あいうえおかき語・末.txt", "フランス語"},
      {"語 at offset 12", 1, "あいうえおか語・末.txt", "フランス語・末"},
      // アングロサクソン語 is 18 bytes: a 13-byte suffix makes 31, a 14-byte one 32.
      {"31 bytes together", 6, "英語・条件法未来a.txt", "アングロサクソン語・条件法未来a"},
      {"32 bytes: suffix left out", 6, "英語・条件法未来ab.txt", "アングロサクソン語"},
      {"a name with no Shift_JIS form", 1, "仏語・条件法.😀.txt", "フランス語"},
      {"a Shift_JIS name", 1,
       Bytes({0x83, 0x74, 0x83, 0x89, 0x83, 0x93, 0x83, 0x58, 0x8C, 0xEA, 0x81, 0x45, 0x8F, 0xF0,
              0x8C, 0x8F, 0x96, 0x40}) + ".txt",
       "フランス語・条件法"},
      // 0x81 0x20 is no Shift_JIS character: the name has no Shift_JIS form.
      {"bytes that are neither UTF-8 nor Shift_JIS", 1,
       Bytes({0x95, 0xA7, 0x8C, 0xEA, 0x81, 0x20}) + ".txt", "フランス語"},
      {"the table file is gone", 1, "", "フランス語"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The language and the path are set before the dialog is built, because its constructor makes
    // the title from them.
    drilva::g_tableLanguage = c.language;
    // The path that is not created holds 語 at an even offset and would give ・不在 as its suffix. The
    // plain title shows that the name has to come from an existing file and not from the path's
    // text.
    SetTablePath(c.fileName.empty() ? temp().File("仏語・不在.txt")
                                    : temp().Write(c.fileName, "x"));
    drilva::CStartDialog dialog;
    EXPECT_EQ(dialog.m_title, c.title);
  }
}

TEST_F(StartDialogTest, ConstructionTakesTheStartNumberAndSelectsForward) {
  // The values -4 and 300 show that construction copies the number as it is; bounding it to the
  // table's rows happens later, in the field.
  for (std::int16_t n : {std::int16_t{7}, std::int16_t{-4}, std::int16_t{300}}) {
    SCOPED_TRACE(n);
    drilva::g_tableLanguage = 1;
    drilva::g_startNumber = n;
    SetTablePath(temp().Write("f.txt", "x"));
    drilva::CStartDialog dialog;
    EXPECT_EQ(dialog.m_startNumber, n);
    // Index 0 is the forward order.
    EXPECT_EQ(dialog.m_orderIndex, 0);
    EXPECT_EQ(dialog.m_hIcon, res::kIdiAppIcon);
  }
}

TEST_F(StartDialogTest, LongFileNameIsTheListedNameOrEmpty) {
  std::string path = temp().Write("フランス語・条件法.txt", "x");
  EXPECT_EQ(drilva::LongFileName(path.c_str()), "フランス語・条件法.txt");
  // The path is well formed, but no such file was created.
  EXPECT_EQ(drilva::LongFileName(temp().File("gone.txt").c_str()), "");
}

// ---------------------------------------------------------------------------
// The dialog on screen.

TEST_F(StartDialogTest, InitialisationShowsTheTitleMenuIconAndMembers) {
  std::string path = Table(10, "フランス語・条件法.txt");
  // A number other than 1, the value a first run stores, so that the field shows whether the
  // stored one was read.
  StoreStartNumber(path, 4);
  At([&] {
    WindowId dialog = StartDialog();
    ASSERT_NE(dialog, platform::kNoWindow);
    const auto* state = backend().State(dialog);
    EXPECT_TRUE(state->isDialog);
    EXPECT_EQ(state->title, "フランス語・条件法");
    EXPECT_TRUE(state->visible);
    EXPECT_EQ(backend().Focus(), dialog);
    ASSERT_EQ(state->menuItems.size(), 2u);
    // The literal 16 fixes the command number itself, which a comparison with the resource
    // constant would not.
    EXPECT_EQ(state->menuItems[0].first, 16u);
    EXPECT_EQ(state->menuItems[0].second, "ﾊﾞｰｼﾞｮﾝ情報(Drilva) (&A)...");
    EXPECT_EQ(state->menuItems[1].first, res::kIdmMakeTable);  // the table maker
    EXPECT_EQ(state->menuItems[1].second, "活用表を作る(&M)…");
    EXPECT_EQ(state->iconId, 128);
    EXPECT_EQ(FieldText(), "4");
    EXPECT_TRUE(backend().IsButtonChecked(dialog, res::kIdcOrderForward));
    EXPECT_FALSE(backend().IsButtonChecked(dialog, res::kIdcOrderReverse));
    EXPECT_FALSE(backend().IsButtonChecked(dialog, res::kIdcOrderRandom));
    // Number 4 names a verb of this table, so nothing had to be corrected.
    EXPECT_EQ(backend().Beeps(), 0);
  });
  backend().DialogEscape();
  EXPECT_EQ(RunToExit(path).status, 0);
  EXPECT_TRUE(backend().MessageBoxes().empty());
}

TEST_F(StartDialogTest, EditingTheStartNumberBoundsItAndAsksForAnInteger) {
  // 11 rows: the last verb is row 10.
  std::string path = Table(10);
  // The steps share one dialog, and a typed step adds to the text the step before left. After 1,
  // typing 1 makes 11, which is past row 10, so the field beeps and returns to 1; typing 0 then
  // makes 10. Typing bc changes the text twice and so brings two boxes. 40000 does not fit in 16
  // bits and counts as no integer, while 32767 fits and is merely out of range. The beeps and
  // boxes here are those of the single step.
  struct Step {
    const char* name;
    bool typed;  // typed character by character after the text there; else set at once
    const char* text;
    const char* shown;
    int beeps;
    int boxes;
  } steps[] = {
      {"set 1", false, "1", "1", 0, 0},
      {"typing 11 beeps and shows 1", true, "1", "1", 1, 0},
      {"typing 10 is accepted", true, "0", "10", 0, 0},
      {"cleared", false, "", "", 0, 1},
      {"a letter", true, "a", "a", 0, 1},
      {"one box per change", true, "bc", "abc", 0, 2},
      {"beyond 16 bits", false, "40000", "40000", 0, 1},
      {"the largest 16-bit number", false, "32767", "1", 1, 0},
      {"zero beeps and shows 1", false, "0", "1", 1, 0},
      {"a negative number beeps and shows 1", false, "-3", "1", 1, 0},
  };
  struct Seen {
    std::string shown;
    int beeps;
    int boxes;
  };
  // Filled by the callbacks during the run and compared with the steps afterwards, by index.
  std::vector<Seen> seen;
  for (const auto& s : steps) {
    if (s.typed) backend().TypeIntoControl(kStartField, s.text);
    else backend().SetControlTextAction(kStartField, s.text);
    At([&] {
      seen.push_back(
          {FieldText(), backend().Beeps(), static_cast<int>(backend().MessageBoxes().size())});
    });
  }
  backend().DialogEscape();
  ASSERT_EQ(RunToExit(path).status, 0);

  // The loop below pairs the two lists by index, so they must be equally long.
  ASSERT_EQ(seen.size(), std::size(steps));
  int beeps = 0;
  int boxes = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(steps[i].name);
    // The backend counts from the start of the run, so the steps' own counts are added up: 4 beeps
    // and 5 boxes by the end.
    beeps += steps[i].beeps;
    boxes += steps[i].boxes;
    EXPECT_EQ(seen[i].shown, steps[i].shown);
    EXPECT_EQ(seen[i].beeps, beeps);
    EXPECT_EQ(seen[i].boxes, boxes);
  }
  for (const auto& box : backend().MessageBoxes()) {
    EXPECT_EQ(box.text, kIntegerMessage);
    EXPECT_EQ(box.caption, "drilva");
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Warning);
  }
  // Numbers typed but never run are not saved.
  EXPECT_EQ(SavedStartNumber(), StoredNumber(1));
}

TEST_F(StartDialogTest, RunWithANonNumberShowsTheMessageAndRunsNothing) {
  std::string path = Table(10);
  backend().SetControlTextAction(kStartField, "x");
  backend().DialogEnter();
  At([&] {
    EXPECT_EQ(drilva::g_terminal, nullptr);
    // One window means that the start dialog is there and no terminal was opened.
    EXPECT_EQ(backend().Windows().size(), 1u);
    EXPECT_TRUE(backend().State(StartDialog())->visible);
  });
  backend().DialogEscape();
  ASSERT_EQ(RunToExit(path).status, 0);
  // The first box came when the field was set to x, the second from Run.
  ASSERT_EQ(backend().MessageBoxes().size(), 2u);
  EXPECT_EQ(backend().MessageBoxes()[1].text, kIntegerMessage);
  EXPECT_TRUE(backend().StdoutLines().empty());
  EXPECT_EQ(SavedStartNumber(), StoredNumber(1));
}

// ---------------------------------------------------------------------------
// Run: lessons and the start number.

TEST_F(StartDialogTest, ACompletedLessonOfNinetyOrMoreMovesTheStartNumber) {
  // 11 rows (10 verbs); each verb is worth 20 less its errors.
  struct Case {
    // A lesson asks up to five verbs, and the score is the percentage over the verbs asked. Errors
    // 2 and 3 leave 18 + 17 = 35 of 40 points, 87.5, shown as 87. Errors 6 and 5 leave 89 of 100
    // and the number stays; 5 and 5 leave 90 and it moves. Moving adds 5: from 5 to 10, still a
    // verb row, but from 6 to 11, which is none, so it returns to 1.
    const char* name;
    const char* start;
    std::vector<int> errors;
    std::vector<std::string> asked;
    const char* score;
    int after;
  } cases[] = {
      {"100 from 6: 11 is no verb row", "6", {0, 0, 0, 0, 0}, {"v6", "v7", "v8", "v9", "v10"},
       "Score: 100", 1},
      {"100 from 5", "5", {0, 0, 0, 0, 0}, {"v5", "v6", "v7", "v8", "v9"}, "Score: 100", 10},
      {"the last verb alone", "10", {0}, {"v10"}, "Score: 100", 1},
      {"the last verb with one miss", "10", {1}, {"v10"}, "Score:  95", 1},
      {"two verbs left, 87 stays", "9", {2, 3}, {"v9", "v10"}, "Score:  87", 9},
      {"89 stays", "1", {6, 5, 0, 0, 0}, {"v1", "v2", "v3", "v4", "v5"}, "Score:  89", 1},
      {"90 moves", "1", {5, 5, 0, 0, 0}, {"v1", "v2", "v3", "v4", "v5"}, "Score:  90", 6},
      {"100 moves", "1", {0, 0, 0, 0, 0}, {"v1", "v2", "v3", "v4", "v5"}, "Score: 100", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, so that neither the progress file nor the printed lines of the
    // row before count. The table has to be written after this.
    Fresh();
    std::string path = Table(10);
    backend().SetControlTextAction(kStartField, c.start);
    RunLessonScript(c.errors);
    std::string shown;
    // A value that no row expects: if the callback does not run, the comparison fails.
    std::int16_t global = -100;
    bool dialogBack = false;
    At([&] {
      shown = FieldText();
      global = drilva::g_startNumber;
      dialogBack = backend().State(StartDialog())->visible;
    });
    backend().DialogEscape();
    ASSERT_EQ(RunToExit(path).status, 0);
    EXPECT_EQ(AskedVerbs(), c.asked);
    EXPECT_EQ(StdoutCount(c.score), 1);
    EXPECT_EQ(shown, std::to_string(c.after));
    EXPECT_EQ(global, c.after);
    EXPECT_TRUE(dialogBack);
    // The number is followed through three places: the field, the global and, after the exit, the
    // file.
    EXPECT_EQ(SavedStartNumber(), StoredNumber(c.after));
  }
}

TEST_F(StartDialogTest, TheOrderButtonsSetTheOrderForEveryLaterLesson) {
  std::string path = Table(10);
  std::vector<char> letters;
  // Queues a reading of the letter, taken when the script gets there and not when this line runs.
  auto recordLetter = [&] { At([&] { letters.push_back(drilva::g_orderLetter); }); };
  recordLetter();
  backend().ClickButton(res::kIdcOrderReverse);
  recordLetter();
  // The start number goes through the four lessons as 1, 6, 1, 6 and back to 1, since 6 + 5 = 11
  // is past the last row. Reverse runs twice without another click, to show that the order
  // outlasts a lesson.
  RunLessonScript({0, 0, 0, 0, 0});
  RunLessonScript({0, 0, 0, 0, 0});
  bool reverseStillChecked = false;
  At([&] {
    reverseStillChecked = backend().IsButtonChecked(StartDialog(), res::kIdcOrderReverse) &&
                          !backend().IsButtonChecked(StartDialog(), res::kIdcOrderForward);
  });
  backend().ClickButton(res::kIdcOrderRandom);
  recordLetter();
  RunLessonScript({0, 0, 0, 0, 0});
  backend().ClickButton(res::kIdcOrderForward);
  recordLetter();
  RunLessonScript({0, 0, 0, 0, 0});
  backend().DialogEscape();
  ASSERT_EQ(RunToExit(path).status, 0);

  // The first reading is 0 because no button had been clicked, although forward is shown as
  // checked.
  EXPECT_EQ(letters, (std::vector<char>{0, 'b', 'r', 's'}));
  EXPECT_TRUE(reverseStillChecked);
  std::vector<std::string> asked = AskedVerbs();
  // Four lessons of five verbs; the ranges below rely on this count.
  ASSERT_EQ(asked.size(), 20u);
  // Reverse from 1, then reverse from 6.
  EXPECT_EQ(
      std::vector<std::string>(asked.begin(), asked.begin() + 10),
      (std::vector<std::string>{"v5", "v4", "v3", "v2", "v1", "v10", "v9", "v8", "v7", "v6"}));
  // Random from 1 (after 6 + 5 wrapped): the first five verbs in some order.
  EXPECT_EQ(std::set<std::string>(asked.begin() + 10, asked.begin() + 15),
            (std::set<std::string>{"v1", "v2", "v3", "v4", "v5"}));
  // Forward from 6.
  EXPECT_EQ(std::vector<std::string>(asked.begin() + 15, asked.end()),
            (std::vector<std::string>{"v6", "v7", "v8", "v9", "v10"}));
  EXPECT_EQ(SavedStartNumber(), StoredNumber(1));
}

// Reverse from 8 of 10 verbs: the order names rows 12, 11, 10, 9 and 8; the
// lesson asks the three that exist and passes the end of the table.
TEST_F(StartDialogTest, ReverseAtTheEndAsksTheVerbsThatExist) {
  std::string path = Table(10);
  backend().ClickButton(res::kIdcOrderReverse);
  backend().SetControlTextAction(kStartField, "8");
  // Three entries for the three verbs that get asked.
  RunLessonScript({0, 0, 0});
  backend().DialogEscape();
  ASSERT_EQ(RunToExit(path).status, 0);
  EXPECT_EQ(AskedVerbs(), (std::vector<std::string>{"v10", "v9", "v8"}));
  // Three clean answers make 100, so rows past the end of the table do not lower the score.
  EXPECT_EQ(StdoutCount("Score: 100"), 1);
  // 8 + 5 = 13 names no verb, so the number returns to 1.
  EXPECT_EQ(SavedStartNumber(), StoredNumber(1));
}

TEST_F(StartDialogTest, AnAbortedLessonLeavesTheStartNumbers) {
  struct Case {
    const char* name;
    std::function<void(platform::headless::HeadlessBackend&)> abort;
  } cases[] = {
      {"Esc in an answer", [](auto& b) { b.PressEscape(); }},
      {"the terminal closed", [](auto& b) { b.CloseActiveWindow(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::string path = Table(10);
    RunLessonScript({0, 0, 0, 0, 0});  // 1 -> 6
    // After the first lesson the global is 6. Setting the field to 3 makes the two differ, so the
    // checks can tell which of them an aborted lesson touches.
    backend().SetControlTextAction(kStartField, "3");
    backend().DialogEnter();
    AnswerVerb(0);
    // Half an answer, without Enter, so the abort comes in the middle of the input.
    backend().Type("f");
    c.abort(backend());
    std::string shown;
    std::int16_t global = -100;
    bool dialogBack = false;
    At([&] {
      shown = FieldText();
      global = drilva::g_startNumber;
      dialogBack = backend().State(StartDialog())->visible;
      EXPECT_EQ(drilva::g_terminal, nullptr);
    });
    backend().DialogEscape();
    ASSERT_EQ(RunToExit(path).status, 0);
    // v4 is in the list because its line was printed before the lesson was aborted.
    EXPECT_EQ(AskedVerbs(), (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5", "v3", "v4"}));
    EXPECT_EQ(StdoutCount("Score: 100"), 1);
    EXPECT_EQ(shown, "3");
    // The field keeps the typed 3, but the global, and with it the file, keeps the 6 of the
    // completed lesson.
    EXPECT_EQ(global, 6);
    EXPECT_TRUE(dialogBack);
    EXPECT_EQ(SavedStartNumber(), StoredNumber(6));
  }
}

// A stored number that the table no longer reaches (it has shrunk, or the file
// says 0) is shown as 1 with a beep; it is saved again unchanged unless a lesson
// from the field's 1 moves it.
TEST_F(StartDialogTest, AStoredStartNumberThatNamesNoVerbIsShownAsOne) {
  // The last verb is row 10, so 11 is the first number too high and 0 the first too low; 15 and -2
  // lie further out.
  for (int stored : {15, 11, 0, -2}) {
    for (bool lesson : {false, true}) {
      SCOPED_TRACE(std::to_string(stored) + (lesson ? ", then a lesson" : ""));
      Fresh();
      std::string path = Table(10);
      // Comes before the script is queued, because it runs the program once itself. That run shows
      // a 1, which brings no beep.
      StoreStartNumber(path, stored);
      std::string shown;
      int beeps = -1;
      At([&] {
        shown = FieldText();
        beeps = backend().Beeps();
      });
      if (lesson) RunLessonScript({0, 0, 0, 0, 0});
      backend().DialogEscape();
      ASSERT_EQ(RunToExit(path).status, 0);
      EXPECT_EQ(shown, "1");
      EXPECT_EQ(beeps, 1);
      EXPECT_EQ(AskedVerbs().size(), lesson ? 5u : 0u);
      // Without a lesson a stored 15 is still 15 in the file, though the field showed 1. A lesson
      // starts from the field, so it stores 1 + 5 = 6.
      EXPECT_EQ(SavedStartNumber(), StoredNumber(lesson ? 6 : stored));
    }
  }
}

TEST_F(StartDialogTest, EachLessonHasItsOwnTerminalTitledLikeTheDialog) {
  std::string path = Table(10, "フランス語・条件法.txt");
  std::vector<WindowId> terminals;
  WindowId dialog = platform::kNoWindow;
  // Stored by the first callback; the later ones use the id to look at the dialog while it is
  // hidden.
  At([&] { dialog = StartDialog(); });
  auto duringLesson = [&] {
    At([&] {
      ASSERT_NE(drilva::g_terminal, nullptr);
      WindowId terminal = drilva::g_terminal->Id();
      terminals.push_back(terminal);
      ASSERT_TRUE(backend().WindowExists(terminal));
      const auto* state = backend().State(terminal);
      EXPECT_EQ(state->title, "フランス語・条件法");
      EXPECT_TRUE(state->visible);
      // The corner comes from kTerminalCreateRect. The right and bottom edges are not compared,
      // because CreateTerminal grows the window to fit the grid.
      EXPECT_EQ(state->outer.left, 20);
      EXPECT_EQ(state->outer.top, 40);
      EXPECT_EQ(backend().Focus(), terminal);
      EXPECT_FALSE(backend().State(dialog)->visible);
    });
  };
  auto afterLesson = [&] {
    At([&] {
      EXPECT_EQ(drilva::g_terminal, nullptr);
      // The dialog is the one window left, so the terminal is destroyed after its lesson and not
      // just hidden.
      EXPECT_EQ(backend().Windows(), std::vector<WindowId>{dialog});
      EXPECT_TRUE(backend().State(dialog)->visible);
      EXPECT_EQ(backend().Focus(), dialog);
    });
  };
  backend().DialogEnter();
  duringLesson();
  for (int v = 0; v < 5; ++v) AnswerVerb(0);
  backend().PressEnter();
  afterLesson();
  backend().DialogEnter();
  duringLesson();
  // The second lesson is aborted, and the same state is expected after it as after the completed
  // one.
  backend().PressEscape();
  afterLesson();
  backend().DialogEscape();
  ASSERT_EQ(RunToExit(path).status, 0);
  // Two entries are needed before they are compared by index.
  ASSERT_EQ(terminals.size(), 2u);
  EXPECT_NE(terminals[0], terminals[1]);
}

TEST_F(StartDialogTest, ATerminalThatCannotBeCreatedEndsTheLessonAndTheDialogReturns) {
  std::string path = Table(10);
  // Switched on by a callback, when the start dialog already exists; set before the run, it would
  // stop the dialog itself from being created.
  At([&] { backend().FailWindowCreation(true); });
  // No answers are queued for this lesson, as it ends before it asks a verb.
  backend().DialogEnter();
  bool dialogBack = false;
  At([&] {
    // Switched off again so that the next Run can open its terminal.
    backend().FailWindowCreation(false);
    dialogBack = backend().State(StartDialog())->visible;
    EXPECT_EQ(drilva::g_terminal, nullptr);
    EXPECT_EQ(FieldText(), "1");
  });
  RunLessonScript({0, 0, 0, 0, 0});  // the next lesson runs as usual
  backend().DialogEscape();
  ASSERT_EQ(RunToExit(path).status, 0);
  EXPECT_TRUE(dialogBack);
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_EQ(backend().MessageBoxes()[0].text, "ウインドウが作成できません");
  EXPECT_EQ(StdoutCount("Score: 100"), 1);
  EXPECT_EQ(SavedStartNumber(), StoredNumber(6));
}

// ---------------------------------------------------------------------------
// Leaving the dialog.

TEST_F(StartDialogTest, ExitTheCloseBoxAndEscEndTheDialogAndSaveTheStartNumber) {
  struct Case {
    const char* name;
    std::function<void(platform::headless::HeadlessBackend&)> leave;
  } cases[] = {
      {"Exit", [](auto& b) { b.ClickButton(platform::kIdCancel); }},
      {"the close box", [](auto& b) { b.CloseActiveWindow(); }},
      {"Esc", [](auto& b) { b.DialogEscape(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::string path = Table(10);
    // Moves the number from 1 to 6, so that the file shows whether leaving the dialog saved it.
    RunLessonScript({0, 0, 0, 0, 0});
    c.leave(backend());
    auto result = RunToExit(path);
    EXPECT_EQ(result.status, 0);
    // The program returned by itself, unlike the q in a lesson, which calls exit.
    EXPECT_FALSE(result.exitCalled);
    EXPECT_TRUE(backend().Windows().empty());
    EXPECT_EQ(SavedStartNumber(), StoredNumber(6));
  }
}

TEST_F(StartDialogTest, QuittingFromALessonKeepsTheStoredStartNumber) {
  std::string path = Table(10);
  RunLessonScript({0, 0, 0, 0, 0});  // 1 -> 6, not yet saved
  backend().DialogEnter();
  backend().Type("*");
  backend().PressEnter();
  // The q stands where Enter would go on to the next verb. No key to leave the dialog is queued,
  // since the program ends here.
  backend().Type("q");
  auto result = RunToExit(path);
  EXPECT_TRUE(result.exitCalled);
  EXPECT_EQ(result.status, 0);
  // The completed lesson had moved the number to 6, but this way out does not write it to the
  // file.
  EXPECT_EQ(SavedStartNumber(), StoredNumber(1));
}

TEST_F(StartDialogTest, AStartDialogThatCannotBeBuiltIsAFailure) {
  std::string path = Table(10);
  // Set before the run, so the first window to fail is the start dialog.
  backend().FailWindowCreation(true);
  auto result = RunDrilva(path);
  EXPECT_EQ(result.status, 1);
  ASSERT_FALSE(backend().StderrLines().empty());
  EXPECT_EQ(backend().StderrLines().back(), "drilva: the start dialog cannot be created");
}

// ---------------------------------------------------------------------------
// The About box.

TEST_F(StartDialogTest, TheAboutItemOpensTheAboutBoxAndItsOkClosesIt) {
  struct Case {
    const char* name;
    std::function<void(platform::headless::HeadlessBackend&)> close;
  } cases[] = {
      {"OK clicked", [](auto& b) { b.ClickButton(platform::kIdOk); }},
      {"Enter", [](auto& b) { b.DialogEnter(); }},
      {"Esc", [](auto& b) { b.DialogEscape(); }},
      {"the close box", [](auto& b) { b.CloseActiveWindow(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::string path = Table(10);
    // The random order and the number 5 differ from what the dialog starts with, so a box that
    // reset the dialog would show in the comparison below.
    backend().ClickButton(res::kIdcOrderRandom);
    backend().SetControlTextAction(kStartField, "5");
    platform::headless::WindowState before;
    // The state is copied because State gives a pointer to the live window, which would not keep
    // the earlier values.
    At([&] { before = *backend().State(StartDialog()); });
    backend().ChooseMenuItem(res::kIdmAboutBox);
    At([&] {
      WindowId about = WindowOfTemplate(res::kIddAbout);
      ASSERT_NE(about, platform::kNoWindow);
      const auto* state = backend().State(about);
      EXPECT_EQ(state->title, "ﾊﾞｰｼﾞｮﾝ情報 Drilva");
      EXPECT_TRUE(state->visible);
      EXPECT_EQ(backend().Focus(), about);
      std::vector<std::string> texts;
      for (const auto& control : state->controls) texts.push_back(control.text);
      // Searched for among the texts, so the position of the control in the template does not
      // matter.
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Drilva Version 1.8"), texts.end());
      EXPECT_EQ(backend().ControlText(about, platform::kIdOk), "OK");
    });
    c.close(backend());
    At([&] {
      EXPECT_EQ(WindowOfTemplate(res::kIddAbout), platform::kNoWindow);
      WindowId dialog = StartDialog();
      ASSERT_NE(dialog, platform::kNoWindow);
      const auto* after = backend().State(dialog);
      EXPECT_EQ(after->title, before.title);
      EXPECT_TRUE(after->visible);
      EXPECT_EQ(backend().Focus(), dialog);
      EXPECT_EQ(after->menuItems, before.menuItems);
      ASSERT_EQ(after->controls.size(), before.controls.size());
      // The comparison of texts and check marks covers the typed 5 and the chosen order button.
      for (std::size_t i = 0; i < after->controls.size(); ++i) {
        EXPECT_EQ(after->controls[i].text, before.controls[i].text);
        EXPECT_EQ(after->controls[i].checked, before.controls[i].checked);
      }
    });
    // The start dialog still works: a lesson from the typed number in random order.
    RunLessonScript({0, 0, 0, 0, 0});
    backend().DialogEscape();
    auto result = RunToExit(path);
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> asked = AskedVerbs();
    // Compared as a set because the order is random; from 5 the five verbs are v5 to v9.
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()),
              (std::set<std::string>{"v5", "v6", "v7", "v8", "v9"}));
    EXPECT_TRUE(backend().MessageBoxes().empty());
  }
}

TEST_F(StartDialogTest, OnlyTheAboutCommandOpensTheAboutBox) {
  // The low four bits of the command do not count: 16 | 0xF is 31 and still opens the box, while
  // 32 and 0 differ from 16 above those bits.
  struct Case {
    std::uint32_t command;
    bool opens;
  } cases[] = {{16, true}, {16 | 0xF, true}, {32, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Fresh();
    std::string path = Table(10);
    backend().ChooseMenuItem(c.command);
    bool opened = false;
    At([&] { opened = WindowOfTemplate(res::kIddAbout) != platform::kNoWindow; });
    // The click is queued just for the rows that open the box; in the others there is no box whose
    // OK could take it.
    if (c.opens) backend().ClickButton(platform::kIdOk);
    backend().DialogEscape();
    EXPECT_EQ(RunToExit(path).status, 0);
    EXPECT_EQ(opened, c.opens);
  }
}
