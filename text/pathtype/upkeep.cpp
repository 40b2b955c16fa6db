// A bound object follows what the host does to it: a move seen at the next draw, a resize, the
// host's turns and mirrors (on the attached path), recolouring and renumbered fonts. Every change
// of geometry ends in a new layout with the settings the object stores.
//
// The data comes from documents: only the records the data holds are touched.
#include <algorithm>
#include <cstring>

#include "host/color.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "pathtype_core.h"
#include "windows.h"

namespace pathtype {
namespace {

// Keeps a bound object's stored data, its placed characters and its two attached objects in step
// with what the host did to the object. Plain moves, colours and font numbers are patched straight
// into the stored data. Resizes, turns and mirrors first bring the header's bounds and the
// attached objects to the right place, then change the attached objects, and end in
// relayoutStored, which reads the header afresh and runs layoutAlongPath. Header copies go stale
// once the data is changed, so they are read again between steps.
constexpr Fixed kOne = 0x10000;
// Masking is not rounding: 0x64000F and 0x640000 compare equal, but 0x64000F and 0x640010 differ.
constexpr int32_t kSizeMask = ~0xF;  // sizes compared without their 4 lowest fraction bits

// Sums and differences of two Fixed values can need 33 bits, so callers compute in 64 bits and pin
// the result here instead of letting it wrap.
Fixed Sat(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The object's data and how many whole records it holds (no more than the header announces).
struct Data {
  uint8_t* bytes = nullptr;
  int32_t records = 0;
};

// Finds the block's handle from its address to learn the real size. A missing block, or one
// shorter than the fixed part, gives null bytes and 0 records, so loops over the records do
// nothing. A header that announces 10 records in a block with room for 7 gives 7, and a negative
// count gives 0.
Data DataOf(int16_t object) {
  Data d;
  auto* bytes = static_cast<uint8_t*>(HostGetObjectData(object));
  if (!bytes) return d;
  const int64_t size = HostGetHandleSize(static_cast<HostHandle>(GlobalHandle(bytes)));
  if (size < static_cast<int64_t>(kRecordsOffset)) return d;
  int32_t announced = 0;
  std::memcpy(&announced, bytes, 4);
  const int64_t held = (size - static_cast<int64_t>(kRecordsOffset)) / static_cast<int64_t>(sizeof(PlacedCharRecord));
  d.bytes = bytes;
  d.records = static_cast<int32_t>(std::clamp<int64_t>(announced, 0, held));
  return d;
}

LongRect BoundsOf(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

// The deltas come as (dh, dv), but a LongPt is built with v first.
LongPt Offset(LongPt p, Fixed dh, Fixed dv) { return LongPt{Sat(int64_t{p.v} + dv), Sat(int64_t{p.h} + dh)}; }

// The attached path and then the attached text moved by (dh, dv).
void MoveAttached(int16_t object, Fixed dh, Fixed dv) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  // Both numbers are copied before the first host call, so the header pointer is not used after
  // it. Numbers up to 2 count as nothing attached.
  const int16_t text = h->attachedObject, path = h->attachedObject2;
  if (path > 2) HostMoveObject(path, dh, dv);
  if (text > 2) HostMoveObject(text, dh, dv);
}

// The header's bounds in the data moved by (dh, dv), and the two attached objects with them.
void MoveHeaderAndAttached(int16_t object, Fixed dh, Fixed dv) {
  // The placed characters stay where they are: the caller, refitBoundText, ends in a new layout.
  if (dh == 0 && dv == 0) return;
  Data d = DataOf(object);
  if (d.bytes) {
    LongRect b;
    // The bounds lie directly behind the 4-byte record count.
    std::memcpy(&b, d.bytes + 4, sizeof b);
    HostOffsetLongRect(&b, dh, dv);
    std::memcpy(d.bytes + 4, &b, sizeof b);
  }
  MoveAttached(object, dh, dv);
}

// R scaled by (scaleH, scaleV) about the corner `at` (the new top-left).
LongRect ScaledAbout(const LongRect& r, const LongRect& at, Fixed scaleH, Fixed scaleV) {
  // With a corner at 100 and a scale of 1.5, an edge at 130 goes to 100 + 30 * 1.5 = 145. The
  // corner itself stays fixed, so the object must already have been moved there.
  auto v = [&](Fixed x) { return Sat(int64_t{at.top} + HostFixedMultiply(Sat(int64_t{x} - at.top), scaleV)); };
  auto h = [&](Fixed x) { return Sat(int64_t{at.left} + HostFixedMultiply(Sat(int64_t{x} - at.left), scaleH)); };
  return LongRect{v(r.top), h(r.left), v(r.bottom), h(r.right)};
}

// new / old, 1.0 where the stored size is 0: a degenerate object keeps that axis as it is
// instead of taking the saturated quotient.
Fixed Scale(int64_t now, int64_t stored) {
  // 150 over 100 gives 0x18000. syncBoundText passes masked sizes, so there a stored size under 16
  // units counts as 0 too.
  return stored == 0 ? kOne : HostFixedDivide(Sat(now), Sat(stored));
}

}  // namespace

bool isBoundObject(int16_t object) {
  const ObjectHeader* h = object > 0 ? HostGetObjectHeader(object) : nullptr;
  return h && h->kind == kBoundTextKind && h->owner == kSignature;
}

// On false, `out` is left untouched.
bool readBoundHeader(int16_t object, BoundTextHeader* out) {
  Data d = DataOf(object);
  if (!d.bytes) return false;
  std::memcpy(out, d.bytes, sizeof *out);
  return true;
}

void relayout(int16_t object, int16_t signedMode, Fixed offset, Fixed startParam, int32_t startSegment,
              int16_t startKind, Fixed indent) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  const int16_t text = h->attachedObject, path = h->attachedObject2;
  HostGetValueLong(HV_PORT);
  HostGetValueLong(HV_DRAW_PROCS);
  auto* output = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS));
  // The layout runs between the two pass calls; without output procedures it runs with no bracket.
  if (output) OutputProc<OP_BEGIN_PASS>(output)();
  layoutAlongPath(text, path, 0, object, signedMode, offset, startParam, startSegment, startKind, indent);
  if (output) OutputProc<OP_END_PASS>(output)();
}

