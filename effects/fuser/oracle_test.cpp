// The combine tool against Clipper on seeded families of shape pairs that are hard for a
// boolean operation: shared vertices and edges, vertices on or a thousandth beside the other's
// edges, lattice polygons, tangent ovals, disjoint shapes in each other's box, tiny and very wide
// shapes, curves and polygons mixed. Every command through the host must either give the right
// result (the same region as Clipper's within the tolerance below, with as many outer contours)
// or refuse with one of the tool's messages and leave the drawing as it was; a right result must
// also undo to the drawing before. A silently wrong result fails the test and prints the pair as
// a fixture. ORACLE_VERBOSE=1 in the environment prints every comparison and refusal.
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "fuser_fixture.h"

namespace {

using namespace fusertest;

struct Shape {
  bool curve = false;
  std::vector<LongPt> pts;  // closed: a polygon repeats its first point, a curve is whole cubics
};

struct Pair {
  Shape a, b;
};

LongPt Pt(double x, double y) { return ToLong(x, y); }

Shape PolygonShape(const std::vector<P>& pts) {
  Shape s;
  for (const P& p : pts) s.pts.push_back(Pt(p.x, p.y));
  if (!pts.empty()) s.pts.push_back(s.pts.front());
  return s;
}

// A star-shaped (so simple) polygon of n vertices around (cx, cy).
std::vector<P> Star(std::mt19937& rng, int n, double cx, double cy, double r, double jitter) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(u(rng) * 2 * M_PI);
  std::sort(angles.begin(), angles.end());
  std::vector<P> out;
  for (double a : angles) {
    double rr = r * (1 - jitter * u(rng));
    out.push_back(P{cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  return out;
}

// Convex hull of random lattice points (step `step`): a simple polygon whose vertices and edges
// other lattice polygons share often.
std::vector<P> LatticeHull(std::mt19937& rng, int points, int cells, double step, double x0, double y0) {
  std::uniform_int_distribution<int> c(0, cells);
  std::vector<std::pair<int, int>> v;
  for (int i = 0; i < points; ++i) v.emplace_back(c(rng), c(rng));
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  auto cross = [](auto o, auto a, auto b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<int, int>> h(2 * v.size());
  size_t k = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], v[i]) <= 0) --k;
    h[k++] = v[i];
  }
  for (size_t i = v.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], v[i - 1]) <= 0) --k;
    h[k++] = v[i - 1];
  }
  h.resize(k > 0 ? k - 1 : 0);
  std::vector<P> out;
  for (auto [x, y] : h) out.push_back(P{x0 + x * step, y0 + y * step});
  if (out.size() < 3) out = {{x0, y0}, {x0 + step * cells, y0}, {x0, y0 + step * cells}};
  return out;
}

// Four cubics of an ellipse, as the host converts an oval.
Shape EllipseShape(double cx, double cy, double rx, double ry) {
  const double k = 0.5522847498;
  auto pt = [&](double x, double y) { return Pt(cx + x, cy + y); };
  Shape s;
  s.curve = true;
  s.pts = {pt(rx, 0),   pt(rx, ry * k),   pt(rx * k, ry),   pt(0, ry),
           pt(0, ry),   pt(-rx * k, ry),  pt(-rx, ry * k),  pt(-rx, 0),
           pt(-rx, 0),  pt(-rx, -ry * k), pt(-rx * k, -ry), pt(0, -ry),
           pt(0, -ry),  pt(rx * k, -ry),  pt(rx, -ry * k),  pt(rx, 0)};
  return s;
}

// A polygon as straight cubics, for pairs of a curve and a polygon (worked as curves).
Shape AsCurve(const Shape& polygon) {
  Shape s;
  s.curve = true;
  for (size_t i = 0; i + 1 < polygon.pts.size(); ++i) {
    LongPt a = polygon.pts[i], b = polygon.pts[i + 1];
    s.pts.insert(s.pts.end(), {a, a, b, b});
  }
  return s;
}

Shape Scaled(const Shape& s, double k, double dx, double dy) {
  Shape out = s;
  for (LongPt& p : out.pts) p = Pt(p.h / 65536.0 * k + dx, p.v / 65536.0 * k + dy);
  return out;
}

