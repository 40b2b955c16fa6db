/*
 * Ties gradient fill objects to the objects they fill: it decides what can be filled, creates the
 * fill and keeps its record in step with the shape. A fill from SetUpFillObject has no record
 * until WriteFillRecord stores one, together with a checksum of the filled object. Refit later
 * compares that checksum and both sizes to decide whether the stored points need scaling. Links
 * between objects are left to the fills functions, and objects are passed around as host object
 * numbers.
 */
#include "gradient_objects.h"

#include <algorithm>
#include <cstring>

#include "fill_objects.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace rampfill {
namespace {

// Limits the descent through nested groups, so that groups containing each other still come to an
// end; anything deeper counts as not fillable.
constexpr int kMaxDepth = 64;
constexpr Fixed kGrow = 2 * 65536;  // the outline's pen reaches past the bounds

bool Fillable(int16_t object, int depth) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || depth > kMaxDepth) return false;
  switch (h->kind) {
    case OBJ_TEXT:
    case OBJ_LINE:
    case OBJ_KIND_18: return false;
    case OBJ_GROUP: {
      int16_t count = HostGetListItem(object, kListCount);
      for (int16_t i = 0; i < count; ++i) {
        int16_t m = HostGetListItem(object, i);
        // Member numbers up to 2 and a group listed in itself are passed over. The first fillable
        // member settles the answer.
        if (m > 2 && m != object && Fillable(m, depth + 1)) return true;
      }
      return false;
    }
    case OBJ_TOOL:
      if (h->owner == kParallelLineOwner && (h->flags & 1) != 0) return false;
      if (h->owner == kRegistrationOwner) return false;
      // Tested before OwnerOutlineKind, so that only a loaded owner is asked for its outline.
      if (!HostIsToolLoaded(h->owner)) return false;
      return fills::OwnerOutlineKind(object) != 0;
    default: return HostQueryObject136(object) == 0;
  }
}

// Each edge is cut to its whole part before subtracting: from 1.9 to 5.1 gives 5 - 1 = 4, not 3.
int16_t IntegerWidth(const LongRect& r) { return static_cast<int16_t>((r.right >> 16) - (r.left >> 16)); }
int16_t IntegerHeight(const LongRect& r) { return static_cast<int16_t>((r.bottom >> 16) - (r.top >> 16)); }

// value x ratio, ratio = 1 + (now - was) / was in 16.16, the integer part kept; `was` 0 keeps it.
int16_t Scale(int16_t value, int32_t now, int32_t was) {
  if (was == 0) return value;
  // Value 30 with a size going from 100 to 150: 65536 + 3276800 / 100 = 98304, and 30 * 98304 /
  // 65536 = 45. The 64-bit steps keep the shift and the product from overflowing.
  const int64_t ratio = 65536 + (static_cast<int64_t>(now - was) << 16) / was;
  const int64_t v = static_cast<int64_t>(value) * ratio / 65536;
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Both objects must exist. The bounds go through the host, while the pen size is written straight
// into the fill's header.
void TakeSizeOf(int16_t fill, int16_t object) {
  LongRect b{};
  HostGetObjectBounds(&b, object);
  HostSetObjectBounds(&b, fill);
  const ObjectHeader* o = HostGetObjectHeader(object);
  ObjectHeader* f = HostGetObjectHeader(fill);
  f->penWidth = o->penWidth;
  f->penHeight = o->penHeight;
}

}  // namespace

bool GradientFillable(int16_t object) { return Fillable(object, 0); }

int16_t GradientFillOf(int16_t object) {
  if (fills::IsFillObjectOf(object, kSignature)) return object;
  std::vector<int16_t> fills = fills::FillObjectsOf(object, kSignature);
  return fills.empty() ? 0 : fills.front();
}

std::optional<GradientRecord> FillRecord(int16_t fill) {
  const ObjectHeader* h = HostGetObjectHeader(fill);
  const void* data = HostGetObjectData(fill);
  // kindLong is used as the byte length of the object's data here, as it is in ShapeChecksum.
  if (!h || !data || h->kindLong < static_cast<int32_t>(sizeof(GradientRecord))) return std::nullopt;
  GradientRecord r;
  std::memcpy(&r, data, sizeof r);
  return r;
}

