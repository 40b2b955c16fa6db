// The connector tool's objects. Every object the tool owns is an OBJ_TOOL object (kind 52, or
// 152 while it is being drawn) signed 'OLnk' at header +82, with its subtype in header word +30:
//   0 link record   (LinkRecord data, kept out of the layer lists, found through the chain)
//   1 smart line    (SmartLineData, 136 bytes)
//   2 selection extent, 3 group tracker, 4 bounds follower, 5 parent marker (no data)
// An object's link record is the first subtype-0 object on its attachment chain (header +36).
// All layouts are little-endian and packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/dash.h"
#include "host/geometry.h"
#include "host/object.h"

namespace linkline {

constexpr uint32_t kSignature = 0x6B6E4C4F;       // 'OLnk' as the header stores it
constexpr uint16_t kSignatureLow = 0x4C4F;        // word +82
constexpr uint16_t kSignatureHigh = 0x6B6E;       // word +84
constexpr uint16_t kDisabledLow = 0x4C78;         // 'xLnk': a copy inside the tool's undo snapshots
constexpr uint8_t kToolKind = 52;

enum Subtype : int16_t {
  kAnySubtype = -2,
  kLinkRecord = 0,
  kSmartLine = 1,
  kSelectionExtent = 2,
  kGroupTracker = 3,
  kBoundsFollower = 4,
  kParentMarker = 5,
};

enum LinkKind : int16_t { kBasic = 0, kFixedLength = 1, kFixedAngle = 2, kLocked = 3, kSquare = 4 };
constexpr int16_t kLinkKinds = 5;

// 2 pi in 16.16 radians: a Fixed Angle line's direction lies in [0, kTwoPi).
constexpr Fixed kTwoPi = 411776;

#pragma pack(push, 1)

struct ArrowType {
  uint8_t record[30];  // 0: the host's arrowhead record; word 0 holds the end bits
  uint16_t on;         // 30: nonzero when arrows are on
};
static_assert(sizeof(ArrowType) == 32);

// Arrow end bits in the first word of the arrowhead record.
constexpr uint16_t kArrowAtEnd = 1;
constexpr uint16_t kArrowAtStart = 2;
constexpr uint16_t kArrowEverySegment = 8;

struct SmartLineData {
  LongPt start;             // 0
  LongPt end;               // 8
  LongRect storedBounds;    // 16: the bounds this tool last computed
  int16_t self;             // 32: the line's own number when the data was written
  int16_t startObject;      // 34: 0 = free end
  int16_t endObject;        // 36
  int16_t linkKind;         // 38: LinkKind
  int32_t linkValue;        // 40: length, angle, or the Square leg flags (words +40, +42)
  uint8_t dashOn;           // 44
  uint8_t arrowOn;          // 45
  DashRecord dash;          // 46
  ArrowType arrow;          // 104
};
static_assert(sizeof(SmartLineData) == 136);
static_assert(offsetof(SmartLineData, storedBounds) == 16 && offsetof(SmartLineData, self) == 32 &&
              offsetof(SmartLineData, startObject) == 34 && offsetof(SmartLineData, endObject) == 36 &&
              offsetof(SmartLineData, linkKind) == 38 && offsetof(SmartLineData, linkValue) == 40 &&
              offsetof(SmartLineData, dashOn) == 44 && offsetof(SmartLineData, arrowOn) == 45 &&
              offsetof(SmartLineData, dash) == 46 && offsetof(SmartLineData, arrow) == 104);

struct LinkEntry {
  int16_t line;   // 0: a smart line attached to the record's owner
  uint16_t code;  // 2: attachment point 0..8 in the low byte
  int16_t end;    // 4: 0 the line's start end, 1 its end end
};
static_assert(sizeof(LinkEntry) == 6);

struct LinkRecordHead {
  int16_t count;  // 0
  int16_t owner;  // 2
};
static_assert(sizeof(LinkRecordHead) == 4);

#pragma pack(pop)

// Square lines keep their leg flags in the two words of linkValue.
inline bool VerticalStart(const SmartLineData& d) { return (d.linkValue & 0xFFFF) != 0; }
inline bool VerticalStop(const SmartLineData& d) { return ((static_cast<uint32_t>(d.linkValue) >> 16) & 0xFFFF) != 0; }
inline int32_t SquareFlags(bool verticalStart, bool verticalStop) {
  return static_cast<int32_t>((verticalStop ? 1u : 0u) << 16 | (verticalStart ? 1u : 0u));
}

// Recognition on a header: the number must lie below the document's object count, the kind
// (less 100 above 100) be 52, the signature 'OLnk', and word +30 the subtype (any for -2). The
// strict form wants kind 52 exactly.
bool IsLinkHeader(const ObjectHeader* header, int32_t number, int32_t objectCount, int16_t subtype,
                  bool strict = false);

// A checked view of a link record's data block. `consistent` is false when the count does not
// fit the block (4 + 6 x count bytes) or is negative; such a record is never used for routing.
struct LinkRecordView {
  int16_t count = 0;
  int16_t owner = 0;
  const LinkEntry* entries = nullptr;  // inside the block; `count` of them when consistent
  bool consistent = false;
};
LinkRecordView ReadLinkRecord(const uint8_t* data, size_t size);

// Index of the lowest entry for `line` (searched from the last to the first, as the tool does),
// -1 when absent or the view is inconsistent.
int FindLinkEntry(const LinkRecordView& record, int16_t line, LinkEntry* out = nullptr);

// Reads a smart line's data; false when the block is shorter than 136 bytes.
bool ReadSmartLine(const uint8_t* data, size_t size, SmartLineData* out);

// The attachment chain walk, bounded: `next` gives an object's attached-to word, `isRecord`
// whether an object is a link record. A repeated object or more steps than `objectCount` ends
// the walk, and such a looping chain counts as having no record (0).
using ChainNext = std::function<int32_t(int32_t)>;
using ChainTest = std::function<bool(int32_t)>;
int32_t FindRecordInChain(int32_t object, int32_t objectCount, const ChainNext& next, const ChainTest& isRecord);
// The last member of the chain (the one whose attached-to word is 0), 0 when the chain loops.
int32_t ChainTail(int32_t object, int32_t objectCount, const ChainNext& next);

// Byte-order templates for the host's HostSwapRecord.
extern const uint8_t kSmartLineSwapTemplate[35];
extern const uint8_t kLinkEntrySwapTemplate[20];
// Converts a smart line's data in place (136 bytes).
void SwapSmartLine(SmartLineData* data);
// Converts a link record in place: count and owner first, then every whole entry the block
// holds (a consistent record holds exactly `count`), each entry's code keeping only its low
// byte. The block's size, not its count, bounds the walk.
void SwapLinkRecord(uint8_t* data, size_t size);

}  // namespace linkline
