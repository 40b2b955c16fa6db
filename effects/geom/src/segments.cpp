// Crossing of two straight segments in extended precision, and the boxes around segments.
//
// The coordinate differences are formed in 32 bits (as the host forms them) and turned into
// document units by the host's HostFixedToReal, so every product below is of values that an
// 80-bit real holds exactly or nearly so. The crossing parameters are solved by Cramer's rule;
// a determinant below 1e-5 square units means parallel segments.
#include "geom/segments.h"

#include "host_calls.h"

namespace dx::geom {
namespace {

using namespace host;

constexpr long double kEpsilon = 1e-5L;

long double Real(Fixed a, Fixed b) {
  return HostFixedToReal(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}

long double Abs(long double x) { return x < 0 ? -x : x; }

}  // namespace

void IntersectSegments(const LongPt* a, const LongPt* b, Fract* out, int16_t& error) {
  out[0] = kNoCrossing;
  out[1] = kNoCrossing;
  const long double p = Real(a[1].v, a[0].v);
  const long double q = Real(b[0].v, b[1].v);
  const long double r = Real(a[0].v, b[0].v);
  const long double s = Real(a[1].h, a[0].h);
  const long double u = Real(b[0].h, b[1].h);
  const long double w = Real(a[0].h, b[0].h);
  const long double d = p * u - q * s;
  const long double e = q * w - r * u;
  if (Abs(d) < kEpsilon) {
    const bool aIsSegment = Abs(p) >= kEpsilon || Abs(s) >= kEpsilon;
    const bool bIsSegment = Abs(q) >= kEpsilon || Abs(u) >= kEpsilon;
    if (Abs(e) < kEpsilon && aIsSegment && bIsSegment) error = kErrorEdge;
    return;
  }
  const long double tA = e / d;
  if (!(tA >= 0 && tA < 1)) return;
  const long double tB = (r * s - p * w) / d;
  if (!(tB >= 0 && tB < 1)) return;
  out[0] = HostExtendedToFract(tA);
  out[1] = HostExtendedToFract(tB);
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
