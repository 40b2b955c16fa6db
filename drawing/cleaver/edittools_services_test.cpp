// The host services the editing tools rely on, called as a tool calls them: point-list editing
// in place, the vertex and segment hit tests through the view, and the rotation of objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hostapp/testing/kit.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/edittools.h"

namespace {

// A point from its vertical and horizontal coordinates, in the order of LongPt.
constexpr LongPt P(double v, double h) { return LongPt{dxtest::U(v), dxtest::U(h)}; }
using dxtest::PointListBytes;
using dxtest::PointsOf;
using dxtest::U;

using Points = std::vector<LongPt>;

class EditServices : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
  // A host handle holding the list, with room for `spare` more points.
  HostHandle List(const Points& pts, int spare = 0) {
    std::vector<uint8_t> bytes = PointListBytes(pts);
    bytes.resize(bytes.size() + 8 * static_cast<size_t>(spare));
    const HostHandle h = HostAllocHandle(static_cast<int32_t>(bytes.size()), kHandleRelocatable);
    std::memcpy(HostLockHandle(h), bytes.data(), bytes.size());
    handles_.push_back(h);
    return h;
  }
  PointList* Lock(HostHandle h) { return static_cast<PointList*>(HostLockHandle(h)); }
  Points Read(HostHandle h) {
    const auto* p = static_cast<const uint8_t*>(HostLockHandle(h));
    return PointsOf(std::vector<uint8_t>(p, p + HostGetHandleSize(h)));
  }
  void TearDown() override {
    for (HostHandle h : handles_) HostFreeHandle(h);
    HostKit::TearDown();
  }
  std::vector<HostHandle> handles_;
};

TEST_F(EditServices, RotatePointListKeepsClosedListsClosed) {
  const Points square{P(0, 0), P(0, 10), P(10, 10), P(10, 0), P(0, 0)};
  struct Case {
    Points in;
    int32_t index;
    Points out;
  } cases[] = {
      {square, 2, {P(10, 10), P(10, 0), P(0, 0), P(0, 10), P(10, 10)}},
      {square, 0, square},
      {square, 4, square},   // the closing copy is point 0 again
      {square, -1, square},
      {{P(0, 0), P(0, 10), P(10, 10)}, 1, {P(0, 10), P(10, 10), P(0, 0)}},  // open: a ring
      {{P(0, 0), P(0, 10), P(10, 10)}, 3, {P(0, 0), P(0, 10), P(10, 10)}},
  };
  for (const Case& c : cases) {
    const HostHandle h = List(c.in);
    HostRotatePointList(Lock(h), c.index, 0);
    EXPECT_EQ(Read(h), c.out) << c.index;
  }
  EXPECT_EQ(HostValidatePointList(Lock(List(square))), 1);
  EXPECT_EQ(HostValidatePointList(Lock(List({P(0, 0), P(0, 10)}))), 0);
  EXPECT_EQ(HostValidatePointList(Lock(List({P(3, 3)}))), 0);
}

TEST_F(EditServices, SplitsNeedRoomInTheirBlock) {
  const HostHandle tight = List({P(0, 0), P(0, 10)});
  EXPECT_EQ(HostSplitPolySegment(Lock(tight), 1, kFixedOne / 2), 1);
  EXPECT_EQ(Read(tight).size(), 2u);
  const HostHandle roomy = List({P(0, 0), P(0, 10)}, 1);
  EXPECT_EQ(HostSplitPolySegment(Lock(roomy), 1, kFixedOne / 4), 0);
  EXPECT_EQ(Read(roomy), (Points{P(0, 0), LongPt{0, U(2.5)}, P(0, 10)}));
  EXPECT_EQ(HostSplitPolySegment(Lock(roomy), 3, 0), 1);  // no segment starts at the last point

  const Points cubic{P(0, 0), P(0, 10), P(0, 20), P(0, 30)};
  EXPECT_EQ(HostSplitCurveSegment(Lock(List(cubic, 3)), 1, kFixedOne / 2), 1);
  const HostHandle c = List(cubic, 4);
  EXPECT_EQ(HostSplitCurveSegment(Lock(c), 2, kFixedOne / 2), 1);  // not a cubic start
  EXPECT_EQ(HostSplitCurveSegment(Lock(c), 1, kFixedOne / 2), 0);
  EXPECT_EQ(Read(c), (Points{P(0, 0), P(0, 5), P(0, 10), P(0, 15), P(0, 15), P(0, 20), P(0, 25), P(0, 30)}));

  // The cubics of a closed path turn so that the one starting at point 5 comes first.
  const Points ring{P(0, 0), P(0, 1), P(0, 2), P(0, 3), P(0, 3), P(1, 3), P(2, 3), P(0, 0)};
  const HostHandle r = List(ring);
  HostAdjustPointList(Lock(r), 5);
  EXPECT_EQ(Read(r), (Points{P(0, 3), P(1, 3), P(2, 3), P(0, 0), P(0, 0), P(0, 1), P(0, 2), P(0, 3)}));
  HostAdjustPointList(Lock(r), 3);  // not a cubic start: no change
  EXPECT_EQ(Read(r)[0], P(0, 3));
}

