#include "tint.h"

#include <cstring>

#include "host/object.h"
#include "host/services.h"
#include "inks/inks.h"

namespace washer {
namespace {

using dx::inks::InterpolateChannel;

constexpr uint16_t kCmykFlag = 0x4000, kPantoneFlag = 0x2000;

ColorRecord Target(uint16_t gray) {
  ColorRecord c{};
  HostInitInkRecord(&c);
  c.flags = kCmykFlag;
  c.red = c.green = c.blue = gray;
  if (gray == 0) {
    c.cyan = c.magenta = c.yellow = 0x8000;
    c.black = 0xFFFF;
  } else {
    c.cyan = c.magenta = c.yellow = c.black = 0;
  }
  return c;
}

// The target as an ink, and whether inks are tinted toward it: a CMYK or PANTONE colour is one; a
// plain black or white becomes one by the black and white rule; any other plain colour is none.
bool TargetInk(const ColorRecord& target, ColorRecord* ink) {
  *ink = target;
  if (target.flags & (kCmykFlag | kPantoneFlag)) return true;
  ColorRecord made{};
  made.flags = 0xFFFF;
  const uint16_t rgb[3] = {target.red, target.green, target.blue};
  if (dx::inks::ClassifyInk(made, rgb) != dx::inks::kPlainInk) return false;
  *ink = made;
  return true;
}

void MoveInk(ColorRecord& ink, const ColorRecord& target, Fixed t) {
  dx::inks::InterpolateInk(ink, target, t, ink);
}

// The object's ink of one side, or its plain colour made an ink; false when it has neither.
bool SideInk(int16_t object, bool fill, const uint16_t rgb[3], ColorRecord* ink) {
  std::memset(ink, 0, sizeof *ink);
  if (fill) HostGetObjectFillInk(object, ink);
  else HostGetObjectPenInk(object, ink);
  return dx::inks::ClassifyInk(*ink, rgb) != dx::inks::kNoInk;
}

}  // namespace

void DefaultSettings(TintSettings* s) {
  std::memset(s, 0, sizeof *s);
  s->foregroundPercent = 15;
  s->backgroundPercent = 15;
  s->foregroundTarget = Target(0);
  s->backgroundTarget = Target(0xFFFF);
}

bool ValidSettings(const void* bytes, int64_t size) {
  if (!bytes || size != static_cast<int64_t>(sizeof(TintSettings))) return false;
  TintSettings s;
  std::memcpy(&s, bytes, sizeof s);
  return s.foregroundPercent >= 0 && s.foregroundPercent <= 100 && s.backgroundPercent >= 0 && s.backgroundPercent <= 100;
}

int16_t ClampPercent(int value) { return static_cast<int16_t>(value < 0 ? 0 : value > 100 ? 100 : value); }

TintGroupParams MakeParams(const TintSettings& s) {
  TintGroupParams p{};
  p.foreFraction = HostFixedRatio(s.foregroundPercent, 100);
  p.backFraction = HostFixedRatio(s.backgroundPercent, 100);
  p.foreRgb[0] = s.foregroundTarget.red;
  p.foreRgb[1] = s.foregroundTarget.green;
  p.foreRgb[2] = s.foregroundTarget.blue;
  p.backRgb[0] = s.backgroundTarget.red;
  p.backRgb[1] = s.backgroundTarget.green;
  p.backRgb[2] = s.backgroundTarget.blue;
  if (TargetInk(s.foregroundTarget, &p.foreInk)) p.flags |= kTintFill;
  if (TargetInk(s.backgroundTarget, &p.backInk)) p.flags |= kTintPen;
  return p;
}

int16_t TintObject(int16_t object, const TintGroupParams& p) {
  if (HostIsObjectLocked(object)) return 0;
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return 0;
  if (h->kind == OBJ_GROUP) {
    HostForEachMember(object, [](int16_t member, void* data) -> int16_t {
      return TintObject(member, *static_cast<const TintGroupParams*>(data));
    }, const_cast<TintGroupParams*>(&p));
    return 0;
  }
  ColorRecord fill{}, pen{};
  const bool hasFill = (p.flags & kTintFill) && SideInk(object, true, h->foreColor, &fill);
  const bool hasPen = (p.flags & kTintPen) && SideInk(object, false, h->backColor, &pen);
  if (hasFill) MoveInk(fill, p.foreInk, p.foreFraction);
  if (hasPen) MoveInk(pen, p.backInk, p.backFraction);
  for (int i = 0; i < 3; ++i) {
    h->foreColor[i] = InterpolateChannel(h->foreColor[i], p.foreRgb[i], p.foreFraction);
    h->backColor[i] = InterpolateChannel(h->backColor[i], p.backRgb[i], p.backFraction);
  }
  HostSetObjectInks(object, hasFill ? &fill : nullptr, hasPen ? &pen : nullptr);
  return 0;
}

}  // namespace washer
