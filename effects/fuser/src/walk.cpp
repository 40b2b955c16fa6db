// The contour walk: from crossing to crossing, alternately along A and along B, keeping at each
// crossing the piece whose side of the other outline the operation keeps.
//
// Every crossing has a half on A and a half on B: (segment, t). Along a closed path the next
// crossing after a half is the smallest half beyond it, counted round the lap; along an open path
// there may be none, and the piece then runs to the path's end. The walk of one contour ends when
// it is back at its first crossing or at the end of an open path. Cost: O(c^2) for c crossings
// (each step looks at every crossing), which the limit of 20 contours of 20 pieces keeps small.
//
// Which side of the other outline a piece lies on is decided once per piece, before the walk, at
// a point strictly between the piece's own two crossings (midway along it; further points when
// that one lies on the other outline). Along a closed outline the sides must alternate at every
// crossing: a crossing with the same side before and after it is a touch, not a crossing, and
// the walk does not start (the pair is tried again with B nudged, or refused). So a result is
// only ever built from crossings that are real.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fuser.h"
#include "geom/crossings.h"
#include "geom/lists.h"
#include "geom/wrappers.h"
#include "host/services.h"
#include "undo_record.h"

namespace fuser {
namespace {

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
  PointView view;  // the walk neither resizes nor frees the operands' lists
  int32_t count = 0;
  bool closed = false;
  int32_t lap = 1;  // segment indexes one lap apart
  LongRect box{};
  int keep = 0;     // the rule for the other path's pieces: 1 keeps those inside this path
  int32_t units = 0;  // segments (polygon) or cubics (curve)
  // Side of the other outline (0 outside, 1 inside) of the piece after and before each crossing
  // along this path; empty when the other outline is open and gives no sides.
  std::vector<int8_t> after, before;
};

bool Less(const Half& a, const Half& b) { return a.seg < b.seg || (a.seg == b.seg && a.t < b.t); }

int32_t Map(const Path& p, int32_t k) {
  if (!p.closed) return k;
  return ((k - 1) % p.lap + p.lap) % p.lap + 1;
}

void Cubic(const Path& p, int32_t seg, LongPt out[4]) {
  int32_t s = Map(p, seg);
  for (int i = 0; i < 4; ++i) out[i] = p.view.At(s + i);
}

LongPt HalfPoint(const Path& p, const Half& x) {
  if (!g.curveMode) {
    const int32_t s = Map(p, x.seg);
    return PointBetween(p.view.At(s), p.view.At(s + 1), x.t);
  }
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
  for (int32_t k = from.seg + 1; k <= end; ++k) Push(pts, p.view.At(Map(p, k)));
  if (to) Push(pts, HalfPoint(p, *to));
  return pts;
}

std::vector<LongPt> PolygonBackward(const Path& p, const Half& from, const Half* to) {
  std::vector<LongPt> pts;
  int32_t end = to ? to->seg + 1 : 1;
  LongPt start = HalfPoint(p, from);
  for (int32_t k = from.seg; k >= end; --k) {
    LongPt q = p.view.At(Map(p, k));
    if (pts.empty() && SamePoint(q, start)) continue;
    Push(pts, q);
  }
  if (to) Push(pts, HalfPoint(p, *to));
  return pts;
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

// ---- sides of the pieces -------------------------------------------------------------------------

// A place along a path as one number: the segment (or cubic) number times 1.0 plus t, so that
// places a lap apart differ by `units` times 1.0. The path runs from 1.0 to (units + 1) * 1.0.
int64_t Place(const Half& x) {
  const int64_t unit = g.curveMode ? (static_cast<int64_t>(x.seg) - 1) / 4 + 1 : x.seg;
  return unit * kFractOne + x.t;
}

LongPt PointAtPlace(const Path& p, int64_t place) {
  const int64_t unit = place / kFractOne;
  const Fract t = static_cast<Fract>(place % kFractOne);
  const int32_t seg = static_cast<int32_t>(g.curveMode ? (unit - 1) * 4 + 1 : unit);
  return HalfPoint(p, Half{seg, t});
}

// The side of Q on which the piece of P from place `from` to place `to` lies: 0 outside,
// 1 inside, -1 when no point strictly between the two could be told (the piece runs along Q).
int SideOfPiece(const Path& p, const Path& q, int64_t from, int64_t to) {
  const int64_t length = to - from;
  if (length < 2) return -1;
  // Midway first, then the quarters and eighths.
  static constexpr int kEighths[] = {4, 2, 6, 1, 3, 5, 7};
  for (int k : kEighths) {
    const int64_t place = from + length / 8 * k + (length % 8) * k / 8;
    if (place <= from || place >= to) continue;
    const int side = SideOf(PointAtPlace(p, place), q.list, q.box);
    if (side >= 0) return side;
  }
  return -1;
}

// The direction P runs in at half x (not to scale): the segment's, or the cubic's derivative.
bool DirectionAt(const Path& p, const Half& x, double* dv, double* dh) {
  if (!g.curveMode) {
    const int32_t s = Map(p, x.seg);
    const LongPt a = p.view.At(s), b = p.view.At(s + 1);
    *dv = static_cast<double>(b.v) - a.v;
    *dh = static_cast<double>(b.h) - a.h;
  } else {
    LongPt c[4];
    Cubic(p, x.seg, c);
    const double t = static_cast<double>(x.t) / kFractOne, u = 1 - t;
    const double w0 = u * u, w1 = 2 * t * u, w2 = t * t;
    *dv = w0 * (static_cast<double>(c[1].v) - c[0].v) + w1 * (static_cast<double>(c[2].v) - c[1].v) +
          w2 * (static_cast<double>(c[3].v) - c[2].v);
    *dh = w0 * (static_cast<double>(c[1].h) - c[0].h) + w1 * (static_cast<double>(c[2].h) - c[1].h) +
          w2 * (static_cast<double>(c[3].h) - c[2].h);
  }
  return *dv != 0 || *dh != 0;
}

// A crossing is clear when both outlines pass through it well inside a segment (or cubic) and at
// an angle: the pieces on either side of it then lie on opposite sides of the other outline. A
// crossing at or near a vertex, or where the outlines run nearly alike (a tangent, a touch), may
// be a touch instead, and the pieces beside it are tested in full.
bool ClearCrossing(const Path path[2], const Crossing& x) {
  constexpr Fract kNearEnd = kFractOne >> 10;
  constexpr double kMinSine = 1.0 / 64;
  double d[2][2];
  for (int w = 0; w < 2; ++w) {
    const Fract t = x.half[w].t;
    if (t < kNearEnd || t > kFractOne - kNearEnd) return false;
    if (!DirectionAt(path[w], x.half[w], &d[w][0], &d[w][1])) return false;
  }
  const double cross = d[0][0] * d[1][1] - d[0][1] * d[1][0];
  const double lengths = std::hypot(d[0][0], d[0][1]) * std::hypot(d[1][0], d[1][1]);
  return std::fabs(cross) > kMinSine * lengths;
}

// The shortest segment of a path in units: for a curve a hundredth of its shortest cubic's
// chord (the flattening makes at most a hundred segments of a cubic).
double ShortestSegment(const Path& p) {
  double shortest = HUGE_VAL;
  const int32_t step = g.curveMode ? 4 : 1, reach = g.curveMode ? 3 : 1;
  for (int32_t i = 1; i + reach <= p.count; i += step) {
    const LongPt a = p.view.At(i), b = p.view.At(i + reach);
    double d = std::hypot((static_cast<double>(b.v) - a.v) / 65536, (static_cast<double>(b.h) - a.h) / 65536);
    if (g.curveMode) d /= 100;
    shortest = std::min(shortest, d);
  }
  return shortest;
}

// The crossing search takes two segments whose cross product is below 1e-5 (square units) for
// parallel: a crossing of such a pair is not in the list, and the sides beyond it do not
// alternate. Between outlines whose segments are all long enough (the product of any two at
// least a square unit) that needs them to meet at an angle below 1e-5, which is taken as
// running along each other; between shorter ones every piece is tested in full.
bool NoCrossingHides(const Path path[2]) { return ShortestSegment(path[0]) * ShortestSegment(path[1]) >= 1.0; }

// Sides of every piece of P against Q (which must be closed). Along P the crossings in order
// c0 < c1 < ... cut it into pieces; each crossing gets the side of the piece after it and of the
// piece before it. False (with the pair's error set) when a crossing is no real crossing.
//
// Along a closed P the sides alternate at every clear crossing, so one inside test decides a
// whole run of pieces between crossings that are not clear (the whole lap when all are): the
// pieces beside a crossing that is not clear are tested in full, and the others follow from the
// alternation. A run whose alternation disagrees with a piece tested in full (a crossing the
// search could not see) is tested piece by piece, and the checks below refuse it.
bool FindSides(Path& p, const Path& q, const std::vector<Crossing>& xs, int which, const std::vector<uint8_t>& clear,
               bool trustCrossings) {
  const size_t m = xs.size();
  std::vector<size_t> order(m);
  for (size_t i = 0; i < m; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Less(xs[a].half[which], xs[b].half[which]); });
  p.after.assign(m, -1);
  p.before.assign(m, -1);
  const int64_t lap = static_cast<int64_t>(p.units) * kFractOne;
  const int64_t start = kFractOne, end = start + lap;
  // Piece i runs from the i-th crossing along P to the next one (or to P's end).
  auto pieceEnds = [&](size_t i, int64_t* from, int64_t* to) {
    *from = Place(xs[order[i]].half[which]);
    if (i + 1 < m) {
      *to = Place(xs[order[i + 1]].half[which]);
    } else {
      *to = p.closed ? Place(xs[order[0]].half[which]) + lap : end;
    }
  };
  std::vector<int8_t> side(m, -1);
  std::vector<uint8_t> tested(m, 0);
  auto test = [&](size_t i) {
    if (tested[i]) return;
    int64_t from = 0, to = 0;
    pieceEnds(i, &from, &to);
    side[i] = static_cast<int8_t>(SideOfPiece(p, q, from, to));
    tested[i] = 1;
  };
  bool alternate = trustCrossings && p.closed && m > 0;
  if (alternate) {
    bool anyUnclear = false;
    for (size_t i = 0; i < m; ++i) {
      if (clear[order[i]]) continue;
      anyUnclear = true;
      test(i);               // the piece after the crossing
      test((i + m - 1) % m);  // and the one before it
    }
    if (!anyUnclear) {
      // One test for the lap, on its longest piece: its middle lies farthest from the crossings,
      // where the inside test is surest. Failing that, the others in turn.
      size_t longest = 0;
      int64_t best = -1;
      for (size_t i = 0; i < m; ++i) {
        int64_t from = 0, to = 0;
        pieceEnds(i, &from, &to);
        if (to - from > best) best = to - from, longest = i;
      }
      test(longest);
      for (size_t i = 0; i < m && side[longest] < 0; ++i) {
        test(i);
        if (side[i] >= 0) longest = i;
      }
    }
    // From each piece tested in full, forward across clear crossings.
    for (size_t k = 0; k < m && alternate; ++k) {
      if (!tested[k] || side[k] < 0) continue;
      for (size_t step = 1; step <= m; ++step) {
        const size_t j = (k + step) % m;
        if (!clear[order[j]]) break;
        const int8_t expect = static_cast<int8_t>(1 - side[(j + m - 1) % m]);
        if (tested[j]) {
          if (side[j] != expect) alternate = false;
          break;
        }
        side[j] = expect;
      }
    }
    for (size_t i = 0; i < m && alternate; ++i) alternate = side[i] >= 0;
  }
  if (!alternate) {
    std::fill(tested.begin(), tested.end(), 0);
    for (size_t i = 0; i < m; ++i) test(i);
  }
  for (size_t i = 0; i < m; ++i) {
    p.after[order[i]] = side[i];
    if (i + 1 < m) {
      p.before[order[i + 1]] = side[i];
    } else if (p.closed) {
      p.before[order[0]] = side[i];
    }
  }
  if (!p.closed && m > 0) {
    p.before[order[0]] = static_cast<int8_t>(SideOfPiece(p, q, start, Place(xs[order[0]].half[which])));
  }
  for (size_t i = 0; i < m; ++i) {
    if (p.after[i] < 0 || p.before[i] < 0) {
      g.error = kErrEdge;
      return false;
    }
    if (p.after[i] == p.before[i]) {
      g.error = kErrCoincident;
      return false;
    }
  }
  return true;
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
    p.view = ViewPoints(p.list);
    p.count = p.view.count;
    p.closed = ListClosed(p.list);
    p.lap = g.curveMode ? p.count : p.count - 1;
    if (p.lap < 1) p.lap = 1;
    p.units = g.curveMode ? p.count / 4 : p.count - 1;
    if (g.curveMode) HostInsetLongRect(&p.box, -0x8000, -0x8000);
  }
  const bool knife = g.operation == kSubtract && !path[1].closed;
  const bool openA = g.operation == kSubtract && !path[0].closed;
  // Every crossing starts one piece of the walk (a knife's two): more crossings than the walk
  // may take pieces can only end in kErrTooMany, so that is known before any side is sought.
  if (!openA && xs.size() * (knife ? 2 : 1) > static_cast<size_t>(kMaxContours) * kMaxPieces) {
    g.error = kErrTooMany;
    return;
  }
  std::vector<uint8_t> clear(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) clear[i] = ClearCrossing(path, xs[i]) ? 1 : 0;
  const bool trust = NoCrossingHides(path);
  for (int which = 0; which < 2; ++which) {
    if (path[1 - which].closed && !FindSides(path[which], path[1 - which], xs, which, clear, trust)) return;
  }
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
      } else {
        if (p.after.empty()) {
          g.error = kErrEdge;  // no side of an open outline to go by
          break;
        }
        forward = p.after[static_cast<size_t>(cur)] == q.keep;
        const Half* to = forward ? (next >= 0 ? &nextHalf : nullptr) : (prev >= 0 ? &prevHalf : nullptr);
        piece = g.curveMode ? (forward ? CurveForward(p, from, to) : CurveBackward(p, from, to))
                            : (forward ? PolygonForward(p, from, to) : PolygonBackward(p, from, to));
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

    Handle list = NewPointList(contour);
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
