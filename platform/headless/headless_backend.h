// The headless backend: a real implementation of the platform layer without a
// display. Each window keeps an in-memory surface recording what was drawn
// where and with which font; user actions come from a script that is played
// whenever the program waits; message boxes are recorded; the program's exit is
// an exception that the test harness catches.
#pragma once

#include <cstdint>
#include <array>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bell.h"
#include "platform/file_chooser.h"
#include "platform/platform.h"

namespace platform::headless {

// Thrown by Exit so that a whole-program test sees the exit and its status.
struct ProgramExit {
  int status;
};

// One piece of text on a surface.
struct DrawnText {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string bytes;  // 1 or 2 bytes as drawn
  Charset charset = Charset::Default;
  bool defaultFont = true;  // drawn with the window's own font
  std::string utf8;         // the bytes read by the font's character set
};

struct Surface {
  using Item = std::list<DrawnText>::iterator;
  using Tile = std::vector<Item>;
  std::list<DrawnText> items;  // what is visible now, in drawing order
  int fills = 0;               // white fills so far
  int textOuts = 0;            // text outputs so far
  int scrolls = 0;             // areas moved up so far

  // The backend's index, so that drawing a glyph looks only at what lies near
  // it: the visible items whose box meets each tile of 16 x 16 pixels. Tiles
  // from the origin to kGridTiles are in a grid grown on use, others by key.
  // An emptied tile keeps its room, and a covered item's node waits in spare
  // for the next glyph: once a screen has been drawn, drawing allocates nothing.
  static constexpr int kTileShift = 4;
  static constexpr int kGridTiles = 256;  // 4096 pixels each way
  std::vector<Tile> grid;                 // row after row, gridColumns a row
  int gridColumns = 0;
  int gridRows = 0;
  std::unordered_map<std::int64_t, Tile> farTiles;
  std::list<DrawnText> spare;  // nodes of covered items
  std::vector<Item> covered;   // Uncover's list of what a box covers
};

struct CaretState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool created = false;
  bool visible = false;
};

// One visible bell: the window that flashed and the band of its caret's row.
struct RecordedFlash {
  WindowId window = kNoWindow;
  int top = 0;
  int height = 0;
};

struct RecordedBox {
  WindowId owner = kNoWindow;
  std::string text;
  std::string caption;
  MessageBoxIcon icon = MessageBoxIcon::None;
};

struct ControlState {
  ControlTemplate control;
  std::string text;
  bool checked = false;
};

struct WindowState {
  bool isDialog = false;
  std::string title;
  Rect outer;
  bool visible = false;
  Surface surface;
  CaretState caret;
  int templateId = 0;
  std::vector<ControlState> controls;
  std::vector<std::pair<std::uint32_t, std::string>> menuItems;
  int iconId = 0;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  // --- The script of user actions, played one action per wait. -------------
  // A key with the bytes it types (0 to 2), pressed and released.
  void Key(std::uint32_t keyCode, std::string_view bytes = {});
  // Each byte typed as its own key (ASCII letters with their capital as key code).
  void Type(std::string_view bytes);
  // Each character of a UTF-8 text typed as the keyboard delivers it (see encoding.h).
  void TypeUtf8(std::string_view utf8);
  // Everything typed ahead at once: all key messages are queued in one action.
  void TypeAhead(std::string_view bytes);
  void PressEnter() { Key(kKeyReturn, "\r"); }
  void PressEscape() { Key(kKeyEscape, "\x1b"); }
  void PressBackspace() { Key(kKeyBack, "\b"); }
  void PressTab() { Key(kKeyTab, "\t"); }
  void PressUp() { Key(kKeyUp); }
  // The user closes the window that has the focus (its close box).
  void CloseActiveWindow();
  // The window is uncovered: it gets a paint message.
  void ExposeActiveWindow();
  // Dialog actions, on the topmost visible dialog.
  void SetControlTextAction(int controlId, std::string_view utf8);  // one change
  void TypeIntoControl(int controlId, std::string_view utf8);       // a change per character
  void ClickButton(int controlId);
  void DialogEnter();
  void DialogEscape();
  void ChooseMenuItem(std::uint32_t commandId);
  // Answers the next message box with OK (a box with no answer left is answered too).
  void AnswerMessageBox();
  // Answers the next table-maker dialog with these choices, or cancels it.
  void AnswerTableToMake(TableMakerChoice choice);
  void CancelTableToMake();
  // Answers the next file chooser: this file chosen, Cancel, or one of its actions.
  void ChooseFileInChooser(std::string_view path);
  void CancelFileChooser();
  void ChooseChooserAction(int actionId);
  // The file chooser is missing, as in a backend that has none.
  void SetFileChooserAvailable(bool available) { chooserAvailable_ = available; }
  // Runs a callback when this point of the script is reached (for checks mid-run).
  void Call(std::function<void()> callback);

  bool ScriptEmpty() const { return script_.empty(); }
  std::size_t ScriptLeft() const { return script_.size(); }
  // True once the program waited with nothing left in the script.
  bool ScriptExhausted() const { return exhausted_; }

