// The slide tool's pure parts: the settings record as the host's store keeps it ('Peep'/'Data',
// id 1, 22 bytes), the rounding of the drawing's extent, the show's timer interval, the layer
// numbering of slides and master, and the steps of a show for each key and button.
//
// A stored record is used only when it has its size and every field holds what the dialog can
// give it; any other counts as absent and the defaults are taken. The master's position is
// checked against the drawing it is used with (MasterLayer), because the record outlives the
// drawing it was saved with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"

namespace slide {

constexpr uint32_t kSignature = FourCC("Peep");
constexpr uint32_t kSettingsType = FourCC("Data");
constexpr int16_t kSettingsId = 1;
constexpr Fixed kMaxSeconds = 255 << 16;

// The record's fields, in the order and widths the store keeps them (22 bytes, no padding).
// The tool works on this aligned copy: the dialog binds its fields, which the packed record's
// Fixed at +2 could not be.
constexpr size_t kSettingsSize = 22;
struct Settings {
  int16_t autoAdvance = 1;      // +0: 1 the slides change by the timer
  Fixed seconds = 2 << 16;      // +2: the timer's interval, 0 to 255.0
  int16_t useMaster = 1;        // +6: the master-layer option
  int16_t masterIndex = 1;      // +8: 1-based in the dialog's list, which runs from the top layer down
  int16_t drawSmoothly = 1;     // +10: every slide prepared off screen first
  int16_t showPointer = 0;      // +12: the mouse pointer stays visible during the show
  int16_t paletteRect[4] = {};  // +14: left, top, right, bottom of the palette in screen pixels
};

// The defaults; the palette sits in the bottom-right corner of the drawing window's rectangle
// (screen pixels: left, top, right, bottom), 113 by 66 pixels.
Settings DefaultSettings(const int16_t windowRect[4]);
// A stored record's bytes: true with `out` filled when they are a record the dialog could have
// written (22 bytes, seconds 0 to 255.0, each flag 0 or 1); false otherwise, `out` untouched.
bool ReadSettings(const uint8_t* bytes, size_t size, Settings* out);
void WriteSettings(const Settings& settings, uint8_t out[kSettingsSize]);

// The integer part of a Fixed, away from zero when it has a fraction: 1.5 gives 2, -1.5 gives
// -3, -2.0 gives -2.
int16_t RoundOutward(Fixed v);
// The show's timer in milliseconds: the 32-bit value of `seconds` over 66, at least 1.
uint32_t TimerInterval(Fixed seconds);

// The layers of a show or print: `first` the lowest slide (1 with a master at layer 0), `second`
// the one after it (first when there is no other), `last` the top layer.
struct Slides {
  int first = 0;
  int second = 0;
  int last = 0;
  bool master = false;  // a master layer is in use
};
Slides SlidesOf(int layerCount, bool useMaster);
// The layer the stored position names for `layerCount` layers: count - masterIndex, or the
// bottom layer (0) when masterIndex lies outside 1 to the count.
int MasterLayer(int layerCount, int16_t masterIndex);
// The layer printed on page `page` (from 0) of `pages`: the pages run through the layers from
// the bottom, skipping the master's.
int PrintLayer(int page, bool master, int masterLayer);

// What a key or a button does to a running show. `nextSlide` is the layer the next advance
// shows: `first` means the last slide is on the screen, `second` the first one.
enum class StepKind { kNothing, kEnd, kNext, kPrevious, kGoTo };
struct Step {
  StepKind kind = StepKind::kNothing;
  int target = 0;  // kGoTo: the slide to show
};
Step KeyStep(int key, bool manual, const Slides& slides, int nextSlide);
// WM_LBUTTONDOWN and the other button messages of the show window.
Step ButtonStep(unsigned message, bool manual, const Slides& slides, int nextSlide);
// A layer index moved past the slides wraps: past `last` to `first`, below `first` to `last`.
int WrapSlide(int layer, const Slides& slides);

}  // namespace slide
