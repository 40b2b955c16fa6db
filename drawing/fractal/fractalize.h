// The fractal tool's engine: each straight piece of a path becomes three pieces whose inner
// points are pushed sideways by a pseudo-random amount, recursively; curves are first cut into
// three straight pieces per Bezier segment and come out as polygons.
#pragma once

#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"

namespace fractal {

constexpr uint32_t kSignature = FourCC("Flin");
// toolData when nothing is stored yet: wiggle 10 (high word), density 4 (low word).
constexpr uint32_t kDefaultSettings = 0x000A0004;
constexpr int16_t kMaxWiggle = 20;
constexpr int16_t kMaxDensity = 5;
// No resulting path may have more points than this.
constexpr int64_t kPointLimit = 1500;

// The module's pseudo-random source: state 1 when the module is loaded, never reseeded, so the
// same selection fractalized after a fresh load comes out the same. Each draw is
// s = s x 22695477 + 1 (mod 2^32) and yields bits 16..30 of s.
class RandomSource {
 public:
  uint32_t state() const { return state_; }
  // 0 .. 32767.
  int32_t Next() {
    state_ = state_ * 22695477u + 1u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_ = 1;
};

// What the per-object procedure needs besides the object. `tooManyPoints` is shown (with the
// object left as it was) when a result would exceed kPointLimit.
struct FractalSettings {
  int16_t density = 0;
  Fixed wiggleFactor = 0;  // W: the sideways push as a fraction of a piece's length
  RandomSource* random = nullptr;
  void (*tooManyPoints)() = nullptr;
};

// W for a wiggle setting: wiggle / 10 x 0.09375 (wiggle 10 gives 0.09375, 20 gives 0.1875).
Fixed WiggleFactor(int16_t wiggle);

// Points a fractalized polygon of n points gets: (n - 1) x 3^density + 1.
int64_t PolygonResultCount(int64_t n, int density);
// Density used for a curve: density - 1 above 2, else 1.
int CurveDensity(int density);
// Points a fractalized curve of n points gets: (n - n/4) x 3^d' + 1.
int64_t CurveResultCount(int64_t n, int density);

// Fractalizes one object in place: nothing when it is locked; other kinds are first made paths
// (a polygon when the host calls them polygonal, a curve otherwise). A result above the point
// limit, or memory running out, leaves the object as it was.
void FractalizeObject(int16_t object, const FractalSettings& settings);

}  // namespace fractal
