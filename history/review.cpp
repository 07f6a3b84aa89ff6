#include "history/review.h"

#include <algorithm>
#include <map>

namespace history {
namespace {

std::int64_t Interval(int box) { return box <= 1 ? 0 : (std::int64_t{1} << (box - 2)) * kSecondsPerDay; }

}  // namespace

std::vector<VerbSchedule> BuildSchedule(const std::vector<VerbOutcome>& outcomes, int persons) {
  std::map<int, VerbSchedule> byRow;
  for (const VerbOutcome& o : outcomes) {
    VerbSchedule& v = byRow[o.row];
    v.row = o.row;
    v.lastSeen = o.when;
    if (o.missed) {
      v.box = 1;
    } else if (v.box > 0 && o.personsAnswered >= persons) {
      v.box = std::min(v.box + 1, kTopBox);
    }
    v.due = v.lastSeen + Interval(v.box);
  }
  std::vector<VerbSchedule> out;
  for (auto& [row, v] : byRow)
    if (v.box > 0) out.push_back(v);
  return out;
}

std::vector<int> ChooseReviewRows(const std::vector<VerbOutcome>& outcomes, int persons,
                                  int rowCount, std::int64_t now, int count) {
  std::vector<VerbSchedule> due;
  for (const VerbSchedule& v : BuildSchedule(outcomes, persons))
    if (v.due <= now && v.row >= 1 && v.row < rowCount) due.push_back(v);
  std::sort(due.begin(), due.end(), [](const VerbSchedule& a, const VerbSchedule& b) {
    if (a.due != b.due) return a.due < b.due;
    if (a.box != b.box) return a.box < b.box;
    return a.row < b.row;
  });
  std::vector<int> rows;
  for (const VerbSchedule& v : due) {
    if (static_cast<int>(rows.size()) >= count) break;
    rows.push_back(v.row);
  }
  return rows;
}

}  // namespace history
