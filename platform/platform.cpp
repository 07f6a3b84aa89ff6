/*
 * Routes window, drawing, dialog and output calls from the program to a single installed backend,
 * and keeps the message queue and the id-to-object window map between them. Native events enter
 * the queue through the backend's pump or wait, PeekMessage takes them out, TranslateMessage adds
 * characters, and DispatchMessage finds the target window by id. Dialogs run their own nested loop
 * over that same queue. A backend must be installed before a window or dialog is created, and the
 * unsynchronised globals assume one GUI thread.
 */
#include "platform/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "platform/key_message.h"

namespace platform {
namespace {

Backend* g_backend = nullptr;            // the installed backend, not owned
std::deque<Message> g_queue;             // the thread's message queue
std::map<WindowId, Window*> g_windows;   // live window objects by id
WindowId g_nextId = 1;                   // ids are never reused within a run
std::string g_applicationName = "drilva";
// An empty function here means the real source is used.
Seams g_seams;

}  // namespace

void InstallBackend(Backend* backend) { g_backend = backend; }
bool HasBackend() { return g_backend != nullptr; }
// For calls that cannot work without a backend: it aborts instead of returning null. Window
// methods test IsAlive first instead, so without a backend they quietly do nothing.
Backend& CurrentBackend() {
  if (!g_backend) {
    std::fputs("drilva: no platform backend installed\n", stderr);
    std::abort();
  }
  return *g_backend;
}

// ---------------------------------------------------------------------------
// Queue.

bool PeekMessage(Message& message) {
  // A termination request ends every wait, as often as it is asked.
  if (TerminationRequested()) {
    // The quit is made up here, with code 0 and no window. The queue is left as it is, so messages
    // already waiting are still there once the request is cleared.
    message = Message{};
    message.type = MessageType::Quit;
    return true;
  }
  // The backend is asked for events only once the queue has run dry, so messages already queued
  // are handed out before newer native ones.
  if (g_queue.empty() && g_backend) g_backend->Pump();
  if (g_queue.empty()) return false;
  message = g_queue.front();
  g_queue.pop_front();
  return true;
}

void WaitMessage() {
  // Each backend's wait delivers what is pending before it sleeps, so no pump of
  // its own comes first: the wait follows an empty PeekMessage, which just pumped.
  while (g_queue.empty() && g_backend && !TerminationRequested()) g_backend->WaitForEvents();
}

// Call this after taking the key message and before dispatching it. The window then handles the
// key-down first and gets its characters from the next PeekMessage calls.
void TranslateMessage(const Message& message) {
  if (message.type != MessageType::KeyDown) return;
  // For the bytes 0x82 0xA0 the two pushes leave A0, 82 at the front, and the swap below turns
  // them into 82, A0. The limit of 2 keeps the index inside the text array.
  for (int i = 0; i < message.textLength && i < 2; ++i) {
    // Characters go ahead of anything queued later, as the key's own result.
    g_queue.push_front(CharMessage(message.window, message.text[i]));
  }
  // push_front reversed a two-byte character: restore lead-then-trail order.
  if (message.textLength == 2) std::swap(g_queue[0], g_queue[1]);
}

// The window is looked up by id at delivery, so a message that outlived its window finds no
// object, or one no longer alive, and is dropped.
void DispatchMessage(const Message& message) {
  Window* window = FindWindow(message.window);
  if (window && window->IsAlive()) window->HandleMessage(message);
}

void PostMessage(const Message& message) { g_queue.push_back(message); }

// The quit goes to the back, so messages queued earlier are handled first. A negative status
// survives the unsigned code: -1 is stored as 0xFFFFFFFF and DoModal casts it back to -1.
void PostQuitMessage(int status) {
  Message quit;
  quit.type = MessageType::Quit;
  quit.code = static_cast<std::uint32_t>(status);
  g_queue.push_back(quit);
}

void ClearMessageQueue() { g_queue.clear(); }

bool QueueEmpty() { return g_queue.empty(); }

// ---------------------------------------------------------------------------
// Windows.

Window::Window() = default;

Window::~Window() {
  if (id_ != kNoWindow) {
    WindowId id = id_;
    // The map entry and id go before the native window does. If the backend reports the loss
    // during DestroyWindow, NotifyNativeWindowGone finds nothing and makes no virtual call into a
    // half-destroyed object.
    g_windows.erase(id);
    id_ = kNoWindow;
    if (g_backend && g_backend->WindowExists(id)) g_backend->DestroyWindow(id);
  }
}

void Window::AdoptId(WindowId id) {
  id_ = id;
  g_windows[id] = this;
}

// An object gets one native window this way: id_ stays set after DestroyWindow, so a second call
// returns false. A failed creation uses up its id but registers nothing, so the call can be tried
// again.
bool Window::CreateNativeWindow(const WindowSpec& spec) {
  if (id_ != kNoWindow) return false;
  WindowId id = g_nextId++;
  if (!CurrentBackend().CreateWindow(id, spec)) return false;
  AdoptId(id);
  return true;
}

// The id and map entry stay, so that NotifyNativeWindowGone can still find the object and call
// OnNativeDestroyed.
void Window::DestroyWindow() {
  if (id_ != kNoWindow && g_backend && g_backend->WindowExists(id_)) g_backend->DestroyWindow(id_);
}

// Asks the backend each time instead of caching a flag, since the native window can vanish by
// other paths. True also implies g_backend is set, which the methods below rely on when they use
// it directly.
bool Window::IsAlive() const {
  return id_ != kNoWindow && g_backend && g_backend->WindowExists(id_);
}

void Window::Show(bool visible) {
  if (IsAlive()) g_backend->ShowWindow(id_, visible);
}
bool Window::IsVisible() const { return IsAlive() && g_backend->IsWindowVisible(id_); }
void Window::MoveWindow(int left, int top, int width, int height) {
  if (IsAlive()) g_backend->MoveWindow(id_, left, top, width, height);
}
Rect Window::ClientRect() const { return IsAlive() ? g_backend->ClientRect(id_) : Rect{}; }
Rect Window::WindowRect() const { return IsAlive() ? g_backend->WindowRect(id_) : Rect{}; }
void Window::SetTitle(std::string_view utf8) {
  if (IsAlive()) g_backend->SetTitle(id_, utf8);
}
std::string Window::Title() const { return IsAlive() ? g_backend->Title(id_) : std::string(); }
void Window::SetFocus() {
  if (IsAlive()) g_backend->SetFocus(id_);
}
void Window::Invalidate() {
  if (IsAlive()) g_backend->Invalidate(id_);
}
void Window::CreateCaret(int width, int height) {
  if (IsAlive()) g_backend->CreateCaret(id_, width, height);
}
void Window::SetCaretPos(int x, int y) {
  if (IsAlive()) g_backend->SetCaretPos(id_, x, y);
}
void Window::ShowCaret() {
  if (IsAlive()) g_backend->ShowCaret(id_, true);
}
void Window::HideCaret() {
  if (IsAlive()) g_backend->ShowCaret(id_, false);
}

void Window::HandleMessage(const Message& message) { DefaultHandling(message); }

// Not virtual, so an override of HandleMessage can pass on what it does not handle itself.
void Window::DefaultHandling(const Message& message) {
  if (message.type == MessageType::Close) DestroyWindow();
}

Window* FindWindow(WindowId id) {
  auto it = g_windows.find(id);
  return it == g_windows.end() ? nullptr : it->second;
}

void NotifyNativeWindowGone(WindowId id) {
  Window* window = FindWindow(id);
  if (window) window->OnNativeDestroyed();
}

// ---------------------------------------------------------------------------
// Drawing.

DrawContext::DrawContext(const Window& window) {
  // Only the id is kept, not the window object. For a dead window it stays kNoWindow and each
  // drawing call does nothing.
  if (window.IsAlive()) window_ = window.Id();
}

DrawContext::~DrawContext() = default;

void DrawContext::SelectFont(const FontSpec& font) {
  font_ = font;
  defaultFont_ = false;
}

void DrawContext::SelectDefaultFont() {
  font_ = FontSpec{};
  defaultFont_ = true;
}

TextMetrics DrawContext::Metrics() const {
  // Existence is checked again on each call because the window may go while the context lives. The
  // result is then zero in both fields, which matters to a caller that divides by averageWidth.
  if (!Valid() || !g_backend->WindowExists(window_)) return {};
  return g_backend->Metrics(window_, defaultFont_ ? nullptr : &font_);
}

void DrawContext::TextOut(int x, int y, std::string_view bytes) {
  if (!Valid() || !g_backend->WindowExists(window_) || bytes.empty()) return;
  // A null font tells the backend to use the window's default. Bytes past the second are cut off:
  // "abc" draws "ab".
  g_backend->TextOut(window_, defaultFont_ ? nullptr : &font_, x, y, bytes.substr(0, 2));
}

void DrawContext::FillWhite(const Rect& rect) {
  if (!Valid() || !g_backend->WindowExists(window_)) return;
  g_backend->FillWhite(window_, rect);
}

bool DrawContext::ScrollUp(const Rect& area, int dy) {
  if (!Valid() || !g_backend->WindowExists(window_) || dy < 0) return false;
  return g_backend->ScrollUp(window_, area, dy);
}

// ---------------------------------------------------------------------------
// Dialogs.

bool ParseWholeNumber(std::string_view text, std::int16_t& value) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  // For "  42 " first is 2 and the last non-blank is at 3, so 3 + 1 - 2 = 2 characters remain. A
  // plus sign is dropped only before a digit, so "+7" gives 7 while "+-7" is still refused.
  text = text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
  std::int16_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Both checks are needed: "32768" sets the range error, while "12a" parses without error but
  // stops before the end. value is untouched on either failure.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

void ExchangeInt16(DataExchange& dx, int controlId, std::int16_t& value,
                   std::string_view invalidText) {
  // After one failure the later exchanges of the same pass do nothing, so the user sees one
  // message box, not one for each bad field.
  if (dx.failed) return;
  if (!dx.saving) {
    dx.dialog.SetControlText(controlId, std::to_string(value));
    return;
  }
  std::int16_t parsed = 0;
  if (!ParseWholeNumber(dx.dialog.ControlText(controlId), parsed)) {
    ShowMessageBox(dx.dialog.Id(), invalidText, ApplicationName(), MessageBoxIcon::Warning);
    dx.failed = true;
    return;
  }
  value = parsed;
}

void ExchangeRadio(DataExchange& dx, int firstId, int& index) {
  if (dx.failed) return;
  const auto& controls = dx.dialog.Template().controls;
  // The group: the radio buttons from firstId up to the next group start.
  std::vector<int> group;
  bool inGroup = false;
  // Relies on the template's control order. firstId is tested before the group flag, since it
  // normally carries that flag itself. With 10 (group start), 11 and 12 (group start), firstId 10
  // collects 10 and 11, and index 1 means 11.
  for (const auto& c : controls) {
    if (c.id == firstId) inGroup = true;
    else if (inGroup && (c.kind != ControlKind::RadioButton || (c.flags & kGroupStart))) break;
    if (inGroup && c.kind == ControlKind::RadioButton) group.push_back(c.id);
  }
  if (dx.saving) {
    // Stays -1 when nothing is checked. In the other direction an index of -1 matches no button
    // and so unchecks the whole group.
    index = -1;
    for (std::size_t i = 0; i < group.size(); ++i)
      if (dx.dialog.IsButtonChecked(group[i])) index = static_cast<int>(i);
  } else {
    for (std::size_t i = 0; i < group.size(); ++i)
      dx.dialog.CheckButton(group[i], static_cast<int>(i) == index);
  }
}

// The template is copied, but the owner is only pointed to and must still exist when DoModal reads
// its id.
Dialog::Dialog(const DialogTemplate& dialogTemplate, Window* owner)
    : template_(dialogTemplate), owner_(owner) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
  WindowId id = g_nextId++;
  WindowId owner = owner_ ? owner_->Id() : kNoWindow;
  if (!CurrentBackend().CreateDialog(id, template_, owner)) return -1;
  // The id must be adopted before OnInitDialog, because the control setters do nothing until
  // IsAlive is true.
  AdoptId(id);
  // Set before OnInitDialog, so an EndDialog called there holds and the loop is never entered. Its
  // return value is not used.
  running_ = true;
  result_ = -1;
  OnInitDialog();
  Show(true);
  while (running_ && IsAlive()) {
    Message message;
    if (!PeekMessage(message)) {
      // PeekMessage may have pumped events whose handler called EndDialog without queueing
      // anything. Without this check WaitMessage could block on a dialog that has already ended.
      if (!running_) break;  // ended by a handler that ran outside the queue
      WaitMessage();
      continue;
    }
    // Not posted again, unlike the ordinary quit below: PeekMessage produces a fresh one for each
    // outer loop while the request stands.
    if (message.type == MessageType::Quit && TerminationRequested()) {
      result_ = kIdCancel;  // the session ends as by Exit
      running_ = false;
      break;
    }
    if (message.type == MessageType::Quit) {
      // A quit request ends the modal loop and stays for the loops outside it.
      PostQuitMessage(static_cast<int>(message.code));
      running_ = false;
      break;
    }
    TranslateMessage(message);
    // Messages for other windows pass through here too, so those windows keep being served while
    // the dialog is open.
    DispatchMessage(message);
  }
  running_ = false;
  // The map entry outlives the native window by one step, so OnNativeDestroyed can still be
  // delivered. Control texts read as empty from here on; callers must use the members filled by
  // UpdateData(true).
  if (IsAlive()) g_backend->DestroyWindow(Id());
  g_windows.erase(Id());
  int result = result_;
  return result;
}

