// One pair of operands: their outlines, the crossing search with nudged retries, the dispatch to
// the contour walk, the hole cut or the slice, and the containment fallbacks for outlines that
// do not cross.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fuser.h"
#include "geom/crossings.h"
#include "geom/inside.h"
#include "geom/lists.h"
#include "geom/segments.h"
#include "host/services.h"
#include "host/values.h"
#include "undo_record.h"

namespace fuser {
namespace {

// B's list moves by a sixteenth of a unit between attempts: left, up, then right and down by
// twice as much, so that the attempts try B at four places around its own. Between shapes less
// than four units across the step is a 64th of the smaller one's box, so that no attempt moves
// B clear of a small A.
constexpr Fixed kNudge = 4095;
constexpr int kAttempts = 5;

int64_t SmallerSide(const LongRect& r) {
  return std::min(static_cast<int64_t>(r.bottom) - r.top, static_cast<int64_t>(r.right) - r.left);
}

Fixed NudgeFor(const LongRect& a, const LongRect& b) {
  const int64_t size = std::min(SmallerSide(a), SmallerSide(b));
  return static_cast<Fixed>(std::clamp<int64_t>(size / 64, 1, kNudge));
}

// Paths and straight outlines, and the host's own shapes that have a curve form (an oval, a
// rounded rectangle, an arc): those are worked as the curve HostObjectToCurve gives of them.
bool Usable(int16_t object) {
  if (HostIsPathObject(object) != 0 || HostIsPolygonalObject(object) != 0) return true;
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h && h->kind != OBJ_TOOL && h->kind != OBJ_GROUP && HostCanConvertObject(object) != 0;
}

Handle OutlineOf(int16_t object) {
  return g.curveMode ? HostObjectToCurve(object) : HostObjectToPolygon(object);
}

void ClosePathList(Handle& list, int16_t object, uint8_t kind, uint8_t fill) {
  if (kind == OBJ_ARC && fill != 0 && g.curveMode && Count(list) >= 1) {
    // A filled arc is a pie: its wedge runs from the arc's end to the centre of its oval.
    LongRect b = Bounds(object);
    LongPt tl{b.top, b.left}, br{b.bottom, b.right};
    LongRect oval{};
    HostPointsToRect(&tl, &br, &oval);
    const ObjectHeader* h = HostGetObjectHeader(object);
    HostArcOvalRect(h ? h->param1 : 0, h ? h->param2 : 0, &oval, 0);
    LongPt z{FixedMidpoint(oval.top, oval.bottom), FixedMidpoint(oval.left, oval.right)};
    int32_t n = Count(list);
    LongPt last = PointAt(list, n);
    LongPt m{FixedMidpoint(last.v, z.v), FixedMidpoint(last.h, z.h)};
    if (!ResizePoints(list, n + 4)) return;
    PointList* p = Lock(list);
    p->At(n + 1) = last;
    p->At(n + 2) = m;
    p->At(n + 3) = m;
    p->At(n + 4) = z;
  }
  CloseList(list);
}

bool CrossesItself(Handle list) {
  int16_t saved = g.error;
  int16_t scratch = 0;
  bool crosses = g.curveMode ? dx::geom::CurveCrossesItself(list, scratch) != 0
                             : dx::geom::PolygonCrossesItself(list, scratch) != 0;
  g.error = saved;
  return crosses;
}

void PrepareOutlines(Handle& listA, Handle& listB) {
  switch (g.operation) {
    case kSlice:
      return;
    case kAdd:
    case kOutline:
    case kIntersect:
      ClosePathList(listB, g.objectB, static_cast<uint8_t>(g.kindB), g.fillB);
      ClosePathList(listA, g.objectA, static_cast<uint8_t>(g.kindA), g.fillA);
      return;
    case kSubtract:
      if (g.fillA != 0) ClosePathList(listA, g.objectA, static_cast<uint8_t>(g.kindA), g.fillA);
      if (ListClosed(listB)) return;
      // An open B without fill (or a line) that crosses neither itself nor A's own outline cuts
      // like a knife; anything else is closed and subtracted as a shape.
      if ((g.fillB == 0 || g.kindB == OBJ_LINE) && !CrossesItself(listB) && !CrossesItself(listA)) return;
      ClosePathList(listB, g.objectB, static_cast<uint8_t>(g.kindB), g.fillB);
      return;
    default:
      return;
  }
}

// X lies within Y: X's extent within Y's box and a point of X's outline strictly inside Y's
// outline. The outlines do not cross when this is asked, so any one point of X that is not on Y
// decides for the whole outline: the vertices are tried in turn (for a curve also each cubic's
// middle), and a shape that merely shares some of its points with Y is still told apart. A
// curve's extent is where it runs, not its control points' box.
bool Within(Handle listX, const LongRect& boxX, Handle listY, const LongRect& boxY) {
  if (!ListClosed(listY) || Count(listX) < 1) return false;
  const LongRect extentX = g.curveMode ? CurveExtent(listX, boxX) : boxX;
  if (!dx::geom::BoxInside(&boxY, &extentX)) return false;
  const PointView x = ViewPoints(listX);
  const int32_t n = x.count;
  for (int32_t i = 1; i <= n; ++i) {
    int side = SideOf(x.At(i), listY, boxY);
    if (side < 0 && g.curveMode && i % 4 == 1 && i + 3 <= n) {
      LongPt c[4] = {x.At(i), x.At(i + 1), x.At(i + 2), x.At(i + 3)};
      side = SideOf(dx::geom::PointOnCubic(c, kFractOne / 2), listY, boxY);
    }
    if (side >= 0) return side == 1;
  }
  return false;
}

// A goes into the result group as it is: itself when it is removed, else a copy.
void FileUnchanged(int16_t a) {
  if (g.resultGroup < 1) return;
  if (g.removeA) {
    AddMember(g.resultGroup, a);
    return;
  }
  int16_t copy = HostDuplicateObject(a);
  if (copy < 1) {
    g.error = kErrMemory;
    return;
  }
  NoteMade(copy);
  RecordCreated(copy);
  AddMember(g.resultGroup, copy);
}

void FileOuter(int16_t outer, bool removeOuter) {
  if (g.resultGroup < 1) return;
  int16_t object = outer;
  if (!removeOuter) {
    object = HostDuplicateObject(outer);
    if (object < 1) {
      g.error = kErrMemory;
      return;
    }
    NoteMade(object);
    if (g.operation == kOutline) {
      if (ObjectHeader* h = HostGetObjectHeader(object)) h->owner = kTemporaryOwner;
    } else {
      RecordCreated(object);
    }
  }
  FileResult(g.resultGroup, object);
}

void Fallbacks(Handle listA, Handle listB, const LongRect& boxA, const LongRect& boxB) {
  if (g.error == kErrHole && g.removeA && g.kindA != OBJ_LINE && IsClosedObject(g.objectB) &&
      Within(listA, boxA, listB, boxB)) {
    g.error = 0;
    RemoveOperand(g.objectA);  // A vanishes under B
    return;
  }
  if (g.error != kErrNoTouch) return;
  if (g.operation == kAdd || g.operation == kOutline) {
    int16_t inner = 0, outer = 0;
    bool removeInner = false, removeOuter = false;
    // Two shapes that neither cross nor contain each other do not touch, however their boxes lie.
    if (Within(listA, boxA, listB, boxB)) {
      inner = g.objectA, outer = g.objectB, removeInner = g.removeA, removeOuter = g.removeB;
    } else if (Within(listB, boxB, listA, boxA)) {
      inner = g.objectB, outer = g.objectA, removeInner = g.removeB, removeOuter = g.removeA;
    } else {
      return;
    }
    g.error = 0;
    if (removeInner) RemoveOperand(inner);
    FileOuter(outer, removeOuter);
    return;
  }
  if (g.operation == kIntersect && g.isCommand) {
    // Outlines that do not cross but nest intersect in the inner one.
    if (Within(listA, boxA, listB, boxB)) {
      g.error = 0;
      FileUnchanged(g.objectA);
    } else if (Within(listB, boxB, listA, boxA)) {
      g.error = 0;
      int16_t copy = HostDuplicateObject(g.objectB);
      if (copy < 1) {
        g.error = kErrMemory;
        return;
      }
      NoteMade(copy);
      RecordCreated(copy);
      if (g.resultGroup > 0) AddMember(g.resultGroup, copy);
      if (g.removeA) RemoveOperand(g.objectA);
    }
  }
}

void CombineCrossings(Handle listA, Handle listB, Handle crossings, const LongRect& boxA, const LongRect& boxB) {
  switch (g.operation) {
    case kAdd:
    case kOutline:
      WalkContours(listA, listB, crossings, boxA, boxB, 0, 0);
      return;
    case kIntersect:
      WalkContours(listA, listB, crossings, boxA, boxB, 1, 1);
      return;
    case kSubtract:
      if (crossings) {
        WalkContours(listA, listB, crossings, boxA, boxB, 1, 0);
        return;
      }
      // No crossing: a hole when B lies within A; A vanishes (through the fallback) when it lies
      // within B; otherwise the two do not overlap at all and A stays as it is.
      if (ListClosed(listA) && Within(listB, boxB, listA, boxA)) {
        CutHole(listA, listB);
      } else if (Within(listA, boxA, listB, boxB)) {
        g.error = kErrHole;
      } else {
        FileUnchanged(g.objectA);
      }
      return;
    case kSlice:
      SliceList(listA, crossings);
      return;
    default:
      g.error = kErrNotPath;
      return;
  }
}

}  // namespace

// The box a path of cubics (four points each) covers: each cubic's ends and the turning points
// of its two coordinates, rounded outward. An object's box is its control points' box, which
// can reach far past the curve: `fallback` when the list is no such path.
LongRect CurveExtent(Handle list, const LongRect& fallback) {
  const PointView view = ViewPoints(list);
  const int32_t n = view.count;
  if (n < 4 || n % 4 != 0) return fallback;
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};  // v, h
  for (int32_t i = 1; i + 3 <= n; i += 4) {
    const LongPt q[4] = {view.At(i), view.At(i + 1), view.At(i + 2), view.At(i + 3)};
    for (int axis = 0; axis < 2; ++axis) {
      double p[4];
      for (int k = 0; k < 4; ++k) p[k] = axis == 0 ? q[k].v : q[k].h;
      auto take = [&](double t) {
        const double u = 1 - t;
        const double x = u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
        lo[axis] = std::min(lo[axis], x);
        hi[axis] = std::max(hi[axis], x);
      };
      take(0);
      take(1);
      // The derivative over 3: a t^2 + b t + c.
      const double d0 = p[1] - p[0], d1 = p[2] - p[1], d2 = p[3] - p[2];
      const double a = d0 - 2 * d1 + d2, b = 2 * (d1 - d0), c = d0;
      if (std::fabs(a) < 1e-12 * (std::fabs(b) + std::fabs(c) + 1)) {
        if (b != 0 && -c / b > 0 && -c / b < 1) take(-c / b);
        continue;
      }
      const double disc = b * b - 4 * a * c;
      if (disc < 0) continue;
      const double r = std::sqrt(disc);
      for (double t : {(-b - r) / (2 * a), (-b + r) / (2 * a)}) {
        if (t > 0 && t < 1) take(t);
      }
    }
  }
  auto fixed = [](double x) { return static_cast<Fixed>(std::clamp(x, -2147483648.0, 2147483647.0)); };
  return LongRect{fixed(std::floor(lo[0])), fixed(std::floor(lo[1])), fixed(std::ceil(hi[0])), fixed(std::ceil(hi[1]))};
}

