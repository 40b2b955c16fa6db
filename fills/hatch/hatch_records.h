// The hatch tool's records: the line family, a hatch line as it is stored, the in-memory list
// head, the fill record an object carries per line and its pieces, and the tool's own block.
// Flat hatches and fill records come from documents and the settings store, so the readers here
// take nothing on trust: a colour name is at most 29 bytes, a dash count is clamped to 0..14 and
// a segment count never reaches past the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/color.h"
#include "host/dash.h"
#include "host/fourcc.h"
#include "host/geometry.h"

namespace hatch {

constexpr uint32_t kSignature = FourCC("HATC");
constexpr uint32_t kLibraryList = FourCC("HPAT");  // the pattern library
constexpr uint32_t kDefaultList = FourCC("DEFH");  // one item: the default hatch
constexpr uint32_t kWorkingList = FourCC("DPAT");  // the library's copy while the manager is open

#pragma pack(push, 1)

struct HatchGeometry {
  Fixed hSpacing;  // 0: A; 0 = horizontal lines
  Fixed vSpacing;  // 4: B; 0 = vertical lines
  Fixed hOffset;   // 8: P
  Fixed vOffset;   // 12: Q
};
static_assert(sizeof(HatchGeometry) == 16);

struct HatchLine {
  uint32_t next;          // 0: handle of the next line; 0 in the flat form
  HatchGeometry geometry; // 4
  DashRecord dash;        // 20
  ColorRecord fore;       // 78
  ColorRecord back;       // 124
  int16_t penPattern;     // 170
  Fixed penWidth;         // 172
  Fixed penHeight;        // 176
};
static_assert(sizeof(HatchLine) == 180);
static_assert(offsetof(HatchLine, geometry) == 4 && offsetof(HatchLine, dash) == 20 &&
              offsetof(HatchLine, fore) == 78 && offsetof(HatchLine, back) == 124 &&
              offsetof(HatchLine, penPattern) == 170 && offsetof(HatchLine, penWidth) == 172 &&
              offsetof(HatchLine, penHeight) == 176);

struct HatchList {
  uint32_t first;    // 0: handle of the first HatchLine; 0 = empty
  uint32_t current;  // 4: the line selected, or last added
};
static_assert(sizeof(HatchList) == 8);

struct HatchSegment {
  Fixed h1, v1, h2, v2;
};
static_assert(sizeof(HatchSegment) == 16);

struct HatchFillHead {
  HatchGeometry geometry;  // 0
  DashRecord dash;         // 16
  uint16_t checksum;       // 74
  int16_t count;           // 76: segments that follow
};
static_assert(sizeof(HatchFillHead) == 78);
static_assert(offsetof(HatchFillHead, dash) == 16 && offsetof(HatchFillHead, checksum) == 74 &&
              offsetof(HatchFillHead, count) == 76);

struct HatchToolData {
  int16_t patternNumber;  // 0: the manager's pattern, 1 at start
  uint32_t current;       // 2: HatchList handle, 0 = none
  uint32_t spare;         // 6: HatchList handle, freed when set
  uint32_t reserved;      // 10: allocated with the block, unused
};
static_assert(sizeof(HatchToolData) == 14);

#pragma pack(pop)

constexpr size_t kFlatLineSize = sizeof(HatchLine);
constexpr size_t kFillHeadSize = sizeof(HatchFillHead);

// Zeroes the bytes of the name behind its length (a length past 29 is taken as 29), so that two
// equal hatches are equal byte for byte.
void ClearNameTail(ColorRecord* color);
// A line as a reader may use it: next 0, names cleared, the dash count clamped.
void SanitizeLine(HatchLine* line);

// The whole records of a flat hatch (size / 180 of them), each sanitized.
std::vector<HatchLine> ReadFlat(const uint8_t* bytes, size_t size);
// The flat form: consecutive records with next 0 (an empty hatch gives no bytes).
std::vector<uint8_t> WriteFlat(const std::vector<HatchLine>& lines);

// The segments a fill record's bytes really hold: the stored count, limited to the whole
// 16-byte records behind the head (a negative count reads none).
int SegmentsHeld(const uint8_t* bytes, size_t size);

// A dash laid along the family: the periods along h and v and the slope r = pv / ph.
struct DashLaying {
  Fixed ph = 0, pv = 0, r = 0;
};
// The start (h, v) of a dashed piece reduced into one period of the laying, as a point
// (v first). The projection is computed in 64 bits, so a steep slope does not saturate.
LongPt ReducedPosition(const DashLaying& laying, Fixed h, Fixed v);

}  // namespace hatch
