// The object builder's slot 39: an arc given on the part of its ellipse's rectangle that the
// arc passes through (the quarters it crosses), with its start and sweep angles. The builder
// keeps arcs on their whole ellipse, so the whole rectangle is recovered from the cut one and
// the arc is built as slot 38 builds it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "bind.h"
#include "host/geometry.h"
#include "host/procs.h"

namespace hostapp {
namespace {

DrawArcExplicitProc g_wholeArc = nullptr;

// The sides of the whole rectangle that were moved in by half a width or height: which follow
// from the quarters of the arc's first and last whole degree.
struct Cut {
  bool left = false, right = false, top = false, bottom = false;
};

Cut CutOf(Fixed start, Fixed sweep) {
  auto degrees = [](Fixed a) { return static_cast<int64_t>(a / 65536.0 * 180.0 / M_PI); };
  const int64_t s = degrees(start), w = degrees(sweep);
  Cut c;
  if (w > 180 || w < -180) return c;
  auto mod = [](int64_t v) { return ((v % 360) + 360) % 360; };
  const int64_t a = mod(s), b = mod(s + w);
  const int64_t f = w < 0 ? b : a;
  int64_t g = (w < 0 ? a : b) - 1;
  if (g < 0) g = 359;
  const int qf = static_cast<int>(f / 90) + 1, qg = static_cast<int>(g / 90) + 1;
  c.left = (qf == 1 && (qg == 1 || qg == 4)) || (qf == 4 && (qg == 4 || qg == 1));
  c.bottom = (qf == 1 && (qg == 1 || qg == 2)) || (qf == 2 && (qg == 2 || qg == 1));
  c.right = (qf == 2 && (qg == 2 || qg == 3)) || (qf == 3 && (qg == 3 || qg == 2));
  c.top = (qf == 3 && (qg == 3 || qg == 4)) || (qf == 4 && (qg == 4 || qg == 3));
  return c;
}

void BuildArcOnQuarters(int16_t flags, const LongRect* cut, Fixed start, Fixed sweep) {
  if (!cut || !g_wholeArc) return;
  const Cut c = CutOf(start, sweep);
  const int64_t width = static_cast<int64_t>(cut->right) - cut->left;
  const int64_t height = static_cast<int64_t>(cut->bottom) - cut->top;
  auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  LongRect whole = *cut;
  if (c.left) whole.left = sat(whole.left - width);
  if (c.right) whole.right = sat(whole.right + width);
  if (c.top) whole.top = sat(whole.top - height);
  if (c.bottom) whole.bottom = sat(whole.bottom + height);
  g_wholeArc(flags, &whole, start, sweep);
}

}  // namespace

HostProc ArcOnQuartersProc(HostProc wholeArc) {
  g_wholeArc = reinterpret_cast<DrawArcExplicitProc>(wholeArc);
  return reinterpret_cast<HostProc>(&BuildArcOnQuarters);
}

}  // namespace hostapp
