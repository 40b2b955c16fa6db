// The cube tool on the real host: its stored corners, the drawing passes, the silhouette outline,
// the transforms, the byte swap and the conversion into face polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "create.h"
#include "cube_core.h"
#include "dxwin/script.h"
#include "host/object.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "win/user.h"
#include "dxwin/gdi_record.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using cube::Corners;

// A box: the front face from (top, left) of width w and height h, the back face moved by (dv, dh).
// Sides of powers of two keep the stored fractions exact, so restored corners compare equal.
Corners Box(double top, double left, double w, double h, double dv, double dh) {
  Corners c{};
  for (int k = 0; k < 8; ++k) {
    const bool right = k & 1, bottom = k & 2, back = k & 4;
    c.p[k] = {U(top + (bottom ? h : 0) + (back ? dv : 0)), U(left + (right ? w : 0) + (back ? dh : 0))};
  }
  return c;
}

// A measure that makes the walk fail at its second corner: at the start the row and column
// edges score best, elsewhere the row and depth edges, which never hold the column edge the walk
// arrived by.
const Corners* g_failing = nullptr;
int g_failStart = 0;
// Seen straight on: the back face 8 units inside the front face on every side.
Corners StraightOn() {
  Corners c = Box(10, 10, 32, 32, 0, 0);
  for (int i = 4; i < 8; ++i) {
    c.p[i].v += (i & 2) ? -U(8) : U(8);
    c.p[i].h += (i & 1) ? -U(8) : U(8);
  }
  return c;
}

int16_t FailingAngle(const LongPt* a, const LongPt* o, const LongPt* b) {
  const int ka = static_cast<int>(a - g_failing->p), ko = static_cast<int>(o - g_failing->p),
            kb = static_cast<int>(b - g_failing->p);
  if (ko == g_failStart) return (ka == (ko ^ 2) && kb == (ko ^ 1)) ? 100 : 10;
  return (ka == (ko ^ 2) && kb == (ko ^ 4)) ? 100 : 10;
}

// Pen calls as edges between corner numbers (unordered), in the order drawn.
struct EdgeLog {
  const Corners* corners = nullptr;
  LongPt pen{};
  std::vector<std::pair<int, int>> edges;
  std::vector<std::vector<LongPt>> polygons;
  std::vector<int16_t> polygonVerbs;
  int Index(const LongPt& p) const {
    for (int k = 0; k < 8; ++k) {
      if (corners->p[k] == p) return k;
    }
    return -1;
  }
  void Add(const LongPt& a, const LongPt& b) {
    const int x = Index(a), y = Index(b);
    edges.emplace_back(std::min(x, y), std::max(x, y));
  }
  std::set<std::pair<int, int>> Set() const { return {edges.begin(), edges.end()}; }
};
EdgeLog* g_log = nullptr;
void LogMove(const LongPt* p) { g_log->pen = *p; }
void LogLineTo(const LongPt* p) {
  g_log->Add(g_log->pen, *p);
  g_log->pen = *p;
}
void LogLine(const LongPt* a, const LongPt* b) { g_log->Add(*a, *b); }
void LogPolygon(int16_t verb, const PointList* list) {
  g_log->polygons.emplace_back(list->Points(), list->Points() + list->count);
  g_log->polygonVerbs.push_back(verb);
}
const cube::Pen kLogPen{&LogMove, &LogLineTo, &LogLine};

std::set<std::pair<int, int>> AllEdges() {
  std::set<std::pair<int, int>> s;
  for (int a = 0; a < 8; ++a) {
    for (int bit : {1, 2, 4}) {
      if (!(a & bit)) s.insert({a, a | bit});
    }
  }
  return s;
}

class CubeTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("Cube");
    ASSERT_GE(tool_, 0);
    table_.assign(kDrawProcSlots, nullptr);
    SetDrawProc<DP_MOVE_TO>(table_.data(), &LogMove);
    SetDrawProc<DP_LINE_TO>(table_.data(), &LogLineTo);
    SetDrawProc<DP_LINE>(table_.data(), &LogLine);
    SetDrawProc<DP_POLYGON>(table_.data(), &LogPolygon);
  }

  // A cube object holding `c`, with the given fill pattern.
  int16_t MakeCube(const Corners& c, uint8_t fill = 1) {
    const LongRect b = cube::Bounds(c);
    const int16_t o = host_->CreateObject(OBJ_TOOL, b);
    host_->Header(o)->owner = cube::kSignature;
    host_->Header(o)->fillPattern = fill;
    host_->Header(o)->penPattern = 1;
    const Corners n = cube::Normalise(c, b);
    EXPECT_TRUE(host_->SetObjectData(o, &n, sizeof n));
    return o;
  }
  Corners StoredOf(int16_t o) {
    Corners c{};
    const std::vector<uint8_t> d = host_->ObjectData(o);
    EXPECT_EQ(d.size(), sizeof c);
    std::memcpy(&c, d.data(), std::min(d.size(), sizeof c));
    return c;
  }
  Corners CornersOf(int16_t o) { return cube::Restore(StoredOf(o), host_->Bounds(o)); }

  // The edges one drawing message gives.
  EdgeLog DrawLog(int16_t o, const Corners& c, int32_t msg) {
    EdgeLog log;
    log.corners = &c;
    g_log = &log;
    HostProc* table = table_.data();
    host_->SetValue(HV_DRAW_PROCS, &table, sizeof table);
    std::vector<uint8_t> request = RequestFor(o);
    Send(tool_, msg, reinterpret_cast<intptr_t>(request.data()));
    g_log = nullptr;
    table = hostapp::HostDrawTable(*host_);
    host_->SetValue(HV_DRAW_PROCS, &table, sizeof table);
    return log;
  }

  int tool_ = -1;
  std::vector<HostProc> table_;
};

