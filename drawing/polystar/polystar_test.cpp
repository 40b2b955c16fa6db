// The polygon and star tools: the figure geometry against a double-precision construction, the
// point counts, the stored settings, the dialog rules, and the tools driven through the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dxwin/script.h"
#include "hostapp/testing/kit.h"
#include "hostapp/drawing.h"
#include "host/services.h"
#include "shape.h"

namespace {

using dxtest::PointsOf;
// A point from its vertical and horizontal coordinates, in the order of LongPt.
constexpr LongPt P(double v, double h) { return LongPt{dxtest::U(v), dxtest::U(h)}; }
using dxtest::U;
using polystar::Mode;
using polystar::Settings;

Settings S(int sides, Mode mode) { return Settings{static_cast<int16_t>(sides), static_cast<int16_t>(mode), 0}; }

TEST(PolystarShape, PointCountsPerMode) {
  struct Case {
    int sides;
    Mode mode;
    int32_t count;
  } cases[] = {
      {5, Mode::kFrame, 6},          {5, Mode::kSpokes, 11},  {5, Mode::kWheel, 16},
      {5, Mode::kStar, 6},           {5, Mode::kStarOutline, 11},
      {100, Mode::kStarOutline, 201}, {100, Mode::kWheel, 301}, {3, Mode::kFrame, 4},
      // Not drawable: no list at all.
      {2, Mode::kFrame, 0},          {101, Mode::kFrame, 0},  {0, Mode::kWheel, 0},
      {6, Mode::kStar, 0},           {8, Mode::kStar, 9},     {6, Mode::kStarOutline, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(polystar::PointCount(S(c.sides, c.mode)), c.count) << c.sides << " sides, mode " << int(c.mode);
  }
  EXPECT_EQ(polystar::PointCount(Settings{5, 5, 0}), 0);
  EXPECT_EQ(polystar::PointCount(Settings{5, -1, 0}), 0);
}

TEST(PolystarShape, StoredRecordsThatCannotBeDrawnCountAsAbsent) {
  struct Case {
    std::vector<uint8_t> bytes;
    Settings expected;
  } cases[] = {
      {{7, 0, 1, 0, 0, 0}, {7, 1, 0}},          // 7 sides, Spokes
      {{7, 0, 1, 0, 9, 9, 1, 2, 3}, {7, 1, 0x0909}},  // longer records: the first six bytes
      {{7, 0, 1, 0}, polystar::kPolygonDefaults},     // too short
      {{0, 0, 1, 0, 0, 0}, polystar::kPolygonDefaults},   // 0 sides would divide by zero
      {{101, 0, 1, 0, 0, 0}, polystar::kPolygonDefaults}, // beyond the point-count table
      {{5, 0, 5, 0, 0, 0}, polystar::kPolygonDefaults},   // no mode 5
      {{5, 0, 0xFF, 0xFF, 0, 0}, polystar::kPolygonDefaults},
      {{6, 0, 3, 0, 0, 0}, polystar::kPolygonDefaults},   // a Star that misses points
      {{2, 0, 0, 0, 0, 0}, polystar::kPolygonDefaults},
  };
  for (const Case& c : cases) {
    const Settings s = polystar::SettingsFromStore(c.bytes.data(), c.bytes.size(), polystar::kPolygonDefaults);
    EXPECT_EQ(+s.sides, +c.expected.sides);
    EXPECT_EQ(+s.mode, +c.expected.mode);
  }
  const Settings none = polystar::SettingsFromStore(nullptr, 0, polystar::kStarDefaults);
  EXPECT_EQ(+none.sides, 5);
  EXPECT_EQ(+none.mode, 4);
}

TEST(PolystarShape, ShiftConstraint) {
  struct Case {
    LongPt point;
    bool centre;
    LongPt expected;
  } cases[] = {
      // Centre mode: the first vertex goes onto the nearer axis through the anchor.
      {P(13, 21), true, P(10, 21)},
      {P(11, 25), true, P(10, 25)},
      {P(4, 8), true, P(4, 10)},
      // Box mode: a square in the quadrant of the point.
      {P(14, 22), false, P(22, 22)},   // down right
      {P(4, 7), false, P(4, 4)},       // up left: the sign rule keeps the quadrant
      {P(4, 18), false, P(2, 18)},     // up right
      {P(30, 5), false, P(30, -10)},   // down left
  };
  for (const Case& c : cases) {
    LongPt p = c.point;
    polystar::ConstrainToAxis(P(10, 10), &p, c.centre);
    EXPECT_EQ(p, c.expected) << (p.v / 65536.0) << ", " << (p.h / 65536.0);
  }
}

TEST(PolystarShape, DialogRules) {
  struct Ok {
    int sides, mode;
    bool star;
    bool valid;
    int corrected, message;
  } ok[] = {
      {2, 0, false, false, 3, 50}, {0, 2, false, false, 3, 50}, {3, 0, false, true, 3, 0},
      {6, 3, true, false, 8, 51},  {10, 3, true, false, 12, 51}, {12, 3, true, true, 12, 0},
      {7, 3, true, true, 7, 0},    {6, 4, true, true, 6, 0},     {2, 4, true, false, 3, 50},
      {6, 3, false, true, 6, 0},  // the polygon dialog has no Star mode to check
  };
  for (const Ok& c : ok) {
    const polystar::OkCheck r = polystar::CheckOnOk(static_cast<int16_t>(c.sides), static_cast<int16_t>(c.mode), c.star);
    EXPECT_EQ(r.valid, c.valid) << c.sides;
    EXPECT_EQ(r.sides, c.corrected) << c.sides;
    EXPECT_EQ(r.message, c.message) << c.sides;
  }
  EXPECT_EQ(polystar::ReadEditValue(200, true).value, 100);
  EXPECT_TRUE(polystar::ReadEditValue(200, true).rejected);
  EXPECT_EQ(polystar::ReadEditValue(100, true).value, 100);
  EXPECT_FALSE(polystar::ReadEditValue(100, true).rejected);
  EXPECT_EQ(polystar::ReadEditValue(55, false).value, 0);
  EXPECT_TRUE(polystar::ReadEditValue(55, false).rejected);
}

// The same figures built in double precision, in the order of each mode's table.
std::vector<LongPt> Reference(const Settings& s, const LongPt& a, const LongPt& p, bool centre) {
  const int n = s.sides;
  const double av = a.v / 65536.0, ah = a.h / 65536.0, pv = p.v / 65536.0, ph = p.h / 65536.0;
  double cv = av, ch = ah, qv = pv, qh = ph, sx = 1, sy = 1;
  if (!centre) {
    cv = (av + pv) / 2;
    ch = (ah + ph) / 2;
    qv = av;
    qh = ch;
    const double dh = std::fabs(ah - ph), dv = std::fabs(av - pv);
    if (dh < dv) sx = dh / dv; else if (dh > 0) sy = dv / dh; else sy = 1;
  }
  const double r = std::hypot(pv - cv, ph - ch);
  const double a0 = std::atan2(qv - cv, qh - ch);
  // The angle step and t are whole Fixed units (integer divisions), as the tools compute them.
  const double step = (411776 / n) / 65536.0;
  double inner = r / 8;
  if (n > 4) {
    int j = n - 3;
    if (n % 2 == 0) --j;
    const double t = (j * 205888 / n / 2) / 65536.0;
    inner = r * std::cos(step / 2) - std::tan(t) * r * std::sin(step / 2);
  }
  auto vertex = [&](double radius, double angle) {
    return LongPt{U(cv + sy * radius * std::sin(angle)), U(ch + sx * radius * std::cos(angle))};
  };
  const LongPt ctr{U(cv), U(ch)};
  const int count = polystar::PointCount(s);
  std::vector<LongPt> out(static_cast<size_t>(count));
  const int k = n % 2 == 0 ? n / 2 - 1 : 2;
  for (int j = 1; j <= n; ++j) {
    const double th = a0 + (j - 1) * step;
    const LongPt v = vertex(r, th);
    switch (static_cast<Mode>(s.mode)) {
      case Mode::kFrame: out[j - 1] = v; break;
      case Mode::kSpokes: out[2 * j - 2] = ctr; out[2 * j - 1] = v; break;
      case Mode::kWheel: out[3 * j - 3] = v; out[3 * j - 2] = ctr; out[3 * j - 1] = v; break;
      case Mode::kStar: out[(j * k) % n] = v; break;
      case Mode::kStarOutline: out[2 * j - 2] = v; out[2 * j - 1] = vertex(inner, th + step / 2); break;
    }
  }
  out[count - 1] = out[0];
  return out;
}

class PolystarGeometry : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }

