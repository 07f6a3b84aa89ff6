#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/encoding.h"
#include "platform/key_message.h"

namespace platform::headless {
namespace {

// The index's small steps, run for every glyph: inlined even in a sanitized build,
// where the compiler would otherwise leave them as calls.
#define ALWAYS_INLINE [[gnu::always_inline]] inline

// Waits that find the script empty end with a quit request; this many in a row
// means the program ignores them, and the run is stopped rather than left hanging.
constexpr int kMaxExhaustedWaits = 1000;

ALWAYS_INLINE bool Overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A click on an automatic radio button checks it and clears the others of its
// group: the run of radio buttons around it, bounded by a group start.
// A click on any other control changes no check.
void ClickRadioButton(std::vector<ControlState>& controls, int controlId) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].control.id != controlId ||
        controls[i].control.kind != ControlKind::RadioButton)
      continue;
    std::size_t first = i;
    while (first > 0 && !(controls[first].control.flags & kGroupStart) &&
           controls[first - 1].control.kind == ControlKind::RadioButton)
      --first;
    for (std::size_t j = first;
         j < controls.size() && controls[j].control.kind == ControlKind::RadioButton; ++j) {
      if (j > first && (controls[j].control.flags & kGroupStart)) break;
      controls[j].checked = (j == i);
    }
  }
}

ALWAYS_INLINE Rect BoxOf(const DrawnText& t) { return Rect{t.x, t.y, t.x + t.width, t.y + t.height}; }

ALWAYS_INLINE bool IsEmpty(const Rect& box) { return box.right <= box.left || box.bottom <= box.top; }

// A reused item's text replaced by one of the same length, most often in a
// repaint, is copied over in place (the string's general assignment is not inlined).
ALWAYS_INLINE void SetText(std::string& text, std::string_view with) {
  if (text.size() == with.size()) std::memcpy(text.data(), with.data(), with.size());
  else text.assign(with);
}

// Calls visit(column, row) for every tile that a non-empty box meets.
template <typename Visit>
void ForEachTile(const Rect& box, Visit&& visit) {
  constexpr int shift = Surface::kTileShift;
  for (int ty = box.top >> shift; ty <= (box.bottom - 1) >> shift; ++ty)
    for (int tx = box.left >> shift; tx <= (box.right - 1) >> shift; ++tx) visit(tx, ty);
}

std::int64_t TileCount(const Rect& box) {
  constexpr int shift = Surface::kTileShift;
  return (static_cast<std::int64_t>((box.bottom - 1) >> shift) - (box.top >> shift) + 1) *
         (static_cast<std::int64_t>((box.right - 1) >> shift) - (box.left >> shift) + 1);
}

ALWAYS_INLINE bool InGrid(int tx, int ty) {
  return tx >= 0 && ty >= 0 && tx < Surface::kGridTiles && ty < Surface::kGridTiles;
}

std::int64_t FarKey(int tx, int ty) {
  return static_cast<std::int64_t>(ty) << 32 | static_cast<std::uint32_t>(tx);
}

// The tile's items; nullptr for a tile that nothing was drawn in yet.
ALWAYS_INLINE Surface::Tile* FindTile(Surface& surface, int tx, int ty) {
  if (InGrid(tx, ty)) {
    if (tx >= surface.gridColumns || ty >= surface.gridRows) return nullptr;
    return &surface.grid[static_cast<std::size_t>(ty) * surface.gridColumns + tx];
  }
  auto tile = surface.farTiles.find(FarKey(tx, ty));
  return tile == surface.farTiles.end() ? nullptr : &tile->second;
}

// The grid grown to hold the tile, in steps of 32 tiles each way.
void GrowGrid(Surface& surface, int tx, int ty) {
  const auto grown = [](int size, int needed) {
    return std::max(size, std::min(Surface::kGridTiles, (needed / 32 + 1) * 32));
  };
  const int columns = grown(surface.gridColumns, tx), rows = grown(surface.gridRows, ty);
  std::vector<Surface::Tile> grid(static_cast<std::size_t>(columns) * rows);
  for (int r = 0; r < surface.gridRows; ++r)
    for (int c = 0; c < surface.gridColumns; ++c)
      grid[static_cast<std::size_t>(r) * columns + c] =
          std::move(surface.grid[static_cast<std::size_t>(r) * surface.gridColumns + c]);
  surface.grid = std::move(grid);
  surface.gridColumns = columns;
  surface.gridRows = rows;
}

