#include "drill/answer_check.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "drill/char_convert.h"
#include "drill/cyrillic_entry.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "res/resources.h"
#include "table/language_detection.h"
#include "terminal/console_output.h"
#include "terminal/keyboard_input.h"
#include "terminal/terminal_wnd.h"
#include "text/letter_bytes.h"

namespace drilva {

// ===========================================================================
// Matchers

namespace {

std::uint8_t ByteAt(const char* text, int i) { return static_cast<std::uint8_t>(text[i]); }

std::uint8_t LowerAscii(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

// A plain vowel and an accent mark typed for the accented letter x: a backquote
// for its grave form, an apostrophe for its acute form.
bool IsPostfixVowel(std::uint8_t vowel, std::uint8_t mark, std::uint8_t x) {
  if (!IsPlainVowel(vowel)) return false;
  if (mark == '`') return StripGrave(x) == vowel && StripGrave(x) != x;
  if (mark == '\'') return StripAcute(x) == vowel && StripAcute(x) != x;
  return false;
}

}  // namespace

int MatchExact(const char* typed, const char* expected, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t x = ByteAt(expected, i);
    if (ByteAt(typed, i) != x) return n - i;
    if (x == 0) return 0;  // both texts end here
  }
  return 0;
}

int MatchDisplayCode(const char* typed, const char* expected, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t t = ByteAt(typed, i);
    const std::uint8_t x = ByteAt(expected, i);
    if (t != x && DecodeDisplayCode(t) != x) return n - i;
    if (x == 0) return 0;  // only a terminator decodes to the terminator
  }
  return 0;
}