  std::vector<LongPt> Build(const Settings& s, const LongPt& a, const LongPt& p, bool centre) {
    const int32_t count = polystar::PointCount(s);
    std::vector<uint8_t> bytes(8 + 8 * static_cast<size_t>(count));
    auto* list = reinterpret_cast<PointList*>(bytes.data());
    list->count = count;
    polystar::BuildShape(s, a, p, centre, list);
    return dxtest::PointsOf(bytes);
  }
};

TEST_F(PolystarGeometry, EveryModeMatchesTheConstruction) {
  const int sides[] = {3, 4, 5, 6, 7, 8, 12, 100};
  const Mode modes[] = {Mode::kFrame, Mode::kSpokes, Mode::kWheel, Mode::kStar, Mode::kStarOutline};
  struct Drag {
    LongPt a, p;
    bool centre;
  } drags[] = {
      {P(100, 100), P(60, 130), true},
      {P(-20, 40), P(-20, 75.5), true},
      {P(10, 10), P(90, 50), false},   // a tall box
      {P(50, 80), P(20, 0), false},    // a wide box, dragged up and left
  };
  for (int n : sides) {
    for (Mode m : modes) {
      const Settings s = S(n, m);
      if (polystar::PointCount(s) == 0) continue;
      for (const Drag& d : drags) {
        const std::vector<LongPt> got = Build(s, d.a, d.p, d.centre);
        const std::vector<LongPt> want = Reference(s, d.a, d.p, d.centre);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
          // The inner radius of a star outline with many points multiplies by a large tangent
          // taken from 2^-16 sines: allow it 0.05 units.
          const int slack = m == Mode::kStarOutline && i % 2 == 1 ? 3300 : 300;
          // The radius comes out of the square root in steps of 256 units of 2^-16 (it is taken
          // of coordinates scaled down by 2^8); sine and multiplies add a few units more.
          EXPECT_NEAR(got[i].v, want[i].v, slack) << n << " sides, mode " << int(m) << ", point " << i + 1;
          EXPECT_NEAR(got[i].h, want[i].h, slack) << n << " sides, mode " << int(m) << ", point " << i + 1;
        }
        EXPECT_EQ(got.front(), got.back());
      }
    }
  }
}

