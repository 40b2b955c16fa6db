// Editing an envelope: the module's side of the host's point drag on a handle object. The drag
// begins with the anchor under the mouse and a copy of the outline; every segment the host
// changes comes back through the segment callback, which places the other handles by the mode
// from that copy (so repeated calls in one drag never accumulate); the drag's end maps the
// target again from the edited outline. docs/envelope.md, "Editing".
#include <cmath>
#include <cstring>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace envelope {
namespace {

constexpr UINT kDraggingName = 364;

bool IsCorner(int16_t a) { return a == kTopRight || a == kBottomRight || a == kBottomLeft || a == kTopLeft; }
bool IsMiddle(int16_t a) { return a == kTopMiddle || a == kRightMiddle || a == kBottomMiddle || a == kLeftMiddle; }

// The handle object's outline in its data, when the data holds all 32 points.
EnvelopeOutline* OutlineOf(int16_t object) {
  const PointList* list = CurvePoints(object);
  if (!list || FittingCount(object, list) < kOutlinePoints) return nullptr;
  return reinterpret_cast<EnvelopeOutline*>(HostGetObjectData(object));
}

// A factor of the corner tables: the host's point kept, or saved + f x delta.
struct Factor {
  bool host = false;
  long double f = 0;
};
constexpr Factor kHost{true, 0};
// 0.5 and 0.25 are kept as 32-bit reals, the others as 80-bit reals with exactly the decimals
// of the table (0.1667 is not one sixth); each goes through the host's conversion at use.
constexpr Factor F32(float f) { return Factor{false, static_cast<long double>(f)}; }
constexpr Factor F80(long double f) { return Factor{false, f}; }

// Rows: type 2, type 4, type 6 with the anchor at p3, type 6 with the anchor at p0.
using FactorRow = Factor[4];
const FactorRow kStraightRows[4] = {
    {kHost, kHost, kHost, F32(0.5f)},
    {F32(0.5f), kHost, kHost, kHost},
    {F32(0.5f), kHost, kHost, F80(1.0L)},
    {F80(1.0L), kHost, kHost, F32(0.5f)},
};
const FactorRow kAlongRows[4] = {
    {kHost, F80(0.1667L), F80(0.3333L), F32(0.5f)},
    {F32(0.5f), F80(0.3333L), F80(0.1667L), kHost},
    {F32(0.5f), F80(0.6667L), F80(0.8333L), F80(1.0L)},
    {F80(1.0L), F80(0.8333L), F80(0.6667L), F32(0.5f)},
};
const FactorRow kAcrossCuspRows[4] = {
    {kHost, F80(0.0L), F80(0.1L), F32(0.25f)},
    {F32(0.25f), F80(0.1L), F80(0.0L), kHost},
    {F32(0.25f), F80(0.4125L), F80(0.67L), F80(1.0L)},
    {F80(1.0L), F80(0.67L), F80(0.4125L), F32(0.25f)},
};
const FactorRow kAcrossTwoCuspsRows[4] = {
    {F80(0.0L), F80(0.0L), F80(0.0L), F32(0.5f)},
    {F32(0.5f), F80(0.0L), F80(0.0L), F80(0.0L)},
    {F32(0.5f), F80(1.0L), F80(1.0L), F80(1.0L)},
    {F80(1.0L), F80(1.0L), F80(1.0L), F32(0.5f)},
};

LongPt Scaled(const LongPt& saved, long double f, const LongPt& delta) {
  const Fixed k = HostRealToFixed(f);
  return LongPt{Add(saved.v, Multiply(k, delta.v)), Add(saved.h, Multiply(k, delta.h))};
}

// The corner rules on the segment starting at point j.
void CornerRules(EnvelopeOutline* d, const EnvelopeOutline& saved, int j, int row, const LongPt& newPoint) {
  LongPt delta = Sub(newPoint, saved.At(g.anchor));
  if (g.axisLock == 1) delta.h = 0;
  if (g.axisLock == 2) delta.v = 0;
  const int piece = (j + 3) / 4;
  const int side = (piece == 3 || piece == 4 || piece == 7 || piece == 8) ? 1 : 2;
  const bool along = side == g.axisLock;
  const FactorRow* rows = g.mode == kStraightLine ? kStraightRows
                          : along                 ? kAlongRows
                          : g.mode == kSingleCusp ? kAcrossCuspRows
                                                  : kAcrossTwoCuspsRows;
  for (int k = 0; k < 4; ++k) {
    const Factor& f = rows[row][k];
    if (!f.host) d->At(j + k) = Scaled(saved.At(j + k), f.f, delta);
  }
  if (g.mode == kStraightLine) {
    d->At(j + 1) = Third(d->At(j), d->At(j + 3));
    d->At(j + 2) = Third(d->At(j + 3), d->At(j));
  }
}

// Piece k's controls at the thirds of its current ends.
void StraightenPiece(EnvelopeOutline* d, int k) {
  d->At(4 * k - 2) = Third(d->At(4 * k - 3), d->At(4 * k));
  d->At(4 * k - 1) = Third(d->At(4 * k), d->At(4 * k - 3));
}

void MiddleRules(EnvelopeOutline* d, const EnvelopeOutline& saved, int16_t type, const LongPt& newPoint) {
  const int a = (g.anchor - 1) / 4;  // the piece ending at the anchor
  const int b = a + 1;               // and the one starting there
  if (g.mode == kStraightLine) {
    if (type == 2 || type == 4) {
      StraightenPiece(d, a);
      StraightenPiece(d, b);
    }
    return;
  }
  if (g.mode != kSingleCusp || (type != 2 && type != 4)) return;
  // Three quarters with the factors passed as raw integers: the product is truncated to a whole
  // unit before the division, so the movement is a multiple of 0.25.
  const LongPt delta = Sub(newPoint, saved.At(g.anchor));
  const LongPt q{HostFixedDivide(HostFixedMultiply(delta.v, 3), 4), HostFixedDivide(HostFixedMultiply(delta.h, 3), 4)};
  const int point = type == 2 ? 4 * a - 2 : 4 * b - 1;
  d->At(point) = Add(saved.At(point), q);
}

}  // namespace