ALWAYS_INLINE Surface::Tile& TileAt(Surface& surface, int tx, int ty) {
  if (!InGrid(tx, ty)) return surface.farTiles[FarKey(tx, ty)];
  if (tx >= surface.gridColumns || ty >= surface.gridRows) GrowGrid(surface, tx, ty);
  return surface.grid[static_cast<std::size_t>(ty) * surface.gridColumns + tx];
}

void Forget(Surface& surface, Surface::Item item) {
  const Rect box = BoxOf(*item);
  if (!IsEmpty(box)) {
    ForEachTile(box, [&](int tx, int ty) {
      Surface::Tile* tile = FindTile(surface, tx, ty);
      if (!tile) return;
      auto at = std::find(tile->begin(), tile->end(), item);
      if (at != tile->end()) tile->erase(at);
    });
  }
  surface.spare.splice(surface.spare.end(), surface.items, item);
}

// Takes every item off the surface, into spare, and empties every tile.
void ClearIndex(Surface& surface) {
  surface.spare.splice(surface.spare.end(), surface.items);
  for (Surface::Tile& tile : surface.grid) tile.clear();
  for (auto& [key, tile] : surface.farTiles) tile.clear();
}

// Removes every visible item whose box overlaps the box: a glyph's white
// background box, or a white fill, covers what it overlaps.
void Uncover(Surface& surface, const Rect& box) {
  if (IsEmpty(box)) return;
  std::vector<Surface::Item>& covered = surface.covered;
  covered.clear();
  if (TileCount(box) > static_cast<std::int64_t>(surface.items.size())) {
    // A large fill: looking at every item is cheaper than at every tile.
    for (auto it = surface.items.begin(); it != surface.items.end(); ++it)
      if (Overlaps(BoxOf(*it), box)) covered.push_back(it);
  } else {
    constexpr int shift = Surface::kTileShift;
    ForEachTile(box, [&](int tx, int ty) {
      const Surface::Tile* tile = FindTile(surface, tx, ty);
      if (!tile) return;
      for (Surface::Item it : *tile) {
        // An item is met in every tile it shares with the box, which are visited
        // row by row: it is taken in the first of them.
        const Rect itemBox = BoxOf(*it);
        if (Overlaps(itemBox, box) && tx == std::max(itemBox.left >> shift, box.left >> shift) &&
            ty == std::max(itemBox.top >> shift, box.top >> shift))
          covered.push_back(it);
      }
    });
  }
  if (covered.size() == surface.items.size() &&
      surface.grid.size() + surface.farTiles.size() <= 32 * covered.size()) {
    // Everything is covered, as by a repaint's fill: the index is emptied whole.
    ClearIndex(surface);
    return;
  }
  for (Surface::Item it : covered) Forget(surface, it);
}

// Uncovers the box and adds an item there, last in the drawing order, for the
// caller to fill in; a node of a covered item is used again when there is one.
DrawnText& Place(Surface& surface, const Rect& box) {
  Uncover(surface, box);
  if (surface.spare.empty()) surface.items.emplace_back();
  else surface.items.splice(surface.items.end(), surface.spare, surface.spare.begin());
  const Surface::Item item = std::prev(surface.items.end());
  item->x = box.left;
  item->y = box.top;
  item->width = box.Width();
  item->height = box.Height();
  if (!IsEmpty(box)) ForEachTile(box, [&](int tx, int ty) { TileAt(surface, tx, ty).push_back(item); });
  return *item;
}

// Emptied surfaces of closed windows, for the next windows: a test or a fuzz
// run opens its windows afresh, and their tiles then need no allocation.
constexpr std::size_t kKeptSurfaces = 4;
constexpr std::size_t kKeptSpareItems = 4096;

std::vector<Surface>& KeptSurfaces() {
  thread_local std::vector<Surface> kept;
  return kept;
}