bool ListClosed(Handle list) {
  if (Count(list) < 2) return false;
  return HostValidatePointList(Lock(list)) != 0;
}

void CloseList(Handle& list) {
  int32_t n = Count(list);
  if (n < 1 || ListClosed(list)) return;
  LongPt first = PointAt(list, 1), last = PointAt(list, n);
  if (g.curveMode) {
    if (!ResizePoints(list, n + 4)) return;
    HostLineToBezier(last.h, last.v, first.h, first.v, &Lock(list)->At(n + 1));
    return;
  }
  if (!ResizePoints(list, n + 1)) return;
  Lock(list)->At(n + 1) = first;
}

int SideOf(const LongPt& point, Handle list, const LongRect& box) {
  if (HostPtInLongRect(&point, &box) == 0) return 0;
  int16_t r = g.curveMode ? dx::geom::PointInBezierPathTest(&point, list) : dx::geom::PointInPolygonTest(&point, list);
  return r == dx::geom::kInside ? 1 : (r == dx::geom::kOnPath ? -1 : 0);
}

int16_t ClassifyAgainst(const LongPt& point, Handle list, const LongRect& box) {
  int side = SideOf(point, list, box);
  if (side < 0) g.error = kErrEdge;
  return side > 0 ? 1 : 0;
}

