// The parallel-line tool: its records and settings, the offset geometry, what it draws through
// the primitive table, its band outline, the older-layout conversion, and objects of every path
// kind drawn by the real host at a zoomed, scrolled view.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/fourcc.h"
#include "host/pen.h"
#include "host/services.h"
#include "hostapp/dash.h"
#include "hostapp/drawing.h"
#include "hostapp/workspace.h"
#include "dxwin/script.h"
#include "hostapp/testing/kit.h"
#include "twinline_data.h"
#include "twinline_geom.h"
#include "windows.h"

namespace {

using dxtest::HostKit;
using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;
using namespace twinline;

// The tool's private block as the tool lays it out (its settings handle comes first).
struct ToolDataHead {
  uint32_t settings;
};

ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b) {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

LineRecord Line(int side, double offset, double pen = 1, ColorRecord fore = Rgb(0, 0, 0)) {
  LineRecord l{};
  l.side = static_cast<uint16_t>(side);
  l.penPattern = 1;
  l.penWidth = l.penHeight = U(pen);
  l.offset = U(offset);
  l.foreColor = fore;
  l.backColor = Rgb(0xFFFF, 0xFFFF, 0xFFFF);
  return l;
}

LineRecord Dashed(LineRecord l, double on, double off) {
  l.dash.count = 2;
  l.dash.lengths[0] = U(on);
  l.dash.lengths[1] = U(off);
  return l;
}

// A data block: points (and the two end points) are given as fractions of the bounds.
std::vector<uint8_t> Block(int kind, const std::vector<LineRecord>& lines, const std::vector<LongPt>& points,
                           bool caps = false, LongPt start = {}, LongPt end = {}) {
  std::vector<uint8_t> b(kHeaderSize + kLineSize * lines.size() + 8 * points.size());
  LineHeader h{};
  h.version = 2;
  h.pointCount = static_cast<int16_t>(points.size());
  h.pathKind = static_cast<uint16_t>(kind | kPathKindMark);
  h.lineCount = static_cast<int16_t>(lines.size());
  h.endCaps = caps ? 1 : 0;
  h.startPoint = start;
  h.endPoint = end;
  std::memcpy(b.data(), &h, sizeof h);
  if (!lines.empty()) std::memcpy(b.data() + kHeaderSize, lines.data(), kLineSize * lines.size());
  if (!points.empty()) std::memcpy(b.data() + kHeaderSize + kLineSize * lines.size(), points.data(), 8 * points.size());
  return b;
}

// A fraction of the bounds, (x, y) as in XY.
LongPt F(double x, double y) { return LongPt{U(y), U(x)}; }

DataView View(std::vector<uint8_t>& block) {
  DataView v;
  EXPECT_TRUE(ParseBlock(block.data(), block.size(), &v));
  return v;
}

class TwinlineTest : public HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("Paln");
    ASSERT_GE(tool_, 0);
    // The core library is also linked into this test and calls the host directly.
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  }

  ObjectNumber MakeLines(const LongRect& bounds, const std::vector<uint8_t>& block, uint8_t fill = 0,
                         const uint16_t* fore = nullptr) {
    ObjectNumber n = host().CreateObject(OBJ_TOOL, bounds);
    EXPECT_GT(n, 0);
    ObjectHeader* h = host().Header(n);
    h->owner = FourCC("Paln");
    h->penWidth = h->penHeight = 1;
    int kind = KindOf(reinterpret_cast<const LineHeader*>(block.data())->pathKind);
    if (kind >= kOpenCurve) h->flags |= 1;
    h->fillPattern = fill;
    if (fore) std::memcpy(h->foreColor, fore, 6);
    EXPECT_TRUE(host().SetObjectData(n, block.data(), block.size()));
    return n;
  }

  std::vector<uint8_t> Settings() {
    uint32_t td = host().Params(tool_)->toolData;
    auto* head = static_cast<ToolDataHead*>(HostLockHandle(td));
    if (!head->settings) return {};
    auto* p = static_cast<uint8_t*>(HostLockHandle(head->settings));
    return std::vector<uint8_t>(p, p + HostGetHandleSize(head->settings));
  }
  LineHeader* SettingsHeader() {
    auto* head = static_cast<ToolDataHead*>(HostLockHandle(host().Params(tool_)->toolData));
    return static_cast<LineHeader*>(HostLockHandle(head->settings));
  }

  int tool_ = -1;
};

// ---- settings ----------------------------------------------------------------------------------

TEST_F(TwinlineTest, DefaultsAreTheTwoLineRecordByteForByte) {
  std::vector<uint8_t> got = Settings();
  ASSERT_EQ(got.size(), 394u);
  std::vector<uint8_t> want(394, 0);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&want[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&want[at], &v, 4); };
  put16(0, 2);
  put16(4, 0x11);
  put16(6, 2);
  put16(8, 1);
  put16(10, 1);
  const uint16_t black[3] = {0, 0, 0}, white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  ColorRecord fore{}, back{};
  Call(HostRgbWordsToColorEntry.kNumber, {reinterpret_cast<intptr_t>(black), reinterpret_cast<intptr_t>(&fore)});
  Call(HostRgbWordsToColorEntry.kNumber, {reinterpret_cast<intptr_t>(white), reinterpret_cast<intptr_t>(&back)});
  for (int i = 0; i < 2; ++i) {
    size_t r = 30 + 182 * i;
    put16(r + 0, i == 0 ? 1 : 0);
    put16(r + 2, 1);
    put32(r + 4, 0x10000);
    put32(r + 8, 0x10000);
    put32(r + 12, 0x80000);
    std::memcpy(&want[r + 16], &fore, 46);
    std::memcpy(&want[r + 62], &back, 46);
    // lastStart and lastEnd (+108, 16 bytes) are left as allocated.
    std::memcpy(&want[r + 108], &got[r + 108], 16);
  }
  EXPECT_EQ(got, want);
}

TEST_F(TwinlineTest, StoredDefaultItemIsTakenOnlyWhenItReadsByItsCounts) {
  std::vector<uint8_t> good = Block(kOpenPolygon, {Line(1, 3), Line(1, 6), Line(0, 9)}, {});
  std::vector<uint8_t> bad = good;
  reinterpret_cast<LineHeader*>(bad.data())->lineCount = 60;
  for (const auto& [stored, used] : {std::pair{good, true}, std::pair{bad, false}}) {
    SCOPED_TRACE(used ? "well-formed item" : "item with 60 lines");
    HostHandle item = HostAllocHandle(static_cast<int32_t>(stored.size()), kHandleRelocatable);
    std::memcpy(HostLockHandle(item), stored.data(), stored.size());
    ASSERT_EQ(HostNamedListPut(FourCC("Paln"), FourCC("deLn"), item, 1, nullptr), 0);
    HostFreeHandle(item);
    Send(tool_, TM_QUIT);
    EXPECT_EQ(host().LeakReport(tool_), "");
    ASSERT_EQ(Send(tool_, TM_INIT), 0);
    std::vector<uint8_t> settings = Settings();
    if (used) {
      // The path kind the last run left in toolData replaces the stored one.
      std::vector<uint8_t> want = stored;
      reinterpret_cast<LineHeader*>(want.data())->pathKind = 0x11;
      EXPECT_EQ(settings, want);
    } else {
      EXPECT_EQ(settings.size(), kDefaultsSize);
    }
  }
  host().QuitTool(tool_);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

TEST_F(TwinlineTest, PathKindSurvivesQuitAndInitThroughToolData) {
  SettingsHeader()->pathKind = 0x14;
  Send(tool_, TM_QUIT);
  EXPECT_EQ(host().Params(tool_)->toolData, 0x14u);
  EXPECT_EQ(host().LeakReport(tool_), "");
  ASSERT_EQ(Send(tool_, TM_INIT), 0);
  EXPECT_EQ(SettingsHeader()->pathKind, 0x14);
  // The same through the release and reacquire pair; a negative kind comes back sign-extended.
  SettingsHeader()->pathKind = 0xFFF2;
  Send(tool_, TM_RELEASE_ALL);
  EXPECT_EQ(host().Params(tool_)->toolData, 0xFFFFFFF2u);
  ASSERT_EQ(Send(tool_, TM_REACQUIRE), 0);
  EXPECT_EQ(SettingsHeader()->pathKind, 0xFFF2);
}

TEST_F(TwinlineTest, MemoryRunningOutAtInitKeepsNothingAndLaterMessagesAreHarmless) {
  std::vector<uint8_t> block = Block(kTwoPoint, {Line(1, 4), Line(0, 4)}, {}, false, F(0, 0.5), F(1, 0.5));
  ObjectNumber n = MakeLines(dxtest::LTRB(10, 10, 90, 40), block);
  std::vector<uint8_t> req = RequestFor(n);
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing == 1 ? "tool data" : "default settings");
    Send(tool_, TM_QUIT);
    host().FailAllocation(failing);
    EXPECT_EQ(Send(tool_, TM_INIT), failing == 1 ? 1 : 0);
    host().FailAllocation(0);
    EXPECT_EQ(host().Leaks(tool_).size(), failing == 1 ? 0u : 1u);  // at most the tool data
    Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(req.data()));
    Send(tool_, TM_CURSOR);
    OutlineRequest o{n, 0, 0};
    Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&o));
    if (o.outline) HostFreeHandle(o.outline);
    Send(tool_, TM_QUIT);
    EXPECT_EQ(host().LeakReport(tool_), "");
    ASSERT_EQ(Send(tool_, TM_INIT), 0);
  }
}

// ---- records -----------------------------------------------------------------------------------

TEST(TwinlineRecords, BlocksAreReadByTheirOwnCounts) {
  struct Case {
    const char* what;
    int kind, lines, points;
    int64_t sizeDelta;  // bytes more (or fewer) than the counts need
    bool ok;
  } cases[] = {
      {"two lines, three points", kOpenPolygon, 2, 3, 0, true},
      {"one byte short", kOpenPolygon, 2, 3, -1, false},
      {"no lines", kOpenPolygon, 0, 3, 0, false},
      {"51 lines", kOpenPolygon, 51, 0, 0, false},
      {"50 lines", kClosedCurve, 50, 2, 0, true},
      {"negative point count", kOpenPolygon, 2, -1, 0, false},
      {"path kind 0", 0, 2, 0, 0, false},
      {"path kind 6", 6, 2, 0, 0, false},
      {"two-point kind reads no points", kTwoPoint, 2, 1000, -8000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t need = 30 + 182 * int64_t{std::max(c.lines, 0)} + 8 * int64_t{std::max(c.points, 0)};
    std::vector<uint8_t> b(static_cast<size_t>(std::max<int64_t>(30, need + c.sizeDelta)));
    auto* h = reinterpret_cast<LineHeader*>(b.data());
    h->version = 2;
    h->pathKind = static_cast<uint16_t>(c.kind | kPathKindMark);
    h->lineCount = static_cast<int16_t>(c.lines);
    h->pointCount = static_cast<int16_t>(c.points);
    DataView v;
    EXPECT_EQ(ParseBlock(b.data(), b.size(), &v), c.ok);
  }
}

TEST_F(TwinlineTest, LinesAreOrderedBySignedOffsetMovingWholeRecords) {
  std::vector<LineRecord> lines = {Line(0, 5), Line(1, 2), Line(0, 1), Line(1, 9), Line(1, 2)};
  for (size_t i = 0; i < lines.size(); ++i) lines[i].penPattern = static_cast<uint16_t>(10 + i);
  SortLines(lines.data(), static_cast<int>(lines.size()));
  std::vector<Fixed> offsets;
  std::vector<int> tags;
  for (const LineRecord& l : lines) {
    offsets.push_back(SignedOffset(l));
    tags.push_back(l.penPattern);
  }
  EXPECT_EQ(offsets, (std::vector<Fixed>{U(9), U(2), U(2), U(-1), U(-5)}));
  EXPECT_EQ(tags, (std::vector<int>{13, 11, 14, 12, 10}));
}

TEST_F(TwinlineTest, NormalisingAgainstAFlatAxisStoresZero) {
  LongRect flat = dxtest::LTRB(10, 20, 10, 60);  // no width
  LongPt f = Normalise(XY(10, 30), flat);
  EXPECT_EQ(f.h, 0);
  EXPECT_EQ(f.v, U(0.25));
  EXPECT_TRUE(Restore(f, dxtest::LTRB(10, 20, 50, 60)) == XY(10, 30));
}

TEST_F(TwinlineTest, NearlyEqualStoredHSnapsToThePreviousPointAndIsWrittenBack) {
  for (int delta : {1, 2, -2, 3}) {
    SCOPED_TRACE(delta);
    LongPt p0 = F(0.25, 0), p1 = F(0.25, 1);
    p1.h += delta;
    std::vector<uint8_t> block = Block(kOpenPolygon, {Line(1, 2)}, {p0, p1, F(1, 1)});
    ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), block);
    Render(60, 60);
    std::vector<uint8_t> after = host().ObjectData(n);
    LongPt stored;
    std::memcpy(&stored, after.data() + 30 + 182 + 8, 8);
    EXPECT_EQ(stored.h, std::abs(delta) < 3 ? p0.h : p1.h);
  }
}

