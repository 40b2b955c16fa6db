// The settings record's check and its conversions.
#include "trace_presets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tracer {
namespace {

bool Flag(int16_t v) { return v == 0 || v == 1; }

}  // namespace

bool RecordFits(const void* bytes, int64_t size) {
  if (!bytes || size < static_cast<int64_t>(sizeof(TraceRecord))) return false;
  TraceRecord r;
  std::memcpy(&r, bytes, sizeof r);
  return r.tolerance >= kLeastTolerance && r.tolerance <= kMostTolerance && Flag(r.centerline) &&
         Flag(r.fixedEnds) && Flag(r.smooth) && Flag(r.corners) && Flag(r.filter) && Flag(r.traceSample) &&
         r.cornerLevel >= 1 && r.cornerLevel <= kMostCornerLevel && r.cornerLevel2 >= 1 &&
         r.cornerLevel2 <= 2 * kMostCornerLevel && r.fitValue > 0 && r.fitValue <= 180;
}

TraceSettings FromRecord(const TraceRecord& r) {
  TraceSettings s;
  s.tolerance = r.tolerance;
  s.centerline = r.centerline;
  s.fixedEnds = r.fixedEnds;
  s.smooth = r.smooth;
  s.corners = r.corners;
  s.fitValue = r.fitValue;
  s.cornerLevel = r.cornerLevel;
  s.cornerLevel2 = r.cornerLevel2;
  s.filter = r.filter;
  s.traceSample = r.traceSample;
  return s;
}

void ToRecord(const TraceSettings& s, TraceRecord* r) {
  r->tolerance = s.tolerance;
  r->centerline = s.centerline;
  r->fixedEnds = s.fixedEnds;
  r->smooth = s.smooth;
  r->corners = s.corners;
  r->fitValue = s.fitValue;
  r->cornerLevel = s.cornerLevel;
  r->cornerLevel2 = s.cornerLevel2;
  r->filter = s.filter;
  r->traceSample = s.traceSample;
}

void RecordName(const TraceRecord& r, char out[kNameSize + 1]) {
  size_t n = 0;
  while (n < static_cast<size_t>(kNameSize) && r.name[n]) ++n;
  std::memcpy(out, r.name, n);
  out[n] = 0;
}

Fixed ToleranceOfThumb(int top, int dialogHeight) {
  if (dialogHeight <= 0) return kLeastTolerance;
  const double r = 15.0 / 0.5;
  const double t = std::exp(std::log(0.5) + std::log(r) * (top + 3) / dialogHeight);
  const double held = std::clamp(t, 0.5, 15.0);
  return static_cast<Fixed>(std::lround(held * 65536.0));
}

int16_t CornerLevelOfThumb(int top, int dialogHeight, int step) {
  if (step <= 0) return 1;
  const int level = (dialogHeight - top + step - 1) / step;
  return static_cast<int16_t>(std::clamp(level, 1, static_cast<int>(kMostCornerLevel)));
}

}  // namespace tracer
