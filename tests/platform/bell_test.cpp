// The bell: the mode read from its variable, what one beep does in each mode,
// and a wrong attempt in a lesson rung on the headless backend.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drill/answer_check.h"
#include "platform/bell.h"
#include "terminal/terminal_wnd.h"
#include "tests/support/test_support.h"

namespace {

using platform::BellMode;
using platform::SoundState;

TEST(BellModeTest, ReadsTheVariable) {
  struct Case {
    // Null stands for an unset variable and gives the same result as an empty one: Sound, without
    // a warning.
    const char* value;
    BellMode mode;
    bool warns;
  };
  // Names match exactly. A capital letter or a trailing space is enough to fall back to Sound, and
  // then a warning is expected.
  const Case cases[] = {
      {nullptr, BellMode::Sound, false},  {"", BellMode::Sound, false},
      {"sound", BellMode::Sound, false},  {"visible", BellMode::Visible, false},
      {"both", BellMode::Both, false},    {"none", BellMode::None, false},
      {"Visible", BellMode::Sound, true}, {"visible ", BellMode::Sound, true},
      {"off", BellMode::Sound, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    std::string warning;
    EXPECT_EQ(platform::ReadBellMode(c.value, &warning), c.mode);
    EXPECT_EQ(!warning.empty(), c.warns);
    // Only cases with a non-null value may set warns, since the value is appended to a std::string
    // here.
    if (c.warns) {
      EXPECT_NE(warning.find(std::string("DRILVA_BELL=") + c.value), std::string::npos);
    }
  }
  // Each mode's name must parse back to the same mode, so the two functions cannot drift apart.
  for (BellMode mode : {BellMode::Sound, BellMode::Visible, BellMode::Both, BellMode::None})
    EXPECT_EQ(platform::ParseBellMode(platform::BellModeName(mode)), mode);
}

TEST(BellActionTest, EachModeWithAndWithoutSound) {
  struct Case {
    BellMode mode;
    SoundState sound;
    // The last flag depends on the mode alone, so both rows of a mode repeat it. It is false for
    // Both because that mode has already flashed along with the sound.
    bool playsSound, flashes, flashesWhenTheSoundFails;
  };
  const Case cases[] = {
      {BellMode::Sound, SoundState::Usable, true, false, true},
      {BellMode::Sound, SoundState::Unavailable, false, true, true},
      {BellMode::Visible, SoundState::Usable, false, true, false},
      {BellMode::Visible, SoundState::Unavailable, false, true, false},
      {BellMode::Both, SoundState::Usable, true, true, false},
      {BellMode::Both, SoundState::Unavailable, false, true, false},
      {BellMode::None, SoundState::Usable, false, false, false},
      {BellMode::None, SoundState::Unavailable, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::BellModeName(c.mode)) +
                 (c.sound == SoundState::Usable ? " with sound" : " without sound"));
    platform::BellAction action = platform::ChooseBellAction(c.mode, c.sound);
    EXPECT_EQ(action.sound, c.playsSound);
    EXPECT_EQ(action.flash, c.flashes);
    EXPECT_EQ(platform::FlashForFailedSound(c.mode), c.flashesWhenTheSoundFails);
  }
}

// One wrong attempt, then the right answer: one beep, rung as the mode says, the
// visible bell on the row the learner typed.
class BellLessonTest : public testsupport::TerminalTest {};

TEST_F(BellLessonTest, AWrongAttemptRingsTheChosenBell) {
  struct Case {
    BellMode mode;
    SoundState sound;
    int sounds;
    bool flashes;
  };
  const Case cases[] = {
      {BellMode::Sound, SoundState::Usable, 1, false},
      {BellMode::Sound, SoundState::Unavailable, 0, true},
      {BellMode::Visible, SoundState::Usable, 0, true},
      {BellMode::Both, SoundState::Usable, 1, true},
      {BellMode::None, SoundState::Usable, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::BellModeName(c.mode));
    MakeTerminal();
    backend().SetBellMode(c.mode);
    backend().SetSoundState(c.sound);
    // Counts are taken before the lesson and compared as differences, so beeps from earlier cases
    // do not matter.
    const int beepsBefore = backend().Beeps();
    const int soundsBefore = backend().Sounds();
    const std::size_t flashesBefore = backend().Flashes().size();
    LoadTable("pr\xE9sent,sens,je,\r\nverbe,x,vu,\r\n");
    int typedRowTop = -1;
    // Input is queued here and consumed once AskPerson runs. The callback sits between "vx" and
    // Enter, so it reads the caret while it is still on the row of the wrong attempt.
    backend().Type("vx");
    backend().Call([&] { typedRowTop = backend().State(TerminalId())->caret.y; });
    backend().PressEnter();
    // The correct "v" stays after the wrong attempt, so "u" alone completes "vu".
    backend().Type("u");
    backend().PressEnter();

    EXPECT_EQ(drilva::AskPerson("je          ", "vu"), 1);
    // A beep is counted in every mode, even None; the mode and sound state decide only whether it
    // is heard or seen.
    EXPECT_EQ(backend().Beeps() - beepsBefore, 1);
    EXPECT_EQ(backend().Sounds() - soundsBefore, c.sounds);
    const auto& flashes = backend().Flashes();
    // This must stop the test on a mismatch, because back() below needs a non-empty list.
    ASSERT_EQ(flashes.size() - flashesBefore, c.flashes ? 1u : 0u);
    if (c.flashes) {
      EXPECT_EQ(flashes.back().window, TerminalId());
      EXPECT_EQ(flashes.back().top, typedRowTop);
      EXPECT_GT(flashes.back().height, 0);
    }
  }
}

}  // namespace
