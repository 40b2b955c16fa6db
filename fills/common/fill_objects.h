// Fill objects: tool objects (kind 52, owned by a fill tool) attached to the object they fill
// through its attachment chain (word +36 of the filled object names the first attached object,
// whose +36 names the next; 0 ends it). Which objects may be filled, the reference from a fill
// object back to its filled object, and the outline of the object a fill covers, asked of the
// owner tool for tool objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/object.h"

namespace fills {

// Where a fill object names the object it fills (32 bits, the number sign-extended).
enum class FillReference {
  kFilledObject,  // ObjectHeader +78: the hatch tool
  kLinkedObject,  // ObjectHeader +74: the gradient tool
};

// The test every attach, apply, duplicate and regeneration makes first:
//   hidden: no; kind 100 or more: yes; kinds 4, 5, 6, 7, 9, 10: yes; kind 52: when its owner is
//   loaded and the owner's tool-table entry has flagsC bit 0x100; anything else: no.
bool IsFillable(int16_t object);

// The compound path of a compound (a group with the compound flag whose first member carries the
// compound-path flag), 0 for anything else. A fill applied to a compound goes there: the path is
// the compound's one outline (filled even-odd, counters open) and carries its attachment chain,
// so the walks of the selection stop at it instead of filling each contour.
int16_t CompoundPath(int16_t group);

void SetFillReference(ObjectHeader* fill, FillReference where, int32_t filled);
int32_t GetFillReference(const ObjectHeader* fill, FillReference where);

// Kind 52 and owned by `signature`.
bool IsFillObjectOf(int16_t object, uint32_t signature);

// The objects of `filled`'s chain, in order (other tools' attachments included).
std::vector<int16_t> ChainOf(int16_t filled);
// The fill objects of `signature` in `filled`'s chain, in order.
std::vector<int16_t> FillObjectsOf(int16_t filled, uint32_t signature);

// A new fill object at the end of `filled`'s chain: kind 52, owner `signature`, the reference
// set, its own +36 0, out of the layer's object list. -1 when no object could be made.
int16_t NewFillObject(int16_t filled, uint32_t signature, FillReference where);
// A new fill object at the head of `filled`'s chain (its +36 takes `filled`'s, `filled`'s names
// it): kind 52, owner `signature`, the reference set, out of the layer's object list. -1 when no
// object could be made, or when `filled`'s +36 names no chain member (a carried object pointing
// back to its carrier): the fill would cut that link.
int16_t NewFillObjectAtHead(int16_t filled, uint32_t signature, FillReference where);
// Takes `fill` out of `filled`'s chain (its predecessor takes its +36, its own becomes 0) and
// disposes of it, when it is in the chain and is a fill object of `signature`. False otherwise.
bool RemoveFillObject(int16_t filled, int16_t fill, uint32_t signature);
// Every fill object of `signature` in the chain.
void RemoveFillObjects(int16_t filled, uint32_t signature);

// Outline kinds (OutlineRequest +2).
constexpr int16_t kOutlineNone = 0;
constexpr int16_t kOutlinePolygon = 1;  // +4 word point count, +8 LongPt array
constexpr int16_t kOutlineSmooth = 2;   // the vertices of a smooth curve; converted to kind 3
constexpr int16_t kOutlineCurve = 3;    // +4 long point count, +8 LongPt array, four per cubic

struct Outline {
  int16_t kind = kOutlineNone;  // kOutlinePolygon or kOutlineCurve when there is one
  std::vector<LongPt> points;
};

// The points of an outline block another tool handed over. False with `error` for a kind that
// is not 1 or 3, a block shorter than its header, a count below 0 or past the block's end (the
// points are then not read), or a curve whose count is not a whole number of cubics.
bool ParseOutlineBlock(int16_t kind, const uint8_t* bytes, size_t size, std::vector<LongPt>* points,
                       std::string* error);

// The outline of `object`. A tool object's owner is asked with TM_GET_OUTLINE; a smooth answer
// is turned into a curve by the host; the handle is freed whatever it held. Other objects give
// the host's curve outline. False (and `out` empty) when there is none: no owner, no handle, an
// unknown kind, an unreadable block.
bool ObjectOutline(int16_t object, Outline* out);

// The outline kind a tool object's owner answers to TM_GET_OUTLINE (the handle freed); 0 when the
// object is no tool object, its owner is not loaded or answers no outline.
int16_t OwnerOutlineKind(int16_t object);

}  // namespace fills
