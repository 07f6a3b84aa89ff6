/*
 * Builds a dialog as a grid of character cells and runs it from the keyboard without touching a
 * terminal: FormKey values come in, and messages and a Picture go out. The constructor copies the
 * template's controls, links radio buttons into groups, places everything in cells and only then
 * sets the first focus, which needs the groups. HandleKey changes the focus, field text, checks
 * and menu state and returns the messages that result. Draw reads that same state and changes
 * nothing. Places and widths are computed once, so later text changes are drawn at the positions
 * found at the start.
 */
#include "platform/tty/text_form.h"

#include <algorithm>
#include <cstdlib>

#include "platform/encoding.h"
#include "platform/tty/cell_grid.h"
#include "res/resources.h"

namespace platform::tty {
namespace {

constexpr int kUnitsPerColumn = 4;  // dialog units across one terminal column
constexpr int kControlGap = 2;      // columns between two controls on a line
constexpr int kMinEditColumns = 6;  // an edit field's room for text
// Counted in UTF-8 bytes, not characters: 255 ASCII letters fit, but only 127 two-byte ones.
constexpr std::size_t kMaxEditBytes = 255;

// Folds ASCII letters only. Any other letter comes back unchanged, so such an access key matches
// only in the case it was written in.
char32_t Upper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// A negative count gives an empty string; converted to size_t unchecked, it would become a huge
// length.
std::string Blanks(int n) { return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' '); }

// The tail of a text that fits the columns, for a field that scrolls sideways.
std::string TailThatFits(const std::string& text, int columns) {
  // Drops whole characters from the front until the rest fits, so the cut does not split a UTF-8
  // sequence: "abcdef" in 4 columns gives "cdef". The loop relies on DecodeUtf8 moving pos
  // forward.
  std::size_t start = 0;
  while (start < text.size() && TextColumns(std::string_view(text).substr(start)) > columns) {
    std::size_t pos = start;
    DecodeUtf8(text, pos);
    start = pos;
  }
  return text.substr(start);
}

}  // namespace

// Scanning by bytes works because '&' is ASCII and cannot occur inside a longer UTF-8 sequence.
// "Save && E&xit" gives the text "Save & Exit", the key 'X' and the offset 8.
ShownText ParseAccessKey(std::string_view utf8) {
  ShownText out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '&') {
      out.text += utf8[i];
      continue;
    }
    // A single '&' at the very end marks nothing and is dropped.
    if (i + 1 >= utf8.size()) break;
    if (utf8[i + 1] == '&') {
      out.text += '&';
      ++i;
      continue;
    }
    // Only the first mark sets the key; later marks are just removed. The letter itself is copied
    // by the next pass of the loop, so the text's size at this moment is exactly the letter's
    // offset.
    if (out.accessKey == 0) {
      std::size_t pos = i + 1;
      out.accessOffset = out.text.size();
      out.accessKey = Upper(DecodeUtf8(utf8, pos));
    }
  }
  return out;
}

TextForm::TextForm(WindowId id, const DialogTemplate& t) : id_(id), caption_(t.caption) {
  for (const ControlTemplate& c : t.controls) {
    Item item;
    item.control = c;
    item.shown = ParseAccessKey(c.text);
    if (c.kind == ControlKind::Edit) item.text = c.text;
    // If several buttons carry the flag, the last one wins; with none, Enter falls back to kIdOk.
    if (c.kind == ControlKind::PushButton && (c.flags & kDefaultButton)) defaultId_ = c.id;
    items_.push_back(std::move(item));
  }
  // Radio buttons in a row form a group, up to the next group start.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].control.kind != ControlKind::RadioButton) continue;
    // The test for i == 0 must come first, as it guards the look at the item before. For a label,
    // two radio buttons and a third one with kGroupStart, the groups are -1, 1, 1 and 3.
    bool starts = i == 0 || (items_[i].control.flags & kGroupStart) ||
                  items_[i - 1].control.kind != ControlKind::RadioButton;
    items_[i].group = starts ? static_cast<int>(i) : items_[i - 1].group;
  }
  Layout(t);
  // The first stop takes the focus through FocusOn, so a form that opens on an edit field starts
  // with its text selected.
  auto stops = TabStops();
  if (!stops.empty()) FocusOn(static_cast<int>(stops.front()));
}

