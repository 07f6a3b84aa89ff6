// The start dialog's template as real Qt widgets, run through platform::Dialog:
// what a user's edits, clicks, Enter, Esc, the close box and the menu post, and
// that the program's own changes post nothing.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/dialog_window.h"
#include "res/resources.h"
#include "tests/qt/qt_test_support.h"

namespace {

using platform::kChanged;
using platform::kClicked;
using Command = std::pair<int, std::uint32_t>;

// A dialog that runs a script of user actions once its modal loop is going and
// records the commands it is handed.
class ScriptedDialog : public platform::Dialog {
 public:
  explicit ScriptedDialog(std::function<void(ScriptedDialog&)> script)
      : Dialog(res::StartDialogTemplate()), script_(std::move(script)) {}

  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    QTimer::singleShot(0, [this] { script_(*this); });
    return true;
  }
  void OnCommand(int controlId, std::uint32_t notification) override {
    commands.emplace_back(controlId, notification);
    Dialog::OnCommand(controlId, notification);
  }
  void OnSysCommand(std::uint32_t commandId) override { sysCommands.push_back(commandId); }

  std::vector<Command> commands;
  std::vector<std::uint32_t> sysCommands;

 private:
  std::function<void(ScriptedDialog&)> script_;
};

class DialogTest : public qttest::QtBackendTest {
 protected:
  QWidget* Control(const platform::Dialog& dialog, int id) {
    QWidget* w = backend().DialogControl(dialog.Id(), id);
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
};

// Ends the dialog from inside a script: the ending is seen when the loop takes its next message.
void EndFromScript(platform::Dialog& dialog, int result) {
  dialog.EndDialog(result);
  platform::Message wake;
  wake.window = dialog.Id();
  platform::PostMessage(wake);
}

void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(target, &release);
}

void TypeText(QWidget* target, const QString& text) {
  for (QChar c : text) PressKey(target, Qt::Key_unknown, Qt::NoModifier, QString(c));
}

void ClickAt(QWidget* target, QPoint where) {
  QPointF global = target->mapToGlobal(QPointF(where));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(where), global, Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(where), global, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// On the radio's round button, which takes clicks whatever the width of its label.
void ClickRadio(QWidget* radio) { ClickAt(radio, QPoint(radio->height() / 2, radio->height() / 2)); }

TEST_F(DialogTest, UserActionsPostCommandsAndProgramChangesPostNothing) {
  bool forwardAfterClick = true, reverseAfterClick = false;
  std::string textAfterProgram;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    QWidget* edit = Control(d, res::kIdcStartNumber);
    edit->setFocus();
    TypeText(edit, QStringLiteral("3"));
    d.SetControlText(res::kIdcStartNumber, "42");
    textAfterProgram = d.ControlText(res::kIdcStartNumber);
    ClickRadio(Control(d, res::kIdcOrderReverse));
    forwardAfterClick = d.IsButtonChecked(res::kIdcOrderForward);
    reverseAfterClick = d.IsButtonChecked(res::kIdcOrderReverse);
    PressKey(edit, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  });
  EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
  const std::vector<Command> expected = {
      {res::kIdcStartNumber, kChanged}, {res::kIdcOrderReverse, kClicked}, {platform::kIdCancel, kClicked}};
  EXPECT_EQ(dialog.commands, expected);
  EXPECT_EQ(textAfterProgram, "42");
  EXPECT_FALSE(forwardAfterClick);
  EXPECT_TRUE(reverseAfterClick);
  EXPECT_FALSE(dialog.IsAlive()) << "the dialog's window goes with the end of its loop";
}

