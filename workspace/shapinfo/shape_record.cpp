/*
 * Reads a drawing object's header, bounds and data block into one flat record, and later turns
 * such a record into the creation record the host takes. LoadRecord first sets values that suit
 * any object, then lets text, rounded rectangles and bitmaps replace or add their own. The type
 * number it stores picks a row of g_rows and decides which parts of the record BuildCreateRecord
 * passes on. Lengths are 16.16 fixed point at 72 units to the inch. The table is shared and can
 * change: the group row's mask is switched at run time.
 */
#include "shape_record.h"

#include <cstdint>
#include <cstring>

#include "host/bitmap.h"
#include "host/object.h"
#include "host/services.h"
#include "host/text.h"

namespace shapinfo {
namespace {

// Short names keep the table's columns aligned. In row 1 the mask 0x3800 has bits 11, 12 and 13
// set, so types 12, 13 and 14 are withheld and 1 to 11 are offered.
constexpr bool X = true, _ = false;

// Rows 1..14; the groups in the order of Group.
ControlRow g_rows[15] = {
    // Type 0: position and size only, nothing offered.
    {{_, _, _, _, _, X, X, _, _, _, _, _}, 0x3FFF},
    {{_, _, X, _, _, X, _, _, _, _, _, X}, 0x3800},
    {{_, _, _, X, _, X, X, _, _, X, X, X}, 0x383D},
    {{_, _, _, X, X, X, X, _, X, X, X, X}, 0x3823},
    {{_, _, _, X, X, X, X, X, X, X, X, X}, 0x3823},
    {{_, _, _, X, X, X, X, _, X, X, X, X}, 0x3823},
    {{_, _, _, X, X, X, X, X, X, X, X, X}, 0x381F},
    {{_, _, _, X, X, X, X, _, X, X, X, X}, 0x383F},
    {{_, _, _, X, X, X, X, _, X, X, X, X}, 0x383F},
    {{_, _, _, X, X, X, X, _, X, X, X, X}, 0x383F},
    {{_, _, _, _, _, X, X, _, _, _, _, _}, 0x29FF},
    {{X, X, X, X, _, X, X, _, X, _, _, X}, 0x39FF},
    {{_, _, _, X, X, X, X, _, _, X, X, X}, 0x31FF},
    {{_, _, _, _, _, X, X, _, X, _, _, _}, 0x09FF},
    {{_, _, _, X, X, X, X, _, X, X, X, X}, 0x0801},
};

Fixed Whole(int v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

// A header pen size as Fixed: the integer byte high, the fraction byte as the low word's high byte.
Fixed PenFixed(int8_t whole, uint8_t fraction) {
  // Widening to int32_t first keeps the sign of the whole part, and the shift is done unsigned
  // because the value may be negative. Whole 1 with fraction 0x80 gives 0x00018000, which is 1.5.
  return static_cast<Fixed>((static_cast<uint32_t>(static_cast<int32_t>(whole)) << 16) | (uint32_t{fraction} << 8));
}

}  // namespace

// A type outside 1..14 falls back to row 0, so callers can index with any value.
const ControlRow& RowOf(int16_t type) { return g_rows[type >= 1 && type <= 14 ? type : 0]; }

// The change stays in the table after the dialog closes, so the bit has to be cleared as well as
// set. Withheld, the group row's 0x09FF becomes 0x29FF and type 14 drops out.
void SetGroupCompositeWithheld(bool withheld) {
  if (withheld) g_rows[kTypeGroup].mask |= 0x2000;
  else g_rows[kTypeGroup].mask &= static_cast<uint16_t>(~0x2000);
}

int16_t TypeOfObject(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return kTypeNone;
  switch (h->kind) {
    case OBJ_TEXT: return kTypeText;
    case OBJ_LINE: return kTypeLine;
    case OBJ_RECT: return kTypeRect;
    case OBJ_ROUND_RECT: return kTypeRoundRect;
    case OBJ_OVAL: return kTypeOval;
    case OBJ_ARC: return kTypeArc;
    // Closed and open polygons share one kind; bit 0 of the header flags tells them apart.
    case OBJ_POLYGON: return (h->flags & 1) ? kTypeClosedPolygon : kTypeOpenPolygon;
    case OBJ_CURVE: return kTypeCurve;
    case OBJ_KIND_18:
    case OBJ_PAINT: return kTypePaint;
    case OBJ_BITMAP: return kTypeBitmap;
    case OBJ_TOOL: return kTypeTool;
    case OBJ_GROUP: return HostIsComposite(object) ? kTypeComposite : kTypeGroup;
    default: return kTypeNone;
  }
}

int BitsOfDepth(int index) {
  static const int kBits[] = {0, 1, 4, 8, 24};
  return index >= 1 && index <= 4 ? kBits[index] : 0;
}

int DepthOfBits(int bits) {
  switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 24: return 4;
    default: return 0;
  }
}

int32_t PixelsFor(Fixed size, int16_t dpi) {
  // Dividing before multiplying keeps the intermediate value small: 144 units at 300 dpi is 2 x
  // 300 = 600, while 144 x 300 = 43200 would not fit the signed 16-bit whole part.
  return HostFixedToShort(HostFixedMultiply(HostFixedDivide(size, Whole(72)), Whole(dpi)));
}

// For 640 by 480 pixels at 24 bits this gives 900. Less than one KiB comes out as 0, and so does
// an unknown depth index.
int64_t BitmapMemoryK(const ObjectSpecRecord& r) {
  // A bitmap's block may claim any pixel counts: the product is formed wide enough for all of
  // them and saturated.
  const __int128 k = static_cast<__int128>(r.pixelsH) * BitsOfDepth(r.depthIndex) * r.pixelsV / 8 / 1024;
  return k > INT64_MAX ? INT64_MAX : k < INT64_MIN ? INT64_MIN : static_cast<int64_t>(k);
}

void LoadRecord(int16_t object, int screenBits, ObjectSpecRecord* r) {
  std::memset(r, 0, sizeof *r);
  const int screenDepth = DepthOfBits(screenBits);
  // A screen depth other than 4, 8 or 24 bits gives index 1. A bitmap replaces this below with its
  // own depth.
  r->depthIndex = static_cast<int16_t>(screenDepth >= 2 ? screenDepth : 1);
  const ObjectHeader* h = HostGetObjectHeader(object);
  LongRect b{};
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object));
  // A line is measured from the two points at the start of its data, provided the block holds
  // both; otherwise the host's bounds serve.
  if (h && h->kind == OBJ_LINE && data && h->kindLong >= 16) {
    LongPt a{}, c{};
    std::memcpy(&a, data, sizeof a);
    std::memcpy(&c, data + 8, sizeof c);
    HostPointsToRect(&a, &c, &b);
  } else {
    HostGetObjectBounds(&b, object);
  }
  r->bounds = b;
  r->dpi = 72;
  r->keepSize = 1;
  HostGetObjectForeColor(object, &r->foreColor);
  HostGetObjectBackColor(object, &r->backColor);
  r->sizeMode = 1;
  r->width = static_cast<Fixed>(static_cast<uint32_t>(b.right) - static_cast<uint32_t>(b.left));
  r->height = static_cast<Fixed>(static_cast<uint32_t>(b.bottom) - static_cast<uint32_t>(b.top));
  if (h) {
    r->fillPattern = h->fillPattern;
    r->startAngle = Whole(h->param1);
    r->deltaAngle = Whole(h->param2);
  }
  // These counts are at 72 dpi; a bitmap with a full data block overwrites them with its stored
  // ones.
  r->pixelsH = PixelsFor(r->width, r->dpi);
  r->pixelsV = PixelsFor(r->height, r->dpi);
  r->objectNumber = object;
  if (h) {
    r->penWidth = PenFixed(h->penWidth, h->penWidthFraction);
    r->penHeight = PenFixed(h->penHeight, h->penHeightFraction);
    r->penSize = r->penWidth;
    r->penPattern = h->penPattern;
    r->penMode = static_cast<int8_t>(h->penMode);
  }
  r->specType = TypeOfObject(object);
  if (!h) return;
  switch (h->kind) {
    case OBJ_TEXT:
      if (data && h->kindLong >= 24) {
        int16_t word = 0;
        std::memcpy(&word, data + 22, 2);
        if (word == 35) r->postScript = 1;
      }
      if (h->param2 != 0) r->caption = 1;
      break;
    case OBJ_ROUND_RECT:
      r->cornerH = Whole(h->param1);
      r->cornerV = Whole(h->param2);
      break;
    case OBJ_BITMAP:
      // Too short a block is no PaintObjectData: the bitmap keeps the values of any object.
      if (data && h->kindLong >= 28) {
        int32_t w = 0, hh = 0;
        int16_t bits = 0;
        std::memcpy(&w, data + 16, 4);
        std::memcpy(&hh, data + 20, 4);
        std::memcpy(&bits, data + 26, 2);
        // An unknown depth leaves the screen's index in place. For the resolution, 144 pixels
        // across a width of 72 units gives 144 / 72 x 72 = 144 dpi.
        if (int d = DepthOfBits(bits)) r->depthIndex = static_cast<int16_t>(d);
        // An object of no width has no resolution to speak of: 72.
        r->dpi = r->width > 0 ? HostFixedToShort(HostFixedMultiply(HostFixedDivide(Whole(w), r->width), Whole(72))) : 72;
        if (r->dpi <= 0) r->dpi = 72;
        r->pixelsH = w;
        r->pixelsV = hh;
      }
      break;
    default:
      break;
  }
}

