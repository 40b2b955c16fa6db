// Blends step in 17.15 fixed point on signed 32-bit values: a channel v is held as v x 32768,
// the step is truncated toward zero and each value rounded back by (acc + 16384) >> 15.
#include "blends.h"

#include <cstring>

#include "host/services.h"

namespace huebook {
namespace {

// The products stay inside int32_t: 65535 x 32768 is 2147450880, and the difference of two such
// values is no larger in either direction. From 0 to 65535 with n = 5 the step is 429490176, or
// 13107 in whole units. n must not be zero.
int32_t Step(uint16_t from, uint16_t to, int32_t n) {
  return (static_cast<int32_t>(to) * 32768 - static_cast<int32_t>(from) * 32768) / n;
}

// Adding half a unit before the shift rounds to nearest; even the largest channel, 2147450880 +
// 16384, still fits in 32 signed bits.
uint16_t Round(int32_t acc) { return static_cast<uint16_t>((acc + 16384) >> 15); }

// The seven channel words, red to black, as they follow the flags in the entry.
struct Words {
  uint16_t v[7];
};
Words Load(const ColorSetEntry& e) {
  Words w;
  std::memcpy(w.v, reinterpret_cast<const uint8_t*>(&e) + 2, sizeof w.v);
  return w;
}
void Store(ColorSetEntry& e, const Words& w) { std::memcpy(reinterpret_cast<uint8_t*>(&e) + 2, w.v, sizeof w.v); }

}  // namespace

bool CanBlend(const ColorSet& set) {
  return set.entries && set.first >= 0 && set.last < set.count && set.last - set.first + 1 >= 3;
}

void BlendChannels(ColorSet* set, uint16_t flags) {
  if (!set || !CanBlend(*set)) return;
  int32_t n = set->last - set->first + 1;
  Words a = Load(set->entries[set->first]), b = Load(set->entries[set->last]);
  int32_t step[7], acc[7];
  for (int k = 0; k < 7; ++k) {
    step[k] = Step(a.v[k], b.v[k], n);
    acc[k] = static_cast<int32_t>(a.v[k]) * 32768;
  }
  // The two end colours are only read. Over five colours from 0 to 65535 the inner three become
  // 13107, 26214 and 39321.
  for (int32_t i = 1; i <= n - 2; ++i) {
    Words w;
    for (int k = 0; k < 7; ++k) {
      acc[k] += step[k];
      w.v[k] = Round(acc[k]);
    }
    ColorSetEntry& e = set->entries[set->first + i];
    Store(e, w);
    e.flags = flags;
  }
}

void BlendHsl(ColorSet* set) {
  if (!set || !CanBlend(*set)) return;
  int32_t n = set->last - set->first + 1;
  Words a = Load(set->entries[set->first]), b = Load(set->entries[set->last]);
  uint16_t hslA[3], hslB[3];
  HostRgbToHsl(a.v, hslA);
  HostRgbToHsl(b.v, hslB);
  int32_t step[3], acc[3];
  for (int k = 0; k < 3; ++k) {
    step[k] = Step(hslA[k], hslB[k], n);
    acc[k] = static_cast<int32_t>(hslA[k]) * 32768;
  }
  for (int32_t i = 1; i <= n - 2; ++i) {
    uint16_t hsl[3];
    for (int k = 0; k < 3; ++k) {
      acc[k] += step[k];
      hsl[k] = Round(acc[k]);
    }
    Words w;
    HostHslToRgb(hsl, w.v);
    // The RGB result sits in words 0 to 2, and the CMYK derived from it goes into words 3 to 6
    // behind it.
    HostRgbToCmyk(w.v, w.v + 3);
    ColorSetEntry& e = set->entries[set->first + i];
    Store(e, w);
    e.flags = COLOR_RGB;
  }
}

void Complement(ColorSet* set) {
  // One selected colour is enough here, unlike the blends; when last is below first the loop does
  // not run.
  if (!set || !set->entries || set->first < 0 || set->last >= set->count) return;
  for (int32_t i = set->first; i <= set->last; ++i) {
    Words w = Load(set->entries[i]);
    // Only six words are flipped, so black in v[6] keeps its value. Inverting 16 bits equals 65535
    // - v: 1000 becomes 64535.
    for (int k = 0; k < 6; ++k) w.v[k] = static_cast<uint16_t>(~w.v[k]);
    Store(set->entries[i], w);
  }
}

}  // namespace huebook
