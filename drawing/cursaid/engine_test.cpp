// The smart mouse's engine on the real host: the point goes through the host's snapping path
// (HostConstrainPoint), which hands it to the tool (TM_TRACK_POINT) while its tracked call runs.
// The view is zoomed 2x and scrolled, so R = 8 pixels is 4 units. Then the polygon tool's drag
// through a dxhost script, with the smart mouse on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "constraints.h"
#include "dxwin/script.h"
#include "engine.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "hostapp/drawing.h"
#include "hostapp/smartmouse.h"
#include "hostapp/testing/kit.h"
#include "host/values.h"

namespace cursaid {
namespace {

using dxtest::U;
using dxtest::XY;

constexpr double kPi = 3.14159265358979323846;
constexpr double kZoom = 2.0;
const LongPt kSource = XY(100, 100);

LongPt Polar(const LongPt& from, double length, double degrees) {
  const double a = degrees * kPi / 180.0;
  return LongPt{U(dxtest::Units(from.v) + length * std::sin(a)), U(dxtest::Units(from.h) + length * std::cos(a))};
}

double Gap(const LongPt& a, const LongPt& b) { return std::hypot(dxtest::Units(a.v) - dxtest::Units(b.v), dxtest::Units(a.h) - dxtest::Units(b.h)); }

class SmartMouseEngine : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(FourCC("MOWS"));
    SwitchOn();
    Scroll();
  }
  void Scroll() { SetView(kZoom, 50, 40); }
  void SwitchOn() { Run("choose \"Smart Mouse\""); }
  // A fresh document for the objects of one case.
  void Fresh() {
    Run("document");
    Scroll();
  }

  PrivateData* Private() { return reinterpret_cast<PrivateData*>(Call(HostLockHandle.kNumber, {static_cast<intptr_t>(ToolData(tool_))})); }
  SettingsHeader* Head() { return reinterpret_cast<SettingsHeader*>(Call(HostLockHandle.kNumber, {static_cast<intptr_t>(Private()->settings)})); }

  // The settings hold exactly these entries (at most the 12 the record has room for).
  void Use(const std::vector<Entry>& entries, double rangePoints = 8) {
    ASSERT_LE(entries.size(), static_cast<size_t>(kDefaultCount));
    SettingsHeader* h = Head();
    h->count = static_cast<int16_t>(entries.size());
    h->range = static_cast<int32_t>(rangePoints * 65536);
    std::memcpy(reinterpret_cast<uint8_t*>(h) + sizeof *h, entries.data(), entries.size() * sizeof(Entry));
    Private()->activeCount = static_cast<int16_t>(CountActive(entries.data(), static_cast<int>(entries.size())));
  }

  // The point after the host's snapping path, dragged from `anchor`.
  LongPt Track(LongPt p, LongPt anchor = kSource) {
    Call(HostConstrainPoint.kNumber, {reinterpret_cast<intptr_t>(&anchor), reinterpret_cast<intptr_t>(&p)});
    return p;
  }
  void Keys(const std::string& action) {
    QueueUser(action);
    while (dxwin::ScriptRemaining() > 0 && dxwin::PollInput()) {
    }
  }
  hostapp::TrackedPointRecord Tracked() { return hostapp::TrackedPoints(host()); }

  int tool_ = -1;
};

constexpr Entry On(uint8_t kind, int16_t value = 0) { return Entry{static_cast<uint16_t>(kind | kActive), value}; }

void ExpectNear(const LongPt& got, const LongPt& want, double tolerance = 1.0 / 256) {
  EXPECT_LE(Gap(got, want), tolerance) << "got " << dxtest::Text(got) << ", want " << dxtest::Text(want);
}