// Moves some of B's vertices onto A's nearest edge, exactly or a thousandth beside it.
void SnapOntoEdges(std::mt19937& rng, Shape& b, const Shape& a) {
  std::uniform_int_distribution<int> pick(0, 2);
  const double offsets[] = {0, 0.001, -0.001};
  for (size_t i = 0; i + 1 < b.pts.size(); ++i) {
    if (pick(rng) != 0) continue;
    P p = ToP(b.pts[i]);
    double best = 1e300;
    P at{}, normal{};
    for (size_t j = 0; j + 1 < a.pts.size(); ++j) {
      P s = ToP(a.pts[j]), e = ToP(a.pts[j + 1]);
      double dx = e.x - s.x, dy = e.y - s.y, len2 = dx * dx + dy * dy;
      if (len2 == 0) continue;
      double t = std::clamp(((p.x - s.x) * dx + (p.y - s.y) * dy) / len2, 0.05, 0.95);
      P q{s.x + t * dx, s.y + t * dy};
      double d = std::hypot(p.x - q.x, p.y - q.y);
      if (d < best) best = d, at = q, normal = P{-dy / std::sqrt(len2), dx / std::sqrt(len2)};
    }
    double off = offsets[pick(rng)];
    b.pts[i] = Pt(at.x + off * normal.x, at.y + off * normal.y);
  }
  b.pts.back() = b.pts.front();
}

double Perimeter(const Poly& p) {
  double sum = 0;
  for (size_t i = 0; i + 1 < p.size(); ++i) sum += std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
  return sum;
}

// ---- the families -------------------------------------------------------------------------------

using Family = Pair (*)(std::mt19937&);

// Two overlapping star polygons of `fewest` to `most` vertices.
Pair StarPair(std::mt19937& rng, int fewest, int most, double jitter) {
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> n(fewest, most);
  double r = 5 + 15 * u(rng);
  return {PolygonShape(Star(rng, n(rng), 0, 0, r, jitter)),
          PolygonShape(Star(rng, n(rng), r * (u(rng) - 0.5), r * (u(rng) - 0.5), 5 + 15 * u(rng), jitter))};
}

Pair General(std::mt19937& rng) { return StarPair(rng, 3, 10, 0.5); }

// Random star polygons of 10 to 100 vertices: many crossings, and at 100 vertices often more
// than the walk may take pieces.
Pair Stars(std::mt19937& rng) { return StarPair(rng, 10, 100, 0.6); }

Pair SharedVertices(std::mt19937& rng) {
  return {PolygonShape(LatticeHull(rng, 6, 4, 5, 0, 0)), PolygonShape(LatticeHull(rng, 6, 4, 5, 0, 0))};
}

Pair OnEdges(std::mt19937& rng) {
  Pair p = General(rng);
  SnapOntoEdges(rng, p.b, p.a);
  return p;
}

Pair Lattice(std::mt19937& rng) {
  return {PolygonShape(LatticeHull(rng, 8, 6, 1, 0, 0)), PolygonShape(LatticeHull(rng, 8, 6, 1, 0, 0))};
}

Pair TangentOvals(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double overlaps[] = {0.14, 0.02, 0.001, 0, -0.02, 0.5};
  double r1 = 4 + 10 * u(rng), r2 = 4 + 10 * u(rng);
  double overlap = overlaps[std::uniform_int_distribution<int>(0, 5)(rng)];
  bool inner = u(rng) < 0.25 && r1 > r2 + 1;
  double d = inner ? r1 - r2 - overlap : r1 + r2 - overlap;
  double angle = u(rng) < 0.5 ? 0 : u(rng) * 2 * M_PI;
  return {EllipseShape(0, 0, r1, r1), EllipseShape(d * std::cos(angle), d * std::sin(angle), r2, r2)};
}

// Two shapes apart whose boxes nest: one in the empty corner of a triangle or the notch of a C.
Pair DisjointInBox(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  double s = 10 + 30 * u(rng);
  Shape big = u(rng) < 0.5 ? PolygonShape({{0, 0}, {s, 0}, {0, s}})
                           : PolygonShape({{0, 0}, {s, 0}, {s, s * 0.3}, {s * 0.3, s * 0.3}, {s * 0.3, s * 0.7},
                                           {s, s * 0.7}, {s, s}, {0, s}});
  double c = s * (0.7 + 0.15 * u(rng)), r = s * 0.08;
  Shape small = u(rng) < 0.5 ? PolygonShape(Star(rng, 5, c, c * (big.pts.size() > 4 ? 0.72 : 1), r, 0.3))
                             : EllipseShape(c, c * (big.pts.size() > 4 ? 0.72 : 1), r, r);
  if (big.pts.size() > 4) {
    small = small.curve ? EllipseShape(s * 0.65, s * 0.5, r, r) : PolygonShape(Star(rng, 5, s * 0.65, s * 0.5, r, 0.3));
  }
  if (small.curve) big = AsCurve(big);
  return u(rng) < 0.5 ? Pair{big, small} : Pair{small, big};
}

Pair Tiny(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  Pair p = u(rng) < 0.7 ? General(rng) : TangentOvals(rng);
  double across = 0.003 * std::pow(2 / 0.003, u(rng));  // 0.003 to 2 units
  double k = across / 40;
  return {Scaled(p.a, k, 3, 3), Scaled(p.b, k, 3, 3)};
}