TEST_F(CubeTest, StoredCornersAreFractionsOfTheBoundsAndAZeroSideRestoresToIt) {
  const Corners c = Box(10, 20, 48, 24, -8, 16);
  const LongRect b = cube::Bounds(c);
  EXPECT_EQ(b, LTRB(20, 2, 84, 34));
  const Corners n = cube::Normalise(c, b);
  EXPECT_EQ(n.p[4].v, 0);
  EXPECT_EQ(n.p[3].v, kFixedOne);
  EXPECT_EQ(n.p[7].h, kFixedOne);
  const Corners r = cube::Restore(n, b);
  EXPECT_EQ(0, std::memcmp(&r, &c, sizeof r));
  // A flat box: whatever the division stored, every corner goes to the top (and left).
  Corners flat = n;
  for (LongPt& p : flat.p) p = {0x7FFFFFFF, 0x12345};
  const Corners top = cube::Restore(flat, LTRB(5, 7, 5, 7));
  for (const LongPt& p : top.p) EXPECT_EQ(p, (LongPt{U(7), U(5)}));
}

TEST_F(CubeTest, DrawingShowsTheEdgesTheBoxShows) {
  struct Case {
    const char* what;
    Corners c;
    uint8_t fill;
    std::set<std::pair<int, int>> edges;
  } cases[] = {
      {"unfilled: all twelve", Box(10, 10, 48, 24, -8, 16), 0, AllEdges()},
      {"filled, back up and right: nine",
       Box(10, 10, 48, 24, -8, 16),
       1,
       {{0, 1}, {1, 3}, {2, 3}, {0, 2}, {4, 5}, {5, 7}, {3, 7}, {0, 4}, {1, 5}}},
      {"filled, back down and left: nine",
       Box(10, 10, 48, 24, 8, -16),
       1,
       {{0, 1}, {1, 3}, {2, 3}, {0, 2}, {4, 6}, {6, 7}, {3, 7}, {0, 4}, {2, 6}}},
      {"filled, straight on: the front face", StraightOn(), 1, {{0, 1}, {1, 3}, {2, 3}, {0, 2}}},
  };
  for (const Case& k : cases) {
    const Corners& c = k.c;
    const int16_t o = MakeCube(c, k.fill);
    const EdgeLog log = DrawLog(o, c, TM_DRAW_OUTLINE);
    EXPECT_EQ(log.Set(), k.edges) << k.what;
    EXPECT_EQ(log.edges.size(), k.edges.size()) << k.what << ": no edge drawn twice";
  }
}

TEST_F(CubeTest, AFailedWalkGivesTheWireFrameAndNoOutline) {
  const Corners c = Box(10, 10, 48, 24, -8, 16);
  g_failing = &c;
  g_failStart = cube::StartCorner(c, cube::Bounds(c).bottom);
  EXPECT_FALSE(cube::RunWalk(c, g_failStart, 12, &FailingAngle).ok);
  EdgeLog log;
  log.corners = &c;
  g_log = &log;
  EXPECT_FALSE(cube::DrawHiddenEdges(c, cube::Bounds(c), &FailingAngle, kLogPen));
  g_log = nullptr;
  EXPECT_EQ(log.edges.size(), 1u) << "the edge drawn before the walk failed stays";
  LongPt out[9];
  EXPECT_EQ(cube::Silhouette(c, cube::Bounds(c), &FailingAngle, out, 9), 0);
  // Twelve faces, all fills then all outlines, when the walk tells nothing.
  cube::FaceStep steps[12];
  bool none[8] = {};
  ASSERT_EQ(cube::StackingOrder(none, false, steps), 12);
  EXPECT_EQ(steps[0].style, 2);
  EXPECT_EQ(steps[6].style, 1);
  EXPECT_EQ(steps[6].face, steps[0].face);
}

TEST_F(CubeTest, FillPaintsTheSixFacesBackFirst) {
  const Corners c = Box(10, 10, 48, 24, -8, 16);
  const int16_t o = MakeCube(c);
  const EdgeLog log = DrawLog(o, c, TM_DRAW_FILL);
  ASSERT_EQ(log.polygons.size(), 6u);
  const cube::Face order[] = {cube::kBack, cube::kFront, cube::kLeft, cube::kRight, cube::kTop, cube::kBottom};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(log.polygonVerbs[i], 2);
    ASSERT_EQ(log.polygons[i].size(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(log.polygons[i][j], c.p[cube::kFaceCorners[order[i]][j]]) << i;
  }
}

TEST_F(CubeTest, OutlineIsTheSilhouetteClosedOnItsStart) {
  const Corners c = StraightOn();
  const int16_t o = MakeCube(c);
  OutlineRequest probe{o, -1, 0};
  Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&probe));
  EXPECT_EQ(probe.outlineKind, OUTLINE_POLYGON);
  EXPECT_EQ(probe.outline, 0u);

  OutlineRequest request{o, 0, 0};
  Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&request));
  ASSERT_EQ(request.outlineKind, OUTLINE_POLYGON);
  ASSERT_NE(request.outline, 0u);
  const auto* list = static_cast<const PointList*>(HostLockHandle(request.outline));
  ASSERT_EQ(list->count, 5);
  const int expected[] = {0, 1, 3, 2, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->Points()[i], c.p[expected[i]]) << i;
  HostFreeHandle(request.outline);

  // An oblique box: six silhouette corners and the start again.
  const Corners d = Box(10, 10, 48, 24, -8, 16);
  OutlineRequest oblique{MakeCube(d), 0, 0};
  Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&oblique));
  ASSERT_NE(oblique.outline, 0u);
  EXPECT_EQ(static_cast<const PointList*>(HostLockHandle(oblique.outline))->count, 7);
  HostFreeHandle(oblique.outline);
}

