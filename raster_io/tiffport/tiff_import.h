// The TIFF tool's import: every acceptable image of a file becomes a bitmap object.
#pragma once

#include <cstdint>

#include "host/fileio.h"
#include "host/tool.h"
#include "windows.h"

// The import's TiffRowProc (exported by name).
DX_EXPORT int16_t GETLINEFUNC(uint8_t* row, int16_t rowIndex, int32_t depth);

namespace tiffport {

// Messages of the import and the export.
constexpr UINT kExportFailed = 3101;
constexpr UINT kNoMemory = 3201;
constexpr UINT kUnrecognizable = 3202;
constexpr UINT kUnsupportedCompression = 3203;
constexpr UINT kNoImages = 3204;

// TM_IMPORT: 0 done, 2 no image read, -1 the file could not be opened as TIFF. `noPlacement`
// (the high word of msgData is 1) leaves the placement and the display palette alone.
int16_t ImportTiff(HINSTANCE instance, FileIoRecord* record, bool noPlacement);

// The text of `id`, then a space and `image` when it is not 0, in the tool's error box.
void ShowImportError(HINSTANCE instance, UINT id, int image);

// On an 8-bit screen: the document's colour table from the last picture imported.
void AdjustDisplayPalette(int16_t object, int bits);

// The display palette's sort of `count` RGBQUAD entries, the first then made white.
void SortPalette(uint8_t* entries, int count);

}  // namespace tiffport
