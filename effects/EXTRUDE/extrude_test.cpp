// The extrusion tool through the host: the menu item and its refusals, the layer check, the
// dialog, the run's faces in both modes, the replacement step with its undo, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "extrude.h"
#include "extrude_fixture.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/undo.h"
#include "host/procs.h"
#include "windows.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;
using extrude::kOne;

bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

class ExtrudeTest : public dxtest::ToolKit<extrude::kSignature> {
 protected:
  std::vector<ObjectNumber> Members(ObjectNumber group) { return extrude_test::Members(group); }
  // The dialog answered with the offsets and the scale, then OK (or Cancel).
  std::string Extrude(const std::string& x, const std::string& y, const std::string& scale, bool ok = true) {
    return Run("state 549 1\ntype 400 \"" + x + "\"\ntype 401 \"" + y + "\"\ntype 404 \"" + scale + "\"\nclick " +
               (ok ? "1" : "2") + "\nchoose \"E&xtrude\"\n");
  }
  ObjectNumber Result() { return static_cast<ObjectNumber>(host().GetValueInt(HV_166)); }
  // Every face of a result group (all members but the front copy on top).
  std::vector<ObjectNumber> Faces(ObjectNumber group) {
    std::vector<ObjectNumber> m = Members(group);
    if (!m.empty()) m.pop_back();
    return m;
  }
  // A face in the side-face layout whose back piece is `back` of its front piece: the front
  // piece, the segment to the back, the back piece last to first, the segment home.
  template <typename Back>
  void ExpectFace(ObjectNumber face, Back back) {
    const std::vector<LongPt> p = PathPoints(face);
    ASSERT_GE(p.size(), 12u);
    ASSERT_EQ(p.size() % 2, 0u);
    const size_t n = (p.size() - 8) / 2;
    EXPECT_EQ(host().Header(face)->kind, OBJ_CURVE);
    EXPECT_TRUE(host().Header(face)->flags & OBJ_FLAG_EXTRUDED);
    EXPECT_TRUE(Same(p[n], p[n - 1])) << "face #" << face;
    EXPECT_TRUE(Same(p[n + 3], back(p[n - 1]))) << "face #" << face;
    for (size_t k = 0; k < n; ++k) EXPECT_TRUE(Same(p[n + 4 + k], back(p[n - 1 - k]))) << "face #" << face << " point " << k;
    EXPECT_TRUE(Same(p[2 * n + 4], back(p[0]))) << "face #" << face;
    EXPECT_TRUE(Same(p[2 * n + 7], p[0])) << "face #" << face;
  }
};

TEST_F(ExtrudeTest, DescriptorAndMenuItem) {
  ExpectDescriptor(tool_, 0, 0x10040200, 0x0000000E);
  bool found = false;
  for (const auto& m : host().MenuItems()) found |= m.text == "E&xtrude";
  EXPECT_TRUE(found);
}

TEST_F(ExtrudeTest, ScaleGivesModeAndFactor) {
  struct Case {
    double scale;
    bool vanishing;
    Fixed factor;
  } cases[] = {{100, false, kOne}, {0, true, 256}, {50, true, kOne / 2}, {200, true, 2 * kOne}, {99.5, true, 65208}};
  for (const Case& c : cases) {
    bool vanishing = !c.vanishing;
    EXPECT_EQ(extrude::FactorFor(static_cast<Fixed>(std::lround(c.scale * 65536)), &vanishing), c.factor) << c.scale;
    EXPECT_EQ(vanishing, c.vanishing) << c.scale;
  }
}