int32_t ShapeChecksum(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return 0;
  const uint8_t k = h->kind;
  // Kinds from 100 up count as the kind 100 lower, so 105 and 5 start from the same sum.
  const uint8_t b = k < 100 ? k : static_cast<uint8_t>(k - 100);
  uint32_t sum = b;
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object));
  const int32_t kindLong = h->kindLong;  // packed: read by value
  const int32_t size = data && kindLong > 0 ? kindLong : 0;
  if (b == OBJ_ROUND_RECT || b == OBJ_ARC) {
    return static_cast<int32_t>(sum + static_cast<uint32_t>(h->param1) + static_cast<uint32_t>(h->param2));
  }
  if (b == OBJ_POLYGON || b == OBJ_CURVE || b == OBJ_KIND_56) {
    if (size < 8) return static_cast<int32_t>(sum);
    if (b != OBJ_CURVE) sum += h->flags;
    int32_t count = 0;
    std::memcpy(&count, data + 4, 4);
    // The stored count is not allowed to reach past the data: only as many points are read as fit
    // after the 8 leading bytes.
    count = std::clamp<int32_t>(count, 0, (size - 8) / static_cast<int32_t>(sizeof(LongPt)));
    LongPt first{}, p{};
    if (count > 0) std::memcpy(&first, data + 8, sizeof first);
    // Points enter as differences from the first, so moving the shape leaves the sum alone. Points
    // whose v + h are 10, 14 and 19 add 0, -4 and -9.
    const uint32_t base = static_cast<uint32_t>(first.v) + static_cast<uint32_t>(first.h);
    for (int32_t i = 0; i < count; ++i) {
      std::memcpy(&p, data + 8 + i * sizeof(LongPt), sizeof p);
      sum += base - (static_cast<uint32_t>(p.v) + static_cast<uint32_t>(p.h));
    }
    return static_cast<int32_t>(sum);
  }
  // Other kinds add up their data as 16-bit words; an odd last byte is left out.
  for (int32_t i = 0; i + 1 < size; i += 2) {
    uint16_t w;
    std::memcpy(&w, data + i, 2);
    sum += w;
  }
  return static_cast<int32_t>(sum);
}

int16_t SetUpFillObject(int16_t object) {
  int16_t fill = fills::NewFillObjectAtHead(object, kSignature, fills::FillReference::kLinkedObject);
  // Object numbers below 3 count as failure.
  if (fill < 3) return -1;
  TakeSizeOf(fill, object);
  ObjectHeader* f = HostGetObjectHeader(fill);
  f->penPattern = 1;
  f->fillPattern = 1;
  return fill;
}

bool WriteFillRecord(int16_t fill, int16_t object, GradientRecord record) {
  // The record was passed by value, so the caller's copy keeps its old checksum and can serve for
  // several objects.
  record.shapeChecksum = ShapeChecksum(object);
  if (HostSetObjectData(fill, &record, sizeof record) != 1) {
    // When the fill cannot be taken out of the chain it is disposed of directly, so no fill
    // without a record remains.
    if (!fills::RemoveFillObject(object, fill, kSignature)) HostDisposeObject(fill);
    return false;
  }
  return true;
}

void RemoveGradient(int16_t object) {
  for (int16_t f : fills::FillObjectsOf(object, kSignature)) {
    fills::RemoveFillObject(object, f, kSignature);
    return;
  }
}

void Refit(int16_t fill, int16_t object) {
  if (!HostGetObjectHeader(fill) || !HostGetObjectHeader(object)) return;
  if (!GradientFillable(object)) {
    fills::RemoveFillObject(object, fill, kSignature);
    return;
  }
  // Set before the record is read, so the fill refers to this object even when there turns out to
  // be nothing to fit.
  fills::SetFillReference(HostGetObjectHeader(fill), fills::FillReference::kLinkedObject, object);
  std::optional<GradientRecord> record = FillRecord(fill);
  if (!record) return;  // nothing to fit
  LongRect was{}, now{};
  HostGetObjectBounds(&was, fill);
  HostGetObjectBounds(&now, object);
  const int32_t checksum = ShapeChecksum(object);
  // Widened to 64 bits because the difference of two 32-bit edges can overflow. Only sizes are
  // compared, so a plain move does not scale the points.
  auto extent = [](Fixed a, Fixed b) { return static_cast<int64_t>(b) - a; };
  const bool resized = extent(now.left, now.right) != extent(was.left, was.right) ||
                       extent(now.top, now.bottom) != extent(was.top, was.bottom);
  if (checksum != record->shapeChecksum || resized) {
    record->shapeChecksum = checksum;
    const int32_t wO = IntegerWidth(now), wF = IntegerWidth(was), hO = IntegerHeight(now), hF = IntegerHeight(was);
    record->directionX = Scale(record->directionX, wO, wF);
    record->centreX = Scale(record->centreX, wO, wF);
    record->directionY = Scale(record->directionY, hO, hF);
    record->centreY = Scale(record->centreY, hO, hF);
    // FillRecord has already shown that the data hold a whole record, so it can be written back in
    // place.
    std::memcpy(HostGetObjectData(fill), &*record, sizeof *record);
  }
  // Comes last because the fill's old bounds were the measure for the scaling. It also runs when
  // only the position changed.
  TakeSizeOf(fill, object);
}

void InvalidateObjectArea(int16_t object) {
  LongRect area{}, r{};
  HostGetObjectBounds(&area, object);
  for (int16_t m : fills::ChainOf(object)) {
    HostGetObjectBounds(&r, m);
    HostUnionLongRect(&area, &r, &area);
  }
  // A negative inset enlarges the area, by two units on each side.
  HostInsetLongRect(&area, -kGrow, -kGrow);
  RECT window{};
  HostDocRectToWindow(&area, &window);
  HostInvalidateRect(HostGetDrawWindow838(), &window, 0);
}

}  // namespace rampfill
