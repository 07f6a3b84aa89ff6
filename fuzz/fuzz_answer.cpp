// The answer pipeline from arbitrary bytes: the three matchers and the
// normalisation on an expected and a typed text, then one whole AskPerson on the
// headless backend with the typed bytes as keystrokes, on a Latin and on a
// Cyrillic table. The texts live in buffers of their exact size, so a read past
// a terminator is a sanitizer finding.
//
// Input: flags, n, the expected answer, a 0 byte, the typed bytes.
//   flags bit 0: Cyrillic table; bit 1: all keys typed ahead at once;
//   bit 2: the learner closes the terminal after the keys (else the script just ends);
//   bits 3-5: Enter presses after the keys.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "drill/answer_check.h"
#include "drill/char_convert.h"
#include "fuzz/fuzz_support.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "table/conjugation_table.h"
#include "table/language_detection.h"
#include "terminal/terminal_wnd.h"

namespace {

// Loads one of the two small tables into g_table unless it is already there.
void UseTable(bool cyrillic) {
  static int loaded = -1;
  if (loaded == static_cast<int>(cyrillic)) return;
  constexpr std::string_view kLatin = "pr\xE9sent,x,je,tu,\navoir,m,ai,as,\n";
  constexpr std::string_view kCyrillic =
      " ,x,\x84\x91,\x84\x85,\n\x84\x81\x84\x79\x84\x83\x84\x80\x84\x84\x84\x7E,m,a,b,\n";
  const std::string_view text = cyrillic ? kCyrillic : kLatin;
  drilva::FreeConjugationTable();
  drilva::MemoryTableSource source(text);
  FUZZ_CHECK(drilva::ReadConjugationTable(source, text.size()));
  FUZZ_CHECK(drilva::IsCyrillicTable() == cyrillic);
  loaded = cyrillic;
}

// A text in a heap block of exactly its length and terminator.
std::unique_ptr<char[]> ExactCopy(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void CheckMatchers(const char* typed, const char* expected, int n) {
  const int exact = drilva::MatchExact(typed, expected, n);
  const int display = drilva::MatchDisplayCode(typed, expected, n);
  const int loose = drilva::MatchLoose(typed, expected, n);
  FUZZ_CHECK(exact >= 0 && exact <= n);
  FUZZ_CHECK(display >= 0 && display <= n);
  FUZZ_CHECK(loose >= 0 && loose <= n);
  // Each comparison accepts everything the stricter one accepts.
  FUZZ_CHECK(exact != 0 || display == 0);
  FUZZ_CHECK(display != 0 || loose == 0);
  if (n > static_cast<int>(std::strlen(expected)))
    FUZZ_CHECK((exact == 0) == (std::strcmp(typed, expected) == 0));
}

bool HasByteOf(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

void CheckNormalize(std::string_view typed) {
  auto text = ExactCopy(typed);
  const std::size_t before = std::strlen(text.get());
  drilva::NormalizeAnswer(text.get());
  const std::size_t after = std::strlen(text.get());
  FUZZ_CHECK(after <= before);
  // Only an accent mark after a letter or a listed lead byte's pair changes anything.
  const std::string_view head(typed.data(), before);
  if (!HasByteOf(head, std::string_view("\x22\x27\x5E\x60\x7E\x2C\x81\x82\x84", 9)))
    FUZZ_CHECK(head == std::string_view(text.get(), after));
}

// The typed bytes as keys: one key per byte, or a Shift_JIS Cyrillic pair as one
// key (a Russian layout or an input method delivers it so).
void QueueKeys(platform::headless::HeadlessBackend& backend, std::string_view typed, bool ahead) {
  if (ahead) {
    backend.TypeAhead(typed);
    return;
  }
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (static_cast<std::uint8_t>(typed[i]) == 0x84 && i + 1 < typed.size()) {
      backend.Key(platform::kKeyOther, typed.substr(i, 2));
      ++i;
    } else {
      backend.Type(typed.substr(i, 1));
    }
  }
}

void CheckAskPerson(std::uint8_t flags, std::string_view expected, std::string_view typed) {
  UseTable(flags & 1);
  auto backend = std::make_unique<platform::headless::HeadlessBackend>();
  backend->SetQuiet(true);  // the message boxes' lines and the end of the script, thousands a second
  platform::InstallBackend(backend.get());
  platform::ClearMessageQueue();
  drilva::g_charReady = false;
  drilva::g_terminal = new drilva::CTerminalWnd();
  const platform::Rect& r = drilva::kTerminalCreateRect;  // as the program creates it
  drilva::g_terminal->CreateTerminal("fuzz", r.left, r.top, r.right, r.bottom);

  QueueKeys(*backend, typed, flags & 2);
  for (int i = 0; i < (flags >> 3 & 7); ++i) backend->PressEnter();
  if (flags & 4) backend->CloseActiveWindow();

  auto answer = ExactCopy(expected);
  const int result = drilva::AskPerson("label:      ", answer.get());
  FUZZ_CHECK(result == drilva::kAnswerAborted || result >= 0);
  if (result >= 0) {
    FUZZ_CHECK(backend->Beeps() >= result);  // one beep per failed attempt, and for refused keys
    FUZZ_CHECK(static_cast<int>(backend->MessageBoxes().size()) == result / 7);
  }
  if (drilva::g_terminal) {
    const drilva::CTerminalWnd& t = *drilva::g_terminal;
    FUZZ_CHECK(t.m_row >= 0 && t.m_row < drilva::kScreenRows);
    FUZZ_CHECK(t.m_col >= 0);  // two-byte output may carry it past column 40
  }
  delete drilva::g_terminal;
  drilva::g_terminal = nullptr;
  drilva::g_charReady = false;
  platform::ClearMessageQueue();
  platform::InstallBackend(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetApplicationName("drilva");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drilvafuzz::InputReader input(data, size);
  const std::uint8_t flags = input.Byte();
  const int n = input.Byte();
  const std::string_view expected = input.UntilZero();
  const std::string_view typed = input.Rest();

  auto expectedCopy = ExactCopy(expected);
  const std::string_view typedText(typed.data(), strnlen(typed.data(), typed.size()));
  auto typedCopy = ExactCopy(typedText);
  CheckMatchers(typedCopy.get(), expectedCopy.get(), n);
  CheckMatchers(typedCopy.get(), expectedCopy.get(),
                static_cast<int>(std::strlen(expectedCopy.get())) + 1);
  CheckNormalize(typedText);
  CheckAskPerson(flags, expected, typed);
  return 0;
}
