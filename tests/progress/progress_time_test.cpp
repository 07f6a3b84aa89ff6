// Time stamps: the local offset, its self-check through mktime, and the stamp
// that results (seconds since 1904 local time, or plain Unix seconds).
#include <string>

#include "progress/progress_file.h"
#include "tests/progress/progress_test_fixture.h"

namespace progresstest {
namespace {

TEST_F(ProgressTest, TimeStampFollowsTheLocalOffset) {
  struct Case {
    const char* tz;
    std::time_t clock;
    int minutes;
    bool passes;
    std::uint32_t stamp;  // hand-computed: clock + 60 * minutes + 2082844800, or clock
  };
  const Case cases[] = {
      // 2023-11-14 22:13:20 UTC.
      {"UTC0", 1'700'000'000, 0, true, 0xE179A180},
      {"JST-9", 1'700'000'000, 540, true, 0xE17A2010},     // local date is the day after
      {"IST-5:30", 1'700'000'000, 330, true, 0xE179EED8},
      // 2023-11-14 03:30 UTC is 17:30 of the day before at UTC-10.
      {"XXX+10", 1'699'932'600, -600, true, 0xE1780D98},
      // 2023-07-10 14:40 UTC in summer time; 1970-01-01 was winter, so mktime gives 3600.
      {"EST5EDT,M3.2.0,M11.1.0", 1'689'000'000, -240, true, 0xE0D19080},
      // An offset with seconds: the whole minutes miss it by 30 s.
      {"XXX-5:30:30", 1'700'000'000, 330, false, 0x6553F100},
      // 24:59 ahead at 23:30 UTC: the local date is two days on, beyond the day rule.
      {"XXX-24:59", 1'700'004'600, 59, false, 0x655402F8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    UseTimeZone(c.tz);
    SetClock(c.clock);
    EXPECT_EQ(drilva::LocalOffsetMinutes(), c.minutes);
    EXPECT_EQ(drilva::CheckLocalOffset(), c.passes);
    EXPECT_EQ(drilva::ProgressTimeStamp(), c.stamp);
  }
}

TEST_F(ProgressTest, FailedSelfCheckStampsTheFileWithUnixSeconds) {
  UseTimeZone("XXX-5:30:30");
  EXPECT_EQ(Run("/x/fkatuyou.txt"), 1);
  const std::string unixSeconds = B({0x65, 0x53, 0xF1, 0x00});  // 1700000000
  const std::string file = FileBytes();
  EXPECT_EQ(file.substr(16, 4), unixSeconds);
  EXPECT_EQ(file.substr(290, 4), unixSeconds);
}

TEST_F(ProgressTest, UnixStampedEntryLooksOlderThanA1904StampedOne) {
  // Entries 0 to 30 stamped at kClock in 1904 seconds; entry 31 stamped a day
  // later in Unix seconds, which is still the smaller number.
  std::string file = MarkedHeader(B({0x00, 0x20}));
  for (int i = 0; i < 31; ++i)
    PutEntry(file, i, "t" + std::to_string(i) + ".txt", B({0x00, 0x02}), StampAtClock());
  PutEntry(file, 31, "t31.txt", B({0x00, 0x02}), B({0x65, 0x55, 0x42, 0x80}));  // 1700086400
  PlaceFile(file);
  EXPECT_EQ(Run("/x/new.txt"), 1);
  EXPECT_EQ(drilva::g_entryOffset, 256 + 64 * 31);
}

}  // namespace
}  // namespace progresstest
