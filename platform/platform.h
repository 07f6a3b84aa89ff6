// The platform layer: windows, the message queue, drawing, the caret, dialogs,
// message boxes and the few system facts the program needs. The subsystems talk
// to the desktop only through this header; a backend (headless for tests, Qt for
// the program) is installed once at start-up and does the real work.
//
// All interface text handed to this layer (titles, control texts, message boxes,
// resource strings) is UTF-8. Text drawn into a window is bytes; the font decides
// how they are read (see encoding.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using WindowId = std::uint32_t;  // 0 is no window
constexpr WindowId kNoWindow = 0;

// Key codes carried by key messages (the values the program compares against).
constexpr std::uint32_t kKeyBack = 0x08;
constexpr std::uint32_t kKeyTab = 0x09;
constexpr std::uint32_t kKeyReturn = 0x0D;
constexpr std::uint32_t kKeyShift = 0x10;
constexpr std::uint32_t kKeyControl = 0x11;
constexpr std::uint32_t kKeyEscape = 0x1B;
constexpr std::uint32_t kKeySpace = 0x20;
constexpr std::uint32_t kKeyLeft = 0x25;
constexpr std::uint32_t kKeyUp = 0x26;
constexpr std::uint32_t kKeyRight = 0x27;
constexpr std::uint32_t kKeyDown = 0x28;
constexpr std::uint32_t kKeyDelete = 0x2E;
constexpr std::uint32_t kKeyMenu = 0x5D;  // the context-menu key
constexpr std::uint32_t kKeyF10 = 0x79;
constexpr std::uint32_t kKeyOther = 0xFF;  // a key with no code of its own here

enum class MessageType : std::uint8_t {
  Null,
  Destroy,
  Quit,
  KeyDown,     // code: key code; text: the bytes the key types (0 to 2)
  KeyUp,       // code: key code
  Char,        // code: one byte, 0 to 255
  Paint,
  Close,       // the close box or the window manager asked to close
  Command,     // code: control id; notification: kClicked or kChanged
  SysCommand,  // code: command id (the About item)
};

// Notification codes of command messages.
constexpr std::uint32_t kClicked = 0;
constexpr std::uint32_t kChanged = 0x300;

struct Message {
  WindowId window = kNoWindow;
  MessageType type = MessageType::Null;
  std::uint32_t code = 0;
  std::uint32_t notification = 0;
  std::uint8_t textLength = 0;  // KeyDown only
  std::uint8_t text[2] = {0, 0};
};

// ---------------------------------------------------------------------------
// The message queue of the one GUI thread.

// Takes the next message without waiting; lets the backend deliver what it has first.
bool PeekMessage(Message& message);
// Blocks until the queue holds a message (returns at once when it already does).
void WaitMessage();
// A key-down message that carries text posts one character message per byte.
void TranslateMessage(const Message& message);
// Hands the message to its window's handler; a message for a window that is gone is dropped.
void DispatchMessage(const Message& message);
void PostMessage(const Message& message);
void PostQuitMessage(int status);
bool QueueEmpty();
// Drops every queued message (between program runs in tests).
void ClearMessageQueue();

// ---------------------------------------------------------------------------
// Windows.

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

enum class Charset : std::uint8_t {
  Ansi,      // Windows-1252 single bytes
  ShiftJis,  // Shift_JIS: ASCII single bytes and two-byte characters
  Default,   // the window's own font: read like Shift_JIS
};

struct FontSpec {
  Charset charset = Charset::Default;
  int height = 16;  // character height in pixels
  bool fixedPitch = true;
};

struct TextMetrics {
  int averageWidth = 0;
  int height = 0;
};

struct WindowSpec {
  std::string title;  // UTF-8
  int left = 0;
  int top = 0;
  int width = 0;   // outer size, frame included
  int height = 0;
  bool minimizeBox = true;
};

enum class MessageBoxIcon : std::uint8_t { None, Warning, Information, Error };

class Window {
 public:
  Window();
  virtual ~Window();  // destroys the native window if it still exists
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the native top-level window (hidden). False when it cannot be created.
  bool CreateNativeWindow(const WindowSpec& spec);
  void DestroyWindow();
  bool IsAlive() const;  // the native window exists
  WindowId Id() const { return id_; }

  void Show(bool visible);
  bool IsVisible() const;
  void MoveWindow(int left, int top, int width, int height);
  Rect ClientRect() const;  // (0, 0, client width, client height)
  Rect WindowRect() const;  // outer rectangle on the screen
  void SetTitle(std::string_view utf8);
  std::string Title() const;
  void SetFocus();
  void Invalidate();  // asks for a paint message

