// Dash patterns and ruler records: the byte layouts the host, the dash manager and the hatch
// lines share.
//
// A `DashRecord` is a short list of lengths that alternately draw and skip; the pattern repeats
// after the last length in use. The host keeps a table of six of them per document
// (HV_172 gives its address, HV_96 the current one), each object may carry its own
// (HostGetObjectDash / HostSetObjectDash), and DrawProcTable slot 10 puts one in force for the
// lines and frames drawn after it.
//
// Dash records come from documents, so nothing that reads one may trust its count: take it
// through `DashCount`, which clamps it to 0..14 before any length is indexed, and add lengths in
// 64 bits (`DashPeriod`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/geometry.h"

#pragma pack(push, 1)

constexpr int kDashMaxSegments = 14;
constexpr int kDashTableSize = 6;

struct DashRecord {
  int16_t count;                      // 0: segments in use, 0..14; 0 = a solid line
  Fixed lengths[kDashMaxSegments];    // 2: document units; odd positions (1st, 3rd ...) draw, even ones skip
};
static_assert(sizeof(DashRecord) == 58);
static_assert(offsetof(DashRecord, lengths) == 2);

// The host's table: six records back to back, dash 1 first.
struct DashTable {
  DashRecord dashes[kDashTableSize];
};
static_assert(sizeof(DashTable) == 348);

// A ruler definition (HV_76 the document's current ruler, HV_276 the four base records, one per
// unit). The unit name is a counted string (length byte first) at +24 in every ruler record.
struct RulerRecord {
  int16_t units;          // 0: 1 Inches, 2 Pixels, 3 Centimeters, 4 Picas
  int16_t minorDivisions; // 2
  int16_t levelA;         // 4: derived from the minor divisions
  int16_t levelB;         // 6
  Fixed majorDivision;    // 8: length of a major division, in units
  Fixed unitLength;       // 12: pixels of a unit at the view's zoom, as HostApplyRuler leaves it (HV_76: points)
  Fixed scaleInches;      // 16
  Fixed scaleUnits;       // 20
  uint8_t name[20];       // 24: counted unit name
};
static_assert(sizeof(RulerRecord) == 44);
static_assert(offsetof(RulerRecord, majorDivision) == 8 && offsetof(RulerRecord, unitLength) == 12 &&
              offsetof(RulerRecord, name) == 24);

#pragma pack(pop)

constexpr int kRulerUnitCount = 4;  // the base records of HV_276
constexpr int16_t kUnitInches = 1;
constexpr int16_t kUnitPixels = 2;
constexpr int16_t kUnitCentimeters = 3;
constexpr int16_t kUnitPicas = 4;

// The count a reader may use: the stored count clamped to 0..14.
constexpr int DashCount(const DashRecord& d) {
  return d.count < 0 ? 0 : d.count > kDashMaxSegments ? kDashMaxSegments : d.count;
}

// Sum of the first `n` lengths in use (n clamped to the count), negative lengths counting as 0,
// in 64 bits so that no record can overflow it.
constexpr int64_t DashSum(const DashRecord& d, int n) {
  int m = DashCount(d);
  if (n < m) m = n < 0 ? 0 : n;
  int64_t sum = 0;
  for (int i = 0; i < m; ++i) sum += d.lengths[i] > 0 ? d.lengths[i] : 0;
  return sum;
}

// Length of one repeat of the pattern (Fixed, 64 bits); 0 for a solid line.
constexpr int64_t DashPeriod(const DashRecord& d) { return DashSum(d, kDashMaxSegments); }

// Two records are the same dash when their counts and the lengths in use agree.
constexpr bool SameDash(const DashRecord& a, const DashRecord& b) {
  if (DashCount(a) != DashCount(b)) return false;
  for (int i = 0; i < DashCount(a); ++i) {
    if (a.lengths[i] != b.lengths[i]) return false;
  }
  return true;
}