// ---- geometry ----------------------------------------------------------------------------------

class TwinlineGeometry : public TwinlineTest {
 protected:
  Engine engine_;
};

TEST_F(TwinlineGeometry, OffsetFollowsTheDirectionOfTravel) {
  struct Case {
    const char* what;
    LongPt a, b;
    double dh, dv;  // side 1; side 0 the other way
  } cases[] = {
      {"left to right", XY(0, 0), XY(50, 0), 0, -8},
      {"right to left", XY(50, 0), XY(0, 0), 0, 8},
      {"downward", XY(0, 0), XY(0, 50), 8, 0},
      {"upward", XY(0, 50), XY(0, 0), -8, 0},
  };
  for (const Case& c : cases) {
    for (int side : {1, 0}) {
      SCOPED_TRACE(std::string(c.what) + (side ? ", side 1" : ", side 0"));
      LongPt a = c.a, b = c.b;
      engine_.OffsetSegment(Line(side, 8), &a, &b);
      double sign = side ? 1 : -1;
      EXPECT_NEAR(dxtest::Units(a.h - c.a.h), sign * c.dh, 1e-4);
      EXPECT_NEAR(dxtest::Units(a.v - c.a.v), sign * c.dv, 1e-4);
      EXPECT_NEAR(dxtest::Units(b.h - c.b.h), sign * c.dh, 1e-4);
      EXPECT_NEAR(dxtest::Units(b.v - c.b.v), sign * c.dv, 1e-4);
    }
  }
  // The reshape switch turns the direction rule off.
  engine_.reshape = true;
  LongPt a = XY(50, 0), b = XY(0, 0);
  engine_.OffsetSegment(Line(1, 8), &a, &b);
  EXPECT_NEAR(dxtest::Units(a.v), -8, 1e-4);
}

TEST_F(TwinlineGeometry, MitrePoints) {
  LineRecord line = Line(1, 8);
  // Collinear: the plain offset point, no intersection.
  LongPt m = engine_.MitreAtVertex(line, XY(0, 0), XY(40, 0), XY(90, 0));
  EXPECT_TRUE(m == (LongPt{U(-8), XY(40, 0).h})) << dxtest::Text(m);
  // A right-angle turn: right, then down.
  m = engine_.MitreAtVertex(line, XY(0, 0), XY(100, 0), XY(100, 100));
  EXPECT_TRUE(m == XY(108, -8)) << dxtest::Text(m);
  // At the ends of an open path the window repeats a point: the plain offset ends.
  EXPECT_TRUE(engine_.MitreAtVertex(line, XY(0, 0), XY(0, 0), XY(50, 0)) == XY(0, -8));
  EXPECT_TRUE(engine_.MitreAtVertex(line, XY(0, 0), XY(50, 0), XY(50, 0)) == XY(50, -8));
  // Very sharp turns stop at the limit, on either axis and either side.
  m = engine_.MitreAtVertex(line, XY(0, 0), XY(0, 20000), XY(-2, 0));
  EXPECT_EQ(m.v, U(32000)) << dxtest::Text(m);
  m = engine_.MitreAtVertex(line, XY(0, 0), XY(0, 20000), XY(2, 0));
  EXPECT_EQ(m.v, U(-32000)) << dxtest::Text(m);
  m = engine_.MitreAtVertex(line, XY(0, 0), XY(20000, 0), XY(0, 0.5));
  EXPECT_EQ(m.h, U(32000)) << dxtest::Text(m);
}

TEST(TwinlineWindows, ClosedPathsWrapOpenPathsClamp) {
  auto w = [](int i, int n, bool closed) {
    Window x = VertexWindow(i, n, closed);
    return std::vector<int>(x.w, x.w + 5);
  };
  EXPECT_EQ(w(0, 5, true), (std::vector<int>{4, 0, 1, 2, 3}));
  EXPECT_EQ(w(4, 5, true), (std::vector<int>{3, 4, 0, 1, 2}));
  EXPECT_EQ(w(0, 5, false), (std::vector<int>{0, 0, 1, 2, 3}));
  EXPECT_EQ(w(3, 5, false), (std::vector<int>{2, 3, 4, 4, 4}));
  EXPECT_EQ(WindowCount(5, true), 5);
  EXPECT_EQ(WindowCount(5, false), 4);
  EXPECT_EQ(WindowCount(2, false), 1);
}

TEST(TwinlineWindows, DirectionClassOfTheFirstVertex) {
  struct Case {
    LongPt last, first, second;
    int cls;
  } cases[] = {
      {XY(0, 10), XY(0, 0), XY(10, 0), 2},     // quadrants of L and G differ: L's
      {XY(-10, 10), XY(0, 0), XY(-5, 10), 1},  // e = 2 = quadrant(F, G): g = quadrant(G, L)
      {XY(10, 10), XY(20, 20), XY(5, 0), 4},   // e = 1, g = 4
      {XY(-20, -10), XY(0, 0), XY(-5, -5), 2}, // e = 1, g = 1, L left of the line F-G
      {XY(-10, -20), XY(0, 0), XY(-5, -5), 1}, // e = 1, g = 1, L right of it
      {XY(-20, 10), XY(0, 0), XY(-30, 20), 2}, // e = 2, g = 3, L left of the line
      {XY(-10, 10), XY(0, 0), XY(-30, 20), 3}, // e = 2, g = 3, L right of it
      // F and G on one horizontal: L is not taken to be left of their line.
      {XY(-20, -5), XY(0, 0), XY(-10, 0), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectionClass(c.last, c.first, c.second), c.cls)
        << dxtest::Text(c.last) << " " << dxtest::Text(c.first) << " " << dxtest::Text(c.second);
  }
}

// ---- drawing through the primitive table -------------------------------------------------------

// The calls of the slots the drawing uses, in order, as short words.
std::vector<std::string>* g_calls = nullptr;
std::string P(const LongPt& p) { return "(" + std::to_string(p.h >> 16) + "," + std::to_string(p.v >> 16) + ")"; }
void RecPen(int16_t pattern, const ColorRecord* fore, const ColorRecord*) {
  g_calls->push_back("pen " + std::to_string(pattern) + " r" + std::to_string(fore->red >> 8));
}
void RecFill(int16_t pattern, const ColorRecord* fore, const ColorRecord*) {
  g_calls->push_back("fill " + std::to_string(pattern) + " r" + std::to_string(fore->red >> 8));
}
void RecSize(Fixed w, Fixed) { g_calls->push_back("size " + std::to_string(w >> 16)); }
void RecDashOn(int16_t on) { g_calls->push_back("dash " + std::to_string(on)); }
void RecPhase(Fixed a) { g_calls->push_back("phase " + std::to_string(a)); }
void RecDash(const DashRecord* d) {
  g_calls->push_back("pattern " + std::to_string(d->count) + " " + std::to_string(d->lengths[0] >> 16) + " " +
                     std::to_string(d->lengths[1] >> 16));
}
void RecLine(const LongPt* a, const LongPt* b) { g_calls->push_back("line " + P(*a) + P(*b)); }
void RecPoly(int16_t mode, const PointList* list) {
  std::string s = "polygon " + std::to_string(mode);
  for (int i = 1; i <= list->count; ++i) s += P(list->At(i));
  g_calls->push_back(s);
}
void RecSmooth(int16_t mode, const PointList* list) {
  g_calls->push_back("smooth " + std::to_string(mode) + " n" + std::to_string(list->count));
}

class TwinlineDrawing : public TwinlineTest {
 protected:
  void SetUp() override {
    TwinlineTest::SetUp();
    g_calls = &calls_;
    table_.assign(kDrawProcSlots, nullptr);
    SetDrawProc<DP_SET_PEN_ATTRS>(table_.data(), &RecPen);
    SetDrawProc<DP_SET_FILL_ATTRS>(table_.data(), &RecFill);
    SetDrawProc<DP_SET_PEN_SIZE>(table_.data(), &RecSize);
    SetDrawProc<DP_SET_DASH_MODE>(table_.data(), &RecDashOn);
    SetDrawProc<DP_SET_DASH_PHASE>(table_.data(), &RecPhase);
    SetDrawProc<DP_SET_DASH>(table_.data(), &RecDash);
    SetDrawProc<DP_LINE>(table_.data(), &RecLine);
    SetDrawProc<DP_POLYGON>(table_.data(), &RecPoly);
    SetDrawProc<DP_SMOOTH_POLY>(table_.data(), &RecSmooth);
    engine_.SetTable(table_.data());
  }
  void TearDown() override {
    g_calls = nullptr;
    TwinlineTest::TearDown();
  }
  // The calls without the pen selections that only the offsetting makes.
  std::vector<std::string> Drawn() const {
    std::vector<std::string> out;
    for (const std::string& c : calls_) {
      if (c.rfind("line", 0) == 0 || c.rfind("polygon", 0) == 0 || c.rfind("smooth", 0) == 0 ||
          c.rfind("fill", 0) == 0)
        out.push_back(c);
    }
    return out;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& c : calls_) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  std::vector<HostProc> table_;
  std::vector<std::string> calls_;
  Engine engine_;
};

TEST_F(TwinlineDrawing, TwoPointLineFillsItsBandThenDrawsLinesAndCaps) {
  std::vector<uint8_t> block = Block(kTwoPoint, {Line(1, 10), Line(0, 10, 3, Rgb(0xFF00, 0, 0))}, {}, true);
  ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), block, 1);
  DataView v = View(block);
  engine_.DrawTwoPoint(v, XY(0, 50), XY(100, 50), n);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{
                         "fill 1 r0", "polygon 2(0,40)(100,40)(100,60)(0,60)(0,40)", "line (0,40)(100,40)",
                         "line (0,60)(100,60)", "line (0,40)(0,60)", "line (100,40)(100,60)"}));
  // Caps are drawn with the last line's pen.
  EXPECT_EQ(calls_[calls_.size() - 4], "pen 1 r255");
  EXPECT_TRUE(v.lines[1].lastStart == XY(0, 60));
  EXPECT_TRUE(v.lines[1].lastEnd == XY(100, 60));
  EXPECT_TRUE(engine_.bounds == dxtest::LTRB(0, 40, 100, 60));

  // With HV_312 set no band is painted, for a two-point line and for a polygon alike.
  host().SetValueInt(HV_312, 1);
  calls_.clear();
  engine_.DrawTwoPoint(v, XY(0, 50), XY(100, 50), n);
  std::vector<uint8_t> poly = Block(kClosedPolygon, {Line(1, 4), Line(0, 4)}, {F(0, 0), F(1, 0), F(1, 1)});
  DataView pv = View(poly);
  std::vector<LongPt> pts = {XY(0, 0), XY(100, 0), XY(100, 100)};
  engine_.DrawPolygon(pv, pts.data(), n);
  EXPECT_EQ(Count("polygon"), 0u);
  EXPECT_EQ(Count("fill"), 0u);
}