void EditBegin(const EditBeginRecord* begin, void* segmentProc) {
  if (!begin || !EnsureBlocks()) return;
  const int16_t d = begin->object;
  EnvelopeOutline* points = OutlineOf(d);
  if (!points) return;
  g.anchor = 0;
  for (int i = 1; i <= kOutlinePoints - 3; i += 4) {
    if (points->At(i).v == begin->click.v && points->At(i).h == begin->click.h) {
      g.anchor = static_cast<int16_t>(i == 1 ? kTopLeft : i);
      break;
    }
  }
  g.handle = d;
  RecordView rv;
  if (ReadRecord(d, &rv)) {
    std::memcpy(&rv.record->saved, points, kOutlineBytes);
    HostBeginToolUndo(kSignature);
    char name[64] = {};
    if (LoadString(m.instance, kDraggingName, name, sizeof name) <= 0) std::strcpy(name, "Dragging");
    HostSetToolUndoName(kSignature, name);
    g.envelope = rv.envelope;
    g.target = rv.target;
    g.mode = rv.mode;
  }
  std::memcpy(g.savedOutline, points, kOutlineBytes);
  if (g.mode >= kStraightLine && g.mode <= kTwoCusps) {
    HostSetValueLong(HV_288, reinterpret_cast<intptr_t>(segmentProc));
    const int32_t count = points->head.count;
    for (int32_t i = 1; i <= count; ++i) {
      if (HostIsPointSelected(d, i)) HostDeselectPoint(d, i);
    }
    if (IsCorner(g.anchor)) {
      HostSelectPoint(d, g.anchor);
      HostSelectPoint(d, g.anchor == kTopLeft ? kLeftMiddle : g.anchor - 4);
      HostSelectPoint(d, g.anchor == kTopLeft ? kTopMiddle : g.anchor + 4);
    }
    HostSetValueShort(HV_289, 1);
  } else {
    HostSetValueLong(HV_288, 0);
    HostSetValueShort(HV_289, 0);
  }
  SetDragBit(true);
}

int16_t AxisLockFor(int16_t anchor, const LongPt& saved, const LongPt& p) {
  if (anchor == kTopMiddle || anchor == kBottomMiddle) return 1;
  if (anchor == kRightMiddle || anchor == kLeftMiddle) return 2;
  if (!IsCorner(anchor)) return 0;
  // The direction's angle from the horizontal, whichever way up: a drag upward and one downward
  // at the same slope lock alike.
  const long double angle = std::fabs(HostFixedToReal(HostFixedAtan2(Sub(saved.h, p.h), Sub(saved.v, p.v))));
  return angle > 0.785L && angle < 2.355L ? 1 : 2;
}

void TrackPoint(const LongPt* point) {
  if (!point || !EnsureBlocks()) return;
  *g.trackedPoint = *point;
  if (HostGetValueShort(HV_285) == 0 || g.mode < kStraightLine || g.mode > kTwoCusps) return;
  const LongPt s = g.anchor ? g.savedOutline->At(g.anchor) : LongPt{};
  g.axisLock = AxisLockFor(g.anchor, s, *point);
  if (g.axisLock == 1) g.trackedPoint->h = s.h;
  if (g.axisLock == 2) g.trackedPoint->v = s.v;
}

