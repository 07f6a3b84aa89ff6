/*
 * Draws a program's windows, dialogs and message boxes as text frames through curses, and turns
 * the terminal's keys into posted messages. Drawing calls change only stored state: text goes into
 * a window's cell grid, and Render later redraws the screen from order_, with the boxes of boxes_
 * on top. WaitForEvents ties the parts together: Pump hands keys to the top visible window until
 * something is queued, and only an empty queue leads to a render and a blocking wait.
 * ShowMessageBox runs a similar loop of its own. Open has to succeed first; without it no window
 * is created and nothing is drawn.
 */
#include "platform/tty/tty_backend.h"

#include <curses.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/encoding.h"
#include "platform/tty/terminal_session.h"

namespace platform::tty {
namespace {

constexpr int kBoxTextColumns = 76;  // a message box's widest line of text
constexpr int kBoxMargin = 4;        // columns kept free around a message box

// The columns of a text that fit, cut at a character's edge.
std::string CutToColumns(std::string_view utf8, int columns) {
  std::string out;
  int used = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t start = pos;
    int width = CharColumns(DecodeUtf8(utf8, pos));
    // A two-column character that would straddle the limit is left out whole: of three such
    // characters, 5 columns take two and leave one column free.
    if (used + width > columns) break;
    used += width;
    out.append(utf8.substr(start, pos - start));
  }
  return out;
}

attr_t AttributesOf(std::uint8_t look) {
  attr_t a = A_NORMAL;
  // Focus and selection both come out as reverse video, so a text with both looks the same as with
  // one of them.
  if (look & kLookFocus) a |= A_REVERSE;
  if (look & kLookAccessKey) a |= A_UNDERLINE;
  if (look & kLookTitle) a |= A_BOLD;
  if (look & kLookSelection) a |= A_REVERSE;
  return a;
}

// A frame of line-drawing characters; its inside is blanked, over what lies below.
void DrawFrame(int top, int left, int rows, int columns, bool blankInside) {
  // Each side needs a row or column of its own; below two, the line lengths would turn negative.
  if (rows < 2 || columns < 2) return;
  const int bottom = top + rows - 1, right = left + columns - 1;
  if (blankInside)
    for (int r = top + 1; r < bottom; ++r) mvhline(r, left + 1, ' ', columns - 2);
  mvhline(top, left + 1, ACS_HLINE, columns - 2);
  mvhline(bottom, left + 1, ACS_HLINE, columns - 2);
  mvvline(top + 1, left, ACS_VLINE, rows - 2);
  mvvline(top + 1, right, ACS_VLINE, rows - 2);
  mvaddch(top, left, ACS_ULCORNER);
  mvaddch(top, right, ACS_URCORNER);
  mvaddch(bottom, left, ACS_LLCORNER);
  mvaddch(bottom, right, ACS_LRCORNER);
}

void DrawText(int row, int column, const std::string& utf8, attr_t attributes) {
  attrset(attributes);
  mvaddstr(row, column, utf8.c_str());
  // Frames are drawn with the attributes then in force, so a title's bold or a focus's reverse has
  // to end here.
  attrset(A_NORMAL);
}

// Where a frame of this size goes: the middle of the screen.
void Centre(int rows, int columns, int& top, int& left) {
  // A frame of 11 rows on a 24-row screen starts at row 6: the odd row left over goes below it.
  top = std::max(0, (TerminalSession::Rows() - rows) / 2);
  left = std::max(0, (TerminalSession::Columns() - columns) / 2);
}

}  // namespace

std::string TooSmallText(int neededRows, int neededColumns) {
  return "端末が小さすぎます。" + std::to_string(neededColumns) + "x" +
         std::to_string(neededRows) + " 以上に広げてください";
}

