// Gradient records the rampfill tests build: an RGB colour through the host and a record of one
// method between two colours, in RGB, from the object's centre, at a constant rate.
#pragma once

#include <cstdint>

#include "gradient_record.h"
#include "host/services.h"

namespace rampfill_test {

inline ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b) {
  uint16_t w[3] = {r, g, b};
  ColorRecord c{};
  HostRgbWordsToColorEntry(w, &c);
  return c;
}

inline rampfill::GradientRecord MakeRecord(int16_t method, ColorRecord a, ColorRecord b) {
  rampfill::GradientRecord r{};
  r.start = a;
  r.end = b;
  r.method = method;
  r.usingMode = rampfill::kRgbColors;
  r.centre = rampfill::kObjectCenter;
  r.rate = rampfill::kConstant;
  return r;
}

}  // namespace rampfill_test
