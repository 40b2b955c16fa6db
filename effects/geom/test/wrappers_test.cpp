// Point-list wrappers: room is made before the host inserts points.
#include "geom/wrappers.h"

#include "fake_host.h"
#include "test_util.h"

namespace dx::geom {
namespace {

using testing::P;
using testing::Points;

TEST(SplitWrappers, MakeRoomThenSplit) {
  fake::FakeHost host;
  Handle poly = host.NewPointList({P(0, 0), P(10, 0), P(10, 10)});
  EXPECT_EQ(SplitPolySegmentInList(poly, 2, 0x4000), 0);  // a quarter along (10,0)->(10,10)
  EXPECT_EQ(Points(poly),
            (std::vector<LongPt>{P(0, 0), P(10, 0), {P(0, 10).v / 4, P(10, 0).h}, P(10, 10)}));

  Handle curve = host.NewPointList({P(0, 0), P(0, 0), P(8, 0), P(8, 0)});
  EXPECT_EQ(SplitCurveSegmentInList(curve, 1, 0x8000), 0);
  const std::vector<LongPt> split = Points(curve);
  ASSERT_EQ(split.size(), 8u);
  EXPECT_EQ(split[3], P(4, 0));
  EXPECT_EQ(split[4], P(4, 0));
  EXPECT_EQ(split[7], P(8, 0));
}

TEST(SplitWrappers, FailedResizeAnswersOneAndLeavesTheList) {
  fake::FakeHost host;
  Handle poly = host.NewPointList({P(0, 0), P(10, 0)});
  Handle curve = host.NewPointList({P(0, 0), P(0, 0), P(8, 0), P(8, 0)});
  host.FailAllocationAfter(1);
  EXPECT_EQ(SplitPolySegmentInList(poly, 1, 0x8000), 1);
  host.FailAllocationAfter(1);
  EXPECT_EQ(SplitCurveSegmentInList(curve, 1, 0x8000), 1);
  EXPECT_EQ(Points(poly).size(), 2u);
  EXPECT_EQ(Points(curve).size(), 4u);
}

TEST(HitAndAdjustWrappers, PassTheLockedList) {
  fake::FakeHost host;
  const Handle poly = host.NewPointList({P(0, 0), P(10, 0), P(10, 10)});
  EXPECT_EQ(HitPolyVertexInList(10, 1, poly), 1);
  EXPECT_EQ(HitPolyVertexInList(50, 50, poly), -1);
  int32_t segment = 0;
  EXPECT_EQ(HitPolySegmentInList(5, 1, poly, &segment), 0x8000);
  EXPECT_EQ(segment, 1);

  const Handle curve = host.NewPointList({P(0, 0), P(0, 0), P(8, 0), P(8, 0), P(8, 0), P(8, 0),
                                          P(8, 8), P(8, 8)});
  EXPECT_EQ(HitCurveVertexInList(8, 1, curve, 1), 4);
  EXPECT_EQ(HitCurveSegmentInList(8, 4, curve, &segment), 0x8000);
  EXPECT_EQ(segment, 5);
  AdjustPointListInList(curve, 5);
  EXPECT_EQ(Points(curve).front(), P(8, 0));
  EXPECT_EQ(Points(curve)[4], P(0, 0));
}

}  // namespace
}  // namespace dx::geom
