/*
 * Copies gradient settings between the packed record and the one working copy that the whole
 * module shares. Loading and saving must cover the same fields, or a value is lost on the round
 * trip. Code that borrows the working copy puts the old values back afterwards, as Convert does.
 */
#include "gradient_record.h"

#include <cstring>
#include <utility>

#include "host/services.h"

namespace rampfill {

Settings& Current() {
  static Settings s;
  return s;
}

// The steps and slope have no place in the record, so they keep their earlier values.
void LoadRecord(const GradientRecord& r, Settings* s) {
  s->start = r.start;
  s->end = r.end;
  s->method = r.method;
  s->usingMode = r.usingMode;
  s->centre = r.centre;
  s->rate = r.rate;
  s->bandSize = r.bandSize;
  s->reserved102 = r.reserved102;
  s->direction = Point16{r.directionX, r.directionY};
  s->centrePoint = Point16{r.centreX, r.centreY};
  s->startIndex = r.startIndex;
  s->endIndex = r.endIndex;
}

void SaveRecord(const Settings& s, GradientRecord* r) {
  r->start = s.start;
  r->end = s.end;
  r->method = s.method;
  r->usingMode = s.usingMode;
  r->centre = s.centre;
  r->rate = s.rate;
  r->bandSize = s.bandSize;
  r->reserved102 = s.reserved102;
  r->directionX = s.direction.x;
  r->directionY = s.direction.y;
  r->centreX = s.centrePoint.x;
  r->centreY = s.centrePoint.y;
  r->startIndex = s.startIndex;
  r->endIndex = s.endIndex;
}

// Points, indices and bandSize don't count, so gradients differing only there are equal.
bool SameAsSaved(const Settings& s, const GradientRecord& item) {
  if (s.method != item.method || s.usingMode != item.usingMode || s.centre != item.centre || s.rate != item.rate) {
    return false;
  }
  const ColorRecord* mine[2] = {&s.start, &s.end};
  const ColorRecord* theirs[2] = {&item.start, &item.end};
  for (int i = 0; i < 2; ++i) {
    if (!HostCompareMemory(&mine[i]->flags, &theirs[i]->flags, 2)) return false;
    // Six bytes starting at red take in all three 16-bit colour words.
    if (!HostCompareMemory(&mine[i]->red, &theirs[i]->red, 6)) return false;
  }
  return true;
}

int ColorModeLabel(int16_t usingMode, const ColorRecord& start, const ColorRecord& end) {
  if (usingMode == kPaletteColors) return 30;
  constexpr uint16_t kInk = COLOR_CMYK | COLOR_PANTONE;
  // One ink colour is enough: an RGB start with a PANTONE end gives 33.
  return ((start.flags | end.flags) & kInk) ? 33 : 31;
}

namespace {

// Flags word, the RGB words, the CMYK words, the 30 name bytes as they are.
constexpr uint8_t kColorTemplate[21] = {0x09, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x04, 0x00, 0x05,
                                        0x01, 0x00, 0x18, 0x00, 0x0C, 0x1E, 0x00, 0x00, 0x00, 0x7F};

}  // namespace

void SwapRecord(GradientRecord* r) {
  auto* bytes = reinterpret_cast<uint8_t*>(r);
  HostSwapRecord(bytes, kColorTemplate);
  HostSwapRecord(bytes + 46, kColorTemplate);
  // Offsets 118 and 120 are left out because they hold the 32-bit checksum, which must be reversed
  // whole.
  for (size_t off : {92, 94, 96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 122, 124}) {
    HostSwapWord(reinterpret_cast<uint16_t*>(bytes + off));
  }
  HostSwapLong(reinterpret_cast<uint32_t*>(bytes + 118));
  // The other byte order keeps points as (y, x).
  const int16_t dx = r->directionX, cx = r->centreX;
  // Whole words trade places, so stored words 30, 24 become 24, 30.
  r->directionX = r->directionY;
  r->directionY = dx;
  r->centreX = r->centreY;
  r->centreY = cx;
}

}  // namespace rampfill
