// The fractal tool: its random source, the point counts per density, the engine on host objects,
// and the menu command as the host drives it.
#include <cmath>

#include "fractalize.h"
#include "host/services.h"
#include "tool_host.h"
#include "windows.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using drawtools::testing::R;
using drawtools::testing::ToolHostTest;
using drawtools::testing::U;

// The first value shows the rule at work: from state 1 the new state is 22695478, and shifting
// that right by 16 gives 346. The state itself moves on with every Next(), so the values hold only
// in this order and from a fresh source.
TEST(RandomSourceTest, SequenceFromSeedOne) {
  fractal::RandomSource r;
  EXPECT_EQ(r.state(), 1u);
  // s = s x 22695477 + 1 (mod 2^32), bits 16..30.
  const int32_t want[] = {346, 130, 10982, 1090, 11656, 7117};
  for (int32_t w : want) EXPECT_EQ(r.Next(), w);
}

// Each density step cuts every straight piece into three, so a polygon of n points ends with (n -
// 1) x 3^d + 1. For 5 points at density 2 that is 4 x 9 + 1 = 37; the added 1 is the end point of
// the last piece.
TEST(PointCountTest, PerDensity) {
  // Polygon of 5 points, curve of two segments (8 points).
  const int64_t polygon[] = {5, 13, 37, 109, 325, 973};
  // A curve counts segments of four points each, and the first three entries are equal because it
  // gets at least nine pieces per segment: 2 x 9 + 1 = 19. From density 3 on it grows like a
  // polygon, 2 x 27 + 1 = 55.
  const int64_t curve[] = {19, 19, 19, 55, 163, 487};
  for (int d = 0; d <= 5; ++d) {
    EXPECT_EQ(fractal::PolygonResultCount(5, d), polygon[d]) << "density " << d;
    EXPECT_EQ(fractal::CurveResultCount(8, d), curve[d]) << "density " << d;
  }
  // These two sizes lie on either side of the limit: 19 x 81 + 1 = 1540 is over it, 18 x 81 + 1 =
  // 1459 is under. TooManyPointsLeavesTheObjectAndTellsTheUser runs the engine on the same two.
  EXPECT_EQ(fractal::PolygonResultCount(20, 4), 1540) << "20 points at density 4 exceed 1500";
  EXPECT_EQ(fractal::PolygonResultCount(19, 4), 1459);
}

// Reads path data laid out as four bytes not looked at here, a 32-bit point count at offset 4,
// then points of 8 bytes from offset 8. Data too short for the count gives an empty list.
std::vector<LongPt> Points(hostapp::Host& host, int16_t object) {
  std::vector<uint8_t> d = host.ObjectData(object);
  std::vector<LongPt> pts;
  if (d.size() < 8) return pts;
  int32_t count;
  std::memcpy(&count, d.data() + 4, 4);
  // Point i ends at byte 16 + 8 x i, so this bound stops before a point that is not wholly there,
  // even when the stored count claims more. A caller then sees fewer points than the count says.
  for (int32_t i = 0; i < count && 16 + 8 * i <= static_cast<int32_t>(d.size()); ++i) {
    LongPt p;
    std::memcpy(&p, d.data() + 8 + 8 * i, 8);
    pts.push_back(p);
  }
  return pts;
}

class FractalizeTest : public ToolHostTest {
 protected:
  void SetUp() override { StartHost(); }

  // Builds the layout that Points() reads back; the first four bytes stay zero. The frame given to
  // CreateObject is only a placeholder and does not match the points.
  int16_t Polygon(const std::vector<LongPt>& pts) {
    std::vector<uint8_t> bytes(8 + 8 * pts.size());
    int32_t n = static_cast<int32_t>(pts.size());
    std::memcpy(bytes.data() + 4, &n, 4);
    std::memcpy(bytes.data() + 8, pts.data(), 8 * pts.size());
    int16_t o = host_->CreateObject(OBJ_POLYGON, R(0, 0, 1, 1));
    EXPECT_TRUE(host_->SetObjectData(o, bytes.data(), bytes.size()));
    return o;
  }
  // A closed polygon of n points on a circle of radius 100 (the last repeats the first).
  int16_t Ring(int n) {
    // Only n - 1 points are computed, and the last is a copy of the first, so closure is exact and
    // not subject to rounding of sin and cos. Ring(5) is therefore a square of four corners. n
    // must be at least 2, since front() needs a point to copy.
    std::vector<LongPt> pts;
    for (int i = 0; i + 1 < n; ++i) {
      double a = 2 * M_PI * i / (n - 1);
      pts.push_back({U(100 + 100 * std::sin(a)), U(100 + 100 * std::cos(a))});
    }
    pts.push_back(pts.front());
    return Polygon(pts);
  }
  // The settings point at the fixture's own random source, so they must not outlive the fixture,
  // and several calls in one test continue a single sequence.
  fractal::FractalSettings Settings(int16_t wiggle, int16_t density) {
    fractal::FractalSettings s;
    s.density = density;
    s.wiggleFactor = fractal::WiggleFactor(wiggle);
    s.random = &random_;
    // The lambda captures nothing, so the counter it raises has to be static. It therefore keeps
    // its value from one test to the next, and a test that reads it must reset it first.
    s.tooManyPoints = [] { ++tooMany_; };
    return s;
  }
  fractal::RandomSource random_;
  static inline int tooMany_ = 0;
};