TEST_F(TwinlineDrawing, OpenTwoPointPolygonHasOneWindowAndACapAtEachEnd) {
  std::vector<uint8_t> block = Block(kOpenPolygon, {Line(1, 5), Line(0, 5)}, {F(0, 0), F(1, 0)}, true);
  DataView v = View(block);
  std::vector<LongPt> pts = {XY(0, 0), XY(80, 0)};
  engine_.DrawPolygon(v, pts.data(), 0);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"line (0,-5)(80,-5)", "line (0,5)(80,5)", "line (0,-5)(0,5)",
                                               "line (80,-5)(80,5)"}));
  // Each line's segment grows the bounds with the pen on the bottom and the right.
  EXPECT_TRUE(engine_.bounds == dxtest::LTRB(0, -5, 81, 6)) << dxtest::Text(engine_.bounds);
}

TEST_F(TwinlineDrawing, ClosedPolygonPaintsEveryBandOnceAndDrawsEverySegment) {
  std::vector<uint8_t> block = Block(kClosedPolygon, {Line(1, 4), Line(0, 4)}, {});
  reinterpret_cast<LineHeader*>(block.data())->pointCount = 4;
  block.resize(block.size() + 32);
  DataView v = View(block);
  std::vector<LongPt> pts = {XY(0, 0), XY(100, 0), XY(100, 100), XY(0, 100)};
  ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), block, 1);
  engine_.DrawPolygon(v, pts.data(), n);
  EXPECT_EQ(Count("polygon"), 4u);
  EXPECT_EQ(Count("line"), 8u);
  // A band is the first line's points at one end and the last line's back at the other.
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "polygon 2(104,-4)(96,4)(96,96)(104,104)"), calls_.end())
      << ::testing::PrintToString(Drawn());
}

TEST_F(TwinlineDrawing, DashedLinesSetTheirDashSolidLinesTurnItOff) {
  std::vector<uint8_t> block = Block(kTwoPoint, {Dashed(Line(1, 6), 5, 3), Line(0, 6)}, {});
  DataView v = View(block);
  engine_.DrawTwoPoint(v, XY(0, 0), XY(50, 0), 0);
  std::vector<std::string> dashes;
  for (const std::string& c : calls_) {
    if (c.rfind("dash", 0) == 0 || c.rfind("phase", 0) == 0 || c.rfind("pattern", 0) == 0 || c.rfind("line", 0) == 0)
      dashes.push_back(c);
  }
  EXPECT_EQ(dashes, (std::vector<std::string>{"dash 1", "phase 0", "pattern 2 5 3", "line (0,-6)(50,-6)", "dash 0",
                                              "line (0,6)(50,6)"}));
}

TEST_F(TwinlineDrawing, CurvesDrawEachLineSmoothedAndCapOpenEnds) {
  std::vector<uint8_t> open = Block(kOpenCurve, {Line(1, 5), Line(0, 5), Line(0, 9)}, {F(0, 0), F(0.5, 1), F(1, 0)}, true);
  std::vector<uint8_t> closed = Block(kClosedCurve, {Line(1, 5), Line(0, 5)}, {F(0, 0), F(0.5, 1), F(1, 0)}, true);
  std::vector<LongPt> pts = {XY(0, 0), XY(50, 100), XY(100, 0)};
  DataView ov = View(open);
  engine_.DrawCurve(ov, pts.data());
  EXPECT_EQ(Count("smooth 1 n3"), 3u);
  EXPECT_EQ(Count("line"), 2u);
  calls_.clear();
  DataView cv = View(closed);
  engine_.DrawCurve(cv, pts.data());
  EXPECT_EQ(Count("smooth 1 n4"), 2u);  // the first point again at the end
  EXPECT_EQ(Count("line"), 0u);
}

// Which pass draws an object: one with a fill only in the fill pass, unless HV_171 or HV_312 asks
// for the outline pass too; the tool draws through the table in force.
TEST_F(TwinlineDrawing, AnObjectWithAFillIsDrawnInTheFillPassOnly) {
  std::vector<uint8_t> block = Block(kTwoPoint, {Line(1, 4), Line(0, 4)}, {}, false, F(0, 0.5), F(1, 0.5));
  ObjectNumber plain = MakeLines(dxtest::LTRB(0, 0, 100, 40), block);
  ObjectNumber filled = MakeLines(dxtest::LTRB(0, 50, 100, 90), block, 1);
  HostProc* table = table_.data();
  host().SetValue(HV_DRAW_PROCS, &table, sizeof table);
  struct Case {
    ObjectNumber object;
    int32_t msg;
    int hv171, hv312;
    bool draws;
  } cases[] = {
      {plain, TM_DRAW_OUTLINE, 0, 0, true},   {plain, TM_DRAW_FILL, 0, 0, true},
      {filled, TM_DRAW_OUTLINE, 0, 0, false}, {filled, TM_DRAW_FILL, 0, 0, true},
      {filled, TM_DRAW_OUTLINE, 1, 0, true},  {filled, TM_DRAW_OUTLINE, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "object " << c.object << " msg " << c.msg << " HV_171 " << c.hv171
                                      << " HV_312 " << c.hv312);
    host().SetValueInt(HV_171, c.hv171);
    host().SetValueInt(HV_312, c.hv312);
    calls_.clear();
    std::vector<uint8_t> req = RequestFor(c.object);
    Send(tool_, c.msg, reinterpret_cast<intptr_t>(req.data()));
    EXPECT_EQ(Count("line"), c.draws ? 2u : 0u);
  }
}

// ---- the band outline --------------------------------------------------------------------------

TEST_F(TwinlineTest, OutlinePointCountsAndKindsPerPathKind) {
  std::vector<LongPt> four = {F(0, 0), F(1, 0), F(1, 1), F(0, 1)};
  struct Case {
    int kind;
    int16_t outlineKind;
    int points;  // -1: m-dependent, checked against the smoothed count
  } cases[] = {
      {kTwoPoint, OUTLINE_POLYGON, 5},
      {kOpenPolygon, OUTLINE_POLYGON, 2 * 4 + 1},
      {kClosedPolygon, OUTLINE_POLYGON, 2 * 4 + 2},
      {kOpenCurve, OUTLINE_CURVE, -1},
      {kClosedCurve, OUTLINE_CURVE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<uint8_t> block = Block(c.kind, {Line(1, 4), Line(0, 4, 2)}, c.kind == kTwoPoint ? std::vector<LongPt>{} : four,
                                       false, F(0, 0.5), F(1, 0.5));
    ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), block);
    OutlineRequest kindOnly{n, -1, 0x1234};
    Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&kindOnly));
    EXPECT_EQ(kindOnly.outlineKind, c.outlineKind);
    EXPECT_EQ(kindOnly.outline, 0x1234u);

    OutlineRequest req{n, 0, 0};
    Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&req));
    EXPECT_EQ(req.outlineKind, c.outlineKind);
    ASSERT_NE(req.outline, 0u);
    auto* list = static_cast<PointList*>(HostLockHandle(req.outline));
    int want = c.points;
    if (want < 0) {
      // m: the host's smoothing of one line's polyline (closed: its first point appended).
      std::vector<LongPt> poly(c.kind == kClosedCurve ? 5 : 4, XY(0, 0));
      for (size_t i = 0; i < poly.size(); ++i) poly[i] = XY(static_cast<double>(i), static_cast<double>(i * i));
      HostHandle h = HostAllocHandle(static_cast<int32_t>(8 + 8 * poly.size()), kHandleRelocatable);
      auto* pl = static_cast<PointList*>(HostLockHandle(h));
      pl->count = static_cast<int32_t>(poly.size());
      std::memcpy(pl->Points(), poly.data(), 8 * poly.size());
      ASSERT_NE(HostSmoothPolyToCurve(&h), 0);
      int m = static_cast<PointList*>(HostLockHandle(h))->count;
      HostFreeHandle(h);
      want = c.kind == kOpenCurve ? 2 * m + 8 : 2 * m + 4;
    }
    EXPECT_EQ(list->count, want);
    // An outline of one ring ends where it began; a closed object's outline is two rings.
    if (c.kind != kClosedPolygon && c.kind != kClosedCurve) {
      EXPECT_TRUE(list->At(1) == list->At(list->count));
    }
    if (c.kind == kTwoPoint) {
      // First line's start, moved by half its pen: (0, 46) + (0.5, 0.5).
      EXPECT_TRUE(list->At(1) == XY(0.5, 46.5)) << dxtest::Text(list->At(1));
      EXPECT_TRUE(list->At(3) == XY(101, 55)) << dxtest::Text(list->At(3));  // last line, pen 2
    }
    HostFreeHandle(req.outline);
  }
  // A path kind outside 1..5 is not answered.
  std::vector<uint8_t> block = Block(kOpenPolygon, {Line(1, 4)}, four);
  reinterpret_cast<LineHeader*>(block.data())->pathKind = 0x16;
  ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), block);
  for (int16_t kind : {int16_t{-1}, int16_t{0}}) {
    OutlineRequest req{n, kind, 0};
    Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&req));
    EXPECT_EQ(req.outlineKind, kind);
    EXPECT_EQ(req.outline, 0u);
  }
}

TEST_F(TwinlineTest, CurveOutlineWhoseSmoothingFailsIsNotGivenAndLeaksNothing) {
  std::vector<uint8_t> block = Block(kOpenCurve, {Line(1, 4), Line(0, 4)}, {F(0, 0), F(0.5, 1), F(1, 0)});
  ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), block);
  std::string held = host().LeakReport(tool_);  // the tool's own blocks
  // Allocations: the two polylines, then each smoothing's resize, then the outline.
  for (int failing : {3, 4, 5}) {
    SCOPED_TRACE(failing);
    OutlineRequest req{n, 0, 0};
    host().FailAllocation(failing);
    Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&req));
    host().FailAllocation(0);
    EXPECT_EQ(req.outline, 0u);
    EXPECT_EQ(req.outlineKind, 0);
    EXPECT_EQ(host().LeakReport(tool_), held);
  }
}

// ---- the older layout --------------------------------------------------------------------------

void PutBE16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutBE16(b, at, static_cast<uint16_t>(v >> 16));
  PutBE16(b, at + 2, static_cast<uint16_t>(v));
}

