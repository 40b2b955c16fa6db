#include "criteria.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace selection {

namespace {

constexpr int kTestOrder[kCriteria] = {kObjectType, kForeColor, kBackColor, kFillPattern, kPenPattern,
                                       kPenMode,    kPenSize,   kArrowType, kDash,        kArrowhead};
constexpr int16_t kBitmapType = 11;

// The type rule, with the object's attached object (the text of an object that holds text)
// standing in for it.
bool TypeMatches(int16_t type, ObjectNumber object, const ObjectHeader& h) {
  ObjectNumber subject = object;
  const ObjectHeader* s = &h;
  if (h.attachedObject != 0) {
    if (const ObjectHeader* a = HostGetObjectHeader(h.attachedObject)) {
      subject = h.attachedObject;
      s = a;
    }
  }
  if (type == kBitmapType) return HostIsImageObject(subject) != 0;
  const uint8_t kind = KindOfType(type);
  if (kind == 0 || s->kind != kind) return false;
  if (kind == OBJ_RECT || kind == OBJ_ROUND_RECT || kind == OBJ_OVAL) return HostIsImageObject(subject) == 0;
  if (kind == OBJ_POLYGON) return static_cast<int16_t>(s->flags) <= 0;
  return true;
}

// The pen size criterion: the set's size is a Fixed (the pop-up's), the header's fractions are
// 1/256; both the width and the height must be exactly it.
bool PenSizeMatches(const SelectionCriteria& set, const ObjectHeader& h) {
  const int32_t width = h.penWidth * 65536 + h.penWidthFraction * 256;
  const int32_t height = h.penHeight * 65536 + h.penHeightFraction * 256;
  const int32_t size = set.penSize * 65536 + set.penFraction;
  return width == size && height == size;
}

bool Holds(const SelectionCriteria& set, int k, ObjectNumber object, const ObjectHeader& h) {
  switch (k) {
    case kObjectType: return TypeMatches(set.objectType, object, h);
    case kForeColor: return HostCall647(&set.foreColor, object) == 1;
    case kBackColor: return HostCall648(&set.backColor, object) == 1;
    case kFillPattern: return h.fillPattern == set.fillPattern;
    case kPenPattern: return h.penPattern == set.penPattern;
    case kPenSize: return PenSizeMatches(set, h);
    case kPenMode: return static_cast<int8_t>(h.penMode) == set.penMode;
    case kArrowType: return HostCall645(object) == ArrowWord(set.arrowType, 15);
    case kDash: {
      if (HostObjectHasDash(object) == 0) return false;
      DashRecord dash{};
      HostGetObjectDash(object, &dash);
      return HostCompareRecord(&set.dash, &dash) != 0;
    }
    case kArrowhead: {
      uint8_t arrows[32] = {};
      if (HostGetObjectArrows(object, arrows) == 0) return false;
      return ArrowWord(arrows, 0) == ArrowWord(set.arrowhead, 0) && ArrowWord(arrows, 15) != 0;
    }
    default: return false;
  }
}

}  // namespace

uint8_t KindOfType(int16_t type) {
  if (type >= 1 && type <= 9) return static_cast<uint8_t>(type + 1);
  switch (type) {
    case 10: return OBJ_PAINT;
    case 11: return OBJ_BITMAP;
    case 12: return OBJ_TOOL;
    case 13:
    case 14: return OBJ_GROUP;
    default: return 0;
  }
}

uint16_t DisabledFor(int16_t type) {
  switch (KindOfType(type)) {
    case OBJ_TEXT: return 0x3B0;
    case OBJ_LINE: return 0x008;
    case OBJ_RECT:
    case OBJ_ROUND_RECT:
    case OBJ_OVAL: return 0x280;
    case OBJ_PAINT: return 0x3FE;
    case OBJ_BITMAP: return 0x3F8;
    default: return 0;
  }
}

int16_t ArrowWord(const uint8_t* record, int k) {
  int16_t w = 0;
  std::memcpy(&w, record + 2 * k, 2);
  return w;
}

bool Matches(const SelectionCriteria& set, ObjectNumber object) {
  if (set.criteria == 0) return false;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  for (int k : kTestOrder) {
    if ((set.criteria & (1u << k)) && !Holds(set, k, object, *h)) return false;
  }
  return true;
}

bool SelectByCriteria(const SelectionCriteria* sets, int count, bool addTo, bool acrossLayers) {
  void* docAddress = nullptr;
  HostGetSetValue(HV_DOCUMENT, &docAddress, kValueGet);
  auto* doc = static_cast<uint8_t*>(docAddress);
  if (!doc) return false;
  // What was selected, kept to be put back when the selection cannot grow to take every match.
  std::vector<ObjectNumber> before;
  for (int16_t i = 0, n = HostGetListItem(kSelectionObject, kListCount); i < n; ++i) {
    before.push_back(HostGetListItem(kSelectionObject, i));
  }
  const uint8_t acrossBefore = doc[doc::kAcrossLayers];
  if (!addTo) HostCall45();
  int first = DocGet<int16_t>(doc, doc::kCurrentLayer), last = first;
  if (acrossLayers) {
    doc[doc::kAcrossLayers] = 1;
    first = 0;
    last = DocGet<int16_t>(doc, doc::kLayerCount) - 1;
  }
  const HostHandle table = DocGet<HostHandle>(doc, doc::kLayerTable);
  const auto* layers = static_cast<const LayerRecord*>(HostLockHandle(table));
  const int held = layers ? HostGetHandleSize(table) / static_cast<int32_t>(sizeof(LayerRecord)) : 0;
  bool selected = false, failed = false;
  for (int i = first; i <= last && !failed; ++i) {
    if (i < 0 || i >= held || layers[i].visible == 0) continue;
    const HGLOBAL list = layers[i].objectList;
    const auto* words = static_cast<const int16_t*>(GlobalLock(list));
    if (!words) continue;
    // Entry 0 is no object; a count beyond the list's block reads no further than the block.
    const int n = std::min<int>(layers[i].objectCount, static_cast<int>(GlobalSize(list) / 2));
    for (int s = 0; s < count && !failed; ++s) {
      for (int j = 1; j < n && !failed; ++j) {
        if (Matches(sets[s], words[j])) {
          HostSelectObject(words[j]);
          failed = HostIsObjectSelected(words[j]) == 0;
          selected = true;
        }
      }
    }
    GlobalUnlock(list);
  }
  if (failed) {
    // Out of memory part of the way: the selection goes back to what it was, and the host tells
    // of the memory (this tool has no message of its own for it).
    HostCall45();
    for (ObjectNumber o : before) HostSelectObject(o);
    doc[doc::kAcrossLayers] = acrossBefore;
    return false;
  }
  if (!selected) MessageBeep(0);
  return selected;
}

}  // namespace selection