// The factor grows in proportion to the setting. Read as a 16.16 Fixed, 0x1800 is 0.09375, and
// twice the setting gives twice that; zero must give exactly zero, or the tests without wiggle
// would see points leave their line.
TEST_F(FractalizeTest, WiggleFactor) {
  EXPECT_EQ(fractal::WiggleFactor(10), 0x1800);
  EXPECT_EQ(fractal::WiggleFactor(20), 0x3000);
  EXPECT_EQ(fractal::WiggleFactor(0), 0);
}

TEST_F(FractalizeTest, PolygonCountsAndClosure) {
  for (int d = 0; d <= 5; ++d) {
    SCOPED_TRACE("density " + std::to_string(d));
    // A new ring for every density, because FractalizeObject replaces the points in place and the
    // next round would otherwise start from the enlarged path.
    int16_t o = Ring(5);
    std::vector<LongPt> before = Points(*host_, o);
    fractal::FractalizeObject(o, Settings(10, static_cast<int16_t>(d)));
    std::vector<LongPt> after = Points(*host_, o);
    ASSERT_EQ(static_cast<int64_t>(after.size()), fractal::PolygonResultCount(5, d));
    EXPECT_EQ(host_->Header(o)->kind, OBJ_POLYGON);
    EXPECT_TRUE(after.front() == before.front());
    EXPECT_TRUE(after.back() == after.front()) << "a closed polygon stays closed";
    if (d == 0) {
      EXPECT_EQ(after, before) << "density 0 leaves a polygon as it was";
    }
  }
}

TEST_F(FractalizeTest, CurvesAreCutIntoThreePiecesPerSegmentAndBecomePolygons) {
  // An oval: four cubic segments (16 points) once made a curve.
  for (int d : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE("density " + std::to_string(d));
    int16_t o = host_->CreateObject(OBJ_OVAL, R(0, 0, 60, 100));
    fractal::FractalizeObject(o, Settings(10, static_cast<int16_t>(d)));
    EXPECT_EQ(host_->Header(o)->kind, OBJ_POLYGON);
    EXPECT_EQ(static_cast<int64_t>(Points(*host_, o).size()), fractal::CurveResultCount(16, d));
  }
}

TEST_F(FractalizeTest, WithoutWiggleThePointsStayOnTheStraightPieces) {
  int16_t o = Polygon({{0, 0}, {U(0), U(90)}});
  fractal::FractalizeObject(o, Settings(0, 2));
  std::vector<LongPt> pts = Points(*host_, o);
  // One piece at density 2 becomes nine, which makes ten points; over a length of 90 they should
  // lie 10 apart, which is what the loop checks.
  ASSERT_EQ(pts.size(), 10u);
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_EQ(pts[i].v, 0) << "point " << i << " left the line";
    // A third is 0x5555, a little less than 1/3: the inner points fall short by a few units.
    EXPECT_NEAR(pts[i].h, U(10) * static_cast<int>(i), 64) << i;
  }
}

// Pieces longer than a Fixed can measure: without wiggle the points stay on the piece (its
// direction is not lost to an overflowing difference), and with it no point wraps round to the
// far side of the drawing.
TEST_F(FractalizeTest, PiecesSpanningTheCoordinateRange) {
  // On each axis the ends are 65534 whole units apart. As Fixed that difference is about 2^32,
  // twice what a signed 32-bit value can hold.
  const std::vector<LongPt> diagonal = {{U(-32767), U(-32767)}, {U(32767), U(32767)}};
  int16_t straight = Polygon(diagonal);
  fractal::FractalizeObject(straight, Settings(0, 3));
  std::vector<LongPt> pts = Points(*host_, straight);
  ASSERT_EQ(static_cast<int64_t>(pts.size()), fractal::PolygonResultCount(2, 3));
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(pts[i].v, pts[i].h, 64) << "point " << i << " left the diagonal";
    if (i > 0) {
      EXPECT_GE(pts[i].h, pts[i - 1].h) << "point " << i << " turned back";
    }
  }
  // The second path runs along three sides of the largest square the coordinates allow, so its
  // points already sit on the limits and any outward wiggle would pass them. It gives 3 x 81 + 1 =
  // 244 points.
  for (const std::vector<LongPt>& path : {diagonal, std::vector<LongPt>{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN},
                                                                        {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}}}) {
    int16_t o = Polygon(path);
    fractal::FractalizeObject(o, Settings(20, 4));
    std::vector<LongPt> wiggled = Points(*host_, o);
    ASSERT_EQ(static_cast<int64_t>(wiggled.size()), fractal::PolygonResultCount(static_cast<int64_t>(path.size()), 4));
    for (size_t i = 1; i < wiggled.size(); ++i) {
      // Neighbours lie a small piece of the side apart; a point wrapped round to the far side of
      // the drawing would lie the whole range away.
      const int64_t jumpV = std::abs(int64_t(wiggled[i].v) - wiggled[i - 1].v);
      const int64_t jumpH = std::abs(int64_t(wiggled[i].h) - wiggled[i - 1].h);
      EXPECT_LT(jumpV + jumpH, int64_t(1) << 31) << "point " << i << " jumped";
    }
  }
}