  void CreateCaret(int width, int height);
  void SetCaretPos(int x, int y);
  void ShowCaret();
  void HideCaret();

  // The window's message handler; the default handling destroys the window on a
  // close request and ignores everything else.
  virtual void HandleMessage(const Message& message);
  void DefaultHandling(const Message& message);

  // Called by the layer when the native window has gone (destroyed by any path).
  virtual void OnNativeDestroyed() {}

 protected:
  void AdoptId(WindowId id);  // for dialogs, whose native window the backend builds

 private:
  friend void NotifyNativeWindowGone(WindowId id);
  WindowId id_ = kNoWindow;
};

Window* FindWindow(WindowId id);
// The backend reports that a native window disappeared (user close handled, or destroyed).
void NotifyNativeWindowGone(WindowId id);

// A scoped drawing context on one window: fonts are selected for its lifetime and
// released with it.
class DrawContext {
 public:
  explicit DrawContext(const Window& window);
  ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  bool Valid() const { return window_ != kNoWindow; }
  // Selects a font for what follows; the context's own font is the window's default font.
  void SelectFont(const FontSpec& font);
  void SelectDefaultFont();
  const FontSpec& CurrentFont() const { return font_; }
  TextMetrics Metrics() const;
  // Draws 1 or 2 bytes with their top-left corner at (x, y) on a white background box.
  void TextOut(int x, int y, std::string_view bytes);
  void FillWhite(const Rect& rect);
  // Moves what the area shows up by dy pixels: what leaves its top is lost and
  // its bottom dy pixels turn white. False, with nothing changed, when the
  // backend cannot move it as it stands; the caller then draws the area afresh.
  bool ScrollUp(const Rect& area, int dy);

 private:
  WindowId window_ = kNoWindow;
  FontSpec font_{};
  bool defaultFont_ = true;
};

// ---------------------------------------------------------------------------
// Dialogs.

enum class ControlKind : std::uint8_t { PushButton, Label, Edit, RadioButton, GroupBox, Icon };

// Control flags.
constexpr std::uint32_t kTabStop = 1u << 0;
constexpr std::uint32_t kGroupStart = 1u << 1;
constexpr std::uint32_t kDefaultButton = 1u << 2;
constexpr std::uint32_t kBorder = 1u << 3;
constexpr std::uint32_t kAutoHScroll = 1u << 4;

struct ControlTemplate {
  int id = -1;  // -1: a control without an id
  ControlKind kind = ControlKind::Label;
  std::string text;  // UTF-8; '&' marks the access key
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::uint32_t flags = 0;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;  // UTF-8
  int width = 0, height = 0;  // dialog units
  std::string fontFace;
  int fontPoints = 9;
  bool listedInTaskbar = false;
  std::vector<ControlTemplate> controls;  // in creation and tab order
};

// Command ids of the two standard buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

class Dialog;

// Data exchange between controls and members.
struct DataExchange {
  Dialog& dialog;
  bool saving;  // true: controls into members
  bool failed = false;
};
// A whole number that fits 16 signed bits: optional blanks (space, TAB), an
// optional sign, decimal digits, optional blanks. False for anything else.
bool ParseWholeNumber(std::string_view text, std::int16_t& value);
// Exchanges a whole number (ParseWholeNumber); on a text that is none, shows
// invalidText in a message box and marks the exchange failed.
void ExchangeInt16(DataExchange& dx, int controlId, std::int16_t& value,
                   std::string_view invalidText);
// The index of the checked button of the group that begins at firstId (-1: none).
void ExchangeRadio(DataExchange& dx, int firstId, int& index);

class Dialog : public Window {
 public:
  explicit Dialog(const DialogTemplate& dialogTemplate, Window* owner = nullptr);
  ~Dialog() override;

  // Builds the native dialog, runs OnInitDialog, then a modal loop over the
  // message queue until EndDialog. Returns the value given to EndDialog, or -1
  // when the dialog cannot be built or a quit message ends the loop.
  int DoModal();
  void EndDialog(int result);

  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  virtual void OnOK();      // default: exchange and end with kIdOk
  virtual void OnCancel();  // default: end with kIdCancel
  // Command from a control; the default routes 1 to OnOK and 2 to OnCancel.
  virtual void OnCommand(int controlId, std::uint32_t notification);
  virtual void OnSysCommand(std::uint32_t commandId);