TEST_F(CubeTest, TransformsMoveTheCorners) {
  const Corners c = Box(10, 10, 48, 24, -8, 16);
  const int16_t o = MakeCube(c);
  const Corners before = StoredOf(o);
  auto send = [&](int16_t kind, const LongPt& centre = {}, long double sine = 0, long double cosine = 1,
                  long double f1 = 0, long double f2 = 0, int32_t r0 = 0, int32_t r1 = 0, int16_t axis = 1) {
    cube::TransformRequest t{o, kind, axis, centre, r0, r1, &sine, &cosine, &f1, &f2};
    Send(tool_, TM_TRANSFORM, reinterpret_cast<intptr_t>(&t));
  };
  for (int16_t kind : {6, 7, 8}) {
    send(kind);
    const Corners once = StoredOf(o);
    EXPECT_NE(0, std::memcmp(&before, &once, sizeof before)) << kind;
    send(kind);
    const Corners again = StoredOf(o);
    EXPECT_EQ(0, std::memcmp(&before, &again, sizeof before)) << "twice " << kind;
  }
  send(6);
  EXPECT_EQ(StoredOf(o).p[0].h, kFixedOne - before.p[0].h);
  send(6);

  // Nothing for a rotation by 0, a zero divisor or an unknown kind.
  const LongRect bounds = host_->Bounds(o);
  send(5, {U(30), U(30)}, 0, 1);
  send(1, {}, 0, 1, 1, 5, 0, 0, 1);   // R0 zero
  send(3, {}, 0, 1, 0, 5, U(1), 0, 0);  // F1 zero with a horizontal axis
  send(2, {}, 0, 1, 0, 5, U(1), 0, 0);
  send(4);
  const Corners still = StoredOf(o);
  EXPECT_EQ(0, std::memcmp(&before, &still, sizeof before));
  EXPECT_EQ(host_->Bounds(o), bounds);

  // A quarter turn about (v 30, h 30): h' = 30 + (v - 30), v' = 30 - (h - 30).
  send(5, {U(30), U(30)}, 1, 0);
  const Corners turned = CornersOf(o);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(turned.p[k].h, U(30) + (c.p[k].v - U(30))) << k;
    EXPECT_EQ(turned.p[k].v, U(30) - (c.p[k].h - U(30))) << k;
  }

  // A vertical shear: v := v + F2 + F1 h - R1.
  const int16_t s = MakeCube(c);
  cube::TransformRequest t{s, 3, 1, {}, U(1), U(2), nullptr, nullptr, nullptr, nullptr};
  long double f1 = 0.5, f2 = 4;
  t.f1 = &f1;
  t.f2 = &f2;
  Send(tool_, TM_TRANSFORM, reinterpret_cast<intptr_t>(&t));
  const Corners sheared = CornersOf(s);
  for (int k = 0; k < 8; ++k) {
    // Within what fractions of the new bounds can hold.
    EXPECT_NEAR(sheared.p[k].h, c.p[k].h, 2) << k;
    EXPECT_NEAR(sheared.p[k].v, c.p[k].v + U(2) + c.p[k].h / 2, 2) << k;
  }
}

TEST_F(CubeTest, SwapBytesTurnsEveryLong) {
  uint32_t longs[16];
  for (uint32_t i = 0; i < 16; ++i) longs[i] = 0x01020304u + i * 0x11111111u;
  const int16_t o = host_->CreateObject(OBJ_TOOL, LTRB(0, 0, 10, 10));
  host_->Header(o)->owner = cube::kSignature;
  ASSERT_TRUE(host_->SetObjectData(o, longs, sizeof longs));
  Send(tool_, TM_SWAP_BYTES, o);
  const std::vector<uint8_t> d = host_->ObjectData(o);
  ASSERT_EQ(d.size(), 64u);
  for (int i = 0; i < 16; ++i) {
    uint32_t v;
    std::memcpy(&v, d.data() + 4 * i, 4);
    EXPECT_EQ(v, __builtin_bswap32(longs[i])) << i;
  }
  // No data, nothing to do for any handler.
  const int16_t empty = host_->CreateObject(OBJ_TOOL, LTRB(0, 0, 10, 10));
  Send(tool_, TM_SWAP_BYTES, empty);
  EXPECT_TRUE(host_->ObjectData(empty).empty());
}

TEST_F(CubeTest, DataShorterThanACubeIsNoData) {
  // A stored document can hold a cube object whose block is too short for the eight corners:
  // every handler treats it as an object without data, reading and writing none of it.
  for (int32_t size : {1, 32, 63}) {
    const std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x5A);
    const int16_t o = host_->CreateObject(OBJ_TOOL, LTRB(10, 10, 50, 40));
    host_->Header(o)->owner = cube::kSignature;
    host_->Header(o)->fillPattern = 1;
    ASSERT_TRUE(host_->SetObjectData(o, bytes.data(), size));
    const Corners none{};
    const std::string what = "size " + std::to_string(size);
    for (int32_t msg : {TM_DRAW_OUTLINE, TM_DRAW_FILL}) {
      const EdgeLog log = DrawLog(o, none, msg);
      EXPECT_TRUE(log.edges.empty() && log.polygons.empty()) << what << " msg " << msg;
    }
    OutlineRequest outline{};
    outline.object = o;
    Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&outline));
    EXPECT_EQ(outline.outline, 0u) << what;
    for (int16_t kind : {6, 7, 8}) {
      cube::TransformRequest t{};
      t.object = o;
      t.kind = kind;
      Send(tool_, TM_TRANSFORM, reinterpret_cast<intptr_t>(&t));
    }
    Send(tool_, TM_SWAP_BYTES, o);
    struct {
      int16_t object, group;
    } convert{o, 7};
    Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&convert));
    EXPECT_EQ(convert.group, 7) << what << ": no group";
    Send(tool_, TM_OPEN_OBJECT, o);
    EXPECT_EQ(host_->ObjectData(o), bytes) << what;
    EXPECT_EQ(host_->Bounds(o), LTRB(10, 10, 50, 40)) << what;
  }
}

// The faces of a converted cube, as face numbers of the face table, in group order.
struct Converted {
  int16_t group = 0;
  std::vector<int> faces;
  std::vector<int> fills, pens;
};

