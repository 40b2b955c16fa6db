// Parallel-line object data: the block a parallel-line object stores and the tool's current
// settings share one layout (little-endian, packed):
//   header (30 bytes), lineCount line records (182 bytes each), pointCount skeleton points.
// Skeleton and end points are stored as fractions of the object's bounds (Fixed, 0 to 1.0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"
#include "host/pen.h"

namespace twinline {

constexpr uint16_t kVersion = 2;
constexpr uint16_t kPathKindMark = 0x10;
constexpr uint16_t kPathKindMask = 0xFFEF;
constexpr int16_t kMaxLines = 50;

enum PathKind : uint16_t {
  kTwoPoint = 1,
  kOpenPolygon = 2,
  kClosedPolygon = 3,
  kOpenCurve = 4,
  kClosedCurve = 5,
};

#pragma pack(push, 1)

struct LineHeader {
  uint16_t version;      // 0: always 2
  int16_t pointCount;    // 2: skeleton points after the line records; 0 for a two-point line
  uint16_t pathKind;     // 4: PathKind | kPathKindMark
  int16_t lineCount;     // 6: 1..50
  uint16_t equidistant;  // 8
  uint16_t identical;    // 10
  uint16_t endCaps;      // 12: nonzero: caps join the first and the last line's ends
  LongPt startPoint;     // 14: normalised; two-point lines
  LongPt endPoint;       // 22
};
static_assert(sizeof(LineHeader) == 30);
static_assert(offsetof(LineHeader, pathKind) == 4 && offsetof(LineHeader, endCaps) == 12 &&
              offsetof(LineHeader, startPoint) == 14 && offsetof(LineHeader, endPoint) == 22);

struct LineRecord {
  uint16_t side;          // 0: 1 above the skeleton, 0 below
  uint16_t penPattern;    // 2
  Fixed penWidth;         // 4
  Fixed penHeight;        // 8
  Fixed offset;           // 12: distance from the skeleton
  ColorRecord foreColor;  // 16
  ColorRecord backColor;  // 62
  LongPt lastStart;       // 108: document point where the line began when last computed
  LongPt lastEnd;         // 116
  DashRecord dash;        // 124: count 0 is solid
};
static_assert(sizeof(LineRecord) == 182);
static_assert(offsetof(LineRecord, foreColor) == 16 && offsetof(LineRecord, backColor) == 62 &&
              offsetof(LineRecord, lastStart) == 108 && offsetof(LineRecord, dash) == 124);

#pragma pack(pop)

constexpr size_t kHeaderSize = sizeof(LineHeader);
constexpr size_t kLineSize = sizeof(LineRecord);
constexpr size_t kDefaultsSize = kHeaderSize + 2 * kLineSize;  // 394

// The older layout in the other byte order: a 28-byte header (no version word) and 174-byte
// line records.
constexpr size_t kOldHeaderSize = 28;
constexpr size_t kOldLineSize = 174;

// Coordinate sums wrap around as 32-bit Fixed arithmetic does; stored data may hold any value, so
// the sums never overflow into undefined behaviour.
constexpr Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
constexpr Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
constexpr Fixed Neg(Fixed a) { return Sub(0, a); }
// Geometry the tool makes (offset lines, pens, bounds) stops at the ends of the coordinate range
// instead of wrapping round to the other end: a line offset or a pen that reaches past the range
// lies on its edge, and every rectangle spanned from such points stays ordered.
constexpr Fixed AddClamped(Fixed a, Fixed b) { return SaturateFixed(int64_t{a} + b); }
constexpr Fixed SubClamped(Fixed a, Fixed b) { return SaturateFixed(int64_t{a} - b); }

// A checked view of a data block. Every pointer lies inside the block it was made from.
struct DataView {
  LineHeader* header = nullptr;
  LineRecord* lines = nullptr;  // lineCount records
  LongPt* points = nullptr;     // pointCount points; null for a two-point object
  int kind = 0;                 // PathKind, masked
  int lineCount = 0;
  int pointCount = 0;           // 0 for a two-point object
  size_t size = 0;              // bytes the counts describe
  bool TwoPoint() const { return pointCount == 0; }
};

// Path kind of a stored pathKind word: 1..5, 0 when it is none of them.
int KindOf(uint16_t pathKind);

// Bytes a block with these counts holds; points count only for path objects.
int64_t BlockSize(int lineCount, int pointCount);

// Checks a block against its own counts: lineCount 1..50, pointCount not negative, path kind
// 1..5, and the block at least as long as the counts say (a two-point kind reads no points, so
// its pointCount is taken as 0). False leaves *view untouched.
bool ParseBlock(void* bytes, size_t size, DataView* view);

// The same checks for a block in the older layout (28 + 174 x lineCount + 8 x pointCount, its
// counts in the other byte order).
bool CheckOldBlock(const void* bytes, size_t size, int* lineCount, int* pointCount);

// Builds the 394-byte defaults into `out` (which the caller allocated zeroed or not: lastStart and
// lastEnd are left as they are). Colours come from the host (HostRgbWordsToColorEntry).
void BuildDefaults(uint8_t* out);

// Orders the line records by signed offset, largest first, moving whole records.
void SortLines(LineRecord* lines, int count);

// Equidistant lines: line i of n (storage order) at distance d x (n - 1 - i) from the lowest,
// the bundle centred on the skeleton (with an odd count the middle line is above, offset 0).
void SpreadOffsets(LineRecord* lines, int count, Fixed distance);

// Signed offset: offset above the skeleton, -offset below.
inline Fixed SignedOffset(const LineRecord& line) { return line.side == 1 ? line.offset : -line.offset; }

// Normalising and restoring points against bounds, by the host's Fixed divide and multiply. An
// axis with zero extent stores fraction 0, so a later stretch keeps the point on the bounds.
LongPt Normalise(const LongPt& p, const LongRect& bounds);
LongPt Restore(const LongPt& fraction, const LongRect& bounds);
// Restores `count` stored points into `out`; a point whose h fraction lies within 2 units of the
// previous point's first takes that h, and the stored point is changed to match.
void RestorePoints(LongPt* stored, int count, const LongRect& bounds, LongPt* out);

// Converts a block of the older layout into a new block of the current layout (HostAllocHandle
// flags 2) through the host's swap services, working on a private copy so that `older` is never
// changed. Answers the new handle and its size, 0 when the block is refused or memory ran out.
uint32_t ConvertOlderLayout(const void* older, size_t size, size_t* newSize);

}  // namespace twinline