Surface NewSurface() {
  std::vector<Surface>& kept = KeptSurfaces();
  if (kept.empty()) return Surface{};
  Surface surface = std::move(kept.back());
  kept.pop_back();
  return surface;
}

void KeepSurface(Surface& surface) {
  std::vector<Surface>& kept = KeptSurfaces();
  if (kept.size() >= kKeptSurfaces) return;
  ClearIndex(surface);
  while (surface.spare.size() > kKeptSpareItems) surface.spare.pop_back();
  surface.farTiles.clear();
  surface.fills = 0;
  surface.textOuts = 0;
  surface.scrolls = 0;
  kept.push_back(std::move(surface));
}

// The text of a 1- or 2-byte glyph, converted once for each character set and
// bytes: a lesson draws a few dozen distinct glyphs many times, and every run the
// same. One byte is looked up in a table, two in a map.
const std::string& GlyphText(Charset charset, std::string_view bytes) {
  constexpr std::size_t kCharsets = static_cast<std::size_t>(Charset::Default) + 1;
  static std::array<std::string, kCharsets * 256> singles;
  static std::array<bool, kCharsets * 256> singleKnown{};
  static std::unordered_map<std::uint32_t, std::string> pairs;
  const auto set = static_cast<std::size_t>(charset);
  if (bytes.size() == 1 && set < kCharsets) {
    const std::size_t i = set * 256 + static_cast<unsigned char>(bytes[0]);
    if (!singleKnown[i]) {
      singles[i] = BytesToUtf8(bytes, charset);
      singleKnown[i] = true;
    }
    return singles[i];
  }
  const auto byte = [&](std::size_t i) {
    return i < bytes.size() ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) : 0u;
  };
  const std::uint32_t key = static_cast<std::uint32_t>(charset) << 24 |
                            static_cast<std::uint32_t>(bytes.size()) << 16 | byte(0) << 8 | byte(1);
  auto known = pairs.find(key);
  if (known == pairs.end()) known = pairs.emplace(key, BytesToUtf8(bytes, charset)).first;
  return known->second;
}

}  // namespace

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() {
  for (auto& [id, state] : windows_) KeepSurface(state.surface);
}

// ---------------------------------------------------------------------------
// Script.

std::uint32_t HeadlessBackend::KeyCodeFor(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 'A';
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return byte;
  switch (byte) {
    case '\r': return kKeyReturn;
    case '\b': return kKeyBack;
    case '\t': return kKeyTab;
    case 0x1B: return kKeyEscape;
    case ' ': return kKeySpace;
    default: return kKeyOther;
  }
}

void HeadlessBackend::Key(std::uint32_t keyCode, std::string_view bytes) {
  Action a;
  a.key = {KeyDownMessage(kNoWindow, keyCode, bytes), KeyUpMessage(kNoWindow, keyCode)};
  a.keyMessages = 2;
  script_.push_back(std::move(a));
}

void HeadlessBackend::Type(std::string_view bytes) {
  for (char c : bytes) Key(KeyCodeFor(static_cast<std::uint8_t>(c)), std::string_view(&c, 1));
}

void HeadlessBackend::TypeUtf8(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::string bytes = TypedCharToBytes(DecodeUtf8(utf8, pos));
    std::uint32_t code = bytes.size() == 1 ? KeyCodeFor(static_cast<std::uint8_t>(bytes[0]))
                                           : kKeyOther;
    Key(code, bytes);
  }
}

void HeadlessBackend::TypeAhead(std::string_view bytes) {
  Action a;
  for (char c : bytes) {
    std::uint32_t code = KeyCodeFor(static_cast<std::uint8_t>(c));
    a.messages.push_back(KeyDownMessage(kNoWindow, code, std::string_view(&c, 1)));
    a.messages.push_back(KeyUpMessage(kNoWindow, code));
  }
  script_.push_back(std::move(a));
}

void HeadlessBackend::CloseActiveWindow() { script_.push_back(MakeAction(ActionKind::Close)); }
void HeadlessBackend::ExposeActiveWindow() { script_.push_back(MakeAction(ActionKind::Expose)); }

