// Cutting paths into the pieces of a dash pattern (dash_pieces.cpp), on the geometry alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dash_pieces.h"

namespace {

using hostapp::dash::DrawnPieces;
using hostapp::dash::Pt;

DashRecord Dash(std::initializer_list<double> lengths) {
  DashRecord d{};
  d.count = static_cast<int16_t>(lengths.size());
  int i = 0;
  for (double l : lengths) d.lengths[i++] = static_cast<Fixed>(l * 65536);
  return d;
}

// "(0,0)-(10,0) (15,0)-(25,0)": each piece's points.
std::string Text(const std::vector<std::vector<Pt>>& pieces) {
  std::string s;
  for (const auto& piece : pieces) {
    if (!s.empty()) s += " ";
    for (size_t i = 0; i < piece.size(); ++i) {
      if (i) s += "-";
      char p[48];
      std::snprintf(p, sizeof p, "(%g,%g)", piece[i].x, piece[i].y);
      s += p;
    }
  }
  return s;
}

TEST(DashPieces, PatternsAlongAPath) {
  const std::vector<Pt> line{{0, 0}, {40, 0}};
  struct {
    const char* what;
    std::vector<Pt> path;
    DashRecord dash;
    double phase, unit;
    const char* pieces;
  } cases[] = {
      {"solid", line, DashRecord{}, 0, 1, "(0,0)-(40,0)"},
      {"10 on, 5 off", line, Dash({10, 5}), 0, 1, "(0,0)-(10,0) (15,0)-(25,0) (30,0)-(40,0)"},
      {"starting 12 into the pattern", line, Dash({10, 5}), 12, 1, "(3,0)-(13,0) (18,0)-(28,0) (33,0)-(40,0)"},
      {"a phase past a whole repeat", line, Dash({10, 5}), 27, 1, "(3,0)-(13,0) (18,0)-(28,0) (33,0)-(40,0)"},
      {"two pixels a unit", line, Dash({10, 5}), 0, 2, "(0,0)-(20,0) (30,0)-(40,0)"},
      {"round a corner in one piece", {{0, 0}, {10, 0}, {10, 10}}, Dash({15, 5}), 0, 1, "(0,0)-(10,0)-(10,5)"},
      {"gaps only", line, Dash({0, 5}), 0, 1, ""},
      {"negative lengths count as 0", line, Dash({-8, 10, 10, 5}), 0, 1, "(10,0)-(20,0) (35,0)-(40,0)"},
      {"a repeat below a pixel is solid", line, Dash({0.25, 0.25}), 0, 1, "(0,0)-(40,0)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(DrawnPieces(c.path, c.dash, c.phase, c.unit)), c.pieces) << c.what;
  }
}

TEST(DashPieces, APathTooFineToCutEndsSolid) {
  // 1 on, 1 off over 300000 pixels would be 150000 pieces: the rest after the limit is solid.
  auto pieces = DrawnPieces({{0, 0}, {300000, 0}}, Dash({1, 1}), 0, 1);
  ASSERT_EQ(pieces.size(), hostapp::dash::kMaxPieces + 1);
  EXPECT_EQ(pieces.back().back().x, 300000);
  EXPECT_EQ(pieces.back().front().x, 2.0 * hostapp::dash::kMaxPieces - 1) << "where the last piece ended";
}

// A box keeps only the pieces that reach it, and each is the very piece cut without it: the
// pattern is laid from the path's start, and the limit falls where it did.
TEST(DashPieces, ABoxKeepsThePiecesThatReachItWhereTheyWere) {
  const std::vector<Pt> path{{-5000, 3}, {5000, 3}, {5000, 900}, {-5000, 900}};
  const DashRecord dash = Dash({7, 3, 2, 3});
  const hostapp::dash::Box box{100, -20, 160, 40};
  std::vector<std::vector<Pt>> reaching;
  for (const auto& piece : DrawnPieces(path, dash, 4, 1)) {
    double l = piece[0].x, r = l;
    for (const Pt& q : piece) l = std::min(l, q.x), r = std::max(r, q.x);
    if (r >= box.left && l <= box.right && piece[0].y <= box.bottom) reaching.push_back(piece);
  }
  EXPECT_GE(reaching.size(), 7u) << "about 60 pixels of a 15-pixel repeat with two dashes";
  EXPECT_EQ(Text(DrawnPieces(path, dash, 4, 1, &box)), Text(reaching));

  const hostapp::dash::Box end{299990, -1, 300010, 1};
  auto kept = DrawnPieces({{0, 0}, {300000, 0}}, Dash({1, 1}), 0, 1, &end);
  ASSERT_EQ(kept.size(), 1u) << "only the solid rest after the limit reaches the end";
  EXPECT_EQ(kept[0].front().x, 2.0 * hostapp::dash::kMaxPieces - 1);
}

// Long paths through a small box: the stretches far outside it are passed over, yet every piece
// that crosses the box is answered, and each answered piece is one the path cuts without the box,
// at the same place to rounding.
TEST(DashPieces, PassingOverFarStretchesKeepsEveryPieceInPlace) {
  const hostapp::dash::Box box{480, 300, 520, 340};
  struct {
    const char* what;
    std::vector<Pt> path;
    DashRecord dash;
    double phase, unit;
  } cases[] = {
      {"a diagonal far past both sides", {{-90000, -60000}, {91000, 61000}}, Dash({3, 2}), 1.7, 0.4},
      {"the same line the other way", {{91000, 61000}, {-90000, -60000}}, Dash({3, 2}), 0.3, 0.4},
      {"four dashes, a level line", {{-200000, 320}, {200000, 320}}, Dash({7, 3, 2, 3}), 4, 1.5},
      {"corners in and out of the box", {{-80000, 310}, {500, 310}, {500, 90000}, {510, 90000}, {510, -70000}},
       Dash({5, 5}), 2.5, 1},
      {"a path that misses the box", {{-80000, 1000}, {80000, 1000}, {80000, 2000}}, Dash({3, 2}), 0, 0.4},
  };
  auto crosses = [&](const std::vector<Pt>& piece) {
    for (size_t i = 0; i + 1 < piece.size(); ++i) {
      // Sampled densely enough for pieces of a few pixels.
      for (int k = 0; k <= 64; ++k) {
        const double x = piece[i].x + (piece[i + 1].x - piece[i].x) * k / 64;
        const double y = piece[i].y + (piece[i + 1].y - piece[i].y) * k / 64;
        if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) return true;
      }
    }
    return false;
  };
  auto same = [](const std::vector<Pt>& a, const std::vector<Pt>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::fabs(a[i].x - b[i].x) > 1e-6 || std::fabs(a[i].y - b[i].y) > 1e-6) return false;
    }
    return true;
  };
  for (const auto& c : cases) {
    const auto all = DrawnPieces(c.path, c.dash, c.phase, c.unit);
    const auto kept = DrawnPieces(c.path, c.dash, c.phase, c.unit, &box);
    size_t at = 0, crossing = 0;
    for (const auto& piece : kept) {
      while (at < all.size() && !same(all[at], piece)) ++at;
      ASSERT_LT(at, all.size()) << c.what << ": a piece the path does not cut: " << Text({piece});
    }
    for (const auto& piece : all) {
      if (!crosses(piece)) continue;
      ++crossing;
      EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return same(k, piece); }))
          << c.what << ": lost " << Text({piece});
    }
  }
}

}  // namespace
