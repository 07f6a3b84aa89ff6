// The order of a lesson's verbs: the five verbs from the start number on, in
// forward, reverse or random order, as a list of verb numbers ended by -1.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace drilva {

constexpr int kLessonVerbs = 5;           // verbs of one lesson
constexpr std::int16_t kOrderEnd = -1;    // ends a verb order

// Verb numbers counted from 0 (verb v is table row v + 1), then kOrderEnd.
using LessonOrder = std::array<std::int16_t, kLessonVerbs + 1>;

extern LessonOrder g_lessonOrder;  // the order of the current lesson, rebuilt by every lesson

// Fills by the letter ('b' reverse, 'r' random, anything else forward), then
// turns each entry e into startNumber + e - 1 in 16-bit arithmetic. Returns 1.
int BuildOrder(std::span<std::int16_t> order, int count, char orderLetter,
               std::int16_t startNumber);
// The same on a list of count + 1 entries at order (count below 1: one entry).
int BuildOrder(std::int16_t* order, int count, char orderLetter, std::int16_t startNumber);

// Each writes a permutation of 0 to count - 1 and kOrderEnd after it. A count
// beyond the list's room is cut to fit; a count below 1 leaves only kOrderEnd.
void FillForward(std::span<std::int16_t> order, int count);
void FillReverse(std::span<std::int16_t> order, int count);
// Seeds the C generator with the current time in seconds at every call.
void FillRandom(std::span<std::int16_t> order, int count);

}  // namespace drilva