void HeadlessBackend::SetControlTextAction(int controlId, std::string_view utf8) {
  Action a = MakeAction(ActionKind::SetText);
  a.controlId = controlId;
  a.text = std::string(utf8);
  script_.push_back(std::move(a));
}

void HeadlessBackend::TypeIntoControl(int controlId, std::string_view utf8) {
  // Each character appends to what the control holds when the action is played.
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t start = pos;
    DecodeUtf8(utf8, pos);
    Action a = MakeAction(ActionKind::SetText);
    a.controlId = controlId;
    a.text = std::string(utf8.substr(start, pos - start));
    a.command = 1;  // append
    script_.push_back(std::move(a));
  }
}

void HeadlessBackend::ClickButton(int controlId) {
  Action a = MakeAction(ActionKind::Click);
  a.controlId = controlId;
  script_.push_back(std::move(a));
}

void HeadlessBackend::DialogEnter() {
  Action a = MakeAction(ActionKind::DialogKey);
  a.controlId = kIdOk;
  script_.push_back(std::move(a));
}

void HeadlessBackend::DialogEscape() {
  Action a = MakeAction(ActionKind::DialogKey);
  a.controlId = kIdCancel;
  script_.push_back(std::move(a));
}

void HeadlessBackend::ChooseMenuItem(std::uint32_t commandId) {
  Action a = MakeAction(ActionKind::Menu);
  a.command = commandId;
  script_.push_back(std::move(a));
}

void HeadlessBackend::AnswerMessageBox() { script_.push_back(MakeAction(ActionKind::AnswerBox)); }

void HeadlessBackend::AnswerTableToMake(TableMakerChoice choice) {
  Action a = MakeAction(ActionKind::TableMaker);
  a.tableChoice = std::make_unique<TableMakerChoice>(std::move(choice));
  script_.push_back(std::move(a));
}

void HeadlessBackend::CancelTableToMake() { script_.push_back(MakeAction(ActionKind::TableMaker)); }
void HeadlessBackend::ChooseFileInChooser(std::string_view path) {
  Action a = MakeAction(ActionKind::AnswerChooser);
  a.text = path;
  script_.push_back(std::move(a));
}

void HeadlessBackend::CancelFileChooser() {
  Action a = MakeAction(ActionKind::AnswerChooser);
  a.command = 1;
  script_.push_back(std::move(a));
}

void HeadlessBackend::ChooseChooserAction(int actionId) {
  Action a = MakeAction(ActionKind::AnswerChooser);
  a.controlId = actionId;
  script_.push_back(std::move(a));
}

void HeadlessBackend::Call(std::function<void()> callback) {
  Action a = MakeAction(ActionKind::Callback);
  a.callback = std::move(callback);
  script_.push_back(std::move(a));
}

WindowId HeadlessBackend::TopDialog() const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const WindowState& s = windows_.at(*it);
    if (s.isDialog && s.visible) return *it;
  }
  return kNoWindow;
}

void HeadlessBackend::PlayNextAction() {
  if (script_.front().kind == ActionKind::Messages) {
    // Keys, most of a script: posted from where they stand.
    const Action& keys = script_.front();
    for (int i = 0; i < keys.keyMessages; ++i) {
      Message m = keys.key[static_cast<std::size_t>(i)];
      m.window = focus_;
      PostMessage(m);
    }
    for (Message m : keys.messages) {
      m.window = focus_;
      PostMessage(m);
    }
    script_.pop_front();
    return;
  }
  Action a = std::move(script_.front());
  script_.pop_front();
  auto post = [](WindowId window, MessageType type, std::uint32_t code, std::uint32_t note) {
    Message m;
    m.window = window;
    m.type = type;
    m.code = code;
    m.notification = note;
    PostMessage(m);
  };
  switch (a.kind) {
    case ActionKind::Messages:
      break;  // played above
    case ActionKind::Close:
      if (focus_ != kNoWindow) post(focus_, MessageType::Close, 0, 0);
      break;
    case ActionKind::Expose:
      if (focus_ != kNoWindow) post(focus_, MessageType::Paint, 0, 0);
      break;
    case ActionKind::SetText: {
      WindowId dialog = TopDialog();
      WindowState* s = StateOf(dialog);
      if (!s) break;
      for (auto& c : s->controls)
        if (c.control.id == a.controlId) c.text = a.command == 1 ? c.text + a.text : a.text;
      post(dialog, MessageType::Command, static_cast<std::uint32_t>(a.controlId), kChanged);
      break;
    }
    case ActionKind::Click: {
      WindowId dialog = TopDialog();
      WindowState* s = StateOf(dialog);
      if (!s) break;
      ClickRadioButton(s->controls, a.controlId);
      post(dialog, MessageType::Command, static_cast<std::uint32_t>(a.controlId), kClicked);
      break;
    }
    case ActionKind::DialogKey: {
      WindowId dialog = TopDialog();
      if (dialog != kNoWindow)
        post(dialog, MessageType::Command, static_cast<std::uint32_t>(a.controlId), kClicked);
      break;
    }
    case ActionKind::Menu: {
      WindowId dialog = TopDialog();
      if (dialog != kNoWindow) post(dialog, MessageType::SysCommand, a.command, 0);
      break;
    }
    case ActionKind::AnswerBox:
    case ActionKind::TableMaker:
    case ActionKind::AnswerChooser:
      break;  // a modal box, dialog or chooser with nobody to answer it: nothing to do
    case ActionKind::Callback:
      if (a.callback) a.callback();
      break;
  }
}

