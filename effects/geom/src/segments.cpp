// Crossing of two straight segments, and the boxes around segments.
//
// The coordinate differences are formed in 64 bits and the determinants in 128 bits, so the
// decisions (parallel, collinear, crossing within both segments) are exact for any coordinates
// a point list can hold, at any scale: two segments a ten-thousandth of a unit long are as
// parallel or as crossing as two of ten thousand units. Only the crossing parameters themselves
// are rounded, once, when they become 2.30 fractions.
#include "geom/segments.h"

#include "host_calls.h"

namespace dx::geom {
namespace {

using namespace host;
using Wide = __int128;

int64_t Diff(Fixed a, Fixed b) { return static_cast<int64_t>(a) - b; }

// 0 <= n / d < 1 for d != 0, exactly.
bool InUnitRange(Wide n, Wide d) {
  if (d < 0) n = -n, d = -d;
  return n >= 0 && n < d;
}

// n / d in [0, 1) as a 2.30 fraction below 1.0: a value that rounds up to 1.0 stays on the
// segment it was found on.
Fract ToFract(Wide n, Wide d) {
  const Fract t = HostExtendedToFract(static_cast<long double>(n) / static_cast<long double>(d));
  return t >= kParamOne ? kParamOne - 1 : (t < 0 ? 0 : t);
}

}  // namespace

void IntersectSegments(const LongPt* a, const LongPt* b, Fract* out, int16_t& error) {
  out[0] = kNoCrossing;
  out[1] = kNoCrossing;
  const int64_t p = Diff(a[1].v, a[0].v);
  const int64_t q = Diff(b[0].v, b[1].v);
  const int64_t r = Diff(a[0].v, b[0].v);
  const int64_t s = Diff(a[1].h, a[0].h);
  const int64_t u = Diff(b[0].h, b[1].h);
  const int64_t w = Diff(a[0].h, b[0].h);
  const Wide d = static_cast<Wide>(p) * u - static_cast<Wide>(q) * s;
  const Wide e = static_cast<Wide>(q) * w - static_cast<Wide>(r) * u;
  if (d == 0) {
    const bool aIsSegment = p != 0 || s != 0;
    const bool bIsSegment = q != 0 || u != 0;
    // Parallel; e is 0 when A's start lies on B's line as well: the two lie on one line.
    if (e == 0 && aIsSegment && bIsSegment) error = kErrorEdge;
    return;
  }
  if (!InUnitRange(e, d)) return;
  const Wide f = static_cast<Wide>(r) * s - static_cast<Wide>(p) * w;
  if (!InUnitRange(f, d)) return;
  out[0] = ToFract(e, d);
  out[1] = ToFract(f, d);
}

void SegmentBox(const LongPt* pair, LongRect* box) {
  box->top = pair[0].v;
  box->left = pair[0].h;
  box->bottom = pair[0].v;
  box->right = pair[0].h;
  HostExtendLongRect(box, &pair[1]);
}

uint8_t BoxesMeet(const LongRect* a, const LongRect* b) {
  LongRect out;
  HostSectLongRect(a, b, &out);
  return out.bottom >= out.top && out.right >= out.left;
}

uint8_t BoxInside(const LongRect* outer, const LongRect* inner) {
  return inner->top >= outer->top && inner->left >= outer->left &&
         inner->bottom <= outer->bottom && inner->right <= outer->right;
}

}  // namespace dx::geom
