// Crossing, parameter and point lists, and the helpers over crossing lists.
#include "geom/lists.h"

#include <random>

#include "fake_host.h"
#include "reference.h"
#include "test_util.h"

namespace dx::geom {
namespace {

using testing::Entries;
using testing::P;

Handle ListOf(const std::vector<IntersectionEntry>& entries) {
  int16_t error = 0;
  Handle list = NewCrossingList(error);
  for (const auto& e : entries) AppendCrossing(list, e, error);
  return list;
}

TEST(CrossingList, StartsWithRoomForEightAndGrowsEightAtATime) {
  fake::FakeHost host;
  int16_t error = 0;
  Handle list = NewCrossingList(error);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(host.Block(list).size(), 136u);
  for (int i = 0; i < 8; ++i) AppendCrossing(list, {i, 1, 0, 1}, error);
  EXPECT_EQ(host.Block(list).size(), 136u);
  AppendCrossing(list, {8, 1, 0, 1}, error);
  EXPECT_EQ(host.Block(list).size(), (16u + 17) * 8);
  EXPECT_EQ(UnitCount(list), 18);
  EXPECT_EQ(Entries(list)[8].tA, 8);
  EXPECT_EQ(error, 0);

  host.FailAllocationAfter(1);
  for (int i = 9; i < 16; ++i) ASSERT_TRUE(AppendCrossing(list, {i, 1, 0, 1}, error));
  EXPECT_FALSE(AppendCrossing(list, {16, 1, 0, 1}, error));
  EXPECT_EQ(error, kErrorMemory);
  EXPECT_EQ(UnitCount(list), 32);  // the list keeps what it had
}

TEST(AppendAndPrependList, JoinUnits) {
  fake::FakeHost host;
  int16_t error = 0;
  Handle dst = host.NewPointList({P(1, 1), P(2, 2)});
  const Handle src = host.NewPointList({P(7, 7), P(8, 8), P(1, 1)});
  ASSERT_TRUE(AppendList(dst, src, error));
  EXPECT_EQ(testing::Points(dst),
            (std::vector<LongPt>{P(1, 1), P(2, 2), P(7, 7), P(8, 8), P(1, 1)}));
  EXPECT_EQ(host.Block(dst).size(), 8u + 5 * 8);

  Handle head = host.NewPointList({P(1, 1), P(2, 2)});
  ASSERT_TRUE(PrependList(head, src, true, error));
  EXPECT_EQ(testing::Points(head), (std::vector<LongPt>{P(7, 7), P(8, 8), P(1, 1), P(2, 2)}));
  Handle keep = host.NewPointList({P(1, 1)});
  ASSERT_TRUE(PrependList(keep, src, false, error));
  EXPECT_EQ(testing::Points(keep), (std::vector<LongPt>{P(7, 7), P(8, 8), P(1, 1), P(1, 1)}));
  EXPECT_EQ(error, 0);
}

TEST(SortByA, LeavesTheOrderOfTheSwappingSelectionSortAlsoWithTies) {
  fake::FakeHost host;
  std::mt19937 rng(9);
  for (int n : {0, 1, 5, 31, 33, 120, 400}) {
    for (int ties : {0, 1}) {
      std::uniform_int_distribution<int32_t> t(0, ties ? 6 : kParamOne - 1);
      std::vector<IntersectionEntry> e;
      for (int i = 0; i < n; ++i) e.push_back({t(rng), 1, i, i});
      std::vector<IntersectionEntry> expected = e;
      reference::SelectionSortByA(expected);
      const Handle list = ListOf(e);
      SortByA(list);
      ASSERT_EQ(Entries(list), expected) << n << " ties " << ties;
    }
  }
}

TEST(HasCoincidentCrossings, TableOfCases) {
  fake::FakeHost host;
  const struct {
    const char* what;
    std::vector<IntersectionEntry> e;
    uint8_t expected;
  } cases[] = {
      {"none", {}, 0},
      {"distinct", {{1, 1, 5, 3}, {2, 1, 5, 4}, {1, 5, 6, 3}}, 0},
      {"consecutive equal A halves", {{1, 1, 5, 3}, {1, 1, 6, 4}}, 1},
      {"equal A halves apart are not looked for", {{1, 1, 5, 3}, {2, 1, 6, 4}, {1, 1, 7, 5}}, 0},
      {"equal B halves anywhere", {{1, 1, 5, 3}, {2, 1, 6, 4}, {3, 9, 5, 3}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(HasCoincidentCrossings(ListOf(c.e)), c.expected) << c.what;
}

TEST(MakeParametersRelative, DividesByTheNextCrossingOnTheSameSegment) {
  fake::FakeHost host;
  constexpr Fract kQuarter = kParamOne / 4, kHalf = kParamOne / 2;
  const Handle list = ListOf({{kQuarter, 1, 0, 1},
                              {kHalf, 1, 0, 2},
                              {kHalf, 5, 0, 3},
                              {0, 9, 0, 4},
                              {0, 9, 0, 5},
                              {kHalf, 9, 0, 6}});
  MakeParametersRelative(list);
  const auto e = Entries(list);
  EXPECT_EQ(e[0].tA, kHalf);  // 1/4 within the first 1/2
  EXPECT_EQ(e[1].tA, kHalf);  // next crossing lies on another segment: unchanged
  EXPECT_EQ(e[2].tA, kHalf);
  EXPECT_EQ(e[3].tA, 0);      // followed by a crossing at 0: nothing to divide by
  EXPECT_EQ(e[4].tA, 0);      // 0 within the first half
  EXPECT_EQ(e[5].tA, kHalf);
}

}  // namespace
}  // namespace dx::geom