// Lays the object out again with what its header stores.
void relayoutStored(int16_t object) {
  BoundTextHeader d{};
  if (!readBoundHeader(object, &d)) return;
  relayout(object, d.mode, d.offset, d.startParam, d.startSegment, d.startKind, d.indent);
}

// Tells a move from a resize by comparing the stored size with the present one. Equal masked sizes
// only shift the stored data, by (0, 0) if nothing happened; otherwise the object is refitted and
// laid out again.
void syncBoundText(BoundTextHeader* data, const LongRect* bounds, int16_t object) {
  const LongRect was = data->bounds;
  const int64_t wasW = (int64_t{was.right} - was.left) & kSizeMask, wasH = (int64_t{was.bottom} - was.top) & kSizeMask;
  const int64_t nowW = (int64_t{bounds->right} - bounds->left) & kSizeMask,
                nowH = (int64_t{bounds->bottom} - bounds->top) & kSizeMask;
  if (wasW == nowW && wasH == nowH) {
    // The vertical shift is measured at the bottom edge and the horizontal one at the left.
    moveBoundText(object, data, Sat(int64_t{bounds->left} - was.left), Sat(int64_t{bounds->bottom} - was.bottom));
  } else {
    refitBoundText(object, bounds, Scale(nowW, wasW), Scale(nowH, wasH));
  }
}

// Shifts everything that holds a position, in the caller's header copy as well as in the stored
// data, so no new layout is needed.
void moveBoundText(int16_t object, BoundTextHeader* data, Fixed dh, Fixed dv) {
  HostOffsetLongRect(&data->bounds, dh, dv);
  Data d = DataOf(object);
  if (d.bytes) {
    std::memcpy(d.bytes + 4, &data->bounds, sizeof data->bounds);
    for (int32_t k = 0; k < d.records; ++k) {
      PlacedCharRecord r;
      // BoundDataSize(k) serves as the offset of record k, counted from 0.
      uint8_t* at = d.bytes + BoundDataSize(k);
      std::memcpy(&r, at, sizeof r);
      r.centre = Offset(r.centre, dh, dv);
      r.corner = Offset(r.corner, dh, dv);
      LongRect b = r.bounds;
      HostOffsetLongRect(&b, dh, dv);
      r.bounds = b;
      std::memcpy(at, &r, sizeof r);
    }
  }
  MoveAttached(object, dh, dv);
}

