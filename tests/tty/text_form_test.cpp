// The start dialog as a text form: everything its template holds is shown, and
// the keys of a dialog reach its controls and post its commands.
#include <gtest/gtest.h>

#include <curses.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/tty/cell_grid.h"
#include "platform/tty/text_form.h"
#include "res/resources.h"

namespace {

using platform::Message;
using platform::MessageType;
using platform::tty::FormAction;
using platform::tty::FormKey;
using platform::tty::Picture;
using platform::tty::TextForm;

constexpr platform::WindowId kId = 3;

FormKey Act(FormAction action) { return {action, 0, false}; }
FormKey Letter(char32_t c, bool alt = false) { return {FormAction::Character, c, alt}; }

// The form's rows as plain text (frames left out), one string per row.
std::vector<std::string> Rows(const Picture& p) {
  std::vector<std::vector<std::string>> cells(p.rows, std::vector<std::string>(p.columns, " "));
  for (const auto& t : p.texts) {
    int column = t.column;
    std::size_t pos = 0;
    while (pos < t.utf8.size()) {
      std::size_t start = pos;
      char32_t c = platform::DecodeUtf8(t.utf8, pos);
      if (column < p.columns) cells[t.row][column] = t.utf8.substr(start, pos - start);
      for (int k = 1; k < platform::tty::CharColumns(c) && column + k < p.columns; ++k)
        cells[t.row][column + k] = "";
      column += platform::tty::CharColumns(c);
    }
  }
  std::vector<std::string> rows;
  for (const auto& r : cells) {
    std::string line;
    for (const auto& s : r) line += s;
    rows.push_back(line);
  }
  return rows;
}

bool Shows(const Picture& p, const std::string& text) {
  for (const std::string& row : Rows(p))
    if (row.find(text) != std::string::npos) return true;
  return false;
}

void ExpectCommand(const std::vector<Message>& out, int id, std::uint32_t notification) {
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].window, kId);
  EXPECT_EQ(out[0].type, MessageType::Command);
  EXPECT_EQ(out[0].code, static_cast<std::uint32_t>(id));
  EXPECT_EQ(out[0].notification, notification);
}

// Every piece inside the frame; pieces of one row never share a column.
void ExpectInsideWithoutOverlap(const Picture& p) {
  std::vector<std::pair<int, int>> taken;  // (row, column)
  for (const auto& t : p.texts) {
    if (t.look & platform::tty::kLookAccessKey) continue;  // drawn over its own letter
    int width = platform::tty::TextColumns(t.utf8);
    EXPECT_GE(t.column, 1) << t.utf8;
    EXPECT_LE(t.column + width, p.columns - 1) << t.utf8;
    for (int c = t.column; c < t.column + width; ++c) {
      EXPECT_EQ(std::count(taken.begin(), taken.end(), std::pair{t.row, c}), 0) << t.utf8;
      taken.emplace_back(t.row, c);
    }
  }
}

class StartForm : public ::testing::Test {
 protected:
  StartForm() : form(kId, res::StartDialogTemplate()) {
    form.SetCaption("フランス語");
    form.SetControlText(res::kIdcStartNumber, "1");
    form.SetChecked(res::kIdcOrderForward, true);
    form.AppendMenuItem(res::kIdmAboutBox, res::LoadString(res::kIdsAboutMenu));
  }
  TextForm form;
};

TEST_F(StartForm, ShowsTitleFieldOrdersAndButtonsWithoutOverlap) {
  Picture p = form.Draw();
  for (const char* text : {" フランス語 ", "開始番号(K)", "[1", "順序(O)", "(*) 正順(S)", "( ) 逆順(B)",
                           "( ) ランダム(R)", "[ 実行 ]", "[ 終了 ]"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Shows(p, text));
  }
  ExpectInsideWithoutOverlap(p);
  // The group box frames the three choices and not the label before them.
  ASSERT_EQ(p.boxes.size(), 2u);
  const auto& box = p.boxes[1];
  for (const auto& t : p.texts) {
    bool choice = t.utf8.find(") ") == 1;
    bool inside = t.row > box.row && t.row < box.row + box.rows - 1 && t.column > box.column &&
                  t.column + platform::tty::TextColumns(t.utf8) < box.column + box.columns;
    if (choice) {
      EXPECT_TRUE(inside) << t.utf8;
    }
    if (t.utf8 == "順序(O)") {
      EXPECT_FALSE(inside);
    }
  }
}

