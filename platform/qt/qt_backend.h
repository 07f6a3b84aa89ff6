// The Qt Widgets backend of the platform layer: one top-level widget per
// platform window, Qt's event loop as the event source, QMessageBox and the
// system beep. It needs a QApplication that lives as long as it does.
#pragma once

#include <QFont>
#include <QImage>
#include <QSocketNotifier>
#include <QStaticText>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/bell.h"
#include "platform/platform.h"
#include "platform/qt/access_keys.h"
#include "platform/qt/appearance.h"
#include "platform/qt/canvas_window.h"
#include "platform/qt/dialog_window.h"

class QAction;
class QObject;
class QWidget;

namespace platform::qt {

class EventSound;

class QtBackend : public Backend {
 public:
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  void Pump() override;
  void WaitForEvents() override;

  bool CreateWindow(WindowId id, const WindowSpec& spec) override;
  void DestroyWindow(WindowId id) override;
  bool WindowExists(WindowId id) const override;
  void ShowWindow(WindowId id, bool visible) override;
  bool IsWindowVisible(WindowId id) const override;
  void MoveWindow(WindowId id, int left, int top, int width, int height) override;
  Rect ClientRect(WindowId id) const override;
  Rect WindowRect(WindowId id) const override;
  void SetTitle(WindowId id, std::string_view utf8) override;
  std::string Title(WindowId id) const override;
  void SetFocus(WindowId id) override;
  void Invalidate(WindowId id) override;

  void CreateCaret(WindowId id, int width, int height) override;
  void SetCaretPos(WindowId id, int x, int y) override;
  void ShowCaret(WindowId id, bool visible) override;

  TextMetrics Metrics(WindowId id, const FontSpec* font) const override;
  void TextOut(WindowId id, const FontSpec* font, int x, int y, std::string_view bytes) override;
  void FillWhite(WindowId id, const Rect& rect) override;
  bool ScrollUp(WindowId id, const Rect& area, int dy) override;

  bool CreateDialog(WindowId id, const DialogTemplate& dialogTemplate, WindowId owner) override;
  std::string ControlText(WindowId id, int controlId) const override;
  void SetControlText(WindowId id, int controlId, std::string_view utf8) override;
  bool IsButtonChecked(WindowId id, int controlId) const override;
  void CheckButton(WindowId id, int controlId, bool checked) override;
  void AppendMenuItem(WindowId id, std::uint32_t commandId, std::string_view utf8) override;
  void SetIcon(WindowId id, int iconId) override;

  FileChoice ChooseFile(const FileChooserRequest& request) override;
  void ShowMessageBox(WindowId owner, std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override;
  bool AskTableToMake(WindowId owner, const std::vector<TableMakerLanguage>& languages,
                      TableMakerChoice& choice) override;
  void Beep() override;
  int BorderWidth() const override { return 1; }
  int BorderHeight() const override { return 1; }
  void ShowHistory(WindowId owner, const HistoryView& view) override;
  [[noreturn]] void Exit(int status) override;

  // The bell for this run (see bell.h). A mode with sound opens the event sound in
  // the background, with ownSound standing in for a theme without a bell. Until
  // this is called, a beep shows the visible bell.
  void StartBell(BellMode mode, const std::string& ownSound);
  // As StartBell, but the event sound (its libraries, thread, the sound server's
  // connection, the desktop's settings, and ownSound, asked for then) is opened
  // when the first plain window is created, or at a beep that comes before it:
  // dialogs shown before that window neither wait for it nor hold its memory.
  // The mode holds from now on.
  void StartBellWithFirstWindow(BellMode mode, std::function<std::string()> ownSound);

  // The font a drawing with this description uses (null: the window's default font).
  static QFont FontFor(const FontSpec* font);

  // A font with its measurements, made once per description and kept for the run.
  struct MeasuredFont {
    QFont font;
    TextMetrics metrics;
    int ascent = 0;
  };
  const MeasuredFont& Measured(const FontSpec* font) const;

  // One 1- or 2-byte character as a font draws it, laid out once for the run.
  struct Glyph {
    QStaticText text;
    int indent = 0;  // from the left of its cells, for a narrow two-byte glyph
  };
  const Glyph& GlyphFor(const FontSpec* font, std::string_view bytes);

  // --- For tests. ---------------------------------------------------------
  QWidget* NativeWidget(WindowId id) const;
  // A canvas window's backing image (null image for a dialog or no window).
  QImage BackingImage(WindowId id) const;
  Caret CaretOf(WindowId id) const;
  QWidget* DialogControl(WindowId id, int controlId) const;
  std::vector<QAction*> DialogMenuActions(WindowId id) const;
  BellMode Bell() const { return bellMode_; }
  EventSound* Sound() const { return sound_.get(); }
  // How many messages the backend has posted so far.
  std::uint64_t PostCount() const { return posted_; }

 private:
  mutable std::map<std::pair<int, bool>, MeasuredFont> fonts_;  // by height and pitch
  std::unordered_map<std::uint64_t, Glyph> glyphs_;  // by font description and bytes
  void Post(const Message& message);
  // Ends every canvas window's drawing, so that Qt shows it; before Qt's events.
  void EndDrawing();
  CanvasWindow* Canvas(WindowId id) const;
  DialogWindow* DialogOf(WindowId id) const;
  // The visible bell on the window in use: a canvas flashes its caret's row.
  void FlashVisibleBell();

  std::map<WindowId, std::unique_ptr<QWidget>> windows_;  // the native windows by id
  std::map<WindowId, CanvasWindow*> canvases_;  // the plain ones among them, for the drawing calls
  std::map<WindowId, HeldAccessKeys> heldKeys_;  // of the windows hidden after they were shown
  std::uint64_t posted_ = 0;  // messages posted from Qt events (the wait watches it)
  BellMode bellMode_ = BellMode::Sound;
  std::unique_ptr<QObject> bellContext_;  // receives the visible bells of failed sounds
  std::unique_ptr<EventSound> sound_;     // after bellContext_: it goes first
  std::function<std::string()> pendingOwnSound_;  // the sound StartBellWithFirstWindow left to open
  void StartPendingBell();
  std::unique_ptr<QSocketNotifier> termination_;  // wakes Qt's loop on a termination request
};

}  // namespace platform::qt