// A square extruded in parallel: four faces of 16 points, each the square's side swept by the
// offset exactly, also where the working copy is turned (left: 180 degrees, down: 90).
TEST_F(ExtrudeTest, ParallelSquareFacesAreExact) {
  struct Case {
    const char* x;
    const char* y;
    Fixed dv, dh;
  } cases[] = {{"50", "0", 0, U(50)}, {"-50", "0", 0, U(-50)}, {"0", "50", U(50), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + "," + c.y);
    const ObjectNumber square = MakeRect(LTRB(100, 100, 200, 200));
    Pick({square});
    Extrude(c.x, c.y, "100");
    const ObjectNumber r = Result();
    ASSERT_GT(r, 2);
    EXPECT_EQ(host().GetValueInt(HV_165), square);
    EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{r});
    const std::vector<ObjectNumber> faces = Faces(r);
    ASSERT_EQ(faces.size(), 4u);
    std::set<std::pair<Fixed, Fixed>> corners;
    for (ObjectNumber f : faces) {
      EXPECT_EQ(PathPoints(f).size(), 16u);
      ExpectFace(f, [&](LongPt p) { return LongPt{p.v + c.dv, p.h + c.dh}; });
      for (const LongPt& p : PathPoints(f)) corners.insert({p.v, p.h});
    }
    // The fronts together are the square's corners, nothing turned off them.
    for (const LongPt& p : {XY(100, 100), XY(200, 100), XY(200, 200), XY(100, 200)}) {
      EXPECT_TRUE(corners.count({p.v, p.h})) << dxtest::Text(p);
    }
    // The front face on top is a copy of the square.
    const ObjectNumber front = Members(r).back();
    EXPECT_EQ(host().Header(front)->kind, OBJ_RECT);
    EXPECT_EQ(host().Bounds(front), LTRB(100, 100, 200, 200));
    Run("pick all\ndelete\n");
  }
}

// Toward a vanishing point: V lies on the line through the centre M at L / (1 - f); the back images are
// V + (P - V) f, and the back outline's centre is at distance L from M either way.
TEST_F(ExtrudeTest, VanishingPointBackImages) {
  for (const char* scale : {"50", "200"}) {
    SCOPED_TRACE(scale);
    const ObjectNumber square = MakeRect(LTRB(100, 100, 200, 200));
    Pick({square});
    Extrude("50", "0", scale);
    const ObjectNumber r = Result();
    ASSERT_GT(r, 2);
    const Fixed f = std::string(scale) == "50" ? kOne / 2 : 2 * kOne;
    const LongPt v = XY(std::string(scale) == "50" ? 250 : 100, 150);  // M.h + 50 / (1 - f)
    auto back = [&](LongPt p) {
      return LongPt{v.v + HostFixedMultiply(p.v - v.v, f), v.h + HostFixedMultiply(p.h - v.h, f)};
    };
    LongRect backBounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (ObjectNumber face : Faces(r)) {
      ExpectFace(face, back);
      const std::vector<LongPt> p = PathPoints(face);
      for (size_t k = (p.size() - 8) / 2 + 4; k < p.size() - 4; ++k) {
        backBounds.top = std::min(backBounds.top, p[k].v);
        backBounds.bottom = std::max(backBounds.bottom, p[k].v);
        backBounds.left = std::min(backBounds.left, p[k].h);
        backBounds.right = std::max(backBounds.right, p[k].h);
      }
    }
    EXPECT_EQ((backBounds.left + backBounds.right) / 2, U(200)) << "centre 50 right of M";
    EXPECT_EQ((backBounds.top + backBounds.bottom) / 2, U(150));
    EXPECT_EQ(backBounds.right - backBounds.left, HostFixedMultiply(U(100), f));
    Run("pick all\ndelete\n");
  }
}

