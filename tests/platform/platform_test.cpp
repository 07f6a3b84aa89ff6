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
    received.push_back(m);
    DefaultHandling(m);
  }
};

// Runs the queue the way the program's waits do, until nothing is left.
void DrainQueue() {
  Message m;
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
  std::size_t before = w.received.size();
  DrainQueue();
  EXPECT_EQ(w.received.size(), before);
}

TEST_F(PlatformTest, AnExhaustedScriptEndsTheWaitWithAQuitRequest) {
  RecordingWindow w;
  ASSERT_TRUE(w.CreateNativeWindow({"t", 0, 0, 100, 100}));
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

class NumberDialog : public platform::Dialog {
 public:
  NumberDialog() : Dialog(res::StartDialogTemplate()) {}
  std::int16_t number = 7;
  int changes = 0;
  bool OnInitDialog() override { return Dialog::OnInitDialog(); }
  void DoDataExchange(platform::DataExchange& dx) override {
    platform::ExchangeInt16(dx, res::kIdcStartNumber, number);
  }
  void OnCommand(int id, std::uint32_t note) override {
    if (id == res::kIdcStartNumber && note == platform::kChanged) {
      ++changes;
      UpdateData(true);
      return;
    }
    Dialog::OnCommand(id, note);
  }
};

}  // namespace

TEST_F(PlatformTest, WholeNumberExchange) {
  struct Case {
    const char* text;
    bool accepted;
    std::int16_t value;
  } cases[] = {
      {"12", true, 12},   {"-5", true, -5},    {" 3 ", true, 3},  {"32767", true, 32767},
      {"-32768", true, -32768}, {"32768", false, 0}, {"", false, 0}, {"1a", false, 0},
      {"x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NumberDialog d;
    backend().SetControlTextAction(res::kIdcStartNumber, c.text);
    backend().DialogEscape();
    EXPECT_EQ(d.DoModal(), platform::kIdCancel);
    EXPECT_EQ(d.changes, 1);
    bool boxShown = false;
    for (const auto& b : backend().MessageBoxes())
      if (b.text == "整数を入力してください。") boxShown = true;
    EXPECT_EQ(boxShown, !c.accepted);
    if (c.accepted) {
      EXPECT_EQ(d.number, c.value);
    }
  }
}

TEST_F(PlatformTest, ProgramsOwnExchangeSendsNoChangeNotification) {
  NumberDialog d;
  backend().DialogEscape();
  d.DoModal();
  EXPECT_EQ(d.changes, 0);
}