TEST_F(StartForm, EnterRunsEscExitsTabMovesAround) {
  EXPECT_EQ(form.FocusedControl(), platform::kIdOk);
  ExpectCommand(form.HandleKey(Act(FormAction::Activate)), platform::kIdOk, platform::kClicked);
  ExpectCommand(form.HandleKey(Act(FormAction::Cancel)), platform::kIdCancel, platform::kClicked);
  // Tab: Run, Exit, the field, the order group at its checked button, the
  // learning record's two buttons, back to Run.
  const int order[] = {platform::kIdCancel, res::kIdcStartNumber, res::kIdcOrderForward,
                       res::kIdcHistory,    res::kIdcReview,      platform::kIdOk};
  for (int id : order) {
    EXPECT_TRUE(form.HandleKey(Act(FormAction::NextControl)).empty());
    EXPECT_EQ(form.FocusedControl(), id);
  }
  form.HandleKey(Act(FormAction::PreviousControl));
  EXPECT_EQ(form.FocusedControl(), res::kIdcReview);
  // Enter on Exit presses Exit; the arrows move too.
  form.HandleKey(Act(FormAction::NextControl));
  form.HandleKey(Act(FormAction::Right));
  EXPECT_EQ(form.FocusedControl(), platform::kIdCancel);
  ExpectCommand(form.HandleKey(Act(FormAction::Activate)), platform::kIdCancel, platform::kClicked);
  form.HandleKey(Act(FormAction::Up));
  EXPECT_NE(form.FocusedControl(), platform::kIdCancel);
}

TEST_F(StartForm, AccessKeysAndTheField) {
  // Alt+K: the field after the label, its text selected; the first key replaces
  // it, letters and digits then type into it.
  EXPECT_TRUE(form.HandleKey(Letter('k', true)).empty());
  EXPECT_EQ(form.FocusedControl(), res::kIdcStartNumber);
  ExpectCommand(form.HandleKey(Letter('2')), res::kIdcStartNumber, platform::kChanged);
  EXPECT_EQ(form.ControlText(res::kIdcStartNumber), "2");
  ExpectCommand(form.HandleKey(Letter('1')), res::kIdcStartNumber, platform::kChanged);
  ExpectCommand(form.HandleKey(Letter('b')), res::kIdcStartNumber, platform::kChanged);
  EXPECT_EQ(form.ControlText(res::kIdcStartNumber), "21b");
  ExpectCommand(form.HandleKey(Act(FormAction::Erase)), res::kIdcStartNumber, platform::kChanged);
  EXPECT_EQ(form.ControlText(res::kIdcStartNumber), "21");
  // Reached again by Tab: selected again, Backspace empties it.
  form.HandleKey(Act(FormAction::NextControl));
  form.HandleKey(Act(FormAction::PreviousControl));
  ExpectCommand(form.HandleKey(Act(FormAction::Erase)), res::kIdcStartNumber, platform::kChanged);
  EXPECT_EQ(form.ControlText(res::kIdcStartNumber), "");
  form.HandleKey(Letter('5'));
  EXPECT_TRUE(form.IsChecked(res::kIdcOrderForward));
  // Alt+B from the field chooses reverse; then a plain r chooses random.
  ExpectCommand(form.HandleKey(Letter('b', true)), res::kIdcOrderReverse, platform::kClicked);
  EXPECT_TRUE(form.IsChecked(res::kIdcOrderReverse));
  EXPECT_FALSE(form.IsChecked(res::kIdcOrderForward));
  ExpectCommand(form.HandleKey(Letter('r')), res::kIdcOrderRandom, platform::kClicked);
  EXPECT_TRUE(form.IsChecked(res::kIdcOrderRandom));
  EXPECT_FALSE(form.IsChecked(res::kIdcOrderReverse));
  EXPECT_EQ(form.FocusedControl(), res::kIdcOrderRandom);
  // Alt+O: the order group, at its checked button.
  form.HandleKey(Letter('k', true));
  form.HandleKey(Letter('o', true));
  EXPECT_EQ(form.FocusedControl(), res::kIdcOrderRandom);
}