TEST_F(FractalizeTest, TooManyPointsLeavesTheObjectAndTellsTheUser) {
  tooMany_ = 0;
  int16_t big = Ring(20);
  std::vector<LongPt> before = Points(*host_, big);
  fractal::FractalizeObject(big, Settings(10, 4));
  EXPECT_EQ(tooMany_, 1);
  EXPECT_EQ(Points(*host_, big), before);

  // The count of calls must still be 1 after this ring: 19 points is the largest polygon that
  // density 4 accepts.
  int16_t fits = Ring(19);
  fractal::FractalizeObject(fits, Settings(10, 4));
  EXPECT_EQ(tooMany_, 1);
  EXPECT_EQ(Points(*host_, fits).size(), 1459u);
}

// Whichever allocation fails, the object is as it was, or a path of the same shape (converted
// before the failure), or completely done; never a path whose data is something else.
TEST_F(FractalizeTest, RunningOutOfMemoryNeverLeavesAHalfMadeObject) {
  for (uint8_t kind : {OBJ_POLYGON, OBJ_RECT, OBJ_OVAL}) {
    // The object is made afresh for each k, since an earlier round may have changed it. A k beyond
    // the number of allocations simply lets the command finish, which the checks below accept too.
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", failing allocation " + std::to_string(k));
      int16_t o = kind == OBJ_POLYGON ? Ring(6) : host_->CreateObject(kind, R(0, 0, 10, 20));
      std::vector<uint8_t> before = host_->ObjectData(o);
      host_->FailAllocation(k);
      fractal::FractalizeObject(o, Settings(10, 2));
      // The failure is switched off before the object is read back, so it can only hit the call
      // under test.
      host_->FailAllocation(0);
      std::vector<uint8_t> after = host_->ObjectData(o);
      if (host_->Header(o)->kind == kind && after == before) continue;
      uint8_t now = host_->Header(o)->kind;
      ASSERT_TRUE(now == OBJ_POLYGON || now == OBJ_CURVE) << int(now);
      ASSERT_GE(after.size(), 8u);
      int32_t count;
      std::memcpy(&count, after.data() + 4, 4);
      EXPECT_EQ(after.size(), 8u + 8 * static_cast<size_t>(count));
      // A curve needs four points for a single segment. A polygon needs five, the corners of the
      // rectangle with the first repeated, which is the smallest closed shape used here.
      EXPECT_GE(count, now == OBJ_CURVE ? 4 : 5);
    }
  }
}

#if DX_HAVE_USER

class FractalToolTest : public ToolHostTest {
 protected:
  void SetUp() override { Start(); }
  // Kept apart from SetUp() so that a test can load the tool a second time. The index is looked up
  // again on each start because it belongs to the host just started.
  void Start() {
    StartHost(TEST_TOOL_DIR);
    tool_ = ToolIndex(fractal::kSignature);
  }
  // Must be called before Choose(), because the dialog runs inside that call and takes its input
  // from the script loaded by then.
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(text, &error)) << error;
  }
  bool Choose() {
    std::string error;
    return host_->ChooseMenuCommand("Fractalize...", &error);
  }
  bool ItemEnabled() {
    Choose();  // TM_MENU_UPDATE runs first; an empty script cancels the dialog
    for (const hostapp::MenuItemInfo& m : host_->MenuItems()) {
      if (m.tool == tool_) return m.enabled;
    }
    ADD_FAILURE() << "no menu item";
    return false;
  }
  int tool_ = -1;
};

