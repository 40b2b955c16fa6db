// The text wrap's arithmetic: cleaning the rows of a 1-bit wrap bitmap down to one free run each,
// building the margin table the host's layout reads, and answering the host's per-line question
// for a slanted margin. Calls the host only through the service stubs (HostBusyTick, handles,
// fixed-point arithmetic).
#pragma once

#include <cstdint>

#include "host/services.h"
#include "host/text.h"

namespace typespec {

// The rows of a wrap bitmap: packed, most significant bit first, a set bit is a covered pixel;
// each row `stride` bytes (a multiple of 4, padded to 32 pixels); `width` and `height` pixels.
struct WrapBits {
  uint8_t* bits = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
};

constexpr int16_t kWrapBandRows = 5;

// Sets the bits of a byte from the most significant down to its first set bit (left fill), or
// from the least significant up to its first set bit (right fill).
uint8_t LeftFill(uint8_t b);
uint8_t RightFill(uint8_t b);

// Cleans one row of `c` bytes so that one free run is left: the stretch around the middle when
// the middle is free, otherwise the run beside the covered middle on the side whose edge is
// reached from the longer free run. Every read and write stays inside the row.
void CleanRow(uint8_t* row, int32_t c);

// Cleans rows [top, bottom) of the bitmap (clamped to it).
void CleanRows(const WrapBits& bm, int32_t top, int32_t bottom);

// The margin table of the whole bitmap: a new handle (56 + 8 x bands bytes, HostAllocHandle
// flags 2) with flags 1, "TexU", 5 rows a band, firstRow/endRow of the rows that have a margin.
// 0 when no row has one or the handle cannot be had. HostBusyTick is called once per row.
HostHandle BuildMarginTable(const WrapBits& bm);

// The left and right covered runs of one row in pixels, the scans stopping at the row's end.
// `right` is -1 when the row's last 16-bit word is clear (no right margin).
void RowRuns(const uint8_t* row, int32_t c, int32_t* left, int32_t* right);

// The answer to the host's line question for a slanted margin: the line's horizontal shift, or 0
// for a line beyond a linked frame's share. `block` is the text's TextExtension, `line` the
// host's line record (see LineQuestion in host/text.h).
Fixed SlantLineShift(const uint8_t* block, uint8_t* line);

// The slope of a dragged edge from its two ends, `ok` false when the edge is level (the host
// would saturate the division).
Fixed EdgeSlope(const LongPt& a, const LongPt& b, bool* ok);

// The Wrap submenu's items for the selection as it is: Inside with two objects one of which is
// a text, Outside with a text and more, Slant Margin with one text, Remove Wrap when a selected
// text carries a wrap shape (a stored margin table or slanted margin).
struct WrapMenuState {
  bool inside = false;
  bool outside = false;
  bool slant = false;
  bool remove = false;
};
WrapMenuState WrapMenuForSelection();
// Whether a text's stored block has a margin table or a slanted margin.
bool CarriesWrap(int16_t text);

}  // namespace typespec