TEST_F(CubeTest, ConversionStacksTheFacesFarthestFirst) {
  auto convert = [&](int16_t o) {
    struct {
      int16_t object, group;
    } request{o, 7};
    Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&request));
    Converted out;
    out.group = request.group;
    if (request.group == 7) return out;
    EXPECT_EQ(host_->Header(request.group)->kind, OBJ_GROUP);
    const Corners c = CornersOf(o);
    const int16_t n = HostGetListItem(request.group, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      const int16_t face = HostGetListItem(request.group, i);
      const ObjectHeader* h = host_->Header(face);
      EXPECT_EQ(h->kind, OBJ_POLYGON);
      const std::vector<LongPt> pts = PathPoints(face);
      EXPECT_EQ(pts.size(), 5u);
      int found = -1;
      for (int f = 0; f < 6 && pts.size() == 5; ++f) {
        bool same = pts[4] == pts[0];
        for (int j = 0; j < 4; ++j) same = same && pts[j] == c.p[cube::kFaceCorners[f][j]];
        if (same) found = f;
      }
      out.faces.push_back(found);
      out.fills.push_back(h->fillPattern);
      out.pens.push_back(h->penPattern);
    }
    return out;
  };
  using F = cube::Face;
  const Corners upRight = Box(10, 10, 48, 24, -8, 16);
  const int16_t a = MakeCube(upRight, 3);
  const std::vector<uint8_t> sourceBefore = host_->ObjectData(a);
  const Converted ca = convert(a);
  // A filled cube gives its three front faces, farthest first: they cover the faces turned away.
  EXPECT_EQ(ca.faces, (std::vector<int>{F::kFront, F::kTop, F::kRight}));
  EXPECT_EQ(ca.fills, std::vector<int>(3, 3));
  EXPECT_EQ(ca.pens, std::vector<int>(3, 1));
  EXPECT_EQ(host_->ObjectData(a), sourceBefore) << "the cube itself is unchanged";
  EXPECT_EQ(host_->Header(a)->kind, OBJ_TOOL);

  const Converted cs = convert(MakeCube(StraightOn(), 0));
  EXPECT_EQ(cs.faces, (std::vector<int>{F::kBack, F::kTop, F::kRight, F::kLeft, F::kBottom, F::kFront}));
  EXPECT_EQ(cs.fills, std::vector<int>(6, 0)) << "an unfilled cube gives unfilled faces";

  // Without data: no group, the request as it came.
  const int16_t empty = host_->CreateObject(OBJ_TOOL, LTRB(0, 0, 10, 10));
  host_->Header(empty)->owner = cube::kSignature;
  EXPECT_EQ(convert(empty).group, 7);
}

TEST_F(CubeTest, AScriptRendersCubesAtAZoomedScrolledView) {
  const int16_t wire = MakeCube(Box(10, 10, 48, 24, -8, 16), 0);
  const int16_t filled = MakeCube(Box(10, 90, 48, 24, 8, -16), 1);
  (void)wire;
  (void)filled;
  const std::string png = PictureDir() + "/CubeTest.ScriptView.png";
  Run("view 2 5 -10\nrender " + png + " 320 200\n");
  const dxtest::Image image = dxtest::LoadPng(png);
  // At zoom 2 scrolled by (5, -10): document (h, v) is pixel (2 (h - 5), 2 (v + 10)).
  auto px = [](double h, double v) { return std::pair<int, int>{static_cast<int>(2 * (h - 5)), static_cast<int>(2 * (v + 10))}; };
  const auto [x0, y0] = px(30, 10);   // the wire cube's front top edge
  EXPECT_GT(image.InkIn(x0 - 2, y0 - 2, x0 + 3, y0 + 3), 0);
  const auto [x1, y1] = px(40, 26);  // its hidden back edge (corner 6 to 7) is drawn too
  EXPECT_GT(image.InkIn(x1 - 2, y1 - 2, x1 + 3, y1 + 3), 0);
  const auto [x2, y2] = px(150, 100);  // nothing out there
  EXPECT_EQ(image.InkIn(x2 - 2, y2 - 2, x2 + 3, y2 + 3), 0);
}

}  // namespace

