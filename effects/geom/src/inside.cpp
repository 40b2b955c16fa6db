// Inside tests for polygons and Bezier paths.
//
// Each edge of the outline (for a Bezier path: each step of the host's walker, and the closing
// chord) is looked at once, in integers: a point exactly on an edge is on the outline; otherwise
// the edges that cross the horizontal through the point on its right are counted, and an odd
// count is inside (the even-odd rule: a point wound around twice counts as outside). Differences
// are formed in 64 bits and the cross products in 128 bits, so the answer is exact for any
// coordinates a point list holds, and a point a hair beside an edge is never taken as on it or
// on its wrong side. No host arithmetic is needed per edge.
#include "geom/inside.h"

#include <algorithm>

#include "host_calls.h"

namespace dx::geom {
namespace {

using namespace host;

// Step rule of the angle sweep (BezWrapProc): adds the wrapped step from `previous` to `angle` to *total;
// answers false (and adds nothing) when the step is exactly half a turn.
bool AddStep(int32_t previous, int32_t angle, uint32_t* total) {
  int32_t step = angle - previous;
  if (step == kFixedPi || step == -kFixedPi) return false;
  if (step > kFixedPi) {
    step -= kFixedTwoPi;
  } else if (step < -kFixedPi) {
    step += kFixedTwoPi;
  }
  // Partial sums may run far on a long spiral; they wrap like the 32-bit sum they are, and only
  // the final (small) total is read.
  *total += static_cast<uint32_t>(step);
  return true;
}

// Points of a locked outline handle and how many of them the block really holds: a count that
// claims more than the block is cut to what is there.
const LongPt* LockOutline(Handle outline, int32_t* count) {
  *count = 0;
  if (outline == 0) return nullptr;
  const int32_t size = HostGetHandleSize(outline);
  if (size < static_cast<int32_t>(sizeof(PointList))) return nullptr;
  const auto* list = static_cast<const PointList*>(HostLockHandle(outline));
  if (list == nullptr) return nullptr;
  const int32_t room = (size - 8) / 8;
  *count = list->count < room ? list->count : room;
  return list->Points();
}

// The crossing count of one outline around one point, fed an edge at a time.
struct EdgeCounter {
  LongPt point;
  bool odd = false;
  bool on = false;

  void Edge(const LongPt& a, const LongPt& b) {
    const Fixed v = point.v, h = point.h;
    // Only edges that reach the point's row can hold it or cross the row.
    if ((a.v < v && b.v < v) || (a.v > v && b.v > v)) return;
    const int64_t dh = static_cast<int64_t>(b.h) - a.h, dv = static_cast<int64_t>(b.v) - a.v;
    const __int128 cross = static_cast<__int128>(dh) * (static_cast<int64_t>(v) - a.v) -
                           static_cast<__int128>(static_cast<int64_t>(h) - a.h) * dv;
    if (cross == 0) {
      const bool withinH = (a.h <= h && h <= b.h) || (b.h <= h && h <= a.h);
      if (withinH) on = true;
      return;
    }
    // Half-open in v, so a vertex on the row is counted once; the crossing lies right of the
    // point when cross / dv > 0.
    if ((a.v > v) == (b.v > v)) return;
    if ((cross > 0) == (dv > 0)) odd = !odd;
  }

