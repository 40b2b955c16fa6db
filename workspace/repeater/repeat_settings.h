// The duplication settings (252 bytes, the tool's own record behind its handle) and the steps a
// run takes from copy to copy: the palette index, the fill pattern, the grey pattern, a colour
// channel and the per-copy move formed without wrapping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"

namespace repeater {

enum : int16_t { kByLength = 1, kToALine = 2 };                          // offsetKind
enum : int16_t { kResizeByLength = 1, kResizeByPercentage = 2 };         // resizeKind
enum : int16_t { kConstant = 1, kByPalette = 2, kByGradient = 3 };       // foreStep, backStep
enum : int16_t { kFillConstant = 1, kFillByPalette = 2, kByGrayScale = 3 };  // fillStep
constexpr int16_t kGrayPatternBase = 154;  // grey 0 %; grey g % is pattern 154 + g

#pragma pack(push, 1)
struct DuplicationSettings {
  int16_t copies;            // 0: 1..10000
  int16_t offsetKind;        // 2
  int16_t hDirection;        // 4: 0 left, 1 right
  int16_t vDirection;        // 6: 0 up, 1 down
  Fixed hOffset;             // 8
  Fixed vOffset;             // 12
  int16_t resizeKind;        // 16
  Fixed hGrowLength;         // 18
  Fixed vGrowLength;         // 22
  Fixed hGrowPercent;        // 26
  Fixed vGrowPercent;        // 30
  int16_t rotateDirection;   // 34: 0 clockwise, 1 counterclockwise
  int16_t rotateCentre;      // 36: 0 top left .. 4 bottom right
  int16_t rotateAngle;       // 38: degrees per copy
  int16_t foreStep;          // 40
  int16_t foreStartIndex;    // 42
  int16_t foreEndIndex;      // 44
  ColorRecord foreStart;     // 46
  ColorRecord foreEnd;       // 92
  int16_t backStep;          // 138
  int16_t backStartIndex;    // 140
  int16_t backEndIndex;      // 142
  ColorRecord backStart;     // 144
  ColorRecord backEnd;       // 190
  int16_t fillStep;          // 236
  int16_t fillStart;         // 238
  int16_t fillEnd;           // 240
  int16_t fillStartPercent;  // 242
  int16_t fillEndPercent;    // 244
  int16_t foreOn;            // 246
  int16_t backOn;            // 248
  int16_t fillOn;            // 250
};
#pragma pack(pop)
static_assert(sizeof(DuplicationSettings) == 252);
static_assert(offsetof(DuplicationSettings, hGrowLength) == 18 && offsetof(DuplicationSettings, rotateAngle) == 38 &&
              offsetof(DuplicationSettings, foreStart) == 46 && offsetof(DuplicationSettings, backStep) == 138 &&
              offsetof(DuplicationSettings, backEnd) == 190 && offsetof(DuplicationSettings, fillStep) == 236 &&
              offsetof(DuplicationSettings, fillOn) == 250);

// The defaults, with `black` the colour record of (0, 0, 0).
DuplicationSettings DefaultSettings(const ColorRecord& black);

// The palette index after `index`: back to `start` once `end` was used, else the next (255 wraps to 0).
int16_t NextPaletteIndex(int16_t index, int16_t start, int16_t end);
// The fill pattern after `pattern`: back to `start` once `end` was used, else the next modulo
// 120, leaving out 0, 40 and 80.
int16_t NextFillPattern(int16_t pattern, int16_t start, int16_t end);
// A gradient channel's step per copy: the 32-bit difference of the words over copies - 1,
// truncated (0 for one copy).
int32_t ChannelStep(uint16_t start, uint16_t end, int copies);
// k * step + base in 64 bits, held within the 32-bit range (the host's move stops it whole at
// the edge of the coordinate range).
Fixed CopyMove(int32_t k, Fixed step, Fixed base);
// The angle of copy j: `angle` x j, turned the other way when the document's sense word and the
// direction agree (clockwise in a drawing whose sense is the default), in 0..359.
int16_t CopyAngle(int16_t angle, int32_t j, bool direction, bool documentSense);

}  // namespace repeater