// Every kind the dispatch takes: a polyline of k vertices gives k - 1 four-segment faces; the
// shapes go through their curves; a member of a skipped kind gives nothing and fails nothing.
TEST_F(ExtrudeTest, KindsAndSkippedMembers) {
  const ObjectNumber line = MakePolygon({XY(10, 10), XY(60, 10), XY(60, 60), XY(90, 40)});
  Pick({line});
  Extrude("20", "0", "100");
  ASSERT_GT(Result(), 2);
  EXPECT_EQ(Faces(Result()).size(), 3u);
  for (ObjectNumber f : Faces(Result())) {
    EXPECT_EQ(PathPoints(f).size(), 16u);
    ExpectFace(f, [](LongPt p) { return LongPt{p.v, p.h + U(20)}; });
  }
  Run("pick all\ndelete\n");

  const ObjectNumber oval = MakeOval(LTRB(10, 10, 90, 70));
  const ObjectNumber closed = MakePolygon({XY(110, 10), XY(190, 10), XY(150, 80), XY(110, 10)});
  host().Header(closed)->flags = OBJ_FLAG_SMOOTHED;
  const ObjectNumber round = MakeRoundRect(LTRB(210, 10, 290, 70));
  const ObjectNumber odd = MakeRect(LTRB(310, 10, 390, 70));
  host().Header(odd)->kind = OBJ_KIND_56;
  Pick({oval, closed, round, odd});
  Extrude("0", "-25", "100");
  const ObjectNumber r = Result();
  ASSERT_GT(r, 2);
  const std::vector<ObjectNumber> results = Members(r);
  ASSERT_EQ(results.size(), 3u);
  for (ObjectNumber g : results) {
    EXPECT_GE(Faces(g).size(), 1u);
    for (ObjectNumber f : Faces(g)) ExpectFace(f, [](LongPt p) { return LongPt{p.v - U(25), p.h}; });
  }
  EXPECT_EQ(host().Header(Members(results[0]).back())->kind, OBJ_OVAL);
  EXPECT_EQ(host().Header(Members(results[1]).back())->kind, OBJ_POLYGON);
  ExpectSoundDocument();
}

// One source: R replaces it at its place. Undo puts the source back where it was, a second undo
// redoes; when the step ends everything it kept out goes, and nothing leaks either way.
TEST_F(ExtrudeTest, OneSourceIsReplacedAndUndone) {
  for (bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "undone" : "done");
    const ObjectNumber back = MakeRect(LTRB(0, 0, 20, 20));
    const ObjectNumber square = MakeRect(LTRB(100, 100, 200, 200));
    const ObjectNumber front = MakeRect(LTRB(300, 0, 320, 20));
    Pick({square});
    const std::string before = DrawingBytes();
    Extrude("40", "10", "100");
    const ObjectNumber r = Result();
    EXPECT_EQ(host().GetValueInt(HV_165), square);
    EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{back, r, front}));
    UndoLast();
    EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{back, square, front}));
    EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{square});
    EXPECT_EQ(DrawingBytes(), before);
    ExpectSoundDocument("undone");
    UndoLast();
    EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{back, r, front}));
    EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{r});
    ExpectSoundDocument("redone");
    if (undo) UndoLast();
    Run("create rect 0 0 5 5\n");  // the next step ends this one
    EXPECT_EQ(host().Exists(square), undo);
    EXPECT_EQ(host().Exists(r), !undo);
    ExpectSoundDocument("ended");
    Run("pick all\ndelete\n");
  }
  host().CloseDocument();
  EXPECT_EQ(host().ObjectLeakReport(tool_), "");
}

// Two sources toward a vanishing point: R groups both results, HV_165 is the holder (owner 'Extr') with the
// selection's data; undo brings both back at their places; ending either way leaks nothing.
TEST_F(ExtrudeTest, TwoSourcesKeepAHolder) {
  for (bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "undone" : "done");
    const ObjectNumber a = MakeRect(LTRB(10, 10, 60, 60));
    const ObjectNumber mid = MakeRect(LTRB(0, 100, 10, 110));
    const ObjectNumber b = MakeOval(LTRB(100, 10, 160, 60));
    Pick({a, b});
    const std::vector<uint8_t> selection = host().ObjectData(kSelectionObject);
    Extrude("30", "0", "50");
    const ObjectNumber r = Result();
    const auto holder = static_cast<ObjectNumber>(host().GetValueInt(HV_165));
    ASSERT_GT(holder, 2);
    EXPECT_EQ(Members(r).size(), 2u);
    const uint32_t owner = host().Header(holder)->owner;  // packed: copied out
    EXPECT_EQ(owner, extrude::kSignature);
    EXPECT_EQ(host().ObjectData(holder), selection);
    EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{mid, r}));
    UndoLast();
    EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{a, mid, b}));
    EXPECT_EQ(host().Selection(), (std::vector<ObjectNumber>{a, b}));
    ExpectSoundDocument("undone");
    if (!undo) UndoLast();
    Run("create rect 0 0 5 5\n");
    EXPECT_FALSE(host().Exists(holder));
    EXPECT_EQ(host().Exists(a), undo);
    ExpectSoundDocument("ended");
    Run("pick all\ndelete\n");
  }
  host().CloseDocument();
  EXPECT_EQ(host().ObjectLeakReport(tool_), "");
}

