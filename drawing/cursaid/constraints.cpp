/*
 * Rules behind the smart mouse's constraint entries: which kinds exist, which carry a value or may
 * repeat, what a new record holds, and how values convert between storage and display. A kind
 * counts as known when PictureIndex finds a picture for it, so those two answers cannot drift
 * apart. OfferedKinds filters AllKinds through IsRepeatable, and EntryText shows a value only
 * where HasValue allows one. The functions keep no state between calls apart from the constant
 * table in AllKinds.
 */
#include "constraints.h"

#include <algorithm>
#include <cstring>

namespace cursaid {

bool IsKnownKind(uint8_t kind) { return PictureIndex(kind) >= 0; }

// Joins the two kind ranges without a gap: 0x81 to 0x88 give 0 to 7, and 1 to 5 give 8 to 12.
// Tangent is 7 and Object Corners is 8.
int PictureIndex(uint8_t kind) {
  if (kind >= kHorizontal && kind <= kTangent) return kind - kHorizontal;
  if (kind >= kObjectCorners && kind <= kObjectEdges) return kind + 7;
  return -1;
}

bool IsLineKind(uint8_t kind) { return kind >= kHorizontal && kind <= kTangent; }

bool HasValue(uint8_t kind) {
  return (kind >= kAngle && kind <= kMultipleLengths) || kind == kObjectFractions || kind == kPolygonFractions;
}

bool IsRepeatable(uint8_t kind) {
  return kind == kObjectFractions || kind == kPolygonFractions || kind == kAngle || kind == kMultipleAngles ||
         kind == kLength;
}

// The high byte 0x01 is the kActive bit, so 0x181 is Horizontal switched on and 0x84 is Angle
// switched off. Four of the twelve start active.
std::vector<Entry> DefaultEntries() {
  return {{0x181, 0}, {0x182, 0}, {0x183, 0}, {0x84, 30}, {0x85, 60}, {0x86, 72},
          {0x88, 0},  {0x101, 0}, {0x02, 2},  {0x03, 0},  {0x04, 2},  {0x05, 0}};
}

std::vector<uint8_t> DefaultRecord() {
  SettingsHeader h{};
  h.range = 8 << 16;
  h.within = 500 << 16;
  h.count = kDefaultCount;
  h.on = 0;
  h.sourceLines = 1;
  h.smartPointers = 1;
  // The vector starts zeroed and holds 13 header bytes plus 12 entries of 4 bytes, so
  // kDefaultCount must match the list in DefaultEntries.
  std::vector<uint8_t> out(kDefaultRecordSize);
  std::memcpy(out.data(), &h, sizeof h);
  std::vector<Entry> entries = DefaultEntries();
  std::memcpy(out.data() + sizeof h, entries.data(), entries.size() * sizeof(Entry));
  return out;
}

int CountActive(const Entry* entries, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += IsActive(entries[i]) ? 1 : 0;
  return n;
}

const std::vector<uint8_t>& AllKinds() {
  static const std::vector<uint8_t> kinds = {kHorizontal, kVertical, kDiagonal, kAngle, kMultipleAngles,
                                             kLength, kMultipleLengths, kTangent, kObjectCorners,
                                             kObjectFractions, kAnchors, kPolygonFractions, kObjectEdges};
  return kinds;
}

std::vector<uint8_t> OfferedKinds(const Entry* entries, int count) {
  std::vector<uint8_t> out;
  for (uint8_t kind : AllKinds()) {
    bool present = false;
    for (int i = 0; i < count && !present; ++i) present = KindOf(entries[i]) == kind;
    if (IsRepeatable(kind) || !present) out.push_back(kind);
  }
  return out;
}

int ShownValue(const Entry& e) {
  return KindOf(e) == kMultipleLengths ? e.value / kLengthStepScale : e.value;
}

// A step of 10 is stored as 640. A step of 600 would give 38400, is limited to 32767, and
// ShownValue then reads it as 511.
int16_t StoredValue(uint8_t kind, int shown) {
  long v = kind == kMultipleLengths ? static_cast<long>(shown) * kLengthStepScale : shown;
  return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

NewValueRule NewRule(uint8_t kind, int16_t resolution) {
  switch (kind) {
    case kAngle: return {30, -359, 359, true};
    case kMultipleAngles: return {60, -359, 359, true};
    // The integer edit takes the whole part of the 999.0 limit.
    case kLength: return {resolution, 0, 999, true};
    case kMultipleLengths:
      return {static_cast<int16_t>(std::clamp<int>(resolution, 1, kLargestLengthStep)), 1, kLargestLengthStep, true};
    case kObjectFractions:
    case kPolygonFractions: return {2, 0, 999, true};
    default: return {0, -359, 359, false};
  }
}

void EditRange(uint8_t kind, int32_t* minimum, int32_t* maximum) {
  if (kind == kLength) {
    *minimum = -999;
    *maximum = 9999;
  } else if (kind == kMultipleLengths) {
    *minimum = 1;
    *maximum = kLargestLengthStep;
  } else {
    *minimum = -512;
    *maximum = 512;
  }
}

std::string EntryText(const Entry& e, const std::string& prefix, const std::string& suffix) {
  if (!HasValue(KindOf(e))) return prefix;
  return prefix + std::to_string(ShownValue(e)) + suffix;
}

bool MoveEntry(std::vector<Entry>& entries, int from, int to) {
  const int n = static_cast<int>(entries.size());
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
  Entry moving = entries[static_cast<size_t>(from)];
  // Index `to` is the final position, counted after the removal: moving 1 to 3 in A B C D gives A
  // C D B.
  entries.erase(entries.begin() + from);
  entries.insert(entries.begin() + to, moving);
  return true;
}

}  // namespace cursaid