// The width includes the brackets or the radio mark. An edit field is sized from the template, not
// from its contents: 40 units give max(6, 10) + 2 = 12 columns. A result of 0 also tells
// FrameGroupBoxes to pass over the item.
int TextForm::ShownColumns(const Item& item) {
  const int text = TextColumns(item.shown.text);
  switch (item.control.kind) {
    case ControlKind::PushButton: return text + 4;   // "[ text ]"
    case ControlKind::RadioButton: return text + 4;  // "(*) text"
    case ControlKind::Edit:
      return std::max(kMinEditColumns, item.control.width / kUnitsPerColumn) + 2;  // "[...]"
    case ControlKind::Label: return text;
    case ControlKind::GroupBox:
    case ControlKind::Icon:
    default: return 0;
  }
}

void TextForm::Layout(const DialogTemplate& t) {
  // Controls whose heights overlap make one line of the form, read left to right;
  // lines are two rows apart, so that a group box can frame a line.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    ControlKind kind = items_[i].control.kind;
    if (kind != ControlKind::GroupBox && kind != ControlKind::Icon) order.push_back(i);
  }
  // The stable sort keeps template order for controls at the same height.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return items_[a].control.y < items_[b].control.y;
  });
  std::vector<std::vector<std::size_t>> lines;
  int lineBottom = 0;
  for (std::size_t i : order) {
    const ControlTemplate& c = items_[i].control;
    // A control at y 10 with height 14 reaches down to 24: one at y 12 joins its line, while one
    // at y 24 opens the next.
    if (lines.empty() || c.y >= lineBottom) {
      lines.emplace_back();
      lineBottom = c.y + c.height;
    }
    lines.back().push_back(i);
    // The line grows with its tallest member, so a control may join through a neighbour without
    // overlapping the line's first control.
    lineBottom = std::max(lineBottom, c.y + c.height);
  }
  int right = t.width / kUnitsPerColumn;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    auto& members = lines[line];
    std::stable_sort(members.begin(), members.end(), [this](std::size_t a, std::size_t b) {
      return items_[a].control.x < items_[b].control.x;
    });
    int end = 0;
    for (std::size_t i : members) {
      Item& item = items_[i];
      // Rounds to the nearest column, so x 14 gives (14 + 2) / 4 = 4. The minimum of 2 keeps the
      // text clear of the frame and leaves column 1 for a group box's edge.
      int wanted = std::max(2, (item.control.x + kUnitsPerColumn / 2) / kUnitsPerColumn);
      // Text can need more cells than the template allowed, so a control moves right rather than
      // overlap: if the one before ends at 12 and this one wants 11, it goes to 14. An end of 0
      // means the first control of the line.
      item.column = end == 0 ? wanted : std::max(wanted, end + kControlGap);
      item.row = 2 + 2 * static_cast<int>(line);
      item.columns = ShownColumns(item);
      end = item.column + item.columns;
      right = std::max(right, end);
    }
  }
  // Three lines sit on rows 2, 4 and 6 and give 9 rows: row 7 is free for a group box's lower
  // edge, and row 8 is the frame.
  rows_ = 2 * static_cast<int>(lines.size()) + 3;
  columns_ = right + 3;  // a blank column, then the frame
  // Must come after the loop above, since the boxes are measured from the placed controls.
  FrameGroupBoxes(t);
}