  int16_t Result() const { return on ? kOnPath : (odd ? kInside : kOutside); }
};

struct WalkedEdges {
  EdgeCounter counter;
  LongPt previous{};
  bool first = true;
};

// The walker's procedure for the Bezier test: each walked point closes one edge.
void CountWalkedPoint(int32_t h, int32_t v, void* raw) {
  auto* w = static_cast<WalkedEdges*>(raw);
  const LongPt p{v, h};
  if (!w->first) w->counter.Edge(w->previous, p);
  w->first = false;
  w->previous = p;
}

int16_t BezierPathTest(const LongPt* testPoint, const LongPt* pts, int32_t count);
int16_t PolygonTest(const LongPt* testPoint, const LongPt* pts, int32_t count);

}  // namespace

void InitBezierWrapData(BezierWrapData* data, const LongPt* testPoint) {
  data->firstPoint = 1;
  data->onPath = 0;
  data->testPoint = testPoint;
  data->previousAngle = 0;
  data->totalAngle = 0;
}

int32_t BezierSegmentSweep(const LongPt* testPoint, const LongPt* segment, uint8_t* onPath) {
  BezierWrapData data;
  InitBezierWrapData(&data, testPoint);
  HostWalkPathPoints(segment, 0, 1, BezWrapProc, &data);
  *onPath = data.onPath;
  return data.totalAngle;
}

int16_t PointInBezierPathTest(const LongPt* testPoint, const PointList* outline) {
  return BezierPathTest(testPoint, outline->Points(), outline->count);
}

int16_t PointInPolygonTest(const LongPt* testPoint, const PointList* outline) {
  return PolygonTest(testPoint, outline->Points(), outline->count);
}

namespace {

int16_t BezierPathTest(const LongPt* testPoint, const LongPt* pts, int32_t count) {
  if (count < 4) return kOutside;
  // Only whole cubics are walked: a count that is not a multiple of 4 leaves its tail unread.
  // The walker hands out each cubic's own start and end points exactly as stored.
  int32_t last = 0;  // 0-based index of the end point of the last cubic walked
  WalkedEdges walked;
  walked.counter.point = *testPoint;
  const LongPt& p = *testPoint;
  for (int32_t i = 0; i + 3 < count && !walked.counter.on; i += 4) {
    last = i + 3;
    // The walk stays within the cubic's control points: a cubic wholly above or below the
    // point's row, or wholly left of the point, has no step that holds the point or crosses
    // the row on its right, and is not walked at all.
    const LongPt* c = pts + i;
    const Fixed vMin = std::min({c[0].v, c[1].v, c[2].v, c[3].v}), vMax = std::max({c[0].v, c[1].v, c[2].v, c[3].v});
    const Fixed hMax = std::max({c[0].h, c[1].h, c[2].h, c[3].h});
    if (vMax < p.v || vMin > p.v || hMax < p.h) continue;
    walked.first = true;
    HostWalkPathPoints(c, 0, 1, CountWalkedPoint, &walked);
  }
  // The closing chord from the last end point back to the first start point.
  walked.counter.Edge(pts[last], pts[0]);
  return walked.counter.Result();
}

int16_t PolygonTest(const LongPt* testPoint, const LongPt* pts, int32_t count) {
  // No vertex: nothing winds around the point (and there is no first vertex to read).
  if (count <= 0) return kOutside;
  EdgeCounter counter;
  counter.point = *testPoint;
  // Vertices 1 .. count, then vertex 1 again along the closing edge.
  for (int32_t k = 0; k < count && !counter.on; ++k) counter.Edge(pts[k], pts[k + 1 == count ? 0 : k + 1]);
  return counter.Result();
}

}  // namespace

int16_t PointInBezierPathTest(const LongPt* testPoint, Handle outline) {
  int32_t count = 0;
  const LongPt* pts = LockOutline(outline, &count);
  if (pts == nullptr) return kOutside;
  return BezierPathTest(testPoint, pts, count);
}

int16_t PointInPolygonTest(const LongPt* testPoint, Handle outline) {
  int32_t count = 0;
  const LongPt* pts = LockOutline(outline, &count);
  if (pts == nullptr) return kOutside;
  return PolygonTest(testPoint, pts, count);
}

}  // namespace dx::geom

void BezWrapProc(int32_t h, int32_t v, void* raw) {
  using namespace dx::geom;
  using namespace dx::geom::host;
  auto* data = static_cast<BezierWrapData*>(raw);
  if (data->onPath) return;
  const LongPt* tp = data->testPoint;
  const int32_t dh = static_cast<int32_t>(static_cast<uint32_t>(h) - static_cast<uint32_t>(tp->h));
  const int32_t dv = static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(tp->v));
  if (dh == 0 && dv == 0) {
    // The walk passes through the test point itself.
    data->onPath = 1;
    return;
  }
  const int32_t angle = HostFixedAtan2(dh, dv);
  const int32_t previous = data->previousAngle;
  data->previousAngle = angle;
  if (data->firstPoint) {
    data->firstPoint = 0;
    return;
  }
  uint32_t total = static_cast<uint32_t>(data->totalAngle);
  if (!AddStep(previous, angle, &total)) {
    data->onPath = 1;
    return;
  }
  data->totalAngle = static_cast<int32_t>(total);
}
