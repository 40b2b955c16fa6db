// Crossing search between two polygons or two Bezier paths.
//
// The result is ordered by (segA, tA): the crossings of each segment (or cubic) of A are found
// against B in ascending order of B's segments, sorted by tA with SortByA and appended. Which
// pairs are intersected is decided by box overlap; a grid over B's boxes hands out the pairs
// whose boxes meet in ascending order, so the crossings and their order are those of the search
// over every pair, at a cost that grows with the pairs that meet (the pairwise search is
// O(nA * nB)).
//
// Curves: each cubic is flattened once per search (the flattening depends on the cubic alone),
// and its polyline crossings are mapped back to the cubic parameter by linear interpolation
// between the parameters of the polyline's points.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "box_grid.h"
#include "flatten.h"
#include "geom/crossings.h"
#include "geom/lists.h"
#include "geom/segments.h"
#include "host_calls.h"
#include "list_view.h"

namespace dx::geom {
namespace {

using namespace host;

using Entries = std::vector<IntersectionEntry>;

std::vector<LongRect> SegmentBoxes(const LongPt* pts, int32_t count) {
  std::vector<LongRect> boxes;
  if (count < 2) return boxes;
  boxes.resize(static_cast<size_t>(count - 1));
  for (int32_t i = 0; i + 1 < count; ++i) SegmentBox(pts + i, &boxes[static_cast<size_t>(i)]);
  return boxes;
}

// Box of a cubic's four control points.
LongRect ControlBox(const LongPt* c) {
  LongRect box;
  SegmentBox(c, &box);
  HostExtendLongRect(&box, &c[2]);
  HostExtendLongRect(&box, &c[3]);
  return box;
}

// Crossings of polyline A (na points) with polyline B (its segment boxes in boxesB, indexed by
// grid), in result order. With `checkAbort` each
// segment of A starts with AbortRequested; an abort ends the search (answers false).
bool SearchPolylines(const LongPt* a, int32_t na, const LongPt* b,
                     const std::vector<LongRect>& boxesB, BoxGrid& grid, bool checkAbort,
                     Entries& out, int16_t& error) {
  std::vector<int32_t> candidates;
  Entries segment;
  for (int32_t i = 1; i < na; ++i) {
    if (checkAbort && AbortRequested(error)) return false;
    LongRect boxA;
    SegmentBox(a + (i - 1), &boxA);
    grid.Candidates(boxA, candidates);
    segment.clear();
    for (const int32_t j0 : candidates) {
      if (!BoxesMeet(&boxA, &boxesB[static_cast<size_t>(j0)])) continue;
      Fract t[2];
      IntersectSegments(a + (i - 1), b + j0, t, error);
      if (t[0] < 0 || t[0] >= kParamOne || t[1] < 0 || t[1] >= kParamOne) continue;
      segment.push_back({t[0], i, t[1], j0 + 1});
    }
    SortByA(segment.data(), static_cast<int32_t>(segment.size()));
    out.insert(out.end(), segment.begin(), segment.end());
  }
  return true;
}

// The crossing-list handle for the entries found (0 when there are none).
Handle ToList(const Entries& entries, int16_t& error) {
  if (entries.empty()) return 0;
  Handle list = NewCrossingList(error);
  if (list == 0) return 0;
  const int64_t units = 2 * static_cast<int64_t>(entries.size());
  if (units > kCrossingListStep) {
    if (units * 8 + 8 > INT32_MAX) {
      HostFreeHandle(list);
      error = kErrorMemory;
      return 0;
    }
    Handle moved = list;
    HostReallocHandle(&moved, static_cast<int32_t>(8 + 8 * units));
    if (MemoryFailed()) {
      HostFreeHandle(list);
      error = kErrorMemory;
      return 0;
    }
    list = moved;
  }
  auto* head = static_cast<PointList*>(HostLockHandle(list));
  std::memcpy(head + 1, entries.data(), entries.size() * sizeof(IntersectionEntry));
  head->count = static_cast<int32_t>(units);
  return list;
}

struct Cubics {
  const LongPt* pts = nullptr;
  int32_t cubics = 0;  // whole cubics in the list; trailing points are not read
  std::vector<LongRect> boxes;
  std::vector<Polyline> flat;
  std::vector<std::vector<LongRect>> segmentBoxes;  // of each flattened polyline
  std::vector<bool> flattened;

  Cubics(const LongPt* p, int32_t count) : pts(p), cubics(count >= 4 ? count / 4 : 0) {
    boxes.reserve(static_cast<size_t>(cubics));
    for (int32_t k = 0; k < cubics; ++k) boxes.push_back(ControlBox(pts + 4 * k));
    flat.resize(static_cast<size_t>(cubics));
    segmentBoxes.resize(static_cast<size_t>(cubics));
    flattened.assign(static_cast<size_t>(cubics), false);
  }