void refitBoundText(int16_t object, const LongRect* newBounds, Fixed scaleH, Fixed scaleV) {
  BoundTextHeader d{};
  if (!readBoundHeader(object, &d)) return;
  const LongRect now = BoundsOf(object);
  // First catches up with a move the host made since the header was written, because the attached
  // objects have not followed it yet.
  if (now.top != d.bounds.top || now.left != d.bounds.left) {
    MoveHeaderAndAttached(object, Sat(int64_t{now.left} - d.bounds.left), Sat(int64_t{now.top} - d.bounds.top));
    // Without reading again, the next shift would count the first one twice: header at 100, object
    // at 120 and target 150 need shifts of 20 and then 30, not 20 and 50.
    readBoundHeader(object, &d);
  }
  if (newBounds->top != d.bounds.top || newBounds->left != d.bounds.left) {
    MoveHeaderAndAttached(object, Sat(int64_t{newBounds->left} - d.bounds.left), Sat(int64_t{newBounds->top} - d.bounds.top));
  }
  if (scaleH != kOne || scaleV != kOne) {
    const ObjectHeader* h = HostGetObjectHeader(object);
    const int16_t members[2] = {h ? h->attachedObject2 : static_cast<int16_t>(0), h ? h->attachedObject : static_cast<int16_t>(0)};
    for (int16_t member : members) {
      if (member <= 2) continue;
      // The member's bounds are read after the shifts above, so they already lie relative to the
      // new corner that the scaling keeps fixed.
      const LongRect r = ScaledAbout(BoundsOf(member), *newBounds, scaleH, scaleV);
      HostFitObjectToRect(member, &r, 1);
    }
  }
  relayoutStored(object);
}

void objectReshaped(const void* record) {
  if (!record) return;
  // {word object, address of the new bounds}, as the host lays the record out for every tool.
  struct Arg {
    int16_t object;
    LongRect* rect;
  };
  const auto* arg = static_cast<const Arg*>(record);
  const int16_t object = arg->object;
  LongRect* rect = arg->rect;
  BoundTextHeader d{};
  if (!rect || !isBoundObject(object) || !readBoundHeader(object, &d)) return;
  const Fixed scaleV = Scale(int64_t{rect->bottom} - rect->top, int64_t{d.bounds.bottom} - d.bounds.top);
  const Fixed scaleH = Scale(int64_t{rect->right} - rect->left, int64_t{d.bounds.right} - d.bounds.left);
  const LongRect to = *rect;
  refitBoundText(object, &to, scaleH, scaleV);
  // Hands the host the bounds the object has after the layout, in place of those it asked for.
  HostGetObjectBounds(rect, object);
}

// k = 0 mirrors left to right, 1 top to bottom and 2 both ways. The box is read before any point
// changes, so all points turn about the same middle.
void mirrorPathPoints(int16_t path, int16_t k) {
  const LongRect r = BoundsOf(path);
  auto* bytes = static_cast<uint8_t*>(HostGetObjectData(path));
  if (!bytes) return;
  const int64_t size = HostGetHandleSize(static_cast<HostHandle>(GlobalHandle(bytes)));
  const int16_t kind = HostGetObjectKind(path);
  size_t first = 8;
  int64_t count = 0;
  // A line's data is just two points from byte 0. Other kinds have 8 bytes in front with the count
  // at byte 4, and the count is cut to what fits: 40 bytes hold at most (40 - 8) / 8 = 4 points.
  if (kind == OBJ_LINE) {
    first = 0;
    count = size >= 16 ? 2 : 0;
  } else if (size >= 8) {
    int32_t c = 0;
    std::memcpy(&c, bytes + 4, 4);
    count = std::clamp<int64_t>(c, 0, (size - 8) / 8);
  }
  for (int64_t i = 0; i < count; ++i) {
    LongPt p;
    uint8_t* at = bytes + first + 8 * static_cast<size_t>(i);
    std::memcpy(&p, at, sizeof p);
    // In a box from 100 to 300, a point at 120 goes to 300 - 120 + 100 = 280.
    if ((k & 1) == 0) p.h = Sat(int64_t{r.right} - p.h + r.left);
    if (((k + 1) & 2) != 0) p.v = Sat(int64_t{r.bottom} - p.v + r.top);
    std::memcpy(at, &p, sizeof p);
  }
}

