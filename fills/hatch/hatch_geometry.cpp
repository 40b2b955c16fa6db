#include "hatch_geometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace hatch {
namespace {

using Real = long double;  // the 80-bit reals of every crossing

constexpr Real kOne = 65536.0L;

Real R(Fixed f) { return static_cast<Real>(f); }  // in 1/65536 units throughout

Fixed ToFixed(Real v) {
  if (std::isnan(v)) return 0;
  Real r = std::round(v);
  if (r > 2147483647.0L) return INT32_MAX;
  if (r < -2147483648.0L) return INT32_MIN;
  return static_cast<Fixed>(r);
}

struct Pt {
  Real h, v;
};

// One line of the family inside the box: a and b its ends, in raw 16.16 units.
struct Chord {
  Pt a, b;
  Pt At(Real t) const { return {a.h + (b.h - a.h) * t, a.v + (b.v - a.v) * t}; }
};

// Integer part of n / d rounded toward minus infinity, d > 0.
int64_t FloorDiv(int64_t n, int64_t d) {
  int64_t q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}

// Cuts the family's lines to the shape, one line at a time. For a polygon a line looks only at
// the edges that may cross it (below), so it costs its crossings, not the whole outline.
class Cutter {
 public:
  // `level` maps a point to the sweep's coordinate: the lines are its level sets, met in
  // increasing order (v for rows, h for columns, the line number for slanted families).
  Cutter(const Shape& shape, const Sink& sink, std::function<Real(Real h, Real v)> level)
      : shape_(shape), sink_(sink), level_(std::move(level)) {
    if (shape_.kind == ShapeKind::kPolygon && shape_.points.size() >= 3) IndexEdges();
  }

  // The level of the next chord handed to Cut.
  void SetLevel(Real level) { at_ = level; }

  // False ends the sweep.
  bool Cut(const Chord& c) {
    switch (shape_.kind) {
      case ShapeKind::kRect: return Append(c.a, c.b);
      case ShapeKind::kOval: return Oval(c);
      case ShapeKind::kRoundRect: return RoundRect(c);
      case ShapeKind::kWedge: return Wedge(c);
      case ShapeKind::kPolygon: return Polygon(c);
      case ShapeKind::kCurve: return Curve(c);
    }
    return true;
  }
  bool Full() const { return count_ >= kMaxPieces; }

  // What a sweep answers when Cut ended it: true when the record was full (a piece more was
  // wanted: the user is told through the sink), false when an append failed.
  bool Stopped() const {
    if (!full_) return false;
    if (sink_.limit) sink_.limit();
    return true;
  }

 private:
  bool Append(Pt p, Pt q) {
    HatchSegment s{ToFixed(p.h), ToFixed(p.v), ToFixed(q.h), ToFixed(q.v)};
    if (s.h1 == s.h2 && s.v1 == s.v2) return true;
    if (Full()) {
      full_ = true;
      return false;
    }
    if (!sink_.append(s)) return false;
    ++count_;
    return true;
  }

  // Parameters t along the chord's line where it meets the ellipse of `box`; false when it misses.
  static bool EllipseRoots(const Chord& c, Real top, Real left, Real bottom, Real right, Real* t1, Real* t2) {
    Real cx = (left + right) / 2, cy = (top + bottom) / 2;
    Real rx = (right - left) / 2, ry = (bottom - top) / 2;
    if (rx <= 0 || ry <= 0) return false;
    Real x0 = (c.a.h - cx) / rx, y0 = (c.a.v - cy) / ry;
    Real dx = (c.b.h - c.a.h) / rx, dy = (c.b.v - c.a.v) / ry;
    Real qa = dx * dx + dy * dy, qb = 2 * (x0 * dx + y0 * dy), qc = x0 * x0 + y0 * y0 - 1;
    if (qa == 0) return false;
    Real disc = qb * qb - 4 * qa * qc;
    if (disc < 0) return false;
    Real s = std::sqrt(disc);
    *t1 = (-qb - s) / (2 * qa);
    *t2 = (-qb + s) / (2 * qa);
    return true;
  }

