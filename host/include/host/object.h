// The host's record of one drawing object, its kinds and flag bits.
//
// Objects belong to the host; tools name them by 16-bit object numbers and read or write the
// header fields below through the far pointer `HostGetObjectHeader` returns. Fields marked
// "host" are the host's and tools leave them alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fourcc.h"

// Signed 16-bit; values below 1 mean no object or a failure.
using ObjectNumber = int16_t;

// Wherever a service takes an object, 1 stands for the current selection: its list
// (`HostGetListItem(1, i)`), its bounds, its data (a 16-bit count then 16-bit object numbers)
// and its change bracket.
constexpr ObjectNumber kSelectionObject = 1;

// Stacking position that `HostLinkObjectAt` reads as "in front of everything".
constexpr int16_t kStackFront = 32000;

// `HostGetListItem(list, kListCount)` answers the number of members.
constexpr int16_t kListCount = -1;

// Object kinds (header byte 8).
constexpr uint8_t OBJ_TEXT = 2;
constexpr uint8_t OBJ_LINE = 3;         // two LongPt
constexpr uint8_t OBJ_RECT = 4;
constexpr uint8_t OBJ_ROUND_RECT = 5;   // param1, param2: horizontal and vertical corner diameters
constexpr uint8_t OBJ_OVAL = 6;
constexpr uint8_t OBJ_ARC = 7;          // param1 start angle, param2 arc angle
constexpr uint8_t OBJ_KIND_8 = 8;
constexpr uint8_t OBJ_POLYGON = 9;      // PointList of vertices
constexpr uint8_t OBJ_CURVE = 10;       // PointList of cubic segments, four points each
constexpr uint8_t OBJ_KIND_18 = 18;
constexpr uint8_t OBJ_PAINT = 19;       // bitmap-type object
constexpr uint8_t OBJ_TOOL = 52;        // owned and drawn by the tool named in `owner`
constexpr uint8_t OBJ_BITMAP = 55;      // imported picture
constexpr uint8_t OBJ_KIND_56 = 56;
constexpr uint8_t OBJ_GROUP = 99;       // members through HostGetListItem
constexpr uint8_t OBJ_SET_ASIDE = 100;  // while a tool draws the object itself; old kind restored after
constexpr uint8_t OBJ_KIND_102 = 102;

// Header flag bits (word at 16).
constexpr uint16_t OBJ_FLAG_SMOOTHED = 0x0001;           // polygon points drawn as a smooth curve
constexpr uint16_t OBJ_FLAG_ENVELOPE_EDITABLE = 0x0008;  // envelope points editable
constexpr uint16_t OBJ_FLAG_COMPOUND = 0x0010;           // group holding the contours of one outline
constexpr uint16_t OBJ_FLAG_EXTRUDED = 0x0020;
// Trapping, set by the separations tool: spread and choke exclude each other.
constexpr uint16_t OBJ_FLAG_CHOKE = 0x0100;
constexpr uint16_t OBJ_FLAG_SPREAD = 0x0200;
constexpr uint16_t OBJ_FLAG_OVERPRINT = 0x0400;
constexpr uint16_t OBJ_FLAG_HOST_0800 = 0x0800;          // the host's
constexpr uint16_t OBJ_FLAG_HOST_1000 = 0x1000;          // the host's
// The host marks a compound's compound path (its first member) with its flag 0x1000.
constexpr uint16_t OBJ_FLAG_COMPOUND_PATH = OBJ_FLAG_HOST_1000;

#pragma pack(push, 1)