// The layer check: a selection on two layers is refused even with one object on the current
// layer; one on another layer is refused too. Neither runs anything.
TEST_F(ExtrudeTest, LayerCheck) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 60, 60));
  ASSERT_TRUE(host().AddLayer("Second"));
  HostSelectLayer(1);
  const ObjectNumber b = MakeRect(LTRB(100, 10, 160, 60));
  const std::string before = DrawingBytes();
  struct Case {
    std::vector<ObjectNumber> picked;
    const char* text;
  } cases[] = {{{a, b}, "Cannot simultaneously extrude objects on multiple layers."},
               {{a}, "Can only extrude objects on the current layer. Change layers to extrude the selected item(s)."}};
  for (const Case& c : cases) {
    host().Select(c.picked);
    host().SetValueInt(HV_SELECTION_LIST, 1);
    const std::string out = Run("state 549 1\nanswer ok\nchoose \"E&xtrude\"\nshown\n");
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_EQ(out.find("Extrude Specifications"), std::string::npos) << out;
    EXPECT_EQ(DrawingBytes(), before);
  }
}

// The item is greyed for what cannot be extruded, at any depth of a group.
TEST_F(ExtrudeTest, RefusedSelectionsGreyTheItem) {
  auto kinded = [&](uint8_t kind) {
    const ObjectNumber o = MakeRect(LTRB(10, 10, 60, 60));
    host().Header(o)->kind = kind;
    return o;
  };
  auto owned = [&](uint32_t owner) {
    const ObjectNumber o = MakeRect(LTRB(10, 10, 60, 60));
    host().Header(o)->owner = owner;
    return o;
  };
  auto flagged = [&]() {
    const ObjectNumber o = MakeRect(LTRB(10, 10, 60, 60));
    host().Header(o)->flags = 2;
    return o;
  };
  std::vector<std::pair<std::string, ObjectNumber>> cases = {
      {"flag word 2", flagged()},
      {"group holding flag word 2", MakeGroup({MakeRect(LTRB(0, 0, 5, 5)), flagged()})},
      {"text without the Bezier text tool", MakeText(LTRB(10, 10, 200, 40), "Draxel")},
      {"unconvertible tool object", kinded(OBJ_TOOL)},
      {"linked line", owned(FourCC("OLnk"))},
      {"macro", owned(FourCC("Macr"))},
      {"registration mark", owned(FourCC("regP"))}};
  for (uint8_t k : {11, 12, 18, 19, 53, 54, 55}) cases.push_back({"kind " + std::to_string(k), kinded(k)});
  for (const auto& [what, o] : cases) {
    Pick({o});
    std::string out, error;
    EXPECT_FALSE(TryRun("state 549 1\nchoose \"E&xtrude\"\n", &out, &error)) << what;
    EXPECT_NE(error.find("greyed"), std::string::npos) << what << ": " << error;
  }
  // Flag word 2 only refuses as the whole word.
  const ObjectNumber ok = MakeRect(LTRB(10, 10, 60, 60));
  host().Header(ok)->flags = 3;
  Pick({ok});
  Extrude("10", "0", "100");
  EXPECT_GT(Result(), 2);
}

