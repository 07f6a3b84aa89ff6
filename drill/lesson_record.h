// What a lesson reports about itself while it runs: the answers, the verbs
// tried again and how it ended. The drill calls an installed LessonRecorder (the
// learning record, installed by the application); with none installed nothing
// is reported. The recorder only collects: it must not block or show anything
// while the learner types.
#pragma once

#include <cstdint>
#include <string>

namespace drilva {

enum class LessonOrderKind : std::uint8_t { Forward, Reverse, Random, Review };
enum class LessonEnding : std::uint8_t { Completed, Aborted, Quit };

// How an answer came to an end.
enum class AcceptedHow : std::uint8_t {
  Exact,          // typed exactly
  Composed,       // typed exactly once the accents were composed
  DisplaySymbol,  // a display symbol typed for an accented letter
  Loose,          // wildcards, capitals, postfix accents
  Completed,      // the kept part grew into the whole answer ("?" revealed its end)
  GaveUp,         // "*"
};

// One person of one verb, as AskPerson saw it.
struct AnswerStats {
  int attempts = 0;    // attempts made, the accepted one included
  int errors = 0;      // failed attempts (what the score counts)
  int reveals = 0;     // letters revealed with "?" (or a "?"/"9" wildcard in the accepted answer)
  int hints = 0;       // times the hint box was shown
  bool gaveUp = false;
  AcceptedHow accepted = AcceptedHow::Exact;
  int durationMs = 0;  // from the prompt to the end of the answer
};

struct AnswerRecord {
  int row = 0;           // verb row of the table
  int column = 0;        // person column
  int pass = 0;          // 0 the first time the verb is asked, 1 after one "u", ...
  std::string verb;      // the verb cell as the terminal shows it (UTF-8)
  std::string person;    // the person's label, trailing blanks removed (UTF-8)
  std::string expected;  // the expected form as the terminal shows it (UTF-8)
  AnswerStats stats;
};

class LessonRecorder {
 public:
  virtual ~LessonRecorder() = default;
  virtual void LessonBegins(std::int16_t startNumber, LessonOrderKind order) = 0;
  virtual void AnswerRecorded(const AnswerRecord& answer) = 0;
  virtual void VerbRepeated(int row) = 0;
  // points and percent are meaningful for a completed lesson only.
  virtual void LessonEnds(LessonEnding ending, int points, int percent) = 0;
};

// The recorder the drill reports to (not owned); null: nothing is reported.
void SetLessonRecorder(LessonRecorder* recorder);
LessonRecorder* CurrentLessonRecorder();

// A table cell as the terminal shows it, as UTF-8: Shift_JIS for a Cyrillic
// table, otherwise Windows-1252 up to a Japanese note and Shift_JIS from it.
std::string ShownTextUtf8(const char* cell);

}  // namespace drilva