// A big-endian block of the older layout: 2 lines, 3 points.
std::vector<uint8_t> OlderFixture() {
  std::vector<uint8_t> b(28 + 174 * 2 + 8 * 3, 0);
  PutBE16(b, 0, 3);       // pointCount
  PutBE16(b, 2, 0x12);    // pathKind
  PutBE16(b, 4, 2);       // lineCount
  PutBE16(b, 6, 1);       // equidistant
  PutBE16(b, 8, 0);       // identical
  PutBE16(b, 10, 1);      // endCaps
  PutBE32(b, 12, 0x00010002);  // startPoint v
  PutBE32(b, 16, 0x00030004);  // startPoint h
  PutBE32(b, 20, 0x00050006);
  PutBE32(b, 24, 0x00070008);
  for (int i = 0; i < 2; ++i) {
    size_t r = 28 + 174 * i;
    PutBE16(b, r + 0, i == 0 ? 1 : 0);  // side
    PutBE16(b, r + 2, 5);               // penPattern
    PutBE16(b, r + 4, 2);               // penWidth integer part
    PutBE32(b, r + 6, 0x00080000 + i);  // offset
    for (size_t c : {r + 10, r + 56}) {
      PutBE16(b, c, 0x8000);                                                     // flags
      for (int k = 0; k < 7; ++k) PutBE16(b, c + 2 + 2 * k, static_cast<uint16_t>(0x1100 + k + i));  // channels
      b[c + 16] = 3;
      b[c + 17] = 'R';
      b[c + 18] = 'e';
      b[c + 19] = 'd';
    }
    for (int k = 0; k < 8; ++k) b[r + 102 + k] = 0xEE;  // not carried over
    PutBE16(b, r + 110, 2);                               // dash count
    PutBE32(b, r + 112, 0x00050000);
    PutBE32(b, r + 116, 0x00030000);
    PutBE16(b, r + 168, 3);       // penHeight integer part
    PutBE16(b, r + 170, 0x4000);  // penHeight fraction
    PutBE16(b, r + 172, 0x8000);  // penWidth fraction
  }
  for (int p = 0; p < 3; ++p) {
    PutBE32(b, 28 + 348 + 8 * p, 0x1000u * (p + 1));
    PutBE32(b, 28 + 348 + 8 * p + 4, 0x2000u * (p + 1));
  }
  return b;
}

// The same block in the current layout, written field by field.
std::vector<uint8_t> ConvertedFixture() {
  std::vector<uint8_t> b(30 + 182 * 2 + 8 * 3, 0);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  put16(0, 2);
  put16(2, 3);
  put16(4, 0x12);
  put16(6, 2);
  put16(8, 1);
  put16(12, 1);
  put32(14, 0x00010002);
  put32(18, 0x00030004);
  put32(22, 0x00050006);
  put32(26, 0x00070008);
  for (int i = 0; i < 2; ++i) {
    size_t r = 30 + 182 * i;
    put16(r + 0, i == 0 ? 1 : 0);
    put16(r + 2, 5);
    put32(r + 4, 0x00028000);
    put32(r + 8, 0x00034000);
    put32(r + 12, 0x00080000 + i);
    for (size_t c : {r + 16, r + 62}) {
      put16(c, 0x8000);
      for (int k = 0; k < 7; ++k) put16(c + 2 + 2 * k, static_cast<uint16_t>(0x1100 + k + i));
      b[c + 16] = 3;
      b[c + 17] = 'R';
      b[c + 18] = 'e';
      b[c + 19] = 'd';
    }
    put16(r + 124, 2);
    put32(r + 126, 0x00050000);
    put32(r + 130, 0x00030000);
  }
  for (int p = 0; p < 3; ++p) {
    put32(30 + 364 + 8 * p, 0x1000u * (p + 1));
    put32(30 + 364 + 8 * p + 4, 0x2000u * (p + 1));
  }
  return b;
}

TEST_F(TwinlineTest, OlderLayoutConvertsByteForByte) {
  std::vector<uint8_t> older = OlderFixture();
  ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), Block(kTwoPoint, {Line(1, 1)}, {}));
  ASSERT_TRUE(host().SetObjectData(n, older.data(), older.size()));
  std::string held = host().LeakReport(tool_);
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(n), 0));
  EXPECT_EQ(host().ObjectData(n), ConvertedFixture());
  EXPECT_EQ(host().LeakReport(tool_), held);
}

TEST_F(TwinlineTest, OlderLayoutThatCannotBeConvertedIsLeftAsItWas) {
  std::vector<uint8_t> older = OlderFixture();
  std::vector<uint8_t> overrun = older;
  PutBE16(overrun, 0, 40);  // more points than the block holds
  std::vector<uint8_t> tooManyLines = older;
  PutBE16(tooManyLines, 4, 51);
  ObjectNumber n = MakeLines(dxtest::LTRB(0, 0, 100, 100), Block(kTwoPoint, {Line(1, 1)}, {}));
  std::string held = host().LeakReport(tool_);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int failAllocation;
  } cases[] = {{"points overrun", overrun, 0},
               {"51 lines", tooManyLines, 0},
               {"cut short", std::vector<uint8_t>(older.begin(), older.end() - 1), 0},
               {"no memory for the copy", older, 1},
               {"no memory for the new block", older, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host().SetObjectData(n, c.bytes.data(), c.bytes.size()));
    host().FailAllocation(c.failAllocation);
    Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(n), 0));
    host().FailAllocation(0);
    EXPECT_EQ(host().ObjectData(n), c.bytes);
    EXPECT_EQ(host().LeakReport(tool_), held);
  }
}

// The host's swap services that the conversion relies on.
TEST_F(TwinlineTest, SwapRecordFollowsItsTemplateAndRefusesOneThatRunsPastTheRecord) {
  HostHandle h = HostAllocHandle(12, kHandleRelocatable);
  auto* p = static_cast<uint8_t*>(HostLockHandle(h));
  const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(p, bytes, 12);
  // A word, two kept bytes, a long, then the three RGB words of sub-template 4 stop one short.
  const uint8_t fits[] = {9, 1, 0, 0, 0, 12, 2, 0, 0, 0, 7, 1, 0, 0, 0, 9, 2, 0, 0, 0, 0x7F};
  Call(HostSwapRecord.kNumber, {reinterpret_cast<intptr_t>(p), reinterpret_cast<intptr_t>(fits)});
  const uint8_t want[12] = {2, 1, 3, 4, 8, 7, 6, 5, 10, 9, 12, 11};
  EXPECT_EQ(std::vector<uint8_t>(p, p + 12), std::vector<uint8_t>(want, want + 12));
  ExpectHostFailures();
  std::memcpy(p, bytes, 12);
  static const uint8_t pastTheBlock[] = {9, 1, 0, 0, 0, 5, 2, 0, 4, 0, 0x7F};  // 2 + 12 bytes
  static const uint8_t noSubTemplate[] = {9, 1, 0, 0, 0, 5, 1, 0, 99, 0, 0x7F};
  static const uint8_t noKind[] = {3, 1, 0, 0, 0, 0x7F};
  for (const uint8_t* t : {pastTheBlock, noSubTemplate, noKind}) {
    Call(HostSwapRecord.kNumber, {reinterpret_cast<intptr_t>(p), reinterpret_cast<intptr_t>(t)});
    EXPECT_EQ(std::vector<uint8_t>(p, p + 12), std::vector<uint8_t>(bytes, bytes + 12));
  }
  // A record in the caller's own memory (a buffer a file was read into) is the caller's to size.
  uint8_t local[4] = {1, 2, 3, 4};
  const uint8_t one[] = {7, 1, 0, 0, 0, 0x7F};
  Call(HostSwapRecord.kNumber, {reinterpret_cast<intptr_t>(local), reinterpret_cast<intptr_t>(one)});
  EXPECT_EQ(local[0], 4);
  EXPECT_EQ(failures_.size(), 3u);
  HostFreeHandle(h);
}

// ---- through the host --------------------------------------------------------------------------

// Objects of the five path kinds, drawn by the host (TM_DRAW_FILL / TM_DRAW_OUTLINE) in a script
// render at zoom 2, scrolled by (20, 10).
TEST_F(TwinlineTest, ObjectsOfEveryKindRenderAtAZoomedScrolledView) {
  const uint16_t blue[3] = {0, 0, 0xFFFF};
  LineRecord red = Line(1, 8, 2, Rgb(0xFFFF, 0, 0));
  LineRecord black = Line(0, 8, 2);
  // Two-point line with its band filled and caps.
  MakeLines(dxtest::LTRB(30, 20, 130, 60), Block(kTwoPoint, {red, black}, {}, true, F(0, 0.5), F(1, 0.5)),
                               1, blue);
  // Open polygon, dashed first line, capped.
  MakeLines(dxtest::LTRB(160, 20, 260, 80),
                                Block(kOpenPolygon, {Dashed(red, 6, 6), black}, {F(0, 1), F(0.5, 0), F(1, 1)}, true));
  // Closed polygon with a fill.
  MakeLines(dxtest::LTRB(30, 110, 130, 190),
                                  Block(kClosedPolygon, {red, black}, {F(0, 0), F(1, 0), F(1, 1), F(0, 1)}), 1, blue);
  // Open and closed curves.
  MakeLines(dxtest::LTRB(160, 110, 260, 190), Block(kOpenCurve, {red, black}, {F(0, 1), F(0.5, 0), F(1, 1)}, true));
  MakeLines(dxtest::LTRB(280, 110, 360, 190), Block(kClosedCurve, {red, black}, {F(0.5, 0), F(1, 0.5), F(0.5, 1), F(0, 0.5)}));
  std::string out = Run("view 2 20 10\nrender " + PictureDir() + "/twinline_kinds.png 760 400\n");
  dxtest::Image img = dxtest::LoadPng(PictureDir() + "/twinline_kinds.png");
  ASSERT_GT(img.width(), 0);
  auto px = [](double x) { return static_cast<int>((x - 20) * 2); };
  auto py = [](double y) { return static_cast<int>((y - 10) * 2); };
  // Two-point: the red line 8 above the skeleton at y 40, the black one 8 below, the band blue.
  EXPECT_EQ(img.Rgb(px(80), py(32)), 0xFF0000u);
  EXPECT_EQ(img.Rgb(px(80), py(48)), 0x000000u);
  EXPECT_EQ(img.Rgb(px(80), py(40)), 0x0000FFu);
  EXPECT_TRUE(img.IsWhite(px(80), py(25)));  // nothing beyond the outer lines
  EXPECT_EQ(img.Rgb(px(30), py(40)), 0x000000u);  // the start cap (drawn with the black line's pen)
  // Closed polygon: the band between the lines is filled, the middle of the square is not.
  EXPECT_EQ(img.Rgb(px(80), py(110)), 0x0000FFu);
  EXPECT_TRUE(img.IsWhite(px(80), py(150)));
  // Open polygon: the dashed red line has gaps along its first segment.
  int red_ = 0, white = 0;
  for (double t = 0.1; t < 0.9; t += 0.01) {
    // Along the first segment (0,80) -> (50,20) of the skeleton, offset to the upper left.
    double x = 160 + 50 * t, y = 80 - 60 * t;
    double nx = -60.0 / 78.1, ny = -50.0 / 78.1;
    uint32_t c = img.Rgb(px(x + 8 * nx), py(y + 8 * ny));
    (c == 0xFF0000u ? red_ : white) += 1;
  }
  EXPECT_GT(red_, 10);
  EXPECT_GT(white, 10);
  // Nothing drawn outside the computed bounds: a path object's stored bounds, a two-point
  // object's line rectangle grown as for invalidation.
  std::vector<LongRect> areas;
  Engine engine;
  for (ObjectNumber n : host().LayerObjects()) {
    std::vector<uint8_t> data = host().ObjectData(n);
    DataView v = View(data);
    LongRect b = host().Bounds(n);
    if (v.TwoPoint()) {
      areas.push_back(GrowByReach(engine.TwoPointBounds(v, Restore(v.header->startPoint, b), Restore(v.header->endPoint, b)), v));
    } else {
      std::vector<LongPt> pts(static_cast<size_t>(v.pointCount));
      RestorePoints(v.points, v.pointCount, b, pts.data());
      areas.push_back(engine.PathBounds(v, pts.data()));
    }
  }
  int outside = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.IsWhite(x, y)) continue;
      bool in = false;
      for (const LongRect& r : areas) {
        in = in || (x >= px(dxtest::Units(r.left)) - 1 && x <= px(dxtest::Units(r.right)) + 1 &&
                    y >= py(dxtest::Units(r.top)) - 1 && y <= py(dxtest::Units(r.bottom)) + 1);
      }
      outside += !in;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(img.InkIn(px(140), 0, px(150), img.height()), 0);  // the gap between the columns
}

