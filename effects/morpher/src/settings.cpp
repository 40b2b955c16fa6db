// The settings record: its defaults, and the rounding that spreads the shapes evenly.
#include <cstring>

#include "host/services.h"
#include "morpher.h"
#include "windows.h"

namespace morpher {

BlendSettings* g_settings = nullptr;

namespace {

constexpr int16_t kMoveable = 2;

// The integer part of a 16.16 value, one more when its fraction is a half or more.
int16_t RoundPercent(int32_t fixedPercent) {
  return static_cast<int16_t>((fixedPercent >> 16) + ((fixedPercent & 0xFFFF) >= 0x8000 ? 1 : 0));
}

}  // namespace

void DefaultPercents(int16_t shapes, int16_t* start, int16_t* stop) {
  const Fixed b = HostFixedRatio(1, static_cast<int16_t>(shapes + 1));
  *start = RoundPercent(100 * b);
  *stop = RoundPercent(100 * (kFixedOne - b));
}

BlendSettings* CreateSettings() {
  Handle h = HostAllocHandle(sizeof(BlendSettings), kMoveable);
  if (!h || HostMemError() != 0) return nullptr;
  auto* s = static_cast<BlendSettings*>(HostLockHandle(h));
  if (!s) {
    HostFreeHandle(h);
    return nullptr;
  }
  std::memset(s, 0, sizeof *s);
  s->colourMethod = 1;
  s->colourRate = 1;
  s->positionRate = 1;
  s->shapes = 15;
  int16_t start = 0, stop = 0;  // the record is packed: no pointers into it
  DefaultPercents(15, &start, &stop);
  s->startPercent = start;
  s->stopPercent = stop;
  // Off from the start: only 1 turns the choosing of points on.
  s->pointToPoint = 0;
  g_settings = s;
  return s;
}

void FreeSettings() {
  if (!g_settings) return;
  Handle h = static_cast<Handle>(GlobalHandle(g_settings));
  if (h) HostFreeHandle(h);
  g_settings = nullptr;
}

}  // namespace morpher