// The dialog: its caption, units and OK run once; Cancel runs nothing; a scale past 999 is held
// at 999 (a vanishing-point run with f 9.99).
TEST_F(ExtrudeTest, DialogRunsOnOkOnly) {
  const ObjectNumber square = MakeRect(LTRB(100, 100, 200, 200));
  Pick({square});
  const std::string before = DrawingBytes();
  Extrude("50", "0", "100", false);
  EXPECT_EQ(DrawingBytes(), before);
  EXPECT_EQ(host().GetValueInt(HV_166), 0);

  const std::string out = Run("state 549 1\ntype 400 \"50\"\ntype 404 \"1500\"\nclick 1\nchoose \"E&xtrude\"\nshown\n");
  EXPECT_NE(out.find("Extrude Specifications"), std::string::npos) << out;
  const ObjectNumber r = Result();
  ASSERT_GT(r, 2);
  EXPECT_EQ(host().GetValueInt(HV_165), square);
  // f = 9.99: the back images of the right side lie 9.99 times as far from V as the front.
  const Fixed f = HostFixedDivide(999 * kOne, 100 * kOne);
  const LongPt vanish{U(150), U(150) + HostFixedDivide(U(50), kOne - f)};
  for (ObjectNumber face : Faces(r)) {
    ExpectFace(face, [&](LongPt p) {
      return LongPt{vanish.v + HostFixedMultiply(p.v - vanish.v, f), vanish.h + HostFixedMultiply(p.h - vanish.h, f)};
    });
  }
}

// An allocation failing in the second object's build: message 512, and the drawing as it was
// (the first object's result taken out again), with nothing leaked; every later allocation too.
TEST_F(ExtrudeTest, FailedRunLeavesTheDrawingAsItWas) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 60, 60));
  const ObjectNumber b = MakeRect(LTRB(100, 10, 160, 60));
  Pick({a, b});
  const std::string before = DrawingBytes();
  Extrude("30", "0", "100");  // a run that works, undone, shows how many allocations it makes
  UndoLast();
  ASSERT_EQ(DrawingBytes(), before);
  int failures = 0;
  for (int k = 1; k < 400; ++k) {
    host().FailAllocation(k);
    std::string out, error;
    // The message box's answer is left over when the failure came before the run.
    TryRun("state 549 1\ntype 400 \"30\"\nclick 1\nanswer ok\nchoose \"E&xtrude\"\nshown\n", &out, &error);
    const bool pending = host().FailAllocationPending();
    host().FailAllocation(0);
    if (host().GetValueInt(HV_166) > 2) {
      UndoLast();
      if (pending) break;  // the whole run went by without the failure
    } else {
      ++failures;
      EXPECT_EQ(DrawingBytes(), before) << "allocation " << k;
      EXPECT_EQ(host().Selection(), (std::vector<ObjectNumber>{a, b})) << "allocation " << k;
      if (out.find("Extrude Could Not Be Completed.") == std::string::npos) {
        EXPECT_NE(error, "") << "allocation " << k;
      }
    }
    ExpectSoundDocument("allocation " + std::to_string(k));
  }
  EXPECT_GT(failures, 10);
}

// Every failure kind at every position of a run over two sources: a face or a result that the
// group's list cannot take fails the run, which puts the drawing back and says so.
TEST_F(ExtrudeTest, NoFailureHalfDoesARun) {
  const std::string two = "view 1.25 -10 -10\ncreate rect 20 40 90 110\ncreate oval 130 40 200 110\npick all\nfill 1\n";
  SweepFailures({
      {"extrude", two, "state 549 1\ntype 400 \"30\"\ntype 401 \"-25\"\ntype 404 \"100\"\nclick 1\nchoose \"E&xtrude\"\n"},
      {"undo", two + "state 549 1\ntype 400 \"30\"\nclick 1\nchoose \"E&xtrude\"\n", "undo\n"},
  });
}