uint8_t CreationCode(int16_t type) {
  switch (type) {
    case kTypeClosedPolygon:
    case kTypeOpenPolygon: return kCreatePolygon;
    case kTypeCurve: return kCreateCurve;
    case kTypePaint: return kCreatePaint;
    case kTypeBitmap: return kCreateBitmap;
    case kTypeTool: return kCreateTool;
    case kTypeGroup: return kCreateGroup;
    case kTypeComposite: return kCreateComposite;
    default: return static_cast<uint8_t>(type >= 0 && type <= 6 ? type : 0);
  }
}

void BuildCreateRecord(const ObjectSpecRecord& r, ObjectCreateRecord* out) {
  // Saved before the memset, because an index outside 1..4 must leave this word as the caller had
  // it.
  const int16_t keptBits = out->bitsPerPixel;
  std::memset(out, 0, sizeof *out);
  out->code = CreationCode(r.specType);
  // Both pen dimensions come from penSize, the single value the dialog edits.
  out->penWidth = r.penSize;
  out->penHeight = r.penSize;
  out->top = r.bounds.top;
  out->left = r.bounds.left;
  out->height = r.height;
  out->width = r.width;
  if (r.specType == kTypeRoundRect) {
    out->cornerH = r.cornerH;
    out->cornerV = r.cornerV;
  }
  if (r.specType == kTypeArc) {
    out->startAngle = r.startAngle;
    // The host takes an end angle, not a sweep: start 90 and delta 45 give 135.
    out->endAngle = static_cast<Fixed>(static_cast<uint32_t>(r.startAngle) + static_cast<uint32_t>(r.deltaAngle));
  }
  out->postScript = r.postScript;
  out->dpi = r.dpi;
  // Modes 0..7 and 8..15 both map to 1..8, so mode 8 becomes 1 and mode 15 becomes 8.
  out->penMode = static_cast<uint8_t>(r.penMode % 8 + 1);
  out->fillPattern = static_cast<uint8_t>(r.fillPattern & 0xFF);
  out->penPattern = static_cast<uint8_t>(r.penPattern & 0xFF);
  out->closed = r.specType == kTypeClosedPolygon ? 1 : 0;
  out->objectNumber = r.objectNumber;
  out->keepSize = r.keepSize;
  out->caption = r.caption;
  const int bits = BitsOfDepth(r.depthIndex);
  out->bitsPerPixel = static_cast<int16_t>(bits ? bits : keptBits);
  out->foreColor = r.foreColor;
  out->backColor = r.backColor;
}

}  // namespace shapinfo
