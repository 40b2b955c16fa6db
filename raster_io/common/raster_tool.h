// What the raster file tools (TIFF, PCX, BMP) share: the registration of their one file type,
// their error box, the byte inverter, and the making of a bitmap object (host/bitmap.h) from a
// decoded picture.
#pragma once

#include <cstdint>

#include "host/bitmap.h"
#include "host/fileio.h"
#include "host/geometry.h"
#include "host/services.h"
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

// The messages every raster file tool answers alike: TM_INIT and TM_QUIT (its file type), and
// TM_IMPORT and TM_EXPORT with the FileIoRecord at msgArg (IO_NOT_STARTED or IO_FAILED without
// one). The tools work by the record's path: for an export the handle the caller opened is closed
// first (unless the tool writes through it), for an import too when `closeOnImport`. `import` hears whether the placement is left
// alone (the high word of msgData is 1). False for any other message.
struct FileMessages {
  int16_t (*import)(FileIoRecord* record, bool noPlacement);
  int16_t (*exportTo)(const char* path);
  bool closeOnImport;
  // A tool that writes the file the host opened: it gets the handle, which stays open.
  int16_t (*exportToHandle)(int16_t file) = nullptr;
};
bool AnswerFileMessage(int32_t msg, ToolParams* pb, int32_t* result, HINSTANCE instance, const FileMessages& handlers);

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

// ---- export: what is exported and its rendering into a bitmap ----------------------------------

struct HostOffscreenPort;

namespace rastertool {

// What an exporting tool keeps between its dialog and its rendering: the area (document units)
// and the number of objects in it.
struct ExportExtentState {
  LongRect rect{};
  int16_t count = 0;
  int16_t groupDepth = 0;  // inside a group being walked: members count but add no bounds
  bool started = false;    // the first object initialises rect
};
ExportExtentState& Extent();

// Adds `object` to the extent: its bounds with the pen at bottom and right (none for pictures),
// a group's members to the count only. The body of the tools' GetObjInfo.
void AddToExtent(int16_t object);
// The extent of every visible layer's objects.
void ExportExtent();
// The extent of the selection, when HV_SELECTION_LIST reads 1; false (extent untouched) otherwise.
bool SelectionExtent(ObjectWalkProc getObjInfo);
// The extent's top and left cut to whole units and its bottom and right rounded up to them.
void RoundExtent();
// The extent's size in whole document units.
int16_t ExtentWidth();
int16_t ExtentHeight();

// The pixel size at `dpi` (TIFF and PCX): (units x HostFixedRatio(dpi, resolution)) >> 16, in
// 64 bits. False when it does not fit the port's 16-bit sizes (or is 0).
bool PixelSize(int16_t dpi, int16_t* width, int16_t* height);

// The export's options dialog `id` of the tool, run by `proc` and owned by the host's main window:
// 1 for OK, 0 for Cancel, -1 when it could not be shown.
int RunExportDialog(HINSTANCE instance, int id, DLGPROC proc);

// The pixel size at `dpi` by the BMP tool's rule: the units times HostFixedRatio(dpi,
// resolution) by HostFixedMultiply, made whole by HostFixedToShort. False when it is not at least
// one pixel a side.
bool BmpPixelSize(int16_t dpi, int16_t* width, int16_t* height);

// A rendered picture: the port that owns it and its block. Release() ends it (slots 20 and 0).
struct RenderedBitmap {
  HostOffscreenPort* port = nullptr;
  PaintObjectData* block = nullptr;
  void Release();
  // The block's size in bytes (slot 8) and the resolution it was rendered at (slot 77).
  int32_t BlockSize() const;
  int16_t BlockDpi() const;
};

// Renders the extent at `width` x `height` pixels of `bits` each through the host's offscreen
// port: the drawing (`object` 0), the selected objects (kSelectionObject) or one object. With
// `portWord305` the current port's word at +305 is 0 while drawing. False on any failing step;
// the port is then destroyed.
bool RenderToBitmap(int16_t width, int16_t height, int16_t bits, int16_t dpi, int16_t object, bool portWord305,
                    RenderedBitmap* out);
// The extent at `dpi` (the TIFF and PCX pixel size) rendered as RenderToBitmap does; false when the
// size does not fit or a step fails (the port is then gone and `out` empty).
bool RenderExtent(int16_t dpi, int16_t bits, int16_t object, bool portWord305, RenderedBitmap* out);

// HV_246 at 1 for the life of the object, the previous value put back on every way out.
class Hv246Scope {
 public:
  Hv246Scope();
  ~Hv246Scope();
  Hv246Scope(const Hv246Scope&) = delete;
  Hv246Scope& operator=(const Hv246Scope&) = delete;

 private:
  int16_t saved_ = 0;
};

}  // namespace rastertool