void UpdateSegment(void* segment, const LongPt* newPoint, const LongPt* other, int16_t type, int32_t extra) {
  if (!segment || !newPoint) return;
  int16_t object = 0;
  std::memcpy(&object, static_cast<uint8_t*>(segment) + kSegmentObject, 2);
  const ObjectHeader* h = ObjectOf(object);
  if (!h || !(h->flags & kHandleObjectFlag) || (type != 2 && type != 4 && type != 6)) return;
  HostDefaultUpdateSegPts(segment, newPoint, other, type, extra);
  EnvelopeOutline* d = OutlineOf(object);
  if (!d || !g.savedOutline) return;
  const LongPt* first = nullptr;
  std::memcpy(&first, static_cast<uint8_t*>(segment) + kSegmentFirstPoint, sizeof first);
  int j = 0;
  for (int i = 1; i <= kOutlinePoints; ++i) {
    if (&d->At(i) == first) j = i;
  }
  // Only a piece's start names a segment of the outline: any other point would carry the
  // rules past the last point.
  if (j == 0 || (j - 1) % 4 != 0) return;
  const EnvelopeOutline& saved = *g.savedOutline;
  if (IsCorner(g.anchor)) {
    int row = type == 2 ? 0 : type == 4 ? 1 : -1;
    if (type == 6) {
      const bool atEnd = g.anchor == kTopLeft ? j + 3 == kOutlinePoints : g.anchor == j + 4;
      const bool atStart = g.anchor == kTopLeft ? j == 1 : g.anchor == j;
      row = atEnd ? 2 : atStart ? 3 : -1;
    }
    if (row >= 0) CornerRules(d, saved, j, row, *newPoint);
  } else if (IsMiddle(g.anchor)) {
    MiddleRules(d, saved, type, *newPoint);
  }
}

bool Reapply(int16_t d, const LongRect* extra) {
  if (g.mode >= kStraightLine && g.mode <= kTwoCusps) {
    const PointList* list = CurvePoints(d);
    const int32_t count = list ? FittingCount(d, list) : 0;
    for (int32_t i = 1; i <= count; ++i) {
      if (HostIsPointSelected(d, i)) HostDeselectPoint(d, i);
    }
  }
  g.handle = d;
  RecordView rv;
  const EnvelopeOutline* points = OutlineOf(d);
  if (!points || !ReadRecord(d, &rv)) return false;
  g.envelope = rv.envelope;
  g.target = rv.target;
  g.mode = rv.mode;
  // Taking the tree apart, the new outline, the mapping and putting it together again each need
  // memory: when one cannot have it, the tree goes back as it was.
  const std::vector<KeptObject> kept = KeepTree(rv.target);
  Tree tree;
  EnvelopeTrailer trailer{};
  if (!Detach(rv.target, &tree, &trailer)) return false;
  // The detached envelope object holds the outline alone: D's points go over it. Its first four
  // bytes stay its own: D's hold the handle of D's record, a number of this session only.
  EnvelopeOutline outline{};
  if (const PointList* own = CurvePoints(tree.envelope)) std::memcpy(&outline, own, 4);
  TakeOutlinePoints(&outline, *points);
  bool done = HostSetObjectData(tree.envelope, &outline, kOutlineBytes) >= 0;
  if (done) {
    HostUpdateCurveBounds(tree.envelope);
    HostBeginObjectChange(tree.target);
    LongRect area{};
    const LongRect db = PointBounds(d);
    const LongRect tb = PointBounds(tree.target);
    HostUnionLongRect(&db, &tb, &area);
    done = ApplyEnvelope(tree.target, tree.source, tree.envelope, tree.reference) != kMappingOutOfMemory;
    HostUpdateCurveBounds(d);
    if (extra) HostUnionLongRect(&area, extra, &area);
    if (done) done = Attach(tree, &trailer);
    RedrawArea(area);
    UpdateWindow(static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)));
  }
  if (!done) PutBack(kept);
  return done;
}

void EditEnd(int16_t d) {
  if (d < 1 || !EnsureBlocks()) return;
  HostSetValueLong(HV_288, 0);
  HostSetValueShort(HV_289, 0);
  if (!Reapply(d, nullptr)) {
    // The target could not follow the outline: the outline goes back to where the drag began
    // (the record keeps it), so the drawing is as it was and the host tells of the memory.
    RecordView rv;
    auto* points = OutlineOf(d);
    if (points && ReadRecord(d, &rv)) {
      TakeOutlinePoints(points, rv.record->saved);
      HostUpdateCurveBounds(d);
    }
  }
  HostUpdateDocument();
  SetDragBit(false);
}

}  // namespace envelope