  // Exchanges all controls; notifications are held back while it runs.
  bool UpdateData(bool saving);
  bool IsExchanging() const { return exchanging_; }

  std::string ControlText(int controlId) const;
  void SetControlText(int controlId, std::string_view utf8);
  bool IsButtonChecked(int controlId) const;
  void CheckButton(int controlId, bool checked);
  // Adds an item to the dialog's own menu (its context menu here).
  void AppendMenuItem(std::uint32_t commandId, std::string_view utf8);
  void SetIconResource(int iconId);

  const DialogTemplate& Template() const { return template_; }
  void HandleMessage(const Message& message) override;

 private:
  DialogTemplate template_;
  Window* owner_ = nullptr;
  bool running_ = false;
  int result_ = -1;
  bool exchanging_ = false;
};

// ---------------------------------------------------------------------------
// The history window: a view of one table's learning record, in plain data.

struct HistoryPoint {
  std::int64_t time = 0;  // the lesson's end, Unix seconds
  int percent = 0;
  bool review = false;
};

struct HistoryView {
  std::string title;                // UTF-8, as every text below
  std::vector<HistoryPoint> points; // every completed lesson, oldest first
  int passLine = 90;                // the percent marked across the plot
  std::string lessonsLabel;         // the plot's legend: lessons, review lessons, the line
  std::string reviewLabel;
  std::string passLabel;
  std::vector<std::pair<std::string, std::string>> totals;  // label, value
  std::string missedTitle;
  std::vector<std::string> missedHeader;
  std::vector<std::vector<std::string>> missedRows;
  std::string emptyText;            // shown alone when the table has no lessons yet
  std::string closeLabel;           // the button that closes the window
};

// Shows the view modally, owned by a window (or none); returns when the learner closes it.
void ShowHistoryWindow(WindowId owner, const HistoryView& view);
// The view as plain text, for a backend that has no window of its own for it.
std::string HistoryViewText(const HistoryView& view);

// ---------------------------------------------------------------------------
// The dialog that asks which table to make from the conjugator.

struct TableMakerLanguage {
  std::string code;                 // "fr", "it"
  std::string name;                 // as shown, UTF-8
  std::vector<std::string> tenses;  // as learners name them
};

struct TableMakerChoice {
  std::string language;  // the code of one of the languages offered
  std::string tense;
  int commonVerbs = 25;  // how many common verbs, when verbs is empty
  std::string verbs;     // verbs separated by blanks; empty for the common verbs
  std::string path;      // the file to write, UTF-8
};

// Shows the dialog filled from choice. True with the learner's answers in choice
// when they confirm; false when they cancel or the backend has no such dialog.
bool AskTableToMake(WindowId owner, const std::vector<TableMakerLanguage>& languages,
                    TableMakerChoice& choice);

// ---------------------------------------------------------------------------
// Message boxes, the beep, system facts.

// Shows a modal box with an OK button; the text also goes to standard error as
// one line "caption: text". owner may be kNoWindow.
void ShowMessageBox(WindowId owner, std::string_view text, std::string_view caption,
                    MessageBoxIcon icon);
void Beep();
int BorderWidth();   // thin border, horizontal
int BorderHeight();  // thin border, vertical

// The application name: the program file's name without directory and extension.
std::string ApplicationName();
void SetApplicationName(std::string name);

// A line for standard output (already UTF-8), written and flushed at once; and a
// line for standard error. Both are also shown to the backend, which tests read.
void WriteStdoutLine(std::string_view utf8);
void WriteStderrLine(std::string_view utf8);

// Ends the program with the given status (through the backend, so tests see it).
[[noreturn]] void ExitProgram(int status);

// The seams a test may replace.
std::string LoginName();          // from the user database; empty when unknown
std::string ProgressDirectory();  // where the progress file lives; "" when none
std::time_t CurrentTime();

struct Seams {
  std::function<std::string()> loginName;
  std::function<std::string()> progressDirectory;
  std::function<std::time_t()> currentTime;
};
void SetSeams(Seams seams);  // empty members keep the real source

// ---------------------------------------------------------------------------
// Termination requests: SIGTERM, SIGHUP and the loss of the display end the
// session as leaving the start dialog does. While a request stands, PeekMessage
// hands out a quit message (so every wait ends as with a closed window), a
// dialog's modal loop ends as by Cancel, and message boxes go to standard error only.

