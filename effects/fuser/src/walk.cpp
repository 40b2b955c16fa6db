// The contour walk: from crossing to crossing, alternately along A and along B, keeping at each
// crossing the piece whose side of the other outline the operation keeps.
//
// Every crossing has a half on A and a half on B: (segment, t). Along a closed path the next
// crossing after a half is the smallest half beyond it, counted round the lap; along an open path
// there may be none, and the piece then runs to the path's end. The walk of one contour ends when
// it is back at its first crossing or at the end of an open path. Cost: O(c^2) for c crossings
// (each step looks at every crossing), which the limit of 20 contours of 20 pieces keeps small.
#include <algorithm>
#include <vector>

#include "fuser.h"
#include "geom/crossings.h"
#include "geom/lists.h"
#include "geom/wrappers.h"
#include "host/services.h"
#include "undo_record.h"

namespace fuser {
namespace {

constexpr Fract kProbe = 0xFFFFF;      // just under a thousandth of a segment
constexpr Fract kHalf = 0x20000000;    // 0.5 in 2.30
constexpr int kMaxContours = 20;
constexpr int kMaxPieces = 20;

struct Half {
  int32_t seg;
  Fract t;
};

struct Crossing {
  Half half[2];  // 0: on A, 1: on B
};

struct Path {
  Handle list = 0;
  int32_t count = 0;
  bool closed = false;
  int32_t lap = 1;  // segment indexes one lap apart
  LongRect box{};
  int keep = 0;     // the rule for the other path's pieces: 1 keeps those inside this path
};

bool Less(const Half& a, const Half& b) { return a.seg < b.seg || (a.seg == b.seg && a.t < b.t); }

int32_t Map(const Path& p, int32_t k) {
  if (!p.closed) return k;
  return ((k - 1) % p.lap + p.lap) % p.lap + 1;
}

void Cubic(const Path& p, int32_t seg, LongPt out[4]) {
  int32_t s = Map(p, seg);
  for (int i = 0; i < 4; ++i) out[i] = PointAt(p.list, s + i);
}

LongPt HalfPoint(const Path& p, const Half& x) {
  if (!g.curveMode) return PointOnSegment(p.list, Map(p, x.seg), x.t);
  LongPt c[4];
  Cubic(p, x.seg, c);
  return dx::geom::PointOnCubic(c, x.t);
}

// The next (forward) or previous crossing along path `which` from half x: its index and its
// half with the segment counted round the lap; -1 when an open path has none.
int Neighbour(const std::vector<Crossing>& xs, int which, const Path& p, const Half& x, bool forward, Half* at) {
  int best = -1;
  Half bestHalf{};
  for (size_t j = 0; j < xs.size(); ++j) {
    Half h = xs[j].half[which];
    bool beyond = forward ? Less(x, h) : Less(h, x);
    if (!beyond) {
      if (!p.closed) continue;
      h.seg += forward ? p.lap : -p.lap;
    }
    if (best < 0 || (forward ? Less(h, bestHalf) : Less(bestHalf, h))) {
      best = static_cast<int>(j);
      bestHalf = h;
    }
  }
  *at = bestHalf;
  return best;
}

void Push(std::vector<LongPt>& pts, const LongPt& p) {
  if (!pts.empty() && SamePoint(pts.back(), p)) return;
  pts.push_back(p);
}

// ---- polygon pieces -------------------------------------------------------------------------------

std::vector<LongPt> PolygonForward(const Path& p, const Half& from, const Half* to) {
  std::vector<LongPt> pts;
  int32_t end = to ? to->seg : p.count;
  for (int32_t k = from.seg + 1; k <= end; ++k) Push(pts, PointAt(p.list, Map(p, k)));
  if (to) Push(pts, HalfPoint(p, *to));
  return pts;
}

std::vector<LongPt> PolygonBackward(const Path& p, const Half& from, const Half* to) {
  std::vector<LongPt> pts;
  int32_t end = to ? to->seg + 1 : 1;
  LongPt start = HalfPoint(p, from);
  for (int32_t k = from.seg; k >= end; --k) {
    LongPt q = PointAt(p.list, Map(p, k));
    if (pts.empty() && SamePoint(q, start)) continue;
    Push(pts, q);
  }
  if (to) Push(pts, HalfPoint(p, *to));
  return pts;
}

// A point of P just before X: on X's own segment, or at the end of the one before when X is
// its start. False when P is open and X is its first point.
bool ProbeBefore(const Path& p, const Half& x, LongPt* out) {
  if (x.t >= kProbe) {
    *out = PointOnSegment(p.list, Map(p, x.seg), x.t - kProbe);
    return true;
  }
  if (x.t > 0) {
    *out = PointOnSegment(p.list, Map(p, x.seg), x.t / 2);
    return true;
  }
  if (!p.closed && x.seg <= 1) return false;
  *out = PointOnSegment(p.list, Map(p, x.seg - 1), kFractOne - kProbe);
  return true;
}

// Polygon mode: the piece runs backwards when the stretch just before X lies on the side of Q
// that Q keeps.
bool PolygonGoesForward(const Path& p, const Path& q, const Half& x) {
  LongPt probe;
  if (ProbeBefore(p, x, &probe)) return ClassifyAgainst(probe, q.list, q.box) != q.keep;
  Fract t = x.t + kProbe < kFractOne ? x.t + kProbe : x.t + (kFractOne - x.t) / 2;
  return ClassifyAgainst(PointOnSegment(p.list, Map(p, x.seg), t), q.list, q.box) == q.keep;
}

// ---- curve pieces ---------------------------------------------------------------------------------

// Splits a cubic at t: out receives the two halves (eight points).
bool SplitCubic(const LongPt c[4], Fract t, LongPt out[8]) {
  Handle h = HostAllocHandle(static_cast<int32_t>(PointListSize(4)), kHandleZeroed);
  if (h == 0 || HostMemError() != 0) {
    if (h) HostFreeHandle(h);
    g.error = kErrMemory;
    return false;
  }
  PointList* p = Lock(h);
  p->count = 4;
  for (int i = 0; i < 4; ++i) p->At(i + 1) = c[i];
  int32_t r = dx::geom::SplitCurveSegmentInList(h, 1, t >> 14);
  bool ok = r == 0 && Count(h) == 8;
  if (ok) {
    p = Lock(h);
    for (int i = 0; i < 8; ++i) out[i] = p->At(i + 1);
  } else {
    g.error = kErrMemory;
  }
  HostFreeHandle(h);
  return ok;
}

void AppendCubic(std::vector<LongPt>& pts, const LongPt* c) { pts.insert(pts.end(), c, c + 4); }

// The cubics from `from` forwards to `to` (or to the end of an open path).
std::vector<LongPt> CurveForward(const Path& p, const Half& from, const Half* to) {
  std::vector<LongPt> pts;
  if (to && !Less(from, *to)) return pts;
  LongPt c[4], parts[8];
  if (to && to->seg == from.seg) {
    Cubic(p, from.seg, c);
    if (!SplitCubic(c, to->t, parts)) return {};
    LongPt head[8];
    if (!SplitCubic(parts, HostFractDivide(from.t, to->t), head)) return {};
    AppendCubic(pts, head + 4);
    return pts;
  }
  Cubic(p, from.seg, c);
  if (from.t == 0) {
    AppendCubic(pts, c);
  } else {
    if (!SplitCubic(c, from.t, parts)) return {};
    AppendCubic(pts, parts + 4);
  }
  int32_t end = to ? to->seg : p.count + 1;
  for (int32_t s = from.seg + 4; s < end && (to || s + 3 <= p.count); s += 4) {
    Cubic(p, s, c);
    AppendCubic(pts, c);
  }
  if (to && to->t > 0) {
    Cubic(p, to->seg, c);
    if (!SplitCubic(c, to->t, parts)) return {};
    AppendCubic(pts, parts);
  }
  return pts;
}

std::vector<LongPt> CurveBackward(const Path& p, const Half& from, const Half* to) {
  Half start = to ? *to : Half{1, 0};
  std::vector<LongPt> pts = CurveForward(p, start, &from);
  std::reverse(pts.begin(), pts.end());
  return pts;
}

LongPt CubicMidpoint(const std::vector<LongPt>& pts) {
  LongPt c[4] = {pts[0], pts[1], pts[2], pts[3]};
  return dx::geom::PointOnCubic(c, kHalf);
}

// A visit toggles a crossing between unfinished (0) and finished (1); a knife's crossings start
// at -1, so that each is visited twice, once for the piece on either side of the knife.
void Toggle(std::vector<int16_t>& used, int i) {
  int16_t& u = used[static_cast<size_t>(i)];
  u = u < 0 ? 0 : (u >= 1 ? 0 : 1);
}

std::vector<Crossing> ReadCrossings(Handle list) {
  std::vector<Crossing> xs;
  int32_t units = dx::geom::UnitCount(list);
  const auto* e = reinterpret_cast<const dx::geom::IntersectionEntry*>(static_cast<const uint8_t*>(HostLockHandle(list)) + 8);
  for (int32_t i = 0; i + 1 < units; i += 2) {
    const dx::geom::IntersectionEntry& x = e[i / 2];
    xs.push_back(Crossing{{Half{x.segA, x.tA}, Half{x.segB, x.tB}}});
  }
  return xs;
}

Handle ToHandle(const std::vector<LongPt>& pts) {
  Handle h = HostAllocHandle(static_cast<int32_t>(PointListSize(static_cast<int64_t>(pts.size()))), kHandleZeroed);
  if (h == 0 || HostMemError() != 0) {
    if (h) HostFreeHandle(h);
    g.error = kErrMemory;
    return 0;
  }
  PointList* p = Lock(h);
  p->count = static_cast<int32_t>(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) p->At(static_cast<int32_t>(i + 1)) = pts[i];
  return h;
}

}  // namespace

void WalkContours(Handle listA, Handle listB, Handle crossingList, const LongRect& boxA, const LongRect& boxB,
                  int keepA, int keepB) {
  std::vector<Crossing> xs = ReadCrossings(crossingList);
  Path path[2];
  path[0].list = listA;
  path[1].list = listB;
  path[0].box = boxA;
  path[1].box = boxB;
  path[0].keep = keepA;
  path[1].keep = keepB;
  for (Path& p : path) {
    p.count = Count(p.list);
    p.closed = ListClosed(p.list);
    p.lap = g.curveMode ? p.count : p.count - 1;
    if (p.lap < 1) p.lap = 1;
    if (g.curveMode) HostInsetLongRect(&p.box, -0x8000, -0x8000);
  }
  const bool knife = g.operation == kSubtract && !path[1].closed;
  const bool openA = g.operation == kSubtract && !path[0].closed;
  std::vector<int16_t> used(xs.size(), static_cast<int16_t>(knife ? -1 : 0));
  const uint8_t kind = g.curveMode ? OBJ_CURVE : OBJ_POLYGON;
  const LongRect anchorBox = Bounds(g.objectA);
  int contours = 0;

  while (g.error == 0) {
    int s = -1;
    for (size_t i = 0; i < used.size() && s < 0; ++i) {
      if (used[i] < 1) s = static_cast<int>(i);
    }
    if (s < 0) break;
    if (++contours > kMaxContours) {
      g.error = kErrTooMany;
      break;
    }
    std::vector<LongPt> contour;
    if (!g.curveMode) contour.push_back(HalfPoint(path[0], xs[static_cast<size_t>(s)].half[0]));
    int on = 0, cur = s, pieces = 0;
    bool forwardOnA = true, forced = false;
    for (;;) {
      if (++pieces > kMaxPieces) {
        g.error = kErrTooMany;
        break;
      }
      Toggle(used, cur);
      const Path& p = path[on];
      const Path& q = path[1 - on];
      const Half from = xs[static_cast<size_t>(cur)].half[on];
      Half nextHalf{}, prevHalf{};
      int next = Neighbour(xs, on, p, from, true, &nextHalf);
      int prev = Neighbour(xs, on, p, from, false, &prevHalf);
      std::vector<LongPt> piece;
      bool forward;
      if (knife && on == 0) {
        if (!forced) forwardOnA = used[static_cast<size_t>(cur)] != 0, forced = true;
        forward = forwardOnA;
        piece = g.curveMode ? (forward ? CurveForward(p, from, next >= 0 ? &nextHalf : nullptr)
                                       : CurveBackward(p, from, prev >= 0 ? &prevHalf : nullptr))
                            : (forward ? PolygonForward(p, from, next >= 0 ? &nextHalf : nullptr)
                                       : PolygonBackward(p, from, prev >= 0 ? &prevHalf : nullptr));
      } else if (g.curveMode) {
        piece = CurveForward(p, from, next >= 0 ? &nextHalf : nullptr);
        forward = !piece.empty() && ClassifyAgainst(CubicMidpoint(piece), q.list, q.box) == q.keep;
        if (!forward) piece = CurveBackward(p, from, prev >= 0 ? &prevHalf : nullptr);
      } else {
        forward = PolygonGoesForward(p, q, from);
        piece = forward ? PolygonForward(p, from, next >= 0 ? &nextHalf : nullptr)
                        : PolygonBackward(p, from, prev >= 0 ? &prevHalf : nullptr);
      }
      if (g.error != 0) break;
      int reached = forward ? next : prev;
      if (g.curveMode) {
        contour.insert(contour.end(), piece.begin(), piece.end());
      } else {
        for (const LongPt& pt : piece) Push(contour, pt);
      }
      if (openA && on == 0) {
        // Cutting an open A: each contour is one piece of A left over by the cut.
        if (reached >= 0) Toggle(used, reached);
        break;
      }
      if (reached < 0) break;
      on = 1 - on;
      cur = reached;
      if (cur == s) break;
      if (dx::geom::AbortRequested(g.error) != 0) break;
    }
    if (g.error != 0) break;

    Handle list = ToHandle(contour);
    if (!list) break;
    if (g.isCommand) {
      int16_t made = BuildResultObject(list, g.objectA, true, kind, true);
      HostFreeHandle(list);
      if (made < 0) break;
      continue;
    }
    CloseList(list);
    bool unfinished = std::any_of(used.begin(), used.end(), [](int16_t u) { return u < 1; });
    if (unfinished) BridgeToAnchor(list, LongPt{anchorBox.top, anchorBox.left});
    if (g.error == 0 && g.requestResult) dx::geom::AppendList(g.requestResult, list, g.error);
    HostFreeHandle(list);
  }

  if (g.error != 0 || !g.isCommand) return;
  if (g.removeA) RemoveOperand(g.objectA);
  if ((g.operation == kAdd || g.operation == kOutline) && g.removeB) {
    LongRect a = Bounds(g.objectA), b = Bounds(g.objectB), u{};
    HostUnionLongRect(&a, &b, &u);
    HostSetObjectBounds(&u, 0);
    RemoveOperand(g.objectB);
  }
}

}  // namespace fuser
