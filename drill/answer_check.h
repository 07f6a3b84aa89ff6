// Entry and checking of one answer: the comparisons of a typed answer with the
// table cell, from strict to lenient.
#pragma once

#include "drill/lesson_record.h"

namespace drilva {

// ---------------------------------------------------------------------------
// Matchers. Each walks n positions of the expected text from the start of both
// texts and returns how many of the n positions were left unmatched when the
// comparison stopped (0: the texts match). A terminator matches only a
// terminator, and both texts end there: nothing past either is read.

// Byte for byte.
int MatchExact(const char* typed, const char* expected, int n);
// Byte for byte, or a display symbol typed for the accented letter it stands for.
int MatchDisplayCode(const char* typed, const char* expected, int n);
// Also wildcards ("?", "9"), a capital for its small letter, a display symbol
// (after lowering), and a vowel followed by a backquote or an apostrophe for its
// grave or acute form (the mark is used up).
int MatchLoose(const char* typed, const char* expected, int n);

// ---------------------------------------------------------------------------
// Asking one person.

constexpr int kAnswerBufferSize = 80;  // the kept part, the typed text and a terminator
constexpr int kAttemptsBeforeHint = 7;
constexpr int kAnswerAborted = -2;

// Asks one form: the number of failed attempts, or -2 when the learner aborted
// (Esc) or the terminal went away.
int AskPerson(const char* label, const char* expected);
// The hint box: type "?" once for every character.
void ShowHint();
// What the last AskPerson saw: attempts, reveals, how the answer ended, its time.
const AnswerStats& LastAnswerStats();

}  // namespace drilva