TEST_F(StartForm, AboutBoxByF1AndByTheMenu) {
  auto out = form.HandleKey(Act(FormAction::Help));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, MessageType::SysCommand);
  EXPECT_EQ(out[0].code, res::kIdmAboutBox);

  EXPECT_TRUE(form.HandleKey(Act(FormAction::Menu)).empty());
  EXPECT_TRUE(form.MenuOpen());
  EXPECT_TRUE(Shows(form.Draw(), "ﾊﾞｰｼﾞｮﾝ情報(Drilva) (A)..."));
  // Esc closes the menu and nothing else.
  EXPECT_TRUE(form.HandleKey(Act(FormAction::Cancel)).empty());
  EXPECT_FALSE(form.MenuOpen());
  form.HandleKey(Act(FormAction::Menu));
  out = form.HandleKey(Act(FormAction::Activate));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, MessageType::SysCommand);
  EXPECT_EQ(out[0].code, res::kIdmAboutBox);
  EXPECT_FALSE(form.MenuOpen());
}

TEST(TextForm, ShowsButtonsATemplateAdds) {
  // The start dialog's row of the learning record's two buttons.
  const platform::DialogTemplate& t = res::StartDialogTemplate();
  TextForm form(kId, t);
  Picture p = form.Draw();
  EXPECT_TRUE(Shows(p, "[ 学習の記録(H) ]"));
  EXPECT_TRUE(Shows(p, "[ 復習(V) ]"));
  EXPECT_TRUE(Shows(p, "[ 実行 ]"));
  ExpectCommand(form.HandleKey(Letter('h', true)), res::kIdcHistory, platform::kClicked);
  ExpectCommand(form.HandleKey(Letter('v')), res::kIdcReview, platform::kClicked);
}

TEST(TextForm, CrowdedControlsMoveApartAndWidenTheFrame) {
  // Japanese texts are wider in a terminal than their dialog units allow for.
  platform::DialogTemplate t;
  t.caption = "x";
  t.width = 60;
  t.height = 40;
  t.controls = {
      {1, platform::ControlKind::PushButton, "学習の記録(&H)", 4, 10, 20, 14, platform::kTabStop},
      {2, platform::ControlKind::PushButton, "復習(&V)", 14, 11, 20, 14, platform::kTabStop},
      {-1, platform::ControlKind::Label, "ランダムな順序", 24, 12, 20, 8, 0},
      {3, platform::ControlKind::Edit, "", 50, 10, 8, 14, platform::kTabStop},
  };
  Picture p = TextForm(kId, t).Draw();
  EXPECT_TRUE(Shows(p, "ランダムな順序"));
  ExpectInsideWithoutOverlap(p);
}

TEST(ParseAccessKey, MarksAndDoubledAmpersands) {
  auto shown = platform::tty::ParseAccessKey("開始番号(&K)");
  EXPECT_EQ(shown.text, "開始番号(K)");
  EXPECT_EQ(shown.accessKey, U'K');
  EXPECT_EQ(shown.accessOffset, std::string("開始番号(").size());
  shown = platform::tty::ParseAccessKey("A && B");
  EXPECT_EQ(shown.text, "A & B");
  EXPECT_EQ(shown.accessKey, 0u);
}

}  // namespace
