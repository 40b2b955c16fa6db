// Subtract of an outline lying wholly inside another cuts a hole: the two outlines are joined
// into one keyhole path through a horizontal bridge left of the hole, and when the outer object
// is drawn with a visible pen its outline and the hole's stay on top as unfilled objects.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuser.h"
#include "geom/crossings.h"
#include "geom/lists.h"
#include "geom/wrappers.h"
#include "host/services.h"
#include "undo_record.h"

namespace fuser {
namespace {

constexpr Fixed kCutOverhang = 0xA0000;  // the cut line reaches ten units beyond the outer box

using dx::geom::IntersectionEntry;

const IntersectionEntry* Entries(Handle list) {
  return reinterpret_cast<const IntersectionEntry*>(static_cast<const uint8_t*>(HostLockHandle(list)) + 8);
}
int32_t EntryCount(Handle list) { return dx::geom::UnitCount(list) / 2; }

// The inner object of the pair, -1 when neither extent lies in the other. The cut line runs
// through the middle of the inner extent. A curve's extent is where it runs (its control
// points may reach past the outer shape's box).
int16_t HoleCutLine(Handle listA, Handle listB, LongPt* from, LongPt* to) {
  const LongRect objectBoxA = Bounds(g.objectA), objectBoxB = Bounds(g.objectB);
  LongRect boxA = g.curveMode ? CurveExtent(listA, objectBoxA) : objectBoxA;
  LongRect boxB = g.curveMode ? CurveExtent(listB, objectBoxB) : objectBoxB;
  LongRect x{};
  HostSectLongRect(&boxA, &boxB, &x);
  int16_t inner = -1, outer = -1;
  if (x == boxA) {
    inner = g.objectA, outer = g.objectB;
  } else if (x.top != boxA.top && x == boxB) {
    inner = g.objectB, outer = g.objectA;
  } else {
    return -1;
  }
  const LongRect ob = outer == g.objectA ? boxA : boxB;
  Fixed v = static_cast<Fixed>((static_cast<int64_t>(x.top) + x.bottom) >> 1);
  // Near the ends of the coordinate range the overhang is what is left of the range.
  *from = LongPt{v, static_cast<Fixed>(std::max<int64_t>(int64_t{ob.left} - kCutOverhang, INT32_MIN))};
  *to = LongPt{v, static_cast<Fixed>(std::min<int64_t>(int64_t{ob.right} + kCutOverhang, INT32_MAX))};
  return inner;
}

// Indices of the bridge crossings: the hole's leftmost crossing and the outer outline's last
// crossing left of it (or the other way round). Both lists hold the line as path A, so they are
// ordered along the line.
bool PickBridgeCrossings(Handle outer, Handle inner, int32_t* io, int32_t* ii) {
  const IntersectionEntry* o = Entries(outer);
  const IntersectionEntry* in = Entries(inner);
  int32_t no = EntryCount(outer), ni = EntryCount(inner);
  if (no < 1 || ni < 1) return false;
  if (o[0].tA < in[0].tA) {
    *ii = 0;
    *io = 0;
    for (int32_t k = 0; k < no && o[k].tA < in[0].tA; ++k) *io = k;
    return true;
  }
  *io = 0;
  *ii = -1;
  for (int32_t k = 0; k < ni && in[k].tA < o[0].tA; ++k) *ii = k;
  return *ii >= 0;
}

bool VisiblePen(const ObjectHeader& h) {
  return h.penPattern != 0 && (h.penWidth != 0 || h.penHeight != 0 || h.penWidthFraction != 0 || h.penHeightFraction != 0);
}

// Splits the closed list at its bridge crossing and turns it so that it starts (and ends) there.
bool OpenAt(Handle& list, const IntersectionEntry& x) {
  if (g.curveMode) {
    if (dx::geom::SplitCurveSegmentInList(list, x.segB, x.tB >> 14) != 0) {
      g.error = kErrMemory;
      return false;
    }
    dx::geom::AdjustPointListInList(list, x.segB + 4);
    return true;
  }
  if (dx::geom::SplitPolySegmentInList(list, x.segB, x.tB >> 14) != 0) {
    g.error = kErrMemory;
    return false;
  }
  HostRotatePointList(Lock(list), x.segB + 1, 0);
  Lock(list)->count -= 1;
  CloseList(list);
  return g.error == 0;
}

void MoveInto(int16_t group, int16_t object, int16_t position) {
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->stackingPosition = position;
  AddMember(group, object);
}

}  // namespace

void CutHole(Handle listA, Handle listB) {
  if (!ListClosed(listA) || !ListClosed(listB)) {
    g.error = kErrOpenHole;
    return;
  }
  LongPt from{}, to{};
  if (HoleCutLine(listA, listB, &from, &to) != g.objectB) {
    g.error = kErrHole;
    return;
  }
  Handle line = HostAllocHandle(static_cast<int32_t>(PointListSize(4)), kHandleZeroed);
  if (!line || HostMemError() != 0) {
    if (line) HostFreeHandle(line);
    g.error = kErrMemory;
    return;
  }
  if (g.curveMode) {
    Lock(line)->count = 4;
    HostLineToBezier(from.h, from.v, to.h, to.v, &Lock(line)->At(1));
  } else {
    Lock(line)->count = 2;
    Lock(line)->At(1) = from;
    Lock(line)->At(2) = to;
  }
  int16_t err = 0;
  Handle crossA = g.curveMode ? dx::geom::FindCurveCrossings(line, listA, err) : dx::geom::FindPolygonCrossings(line, listA, err);
  Handle crossB = g.curveMode ? dx::geom::FindCurveCrossings(line, listB, err) : dx::geom::FindPolygonCrossings(line, listB, err);
  HostFreeHandle(line);
  int32_t io = 0, ii = 0;
  bool ok = err != kErrMemory && crossA && crossB && PickBridgeCrossings(crossA, crossB, &io, &ii);
  IntersectionEntry xa{}, xb{};
  if (ok) {
    xa = Entries(crossA)[io];
    xb = Entries(crossB)[ii];
  }
  if (crossA) HostFreeHandle(crossA);
  if (crossB) HostFreeHandle(crossB);
  if (!ok) {
    g.error = err == kErrMemory ? kErrMemory : kErrHole;
    return;
  }

  const int16_t saved = g.resultGroup;
  g.resultGroup = 0;
  const uint8_t kind = g.curveMode ? OBJ_CURVE : OBJ_POLYGON;
  ObjectHeader a{};
  std::memcpy(&a, HostGetObjectHeader(g.objectA), sizeof a);
  int16_t group = 0;
  if (VisiblePen(a)) {
    group = NewGroup();
    if (group < 1) {
      g.resultGroup = saved;
      return;
    }
    RecordCreated(group);
  }
  int16_t innerCopy = BuildResultObject(listB, g.objectB, true, kind, false);
  if (innerCopy < 1) {
    g.resultGroup = saved;
    return;
  }
  if (ObjectHeader* h = HostGetObjectHeader(innerCopy)) {
    h->fillPattern = 0;
    h->penWidth = a.penWidth;
    h->penHeight = a.penHeight;
    h->penWidthFraction = a.penWidthFraction;
    h->penHeightFraction = a.penHeightFraction;
    h->penMode = a.penMode;
    h->penPattern = a.penPattern;
    std::memcpy(h->foreColor, a.foreColor, sizeof a.foreColor);
    std::memcpy(h->backColor, a.backColor, sizeof a.backColor);
  }

  if (a.fillPattern == 0 && a.attachedTo == 0) {
    // Nothing fills the outer object, so there is no area to cut: it stays as it is, and the
    // hole's outline is added on top when the pen shows it.
    if (group > 0) {
      int16_t outer = g.objectA;
      if (!g.removeA) {
        outer = HostDuplicateObject(g.objectA);
        if (outer < 1) {
          g.error = kErrMemory;
          g.resultGroup = saved;
          return;
        }
        NoteMade(outer);
        RecordCreated(outer);
      }
      MoveInto(group, outer, 1);
      MoveInto(group, innerCopy, 2);
      FileInParent(saved, group);
    } else {
      DisposeCreated(innerCopy);
      if (saved > 0) {
        int16_t outer = g.objectA;
        if (!g.removeA) {
          outer = HostDuplicateObject(g.objectA);
          if (outer > 0) NoteMade(outer), RecordCreated(outer);
        }
        if (outer > 0) FileInParent(saved, outer);
      }
    }
    g.resultGroup = saved;
    return;
  }

  int16_t outerCopy = BuildResultObject(listA, g.objectA, true, kind, false);
  if (outerCopy < 1) {
    g.resultGroup = saved;
    return;
  }
  if (ObjectHeader* h = HostGetObjectHeader(outerCopy)) h->fillPattern = 0;
  if (g.removeA) RemoveOperand(g.objectA);

  bool joined = OpenAt(listA, xa) && OpenAt(listB, xb);
  if (joined && g.curveMode) {
    // The hole runs against the outer outline, so that the keyhole's two loops do not overlap.
    Fixed areaA = HostPointListArea(Lock(listA)), areaB = HostPointListArea(Lock(listB));
    if ((areaA <= 0 ? -1 : 1) == (areaB <= 0 ? -1 : 1)) HostReversePointList(Lock(listB));
    int32_t n = Count(listA);
    LongPt last = PointAt(listA, n), first = PointAt(listB, 1);
    joined = ResizePoints(listA, n + 4);
    if (joined) HostLineToBezier(last.h, last.v, first.h, first.v, &Lock(listA)->At(n + 1));
  }
  if (joined) joined = dx::geom::AppendList(listA, listB, g.error);
  if (joined) CloseList(listA);
  int16_t keyhole = joined && g.error == 0 ? BuildResultObject(listA, g.objectA, true, kind, true) : -1;
  if (keyhole < 1) {
    if (g.error == 0) g.error = kErrHole;
    g.resultGroup = saved;
    return;
  }
  if (ObjectHeader* h = HostGetObjectHeader(keyhole)) {
    h->fillPattern = a.fillPattern;
    h->penWidth = a.penWidth;
    h->penHeight = a.penHeight;
    h->penWidthFraction = a.penWidthFraction;
    h->penHeightFraction = a.penHeightFraction;
    h->penPattern = h->fillPattern;
  }
  if (group > 0) {
    MoveInto(group, keyhole, 1);
    MoveInto(group, innerCopy, 2);
    MoveInto(group, outerCopy, 3);
    FileInParent(saved, group);
  } else {
    DisposeCreated(outerCopy);
    DisposeCreated(innerCopy);
    FileInParent(saved, keyhole);
  }
  g.resultGroup = saved;
}

}  // namespace fuser
