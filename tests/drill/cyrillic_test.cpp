// Cyrillic answers typed on the Russian layout of a JIS keyboard, or on a
// Russian layout itself, and a whole lesson on a Cyrillic table. The Shift_JIS
// bytes of the letters are those of the code table: small а to н are 84 70 to
// 84 7E, о to я 84 80 to 84 91, capitals А to Я 84 40 to 84 60.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drill/answer_check.h"
#include "drill/cyrillic_entry.h"
#include "drill/lesson.h"
#include "drill/verb_order.h"
#include "platform/platform.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/test_support.h"

using platform::Charset;
using testsupport::Bytes;
using testsupport::LineBuffer;

namespace {

// Shift_JIS (CP932) bytes of the texts used below.
const std::string kPrivet = Bytes({0x84, 0x81, 0x84, 0x82, 0x84, 0x79, 0x84, 0x72, 0x84, 0x75, 0x84, 0x84});
const std::string kChitat = Bytes({0x84, 0x89, 0x84, 0x79, 0x84, 0x84, 0x84, 0x70, 0x84, 0x84, 0x84, 0x8E});
const std::string kChitayu = Bytes({0x84, 0x89, 0x84, 0x79, 0x84, 0x84, 0x84, 0x70, 0x84, 0x90});
const std::string kChitaesh =
    Bytes({0x84, 0x89, 0x84, 0x79, 0x84, 0x84, 0x84, 0x70, 0x84, 0x75, 0x84, 0x8A, 0x84, 0x8E});
const std::string kIdti = Bytes({0x84, 0x79, 0x84, 0x74, 0x84, 0x84, 0x84, 0x79});
const std::string kIdu = Bytes({0x84, 0x79, 0x84, 0x74, 0x84, 0x85});
const std::string kIdesh = Bytes({0x84, 0x79, 0x84, 0x74, 0x84, 0x76, 0x84, 0x8A, 0x84, 0x8E});
const std::string kZnat = Bytes({0x84, 0x78, 0x84, 0x7E, 0x84, 0x70, 0x84, 0x84, 0x84, 0x8E});
const std::string kZnayu = Bytes({0x84, 0x78, 0x84, 0x7E, 0x84, 0x70, 0x84, 0x90});
const std::string kZnaesh =
    Bytes({0x84, 0x78, 0x84, 0x7E, 0x84, 0x70, 0x84, 0x75, 0x84, 0x8A, 0x84, 0x8E});
const std::string kYa = Bytes({0x84, 0x91});              // я
const std::string kTy = Bytes({0x84, 0x84, 0x84, 0x8D});  // ты
// не знаю: a blank between two words.
const std::string kNeZnayu = Bytes({0x84, 0x7E, 0x84, 0x75, 0x20, 0x84, 0x78, 0x84, 0x7E, 0x84,
                                    0x70, 0x84, 0x90});

// A heading of one blank prints none; the persons я and ты.
std::string RussianTable() {
  return " ,imi," + kYa + "," + kTy + ",\r\n" +         //
         kChitat + ",a," + kChitayu + "," + kChitaesh + ",\r\n" +  //
         kIdti + ",b," + kIdu + "," + kIdesh + ",\r\n" +           //
         kZnat + ",c," + kZnayu + "," + kZnaesh + ",\r\n";
}

// Labels as seen: a Cyrillic letter is one character over two columns.
const std::string kYaLabel = "я          ";  // я and ten blanks: 12 columns
const std::string kTyLabel = "ты        ";   // ты and eight blanks

class CyrillicTest : public testsupport::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    drilva::FreeConjugationTable();
    ASSERT_TRUE(drilva::LoadConjugationTable(temp().Write("r.txt", RussianTable()).c_str()));
  }
  void TearDown() override {
    drilva::FreeConjugationTable();
    TerminalTest::TearDown();
  }
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    for (int r = 0; r < drilva::kScreenRows; ++r) rows.push_back(Row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  void Capture(std::vector<std::string>& rows) {
    backend().Call([this, &rows] { rows = Screen(); });
  }
  // Replaces the Russian table with one made of these bytes.
  void Load(const std::string& bytes) {
    drilva::FreeConjugationTable();
    ASSERT_TRUE(drilva::LoadConjugationTable(temp().Write("t.txt", bytes).c_str()));
  }

  LineBuffer line_;
};

}  // namespace

