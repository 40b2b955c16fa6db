// The picture of a hatch over a box, without a frame: what the pattern pop-up's swatches and its
// button show, and what the Hatch Manager's preview draws inside its own frame.
#pragma once

#include "host/procs.h"
#include "host/services.h"
#include "windows.h"

namespace hatch {

// Draws `hatch` (a HatchList) over `box`, a rectangle of device pixels of the drawing in force
// (one document unit a pixel, as inside HostBeginDrawInDC or a swatch port). The drawing origin is
// moved for the call so that the box's centre is document (0, 0): a line's offsets mean what they
// mean in the document. Per line: its colours (slot 67), pen pattern (69), pen size (6) and dash
// (10); the pieces are the line's family cut to the box grown by the pen (its width left and
// right, its height top and bottom), dashed ones drawn in phase.
void DrawPreview(HostProc* procs, HostHandle hatch, const RECT& box);

}  // namespace hatch