namespace {

// Corners go through fractions of their bounds: equal within what a fraction of 1/65536 holds.
void ExpectNear(const LongPt& got, const LongPt& want, int corner, const char* what = "") {
  EXPECT_NEAR(got.v, want.v, 64) << what << " corner " << corner;
  EXPECT_NEAR(got.h, want.h, 64) << what << " corner " << corner;
}

// Creation as the user does it, at a zoomed and scrolled view.
class CubeCreation : public CubeTest {
 protected:
  // Window pixels of document points at the view 2, (50, 30).
  static int X(double h) { return static_cast<int>(2 * (h - 50)); }
  static int Y(double v) { return static_cast<int>(2 * (v - 30)); }
  void SetUp() override {
    CubeTest::SetUp();
    Run("view 2 50 30\ntool Cube\n");
  }
  // A hand: keys held (dxwin modifiers), the front face dragged from (h0, v0) to (h1, v1),
  // the mouse moved to (h2, v2) and released there.
  int16_t Hand(double h0, double v0, double h1, double v1, double h2, double v2, const char* mods = "") {
    char script[512];
    std::snprintf(script, sizeof script, "press %d %d %s\nmove %d %d %s\nrelease %d %d %s\nmove %d %d %s\nrelease %d %d %s\n",
                  X(h0), Y(v0), mods, X(h1), Y(v1), mods, X(h1), Y(v1), mods, X(h2), Y(v2), mods, X(h2), Y(v2), mods);
    std::string error;
    EXPECT_TRUE(dxwin::ScriptLoad(script, &error)) << error;
    const int16_t n = hostapp::PressWithTool(*host_, tool_, &error);
    for (const auto& shape : hostapp::VisibleFeedback(*host_)) ADD_FAILURE() << "feedback left: " << shape.Text();
    return n;
  }
};

TEST_F(CubeCreation, AScriptDragMakesACubeAndAClickMakesNothing) {
  const size_t before = host_->LayerObjects().size();
  EXPECT_EQ(Run("draw 60 40\n"), "drew nothing\n");
  EXPECT_EQ(host_->LayerObjects().size(), before);
  EXPECT_TRUE(hostapp::FeedbackEmpty(*host_));

  // Front face 40 wide and 20 high; the back face starts centred on the release point.
  const std::string out = Run("draw 60 40 100 60\n");
  ASSERT_EQ(out.rfind("drew #", 0), 0u) << out;
  const int16_t o = static_cast<int16_t>(std::stoi(out.substr(6)));
  EXPECT_TRUE(hostapp::FeedbackEmpty(*host_));
  const Corners c = CornersOf(o);
  const Corners want = Box(40, 60, 40, 20, 10, 20);
  for (int k = 0; k < 8; ++k) ExpectNear(c.p[k], want.p[k], k);
  EXPECT_EQ(host_->Header(o)->kind, OBJ_TOOL) << "the kind is back";

  // The gesture left nothing pending: a click after it still makes nothing.
  EXPECT_EQ(Run("draw 60 40\n"), "drew nothing\n");
}

TEST_F(CubeCreation, TheDepthDragMovesTheBackFace) {
  struct Case {
    const char* what;
    const char* mods;
    double h2, v2;       // where the depth drag ends
    double dh, dv;       // the back face's offset from the front face, when plain
    bool perspective;
  } cases[] = {
      {"plain: translated", "", 124, 50, 44, 0, false},
      {"eight directions, 45 degrees", "shift", 110, 70, 30, 30, false},
      {"eight directions, 20 degrees from v: vertical", "shift", 80 + 7.28, 50 + 20, 0, 20, false},
      {"half slope, nearly horizontal", "ctrl", 120, 52, 40, 20, false},
      {"perspective", "alt", 100, 50, 20, 0, true},
  };
  for (const Case& k : cases) {
    // Front 40 x 20 at (60, 40); its centre (80, 50) is where the back face's centre starts.
    const int16_t o = Hand(60, 40, 100, 60, k.h2, k.v2, k.mods);
    ASSERT_GT(o, 0) << k.what;
    const Corners c = CornersOf(o);
    const Corners front = Box(40, 60, 40, 20, 0, 0);
    for (int i = 0; i < 4; ++i) ExpectNear(c.p[i], front.p[i], i, k.what);
    if (!k.perspective) {
      for (int i = 0; i < 4; ++i) {
        ExpectNear(c.p[i + 4], LongPt{front.p[i].v + U(k.dv), front.p[i].h + U(k.dh)}, i + 4, k.what);
      }
    } else {
      // The drag moved the face by 20: a quarter of it, 5, grows the face on every side.
      ExpectNear(c.p[4], LongPt{U(35), U(75)}, 4, k.what);
      ExpectNear(c.p[7], LongPt{U(65), U(125)}, 7, k.what);
    }
  }
}

TEST_F(CubeCreation, APointTheGridWouldMoveDoesNotMoveTheFace) {
  // Grid 8: the front face snaps to (64, 40)-(96, 56); a depth drag ending off the grid leaves
  // the back face where it last stood on it.
  hostapp::SetSnapGrid(*host_, U(8));
  const int16_t o = Hand(64, 40, 96, 56, 100, 50);
  ASSERT_GT(o, 0);
  const Corners c = CornersOf(o);
  ExpectNear(c.p[0], LongPt{U(40), U(64)}, 0);
  ExpectNear(c.p[3], LongPt{U(56), U(96)}, 3);
  auto onGrid = [](Fixed v) { return static_cast<Fixed>(std::lround(v / 524288.0) * 524288); };
  for (int k = 4; k < 8; ++k) ExpectNear(c.p[k], LongPt{onGrid(c.p[k].v), onGrid(c.p[k].h)}, k, "on the grid");
}

TEST_F(CubeCreation, WithTheCentreFlagTheFrontFaceIsCentredOnThePress) {
  hostapp::SetCentreDrag(*host_, true);
  const int16_t o = Hand(80, 50, 100, 60, 100, 60);
  ASSERT_GT(o, 0);
  const Corners c = CornersOf(o);
  ExpectNear(c.p[0], LongPt{U(40), U(60)}, 0);
  ExpectNear(c.p[3], LongPt{U(60), U(100)}, 3);
}

HHOOK g_keysHook = 0;
std::vector<bool> g_altOnMoves;
LRESULT CALLBACK NoteAlt(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* m = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && m && m->message == WM_MOUSEMOVE) g_altOnMoves.push_back((GetAsyncKeyState(VK_MENU) & 0x8000) != 0);
  return CallNextHookEx(g_keysHook, code, wParam, lParam);
}

TEST_F(CubeCreation, ScriptWordsHoldAltAndCentreTheFrontFace) {
  g_altOnMoves.clear();
  g_keysHook = SetWindowsHookEx(WH_GETMESSAGE, &NoteAlt, 0, 0);
  const std::string out = Run("draw alt centre 80 50 100 60\n");
  UnhookWindowsHookEx(g_keysHook);
  ASSERT_EQ(out.rfind("drew #", 0), 0u) << out;
  ASSERT_FALSE(g_altOnMoves.empty());
  EXPECT_EQ(std::count(g_altOnMoves.begin(), g_altOnMoves.end(), false), 0) << "Alt is held through the drag";
  // Centred on the press: the front face spans twice the drag.
  const Corners c = CornersOf(static_cast<int16_t>(std::stoi(out.substr(6))));
  ExpectNear(c.p[0], LongPt{U(40), U(60)}, 0);
  ExpectNear(c.p[3], LongPt{U(60), U(100)}, 3);
  // The centre word holds for its own line only.
  const std::string plain = Run("draw 80 50 100 60\n");
  ASSERT_EQ(plain.rfind("drew #", 0), 0u) << plain;
  ExpectNear(CornersOf(static_cast<int16_t>(std::stoi(plain.substr(6)))).p[0], LongPt{U(50), U(80)}, 0, "plain");
  EXPECT_EQ(HostTestState549(), 0);
}

