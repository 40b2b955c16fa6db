// The PCX tool's file layer: the 128-byte header and its checks, reading a ZSoft PCX file (run
// length encoded scan lines of 1 x 1, 1 x 8, 3 x 8 and 4 x 1 planes) into a picture, and writing a
// picture as a version-5 file. Errors are string ids of the tool's table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/bitmap.h"
#include "host/services.h"
#include "windows.h"

namespace pcxport {

constexpr UINT kExportFailed = 3101;
constexpr UINT kNothingToExport = 3102;
constexpr UINT kImportFailed = 3200;
constexpr UINT kNoMemory = 3201;
constexpr UINT kNoBuffers = 3203;
constexpr UINT kUnknownVersion = 3204;
constexpr UINT kNotZSoft = 3205;
constexpr UINT kCannotOpen = 3206;
constexpr UINT kCannotCreateBitmap = 3207;
constexpr UINT kNoDisplayDc = 3209;
constexpr UINT kHardwareDependent = 3210;
constexpr UINT kPaletteUnreadable = 3211;

#pragma pack(push, 1)
struct PcxHeader {
  uint8_t manufacturer;
  uint8_t version;
  uint8_t encoding;
  uint8_t bitsPerPixel;  // per plane
  int16_t xmin, ymin, xmax, ymax;
  int16_t horizontalDpi, verticalDpi;
  uint8_t palette[48];  // 16 red, green, blue triples
  uint8_t reserved;
  uint8_t planes;
  uint16_t bytesPerLine;  // per plane
  uint16_t paletteInfo;
  uint16_t screenWidth, screenHeight;
  uint8_t filler[54];
};
#pragma pack(pop)
static_assert(sizeof(PcxHeader) == 128);

// Whether the file name's own extension is ".pcx" (letter case ignored); a dotted folder above
// it does not count.
bool HasPcxExtension(const char* path);

// Opens the file, reads its header and checks it: 1 when the file can be read, else 0 and *error.
int16_t CheckPcxHeader(const char* path, PcxHeader* header, UINT* error);

// The picture of the file: a handle of its DibInfoHeader, its palette (RGBQUAD entries) and its
// rows (bottom row first, rows the data never reach white); 0 and *error on failure. *header
// gets the file's header.
HostHandle ReadPcxFile(const char* path, PcxHeader* header, UINT* error);

// Writes the picture (`info` heads a PaintObjectData-style block: palette, then rows bottom-up
// at `rowStride`) as a version-5 file at `dpi`: 1 on success, else 0 and *error.
int16_t WritePcxFile(const DibInfoHeader* info, const uint8_t* palette, const uint8_t* rows, uint32_t rowStride,
                     int16_t dpi, const char* path, UINT* error);

// The bytes a scan line is written as: runs of equal bytes (at most 63) as 0xC0 + count and the
// byte, a single byte below 0xC0 as itself. Answers the bytes written into `out` (at most 2n).
size_t PcxEncodeLine(const uint8_t* line, size_t n, uint8_t* out);

}  // namespace pcxport
