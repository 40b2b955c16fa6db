// Slice cuts A at every crossing with B into separate open pieces; a closed A's piece over its
// start point is joined again. A group sliced by a line is split into the two sides of the line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuser.h"
#include "geom/crossings.h"
#include "geom/lists.h"
#include "geom/wrappers.h"
#include "host/services.h"
#include "undo_record.h"

namespace fuser {
namespace {

using dx::geom::IntersectionEntry;

struct Cut {
  int32_t seg;
  Fract t;
};

std::vector<Cut> CutsOf(Handle crossings) {
  std::vector<Cut> cuts;
  int32_t units = dx::geom::UnitCount(crossings);
  const auto* e = reinterpret_cast<const IntersectionEntry*>(static_cast<const uint8_t*>(HostLockHandle(crossings)) + 8);
  for (int32_t i = 0; i + 1 < units; i += 2) cuts.push_back(Cut{e[i / 2].segA, e[i / 2].tA});
  return cuts;
}

LongPt Centre(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  const auto* data = static_cast<const PointList*>(HostGetObjectData(object));
  int32_t fit = h && h->kindLong >= 8 ? (h->kindLong - 8) / 8 : 0;
  if (h && data && data->count > 0 && data->count <= fit) {
    // Coordinates are summed in 64 bits: a few hundred points far from the origin overflow 32.
    int64_t sv = 0, sh = 0, n = 0;
    if (h->kind == OBJ_POLYGON) {
      for (int32_t i = 1; i <= data->count; ++i) sv += data->At(i).v, sh += data->At(i).h, ++n;
    } else if (h->kind == OBJ_CURVE && data->count >= 4) {
      for (int32_t i = 1; i + 3 <= data->count; i += 4) {
        sv += static_cast<int64_t>(data->At(i).v) + data->At(i + 3).v;
        sh += static_cast<int64_t>(data->At(i).h) + data->At(i + 3).h;
      }
      n = data->count / 2;
    }
    if (n > 0) return LongPt{static_cast<Fixed>(sv / n), static_cast<Fixed>(sh / n)};
  }
  LongRect b = Bounds(object);
  return LongPt{FixedMidpoint(b.top, b.bottom), FixedMidpoint(b.left, b.right)};
}

}  // namespace

// Cuts a copy of A's list, so that an attempt that fails (a split that cannot be made, a piece
// of fewer than two points) leaves A's list whole for the next attempt with B nudged, and
// disposes the pieces it made: the attempt that succeeds is the only one that leaves pieces.
void SliceList(Handle listA, Handle crossings) {
  if (!crossings) return;
  const bool closedA = ListClosed(listA);
  const bool curve = g.curveMode != 0;
  const uint8_t kind = curve ? OBJ_CURVE : OBJ_POLYGON;
  Handle work = CopyPoints(listA, 1, Count(listA));
  if (!work) return;
  std::vector<int16_t> built;
  auto fail = [&]() {
    for (int16_t made : built) DisposeCreated(made);
    HostFreeHandle(work);
  };
  dx::geom::MakeParametersRelative(crossings);
  std::vector<Cut> cuts = CutsOf(crossings);
  int16_t tail = 0;
  std::vector<LongPt> tailPoints;
  for (int i = static_cast<int>(cuts.size()) - 1; i >= 0; --i) {
    if (dx::geom::AbortRequested(g.error) != 0) return fail();
    const Cut c = cuts[static_cast<size_t>(i)];
    int32_t r = curve ? dx::geom::SplitCurveSegmentInList(work, c.seg, c.t >> 14)
                      : dx::geom::SplitPolySegmentInList(work, c.seg, c.t >> 14);
    if (r != 0) {
      g.error = kErrSplit;
      return fail();
    }
    int32_t count = Count(work);
    Handle piece = curve ? CopyPoints(work, c.seg + 4, count - c.seg - 3) : CopyPoints(work, c.seg + 1, count - c.seg);
    if (!piece) return fail();
    bool isTail = closedA && i == static_cast<int>(cuts.size()) - 1;
    // The tail's points as cut: the result object closes ends that lie a quarter unit apart,
    // which on a small A says nothing about where the cut was.
    if (isTail) tailPoints.assign(&Lock(piece)->At(1), &Lock(piece)->At(1) + Count(piece));
    int16_t made = BuildResultObject(piece, g.objectA, !isTail, kind, true);
    HostFreeHandle(piece);
    if (made < 0) return fail();
    if (made > 0) built.push_back(made);
    if (isTail) tail = made;
    Lock(work)->count = curve ? c.seg + 3 : c.seg + 1;
  }
  if (tail > 0) {
    // The tail piece runs from the last cut over the start point; it belongs in front of the
    // head piece. Closed as cut, it would mean the cut found nothing to open the path at; closed
    // only as a result (its ends a hair apart on a small A), it goes in front as it was cut.
    const bool closedAsCut = tailPoints.empty() || SamePoint(tailPoints.front(), tailPoints.back());
    const bool closedAsObject = HostIsPathClosed(tail) != 0;
    if (closedAsObject && closedAsCut) {
      g.error = kErrSplit;
      return fail();
    }
    Handle tailList = closedAsObject ? NewPointList(tailPoints) : ObjectPoints(tail);
    if (!tailList) return fail();
    bool ok = dx::geom::PrependList(work, tailList, !curve, g.error);
    HostFreeHandle(tailList);
    if (!ok) return fail();
    HostCopyObjectAttributes(tail, g.resultGroup);
    built.erase(std::remove(built.begin(), built.end(), tail), built.end());
    DisposeCreated(tail);
  }
  const int16_t head = BuildResultObject(work, g.objectA, true, kind, true);
  if (head <= 0) {
    if (g.error == 0) g.error = kErrFewPoints;
    return fail();
  }
  HostFreeHandle(work);
  RemoveOperand(g.objectA);
}

bool SplitGroupByLine(int16_t group, int16_t* first, int16_t* second) {
  *first = *second = 0;
  const auto* line = static_cast<const LongPt*>(HostGetObjectData(g.objectB));
  const ObjectHeader* bh = HostGetObjectHeader(g.objectB);
  if (!line || !bh || bh->kindLong < 16) return false;
  int16_t p = NewGroup();
  if (p < 1) return false;
  RecordCreated(p);
  int16_t q = NewGroup();
  if (q < 1) return false;
  RecordCreated(q);
  // The line through B's two points, taken as they stand: a rectangle of them would lose which
  // way a diagonal line runs.
  const LongPt a = line[0], b = line[1];
  std::vector<int16_t> members;
  int16_t n = HostGetListItem(group, kListCount);
  for (int16_t i = 0; i < n; ++i) members.push_back(HostGetListItem(group, i));
  for (int16_t m : members) {
    LongPt c = Centre(m);
    bool near;
    if (a.h == b.h) {
      near = c.h < a.h;
    } else if (a.v == b.v) {
      near = c.v < a.v;
    } else {
      Fixed slope = HostFixedDivide(b.v - a.v, b.h - a.h);
      Fixed at = a.v - HostFixedMultiply(slope, a.h) + HostFixedMultiply(slope, c.h);
      near = c.v < at;
    }
    AddMember(near ? p : q, m);
  }
  *first = p;
  *second = q;
  return true;
}

}  // namespace fuser