// Blocks that do not read by their own counts draw nothing and give no outline.
TEST_F(TwinlineTest, MalformedObjectsDrawNothing) {
  std::vector<uint8_t> good = Block(kOpenPolygon, {Line(1, 4), Line(0, 4)}, {F(0, 0), F(1, 1)});
  std::vector<std::vector<uint8_t>> bad;
  for (auto edit : std::vector<void (*)(std::vector<uint8_t>&)>{
           [](std::vector<uint8_t>& b) { reinterpret_cast<LineHeader*>(b.data())->lineCount = 0; },
           [](std::vector<uint8_t>& b) { reinterpret_cast<LineHeader*>(b.data())->lineCount = 3; },
           [](std::vector<uint8_t>& b) { reinterpret_cast<LineHeader*>(b.data())->pointCount = -4; },
           [](std::vector<uint8_t>& b) { reinterpret_cast<LineHeader*>(b.data())->pointCount = 3; },
           [](std::vector<uint8_t>& b) { reinterpret_cast<LineHeader*>(b.data())->pathKind = 0x17; },
           [](std::vector<uint8_t>& b) { b.resize(20); },
       }) {
    std::vector<uint8_t> b = good;
    edit(b);
    bad.push_back(b);
  }
  for (size_t i = 0; i < bad.size(); ++i) {
    ObjectNumber n = MakeLines(dxtest::LTRB(10 + 40 * i, 10, 40 + 40 * i, 40), bad[i], 1);
    OutlineRequest req{n, 0, 0};
    Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&req));
    EXPECT_EQ(req.outline, 0u) << i;
  }
  // A well-formed object whose bounds have no height draws nothing either.
  MakeLines(dxtest::LTRB(10, 60, 200, 60.5), good);
  SetView(1, 0, 0);
  EXPECT_EQ(Render(260, 80).Ink(), 0);
}

TEST_F(TwinlineTest, CursorIsTheCrossHair) {
  Send(tool_, TM_CURSOR);
  // Setting another cursor answers the one in force.
  HostWinHandle cross = static_cast<HostWinHandle>(LoadCursor(0, IDC_CROSS));
  EXPECT_EQ(static_cast<HostWinHandle>(Call(HostSetCursorHandle.kNumber, {0})), cross);
}

}  // namespace

// ---- drawing new objects as the user does ----------------------------------------------------

// Drawing through scripts at zoom 2 scrolled to (50, 30): a document point (h, v) is the window
// pixel (2 (h - 50), 2 (v - 30)).
class TwinlineCreation : public TwinlineTest {
 protected:
  void SetUp() override {
    TwinlineTest::SetUp();
    Run("view 2 50 30\ntool Paln\n");
  }
  static std::string Px(double h, double v) {
    return std::to_string(static_cast<int>(2 * (h - 50))) + " " + std::to_string(static_cast<int>(2 * (v - 30)));
  }
  // The user's hand for a path: press and release at the anchor, then for every later step a
  // move to its point followed by its actions ("click", "double", "key DELETE", ...).
  struct Step {
    double h, v;
    const char* action;
  };
  std::string Hand(const std::vector<Step>& steps) {
    std::string s = "press " + Px(steps[0].h, steps[0].v) + "\nrelease\n";
    for (size_t i = 1; i < steps.size(); ++i) {
      const Step& st = steps[i];
      s += "move " + Px(st.h, st.v) + "\n";
      const std::string a = st.action;
      if (a == "click") s += "press " + Px(st.h, st.v) + "\nrelease\n";
      if (a == "double") s += "press " + Px(st.h, st.v) + "\nrelease\npress " + Px(st.h, st.v) + " double\nrelease\n";
      if (a.rfind("key ", 0) == 0) s += a + "\n";
    }
    // The gesture's own press is the first queued one; its trailing click finds nothing to do.
    return s + "draw " + std::to_string(steps[0].h) + " " + std::to_string(steps[0].v) + "\n";
  }
  // The object a "drew #N" line names (0 for "drew nothing").
  ObjectNumber Drawn(const std::string& out) {
    EXPECT_TRUE(hostapp::FeedbackEmpty(host())) << "the XOR layer keeps a figure";
    if (out.rfind("drew #", 0) != 0) return 0;
    return static_cast<ObjectNumber>(std::stoi(out.substr(6)));
  }
  // The skeleton of a path object in document points.
  std::vector<LongPt> Skeleton(ObjectNumber n, int* kind, int* pointCount) {
    std::vector<uint8_t> data = host().ObjectData(n);
    DataView v;
    if (!ParseBlock(data.data(), data.size(), &v)) return {};
    *kind = v.header->pathKind;
    *pointCount = v.header->pointCount;
    LongRect b{};
    HostGetObjectBounds(&b, n);
    std::vector<LongPt> pts;
    for (int i = 0; i < v.pointCount; ++i) pts.push_back(Restore(v.points[i], b));
    return pts;
  }
};

TEST_F(TwinlineCreation, VertexLoopPlacesClosesDeletesAndEscapes) {
  struct Case {
    const char* what;
    uint16_t kind;
    std::vector<Step> hand;
    uint16_t wantKind;
    std::vector<LongPt> want;
  };
  const std::vector<Case> cases = {
      {"a double click ends with its vertex once", 0x12,
       {{60, 40, ""}, {100, 40, "click"}, {100, 80, "double"}}, 0x12, {XY(60, 40), XY(100, 40), XY(100, 80)}},
      {"a click within 3 pixels of the anchor closes", 0x12,
       {{60, 40, ""}, {100, 40, "click"}, {100, 80, "click"}, {61, 41, "click"}}, 0x13,
       {XY(60, 40), XY(100, 40), XY(100, 80)}},
      {"a closed kind is placed open and closes the same way", 0x15,
       {{60, 40, ""}, {100, 40, "click"}, {100, 80, "click"}, {60, 40, "click"}}, 0x15,
       {XY(60, 40), XY(100, 40), XY(100, 80)}},
      {"Delete takes the last vertex back, Escape ends at the mouse", 0x12,
       {{60, 40, ""}, {100, 40, "click"}, {100, 80, "click"}, {100, 80, "key DELETE"}, {80, 90, "key ESC"}}, 0x12,
       {XY(60, 40), XY(100, 40), XY(80, 90)}},
      {"a curve", 0x14, {{60, 40, ""}, {100, 40, "click"}, {100, 80, "double"}}, 0x14,
       {XY(60, 40), XY(100, 40), XY(100, 80)}},
  };
  for (const Case& c : cases) {
    SettingsHeader()->pathKind = c.kind;
    const std::string out = Run(Hand(c.hand));
    const ObjectNumber n = Drawn(out);
    ASSERT_GT(n, 0) << c.what;
    int kind = 0, count = 0;
    const std::vector<LongPt> pts = Skeleton(n, &kind, &count);
    EXPECT_EQ(kind, c.wantKind) << c.what;
    EXPECT_EQ(count, static_cast<int>(c.want.size())) << c.what;
    ASSERT_EQ(pts.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].h, c.want[i].h, 64) << c.what << " point " << i;
      EXPECT_NEAR(pts[i].v, c.want[i].v, 64) << c.what << " point " << i;
    }
    EXPECT_EQ(host().Header(n)->flags & 1, c.kind >= 0x14 ? 1 : 0) << c.what;
    // The settings keep the kind and the count the drawing left.
    EXPECT_EQ(SettingsHeader()->pathKind, c.wantKind) << c.what;
  }
}

TEST_F(TwinlineCreation, TwoPointDragMakesABundleAndAClickMakesNothing) {
  SettingsHeader()->pathKind = 0x11;
  const size_t before = host().LayerObjects().size();
  EXPECT_EQ(Drawn(Run("draw 60 40\n")), 0);
  EXPECT_EQ(host().LayerObjects().size(), before);

  const ObjectNumber n = Drawn(Run("draw 60 40 100 60\n"));
  ASSERT_GT(n, 0);
  std::vector<uint8_t> data = host().ObjectData(n);
  DataView v = View(data);
  EXPECT_EQ(v.header->pointCount, 0);
  EXPECT_EQ(data.size(), kHeaderSize + 2 * kLineSize);
  LongRect b{};
  HostGetObjectBounds(&b, n);
  // The skeleton runs from the press to the release; the lines lie either side of it.
  const LongPt a = Restore(v.header->startPoint, b), z = Restore(v.header->endPoint, b);
  // (Fractions of 16 bits of a bounds some 50 units wide: within 1/1000 of a unit.)
  EXPECT_NEAR(a.h, U(60), 64);
  EXPECT_NEAR(a.v, U(40), 64);
  EXPECT_NEAR(z.h, U(100), 64);
  EXPECT_NEAR(z.v, U(60), 64);
  EXPECT_EQ(host().Header(n)->kind, OBJ_TOOL) << "the kind set aside comes back";
}

TEST_F(TwinlineCreation, TwoPointDrawingAfterAPathClaimsNoPoints) {
  SettingsHeader()->pathKind = 0x12;
  ASSERT_GT(Drawn(Run(Hand({{60, 40, ""}, {100, 40, "click"}, {100, 80, "double"}}))), 0);
  EXPECT_EQ(SettingsHeader()->pointCount, 3);
  SettingsHeader()->pathKind = 0x11;
  const ObjectNumber n = Drawn(Run("draw 60 40 100 60\n"));
  ASSERT_GT(n, 0);
  std::vector<uint8_t> data = host().ObjectData(n);
  EXPECT_EQ(View(data).header->pointCount, 0);
  EXPECT_EQ(data.size(), kHeaderSize + 2 * kLineSize);
}

// ---- editing objects ---------------------------------------------------------------------------

