// The gradient record (126 bytes, the data of every gradient fill object and the item of the
// tool's named settings) and the tool's current settings: loading a record into them and saving
// them back, the comparison with a saved item, the colour-mode label and the byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/fourcc.h"

namespace rampfill {

constexpr uint32_t kSignature = FourCC("ObFl");
constexpr uint32_t kParallelLineOwner = FourCC("Paln");

enum Method : int16_t {
  kNone = 0,
  kTopBottom = 1,
  kBottomTop = 2,
  kLeftRight = 3,
  kRightLeft = 4,
  kCircular = 5,
  kElliptical = 6,
  kRectangular = 7,
  kDirectional = 8,
  kShape = 9,
};
enum Using : int16_t { kPaletteColors = 1, kRgbColors = 2, kStoredPalette = 5 };
enum Centre : int16_t { kObjectCenter = 1, kMousePoint = 2 };
enum Rate : int16_t { kConstant = 1, kDualBlend = 2, kAccelerating = 3 };

#pragma pack(push, 1)
struct GradientRecord {
  ColorRecord start;        // 0
  ColorRecord end;          // 46
  int16_t method;           // 92
  int16_t usingMode;        // 94
  int16_t centre;           // 96
  int16_t rate;             // 98
  int16_t bandSize;         // 100: of the last rendering
  int16_t reserved102;      // 102
  int16_t directionX;       // 104: relative to the filled object's left
  int16_t directionY;       // 106: relative to its top
  int16_t centreX;          // 108
  int16_t centreY;          // 110
  int16_t reserved112;      // 112: 0 when applied
  int16_t undoObject;       // 114
  int16_t undoHadGradient;  // 116
  int32_t shapeChecksum;    // 118
  int16_t startIndex;       // 122
  int16_t endIndex;         // 124
};
#pragma pack(pop)
static_assert(sizeof(GradientRecord) == 126);
static_assert(offsetof(GradientRecord, end) == 46 && offsetof(GradientRecord, method) == 92 &&
              offsetof(GradientRecord, bandSize) == 100 && offsetof(GradientRecord, directionX) == 104 &&
              offsetof(GradientRecord, centreX) == 108 && offsetof(GradientRecord, reserved112) == 112 &&
              offsetof(GradientRecord, shapeChecksum) == 118 && offsetof(GradientRecord, startIndex) == 122 &&
              offsetof(GradientRecord, endIndex) == 124);

struct Point16 {
  int16_t x = 0, y = 0;
};

// The tool's current settings: what every operation loads a record into and works on.
struct Settings {
  ColorRecord start{};
  ColorRecord end{};
  int16_t method = kTopBottom;
  int16_t usingMode = kPaletteColors;
  int16_t centre = kObjectCenter;
  int16_t rate = kConstant;
  int16_t bandSize = 0;
  int16_t reserved102 = 0;
  Point16 direction;
  Point16 centrePoint;
  int16_t startIndex = 0;
  int16_t endIndex = 0;
  int16_t steps = 25;               // 10..255, the Steps edit
  long double slope = 0;            // the directional slope, set before each directional rendering
};

// The one current copy (module state; a message keeps it aside and puts it back).
Settings& Current();

// Every field but +112..+121 (the four points, both indices, bandSize and +102 included).
void LoadRecord(const GradientRecord& record, Settings* settings);
// The same fields into the record; +112..+121 stay as the destination had them.
void SaveRecord(const Settings& settings, GradientRecord* record);

// The settings equal a saved item: method, using, centre and rate, and for both colours the flags
// word and the RGB words (the comparison is the host's; names and CMYK words are not compared).
bool SameAsSaved(const Settings& settings, const GradientRecord& item);

// String number of the colour-mode label: 30 "Palette Colors" for using 1; for using 2, 33
// "CMYK Colors" when either end colour is defined by CMYK or PANTONE, else 31 "RGB Colors".
int ColorModeLabel(int16_t usingMode, const ColorRecord& start, const ColorRecord& end);

// The record's byte order reversed in place through the host's swap services.
void SwapRecord(GradientRecord* record);

}  // namespace rampfill
