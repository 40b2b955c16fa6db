// DRW outlines as points (geometry.h).
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace drw {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = kTurn / 32;

int16_t Clamp16(double v) {
  return static_cast<int16_t>(std::clamp<long>(std::lround(v), INT16_MIN, INT16_MAX));
}

Pt P(double x, double y) { return Pt{Clamp16(x), Clamp16(y)}; }

// The angle of a point about the centre, with y as stored: up is positive.
double AngleOf(double cx, double cy, Pt p) {
  const double dx = p.x - cx, dy = cy - p.y;
  const double d = std::hypot(dx, dy);
  if (d == 0) return 0;
  const double a = std::asin(std::clamp(dy / d, -1.0, 1.0));
  return p.x < cx ? kPi - a : a;
}

// One quarter of the 8-point arc table: quadrant q (0 top to left, 1 left to bottom, 2 bottom
// to right, 3 right to top) of the ellipse about (cx, cy).
void Quadrant(int q, double cx, double cy, double rx, double ry, Points* out) {
  const double* c = CosineTable();
  for (int k = 0; k < 8; ++k) {
    switch (q) {
      case 0: out->push_back(P(cx - rx * c[8 - k], cy - ry * c[k])); break;
      case 1: out->push_back(P(cx - rx * c[k], cy + ry * c[8 - k])); break;
      case 2: out->push_back(P(cx + rx * c[8 - k], cy + ry * c[k])); break;
      default: out->push_back(P(cx + rx * c[k], cy - ry * c[8 - k])); break;
    }
  }
}

struct D {
  double x, y;
};
D Quad(D a, D c, D b, double t) {
  // The quadratic through a (t = 0), c (t = 1/2) and b (t = 1).
  const D k{2 * c.x - (a.x + b.x) / 2, 2 * c.y - (a.y + b.y) / 2};
  const double u = 1 - t;
  return {u * u * a.x + 2 * t * u * k.x + t * t * b.x, u * u * a.y + 2 * t * u * k.y + t * t * b.y};
}
D Of(Pt p) { return {double(p.x), double(p.y)}; }

int64_t HalfCross(Pt a, Pt b, Pt c) {
  return (int64_t{b.x - a.x} * (c.y - a.y) - int64_t{c.x - a.x} * (b.y - a.y)) / 2;
}

}  // namespace

const double* CosineTable() {
  static const double* table = [] {
    static double c[9];
    for (int k = 0; k < 8; ++k) c[k] = std::cos(k * kTurn / 32);
    c[8] = 0;
    return c;
  }();
  return table;
}

void Rectangle(int l, int t, int r, int b, Points* out) {
  *out = {P(l, t), P(r, t), P(r, b), P(l, b), P(l, t)};
}

void RoundRectangle(int l, int t, int r, int b, int diameter, Points* out) {
  out->clear();
  const double rad = diameter / 2.0;
  Quadrant(0, l + rad, t + rad, rad, rad, out);
  Quadrant(1, l + rad, b - rad, rad, rad, out);
  Quadrant(2, r - rad, b - rad, rad, rad, out);
  Quadrant(3, r - rad, t + rad, rad, rad, out);
}

void Ellipse(int l, int t, int r, int b, Points* out) {
  out->clear();
  const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  for (int q = 0; q < 4; ++q) Quadrant(q, cx, cy, rx, ry, out);
  out->push_back(out->front());
}

void Arc(int kind, int l, int t, int r, int b, Pt start, Pt end, bool exchange, Points* out) {
  out->clear();
  const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  if (exchange) std::swap(start, end);
  double s = AngleOf(cx, cy, start);
  const double e = AngleOf(cx, cy, end);
  if (e < s) s -= kTurn;
  auto at = [&](double a) { out->push_back(P(cx + rx * std::cos(a), cy - ry * std::sin(a))); };
  // The angles are stepped by index so that a step landing on the end is not lost to rounding.
  constexpr double kSlack = 1e-9;
  if (kind == 14) {
    s += kTurn;
    for (int i = 0; s - i * kStep >= e - kSlack; ++i) at(s - i * kStep);
  } else {
    for (int i = 0; s + i * kStep <= e + kSlack; ++i) at(s + i * kStep);
  }
  out->push_back(end);
  if (kind == 9) out->push_back(P(cx, cy));
  if (kind == 9 || kind == 13) out->push_back(out->front());
}