// A scale just under 100 % puts the vanishing point past the end of the coordinate range: the run
// fails with its message and the drawing stays as it was.
TEST_F(ExtrudeTest, AVanishingPointPastTheRangeRunsNothing) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 60, 60));
  Pick({a});
  const std::string before = DrawingBytes();
  const std::string out = Run("state 549 1\ntype 400 \"9999\"\ntype 404 \"99.99\"\nclick 1\nanswer ok\n"
                              "choose \"E&xtrude\"\nshown\n");
  EXPECT_NE(out.find("Extrude Could Not Be Completed."), std::string::npos) << out;
  EXPECT_EQ(DrawingBytes(), before);
  ExpectSoundDocument();
}

// A run in which no member gives a result fails: the message, the sources stay selected.
TEST_F(ExtrudeTest, NoResultFails) {
  const ObjectNumber odd = MakeRect(LTRB(10, 10, 60, 60));
  host().Header(odd)->kind = OBJ_KIND_56;
  Pick({odd});
  const std::string before = DrawingBytes();
  const std::string out = Run("state 549 1\nclick 1\nanswer ok\nchoose \"E&xtrude\"\nshown\n");
  EXPECT_NE(out.find("Extrude Could Not Be Completed."), std::string::npos) << out;
  EXPECT_EQ(DrawingBytes(), before);
  EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{odd});
}

}  // namespace

namespace {

// The gallery's scene as a user plays it, at zoom 1.25 and scrolled: a square and a circle in
// parallel, a star toward a vanishing point. The objects, and the picture against its reference
// (at most 0.5 % of the pixels may differ, for the rounding of a later drawing change).
TEST_F(ExtrudeTest, GallerySceneAtAZoomedScrolledView) {
  RunFile(DX_SOURCE_DIR "/examples/gallery/extrude.dxs");
  const std::vector<ObjectNumber> layer = host().LayerObjects();
  ASSERT_EQ(layer.size(), 2u);
  const std::vector<ObjectNumber> shapes = Members(layer[0]);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(host().Header(Members(shapes[0]).back())->kind, OBJ_RECT);
  EXPECT_EQ(Faces(shapes[0]).size(), 4u);
  EXPECT_EQ(host().Header(Members(shapes[1]).back())->kind, OBJ_OVAL);
  const std::vector<ObjectNumber> star = Members(layer[1]);
  EXPECT_EQ(star.size(), 11u) << "ten sides and the star on top";
  EXPECT_EQ(host().Header(star.back())->kind, OBJ_POLYGON);
  ExpectSoundDocument();

  const dxtest::Image shown = Render(480, 360);
  const dxtest::Image reference = dxtest::LoadPng(DX_TEST_DATA_DIR "/extrude_solids.png");
  const int differ = extrude_test::Differing(shown, reference);
  EXPECT_GE(differ, 0) << "the reference's size";
  EXPECT_LE(differ, 480 * 360 / 200) << shown.path;
  EXPECT_GT(shown.InkIn(380, 165, 470, 235), 150) << "the star's receding sides";
  EXPECT_EQ(shown.InkIn(45, 70, 120, 145), 0) << "the square's front hides its sides";
}

}  // namespace

