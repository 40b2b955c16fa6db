// Colour arithmetic the blend and tint tools share: one 16-bit colour channel taken part of the
// way from one value to another, and the rule that tells an object's plain black or white from
// a colour that has no ink of its own.
#pragma once

#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"

namespace dx::inks {

// The channel a fraction t (16.16) of the way from a to b. Within 0 ... 1.0 the value stays
// between a and b exactly; outside it (a start or stop beyond 0 ... 100 %) the value is
// extrapolated with 11 fraction bits and clamped to 0 ... 65535.
uint16_t InterpolateChannel(uint16_t a, uint16_t b, Fixed t);

// How an object's ink counts when two are blended: 2 its own (extended) ink record, 1 a plain
// colour that is pure black or pure white (it has an obvious ink), 0 neither.
enum InkClass : int16_t { kNoInk = 0, kPlainInk = 1, kExtendedInk = 2 };

// The ink flags a record made for a blended or plain colour carries.
constexpr uint16_t kInkRecordFlags = 0x4000;

// Classifies an object's ink: `ink` is what the host gave for the object (flag word negative:
// none), `rgb` its plain colour. A plain black or white fills `ink` with its ink record.
InkClass ClassifyInk(ColorRecord& ink, const uint16_t rgb[3]);

// The RGB and the four ink channels of `out` a fraction t of the way from a to b.
void InterpolateInk(const ColorRecord& a, const ColorRecord& b, Fixed t, ColorRecord& out);

}  // namespace dx::inks
