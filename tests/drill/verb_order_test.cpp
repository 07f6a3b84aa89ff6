#include "drill/verb_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace drilva {
namespace {

using Order = std::vector<std::int16_t>;

Order AsVector(const LessonOrder& order) { return Order(order.begin(), order.end()); }

class VerbOrderTest : public testsupport::HeadlessTest {
 protected:

  // A lesson built into the module's own order, as the start dialog does.
  Order Build(char letter, std::int16_t start) {
    g_lessonOrder.fill(77);
    EXPECT_EQ(BuildOrder(g_lessonOrder, kLessonVerbs, letter, start), 1);
    return AsVector(g_lessonOrder);
  }
};

TEST_F(VerbOrderTest, ForwardAndReverseLessons) {
  struct Case {
    char letter;
    std::int16_t start;
    Order expected;
  } cases[] = {
      {'s', 1, {0, 1, 2, 3, 4, -1}},
      {0, 1, {0, 1, 2, 3, 4, -1}},  // no order button pressed yet
      {'x', 11, {10, 11, 12, 13, 14, -1}},
      {'b', 6, {9, 8, 7, 6, 5, -1}},
      {'b', 1, {4, 3, 2, 1, 0, -1}},
      // The leading -1 ends the order: the lesson asks nothing.
      {'s', 0, {-1, 0, 1, 2, 3, -1}},
      {'b', -2, {1, 0, -1, -2, -3, -1}},
      {'S', 3, {2, 3, 4, 5, 6, -1}},  // only the small letters choose an order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "letter " << static_cast<int>(c.letter) << " start "
                                    << c.start);
    EXPECT_EQ(Build(c.letter, c.start), c.expected);
  }
}

TEST_F(VerbOrderTest, PointerFormFillsCountAndTerminator) {
  std::vector<std::int16_t> storage(8, 77);
  EXPECT_EQ(BuildOrder(storage.data(), 5, 'b', 6), 1);
  EXPECT_EQ(storage, (Order{9, 8, 7, 6, 5, -1, 77, 77}));
  EXPECT_EQ(BuildOrder(storage.data(), 0, 's', 6), 1);
  EXPECT_EQ(storage, (Order{-1, 8, 7, 6, 5, -1, 77, 77}));
}

TEST_F(VerbOrderTest, StartNumberArithmeticIsSixteenBit) {
  EXPECT_EQ(Build('s', 32766), (Order{32765, 32766, 32767, -32768, -32767, -1}));
}

TEST_F(VerbOrderTest, RandomLessonIsAPermutationOfTheFiveVerbs) {
  std::set<Order> seen;
  for (std::time_t second = 1'700'000'000; second < 1'700'000'040; ++second) {
    SetClock(second);
    const Order order = Build('r', 8);
    ASSERT_EQ(order.back(), -1);
    Order verbs(order.begin(), order.end() - 1);
    seen.insert(verbs);
    std::sort(verbs.begin(), verbs.end());
    EXPECT_EQ(verbs, (Order{7, 8, 9, 10, 11})) << "second " << second;
  }
  // Forty different seconds do not all give one and the same order.
  EXPECT_GT(seen.size(), 1u);
}

TEST_F(VerbOrderTest, RandomOrdersOfOneSecondAgree) {
  SetClock(1'234'567'890);
  const Order first = Build('r', 1);
  SetClock(1'234'567'891);
  Build('r', 1);
  // Seeded again at every call: the generator's state in between does not matter.
  SetClock(1'234'567'890);
  EXPECT_EQ(Build('r', 1), first);
  EXPECT_EQ(Build('r', 1), first);
}

TEST_F(VerbOrderTest, FillsWriteTheTerminatorAfterCount) {
  for (auto fill : {FillForward, FillReverse, FillRandom}) {
    std::vector<std::int16_t> list(4, 77);
    fill(list, 1);
    EXPECT_EQ(list, (Order{0, -1, 77, 77}));
    fill(list, 3);
    std::sort(list.begin(), list.begin() + 3);
    EXPECT_EQ(list, (Order{0, 1, 2, -1}));
  }
}

TEST_F(VerbOrderTest, CountOutsideTheListsRoomStaysInside) {
  for (auto fill : {FillForward, FillReverse, FillRandom}) {
    std::vector<std::int16_t> storage(9, 77);
    // The list is the first six entries; the rest must stay untouched.
    fill(std::span(storage).first(6), 8);
    EXPECT_EQ(storage[5], -1);
    EXPECT_EQ(Order(storage.begin() + 6, storage.end()), (Order{77, 77, 77}));
    Order verbs(storage.begin(), storage.begin() + 5);
    std::sort(verbs.begin(), verbs.end());
    EXPECT_EQ(verbs, (Order{0, 1, 2, 3, 4}));

    // No verbs at all: only the terminator, and no division by a count of 0.
    std::vector<std::int16_t> list(3, 77);
    fill(list, 0);
    EXPECT_EQ(list, (Order{-1, 77, 77}));
    fill(list, -4);
    EXPECT_EQ(list, (Order{-1, 77, 77}));
  }
  std::vector<std::int16_t> list(3, 77);
  EXPECT_EQ(BuildOrder(list, 0, 's', 5), 1);
  EXPECT_EQ(list, (Order{-1, 77, 77}));
}

}  // namespace
}  // namespace drilva