void TextForm::FrameGroupBoxes(const DialogTemplate&) {
  // A group box frames the controls whose middle lies inside it.
  for (const Item& box : items_) {
    if (box.control.kind != ControlKind::GroupBox) continue;
    const ControlTemplate& b = box.control;
    // Starting values that any real control replaces; right stays -1 when the box holds nothing.
    int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
    for (const Item& item : items_) {
      const ControlTemplate& c = item.control;
      // Skips items without a place in the grid, such as other group boxes and icons, and labels
      // with no text.
      if (item.columns == 0) continue;
      int mx = c.x + c.width / 2, my = c.y + c.height / 2;
      // Membership is decided in dialog units from the template, while the edges below are in
      // cells. The right and lower bounds are exclusive.
      if (mx < b.x || mx >= b.x + b.width || my < b.y || my >= b.y + b.height) continue;
      top = std::min(top, item.row - 1);
      bottom = std::max(bottom, item.row + 1);
      left = std::min(left, item.column - 2);
      right = std::max(right, item.column + item.columns + 1);
    }
    if (right < 0) continue;
    // A control in column 2 would put the edge at 0, on top of the form's own frame.
    left = std::max(left, 1);
    // The edges are inclusive, hence the + 1. One control at row 4, column 6, 10 columns wide
    // gives a box at row 3, column 4, with 3 rows and 14 columns.
    groupBoxes_.push_back({top, left, bottom - top + 1, right - left + 1});
    // Here right is the box's own edge, so one blank column stays between it and the frame.
    columns_ = std::max(columns_, right + 3);
  }
}

// Worked out on every call because SetCaption can change the caption after the layout.
int TextForm::Columns() const {
  // The caption needs its room in the top border.
  return std::max(columns_, TextColumns(caption_) + 6);
}

TextForm::Item* TextForm::Find(int controlId) {
  // Negative ids find nothing, even if an item carries one. Among equal ids the first in template
  // order is found.
  if (controlId < 0) return nullptr;
  for (Item& item : items_)
    if (item.control.id == controlId) return &item;
  return nullptr;
}

const TextForm::Item* TextForm::Find(int controlId) const {
  return const_cast<TextForm*>(this)->Find(controlId);
}

// For anything but an edit field this is the raw text with its '&' marks, not the text as shown.
// An unknown id gives an empty string, the same as an empty control.
std::string TextForm::ControlText(int controlId) const {
  const Item* item = Find(controlId);
  if (!item) return {};
  return item->control.kind == ControlKind::Edit ? item->text : item->control.text;
}

void TextForm::SetControlText(int controlId, std::string_view utf8) {
  Item* item = Find(controlId);
  if (!item) return;
  // An edit field takes the text literally, '&' included, while other controls have it parsed for
  // an access key. No kChanged message is posted for either.
  if (item->control.kind == ControlKind::Edit) {
    item->text = utf8;
    return;
  }
  item->control.text = utf8;
  item->shown = ParseAccessKey(utf8);
}

bool TextForm::IsChecked(int controlId) const {
  const Item* item = Find(controlId);
  return item && item->control.kind == ControlKind::RadioButton && item->checked;
}

// Changes this one button only and posts nothing. Unlike Select, it leaves the rest of the group
// alone, so a caller moving the check must clear the old button too.
void TextForm::SetChecked(int controlId, bool checked) {
  Item* item = Find(controlId);
  if (item && item->control.kind == ControlKind::RadioButton) item->checked = checked;
}

void TextForm::AppendMenuItem(std::uint32_t commandId, std::string_view utf8) {
  menu_.push_back({commandId, ParseAccessKey(utf8)});
}

int TextForm::FocusedControl() const {
  return focus_ < 0 ? -1 : items_[static_cast<std::size_t>(focus_)].control.id;
}

// ---------------------------------------------------------------------------
// Focus.

bool TextForm::TakesFocus(std::size_t index) const {
  ControlKind kind = items_[index].control.kind;
  return kind == ControlKind::PushButton || kind == ControlKind::Edit ||
         kind == ControlKind::RadioButton;
}

// If buttons 4, 5 and 6 form a group and 6 is checked, the group's stop is 6; with none checked it
// is 4.
std::vector<std::size_t> TextForm::TabStops() const {
  // Every control that takes the focus; a radio group is one stop, at its checked button.
  std::vector<std::size_t> stops;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!TakesFocus(i)) continue;
    const Item& item = items_[i];
    if (item.control.kind != ControlKind::RadioButton) {
      stops.push_back(i);
      continue;
    }
    // Only the group's first button adds a stop, so the group is counted once.
    if (static_cast<int>(i) != item.group) continue;
    std::size_t stop = i;
    for (std::size_t j = i; j < items_.size() && items_[j].group == item.group; ++j)
      if (items_[j].checked) stop = j;
    stops.push_back(stop);
  }
  return stops;
}