TEST_F(PolystarGeometry, GoldenFramesOnTheAxes) {
  // A square from its centre with the first vertex straight to the right: every vertex lies on an
  // axis, where the host's sine and cosine are exact.
  EXPECT_EQ(Build(S(4, Mode::kFrame), P(10, 10), P(10, 30), true),
            (std::vector<LongPt>{P(10, 30), P(30, 10), P(10, -10), P(-10, 10), P(10, 30)}));
  // Spokes: the centre, a vertex, and so on; every spoke is drawn out and back.
  EXPECT_EQ(Build(S(4, Mode::kSpokes), P(0, 0), P(-8, 0), true),
            (std::vector<LongPt>{P(0, 0), P(-8, 0), P(0, 0), P(0, 8), P(0, 0), P(8, 0), P(0, 0), P(0, -8), P(0, 0)}));
  // Star with 4 points joins every point to the next: a square (vertex j stored at j mod 4 + 1).
  EXPECT_EQ(Build(S(4, Mode::kStar), P(0, 0), P(0, 5), true),
            (std::vector<LongPt>{P(-5, 0), P(0, 5), P(5, 0), P(0, -5), P(-5, 0)}));
  // A box of no size: every point at the anchor.
  const std::vector<LongPt> click = Build(S(5, Mode::kWheel), P(3, 4), P(3, 4), false);
  ASSERT_EQ(click.size(), 16u);
  for (const LongPt& p : click) EXPECT_EQ(p, P(3, 4));
}