TEST_F(FractalToolTest, MenuItemOnlyForPaths) {
  auto items = host_->MenuItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Fractalize...");
  EXPECT_EQ(items[0].kind, 27);

  EXPECT_FALSE(ItemEnabled()) << "nothing selected";
  int16_t line = host_->CreateObject(OBJ_LINE, R(0, 0, 10, 10));
  LongPt ends[2] = {{0, 0}, {U(10), U(10)}};
  host_->SetObjectData(line, ends, sizeof ends);
  int16_t rect = host_->CreateObject(OBJ_RECT, R(0, 0, 10, 10));
  host_->Select({line});
  EXPECT_TRUE(ItemEnabled());
  // The line alone was accepted, so this shows that one object that is no path is enough to
  // disable the item for the whole selection.
  host_->Select({line, rect});
  EXPECT_FALSE(ItemEnabled()) << "a rectangle is no path";
}

TEST_F(FractalToolTest, DialogSettingsAndTheLimitMessage) {
  const hostapp::ToolInfo& info = host_->Tool(tool_);
  EXPECT_EQ(info.descriptor.kindFlags, 0u);
  EXPECT_EQ(info.descriptor.flagsB, 0x00040200u);
  EXPECT_EQ(info.descriptor.flagsC, 0x08000002u);

  std::vector<int16_t> objects;
  // Density stays at 4 in this test, so the first polygon would need 1540 points and is refused
  // while the second becomes 325. With the refused one selected first, the test also shows that
  // the run goes on after the message.
  for (int n : {20, 5}) {
    std::vector<uint8_t> bytes(8 + 8 * n);
    std::memcpy(bytes.data() + 4, &n, 4);
    for (int i = 0; i < n; ++i) {
      LongPt p{U(i % 2 ? 5 : 0), U(10 * i)};
      std::memcpy(bytes.data() + 8 + 8 * i, &p, 8);
    }
    int16_t o = host_->CreateObject(OBJ_POLYGON, R(0, 0, 1, 1));
    host_->SetObjectData(o, bytes.data(), bytes.size());
    objects.push_back(o);
  }
  host_->Select(objects);
  std::vector<uint8_t> bigBefore = host_->ObjectData(objects[0]);

  Script("type 21 \"0\"\nclick 2\n");
  // Choose() reports that the command was delivered, so it is true even though the dialog is
  // cancelled. The typed 0 must not reach toolData, which is written only after the dialog is
  // accepted.
  EXPECT_TRUE(Choose());
  EXPECT_EQ(host_->ObjectData(objects[1]).size(), 8u + 8 * 5) << "Cancel runs nothing";
  EXPECT_EQ(host_->Params(tool_)->toolData, fractal::kDefaultSettings);
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Fractal Specifications");

  Script("type 21 \"5\"\nclick 1\nanswer ok\n");
  EXPECT_TRUE(Choose());
  // Wiggle 5 is in the high word and the untouched density 4 in the low word.
  EXPECT_EQ(host_->Params(tool_)->toolData, 0x00050004u);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  const dxwin::MessageBoxRecord& box = dxwin::Shown().messageBoxes[0];
  EXPECT_EQ(box.text, "That would create a shape with too many points.");
  EXPECT_EQ(box.caption, "Draxel");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
  EXPECT_EQ(host_->ObjectData(objects[0]), bigBefore) << "the 20-point polygon is left";
  EXPECT_EQ(host_->ObjectData(objects[1]).size(), 8u + 8 * (4 * 81 + 1)) << "the other is done";
  // The value rises by 2 once per run, not per object: two objects were handled here, and the
  // cancelled run added nothing.
  EXPECT_EQ(host_->GetValueInt(HV_58), 2);

  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

TEST_F(FractalToolTest, SameShapeAfterReloading) {
  // Each call makes a new object from the same square with the same settings, so two results can
  // differ only through the random source. The lambda reads host_ and tool_ through this, so it
  // also works after the restart.
  auto run = [this] {
    // A closed square as a polygon: the menu item is there only for paths.
    const LongPt square[5] = {{0, 0}, {0, U(60)}, {U(60), U(60)}, {U(60), 0}, {0, 0}};
    uint8_t bytes[8 + sizeof square] = {};
    int32_t n = 5;
    std::memcpy(bytes + 4, &n, 4);
    std::memcpy(bytes + 8, square, sizeof square);
    int16_t o = host_->CreateObject(OBJ_POLYGON, R(0, 0, 60, 60));
    host_->SetObjectData(o, bytes, sizeof bytes);
    host_->Select({o});
    Script("click 1\n");
    EXPECT_TRUE(Choose());
    return host_->ObjectData(o);
  };
  std::vector<uint8_t> first = run();
  std::vector<uint8_t> second = run();
  EXPECT_EQ(first.size(), 8u + 8 * (4 * 81 + 1)) << "density 4 by default";
  EXPECT_NE(first, second) << "the source goes on within one load";

  // The old host has to be shut down and released before Start(), so that the module is unloaded
  // and its random source is built anew.
  host_->Shutdown();
  host_.reset();
  Start();
  EXPECT_EQ(run(), first) << "a fresh load starts from the same state";
}

#endif  // DX_HAVE_USER

}  // namespace