TEST_F(EditServices, HitTestsFollowTheView) {
  // Zoom 2, scrolled to (10, 20): window pixel (x, y) is document (10 + y / 2, 20 + x / 2).
  ASSERT_TRUE(hostapp::SetView(*host_, hostapp::View{2 * kFixedOne, U(20), U(10)}));
  const HostHandle poly = List({P(10, 20), P(10, 40), P(30, 40)});
  EXPECT_EQ(HostHitPolyVertex(40, 0, Lock(poly)), 1);   // (10, 40)
  EXPECT_EQ(HostHitPolyVertex(42, 2, Lock(poly)), 1);   // one unit off on both axes: within 1.5
  EXPECT_EQ(HostHitPolyVertex(44, 0, Lock(poly)), -1);  // two units off: out of reach
  int32_t segment = -5;
  EXPECT_EQ(HostHitPolySegment(Lock(poly), 40, 20, &segment), kFixedOne / 2);  // (20, 40)
  EXPECT_EQ(segment, 2);
  EXPECT_EQ(HostHitPolySegment(Lock(poly), 200, 200, &segment), -kFixedOne);
  EXPECT_EQ(segment, 0);

  const HostHandle curve = List({P(10, 20), P(10, 30), P(10, 40), P(10, 50), P(10, 50), P(20, 50), P(30, 50), P(40, 50)});
  EXPECT_EQ(HostHitCurveVertex(0, 0, Lock(curve), 1), 0);
  EXPECT_EQ(HostHitCurveVertex(60, 0, Lock(curve), 1), 4);
  EXPECT_EQ(HostHitCurveVertex(60, 60, Lock(curve), 1), 8);
  EXPECT_EQ(HostHitCurveVertex(20, 0, Lock(curve), 1), -1);  // a control point is no vertex
  EXPECT_EQ(HostHitCurveSegment(Lock(curve), 30, 0, &segment), kFixedOne / 2);
  EXPECT_EQ(segment, 1);
}

TEST_F(EditServices, ObjectsTurnAboutTheRectanglesMiddle) {
  const LongRect centre{U(0), U(0), U(0), U(0)};
  const ObjectNumber rect = host_->CreateObject(OBJ_RECT, LongRect{U(0), U(10), U(10), U(30)});
  EXPECT_EQ(HostRotateObject(rect, 90, &centre), 0);
  EXPECT_EQ(host_->Header(rect)->kind, OBJ_RECT);
  EXPECT_EQ(host_->Bounds(rect), (LongRect{U(-30), U(0), U(-10), U(10)}));

  // Another angle turns a rectangle into a polygon, an oval into a curve.
  EXPECT_EQ(HostRotateObject(rect, 45, nullptr), 0);
  EXPECT_EQ(host_->Header(rect)->kind, OBJ_POLYGON);
  EXPECT_EQ(PathPoints(rect).size(), 5u);
  const ObjectNumber oval = host_->CreateObject(OBJ_OVAL, LongRect{U(0), U(0), U(10), U(20)});
  EXPECT_EQ(HostRotateObject(oval, 30, nullptr), 0);
  EXPECT_EQ(host_->Header(oval)->kind, OBJ_CURVE);
  EXPECT_EQ(PathPoints(oval).size(), 16u);

  // Counter-clockwise on the screen: a point right of the centre goes up.
  const ObjectNumber path = MakePath(OBJ_POLYGON, {P(0, 10), P(0, 20)});
  EXPECT_EQ(HostRotateObject(path, 90, &centre), 0);
  EXPECT_EQ(PathPoints(path), (Points{P(-10, 0), P(-20, 0)}));
  EXPECT_EQ(HostRotateObject(999, 90, &centre), 1);

  // The feedback outline turns the same way, by Fixed radians (102944 is pi/2 to 2^-16, a few
  // units of 2^-16 at a radius of 10).
  LongPt pts[2] = {P(0, 10), P(10, 0)};
  const LongPt pivot = P(0, 0);
  HostPointRotateOp388(pts, 2, &pivot, kFixedHalfPi);
  EXPECT_NEAR(pts[0].v, U(-10), 8);
  EXPECT_NEAR(pts[0].h, 0, 8);
  EXPECT_NEAR(pts[1].v, 0, 8);
  EXPECT_NEAR(pts[1].h, U(10), 8);
}

TEST_F(EditServices, CopyHandleVarFailsWithoutLosingTheHandle) {
  HostHandle h = List({P(1, 2)});
  HostHandle var = h;
  HostCopyHandleVar(&var);
  ASSERT_NE(var, h);
  handles_.push_back(var);
  EXPECT_EQ(Read(var), (Points{P(1, 2)}));
  host_->FailAllocation(1);
  HostHandle kept = h;
  HostCopyHandleVar(&kept);
  EXPECT_EQ(kept, h);
  EXPECT_EQ(HostMemError(), kHostMemFull);
}

}  // namespace