namespace {

// ---- the placement with the mouse

struct Slots {
  HostProc group, composite;
  bool operator==(const Slots&) const = default;
};

class PlaceTest : public ExtrudeTest {
 protected:
  Slots RenderSlots() {
    HostProc* t = nullptr;
    HostGetSetValue(HV_RENDER_PROCS, &t, kValueGet);
    return Slots{t[RP_GROUP_OBJECT], t[RP_COMPOSITE_OBJECT]};
  }
  // The user's gesture, then the command that takes it; Shift held in the drag scales.
  std::string Place(const std::string& gesture) { return Run("state 549 0\n" + gesture + "choose \"E&xtrude\"\n"); }
  // The back outline: every face's back piece.
  LongRect BackBounds(ObjectNumber r) {
    LongRect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (ObjectNumber face : Faces(r)) {
      const std::vector<LongPt> p = PathPoints(face);
      for (size_t k = (p.size() - 8) / 2 + 4; k < p.size() - 4; ++k) {
        b = LongRect{std::min(b.top, p[k].v), std::min(b.left, p[k].h), std::max(b.bottom, p[k].v), std::max(b.right, p[k].h)};
      }
    }
    return b;
  }
};

// A move of +50 in h: offsets (50, 0) and scale 100, a parallel run; the copy was the feedback
// only and is gone.
TEST_F(PlaceTest, MoveGivesAParallelRun) {
  const ObjectNumber square = MakeRect(LTRB(100, 100, 200, 200));
  Pick({square});
  const Slots before = RenderSlots();
  Place("press 150 150\nmove 170 150\nmove 200 150\nrelease 200 150\n");
  const ObjectNumber r = Result();
  ASSERT_GT(r, 2);
  EXPECT_EQ(host().GetValueInt(HV_165), square);
  for (ObjectNumber f : Faces(r)) ExpectFace(f, [](LongPt p) { return LongPt{p.v, p.h + U(50)}; });
  EXPECT_EQ(host().LayerObjects(), std::vector<ObjectNumber>{r});
  EXPECT_TRUE(RenderSlots() == before);
  EXPECT_EQ(GetCapture(), HWND{});
  ExpectSoundDocument();
}

// Scaling to half the width from the top-left corner: scale 50, offsets of minus a quarter of
// the width and of the height, a run toward a vanishing point whose back outline is the copy.
// Across the fixed corner the copy mirrors with the source's proportions.
TEST_F(PlaceTest, ScaleGivesAVanishingPointRun) {
  const ObjectNumber square = MakeRect(LTRB(100, 100, 300, 200));
  Pick({square});
  // The first step puts the pointer on the bottom-right corner; the next ones drag it.
  Place("press 200 150\nmove 210 150 shift\nmove 250 160 shift\nmove 200 140 shift\nrelease 200 140 shift\n");
  const ObjectNumber r = Result();
  ASSERT_GT(r, 2);
  // The back outline is the copy's rectangle, half the size, to the whole-degree turn of the
  // offset (within a unit).
  const LongRect back = BackBounds(r);
  const LongRect want = LTRB(100, 100, 200, 150);
  for (auto [got, expected] : {std::pair{back.top, want.top}, {back.left, want.left}, {back.bottom, want.bottom}, {back.right, want.right}}) {
    EXPECT_NEAR(got / 65536.0, expected / 65536.0, 1.0) << dxtest::Text(back);
  }
  EXPECT_NEAR((back.right - back.left) / 65536.0, 100, 0.01);
  EXPECT_NEAR((back.bottom - back.top) / 65536.0, 50, 0.01);
  Run("pick all\ndelete\n");

  const ObjectNumber other = MakeRect(LTRB(100, 100, 300, 200));
  Pick({other});
  // Past the top-left corner to the left and down: the copy goes into the lower-left quadrant.
  Place("press 200 150\nmove 210 150 shift\nmove 0 180 shift\nrelease 0 180 shift\n");
  ASSERT_GT(Result(), 2);
  const LongRect mirrored = BackBounds(Result());
  EXPECT_NEAR(mirrored.right / 65536.0, 100, 1.0) << dxtest::Text(mirrored);
  EXPECT_NEAR(mirrored.left / 65536.0, 0, 1.0) << dxtest::Text(mirrored);
  EXPECT_NEAR((mirrored.bottom - mirrored.top) / 65536.0, 50, 0.01) << "the source's proportions";
}

// Nothing runs for a click without a move, after Escape, or for a quit request (which is posted
// again); each leaves the slots and the capture as they were.
TEST_F(PlaceTest, ClickEscapeAndQuitRunNothing) {
  const ObjectNumber square = MakeRect(LTRB(100, 100, 200, 200));
  Pick({square});
  const Slots before = RenderSlots();
  const std::string drawing = DrawingBytes();
  Place("press 150 150\nrelease 150 150\n");
  Place("key ESC\n");
  PostQuitMessage(3);
  Place("");
  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(DrawingBytes(), drawing);
  EXPECT_EQ(host().GetValueInt(HV_166), 0);
  EXPECT_TRUE(RenderSlots() == before);
  EXPECT_EQ(GetCapture(), HWND{});
}

// With the second modifier state the result group's members come reversed; a failing run after
// a placement restores the slots too.
TEST_F(PlaceTest, ReverseFlagAndFailure) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 60, 60));
  const ObjectNumber b = MakeOval(LTRB(100, 10, 160, 60));
  Pick({a, b});
  Run("state 560 1\n");
  Place("press 85 35\nmove 115 35\nrelease 115 35\n");
  Run("state 560 0\n");
  const std::vector<ObjectNumber> reversed = Members(Result());
  ASSERT_EQ(reversed.size(), 2u);
  EXPECT_EQ(host().Header(Members(reversed[0]).back())->kind, OBJ_OVAL);
  EXPECT_EQ(host().Header(Members(reversed[1]).back())->kind, OBJ_RECT);
  UndoLast();

  const ObjectNumber odd = MakeRect(LTRB(200, 10, 260, 60));
  host().Header(odd)->kind = OBJ_KIND_56;
  Pick({odd});
  const Slots before = RenderSlots();
  const std::string drawing = DrawingBytes();
  const std::string out = Run("state 549 0\npress 230 35\nmove 260 35\nrelease 260 35\nanswer ok\nchoose \"E&xtrude\"\nshown\n");
  EXPECT_NE(out.find("Extrude Could Not Be Completed."), std::string::npos) << out;
  EXPECT_EQ(DrawingBytes(), drawing);
  EXPECT_TRUE(RenderSlots() == before);
  EXPECT_EQ(GetCapture(), HWND{});
}