void HeadlessBackend::Pump() {}

void HeadlessBackend::WaitForEvents() {
  if (!script_.empty()) {
    exhaustedWaits_ = 0;
    PlayNextAction();
    return;
  }
  if (!exhausted_ && !quiet_) {
    std::fputs("headless: the program waits for input but the script has no more actions\n",
               stderr);
  }
  exhausted_ = true;
  if (++exhaustedWaits_ > kMaxExhaustedWaits) {
    std::fputs("headless: the program keeps waiting after the script ended; stopping\n", stderr);
    std::abort();
  }
  // Every window goes and a quit request follows, so every wait unwinds.
  std::vector<WindowId> live = order_;
  for (WindowId id : live) DestroyWindow(id);
  PostQuitMessage(0);
}

// ---------------------------------------------------------------------------
// Windows.

WindowState* HeadlessBackend::StateOf(WindowId id) {
  // Drawing asks for the same window glyph after glyph: the last one found is kept.
  if (id == lastId_ && id != kNoWindow) return lastState_;
  auto it = windows_.find(id);
  if (it == windows_.end()) return nullptr;
  lastId_ = id;
  lastState_ = &it->second;
  return lastState_;
}

const WindowState* HeadlessBackend::State(WindowId id) const {
  return const_cast<HeadlessBackend*>(this)->StateOf(id);
}

bool HeadlessBackend::CreateWindow(WindowId id, const WindowSpec& spec) {
  if (failCreate_) return false;
  WindowState s;
  s.surface = NewSurface();
  s.title = spec.title;
  s.outer = Rect{spec.left, spec.top, spec.left + spec.width, spec.top + spec.height};
  windows_[id] = std::move(s);
  order_.push_back(id);
  return true;
}

void HeadlessBackend::MoveFocusAway(WindowId from) {
  if (focus_ != from) return;
  focus_ = kNoWindow;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    if (*it != from && windows_.at(*it).visible) {
      focus_ = *it;
      return;
    }
  }
}

void HeadlessBackend::DestroyWindow(WindowId id) {
  auto window = windows_.find(id);
  if (window == windows_.end()) return;
  MoveFocusAway(id);
  KeepSurface(window->second.surface);
  if (lastId_ == id) lastId_ = kNoWindow;
  windows_.erase(window);
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
  NotifyNativeWindowGone(id);
}

bool HeadlessBackend::WindowExists(WindowId id) const { return State(id) != nullptr; }

void HeadlessBackend::ShowWindow(WindowId id, bool visible) {
  WindowState* s = StateOf(id);
  if (!s) return;
  s->visible = visible;
  if (visible) focus_ = id;
  else MoveFocusAway(id);
}

bool HeadlessBackend::IsWindowVisible(WindowId id) const {
  const WindowState* s = State(id);
  return s && s->visible;
}

