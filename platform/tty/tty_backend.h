// The text-terminal backend of the platform layer (ncursesw): the same program
// in a terminal, for SSH sessions and consoles. Each window is a frame centred
// on the screen: a plain window shows a grid of character cells (one cell per
// terminal column) with the terminal's cursor as its caret, a dialog shows its
// template as a text form, a message box is a frame with an OK. The keys go to
// the window on top; waiting blocks on the terminal and the signals.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bell.h"
#include "platform/platform.h"
#include "platform/tty/cell_grid.h"
#include "platform/tty/key_decoding.h"
#include "platform/tty/text_form.h"
#include "platform/tty/tty_module.h"

namespace platform::tty {

// The line asking for a larger terminal, shown while the frames do not fit.
std::string TooSmallText(int neededRows, int neededColumns);

// A message box's text broken into lines of at most the given columns.
std::vector<std::string> WrapText(std::string_view utf8, int columns);

class TtyBackend : public Backend {
 public:
  TtyBackend();
  ~TtyBackend() override;
  TtyBackend(const TtyBackend&) = delete;
  TtyBackend& operator=(const TtyBackend&) = delete;

  // Takes the terminal; false with the reason when there is none to take.
  bool Open(std::string& error);
  // What a beep does: the terminal's bell for the sound, its flash for the visible bell.
  void SetBellMode(BellMode mode) { bellMode_ = mode; }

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
  // Moves whole cells: dy must be a whole number of cell heights.
  bool ScrollUp(WindowId id, const Rect& area, int dy) override;

  bool CreateDialog(WindowId id, const DialogTemplate& dialogTemplate, WindowId owner) override;
  std::string ControlText(WindowId id, int controlId) const override;
  void SetControlText(WindowId id, int controlId, std::string_view utf8) override;
  bool IsButtonChecked(WindowId id, int controlId) const override;
  void CheckButton(WindowId id, int controlId, bool checked) override;
  void AppendMenuItem(WindowId id, std::uint32_t commandId, std::string_view utf8) override;
  void SetIcon(WindowId id, int iconId) override;

  void ShowMessageBox(WindowId owner, std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override;
  void Beep() override;
  int BorderWidth() const override { return 1; }
  int BorderHeight() const override { return 1; }
  [[noreturn]] void Exit(int status) override;
  bool HoldOutputLine(int stream, std::string_view utf8) override;

 private:
  struct NativeWindow {
    bool isDialog = false;
    std::string title;
    bool visible = false;
    Rect outer;      // in the layer's pixels (a plain window's client is all of it)
    CellGrid grid;   // a plain window's cells
    bool caretCreated = false;
    bool caretVisible = false;
    int caretRow = 0;
    int caretColumn = 0;
    std::unique_ptr<TextForm> form;  // a dialog's
  };
  struct Box {
    std::string caption;
    std::vector<std::string> lines;
  };

  NativeWindow* Find(WindowId id);
  const NativeWindow* Find(WindowId id) const;
  void Raise(WindowId id);
  WindowId TopWindow() const;
  void HandleKey(const TerminalKey& key);
  void HandleSignals();
  bool WaitOnTerminal();
  // Draws every visible window, then the message boxes, and moves the cursor.
  void Render();
  bool Fits(int& neededRows, int& neededColumns) const;
  void DrawCanvas(const NativeWindow& window);
  void DrawPicture(const Picture& picture);
  Picture BoxPicture(const Box& box) const;

  std::map<WindowId, NativeWindow> windows_;
  std::vector<WindowId> order_;  // bottom to top
  std::vector<Box> boxes_;       // message boxes being shown, innermost last
  bool open_ = false;
  bool tooSmall_ = false;        // the last render asked for a larger terminal
  bool lost_ = false;            // the terminal hung up
  BellMode bellMode_ = BellMode::Sound;
};

}  // namespace platform::tty
