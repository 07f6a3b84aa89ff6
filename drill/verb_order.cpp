#include "drill/verb_order.h"

#include <cstdlib>

#include "platform/platform.h"

namespace drilva {

LessonOrder g_lessonOrder{};

namespace {

// The number of entries that fit before the terminator; 0 when the list has no room at all.
int FittedCount(std::span<std::int16_t> order, int count) {
  if (order.empty() || count < 1) return 0;
  const int room = static_cast<int>(order.size()) - 1;
  return count < room ? count : room;
}

// Ends the list after n entries (when it has any room).
void EndOrder(std::span<std::int16_t> order, int n) {
  if (!order.empty()) order[static_cast<std::size_t>(n)] = kOrderEnd;
}

}  // namespace

void FillForward(std::span<std::int16_t> order, int count) {
  const int n = FittedCount(order, count);
  for (int j = 0; j < n; ++j) order[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(j);
  EndOrder(order, n);
}

void FillReverse(std::span<std::int16_t> order, int count) {
  const int n = FittedCount(order, count);
  for (int j = 0; j < n; ++j) {
    order[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(n - 1 - j);
  }
  EndOrder(order, n);
}

void FillRandom(std::span<std::int16_t> order, int count) {
  const int n = FittedCount(order, count);
  // Seeded with whole seconds at every call: two orders built in the same second agree.
  std::srand(static_cast<unsigned>(platform::CurrentTime()));
  int i = 0;
  while (i < n) {
    const auto r = static_cast<std::int16_t>(std::rand() % n);
    bool drawn = false;
    for (int j = 0; j < i; ++j) drawn = drawn || order[static_cast<std::size_t>(j)] == r;
    if (!drawn) order[static_cast<std::size_t>(i++)] = r;
  }
  EndOrder(order, n);
}

int BuildOrder(std::span<std::int16_t> order, int count, char orderLetter,
               std::int16_t startNumber) {
  switch (orderLetter) {
    case 'b': FillReverse(order, count); break;
    case 'r': FillRandom(order, count); break;
    default: FillForward(order, count); break;
  }
  const int n = FittedCount(order, count);
  for (int i = 0; i < n; ++i) {
    std::int16_t& entry = order[static_cast<std::size_t>(i)];
    if (entry == kOrderEnd) break;
    entry = static_cast<std::int16_t>(startNumber + entry - 1);
  }
  return 1;
}

int BuildOrder(std::int16_t* order, int count, char orderLetter, std::int16_t startNumber) {
  if (order == nullptr) return 1;
  const std::size_t entries = count < 1 ? 1 : static_cast<std::size_t>(count) + 1;
  return BuildOrder(std::span<std::int16_t>(order, entries), count, orderLetter, startNumber);
}

}  // namespace drilva