TEST_F(DialogTest, EnterPressesTheFocusedPushButtonElseOk) {
  struct EnterCase {
    int focusId;
    int expected;
  } cases[] = {
      {res::kIdcStartNumber, platform::kIdOk},
      {res::kIdcOrderRandom, platform::kIdOk},
      {platform::kIdCancel, platform::kIdCancel},
      {platform::kIdOk, platform::kIdOk},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.focusId);
    ScriptedDialog dialog([&](ScriptedDialog& d) {
      QWidget* target = Control(d, c.focusId);
      target->setFocus();
      PressKey(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    });
    EXPECT_EQ(dialog.DoModal(), c.expected);
    ASSERT_EQ(dialog.commands.size(), 1u);
    EXPECT_EQ(dialog.commands[0], Command(c.expected, kClicked));
  }
}

TEST_F(DialogTest, FirstFocusIsTheFirstTabStopAndButtonsKeepTheirTexts) {
  QWidget* focused = nullptr;
  std::string runText, exitText;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    focused = backend().NativeWidget(d.Id())->focusWidget();
    runText = d.ControlText(platform::kIdOk);
    exitText = d.ControlText(platform::kIdCancel);
    if (focused) focused = (focused == Control(d, platform::kIdOk)) ? focused : nullptr;
    EndFromScript(d, 0);
  });
  EXPECT_EQ(dialog.DoModal(), 0);
  EXPECT_NE(focused, nullptr) << "the Run button has the focus";
  EXPECT_EQ(runText, "実行");
  EXPECT_EQ(exitText, "終了");
}

TEST_F(DialogTest, CloseBoxPostsCloseAndTheDialogEndsWithCancel) {
  bool visibleAfterClose = false;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    QWidget* widget = backend().NativeWidget(d.Id());
    widget->close();
    visibleAfterClose = widget->isVisible();
  });
  EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
  EXPECT_TRUE(visibleAfterClose) << "the close request is left to the program";
  EXPECT_TRUE(dialog.commands.empty());
}

TEST_F(DialogTest, RadioGroupChecksExclusivelyAndCanBeCleared) {
  std::vector<bool> states;
  auto record = [&](ScriptedDialog& d) {
    for (int id : {res::kIdcOrderForward, res::kIdcOrderReverse, res::kIdcOrderRandom})
      states.push_back(d.IsButtonChecked(id));
  };
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    d.CheckButton(res::kIdcOrderRandom, true);
    record(d);
    d.CheckButton(res::kIdcOrderForward, true);
    record(d);
    d.CheckButton(res::kIdcOrderForward, false);
    record(d);
    EndFromScript(d, 0);
  });
  dialog.DoModal();
  const std::vector<bool> expected = {false, false, true, true, false, false, false, false, false};
  EXPECT_EQ(states, expected);
  EXPECT_TRUE(dialog.commands.empty()) << "checking by the program clicks nothing";
}

TEST_F(DialogTest, LabelAccessKeyFocusesTheNextControlWithoutPressingIt) {
  QWidget* afterOrder = nullptr;
  QWidget* afterNumber = nullptr;
  QWidget* random = nullptr;
  QWidget* edit = nullptr;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    QWidget* widget = backend().NativeWidget(d.Id());
    random = Control(d, res::kIdcOrderRandom);
    edit = Control(d, res::kIdcStartNumber);
    d.CheckButton(res::kIdcOrderRandom, true);
    for (QLabel* label : widget->findChildren<QLabel*>()) {
      QShortcutEvent shortcut(QKeySequence::mnemonic(label->text()), 0);
      if (label->text().contains(QStringLiteral("(&O)"))) {
        QCoreApplication::sendEvent(label, &shortcut);
        afterOrder = widget->focusWidget();
      } else if (label->text().contains(QStringLiteral("(&K)"))) {
        QCoreApplication::sendEvent(label, &shortcut);
        afterNumber = widget->focusWidget();
      }
    }
    EndFromScript(d, 0);
  });
  dialog.DoModal();
  EXPECT_EQ(afterOrder, random) << "the order label leads to the checked order button";
  EXPECT_EQ(afterNumber, edit);
  EXPECT_TRUE(dialog.commands.empty());
}