// Unlike TabStops, this lists each radio button separately and orders by place on the form rather
// than by template position.
std::vector<std::size_t> TextForm::ReadingOrder() const {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (TakesFocus(i)) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    const Item &x = items_[a], &y = items_[b];
    return x.row != y.row ? x.row < y.row : x.column < y.column;
  });
  return order;
}

void TextForm::FocusOn(int index) {
  // Moving to the control that already has the focus leaves the selection as it is, so text being
  // typed is not selected again. Moving to anything but an edit field clears the flag.
  if (index != focus_ && index >= 0)
    editSelected_ = items_[static_cast<std::size_t>(index)].control.kind == ControlKind::Edit;
  focus_ = index;
}

void TextForm::MoveTab(int step) {
  auto stops = TabStops();
  if (stops.empty()) return;
  // From a radio button, the stop is its group's.
  int at = -1;
  for (std::size_t k = 0; k < stops.size(); ++k) {
    const Item& stop = items_[stops[k]];
    // The arrows can put the focus on an unchecked radio button, which is no stop itself, so its
    // group is compared. The test for group >= 0 is needed because all other controls share the
    // group -1 and would match each other.
    if (static_cast<int>(stops[k]) == focus_ ||
        (focus_ >= 0 && stop.group >= 0 && stop.group == items_[focus_].group))
      at = static_cast<int>(k);
  }
  int n = static_cast<int>(stops.size());
  // C++'s % can be negative, so n is added before the second one: with 4 stops, stepping back from
  // 0 gives (-1 + 4) % 4 = 3.
  int next = at < 0 ? 0 : ((at + step) % n + n) % n;
  FocusOn(static_cast<int>(stops[static_cast<std::size_t>(next)]));
}

// Moves the focus only: a radio button reached this way is not checked until it is clicked. The
// order wraps at both ends.
void TextForm::MoveReading(int step) {
  auto order = ReadingOrder();
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), static_cast<std::size_t>(focus_));
  int n = static_cast<int>(order.size());
  int at = it == order.end() ? 0 : static_cast<int>(it - order.begin());
  FocusOn(static_cast<int>(order[static_cast<std::size_t>(((at + step) % n + n) % n)]));
}

void TextForm::MoveLine(int step) {
  if (focus_ < 0) return MoveReading(step);
  const Item& from = items_[static_cast<std::size_t>(focus_)];
  // The nearest line above or below, and on it the control nearest in column.
  int bestRow = -1;
  for (std::size_t i : ReadingOrder()) {
    int row = items_[i].row;
    bool beyond = step > 0 ? row > from.row : row < from.row;
    if (beyond && (bestRow < 0 || std::abs(row - from.row) < std::abs(bestRow - from.row)))
      bestRow = row;
  }
  // Lines do not wrap: on the first or last one the focus stays where it is.
  if (bestRow < 0) return;
  int best = focus_;
  for (std::size_t i : ReadingOrder()) {
    if (items_[i].row != bestRow) continue;
    // The search starts from the focused control, which is on another row, so the first control of
    // the new row always replaces it. After that only a strictly smaller distance wins, so a tie
    // goes left: from column 10, a control at 4 beats one at 16.
    if (items_[static_cast<std::size_t>(best)].row != bestRow ||
        std::abs(items_[i].column - from.column) <
            std::abs(items_[static_cast<std::size_t>(best)].column - from.column))
      best = static_cast<int>(i);
  }
  FocusOn(best);
}

// ---------------------------------------------------------------------------
// Keys.

Message TextForm::CommandMessage(int controlId, std::uint32_t notification) const {
  Message m;
  m.window = id_;
  m.type = MessageType::Command;
  m.code = static_cast<std::uint32_t>(controlId);
  m.notification = notification;
  return m;
}

