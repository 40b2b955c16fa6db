// The object-creation record a tool hands HostMakeObjectFromSpec: one object's attributes,
// geometry and type, twice (as the tool loaded them and as the user edited them), so the host
// changes only what differs, or rebuilds the object as another type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"

// Creation codes (byte 0).
constexpr uint8_t kCreateText = 1;
constexpr uint8_t kCreateLine = 2;
constexpr uint8_t kCreateRect = 3;
constexpr uint8_t kCreateRoundRect = 4;
constexpr uint8_t kCreateOval = 5;
constexpr uint8_t kCreateArc = 6;
constexpr uint8_t kCreatePolygon = 8;  // closed or open by the word at +78
constexpr uint8_t kCreateCurve = 9;
constexpr uint8_t kCreatePaint = 10;
constexpr uint8_t kCreateGroup = 11;
constexpr uint8_t kCreateComposite = 12;
constexpr uint8_t kCreateTool = 51;
constexpr uint8_t kCreateBitmap = 54;

#pragma pack(push, 1)

struct ObjectCreateRecord {
  uint8_t code;              // 0: creation code of the type
  Fixed penWidth;            // 1
  Fixed penHeight;           // 5
  Fixed top;                 // 9
  Fixed left;                // 13
  Fixed height;              // 17: a line's vertical delta (may be negative)
  Fixed width;               // 21: a line's horizontal delta
  Fixed cornerH;             // 25: rounded rectangle corner diameters, else 0
  Fixed cornerV;             // 29
  Fixed startAngle;          // 33: arc start, else 0
  Fixed endAngle;            // 37: arc start + delta, else 0
  int16_t postScript;        // 41
  int16_t zero43;            // 43
  int16_t dpi;               // 45
  int16_t zero47;            // 47
  uint8_t penMode;           // 49: 1..8
  uint8_t fillPattern;       // 50
  uint8_t penPattern;        // 51
  uint8_t zero52[2];         // 52
  uint8_t zero54[24];        // 54
  int16_t closed;            // 78: 1 for a closed polygon
  int32_t zero80;            // 80
  int16_t objectNumber;      // 84: the object; in the edited record the host answers the result
  int16_t keepSize;          // 86
  int16_t caption;           // 88
  int16_t edited;            // 90: 0 loaded, 1 edited
  int16_t zero92;            // 92
  int16_t bitsPerPixel;      // 94
  ColorRecord foreColor;     // 96
  ColorRecord backColor;     // 142
};

#pragma pack(pop)

static_assert(sizeof(ObjectCreateRecord) == 188);
static_assert(offsetof(ObjectCreateRecord, penWidth) == 1 && offsetof(ObjectCreateRecord, penHeight) == 5);
static_assert(offsetof(ObjectCreateRecord, top) == 9 && offsetof(ObjectCreateRecord, left) == 13);
static_assert(offsetof(ObjectCreateRecord, height) == 17 && offsetof(ObjectCreateRecord, width) == 21);
static_assert(offsetof(ObjectCreateRecord, cornerH) == 25 && offsetof(ObjectCreateRecord, cornerV) == 29);
static_assert(offsetof(ObjectCreateRecord, startAngle) == 33 && offsetof(ObjectCreateRecord, endAngle) == 37);
static_assert(offsetof(ObjectCreateRecord, postScript) == 41 && offsetof(ObjectCreateRecord, zero43) == 43);
static_assert(offsetof(ObjectCreateRecord, dpi) == 45 && offsetof(ObjectCreateRecord, zero47) == 47);
static_assert(offsetof(ObjectCreateRecord, penMode) == 49 && offsetof(ObjectCreateRecord, fillPattern) == 50);
static_assert(offsetof(ObjectCreateRecord, penPattern) == 51 && offsetof(ObjectCreateRecord, zero52) == 52);
static_assert(offsetof(ObjectCreateRecord, zero54) == 54 && offsetof(ObjectCreateRecord, closed) == 78);
static_assert(offsetof(ObjectCreateRecord, zero80) == 80 && offsetof(ObjectCreateRecord, objectNumber) == 84);
static_assert(offsetof(ObjectCreateRecord, keepSize) == 86 && offsetof(ObjectCreateRecord, caption) == 88);
static_assert(offsetof(ObjectCreateRecord, edited) == 90 && offsetof(ObjectCreateRecord, zero92) == 92);
static_assert(offsetof(ObjectCreateRecord, bitsPerPixel) == 94);
static_assert(offsetof(ObjectCreateRecord, foreColor) == 96 && offsetof(ObjectCreateRecord, backColor) == 142);

// The dialog messages of the object type pop-up (a tool's TOOLTYPEPALPROC and the host).
constexpr unsigned HDM_GETTYPEMASK = 1534;  // lParam: the 16-bit mask (bit t - 1 offers type t)
constexpr unsigned HPM_DRAWITEM = 1036;     // wParam the item from 1; lParam the item's x, y (words)
constexpr unsigned HPM_NOITEM = 1038;       // answers the pop-up's "no item"
constexpr unsigned HPM_HITTEST = 1042;      // lParam the client point; answers the item or no item
constexpr int kObjectTypes = 14;            // the pop-up's items, types 1..14
constexpr int kTypeBitmapBase = 770;        // host bitmap 770 + item pictures type `item`