// Installs the SIGTERM and SIGHUP handlers and ignores SIGPIPE; call once, early.
void InstallTerminationHandlers();
// Asks for the end of the session. Async-signal-safe: it sets a flag and writes
// a byte to a pipe, for a signal handler or a backend that lost its display.
void RequestTermination(int signal);
bool TerminationRequested();
int TerminationSignal();  // the signal that asked; 0 for none or for another cause
// Readable once a request stands (-1 before InstallTerminationHandlers): a
// backend's blocking wait watches it to wake up. Reading drains it only.
int TerminationFd();
void ClearTerminationRequest();  // between program runs in tests

// ---------------------------------------------------------------------------
// The backend interface. A backend owns the native windows and the event source.

struct FileChooserRequest;  // file_chooser.h
struct FileChoice;

class Backend {
 public:
  virtual ~Backend() = default;

  // Delivers pending native events into the queue without waiting.
  virtual void Pump() = 0;
  // Blocks until at least one message has been posted.
  virtual void WaitForEvents() = 0;

  virtual bool CreateWindow(WindowId id, const WindowSpec& spec) = 0;
  virtual void DestroyWindow(WindowId id) = 0;
  virtual bool WindowExists(WindowId id) const = 0;
  virtual void ShowWindow(WindowId id, bool visible) = 0;
  virtual bool IsWindowVisible(WindowId id) const = 0;
  virtual void MoveWindow(WindowId id, int left, int top, int width, int height) = 0;
  virtual Rect ClientRect(WindowId id) const = 0;
  virtual Rect WindowRect(WindowId id) const = 0;
  virtual void SetTitle(WindowId id, std::string_view utf8) = 0;
  virtual std::string Title(WindowId id) const = 0;
  virtual void SetFocus(WindowId id) = 0;
  virtual void Invalidate(WindowId id) = 0;

  virtual void CreateCaret(WindowId id, int width, int height) = 0;
  virtual void SetCaretPos(WindowId id, int x, int y) = 0;
  virtual void ShowCaret(WindowId id, bool visible) = 0;

  virtual TextMetrics Metrics(WindowId id, const FontSpec* font) const = 0;  // null: default font
  virtual void TextOut(WindowId id, const FontSpec* font, int x, int y, std::string_view bytes) = 0;
  virtual void FillWhite(WindowId id, const Rect& rect) = 0;
  // DrawContext::ScrollUp; a backend that cannot move what it shows keeps the default.
  virtual bool ScrollUp(WindowId /*id*/, const Rect& /*area*/, int /*dy*/) { return false; }

  virtual bool CreateDialog(WindowId id, const DialogTemplate& dialogTemplate, WindowId owner) = 0;
  virtual std::string ControlText(WindowId id, int controlId) const = 0;
  virtual void SetControlText(WindowId id, int controlId, std::string_view utf8) = 0;
  virtual bool IsButtonChecked(WindowId id, int controlId) const = 0;
  virtual void CheckButton(WindowId id, int controlId, bool checked) = 0;
  virtual void AppendMenuItem(WindowId id, std::uint32_t commandId, std::string_view utf8) = 0;
  virtual void SetIcon(WindowId id, int iconId) = 0;

  virtual void ShowMessageBox(WindowId owner, std::string_view text, std::string_view caption,
                              MessageBoxIcon icon) = 0;
  virtual bool AskTableToMake(WindowId, const std::vector<TableMakerLanguage>&, TableMakerChoice&) {
    return false;
  }
  virtual void Beep() = 0;
  virtual int BorderWidth() const = 0;
  virtual int BorderHeight() const = 0;
  // The history window, modal; the default shows its text form in a message box.
  virtual void ShowHistory(WindowId owner, const HistoryView& view);
  [[noreturn]] virtual void Exit(int status) = 0;
  // A backend that draws on the terminal the program's output goes to keeps a
  // line (stream 1: standard output, 2: standard error) until it gives the
  // screen back; true when it took the line.
  virtual bool HoldOutputLine(int /*stream*/, std::string_view /*utf8*/) { return false; }
  // The file chooser (file_chooser.h); by default there is none (Unavailable).
  virtual FileChoice ChooseFile(const FileChooserRequest& request);
  virtual void ObserveStdout(std::string_view) {}
  virtual void ObserveStderr(std::string_view) {}
};

void InstallBackend(Backend* backend);  // not owned
Backend& CurrentBackend();
bool HasBackend();

}  // namespace platform