TEST_F(SmartMouseEngine, LineConstraintsTakeThePointWithinRange) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    double range;
    LongPt point;
    LongPt want;
  };
  const double d = std::hypot(30.0, 31.5);
  const Case cases[] = {
      {"horizontal, 3 pixels off", {On(kHorizontal)}, 8, XY(140, 101.5), XY(100 + std::hypot(40.0, 1.5), 100)},
      {"horizontal, 9 pixels off", {On(kHorizontal)}, 8, XY(140, 104.5), XY(140, 104.5)},
      {"vertical, 3 pixels off", {On(kVertical)}, 8, XY(101.5, 140), XY(100, 100 + std::hypot(40.0, 1.5))},
      {"vertical, 9 pixels off", {On(kVertical)}, 8, XY(104.5, 140), XY(104.5, 140)},
      {"diagonal, down right", {On(kDiagonal)}, 8, XY(130, 131.5), Polar(kSource, d, 45)},
      {"diagonal, down left", {On(kDiagonal)}, 8, XY(70, 131.5), Polar(kSource, d, 135)},
      {"diagonal, up left", {On(kDiagonal)}, 8, XY(70, 68.5), Polar(kSource, d, -135)},
      {"diagonal, up right", {On(kDiagonal)}, 8, XY(130, 68.5), Polar(kSource, d, -45)},
      {"multiple angles 60 at -45 degrees", {On(kMultipleAngles, 60)}, 40, Polar(kSource, 40, -45), Polar(kSource, 40, -60)},
      {"angle 30", {On(kAngle, 30)}, 8, Polar(kSource, 40, 32), Polar(kSource, 40, 30)},
      {"length 72", {On(kLength, 72)}, 8, Polar(kSource, 70, 10), Polar(kSource, 72, 10)},
      {"multiple lengths 72", {On(kMultipleLengths, 72 * kLengthStepScale)}, 8, Polar(kSource, 142, 10), Polar(kSource, 144, 10)},
      // A step of 0 has no multiples: nothing is offered and nothing divides by it.
      {"zero steps", {On(kMultipleAngles, 0), On(kMultipleLengths, 0)}, 40, XY(140, 101), XY(140, 101)},
      {"no active entry", {Entry{kHorizontal, 0}}, 8, XY(140, 101.5), XY(140, 101.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.entries, c.range);
    ExpectNear(Track(c.point), c.want);
  }
}

TEST_F(SmartMouseEngine, GatesLeaveThePointAndClearTheFeedback) {
  Use({On(kHorizontal)});
  const LongPt off = XY(140, 101.5);
  ASSERT_NE(Track(off).v, off.v);
  const hostapp::TrackedPointRecord before = Tracked();
  EXPECT_NE(before.current[0].v, -1) << "the bent point is shown";

  Keys("keydown CONTROL");
  EXPECT_EQ(Track(off), off) << "Control held";
  Keys("keyup CONTROL");
  EXPECT_GT(Tracked().clears, before.clears);

  Keys("keydown SHIFT");
  EXPECT_EQ(Track(off), off) << "Shift held";
  Keys("keyup SHIFT");
  EXPECT_EQ(Tracked().current[0], kNoPoint);

  // The host's own grid takes the point (to whole units here): the smart mouse leaves it.
  hostapp::SetSnapGrid(host(), U(0.5));
  EXPECT_EQ(Track(off), off);
  hostapp::SetSnapGrid(host(), 0);

  // HostTestState722 set: object snaps are left out, line constraints stay.
  Use({On(kObjectCorners), On(kHorizontal)});
  MakeRect(dxtest::LTRB(150, 100, 200, 140));
  ASSERT_EQ(Track(XY(151.5, 141.5)), XY(150, 140));
  hostapp::SetTrackState722(host(), 1);
  EXPECT_EQ(Track(XY(151.5, 141.5)), XY(151.5, 141.5));
  EXPECT_EQ(Track(off).v, kSource.v);
  hostapp::SetTrackState722(host(), 0);
  Use({On(kHorizontal)});

  // Outside the host's tracked call (HostTestState720 is 0) the message changes nothing.
  LongPt direct = off;
  Send(tool_, TM_TRACK_POINT, reinterpret_cast<intptr_t>(&direct));
  EXPECT_EQ(direct, off);

  // Switched off, the host does not ask.
  SwitchOn();
  const int sent = Tracked().sent;
  EXPECT_EQ(Track(off), off);
  EXPECT_EQ(Tracked().sent, sent);
}

