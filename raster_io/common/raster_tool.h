// What the raster file tools (TIFF, PCX, BMP) share: the registration of their one file type,
// their error box, the byte inverter, and the making of a bitmap object (host/bitmap.h) from a
// decoded picture.
#pragma once

#include <cstdint>

#include "host/bitmap.h"
#include "host/geometry.h"
#include "host/tool.h"
#include "windows.h"

namespace rastertool {

// String ids every raster tool's table holds.
constexpr UINT kFormatNameString = 3000;
constexpr UINT kExtensionString = 3001;
constexpr UINT kCaptionString = 3104;

// TM_INIT: the tool's one file type (file type 0, strings 3000 and 3001, code `extn`) into
// pb->toolData. 0, or 1 when the list could not be allocated (toolData is then 0).
int16_t BuildFileFormatList(ToolParams* pb, HINSTANCE instance);

// The text `id` of the tool's strings in a message box with the error icon and the caption 3104,
// owned by the host's main window.
void ShowToolError(HINSTANCE instance, UINT id);
// The same box with a text of the caller's.
void ShowErrorText(HINSTANCE instance, const char* text);

// Replaces each of `count` bytes by its complement.
void InvertBytes(uint8_t* bytes, uint32_t count);

// A new object for a picture: HostNewObject's answer (-1 when memory is short).
int16_t NewBitmapObject();

// Makes `object` a bitmap object of the picture `header` describes: the header fields and the
// bounds {0, 0, height, width} of an imported picture, its data block sized for the whole picture
// and holding the head, the header (uncompressed) and `palette` (paletteCount RGBQUAD entries,
// may be null for none); the rows are left for the caller (`BitmapRows`). False when the block
// cannot be had (a depth other than 1, 4, 8 or 24, a size past kMaxBitmapBlock, a failed resize):
// the caller reports it as out of memory and disposes of the object.
bool FillBitmapObject(int16_t object, const DibInfoHeader& header, const uint8_t* palette);

// The first row (the bottom one) of a bitmap object's block, and its stride; null when the
// object's block is not a whole PaintObjectData.
uint8_t* BitmapRows(int16_t object, uint32_t* stride);

}  // namespace rastertool