TEST_F(CubeCreation, InPaintModeTheHostRepaintsAroundEveryFaceAndTheCubeIsTheSame) {
  hostapp::ResetDrawingCounters(*host_);
  const int16_t plain = Hand(60, 40, 100, 60, 124, 50);
  const int plainFeedbacks = hostapp::GetDrawingCounters(*host_).beginFeedback;
  host_->SetValueInt(HV_29, cube::kPaintMode);
  hostapp::ResetDrawingCounters(*host_);
  const int16_t painted = Hand(60, 40, 100, 60, 124, 50);
  ASSERT_GT(plain, 0);
  ASSERT_GT(painted, 0);
  // Every face drawn after a repaint sets the feedback state up again; the flush at the end
  // clears the host's flag.
  EXPECT_GT(hostapp::GetDrawingCounters(*host_).beginFeedback, plainFeedbacks + 4);
  EXPECT_EQ(host_->GetValueInt(HV_9), 0);
  for (int k = 0; k < 8; ++k) ExpectNear(CornersOf(painted).p[k], CornersOf(plain).p[k], k, "paint mode");
  host_->SetValueInt(HV_29, 0);
}

TEST_F(CubeCreation, AQuitRequestEndsTheGestureAndStaysPending) {
  PostQuitMessage(3);
  const int16_t o = Hand(60, 40, 100, 60, 120, 50);
  if (o > 0) {
    EXPECT_TRUE(host_->ObjectData(o).empty()) << "no cube was made";
    EXPECT_EQ(host_->Header(o)->kind, OBJ_TOOL) << "the kind is back";
  }
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(CubeCreation, DirectionRules) {
  const LongPt c{U(0), U(0)};
  struct Case {
    const char* what;
    bool eight;
    double h, v, wantH, wantV;
  } cases[] = {
      {"45: kept", true, 10, 10, 10, 10},
      {"30 from v: diagonal", true, 5.7735, 10, 10, 10},
      {"20 from v: vertical", true, 3.64, 10, 0, 10},
      {"up and right: anti-diagonal", true, 10, -9, 10, -10},
      {"nearly horizontal", true, 10, 1, 10, 0},
      {"half slope down", false, 20, 1, 20, 10},
      {"half slope up left", false, -20, -1, -20, -10},
      {"half slope vertical", false, 2, 20, 0, 20},
  };
  for (const Case& k : cases) {
    const LongPt p{U(k.v), U(k.h)};
    const LongPt r = k.eight ? cube::EightDirections(c, p) : cube::HalfSlopes(c, p);
    EXPECT_EQ(r, (LongPt{U(k.wantV), U(k.wantH)})) << k.what << ": " << r.h / 65536.0 << ", " << r.v / 65536.0;
  }
}

// Face editing as the user does it: the actions queued, then the double click (`open N`), at
// the zoomed and scrolled view of the creation tests.
class CubeEditing : public CubeCreation {
 protected:
  // Front 40 x 20 at (60, 40), the back face up 10 and right 20: the six face centres lie well
  // apart on the window.
  static Corners Sample() { return Box(40, 60, 40, 20, -10, 20); }
  // A move onto a point (document units) and a press there: on a marker, the start of a drag.
  static std::string At(const char* verb, double h, double v, const char* mods = "") {
    return std::string(verb) + " " + std::to_string(X(h)) + " " + std::to_string(Y(v)) + " " + mods + "\n";
  }
  static std::string PressOn(double h, double v, const char* mods = "") {
    return At("move", h, v, mods) + At("press", h, v, mods);
  }
  // A click far from every marker: the end of the editing.
  static std::string ClickAway() { return At("move", 150, 90) + At("press", 150, 90) + At("release", 150, 90); }
  void Open(int16_t o, const std::string& hand) {
    Run(hand + "open #" + std::to_string(o) + "\n");
    EXPECT_TRUE(hostapp::FeedbackEmpty(*host_));
    for (const auto& shape : hostapp::VisibleFeedback(*host_)) ADD_FAILURE() << "feedback left: " << shape.Text();
    EXPECT_EQ(host_->Header(o)->kind, OBJ_TOOL);
  }
};

TEST_F(CubeEditing, AMarkerDragMovesThatFaceAgainstItsOpposite) {
  struct Case {
    const char* what;
    cube::Face face;
    double dh, dv;  // the drag, in document units
  } cases[] = {
      {"front", cube::kFront, 10, 5},
      {"back", cube::kBack, -6, 4},
      {"top", cube::kTop, 2, 3},
      {"right", cube::kRight, 12, 0},
      {"left, up", cube::kLeft, -4, -4},
  };
  for (const Case& k : cases) {
    Run("view 2 50 30\n");  // a drag out of the window scrolls it
    const Corners before = Sample();
    const int16_t o = MakeCube(before);
    const LongPt centre = cube::FaceCentre(before, k.face);
    const double h = centre.h / 65536.0, v = centre.v / 65536.0;
    Open(o, PressOn(h, v) + At("move", h + k.dh / 2, v + k.dv / 2) + At("move", h + k.dh, v + k.dv) +
                At("release", h + k.dh, v + k.dv) + ClickAway());
    const Corners c = CornersOf(o);
    for (int i = 0; i < 4; ++i) {
      const int moved = cube::kDragCorners[k.face].moving[i], kept = cube::kDragCorners[k.face].fixed[i];
      ExpectNear(c.p[moved], LongPt{before.p[moved].v + U(k.dv), before.p[moved].h + U(k.dh)}, moved, k.what);
      ExpectNear(c.p[kept], before.p[kept], kept, k.what);
    }
    EXPECT_EQ(host_->Bounds(o), cube::Bounds(c)) << k.what;
    EXPECT_EQ(host_->Selection(), std::vector<ObjectNumber>{o}) << k.what << ": the cube is selected";
  }
}

TEST_F(CubeEditing, TheSwapKeyTradesFrontAndBackAndTwiceRestoresTheCube) {
  const int16_t o = MakeCube(Sample());
  const std::vector<uint8_t> before = host_->ObjectData(o);
  Open(o, "key TAB\nkey ESC\n");
  const Corners once = StoredOf(o);
  Corners stored{};
  std::memcpy(&stored, before.data(), sizeof stored);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(once.p[k], stored.p[k + 4]) << k;
    EXPECT_EQ(once.p[k + 4], stored.p[k]) << k;
  }
  // Two swaps in one editing: each starts a new cycle, the second undoes the first.
  Open(o, "key TAB\nkey TAB\nkey ESC\n");
  const Corners twice = StoredOf(o);
  EXPECT_EQ(std::memcmp(&twice, &once, sizeof once), 0) << "two more swaps: as after one";
  Open(o, "key TAB\n" + ClickAway());
  EXPECT_EQ(host_->ObjectData(o), before) << "byte for byte";
}

