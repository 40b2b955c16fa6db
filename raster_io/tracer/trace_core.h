// The auto-trace engine: the 1-bit picture prepared (the ring around the black areas, or their
// centre lines), every contour followed pixel by pixel, and each kept as a curve, a polygon or a
// smooth polygon in one new group.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/geometry.h"
#include "host/services.h"

namespace tracer {

// The menu commands, which are also the output forms.
constexpr int16_t kCurveCommand = 202;
constexpr int16_t kPolygonCommand = 203;
constexpr int16_t kSmoothCommand = 204;

// The most points a contour gets in polygon and smooth polygon form (curves have no limit).
constexpr int32_t kPolygonLimit = 1400;
constexpr int32_t kSmoothLimit = 5000;
// A contour of fewer points makes no object: 5.0 in 16.16 shifted right by 15.
constexpr int32_t kFewestPoints = (5 << 16) >> 15;
constexpr int kMostPasses = 51;
constexpr Fixed kHalfRoot2 = 46341;  // 0.70711: the stroke width a thinning pass stands for

// The settings in force.
struct TraceSettings {
  Fixed tolerance = 5 << 16;
  int16_t centerline = 0;
  int16_t fixedEnds = 0;
  int16_t smooth = 1;
  int16_t corners = 0;
  int16_t fitValue = 140;
  int16_t cornerLevel = 2;
  int16_t cornerLevel2 = 5;
  int16_t filter = 0;  // kept and shown; no step of the trace reads it
  int16_t traceSample = 0;
};
TraceSettings& Settings();

// A 1-bit picture: `height` rows of `stride` bytes, most significant bit leftmost, 1 black. Row 0
// is the first in memory (the picture's bottom row in a bitmap object).
struct Bits {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  size_t Size() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
  bool Black(int32_t x, int32_t row) const {
    return (data[static_cast<size_t>(row) * static_cast<size_t>(stride) + (static_cast<uint32_t>(x) >> 3)] &
            (0x80u >> (x & 7))) != 0;
  }
};

// dst op= src: copy, AND NOT (dst &= ~src), AND, OR, XNOR (dst ^= ~src), byte by byte.
enum class Combine { kCopy, kAndNot, kAnd, kOr, kXnor };

// dst := src; dst op= src shifted by (dx, 0); with `diagonal` dst op= src shifted by (dx, dy);
// dst op= src shifted by (0, dy). "Shifted by (dx, dy)": pixel (x, row) is src's pixel
// (x - dx, row - dy), the whole buffer moving as one run of bits (a bit passes from the end of a
// row into the start of the next) and zeros entering. dx and dy are -1, 0 or 1; `dst` holds
// src.Size() bytes and is not `src`.
void ShiftCombine(const Bits& src, uint8_t* dst, int dx, int dy, Combine op, bool diagonal);

// The one-pixel ring of pixels that touch a black area (4-neighbourhood) without belonging to it
// replaces the picture. False (the picture as it was) when the work buffer cannot be had.
bool OutlineRing(Bits& bits);

// Asked before each thinning pass whether to go on.
using PassTest = bool (*)(void* context);

// The centre lines by a morphological skeleton: up to 51 erosions by alternating three-pixel L
// shapes, each pass adding what its opening removed to the skeleton, while `goOn` answers true
// and something is left to erode; then the skeleton is smoothed. The answer is the stroke width
// the passes stand for (SkeletonWidth). When a work buffer cannot be had: 0, the picture as it
// was, and *thinned (when given) false.
Fixed ThinToSkeleton(Bits& bits, PassTest goOn, void* context, bool* thinned = nullptr);
// min(passes, 9) x 0.70711; a single pass (a one-pixel line) gives 0.
Fixed SkeletonWidth(int passes);

// Follows the contour of the first black pixel in both directions, clearing the pixels it takes,
// and hands out its points (whole pixels: v the row, h the column) in a new host handle holding a
// PointList (flags 2): in polygon form a point within half a pixel of the line past it gives way
// to the next, and a contour whose ends lie close (HostCall598) closes. `scanFrom` keeps where
// the search for a black pixel may start (nothing before it is black any more). The answer is the
// number of pixels followed, 0 when nothing black is left, -1 when memory ran short (no handle
// then in either case).
int32_t TraceOneContour(Bits& bits, HostHandle* out, int16_t command, size_t* scanFrom);

// Every contour into one new group (selected): curves fitted with the settings, polygons, or
// smooth polygons, with the pen of `width`, mapped onto `source`'s bounds; the selection is then
// the group alone. 1 when every contour was kept; 0 when memory ran short anywhere: the group and
// what was traced into it are gone, and the selection is as it was.
int16_t TraceContours(Bits& bits, int16_t command, Fixed width, int16_t source, const TraceSettings& settings);

// A pixel point (h column, v row, whole 16.16) onto the rectangle the picture covers: rows count
// from the bottom, so the row is flipped.
void MapToSource(LongPt* points, int32_t count, const LongRect& bounds, int32_t width, int32_t height);

// The bits of a 1-bit bitmap object's block, or an empty view (data null) for any other object.
Bits BitmapBits(int16_t object);

}  // namespace tracer