std::vector<std::string> WrapText(std::string_view utf8, int columns) {
  // Starting with one line gives back() something to append to, and makes an empty text one empty
  // line.
  std::vector<std::string> lines(1);
  int used = 0;
  std::size_t pos = 0;
  // At least two columns, so that a double-width character has room on a line.
  columns = std::max(columns, 2);
  while (pos < utf8.size()) {
    std::size_t start = pos;
    char32_t c = DecodeUtf8(utf8, pos);
    if (c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
      used = 0;
      continue;
    }
    int width = CharColumns(c);
    // At 5 columns "hello world" becomes "hello" and "world". A character other than a blank moves
    // to the next line, even from the middle of a word.
    if (used + width > columns) {
      lines.emplace_back();
      used = 0;
      if (c == ' ') continue;  // a break takes the blank it falls on
    }
    lines.back().append(utf8.substr(start, pos - start));
    used += width;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

TtyBackend::TtyBackend() = default;

TtyBackend::~TtyBackend() { TerminalSession::Close(); }

bool TtyBackend::Open(std::string& error) {
  open_ = TerminalSession::Open(error);
  return open_;
}

TtyBackend::NativeWindow* TtyBackend::Find(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

const TtyBackend::NativeWindow* TtyBackend::Find(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

// Erasing first keeps an id in order_ at most once. An unknown id would be added, so the callers
// look the window up before they raise it.
void TtyBackend::Raise(WindowId id) {
  auto it = std::find(order_.begin(), order_.end(), id);
  if (it != order_.end()) order_.erase(it);
  order_.push_back(id);
}

// A hidden window keeps its place in the order but is passed over. With no visible window the
// answer is kNoWindow, and HandleKey drops the key.
WindowId TtyBackend::TopWindow() const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if (const NativeWindow* w = Find(*it); w && w->visible) return *it;
  return kNoWindow;
}

// ---------------------------------------------------------------------------
// Events.

void TtyBackend::HandleSignals() {
  if (!TerminalSession::TakeResize()) return;
  // Everything is drawn anew at the new size; a plain window repaints from its record.
  for (WindowId id : order_) {
    const NativeWindow* w = Find(id);
    // A dialog needs no message, because Render draws it from its form.
    if (!w || w->isDialog || !w->visible) continue;
    Message m;
    m.window = id;
    m.type = MessageType::Paint;
    PostMessage(m);
  }
  // Makes the next refresh repaint the whole screen instead of the differences, as what the
  // terminal shows after a resize may not match what curses remembers.
  clearok(curscr, TRUE);
}

void TtyBackend::HandleKey(const TerminalKey& key) {
  WindowId top = TopWindow();
  NativeWindow* w = Find(top);
  if (!w) return;
  std::vector<Message> messages =
      w->isDialog ? w->form->HandleKey(DecodeFormKey(key)) : WindowKeyMessages(top, key);
  // A posted message ends Pump's loop, since the queue is no longer empty; a key that yields none
  // lets it read on.
  for (const Message& m : messages) PostMessage(m);
}

void TtyBackend::Pump() {
  HandleSignals();
  int rows = 0, columns = 0;
  // While the frames do not fit, keys wait in the terminal: nobody could see them land.
  if (!open_ || !Fits(rows, columns)) return;
  TerminalKey key;
  // One key at a time reaches the program: the next may be meant for another window.
  while (QueueEmpty() && TerminalSession::ReadKey(key)) {
    // This is curses reporting a new size, not a key for a window. The paint messages it leads to
    // can end the loop as well.
    if (key.isKeyCode && key.value == static_cast<std::uint32_t>(KEY_RESIZE)) {
      HandleSignals();
      continue;
    }
    HandleKey(key);
  }
}

bool TtyBackend::WaitOnTerminal() {
  int rows = 0, columns = 0;
  bool ok = TerminalSession::Wait(Fits(rows, columns));
  // Nothing resets this flag, so later waits and message boxes end at once.
  if (!ok) lost_ = true;
  // A resize may be what ended the wait, so its paint messages are posted before the caller looks
  // at the queue again.
  HandleSignals();
  return ok;
}

void TtyBackend::WaitForEvents() {
  // A termination request (SIGTERM, SIGHUP) ends the wait: PeekMessage then says quit.
  while (QueueEmpty() && !TerminationRequested()) {
    Pump();
    if (!QueueEmpty()) break;
    Render();
    if (lost_ || !open_ || !WaitOnTerminal()) {
      // The terminal hung up: the session ends as when the display is lost.
      RequestTermination(SIGHUP);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Drawing on the screen.

bool TtyBackend::Fits(int& neededRows, int& neededColumns) const {
  neededRows = neededColumns = 0;
  // Frames lie over one another around the centre, so the largest sets the need, not the sum. With
  // its frame a grid of 24x80 cells needs 26x82, which an 80-column terminal does not offer.
  for (const auto& [id, w] : windows_) {
    if (!w.visible) continue;
    int rows = w.isDialog ? w.form->Rows() : w.grid.Rows() + 2;
    int columns = w.isDialog ? w.form->Columns() : w.grid.Columns() + 2;
    neededRows = std::max(neededRows, rows);
    neededColumns = std::max(neededColumns, columns);
  }
  for (const Box& box : boxes_) {
    // The same picture that Render draws, so the size tested and the size drawn agree.
    Picture p = BoxPicture(box);
    neededRows = std::max(neededRows, p.rows);
    neededColumns = std::max(neededColumns, p.columns);
  }
  return neededRows <= TerminalSession::Rows() && neededColumns <= TerminalSession::Columns();
}

void TtyBackend::DrawCanvas(const NativeWindow& w) {
  const int rows = w.grid.Rows() + 2, columns = w.grid.Columns() + 2;
  int top = 0, left = 0;
  Centre(rows, columns, top, left);
  DrawFrame(top, left, rows, columns, true);
  if (!w.title.empty()) {
    // In a frame 20 columns wide a long title is cut to 14; its two blanks make 16, which leaves
    // two columns of the frame, corner included, at each end.
    std::string title = " " + CutToColumns(w.title, columns - 6) + " ";
    DrawText(top, left + (columns - TextColumns(title)) / 2, title, A_BOLD);
  }
  for (int r = 0; r < w.grid.Rows(); ++r) DrawText(top + 1 + r, left + 1, w.grid.RowText(r), A_NORMAL);
}

void TtyBackend::DrawPicture(const Picture& picture) {
  int top = 0, left = 0;
  Centre(picture.rows, picture.columns, top, left);
  bool first = true;
  for (const PictureBox& box : picture.boxes) {
    DrawFrame(top + box.row, left + box.column, box.rows, box.columns, first || box.rows > 2);
    first = false;
  }
  // Texts follow all the boxes, because a box blanks its inside and would wipe them out.
  for (const PictureText& text : picture.texts)
    DrawText(top + text.row, left + text.column, text.utf8, AttributesOf(text.look));
}

Picture TtyBackend::BoxPicture(const Box& box) const {
  Picture p;
  int widest = 0;
  for (const std::string& line : box.lines) widest = std::max(widest, TextColumns(line));
  const std::string ok = "[ OK ]";
  // The caption counts two more for the blanks around it. The OK is measured too: "Hi" without a
  // caption still gets 6 columns inside and a frame of 10.
  widest = std::max({widest, TextColumns(box.caption) + 2, TextColumns(ok)});
  // Four rows beyond the text: two frame lines, the OK and a blank row above it. One line of text
  // gives 5 rows, with the text in row 1 and the OK in row 3.
  p.rows = static_cast<int>(box.lines.size()) + 4;
  p.columns = widest + 4;
  p.boxes.push_back({0, 0, p.rows, p.columns});
  if (!box.caption.empty()) p.texts.push_back({0, 2, " " + box.caption + " ", kLookTitle});
  for (std::size_t i = 0; i < box.lines.size(); ++i)
    p.texts.push_back({1 + static_cast<int>(i), 2, box.lines[i], 0});
  p.texts.push_back({p.rows - 2, (p.columns - TextColumns(ok)) / 2, ok, kLookFocus});
  return p;
}

void TtyBackend::Render() {
  if (!open_) return;
  // Unlike clear, erase does not force a full repaint, so refresh sends just the cells that
  // differ.
  erase();
  int neededRows = 0, neededColumns = 0;
  // No window is drawn in part: the request for space stands alone until a later render finds that
  // everything fits.
  if (!Fits(neededRows, neededColumns)) {
    tooSmall_ = true;
    curs_set(0);
    DrawText(0, 0, CutToColumns(TooSmallText(neededRows, neededColumns), TerminalSession::Columns()),
             A_NORMAL);
    refresh();
    return;
  }
  tooSmall_ = false;
  for (WindowId id : order_) {
    const NativeWindow* w = Find(id);
    if (!w || !w->visible) continue;
    if (w->isDialog) DrawPicture(w->form->Draw());
    else DrawCanvas(*w);
  }
  for (const Box& box : boxes_) DrawPicture(BoxPicture(box));

  // The cursor: a plain window's caret, or the text field of a dialog with the focus.
  int cursorRow = -1, cursorColumn = -1;
  // While a message box is up, top is null, so the window below loses the cursor and it is hidden.
  const NativeWindow* top = boxes_.empty() ? Find(TopWindow()) : nullptr;
  if (top && top->isDialog) {
    Picture p = top->form->Draw();
    int t = 0, l = 0;
    Centre(p.rows, p.columns, t, l);
    if (p.cursorRow >= 0) cursorRow = t + p.cursorRow, cursorColumn = l + p.cursorColumn;
  } else if (top && top->caretCreated && top->caretVisible && top->caretRow >= 0 &&
             top->caretRow < top->grid.Rows() && top->caretColumn >= 0 &&
             top->caretColumn < top->grid.Columns()) {
    int t = 0, l = 0;
    Centre(top->grid.Rows() + 2, top->grid.Columns() + 2, t, l);
    // The added one steps over the frame. A 10x40 grid on a 24x80 screen has its frame at row 6,
    // column 19, so cell 0,0 puts the cursor at row 7, column 20.
    cursorRow = t + 1 + top->caretRow;
    cursorColumn = l + 1 + top->caretColumn;
  }
  if (cursorRow >= 0) {
    // Moved after all drawing, since each text leaves the cursor behind it and refresh shows it
    // where it stands.
    move(cursorRow, cursorColumn);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

// ---------------------------------------------------------------------------
// Windows.

bool TtyBackend::CreateWindow(WindowId id, const WindowSpec& spec) {
  // An id in use is refused, and its window stays as it was.
  if (!open_ || windows_.count(id)) return false;
  NativeWindow& w = windows_[id];
  w.title = spec.title;
  w.outer = Rect{spec.left, spec.top, spec.left + spec.width, spec.top + spec.height};
  // Whole cells only: pixels left over at the right or bottom get no cell, though outer still
  // counts them.
  w.grid.Resize(spec.height / kCellPixelsY, spec.width / kCellPixelsX);
  order_.push_back(id);
  return true;
}

void TtyBackend::DestroyWindow(WindowId id) {
  // An unknown id ends here, so destroying a window twice sends one notice.
  if (!windows_.erase(id)) return;
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
  // Comes last, when neither windows_ nor order_ holds the id any more.
  NotifyNativeWindowGone(id);
}

bool TtyBackend::WindowExists(WindowId id) const { return windows_.count(id) != 0; }

void TtyBackend::ShowWindow(WindowId id, bool visible) {
  NativeWindow* w = Find(id);
  if (!w) return;
  w->visible = visible;
  // Showing also brings the window to the top, and with that gives it the keys; hiding leaves its
  // place alone.
  if (visible) Raise(id);
}

bool TtyBackend::IsWindowVisible(WindowId id) const {
  const NativeWindow* w = Find(id);
  return w && w->visible;
}

void TtyBackend::MoveWindow(WindowId id, int left, int top, int width, int height) {
  NativeWindow* w = Find(id);
  if (!w || w->isDialog) return;
  // The position is only kept for WindowRect to report; on the screen the frame stays centred.
  w->outer = Rect{left, top, left + width, top + height};
  w->grid.Resize(height / kCellPixelsY, width / kCellPixelsX);
}

Rect TtyBackend::ClientRect(WindowId id) const {
  const NativeWindow* w = Find(id);
  if (!w) return {};
  if (w->isDialog) return {0, 0, w->form->Columns() * kCellPixelsX, w->form->Rows() * kCellPixelsY};
  return {0, 0, w->outer.Width(), w->outer.Height()};
}

Rect TtyBackend::WindowRect(WindowId id) const {
  const NativeWindow* w = Find(id);
  if (!w) return {};
  // A dialog never gets an outer rectangle, so it reports itself at 0,0 with its form's size.
  return w->isDialog ? ClientRect(id) : w->outer;
}

void TtyBackend::SetTitle(WindowId id, std::string_view utf8) {
  NativeWindow* w = Find(id);
  if (!w) return;
  w->title = utf8;
  // Title answers from the stored title, but a dialog is drawn by its form, which has to be told
  // as well.
  if (w->form) w->form->SetCaption(utf8);
}

std::string TtyBackend::Title(WindowId id) const {
  const NativeWindow* w = Find(id);
  return w ? w->title : std::string();
}

void TtyBackend::SetFocus(WindowId id) {
  // Keys go to the top visible window, so raising is what gives the focus; a hidden window is not
  // raised.
  if (const NativeWindow* w = Find(id); w && w->visible) Raise(id);
}

void TtyBackend::Invalidate(WindowId id) {
  const NativeWindow* w = Find(id);
  if (!w || w->isDialog) return;
  // The program repaints from its own record: a paint message, as a system would send.
  Message m;
  m.window = id;
  m.type = MessageType::Paint;
  PostMessage(m);
}

// ---------------------------------------------------------------------------
// Caret and drawing.

void TtyBackend::CreateCaret(WindowId id, int, int) {
  if (NativeWindow* w = Find(id)) {
    w->caretCreated = true;
    // A new caret starts hidden until ShowCaret, which in turn does nothing before this call.
    w->caretVisible = false;
  }
}

void TtyBackend::SetCaretPos(WindowId id, int x, int y) {
  if (NativeWindow* w = Find(id)) {
    // A position outside the grid is not refused here; Render checks it and shows no cursor.
    w->caretColumn = CellColumnAt(x);
    w->caretRow = CellRowAt(y);
  }
}

void TtyBackend::ShowCaret(WindowId id, bool visible) {
  if (NativeWindow* w = Find(id); w && w->caretCreated) w->caretVisible = visible;
}

TextMetrics TtyBackend::Metrics(WindowId, const FontSpec*) const {
  return {kCellPixelsX, kCellPixelsY};
}

void TtyBackend::TextOut(WindowId id, const FontSpec* font, int x, int y, std::string_view bytes) {
  NativeWindow* w = Find(id);
  if (!w || w->isDialog) return;
  // The font decides how the bytes read: Windows-1252 for Ansi, code page 932 otherwise.
  w->grid.Draw(CellRowAt(y), CellColumnAt(x), bytes, font ? font->charset : Charset::Default);
}

void TtyBackend::FillWhite(WindowId id, const Rect& rect) {
  NativeWindow* w = Find(id);
  if (!w || w->isDialog) return;
  w->grid.Clear(CoveredCells(rect.top, rect.bottom, kCellPixelsY),
                CoveredCells(rect.left, rect.right, kCellPixelsX));
}

bool TtyBackend::ScrollUp(WindowId id, const Rect& area, int dy) {
  NativeWindow* w = Find(id);
  // Part of a cell cannot be moved: if cells were 16 pixels high, 32 would move two rows, while 20
  // would return false and change nothing.
  if (!w || w->isDialog || dy % kCellPixelsY != 0) return false;
  w->grid.ScrollUp(CoveredCells(area.top, area.bottom, kCellPixelsY),
                   CoveredCells(area.left, area.right, kCellPixelsX), dy / kCellPixelsY);
  return true;
}

// ---------------------------------------------------------------------------
// Dialogs.

bool TtyBackend::CreateDialog(WindowId id, const DialogTemplate& dialogTemplate, WindowId) {
  if (!open_ || windows_.count(id)) return false;
  NativeWindow& w = windows_[id];
  // This flag and the form go together: HandleKey, Fits, Render and ClientRect use the form after
  // testing the flag alone.
  w.isDialog = true;
  w.title = dialogTemplate.caption;
  w.form = std::make_unique<TextForm>(id, dialogTemplate);
  order_.push_back(id);
  return true;
}

std::string TtyBackend::ControlText(WindowId id, int controlId) const {
  const NativeWindow* w = Find(id);
  return w && w->form ? w->form->ControlText(controlId) : std::string();
}

void TtyBackend::SetControlText(WindowId id, int controlId, std::string_view utf8) {
  if (NativeWindow* w = Find(id); w && w->form) w->form->SetControlText(controlId, utf8);
}

bool TtyBackend::IsButtonChecked(WindowId id, int controlId) const {
  const NativeWindow* w = Find(id);
  return w && w->form && w->form->IsChecked(controlId);
}

void TtyBackend::CheckButton(WindowId id, int controlId, bool checked) {
  if (NativeWindow* w = Find(id); w && w->form) w->form->SetChecked(controlId, checked);
}

void TtyBackend::AppendMenuItem(WindowId id, std::uint32_t commandId, std::string_view utf8) {
  if (NativeWindow* w = Find(id); w && w->form) w->form->AppendMenuItem(commandId, utf8);
}

void TtyBackend::SetIcon(WindowId, int) {}  // a terminal shows no icons

// ---------------------------------------------------------------------------
// Message boxes and the rest.

void TtyBackend::ShowMessageBox(WindowId, std::string_view text, std::string_view caption,
                                MessageBoxIcon) {
  if (!open_) return;
  // The last 4 is what BoxPicture adds for the frame and a blank at each side. On 80 columns the
  // room is 72; from 84 columns on it stays at 76.
  int room = std::min(kBoxTextColumns, TerminalSession::Columns() - kBoxMargin - 4);
  boxes_.push_back({std::string(caption), WrapText(text, room)});
  // Modal: its own loop over the terminal until Enter, Esc or a blank closes it.
  bool done = false;
  while (!done && !lost_ && !TerminationRequested()) {
    HandleSignals();
    Render();
    int rows = 0, columns = 0;
    TerminalKey key;
    bool any = false;
    // Reading stops at the closing key, so keys typed after it are left for the window below.
    while (!done && Fits(rows, columns) && TerminalSession::ReadKey(key)) {
      any = true;
      FormKey k = DecodeFormKey(key);
      done = k.action == FormAction::Activate || k.action == FormAction::Cancel ||
             (k.action == FormAction::Character && k.character == ' ');
    }
    // Waits only after a pass that read no key. A hang-up leaves lost_ set, and WaitForEvents then
    // requests termination.
    if (!done && !any && !WaitOnTerminal()) break;
  }
  boxes_.pop_back();
}

void TtyBackend::Beep() {
  // A terminal without a bell gets the flash in its place.
  BellAction action = ChooseBellAction(
      bellMode_, TerminalSession::HasBell() ? SoundState::Usable : SoundState::Unavailable);
  if (action.sound) TerminalSession::Bell();
  if (action.flash) TerminalSession::Flash();
}

void TtyBackend::Exit(int status) {
  TerminalSession::Close();
  std::fflush(stdout);
  std::fflush(stderr);
  // Runs no destructors or exit handlers, which is why the terminal is closed and the streams are
  // flushed by hand above.
  std::_Exit(status);
}

bool TtyBackend::HoldOutputLine(int stream, std::string_view utf8) {
  return TerminalSession::HoldLine(stream, utf8);
}

}  // namespace platform::tty