// A source of no width cannot keep its proportions: the scale mode moves it (scale stays 100).
TEST_F(PlaceTest, ZeroWidthSourceScalesAsAMove) {
  const ObjectNumber line = MakePolygon({XY(100, 100), XY(100, 200)});
  Pick({line});
  Place("press 100 150\nmove 120 150 shift\nmove 140 150 shift\nrelease 140 150 shift\n");
  ASSERT_GT(Result(), 2);
  for (ObjectNumber f : Faces(Result())) ExpectFace(f, [](LongPt p) { return LongPt{p.v, p.h + U(40)}; });
}

}  // namespace

namespace {

// Without the text-to-Bezier tool (the menu item is greyed for text, so the command is sent as
// a caller would): plain text gives 510, bound text 508, each then 512, the drawing as it was.
TEST_F(ExtrudeTest, MissingTextToolFailsTextAndBoundText) {
  const ObjectNumber text = MakeText(LTRB(50, 50, 300, 100), "Draxel");
  const ObjectNumber bound = MakeRect(LTRB(50, 150, 300, 200));
  host().Header(bound)->kind = OBJ_TOOL;
  host().Header(bound)->owner = FourCC("CvTe");
  Run("state 549 1\n");
  for (auto [object, message] : {std::pair{text, "Bezier Text Tool Must Be Loaded To Extrude Text."},
                                 std::pair{bound, "Failed To Convert Text To Bezier Curves."}}) {
    Pick({object});
    const std::string before = DrawingBytes();
    QueueUser("type 400 \"20\"\nclick 1\nanswer ok\nanswer ok\n");
    Send(tool_, TM_MENU_COMMAND, 0, 0);
    const std::string shown = Run("shown\n");
    EXPECT_NE(shown.find(message), std::string::npos) << shown;
    EXPECT_NE(shown.find("Extrude Could Not Be Completed."), std::string::npos) << shown;
    EXPECT_EQ(DrawingBytes(), before);
  }
}

}  // namespace