TEST_F(PolystarGeometry, StarOutlineInnerRadius) {
  struct Case {
    int n;
    double ratio;
  } cases[] = {{3, 0.125}, {4, 0.125}, {5, 0.381966}, {6, 0.57735}, {8, 0.541196}};
  for (const Case& c : cases) {
    const std::vector<LongPt> pts = Build(S(c.n, Mode::kStarOutline), P(0, 0), P(0, 64), true);
    const double r = std::hypot(pts[1].v / 65536.0, pts[1].h / 65536.0);
    EXPECT_NEAR(r / 64, c.ratio, 2e-4) << c.n;
  }
}

TEST_F(PolystarGeometry, ScaleFactor) {
  EXPECT_EQ(polystar::ScaleFactor(0), kFixedOne);
  EXPECT_EQ(polystar::ScaleFactor(1), kFixedOne);
  EXPECT_EQ(polystar::ScaleFactor(-1), kFixedOne);
  EXPECT_EQ(polystar::ScaleFactor(3), 3 * kFixedOne);
  EXPECT_EQ(polystar::ScaleFactor(-4), kFixedOne / 4);
}

}  // namespace

// ---- the tools through the host

namespace {

class PolystarTools : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    polygon_ = ToolIndex(FourCC("NGON"));
    star_ = ToolIndex(FourCC("STAR"));
  }
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(text, &error)) << error;
  }
  // Stores a settings record for a tool and has it read again.
  void Store(int tool, uint32_t creator, int16_t id, const std::vector<uint8_t>& bytes) {
    const HostHandle h = static_cast<HostHandle>(host_->Call(HostAllocHandle.kNumber, {static_cast<intptr_t>(bytes.size()), 2}));
    std::memcpy(reinterpret_cast<void*>(host_->Call(HostLockHandle.kNumber, {h})), bytes.data(), bytes.size());
    EXPECT_EQ(host_->Call(HostStorePut.kNumber, {creator, FourCC("SEXY"), h, id, 0}), 0);
    host_->Call(HostFreeHandle.kNumber, {h});
    Send(tool, TM_INIT);
  }
  // A drag with the tool; the object it left (0 for none).
  ObjectNumber Drag(int tool, const std::string& script) {
    // Keys held before the press go down first; the gesture starts with the press.
    std::string rest = script;
    while (rest.rfind("keydown ", 0) == 0) {
      const size_t end = rest.find('\n') + 1;
      Script(rest.substr(0, end));
      while (dxwin::ScriptRemaining() > 0) dxwin::PollInput();
      rest = rest.substr(end);
    }
    Script(rest);
    // The host puts the feedback state in force for the gesture; the tools draw in it outside
    // paint mode.
    shown_ = 0;
    hostapp::SetTrackingPollHook(*host_, [this] {
      shown_ = std::max(shown_, hostapp::VisibleFeedback(*host_).size());
    });
    std::string error;
    const ObjectNumber n = hostapp::PressWithTool(*host_, tool, &error);
    hostapp::SetTrackingPollHook(*host_, nullptr);
    EXPECT_TRUE(hostapp::FeedbackEmpty(*host_)) << "feedback left on the screen";
    return n;
  }
  // The manager dialog as the user left it (its controls when it closed).
  dxwin::DialogRecord Manager(int tool, const std::string& script) {
    dxwin::ClearShown();
    Script(script);
    Send(tool, TM_OPEN_MANAGER);
    EXPECT_FALSE(dxwin::Shown().dialogs.empty());
    return dxwin::Shown().dialogs.empty() ? dxwin::DialogRecord{} : dxwin::Shown().dialogs.back();
  }
  static std::string Text(const dxwin::DialogRecord& d, int id) {
    for (const auto& c : d.controls) {
      if (c.id == id) return c.text;
    }
    return "?";
  }
  static int Check(const dxwin::DialogRecord& d, int id) {
    for (const auto& c : d.controls) {
      if (c.id == id) return c.check;
    }
    return -1;
  }
  int polygon_ = -1;
  int star_ = -1;
  size_t shown_ = 0;  // most feedback figures visible at one poll of the last gesture
};