// The index must be a radio button's, as other items share the group -1. The message goes out even
// when the button was already checked.
void TextForm::Select(std::size_t index, std::vector<Message>& out) {
  // An automatic radio button checks itself and clears the others of its group.
  Item& chosen = items_[index];
  for (Item& item : items_)
    if (item.group == chosen.group) item.checked = false;
  chosen.checked = true;
  out.push_back(CommandMessage(chosen.control.id, kClicked));
}

// For an edit field this only moves the focus and posts nothing.
void TextForm::Click(std::size_t index, std::vector<Message>& out) {
  FocusOn(static_cast<int>(index));
  if (items_[index].control.kind == ControlKind::RadioButton) Select(index, out);
  else if (items_[index].control.kind == ControlKind::PushButton)
    out.push_back(CommandMessage(items_[index].control.id, kClicked));
}

// The first item in template order with this key decides, and later ones with the same letter are
// not tried. A label's key moves the focus without checking or pressing anything.
void TextForm::AccessKey(char32_t key, std::vector<Message>& out) {
  key = Upper(key);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].shown.accessKey != key) continue;
    if (TakesFocus(i)) return Click(i, out);
    // A label's key moves the focus to the control after it (a radio group's checked button).
    for (std::size_t j = i + 1; j < items_.size(); ++j) {
      if (!TakesFocus(j)) continue;
      int target = static_cast<int>(j);
      for (std::size_t k = j; k < items_.size() && items_[j].group >= 0 &&
                              items_[k].group == items_[j].group;
           ++k)
        if (items_[k].checked) target = static_cast<int>(k);
      FocusOn(target);
      return;
    }
    return;
  }
}

// Needs the focus on an edit field, which HandleKey ensures. With "abc" selected, typing x leaves
// "x" and Erase leaves nothing; both post a single kChanged.
void TextForm::EditKey(const FormKey& key, std::vector<Message>& out) {
  Item& edit = items_[static_cast<std::size_t>(focus_)];
  // A selected text goes with the first key, as a field reached by Tab behaves.
  if (editSelected_) {
    editSelected_ = false;
    if (!edit.text.empty()) {
      edit.text.clear();
      if (key.action == FormAction::Erase) {
        out.push_back(CommandMessage(edit.control.id, kChanged));
        return;
      }
    }
  }
  if (key.action == FormAction::Erase) {
    // Nothing was removed, so no change is reported.
    if (edit.text.empty()) return;
    // The last character, whatever its length in UTF-8.
    std::size_t last = edit.text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(edit.text[last]) & 0xC0) == 0x80) --last;
    // In a two-byte character the last byte has the form 10xxxxxx, so the loop above steps back to
    // the lead byte and both go.
    edit.text.erase(last);
  } else {
    std::string bytes;
    AppendUtf8(bytes, key.character);
    // A character that does not fit is refused whole, without a message, so the text is not left
    // with part of a sequence.
    if (edit.text.size() + bytes.size() > kMaxEditBytes) return;
    edit.text += bytes;
  }
  out.push_back(CommandMessage(edit.control.id, kChanged));
}

// Closes the menu before posting. The Help key also comes here with the menu closed.
void TextForm::ChooseMenuItem(std::size_t index, std::vector<Message>& out) {
  menuOpen_ = false;
  Message m;
  m.window = id_;
  m.type = MessageType::SysCommand;
  m.code = menu_[index].commandId;
  out.push_back(m);
}

// HandleKey calls this only with a non-empty menu, which keeps the % n below valid. Keys without a
// meaning here are swallowed while the menu is open.
void TextForm::MenuKey(const FormKey& key, std::vector<Message>& out) {
  const std::size_t n = menu_.size();
  switch (key.action) {
    case FormAction::Up:
    // The choice is unsigned, so n is added before 1 is taken off: with 3 entries, 0 goes to 2.
    case FormAction::PreviousControl: menuChoice_ = (menuChoice_ + n - 1) % n; break;
    case FormAction::Down:
    case FormAction::NextControl: menuChoice_ = (menuChoice_ + 1) % n; break;
    case FormAction::Activate: ChooseMenuItem(menuChoice_, out); break;
    case FormAction::Cancel:
    case FormAction::Menu: menuOpen_ = false; break;
    case FormAction::Character:
      if (key.character == ' ') return ChooseMenuItem(menuChoice_, out);
      for (std::size_t i = 0; i < n; ++i)
        if (menu_[i].shown.accessKey == Upper(key.character)) return ChooseMenuItem(i, out);
      break;
    default: break;
  }
}

