// The review choice: a record of verb outcomes in, the verb rows most due out.
#include <gtest/gtest.h>

#include <vector>

#include "history/review.h"

namespace {

using history::VerbOutcome;

// The clock is passed in as an argument, so the waits below are exact to the second and do not
// depend on when the test runs.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr int kPersons = 6;

VerbOutcome Missed(int row, std::int64_t when) { return {row, when, true, kPersons}; }
VerbOutcome Clean(int row, std::int64_t when) { return {row, when, false, kPersons}; }
// No miss, but only four of the six persons answered, so it must not count as a clean lesson: row
// 3, missed at kNow - 100, stays due after one.
VerbOutcome Partial(int row, std::int64_t when) { return {row, when, false, kPersons - 2}; }

TEST(ReviewChoice, RecordInFiveRowsOut) {
  struct Case {
    const char* name;
    // Order matters because the boxes are climbed lesson by lesson: a miss puts a verb in box 1,
    // and three clean lessons after it reach box 4.
    std::vector<VerbOutcome> record;  // oldest first
    std::int64_t now;
    // Order is compared too. Row 8, in box 2 and last seen three days ago, is two days overdue, so
    // it precedes row 9, missed one second ago.
    std::vector<int> rows;
  } cases[] = {
      {"an empty record", {}, kNow, {}},
      {"verbs never missed are not reviewed", {Clean(1, kNow - 9 * kDay), Clean(2, kNow - kDay)},
       kNow, {}},
      {"a miss is due at once", {Clean(4, kNow - 20), Missed(3, kNow - 10)}, kNow, {3}},
      {"a clean lesson after a miss waits a day (box 2)",
       {Missed(3, kNow - 100), Clean(3, kNow - 50)}, kNow, {}},
      {"box 2 is due one day after its last lesson",
       {Missed(3, kNow - kDay - 100), Clean(3, kNow - kDay)}, kNow, {3}},
      {"box 4 waits four days, not a second less",
       {Missed(5, 0), Clean(5, 10), Clean(5, 20), Clean(5, kNow - 4 * kDay + 1)}, kNow, {}},
      {"box 4 on its fourth day",
       {Missed(5, 0), Clean(5, 10), Clean(5, 20), Clean(5, kNow - 4 * kDay)}, kNow, {5}},
      {"a lesson that did not answer every person moves nothing",
       {Missed(3, kNow - 100), Partial(3, kNow - 50)}, kNow, {3}},
      {"a miss after climbing goes back to box 1",
       {Missed(2, 0), Clean(2, 10), Clean(2, 20), Missed(2, kNow - 5)}, kNow, {2}},
      {"the longest overdue first, at most five",
       {Missed(7, kNow - 10), Missed(1, kNow - 70), Missed(6, kNow - 20), Missed(2, kNow - 60),
        Missed(5, kNow - 30), Missed(3, kNow - 50), Missed(4, kNow - 40)},
       kNow, {1, 2, 3, 4, 5}},
      {"overdue from a higher box comes before a fresh miss",
       {Missed(8, 0), Clean(8, kNow - 3 * kDay), Missed(9, kNow - 1)}, kNow, {8, 9}},
      {"rows the table no longer has are left out", {Missed(12, kNow - 9), Missed(9, kNow - 8)},
       kNow, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 10 bounds the table's rows: row 12 is dropped although its miss is older than row 9's.
    EXPECT_EQ(history::ChooseReviewRows(c.record, kPersons, 10, c.now), c.rows);
  }
}

}  // namespace
