// Spray nozzle records as the document keeps them and the spray manager edits them: a host
// handle of width, height, bytes per row and a changed word (16 bits each), then height rows of
// bytes per row bytes, leftmost pixel in the top bit, set bit white (ink is clear).
//
// A record read from a document is checked against its block: one whose width, height or bytes
// per row do not fit (or that is shorter than its header) is taken as an empty (white) 1 x 1
// nozzle wherever it is read.
#pragma once

#include <cstdint>

#include "host/services.h"
#include "windows.h"

namespace nozzles {

constexpr int kEditSide = 33;  // the editor's grid: at least 33 x 33 pixels

struct Nozzle {
  int width = 1;
  int height = 1;
  int rowBytes = 2;
  const uint8_t* bits = nullptr;  // height x rowBytes bytes; a white pixel's bits when empty
};

// The record in `handle` (0 or a damaged one: the empty nozzle).
Nozzle ReadNozzle(HostHandle handle);
// A bitmap of the nozzle's full size (the caller deletes it); 0 when GDI cannot make one.
HBITMAP NozzleBitmap(const Nozzle& n);
// The palette cell: the nozzle's top-left 33 x 33 pixels centred in the 41 x 41 cell at (x, y).
void DrawNozzleCell(HDC dc, HostHandle handle, int x, int y);
// The editor's copy: a plain copy of a nozzle larger than 32 x 32, else the nozzle centred in a
// white record of at least 33 x 33. Changed word 0. 0 when memory ran out.
HostHandle MakeWorkingCopy(HostHandle handle);
// Cuts the record down to the smallest rectangle holding its black pixels (an all-white one to a
// white 1 x 1 record), changed word 0, the block sized to its rows. False when memory ran out
// (the record is then left as it was).
bool TrimNozzle(HostHandle* handle);

}  // namespace nozzles
