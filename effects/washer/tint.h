// The tint tool's settings record, its defaults and validation, and the tint of one object: its
// fill side (fore colour and fill ink) and pen side (back colour and pen ink) moved a fraction of
// the way toward two target colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"

namespace washer {

#pragma pack(push, 1)
struct TintSettings {
  int16_t foregroundPercent;   // 0 ... 100
  int16_t backgroundPercent;   // 0 ... 100
  ColorRecord foregroundTarget;
  ColorRecord backgroundTarget;
};
struct TintGroupParams {
  Fixed foreFraction;
  Fixed backFraction;
  uint16_t flags;  // bit 0: fill inks are tinted; bit 1: pen inks
  uint16_t foreRgb[3];
  uint16_t backRgb[3];
  ColorRecord foreInk;
  ColorRecord backInk;
};
#pragma pack(pop)
static_assert(sizeof(TintSettings) == 96);
static_assert(offsetof(TintSettings, foregroundTarget) == 4 && offsetof(TintSettings, backgroundTarget) == 50);
static_assert(sizeof(TintGroupParams) == 114);
static_assert(offsetof(TintGroupParams, flags) == 8 && offsetof(TintGroupParams, foreRgb) == 10);
static_assert(offsetof(TintGroupParams, backRgb) == 16 && offsetof(TintGroupParams, foreInk) == 22);
static_assert(offsetof(TintGroupParams, backInk) == 68);

constexpr uint16_t kTintFill = 1, kTintPen = 2;

// 15 % and 15 %, toward black (fill) and white (pen), made from HostInitInkRecord.
void DefaultSettings(TintSettings* s);
// A stored record counts only when it is exactly a TintSettings with both percentages in range.
bool ValidSettings(const void* bytes, int64_t size);
// 0 ... 100: a value outside is taken to the nearer end.
int16_t ClampPercent(int value);

// The parameters of one tint with the settings.
TintGroupParams MakeParams(const TintSettings& s);
// Tints one object (groups member by member; locked objects are left), through the host.
int16_t TintObject(int16_t object, const TintGroupParams& p);

}  // namespace washer
