// A dialog of the text-terminal backend: the controls of a dialog template laid
// out as a text form in a frame, with the keyboard handling of a dialog (Tab and
// the arrows move, Enter runs, Esc cancels, access keys, a context menu). Pure
// code: it says what to draw and which messages a key posts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/tty/key_decoding.h"

namespace platform::tty {

// How a piece of text is shown (flags).
constexpr std::uint8_t kLookFocus = 1;      // the control with the focus (reverse video)
constexpr std::uint8_t kLookAccessKey = 2;  // the access key's letter (underlined)
constexpr std::uint8_t kLookTitle = 4;      // the caption (bold)
constexpr std::uint8_t kLookSelection = 8;  // selected text in a field

struct PictureText {
  int row = 0;
  int column = 0;
  std::string utf8;
  std::uint8_t look = 0;
};

struct PictureBox {
  int row = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
};

// What a form or a box shows, relative to its frame's top-left corner.
struct Picture {
  int rows = 0;
  int columns = 0;
  std::vector<PictureBox> boxes;  // drawn first, the frame among them
  std::vector<PictureText> texts;
  int cursorRow = -1;  // where the terminal's cursor goes; -1: hidden
  int cursorColumn = -1;
};

// A control's text as shown: without the '&' marks ("&&" shows one '&'), the
// access key (upper case, 0 for none) and its byte offset in the shown text.
struct ShownText {
  std::string text;
  char32_t accessKey = 0;
  std::size_t accessOffset = 0;
};
ShownText ParseAccessKey(std::string_view utf8);

class TextForm {
 public:
  TextForm(WindowId id, const DialogTemplate& dialogTemplate);

  void SetCaption(std::string_view utf8) { caption_ = utf8; }
  const std::string& Caption() const { return caption_; }
  std::string ControlText(int controlId) const;
  void SetControlText(int controlId, std::string_view utf8);
  bool IsChecked(int controlId) const;
  void SetChecked(int controlId, bool checked);
  void AppendMenuItem(std::uint32_t commandId, std::string_view utf8);

  // Acts on a key; returns the messages it posts (commands and menu choices).
  std::vector<Message> HandleKey(const FormKey& key);

  Picture Draw() const;
  int Rows() const { return rows_; }
  int Columns() const;
  int FocusedControl() const;  // the id of the control with the focus, -1 for none
  bool MenuOpen() const { return menuOpen_; }

 private:
  struct Item {
    ControlTemplate control;
    ShownText shown;
    std::string text;  // an edit field's contents
    bool checked = false;
    int row = 0;       // in the frame
    int column = 0;
    int columns = 0;   // as shown
    int group = -1;    // a radio button's group: the index of its first button
  };
  struct MenuItem {
    std::uint32_t commandId = 0;
    ShownText shown;
  };

  void Layout(const DialogTemplate& dialogTemplate);
  void FrameGroupBoxes(const DialogTemplate& dialogTemplate);
  static int ShownColumns(const Item& item);
  bool TakesFocus(std::size_t index) const;
  std::vector<std::size_t> TabStops() const;
  std::vector<std::size_t> ReadingOrder() const;
  // Moves the focus; a field reached by the keyboard has its text selected.
  void FocusOn(int index);
  void MoveTab(int step);
  void MoveReading(int step);
  void MoveLine(int step);
  void Click(std::size_t index, std::vector<Message>& out);
  void Select(std::size_t index, std::vector<Message>& out);
  void AccessKey(char32_t key, std::vector<Message>& out);
  void EditKey(const FormKey& key, std::vector<Message>& out);
  void MenuKey(const FormKey& key, std::vector<Message>& out);
  void ChooseMenuItem(std::size_t index, std::vector<Message>& out);
  Message CommandMessage(int controlId, std::uint32_t notification) const;
  void DrawItem(const Item& item, bool focused, Picture& picture) const;
  void DrawMenu(Picture& picture) const;
  Item* Find(int controlId);
  const Item* Find(int controlId) const;

  WindowId id_;
  std::string caption_;
  std::vector<Item> items_;  // in template (tab) order
  std::vector<PictureBox> groupBoxes_;
  std::vector<MenuItem> menu_;
  int focus_ = -1;           // index into items_
  int defaultId_ = kIdOk;    // what Enter presses when no push button has the focus
  int rows_ = 0;
  int columns_ = 0;
  bool menuOpen_ = false;
  std::size_t menuChoice_ = 0;
  bool editSelected_ = false;  // the field's text is selected: typing replaces it
};

}  // namespace platform::tty