  bool Oval(const Chord& c) {
    const LongRect& b = shape_.box;
    Real t1, t2;
    if (!EllipseRoots(c, R(b.top), R(b.left), R(b.bottom), R(b.right), &t1, &t2)) return true;
    return Append(c.At(t1), c.At(t2));
  }

  bool RoundRect(const Chord& c) {
    const LongRect& b = shape_.box;
    Real width = R(b.right) - R(b.left), height = R(b.bottom) - R(b.top);
    Real cw = std::min<Real>(std::max<Real>(shape_.param1, 0) * kOne, width);
    Real ch = std::min<Real>(std::max<Real>(shape_.param2, 0) * kOne, height);
    Real it = R(b.top) + ch / 2, il = R(b.left) + cw / 2, ib = R(b.bottom) - ch / 2, ir = R(b.right) - cw / 2;
    Pt ends[2] = {c.a, c.b};
    for (int e = 0; e < 2; ++e) {
      Pt p = e == 0 ? c.a : c.b;
      bool up = p.v < it, down = p.v > ib, lft = p.h < il, rgt = p.h > ir;
      if (!((up || down) && (lft || rgt))) continue;
      Real top = up ? R(b.top) : R(b.bottom) - ch, left = lft ? R(b.left) : R(b.right) - cw;
      Real t1, t2;
      if (!EllipseRoots(c, top, left, top + ch, left + cw, &t1, &t2)) return true;  // dropped
      ends[e] = c.At(e == 0 ? t1 : t2);
    }
    return Append(ends[0], ends[1]);
  }

  // Crossing parameters of the chord's line with the segment p-q (ends included); none when
  // parallel.
  static bool SegmentCross(const Chord& c, Pt p, Pt q, Real* t, Real* u) {
    Real dx = c.b.h - c.a.h, dy = c.b.v - c.a.v;
    Real ex = q.h - p.h, ey = q.v - p.v;
    Real den = dx * ey - dy * ex;
    if (den == 0) return false;
    Real wx = p.h - c.a.h, wy = p.v - c.a.v;
    *t = (wx * ey - wy * ex) / den;
    *u = (wx * dy - wy * dx) / den;
    return *u >= 0 && *u <= 1;
  }

  // An outline that only touches the line at a vertex gives two equal crossings there; they
  // are taken out, so the touch adds no point.
  static void DropTouches(std::vector<Real>& ts) {
    std::sort(ts.begin(), ts.end());
    std::vector<Real> kept;
    for (size_t i = 0; i < ts.size(); ++i) {
      if (i + 1 < ts.size() && std::fabs(ts[i + 1] - ts[i]) <= 1e-12L) {
        ++i;
        continue;
      }
      kept.push_back(ts[i]);
    }
    ts.swap(kept);
  }

  bool PairUp(std::vector<Real>& ts, const Chord& c) {
    std::sort(ts.begin(), ts.end());
    for (size_t i = 0; i + 1 < ts.size(); i += 2) {
      if (!Append(c.At(ts[i]), c.At(ts[i + 1]))) return false;
    }
    return true;
  }

