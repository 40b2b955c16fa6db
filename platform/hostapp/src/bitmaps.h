// Bitmap objects (kind 55) on the host's side: drawing one through DrawProcTable slot 48, the
// host's own slot 48 procedure, making one from a PaintObjectData block, and its dump line.
#pragma once

#include <cstdint>
#include <string>

#include "host/bitmap.h"
#include "host/procs.h"
#include "state.h"

namespace hostapp {

// Puts the host's DrawImage into slot 48 of its primitive table.
void FillImageSlot(HostProc* table);

// Draws the bitmap object through slot 48 of `table` over its bounds; nothing when its block is
// not a well-formed PaintObjectData.
void DrawBitmapObject(Host::State& s, HostProc* table, int16_t object);

// A new bitmap object holding a copy of the block (its first `size` bytes must hold it whole),
// set up as the importers set theirs up (kind 55, pen 1 x 1, black on white, param1 the depth)
// with the bounds `dest`, linked into the current layer. 0 for a malformed block, -1 when memory
// runs out (nothing is left behind).
// `link` false leaves it out of the layer (the object builder's grouping takes it).
int16_t MakeBitmapObject(Host::State& s, const LongRect& dest, const PaintObjectData* block, int64_t size,
                         bool link = true);

// " image WxH, B bits" of a bitmap object's block, or " image (malformed)".
std::string BitmapDumpText(Host::State& s, int16_t object);

}  // namespace hostapp
