// Number formats and geometry records shared by the host and every tool.
//
// Document coordinates are Fixed 16.16 and grow to the right (h) and downward (v). Every record
// here keeps its exact byte layout: tools exchange them with the host as bytes and find them
// inside object data, so each is packed and its size and offsets are checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

// 16.16 fixed point: high word the integer part, low word the fraction (0x00010000 = 1.0).
using Fixed = int32_t;
// 2.30 fixed point (0x40000000 = 1.0): what sine and cosine answer.
using Fract = int32_t;

constexpr Fixed kFixedOne = 0x00010000;
constexpr Fract kFractOne = 0x40000000;

// Angles are Fixed radians.
constexpr Fixed kFixedPi = 205888;        // 0x00032440
constexpr Fixed kFixedHalfPi = 102944;    // 0x00019220
constexpr Fixed kFixedTwoPi = 411776;     // 0x00064880
// Fixed radians times this (a Fixed multiply) gives Fixed degrees: 180/pi = 57.2958.
constexpr Fixed kFixedDegreesPerRadian = 0x00394BB8;

// Integer part of a Fixed, rounding halves upward (also for negative values): the high word plus
// one when bit 15 of the fraction is set.
constexpr int32_t FixedRound(Fixed x) {
  return (x >> 16) + ((x & 0x8000) ? 1 : 0);
}

// Midpoint of two coordinates: the sum shifted right by one bit as a signed 32-bit value, so that
// the result matches the host's own halving bit for bit (the sum wraps like the host's does).
constexpr Fixed FixedMidpoint(Fixed a, Fixed b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)) >> 1;
}

// A coordinate computed in a wider type, clamped to what a Fixed holds: the sum or difference
// of coordinates near the limits saturates instead of overflowing.
constexpr Fixed SaturateFixed(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<Fixed>(v);
}

#pragma pack(push, 1)

// A document point: vertical first, then horizontal.
struct LongPt {
  Fixed v;
  Fixed h;
};
static_assert(sizeof(LongPt) == 8);
static_assert(offsetof(LongPt, v) == 0 && offsetof(LongPt, h) == 4);

constexpr bool operator==(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

// top and left form the top-left LongPt, bottom and right the bottom-right one.
struct LongRect {
  Fixed top;
  Fixed left;
  Fixed bottom;
  Fixed right;
};
static_assert(sizeof(LongRect) == 16);
static_assert(offsetof(LongRect, top) == 0 && offsetof(LongRect, left) == 4 &&
              offsetof(LongRect, bottom) == 8 && offsetof(LongRect, right) == 12);

constexpr bool operator==(const LongRect& a, const LongRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// A rectangle whose top lies below its bottom (or left right of right) is inverted: tools that
// shrink rectangles stop there.
constexpr bool IsInverted(const LongRect& r) { return r.top > r.bottom || r.left > r.right; }

// 16-bit point in the same vertical-then-horizontal order.
struct Point {
  int16_t v;
  int16_t h;
};
static_assert(sizeof(Point) == 4);
static_assert(offsetof(Point, v) == 0 && offsetof(Point, h) == 2);

// Head of a point list: the data of polygons (kind 9) and curves (kind 10) and the content of
// every point-list handle the host builds or takes. The points follow the head; point i
// (1-based) lies at byte 8 * i, so the whole list is 8 + 8 * count bytes. The count is the
// authority for how many points follow.
//
// A curve holds four points per cubic segment (start, two control points, end); the end of one
// segment and the start of the next are stored twice with the same value. A curve needs at
// least 4 points, a polygon at least 2.
struct PointList {
  uint16_t host0;  // the host's
  uint8_t host2;   // the host's
  uint8_t host3;   // the host's
  int32_t count;   // number of points that follow

  // Point i, 1-based, as the lists are indexed everywhere. The caller checks i against count.
  LongPt* Points() { return reinterpret_cast<LongPt*>(this + 1); }
  const LongPt* Points() const { return reinterpret_cast<const LongPt*>(this + 1); }
  LongPt& At(int32_t i) { return Points()[i - 1]; }
  const LongPt& At(int32_t i) const { return Points()[i - 1]; }
};
static_assert(sizeof(PointList) == 8);
static_assert(offsetof(PointList, count) == 4);

#pragma pack(pop)

// Bytes a point list of `count` points occupies; 64-bit so that a hostile count cannot wrap.
constexpr int64_t PointListSize(int64_t count) { return 8 + 8 * count; }

// Least number of points a path editor accepts.
constexpr int32_t kMinCurvePoints = 4;
constexpr int32_t kMinPolygonPoints = 2;