int ContourWithin(int16_t x, int16_t y) {
  const int16_t savedMode = g.curveMode;
  g.curveMode = (HostIsPolygonalObject(x) == 0 || HostIsPolygonalObject(y) == 0) ? 1 : 0;
  Handle listX = OutlineOf(x), listY = OutlineOf(y);
  int within = -1;
  if (listX && listY) {
    CloseList(listY);
    if (ListClosed(listY)) within = Within(listX, Bounds(x), listY, Bounds(y)) ? 1 : 0;
  }
  if (within < 0) g.error = kErrMemory;
  if (listX) HostFreeHandle(listX);
  if (listY) HostFreeHandle(listY);
  g.curveMode = savedMode;
  return within;
}

bool ContourCrossesItself(int16_t object) {
  const int16_t savedMode = g.curveMode;
  g.curveMode = HostIsPolygonalObject(object) == 0 ? 1 : 0;
  Handle list = OutlineOf(object);
  bool crosses = false;
  if (list) {
    crosses = CrossesItself(list);
    HostFreeHandle(list);
  } else {
    g.error = kErrMemory;
  }
  g.curveMode = savedMode;
  return crosses;
}

LongPt PointOnSegment(Handle list, int32_t seg, Fract t) {
  const PointView view = ViewPoints(list);
  return PointBetween(view.At(seg), view.At(seg + 1), t);
}

