// The polygon rule against Clipper's open-path intersection: the same line family over seeded
// random polygons, piece by piece within 1/256 unit, on lines that pass no vertex closely.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "hatch_shapes.h"

namespace {

using hatch::HatchGeometry;
using hatch::HatchSegment;

struct Piece {
  double h1, v1, h2, v2;  // raw 16.16 units, ends ordered
};

Piece Ordered(double h1, double v1, double h2, double v2) {
  // Makes the direction of a piece irrelevant: (5, 0)-(2, 9) becomes (2, 9)-(5, 0), and a vertical
  // piece is ordered by v.
  if (h1 > h2 || (h1 == h2 && v1 > v2)) return {h2, v2, h1, v1};
  return {h1, v1, h2, v2};
}

TEST(HatchClipper, PolygonPiecesMatchClipperAwayFromVertices) {
  // Two families along the axes and one slanted, so each of the three sweeps in Generate is run.
  const HatchGeometry families[] = {{0, 7 << 16, 0, 3 << 16}, {11 << 16, 0, 1 << 16, 0}, {13 << 16, 9 << 16, 0, 0}};
  int compared = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    // Over the twelve seeds the first argument runs from 8 to 61; seed 9 gives 63 % 60 = 3, hence
    // 8.
    hatch::Shape poly = hatch::shapes::Star(5 + static_cast<int>(seed * 7 % 60), seed);
    for (const HatchGeometry& g : families) {
      double A = g.hSpacing, B = g.vSpacing;
      // Which line of the family a point is on: A v + B h is constant along a line.
      auto key = [&](double h, double v) { return (A * (v + g.vOffset) + B * (h + g.hOffset)) / (A * A + B * B == 0 ? 1 : std::sqrt(A * A + B * B)); };
      // Distance between neighbouring lines: the spacing itself for the axis families, and 13 * 9
      // / sqrt(13 * 13 + 9 * 9), about 7.4 units, for the slanted one.
      double step = (A == 0 || B == 0) ? std::max(std::fabs(A), std::fabs(B)) : std::fabs(A * B) / std::sqrt(A * A + B * B);
      hatch::Shape box = poly;
      box.kind = hatch::ShapeKind::kRect;
      // As a rectangle the shape gives each line uncut from side to side of the box. Clipper cuts
      // these chords, so the test checks the cutting and not where the lines are placed.
      std::vector<HatchSegment> chords = hatch::GeneratePieces(g, box), ours = hatch::GeneratePieces(g, poly);

      ClipperLib::Clipper c;
      ClipperLib::Path outline;
      // Raw 16.16 values go in as integers, so Clipper's crossings are rounded to 1/65536 unit.
      for (const LongPt& p : poly.points) outline.push_back(ClipperLib::IntPoint(p.h, p.v));
      c.AddPath(outline, ClipperLib::ptClip, true);
      for (const HatchSegment& s : chords) {
        c.AddPath(ClipperLib::Path{ClipperLib::IntPoint(s.h1, s.v1), ClipperLib::IntPoint(s.h2, s.v2)}, ClipperLib::ptSubject, false);
      }
      // Clipper returns open paths only through a PolyTree; executing into plain Paths is an error
      // when open subjects were added.
      ClipperLib::PolyTree tree;
      c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
      ClipperLib::Paths open;
      ClipperLib::OpenPathsFromPolyTree(tree, open);

      std::map<long, std::vector<Piece>> byLine[2];
      for (const HatchSegment& s : ours) {
        byLine[0][std::lround(key((s.h1 + s.h2) / 2.0, (s.v1 + s.v2) / 2.0) / step)].push_back(Ordered(s.h1, s.v1, s.h2, s.v2));
      }
      for (const ClipperLib::Path& p : open) {
        if (p.size() < 2) continue;
        const auto& a = p.front();
        const auto& z = p.back();
        // Cutter::Append drops pieces whose ends round to the same point, so Clipper's are dropped
        // too, or the counts would differ.
        if (a.X == z.X && a.Y == z.Y) continue;
        byLine[1][std::lround(key((a.X + z.X) / 2.0, (a.Y + z.Y) / 2.0) / step)].push_back(
            Ordered(static_cast<double>(a.X), static_cast<double>(a.Y), static_cast<double>(z.X), static_cast<double>(z.Y)));
      }
      for (auto& [line, pieces] : byLine[1]) {
        double k = line * step;
        bool nearVertex = false;
        for (const LongPt& p : poly.points) nearVertex |= std::fabs(key(p.h, p.v) - k) < 65536.0;
        if (nearVertex) continue;
        // A line missing from our side gets an empty list here and fails the count check below.
        std::vector<Piece>& mine = byLine[0][line];
        auto less = [](const Piece& x, const Piece& y) { return x.h1 != y.h1 ? x.h1 < y.h1 : x.v1 < y.v1; };
        std::sort(pieces.begin(), pieces.end(), less);
        std::sort(mine.begin(), mine.end(), less);
        // Must be an ASSERT: the loop below indexes both lists by the same i and would run past
        // the shorter one.
        ASSERT_EQ(mine.size(), pieces.size()) << "seed " << seed << " line " << line;
        for (size_t i = 0; i < mine.size(); ++i) {
          EXPECT_NEAR(mine[i].h1, pieces[i].h1, 256) << seed;
          EXPECT_NEAR(mine[i].v1, pieces[i].v1, 256) << seed;
          EXPECT_NEAR(mine[i].h2, pieces[i].h2, 256) << seed;
          EXPECT_NEAR(mine[i].v2, pieces[i].v2, 256) << seed;
          ++compared;
        }
      }
    }
  }
  // Skipped lines add nothing to the count, so this keeps the test from passing with little or
  // nothing compared.
  EXPECT_GT(compared, 1000);
}

}  // namespace