std::vector<Message> TextForm::HandleKey(const FormKey& key) {
  std::vector<Message> out;
  // An open menu takes every key, so the controls beneath it do not react.
  if (menuOpen_ && !menu_.empty()) {
    MenuKey(key, out);
    return out;
  }
  const Item* focused = focus_ < 0 ? nullptr : &items_[static_cast<std::size_t>(focus_)];
  const bool inEdit = focused && focused->control.kind == ControlKind::Edit;
  switch (key.action) {
    case FormAction::NextControl: MoveTab(1); break;
    case FormAction::PreviousControl: MoveTab(-1); break;
    case FormAction::Left: MoveReading(-1); break;
    case FormAction::Right: MoveReading(1); break;
    case FormAction::Up: MoveLine(-1); break;
    case FormAction::Down: MoveLine(1); break;
    case FormAction::Activate:
      // Enter presses the push button that has the focus, else the default one.
      if (focused && focused->control.kind == ControlKind::PushButton)
        out.push_back(CommandMessage(focused->control.id, kClicked));
      else
        out.push_back(CommandMessage(defaultId_, kClicked));
      break;
    // Posted whether or not the form has a control with this id.
    case FormAction::Cancel: out.push_back(CommandMessage(kIdCancel, kClicked)); break;
    case FormAction::Erase:
      if (inEdit) EditKey(key, out);
      break;
    // Works through the menu: without an entry for this command the key does nothing.
    case FormAction::Help:
      for (std::size_t i = 0; i < menu_.size(); ++i)
        if (menu_[i].commandId == res::kIdmAboutBox) ChooseMenuItem(i, out);
      break;
    case FormAction::Menu:
      if (!menu_.empty()) {
        menuOpen_ = true;
        menuChoice_ = 0;
      }
      break;
    // The order of these tests matters. Alt comes first, so an access key works even from inside a
    // field; then a field takes plain characters, the space included. Elsewhere space clicks the
    // focused control, and any other character is tried as an access key without Alt.
    case FormAction::Character:
      if (key.alt) AccessKey(key.character, out);
      else if (inEdit) EditKey(key, out);
      else if (key.character == ' ' && focused) Click(static_cast<std::size_t>(focus_), out);
      else AccessKey(key.character, out);
      break;
    case FormAction::None: break;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Drawing.

void TextForm::DrawItem(const Item& item, bool focused, Picture& picture) const {
  std::string prefix, suffix, body = item.shown.text;
  switch (item.control.kind) {
    case ControlKind::PushButton:
      prefix = "[ ";
      suffix = " ]";
      break;
    case ControlKind::RadioButton: prefix = item.checked ? "(*) " : "( ) "; break;
    case ControlKind::Edit: {
      // The width between the brackets. A focused field shows one column less, leaving a cell for
      // the cursor after the text: a 12-column field has room for 10, shows 9, and its cursor
      // stays inside the closing bracket.
      int room = item.columns - 2;
      std::string shown = TailThatFits(item.text, room - (focused ? 1 : 0));
      body = shown + Blanks(room - TextColumns(shown));
      prefix = "[";
      suffix = "]";
      if (focused) {
        picture.cursorRow = item.row;
        picture.cursorColumn = item.column + 1 + TextColumns(shown);
      }
      break;
    }
    case ControlKind::Label: break;
    default: return;
  }
  // A field shows its focus by the cursor in it; other controls in reverse video.
  const bool edit = item.control.kind == ControlKind::Edit;
  const std::uint8_t look = focused && !edit ? kLookFocus : 0;
  picture.texts.push_back({item.row, item.column, prefix + body + suffix, look});
  // Drawn over the text added just before. The width less 3 is the brackets and the cursor's cell,
  // so this is the same tail as in the focused field.
  if (focused && edit && editSelected_ && !item.text.empty())
    picture.texts.push_back({item.row, item.column + 1, TailThatFits(item.text, item.columns - 3),
                             kLookSelection});
  // The offset refers to the shown text, which is body for everything except an edit field, where
  // body holds the contents.
  if (item.shown.accessKey != 0 && !edit) {
    // The access key's letter drawn again over itself, underlined.
    std::string before = body.substr(0, item.shown.accessOffset);
    std::size_t pos = item.shown.accessOffset;
    DecodeUtf8(body, pos);
    std::string letter = body.substr(item.shown.accessOffset, pos - item.shown.accessOffset);
    // Positions are counted in columns, not bytes. For "E&xit" on a button at column 10, the
    // letter goes to 10 + 2 + 1 = 13.
    picture.texts.push_back({item.row, item.column + TextColumns(prefix) + TextColumns(before),
                             letter, static_cast<std::uint8_t>(look | kLookAccessKey)});
  }
}

void TextForm::DrawMenu(Picture& picture) const {
  // Below the control with the focus, inside the form where it fits.
  int width = 0;
  // The longest entry plus a blank on each side; the borders add 2 more below.
  for (const MenuItem& item : menu_) width = std::max(width, TextColumns(item.shown.text) + 2);
  int rows = static_cast<int>(menu_.size()) + 2;
  int row = focus_ >= 0 ? items_[static_cast<std::size_t>(focus_)].row + 1 : 1;
  int column = focus_ >= 0 ? items_[static_cast<std::size_t>(focus_)].column : 1;
  // Moved up until the lower edge fits: a 3-entry menu takes 5 rows, so in a form of 9 rows with
  // the focus on row 6 it starts at 4 instead of 7. If the menu is taller than the form, the outer
  // max pins it to row 0.
  row = std::max(0, std::min(row, rows_ - rows));
  column = std::max(0, std::min(column, Columns() - width - 2));
  picture.boxes.push_back({row, column, rows, width + 2});
  for (std::size_t i = 0; i < menu_.size(); ++i) {
    const MenuItem& item = menu_[i];
    std::string text = " " + item.shown.text;
    // Padding to the full width covers the form's text beneath and makes the highlight span the
    // whole entry.
    text += Blanks(width - TextColumns(text));
    std::uint8_t look = i == menuChoice_ ? kLookFocus : 0;
    int r = row + 1 + static_cast<int>(i);
    picture.texts.push_back({r, column + 1, text, look});
    if (item.shown.accessKey != 0) {
      std::size_t pos = item.shown.accessOffset;
      DecodeUtf8(item.shown.text, pos);
      // The 2 added to the column steps over the border and the leading blank.
      picture.texts.push_back(
          {r, column + 2 + TextColumns(item.shown.text.substr(0, item.shown.accessOffset)),
           item.shown.text.substr(item.shown.accessOffset, pos - item.shown.accessOffset),
           static_cast<std::uint8_t>(look | kLookAccessKey)});
    }
  }
}

Picture TextForm::Draw() const {
  Picture picture;
  picture.rows = rows_;
  picture.columns = Columns();
  picture.boxes.push_back({0, 0, rows_, picture.columns});
  for (const PictureBox& box : groupBoxes_) picture.boxes.push_back(box);
  if (!caption_.empty()) picture.texts.push_back({0, 2, " " + caption_ + " ", kLookTitle});
  // While the menu is open no control is drawn as focused, so the highlight is on the menu's
  // choice alone.
  for (std::size_t i = 0; i < items_.size(); ++i)
    DrawItem(items_[i], static_cast<int>(i) == focus_ && !menuOpen_, picture);
  if (menuOpen_ && !menu_.empty()) {
    picture.cursorRow = -1;
    // Added last, so the menu's texts follow those of the controls it covers.
    DrawMenu(picture);
  }
  return picture;
}

}  // namespace platform::tty