TEST_F(CubeEditing, TheAttachedObjectStaysUnlessTheCubeChanged) {
  struct Case {
    const char* what;
    std::string hand;
    bool changes;
  } cases[] = {
      {"a click outside every marker", ClickAway(), false},
      {"another key", "key ESC\n", false},
      {"a press on a marker without a move, then away", PressOn(80, 50) + At("release", 80, 50) + ClickAway(), true},
      {"a swap", "key TAB\nkey ESC\n", true},
  };
  for (const Case& k : cases) {
    const int16_t o = MakeCube(Sample());
    const ObjectNumber fill = MakeRect(LTRB(60, 30, 120, 60));
    host_->Header(o)->attachedObject = fill;
    host_->Header(o)->host58 = 3;
    const std::vector<uint8_t> before = host_->ObjectData(o);
    host_->SetValueInt(HV_244, 0);
    Open(o, k.hand);
    // The host hears of a change through its flag 244, set by every cycle that changed the cube.
    EXPECT_EQ(host_->GetValueInt(HV_244) != 0, k.changes) << k.what;
    if (k.changes) {
      EXPECT_FALSE(host_->Exists(fill)) << k.what;
      EXPECT_EQ(host_->Header(o)->attachedObject, 0) << k.what;
      EXPECT_EQ(host_->Header(o)->host58, 0) << k.what;
    } else {
      EXPECT_TRUE(host_->Exists(fill)) << k.what << ": the attached object is kept";
      EXPECT_EQ(host_->Header(o)->attachedObject, fill) << k.what;
      EXPECT_EQ(host_->ObjectData(o), before) << k.what << ": the cube is unchanged";
    }
  }
}

TEST_F(CubeEditing, AnEdgeOnSideFaceKeepsZeroWidthUnderPerspective) {
  // The back face straight behind the front: the left face is edge-on (corners 0, 2, 4, 6 share
  // one h). Dragged with perspective, its corners all go to the grown box's left edge.
  const Corners before = Box(40, 60, 40, 20, -10, 0);
  const int16_t o = MakeCube(before);
  const LongPt centre = cube::FaceCentre(before, cube::kLeft);
  const double h = centre.h / 65536.0, v = centre.v / 65536.0;
  Open(o, PressOn(h, v, "alt") + At("move", h - 6, v, "alt") + At("move", h - 12, v, "alt") +
              At("release", h - 12, v, "alt") + ClickAway());
  const Corners c = CornersOf(o);
  for (int k : {2, 4, 6}) EXPECT_EQ(c.p[k].h, c.p[0].h) << k;
  EXPECT_LT(c.p[0].h, U(60 - 12)) << "moved past the drag to the grown box's edge";
  EXPECT_LT(std::min(c.p[0].v, c.p[4].v), U(30)) << "and grown up and down";
  for (int k : {1, 3, 5, 7}) ExpectNear(c.p[k], before.p[k], k, "the right face stays");
}

TEST_F(CubeEditing, AQuitRequestEndsTheEditingAndStaysPending) {
  const int16_t o = MakeCube(Sample());
  const std::vector<uint8_t> before = host_->ObjectData(o);
  PostQuitMessage(4);
  Send(tool_, TM_OPEN_OBJECT, o);
  EXPECT_EQ(host_->ObjectData(o), before);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 4u);
}

TEST_F(CubeEditing, TheEditedCubeIsDrawnWhereItsFaceWent) {
  // The front face dragged down and right by (10, 6); the page rendered at the same view.
  const int16_t o = MakeCube(Sample(), 0);
  Open(o, PressOn(80, 50) + At("move", 85, 53) + At("move", 90, 56) + At("release", 90, 56) + ClickAway());
  const std::string png = PictureDir() + "/CubeEditing.Edited.png";
  Run("render " + png + " 240 160\n");
  const dxtest::Image image = dxtest::LoadPng(png);
  // The new front face's bottom edge runs at v 66 from h 70 to 110; the old one at v 60.
  EXPECT_GT(image.InkIn(X(85) - 2, Y(66) - 2, X(85) + 3, Y(66) + 3), 0) << png;
  EXPECT_EQ(image.InkIn(X(65) - 2, Y(60) - 2, X(65) + 3, Y(60) + 3), 0) << png;
  // The back face stayed: its top edge at v 30.
  EXPECT_GT(image.InkIn(X(100) - 2, Y(30) - 2, X(100) + 3, Y(30) + 3), 0) << png;
}

