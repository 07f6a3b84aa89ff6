// Qt's key and input-method events into key messages, from arbitrary event
// fields: any key code, any modifiers, and any UTF-16 text (lone surrogates
// included). The translation is a pure function and needs no display.
//
// Input: Qt key (4 bytes), modifiers (4 bytes), auto-repeat, then UTF-16 text.
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/encoding.h"
#include "platform/qt/key_translation.h"

namespace {

// One typed character in the program's byte form: ASCII or a Windows-1252 byte,
// or a Shift_JIS pair (a lead byte and a trail byte).
bool IsCharacterForm(const std::string& bytes) {
  if (bytes.size() == 1) return true;
  if (bytes.size() != 2) return false;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  const auto trail = static_cast<std::uint8_t>(bytes[1]);
  const bool leadOk = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  return leadOk && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

void CheckMessages(const std::vector<platform::Message>& messages, platform::WindowId window) {
  for (const platform::Message& m : messages) {
    FUZZ_CHECK(m.window == window);
    FUZZ_CHECK(m.textLength <= 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drilvafuzz::InputReader input(data, size);
  const int key = static_cast<int>(input.U32());
  const auto modifiers = Qt::KeyboardModifiers::fromInt(static_cast<int>(input.U32()));
  const bool autoRepeat = input.Byte() & 1;
  const std::string_view rest = input.Rest();
  std::u16string units(rest.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<std::uint8_t>(rest[2 * i]) << 8 |
                                     static_cast<std::uint8_t>(rest[2 * i + 1]));
  const QString text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
  constexpr platform::WindowId kWindow = 7;

  const std::vector<std::string> chars = platform::qt::KeyPressChars(key, modifiers, text);
  for (const std::string& c : chars) FUZZ_CHECK(IsCharacterForm(c));
  const auto press = platform::qt::KeyPressMessages(kWindow, key, modifiers, text);
  CheckMessages(press, kWindow);
  FUZZ_CHECK(press.size() == (chars.empty() ? 1 : chars.size()));
  FUZZ_CHECK(press[0].type == platform::MessageType::KeyDown);
  FUZZ_CHECK(press[0].code == platform::qt::KeyCodeFor(key));
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const platform::Message& m = press[i];
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(m.text), m.textLength) == chars[i]);
  }
  const auto release = platform::qt::KeyReleaseMessages(kWindow, key, autoRepeat);
  CheckMessages(release, kWindow);
  FUZZ_CHECK(release.size() == (autoRepeat ? 0u : 1u));

  // An input method's commit: one message per character that has a byte form.
  const auto commit = platform::qt::CommitMessages(kWindow, text);
  CheckMessages(commit, kWindow);
  std::size_t typable = 0;
  for (char32_t cp : text.toUcs4()) typable += platform::TypedCharToBytes(cp).empty() ? 0 : 1;
  FUZZ_CHECK(commit.size() == typable);
  for (const platform::Message& m : commit)
    FUZZ_CHECK(IsCharacterForm(std::string(reinterpret_cast<const char*>(m.text), m.textLength)));
  return 0;
}