// The start dialog hides while a lesson runs: Qt would match every key typed in
// the lesson against the access keys it holds, so it holds none while hidden,
// and they work again once it shows.
TEST_F(DialogTest, AHiddenDialogHoldsNoAccessKeysAndGetsThemBackWhenShown) {
  int heldWhileHidden = -1;
  bool forwardBefore = true;
  bool forwardAfter = false;
  QWidget* focusAfterNumberKey = nullptr;
  QWidget* edit = nullptr;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    QWidget* widget = backend().NativeWidget(d.Id());
    edit = Control(d, res::kIdcStartNumber);
    d.CheckButton(res::kIdcOrderRandom, true);
    d.Show(false);
    heldWhileHidden = 0;
    for (QAbstractButton* b : widget->findChildren<QAbstractButton*>())
      heldWhileHidden += !b->shortcut().isEmpty();
    for (QLabel* l : widget->findChildren<QLabel*>()) heldWhileHidden += l->buddy() != nullptr;
    d.Show(true);
    forwardBefore = d.IsButtonChecked(res::kIdcOrderForward);
    // Through Qt's own matching of a key press against the access keys, which
    // takes keys for the active window only.
    widget->activateWindow();
    if (QTest::qWaitForWindowActive(widget)) {
      QTest::keyClick(widget, Qt::Key_S, Qt::AltModifier);
      // A button's access key clicks it a moment later, as a click one sees.
      forwardAfter = QTest::qWaitFor([&] { return d.IsButtonChecked(res::kIdcOrderForward); });
      QTest::keyClick(widget, Qt::Key_K, Qt::AltModifier);
      focusAfterNumberKey = widget->focusWidget();
    }
    EndFromScript(d, 0);
  });
  dialog.DoModal();
  EXPECT_EQ(heldWhileHidden, 0);
  EXPECT_FALSE(forwardBefore);
  EXPECT_TRUE(forwardAfter) << "the button's access key (S) works after the dialog showed again";
  EXPECT_EQ(focusAfterNumberKey, edit) << "the label's access key (K) leads to its control again";
}

// The program's icon (32 and 16 pixels) on a window that asks for it, one that was
// given another icon before, and a plain window that never asks.
TEST_F(DialogTest, EveryWindowShowsTheProgramsIcon) {
  const QList<QSize> programs{QSize(32, 32), QSize(16, 16)};
  QList<QSize> asked, givenAnother, plain;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    QWidget* widget = backend().NativeWidget(d.Id());
    d.SetIconResource(res::kIdiAppIcon);
    asked = widget->windowIcon().availableSizes();
    QPixmap other(8, 8);
    other.fill(Qt::red);
    widget->setWindowIcon(QIcon(other));
    d.SetIconResource(res::kIdiAppIcon);
    givenAnother = widget->windowIcon().availableSizes();
    EndFromScript(d, 0);
  });
  dialog.DoModal();
  qttest::PlainWindow window;
  platform::WindowSpec spec;
  spec.width = 200;
  spec.height = 100;
  ASSERT_TRUE(window.CreateNativeWindow(spec));
  plain = backend().NativeWidget(window.Id())->windowIcon().availableSizes();
  EXPECT_EQ(asked, programs);
  EXPECT_EQ(givenAnother, programs);
  EXPECT_EQ(plain, programs);
}

// Every control of the start dialog gets at least the room its text needs in the
// dialog's font, and making the dialog leaves the application's font as it was.
TEST_F(DialogTest, ControlsGetTheRoomTheirTextsNeedAndTheApplicationFontStays) {
  const QFont applicationFont = QApplication::font();
  std::string cramped;  // the classes of the controls with too little room
  bool editInDialogFont = false;
  bool applicationFontKept = false;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    QWidget* widget = backend().NativeWidget(d.Id());
    applicationFontKept = QApplication::font() == applicationFont;
    editInDialogFont = Control(d, res::kIdcStartNumber)->font() == widget->font();
    for (QWidget* child : widget->findChildren<QWidget*>()) {
      const bool text = qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child);
      if (!text && !qobject_cast<QLineEdit*>(child)) continue;
      const QSize hint = child->sizeHint();
      if ((text && child->width() < hint.width()) || child->height() < hint.height())
        cramped += std::string(child->metaObject()->className()) + " ";
    }
    EndFromScript(d, 0);
  });
  dialog.DoModal();
  EXPECT_EQ(cramped, "");
  EXPECT_TRUE(editInDialogFont);
  EXPECT_TRUE(applicationFontKept);
  EXPECT_EQ(QApplication::font(), applicationFont);
}