  bool Wedge(const Chord& c) {
    Real top = R(shape_.box.top), left = R(shape_.box.left), bottom = R(shape_.box.bottom), right = R(shape_.box.right);
    int s = ((shape_.param1 % 360) + 360) % 360;
    int d = shape_.param2 % 360;
    int e = ((s + d) % 360 + 360) % 360;
    bool full = d == 0 && shape_.param2 != 0;
    auto in = [](int a, int lo, int hi) { return a >= lo && a <= hi; };
    auto q4 = [&](int a) { return in(a, 270, 359) || a == 0; };
    if (d >= -180 && d <= 180 && !full) {
      if (in(s, 0, 90) && in(e, 0, 90)) { left = 2 * left - right; bottom = 2 * bottom - top; }
      else if (in(s, 90, 180) && in(e, 90, 180)) { left = 2 * left - right; top = 2 * top - bottom; }
      else if (in(s, 180, 270) && in(e, 180, 270)) { right = 2 * right - left; top = 2 * top - bottom; }
      else if (q4(s) && q4(e)) { right = 2 * right - left; bottom = 2 * bottom - top; }
      else if (in(s, 0, 180) && in(e, 0, 180)) { left = 2 * left - right; }
      else if (in(s, 180, 359) && in(e, 180, 359)) { right = 2 * right - left; }
      else if (in(s, 90, 270) && in(e, 90, 270)) { top = 2 * top - bottom; }
      else if ((q4(s) || in(s, 0, 90)) && (q4(e) || in(e, 0, 90))) { bottom = 2 * bottom - top; }
    }
    Real cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    constexpr Real kDeg = 3.14159265358979323846264338327950288L / 180;
    auto P = [&](int a) { return Pt{cx + rx * std::sin(a * kDeg), cy - ry * std::cos(a * kDeg)}; };
    std::vector<Real> ts;
    Real t1, t2;
    if (full) {
      if (EllipseRoots(c, top, left, bottom, right, &t1, &t2)) { ts = {t1, t2}; }
      return PairUp(ts, c);
    }
    Pt centre{cx, cy}, ps = P(s), pe = P(e);
    Real t, u;
    if (SegmentCross(c, ps, centre, &t, &u)) ts.push_back(t);
    if (SegmentCross(c, centre, pe, &t, &u)) {
      bool atEnd = u == 0 || u == 1;
      Real t3, u3;
      // A crossing at the centre or at P(e) was counted with the first radius or the arc unless
      // the chord passes between the arc's ends.
      if (!atEnd || !SegmentCross(c, ps, pe, &t3, &u3)) ts.push_back(t);
    }
    if (EllipseRoots(c, top, left, bottom, right, &t1, &t2)) {
      for (Real tr : {t1, t2}) {
        Pt p = c.At(tr);
        Real a = std::atan2((p.h - cx) / rx, -(p.v - cy) / ry) / kDeg;
        Real rel = d >= 0 ? std::fmod(a - s + 720, 360.0L) : std::fmod(s - a + 720, 360.0L);
        if (rel > 0 && rel < std::abs(d)) ts.push_back(tr);
      }
    }
    return PairUp(ts, c);
  }

  // Signed distance of p from the chord's line, in units of the chord's length; 0 on the line.
  static Real Side(const Chord& c, Pt p) {
    return (p.h - c.a.h) * (c.b.v - c.a.v) - (p.v - c.a.v) * (c.b.h - c.a.h);
  }

  // The crossing parameter of the chord with the edge p-q, whose sides differ.
  static Real EdgeT(const Chord& c, Pt p, Real sp, Pt q, Real sq) {
    Real w = sp / (sp - sq);
    Pt x{p.h + (q.h - p.h) * w, p.v + (q.v - p.v) * w};
    Real dx = c.b.h - c.a.h, dy = c.b.v - c.a.v;
    return ((x.h - c.a.h) * dx + (x.v - c.a.v) * dy) / (dx * dx + dy * dy);
  }

  // Every edge i (from vertex i - 1 to vertex i) with the range of levels its ends span, grown
  // by a margin far above the rounding of either computation: an edge whose range misses a
  // line's level has both ends strictly on one side of that line, so it cannot cross it.
  struct EdgeSpan {
    double low, high;  // doubles sort faster, and the margin dwarfs their rounding too
    uint32_t edge;
  };

  void IndexEdges() {
    const auto& pts = shape_.points;
    const size_t n = pts.size();
    spans_.reserve(n);
    Real previous = level_(R(pts[n - 1].h), R(pts[n - 1].v));
    Real extent = 0;
    for (size_t i = 0; i < n; ++i) {
      const Real here = level_(R(pts[i].h), R(pts[i].v));
      spans_.push_back({static_cast<double>(std::min(previous, here)), static_cast<double>(std::max(previous, here)),
                        static_cast<uint32_t>(i)});
      extent = std::max({extent, std::fabs(previous), std::fabs(here)});
      previous = here;
    }
    const double margin = 1 + static_cast<double>(extent) * 1e-9;
    for (EdgeSpan& e : spans_) {
      e.low -= margin;
      e.high += margin;
    }
    std::sort(spans_.begin(), spans_.end(), [](const EdgeSpan& a, const EdgeSpan& b) { return a.low < b.low; });
  }

