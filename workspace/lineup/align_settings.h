// The alignment settings and their stored form.
//
// AlignSpecs is what the dialog edits, what the palette keeps and what the engine reads. The
// settings survive in one 32-bit host value, one bit per choice; ReadAlignSpecs and
// WriteAlignSpecs map between the two.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lineup {

enum AlignTo : int16_t {
  kAlignToLine = 1,
  kAlignToEachOther = 2,
  kAlignToGrid = 3,
  kAlignToPoint = 4,
  kAlignToPage = 5,
  kAlignToDocument = 6,
};

enum AxisMode : int16_t { kModeNone = 0, kModeAlign = 1, kModeDistribute = 2 };

// hEdge: Left, Center, Right, Width; vEdge: Top, Center, Bottom, Height.
enum Edge : int16_t { kEdgeLow = 1, kEdgeCenter = 2, kEdgeHigh = 3, kEdgeExtent = 4 };

enum DistributeBy : int16_t { kByPosition = 1, kByDrawingOrder = 2 };

#pragma pack(push, 1)
struct AlignSpecs {
  int16_t alignTo;
  int16_t hMode;
  int16_t hEdge;
  int16_t vMode;
  int16_t vEdge;
  int16_t distributeBy;
};
#pragma pack(pop)
static_assert(sizeof(AlignSpecs) == 12);
static_assert(offsetof(AlignSpecs, hMode) == 2 && offsetof(AlignSpecs, vEdge) == 8 &&
              offsetof(AlignSpecs, distributeBy) == 10);

inline bool operator==(const AlignSpecs& a, const AlignSpecs& b) {
  return a.alignTo == b.alignTo && a.hMode == b.hMode && a.hEdge == b.hEdge && a.vMode == b.vMode &&
         a.vEdge == b.vEdge && a.distributeBy == b.distributeBy;
}

// Bits of the stored form.
constexpr uint32_t kBitLine = 0x10000000;
constexpr uint32_t kBitEachOther = 0x08000000;
constexpr uint32_t kBitGrid = 0x04000000;
constexpr uint32_t kBitPage = 0x00002000;
constexpr uint32_t kBitDocument = 0x00001000;
constexpr uint32_t kBitHAlign = 0x02000000;
constexpr uint32_t kBitHDistribute = 0x01000000;
constexpr uint32_t kBitHEdge[4] = {0x00800000, 0x00400000, 0x00200000, 0x00100000};
constexpr uint32_t kBitVAlign = 0x00080000;
constexpr uint32_t kBitVDistribute = 0x00040000;
constexpr uint32_t kBitVEdge[4] = {0x00020000, 0x00010000, 0x00008000, 0x00004000};
constexpr uint32_t kBitDrawingOrder = 0x20000000;

// Every 32-bit value reads as some settings: the bits are tested in a fixed order and whatever
// is missing takes its default (Each Other, mode 0, Left or Top, Object Position).
AlignSpecs ReadAlignSpecs(uint32_t stored);
// One bit per field; an alignTo outside 1..6 and a mode of 0 write no bit, and Line and Point
// both write the Line bit (Point is Line with both axes aligned).
uint32_t WriteAlignSpecs(const AlignSpecs& specs);

}  // namespace lineup
