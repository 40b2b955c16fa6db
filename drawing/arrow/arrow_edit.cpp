/*
 * Maps between an arrowhead's stored numbers and points on screen, in both directions. MakeArea
 * comes first, since its tip and pixel sizes feed the geometry that follows. HandlePoints turns a
 * record into points, HitTest tests a point against them, and DragStep inverts the same formulas
 * to write a dropped point back, so a change to one side needs the matching change in the other.
 * The control functions work on the flag word and templates alone and need no area.
 */
#include "arrow_edit.h"

#include <algorithm>
#include <cstdint>

#include "host/services.h"

namespace arrow {
namespace {

constexpr Fixed kPi = 205887;             // pi in 16.16
constexpr Fixed kSnap = 256;              // 1/256 of a unit
constexpr int kHandleInset = 10;          // pixels: handles stay this far inside the box
constexpr Fixed kSymmetricSpread = 2 << 16;

// Sums are formed in 64 bits and clamped here, so extreme record values saturate instead of
// wrapping.
Fixed Sat(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

Fixed Radians(int16_t degrees) {
  // Computed through the host on the first call and kept, so the host must be running by then.
  static const Fixed kPerDegree = HostFixedRatio(71, 4068);  // pi / 180
  // The shift goes through unsigned because the angle may be negative.
  return HostFixedMultiply(static_cast<Fixed>(static_cast<uint32_t>(static_cast<int32_t>(degrees)) << 16), kPerDegree);
}

Fixed WholeUnits(int16_t v) { return static_cast<Fixed>(static_cast<uint32_t>(static_cast<int32_t>(v)) << 16); }

// The head length the tool uses: length + step x (s - 1) with s = 1.0, so the length.
Fixed HeadLength(const ArrowheadRecord& r) { return WholeUnits(r.headLength); }

// With both half bits set the head counts as a top half.
bool BottomHalf(uint16_t flags) { return (flags & kArrowBottomHalf) && !(flags & kArrowTopHalf); }

LongPt Polar(const LongPt& from, Fixed angle, Fixed length) {
  LongPt out{};
  HostPointAtPolar(&from, angle, length, &out);
  return out;
}

// The box inset by 10 pixels, the rectangle handles and drag points are kept in.
LongRect HandleBox(const Area& a) {
  // The box is already 3 pixels inside the client, so handles stay 13 pixels from its edge.
  LongRect r = a.box;
  r.left = Sat(int64_t(r.left) + int64_t(kHandleInset) * a.pixelH);
  r.right = Sat(int64_t(r.right) - int64_t(kHandleInset) * a.pixelH);
  r.top = Sat(int64_t(r.top) + int64_t(kHandleInset) * a.pixelV);
  r.bottom = Sat(int64_t(r.bottom) - int64_t(kHandleInset) * a.pixelV);
  return r;
}

LongPt KeepIn(LongPt p, const LongRect& r) {
  // A box narrower than its inset keeps points at its first edges.
  p.h = std::max(r.left, std::min(p.h, std::max(r.left, r.right)));
  p.v = std::max(r.top, std::min(p.v, std::max(r.top, r.bottom)));
  return p;
}

LongPt Snapped(LongPt p, const LongPt& t) {
  if (std::abs(int64_t(p.h) - t.h) < kSnap) p.h = t.h;
  if (std::abs(int64_t(p.v) - t.v) < kSnap) p.v = t.v;
  return p;
}

// Handle 1's point before it is kept in the box: the barb's end (the dot's top for shape 4).
LongPt RawHandle1(const ArrowheadRecord& r, const LongPt& t) {
  Fixed length = HeadLength(r);
  LongPt p;
  if (r.flags & kArrowShape4) {
    p = LongPt{Sat(int64_t(t.v) - length), t.h};
  } else {
    // Angles of 0 or less are treated as 1 degree.
    p = Polar(t, Radians(std::max<int16_t>(r.headAngle, 1)), length);
  }
  // Mirrors about the tip's row: with the tip at 20, a barb at 14 moves to 26.
  if (BottomHalf(r.flags)) p.v = Sat(2 * int64_t(t.v) - p.v);
  return Snapped(p, t);  // a barb straight up is on the tip's column, not 1/65536 beside it
}

// Half the tail bar's full length: a head of 12 with a factor of 0.5 gives 6.
Fixed TailLength(const ArrowheadRecord& r) { return HostFixedMultiply(HeadLength(r), r.tailLength); }

}  // namespace

Area MakeArea(const LongRect& client, Fixed pixelH, Fixed pixelV) {
  Area a;
  a.pixelH = pixelH;
  a.pixelV = pixelV;
  a.box = client;
  a.box.left = Sat(int64_t(client.left) + 3 * int64_t(pixelH));
  a.box.right = Sat(int64_t(client.right) - 3 * int64_t(pixelH));
  a.box.top = Sat(int64_t(client.top) + 3 * int64_t(pixelV));
  a.box.bottom = Sat(int64_t(client.bottom) - 3 * int64_t(pixelV));
  a.tip.v = Sat((int64_t(client.bottom) - client.top) / 2);
  a.tip.h = Sat((int64_t(client.right) - 2 * int64_t(client.left)) / 3);
  return a;
}

LongPt FarEnd(const LongRect& client, const Area& a) { return LongPt{a.tip.v, Sat(2 * int64_t(client.right))}; }

Handles HandlePoints(const ArrowheadRecord& r, const Area& a) {
  Handles h;
  const LongPt& t = a.tip;
  LongPt p1 = RawHandle1(r, t);
  // The whole word is compared, so a tail with any other flag set still has handle 1.
  if (r.flags != kArrowTail) {
    h.has[1] = true;
    h.at[1] = p1;
  }
  if ((r.flags & kArrowShapeMask) == 3 && !(r.flags & kArrowShape4) && r.notchRatio != 0) {
    h.has[2] = true;
    // The notch lies at the barb's horizontal reach divided by the ratio: a reach of 12.69 and a
    // ratio of 1.5 put it 8.46 right of the tip.
    h.at[2] = Snapped(LongPt{t.v, Sat(int64_t(t.h) + HostFixedDivide(Sat(int64_t(p1.h) - t.h), r.notchRatio))}, t);
  }
  if (r.flags & kArrowTail) {
    Fixed m = TailLength(r);
    // Stored tail angles have the opposite sign to the host's directions: -90 becomes +90,
    // straight up.
    Fixed angle = -Radians(r.tailAngle);  // a 16-bit angle in radians is far from INT32_MIN
    LongPt first, second;
    if (r.tailSpread == kSymmetricSpread) {
      first = Polar(t, angle, m);
      second = LongPt{Sat(2 * int64_t(t.v) - first.v), Sat(2 * int64_t(t.h) - first.h)};
    } else {
      Fixed d = Sat(2 * int64_t(m));
      // The bar of length 2m is split at the tip, handle 3 taking 2m / spread and handle 4 the
      // remainder. With m = 6 and a spread of 4 that is 3 and 9. The minimum stops a spread
      // between 0 and 1 from making the first part longer than the bar.
      Fixed c = r.tailSpread != 0 ? std::min(HostFixedDivide(d, r.tailSpread), d) : d;
      first = Polar(t, angle, c);
      second = Polar(t, Sat(int64_t(angle) + kPi), std::max<Fixed>(0, Sat(int64_t(d) - c)));
    }
    h.has[3] = h.has[4] = true;
    h.at[3] = Snapped(first, t);
    h.at[4] = Snapped(second, t);
  }
  LongRect box = HandleBox(a);
  for (int k = 1; k <= 4; ++k) {
    if (h.has[k]) h.at[k] = KeepIn(h.at[k], box);
  }
  return h;
}

LongRect HitBox(int k, const LongPt& p, const Area& a) {
  LongRect r{};
  r.left = p.h;
  r.right = Sat(int64_t(p.h) + 5 * int64_t(a.pixelH));
  // Handle 1's box ends at its point, while the others reach 2 pixels above and 3 below.
  if (k == 1) {
    r.top = Sat(int64_t(p.v) - 5 * int64_t(a.pixelV));
    r.bottom = p.v;
  } else {
    r.top = Sat(int64_t(p.v) - 2 * int64_t(a.pixelV));
    r.bottom = Sat(int64_t(p.v) + 3 * int64_t(a.pixelV));
  }
  return r;
}

int HitTest(const ArrowheadRecord& r, const Area& a, const LongPt& p) {
  Handles h = HandlePoints(r, a);
  for (int k = 4; k >= 1; --k) {
    if (!h.has[k]) continue;
    LongRect b = HitBox(k, h.at[k], a);
    if (p.h >= b.left && p.h <= b.right && p.v >= b.top && p.v <= b.bottom) return k;
  }
  return 0;
}

void DragStep(ArrowheadRecord* r, const Area& a, int k, LongPt p) {
  const LongPt& t = a.tip;
  // Reflects the mouse into the upper half so that one formula serves both halves: with the tip at
  // 20, v = 32 is read as 8.
  if (k == 1 && BottomHalf(r->flags)) p.v = Sat(2 * int64_t(t.v) - p.v);
  LongRect box = HandleBox(a);
  // Keeps handles 1 and 2 at least one pixel right of the tip, which also keeps the notch divisor
  // away from 0.
  if (k == 1 || k == 2) box.left = std::max(box.left, Sat(int64_t(t.h) + a.pixelH));
  if (k == 4) box.top = t.v;
  p = KeepIn(p, box);
  Fixed out[2] = {};
  switch (k) {
    case 1: {
      // The first output is the distance. The direction comes from HostPointDistance, despite its
      // name, and HostArrowOp359 makes it degrees. A drop 12 right and 12 up gives length 17 (from
      // 16.97) and angle 45.
      HostVectorAngle(&t, &p, out);
      r->headLength = HostFixedToShort(out[0]);
      r->headAngle = static_cast<int16_t>(std::clamp<Fixed>(HostArrowOp359(HostPointDistance(&t, &p)), INT16_MIN, INT16_MAX));
      r->lengthStep = r->headAngle >= 11 ? 3 : 6;
      break;
    }
    case 2: {
      Fixed across = Sat(int64_t(p.h) - t.h);
      if (across == 0) break;
      // Uses the unclamped barb, because a point held inside the box would distort the ratio.
      r->notchRatio = HostFixedDivide(Sat(int64_t(RawHandle1(*r, t).h) - t.h), across);
      break;
    }
    case 3: {
      int whole = r->tailSpread >> 16;
      // Outside this range only the angle follows the drag.
      if (whole >= -24576 && whole < 8192) {
        HostVectorAngle(&t, &p, out);
        Fixed length = HeadLength(*r);
        // Handle 3 is 2m / spread from the tip, so m is distance x spread / 2. A drop 10 away with
        // spread 2 and head length 12 gives 10 / 12.
        if (length != 0) r->tailLength = HostFixedDivide(HostFixedMultiply(out[0], r->tailSpread) / 2, length);
      }
      r->tailAngle = static_cast<int16_t>(std::clamp<Fixed>(HostArrowOp359(-HostPointDistance(&t, &p)), INT16_MIN, INT16_MAX));
      break;
    }
    case 4: {
      Fixed twoM = Sat(2 * int64_t(TailLength(*r)));
      HostVectorAngle(&t, &p, out);
      // Only the distance counts here, not the direction. With 2m = 12 and a drop 4 away, 8 remain
      // for handle 3 and the spread becomes 12 / 8 = 1.5.
      Fixed w = std::min(out[0], twoM);
      Fixed rest = Sat(int64_t(twoM) - w);
      if (rest != 0) r->tailSpread = HostFixedDivide(twoM, rest);
      break;
    }
    default:
      break;
  }
}

// ---- controls

Controls ControlsFromFlags(uint16_t flags) {
  Controls c;
  if (flags == kArrowTail) {
    c.shapeButton = kTailOnlyButton;
    c.tailEnabled = c.hollowEnabled = c.radiosEnabled = false;
    return c;
  }
  int shape = flags & kArrowShapeMask;
  // Shape 4 wins over the shape bits, which otherwise map 1..3 to buttons 7..9.
  c.shapeButton = (flags & kArrowShape4) ? 11 : shape ? 6 + shape : 0;
  c.tailChecked = (flags & kArrowTail) != 0;
  c.hollowChecked = (flags & kArrowHollow) != 0;
  if (flags & kArrowShape4) {
    c.tailEnabled = c.tailChecked = false;
    c.radiosEnabled = false;
  } else {
    c.radio = (flags & kArrowTopHalf) ? 25 : (flags & kArrowBottomHalf) ? 26 : 24;
  }
  return c;
}

Controls ApplyTemplate(ArrowheadRecord* r, const ArrowheadRecord& t, int button, bool tailChecked) {
  if (tailChecked && button != kTailOnlyButton) {
    // Only head fields are copied, so the record's own tail values and stamp survive.
    r->flags = static_cast<uint16_t>(t.flags | kArrowTail);
    r->headAngle = t.headAngle;
    r->headLength = t.headLength;
    r->lengthStep = t.lengthStep;
    r->notchRatio = t.notchRatio;
  } else {
    uint16_t stamp = r->stamp;
    *r = t;
    r->stamp = stamp;
    // The limit of -32767 keeps the negated angle within 16 bits.
    r->tailAngle = static_cast<int16_t>(-std::max<int>(t.tailAngle, -32767));
  }
  Controls c;
  c.shapeButton = button;
  c.hollowChecked = (r->flags & kArrowHollow) != 0;
  // True when the tail bit is set with no shape bit beside it.
  if ((r->flags & 0x1103) == kArrowTail) {
    c.tailEnabled = c.tailChecked = false;
    c.hollowEnabled = c.hollowChecked = false;
    // Drops hollow and both halves, matching the controls just disabled.
    r->flags &= 0xF1FF;
    c.radiosEnabled = false;
  } else if (r->flags & kArrowShape4) {
    c.tailEnabled = c.tailChecked = false;
    // Drops the tail and both halves but keeps hollow, whose box stays enabled.
    r->flags &= 0xF2FF;
    c.radiosEnabled = false;
  } else {
    c.tailChecked = (r->flags & kArrowTail) != 0;
    c.radio = (r->flags & kArrowTopHalf) ? 25 : (r->flags & kArrowBottomHalf) ? 26 : 24;
  }
  // Also covers a tail kept from the record, so the angle ends at 0 or below in either branch.
  if (r->tailAngle > 0) r->tailAngle = static_cast<int16_t>(-r->tailAngle);
  return c;
}

void SetTail(ArrowheadRecord* r, const ArrowheadRecord& tailTemplate, bool checked) {
  if (checked) {
    r->tailAngle = static_cast<int16_t>(-std::max<int>(tailTemplate.tailAngle, -32767));
    r->tailLength = tailTemplate.tailLength;
    r->tailSpread = tailTemplate.tailSpread;
    r->flags |= kArrowTail;
  } else {
    // The tail's angle, length and spread stay in the record; only the bit goes.
    r->flags &= static_cast<uint16_t>(~kArrowTail);
  }
}

}  // namespace arrow