TEST_F(PolystarTools, TwoToolsWithTheirOwnDescriptorsEntriesAndSettings) {
  const hostapp::ToolInfo& a = host_->Tool(polygon_);
  const hostapp::ToolInfo& b = host_->Tool(star_);
  EXPECT_EQ(a.ordinal, 1);
  EXPECT_EQ(a.entryName, "_ngonmain");
  EXPECT_EQ(a.name, "Polystar");
  EXPECT_EQ(b.ordinal, 2);
  EXPECT_EQ(b.entryName, "_starmain");
  EXPECT_EQ(b.name, "Star");
  for (const hostapp::ToolInfo* t : {&a, &b}) {
    EXPECT_EQ(+t->descriptor.kindFlags, 0x0001u);
    EXPECT_EQ(+t->descriptor.flagsB, 0x10440500u);
    EXPECT_EQ(+t->descriptor.flagsC, 0x08000002u);
  }

  // Without stored settings: a five-sided Wheel and a five-pointed Star Outline.
  const std::string drag = "press 100 100\nmove 130 140\nrelease\n";
  EXPECT_EQ(PointsOf(host_->ObjectData(Drag(polygon_, drag))).size(), 16u);
  EXPECT_EQ(PointsOf(host_->ObjectData(Drag(star_, drag))).size(), 11u);

  // Each reads its own record; an unusable one counts as none.
  Store(polygon_, FourCC("NGON"), 1000, {7, 0, 1, 0, 0, 0});
  Store(star_, FourCC("STAR"), 1001, {0, 0, 3, 0, 0, 0});
  EXPECT_EQ(PointsOf(host_->ObjectData(Drag(polygon_, drag))).size(), 15u);  // 7 Spokes
  EXPECT_EQ(PointsOf(host_->ObjectData(Drag(star_, drag))).size(), 11u);
  Store(star_, FourCC("STAR"), 1001, {9, 0, 3, 0, 0, 0, 0, 0});
  EXPECT_EQ(PointsOf(host_->ObjectData(Drag(star_, drag))).size(), 10u);  // 9 Star
  EXPECT_EQ(PointsOf(host_->ObjectData(Drag(polygon_, drag))).size(), 15u);
}