Pair Wide(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  Pair p = u(rng) < 0.7 ? General(rng) : TangentOvals(rng);
  double across = 34000 + 30000 * u(rng);
  double k = across / 50;
  return {Scaled(p.a, k, 0, 0), Scaled(p.b, k, 0, 0)};
}

Pair Mixed(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  Pair p = General(rng);
  double r = 4 + 10 * u(rng);
  Shape oval = EllipseShape(r * (u(rng) - 0.5), r * (u(rng) - 0.5), r, r * (0.5 + u(rng)));
  return u(rng) < 0.5 ? Pair{oval, AsCurve(p.b)} : Pair{AsCurve(p.a), oval};
}

struct FamilyInfo {
  const char* name;
  Family make;
  uint32_t seed;
  int count;
};

// The seeds are fixtures: changing one changes which pairs are tried.
const FamilyInfo kFamilies[] = {
    {"general position", General, 101, 40},
    {"shared vertices and edges", SharedVertices, 202, 40},
    {"vertices on or beside edges", OnEdges, 303, 40},
    {"lattice vertices", Lattice, 404, 40},
    {"tangent ovals", TangentOvals, 505, 40},
    {"disjoint in each other's box", DisjointInBox, 606, 20},
    {"tiny", Tiny, 707, 40},
    {"wide", Wide, 808, 30},
    {"curves and polygons", Mixed, 909, 30},
    {"random stars", Stars, 1010, 30},
};

const std::set<std::string> kMessages = {
    "The objects could\nnot be combined.",
    "Out of memory while\ncombining objects.",
    "The object intersections\ncannot be determined.",
    "The objects do not touch.",
    "Draxel cannot combine objects\nwith two intersections in the same location.",
    "Draxel cannot combine\nobjects that meet on an edge.",
    "There are not enough\npoints in the object.",
    "Error cutting hole\nthrough object.",
};

std::string Describe(const Shape& s) {
  std::ostringstream out;
  out.precision(17);
  out << (s.curve ? "curve" : "polygon");
  for (const LongPt& p : s.pts) out << " {" << p.v << ", " << p.h << "}";
  return out.str();
}

constexpr int kSteps = 512;  // per cubic, for the areas

enum class Outcome { kRight, kRefused, kWrong };

class CombineOracleTest : public FuserTest {
 protected:
  bool refusedOverlapping_ = false;  // the last refusal was of shapes that overlap

  // The step the tool nudges B by: a 64th of the smaller box side, at most 4095 (1/16 unit).
  int64_t NudgeOf(const Pair& pair) {
    auto side = [](const Shape& s) {
      int64_t v0 = INT64_MAX, v1 = INT64_MIN, h0 = INT64_MAX, h1 = INT64_MIN;
      for (const LongPt& p : s.pts) v0 = std::min<int64_t>(v0, p.v), v1 = std::max<int64_t>(v1, p.v), h0 = std::min<int64_t>(h0, p.h), h1 = std::max<int64_t>(h1, p.h);
      return std::min(v1 - v0, h1 - h0);
    };
    return std::clamp<int64_t>(std::min(side(pair.a), side(pair.b)) / 64, 1, 4095);
  }

  Poly FineFlat(ObjectNumber n) { return Flatten(PointsOf(n), host_->Header(n)->kind == OBJ_CURVE, kSteps); }

  ObjectNumber Make(const Shape& s) { return PointObject(s.curve ? OBJ_CURVE : OBJ_POLYGON, s.pts, 1); }

  void Clear() {
    host_->SendMessage(tool_, TM_FORGET_UNDO);
    for (ObjectNumber n : Layer()) host_->Call(HostDisposeObject.kNumber, {n});
    dxwin::ClearShown();
  }

  // Makes the pair's objects (and their fine outlines), selects them and chooses the operation
  // from the menu; false when it was not offered.
  bool Choose(const Pair& pair, Op op, ObjectNumber* a, ObjectNumber* b, Poly* pa, Poly* pb, Snapshot* before,
              std::string* why) {
    Clear();
    *a = Make(pair.a);
    *b = Make(pair.b);
    *pa = Flatten(pair.a.pts, pair.a.curve, kSteps);
    *pb = Flatten(pair.b.pts, pair.b.curve, kSteps);
    host_->Select({*a, *b});
    *before = Take();
    std::string error;
    if (host_->ChooseMenuCommand("Combine", &error, op)) return true;
    *why = "the command was not offered: " + error;
    return false;
  }

  // True when the command showed a message: one of the tool's, with the drawing as it was
  // (else `why` says what is wrong).
  bool Refused(const Snapshot& before, const Poly& pa, const Poly& pb, std::string* why) {
    std::vector<std::string> shown = Messages();
    why->clear();
    if (shown.empty()) return false;
    if (shown.size() != 1 || !kMessages.count(shown[0])) {
      *why = "unexpected messages";
    } else if (Take() != before) {
      *why = "refused (" + shown[0] + ") but the drawing changed";
    }
    refusedOverlapping_ = Oracle(ClipperLib::ctIntersection, pa, pb) > 1e-6 * std::min(EvenOddArea({pa}), EvenOddArea({pb}));
    return true;
  }

