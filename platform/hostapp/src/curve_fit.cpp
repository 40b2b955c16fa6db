// Cubic fitting by least squares: the points of a run are given parameters by chord length, the
// two inner control points are solved for along the end tangents, the parameters are improved by
// Newton steps while the worst point is near the tolerance, and a run that still misses is split
// at its worst point (with a tangent shared by both halves, so the pieces join smoothly).
#include "curve_fit.h"

#include <algorithm>
#include <cmath>

namespace hostapp::fit {
namespace {

Pt Add(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt Sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt Scale(Pt a, double k) { return {a.x * k, a.y * k}; }
double Dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
// Document coordinates are far from overflow: the plain root is exact enough and several times
// faster than hypot, which the fit calls for every point of every trial.
double Len(Pt a) { return std::sqrt(a.x * a.x + a.y * a.y); }
Pt Unit(Pt a) {
  const double l = Len(a);
  return l > 0 ? Scale(a, 1.0 / l) : Pt{};
}

struct Cubic {
  Pt p[4];
};

Pt At(const Cubic& c, double t) {
  const double u = 1 - t;
  return Add(Add(Scale(c.p[0], u * u * u), Scale(c.p[1], 3 * u * u * t)),
             Add(Scale(c.p[2], 3 * u * t * t), Scale(c.p[3], t * t * t)));
}

class Fitter {
 public:
  Fitter(const std::vector<Pt>& d, const FitOptions& o, std::vector<Pt>* out) : d_(d), o_(o), out_(out) {}

  void Fit(int first, int last, Pt t1, Pt t2, int depth) {
    const int n = last - first + 1;
    if (n < std::max(2, o_.minPoints) || n == 2 || depth > 40) {
      const double dist = Len(Sub(d_[last], d_[first])) / 3.0;
      Emit({{d_[first], Add(d_[first], Scale(t1, dist)), Add(d_[last], Scale(t2, dist)), d_[last]}});
      return;
    }
    std::vector<double> u = ChordParameters(first, last);
    Cubic c = Generate(first, last, u, t1, t2);
    int split = 0;
    double worst = MaxError(first, last, c, u, &split);
    if (worst < o_.tolerance) {
      Emit(c);
      return;
    }
    if (worst < o_.tolerance * 4) {
      for (int i = 0; i < o_.iterations; ++i) {
        Reparameterise(first, last, c, &u);
        c = Generate(first, last, u, t1, t2);
        worst = MaxError(first, last, c, u, &split);
        if (worst < o_.tolerance) {
          Emit(c);
          return;
        }
      }
    }
    split = std::clamp(split, first + 1, last - 1);
    const Pt centre = Unit(Sub(d_[split - 1], d_[split + 1]));
    Fit(first, split, t1, centre, depth + 1);
    Fit(split, last, Scale(centre, -1), t2, depth + 1);
  }

 private:
  void Emit(const Cubic& c) {
    for (const Pt& p : c.p) out_->push_back(p);
  }

  std::vector<double> ChordParameters(int first, int last) const {
    std::vector<double> u(static_cast<size_t>(last - first + 1), 0.0);
    for (int i = first + 1; i <= last; ++i) u[i - first] = u[i - first - 1] + Len(Sub(d_[i], d_[i - 1]));
    const double total = u.back();
    for (double& v : u) v = total > 0 ? v / total : 0;
    return u;
  }

  Cubic Generate(int first, int last, const std::vector<double>& u, Pt t1, Pt t2) const {
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    const Pt p0 = d_[first], p3 = d_[last];
    for (int i = first; i <= last; ++i) {
      const double t = u[i - first], s = 1 - t;
      const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
      const Pt a1 = Scale(t1, b1), a2 = Scale(t2, b2);
      c00 += Dot(a1, a1);
      c01 += Dot(a1, a2);
      c11 += Dot(a2, a2);
      const Pt tmp = Sub(d_[i], Add(Scale(p0, b0 + b1), Scale(p3, b2 + b3)));
      x0 += Dot(a1, tmp);
      x1 += Dot(a2, tmp);
    }
    const double det = c00 * c11 - c01 * c01;
    double alpha1 = 0, alpha2 = 0;
    if (std::fabs(det) > 1e-12) {
      alpha1 = (x0 * c11 - x1 * c01) / det;
      alpha2 = (c00 * x1 - c01 * x0) / det;
    }
    const double seg = Len(Sub(p3, p0));
    const double eps = 1e-6 * seg;
    if (alpha1 < eps || alpha2 < eps) alpha1 = alpha2 = seg / 3.0;
    return {{p0, Add(p0, Scale(t1, alpha1)), Add(p3, Scale(t2, alpha2)), p3}};
  }

  double MaxError(int first, int last, const Cubic& c, const std::vector<double>& u, int* split) const {
    double worst = 0;
    *split = (first + last) / 2;
    for (int i = first + 1; i < last; ++i) {
      const double e = Len(Sub(At(c, u[i - first]), d_[i]));
      if (e > worst) {
        worst = e;
        *split = i;
      }
    }
    return worst;
  }

  void Reparameterise(int first, int last, const Cubic& c, std::vector<double>* u) const {
    Cubic d1;  // first derivative control points (three used)
    for (int k = 0; k < 3; ++k) d1.p[k] = Scale(Sub(c.p[k + 1], c.p[k]), 3);
    for (int i = first; i <= last; ++i) {
      double& t = (*u)[i - first];
      const double s = 1 - t;
      const Pt q = At(c, t);
      const Pt q1 = Add(Add(Scale(d1.p[0], s * s), Scale(d1.p[1], 2 * s * t)), Scale(d1.p[2], t * t));
      const Pt q2 = Add(Scale(Sub(d1.p[1], d1.p[0]), 2 * s), Scale(Sub(d1.p[2], d1.p[1]), 2 * t));
      const Pt diff = Sub(q, d_[i]);
      const double den = Dot(q1, q1) + Dot(diff, q2);
      if (std::fabs(den) > 1e-12) t = std::clamp(t - Dot(diff, q1) / den, 0.0, 1.0);
    }
  }

  const std::vector<Pt>& d_;
  const FitOptions& o_;
  std::vector<Pt>* out_;
};

// Inner angle at point i in degrees (180 on a straight run), to the points `span` away (held to
// the run; a closed run wraps round its join).
double InnerAngle(const std::vector<Pt>& d, size_t i, int span, bool closed) {
  const auto n = static_cast<long>(d.size());
  auto at = [&](long k) -> const Pt& {
    if (closed) {
      const long m = n - 1;  // the last point repeats the first
      return d[static_cast<size_t>(((k % m) + m) % m)];
    }
    return d[static_cast<size_t>(std::clamp<long>(k, 0, n - 1))];
  };
  const long c = static_cast<long>(i);
  const Pt a = Unit(Sub(at(c - span), d[i])), b = Unit(Sub(at(c + span), d[i]));
  return std::acos(std::clamp(Dot(a, b), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

}  // namespace

std::vector<Pt> FitCubics(const std::vector<Pt>& points, const FitOptions& options) {
  // Repeated points carry no direction: they go.
  std::vector<Pt> d;
  for (const Pt& p : points) {
    if (d.empty() || Len(Sub(p, d.back())) > 1e-9) d.push_back(p);
  }
  std::vector<Pt> out;
  if (d.size() < 2) return out;
  FitOptions o = options;
  if (!(o.tolerance > 0)) o.tolerance = 1.0;
  const int span = std::max(1, o.cornerSpan);
  const bool closed = d.size() >= 4 && Len(Sub(d.front(), d.back())) <= 1e-9;
  // The corners: points whose inner angle is below the limit, and of a run of such points only
  // the sharpest (a wide span sees one corner from several points near it).
  const size_t n = d.size();
  std::vector<double> angle(n, 180.0);
  if (o.cornerAngle > 0) {
    for (size_t i = closed ? 0 : 1; i + 1 < n; ++i) angle[i] = InnerAngle(d, i, span, closed);
  }
  std::vector<bool> corner(n, false);
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!(angle[i] < o.cornerAngle)) continue;
    bool sharpest = true;
    for (int k = 1; k <= span && sharpest; ++k) {
      if (i >= static_cast<size_t>(k) && angle[i - k] < angle[i]) sharpest = false;
      if (i + k + 1 < n && angle[i + k] <= angle[i]) sharpest = false;
    }
    corner[i] = sharpest;
  }
  // A closed run whose join is no corner starts at its first corner when it has one, so every
  // piece boundary but the corners is smooth; without corners the join shares one tangent.
  if (closed && !corner[0]) {
    size_t first = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
      if (corner[i]) {
        first = i;
        break;
      }
    }
    if (first != 0) {
      std::vector<Pt> turned(d.begin() + static_cast<long>(first), d.end() - 1);
      turned.insert(turned.end(), d.begin(), d.begin() + static_cast<long>(first) + 1);
      std::vector<bool> c(corner.begin() + static_cast<long>(first), corner.end() - 1);
      c.insert(c.end(), corner.begin(), corner.begin() + static_cast<long>(first) + 1);
      d.swap(turned);
      corner.swap(c);
      corner[0] = true;
    }
  }
  Fitter fitter(d, o, &out);
  const Pt joinTangent = closed && !corner[0] ? Unit(Sub(d[1], d[n - 2])) : Pt{};
  size_t start = 0;
  for (size_t i = 1; i < d.size(); ++i) {
    if (!corner[i] && i + 1 < d.size()) continue;
    Pt t1 = Unit(Sub(d[start + 1], d[start]));
    Pt t2 = Unit(Sub(d[i - 1], d[i]));
    if (closed && !corner[0]) {
      if (start == 0) t1 = joinTangent;
      if (i + 1 == d.size()) t2 = Scale(joinTangent, -1);
    }
    fitter.Fit(static_cast<int>(start), static_cast<int>(i), t1, t2, 0);
    start = i;
  }
  return out;
}

}  // namespace hostapp::fit