TEST_F(PolystarTools, GoldenFiguresOfADragFromTheCentre) {
  // Ctrl: centre mode, the first vertex at the mouse. Four sides keep every vertex on an axis.
  struct Case {
    std::vector<uint8_t> record;
    std::vector<LongPt> points;
  } cases[] = {
      {{4, 0, 0, 0, 0, 0}, {P(100, 140), P(140, 100), P(100, 60), P(60, 100), P(100, 140)}},
      {{4, 0, 1, 0, 0, 0},
       {P(100, 100), P(100, 140), P(100, 100), P(140, 100), P(100, 100), P(100, 60), P(100, 100), P(60, 100), P(100, 100)}},
      {{4, 0, 2, 0, 0, 0},
       {P(100, 140), P(100, 100), P(100, 140), P(140, 100), P(100, 100), P(140, 100), P(100, 60), P(100, 100),
        P(100, 60), P(60, 100), P(100, 100), P(60, 100), P(100, 140)}},
      {{4, 0, 3, 0, 0, 0}, {P(60, 100), P(100, 140), P(140, 100), P(100, 60), P(60, 100)}},
  };
  for (const Case& c : cases) {
    Store(polygon_, FourCC("NGON"), 1000, c.record);
    const ObjectNumber n = Drag(polygon_, "keydown CONTROL\npress 100 100\nmove 120 100\nmove 140 100\nrelease\nkeyup CONTROL\n");
    ASSERT_GT(n, 0);
    EXPECT_EQ(host_->Header(n)->kind, OBJ_POLYGON);
    EXPECT_EQ(+host_->Header(n)->owner, 0u);
    EXPECT_EQ(PathPoints(n), c.points) << "mode " << int(c.record[2]);
    // The figure showed while the mouse moved, every line of it: spokes drawn out and back
    // are drawn once, so NOT-XOR does not hide them.
    const size_t lines[] = {4, 4, 8, 4};
    EXPECT_EQ(shown_, lines[c.record[2]]) << "mode " << int(c.record[2]);
  }
  // Star Outline: the outer points on the axes, the inner ones at R / 8 between them.
  Store(star_, FourCC("STAR"), 1001, {4, 0, 4, 0, 0, 0});
  const ObjectNumber n = Drag(star_, "keydown CONTROL\npress 100 100\nmove 140 100\nrelease\nkeyup CONTROL\n");
  const std::vector<LongPt> pts = PathPoints(n);
  ASSERT_EQ(pts.size(), 9u);
  EXPECT_EQ(pts[0], P(100, 140));
  EXPECT_EQ(pts[2], P(140, 100));
  EXPECT_NEAR(pts[1].v, U(100 + 5 * std::sqrt(0.5)), 64);
  EXPECT_NEAR(pts[1].h, U(100 + 5 * std::sqrt(0.5)), 64);

  // The host's scale setting multiplies the finished points.
  host_->SetValueInt(HV_SETTING_13, 2);
  Store(polygon_, FourCC("NGON"), 1000, {4, 0, 0, 0, 0, 0});
  const ObjectNumber scaled = Drag(polygon_, "keydown CONTROL\npress 100 100\nmove 140 100\nrelease\nkeyup CONTROL\n");
  EXPECT_EQ(PathPoints(scaled), (std::vector<LongPt>{P(200, 280), P(280, 200), P(200, 120), P(120, 200), P(200, 280)}));
}

TEST_F(PolystarTools, ClicksWithoutMoving) {
  // Released before the first pass: nothing, and the new object is gone.
  EXPECT_EQ(Drag(polygon_, "press 100 100\nrelease\n"), 0);
  EXPECT_TRUE(host_->LayerObjects().empty());
  // Held for a pass with the modifier up: a figure of radius 0 at the anchor.
  const ObjectNumber n = Drag(polygon_, "press 100 100\nwait 5\nrelease\n");
  ASSERT_GT(n, 0);
  const std::vector<LongPt> pts = PathPoints(n);
  ASSERT_EQ(pts.size(), 16u);
  for (const LongPt& p : pts) EXPECT_EQ(p, P(100, 100));
  // With the modifier down nothing changes from the start state: nothing is built.
  EXPECT_EQ(Drag(polygon_, "keydown CONTROL\npress 100 100\nwait 5\nrelease\nkeyup CONTROL\n"), 0);
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{n}));
}

TEST_F(PolystarTools, ShiftKeepsASquareBoxInItsQuadrant) {
  Store(polygon_, FourCC("NGON"), 1000, {6, 0, 0, 0, 0, 0});
  const ObjectNumber n = Drag(polygon_, "keydown SHIFT\npress 100 100\nmove 70 80\nrelease\nkeyup SHIFT\n");
  ASSERT_GT(n, 0);
  // The box is the square from (100, 100) up and to the left to (70, 70): the figure is centred
  // on (85, 85), every vertex equally far from it, the first straight below the centre (the
  // anchor's side of the box).
  const std::vector<LongPt> pts = PathPoints(n);
  ASSERT_EQ(pts.size(), 7u);
  const double r0 = std::hypot(pts[0].v / 65536.0 - 85, pts[0].h / 65536.0 - 85);
  EXPECT_NEAR(r0, 15 * std::sqrt(2.0), 0.01);
  for (const LongPt& p : pts) EXPECT_NEAR(std::hypot(p.v / 65536.0 - 85, p.h / 65536.0 - 85), r0, 0.01);
  EXPECT_EQ(+pts[0].h, U(85));
  EXPECT_GT(+pts[0].v, U(85));
}

