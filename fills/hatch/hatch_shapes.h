// Seeded random outlines the benchmark and the comparison with Clipper share: star-shaped
// polygons (never self-crossing) and Bezier paths through such stars, in a 1000-unit box. The
// radius is a wave of five lobes with a random jitter that shrinks as vertices get closer, so a
// line meets a large outline a few dozen times rather than at every vertex.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "hatch_geometry.h"

namespace hatch::shapes {

inline Shape Star(int vertices, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-1, 1);
  const double amplitude = std::min(120.0, 6000.0 / vertices);
  Shape s;
  s.kind = ShapeKind::kPolygon;
  Fixed l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  for (int i = 0; i < vertices; ++i) {
    double a = 2 * 3.14159265358979323846 * i / vertices;
    double rr = 330 + 110 * std::sin(5 * a) + amplitude * jitter(rng);
    LongPt p{static_cast<Fixed>((500 + rr * std::sin(a)) * 65536), static_cast<Fixed>((500 + rr * std::cos(a)) * 65536)};
    s.points.push_back(p);
    l = std::min(l, p.h), t = std::min(t, p.v), r = std::max(r, p.h), b = std::max(b, p.v);
  }
  s.box = LongRect{t, l, b, r};
  return s;
}

// A closed Bezier path: one cubic per edge of a star, its controls a third of the way along.
inline Shape StarCurve(int pieces, uint32_t seed) {
  Shape star = Star(pieces, seed);
  Shape s;
  s.kind = ShapeKind::kCurve;
  s.box = star.box;
  for (size_t i = 0; i < star.points.size(); ++i) {
    LongPt a = star.points[i], b = star.points[(i + 1) % star.points.size()];
    auto at = [&](double t) {
      return LongPt{static_cast<Fixed>(a.v + (b.v - a.v) * t), static_cast<Fixed>(a.h + (b.h - a.h) * t)};
    };
    s.points.insert(s.points.end(), {a, at(1.0 / 3), at(2.0 / 3), b});
  }
  return s;
}

}  // namespace hatch::shapes