  // The outlines cross: they share some area but neither holds the other.
  static bool OutlinesCross(const Poly& pa, const Poly& pb) {
    const double common = Oracle(ClipperLib::ctIntersection, pa, pb);
    const double least = std::min(EvenOddArea({pa}), EvenOddArea({pb}));
    return common > 1e-3 * least && std::fabs(common - least) > 1e-3 * least;
  }

  // Slice of a closed A by a closed B (B's place as one of the nudged attempts may have moved
  // it): the pieces are A's outline cut where it meets B, nothing lost or doubled (their lengths
  // add up to A's), each piece ends on B and lies on one side of B all along (a missed crossing
  // leaves a piece on both sides, a cut where there is none ends a piece off B).
  Outcome CheckSlice(const Pair& pair, std::string* why) {
    ObjectNumber a = 0, b = 0;
    Poly pa, pb;
    Snapshot before;
    if (!Choose(pair, kSlice, &a, &b, &pa, &pb, &before, why)) return Outcome::kWrong;
    if (Refused(before, pa, pb, why)) {
      refusedOverlapping_ = OutlinesCross(pa, pb);  // there is nothing to cut in nested shapes
      return why->empty() ? Outcome::kRefused : Outcome::kWrong;
    }
    const std::vector<ObjectNumber> layer = Layer();
    if (std::find(layer.begin(), layer.end(), a) != layer.end()) {
      // A left as it was without a word: right only when nothing of B crosses it (apart or nested).
      *why = layer.size() == 2 && !OutlinesCross(pa, pb) ? "" : "A was left as it was";
      return why->empty() ? Outcome::kRight : Outcome::kWrong;
    }
    std::vector<Poly> pieces;
    std::vector<ObjectNumber> made = layer;
    for (size_t i = 0; i < made.size(); ++i) {
      const ObjectNumber n = made[i];
      const uint8_t kind = host_->Header(n)->kind;
      if (kind == OBJ_GROUP) {
        for (ObjectNumber m : Members(*host_, n)) made.push_back(m);
      } else if (n != b) {
        pieces.push_back(kind == OBJ_POLYGON || kind == OBJ_CURVE ? FineFlat(n) : OutlineOf(n));
      }
    }
    double length = 0;
    for (const Poly& piece : pieces) length += Perimeter(piece);
    double size = 0;
    for (const Poly* poly : {&pa, &pb}) {
      for (const P& q : *poly) size = std::max({size, std::fabs(q.x - pa[0].x), std::fabs(q.y - pa[0].y)});
    }
    const bool curves = pair.a.curve || pair.b.curve;
    // Slices are cut at 16.16 parameters along their segments (or cubics).
    const double onB = (curves ? 2e-3 * size : 4e-5 * size) + 1e-4;
    std::ostringstream out;
    // A result whose ends lie within a quarter unit of each other is closed: such a piece loses up
    // to the distance its last point moved.
    double snapped = 0;
    for (const Poly& piece : pieces) {
      const P a0 = piece.front(), a1 = piece.back();
      if (std::fabs(a0.x - a1.x) < 0.25 && std::fabs(a0.y - a1.y) < 0.25) snapped += 0.36;
    }
    if (std::fabs(length - Perimeter(pa)) > (curves ? 1e-3 : 1e-4) * Perimeter(pa) + 1e-4 + snapped) {
      out << "the pieces are " << length << " long, A " << Perimeter(pa);
    }
    const int64_t nudge = NudgeOf(pair);
    const int64_t places[5][2] = {{0, 0}, {0, -nudge}, {-nudge, -nudge}, {-nudge, nudge}, {nudge, nudge}};
    std::string placeWhy;
    for (const auto& place : places) {
      if (!out.str().empty()) break;
      Shape moved = pair.b;
      for (LongPt& q : moved.pts) q.v += static_cast<Fixed>(place[0]), q.h += static_cast<Fixed>(place[1]);
      const Poly flat = Flatten(moved.pts, moved.curve, kSteps);
      std::ostringstream here;
      for (size_t k = 0; k < pieces.size() && here.str().empty(); ++k) {
        const Poly& piece = pieces[k];
        if (DistanceToOutline(piece.front(), flat) > onB || DistanceToOutline(piece.back(), flat) > onB) {
          here << "piece " << k << " of " << pieces.size() << " does not end on B (" << piece.front().x << ","
               << piece.front().y << " .. " << piece.back().x << "," << piece.back().y << ", "
               << piece.size() << " points, off by " << DistanceToOutline(piece.front(), flat) << ", "
               << DistanceToOutline(piece.back(), flat) << ")";
          break;
        }
        int side = -1;
        const size_t step = std::max<size_t>(1, piece.size() / 64);
        for (size_t i = 0; i < piece.size(); i += step) {
          if (DistanceToOutline(piece[i], flat) <= onB) continue;
          const int in = InsideEvenOdd(piece[i], flat) ? 1 : 0;
          if (side >= 0 && in != side) {
            here << "piece " << k << " lies on both sides of B";
            break;
          }
          side = in;
        }
      }
      if (here.str().empty()) {
        placeWhy.clear();
        break;
      }
      if (placeWhy.empty()) placeWhy = here.str();
    }
    out << placeWhy;
    if (out.str().empty()) {
      host_->SendMessage(tool_, TM_UNDO);
      if (Take() != before) out << "undo does not restore the drawing";
    }
    *why = out.str();
    return why->empty() ? Outcome::kRight : Outcome::kWrong;
  }