TEST_F(PolystarTools, PaintModeRepaintsAndEndsClean) {
  host_->SetValueInt(HV_29, 30);
  const ObjectNumber n = Drag(star_, "press 100 100\nmove 120 110\nmove 130 140\nrelease\n");
  ASSERT_GT(n, 0);
  EXPECT_EQ(host_->GetValueInt(HV_9), 0);
  EXPECT_EQ(PathPoints(n).size(), 11u);
}

TEST_F(PolystarTools, PolygonDialogValidation) {
  // Two sides: message 50, the count becomes 3 and the dialog stays; the second OK closes it.
  dxwin::DialogRecord d = Manager(polygon_, "type 104 \"2\"\nclick 1\nanswer ok\nclick 1\n");
  EXPECT_EQ(d.caption, "Polystar Manager");
  EXPECT_EQ(d.result, 1);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "The number of sides must\nbe at least three.");
  EXPECT_EQ(Text(d, 104), "3");

  // 200 becomes 100 with a beep.
  d = Manager(polygon_, "type 104 \"200\"\nclick 1\n");
  EXPECT_EQ(Text(d, 104), "100");
  EXPECT_FALSE(dxwin::Shown().beeps.empty());
  EXPECT_EQ(d.result, 1);

  // Cancel puts back both the count and the mode, whatever was typed and clicked.
  d = Manager(polygon_, "type 104 \"7\"\ncheck 101 1\nclick 2\n");
  EXPECT_EQ(d.result, 0);
  d = Manager(polygon_, "click 2\n");
  EXPECT_EQ(Text(d, 104), "100");
  EXPECT_EQ(Check(d, 103), 1);  // Wheel, the default
  EXPECT_EQ(Check(d, 101), 0);

  // A preset button sets the count.
  d = Manager(polygon_, "click 107\nclick 1\n");
  EXPECT_EQ(Text(d, 104), "5");
}

TEST_F(PolystarTools, StarDialogRoundsStarCounts) {
  struct Case {
    const char* typed;
    std::string shown;  // "" when accepted at once
    const char* kept;
  } cases[] = {{"6", "8.", "8"}, {"10", "12.", "12"}, {"12", "", "12"}, {"7", "", "7"}};
  const std::string prefix =
      "If the star radio button is chosen, the number of sides\nmust be either an odd number, or 4, 8, 12, 16 ...\n\n"
      "The number of sides has been rounded to ";
  for (const Case& c : cases) {
    const std::string script = std::string("type 101 \"") + c.typed + "\"\ncheck 106 1\nclick 1\n" +
                               (c.shown.empty() ? "" : "answer ok\nclick 1\n");
    const dxwin::DialogRecord d = Manager(star_, script);
    EXPECT_EQ(d.caption, "Star Manager");
    EXPECT_EQ(d.result, 1) << c.typed;
    EXPECT_EQ(Text(d, 101), c.kept);
    if (c.shown.empty()) {
      EXPECT_TRUE(dxwin::Shown().messageBoxes.empty()) << c.typed;
    } else {
      ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u) << c.typed;
      EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, prefix + c.shown);
    }
  }
  // Star Outline takes any count of three or more.
  const dxwin::DialogRecord d = Manager(star_, "type 101 \"6\"\ncheck 107 1\nclick 1\n");
  EXPECT_EQ(d.result, 1);
  EXPECT_TRUE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(Text(d, 101), "6");
}

TEST_F(PolystarTools, NothingLeaksAfterQuit) {
  Drag(polygon_, "press 100 100\nmove 130 140\nrelease\n");
  Drag(star_, "keydown CONTROL\npress 100 100\nmove 130 140\nrelease\nkeyup CONTROL\n");
  Manager(star_, "click 2\n");
  Send(polygon_, TM_CURSOR);
  host_->QuitTool(polygon_);
  host_->QuitTool(star_);
  EXPECT_EQ(host_->LeakReport(polygon_), "");
  EXPECT_EQ(host_->LeakReport(star_), "");
}

}  // namespace
