// The blend of one pair: the steps and their stacking, groups member by member, and each
// intermediate outline, either a shape of the host's own kinds with interpolated bounds and
// corners or a path interpolated point by point once both outlines have as many points.
#include <algorithm>
#include <cstring>
#include <vector>

#include "geom/closure.h"
#include "geom/wrappers.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "morpher.h"

namespace morpher {
namespace {

constexpr Fixed kPi = 0x00032440;

struct Pair {
  BlendParams p;
  Fixed s = 0, e = 0;    // the mapping range
  int16_t error = 0;
  bool cached = false;   // the lists below serve every step of the pair
  Handle listA = 0, listB = 0;
  bool curves = false;
};

void FreeHandle(Handle& h) {
  if (h) HostFreeHandle(h);
  h = 0;
}

int32_t Count(Handle list) { return PointCount(list); }

PointList* Lock(Handle list) { return static_cast<PointList*>(HostLockHandle(list)); }

LongRect Bounds(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

Fixed Lerp(Fixed a, Fixed b, Fixed t) {
  return static_cast<Fixed>(a + static_cast<int64_t>(HostFixedMultiply(static_cast<Fixed>(int64_t{b} - a), t)));
}

bool IsGroup(int16_t object) { return HostGetObjectKind(object) == OBJ_GROUP; }

int16_t MemberCount(int16_t object) {
  return IsGroup(object) ? std::max<int16_t>(0, HostGetListItem(object, kListCount)) : 1;
}

// A new object goes into the undo record, or it goes again.
int16_t Recorded(int16_t object, int16_t& error) {
  if (RecordCreated(object)) return object;
  HostDisposeObject(object);
  error = kErrMemory;
  return -1;
}

// ---- outlines

// The corner fraction of a shape on one axis: 0 square, 1.0 fully round.
Fixed CornerFraction(const ObjectHeader& h, int16_t diameter, Fixed side) {
  if (h.kind == OBJ_RECT) return 0;
  if (h.kind == OBJ_OVAL) return kFixedOne;
  const int16_t whole = static_cast<int16_t>(side >> 16);
  if (whole <= 0) return 0;
  return HostFixedRatio(std::clamp<int16_t>(diameter, 0, whole), whole);
}

int16_t BuildBlendShape(LongRect r, int16_t dx, int16_t dy, int16_t& error) {
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left > r.right) std::swap(r.left, r.right);
  const int16_t object = HostNewObject();
  if (object < 1) {
    error = kErrMemory;
    return -1;
  }
  const int32_t width = (r.right - r.left) >> 16, height = (r.bottom - r.top) >> 16;
  uint8_t kind = OBJ_ROUND_RECT;
  if (dx == 0 && dy == 0) {
    kind = OBJ_RECT;
  } else if (dx >= width && dy >= height) {
    kind = OBJ_OVAL;
  }
  HostSetObjectKind(kind, object);
  HostSetObjectBounds(&r, object);
  ObjectHeader* h = HostGetObjectHeader(object);
  h->param1 = dx;
  h->param2 = dy;
  if (kind == OBJ_ROUND_RECT) {
    // Rounded rectangles are kept as their Bezier outline.
    Handle curve = HostObjectToCurve(object);
    const bool stored = curve && HostSetObjectDataFromHandle(object, curve, HostGetHandleSize(curve)) >= 0;
    FreeHandle(curve);
    if (!stored) {
      HostDisposeObject(object);
      error = kErrMemory;
      return -1;
    }
    HostSetObjectKind(OBJ_CURVE, object);
    HostObjectChanged(object);
  }
  return Recorded(object, error);
}

int16_t BuildBlendPath(Handle list, int16_t b, bool curves, int16_t& error) {
  const int32_t n = Count(list);
  if (n < 2) {
    error = kErrFewPoints;
    return -1;
  }
  const int16_t object = HostNewObject();
  if (object < 1) {
    error = kErrMemory;
    return -1;
  }
  dx::geom::SnapPathClosure(list);
  if (curves) dx::geom::JoinCubicSegments(list);
  ObjectHeader* h = HostGetObjectHeader(object);
  const ObjectHeader* t = HostGetObjectHeader(b);
  // B's look, with the new object's own place in the layer and nothing of B's links.
  const int16_t link = h->link, position = h->stackingPosition;
  std::memcpy(h, t, sizeof *h);
  h->link = link;
  h->stackingPosition = position;
  h->kindWord1 = h->kindWord2 = 0;
  h->kindLong = 0;
  h->attachedTo = h->attachedObject = h->attachedObject2 = h->wrapLink = 0;
  h->host58 = h->host60 = 0;
  h->parent = 0;
  h->kind = curves ? OBJ_CURVE : OBJ_POLYGON;
  if (HostSetObjectDataFromHandle(object, list, HostGetHandleSize(list)) < 0) {
    HostDisposeObject(object);
    error = kErrMemory;
    return -1;
  }
  HostObjectChanged(object);
  if (!curves && n == 2) HostCommitObject(object);
  return Recorded(object, error);
}

Handle InterpolateLists(Handle listA, Handle listB, Fixed t, int16_t& error) {
  Handle l = HostQueryLong122(listA);
  if (HostGetValueShort(HV_266) != 0 || !l) {
    error = kErrMemory;
    return 0;
  }
  const int32_t n = std::min({Count(l), Count(listA), Count(listB)});
  PointList* out = Lock(l);
  const PointList* a = Lock(listA);
  const PointList* b = Lock(listB);
  for (int32_t i = 1; i <= n; ++i) {
    out->At(i).v = Lerp(a->At(i).v, b->At(i).v, t);
    out->At(i).h = Lerp(a->At(i).h, b->At(i).h, t);
  }
  return l;
}

bool MakeLists(Pair& pair, int16_t a, int16_t b) {
  pair.curves = HostIsPolygonalObject(a) == 0 || HostIsPolygonalObject(b) == 0;
  pair.listA = pair.curves ? HostObjectToCurve(a) : HostObjectToPolygon(a);
  pair.listB = pair.curves ? HostObjectToCurve(b) : HostObjectToPolygon(b);
  // With Point to Point the user says which points correspond, once for the whole pair.
  pair.cached = pair.p.pointToPoint == 1;
  if (pair.cached) {
    pair.error = ChoosePoints(pair.listA, pair.listB, pair.curves);
    if (pair.error != 0) return false;
  }
  pair.error = MatchPointCounts(pair.listA, pair.listB, pair.curves);
  if (pair.error != 0) return false;
  AlignOrientation(pair.listA, pair.listB);
  return true;
}

int16_t BlendShapes(Pair& pair, int16_t a, int16_t b, Fixed u) {
  HostBusyTick();
  const BlendParams& p = pair.p;
  const Fixed t = MapByRate(u, pair.s, pair.e, p.positionRate);
  const ObjectHeader* ha = HostGetObjectHeader(a);
  const ObjectHeader* hb = HostGetObjectHeader(b);
  if (!ha || !hb) {
    pair.error = kErrMissingList;
    return -1;
  }
  auto shape = [](uint8_t k) { return k == OBJ_RECT || k == OBJ_ROUND_RECT || k == OBJ_OVAL; };
  int16_t result = -1;
  if (p.pointToPoint != 1 && shape(ha->kind) && shape(hb->kind)) {
    const LongRect ra = Bounds(a), rb = Bounds(b);
    const Fixed fxA = CornerFraction(*ha, ha->param1, ra.right - ra.left);
    const Fixed fyA = CornerFraction(*ha, ha->param2, ra.bottom - ra.top);
    const Fixed fxB = CornerFraction(*hb, hb->param1, rb.right - rb.left);
    const Fixed fyB = CornerFraction(*hb, hb->param2, rb.bottom - rb.top);
    const LongRect r{Lerp(ra.top, rb.top, t), Lerp(ra.left, rb.left, t), Lerp(ra.bottom, rb.bottom, t),
                     Lerp(ra.right, rb.right, t)};
    const Fixed w = r.right - r.left, hgt = r.bottom - r.top;
    Fixed dx = HostFixedMultiply(Lerp(fxA, fxB, t), w);
    Fixed dy = HostFixedMultiply(Lerp(fyA, fyB, t), hgt);
    // A corner too small for a whole unit is still a corner once it is more than half its side.
    if ((dx >> 16) == 0 && dx != 0 && 2 * static_cast<int64_t>(dx) > w) dx = kFixedOne;
    if ((dy >> 16) == 0 && dy != 0 && 2 * static_cast<int64_t>(dy) > hgt) dy = kFixedOne;
    result = BuildBlendShape(r, static_cast<int16_t>(dx >> 16), static_cast<int16_t>(dy >> 16), pair.error);
  } else {
    if (!pair.listA && !MakeLists(pair, a, b)) {
      FreeHandle(pair.listA);
      FreeHandle(pair.listB);
      return -1;
    }
    Handle l = InterpolateLists(pair.listA, pair.listB, t, pair.error);
    if (l) {
      result = BuildBlendPath(l, b, pair.curves, pair.error);
      HostFreeHandle(l);
    }
    if (!pair.cached) {
      FreeHandle(pair.listA);
      FreeHandle(pair.listB);
    }
  }
  if (result > 0) BlendAttributes(result, a, b, t, pair.s, pair.e, p.colourMethod, p.colourRate);
  return result;
}

int16_t NewGroup(int16_t& error) {
  const int16_t group = HostNewObject();
  if (group < 1) {
    error = kErrMemory;
    return -1;
  }
  HostSetObjectKind(OBJ_GROUP, group);
  const int16_t none = 0;
  HostSetObjectData(group, &none, sizeof none);
  return Recorded(group, error);
}

// Disposes a result group the blend made, with what it holds, and takes them off the record.
void DisposeMade(int16_t object) {
  if (IsGroup(object)) {
    const int16_t n = HostGetListItem(object, kListCount);
    std::vector<int16_t> members;
    for (int16_t i = 0; i < n; ++i) members.push_back(HostGetListItem(object, i));
    for (int16_t m : members) DisposeMade(m);
  }
  ForgetCreated(object);
  if (HostGetObjectHeader(object)) HostDisposeObject(object);
}

// A compound's compound path (its first member, marked by the host), or 0 for a plain group and
// for a group that carries the compound flag without one.
int16_t CompoundPathOf(int16_t object) {
  if (!IsGroup(object) || (HostGetObjectFlags784(object) & OBJ_FLAG_COMPOUND) == 0) return 0;
  if (HostGetListItem(object, kListCount) < 2) return 0;
  const int16_t first = HostGetListItem(object, 0);
  const ObjectHeader* h = HostGetObjectHeader(first);
  return h && (h->flags & OBJ_FLAG_COMPOUND_PATH) ? first : 0;
}

int16_t BlendOperands(Pair& pair, int16_t a, int16_t b, Fixed u, int depth) {
  HostBusyTick();
  if (!IsGroup(a) && !IsGroup(b)) return BlendShapes(pair, a, b, u);
  if (depth > 64) {
    pair.error = kErrMissingList;
    return -1;
  }
  const int16_t r = NewGroup(pair.error);
  if (r < 1) return -1;
  // Two compounds blend contour by contour; the host builds the result's compound path from its
  // contours, and A and B are left as they are.
  const int16_t pathA = CompoundPathOf(a), pathB = CompoundPathOf(b);
  const bool compounds = pathA > 0 && pathB > 0;
  const int16_t skip = compounds ? 1 : 0;
  const int16_t m = static_cast<int16_t>(MemberCount(a) - skip), n = static_cast<int16_t>(MemberCount(b) - skip);
  const int16_t count = std::max(m, n);
  for (int16_t i = 0; i < count; ++i) {
    const int16_t ia = m == count ? i : static_cast<int16_t>(m * i / count);
    const int16_t ib = n == count ? i : static_cast<int16_t>(i * n / count);
    const int16_t partA = IsGroup(a) ? HostGetListItem(a, static_cast<int16_t>(ia + skip)) : a;
    const int16_t partB = IsGroup(b) ? HostGetListItem(b, static_cast<int16_t>(ib + skip)) : b;
    // Each member pair has outlines of its own.
    if (!pair.cached) {
      FreeHandle(pair.listA);
      FreeHandle(pair.listB);
    }
    const int16_t result = BlendOperands(pair, partA, partB, u, depth + 1);
    if (result < 1) {
      DisposeMade(r);
      return -1;
    }
    HostInsertIntoGroup(r, result, 1);
  }
  if (compounds) {
    HostCompoundGroup(r);
    const int16_t path = CompoundPathOf(r);
    if (path > 0) {
      if (!RecordCreated(path)) {
        DisposeMade(r);
        pair.error = kErrMemory;
        return -1;
      }
      // The compound's look is its path's: blended from A's and B's.
      BlendAttributes(path, pathA, pathB, MapByRate(u, pair.s, pair.e, pair.p.positionRate), pair.s, pair.e,
                      pair.p.colourMethod, pair.p.colourRate);
    }
  }
  HostObjectChanged(r);
  return r;
}

}  // namespace

int32_t PointCount(Handle list) {
  if (!list || HostGetHandleSize(list) < 8) return 0;
  const auto* p = static_cast<const PointList*>(HostLockHandle(list));
  const int32_t fit = (HostGetHandleSize(list) - 8) / 8;
  return std::clamp(p->count, 0, fit);
}

Fixed RateCurve(int16_t rate, Fixed t) {
  switch (rate) {
    case 2:
      return HostFixedMultiply(t, t);
    case 3: {
      const Fixed r = kFixedOne - t;
      return kFixedOne - HostFixedMultiply(r, r);
    }
    case 4:
    case 5: {
      const Fixed w = HostFractCosine(HostFixedMultiply(t, kPi)) >> 14;
      if (rate == 5) return (kFixedOne - w) >> 1;
      return static_cast<Fixed>(static_cast<uint32_t>(t - ((kFixedOne - w) >> 2)) << 1);
    }
    default:
      return t;
  }
}

Fixed MapByRate(Fixed u, Fixed s, Fixed e, int16_t rate) {
  if (rate == 1 || e == s) return u;
  const Fixed span = e - s;
  return s + HostFixedMultiply(span, RateCurve(rate, HostFixedDivide(u - s, span)));
}

int16_t MatchPointCounts(Handle& listA, Handle& listB, bool curves) {
  if (!listA || !listB) return kErrMissingList;
  auto segments = [curves](Handle l) { return curves ? Count(l) >> 2 : Count(l) - 1; };
  const int32_t segA = segments(listA), segB = segments(listB);
  if (segA == segB) return 0;
  Handle& shorter = segA < segB ? listA : listB;
  const int32_t s = std::min(segA, segB), longer = std::max(segA, segB);
  if (s < 1) return kErrMissingList;
  int32_t prevK = 0;
  bool run = false;
  Fixed previous = kFixedOne;
  for (int32_t u = 1; u < longer; ++u) {
    const int32_t q = HostFixedRatio(static_cast<int16_t>(u), static_cast<int16_t>(longer)) * s;
    const int32_t k = q >> 16;
    if (k != prevK) {
      prevK = k;
      run = false;
      continue;
    }
    // Mirrored from the end of the shorter outline: splitting from the end leaves the segments
    // still to be split where they were.
    Fixed t = static_cast<uint16_t>(1 - (q & 0xFFFF));
    if (run) t = HostFixedDivide(t, previous);
    const int32_t segment = s - k;
    const int32_t failed = curves ? dx::geom::SplitCurveSegmentInList(shorter, 4 * segment - 3, t)
                                  : dx::geom::SplitPolySegmentInList(shorter, segment, t);
    if (failed != 0) return kErrMemory;
    run = true;
    previous = t;
  }
  return 0;
}

void AlignOrientation(Handle listA, Handle listB) {
  if (HostValidatePointList(Lock(listB)) == 0) return;
  const Fixed areaA = HostPointListArea(Lock(listA)), areaB = HostPointListArea(Lock(listB));
  bool reverse = (areaA < 0 && areaB > 0) || (areaA > 0 && areaB < 0);
  if (HostIsModifierDown() != 0) reverse = !reverse;
  if (reverse) HostReversePointList(Lock(listB));
}

int16_t BlendPair(int16_t a, int16_t b, const BlendParams& p) {
  const ObjectHeader* ha = HostGetObjectHeader(a);
  const ObjectHeader* hb = HostGetObjectHeader(b);
  if (!ha || !hb) return 0;
  int16_t posA = ha->stackingPosition, posB = hb->stackingPosition;
  Pair pair;
  pair.p = p;
  const Fixed s = HostFixedRatio(p.startPercent, 100), e = HostFixedRatio(p.stopPercent, 100);
  int16_t defStart = 0, defStop = 0;
  DefaultPercents(p.shapes, &defStart, &defStop);
  if (p.startPercent == defStart && p.stopPercent == defStop) {
    pair.s = 0;
    pair.e = kFixedOne;
  } else {
    pair.s = s;
    pair.e = e;
  }
  for (int16_t i = 0; i < p.shapes; ++i) {
    if (HostCheckAbort() != 0) {
      pair.error = kErrAbort;
      break;
    }
    if (HostCheckMemory() != 0) {
      pair.error = kErrMemory;
      break;
    }
    // One shape lies halfway between start and stop.
    const Fixed step = p.shapes == 1 ? kFixedOne / 2 : HostFixedRatio(i, static_cast<int16_t>(p.shapes - 1));
    const Fixed u = s + HostFixedMultiply(step, e - s);
    const int16_t w = BlendOperands(pair, a, b, u, 0);
    if (w < 1) break;
    HostUnlinkObject(w);
    if (u < 0) {
      HostLinkObjectAt(w, posA);
      ++posA;
      ++posB;
    } else if (u <= kFixedOne) {
      HostLinkObjectAt(w, posB);
      ++posB;
    } else {
      ++posB;
      HostLinkObjectAt(w, posB);
    }
    if (HostMemError() != 0) {
      // The layer list could not grow: the shape is in no layer and goes.
      DisposeMade(w);
      pair.error = kErrMemory;
      break;
    }
    HostAddToGroup(kSelectionObject, w);
  }
  if (p.startPercent >= 0 && p.startPercent <= 100 && p.stopPercent >= 0 && p.stopPercent <= 100) {
    HostAddToGroup(kSelectionObject, a);
    HostAddToGroup(kSelectionObject, b);
  }
  HostSetValueShort(HV_SELECTION_LIST, 1);
  const int16_t error = pair.error;
  ReportBlendError(error);
  FreeHandle(pair.listA);
  FreeHandle(pair.listB);
  return error;
}

}  // namespace morpher
