// Arrowhead records: the byte layout the host's arrowhead table, its templates, the lines that
// carry arrowheads and the arrowhead manager share.
//
// The host keeps six records per document (HostGetArrowTable gives their address, HV_95 the
// 0-based current one) and five templates, one per basic shape (HV_157). A line keeps its
// record in its data at +16. Records come from documents: nothing that reads one may trust its
// fields (an angle, a length, a ratio of any sign and size).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/geometry.h"

#pragma pack(push, 1)

constexpr int kArrowTableSize = 6;
constexpr int kArrowTemplateCount = 5;

// Flags (word +0).
constexpr uint16_t kArrowShapeMask = 0x0003;  // head shape 1, 2 or 3
constexpr uint16_t kArrowTail = 0x0100;       // with tail; the value 0x0100 alone is the tail without head
constexpr uint16_t kArrowHollow = 0x0200;
constexpr uint16_t kArrowBottomHalf = 0x0400;
constexpr uint16_t kArrowTopHalf = 0x0800;
constexpr uint16_t kArrowShape4 = 0x1000;

struct ArrowheadRecord {
  uint16_t flags;       // 0
  int16_t headAngle;    // 2: degrees, at least 1 where it is used
  int16_t headLength;   // 4: whole document units
  int16_t lengthStep;   // 6: 3 when the head angle is 11 or more, else 6
  Fixed notchRatio;     // 8: shape 3: the barb's extent along the shaft over the notch's distance
  int16_t tailAngle;    // 12: degrees, zero or negative in records (positive in templates)
  Fixed tailLength;     // 14: a factor of the head length
  Fixed tailSpread;     // 18: 2.0 = the tail symmetric about the tip
  uint16_t stamp;       // 22: the word of HV_8 when the record was accepted into the table
  uint8_t rest[6];      // 24: copied with the record
};
static_assert(sizeof(ArrowheadRecord) == 30);
static_assert(offsetof(ArrowheadRecord, notchRatio) == 8 && offsetof(ArrowheadRecord, tailAngle) == 12 &&
              offsetof(ArrowheadRecord, tailLength) == 14 && offsetof(ArrowheadRecord, tailSpread) == 18 &&
              offsetof(ArrowheadRecord, stamp) == 22);

struct ArrowTable {
  ArrowheadRecord heads[kArrowTableSize];
};
static_assert(sizeof(ArrowTable) == 180);

#pragma pack(pop)

// Where a line keeps its arrowhead: data +16, after its two end points.
constexpr size_t kLineArrowOffset = 16;
constexpr size_t kLineArrowDataSize = kLineArrowOffset + sizeof(ArrowheadRecord);

// HostSetStatusMode(kStatusArrowApplied): the selected objects that can have arrows get the
// table's current record.
constexpr int16_t kStatusArrowApplied = 11;