TEST_F(DialogTest, MenuItemPostsItsSystemCommand) {
  bool menuShown = false;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    d.AppendMenuItem(res::kIdmAboutBox, res::LoadString(res::kIdsAboutMenu));
    std::vector<QAction*> actions = backend().DialogMenuActions(d.Id());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->text().toStdString(), res::LoadString(res::kIdsAboutMenu));
    // Shift+F10 opens the menu from the keyboard.
    QWidget* edit = Control(d, res::kIdcStartNumber);
    edit->setFocus();
    PressKey(edit, Qt::Key_F10, Qt::ShiftModifier, QString());
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      menuShown = menu->actions().contains(actions[0]);
      menu->close();
    }
    actions[0]->trigger();
    PressKey(edit, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  });
  EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(dialog.sysCommands, std::vector<std::uint32_t>{res::kIdmAboutBox});
}

// The fitting leaves out a control's size hint where the text's width from the
// font's tables and the style tell its box; every control of every dialog still
// gets the box it gets by its size hint, in fonts from small to large (where hints
// outgrow boxes), and so does each kind of control in boxes of every width around
// its text's, where the bounds straddle the box and the laid-out width decides.
TEST_F(DialogTest, BoundsFitTheControlsAsTheirSizeHintsDoInEveryDialogAndFontSize) {
  using platform::ControlKind;
  using platform::qt::DialogWindow;
  platform::DialogTemplate boxes;
  boxes.caption = "boxes";
  struct Kind {
    ControlKind kind;
    std::uint32_t flags;
  } kinds[] = {{ControlKind::PushButton, 0},
               {ControlKind::PushButton, platform::kDefaultButton},
               {ControlKind::RadioButton, 0},
               {ControlKind::Label, 0}};
  int y = 0;
  for (const Kind& k : kinds) {
    for (const char* text : {"実行", "学習の記録(&H)", "Half"}) {
      for (int width = 8; width <= 60; ++width, y += 9)
        boxes.controls.push_back({-1, k.kind, text, 2, y, width, 8 + width % 7, k.flags});
    }
  }
  const std::vector<int> allSizes = {6, 8, 9, 10, 11, 12, 14, 16, 20, 24, 28, 36};
  const struct {
    const platform::DialogTemplate* dialog;
    std::vector<int> points;
  } cases[] = {{&res::StartDialogTemplate(), allSizes}, {&res::AboutDialogTemplate(), allSizes}, {&boxes, {8, 9, 12}}};
  for (const auto& c : cases) {
    for (int points : c.points) {
      SCOPED_TRACE(c.dialog->caption + " at " + std::to_string(points) + " points");
      platform::DialogTemplate t = *c.dialog;
      t.fontPoints = points;
      auto post = [](const platform::Message&) {};
      const DialogWindow bounded(1, post, t, nullptr, DialogWindow::Fitting::ByBounds);
      const DialogWindow hinted(2, post, t, nullptr, DialogWindow::Fitting::BySizeHints);
      const std::vector<QWidget*> fitted = bounded.Controls(), expected = hinted.Controls();
      ASSERT_EQ(fitted.size(), expected.size());
      for (std::size_t i = 0; i < fitted.size(); ++i)
        EXPECT_EQ(fitted[i]->geometry(), expected[i]->geometry())
            << t.controls[i].text << " in " << t.controls[i].width << " x " << t.controls[i].height;
      EXPECT_EQ(bounded.size(), hinted.size());
    }
  }
}

}  // namespace
