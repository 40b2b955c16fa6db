// Bitmap objects (kind 55) as tests, dxhost and the builder see them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/bitmap.h"
#include "host/geometry.h"
#include "hostapp/host.h"

namespace hostapp {

// The rectangles importers handed to HostPlaceImport, oldest first.
std::vector<LongRect> PlacedImports(Host& host);

// A new bitmap object holding a copy of the block (the first `size` bytes), over `dest`, in the
// current layer: the object, 0 for a malformed block, -1 when memory runs out.
int16_t MakeBitmapObject(Host& host, const LongRect& dest, const PaintObjectData* block, int64_t size);

}  // namespace hostapp
