// The face order on the real host: faces built by the test in the side-face layout (front piece,
// a segment to the back, the back piece last to first, a segment back to the start).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "extrude.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::U;
using dxtest::XY;
using extrude::kOne;

std::vector<LongPt> FaceOf(const std::vector<LongPt>& front, Fixed length) {
  auto back = [&](LongPt p) { return LongPt{p.v, p.h + length}; };
  std::vector<LongPt> out = front;
  const LongPt j = front.back(), a = front.front();
  out.insert(out.end(), {j, j, back(j), back(j)});
  for (auto it = front.rbegin(); it != front.rend(); ++it) out.push_back(back(*it));
  out.insert(out.end(), {back(a), back(a), a, a});
  return out;
}

class OrderTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    for (const auto& l : host().Leaks(-1)) before_.insert(l.handle);
    extrude::Run() = extrude::RunState{};
  }
  void TearDown() override {
    extrude::Run() = extrude::RunState{};
    HostKit::TearDown();
  }
  HostHandle FaceList(const std::vector<ObjectNumber>& faces) {
    const HostHandle h = HostAllocHandle(static_cast<int32_t>(2 * faces.size()), kHandleRelocatable);
    int16_t* p = static_cast<int16_t*>(HostLockHandle(h));
    for (size_t k = 0; k < faces.size(); ++k) p[k] = faces[k];
    return h;
  }
  std::vector<ObjectNumber> Members(int16_t group) {
    std::vector<ObjectNumber> out;
    const int16_t n = HostGetListItem(group, kListCount);
    for (int16_t k = 0; k < n; ++k) out.push_back(HostGetListItem(group, k));
    return out;
  }
  // Handles made since the test started that are still live, `kept` aside.
  std::string NewLeaks(HostHandle kept = 0) {
    std::string out;
    for (const auto& l : host().Leaks(-1))
      if (!before_.count(l.handle) && l.handle != kept) out += "handle " + std::to_string(l.handle) + " (" + std::to_string(l.size) + " bytes)\n";
    return out;
  }
  // A square's four side faces, extruded by `length` along +h (top, right, bottom, left).
  std::vector<ObjectNumber> SquareFaces(double l, double t, double r, double b, double length) {
    const LongPt tl = XY(l, t), tr = XY(r, t), br = XY(r, b), bl = XY(l, b);
    extrude::Run().runBounds = dxtest::LTRB(l, t, r, b);
    std::vector<ObjectNumber> out;
    for (auto [a, e] : {std::pair{tl, tr}, std::pair{tr, br}, std::pair{br, bl}, std::pair{bl, tl}})
      out.push_back(MakeCurve(FaceOf({a, a, e, e}, U(length))));
    return out;
  }
  std::set<uint32_t> before_;
};

TEST_F(OrderTest, OneFaceGivesAGroupOfOne) {
  const ObjectNumber f = MakeCurve(FaceOf({XY(10, 10), XY(10, 10), XY(50, 10), XY(50, 10)}, U(30)));
  const HostHandle list = FaceList({f});
  const int16_t group = extrude::OrderFaces(list, 1, 0, 0, 0, nullptr);
  ASSERT_NE(group, 0);
  EXPECT_EQ(extrude::Run().resultGroup, group);
  EXPECT_EQ(host().Header(group)->kind, OBJ_GROUP);
  EXPECT_EQ(Members(group), std::vector<ObjectNumber>{f});
  HostFreeHandle(list);
  EXPECT_EQ(NewLeaks(), "");
}

TEST_F(OrderTest, SquareExtrudedToTheRightDrawsItsRightFaceAfterTheFacesAtItsJoints) {
  const std::vector<ObjectNumber> faces = SquareFaces(100, 100, 200, 200, 150);
  const HostHandle list = FaceList(faces);
  const int16_t group = extrude::OrderFaces(list, 4, 0, 1, 0, nullptr);
  ASSERT_NE(group, 0);
  const std::vector<ObjectNumber> order = Members(group);
  ASSERT_EQ(order.size(), 4u);
  auto at = [&](ObjectNumber f) { return std::find(order.begin(), order.end(), f) - order.begin(); };
  // By hand: the left face lies behind the square, the top and bottom faces meet the right face
  // at its joints and run away from the viewer's side of it; the right face covers them.
  EXPECT_GT(at(faces[1]), at(faces[0]));
  EXPECT_GT(at(faces[1]), at(faces[2]));
  EXPECT_LT(at(faces[3]), at(faces[0]));
  EXPECT_LT(at(faces[3]), at(faces[2]));
  HostFreeHandle(list);
  EXPECT_EQ(NewLeaks(), "");
}

