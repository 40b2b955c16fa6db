// The auto-trace's settings record: the 93 bytes a preset is kept in (built-in presets as the
// tool's resources, the user's in the settings store under creator ATRA, type FLDF), and its
// check before a stored record is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "trace_core.h"

namespace tracer {

constexpr uint32_t kStoreCreator = 0x41525441;  // 'ATRA'
constexpr uint32_t kStoreType = 0x46444C46;     // 'FLDF'
constexpr int kBuiltInCount = 4;
constexpr int kNameSize = 40;

#pragma pack(push, 1)
struct TraceRecord {
  char name[kNameSize];  // 0: NUL-terminated
  uint8_t zero[15];      // 40
  Fixed tolerance;       // 55
  int16_t centerline;    // 59
  int16_t fixedEnds;     // 61
  int16_t smooth;        // 63
  int16_t corners;       // 65
  int16_t fitValue;      // 67
  int16_t cornerLevel;   // 69
  int16_t cornerLevel2;  // 71
  int16_t filter;        // 73
  int16_t traceSample;   // 75
  int16_t toleranceThumb[4];  // 77: left, top, right, bottom
  int16_t cornerThumb[4];     // 85
};
#pragma pack(pop)
static_assert(sizeof(TraceRecord) == 93);
static_assert(offsetof(TraceRecord, tolerance) == 55 && offsetof(TraceRecord, centerline) == 59 &&
              offsetof(TraceRecord, fitValue) == 67 && offsetof(TraceRecord, filter) == 73 &&
              offsetof(TraceRecord, traceSample) == 75 && offsetof(TraceRecord, toleranceThumb) == 77 &&
              offsetof(TraceRecord, cornerThumb) == 85);

// A slider thumb's rectangle. The record keeps its thumbs unaligned (at 77 and 85), so they are
// copied in and out whole, never reached through a reference or pointer of their own type.
struct Thumb {
  int16_t left, top, right, bottom;
};
inline Thumb ReadThumb(const TraceRecord& r, bool corner) {
  Thumb t{};
  std::memcpy(&t, reinterpret_cast<const uint8_t*>(&r) + (corner ? offsetof(TraceRecord, cornerThumb)
                                                                  : offsetof(TraceRecord, toleranceThumb)),
              sizeof t);
  return t;
}
inline void WriteThumb(TraceRecord& r, bool corner, const Thumb& t) {
  std::memcpy(reinterpret_cast<uint8_t*>(&r) + (corner ? offsetof(TraceRecord, cornerThumb)
                                                        : offsetof(TraceRecord, toleranceThumb)),
              &t, sizeof t);
}

// The limits a record's values must keep to be used.
constexpr Fixed kLeastTolerance = 1 << 15;  // 0.5
constexpr Fixed kMostTolerance = 15 << 16;
constexpr int16_t kMostCornerLevel = 7;

// Whether `size` bytes at `bytes` are a record that can be used: 93 bytes or more, the tolerance
// within 0.5 to 15.0, every flag 0 or 1, the corner levels within the slider's range.
bool RecordFits(const void* bytes, int64_t size);
// The settings a record holds, and the record of settings (name and thumbs left as they are).
TraceSettings FromRecord(const TraceRecord& r);
void ToRecord(const TraceSettings& s, TraceRecord* r);
// The tolerance of a tolerance thumb whose top is at `top`: 0.5 x 30^((top + 3) / H), held to
// 0.5 to 15.0. The corner level of a corner thumb: (H - top + step - 1) / step, held to the
// levels a record may keep (H the dialog's client height, step (H + 6) / 7 - 1).
Fixed ToleranceOfThumb(int top, int dialogHeight);
int16_t CornerLevelOfThumb(int top, int dialogHeight, int step);
// The record's name, read within its 40 bytes.
void RecordName(const TraceRecord& r, char out[kNameSize + 1]);

}  // namespace tracer