  // The edges whose range holds the current level: edges enter in order of their low end and
  // leave once the lines have passed their high end.
  void AdvanceEdges() {
    while (next_ < spans_.size() && spans_[next_].low <= static_cast<double>(at_)) active_.push_back(spans_[next_++]);
    active_.erase(std::remove_if(active_.begin(), active_.end(), [&](const EdgeSpan& e) { return e.high < static_cast<double>(at_); }),
                  active_.end());
  }

  // The host's busy cursor is told once per this many edges looked at.
  static constexpr int kEdgesPerTick = 4096;

  bool Polygon(const Chord& c) {
    const auto& pts = shape_.points;
    size_t n = pts.size();
    if (n < 3) return true;
    AdvanceEdges();
    // A vertex on the line counts as lying on the negative side: an outline that only touches the
    // line there gives two equal crossings or none, one that passes through gives one.
    std::vector<Real> ts;
    for (const EdgeSpan& e : active_) {
      if (sink_.tick && ++edgesSinceTick_ >= kEdgesPerTick) {
        edgesSinceTick_ = 0;
        sink_.tick();
      }
      const size_t i = e.edge;
      Pt prev{R(pts[(i + n - 1) % n].h), R(pts[(i + n - 1) % n].v)};
      Pt p{R(pts[i].h), R(pts[i].v)};
      Real sprev = Side(c, prev), sp = Side(c, p);
      if ((sprev > 0) != (sp > 0)) ts.push_back(EdgeT(c, prev, sprev, p, sp));
    }
    DropTouches(ts);
    return PairUp(ts, c);
  }

  static Pt Bez(const LongPt* q, Real t) {
    Real s = 1 - t;
    Real a = s * s * s, b = 3 * t * s * s, cc = 3 * t * t * s, d = t * t * t;
    return {a * R(q[0].h) + b * R(q[1].h) + cc * R(q[2].h) + d * R(q[3].h),
            a * R(q[0].v) + b * R(q[1].v) + cc * R(q[2].v) + d * R(q[3].v)};
  }

  // Real roots of a t^3 + b t^2 + c t + d (Cardano, falling back to lower degrees).
  static int Roots(Real a, Real b, Real c, Real d, Real out[3]) {
    Real scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
    if (scale == 0) return 0;
    if (std::fabs(a) <= scale * 1e-12L) {
      if (std::fabs(b) <= scale * 1e-12L) {
        if (c == 0) return 0;
        out[0] = -d / c;
        return 1;
      }
      Real disc = c * c - 4 * b * d;
      if (disc < 0) return 0;
      Real s = std::sqrt(disc);
      out[0] = (-c - s) / (2 * b);
      out[1] = (-c + s) / (2 * b);
      return 2;
    }
    Real A = b / a, B = c / a, C = d / a;
    Real Q = (A * A - 3 * B) / 9, Rr = (2 * A * A * A - 9 * A * B + 27 * C) / 54;
    Real Q3 = Q * Q * Q;
    if (Q3 - Rr * Rr >= 0) {
      Real theta = std::acos(std::clamp<Real>(Rr / std::sqrt(Q3), -1, 1));
      Real m = -2 * std::sqrt(Q);
      constexpr Real kTwoPi = 6.28318530717958647692528676655900577L;
      out[0] = m * std::cos(theta / 3) - A / 3;
      out[1] = m * std::cos((theta + kTwoPi) / 3) - A / 3;
      out[2] = m * std::cos((theta - kTwoPi) / 3) - A / 3;
      return 3;
    }
    Real S = -std::copysign(std::cbrt(std::fabs(Rr) + std::sqrt(Rr * Rr - Q3)), Rr);
    Real T = S == 0 ? 0 : Q / S;
    out[0] = S + T - A / 3;
    return 1;
  }

