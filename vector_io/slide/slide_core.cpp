/*
 * Converts the slide settings between a packed byte record and an aligned struct, and works out by
 * plain arithmetic which layer a show or a print takes next. SlidesOf fixes the range of slides
 * first; KeyStep, ButtonStep and WrapSlide then take that range as input. The step functions just
 * name a move and leave carrying it out to the caller. No state is kept between calls.
 */
#include "slide_core.h"

#include <cstring>
#include <initializer_list>

#include "windows.h"

namespace slide {

namespace {

#pragma pack(push, 1)
// Without the packing, seconds would be aligned to offset 4 and the record would grow from 22 to
// 24 bytes, so stored records would no longer match.
struct Record {
  int16_t autoAdvance;
  Fixed seconds;
  int16_t useMaster;
  int16_t masterIndex;
  int16_t drawSmoothly;
  int16_t showPointer;
  int16_t paletteRect[4];
};
#pragma pack(pop)
static_assert(sizeof(Record) == kSettingsSize);
static_assert(offsetof(Record, seconds) == 2 && offsetof(Record, useMaster) == 6 && offsetof(Record, masterIndex) == 8 &&
              offsetof(Record, drawSmoothly) == 10 && offsetof(Record, showPointer) == 12 &&
              offsetof(Record, paletteRect) == 14);

}  // namespace

Settings DefaultSettings(const int16_t windowRect[4]) {
  Settings s;
  s.paletteRect[0] = static_cast<int16_t>(windowRect[2] - 113);
  s.paletteRect[1] = static_cast<int16_t>(windowRect[3] - 66);
  s.paletteRect[2] = windowRect[2];
  s.paletteRect[3] = windowRect[3];
  return s;
}

bool ReadSettings(const uint8_t* bytes, size_t size, Settings* out) {
  if (!bytes || size != kSettingsSize) return false;
  Record r;
  // Copied rather than cast, because the caller's bytes need not be aligned for the fields.
  std::memcpy(&r, bytes, sizeof r);
  const Fixed seconds = r.seconds;
  if (seconds < 0 || seconds > kMaxSeconds) return false;
  for (int16_t flag : {r.autoAdvance, r.useMaster, r.drawSmoothly, r.showPointer}) {
    if (flag != 0 && flag != 1) return false;
  }
  Settings s;
  s.autoAdvance = r.autoAdvance;
  s.seconds = seconds;
  s.useMaster = r.useMaster;
  s.masterIndex = r.masterIndex;
  s.drawSmoothly = r.drawSmoothly;
  s.showPointer = r.showPointer;
  std::memcpy(s.paletteRect, r.paletteRect, sizeof s.paletteRect);
  *out = s;
  return true;
}

// Values go out unchecked: a record with seconds or a flag out of range is refused when
// ReadSettings gets it back.
void WriteSettings(const Settings& s, uint8_t out[kSettingsSize]) {
  Record r;
  r.autoAdvance = s.autoAdvance;
  r.seconds = s.seconds;
  r.useMaster = s.useMaster;
  r.masterIndex = s.masterIndex;
  r.drawSmoothly = s.drawSmoothly;
  r.showPointer = s.showPointer;
  std::memcpy(r.paletteRect, s.paletteRect, sizeof r.paletteRect);
  std::memcpy(out, &r, sizeof r);
}

int16_t RoundOutward(Fixed v) {
  int32_t whole = v >> 16;  // arithmetic: the sign is kept, so -1.5 gives -2 here
  if ((v & 0xFFFF) != 0 && v > 0) whole += 1;
  if ((v & 0xFFFF) != 0 && v < 0) whole -= 1;
  return static_cast<int16_t>(whole);
}

uint32_t TimerInterval(Fixed seconds) {
  // One second is 65536 in Fixed, so dividing by 66 gives 992, close to 1000 ms; half a second
  // gives 496.
  const uint32_t ms = static_cast<uint32_t>(seconds < 0 ? 0 : seconds) / 66;
  return ms < 1 ? 1 : ms;
}

Slides SlidesOf(int layerCount, bool useMaster) {
  Slides s;
  // A master needs a second layer, or no slide would be left to show over it.
  s.master = useMaster && layerCount >= 2;
  s.first = s.master ? 1 : 0;
  s.last = layerCount > 0 ? layerCount - 1 : 0;
  // Two layers with a master give first 1 and last 1, so second falls back to 1.
  s.second = s.first + 1 > s.last ? s.first : s.first + 1;
  return s;
}

int MasterLayer(int layerCount, int16_t masterIndex) {
  // The list runs from the top down: of 3 layers, position 1 is layer 2 and position 3 is layer 0.
  if (masterIndex < 1 || masterIndex > layerCount) return 0;
  return layerCount - masterIndex;
}

int PrintLayer(int page, bool master, int masterLayer) {
  // With N = n - 1 pages and masterLayer = n - masterIndex this is page >= N - masterIndex + 1:
  // the pages below the master print their own layer, the others the layer above.
  return master && page >= masterLayer ? page + 1 : page;
}

int WrapSlide(int layer, const Slides& slides) {
  if (layer > slides.last) return slides.first;
  if (layer < slides.first) return slides.last;
  return layer;
}

Step KeyStep(int key, bool manual, const Slides& slides, int nextSlide) {
  switch (key) {
    case VK_NEXT:
    case VK_RIGHT:
      // An automatic show goes on from the last slide instead of ending.
      if (manual && nextSlide == slides.first) return {StepKind::kEnd};
      return {StepKind::kNext};
    case VK_PRIOR:
    case VK_LEFT:
      if (nextSlide == slides.second) return {StepKind::kNothing};
      return {StepKind::kPrevious};
    case VK_END:
    case VK_UP:
      return {StepKind::kGoTo, slides.last};
    case VK_HOME:
    case VK_DOWN:
      return {StepKind::kGoTo, slides.first};
    default:
      return {StepKind::kEnd};
  }
}

Step ButtonStep(unsigned message, bool manual, const Slides& slides, int nextSlide) {
  switch (message) {
    // Windows can send the second press of a fast pair as a double-click message, so both kinds
    // must step alike.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      if (!manual || nextSlide == slides.first) return {StepKind::kEnd};
      return {StepKind::kNext};
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      // Tested before the first-slide case, so a right click ends an automatic show even there.
      if (!manual) return {StepKind::kEnd};
      if (nextSlide == slides.second) return {StepKind::kNothing};
      return {StepKind::kPrevious};
    default:
      return {StepKind::kNothing};
  }
}

}  // namespace slide
