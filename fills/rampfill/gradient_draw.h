// The gradient's geometry and its drawing: the gradient rectangle, the bands of the nine methods,
// and the ways the bands are kept inside the filled object on each kind of output.
#pragma once

#include <cstdint>

#include "gradient_bands.h"
#include "gradient_record.h"
#include "host/geometry.h"
#include "host/procs.h"

namespace rampfill {

// How bands are confined while a rendering runs.
struct RenderTarget {
  BandOutput out;
  // Outline clipping: each band is clipped to the filled object's outline (polygon and curve
  // point-list handles) and drawn only where something is left.
  bool clipping = false;
  bool trial = false;       // clipping: only test that every band leaves something
  bool trialFailed = false;
  uint32_t outlinePolygon = 0;
  uint32_t outlineCurve = 0;
  int16_t filled = 0;        // the filled object (Shape draws it; 0: none)
  // Where bands can show (16.16): a band reaching past it is cut to it before it is drawn. The
  // filled object's bounds with a margin, and on a device what its clip box shows with a margin.
  LongRect box{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  bool singleOval = false;   // the filled object is one oval: Elliptical fits it
  // Masking in copy mode: the strips go straight over what is there, and the rectangle they
  // covered together (16.16, in 64 bits) is kept, so the mask can be painted where none came.
  bool copyStrips = false;
  bool covered = false;
  int64_t coverTop = 0, coverLeft = 0, coverBottom = 0, coverRight = 0;
};

// Draws the current settings into `rect` (16.16). The points of the settings are absolute.
// A method outside 1..9 draws nothing.
void RenderSettings(Settings& s, const LongRect& rect, RenderTarget& target);

// The strategies, chosen by ChooseStrategy.
enum class Strategy { kOutlineClipping, kOutlineNoTrial, kXorMasking, kOffscreenPorts, kClipPath, kOutlineThenXor };
// slot26: the answer of DrawProcTable slot 26; tech: the device technology (5 without a device
// context or while host value 315 is set); slot24: slot 24's answer; f2: the F2 key is held.
Strategy ChooseStrategy(bool converting, int16_t slot26, int tech, bool shape, int16_t slot24);

// Draws the fill object `fill` (its record, made absolute, into the current settings); the
// settings are kept aside and restored. `converting`: outline clipping without the trial pass.
void DrawFillObject(int16_t fill, bool converting);

// A preview of the settings (the manager's, a palette swatch, the palette's button) into `rect`
// of the drawing in force, banded as on the display: Circular and Elliptical as rings of the whole
// rectangle, Rectangular and Shape as rectangular rings, Directional with the slope -1. The
// settings are left as they were.
void RenderPreview(const Settings& settings, const LongRect& rect);

// The absolute point of a stored one: the fill object's integer left/top added, saturated.
int16_t AbsoluteCoordinate(int16_t stored, int16_t origin);

}  // namespace rampfill