  Real ProjT(const Chord& c, Pt x) const {
    Real dx = c.b.h - c.a.h, dy = c.b.v - c.a.v;
    return ((x.h - c.a.h) * dx + (x.v - c.a.v) * dy) / (dx * dx + dy * dy);
  }

  // The closed path as a run of pieces, each split where it meets the line; a crossing is the
  // start of a piece whose side (above the line, or not) differs from the one before it, walking
  // round the path. Joints and tangents that only touch the line therefore add nothing, and a
  // joint where the path passes through the line adds one point.
  bool Curve(const Chord& c) {
    const auto& pts = shape_.points;
    size_t pieces = pts.size() / 4;
    if (pieces == 0) return true;
    struct Run {
      Pt start;
      bool above;
    };
    std::vector<Run> runs;
    for (size_t k = 0; k < pieces; ++k) {
      if (sink_.tick) sink_.tick();
      const LongPt* q = &pts[4 * k];
      Real f[4];
      bool pos = false, neg = false;
      for (int i = 0; i < 4; ++i) {
        f[i] = Side(c, Pt{R(q[i].h), R(q[i].v)});
        pos |= f[i] > 0;
        neg |= f[i] <= 0;
      }
      if (!(pos && neg)) {  // the piece's hull lies on one side
        runs.push_back({Bez(q, 0), pos});
        continue;
      }
      Real c0 = f[0], c1 = 3 * (f[1] - f[0]), c2 = 3 * (f[2] - 2 * f[1] + f[0]), c3 = f[3] - 3 * f[2] + 3 * f[1] - f[0];
      auto fAt = [&](Real t) { return c0 + t * (c1 + t * (c2 + t * c3)); };
      Real r[3];
      int m = Roots(c3, c2, c1, c0, r);
      std::vector<Real> cuts{0};
      for (int i = 0; i < m; ++i) {
        if (r[i] > 0 && r[i] < 1) cuts.push_back(r[i]);
      }
      std::sort(cuts.begin() + 1, cuts.end());
      cuts.push_back(1);
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (cuts[i + 1] - cuts[i] <= 0) continue;
        runs.push_back({Bez(q, cuts[i]), fAt((cuts[i] + cuts[i + 1]) / 2) > 0});
      }
    }
    Pt last{R(pts[4 * pieces - 1].h), R(pts[4 * pieces - 1].v)}, first{R(pts[0].h), R(pts[0].v)};
    if (last.h != first.h || last.v != first.v) {
      Real sl = Side(c, last), sf = Side(c, first);
      if ((sl > 0) != (sf > 0) && sl != 0 && sf != 0) {
        Real w = sl / (sl - sf);
        runs.push_back({last, sl > 0});
        runs.push_back({Pt{last.h + (first.h - last.h) * w, last.v + (first.v - last.v) * w}, sf > 0});
      } else {
        runs.push_back({last, (sl + sf) / 2 > 0});
      }
    }
    std::vector<Real> ts;
    for (size_t i = 0; i < runs.size(); ++i) {
      const Run& before = runs[(i + runs.size() - 1) % runs.size()];
      if (runs[i].above != before.above) ts.push_back(ProjT(c, runs[i].start));
    }
    DropTouches(ts);
    return PairUp(ts, c);
  }

  const Shape& shape_;
  const Sink& sink_;
  std::function<Real(Real, Real)> level_;
  Real at_ = 0;
  std::vector<EdgeSpan> spans_;
  std::vector<EdgeSpan> active_;
  size_t next_ = 0;
  int edgesSinceTick_ = 0;
  int count_ = 0;
  bool full_ = false;
};

}  // namespace

namespace {

// The end of a sweep's lines: when lines were left (the sweep made as many as it may), the user
// is told through the sink.
bool Ended(bool linesLeft, const Sink& sink) {
  if (linesLeft && sink.limit) sink.limit();
  return true;
}

}  // namespace