class TwinlineEditing : public TwinlineTest {
 protected:
  // Default view: document units are window pixels.
  ObjectNumber Path(int kind, const std::vector<LongPt>& fractions, const LongRect& bounds) {
    return MakeLines(bounds, Block(kind, {Line(1, 4), Line(0, 4)}, fractions));
  }
  ObjectNumber TwoPoint(const LongRect& bounds, LongPt start = F(0, 0), LongPt end = F(1, 1)) {
    return MakeLines(bounds, Block(kTwoPoint, {Line(1, 4), Line(0, 4)}, {}, false, start, end));
  }
  int32_t Hit(ObjectNumber n, int x, int y) {
    struct {
      int16_t x, y, object;
    } r{static_cast<int16_t>(x), static_cast<int16_t>(y), n};
    return Send(tool_, TM_HIT_TEST, reinterpret_cast<intptr_t>(&r));
  }
  std::vector<LongPt> Points(ObjectNumber n, int* kind = nullptr) {
    std::vector<uint8_t> data = host().ObjectData(n);
    DataView v;
    if (!ParseBlock(data.data(), data.size(), &v)) return {};
    if (kind) *kind = v.header->pathKind;
    LongRect b{};
    HostGetObjectBounds(&b, n);
    std::vector<LongPt> pts;
    if (v.TwoPoint()) return {Restore(v.header->startPoint, b), Restore(v.header->endPoint, b)};
    for (int i = 0; i < v.pointCount; ++i) pts.push_back(Restore(v.points[i], b));
    return pts;
  }
  static void ExpectPoints(const std::vector<LongPt>& got, const std::vector<LongPt>& want, const std::string& what,
                           Fixed slack = 64) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].h, want[i].h, slack) << what << " point " << i;
      EXPECT_NEAR(got[i].v, want[i].v, slack) << what << " point " << i;
    }
  }
  int32_t Transform(ObjectNumber n, int kind, LongPt centre = {}, long double sine = 0, long double cosine = 1) {
#pragma pack(push, 1)
    struct {
      int16_t object, kind, axis;
      LongPt centre;
      int32_t r0, r1;
      const long double* sine;
      const long double* cosine;
    } t{n, static_cast<int16_t>(kind), 0, centre, 0, 0, &sine, &cosine};
#pragma pack(pop)
    return Send(tool_, TM_TRANSFORM, reinterpret_cast<intptr_t>(&t));
  }
  // Drags handle `code` of the object by (dx, dy) window pixels from (x, y).
  void Reshape(ObjectNumber n, int code, int x, int y, int dx, int dy) {
    QueueUser("press " + std::to_string(x) + " " + std::to_string(y) + "\nmove " + std::to_string(x + dx / 2) + " " +
              std::to_string(y + dy / 2) + "\nmove " + std::to_string(x + dx) + " " + std::to_string(y + dy) +
              "\nrelease\n");
    struct {
      int16_t code, unused, object;
    } r{static_cast<int16_t>(code), 0, n};
    Send(tool_, TM_TRACK_RESHAPE, reinterpret_cast<intptr_t>(&r));
    EXPECT_TRUE(hostapp::FeedbackEmpty(host())) << "the XOR layer keeps a figure";
  }
};

TEST_F(TwinlineEditing, HitCodesOfEndsAndPathPoints) {
  const ObjectNumber line = TwoPoint(LTRB(100, 100, 200, 150));
  const ObjectNumber tiny = TwoPoint(LTRB(300, 100, 304, 102));
  const ObjectNumber open = Path(kOpenPolygon, {F(0, 0), F(1, 0), F(1, 1), F(0, 1)}, LTRB(100, 200, 200, 300));
  const ObjectNumber closed = Path(kClosedPolygon, {F(0, 0), F(1, 0), F(1, 1), F(0, 1)}, LTRB(300, 200, 400, 300));
  const ObjectNumber repeats = Path(kOpenPolygon, {F(0, 0), F(1, 0), F(0, 0)}, LTRB(100, 400, 200, 500));
  struct Case {
    const char* what;
    ObjectNumber object;
    int x, y;
    int32_t code;
  } cases[] = {
      {"start", line, 101, 99, 100},
      {"end", line, 200, 150, 101},
      {"between the ends", line, 150, 125, -1},
      {"both ends: the end wins", tiny, 302, 101, 101},
      {"open path point 0", open, 100, 200, 100},
      {"open path point 2", open, 198, 302, 102},
      {"closed path point 0", closed, 300, 200, 104},
      {"closed path point 3", closed, 300, 300, 103},
      {"a repeated point answers as the first", repeats, 100, 400, 100},
      {"off every point", open, 150, 250, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(c.object, c.x, c.y), c.code) << c.what;
}

TEST_F(TwinlineEditing, KindQueryMirrorsAndRotation) {
  const ObjectNumber line = TwoPoint(LTRB(100, 100, 200, 150), F(0.25, 0), F(1, 0.75));
  const ObjectNumber poly = Path(kOpenPolygon, {F(0, 0), F(1, 0), F(1, 1)}, LTRB(100, 100, 200, 200));
  const ObjectNumber curve = Path(kClosedCurve, {F(0, 0), F(1, 0), F(1, 1)}, LTRB(100, 100, 200, 200));
  EXPECT_EQ(Send(tool_, TM_OBJECT_KIND_QUERY, line), 0);
  EXPECT_EQ(Send(tool_, TM_OBJECT_KIND_QUERY, poly), -1);
  EXPECT_EQ(Send(tool_, TM_OBJECT_KIND_QUERY, curve), -1);

  for (ObjectNumber n : {line, poly}) {
    const std::vector<uint8_t> before = host().ObjectData(n);
    for (int kind : {6, 7, 8}) {
      Transform(n, kind);
      EXPECT_NE(host().ObjectData(n), before) << "mirror " << kind << " changes the points";
      Transform(n, kind);
      EXPECT_EQ(host().ObjectData(n), before) << "mirror " << kind << " twice";
    }
  }
  // Mirrored across h: the start of the line (fraction h 0.25) goes to 0.75.
  Transform(line, 6);
  ExpectPoints(Points(line), {XY(175, 100), XY(100, 137.5)}, "mirrored line");
  Transform(line, 6);

  // A quarter turn about (150, 150): (h, v) goes to (150 + (v - 150), 150 - (h - 150)).
  Transform(poly, 5, XY(150, 150), 1.0L, 0.0L);
  ExpectPoints(Points(poly), {XY(100, 200), XY(100, 100), XY(200, 100)}, "turned polygon");
}

TEST_F(TwinlineEditing, PolygonCurveSwitchSetsKindAndFlag) {
  const ObjectNumber poly = Path(kClosedPolygon, {F(0, 0), F(1, 0), F(1, 1)}, LTRB(100, 100, 200, 200));
  const ObjectNumber line = TwoPoint(LTRB(100, 100, 200, 150));
  auto kindOf = [&](ObjectNumber n) {
    std::vector<uint8_t> d = host().ObjectData(n);
    return reinterpret_cast<const LineHeader*>(d.data())->pathKind;
  };
  Send(tool_, TM_OBJECT_102, (static_cast<intptr_t>(poly) << 16) | 1);
  EXPECT_EQ(kindOf(poly), 0x15);
  EXPECT_EQ(host().Header(poly)->flags & 1, 1);
  Send(tool_, TM_OBJECT_102, static_cast<intptr_t>(poly) << 16);
  EXPECT_EQ(kindOf(poly), 0x13);
  EXPECT_EQ(host().Header(poly)->flags & 1, 0);
  // A two-point line keeps its kind; only the flag follows.
  Send(tool_, TM_OBJECT_102, (static_cast<intptr_t>(line) << 16) | 1);
  EXPECT_EQ(kindOf(line), 0x11);
  EXPECT_EQ(host().Header(line)->flags & 1, 1);
}

TEST_F(TwinlineEditing, ReshapeMovesAPointAndClosesOnlyWithThreePointsLeft) {
  struct Case {
    const char* what;
    int kind;
    std::vector<LongPt> fractions;
    int code, x, y, dx, dy;
    uint16_t wantKind;
    std::vector<LongPt> want;
  };
  // Bounds 100..200 on both axes: fraction f is the pixel 100 + 100 f.
  const std::vector<Case> cases = {
      {"a point follows the mouse", kOpenPolygon, {F(0, 0), F(1, 0), F(1, 1)}, 101, 200, 100, 20, 10, 0x12,
       {XY(100, 100), XY(220, 110), XY(200, 200)}},
      {"an open path of four comes back to its start and closes", kOpenPolygon,
       {F(0, 0), F(1, 0), F(1, 1), F(0, 1)}, 103, 100, 200, 2, -98, 0x13, {XY(100, 100), XY(200, 100), XY(200, 200)}},
      {"an open path of three stays open", kOpenPolygon, {F(0, 0), F(1, 0), F(1, 1)}, 102, 200, 200, -98, -98, 0x12,
       {XY(100, 100), XY(200, 100), XY(102, 102)}},
      {"a closed path's first point moves", kClosedPolygon, {F(0, 0), F(1, 0), F(1, 1)}, 103, 100, 100, -10, 0, 0x13,
       {XY(90, 100), XY(200, 100), XY(200, 200)}},
  };
  for (const Case& c : cases) {
    const ObjectNumber n = Path(c.kind, c.fractions, LTRB(100, 100, 200, 200));
    // The handle the user presses on is the one the hit test gives.
    ASSERT_EQ(Hit(n, c.x, c.y), c.code) << c.what;
    Reshape(n, c.code, c.x, c.y, c.dx, c.dy);
    int kind = 0;
    // Points are restored, moved and normalised again twice over: within 1/64 of a unit.
    ExpectPoints(Points(n, &kind), c.want, c.what, 1024);
    EXPECT_EQ(kind, c.wantKind) << c.what;
  }
}

TEST_F(TwinlineEditing, ReshapeDragsAnEndOfATwoPointLine) {
  const ObjectNumber line = TwoPoint(LTRB(100, 100, 200, 150));
  Reshape(line, 101, 200, 150, 40, 30);
  ExpectPoints(Points(line), {XY(100, 100), XY(240, 180)}, "end dragged", 1024);
  Reshape(line, 100, 100, 100, -20, 0);
  ExpectPoints(Points(line), {XY(80, 100), XY(240, 180)}, "start dragged", 1024);
}

// ---- conversion to ordinary objects ------------------------------------------------------------

class TwinlineConversion : public TwinlineTest {
 protected:
  ObjectNumber Convert(ObjectNumber n) {
    struct {
      int16_t object, group;
    } arg{n, 0};
    Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&arg));
    return arg.group;
  }
  std::vector<ObjectNumber> Members(ObjectNumber group) {
    std::vector<uint8_t> d = host().ObjectData(group);
    std::vector<ObjectNumber> out;
    if (d.size() < 2) return out;
    int16_t count = 0;
    std::memcpy(&count, d.data(), 2);
    for (int i = 0; i < count && 2 + 2 * i + 2 <= static_cast<int>(d.size()); ++i) {
      int16_t m = 0;
      std::memcpy(&m, d.data() + 2 + 2 * i, 2);
      out.push_back(m);
    }
    return out;
  }
  std::vector<int> Kinds(const std::vector<ObjectNumber>& members) {
    std::vector<int> k;
    for (ObjectNumber m : members) k.push_back(host().Header(m)->kind);
    return k;
  }
  const std::vector<LineRecord> three_ = {Line(1, 6), Line(1, 0), Dashed(Line(0, 6), 4, 2)};
};

