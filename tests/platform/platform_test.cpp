/*
 * Drives windows and dialogs through the headless backend and checks what reaches them. A test
 * first queues its scripted input, then lets the program side run, either by waiting and draining
 * the message queue or by running a dialog modally, and only then looks at the recorded results.
 * Input has to be queued before the wait or DoModal that consumes it, because an exhausted script
 * ends the run with a quit request. The number parser is also tested directly, without a dialog.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "res/resources.h"
#include "tests/support/test_support.h"

using platform::Message;
using platform::MessageType;

namespace {

class PlatformTest : public testsupport::HeadlessTest {};

// Records what it is sent.
class RecordingWindow : public platform::Window {
 public:
  std::vector<Message> received;
  void HandleMessage(const Message& m) override {
    // Recorded before the default handling, so the list holds the message even when that handling
    // ends the window.
    received.push_back(m);
    DefaultHandling(m);
  }
};

// Runs the queue the way the program's waits do, until nothing is left.
void DrainQueue() {
  Message m;
  // Quit gets no special treatment: the loop ends only when the queue is empty, so messages posted
  // while another is being handled are drained as well.
  while (platform::PeekMessage(m)) {
    platform::TranslateMessage(m);
    platform::DispatchMessage(m);
  }
}

}  // namespace

TEST_F(PlatformTest, KeyTextBecomesCharactersInOrder) {
  RecordingWindow w;
  ASSERT_TRUE(w.CreateNativeWindow({"t", 0, 0, 100, 100}));
  w.Show(true);
  backend().TypeUtf8("aя");
  platform::WaitMessage();
  DrainQueue();
  platform::WaitMessage();
  DrainQueue();
  std::vector<std::uint32_t> chars;
  for (const auto& m : w.received)
    if (m.type == MessageType::Char) chars.push_back(m.code);
  // Two typed characters give three messages: the Cyrillic letter has no one-byte form and arrives
  // as its code page 932 pair, lead byte 0x84 before trail byte 0x91.
  EXPECT_EQ(chars, (std::vector<std::uint32_t>{'a', 0x84, 0x91}));
}

TEST_F(PlatformTest, CloseRequestDestroysTheWindowAndLaterMessagesAreDropped) {
  RecordingWindow w;
  ASSERT_TRUE(w.CreateNativeWindow({"t", 0, 0, 100, 100}));
  w.Show(true);
  backend().CloseActiveWindow();
  platform::WaitMessage();
  DrainQueue();
  EXPECT_FALSE(w.IsAlive());
  Message late;
  late.window = w.Id();
  late.type = MessageType::Char;
  platform::PostMessage(late);
  // Counted after the post and just before the drain, so a late message that was still delivered
  // would raise the size.
  std::size_t before = w.received.size();
  DrainQueue();
  EXPECT_EQ(w.received.size(), before);
}

TEST_F(PlatformTest, AnExhaustedScriptEndsTheWaitWithAQuitRequest) {
  RecordingWindow w;
  ASSERT_TRUE(w.CreateNativeWindow({"t", 0, 0, 100, 100}));
  // Nothing was scripted, so this first wait already finds the script empty; it must return,
  // leaving Quit in the queue, instead of blocking.
  platform::WaitMessage();
  Message m;
  ASSERT_TRUE(platform::PeekMessage(m));
  EXPECT_EQ(m.type, MessageType::Quit);
  EXPECT_TRUE(backend().ScriptExhausted());
  EXPECT_FALSE(w.IsAlive());
}

TEST_F(PlatformTest, MessageBoxIsRecordedAndCopiedToStandardError) {
  platform::ShowMessageBox(platform::kNoWindow, "活用表", "drilva", platform::MessageBoxIcon::Warning);
  ASSERT_EQ(backend().MessageBoxes().size(), 1u);
  EXPECT_EQ(backend().MessageBoxes()[0].text, "活用表");
  ASSERT_EQ(backend().StderrLines().size(), 1u);
  EXPECT_EQ(backend().StderrLines()[0], "drilva: 活用表");
}

namespace {

constexpr std::string_view kNotANumber = "not a whole number";

class NumberDialog : public platform::Dialog {
 public:
  NumberDialog() : Dialog(res::StartDialogTemplate()) {}
  // Starts at 7, which no scripted text produces, so a refused text that still wrote to the member
  // would be noticed.
  std::int16_t number = 7;
  int changes = 0;
  bool OnInitDialog() override { return Dialog::OnInitDialog(); }
  void DoDataExchange(platform::DataExchange& dx) override {
    platform::ExchangeInt16(dx, res::kIdcStartNumber, number, kNotANumber);
  }
  void OnCommand(int id, std::uint32_t note) override {
    if (id == res::kIdcStartNumber && note == platform::kChanged) {
      ++changes;
      // Reads the control back through DoDataExchange at each change, so a text that is not a
      // number is refused while the dialog is still open.
      UpdateData(true);
      return;
    }
    Dialog::OnCommand(id, note);
  }
};

}  // namespace

TEST(WholeNumberTest, AcceptsBlanksSignAndDigitsWithinSixteenBits) {
  // The value column counts only in accepted rows; the 0 in a refused row is never compared. The
  // limits are not symmetric: -32768 fits in sixteen bits, 32768 does not.
  const struct {
    const char* text;
    bool accepted;
    std::int16_t value;
  } cases[] = {
      {"12", true, 12},        {"-5", true, -5},         {"+4", true, 4},
      {" 3 ", true, 3},        {"\t7\t", true, 7},       {"007", true, 7},
      {"-0", true, 0},         {"32767", true, 32767},   {"-32768", true, -32768},
      {"32768", false, 0},     {"-32769", false, 0},     {"99999999999", false, 0},
      {"", false, 0},          {"  ", false, 0},         {"+", false, 0},
      {"-", false, 0},         {"1a", false, 0},         {"a1", false, 0},
      {"1 2", false, 0},       {"+-5", false, 0},        {"- 5", false, 0},
      {"0x10", false, 0},      {"1.0", false, 0},        {"\xEF\xBC\x91", false, 0},  // full-width 1
      {"5\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    // 99 is no row's expected value, so a refusal that wrote 0 or a partial result would show.
    std::int16_t value = 99;
    EXPECT_EQ(platform::ParseWholeNumber(c.text, value), c.accepted);
    EXPECT_EQ(value, c.accepted ? c.value : 99);  // a refusal leaves the value alone
  }
}

// The exchange's wiring: a refused text shows the caller's message and keeps
// the dialog open; an accepted one reaches the member.
TEST_F(PlatformTest, WholeNumberExchange) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {{"12", true}, {"1a", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both rows share one backend and its list of boxes, so the second is judged by how many boxes
    // were added.
    const std::size_t boxesBefore = backend().MessageBoxes().size();
    NumberDialog d;
    backend().SetControlTextAction(res::kIdcStartNumber, c.text);
    backend().DialogEscape();
    // The result comes from the scripted Escape in both rows, which shows that the refused text
    // did not end the dialog earlier.
    EXPECT_EQ(d.DoModal(), platform::kIdCancel);
    EXPECT_EQ(d.changes, 1);
    const auto& boxes = backend().MessageBoxes();
    ASSERT_EQ(boxes.size(), boxesBefore + (c.accepted ? 0 : 1));
    if (c.accepted) {
      EXPECT_EQ(d.number, 12);
    } else {
      EXPECT_EQ(boxes.back().text, kNotANumber);
      EXPECT_EQ(d.number, 7);
    }
  }
}

TEST_F(PlatformTest, ProgramsOwnExchangeSendsNoChangeNotification) {
  NumberDialog d;
  // Escape is the only action, so a change counted here could come only from the dialog filling
  // its own control.
  backend().DialogEscape();
  d.DoModal();
  EXPECT_EQ(d.changes, 0);
}

namespace {

// Two radio groups: A B, a label, then C on its own (the label ends A's run),
// and D E, which starts a group of its own.
enum RadioId { kA = 10, kB, kC, kD, kE };

platform::DialogTemplate RadioTemplate() {
  using platform::ControlKind;
  platform::DialogTemplate t;
  t.caption = "radios";
  t.width = 100;
  t.height = 100;
  auto add = [&](int id, ControlKind kind, std::uint32_t flags) {
    platform::ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = "x";
    c.flags = flags;
    t.controls.push_back(c);
  };
  add(kA, ControlKind::RadioButton, platform::kGroupStart);
  add(kB, ControlKind::RadioButton, 0);
  add(-1, ControlKind::Label, 0);
  add(kC, ControlKind::RadioButton, 0);
  // D directly follows C with no other control between them, so the flag alone separates their
  // groups.
  add(kD, ControlKind::RadioButton, platform::kGroupStart);
  add(kE, ControlKind::RadioButton, 0);
  add(platform::kIdCancel, ControlKind::PushButton, 0);
  return t;
}

}  // namespace

TEST_F(PlatformTest, ARadioClickChecksItAndClearsOnlyItsOwnGroup) {
  struct Case {
    std::vector<int> clicks;
    std::vector<int> checked;  // after the clicks, in id order
  };
  const Case cases[] = {
      {{kB}, {kB}},
      {{kB, kA}, {kA}},
      {{kB, kC}, {kB, kC}},  // a non-radio control ends the run
      {{kC, kD}, {kC, kD}},  // a group start begins a new run, seen from either side
      {{kD, kC}, {kC, kD}},
      {{kE, kD}, {kD}},
      {{kA, kE, kA}, {kA, kE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.clicks));
    platform::Dialog d(RadioTemplate());
    for (int id : c.clicks) backend().ClickButton(id);
    std::vector<int> checked;
    // Queued after the clicks and before the Escape, so it reads the buttons while the dialog is
    // still open. It runs inside DoModal and fills the captured list, which is therefore empty
    // until DoModal returns. For the clicks B then A, A's click has cleared B by then and the list
    // is {A}.
    backend().Call([&] {
      for (int id : {kA, kB, kC, kD, kE})
        if (d.IsButtonChecked(id)) checked.push_back(id);
    });
    backend().DialogEscape();
    d.DoModal();
    EXPECT_EQ(checked, c.checked);
  }
}