bool Generate(const HatchGeometry& g, const Shape& shape, const Sink& sink) {
  int64_t A = g.hSpacing, B = g.vSpacing;
  const int64_t P = g.hOffset, Q = g.vOffset;
  if (B < 0) { A = -A; B = -B; }
  if (A == 0 && B == 0) return false;
  const LongRect& box = shape.box;
  if (box.bottom <= box.top || box.right <= box.left) return true;
  int64_t lines = 0;
  if (A == 0) {
    Cutter cut(shape, sink, [](Real, Real v) { return v; });
    // Horizontal lines at Q + k B; the first one strictly below the top edge.
    int64_t v = Q + B * (FloorDiv(box.top - Q, B) + 1);
    for (; v < box.bottom && lines < kMaxSweepLines; v += B, ++lines) {
      cut.SetLevel(R(v));
      if (!cut.Cut(Chord{{R(box.left), R(v)}, {R(box.right), R(v)}})) return cut.Stopped();
    }
    return Ended(v < box.bottom, sink);
  }
  if (B == 0) {
    A = A < 0 ? -A : A;
    Cutter cut(shape, sink, [](Real h, Real) { return h; });
    int64_t h = P + A * (FloorDiv(box.left - P, A) + 1);
    for (; h < box.right && lines < kMaxSweepLines; h += A, ++lines) {
      cut.SetLevel(R(h));
      if (!cut.Cut(Chord{{R(h), R(box.top)}, {R(h), R(box.bottom)}})) return cut.Stopped();
    }
    return Ended(h < box.right, sink);
  }
  // Slanted lines v + Q = m (h + P) + k B, m = -B / A. k of a point: (v + Q - m (h + P)) / B.
  const Real m = -static_cast<Real>(B) / static_cast<Real>(A);
  auto kOf = [&](Real h, Real v) { return (v + Q - m * (h + P)) / B; };
  Real top = R(box.top), left = R(box.left), bottom = R(box.bottom), right = R(box.right);
  Real ks[4] = {kOf(left, top), kOf(right, top), kOf(left, bottom), kOf(right, bottom)};
  Real kmin = *std::min_element(ks, ks + 4), kmax = *std::max_element(ks, ks + 4);
  // The level of a slanted line is its number k: one line apart is one level apart, so the edges'
  // margin (a level) is a whole line spacing wide, which only costs looking at a few more edges.
  Cutter cut(shape, sink, [&](Real h, Real v) { return kOf(h, v); });
  // The corner the sweep starts from: a line through it is not made (it touches the box only there).
  Real k = std::floor(kmin) + 1;
  for (; k < kmax && lines < kMaxSweepLines; k += 1, ++lines) {
    cut.SetLevel(k);
    // v(h) = m (h + P) + k B - Q; clip h to where v is inside the box.
    auto vAt = [&](Real h) { return m * (h + P) + k * B - Q; };
    auto hAt = [&](Real v) { return (v - k * B + Q) / m - P; };
    Real h0 = hAt(top), h1 = hAt(bottom);
    if (h0 > h1) std::swap(h0, h1);
    Real lo = std::max(left, h0), hi = std::min(right, h1);
    if (lo >= hi) continue;
    Pt a{lo, std::clamp(vAt(lo), top, bottom)}, b{hi, std::clamp(vAt(hi), top, bottom)};
    // From the end nearer the top edge, as the lines are swept.
    if (a.v > b.v) std::swap(a, b);
    if (!cut.Cut(Chord{a, b})) return cut.Stopped();
  }
  return Ended(k < kmax, sink);
}

std::vector<HatchSegment> GeneratePieces(const HatchGeometry& geometry, const Shape& shape) {
  std::vector<HatchSegment> out;
  Sink sink;
  sink.append = [&](const HatchSegment& s) {
    out.push_back(s);
    return true;
  };
  Generate(geometry, shape, sink);
  return out;
}

}  // namespace hatch
