// Editing an envelope: the handle object's points dragged with the host's point editor
// (`dragpoint`), the handles that follow by the mode, the axis lock and the mapping again at the
// drag's end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "envelope_fixture.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/undo.h"

namespace envtest {
namespace {

using namespace envelope;

struct Handles {
  ObjectNumber target = 0, envelope = 0, d = 0;
};

class EnvelopeEditTest : public EnvelopeKit {
 protected:
  // A rectangle's curve enveloped in `mode` and its handle object, as applying makes them.
  Handles Make(int16_t mode, const LongRect& r = LTRB(100, 100, 200, 180)) {
    Handles h;
    h.target = MakeCurve(RectCurve(r));
    h.envelope = Build(h.target, mode);
    EXPECT_GT(h.envelope, 2);
    h.d = MakeHandleObject(h.envelope, mode, kAppliedNew);
    EXPECT_GT(h.d, 2);
    return h;
  }
  void Drag(ObjectNumber d, int point, const LongPt& delta, bool constrain = false) {
    const LongPt from = OutlineOf(d).At(point);
    std::string error;
    ASSERT_TRUE(host().DragPoints(d, point, LongPt{from.v + delta.v, from.h + delta.h}, constrain, &error)) << error;
  }
  static LongPt Moved(const LongPt& p, const LongPt& by) { return LongPt{p.v + by.v, p.h + by.h}; }
  static LongPt Times(long double f, const LongPt& delta) {
    const Fixed k = HostRealToFixed(f);
    return LongPt{HostFixedMultiply(k, delta.v), HostFixedMultiply(k, delta.h)};
  }
  bool PointSelected(ObjectNumber d, int point) { return HostIsPointSelected(d, point) != 0; }
  uint16_t DragBit() {
    HostStateFlags f{};
    HostGetSetValue(HV_STATE_FLAGS, &f, kValueGet);
    uint16_t w;
    std::memcpy(&w, reinterpret_cast<uint8_t*>(&f), 2);
    return w & 0x2000;
  }
  // The drag's start as the host sends it, at point `point` of D's outline (or `click`).
  void Begin(ObjectNumber d, const LongPt& click) {
#pragma pack(push, 1)
    struct {
      int16_t object;
      LongPt click;
    } begin{d, click};
#pragma pack(pop)
    Send(tool_, TM_ENVELOPE_EDIT_BEGIN, reinterpret_cast<intptr_t>(&begin));
  }
};

TEST_F(EnvelopeEditTest, AnchorsSelectTheirHandlesAndOpenTheDraggingStep) {
  const Handles h = Make(kStraightLine);
  const EnvelopeOutline e = OutlineOf(h.d);
  // Corners select themselves and their two middles (the top-left corner by its number 32);
  // middles, controls and points off the outline select nothing.
  const struct {
    LongPt click;
    std::vector<int> selected;
  } cases[] = {
      {e.At(1), {32, 29, 5}},  {e.At(9), {9, 5, 13}},  {e.At(17), {17, 13, 21}}, {e.At(25), {25, 21, 29}},
      {e.At(5), {}},           {e.At(13), {}},         {e.At(2), {}},            {LongPt{U(1), U(1)}, {}},
  };
  for (const auto& c : cases) {
    HostSelectPoint(h.d, 3);  // a point selected before: the drag's start clears it
    Begin(h.d, c.click);
    std::vector<int> got;
    for (int i = 1; i <= kOutlinePoints; ++i)
      if (PointSelected(h.d, i)) got.push_back(i);
    std::vector<int> want = c.selected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.click.h << "," << c.click.v;
    EXPECT_NE(host().GetValueInt(HV_288), 0);
    EXPECT_EQ(host().GetValueInt(HV_289), 1);
    EXPECT_EQ(DragBit(), 0x2000);
    EXPECT_EQ(hostapp::UndoOwner(host()), kSignature);
    EXPECT_EQ(hostapp::UndoName(host()), "Dragging");
    Send(tool_, TM_ENVELOPE_EDIT_END, h.d);
    EXPECT_EQ(host().GetValueInt(HV_288), 0);
    EXPECT_EQ(host().GetValueInt(HV_289), 0);
    EXPECT_EQ(DragBit(), 0);
  }
}

TEST_F(EnvelopeEditTest, StraightLineCornerDragKeepsPiecesStraight) {
  const Handles h = Make(kStraightLine);
  const EnvelopeOutline s = OutlineOf(h.d);
  const LongPt delta{U(30), U(70)};
  Drag(h.d, kTopRight, delta);
  const EnvelopeOutline e = OutlineOf(h.d);
  EXPECT_EQ(e.At(8), Moved(s.At(8), delta));
  EXPECT_EQ(e.At(9), Moved(s.At(9), delta));
  for (int i : {4, 5, 12, 13}) EXPECT_EQ(e.At(i), Moved(s.At(i), Times(0.5L, delta))) << i;
  for (int k = 1; k <= 4; ++k) {  // the four touched pieces stay straight, controls at the thirds
    const LongPt a = e.At(4 * k - 3), b = e.At(4 * k);
    EXPECT_EQ(e.At(4 * k - 2), (LongPt{a.v + (b.v - a.v) / 3, a.h + (b.h - a.h) / 3})) << k;
    EXPECT_EQ(e.At(4 * k - 1), (LongPt{b.v + (a.v - b.v) / 3, b.h + (a.h - b.h) / 3})) << k;
  }
  for (int i = 17; i <= 32; ++i) EXPECT_EQ(e.At(i), s.At(i)) << i;
  EXPECT_EQ(e.At(1), s.At(1));
}

// The corner tables of modes 2 and 3: corner 9 dragged with the constrain key horizontally (the
// top pieces along, the right ones across) and vertically (the other way round).
TEST_F(EnvelopeEditTest, CuspModesFollowTheFactorTables) {
  constexpr long double H = -1;  // the host's point
  // Rows: type 2, type 4, type 6 with the anchor at p3, at p0.
  const long double along[4][4] = {{H, 0.1667L, 0.3333L, 0.5L}, {0.5L, 0.3333L, 0.1667L, H},
                                   {0.5L, 0.6667L, 0.8333L, 1}, {1, 0.8333L, 0.6667L, 0.5L}};
  const long double cusp[4][4] = {{H, 0, 0.1L, 0.25L}, {0.25L, 0.1L, 0, H},
                                  {0.25L, 0.4125L, 0.67L, 1}, {1, 0.67L, 0.4125L, 0.25L}};
  const long double twoCusps[4][4] = {{0, 0, 0, 0.5L}, {0.5L, 0, 0, 0}, {0.5L, 1, 1, 1}, {1, 1, 1, 0.5L}};
  // Around corner 9: piece 1 has its end moved, 2 both (anchor at its end), 3 both (anchor at
  // its start), 4 its start.
  const int rowOfPiece[4] = {0, 2, 3, 1};
  for (int16_t mode : {kSingleCusp, kTwoCusps}) {
    for (bool horizontal : {true, false}) {
      SCOPED_TRACE(std::to_string(mode) + (horizontal ? " horizontal" : " vertical"));
      const Handles h = Make(mode);
      const EnvelopeOutline s = OutlineOf(h.d);
      const LongPt drag = horizontal ? LongPt{U(30), U(70)} : LongPt{U(70), U(30)};
      // The lock keeps one coordinate: v for a horizontal drag, h for a vertical one.
      const LongPt delta = horizontal ? LongPt{0, U(70)} : LongPt{U(70), 0};
      Drag(h.d, kTopRight, drag, true);
      const EnvelopeOutline e = OutlineOf(h.d);
      for (int piece = 1; piece <= 4; ++piece) {
        const bool isAlong = (piece <= 2) == horizontal;
        const long double(*table)[4] = isAlong ? along : mode == kSingleCusp ? cusp : twoCusps;
        for (int k = 0; k < 4; ++k) {
          const int i = 4 * piece - 3 + k;
          const long double f = table[rowOfPiece[piece - 1]][k];
          if (f == H) {
            EXPECT_EQ(e.At(i), s.At(i)) << "point " << i;  // an end the drag did not move
          } else {
            EXPECT_EQ(e.At(i), Moved(s.At(i), Times(f, delta))) << "point " << i;
          }
        }
      }
    }
  }
}

TEST_F(EnvelopeEditTest, SingleCuspMiddleDragMovesFarControlsByWholeQuarters) {
  const Handles h = Make(kSingleCusp);
  const EnvelopeOutline s = OutlineOf(h.d);
  const LongPt delta{dxtest::U(1.3), dxtest::U(2.9)};
  Drag(h.d, kRightMiddle, delta);
  const EnvelopeOutline e = OutlineOf(h.d);
  const LongPt quarters{U(1), dxtest::U(2.25)};
  EXPECT_EQ(e.At(10), Moved(s.At(10), quarters));  // piece 3's control next to corner 9
  EXPECT_EQ(e.At(15), Moved(s.At(15), quarters));  // piece 4's next to corner 17
  for (int i : {11, 12, 13, 14}) EXPECT_EQ(e.At(i), Moved(s.At(i), delta)) << i;
  for (int i : {1, 5, 8, 9, 16, 17, 20, 32}) EXPECT_EQ(e.At(i), s.At(i)) << i;
}

TEST_F(EnvelopeEditTest, AxisLockByAnchorAndDirection) {
  const LongPt s{U(100), U(100)};
  auto towards = [&](double degrees) {
    const double r = degrees * 3.14159265358979 / 180;
    return LongPt{s.v + U(static_cast<int32_t>(std::lround(40 * std::sin(r)))),
                  s.h + U(static_cast<int32_t>(std::lround(40 * std::cos(r))))};
  };
  // Degrees 30, 60, 120 and -60 (v grows downward); a drag closer to the vertical keeps h (1).
  const struct {
    int16_t anchor;
    int16_t locks[4];
  } cases[] = {
      {kTopMiddle, {1, 1, 1, 1}}, {kBottomMiddle, {1, 1, 1, 1}}, {kRightMiddle, {2, 2, 2, 2}},
      {kLeftMiddle, {2, 2, 2, 2}}, {kTopRight, {2, 1, 1, 1}},     {kTopLeft, {2, 1, 1, 1}},
      {kBottomLeft, {2, 1, 1, 1}}, {0, {0, 0, 0, 0}},
  };
  const double angles[4] = {30, 60, 120, -60};
  for (const auto& c : cases) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(AxisLockFor(c.anchor, s, towards(angles[k])), c.locks[k]) << c.anchor << " " << angles[k];
  }
}

TEST_F(EnvelopeEditTest, LockKeptWithoutTheConstrainKeyAndBezierModeIsTheHostsOwn) {
  const Handles h = Make(kTwoCusps);
  Drag(h.d, kTopRight, LongPt{U(5), U(40)}, true);  // locks horizontally
  const EnvelopeOutline s = OutlineOf(h.d);
  const LongPt drag{U(30), U(30)};
  Drag(h.d, kBottomRight, drag);  // no constrain key: the lock stays, the corner rules drop v
  const EnvelopeOutline e = OutlineOf(h.d);
  EXPECT_EQ(e.At(13), Moved(s.At(13), Times(0.5L, LongPt{0, U(30)})));  // piece 4 across, mode 3
  EXPECT_EQ(e.At(17), Moved(s.At(17), LongPt{0, U(30)}));             // the corner too, by the rules

  const Handles b = Make(kBezierMode, LTRB(300, 100, 400, 180));
  const EnvelopeOutline bs = OutlineOf(b.d);
  Drag(b.d, kTopRight, drag);
  const EnvelopeOutline be = OutlineOf(b.d);
  for (int i = 1; i <= kOutlinePoints; ++i) {
    const bool moves = i >= 7 && i <= 10;  // the corner's two copies and the controls beside them
    EXPECT_EQ(be.At(i), moves ? Moved(bs.At(i), drag) : bs.At(i)) << i;
  }
  EXPECT_EQ(host().GetValueInt(HV_288), 0);
}

TEST_F(EnvelopeEditTest, DragEndMapsTheTargetThroughTheEditedOutline) {
  const Handles h = Make(kSingleCusp);
  Drag(h.d, kBottomMiddle, LongPt{U(25), U(-10)});
  EXPECT_EQ(DragBit(), 0);
  EXPECT_EQ(hostapp::UndoOwner(host()), kSignature);
  EXPECT_EQ(hostapp::UndoName(host()), "Dragging");
  // The envelope object holds D's outline; T is P mapped through it against R.
  EXPECT_EQ(OutlinePoints(OutlineOf(h.envelope)), OutlinePoints(OutlineOf(h.d)));
  const ObjectHeader* q = H(h.envelope);
  const ObjectNumber r = q->attachedObject, p = q->attachedObject2;
  const EnvelopeOutline e0 = OutlineOf(r), e = OutlineOf(h.d);
  const LongRect b = PointBounds(p);
  std::vector<LongPt> want = PathPoints(p);
  for (LongPt& pt : want) MapPoint(e0, e, b, &pt);
  EXPECT_EQ(PathPoints(h.target), want);
  EXPECT_GT(dxtest::Units(host().Bounds(h.target).bottom), 182);  // the bottom bulges down
  EXPECT_EQ(FindEnvelope(h.target), h.envelope);
  ExpectSoundDocument();
}

// A segment address that starts no piece gets the host's default update and nothing more; one
// whose segment would reach past the outline (30, 31) not even that.
TEST_F(EnvelopeEditTest, CallbackOnAPointThatStartsNoPieceIsTheDefaultOnly) {
  const Handles h = Make(kStraightLine);
  Begin(h.d, OutlineOf(h.d).At(kTopRight));
  auto proc = reinterpret_cast<SegmentProc>(static_cast<intptr_t>(host().GetValueInt(HV_288)));
  ASSERT_NE(proc, nullptr);
  for (int j : {3, 30, 31}) {
    const std::vector<uint8_t> before = host().ObjectData(h.d);
    uint8_t seg[30] = {};
    const int16_t d = h.d;
    std::memcpy(seg + kSegmentObject, &d, 2);
    const LongPt moved{U(3), U(4)};
    std::memcpy(seg + 4, &moved, 8);   // the host's own words: how far the start moved
    std::memcpy(seg + 12, &moved, 8);  // and the end
    auto* points = reinterpret_cast<LongPt*>(static_cast<uint8_t*>(HostGetObjectData(h.d)) + 8);
    LongPt* first = points + (j - 1);
    std::memcpy(seg + kSegmentFirstPoint, &first, sizeof first);
    const LongPt newPoint{U(10), U(10)}, other{};
    proc(seg, &newPoint, &other, 6, 1);
    std::vector<uint8_t> after = host().ObjectData(h.d);
    // What the default did: the controls after the start and before the end moved.
    std::vector<uint8_t> want = before;
    for (int i : {j + 1, j + 2}) {
      if (j + 3 > kOutlinePoints) continue;
      LongPt p;
      std::memcpy(&p, want.data() + 8 * i, 8);
      p = Moved(p, moved);
      std::memcpy(want.data() + 8 * i, &p, 8);
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after, want) << j;
    ASSERT_TRUE(host().SetObjectData(h.d, before.data(), before.size()));
  }
  Send(tool_, TM_ENVELOPE_EDIT_END, h.d);
}

TEST_F(EnvelopeEditTest, ScriptedDragAtZoomTwoScrolledBendsTheTarget) {
  const Handles h = Make(kStraightLine, LTRB(60, 50, 140, 110));
  // The top middle raised by 30 in Straight Line: the top becomes a tent.
  Run("view 2 40 20\ndragpoint " + std::to_string(h.d) + " 5 100 20\n");
  const EnvelopeOutline e = OutlineOf(h.d);
  EXPECT_EQ(e.At(5), (LongPt{U(20), U(100)}));
  // The top's controls went two thirds of the way up (the bounds hold the control points).
  EXPECT_NEAR(dxtest::Units(host().Bounds(h.target).top), 30, 0.01);
  const dxtest::Image image = Render(240, 200, "envelope_drag_zoom2");
  auto px = [](double x) { return static_cast<int>((x - 40) * 2); };
  auto py = [](double y) { return static_cast<int>((y - 20) * 2); };
  EXPECT_GT(image.InkIn(px(98), py(19), px(102), py(23)), 0);   // the tent's peak
  EXPECT_EQ(image.InkIn(px(96), py(40), px(104), py(48)), 0);   // the old top's middle is empty
  EXPECT_GT(image.InkIn(px(59), py(49), px(61), py(51)), 0);    // the corner stays
}

// A drag's end (and its undo) that runs out of memory taking the tree apart, storing the new
// outline, mapping the target or putting the tree together again leaves the handle object and
// the tree as they were before the drag, and the user hears of it.
TEST_F(EnvelopeEditTest, NoFailureHalfDoesADrag) {
  // The editing is finished by selecting nothing, as the user leaves it, so that the handle
  // object's record is not still held when the host quits; the step the drag opens is undone by
  // the finishing, so undo is not swept here (the other tests of this file cover it).
  const std::string applied = "view 1.5 10 10\ncreate rect 20 40 140 160\npick all\nchoose \"Envelope\" 211\n";
  dxtest::SweepOptions options;
  options.checkUndo = false;
  SweepFailures({{"drag", applied, "dragpoint selected 17 150 170\npick none\n"}}, options);
}

}  // namespace
}  // namespace envtest