void HeadlessBackend::MoveWindow(WindowId id, int left, int top, int width, int height) {
  WindowState* s = StateOf(id);
  if (s) s->outer = Rect{left, top, left + width, top + height};
}

Rect HeadlessBackend::ClientRect(WindowId id) const {
  const WindowState* s = State(id);
  if (!s) return {};
  return Rect{0, 0, std::max(0, s->outer.Width() - frameH_), std::max(0, s->outer.Height() - frameV_)};
}

Rect HeadlessBackend::WindowRect(WindowId id) const {
  const WindowState* s = State(id);
  return s ? s->outer : Rect{};
}

void HeadlessBackend::SetTitle(WindowId id, std::string_view utf8) {
  WindowState* s = StateOf(id);
  if (s) s->title = std::string(utf8);
}

std::string HeadlessBackend::Title(WindowId id) const {
  const WindowState* s = State(id);
  return s ? s->title : std::string();
}

void HeadlessBackend::SetFocus(WindowId id) {
  if (WindowExists(id)) focus_ = id;
}

void HeadlessBackend::Invalidate(WindowId id) {
  if (!WindowExists(id)) return;
  Message m;
  m.window = id;
  m.type = MessageType::Paint;
  PostMessage(m);
}

void HeadlessBackend::CreateCaret(WindowId id, int width, int height) {
  WindowState* s = StateOf(id);
  if (!s) return;
  s->caret = CaretState{width, height, 0, 0, true, false};
}

void HeadlessBackend::SetCaretPos(WindowId id, int x, int y) {
  WindowState* s = StateOf(id);
  if (!s) return;
  s->caret.x = x;
  s->caret.y = y;
}

void HeadlessBackend::ShowCaret(WindowId id, bool visible) {
  WindowState* s = StateOf(id);
  if (s && s->caret.created) s->caret.visible = visible;
}

// ---------------------------------------------------------------------------
// The bell.

void HeadlessBackend::Beep() {
  ++beeps_;
  BellAction action = ChooseBellAction(bellMode_, soundState_);
  if (action.sound) ++sounds_;
  if (!action.flash) return;
  // The focused window flashes its caret's row, or all of itself when it has no caret.
  RecordedFlash flash;
  flash.window = focus_;
  if (const WindowState* s = State(focus_)) {
    if (s->caret.created) {
      flash.top = s->caret.y;
      flash.height = s->caret.height;
    } else {
      flash.height = ClientRect(focus_).Height();
    }
  }
  flashes_.push_back(flash);
}

// ---------------------------------------------------------------------------
// Drawing.

TextMetrics HeadlessBackend::Metrics(WindowId, const FontSpec* font) const {
  return font ? fontMetrics_ : defaultMetrics_;
}

void HeadlessBackend::TextOut(WindowId id, const FontSpec* font, int x, int y,
                              std::string_view bytes) {
  WindowState* s = StateOf(id);
  if (!s) return;
  const TextMetrics m = Metrics(id, font);
  const Charset charset = font ? font->charset : Charset::Default;
  DrawnText& t =
      Place(s->surface, Rect{x, y, x + m.averageWidth * static_cast<int>(bytes.size()), y + m.height});
  SetText(t.bytes, bytes);
  t.charset = charset;
  t.defaultFont = font == nullptr;
  if (bytes.size() <= 2) {
    SetText(t.utf8, GlyphText(charset, bytes));
  } else {
    t.utf8 = BytesToUtf8(bytes, charset);
  }
  ++s->surface.textOuts;
}

void HeadlessBackend::FillWhite(WindowId id, const Rect& rect) {
  WindowState* s = StateOf(id);
  if (!s) return;
  Uncover(s->surface, rect);
  ++s->surface.fills;
}

