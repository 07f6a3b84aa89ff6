/*
 * Holds the one recorder pointer that lesson code looks up before reporting, and converts raw
 * table cells to the UTF-8 text those reports carry.
 */
#include "drill/lesson_record.h"

#include <array>

#include "drill/char_convert.h"
#include "platform/encoding.h"
#include "table/language_detection.h"
#include "terminal/terminal_wnd.h"

namespace drilva {
namespace {

LessonRecorder* g_lessonRecorder = nullptr;  // where the drill reports; not owned

}  // namespace

void SetLessonRecorder(LessonRecorder* recorder) { g_lessonRecorder = recorder; }
LessonRecorder* CurrentLessonRecorder() { return g_lessonRecorder; }

std::string ShownTextUtf8(const char* cell) {
  std::array<char, kDisplayTextLength + 1> text{};
  // The cut at a line end or 80 bytes comes first, so the marker search sees only displayed text;
  // a null cell becomes empty text.
  CopyDisplayText(text.data(), cell ? cell : "");
  if (IsCyrillicTable()) return platform::BytesToUtf8(text.data(), platform::Charset::ShiftJis);
  int marker = FindJapaneseMarker(text.data());
  std::string_view bytes(text.data());
  if (marker < 0 || static_cast<std::size_t>(marker) >= bytes.size())
    return platform::BytesToUtf8(bytes, platform::Charset::Ansi);
  // With the marker at byte 5, bytes 0 to 4 convert as Ansi and the rest, marker included, as
  // Shift_JIS.
  auto at = static_cast<std::size_t>(marker);
  return platform::BytesToUtf8(bytes.substr(0, at), platform::Charset::Ansi) +
         platform::BytesToUtf8(bytes.substr(at), platform::Charset::ShiftJis);
}

}  // namespace drilva