TEST_F(CubeEditing, HighlightStepsTurnOnePhaseIntoTheNext) {
  for (int k = 0; k < 4; ++k) {
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(cube::kSteps[k][row], cube::kPhases[(k + 7) % 8][row] ^ cube::kPhases[k][row]) << k << " " << row;
      EXPECT_EQ(cube::kSteps[k][row], cube::kPhases[k + 3][row] ^ cube::kPhases[k + 4][row]) << k << " " << row;
    }
  }
}

}  // namespace
namespace {

// The drawing window as it was when the first press of the hand was taken from the queue.
HWND g_window = 0;
HHOOK g_hook = 0;
dxwin::Picture g_atPress;
LRESULT CALLBACK SnapAtPress(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* m = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && m && m->message == WM_LBUTTONDOWN && g_atPress.pixels.empty()) {
    g_atPress = dxwin::WindowPicture(g_window);
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(CubeEditing, TheMarkersAndTheHighlightShowOnTheWindow) {
  const int16_t o = MakeCube(Sample(), 0);
  Run("view 2 50 30\n");  // the window shows the cube
  g_window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
  g_atPress = {};
  dxwin::ClearShown();
  g_hook = SetWindowsHookEx(WH_GETMESSAGE, &SnapAtPress, 0, 0);
  // The mouse rests on the front marker for a few moves: the stripes step on, one difference
  // pattern a step, and the editing still ends with nothing of them left.
  const std::string rest = At("move", 80, 50) + At("move", 80.5, 50) + At("move", 80, 50.5) + At("move", 80, 50);
  Open(o, rest + PressOn(80, 50) + At("release", 80, 50) + ClickAway());
  UnhookWindowsHookEx(g_hook);
  // The host's cursors: 13 while editing away from the markers, 2 over one and while its face
  // is dragged, 13 again in the next cycle.
  const auto instance = static_cast<HINSTANCE>(host_->GetValueInt(HV_HOST_INSTANCE));
  const HCURSOR edit = LoadCursor(instance, MAKEINTRESOURCE(13)), move = LoadCursor(instance, MAKEINTRESOURCE(2));
  ASSERT_TRUE(edit != 0 && move != 0);
  std::vector<HCURSOR> seen = dxwin::Shown().cursors;
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, (std::vector<HCURSOR>{edit, move, edit}));
  ASSERT_FALSE(g_atPress.pixels.empty());
  const std::string png = PictureDir() + "/CubeEditing.AtPress.png";
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(g_atPress, png, &error)) << error;
  const dxtest::Image image = dxtest::LoadPng(png);
  // The bottom face's marker, a diamond of 37 pixels on blank paper at the face's centre.
  EXPECT_EQ(image.InkIn(X(90) - 3, Y(55) - 3, X(90) + 4, Y(55) + 4), 37) << png;
  // The front face under the mouse, its outline in stripes: along the top edge (79 pixels
  // between the corners) half the pattern's pixels are inverted, half not.
  const int ink = image.InkIn(X(60) + 1, Y(40), X(100), Y(40) + 1);
  EXPECT_GT(ink, 25) << png;
  EXPECT_LT(ink, 55) << png;
}

TEST_F(CubeEditing, TheWindowShowsTheDrawingAfterTheEditing) {
  // The editing draws its markers and face outlines in exclusive-or over the cube's own lines;
  // once it ends, the window must show the drawing as a fresh repaint of it does, with no
  // crossing left inverted. Cases: a face dragged (the bounds change), a swap, a click away.
  struct Case {
    const char* what;
    std::string hand;
  } cases[] = {
      {"front face dragged", PressOn(80, 50) + At("move", 85, 48) + At("move", 90, 46) + At("release", 90, 46) + ClickAway()},
      {"swapped", std::string("key TAB\nkey ESC\n")},
      {"a click away", ClickAway()},
  };
  for (const Case& k : cases) {
    const int16_t o = MakeCube(Sample(), 1);
    Run("view 2 50 30\n");  // the window shows the cube
    const HWND window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
    ASSERT_TRUE(window);
    Open(o, k.hand);
    const dxwin::Picture shown = dxwin::WindowPicture(window);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    const dxwin::Picture fresh = dxwin::WindowPicture(window);
    ASSERT_EQ(shown.pixels.size(), fresh.pixels.size()) << k.what;
    size_t differ = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i) differ += shown.pixels[i] != fresh.pixels[i];
    EXPECT_EQ(differ, 0u) << k.what;
    if (differ) {
      std::string error;
      dxwin::WritePng(shown, PictureDir() + "/CubeEditing.AfterEditing.png", &error);
    }
    Run("pick #" + std::to_string(o) + "\ndelete\n");
  }
}

TEST_F(CubeCreation, TheFillCommandSetsTheSelectionsFillPattern) {
  // The user's fill choice for the selection, as a script gives it: every selected object takes
  // the pattern, the others keep theirs, pattern 0 is no fill; a wrong line changes nothing.
  const int16_t a = Hand(60, 40, 100, 60, 90, 45), b = Hand(110, 40, 130, 60, 120, 45);
  ASSERT_TRUE(a > 0 && b > 0);
  host_->Header(a)->fillPattern = host_->Header(b)->fillPattern = 0;
  Run("pick #" + std::to_string(a) + " #" + std::to_string(b) + "\nfill 3\n");
  EXPECT_EQ(host_->Header(a)->fillPattern, 3);
  EXPECT_EQ(host_->Header(b)->fillPattern, 3);
  Run("pick #" + std::to_string(b) + "\nfill 0\n");
  EXPECT_EQ(host_->Header(a)->fillPattern, 3);
  EXPECT_EQ(host_->Header(b)->fillPattern, 0);
  for (const char* line : {"fill\n", "fill x\n", "fill 256\n", "fill -1\n", "fill 1 2\n", "pick none\nfill 1\n"}) {
    std::string out, error;
    EXPECT_FALSE(TryRun(std::string("pick #") + std::to_string(b) + "\n" + line, &out, &error)) << line;
    EXPECT_NE(error.find("fill"), std::string::npos) << line << ": " << error;
    EXPECT_EQ(host_->Header(b)->fillPattern, 0) << line;
  }
}

}  // namespace