bool HeadlessBackend::ScrollUp(WindowId id, const Rect& area, int dy) {
  WindowState* s = StateOf(id);
  if (!s || s->isDialog) return false;
  Surface& surface = s->surface;
  if (IsEmpty(area)) return true;
  // The items move in place, keeping their drawing order. The tiles the area
  // meets are indexed anew, which costs less than taking each moved item out of
  // its tiles and back; tiles beyond them keep what they hold.
  constexpr int shift = Surface::kTileShift;
  const Rect tiles{area.left >> shift, area.top >> shift, ((area.right - 1) >> shift) + 1,
                   ((area.bottom - 1) >> shift) + 1};
  const auto inTiles = [&](int tx, int ty) {
    return tx >= tiles.left && tx < tiles.right && ty >= tiles.top && ty < tiles.bottom;
  };
  const auto meetsTiles = [&](const Rect& box) {
    return !IsEmpty(box) && ((box.right - 1) >> shift) >= tiles.left && (box.left >> shift) < tiles.right &&
           ((box.bottom - 1) >> shift) >= tiles.top && (box.top >> shift) < tiles.bottom;
  };
  // An item the area cuts is also in tiles beyond the area's (rare): taken out of those.
  const auto forgetBeyond = [&](Surface::Item item) {
    ForEachTile(BoxOf(*item), [&](int tx, int ty) {
      if (inTiles(tx, ty)) return;
      if (Surface::Tile* tile = FindTile(surface, tx, ty)) {
        auto at = std::find(tile->begin(), tile->end(), item);
        if (at != tile->end()) tile->erase(at);
      }
    });
  };
  for (int ty = tiles.top; ty < tiles.bottom; ++ty)
    for (int tx = tiles.left; tx < tiles.right; ++tx)
      if (Surface::Tile* tile = FindTile(surface, tx, ty)) tile->clear();
  std::vector<Surface::Item>& moved = surface.covered;
  moved.clear();
  for (auto it = surface.items.begin(); it != surface.items.end();) {
    const auto item = it++;
    const Rect box = BoxOf(*item);
    if (!Overlaps(box, area)) continue;
    const bool moves = item->x >= area.left && item->x < area.right &&
                       item->y >= area.top + dy && item->y + item->height <= area.bottom;
    if (box.left < area.left || box.right > area.right || box.top < area.top || box.bottom > area.bottom)
      forgetBeyond(item);
    if (moves) {
      item->y -= dy;
      moved.push_back(item);
    } else {
      surface.spare.splice(surface.spare.end(), surface.items, item);
    }
  }
  for (auto item = surface.items.begin(); item != surface.items.end(); ++item) {
    const Rect box = BoxOf(*item);
    if (!meetsTiles(box)) continue;
    ForEachTile(box, [&](int tx, int ty) {
      if (inTiles(tx, ty)) TileAt(surface, tx, ty).push_back(item);
    });
  }
  // A moved item that reaches beyond the area's tiles goes back into those too.
  for (Surface::Item item : moved) {
    const Rect box = BoxOf(*item);
    if (box.left < area.left || box.right > area.right)
      ForEachTile(box, [&](int tx, int ty) {
        if (!inTiles(tx, ty)) TileAt(surface, tx, ty).push_back(item);
      });
  }
  ++surface.scrolls;
  return true;
}

std::vector<DrawnText> HeadlessBackend::ItemsAt(WindowId id, int y) const {
  std::vector<DrawnText> out;
  const WindowState* s = State(id);
  if (!s) return out;
  for (const auto& t : s->surface.items)
    if (t.y == y) out.push_back(t);
  std::sort(out.begin(), out.end(), [](const DrawnText& a, const DrawnText& b) { return a.x < b.x; });
  return out;
}

std::string HeadlessBackend::Dump(WindowId id) const {
  const WindowState* s = State(id);
  if (!s) return "(no window)\n";
  std::set<int> ys;
  for (const auto& t : s->surface.items) ys.insert(t.y);
  std::ostringstream out;
  out << "window \"" << s->title << "\"\n";
  for (int y : ys) {
    out << "y=" << y << ":";
    for (const auto& t : ItemsAt(id, y)) out << " " << t.x << "[" << t.utf8 << "]";
    out << "\n";
  }
  return out.str();
}

WindowId HeadlessBackend::FindByTitle(std::string_view utf8) const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if (windows_.at(*it).title == utf8) return *it;
  return kNoWindow;
}

std::vector<WindowId> HeadlessBackend::Windows() const { return order_; }

// ---------------------------------------------------------------------------
// Dialogs.