TEST_F(CyrillicTest, TheLayoutTypesEachLetterByOneKey) {
  // Small а to н, small о to я, capitals А to Я, in code order.
  const std::string small1 = "f,dult];pbqrkvy";
  const std::string small2 = "jghcnea@wxio[sm:.z";
  const std::string capitals = "F<DULT}+PBQRKVYJGHCNEA`WXIO{SM*>Z";
  for (std::size_t i = 0; i < small1.size(); ++i)
    EXPECT_EQ(drilva::CyrillicTrailForKey(small1[i]), 0x70 + static_cast<int>(i)) << small1[i];
  for (std::size_t i = 0; i < small2.size(); ++i)
    EXPECT_EQ(drilva::CyrillicTrailForKey(small2[i]), 0x80 + static_cast<int>(i)) << small2[i];
  for (std::size_t i = 0; i < capitals.size(); ++i)
    EXPECT_EQ(drilva::CyrillicTrailForKey(capitals[i]), 0x40 + static_cast<int>(i)) << capitals[i];
  for (char other : std::string("?89/\\&0 -"))
    EXPECT_EQ(drilva::CyrillicTrailForKey(other), 0) << other;
}

TEST_F(CyrillicTest, ReadCyrillicLineStoresLettersAndShowsThemAsPairs) {
  struct Case {
    const char* name;
    const char* keys;   // typed before Enter
    std::string bytes;  // the line returned
    std::string shown;  // the row, UTF-8
  } cases[] = {
      {"привет", "ghbdtn", kPrivet, "привет"},
      {"capitals that arrive", "UQ*", Bytes({0x84, 0x43, 0x84, 0x4A, 0x84, 0x5E}), "ГЙЭ"},
      {"keys stored as themselves", "?89/\\", "?89/\\", "?89/\\"},
      {"keys swallowed by the wait", "A7 \x1b-<f", Bytes({0x84, 0x70}), "а"},
      {"backspace over a letter", "gh\b", Bytes({0x84, 0x81}), "п"},
      {"backspace after ? that follows т", "n?\b", Bytes({0x84, 0x84}), "т"},
      {"backspace over everything", "g?\b\b\b\b", "", ""},
      {"Enter alone", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    backend().Type(c.keys);
    backend().PressEnter();
    LineBuffer line;
    ASSERT_EQ(drilva::ReadCyrillicLine(line.At(0), 79), line.At(0));
    EXPECT_EQ(std::string(line.At(0)), c.bytes);
    EXPECT_EQ(Row(0), c.shown);
    EXPECT_EQ(terminal().m_row, 1);
    EXPECT_EQ(terminal().m_col, 0);
    EXPECT_TRUE(backend().ScriptEmpty());
    for (const auto& cell : RowCells(0)) {
      if (static_cast<std::uint8_t>(cell.bytes[0]) != 0x84) continue;
      EXPECT_EQ(cell.bytes.size(), 2u);
      EXPECT_EQ(cell.charset, Charset::ShiftJis);
    }
  }
}

TEST_F(CyrillicTest, TheUpArrowKeyAddsAnAmpersand) {
  backend().Type("f");
  backend().PressUp();
  backend().PressEnter();
  LineBuffer line;
  ASSERT_NE(drilva::ReadCyrillicLine(line.At(0), 79), nullptr);
  EXPECT_EQ(std::string(line.At(0)), Bytes({0x84, 0x70, '&'}));
  EXPECT_EQ(Row(0), "а&");
}

TEST_F(CyrillicTest, LettersFromARussianLayoutAreStoredAsThemselves) {
  backend().TypeUtf8("приветЯ");
  backend().PressEnter();
  LineBuffer line;
  ASSERT_NE(drilva::ReadCyrillicLine(line.At(0), 79), nullptr);
  EXPECT_EQ(std::string(line.At(0)), kPrivet + Bytes({0x84, 0x60}));
  EXPECT_EQ(Row(0), "приветЯ");
  EXPECT_TRUE(backend().ScriptEmpty());
}

TEST_F(CyrillicTest, TheLineStaysInsideItsRoomAndAfterTheKeptPart) {
  // Room 3: one letter and one sign fit; the rest beeps. Backspace stops at the start.
  std::memcpy(line_.At(0), "AB", 2);
  backend().Type("\b\bff?f?");
  backend().PressEnter();
  ASSERT_EQ(drilva::ReadCyrillicLine(line_.At(2), 3), line_.At(2));
  EXPECT_EQ(std::string(line_.bytes, 6), "AB" + Bytes({0x84, 0x70, '?', 0}));
  EXPECT_EQ(line_.bytes[6], '#');
  EXPECT_EQ(backend().Beeps(), 3);
  EXPECT_EQ(Row(0), "а?");
}

TEST_F(CyrillicTest, AClosedTerminalEndsTheLineWithoutOne) {
  backend().Type("f");
  backend().CloseActiveWindow();
  EXPECT_EQ(drilva::ReadCyrillicLine(line_.At(0), 79), nullptr);
}

TEST_F(CyrillicTest, ALessonOnARussianTable) {
  std::vector<std::string> verb1, verb2, verb3;
  std::vector<testsupport::ScreenCell> verbCells, answerCells;
  // читать: я exactly; ты with "?" for е, then the rest.
  backend().Type("xbnf.\r" "xbnf?\r" "im\r");
  Capture(verb1);
  backend().Call([&] {
    verbCells = RowCells(0);
    answerCells = RowCells(1);
  });
  backend().PressEnter();
  // идти: е for у keeps only ид; a letter typed and erased; ты from a Russian layout.
  backend().Type("blt\r" "x\b\b\b" "e\r");
  backend().TypeUtf8("идёшь");
  backend().Type("\r");
  Capture(verb2);
  backend().PressEnter();
  // знать: "?" reveals з whole.
  backend().Type("?\r" "yf.\r" "pyftim\r");
  Capture(verb3);
  backend().PressEnter();
  backend().PressEnter();

  drilva::BuildOrder(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, 0, 1);
  int percent = -7;
  EXPECT_EQ(drilva::RunLesson(drilva::g_lessonOrder.data(), drilva::kLessonVerbs, percent), 1);
  EXPECT_TRUE(backend().ScriptEmpty());
  EXPECT_FALSE(backend().ScriptExhausted());
  EXPECT_EQ(percent, 95);  // 57 points of the 60 of three verbs
  EXPECT_EQ(backend().Beeps(), 3);

  const char kTryAgain[] = "Try again = 'u' [q=quit]";
  EXPECT_EQ(verb1, (std::vector<std::string>{"читать", kYaLabel + "читаю", kTyLabel + "чита?",
                                             kTyLabel + "читаешь", kTryAgain}));
  EXPECT_EQ(verb2, (std::vector<std::string>{"идти", kYaLabel + "иде", kYaLabel + "иду",
                                             kTyLabel + "идёшь", kTryAgain}));
  EXPECT_EQ(verb3, (std::vector<std::string>{"знать", kYaLabel + "?", kYaLabel + "знаю",
                                             kTyLabel + "знаешь", kTryAgain}));
  // The verb line and the answers are Shift_JIS pairs.
  ASSERT_EQ(verbCells.size(), 6u);
  for (const auto& cell : verbCells) {
    EXPECT_EQ(cell.bytes.size(), 2u);
    EXPECT_EQ(cell.charset, Charset::ShiftJis);
  }
  ASSERT_EQ(answerCells.size(), 11u);  // six pairs of the label, five letters
  EXPECT_EQ(answerCells[6].bytes, kChitayu.substr(0, 2));
  EXPECT_EQ(answerCells[6].column, 12);
  const auto& out = backend().StdoutLines();
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0], "читать");
  EXPECT_EQ(out[2], "идти");
  EXPECT_EQ(out[4], "знать");
}

