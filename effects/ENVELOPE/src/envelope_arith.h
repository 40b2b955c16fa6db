// The envelope's arithmetic: 32-bit coordinate sums and differences that wrap as the 32-bit
// values do, halves and thirds by division truncated toward zero, and products and quotients
// through the host, so that every result is the same to the bit wherever it is computed.
#pragma once

#include <cstdint>

#include "envelope.h"
#include "host/services.h"

namespace envelope {

inline Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline LongPt Add(const LongPt& a, const LongPt& b) { return LongPt{Add(a.v, b.v), Add(a.h, b.h)}; }
inline LongPt Sub(const LongPt& a, const LongPt& b) { return LongPt{Sub(a.v, b.v), Sub(a.h, b.h)}; }
inline LongPt Half(const LongPt& a) { return LongPt{a.v / 2, a.h / 2}; }

// a + (b - a) / 3 and a + (b - a) / 2, each coordinate on its own.
inline LongPt Third(const LongPt& a, const LongPt& b) {
  return LongPt{Add(a.v, Sub(b.v, a.v) / 3), Add(a.h, Sub(b.h, a.h) / 3)};
}
inline LongPt Mid(const LongPt& a, const LongPt& b) {
  return LongPt{Add(a.v, Sub(b.v, a.v) / 2), Add(a.h, Sub(b.h, a.h) / 2)};
}

// Four control points of one cubic.
struct Piece {
  LongPt q[4];
};

// The straight cubic from a to b, its controls at the thirds.
inline Piece Straight(const LongPt& a, const LongPt& b) { return Piece{{a, Third(a, b), Third(b, a), b}}; }

inline Fixed Multiply(Fixed a, Fixed b) { return HostFixedMultiply(a, b); }
// The quotient, 0 for a divisor of 0.
inline Fixed Ratio(Fixed a, Fixed b) { return b == 0 ? 0 : HostFixedDivide(a, b); }

inline LongPt Bez(const Piece& p, Fixed t) {
  LongPt out{};
  HostBezierPoint(p.q, t, &out);
  return out;
}

// An object's header; null for objects 1 and 2 (the host's selection), which are never part of
// an envelope's tree.
ObjectHeader* ObjectOf(int16_t object);
// An object's point list when it has data of at least a list head, else null; and how many of
// its points the data really holds.
const PointList* CurvePoints(int16_t object);
int32_t FittingCount(int16_t object, const PointList* list);

}  // namespace envelope