// Only records the outcome. The native window lasts until DoModal leaves its loop, so a handler
// may still read controls after this call.
void Dialog::EndDialog(int result) {
  result_ = result;
  running_ = false;
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  // A failed exchange leaves the dialog open so the entry can be corrected.
  if (UpdateData(true)) EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

void Dialog::OnCommand(int controlId, std::uint32_t notification) {
  if (notification != kClicked) return;
  if (controlId == kIdOk) OnOK();
  else if (controlId == kIdCancel) OnCancel();
}

void Dialog::OnSysCommand(std::uint32_t) {}

bool Dialog::UpdateData(bool saving) {
  DataExchange dx{*this, saving};
  // The earlier value is restored, not simply cleared, so a nested UpdateData does not lift the
  // outer call's hold on notifications.
  bool wasExchanging = exchanging_;
  exchanging_ = true;
  DoDataExchange(dx);
  exchanging_ = wasExchanging;
  return !dx.failed;
}

std::string Dialog::ControlText(int controlId) const {
  return IsAlive() ? g_backend->ControlText(Id(), controlId) : std::string();
}
void Dialog::SetControlText(int controlId, std::string_view utf8) {
  if (IsAlive()) g_backend->SetControlText(Id(), controlId, utf8);
}
bool Dialog::IsButtonChecked(int controlId) const {
  return IsAlive() && g_backend->IsButtonChecked(Id(), controlId);
}
void Dialog::CheckButton(int controlId, bool checked) {
  if (IsAlive()) g_backend->CheckButton(Id(), controlId, checked);
}
void Dialog::AppendMenuItem(std::uint32_t commandId, std::string_view utf8) {
  if (IsAlive()) g_backend->AppendMenuItem(Id(), commandId, utf8);
}
void Dialog::SetIconResource(int iconId) {
  if (IsAlive()) g_backend->SetIcon(Id(), iconId);
}

// Does not fall back to DefaultHandling: a close request becomes OnCancel, and DoModal destroys
// the window after its loop ends.
void Dialog::HandleMessage(const Message& message) {
  switch (message.type) {
    case MessageType::Command:
      // Notifications caused by the program's own exchange are held back.
      if (exchanging_ && message.notification != kClicked) return;
      OnCommand(static_cast<int>(message.code), message.notification);
      break;
    case MessageType::SysCommand:
      OnSysCommand(message.code);
      break;
    case MessageType::Close:
      OnCancel();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Message boxes and system facts.

void ShowMessageBox(WindowId owner, std::string_view text, std::string_view caption,
                    MessageBoxIcon icon) {
  // Caption "drilva" and text "a\nb" give "drilva: a b". The line is written before the
  // termination check, so the text is not lost when no box appears.
  std::string line(caption);
  line += ": ";
  line += text;
  // One line on standard error, whatever line ends the text holds.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  WriteStderrLine(line);
  // The session is ending (the desktop logs out): nobody is there to press OK.
  if (TerminationRequested()) return;
  CurrentBackend().ShowMessageBox(owner, text, caption, icon);
}

void WriteStdoutLine(std::string_view utf8) {
  // A line the backend holds is not written here, but ObserveStdout below sees it either way.
  // Without a backend the line goes straight to the stream.
  if (!g_backend || !g_backend->HoldOutputLine(1, utf8)) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (g_backend) g_backend->ObserveStdout(utf8);
}

void WriteStderrLine(std::string_view utf8) {
  if (!g_backend || !g_backend->HoldOutputLine(2, utf8)) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  if (g_backend) g_backend->ObserveStderr(utf8);
}

bool AskTableToMake(WindowId owner, const std::vector<TableMakerLanguage>& languages,
                    TableMakerChoice& choice) {
  return CurrentBackend().AskTableToMake(owner, languages, choice);
}

// This and the two below go through CurrentBackend, so they abort when no backend is installed.
void Beep() { CurrentBackend().Beep(); }
int BorderWidth() { return CurrentBackend().BorderWidth(); }
int BorderHeight() { return CurrentBackend().BorderHeight(); }

std::string ApplicationName() { return g_applicationName; }
void SetApplicationName(std::string name) { g_applicationName = std::move(name); }

void ExitProgram(int status) {
  // Flushed first because _Exit does not write out buffered stdio data.
  std::fflush(stdout);
  std::fflush(stderr);
  CurrentBackend().Exit(status);
  std::_Exit(status);  // a backend's Exit never returns; this only satisfies the compiler
}

// Replaces the whole set: a member left empty goes back to its real source even if an earlier call
// had set it.
void SetSeams(Seams seams) { g_seams = std::move(seams); }

namespace {

// The user database's entry of the running user, its strings kept in buffer;
// null when there is none.
const passwd* UserEntry(passwd& entry, std::string& buffer) {
  // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then.
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  buffer.assign(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd* result = nullptr;
  // A user without an entry gives 0 with result still null, while a failed lookup gives an error
  // code; both come back as null. The returned pointer refers to entry and buffer, so the caller
  // must keep both while using it.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0) return nullptr;
  return result;
}

}  // namespace

std::string LoginName() {
  if (g_seams.loginName) return g_seams.loginName();
  // The user database, not the environment: a variable is easily set by anyone.
  passwd entry{};
  std::string buffer;
  const passwd* user = UserEntry(entry, buffer);
  return user && user->pw_name ? user->pw_name : std::string();
}

// Tries XDG_DATA_HOME, then HOME, then the user database, and skips a value that is unset, empty
// or relative. XDG_DATA_HOME=/data gives /data/drilva; HOME=/home/u alone gives
// /home/u/.local/share/drilva. The directory is only named here, not created.
std::string ProgressDirectory() {
  if (g_seams.progressDirectory) return g_seams.progressDirectory();
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (dataHome && dataHome[0] == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
      base = std::string(home) + "/.local/share";
    } else {
      passwd entry{};
      std::string buffer;
      const passwd* user = UserEntry(entry, buffer);
      if (!user || !user->pw_dir || user->pw_dir[0] != '/') return {};
      base = std::string(user->pw_dir) + "/.local/share";
    }
  }
  return base + "/drilva";
}

std::time_t CurrentTime() {
  if (g_seams.currentTime) return g_seams.currentTime();
  return std::time(nullptr);
}

}  // namespace platform

namespace platform {

// Totals come first as "label: value" lines, then a blank line, the missed title and its rows. The
// lesson points only help decide whether the view is empty; neither they nor missedHeader are
// printed.
std::string HistoryViewText(const HistoryView& view) {
  std::string text;
  if (view.points.empty() && view.totals.empty()) return view.emptyText;
  for (const auto& [label, value] : view.totals) text += label + ": " + value + "\n";
  if (!view.missedRows.empty()) text += "\n" + view.missedTitle + "\n";
  for (const auto& row : view.missedRows) {
    std::string line;
    // Two spaces go between cells once the line has text: {"a", "b"} gives "a  b", while an empty
    // first cell adds no indent.
    for (const std::string& cell : row) line += (line.empty() ? "" : "  ") + cell;
    text += line + "\n";
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void Backend::ShowHistory(WindowId owner, const HistoryView& view) {
  // Inside the class this name means the backend's own virtual ShowMessageBox, not the free
  // function, so no copy goes to standard error from here.
  ShowMessageBox(owner, HistoryViewText(view), view.title, MessageBoxIcon::Information);
}

void ShowHistoryWindow(WindowId owner, const HistoryView& view) {
  // Without a backend the view is skipped instead of aborting.
  if (HasBackend()) CurrentBackend().ShowHistory(owner, view);
}

}  // namespace platform