LongPt PointBetween(const LongPt& p, const LongPt& q, Fract t) {
  // In 64 bits: a segment may span more than half the coordinate range, so its difference does
  // not fit a Fixed. The point lies between the two ends and fits again.
  auto along = [t](Fixed a, Fixed b) {
    const int64_t d = static_cast<int64_t>(b) - a;
    const __int128 scaled = static_cast<__int128>(d) * t;
    const int64_t step = static_cast<int64_t>((scaled + (static_cast<__int128>(1) << 29)) >> 30);
    return static_cast<Fixed>(a + step);
  };
  return LongPt{along(p.v, q.v), along(p.h, q.h)};
}

void BridgeToAnchor(Handle& list, const LongPt& k) {
  int32_t n = Count(list);
  if (n < 1) return;
  LongPt first = PointAt(list, 1), last = PointAt(list, n);
  if (!ResizePoints(list, n + 8)) return;
  PointList* p = Lock(list);
  std::memmove(&p->At(5), &p->At(1), static_cast<size_t>(n) * 8);
  p->At(1) = k;
  p->At(2) = k;
  p->At(3) = first;
  p->At(4) = first;
  p->At(n + 5) = last;
  p->At(n + 6) = last;
  p->At(n + 7) = k;
  p->At(n + 8) = k;
}

