// One lesson: the verbs of a lesson order asked person by person, the try-again
// prompt, and the score screen.
#pragma once

#include <array>
#include <cstdint>

#include "drill/verb_order.h"

namespace drilva {


constexpr int kPointsPerVerb = 20;
constexpr int kErrorsScoringNothing = 10;  // a verb with this many errors or more earns no points
constexpr int kPassPercent = 90;           // a lesson scored at least this moves the start on
constexpr int kMaxLabels = 20;     // label slots, indexed by column
constexpr int kLabelLength = 12;   // every label is this long
constexpr int kLessonAborted = -2;
constexpr int kRepeatVerb = -1;

using PersonLabels = std::array<std::array<char, kLabelLength + 1>, kMaxLabels>;

// Runs the lesson; 1 with percent set when it was completed, -2 when aborted.
int RunLesson(const std::int16_t* order, int lessonSize, int& percent);
// The verb's error count, -1 to try it again, or -2 (aborted).
int AskVerb(const PersonLabels& labels, int row);
bool AskTryAgain();
void ShowScore(int points, int maximum);

// The verb line of a row: the heading (12 columns) and the verb, or the verb alone.
void BuildVerbLine(int row, char* line, int size);

}  // namespace drilva