  const Polyline& Flat(int32_t k) {
    if (!flattened[static_cast<size_t>(k)]) {
      Polyline& line = flat[static_cast<size_t>(k)];
      FlattenInto(pts + 4 * k, line);
      segmentBoxes[static_cast<size_t>(k)] =
          SegmentBoxes(line.points.data(), static_cast<int32_t>(line.points.size()));
      flattened[static_cast<size_t>(k)] = true;
    }
    return flat[static_cast<size_t>(k)];
  }
};

// Crossings of cubic ka of A with cubic kb of B, mapped to cubic parameters, appended to out.
void CrossCubics(Cubics& A, int32_t ka, Cubics& B, int32_t kb, Entries& out, int16_t& error) {
  const Polyline& pa = A.Flat(ka);
  const Polyline& pb = B.Flat(kb);
  const int32_t na = static_cast<int32_t>(pa.points.size());
  const std::vector<LongRect>& boxesB = B.segmentBoxes[static_cast<size_t>(kb)];
  BoxGrid grid(boxesB);
  Entries found;
  SearchPolylines(pa.points.data(), na, pb.points.data(), boxesB, grid, false, found, error);
  for (const IntersectionEntry& e : found) {
    const Fract a0 = pa.params[static_cast<size_t>(e.segA - 1)];
    const Fract a1 = pa.params[static_cast<size_t>(e.segA)];
    const Fract b0 = pb.params[static_cast<size_t>(e.segB - 1)];
    const Fract b1 = pb.params[static_cast<size_t>(e.segB)];
    out.push_back({a0 + HostFractMultiply(a1 - a0, e.tA), 4 * ka + 1,
                   b0 + HostFractMultiply(b1 - b0, e.tB), 4 * kb + 1});
  }
}

bool SearchCurves(const LongPt* a, int32_t na, const LongPt* b, int32_t nb, Entries& out,
                  int16_t& error) {
  Cubics A(a, na);
  Cubics B(b, nb);
  BoxGrid grid(B.boxes);
  std::vector<int32_t> candidates;
  Entries cubic;
  for (int32_t ka = 0; ka < A.cubics; ++ka) {
    if (AbortRequested(error)) return false;
    grid.Candidates(A.boxes[static_cast<size_t>(ka)], candidates);
    cubic.clear();
    for (const int32_t kb : candidates) {
      if (!BoxesMeet(&A.boxes[static_cast<size_t>(ka)], &B.boxes[static_cast<size_t>(kb)]))
        continue;
      CrossCubics(A, ka, B, kb, cubic, error);
    }
    SortByA(cubic.data(), static_cast<int32_t>(cubic.size()));
    out.insert(out.end(), cubic.begin(), cubic.end());
  }
  return true;
}

}  // namespace

int16_t AbortRequested(int16_t& error) {
  HostBusyTick();
  if (HostCheckAbort() == 0) return 0;
  error = kErrorAbort;
  return kErrorAbort;
}

Handle FindPolygonCrossings(const PointList* a, const PointList* b, int16_t& error) {
  const int32_t na = a->count, nb = b->count;
  Entries out;
  const std::vector<LongRect> boxesB = SegmentBoxes(b->Points(), nb);
  BoxGrid grid(boxesB);
  SearchPolylines(a->Points(), na, b->Points(), boxesB, grid, true, out, error);
  return ToList(out, error);
}

Handle FindPolygonCrossings(Handle a, Handle b, int16_t& error) {
  const ListView va = ViewList(a), vb = ViewList(b);
  if (va.head == nullptr || vb.head == nullptr) return 0;
  Entries out;
  const std::vector<LongRect> boxesB = SegmentBoxes(vb.Points(), vb.count);
  BoxGrid grid(boxesB);
  SearchPolylines(va.Points(), va.count, vb.Points(), boxesB, grid, true, out, error);
  return ToList(out, error);
}

Handle FindCurveCrossings(const PointList* a, const PointList* b, int16_t& error) {
  Entries out;
  SearchCurves(a->Points(), a->count, b->Points(), b->count, out, error);
  return ToList(out, error);
}

Handle FindCurveCrossings(Handle a, Handle b, int16_t& error) {
  const ListView va = ViewList(a), vb = ViewList(b);
  if (va.head == nullptr || vb.head == nullptr) return 0;
  Entries out;
  SearchCurves(va.Points(), va.count, vb.Points(), vb.count, out, error);
  return ToList(out, error);
}

uint8_t PolygonCrossesItself(Handle points, int16_t& error) {
  const ListView v = ViewList(points);
  const int32_t count = v.count;
  if (count <= 3) return 0;
  const LongPt* pts = v.Points();
  const std::vector<LongRect> boxes = SegmentBoxes(pts, count);
  BoxGrid grid(boxes);
  std::vector<int32_t> candidates;
  // Segment i (1-based) against the segments from i + 2 on: neighbours share a vertex.
  for (int32_t i = 1; i <= count - 2; ++i) {
    const LongRect& box = boxes[static_cast<size_t>(i - 1)];
    grid.Candidates(box, candidates);
    for (const int32_t j0 : candidates) {
      const int32_t j = j0 + 1;
      if (j < i + 2) continue;
      if (!BoxesMeet(&box, &boxes[static_cast<size_t>(j0)])) continue;
      Fract t[2];
      IntersectSegments(pts + (i - 1), pts + j0, t, error);
      if (t[0] >= 0 && t[0] < kParamOne) return 1;
    }
  }
  return 0;
}

namespace {

// Distance from p to the segment a-b, in Fixed units.
long double PointToSegment(const LongPt& p, const LongPt& a, const LongPt& b) {
  const long double dh = static_cast<long double>(b.h) - a.h, dv = static_cast<long double>(b.v) - a.v;
  const long double ph = static_cast<long double>(p.h) - a.h, pv = static_cast<long double>(p.v) - a.v;
  const long double len = dh * dh + dv * dv;
  long double t = len > 0 ? (ph * dh + pv * dv) / len : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const long double eh = ph - t * dh, ev = pv - t * dv;
  return std::sqrt(eh * eh + ev * ev);
}

LongRect Grown(LongRect r, int64_t by) {
  auto clamp = [](int64_t x) { return static_cast<Fixed>(x < INT32_MIN ? INT32_MIN : (x > INT32_MAX ? INT32_MAX : x)); };
  return LongRect{clamp(r.top - by), clamp(r.left - by), clamp(r.bottom + by), clamp(r.right + by)};
}

}  // namespace

uint8_t CurvesComeClose(Handle a, Handle b) {
  const ListView va = ViewList(a), vb = ViewList(b);
  if (va.head == nullptr || vb.head == nullptr) return 0;
  Cubics A(va.Points(), va.count);
  Cubics B(vb.Points(), vb.count);
  std::vector<long double> strayB(static_cast<size_t>(B.cubics));
  long double widest = 0;
  for (int32_t k = 0; k < B.cubics; ++k) {
    strayB[static_cast<size_t>(k)] = FlattenStray(B.pts + 4 * k);
    widest = std::max(widest, strayB[static_cast<size_t>(k)]);
  }
  BoxGrid grid(B.boxes);
  std::vector<int32_t> candidates;
  for (int32_t ka = 0; ka < A.cubics; ++ka) {
    const long double strayA = FlattenStray(A.pts + 4 * ka);
    const int64_t reach = static_cast<int64_t>(std::ceil(strayA + widest)) + 2;
    grid.Candidates(Grown(A.boxes[static_cast<size_t>(ka)], reach), candidates);
    for (const int32_t kb : candidates) {
      const long double margin = strayA + strayB[static_cast<size_t>(kb)] + 2;
      const LongRect boxA = Grown(A.boxes[static_cast<size_t>(ka)], static_cast<int64_t>(std::ceil(margin)));
      if (!Meet(boxA, B.boxes[static_cast<size_t>(kb)])) continue;
      const Polyline& pa = A.Flat(ka);
      const Polyline& pb = B.Flat(kb);
      for (size_t i = 0; i + 1 < pa.points.size(); ++i) {
        LongRect sa;
        SegmentBox(&pa.points[i], &sa);
        sa = Grown(sa, static_cast<int64_t>(std::ceil(margin)));
        for (size_t j = 0; j + 1 < pb.points.size(); ++j) {
          LongRect sb;
          SegmentBox(&pb.points[j], &sb);
          if (!Meet(sa, sb)) continue;
          const long double d = std::min({PointToSegment(pa.points[i], pb.points[j], pb.points[j + 1]),
                                          PointToSegment(pa.points[i + 1], pb.points[j], pb.points[j + 1]),
                                          PointToSegment(pb.points[j], pa.points[i], pa.points[i + 1]),
                                          PointToSegment(pb.points[j + 1], pa.points[i], pa.points[i + 1])});
          if (d < margin) return 1;
        }
      }
    }
  }
  return 0;
}

uint8_t CurveCrossesItself(Handle points, int16_t& error) {
  const ListView v = ViewList(points);
  Cubics C(v.head == nullptr ? nullptr : v.Points(), v.count);
  BoxGrid grid(C.boxes);
  std::vector<int32_t> candidates;
  Entries found;
  for (int32_t k = 0; k < C.cubics; ++k) {
    grid.Candidates(C.boxes[static_cast<size_t>(k)], candidates);
    for (const int32_t m : candidates) {
      if (m <= k) continue;
      if (!BoxesMeet(&C.boxes[static_cast<size_t>(k)], &C.boxes[static_cast<size_t>(m)]))
        continue;
      found.clear();
      CrossCubics(C, k, C, m, found, error);
      if (!found.empty()) return 1;
    }
  }
  return 0;
}

}  // namespace dx::geom