bool HeadlessBackend::CreateDialog(WindowId id, const DialogTemplate& dialogTemplate, WindowId) {
  if (failCreate_) return false;
  WindowState s;
  s.surface = NewSurface();
  s.isDialog = true;
  s.title = dialogTemplate.caption;
  s.templateId = dialogTemplate.id;
  // Two pixels per dialog unit: a dialog of about a real one's size; the tests
  // read its controls, not their pixels.
  s.outer = Rect{0, 0, dialogTemplate.width * 2 + frameH_, dialogTemplate.height * 2 + frameV_};
  for (const auto& c : dialogTemplate.controls) s.controls.push_back(ControlState{c, c.text, false});
  windows_[id] = std::move(s);
  order_.push_back(id);
  return true;
}

std::string HeadlessBackend::ControlText(WindowId id, int controlId) const {
  const WindowState* s = State(id);
  if (!s) return {};
  for (const auto& c : s->controls)
    if (c.control.id == controlId) return c.text;
  return {};
}

void HeadlessBackend::SetControlText(WindowId id, int controlId, std::string_view utf8) {
  WindowState* s = StateOf(id);
  if (!s) return;
  for (auto& c : s->controls)
    if (c.control.id == controlId) c.text = std::string(utf8);
}

bool HeadlessBackend::IsButtonChecked(WindowId id, int controlId) const {
  const WindowState* s = State(id);
  if (!s) return false;
  for (const auto& c : s->controls)
    if (c.control.id == controlId) return c.checked;
  return false;
}

void HeadlessBackend::CheckButton(WindowId id, int controlId, bool checked) {
  WindowState* s = StateOf(id);
  if (!s) return;
  for (auto& c : s->controls)
    if (c.control.id == controlId) c.checked = checked;
}

void HeadlessBackend::AppendMenuItem(WindowId id, std::uint32_t commandId, std::string_view utf8) {
  WindowState* s = StateOf(id);
  if (s) s->menuItems.emplace_back(commandId, std::string(utf8));
}

void HeadlessBackend::SetIcon(WindowId id, int iconId) {
  WindowState* s = StateOf(id);
  if (s) s->iconId = iconId;
}

void HeadlessBackend::ShowMessageBox(WindowId owner, std::string_view text, std::string_view caption,
                                     MessageBoxIcon icon) {
  boxes_.push_back(RecordedBox{owner, std::string(text), std::string(caption), icon});
  // The box is modal: the script's answer to it is used up here.
  if (!script_.empty() && script_.front().kind == ActionKind::AnswerBox) script_.pop_front();
}

bool HeadlessBackend::AskTableToMake(WindowId owner, const std::vector<TableMakerLanguage>& languages,
                                     TableMakerChoice& choice) {
  tableAsks_.push_back(TableMakerAsk{owner, languages, choice});
  // The dialog is modal: the script's answer to it is used up here; with none, it is cancelled.
  if (script_.empty() || script_.front().kind != ActionKind::TableMaker) return false;
  std::unique_ptr<TableMakerChoice> answer = std::move(script_.front().tableChoice);
  script_.pop_front();
  if (!answer) return false;
  choice = std::move(*answer);
  return true;
}

FileChoice HeadlessBackend::ChooseFile(const FileChooserRequest& request) {
  if (!chooserAvailable_) return {};
  choosers_.push_back(request);
  FileChoice choice;
  choice.outcome = FileChoice::Outcome::Cancelled;
  // The chooser is modal: the script's answer to it is used up here; with none
  // left the run is over, as for any other wait.
  if (script_.empty() || script_.front().kind != ActionKind::AnswerChooser) {
    if (!exhausted_ && !quiet_)
      std::fputs("headless: a file chooser is shown but the script does not answer it\n", stderr);
    exhausted_ = true;
    return choice;
  }
  Action a = std::move(script_.front());
  script_.pop_front();
  if (a.command == 1) return choice;
  if (a.controlId != 0) {
    choice.outcome = FileChoice::Outcome::Action;
    choice.action = a.controlId;
  } else {
    choice.outcome = FileChoice::Outcome::Chosen;
    choice.path = a.text;
  }
  return choice;
}

void HeadlessBackend::Exit(int status) { throw ProgramExit{status}; }

}  // namespace platform::headless