TEST_F(TwinlineConversion, TwoPointBundleBecomesBandLinesAndCapsInDrawingOrder) {
  const uint16_t red[3] = {0xFFFF, 0, 0};
  const ObjectNumber filled =
      MakeLines(LTRB(100, 100, 200, 160), Block(kTwoPoint, three_, {}, true, F(0, 0.5), F(1, 0.5)), 2, red);
  const std::vector<uint8_t> source = host().ObjectData(filled);
  const ObjectNumber g = Convert(filled);
  ASSERT_GT(g, 0);
  EXPECT_EQ(host().Header(g)->kind, OBJ_GROUP);
  const std::vector<ObjectNumber> m = Members(g);
  EXPECT_EQ(Kinds(m), (std::vector<int>{OBJ_POLYGON, OBJ_LINE, OBJ_LINE, OBJ_LINE, OBJ_LINE, OBJ_LINE}));
  EXPECT_EQ(host().ObjectData(filled), source) << "the source is unchanged";
  ASSERT_EQ(m.size(), 6u);
  // The band takes the source's fill, painted in the fore colour the tool paints it in (the host
  // fills in the back colour), and has no pen and no frame.
  EXPECT_EQ(host().Header(m[0])->fillPattern, 2);
  EXPECT_EQ(host().Header(m[0])->foreColor[0], 0xFFFF);
  EXPECT_EQ(host().Header(m[0])->backColor[0], 0xFFFF);
  EXPECT_EQ(host().Header(m[0])->backColor[1], 0);
  EXPECT_EQ(host().Header(m[0])->penWidth, 0);
  EXPECT_EQ(host().Header(m[0])->penPattern, 0);
  EXPECT_EQ(PathPoints(m[0]).size(), 6u);
  // Lines hold their ends as two LongPt: the middle line (offset 0) runs along the skeleton, at
  // the points the tool draws it at (the host centres the pen on them).
  std::vector<uint8_t> middle = host().ObjectData(m[2]);
  ASSERT_EQ(middle.size(), 46u);
  LongPt a{}, z{};
  std::memcpy(&a, middle.data(), 8);
  std::memcpy(&z, middle.data() + 8, 8);
  EXPECT_EQ(a.h, U(100));
  EXPECT_EQ(a.v, U(130));
  EXPECT_EQ(z.h, U(200));
  EXPECT_EQ(host().Header(m[2])->param2 & 0x40, 0);
  // The dashed line carries its dash behind its 46 bytes.
  std::vector<uint8_t> dashed = host().ObjectData(m[3]);
  EXPECT_EQ(host().Header(m[3])->param2 & 0x40, 0x40);
  ASSERT_EQ(dashed.size(), 46u + 2 + 4 * 2);
  DashRecord d{};
  std::memcpy(&d, dashed.data() + 46, 2 + 4 * 2);
  const int16_t count = d.count;
  const Fixed on = d.lengths[0], off = d.lengths[1];  // (packed: read by value)
  EXPECT_EQ(count, 2);
  EXPECT_EQ(on, U(4));
  EXPECT_EQ(off, U(2));

  // Without a fill there is no band.
  const ObjectNumber plain = MakeLines(LTRB(100, 100, 200, 160), Block(kTwoPoint, three_, {}, true, F(0, 0.5), F(1, 0.5)));
  EXPECT_EQ(Kinds(Members(Convert(plain))), (std::vector<int>(5, OBJ_LINE)));
}

TEST_F(TwinlineConversion, PathsGiveLinesPerSegmentAndCurvesAPolygonPerLine) {
  struct Case {
    const char* what;
    int kind;
    std::vector<int> kinds;
  } cases[] = {
      // Three segments of three lines, a cap at each end.
      {"open polygon", kOpenPolygon, std::vector<int>(11, OBJ_LINE)},
      // Four segments, no caps.
      {"closed polygon", kClosedPolygon, std::vector<int>(12, OBJ_LINE)},
      {"open curve", kOpenCurve, {OBJ_POLYGON, OBJ_POLYGON, OBJ_POLYGON, OBJ_LINE, OBJ_LINE}},
      {"closed curve", kClosedCurve, {OBJ_POLYGON, OBJ_POLYGON, OBJ_POLYGON}},
  };
  for (const Case& c : cases) {
    const ObjectNumber n =
        MakeLines(LTRB(100, 100, 200, 200), Block(c.kind, three_, {F(0, 0), F(1, 0), F(1, 1), F(0, 1)}, true));
    const std::vector<ObjectNumber> m = Members(Convert(n));
    EXPECT_EQ(Kinds(m), c.kinds) << c.what;
    if (c.kind == kClosedCurve) {
      for (ObjectNumber p : m) {
        const std::vector<LongPt> pts = PathPoints(p);
        ASSERT_EQ(pts.size(), 5u) << c.what;
        EXPECT_EQ(dxtest::Text(pts.front()), dxtest::Text(pts.back())) << "each line's polygon is closed";
        EXPECT_EQ(host().Header(p)->flags & 1, 1);
      }
      // The dashed line's polygon takes its dash.
      DashRecord d{};
      EXPECT_TRUE(hostapp::ObjectDashOf(host(), m[2], &d));
      EXPECT_EQ(d.count, 2);
    }
  }
}

TEST_F(TwinlineConversion, AConversionThatRunsOutOfMemoryMakesNothing) {
  const ObjectNumber n = MakeLines(LTRB(100, 100, 200, 160), Block(kTwoPoint, three_, {}, true, F(0, 0.5), F(1, 0.5)), 2);
  const size_t before = host().ObjectCount();
  const size_t whole = Members(Convert(n)).size();
  ASSERT_EQ(whole, 6u);
  bool sawFailure = false;
  for (int k = 1; k <= 40; ++k) {
    const size_t objects = host().ObjectCount();
    host().FailAllocation(k);
    const ObjectNumber g = Convert(n);
    const bool failed = !host().FailAllocationPending();
    host().FailAllocation(0);
    if (!failed) break;
    if (g <= 0) {
      // Nothing of the conversion stays behind.
      EXPECT_EQ(host().ObjectCount(), objects) << "allocation " << k;
      sawFailure = true;
      continue;
    }
    EXPECT_EQ(Members(g).size(), whole) << "allocation " << k << ": a group with a piece missing";
  }
  EXPECT_TRUE(sawFailure);
  EXPECT_GT(host().ObjectCount(), before);
}

// As the user does it, at zoom 2 scrolled: a bundle dragged out, selected and converted with the
// host's Convert: a group of ordinary objects takes its place and the picture stays as it was.
TEST_F(TwinlineCreation, TheUsersConvertPutsAGroupInThePlaceOfTheBundle) {
  SettingsHeader()->pathKind = 0x11;
  const ObjectNumber n = Drawn(Run("view 2 30 20\ndraw 60 40 160 90\n"));
  ASSERT_GT(n, 0);
  const dxtest::Image before = Render(300, 200, "bundle");
  const std::string out = Run("pick all\nconvert\n");
  const std::vector<ObjectNumber> layer = host().LayerObjects();
  ASSERT_EQ(layer.size(), 1u) << out;
  EXPECT_EQ(host().Header(layer[0])->kind, OBJ_GROUP);
  EXPECT_FALSE(host().Exists(n));
  EXPECT_GE(HostGetListItem(layer[0], kListCount), 2);
  const dxtest::Image after = Render(300, 200, "converted");
  // The ordinary lines may fall a pixel to one side of the bundle's own strokes: each ink pixel of
  // either picture has ink within a pixel of it in the other.
  auto strays = [](const dxtest::Image& a, const dxtest::Image& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) n += !a.IsWhite(x, y) && b.InkIn(x - 1, y - 1, x + 2, y + 2) == 0;
    }
    return n;
  };
  EXPECT_GT(before.Ink(), 200) << before.path;
  EXPECT_EQ(strays(before, after) + strays(after, before), 0) << before.path << " " << after.path;
  // Nothing left to convert: the line fails and the selection stays.
  std::string runOut, error;
  EXPECT_FALSE(TryRun("convert\n", &runOut, &error));
  EXPECT_NE(error.find("no selected object"), std::string::npos) << error;
}

TEST_F(TwinlineTest, ConvertedPiecesNearTheRangesEndHaveOrderedBounds) {
  // Offsets of 30,000 and pens of 3,000 about a skeleton 2,000 units from the range's end reach
  // past it: the pieces end on its edge instead of wrapping round to the other end, and none has
  // its bottom above its top or a pen the header cannot hold.
  const std::vector<LineRecord> lines = {Line(1, 30000, 3000), Line(0, 30000, 3000)};
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"two-point", Block(kTwoPoint, lines, {}, true, F(0, 0.5), F(1, 0.5))},
      {"open polygon", Block(kOpenPolygon, lines, {F(0, 0), F(1, 0), F(1, 1)}, true)},
      {"closed polygon", Block(kClosedPolygon, lines, {F(0, 0), F(1, 0), F(1, 1)})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("document\n");
    MakeLines(dxtest::LTRB(-20000, 30000, 20000, 30800), c.block, 1);
    const std::string out = Run("pick all\nconvert\n");
    const std::vector<ObjectNumber> layer = host().LayerObjects();
    ASSERT_EQ(layer.size(), 1u) << out;
    int pieces = 0, onTheEdge = 0;
    for (int16_t i = 0; i < HostGetListItem(layer[0], kListCount); ++i) {
      const ObjectNumber n = HostGetListItem(layer[0], i);
      const ObjectHeader* h = host().Header(n);
      ASSERT_NE(h, nullptr);
      ++pieces;
      const LongRect b = host().Bounds(n);
      EXPECT_TRUE(b.top <= b.bottom && b.left <= b.right) << "#" << n << " " << dxtest::Text(b);
      onTheEdge += b.bottom == INT32_MAX;
      EXPECT_EQ(+h->penWidth, h->kind == OBJ_POLYGON ? 0 : 127) << "#" << n;
    }
    EXPECT_GE(pieces, 3) << out;
    EXPECT_GT(onTheEdge, 0) << "the lower line ends on the range's edge";
  }
}

// ---- the line palette ---------------------------------------------------------------------------

TEST_F(TwinlineCreation, PaletteChoosesThePathKindAndShowsTheCurrentOne) {
  Run("palette Paln\n");
  const std::vector<hostapp::PaletteInfo> open = hostapp::Palettes(host());
  ASSERT_EQ(open.size(), 1u);
  const HWND window = open[0].window;
  EXPECT_EQ(open[0].title, "Parallel");
  EXPECT_EQ(open[0].cells, 3);
  // Every item has its 25 x 17 picture.
  for (int item = 1; item <= 3; ++item) {
    HBITMAP bits = static_cast<HBITMAP>(SendMessage(window, 1077, static_cast<WPARAM>(item), 0));
    ASSERT_NE(bits, 0) << item;
    BITMAP info{};
    GetObject(bits, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 25);
    EXPECT_EQ(info.bmHeight, 17);
    DeleteObject(bits);
  }
  struct Case {
    int item;
    uint16_t kind;
  } cases[] = {{2, 0x12}, {3, 0x14}, {1, 0x11}};
  for (const Case& c : cases) {
    Run("palette click " + std::to_string(c.item) + "\n");
    EXPECT_EQ(SettingsHeader()->pathKind, c.kind) << "item " << c.item;
    EXPECT_EQ(SendMessage(window, 1075, 0, 0), c.item);
  }
  // A polygon drawn after choosing item 2, closed on its anchor, is still item 2.
  Run("palette click 2\n");
  ASSERT_GT(Drawn(Run(Hand({{60, 40, ""}, {100, 40, "click"}, {100, 80, "click"}, {60, 40, "click"}}))), 0);
  EXPECT_EQ(SettingsHeader()->pathKind, 0x13);
  EXPECT_EQ(SendMessage(window, 1075, 0, 0), 2);
  // Items outside 1..3 change nothing.
  SendMessage(window, 1076, 4, 0);
  EXPECT_EQ(SettingsHeader()->pathKind, 0x13);
}

// ---- the manager -------------------------------------------------------------------------------

class TwinlineManager : public TwinlineCreation {
 protected:
  std::vector<LineRecord> SettingsLines() {
    std::vector<uint8_t> b = Settings();
    const auto* h = reinterpret_cast<const LineHeader*>(b.data());
    std::vector<LineRecord> lines(static_cast<size_t>(h->lineCount));
    std::memcpy(lines.data(), b.data() + kHeaderSize, kLineSize * lines.size());
    return lines;
  }
  // Handles the tool holds: its private block and its settings when nothing leaked.
  int Held() {
    const std::string r = host().LeakReport(tool_);
    return static_cast<int>(std::count(r.begin(), r.end(), '\n'));
  }
  static std::string Sides(const std::vector<LineRecord>& lines) {
    std::string s;
    for (const LineRecord& l : lines) {
      const Fixed off = l.offset;
      s += (l.side ? "above " : "below ") + std::to_string(off / 65536.0).substr(0, 4) + "; ";
    }
    return s;
  }
};