  // Runs one operation on one pair; `why` explains a wrong outcome.
  Outcome Check(const Pair& pair, Op op, std::string* why) {
    ObjectNumber a = 0, b = 0;
    Poly pa, pb;
    Snapshot before;
    if (!Choose(pair, op, &a, &b, &pa, &pb, &before, why)) return Outcome::kWrong;
    if (Refused(before, pa, pb, why)) return why->empty() ? Outcome::kRefused : Outcome::kWrong;

    std::vector<Poly> contours;
    const bool bStays = op == kIntersect || op == kSubtract;
    for (ObjectNumber n : Layer()) {
      if (bStays && n == b) continue;
      const ObjectHeader* h = host_->Header(n);
      if (h->kind == OBJ_GROUP) {
        for (ObjectNumber m : Members(*host_, n)) {
          if (host_->Header(m)->fillPattern != 0) contours.push_back(FineFlat(m));
        }
        continue;
      }
      contours.push_back(FineFlat(n));
    }
    // The pair may have been combined with B nudged to one of its four other places (a
    // sixteenth of a unit, or a 64th of the smaller shape's box, on each axis): the result must
    // be Clipper's for one of the five places, within the tolerance below.
    ClipperLib::ClipType type = op == kIntersect ? ClipperLib::ctIntersection
                                : op == kSubtract ? ClipperLib::ctDifference
                                                  : ClipperLib::ctUnion;
    const double areaA = EvenOddArea({pa}), areaB = EvenOddArea({pb});
    // Results are made of Fixed points: each crossing is rounded to 1/65536 unit. Crossings of
    // curves are found on their flattened polylines, which places them up to a flattening step
    // off along the curve.
    const bool curves = pair.a.curve || pair.b.curve;
    const double tol = (curves ? 5e-4 * (areaA + areaB) : 1e-3 * std::min(areaA, areaB)) +
                       (Perimeter(pa) + Perimeter(pb)) / 65536;
    // Both sides as Clipper's strictly simple polygons: the region must be the same (the area of
    // what lies in one and not the other within the tolerance), and so must the number of its
    // outer contours larger than the tolerance, so that two shapes merged across a hair do not
    // pass for their union. Holes are part of the region; how a hole pinched against the outer
    // contour is drawn (a hole, or a sliver beside it) does not matter.
    auto outers = [tol](const ClipperLib::Paths& paths) {
      int n = 0;
      for (const auto& path : paths) {
        n += ClipperLib::Orientation(path) && ClipperLib::Area(path) / (kScale * kScale) > tol ? 1 : 0;
      }
      return n;
    };
    ClipperLib::Paths ours;
    {
      ClipperLib::Clipper clip;
      clip.StrictlySimple(true);
      for (const Poly& c : contours) clip.AddPath(ToPath(c), ClipperLib::ptSubject, true);
      clip.Execute(ClipperLib::ctUnion, ours, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    }
    const double got = AreaOf(ours);
    const int gotContours = outers(ours);
    const int64_t nudge = NudgeOf(pair);
    // The attempts move B, left, up, then right and down by twice the step (so the places are
    // cumulative); Outline combines each object with the first one and so moves A.
    const int64_t places[5][2] = {{0, 0}, {0, -nudge}, {-nudge, -nudge}, {-nudge, nudge}, {nudge, nudge}};
    const bool movesA = op == kOutline;
    std::ostringstream out;
    for (const auto& place : places) {
      Shape moved = movesA ? pair.a : pair.b;
      for (LongPt& q : moved.pts) q.v += static_cast<Fixed>(place[0]), q.h += static_cast<Fixed>(place[1]);
      const Poly flat = Flatten(moved.pts, moved.curve, kSteps);
      ClipperLib::Clipper clip;
      clip.StrictlySimple(true);
      clip.AddPath(ToPath(movesA ? flat : pa), ClipperLib::ptSubject, true);
      clip.AddPath(ToPath(movesA ? pb : flat), ClipperLib::ptClip, true);
      ClipperLib::Paths expected;
      if (op == kOutline) {
        // Outline keeps the outer contours only: the union with its holes filled.
        ClipperLib::PolyTree tree;
        clip.Execute(type, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        for (const ClipperLib::PolyNode* node : tree.Childs) expected.push_back(node->Contour);
      } else {
        clip.Execute(type, expected, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
      }
      const double want = AreaOf(expected);
      const int wantContours = outers(expected);
      ClipperLib::Paths apart;
      {
        ClipperLib::Clipper x;
        x.AddPaths(ours, ClipperLib::ptSubject, true);
        x.AddPaths(expected, ClipperLib::ptClip, true);
        x.Execute(ClipperLib::ctXor, apart, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      }
      const double differ = AreaOf(apart);  // holes count against their outer contours
      if (std::getenv("ORACLE_VERBOSE")) {
        std::printf("  got %.9g want %.9g apart %.3g tol %.3g, %d/%d outer contours\n", got, want, differ, tol,
                    gotContours, wantContours);
      }
      if (differ <= tol && gotContours == wantContours) {
        out.str("");
        break;
      }
      if (out.str().empty()) {
        out << "area " << got << " instead of " << want << ", " << differ << " of it apart (tolerance " << tol
            << "), " << gotContours << " outer contours instead of " << wantContours;
      }
    }
    if (out.str().empty()) {
      host_->SendMessage(tool_, TM_UNDO);
      if (Take() != before) out << "undo does not restore the drawing";
    }
    *why = out.str();
    return why->empty() ? Outcome::kRight : Outcome::kWrong;
  }
};

const struct {
  Op op;
  const char* name;
} kOps[] = {{kAdd, "Add"}, {kIntersect, "Intersect"}, {kSubtract, "Subtract"}, {kOutline, "Outline"}};

TEST_F(CombineOracleTest, SeededFamiliesAreRightOrRefused) {
  const struct {
    Op op;
    const char* name;
  } withSlice[] = {{kAdd, "Add"}, {kIntersect, "Intersect"}, {kSubtract, "Subtract"}, {kOutline, "Outline"}, {kSlice, "Slice"}};
  for (const FamilyInfo& family : kFamilies) {
    std::mt19937 rng(family.seed);
    int right = 0, refused = 0, refusedOverlapping = 0;
    for (int i = 0; i < family.count; ++i) {
      Pair pair = family.make(rng);
      for (const auto& op : withSlice) {
        std::string why;
        Outcome o = op.op == kSlice ? CheckSlice(pair, &why) : Check(pair, op.op, &why);
        right += o == Outcome::kRight;
        refused += o == Outcome::kRefused;
        refusedOverlapping += o == Outcome::kRefused && refusedOverlapping_ && op.op != kOutline;
        if (o == Outcome::kRefused && std::getenv("ORACLE_VERBOSE")) {
          std::printf("refused %s #%d %s%s: %s\n", family.name, i, op.name, refusedOverlapping_ ? " (overlapping)" : "",
                      Messages()[0].c_str());
          if (refusedOverlapping_) std::printf("  A %s\n  B %s\n", Describe(pair.a).c_str(), Describe(pair.b).c_str());
        }
        if (o == Outcome::kWrong) {
          ADD_FAILURE() << family.name << " #" << i << " " << op.name << ": " << why << "\n  A " << Describe(pair.a)
                        << "\n  B " << Describe(pair.b);
        }
      }
    }
    const double commands = std::max(1, right + refused);
    std::printf("%-30s %4d right, %3d refused (%.1f%%); %d refused of shapes that overlap (%.1f%%, Outline aside)\n",
                family.name, right, refused, 100.0 * refused / commands, refusedOverlapping,
                100.0 * refusedOverlapping / commands);
    // In general position only shapes that do not meet are refused (Outline also refuses a
    // merged shape whose outline would run through itself).
    if (std::string(family.name) == "general position") {
      EXPECT_EQ(refusedOverlapping, 0);
    }
    // Shapes that touch or meet at a tangent are combined: fewer than 2 in 100 commands on shapes
    // that overlap are refused.
    const std::set<std::string> touching = {"shared vertices and edges", "vertices on or beside edges",
                                            "lattice vertices", "tangent ovals"};
    if (touching.count(family.name)) {
      EXPECT_LT(refusedOverlapping, 0.02 * commands) << family.name;
    }
  }
}

// Found by the seeded families: two random stars whose first two attempts stop at a later contour
// (more pieces than the walk may take) after building the earlier ones, and which the attempt
// with B moved again combines. The result is that attempt's alone: as many contours as Clipper's
// union (an outer contour and its holes) at one of B's places, no stray holes of the failed
// attempts beside them, which the region check cannot see (they are a few hundredths of a square
// unit).
TEST_F(CombineOracleTest, FailedAttemptsLeaveNothingBehind) {
  std::mt19937 rng(1010);
  Pair pair;
  for (int i = 0; i <= 5; ++i) pair = Stars(rng);  // random stars #5
  ObjectNumber a = 0, b = 0;
  Poly pa, pb;
  Snapshot before;
  std::string why;
  ASSERT_TRUE(Choose(pair, kAdd, &a, &b, &pa, &pb, &before, &why)) << why;
  ASSERT_TRUE(Messages().empty()) << Messages()[0];
  const size_t made = Layer().size();
  std::set<size_t> contours;
  const int64_t nudge = NudgeOf(pair);
  const int64_t places[5][2] = {{0, 0}, {0, -nudge}, {-nudge, -nudge}, {-nudge, nudge}, {nudge, nudge}};
  for (const auto& place : places) {
    Shape moved = pair.b;
    for (LongPt& q : moved.pts) q.v += static_cast<Fixed>(place[0]), q.h += static_cast<Fixed>(place[1]);
    ClipperLib::Clipper clip;
    clip.StrictlySimple(true);
    clip.AddPath(ToPath(pa), ClipperLib::ptSubject, true);
    clip.AddPath(ToPath(Flatten(moved.pts, false)), ClipperLib::ptClip, true);
    ClipperLib::Paths united;
    clip.Execute(ClipperLib::ctUnion, united, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    contours.insert(united.size());
  }
  EXPECT_TRUE(contours.count(made)) << made << " objects";
  host_->SendMessage(tool_, TM_UNDO);
  EXPECT_EQ(Take(), before);
  host_->SendMessage(tool_, TM_UNDO);  // redo
  host_->SendMessage(tool_, TM_FORGET_UNDO);
  EXPECT_EQ(Layer().size(), made);
  ExpectWholeDocument("after the Add");
}

Shape SquareShape(double x0, double y0, double x1, double y1) {
  return PolygonShape({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Pairs that were combined wrongly without a word, each with the operations it failed.
TEST_F(CombineOracleTest, NamedPairsGiveTheRightResult) {
  const double d = 20 - 0.14;  // two ovals of radius 10 overlapping by 0.14
  const struct {
    const char* name;
    Pair pair;
  } cases[] = {
      {"two triangles: Add lost both", {PolygonShape({{40, 20}, {0, 50}, {10, 40}}), PolygonShape({{50, 0}, {50, 50}, {0, 50}})}},
      {"squares 40,000 units across", {SquareShape(-30000, -30000, 10000, 10000), SquareShape(-10000, -12000, 30000, 28000)}},
      {"tangent ovals overlapping by 0.14", {EllipseShape(0, 0, 10, 10), EllipseShape(d, 0, 10, 10)}},
      {"tangent ovals overlapping by 0.14, slanted", {EllipseShape(0, 0, 10, 10), EllipseShape(d * 0.6, d * 0.8, 10, 10)}},
      {"B's vertices on A's edges", {SquareShape(0, 0, 20, 20), PolygonShape({{10, 0}, {25, 10}, {10, 20}, {0, 10}})}},
      {"a sliver of 0.003 units", {SquareShape(1, 1, 1.003, 1.003), SquareShape(1.0015, 1.0005, 1.0045, 1.0025)}},
      // Found by the seeded families: B's vertices a thousandth beside A's long edge.
      {"vertices a thousandth beside an edge",
       {Shape{false, {{414822, -372319}, {333722, -373838}, {-251624, 480792}, {414822, -372319}}},
        Shape{false, {{70981, -95934}, {40366, 54590}, {-375869, 24229}, {-203973, 411335}, {70981, -95934}}}}},
      // Found by the seeded families: a triangle within a wide polygon, cut as a hole through
      // segments longer than half the coordinate range (the host's split wrapped there).
      {"a hole in a wide polygon",
       {Shape{false, {{790612261, 1128886490}, {1215716503, 907759671}, {1430174730, -538210978},
                      {-961840720, -721052668}, {-1423234454, 205852038}, {790612261, 1128886490}}},
        Shape{false, {{-439957914, 250215466}, {-377463324, 51198736}, {-988947314, 194859975}, {-439957914, 250215466}}}}},
      // The hole cut's line reaches ten units beyond A's box: here beyond the coordinate range.
      {"a hole at the edge of the range", {SquareShape(-32765, -1000, -30000, 1000), SquareShape(-31500, -200, -31000, 300)}},
      // Found by the seeded families: two wide ovals overlapping by about a unit, whose crossings
      // the flattening of large cubics used to miss (Outline kept both as they were).
      {"wide ovals overlapping by a unit", {EllipseShape(0, 0, 7718.0016, 7718.0016),
                                            EllipseShape(7809.8969, 13445.7054, 7832.4312, 7832.4312)}},
      // Found by the seeded families: ovals overlapping by 0.02, less than the inside tests' walk
      // strays from the curves, and by less than the flattening can see (refused until the curves
      // were split finer where they come close).
      {"ovals overlapping by 0.02", {EllipseShape(0, 0, 562973 / 65536.0, 562973 / 65536.0),
                                     EllipseShape(-260063 / 65536.0, -1019978 / 65536.0, 490948 / 65536.0, 490948 / 65536.0)}},
      {"ovals whose polylines do not cross", {EllipseShape(0, 0, 370761 / 65536.0, 370761 / 65536.0),
                                              EllipseShape(1051827 / 65536.0, -125864 / 65536.0, 688569 / 65536.0, 688569 / 65536.0)}},
  };
  for (const auto& c : cases) {
    for (const auto& op : kOps) {
      std::string why;
      Outcome o = Check(c.pair, op.op, &why);
      if (o == Outcome::kRefused && op.op == kOutline) continue;  // an outline through itself
      EXPECT_EQ(o, Outcome::kRight) << c.name << " " << op.name << ": " << why << " " << (Messages().empty() ? "" : Messages()[0]);
    }
  }
}

// Shapes apart whose boxes nest: Add is refused with "do not touch" and deletes nothing;
// Outline keeps both, Subtract leaves A as it is.
TEST_F(CombineOracleTest, DisjointShapesInEachOthersBoxAreNotTaken) {
  // The top-left corner of the small triangle's box lies inside the big one, the triangle not.
  const Shape corner = PolygonShape({{8.5, 2.5}, {8.5, 8.5}, {2.5, 8.5}});
  const Pair pairs[] = {
      {corner, PolygonShape({{0, 0}, {10, 0}, {0, 10}})},
      {PolygonShape({{0, 0}, {10, 0}, {0, 10}}), corner},
      {PolygonShape({{0, 0}, {30, 0}, {0, 30}}), SquareShape(22, 22, 27, 27)},
      {SquareShape(22, 22, 27, 27), PolygonShape({{0, 0}, {30, 0}, {0, 30}})},
      {AsCurve(PolygonShape({{0, 0}, {30, 0}, {0, 30}})), EllipseShape(24, 24, 3, 3)},
  };
  for (const Pair& pair : pairs) {
    std::string why;
    EXPECT_EQ(Check(pair, kAdd, &why), Outcome::kRefused) << why;
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "The objects do not touch.");
    for (Op op : {kOutline, kSubtract}) {
      EXPECT_EQ(Check(pair, op, &why), Outcome::kRight) << why;
      EXPECT_EQ(Layer().size(), 2u);
    }
  }
}

// Ovals overlapping by 0.02 are combined only on the second run, with the curves split finer
// where they meet: memory running out anywhere on the way rolls the whole command back.
TEST_F(CombineOracleTest, RunningOutOfMemoryInTheRefinedRunRollsBack) {
  const ObjectNumber a = Make(EllipseShape(0, 0, 562973 / 65536.0, 562973 / 65536.0));
  const ObjectNumber b =
      Make(EllipseShape(-260063 / 65536.0, -1019978 / 65536.0, 490948 / 65536.0, 490948 / 65536.0));
  ExpectEveryFailedAddRollsBack(a, b, "Out of memory while\ncombining objects.");
}

// Found by the seeded families: shapes under a unit across, whose slice left a tail piece with
// its ends a hair apart that the result object closed (refused as a cut that opened nothing).
TEST_F(CombineOracleTest, SliceOfSmallShapesIsCut) {
  const Pair pairs[] = {
      {Shape{false, {{204595, 201593}, {206265, 194310}, {194636, 183996}, {188969, 205800}, {193916, 207773}, {204595, 201593}}},
       Shape{false, {{195402, 205932}, {200596, 197656}, {201793, 193585}, {205332, 191601}, {204123, 189707}, {195402, 205932}}}},
      {Shape{true, {{196608, 208919}, {203407, 208919}, {208919, 203407}, {208919, 196608}, {208919, 196608}, {208919, 189809},
                    {203407, 184297}, {196608, 184297}, {196608, 184297}, {189809, 184297}, {184297, 189809}, {184297, 196608},
                    {184297, 196608}, {184297, 203407}, {189809, 208919}, {196608, 208919}}},
       Shape{true, {{174409, 207483}, {180143, 207483}, {184791, 202835}, {184791, 197102}, {184791, 197102}, {184791, 191368},
                    {180143, 186720}, {174409, 186720}, {174409, 186720}, {168676, 186720}, {164028, 191368}, {164028, 197102},
                    {164028, 197102}, {164028, 202835}, {168676, 207483}, {174409, 207483}}}},
  };
  for (const Pair& pair : pairs) {
    std::string why;
    EXPECT_EQ(CheckSlice(pair, &why), Outcome::kRight) << why << (Messages().empty() ? "" : Messages()[0]);
  }
}

}  // namespace