TEST_F(SmartMouseEngine, ObjectSnaps) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::function<void()> make;
    LongPt point;
    LongPt want;
  };
  auto rect = [this] { MakeRect(dxtest::LTRB(150, 100, 200, 140)); };
  auto oval = [this] { MakeOval(dxtest::LTRB(300, 100, 400, 160)); };
  auto arc = [this] {
    // The top-right quarter of the circle around (350, 150), radius 50: 0 to 90 degrees
    // clockwise from twelve o'clock.
    const ObjectNumber n = host().CreateObject(OBJ_ARC, dxtest::LTRB(350, 100, 400, 150));
    host().Header(n)->param1 = 0;
    host().Header(n)->param2 = 90;
  };
  const double a30 = 30 * kPi / 180;
  const Case cases[] = {
      {"a rectangle's corner", {On(kObjectCorners)}, rect, XY(151.5, 101), XY(150, 100)},
      {"object 1/2", {On(kObjectFractions, 2)}, rect, XY(176, 121), XY(175, 120)},
      {"polygon anchors", {On(kAnchors)}, [this] { MakePolygon({XY(300, 100), XY(340, 120), XY(320, 160)}); }, XY(339, 121.5), XY(340, 120)},
      {"a closed curve's anchors, not its control points",
       {On(kAnchors)},
       [this] { MakeCurve({XY(300, 100), XY(310, 90), XY(330, 90), XY(340, 100), XY(340, 100), XY(330, 130), XY(310, 130), XY(300, 100)}); },
       XY(311, 91), XY(311, 91)},
      {"a curve's segment start", {On(kAnchors)},
       [this] { MakeCurve({XY(300, 100), XY(310, 90), XY(330, 90), XY(340, 100), XY(340, 100), XY(330, 130), XY(310, 130), XY(300, 100)}); },
       XY(341.5, 101), XY(340, 100)},
      {"polygon 1/2", {On(kPolygonFractions, 2)}, [this] { MakePolygon({XY(300, 100), XY(340, 120), XY(320, 160)}); }, XY(321, 109), XY(320, 110)},
      // The foot of the perpendicular from the point.
      {"a line's edge", {On(kObjectEdges)}, [this] { MakeLine(XY(150, 200), XY(250, 220)); }, XY(200, 212),
       XY(150 + 100 * 5240.0 / 10400, 200 + 20 * 5240.0 / 10400)},
      {"a rectangle's side", {On(kObjectEdges)}, rect, XY(175, 141.5), XY(175, 140)},
      {"a rounded corner", {On(kObjectEdges)},
       [this] {
         const ObjectNumber n = MakeRoundRect(dxtest::LTRB(150, 100, 200, 140));
         host().Header(n)->param1 = 20;
         host().Header(n)->param2 = 20;
       },
       XY(160 - 11 * std::sqrt(0.5), 110 - 11 * std::sqrt(0.5)), XY(160 - 10 * std::sqrt(0.5), 110 - 10 * std::sqrt(0.5))},
      {"an oval in the point's direction", {On(kObjectEdges)}, oval,
       XY(350 + 50 * 1.04 * std::cos(a30), 130 + 30 * 1.04 * std::sin(a30)), XY(350 + 50 * std::cos(a30), 130 + 30 * std::sin(a30))},
      {"an arc within its sweep", {On(kObjectEdges)}, arc, Polar(XY(350, 150), 51.5, -45), Polar(XY(350, 150), 50, -45)},
      {"an arc outside its sweep", {On(kObjectEdges)}, arc, Polar(XY(350, 150), 51, 3), Polar(XY(350, 150), 51, 3)},
      // The edge gives v, a corner far below gives h: an edge snap and a corner snap leave the
      // point.
      {"edge and corner", {On(kObjectEdges), On(kObjectCorners)},
       [this, oval] {
         oval();
         MakeRect(dxtest::LTRB(401, 200, 420, 220));
       },
       XY(401.5, 130), XY(401.5, 130)},
      // Horizontal with an h snap within R: the snap's h, the constraint's v.
      {"horizontal and a corner's h", {On(kHorizontal), On(kObjectCorners)}, [this] { MakeRect(dxtest::LTRB(150, 130, 200, 170)); },
       XY(151.5, 102), XY(150, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.make();
    Use(c.entries);
    ExpectNear(Track(c.point), c.want);
  }
}

// Stored documents may say more than they hold: a group counting members past its data and
// holding itself, a polygon counting points past its block. The scan reads what is there.
TEST_F(SmartMouseEngine, CountsPastTheDataAreReadWithinIt) {
  const ObjectNumber rect = MakeRect(dxtest::LTRB(150, 100, 200, 140));
  const ObjectNumber group = MakeGroup({rect});
  const int16_t words[3] = {50, static_cast<int16_t>(rect), static_cast<int16_t>(group)};
  ASSERT_TRUE(host().SetObjectData(group, words, sizeof words));
  const ObjectNumber polygon = MakePolygon({XY(300, 100), XY(340, 120), XY(320, 160)});
  std::vector<uint8_t> block = host().ObjectData(polygon);
  const int32_t overstated = 5;  // within a quarter of the 32 bytes, two points past the block
  std::memcpy(block.data() + 4, &overstated, 4);
  ASSERT_TRUE(host().SetObjectData(polygon, block.data(), block.size()));
  Use({On(kObjectCorners), On(kAnchors)});
  ExpectNear(Track(XY(198.5, 139)), XY(200, 140));
  ExpectNear(Track(XY(321, 158.5)), XY(320, 160));
}

// A dragged object (the selection drag's HV_156, HV_295 and HV_296): its corner snaps, and the
// point moves by what the corner moved.
TEST_F(SmartMouseEngine, DraggedObjectsCornerSnaps) {
  MakeRect(dxtest::LTRB(150, 100, 200, 140));
  Use({On(kObjectCorners)});
  int16_t dragging = 1;
  LongRect bounds = dxtest::LTRB(300, 100, 340, 130);
  LongPt grab = XY(320, 115);
  Call(HostGetSetValue.kNumber, {HV_156, reinterpret_cast<intptr_t>(&dragging), kValueSet});
  Call(HostGetSetValue.kNumber, {HV_295, reinterpret_cast<intptr_t>(&bounds), kValueSet});
  Call(HostGetSetValue.kNumber, {HV_296, reinterpret_cast<intptr_t>(&grab), kValueSet});
  // Moved by (-98.5, 41.5), the top-left corner is at (201.5, 141.5): 1.5 units from the
  // corner (200, 140) on each axis. The grab point is the drag's source.
  const LongPt moved = XY(320 - 98.5, 115 + 41.5);
  ExpectNear(Track(moved, grab), XY(320 - 100, 115 + 40));
  dragging = 0;
  Call(HostGetSetValue.kNumber, {HV_156, reinterpret_cast<intptr_t>(&dragging), kValueSet});
}

// The user's selection drag through a script: a rectangle grabbed and dropped 1.5 units short of
// another's corner on each axis lands with its top-left corner on it.
TEST_F(SmartMouseEngine, GrabbedRectangleSnapsToACorner) {
  Use({On(kObjectCorners)});
  const std::string out = Run("create rect 150 100 200 140\ncreate rect 300 100 340 130\ngrab 320 115 221.5 156.5\ndump\n");
  EXPECT_NE(out.find("rect bounds 140,200,170,240"), std::string::npos) << out;
  int16_t dragging = -1;
  Call(HostGetSetValue.kNumber, {HV_156, reinterpret_cast<intptr_t>(&dragging), kValueGet});
  EXPECT_EQ(dragging, 0) << "HV_156 only while the drop is tracked";
}

// The roots of f on [0, 1] by fine sampling and bisection in double precision.
double RootNear(const std::function<double(double)>& f, double guess) {
  double best = -1;
  for (int k = 0; k < 4000; ++k) {
    double a = k / 4000.0, b = (k + 1) / 4000.0;
    if ((f(a) < 0) == (f(b) < 0)) continue;
    for (int i = 0; i < 60; ++i) {
      const double m = (a + b) / 2;
      ((f(m) < 0) == (f(a) < 0) ? a : b) = m;
    }
    if (best < 0 || std::fabs(a - guess) < std::fabs(best - guess)) best = a;
  }
  return best;
}

// `p` moved by `by` units across the ray from `from` through it.
LongPt Aside(const LongPt& p, const LongPt& from, double by) {
  const double d = Gap(p, from);
  const double uh = (dxtest::Units(p.h) - dxtest::Units(from.h)) / d, uv = (dxtest::Units(p.v) - dxtest::Units(from.v)) / d;
  return XY(dxtest::Units(p.h) - uv * by, dxtest::Units(p.v) + uh * by);
}

TEST_F(SmartMouseEngine, TangentsAndPerpendiculars) {
  Use({On(kTangent)});
  // A circle around (350, 200), radius 50; the source 120 below its centre. A point 0.6 units
  // across the ray to a tangent point moves onto the ray (at its own distance from the source,
  // a few thousandths beyond the tangent point).
  MakeOval(dxtest::LTRB(300, 150, 400, 250));
  const LongPt outside = XY(350, 320);
  const double alpha = std::acos(50.0 / 120.0);
  for (double side : {-1.0, 1.0}) {
    SCOPED_TRACE(side);
    const LongPt tangent = XY(350 + side * 50 * std::sin(alpha), 200 + 50 * std::cos(alpha));
    ExpectNear(Track(Aside(tangent, outside, 0.6), outside), tangent, 1.0 / 16);
  }
  // From inside only the perpendicular points (here on the vertical through the centre).
  const LongPt inside = XY(350, 210);
  const LongPt got = Track(XY(351, 248), inside);
  EXPECT_NEAR(dxtest::Units(got.h), 350, 1.0 / 16);
  EXPECT_EQ(Tracked().cursor, Private()->cursors[PictureIndex(kTangent)]);
  const LongPt elsewhere = Polar(XY(350, 200), 50, 30);
  EXPECT_EQ(Track(elsewhere, inside), elsewhere);

  // A Bezier segment: the tangent point from the source is a root of B' x (B - S).
  Fresh();
  const double px[4] = {300, 330, 370, 400}, py[4] = {100, 60, 60, 100};
  MakeCurve({XY(px[0], py[0]), XY(px[1], py[1]), XY(px[2], py[2]), XY(px[3], py[3])});
  const LongPt source = XY(250, 110);
  auto at = [](const double* c, double t) {
    const double u = 1 - t;
    return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
  };
  auto slope = [](const double* c, double t) {
    const double u = 1 - t;
    return 3 * u * u * (c[1] - c[0]) + 6 * u * t * (c[2] - c[1]) + 3 * t * t * (c[3] - c[2]);
  };
  const double t0 = RootNear([&](double t) { return slope(px, t) * (at(py, t) - 110) - slope(py, t) * (at(px, t) - 250); }, 0.3);
  ASSERT_GT(t0, 0);
  const LongPt root = XY(at(px, t0), at(py, t0));
  ExpectNear(Track(Aside(root, source, 0.6), source), root, 1.0 / 16);
}

// Directions on both sides of the half turn, where the engine's directions jump from +pi to
// -pi. The model: every candidate direction is compared with the point's through the difference
// wrapped into (-pi, pi]; the nearest ray within R (8 pixels at the view's zoom) takes the point
// at its own distance, a tangent only when it is within 45 degrees.
struct SeamModel {
  static double Wrap(double degrees) {
    while (degrees > 180) degrees -= 360;
    while (degrees <= -180) degrees += 360;
    return degrees;
  }
  // The point after the nearest of `candidates` (degrees), or the point itself.
  static LongPt Take(const LongPt& point, const std::vector<double>& candidates, double rUnits, bool tangent) {
    const double sd = Gap(point, kSource);
    const double at = std::atan2(dxtest::Units(point.v) - dxtest::Units(kSource.v), dxtest::Units(point.h) - dxtest::Units(kSource.h)) * 180 / kPi;
    double best = 1e9, direction = 0;
    for (double c : candidates) {
      const double f = std::fabs(Wrap(c - at));
      if (tangent && f >= 45) continue;
      const double p = std::fabs(sd * std::sin(f * kPi / 180));
      if (p < best) best = p, direction = c;
    }
    return best <= rUnits ? Polar(kSource, sd, direction) : point;
  }
  // Multiple Angles as the entry computes it: whole degrees toward zero, onto a's sign, rounded
  // to the nearest multiple.
  static double Multiple(double degrees, int a) {
    int d = static_cast<int>(degrees);
    if (d < 0 && a > 0) d += 360;
    if (d > 0 && a < 0) d -= 360;
    d += a >> 1;
    return d - d % a;
  }
};

TEST_F(SmartMouseEngine, AnglesAcrossTheHalfTurn) {
  struct View {
    double zoom, x, y;
  };
  // Scrolled (pixels) no further than keeps the circle in the visible part the scan searches.
  const View views[] = {{0.4, 30, 20}, {1, 20, 15}, {2, 50, 40}, {3, 25, 70}};
  for (const View& view : views) {
    SCOPED_TRACE(view.zoom);
    Fresh();
    SetView(view.zoom, view.x, view.y);
    const double r = 8 / view.zoom;
    for (double at : {179.3, 179.8, -179.3, -179.8, 178.4, -178.6}) {
      SCOPED_TRACE(at);
      const LongPt p = Polar(kSource, 40, at);
      Use({On(kAngle, -178)});
      ExpectNear(Track(p), SeamModel::Take(p, {-178}, r, false));
      Use({On(kMultipleAngles, 7)});
      ExpectNear(Track(p), SeamModel::Take(p, {SeamModel::Multiple(at, 7)}, r, false));
    }
    // A circle whose tangent from the source runs at -179 (and, mirrored, +179) degrees: its
    // centre 50 units away at 171 (-171) degrees, radius 50 sin 10 degrees. A point 60 units out
    // at +179.8 (-179.8) degrees lies 1.2 degrees from the tangent across the seam.
    Use({On(kTangent)});
    for (double side : {1.0, -1.0}) {
      SCOPED_TRACE(side);
      Fresh();
      SetView(view.zoom, view.x, view.y);
      const LongPt centre = Polar(kSource, 50, side * 171);
      const double radius = 50 * std::sin(10 * kPi / 180);
      MakeOval(dxtest::LTRB(dxtest::Units(centre.h) - radius, dxtest::Units(centre.v) - radius,
                            dxtest::Units(centre.h) + radius, dxtest::Units(centre.v) + radius));
      const LongPt p = Polar(kSource, 60, side * 179.8);
      const LongPt want = SeamModel::Take(p, {side * 171 - 10, side * 171 + 10, side * 171}, r, true);
      ExpectNear(want, Polar(kSource, 60, side * -179), 1e-9);
      ExpectNear(Track(p), want, 1.0 / 16);
    }
  }
}

// The user's road: a polygon-tool drag through a dxhost script at zoom 2, scrolled, released
// 2 units from a rectangle's corner with the default constraints (Object Corners among them).
TEST_F(SmartMouseEngine, PolygonDragThroughDxhostEndsOnTheCorner) {
  auto drag = [this](const std::string& to) {
    const std::string out = Run("view 2 100 50\ncreate rect 150 100 200 140\ntool NGON\ndraw 120 80 " + to + "\n");
    const size_t at = out.find("drew #");
    EXPECT_NE(at, std::string::npos) << out;
    const ObjectNumber n = static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
    return BoundsOf({n}).front();
  };
  // Where the polygon is when the drag ends exactly on the corner.
  SwitchOn();
  Fresh();
  const LongRect onCorner = drag("150 100");
  const LongRect offCorner = [&] {
    Fresh();
    return drag("148 98");
  }();
  EXPECT_NE(dxtest::Text(offCorner), dxtest::Text(onCorner)) << "switched off, the drag ends where it was released";

  SwitchOn();
  Fresh();
  hostapp::ResetTrackedPoints(host());
  int linesWhileDragging = 0;
  hostapp::SetTrackingPollHook(host(), [&] {
    int lines = 0;
    for (const hostapp::FeedbackShape& f : hostapp::VisibleFeedback(host())) lines += f.kind == hostapp::FeedbackShape::Kind::Line ? 1 : 0;
    linesWhileDragging = std::max(linesWhileDragging, lines);
  });
  EXPECT_EQ(dxtest::Text(drag("148 98")), dxtest::Text(onCorner));
  hostapp::SetTrackingPollHook(host(), nullptr);
  EXPECT_GT(linesWhileDragging, 0) << "the feedback lines show while dragging";
  for (const hostapp::FeedbackShape& f : hostapp::VisibleFeedback(host())) EXPECT_NE(f.kind, hostapp::FeedbackShape::Kind::Line) << f.Text();
  const hostapp::TrackedPointRecord t = Tracked();
  EXPECT_GT(t.sent, 0);
  EXPECT_EQ(t.current[0], kNoPoint) << "and are gone afterwards";
  const uint16_t corners = Private()->cursors[PictureIndex(kObjectCorners)];
  EXPECT_NE(std::find(t.cursors.begin(), t.cursors.end(), corners), t.cursors.end()) << "the Object Corners cursor";
}

}  // namespace
}  // namespace cursaid