namespace {

// The outcome of one run of the attempts: the pair's error, and whether an attempt found curves
// that come closer than their flattening can tell apart (no crossing, neither apart nor nested).
struct AttemptsRun {
  int16_t error = 0;
  bool cameClose = false;
};

// A failed attempt leaves nothing behind for the next one (or for the command's message): the
// objects it made are disposed (a walk stopped at a later contour has made the earlier ones, a
// hole cut its copies) and the contours it gave a request are taken back.
void DiscardAttempt(const MadeMark& made, int32_t requested) {
  DisposeMadeSince(made);
  if (g.requestResult && Count(g.requestResult) > requested) ResizePoints(g.requestResult, requested);
}

// Up to five attempts at the pair, B at its own place and then nudged around it; B's list is
// left where the last attempt moved it.
AttemptsRun RunAttempts(Handle listA, Handle listB, const LongRect& boxA, LongRect boxB) {
  AttemptsRun run;
  const Fixed nudge = NudgeFor(boxA, boxB);
  int16_t firstError = 0;
  const Fixed shifts[kAttempts][2] = {{0, 0}, {0, -nudge}, {-nudge, 0}, {0, 2 * nudge}, {2 * nudge, 0}};
  for (int attempt = 0; attempt < kAttempts && g.error != kErrMemory; ++attempt) {
    if (attempt > 0) {
      LongRect moved{boxB.top + shifts[attempt][0], boxB.left + shifts[attempt][1],
                     boxB.bottom + shifts[attempt][0], boxB.right + shifts[attempt][1]};
      HostCall148(Lock(listB), &boxB, &moved);
      boxB = moved;
    }
    g.error = 0;
    const MadeMark made = MarkMade();
    const int32_t requested = g.requestResult ? Count(g.requestResult) : 0;
    // Outlines whose boxes are apart cost one pass over A's segments: only pairs that meet count.
    if (dx::geom::BoxesMeet(&boxA, &boxB)) g.work += Count(listA) + Count(listB);
    if (g.work > kWorkBudget) {
      g.error = kErrTooMany;
      break;
    }
    Handle crossings = g.curveMode ? dx::geom::FindCurveCrossings(listA, listB, g.error)
                                   : dx::geom::FindPolygonCrossings(listA, listB, g.error);
    if (g.error != 0 || crossings != 0 || g.operation == kSubtract) {
      if (crossings != 0 && g.operation != kSlice && (g.operation != kSubtract || ListClosed(listA))) {
        if (dx::geom::HasCoincidentCrossings(crossings)) {
          if (g.error == 0) g.error = kErrCoincident;
        } else if (dx::geom::UnitCount(crossings) % 4 != 0) {
          if (g.error == 0) g.error = kErrOdd;
        }
      }
      if (g.error == 0) CombineCrossings(listA, listB, crossings, boxA, boxB);
    } else if (g.curveMode && dx::geom::CurvesComeClose(listA, listB)) {
      // No crossing on the polylines, but the curves come within what the flattening can tell
      // apart: they may touch or overlap by a hair, and neither "apart" nor "nested" is sure.
      g.error = kErrTooMany;
      run.cameClose = true;
    } else {
      g.error = kErrNoTouch;
    }
    Fallbacks(listA, listB, boxA, boxB);
    if (crossings) HostFreeHandle(crossings);
    // Outlines that were searched without a fault and do not cross are apart (or nested) as they
    // stand: moving B could only make two shapes a hair apart touch. But B moved off shapes that
    // touched is apart only where it was moved to: the earlier attempt's error stands.
    const bool apartWhereMoved = g.error == kErrNoTouch && attempt > 0;
    if (apartWhereMoved) g.error = firstError;
    if (g.error != 0 && g.error != kErrNoTouch) DiscardAttempt(made, requested);
    if (apartWhereMoved || g.error == 0 || g.error == kErrNoTouch) break;
    if (attempt == 0) firstError = g.error;
    // A user who stopped the work is not asked again, and memory does not come back by itself.
    if (g.error == kErrAbort || g.error == kErrMemory) break;
  }
  run.error = g.error;
  return run;
}

// ---- curves refined where they come close ------------------------------------------------------
//
// Curves that touch or overlap by less than their flattened polylines (and the inside tests'
// walks) stray from them give crossings whose sides do not alternate, or no crossing at all.
// Split finer there, the same curves are flattened and walked closely enough to tell. Only the
// cubics whose control boxes come within a unit of one of the other outline's are split, each
// into eight at the halves, so that a result keeps its other cubics as they were.

constexpr int kRefineLevels = 3;  // halvings: eight cubics for one
constexpr Fixed kRefineReach = 1 << 16;
// Beyond this many pairs of cubics the boxes are not compared and the pair stays refused.
constexpr int64_t kRefinePairLimit = int64_t{1} << 20;

LongRect ControlBox(const LongPt* c, Fixed grow) {
  int64_t top = c[0].v, left = c[0].h, bottom = c[0].v, right = c[0].h;
  for (int i = 1; i < 4; ++i) {
    top = std::min<int64_t>(top, c[i].v), left = std::min<int64_t>(left, c[i].h);
    bottom = std::max<int64_t>(bottom, c[i].v), right = std::max<int64_t>(right, c[i].h);
  }
  auto fit = [](int64_t x) { return static_cast<Fixed>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
  return LongRect{fit(top - grow), fit(left - grow), fit(bottom + grow), fit(right + grow)};
}

LongPt Midpoint(const LongPt& a, const LongPt& b) {
  auto mid = [](Fixed x, Fixed y) { return static_cast<Fixed>((static_cast<int64_t>(x) + y) >> 1); };
  return LongPt{mid(a.v, b.v), mid(a.h, b.h)};
}

// The cubic cut at its halves (de Casteljau at 1/2) `levels` times over, appended in order.
void AppendHalves(const LongPt* c, int levels, std::vector<LongPt>& out) {
  if (levels == 0) {
    out.insert(out.end(), c, c + 4);
    return;
  }
  const LongPt p01 = Midpoint(c[0], c[1]), p12 = Midpoint(c[1], c[2]), p23 = Midpoint(c[2], c[3]);
  const LongPt p012 = Midpoint(p01, p12), p123 = Midpoint(p12, p23), m = Midpoint(p012, p123);
  const LongPt first[4] = {c[0], p01, p012, m}, second[4] = {m, p123, p23, c[3]};
  AppendHalves(first, levels - 1, out);
  AppendHalves(second, levels - 1, out);
}

std::vector<LongPt> Points(Handle list) {
  const int32_t n = Count(list);
  std::vector<LongPt> pts(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) std::memcpy(pts.data(), &Lock(list)->At(1), pts.size() * sizeof(LongPt));
  return pts;
}

// The cubics of `pts` split where their control boxes meet one of `near`.
std::vector<LongPt> SplitNear(const std::vector<LongPt>& pts, const std::vector<LongRect>& near) {
  std::vector<LongPt> out;
  for (size_t k = 0; k + 3 < pts.size(); k += 4) {
    const LongRect box = ControlBox(&pts[k], 0);
    const bool close =
        std::any_of(near.begin(), near.end(), [&](const LongRect& r) { return dx::geom::BoxesMeet(&box, &r) != 0; });
    AppendHalves(&pts[k], close ? kRefineLevels : 0, out);
  }
  return out;
}

std::vector<LongRect> ReachBoxes(const std::vector<LongPt>& pts) {
  std::vector<LongRect> boxes;
  for (size_t k = 0; k + 3 < pts.size(); k += 4) boxes.push_back(ControlBox(&pts[k], kRefineReach));
  return boxes;
}

bool Replace(Handle& list, const std::vector<LongPt>& pts) {
  Handle h = NewPointList(pts);
  if (!h) return false;
  HostFreeHandle(list);
  list = h;
  return true;
}

// Both curves split where they come close to each other; false with kErrMemory when a list
// could not be made.
bool RefineNear(Handle& listA, Handle& listB) {
  const std::vector<LongPt> a = Points(listA), b = Points(listB);
  if (a.size() % 4 != 0 || b.size() % 4 != 0) return true;
  const std::vector<LongPt> fineA = SplitNear(a, ReachBoxes(b)), fineB = SplitNear(b, ReachBoxes(a));
  return Replace(listA, fineA) && Replace(listB, fineB);
}

// A refused pair of curves is tried once more on refined lists when their sides did not
// alternate or could not be told (errors 1, 6, 9), or when they came too close to tell (11
// without a crossing); not when there were too many crossings, memory ran out or the user
// stopped.
bool Refinable(const AttemptsRun& run, Handle listA, Handle listB) {
  if (!g.curveMode || g.work > kWorkBudget) return false;
  const bool close = run.error == kErrTooMany && run.cameClose;
  if (run.error != kErrEdge && run.error != kErrOdd && run.error != kErrCoincident && !close) return false;
  return static_cast<int64_t>(Count(listA) / 4) * (Count(listB) / 4) <= kRefinePairLimit;
}

}  // namespace

void CombinePair() {
  const int16_t a = g.objectA, b = g.objectB;
  if (!Usable(a) || !Usable(b)) {
    g.error = kErrNotPath;
    return;
  }
  g.curveMode = (HostIsPolygonalObject(a) == 0 || HostIsPolygonalObject(b) == 0) ? 1 : 0;
  Handle listA = OutlineOf(a);
  Handle listB = OutlineOf(b);
  if (!listA || !listB) {
    if (listA) HostFreeHandle(listA);
    if (listB) HostFreeHandle(listB);
    g.error = kErrMemory;
    return;
  }
  const int16_t savedOperation = g.operation;
  PrepareOutlines(listA, listB);
  if (g.operation == kSubtract && !ListClosed(listA) && !ListClosed(listB)) g.operation = kSlice;

  const LongRect boxA = Bounds(a);
  const LongRect boxB = Bounds(b);
  const AttemptsRun first = RunAttempts(listA, listB, boxA, boxB);
  if (Refinable(first, listA, listB)) {
    // Once more from the operands' own outlines, the curves refined where they come close. When
    // that run fails too, the first run's error stands, unless it found the curves apart.
    HostFreeHandle(listA);
    HostFreeHandle(listB);
    g.operation = savedOperation;
    g.error = 0;
    listA = OutlineOf(a);
    listB = OutlineOf(b);
    if (listA && listB) {
      PrepareOutlines(listA, listB);
      if (g.operation == kSubtract && !ListClosed(listA) && !ListClosed(listB)) g.operation = kSlice;
      if (g.error == 0 && RefineNear(listA, listB)) RunAttempts(listA, listB, boxA, boxB);
    } else {
      g.error = kErrMemory;
    }
    if (g.error != 0 && g.error != kErrMemory && g.error != kErrNoTouch) g.error = first.error;
  }

  if (!g.isCommand && g.error == kErrNoTouch && g.operation == kIntersect && listA && listB) {
    if (g.requestResult) HostFreeHandle(g.requestResult);
    g.requestResult = 0;
    if (Within(listA, boxA, listB, boxB)) {
      g.requestResult = OutlineOf(a);
    } else if (Within(listB, boxB, listA, boxA)) {
      g.requestResult = OutlineOf(b);
    }
    g.error = 0;
  }
  if (listA) HostFreeHandle(listA);
  if (listB) HostFreeHandle(listB);
  g.operation = savedOperation;
}

}  // namespace fuser
