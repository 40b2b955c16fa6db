// The record the Object Specifications dialog edits, its loading from an object, the creation
// records the host receives, and the per-type table of control groups and type masks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"
#include "host/objcreate.h"

namespace shapinfo {

#pragma pack(push, 1)
struct ObjectSpecRecord {
  int16_t specType;    // 0..14
  int16_t depthIndex;  // 1..4: 1, 4, 8, 24 bits per pixel
  int16_t dpi;
  int16_t postScript;
  int16_t caption;
  int16_t keepSize;
  ColorRecord foreColor;
  ColorRecord backColor;
  int16_t fillPattern;
  int16_t sizeMode;  // 1: width and height shown; 0: bottom and right
  LongRect bounds;   // top, left, bottom, right
  Fixed width, height;
  Fixed startAngle, deltaAngle;
  Fixed cornerH, cornerV;
  int32_t pixelsH, pixelsV;
  int16_t objectNumber;
  Fixed penSize;
  Fixed penWidth, penHeight;
  int16_t penPattern;
  int16_t penMode;
};
#pragma pack(pop)
static_assert(offsetof(ObjectSpecRecord, foreColor) == 12 && offsetof(ObjectSpecRecord, fillPattern) == 104);
static_assert(offsetof(ObjectSpecRecord, bounds) == 108 && offsetof(ObjectSpecRecord, objectNumber) == 156);
static_assert(sizeof(ObjectSpecRecord) == 174);

// Types of the table (the type pop-up's items are 1..14).
enum : int16_t {
  kTypeNone = 0, kTypeText = 1, kTypeLine = 2, kTypeRect = 3, kTypeRoundRect = 4, kTypeOval = 5, kTypeArc = 6,
  kTypeClosedPolygon = 7, kTypeOpenPolygon = 8, kTypeCurve = 9, kTypePaint = 10, kTypeBitmap = 11, kTypeTool = 12,
  kTypeGroup = 13, kTypeComposite = 14,
};

// Control groups a type's row enables.
enum Group : int {
  kGroupDepth, kGroupDpi, kGroupPostScript, kGroupColors, kGroupFill, kGroupTopLeft, kGroupBottomRight,
  kGroupAngles, kGroupInfo, kGroupPenSize, kGroupPenPattern, kGroupPenMode, kGroupCount
};

// The type's row: which groups are on, and its type mask. A set mask bit (t - 1) withholds type t
// from the type pop-up; every other type is offered (see docs/shapinfo.md).
struct ControlRow {
  bool on[kGroupCount];
  uint16_t mask;
};
// Type 0 (a kind without a type) enables the position and size groups and offers nothing.
const ControlRow& RowOf(int16_t type);
// The type-13 mask bit 0x2000 (the composite group), set while several objects are selected.
void SetGroupCompositeWithheld(bool withheld);
constexpr uint16_t kFlowingTextMask = 0x3FFE;
constexpr bool Offers(uint16_t mask, int type) { return type >= 1 && type <= 14 && !(mask & (1u << (type - 1))); }

// The type of an object by its kind (composite groups by HostIsComposite).
int16_t TypeOfObject(int16_t object);
// The bits per pixel of a depth index (0 for another index) and the index of a depth (0 for
// another depth).
int BitsOfDepth(int index);
int DepthOfBits(int bits);

// Loads the record from object T (1: the selection), with the screen's bits per pixel.
void LoadRecord(int16_t object, int screenBits, ObjectSpecRecord* r);
// The creation record of `r` (the word at +94 stays as it was for a depth index outside 1..4).
void BuildCreateRecord(const ObjectSpecRecord& r, ObjectCreateRecord* out);
uint8_t CreationCode(int16_t type);

// FixedToShort(size / 72 x dpi) through the host's arithmetic: the pixels across a size.
int32_t PixelsFor(Fixed size, int16_t dpi);
// The bitmap memory in KiB of the record's pixels at its depth (64-bit, truncating).
int64_t BitmapMemoryK(const ObjectSpecRecord& r);

}  // namespace shapinfo