int MatchLoose(const char* typed, const char* expected, int n) {
  int ti = 0;  // typed position; may run ahead of the expected one by used-up marks
  for (int xi = 0; xi < n; ++xi) {
    const std::uint8_t t = ByteAt(typed, ti);
    const std::uint8_t x = ByteAt(expected, xi);
    const std::uint8_t lowered = LowerAscii(t);
    if (t == x) {
      if (x == 0) return 0;  // both texts end here
    } else if ((t == '?' || t == '9') && x != 0) {
      // a wildcard stands for any byte but the end
    } else if (lowered == x || DecodeDisplayCode(lowered) == x) {
      // a capital for its small letter, or a display symbol
    } else if (t != 0 && x != 0 && ByteAt(typed, ti + 1) != ByteAt(expected, xi + 1) &&
               IsPostfixVowel(lowered, ByteAt(typed, ti + 1), x)) {
      ++ti;  // the accent mark is used up
    } else {
      return n - xi;
    }
    ++ti;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Asking one person.

namespace {

constexpr int kHintCaptionBytes = 30;  // of the terminal's title, in its Shift_JIS form

AnswerStats g_lastAnswerStats;  // the record of the last AskPerson

// Wildcards in an attempt accepted by the loose match: each stands for a letter
// the learner did not type.
int CountWildcards(const char* typed, int from) {
  int n = 0;
  for (int i = from; typed[i] != '\0'; ++i) n += (typed[i] == '?' || typed[i] == '9');
  return n;
}

// Ends the record of an answer; the result of AskPerson passes through unchanged.
int Finish(AcceptedHow how, std::chrono::steady_clock::time_point started, int errors) {
  g_lastAnswerStats.accepted = how;
  g_lastAnswerStats.gaveUp = how == AcceptedHow::GaveUp;
  g_lastAnswerStats.errors = errors;
  auto elapsed = std::chrono::steady_clock::now() - started;
  g_lastAnswerStats.durationMs =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  return errors;
}

bool KeepsMarks(const char* expected) {
  std::size_t n = std::strlen(expected);
  if (std::strchr(expected, '~')) return true;
  return n > 0 && (expected[n - 1] == '\'' || expected[n - 1] == '`');
}

// The row that follows an answer accepted in another way than typed exactly.
void ShowExpected(const char* label, const char* expected) {
  PrintPrompt(label);
  PrintPrompt(expected);
  PutChar('\n');
}

// The start of the character of a Cyrillic answer that holds byte i. Characters
// are found from the answer's start, so a blank or a sign before a letter does
// not shift the letters onto odd offsets.
int LetterStart(const char* expected, int i) {
  int start = 0;
  while (start < i && expected[start] != '\0') {
    int length = IsShiftJisLead(static_cast<std::uint8_t>(expected[start])) &&
                         expected[start + 1] != '\0' ? 2 : 1;
    if (start + length > i) return start;
    start += length;
  }
  return i;
}

// Keeps the correct beginning of a wrong attempt; returns the kept length and
// tells whether a "?" revealed a letter.
int KeepCorrectBeginning(char* answer, const char* expected, int k, bool cyrillic,
                         bool& revealed) {
  revealed = false;
  int i = k;
  int length = static_cast<int>(std::strlen(answer));
  while (i < length) {
    const auto t = static_cast<std::uint8_t>(answer[i]);
    const auto x = static_cast<std::uint8_t>(expected[i]);
    if (t == x) {
      ++i;
      continue;
    }
    if (x == 0) break;  // the typed text runs past the answer: nothing to reveal there
    if (t == '?') {
      revealed = true;
      answer[i++] = static_cast<char>(x);
      // The trail byte and the terminator after it must still fit the answer buffer.
      if (cyrillic && expected[i] != '\0' && i < kAnswerBufferSize - 1) {
        answer[i] = expected[i];
        ++i;
        answer[i] = '\0';
      }
      break;
    }
    if (cyrillic) break;
    if (MatchLoose(answer + i, expected + i, 1) == 0) {
      answer[i++] = static_cast<char>(x);
      continue;
    }
    break;
  }
  // A kept part never ends inside a two-byte letter.
  if (cyrillic) {
    int start = LetterStart(expected, i);
    if (start != i) {
      i = start;
      answer[i] = '\0';
    }
  } else if (i % 2 == 1 && static_cast<std::uint8_t>(expected[i - 1]) == kCyrillicLead &&
             expected[i] != '\0') {
    --i;
    answer[i] = '\0';
  }
  return i;
}

}  // namespace

int AskPerson(const char* label, const char* expected) {
  std::array<char, kAnswerBufferSize> answer{};
  int k = 0;         // kept length
  int attempts = 0;  // failed attempts since the start or the last hint
  int errors = 0;    // all failed attempts
  const bool cyrillic = IsCyrillicTable();
  const int expectedLength = static_cast<int>(std::strlen(expected));
  const auto started = std::chrono::steady_clock::now();
  g_lastAnswerStats = AnswerStats{};
  for (;;) {
    PrintPrompt(label);
    std::array<char, kAnswerBufferSize> kept{};
    std::memcpy(kept.data(), answer.data(), static_cast<std::size_t>(k));
    PrintPrompt(kept.data());

    const int room = kAnswerBufferSize - 1 - k;
    char* line = cyrillic ? ReadCyrillicLine(answer.data() + k, room)
                          : ReadLine(answer.data() + k, room);
    if (!line) return kAnswerAborted;
    ++g_lastAnswerStats.attempts;
    const std::size_t typedLength = std::strlen(answer.data());
    if (!cyrillic && !KeepsMarks(expected)) NormalizeAnswer(answer.data() + k);

    if (answer[static_cast<std::size_t>(k)] == '*') {
      ShowExpected(label, expected);
      return Finish(AcceptedHow::GaveUp, started, errors);
    }
    const int n = expectedLength + 1;
    if (MatchExact(answer.data(), expected, n) == 0) {
      if (std::strlen(answer.data()) == typedLength) return Finish(AcceptedHow::Exact, started, errors);
      ShowExpected(label, expected);
      return Finish(AcceptedHow::Composed, started, errors);
    }
    if (MatchDisplayCode(answer.data(), expected, n) == 0) {
      ShowExpected(label, expected);
      return Finish(AcceptedHow::DisplaySymbol, started, errors);
    }
    if (MatchLoose(answer.data(), expected, n) == 0) {
      ShowExpected(label, expected);
      g_lastAnswerStats.reveals += CountWildcards(answer.data(), k);
      return Finish(AcceptedHow::Loose, started, errors);
    }

    bool revealed = false;
    int i = KeepCorrectBeginning(answer.data(), expected, k, cyrillic, revealed);
    if (revealed) ++g_lastAnswerStats.reveals;
    if (i == expectedLength && answer[static_cast<std::size_t>(i)] == '\0') {
      ShowExpected(label, expected);
      return Finish(AcceptedHow::Completed, started, errors);
    }
    answer[static_cast<std::size_t>(i)] = '\0';
    platform::Beep();
    ++attempts;
    ++errors;
    k = i;
    if (attempts == kAttemptsBeforeHint) {
      ++g_lastAnswerStats.hints;
      ShowHint();
      attempts = 0;
      k = 0;
      answer[0] = '\0';
    }
  }
}

const AnswerStats& LastAnswerStats() { return g_lastAnswerStats; }

void ShowHint() {
  std::string text = res::LoadString(res::kIdsHint);
  if (text.empty()) text = "If you don't know, please keyin '?' one by one.";
  if (g_terminal && g_terminal->IsAlive()) {
    std::string caption = g_terminal->Title();
    std::string sjis;
    if (platform::Utf8ToShiftJis(caption, sjis) && sjis.size() > kHintCaptionBytes) {
      // Cut at a character boundary of the Shift_JIS form.
      std::size_t cut = 0;
      while (cut < sjis.size()) {
        std::size_t len = IsShiftJisLead(static_cast<std::uint8_t>(sjis[cut])) ? 2 : 1;
        if (cut + len > kHintCaptionBytes) break;
        cut += len;
      }
      caption = platform::BytesToUtf8(sjis.substr(0, cut), platform::Charset::Default);
    }
    platform::ShowMessageBox(g_terminal->Id(), text, caption, platform::MessageBoxIcon::Information);
  } else {
    platform::ShowMessageBox(platform::kNoWindow, text, platform::ApplicationName(),
                             platform::MessageBoxIcon::None);
  }
}

}  // namespace drilva
