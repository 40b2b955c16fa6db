// The metafile export of wmfport: the host's LINKHOST renders the drawing into the file, and the
// 22-byte placeable header is put in front of the metafile (docs/wmfport.md, "Writing").
#pragma once

#include <cstdint>

#include "host/bitmap.h"
#include "host/geometry.h"

namespace wmf {

constexpr int16_t kUnitsPerInch = 72;

// The box the header declares: the drawing's bounds in document units, grown to whole units
// and held to 16 bits; an empty drawing (no object) gets one inch square at the origin.
struct Box {
  int16_t left, top, right, bottom;
};
Box BoxOf(const LongRect* bounds);

// The 22 bytes of the placeable header for `box`: key, handle 0, the box, 72 units per inch, 0,
// and the XOR of the ten words before it.
void BuildPlaceableHeader(const Box& box, uint8_t out[22]);

// TM_EXPORT: the drawing as a placeable metafile at `path`, the file the driver's `fileHandle`
// is open on. IO_DONE (0) or IO_FAILED (1); no message is shown. The tool's handles are all
// closed when it answers, and host values 293 and 39 are as they were.
int16_t ExportMetafile(int16_t fileHandle, const char* path);

// The image procedure of metafile rendering (exported as ExpDefaultDrawImage, LINKHOST's slot
// 48 while it renders): flags bit 0 frames `dest` in the port's colours with a one-unit pen;
// bit 1 stretches the part of the picture the port's clip box leaves (all of it with Windows
// older than 3.10, or without a clip box) over that part of `dest` with StretchDIBits, in the
// raster operation the port's transfer mode (+0, low three bits) picks. The result is
// StretchDIBits' (0 when nothing was drawn).
int16_t DrawImageForMetafile(int16_t flags, const LongRect* dest, const PaintObjectData* image);

// The text-at procedure of metafile rendering (exported as WMFDefaultDrawTextAt): the text
// drawn by slot 45 of the table in force into a 10 x 10 unit offscreen port at `centre` at the screen's colour depth,
// then the port's device context set to host value 315, which is the answer. A port that cannot
// be created or begun ends it with the port's code, nothing drawn.
int16_t DrawTextAtForMetafile(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count,
                              const char* text);

// The line procedure of metafile rendering (exported as WMFDefaultDrawLine): the heads the port
// announces drawn by HostDrawArrowHead, the line by the host (HostCall959) when the paint needs
// its default, else by slot 85 between window points; with the arrow's offscreen step (ends bit
// 0x10) the heads drawn again by HostCall687 in a 10 x 10 unit offscreen port at `from`. 0, or
// the offscreen port's code when it could not be created or begun.
int16_t DrawLineForMetafile(const LongPt* from, const LongPt* to);

// The text object procedure of metafile rendering (MyDefaultTextObj; myTextObjBitmap without
// `setUp`): mode bit 0 frames the object's box, bit 1 fills it (turned with the text) in pattern
// copy and has the host draw the text (HostObjectRecordOp160). With `setUp` each figure is drawn
// in the object's pen, fill and colours on the device context of host value 315. A magnified
// port draws at the scale without the magnification.
void DrawTextObjectForMetafile(int16_t mode, int16_t object, bool setUp);

// myTextObjMetafile: the text object procedure inside an offscreen port of the object's bounds at
// 4 bits, then the port's device context set to host value 315, which is the answer; the port's
// code when it could not be created or begun, nothing drawn.
int16_t DrawTextObjectOffscreen(int16_t mode, int16_t object);

// The raster operations of the transfer modes 0 to 7.
extern const uint32_t kImageRops[8];

}  // namespace wmf
