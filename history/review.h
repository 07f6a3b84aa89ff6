// Review lessons: a Leitner schedule over the record of one table's verbs.
//
// A verb enters the schedule with its first miss (an error, a letter revealed
// with "?" or a give-up). A miss puts it in box 1; a lesson in which all its
// persons were answered without a miss moves it up one box, up to kTopBox. Box
// 1 is due at once; box k (k >= 2) is due 2^(k-2) days after the verb's last
// lesson. The verbs most due are those whose due time has passed longest ago.
#pragma once

#include <cstdint>
#include <vector>

#include "history/history_store.h"

namespace history {

constexpr int kTopBox = 6;
constexpr int kReviewVerbs = 5;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

struct VerbSchedule {
  int row = 0;
  int box = 0;  // 0: never missed, not in the schedule
  std::int64_t lastSeen = 0;
  std::int64_t due = 0;
};

// The schedule of every verb in the outcomes (oldest first), by row.
std::vector<VerbSchedule> BuildSchedule(const std::vector<VerbOutcome>& outcomes, int persons);
// The rows of at most `count` verbs due at `now`, most due first; rows at or
// past `rowCount` (the table has shrunk) are left out.
std::vector<int> ChooseReviewRows(const std::vector<VerbOutcome>& outcomes, int persons,
                                  int rowCount, std::int64_t now, int count = kReviewVerbs);

}  // namespace history