TEST_F(TwinlineManager, EquidistantSpreadsAndOkOrdersTheLines) {
  Run("type 156 \"3\"\ntype 158 \"8\"\ncheck 160 1\nclick 1\nmanager\n");
  EXPECT_EQ(Sides(SettingsLines()), "above 8.00; above 0.00; below 8.00; ");
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(d.caption, "Parallel Lines Manager");
  std::string error;
  const std::string png = PictureDir() + "/TwinlineManager.dialog.png";
  EXPECT_TRUE(dxwin::WriteDialogPng(d, png, &error)) << error;
}

TEST_F(TwinlineManager, MoreLinesCopyTheCurrentOneAndALineNumberPastTheCountComesBack) {
  // The defaults are equidistant; with Equidistant off the new lines keep line 2's offset.
  Run("check 160 0\nclick 1\nmanager\n");
  const std::vector<LineRecord> before = SettingsLines();
  ASSERT_EQ(before.size(), 2u);
  Run("type 157 \"2\"\ntype 156 \"4\"\nclick 1\nmanager\n");
  std::vector<LineRecord> lines = SettingsLines();
  ASSERT_EQ(lines.size(), 4u);
  int copies = 0;
  // (The preview writes where each line was last drawn: lastStart and lastEnd are not compared.)
  auto same = [](const LineRecord& a, const LineRecord& b) {
    return std::memcmp(&a, &b, offsetof(LineRecord, lastStart)) == 0 && std::memcmp(&a.dash, &b.dash, sizeof a.dash) == 0;
  };
  for (const LineRecord& l : lines) copies += same(l, before[1]) ? 1 : 0;
  EXPECT_EQ(copies, 3) << "line 2 and its two copies";

  // Line 6 of 4: a beep, and the current line is 4 again (the offset typed next is line 4's).
  const size_t beeps = dxwin::Shown().beeps.size();
  Run("type 157 \"6\"\ntype 158 \"11\"\nclick 1\nmanager\n");
  EXPECT_EQ(dxwin::Shown().beeps.size(), beeps + 1);
  lines = SettingsLines();
  ASSERT_EQ(lines.size(), 4u);
  int elevens = 0;
  for (const LineRecord& l : lines) elevens += l.offset == U(11) ? 1 : 0;
  EXPECT_EQ(elevens, 1) << Sides(lines);
}

TEST_F(TwinlineManager, NamedSettingsSaveReplaceLoadAndCancel) {
  // Save the defaults as "Two", then three lines under the same name: No keeps the old item.
  Run("click 100\ntype 102 \"Two\"\nclick 1\nclick 2\nmanager\n");
  Run("type 156 \"3\"\nclick 100\ntype 102 \"Two\"\nclick 1\nanswer no\nclick 2\nmanager\n");
  auto storedLines = [&](int item) {
    HostHandle h = HostNamedListGet(FourCC("Paln"), FourCC("LNDF"), static_cast<int16_t>(item));
    if (!h) return -1;
    const int n = static_cast<const LineHeader*>(HostLockHandle(h))->lineCount;
    HostNamedListFree(h);
    return n;
  };
  EXPECT_EQ(storedLines(1), 2);
  Run("type 156 \"3\"\nclick 100\ntype 102 \"Two\"\nclick 1\nanswer yes\nclick 2\nmanager\n");
  EXPECT_EQ(storedLines(1), 3) << "Yes replaces the item";
  EXPECT_EQ(storedLines(2), -1);

  // Loading it and cancelling leaves the settings and frees exactly the loaded block.
  const std::vector<uint8_t> settings = Settings();
  Run("select 151 0\nclick 2\nmanager\n");
  EXPECT_EQ(Settings(), settings);
  EXPECT_EQ(Held(), 2) << host().LeakReport(tool_);
  // Loading it and OK makes it the settings.
  Run("select 151 0\nclick 1\nmanager\n");
  EXPECT_EQ(SettingsLines().size(), 3u);
  EXPECT_EQ(Held(), 2) << host().LeakReport(tool_);
}

TEST_F(TwinlineManager, DeleteWithoutASelectionDoesNothing) {
  Run("click 100\ntype 102 \"Kept\"\nclick 1\nclick 2\nmanager\n");
  const size_t boxes = dxwin::Shown().messageBoxes.size();
  Run("click 101\nclick 2\nmanager\n");
  EXPECT_EQ(dxwin::Shown().messageBoxes.size(), boxes) << "nothing to ask about";
  HostHandle h = HostNamedListGet(FourCC("Paln"), FourCC("LNDF"), 1);
  EXPECT_NE(h, 0u);
  if (h) HostNamedListFree(h);
  // With the item selected, Yes deletes it.
  Run("select 151 0\nclick 101\nanswer yes\nclick 2\nmanager\n");
  EXPECT_EQ(HostNamedListGet(FourCC("Paln"), FourCC("LNDF"), 1), 0u);
}

TEST_F(TwinlineManager, EditingAnObjectKeepsItsPointsAndKind) {
  SettingsHeader()->pathKind = 0x12;
  const ObjectNumber n = Drawn(Run(Hand({{60, 40, ""}, {100, 40, "click"}, {100, 80, "double"}})));
  ASSERT_GT(n, 0);
  int kind = 0, count = 0;
  const std::vector<LongPt> before = Skeleton(n, &kind, &count);
  Run("type 156 \"3\"\nclick 1\nopen " + std::to_string(n) + "\n");
  int kindAfter = 0, countAfter = 0;
  const std::vector<LongPt> after = Skeleton(n, &kindAfter, &countAfter);
  EXPECT_EQ(kindAfter, kind);
  EXPECT_EQ(countAfter, count);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].h, before[i].h, 1024) << i;
    EXPECT_NEAR(after[i].v, before[i].v, 1024) << i;
  }
  std::vector<uint8_t> data = host().ObjectData(n);
  EXPECT_EQ(reinterpret_cast<const LineHeader*>(data.data())->lineCount, 3);
  EXPECT_EQ(Held(), 2) << host().LeakReport(tool_);
}

TEST_F(TwinlineManager, DraggingALineInThePreviewPastTheCentreFlipsItsSide) {
  // The defaults: line 1 above by 8, line 2 below by 8. The preview's middle is 52 pixels down
  // the preview control; line 1 is pressed 8 above it and dragged 14 down.
  Run("check 160 0\nclick 1\nmanager\n");
  Run("drag 165 60 44 60 58\nclick 1\nmanager\n");
  EXPECT_EQ(Sides(SettingsLines()), "below 6.00; below 8.00; ");
}

TEST_F(TwinlineEditing, ALockedObjectIsNeitherEditedNorReshaped) {
  const ObjectNumber n = Path(kOpenPolygon, {F(0, 0), F(1, 0), F(1, 1)}, LTRB(100, 100, 200, 200));
  Run("lock " + std::to_string(n) + "\n");
  const std::vector<uint8_t> before = host().ObjectData(n);
  const size_t dialogs = dxwin::Shown().dialogsTotal;
  Run("open " + std::to_string(n) + "\n");
  EXPECT_EQ(dxwin::Shown().dialogsTotal, dialogs) << "no manager for a locked object";
  // A reshape with the button already up: an unlocked object would be stored again (its data
  // and bounds recomputed); a locked one is not touched.
  const LongRect bounds = BoundsOf({n})[0];
  struct {
    int16_t code, unused, object;
  } r{101, 0, n};
  Send(tool_, TM_TRACK_RESHAPE, reinterpret_cast<intptr_t>(&r));
  EXPECT_EQ(host().ObjectData(n), before);
  EXPECT_EQ(dxtest::Text(BoundsOf({n})[0]), dxtest::Text(bounds));
  // An unlocked twin is stored again by the same call.
  const ObjectNumber twin = Path(kOpenPolygon, {F(0, 0), F(1, 0), F(1, 1)}, LTRB(100, 100, 200, 200));
  r.object = twin;
  Send(tool_, TM_TRACK_RESHAPE, reinterpret_cast<intptr_t>(&r));
  EXPECT_NE(host().ObjectData(twin), before);
}

TEST_F(TwinlineEditing, ResizedObjectsFollowTheirBoundsAndGiveTheirSkeletonRectangle) {
  // Stretched to twice the width: the ends follow, and the rectangle given back is the bundle's.
  const ObjectNumber line = TwoPoint(LTRB(100, 100, 200, 150));
  LongRect to = LTRB(100, 100, 300, 150);
  struct {
    int16_t object;
    LongRect* rect;
  } arg{line, &to};
  Send(tool_, TM_OBJECT_RESHAPED, reinterpret_cast<intptr_t>(&arg));
  EXPECT_EQ(dxtest::Text(to), dxtest::Text(BoundsOf({line})[0]));
  const std::vector<LongPt> ends = Points(line);
  ASSERT_EQ(ends.size(), 2u);
  // The lines lie 4 either side of the skeleton, so the skeleton's ends are inside the bounds.
  EXPECT_GT(ends[1].h - ends[0].h, U(180));

  // The skeleton rectangle of a path in window pixels (Fixed), at the default view.
  const ObjectNumber poly = Path(kOpenPolygon, {F(0.25, 0), F(1, 0.5), F(0.5, 1)}, LTRB(100, 100, 200, 200));
  LongRect skeleton{};
  struct {
    LongRect* rect;
    int16_t object;
  } request{&skeleton, poly};
  EXPECT_EQ(Send(tool_, TM_OBJECT_104, reinterpret_cast<intptr_t>(&request)), -1);
  EXPECT_EQ(dxtest::Text(skeleton), dxtest::Text(LTRB(125, 100, 200, 200)));
}

// ---- failure sweeps ----------------------------------------------------------------------------

namespace {

// A bundle's data reads by its counts, or the checker says how it does not.
dxtest::DocumentRules TwinlineRules() {
  dxtest::DocumentRules rules;
  rules.toolData[FourCC("Paln")] = [](const ObjectHeader&, const std::vector<uint8_t>& data) {
    DataView v;
    std::vector<uint8_t> bytes = data;
    return ParseBlock(bytes.data(), bytes.size(), &v) ? std::string()
                                                    : "holds " + std::to_string(data.size()) + " bytes that do not read as a bundle";
  };
  return rules;
}

}  // namespace

// Every main command of the tool, with one allocation, list growth, Windows allocation or write
// failing at a time: each either completes as it does without the failure or leaves the document
// as it was and says so.
TEST_F(TwinlineEditing, NoFailureHalfDoesACommand) {
  dxtest::SweepOptions options;
  options.rules = TwinlineRules();
  const std::string drawn = "view 2 50 30\ntool Paln\ndraw 60 40 160 90\n";
  SweepFailures({
                    {"draw a bundle", "view 2 50 30\ntool Paln\n", "draw 60 40 160 90\n"},
                    {"manager OK", "tool Paln\n", "type 156 \"3\"\nclick 1\nmanager\n"},
                    {"manager Cancel", "tool Paln\n", "type 156 \"3\"\nclick 2\nmanager\n"},
                    {"convert", drawn, "pick all\nconvert\n"},
                    {"copy", drawn, "pick all\ncopy\n"},
                    {"undo the drawing", drawn, "undo\n"},
                    {"reshape a path point", "",  "", [&] { Path(kOpenPolygon, {F(0, 0), F(1, 0), F(1, 1)}, LTRB(100, 100, 200, 200)); },
                     [&] {
                       Reshape(3, 101, 200, 100, 20, 10);
                       return true;
                     }},
                },
                options);
}
