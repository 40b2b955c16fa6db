// Shapes for the geometry tests and benchmarks: random star-shaped polygons and closed Bezier
// paths around a centre, with short edges as drawn outlines have.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "host/geometry.h"

namespace dx::geom::shapes {

inline LongPt Pt(double h, double v) {
  return {static_cast<Fixed>(std::lround(v * 65536.0)), static_cast<Fixed>(std::lround(h * 65536.0))};
}

// n vertices at increasing angles around (ch, cv), radius in [r * (1 - jitter), r], closed by a
// copy of the first vertex (n + 1 points, n segments).
inline std::vector<LongPt> StarPolygon(std::mt19937& rng, int n, double ch, double cv, double r,
                                       double jitter = 0.3) {
  std::uniform_real_distribution<double> radius(r * (1 - jitter), r);
  std::vector<LongPt> pts;
  pts.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double rr = radius(rng);
    pts.push_back(Pt(ch + rr * std::cos(a), cv + rr * std::sin(a)));
  }
  pts.push_back(pts.front());
  return pts;
}

// A closed path of n cubics through a star polygon's vertices, control points a third of the
// way along each chord and pushed sideways by up to `bulge` of the chord.
inline std::vector<LongPt> StarCurve(std::mt19937& rng, int n, double ch, double cv, double r,
                                     double jitter = 0.3, double bulge = 0.3) {
  const std::vector<LongPt> poly = StarPolygon(rng, n, ch, cv, r, jitter);
  std::uniform_real_distribution<double> side(-bulge, bulge);
  std::vector<LongPt> pts;
  pts.reserve(4 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const LongPt a = poly[static_cast<size_t>(i)], b = poly[static_cast<size_t>(i) + 1];
    const double dv = (b.v - a.v) / 65536.0, dh = (b.h - a.h) / 65536.0;
    auto ctrl = [&](double f) {
      const double s = side(rng);
      return Pt(a.h / 65536.0 + f * dh - s * dv, a.v / 65536.0 + f * dv + s * dh);
    };
    pts.push_back(a);
    pts.push_back(ctrl(1.0 / 3));
    pts.push_back(ctrl(2.0 / 3));
    pts.push_back(b);
  }
  return pts;
}

// Polygon of n random vertices on a small integer lattice: many collinear edges, shared vertices
// and crossings exactly at vertices, the cases where exactness matters.
inline std::vector<LongPt> LatticePolygon(std::mt19937& rng, int n, int size) {
  std::uniform_int_distribution<int> c(0, size);
  std::vector<LongPt> pts;
  for (int i = 0; i < n; ++i) pts.push_back(Pt(c(rng), c(rng)));
  pts.push_back(pts.front());
  return pts;
}

}  // namespace dx::geom::shapes