void ThreePointCurve(Pt a, Pt b, Pt c, bool closed, Points* out) {
  out->clear();
  for (int i = 0; i < 16; ++i) {
    D q = Quad(Of(a), Of(b), Of(c), i / 16.0);
    out->push_back(P(q.x, q.y));
  }
  out->push_back(c);
  if (closed) out->push_back(a);
}

void SmoothCurve(const Points& v, Points* out) {
  out->clear();
  const size_t n = v.size();
  // Fewer than two points are only those points (the count would otherwise go below zero).
  if (n < 2) {
    *out = v;
    return;
  }
  out->push_back(v[0]);
  for (size_t seg = 0; seg + 1 < n; ++seg) {
    // Segment v[seg] to v[seg + 1]: the second half of the triple centred on v[seg] and the
    // first half of the one centred on v[seg + 1], blended from the one to the other.
    const bool before = seg >= 1, after = seg + 2 < n;
    for (int j = 1; j <= 16; ++j) {
      const double s = j / 16.0;
      D linear{v[seg].x + (v[seg + 1].x - v[seg].x) * s, v[seg].y + (v[seg + 1].y - v[seg].y) * s};
      const D first = before ? Quad(Of(v[seg - 1]), Of(v[seg]), Of(v[seg + 1]), 0.5 + s / 2)
                             : after ? Quad(Of(v[seg]), Of(v[seg + 1]), Of(v[seg + 2]), s / 2) : linear;
      const D second = after ? Quad(Of(v[seg]), Of(v[seg + 1]), Of(v[seg + 2]), s / 2) : first;
      out->push_back(j == 16 ? v[seg + 1] : P(first.x * (1 - s) + second.x * s, first.y * (1 - s) + second.y * s));
    }
  }
}

int64_t BezierArea(Pt p0, Pt p1, Pt p2, Pt p3) {
  const int64_t a1 = HalfCross(p0, p1, p3), a2 = HalfCross(p0, p2, p3);
  return (a1 < 0) != (a2 < 0) ? std::llabs(a1) + std::llabs(a2) : std::llabs(a1) + HalfCross(p1, p2, p3);
}

int BezierStepsForArea(int64_t area) {
  static constexpr struct {
    int64_t below;
    int steps;
  } kTable[] = {{8, 2},        {256, 3},      {1200, 4},      {5000, 5},       {120000, 6},
                {1000000, 8},  {2000000, 10}, {5000000, 12},  {15000000, 15}};
  for (const auto& row : kTable) {
    if (area < row.below) return row.steps;
  }
  return 18;
}

void Bezier(const Points& path, bool closed, Points* out) {
  out->clear();
  if (path.empty()) return;
  out->push_back(path[0]);
  for (size_t i = 0; i + 3 < path.size(); i += 3) {
    const Pt p0 = path[i], p1 = path[i + 1], p2 = path[i + 2], p3 = path[i + 3];
    const int k = BezierSteps(p0, p1, p2, p3);
    for (int j = 1; j < k; ++j) {
      const double t = double(j) / (k - 1), u = 1 - t;
      if (j == k - 1) {
        out->push_back(p3);
        break;
      }
      const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
      const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
      out->push_back(P(x, y));
    }
  }
  if (closed) out->push_back(path[0]);
}

void PlacePoints(const Placement& p, Points* points) {
  const double th = p.rotation * kPi / 1800;
  const double c = std::cos(th), s = std::sin(th);
  const double fx = p.width + p.stretchX != 0 ? double(p.width) / (p.width + p.stretchX) : 1;
  const double fy = p.height + p.stretchY != 0 ? double(p.height) / (p.height + p.stretchY) : 1;
  for (Pt& q : *points) {
    double x = q.x, y = q.y;
    if (p.rotation) {
      const double dx = x - p.pivotX, dy = y - p.pivotY;
      x = dx * c + dy * s + p.pivotX;
      y = dy * c - dx * s + p.pivotY;
    }
    x *= fx;
    y *= fy;
    q = P(x + p.moveX, y + p.moveY);
  }
}

int32_t MapX(int x) { return static_cast<int32_t>(std::llround(x * kUnit)) - kOriginX; }
int32_t MapY(int y) { return static_cast<int32_t>(std::llround(y * kUnit)) - kOriginY; }
int32_t MapLength(double length) { return static_cast<int32_t>(std::llround(length * kUnit)); }

}  // namespace drw
