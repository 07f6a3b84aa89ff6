#include "platform/qt/key_translation.h"

#include <QList>

#include "platform/encoding.h"
#include "platform/key_message.h"

namespace platform::qt {
namespace {

// The keys that type a control byte whatever text the system attaches to them.
struct ControlKey {
  int qtKey;
  char byte;
};
constexpr ControlKey kControlKeys[] = {
    {Qt::Key_Return, '\r'}, {Qt::Key_Enter, '\r'},   {Qt::Key_Backspace, '\b'},
    {Qt::Key_Escape, 0x1B}, {Qt::Key_Tab, '\t'},     {Qt::Key_Backtab, '\t'},
};

// Each character of a text as the bytes it types; characters without a form are left out.
std::vector<std::string> CharsOf(const QString& text) {
  std::vector<std::string> chars;
  for (char32_t cp : text.toUcs4()) {
    std::string bytes = TypedCharToBytes(cp);
    if (!bytes.empty()) chars.push_back(bytes);
  }
  return chars;
}

}  // namespace

std::uint32_t KeyCodeFor(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<std::uint32_t>(qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<std::uint32_t>(qtKey);
  switch (qtKey) {
    case Qt::Key_Backspace: return kKeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyReturn;
    case Qt::Key_Shift: return kKeyShift;
    case Qt::Key_Control: return kKeyControl;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_Menu: return kKeyMenu;
    case Qt::Key_F10: return kKeyF10;
    default: return kKeyOther;
  }
}

std::vector<std::string> KeyPressChars(int qtKey, Qt::KeyboardModifiers modifiers,
                                       const QString& text) {
  for (const ControlKey& k : kControlKeys)
    if (k.qtKey == qtKey) return {std::string(1, k.byte)};
  // Alt and Meta combinations are commands, not typing.
  if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return {};
  // Ctrl+letter types its control byte, whether or not the system attached it as text.
  if ((modifiers & Qt::ControlModifier) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    return {std::string(1, static_cast<char>(qtKey - Qt::Key_A + 1))};
  // Navigation, function and modifier keys type nothing (Delete's 0x7F included).
  if (qtKey >= Qt::Key_Escape && qtKey < Qt::Key_unknown) return {};
  return CharsOf(text);
}

std::vector<Message> KeyPressMessages(WindowId window, int qtKey,
                                      Qt::KeyboardModifiers modifiers, const QString& text) {
  std::vector<std::string> chars = KeyPressChars(qtKey, modifiers, text);
  std::vector<Message> messages;
  messages.push_back(
      KeyDownMessage(window, KeyCodeFor(qtKey), chars.empty() ? std::string() : chars[0]));
  for (std::size_t i = 1; i < chars.size(); ++i)
    messages.push_back(KeyDownMessage(window, kKeyOther, chars[i]));
  return messages;
}

std::vector<Message> KeyReleaseMessages(WindowId window, int qtKey, bool autoRepeat) {
  // A held key repeats as further key-downs only, as the program expects.
  if (autoRepeat) return {};
  return {KeyUpMessage(window, KeyCodeFor(qtKey))};
}

std::vector<Message> CommitMessages(WindowId window, const QString& commit) {
  std::vector<Message> messages;
  for (const std::string& bytes : CharsOf(commit))
    messages.push_back(KeyDownMessage(window, kKeyOther, bytes));
  return messages;
}

}  // namespace platform::qt
