// The TIFF tool's export: the options dialog, the drawing or the selection rendered into a bitmap
// block, and the block written as a TIFF file through the tool's library.
#pragma once

#include <cstdint>

#include "host/bitmap.h"
#include "host/tool.h"
#include "windows.h"

DX_EXPORT BOOL EXPORTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT int16_t PUTLINEFUNC(uint8_t* row, int16_t rowIndex, int32_t userValue);
DX_EXPORT int32_t GetObjInfo(int16_t object);

namespace tiffport {

constexpr UINT kNothingToExport = 3102;
constexpr UINT kExportNoMemory = 3106;
constexpr int kExportDialog = 1;

// Compression choices: the ids of their names.
constexpr int16_t kPackBits = 2503, kGroup3 = 2504, kNoCompression = 2505, kLzw = 2506, kLzwDiff = 2507;
enum FileType : int16_t { kBlackWhite = 0, kGray = 1, kColor = 2 };

struct TiffExportOptions {
  int16_t fileType = kColor;
  int16_t bits = 24;
  int16_t dpi = 0;  // 0: the host's resolution, set when the dialog first opens
  int16_t compression = kNoCompression;
  bool selectionOnly = false;
};
TiffExportOptions& ExportOptions();

// TM_EXPORT: 0 done, 1 failed, 2 nothing to export or cancelled.
int16_t ExportTiff(HINSTANCE instance, const char* path);

// Gray exports: each pixel of an 8- or 4-bit block becomes the grey level of its palette entry.
void ConvertToGrey(PaintObjectData* block);

// The block written to `path`: 0 done, 1 failed (the message shown).
int16_t WriteTiffFile(HINSTANCE instance, const char* path, const PaintObjectData* block);

}  // namespace tiffport
