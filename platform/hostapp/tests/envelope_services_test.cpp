// The services the envelope effect asks of the host: fitting an object to a rectangle, the map
// of a rectangle by two others, the redraw of an object with two window rectangles, and a
// group's bounds after its members changed.
#include <cstring>

#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "win/types.h"

namespace hostapp::testing {
namespace {

using dxtest::LTRB;
using dxtest::XY;

class EnvelopeServicesTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

TEST_F(EnvelopeServicesTest, MapRect) {
  struct Case {
    LongRect rect, from, to, want;
  };
  const Case cases[] = {
      {LTRB(0, 0, 10, 20), LTRB(0, 0, 10, 20), LTRB(0, 0, 10, 20), LTRB(0, 0, 10, 20)},
      {LTRB(2, 4, 6, 8), LTRB(0, 0, 10, 10), LTRB(100, 50, 120, 100), LTRB(104, 70, 112, 90)},
      // Flipped and shrunk; outside `from` extrapolates.
      {LTRB(-10, -10, 20, 20), LTRB(0, 0, 10, 10), LTRB(10, 10, 0, 5), LTRB(20, 15, -10, 0)},
      // A `from` of no width or height takes every edge to `to`'s first edge on that axis.
      {LTRB(3, 3, 7, 7), LTRB(5, 0, 5, 10), LTRB(0, 0, 50, 50), LTRB(0, 15, 0, 35)},
  };
  for (const Case& c : cases) {
    LongRect r = c.rect;
    HostMapRect(&r, &c.from, &c.to);
    EXPECT_EQ(r, c.want) << dxtest::Text(c.rect) << " by " << dxtest::Text(c.from) << " -> " << dxtest::Text(c.to);
  }
  ExpectHostFailures();
  HostMapRect(nullptr, &cases[0].from, &cases[0].to);
  EXPECT_EQ(failures_.size(), 1u);
}

// The same mapping as the user's drag of a sizing handle: points, group members and carried
// objects all go along.
TEST_F(EnvelopeServicesTest, FitObjectToRect) {
  const ObjectNumber a = MakeCurve({XY(0, 0), XY(5, 0), XY(10, 5), XY(10, 10)});
  const ObjectNumber b = MakeRect(LTRB(10, 10, 20, 30));
  const ObjectNumber g = MakeGroup({a, b});
  ASSERT_EQ(host().Bounds(g), LTRB(0, 0, 20, 30));
  const LongRect to = LTRB(100, 200, 140, 260);
  HostFitObjectToRect(g, &to, 1);
  EXPECT_EQ(host().Bounds(g), to);
  EXPECT_EQ(PathPoints(a), (std::vector<LongPt>{XY(100, 200), XY(110, 200), XY(120, 210), XY(120, 220)}));
  EXPECT_EQ(host().Bounds(b), LTRB(120, 220, 140, 260));
  ExpectHostFailures();
  HostFitObjectToRect(a, nullptr, 1);
  HostFitObjectToRect(0, &to, 1);  // no object: nothing happens
  EXPECT_EQ(failures_.size(), 1u);
}

// The object's area and each given rectangle that is not empty are invalidated; both come back
// as the object's window rectangle.
TEST_F(EnvelopeServicesTest, RedrawObjectRectsCountsEachArea) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 20, 30));
  RECT window{};
  HostGetObjectWindowRect(a, &window);
  RECT before{0, 0, 40, 30}, after{5, 5, 6, 6};
  const int start = WindowInvalidations(host());
  HostRedrawObjectRects(a, &before, &after);
  EXPECT_EQ(WindowInvalidations(host()), start + 3);
  EXPECT_EQ(std::memcmp(&before, &window, sizeof window), 0);
  EXPECT_EQ(std::memcmp(&after, &window, sizeof window), 0);
  RECT empty{}, also{};
  HostRedrawObjectRects(a, &empty, &also);
  HostRedrawObjectRects(a, nullptr, nullptr);
  EXPECT_EQ(WindowInvalidations(host()), start + 5);
}

// After a tool reshaped its members, HostUpdateObjectBounds gives a group (and the groups in it)
// the union of its members' bounds.
TEST_F(EnvelopeServicesTest, GroupBoundsFollowTheirMembers) {
  const ObjectNumber a = MakeCurve({XY(0, 0), XY(5, 0), XY(10, 5), XY(10, 10)});
  const ObjectNumber b = MakeRect(LTRB(10, 10, 20, 30));
  const ObjectNumber inner = MakeGroup({a});
  const ObjectNumber g = MakeGroup({inner, b});
  const std::vector<uint8_t> moved = dxtest::PointListBytes({XY(-40, -5), XY(5, 0), XY(10, 5), XY(12, 11)});
  ASSERT_GE(HostSetObjectData(a, moved.data(), static_cast<int32_t>(moved.size())), 0);
  HostUpdateCurveBounds(a);
  HostUpdateObjectBounds(g);
  EXPECT_EQ(host().Bounds(inner), LTRB(-40, -5, 12, 11));
  EXPECT_EQ(host().Bounds(g), LTRB(-40, -5, 20, 30));
}

}  // namespace
}  // namespace hostapp::testing