TEST_F(CyrillicTest, AKeptPartNeverEndsInsideALetterAfterABlank) {
  // н, е and the blank with the first byte of з are revealed one "?" at a time;
  // the kept part stops before з, which the learner then types.
  backend().Type("?\r?\r?\r" "pyf.\r");
  EXPECT_EQ(drilva::AskPerson("", kNeZnayu.c_str()), 3);
  EXPECT_EQ(Screen(), (std::vector<std::string>{"?", "н?", "не?", "не знаю"}));
}

namespace {

constexpr int kFlood = 10000;  // keys typed ahead into one answer
static_assert(LineBuffer::kSize == drilva::kAnswerBufferSize);

std::string Repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

}  // namespace

TEST_F(CyrillicTest, TenThousandKeysTypedAheadStayInsideTheLine) {
  // Two bytes a letter: 39 fit, the 79th byte stays free.
  struct Case {
    const char* what;
    std::string keys;
    std::string line;
    int beeps;
  };
  const Case cases[] = {
      {"letters", std::string(kFlood, 'f'), Repeat(Bytes({0x84, 0x70}), 39), kFlood - 39},
      {"letters and one sign", std::string(kFlood - 1, 'f') + "?",
       Repeat(Bytes({0x84, 0x70}), 39) + "?", kFlood - 1 - 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshProgram();
    LineBuffer buffer;
    backend().TypeAhead(c.keys + "\r");
    ASSERT_EQ(drilva::ReadCyrillicLine(buffer.At(0), drilva::kAnswerBufferSize - 1), buffer.At(0));
    EXPECT_EQ(std::string(buffer.At(0)), c.line);
    EXPECT_TRUE(buffer.GuardIntact());
    EXPECT_EQ(backend().Beeps(), c.beeps);
    EXPECT_TRUE(backend().ScriptEmpty());
    EXPECT_FALSE(backend().ScriptExhausted());
  }
}

TEST_F(CyrillicTest, TenThousandKeysTypedAheadIntoOneAnswer) {
  // а is kept, and б (the comma key) completes the answer.
  const std::string ab = Bytes({0x84, 0x70, 0x84, 0x71});
  Load(" ,x," + kYa + ",\r\n" + ab + ",x," + ab + ",\r\n");
  ASSERT_TRUE(drilva::IsCyrillicTable());
  backend().TypeAhead(std::string(kFlood, 'f') + "\r");
  backend().Type(",\r");
  EXPECT_EQ(drilva::AskPerson("je          ", ab.c_str()), 1);
  EXPECT_EQ(backend().Beeps(), kFlood - 39 + 1);
  EXPECT_EQ(Row(1), "je          аб");
  EXPECT_TRUE(backend().ScriptEmpty());
  EXPECT_FALSE(backend().ScriptExhausted());
}

TEST_F(CyrillicTest, AnAnswerLongerThanTheBufferRevealsOnlyWhatFits) {
  // 45 letters expected; 39 typed and "?" for the 40th, whose two bytes would
  // end past the 79 bytes of the answer: nothing is revealed, the 39 stay kept.
  const std::string a = Bytes({0x84, 0x70});
  const std::string expected = Repeat(a, 45);
  Load(" ,x," + kYa + ",\r\n" + a + ",x," + expected + ",\r\n");
  ASSERT_TRUE(drilva::IsCyrillicTable());
  backend().Type(std::string(39, 'f') + "?\r");
  backend().Type("f\r");  // no room for a letter: a beep, then a second failed attempt
  std::vector<std::string> rows;
  backend().Call([&] {
    for (int r = 0; r < 3; ++r) rows.push_back(Row(r));
  });
  backend().CloseActiveWindow();
  EXPECT_EQ(drilva::AskPerson("je          ", expected.c_str()), drilva::kAnswerAborted);
  const std::string kept = "je          " + Repeat("а", 39);
  // The letters are drawn as pairs past column 40; the "?" is not (a byte past 40 never is).
  EXPECT_EQ(rows, (std::vector<std::string>{kept, kept, kept}));
  EXPECT_EQ(backend().Beeps(), 3);
}
