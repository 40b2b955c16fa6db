// A least-squares fit of cubic Bezier pieces through a run of points (HostFitCurves).
#pragma once

#include <vector>

namespace hostapp::fit {

struct Pt {
  double x = 0, y = 0;
};

struct FitOptions {
  double tolerance = 1.0;     // the largest distance of a point from its piece
  double cornerAngle = 0.0;   // degrees: a point whose inner angle is below this starts a new run
  int cornerSpan = 1;         // the inner angle is measured to the points this far on either side
  int minPoints = 2;          // the fewest points a piece spans (a run shorter than this is a line)
  int iterations = 4;         // rounds of Newton reparameterisation before a piece is split
};

// Four points a piece (start, two controls, end); each piece starts where the one before it
// ended. Fewer than two distinct points give no piece. A closed run (its last point its first)
// stays closed, and where its join is no corner the pieces meet there with one tangent.
std::vector<Pt> FitCubics(const std::vector<Pt>& points, const FitOptions& options);

}  // namespace hostapp::fit