struct ObjectHeader {
  int16_t bounds[4];           // 0: integer parts of top, left, bottom, right (host; read bounds
                               //    through HostGetObjectBounds)
  uint8_t kind;                // 8: OBJ_...
  int8_t penWidth;             // 9: integer part
  int8_t penHeight;            // 10: integer part
  uint8_t penWidthFraction;    // 11: 1/256 units
  uint8_t penHeightFraction;   // 12: 1/256 units
  uint8_t penMode;             // 13
  uint8_t penPattern;          // 14
  uint8_t fillPattern;         // 15: 0 = no fill
  uint16_t flags;              // 16: OBJ_FLAG_...
  uint16_t kindWord1;          // 18: kind-specific
  uint16_t kindWord2;          // 20: kind-specific
  int32_t kindLong;            // 22: kind-specific (object 1: byte size of the selection data)
  int16_t param1;              // 26: arc start angle, corner diameter, bitmap depth; a tool
                               //     object's first setting
  int16_t param2;              // 28: arc angle, corner diameter; a tool object's second setting
  int16_t link;                // 30: host link word
  int16_t parent;              // 32: group that holds the object
  int16_t stackingPosition;    // 34: position in its layer's object list
  int16_t attachedTo;          // 36: object of the attached-to chain
  int16_t attachedObject;      // 38: first attached object
  int16_t attachedObject2;     // 40: second attached object
  int16_t wrapLink;            // 42
  uint16_t host44;             // 44
  uint16_t foreColor[3];       // 46: red, green, blue
  uint16_t backColor[3];       // 52: red, green, blue
  uint16_t host58;             // 58: cleared with the attached object
  uint16_t host60;             // 60: cleared with the attached object
  uint16_t boundsFraction[4];  // 62: fraction words of top, left, bottom, right (host)
  uint32_t host70;             // 70
  uint32_t linkedObject;       // 74: object or record handle linked to this object
  uint32_t host78;             // 78
  uint32_t owner;              // 82: signature of the owning tool (FourCC), 0 for ordinary objects
};
static_assert(sizeof(ObjectHeader) == 86);
static_assert(offsetof(ObjectHeader, bounds) == 0);
static_assert(offsetof(ObjectHeader, kind) == 8);
static_assert(offsetof(ObjectHeader, penWidth) == 9);
static_assert(offsetof(ObjectHeader, penHeight) == 10);
static_assert(offsetof(ObjectHeader, penWidthFraction) == 11);
static_assert(offsetof(ObjectHeader, penHeightFraction) == 12);
static_assert(offsetof(ObjectHeader, penMode) == 13);
static_assert(offsetof(ObjectHeader, penPattern) == 14);
static_assert(offsetof(ObjectHeader, fillPattern) == 15);
static_assert(offsetof(ObjectHeader, flags) == 16);
static_assert(offsetof(ObjectHeader, kindWord1) == 18);
static_assert(offsetof(ObjectHeader, kindWord2) == 20);
static_assert(offsetof(ObjectHeader, kindLong) == 22);
static_assert(offsetof(ObjectHeader, param1) == 26);
static_assert(offsetof(ObjectHeader, param2) == 28);
static_assert(offsetof(ObjectHeader, link) == 30);
static_assert(offsetof(ObjectHeader, parent) == 32);
static_assert(offsetof(ObjectHeader, stackingPosition) == 34);
static_assert(offsetof(ObjectHeader, attachedTo) == 36);
static_assert(offsetof(ObjectHeader, attachedObject) == 38);
static_assert(offsetof(ObjectHeader, attachedObject2) == 40);
static_assert(offsetof(ObjectHeader, wrapLink) == 42);
static_assert(offsetof(ObjectHeader, host44) == 44);
static_assert(offsetof(ObjectHeader, foreColor) == 46);
static_assert(offsetof(ObjectHeader, backColor) == 52);
static_assert(offsetof(ObjectHeader, host58) == 58);
static_assert(offsetof(ObjectHeader, host60) == 60);
static_assert(offsetof(ObjectHeader, boundsFraction) == 62);
static_assert(offsetof(ObjectHeader, host70) == 70);
static_assert(offsetof(ObjectHeader, linkedObject) == 74);
static_assert(offsetof(ObjectHeader, host78) == 78);
static_assert(offsetof(ObjectHeader, owner) == 82);

// The request the text-to-Bezier tool (`bztx`) answers for TM_TEXT_TO_BEZIER.
struct TextToBezierRequest {
  int16_t object;  // 0: the text object (in)
  int16_t result;  // 2: the caller sets -1; out: the new object; 1 or less means nothing was made
  int16_t mode;    // 4: the envelope and extrusion effects send 2, the HPGL export 1
};
static_assert(sizeof(TextToBezierRequest) == 6);
static_assert(offsetof(TextToBezierRequest, result) == 2 && offsetof(TextToBezierRequest, mode) == 4);

#pragma pack(pop)

// A tool's own objects: kind OBJ_TOOL and its signature at offset 82.
constexpr bool IsToolObjectOf(const ObjectHeader& h, uint32_t signature) {
  return h.kind == OBJ_TOOL && h.owner == signature;
}
