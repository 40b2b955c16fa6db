// The envelope mapping on the real host, against an independent double-precision reading of the
// same formulas, and applied to objects, groups and a scripted drawing at zoom 2 scrolled.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "dxwin/script.h"
#include "envelope_fixture.h"
#include "hostapp/workspace.h"

namespace envtest {
namespace {

using namespace envelope;
using EnvelopeMappingTest = EnvelopeKit;

// ---- the model: the same formulas in double precision, no truncation, no host -----------------

struct D {
  double v, h;
};
D operator+(D a, D b) { return {a.v + b.v, a.h + b.h}; }
D operator-(D a, D b) { return {a.v - b.v, a.h - b.h}; }
D operator*(double s, D a) { return {s * a.v, s * a.h}; }
struct Pc {
  D q[4];
};
D Of(const LongPt& p) { return {static_cast<double>(p.v), static_cast<double>(p.h)}; }
Pc StraightD(D a, D b) { return {{a, a + (1.0 / 3) * (b - a), b + (1.0 / 3) * (a - b), b}}; }
D MidD(D a, D b) { return 0.5 * (a + b); }
D BezD(const Pc& p, double t) {
  const double u = 1 - t;
  return (u * u * u) * p.q[0] + (3 * t * u * u) * p.q[1] + (3 * t * t * u) * p.q[2] + (t * t * t) * p.q[3];
}
D DevD(const Pc& p, int j) { return p.q[j] - StraightD(p.q[0], p.q[3]).q[j]; }
double RatioD(double a, double b) { return b == 0 ? 0 : a / b; }

struct ModelResult {
  D x;       // the point on the bent middle line
  D mapped;
};

ModelResult Model(const EnvelopeOutline& e0i, const EnvelopeOutline& ei, const LongPt& pt) {
  auto E0 = [&](int i) { return Of(e0i.At(i)); };
  auto E = [&](int i) { return Of(ei.At(i)); };
  auto piece = [](auto f, int k) { return Pc{{f(4 * k - 3), f(4 * k - 2), f(4 * k - 1), f(4 * k)}}; };
  auto reversed = [](auto f, int k) { return Pc{{f(4 * k), f(4 * k - 1), f(4 * k - 2), f(4 * k - 3)}}; };
  const double top = E0(1).v, left = E0(1).h, right = E0(9).h, midV = E0(29).v, midH = E0(5).h;
  const double cH = E0(29).h + (E0(13).h - E0(29).h) / 2;
  const D p = Of(pt);
  auto edge = [&](int k, D* a0, D* a1) {
    const Pc r = piece(E0, k);
    double t = r.q[3].h == r.q[0].h ? 0 : (p.h - r.q[0].h) / (r.q[3].h - r.q[0].h);
    t = std::clamp(t, 0.0, 1.0);
    *a0 = BezD(r, t);
    *a1 = BezD(piece(E, k), t);
  };
  D a0, a1, b0, b1;
  edge(p.h <= midH ? 1 : 2, &a0, &a1);
  edge(p.h <= midH ? 6 : 5, &b0, &b1);
  const D k = MidD(E(5), E(21)) + 0.5 * (E(29) - MidD(E(1), E(25))) + 0.5 * (E(13) - MidD(E(9), E(17)));
  Pc m;
  double w;
  if (left <= p.h && p.h <= midH) {
    w = RatioD(a0.h - E0(29).h, cH - E0(29).h);
    m = StraightD(E(29), k);
    for (int j = 1; j <= 2; ++j) m.q[j] = m.q[j] + 0.5 * DevD(piece(E, 1), j) + w * DevD(reversed(E, 6), j);
  } else {
    w = RatioD(a0.h - cH, E0(13).h - cH);
    m = StraightD(k, E(13));
    for (int j = 1; j <= 2; ++j) m.q[j] = m.q[j] + 0.5 * DevD(piece(E, 2), j) + w * DevD(reversed(E, 5), j);
  }
  const D x = BezD(m, w);
  Pc g, n, sideR, sideL;
  if (top <= p.v && p.v <= midV) {
    g = StraightD(a0, D{midV, a0.h});
    n = StraightD(a1, x);
    sideR = piece(E, 3);
    sideL = reversed(E, 8);
  } else {
    g = StraightD(D{midV, b0.h}, b0);
    n = StraightD(x, b1);
    sideR = piece(E, 4);
    sideL = reversed(E, 7);
  }
  const double u = RatioD(g.q[1].h - left, right - left), u2 = RatioD(g.q[1].h - right, left - right);
  for (int j = 1; j <= 2; ++j) n.q[j] = n.q[j] + u * DevD(sideR, j) + u2 * DevD(sideL, j);
  double s = RatioD(g.q[0].v - p.v, g.q[0].v - g.q[3].v);
  if (s >= 1) s = 1;
  return {x, BezD(n, s)};
}

// Within `tolerance` raw units on both axes.
::testing::AssertionResult Near(const LongPt& got, D want, double tolerance) {
  if (std::fabs(got.v - want.v) <= tolerance && std::fabs(got.h - want.h) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.v << ", " << got.h << "), want (" << want.v << ", "
                                       << want.h << ")";
}

constexpr LongRect kBox = LTRB(30, 40, 130, 200);  // B, and E0 its outline

// "n units of the last bit": of the coordinates, and of the Fixed parameters (t, w, s), whose
// last bit moves a point by the box's longer side / 65536 raw units.
double LastBits(double n, const LongRect& box = kBox) {
  const double side = std::max<double>(box.bottom - box.top, box.right - box.left);
  return n * (1 + side / 65536.0);
}

LongPt MapOne(const EnvelopeOutline& e0, const EnvelopeOutline& e, LongPt p) {
  MapPoint(e0, e, kBox, &p);
  return p;
}

// Anchor `a` moved by d, its two pieces kept straight.
void MoveAnchorStraight(EnvelopeOutline& e, int a, LongPt d) {
  auto shift = [&](int i) { e.At(i) = LongPt{e.At(i).v + d.v, e.At(i).h + d.h}; };
  shift(a);
  // The end of the piece before holds the same point (the corner at 1 is also 32).
  shift(a == 32 ? 1 : a == 1 ? 32 : a - 1);
  auto straighten = [&](int k) {
    const LongPt s = e.At(4 * k - 3), t = e.At(4 * k);
    e.At(4 * k - 2) = LongPt{s.v + (t.v - s.v) / 3, s.h + (t.h - s.h) / 3};
    e.At(4 * k - 1) = LongPt{t.v + (s.v - t.v) / 3, t.h + (s.h - t.h) / 3};
  };
  for (int k = 1; k <= 8; ++k) straighten(k);
}

TEST_F(EnvelopeMappingTest, UnbentEnvelopeMapsEveryPointOntoItself) {
  const EnvelopeOutline e0 = InitialOutline(kBox);
  const LongPt points[] = {
      XY(30, 40),   XY(130, 40),  XY(130, 200), XY(30, 200),   // corners
      XY(80, 40),   XY(130, 120), XY(80, 200),  XY(30, 120),   // side middles
      XY(80, 120),                                             // the centre
      XY(47.3, 120), XY(111, 120),                             // on midV
      XY(80, 55.5), XY(80, 180),                               // on midH
      XY(33.25, 41), XY(129, 199.5), XY(61.7, 77.7), XY(101.01, 150.5), XY(79.99, 120.01),
  };
  for (const LongPt& p : points) {
    EXPECT_TRUE(Near(MapOne(e0, e0, p), Of(p), LastBits(2))) << dxtest::Text(p);
  }
}

// With the top middle moved by d and the pieces straight, the centre K moves by d / 2, a point
// on midV goes to X, and a grid of points follows the model.
TEST_F(EnvelopeMappingTest, TopMiddleMovedWithStraightPieces) {
  const EnvelopeOutline e0 = InitialOutline(kBox);
  for (const LongPt d : {XY(0, -24), XY(9.5, 13), XY(-17.25, 30)}) {
    SCOPED_TRACE(dxtest::Text(d));
    EnvelopeOutline e = e0;
    MoveAnchorStraight(e, kTopMiddle, d);
    const LongPt centre = XY(80, 120);
    EXPECT_TRUE(Near(MapOne(e0, e, centre), D{centre.v + d.v / 2.0, centre.h + d.h / 2.0}, LastBits(2)));
    for (const LongPt p : {XY(35, 120), XY(60, 120), XY(99, 120), XY(128, 120)}) {
      EXPECT_TRUE(Near(MapOne(e0, e, p), Model(e0, e, p).x, LastBits(4))) << "on midV " << dxtest::Text(p);
    }
    for (double x = 30; x <= 130; x += 12.5) {
      for (double y = 40; y <= 200; y += 20) {
        EXPECT_TRUE(Near(MapOne(e0, e, XY(x, y)), Model(e0, e, XY(x, y)).mapped, LastBits(4))) << x << ", " << y;
      }
    }
  }
}

// Curved pieces and moved corners: the grid against the model.
TEST_F(EnvelopeMappingTest, BentEnvelopeMatchesTheModel) {
  const EnvelopeOutline e0 = InitialOutline(kBox);
  srand(58);
  for (int round = 0; round < 4; ++round) {
    EnvelopeOutline e = e0;
    for (int i = 1; i <= 32; ++i) {
      e.At(i).v += U((rand() % 2001 - 1000) / 50.0);
      e.At(i).h += U((rand() % 2001 - 1000) / 50.0);
    }
    // The closing point and the shared ends of neighbouring pieces stay one point.
    for (int k = 1; k < 8; ++k) e.At(4 * k + 1) = e.At(4 * k);
    e.At(32) = e.At(1);
    for (double x = 30; x <= 130; x += 10) {
      for (double y = 40; y <= 200; y += 16) {
        EXPECT_TRUE(Near(MapOne(e0, e, XY(x, y)), Model(e0, e, XY(x, y)).mapped, LastBits(4))) << x << ", " << y;
      }
    }
  }
}

// Zero width: every ratio whose divisor is 0 is 0, so a vertical line maps along the bent
// fibres instead of to the saturated end of the range.
TEST_F(EnvelopeMappingTest, ZeroWidthBounds) {
  const LongRect line = LTRB(50, 40, 50, 140);
  const EnvelopeOutline e0 = InitialOutline(line);
  EnvelopeOutline e = e0;
  for (int i = 1; i <= 32; ++i) e.At(i).h += U(5);
  for (double y : {40.0, 65.0, 90.0, 140.0}) {
    LongPt p = XY(50, y);
    MapPoint(e0, e, line, &p);
    EXPECT_TRUE(Near(p, Model(e0, e, XY(50, y)).mapped, LastBits(4, line))) << y;
    EXPECT_LT(std::abs(p.h - U(55)), U(1)) << y;
  }
}

TEST_F(EnvelopeMappingTest, ApplyMapsEachMemberFromItsSource) {
  // A group with a nested group; shapes differ, so a wrong pairing shows.
  const std::vector<std::vector<LongPt>> shapes = {RectCurve(LTRB(-60, -40, -10, -5)),
                                                   RectCurve(LTRB(0, 0, 30, 30)),
                                                   RectCurve(LTRB(-20, 10, 5, 60))};
  auto make = [&] {
    const ObjectNumber a = MakeCurve(shapes[0]), b = MakeCurve(shapes[1]), c = MakeCurve(shapes[2]);
    return MakeGroup({a, MakeGroup({b, c})});
  };
  const ObjectNumber t = make();
  const ObjectNumber p = Loose(make());
  // The object lies at negative coordinates: its reference rectangle still surrounds it.
  const LongRect b = PointBounds(p);
  EXPECT_EQ(b, LTRB(-60, -40, 30, 60));
  const EnvelopeOutline e0 = InitialOutline(b);
  const ObjectNumber r = Loose(MakeCurve(OutlinePoints(e0)));
  EnvelopeOutline e = e0;
  MoveAnchorStraight(e, kTopMiddle, XY(4, -15));
  e.At(14).h += U(9);
  const ObjectNumber q = Loose(NewEnvelopeObject(e));

  EXPECT_EQ(ApplyEnvelope(t, p, q, r), 1);
  EXPECT_EQ(g.bounds, b);
  const ObjectNumber inner = HostGetListItem(t, 1);
  const ObjectNumber members[3] = {HostGetListItem(t, 0), HostGetListItem(inner, 0), HostGetListItem(inner, 1)};
  LongRect all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < 3; ++i) {
    std::vector<LongPt> want = shapes[static_cast<size_t>(i)];
    for (LongPt& pt : want) MapPoint(e0, e, b, &pt);
    EXPECT_EQ(PathPoints(members[i]), want) << "member " << i;
    const LongRect mb = host().Bounds(members[i]);
    all = LongRect{std::min(all.top, mb.top), std::min(all.left, mb.left), std::max(all.bottom, mb.bottom),
                   std::max(all.right, mb.right)};
  }
  // The group's bounds follow its members.
  EXPECT_EQ(host().Bounds(t), all);
  // The unbent envelope gives the source back.
  const ObjectNumber q0 = Loose(NewEnvelopeObject(e0));
  EXPECT_EQ(ApplyEnvelope(t, p, q0, r), 1);
  for (int i = 0; i < 3; ++i) {
    const std::vector<LongPt> got = PathPoints(members[i]);
    ASSERT_EQ(got.size(), shapes[static_cast<size_t>(i)].size());
    for (size_t j = 0; j < got.size(); ++j) EXPECT_TRUE(Near(got[j], Of(shapes[static_cast<size_t>(i)][j]), LastBits(2, b)));
  }
}

// Out of memory at any allocation of an application: the answer says so (`kMappingOutOfMemory`), no block is left, and
// each member holds either its mapped points or its old ones.
TEST_F(EnvelopeMappingTest, AllocationFailuresLeaveWholeMembers) {
  const std::vector<std::vector<LongPt>> shapes = {RectCurve(LTRB(0, 0, 30, 20)), RectCurve(LTRB(10, 5, 50, 40)),
                                                   RectCurve(LTRB(-5, 20, 25, 45))};
  auto make = [&] { return MakeGroup({MakeCurve(shapes[0]), MakeCurve(shapes[1]), MakeCurve(shapes[2])}); };
  const ObjectNumber p = Loose(make());
  const EnvelopeOutline e0 = InitialOutline(PointBounds(p));
  EnvelopeOutline e = e0;
  MoveAnchorStraight(e, kRightMiddle, XY(12, 3));
  const ObjectNumber q = Loose(NewEnvelopeObject(e)), r = Loose(MakeCurve(OutlinePoints(e0)));
  std::vector<std::vector<LongPt>> mapped = shapes;
  for (auto& s : mapped) {
    for (LongPt& pt : s) MapPoint(e0, e, PointBounds(p), &pt);
  }
  const size_t handles = host().Leaks(-1).size();
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    const ObjectNumber t = make();
    host().FailAllocation(k);
    const int answer = ApplyEnvelope(t, p, q, r);
    if (!host().FailAllocationPending()) {
      EXPECT_EQ(answer, kMappingOutOfMemory);
      for (int i = 0; i < 3; ++i) {
        const std::vector<LongPt> got = PathPoints(HostGetListItem(t, static_cast<int16_t>(i)));
        EXPECT_TRUE(got == shapes[static_cast<size_t>(i)] || got == mapped[static_cast<size_t>(i)]) << i;
      }
      EXPECT_EQ(host().Leaks(-1).size(), handles);
      HostDisposeObject(t);
      continue;
    }
    host().FailAllocation(0);
    EXPECT_EQ(answer, 1);
    EXPECT_GT(k, 3);
    break;
  }
}

// A target member with fewer points than its source gets the whole mapped list.
TEST_F(EnvelopeMappingTest, ShortTargetMemberIsResized) {
  std::vector<LongPt> two = RectCurve(LTRB(0, 0, 40, 20));
  const ObjectNumber t = MakeCurve(std::vector<LongPt>(two.begin(), two.begin() + 4));
  const ObjectNumber p = Loose(MakeCurve(two));
  const EnvelopeOutline e0 = InitialOutline(PointBounds(p));
  EXPECT_EQ(ApplyEnvelope(t, p, Loose(NewEnvelopeObject(e0)), Loose(MakeCurve(OutlinePoints(e0)))), 1);
  EXPECT_EQ(PathPoints(t).size(), two.size());
}

// A point outside B (the bounds walk ended at a member that is no curve): one alert, that
// member stays as it was, the others are mapped and the answer is 0. A group against a curve
// cannot be paired.
TEST_F(EnvelopeMappingTest, PointOutsideTheBoundsAndUnpairedMembers) {
  const std::vector<LongPt> first = RectCurve(LTRB(0, 0, 40, 20)), last = RectCurve(LTRB(60, 60, 90, 80));
  const ObjectNumber t = MakeGroup({MakeCurve(first), MakeGroup({MakeCurve(first)}), MakeCurve(first)});
  const ObjectNumber p = Loose(MakeGroup({MakeCurve(first), MakeRect(LTRB(0, 0, 5, 5)), MakeCurve(last)}));
  const EnvelopeOutline e0 = InitialOutline(PointBounds(p));
  EXPECT_EQ(PointBounds(p), LTRB(0, 0, 40, 20));
  EnvelopeOutline e = e0;
  MoveAnchorStraight(e, kTopMiddle, XY(0, -10));
  const ObjectNumber q = Loose(NewEnvelopeObject(e)), r = Loose(MakeCurve(OutlinePoints(e0)));
  dxwin::ClearShown();
  EXPECT_EQ(ApplyEnvelope(t, p, q, r), 0);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Alert !!!! Its not within the Rectangle");
  EXPECT_EQ(PathPoints(HostGetListItem(t, 2)), first);
  EXPECT_NE(PathPoints(HostGetListItem(t, 0)), first);

  const ObjectNumber t2 = MakeGroup({MakeCurve(first)});
  EXPECT_EQ(ApplyEnvelope(t2, Loose(MakeCurve(first)), q, r), 0);
  EXPECT_EQ(PathPoints(HostGetListItem(t2, 0)), first);
  // Outlines of fewer than 32 points are refused before anything is touched.
  const ObjectNumber shortOutline = Loose(MakeCurve(first));
  EXPECT_EQ(ApplyEnvelope(t2, t2, shortOutline, r), 0);
}

// What the user gets: a rectangle drawn by a script at zoom 2, scrolled, enveloped through the
// core on the real host with its top middle pulled up, then drawn at that view.
TEST_F(EnvelopeMappingTest, ScriptedDrawingBentAtZoomTwoScrolled) {
  const std::string made = Run("view 2 40 20\npolygon 60 50 140 50 140 110 60 110 60 50\n");
  const ObjectNumber polygon = static_cast<ObjectNumber>(std::stoi(made.substr(made.find('#') + 1)));
  // The object is converted to a curve before the envelope is applied.
  const HostHandle curve = HostObjectToCurve(polygon);
  ASSERT_NE(curve, 0u);
  const auto* list = static_cast<const PointList*>(HostLockHandle(curve));
  const std::vector<LongPt> points(list->Points(), list->Points() + list->count);
  HostFreeHandle(curve);
  HostDisposeObject(polygon);
  const ObjectNumber t = MakeCurve(points);
  const ObjectNumber p = Loose(MakeCurve(points));
  const LongRect b = PointBounds(p);
  EXPECT_EQ(b, LTRB(60, 50, 140, 110));
  const Tree tree = Envelop(t, p);
  EnvelopeOutline e = InitialOutline(b);
  MoveAnchorStraight(e, kTopMiddle, XY(0, -30));
  SetOutline(tree.envelope, e);
  const int redraws = hostapp::WindowInvalidations(host());
  EXPECT_EQ(ApplyEnvelope(t, p, tree.envelope, tree.reference), 1);
  EXPECT_EQ(hostapp::WindowInvalidations(host()), redraws + 3);  // T's area, and r as both rectangles
  // The top edge's controls went two thirds of the way up the tent (the curve's bounds hold its
  // control points); the curve itself peaks at three quarters of their height, at 35.
  const LongRect bent = host().Bounds(t);
  EXPECT_NEAR(dxtest::Units(bent.top), 30, 0.01);
  EXPECT_EQ(bent.left, U(60));
  EXPECT_EQ(bent.bottom, U(110));
  EXPECT_EQ(FindEnvelope(t), tree.envelope);

  const dxtest::Image image = Render(240, 200);
  // Window pixels at zoom 2 from the scrolled origin (40, 20).
  auto px = [](double x) { return static_cast<int>((x - 40) * 2); };
  auto py = [](double y) { return static_cast<int>((y - 20) * 2); };
  EXPECT_GT(image.InkIn(px(98), py(34), px(102), py(36.5)), 0);  // the peak
  EXPECT_EQ(image.InkIn(px(95), py(26), px(105), py(33.5)), 0);  // above it
  EXPECT_GT(image.InkIn(px(59), py(49), px(61), py(51)), 0);     // the corner stays
  EXPECT_EQ(image.InkIn(px(90), py(20), px(110), py(24)), 0);    // Q draws nothing of its own
}

}  // namespace
}  // namespace envtest
