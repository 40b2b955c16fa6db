// Records the geometry engines exchange with their callers and with the host's point walker.
//
// Point lists and crossing lists are host memory handles whose block starts with the 8-byte
// point-list head (count at +4) and continues in 8-byte units; a parameter list has a bare
// 32-bit count at +0. All three keep the byte layout the host and the combine and blend tools
// read, so every record here is packed and checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/geometry.h"

// BezWrapProc is handed to the host's point walker and must be reachable by name from outside
// the module that compiles this library in. A module build turns the export on with
// DX_MODULE_EXPORTS; elsewhere (unit tests, benchmarks) it is an ordinary C function.
#if defined(DX_MODULE_EXPORTS)
#define DX_GEOM_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define DX_GEOM_EXPORT extern "C"
#endif

namespace dx::geom {

// A 32-bit host memory handle; 0 is no handle.
using Handle = uint32_t;

// Result of the inside tests.
enum InsideResult : int16_t {
  kOutside = 0,
  kOnPath = 1,
  kInside = 2,
};

// Errors the engines leave in the caller's error word (the combine tool's error of the pair).
constexpr int16_t kErrorEdge = 1;       // two segments lie on one line: outlines meet on an edge
constexpr int16_t kErrorAbort = 7;      // the user asked to stop
constexpr int16_t kErrorMemory = -108;  // an allocation or resize failed

// 1.0 in 2.30 and the "no crossing" answer of IntersectSegments (-1.0 in 16.16).
constexpr Fract kParamOne = 0x40000000;
constexpr int32_t kNoCrossing = static_cast<int32_t>(0xFFFF0000u);

#pragma pack(push, 1)

// One crossing: its parameter and segment on outline A and on outline B. A segment is named by
// the 1-based index of its start point (polygons) or of its cubic's start point (1, 5, 9, ...).
struct IntersectionEntry {
  Fract tA;
  int32_t segA;
  Fract tB;
  int32_t segB;
};
static_assert(sizeof(IntersectionEntry) == 16);
static_assert(offsetof(IntersectionEntry, tA) == 0 && offsetof(IntersectionEntry, segA) == 4 &&
              offsetof(IntersectionEntry, tB) == 8 && offsetof(IntersectionEntry, segB) == 12);

// State of one angle sweep around a test point. The test point is referred to, not copied: the
// record only lives on the caller's stack for one walk. On this 64-bit build the pointer is
// pointer-sized, so the two angles sit at +10 and +14 (18 bytes in all).
struct BezierWrapData {
  uint8_t firstPoint;     // +0: 1 while the next point only sets previousAngle
  uint8_t onPath;         // +1: set by a step of exactly +-pi; later points are then ignored
  const LongPt* testPoint;  // +2
  int32_t previousAngle;  // +10: angle of the last point walked, seen from testPoint
  int32_t totalAngle;     // +14: sum of the wrapped steps so far
};
static_assert(sizeof(BezierWrapData) == 18);
static_assert(offsetof(BezierWrapData, firstPoint) == 0 &&
              offsetof(BezierWrapData, onPath) == 1 &&
              offsetof(BezierWrapData, testPoint) == 2 &&
              offsetof(BezierWrapData, previousAngle) == 10 &&
              offsetof(BezierWrapData, totalAngle) == 14);

// Head of a parameter list: a bare count, then 32-bit parameters (parameter j, 1-based, at 4j).
struct ParameterListHead {
  int32_t count;
};
static_assert(sizeof(ParameterListHead) == 4);

#pragma pack(pop)

// Growth steps of the lists the engines build: crossing lists start with room for 16 units
// (8 crossings) and grow 16 units at a time; parameter lists and point lists by 40 entries.
constexpr int32_t kCrossingListStep = 16;
constexpr int32_t kParameterListStep = 40;
constexpr int32_t kPointListStep = 40;

}  // namespace dx::geom

// The per-point procedure of the inside tests, handed to the host's point walker: one angle step
// from the previous point walked to (h, v), accumulated in `data`, a BezierWrapData. It has the
// walker's own procedure type, so the host calls it without a cast.
DX_GEOM_EXPORT void BezWrapProc(int32_t h, int32_t v, void* data);