  // --- What the program did. ---------------------------------------------
  const std::vector<RecordedBox>& MessageBoxes() const { return boxes_; }
  // Every history window the program opened, with what it was given to show.
  const std::vector<HistoryView>& HistoryViews() const { return historyViews_; }
  const std::vector<FileChooserRequest>& FileChoosers() const { return choosers_; }
  int Beeps() const { return beeps_; }
  // How the beeps were rung: bell sounds played, and visible bells shown.
  int Sounds() const { return sounds_; }
  const std::vector<RecordedFlash>& Flashes() const { return flashes_; }
  // Every table-maker dialog shown: what it offered and how it was filled.
  struct TableMakerAsk {
    WindowId owner = kNoWindow;
    std::vector<TableMakerLanguage> languages;
    TableMakerChoice shown;
  };
  const std::vector<TableMakerAsk>& TableMakerAsks() const { return tableAsks_; }
  const std::vector<std::string>& StdoutLines() const { return stdout_; }
  const std::vector<std::string>& StderrLines() const { return stderr_; }
  const WindowState* State(WindowId id) const;
  // The most recently created window whose title is this one (kNoWindow if none).
  WindowId FindByTitle(std::string_view utf8) const;
  std::vector<WindowId> Windows() const;  // live windows, oldest first
  WindowId Focus() const { return focus_; }
  // The visible text items whose top is y, left to right.
  std::vector<DrawnText> ItemsAt(WindowId id, int y) const;
  // A text dump of a window's surface, one line per distinct y.
  std::string Dump(WindowId id) const;

  // --- Settings. ------------------------------------------------------------
  void SetFrame(int horizontal, int vertical) { frameH_ = horizontal, frameV_ = vertical; }
  void SetBorders(int x, int y) { borderX_ = x, borderY_ = y; }
  void SetMetrics(TextMetrics defaultFont, TextMetrics chosenFont) {
    defaultMetrics_ = defaultFont, fontMetrics_ = chosenFont;
  }
  void FailWindowCreation(bool fail) { failCreate_ = fail; }
  // The bell's mode, and whether a sound can be played (by default it can).
  void SetBellMode(BellMode mode) { bellMode_ = mode; }
  void SetSoundState(SoundState state) { soundState_ = state; }
  // Keeps the program's output lines and the backend's own notes off the real
  // standard output and error (the lines are still recorded): for a fuzz target,
  // which runs a script thousands of times a second.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // --- Backend. ---------------------------------------------------------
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
  // Items whose top-left corner is in the area move up with it when they lie
  // wholly in its rows before and after the move; anything else in the area goes.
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
  bool AskTableToMake(WindowId owner, const std::vector<TableMakerLanguage>& languages,
                      TableMakerChoice& choice) override;
  int BorderWidth() const override { return borderX_; }
  int BorderHeight() const override { return borderY_; }
  // Records the view; the window counts as closed again at once.
  void ShowHistory(WindowId, const HistoryView& view) override { historyViews_.push_back(view); }
  [[noreturn]] void Exit(int status) override;
  FileChoice ChooseFile(const FileChooserRequest& request) override;
  bool HoldOutputLine(int, std::string_view) override { return quiet_; }
  void ObserveStdout(std::string_view line) override { stdout_.emplace_back(line); }
  void ObserveStderr(std::string_view line) override { stderr_.emplace_back(line); }

 private:
  enum class ActionKind {
    Messages,   // post the prepared messages to the focused window
    Close,
    Expose,
    SetText,    // dialog control text, one change notification
    Click,
    DialogKey,  // Enter or Escape in a dialog
    Menu,
    AnswerBox,
    TableMaker,  // the answer to a table-maker dialog (cancel when there is no choice)
    AnswerChooser,  // text: the file; controlId: an action's id; command 1: Cancel
    Callback,
  };
  struct Action {
    ActionKind kind = ActionKind::Messages;
    std::array<Message, 2> key{};    // one key's two messages, held in place
    int keyMessages = 0;              // how many of key are used
    std::vector<Message> messages;    // after those: keys typed ahead at once
    int controlId = 0;
    std::string text;
    std::uint32_t command = 0;
    std::function<void()> callback;
    // Held apart so that an action stays small: a script is mostly keys, and its
    // queue then holds several actions in each of its blocks.
    std::unique_ptr<TableMakerChoice> tableChoice;
  };

  static Action MakeAction(ActionKind kind) {
    Action a;
    a.kind = kind;
    return a;
  }
  void PlayNextAction();
  WindowId TopDialog() const;
  void MoveFocusAway(WindowId from);
  WindowState* StateOf(WindowId id);
  static std::uint32_t KeyCodeFor(std::uint8_t byte);

  std::deque<Action> script_;
  std::map<WindowId, WindowState> windows_;
  WindowId lastId_ = kNoWindow;  // the window StateOf found last (kNoWindow: none)
  WindowState* lastState_ = nullptr;
  std::vector<WindowId> order_;  // live windows in creation order
  WindowId focus_ = kNoWindow;
  std::vector<RecordedBox> boxes_;
  std::vector<HistoryView> historyViews_;
  std::vector<TableMakerAsk> tableAsks_;
  std::vector<FileChooserRequest> choosers_;
  bool chooserAvailable_ = true;
  std::vector<std::string> stdout_;
  std::vector<std::string> stderr_;
  int beeps_ = 0;
  int sounds_ = 0;
  std::vector<RecordedFlash> flashes_;
  BellMode bellMode_ = BellMode::Sound;
  SoundState soundState_ = SoundState::Usable;
  bool exhausted_ = false;
  int exhaustedWaits_ = 0;
  int frameH_ = 2;   // left and right border
  int frameV_ = 24;  // caption and borders
  int borderX_ = 1;
  int borderY_ = 1;
  TextMetrics defaultMetrics_{8, 16};
  TextMetrics fontMetrics_{8, 16};
  bool failCreate_ = false;
  bool quiet_ = false;
};

}  // namespace platform::headless