void transformBound(const void* record, intptr_t msgData) {
  if (!record) return;
  const auto* bytes = static_cast<const uint8_t*>(record);
  int16_t object = 0, kind = 0;
  std::memcpy(&object, bytes, 2);
  std::memcpy(&kind, bytes + 2, 2);
  if (!isBoundObject(object)) return;
  BoundTextHeader d{};
  if (!readBoundHeader(object, &d)) return;
  const LongRect now = BoundsOf(object);
  // Settles any earlier move or resize first, so that the turn or mirror below acts on a path that
  // matches the object.
  syncBoundText(&d, &now, object);
  ObjectHeader* h = HostGetObjectHeader(object);
  const int16_t path = h ? h->attachedObject2 : static_cast<int16_t>(0);
  if (path <= 2) return;
  // The high word of msgData carries flags and the low word the value for HostCall820. Kind 5
  // without flag 0x0100 takes its data from byte 6 of the record instead.
  const auto flags = static_cast<uint16_t>((static_cast<uint32_t>(msgData) >> 16) & 0xFFFF);
  if (kind == 5 && (flags & 0x0100) != 0) {
    if (ObjectHeader* ph = HostGetObjectHeader(path)) ph->host60 = 15;
    HostCall820(path, static_cast<int16_t>(msgData & 0xFFFF));
  } else if (kind == 5) {
    HostSetObjectRect821(path, bytes + 6);
  } else if (kind >= 6 && kind <= 8) {
    mirrorPathPoints(path, static_cast<int16_t>(kind - 6));
  } else {
    HostCall823(path, 0);
  }
  // The steps above changed only the path, so the characters have to be placed along it again.
  relayoutStored(object);
}

// Code 12 takes the number and colour of a table entry and gives up if none is found; code 8 takes
// a colour from the host and stores number 0. Other codes change nothing. Geometry is unaffected,
// so there is no layout.
void recolourBound(int16_t code, int16_t object) {
  int16_t number = 0;
  uint8_t rgb[6] = {};
  if (code == 12) {
    int32_t references[2] = {};
    number = HostFindColorEntry(HostGetValueShort(HV_160), references);
    if (number == 0) return;
    ColorRecord entry{};
    HostGetColorEntry(number, 0, &entry);
    std::memcpy(rgb, reinterpret_cast<const uint8_t*>(&entry) + 2, sizeof rgb);
  } else if (code == 8) {
    HostGetSetValue(HV_155, rgb, 0);
  } else {
    return;
  }
  if (!isBoundObject(object)) return;
  Data d = DataOf(object);
  for (int32_t k = 0; k < d.records; ++k) {
    uint8_t* style = d.bytes + BoundDataSize(k);
    std::memcpy(style + 48, &number, 2);
    std::memcpy(style + 12, rgb, sizeof rgb);
  }
}

// The record is three words: the object, then two values handed to HostCall923 with each placed
// character's font number, which its answer replaces.
void remapFonts(const void* record) {
  if (!record) return;
  int16_t words[3] = {};
  std::memcpy(words, record, sizeof words);
  if (!isBoundObject(words[0])) return;
  Data d = DataOf(words[0]);
  for (int32_t k = 0; k < d.records; ++k) {
    uint8_t* style = d.bytes + BoundDataSize(k);
    int16_t font = 0;
    std::memcpy(&font, style + 6, 2);
    font = HostCall923(font, words[1], words[2]);
    std::memcpy(style + 6, &font, 2);
  }
}

}  // namespace pathtype
