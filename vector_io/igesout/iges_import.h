// igesout's import: an IGES file's curves, notes and subfigures as drawing objects in one group
// placed at the document origin (docs/igesout.md, "Import"). The reader reads the file through a buffer of 100 lines,
// checks the Terminate line and the order of the sections, reads the Global and Directory
// sections, then makes three passes over the Parameter Data: matrices, the model's extents (which
// fix the scale), and the entities.
#pragma once

#include <cstdint>

#include "host/dash.h"
#include "host/geometry.h"

namespace iges {

constexpr int16_t kFormatError = -24680;  // the file breaks a rule the reader checks
constexpr int16_t kNotIges = -1;          // the first line is not a Start line

// The import of the open file: 0 done; -1 not an IGES file (nothing reported); 2 failed and
// reported during the passes; kErrorShown when the size could not be read or the memory probe
// failed (reported).
int16_t ReadIgesFile(int16_t file);

// The host's arc angle of a about b, in degrees (16.16): 0 straight above, growing clockwise on
// the screen; a point with itself is 90.
Fixed DirectionAngle(const LongPt& a, const LongPt& b);

// The colour of an IGES colour number: 1 black ... 8 white, 250-255 greys, anything else black
// (colour definitions are not converted).
void ColorNumberToRgb(int32_t value, uint16_t rgb[3]);

// An arc's object bounds: its oval cut to the quarters of the turn it crosses, as the host keeps
// arcs (its HostArcOvalRect gives the oval back).
LongRect TrimArcBounds(int start, int sweep, const LongRect& oval);

// Reads `count` bytes in pieces of 32768, a busy tick before each piece: 0, or 1 when a read
// failed (count then 0). A read that meets the end of the file gives what it found.
int16_t ReadFileChunked(int16_t file, int32_t* count, char* buffer);

}  // namespace iges
