// Cutting a path into the pieces a dash pattern draws. Pure geometry, no host state, so that the
// fuzz target can run it on any record.
#pragma once

#include <cstddef>
#include <vector>

#include "host/dash.h"

namespace hostapp::dash {

struct Pt {
  double x, y;
};

// An area in the path's pixels; a side may be infinite.
struct Box {
  double left, top, right, bottom;
};

// A pattern whose whole repeat is shorter than this many device pixels is drawn solid: its gaps
// could not be seen, and cutting would cost a piece per fraction of a pixel.
constexpr double kMinPeriodPixels = 1.0;
// At most this many pieces a path; the rest of the path is then drawn as one solid piece.
constexpr size_t kMaxPieces = 1 << 16;

// The drawn pieces of the polyline `path` (device pixels) under the pattern `dash`, whose lengths
// are document units and `unit` device pixels each; the pattern starts `phase` document units in.
// Odd segments (1st, 3rd ...) draw, even ones skip. A solid pattern (count 0, a repeat of no
// length, or one below kMinPeriodPixels) answers the whole path as one piece. Cost: O(points +
// pieces), pieces at most kMaxPieces.
// With `within`, a piece whose points all lie beside that box is cut but not answered, and the
// stretches of a segment far outside the box are passed over a whole number of repeats at a time:
// the pattern lies along the whole path as without the box (the answered pieces are the same, and
// the limit falls where it would), but a path costs what lies near the box, not its length.
std::vector<std::vector<Pt>> DrawnPieces(const std::vector<Pt>& path, const DashRecord& dash, double phase,
                                         double unit, const Box* within = nullptr);

}  // namespace hostapp::dash
