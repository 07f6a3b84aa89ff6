#include "drill/lesson.h"

#include <cstring>
#include <string>

#include "drill/answer_check.h"
#include "drill/char_convert.h"
#include "drill/lesson_record.h"
#include "platform/platform.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "terminal/console_output.h"
#include "terminal/keyboard_input.h"

namespace drilva {
namespace {

constexpr int kVerbLineSize = kLabelLength + 80 + 1;  // heading, the longest verb, terminator

int g_orderPosition = 0;  // index into the lesson order, reset by every lesson
int g_verbPass = 0;       // how often the verb being asked was tried again

// The cell at row r, column c, or "" where the table holds nothing.
const char* TableCell(int row, int column) {
  int position = row * g_table.columnCount + column;
  if (row < 0 || position < 0 || position >= g_table.cellCount + g_table.columnCount) return "";
  const char* cell = g_table.cells[static_cast<std::size_t>(position)];
  return cell ? cell : "";
}

// Trailing blanks of a label are padding, not part of the person's name.
std::string TrimmedLabel(const char* label) {
  std::string text = ShownTextUtf8(label);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void ReportAnswer(const char* label, int row, int column) {
  LessonRecorder* recorder = CurrentLessonRecorder();
  if (!recorder) return;
  AnswerRecord answer;
  answer.row = row;
  answer.column = column;
  answer.pass = g_verbPass;
  answer.verb = ShownTextUtf8(TableCell(row, 0));
  answer.person = TrimmedLabel(label);
  answer.expected = ShownTextUtf8(TableCell(row, column));
  answer.stats = LastAnswerStats();
  recorder->AnswerRecorded(answer);
}

void ReportEnd(LessonEnding ending, int points, int percent) {
  if (LessonRecorder* recorder = CurrentLessonRecorder()) recorder->LessonEnds(ending, points, percent);
}

void FillLabels(PersonLabels& labels) {
  for (auto& slot : labels) {
    std::memset(slot.data(), ' ', kLabelLength);
    slot[kLabelLength] = '\0';
  }
  for (int c = 2; c < g_table.columnCount && c < kMaxLabels; ++c) {
    const char* header = TableCell(0, c);
    for (int i = 0; i < kLabelLength - 1 && header[i] != '\0'; ++i) labels[c][i] = header[i];
  }
}

// True when the order entry lies past the table's last verb row: near the end of
// the table a lesson asks the verbs of its order that exist and skips the others.
bool PastTheLastVerb(int entry) { return entry + 1 >= g_table.rowCount(); }

// A verb row whose verb cell is empty ends the lesson's verbs.
bool HasNoVerb(int row) {
  const char* verb = TableCell(row, 0);
  return verb[0] == '\0' || verb[0] == '\n';
}

}  // namespace

void BuildVerbLine(int row, char* line, int size) {
  char heading[81];
  char verb[81];
  CopyDisplayText(heading, TableCell(0, 0));
  CopyDisplayText(verb, TableCell(row, 0));
  int n = 0;
  if (heading[0] != ' ') {
    for (int i = 0; i < kLabelLength && n < size - 1; ++i)
      line[n++] = (i < static_cast<int>(std::strlen(heading))) ? heading[i] : ' ';
  }
  for (int i = 0; verb[i] != '\0' && n < size - 1; ++i) line[n++] = verb[i];
  line[n] = '\0';
}

int RunLesson(const std::int16_t* order, int lessonSize, int& percent) {
  (void)lessonSize;  // the order's terminator ends it
  PersonLabels labels;
  FillLabels(labels);
  int points = 0;
  int asked = 0;  // verbs shown; the lesson is scored over these
  g_orderPosition = 0;
  for (;;) {
    int entry = order[g_orderPosition++];
    if (entry < 0) break;  // the terminator
    if (PastTheLastVerb(entry)) continue;
    int row = entry + 1;
    if (HasNoVerb(row)) break;
    char line[kVerbLineSize];
    BuildVerbLine(row, line, kVerbLineSize);
    bool retried = false;
    int errors;
    g_verbPass = 0;
    for (;;) {
      PrintHeadline(line, IsCyrillicTable());
      errors = AskVerb(labels, row);
      if (errors == kLessonAborted) {
        ReportEnd(LessonEnding::Aborted, 0, 0);
        return kLessonAborted;
      }
      if (errors != kRepeatVerb) break;
      retried = true;
      ++g_verbPass;
      if (LessonRecorder* recorder = CurrentLessonRecorder()) recorder->VerbRepeated(row);
    }
    ++asked;
    if (!retried && errors < kErrorsScoringNothing) points += kPointsPerVerb - errors;
  }
  // Out of 100 however many verbs were left, so that the end of a table can be passed.
  percent = asked > 0 ? points * 100 / (asked * kPointsPerVerb) : 0;
  ShowScore(percent, 100);
  ReportEnd(LessonEnding::Completed, points, percent);
  return 1;
}

int AskVerb(const PersonLabels& labels, int row) {
  int errors = 0;
  if (g_table.columnCount <= 2) return 0;
  static const char kBlankLabel[] = "            ";
  static_assert(sizeof(kBlankLabel) == kLabelLength + 1);
  for (int c = 2; c < g_table.columnCount; ++c) {
    // Only a table wider than the label slots (refused at start-up) has no label here.
    const char* label = c < kMaxLabels ? labels[static_cast<std::size_t>(c)].data() : kBlankLabel;
    int result = AskPerson(label, TableCell(row, c));
    if (result == kLessonAborted) return kLessonAborted;
    ReportAnswer(label, row, c);
    errors += result;
  }
  return AskTryAgain() ? kRepeatVerb : errors;
}

bool AskTryAgain() {
  PrintLine("Try again = 'u' [q=quit]");
  const int key = WaitKey(WaitMode::Wide).code;
  if (key == 'q' || key == 'Q') {
    ReportEnd(LessonEnding::Quit, 0, 0);
    platform::ExitProgram(0);
  }
  return key == 'u' || key == 'U' || key == kKeyResultUp;
}

void ShowScore(int points, int maximum) {
  ClearTerminal();
  PutChar('\n');
  PrintLine("  (               )");
  PrintLine(points == maximum ? " (    (0)   (0)    )" : " (     0     0     )");
  PrintLine("(                   )");
  PrintLine(" (                 )");
  PrintLine("  (       0       )");
  PutChar('\n');
  char score[16] = "Score:";
  char* field = score + 6;
  field[0] = points < 1000 ? ' ' : static_cast<char>('0' + points / 1000 % 10);
  field[1] = points < 100 ? ' ' : static_cast<char>('0' + points / 100 % 10);
  field[2] = points < 10 ? ' ' : static_cast<char>('0' + points / 10 % 10);
  field[3] = static_cast<char>('0' + points % 10);
  field[4] = '\0';
  PrintLine(score);
  WaitKey(WaitMode::Narrow);
}

}  // namespace drilva