TEST_F(OrderTest, AFaceOfCountEightNeverBlocksARay) {
  extrude::Run().runBounds = dxtest::LTRB(0, 0, 100, 100);
  const ObjectNumber thin = MakeCurve({XY(50, 0), XY(50, 0), XY(50, 100), XY(50, 100), XY(50, 100), XY(50, 100), XY(50, 0), XY(50, 0)});
  EXPECT_FALSE(extrude::RayCrossesFrontEdge(XY(10, 50), thin));
  const ObjectNumber wall = MakeCurve(FaceOf({XY(50, 0), XY(50, 0), XY(50, 100), XY(50, 100)}, U(20)));
  EXPECT_TRUE(extrude::RayCrossesFrontEdge(XY(10, 50), wall));
  EXPECT_FALSE(extrude::RayCrossesFrontEdge(XY(60, 50), wall)) << "the ray runs along +h, away from it";
}

TEST_F(OrderTest, LineIntersectionAndPointWithinSegment) {
  struct Case {
    LongPt a, b, s, e;
    bool crosses;
    LongPt x;
  };
  const Case cases[] = {
      {XY(0, 0), XY(10, 0), XY(5, -5), XY(5, 5), true, XY(5, 0)},        // horizontal and vertical
      {XY(3, -4), XY(3, 4), XY(0, 1), XY(10, 1), true, XY(3, 1)},        // vertical first
      {XY(0, 0), XY(10, 10), XY(0, 10), XY(10, 0), true, XY(5, 5)},      // general
      {XY(0, 0), XY(10, 10), XY(0, 1), XY(10, 11), false, LongPt{}},     // parallel
      {XY(1, 0), XY(1, 10), XY(4, 0), XY(4, 10), false, LongPt{}},       // two verticals
      {XY(0, 2), XY(10, 2), XY(0, 7), XY(10, 7), false, LongPt{}},       // two horizontals
  };
  for (const Case& c : cases) {
    LongPt x{};
    EXPECT_EQ(extrude::LineIntersection(c.a, c.b, c.s, c.e, &x), c.crosses) << dxtest::Text(c.a);
    if (c.crosses) {
      EXPECT_EQ(dxtest::Text(x), dxtest::Text(c.x));
    }
  }
  EXPECT_TRUE(extrude::PointWithinSegment(XY(0, 0), XY(10, 0), XY(0, 0)));
  EXPECT_TRUE(extrude::PointWithinSegment(XY(0, 0), XY(10, 0), XY(10, 0)));
  EXPECT_TRUE(extrude::PointWithinSegment(XY(0, 0), XY(10, 0), XY(5, 0)));
  EXPECT_FALSE(extrude::PointWithinSegment(XY(0, 0), XY(10, 0), XY(10.01, 0)));
}

TEST_F(OrderTest, AllocationFailureAtEachAllocationFailsAndLeaksNothing) {
  const std::vector<ObjectNumber> faces = SquareFaces(100, 100, 200, 200, 150);
  const HostHandle list = FaceList(faces);
  const size_t objects = host().ObjectCount();
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    host().FailAllocation(k);
    const int16_t group = extrude::OrderFaces(list, 4, 0, 1, 0, nullptr);
    const bool failed = !host().FailAllocationPending();
    host().FailAllocation(0);
    if (!failed) {
      EXPECT_NE(group, 0);
      EXPECT_GT(k, 5);
      break;
    }
    EXPECT_EQ(group, 0);
    EXPECT_EQ(host().ObjectCount(), objects) << "no group is left behind";
    EXPECT_EQ(NewLeaks(list), "");
  }
  HostFreeHandle(list);
}

}  // namespace
