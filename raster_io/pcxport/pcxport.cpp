// pcxport ("PCXt"): the PCX import and export tool. It registers one file type, "PCX " with the
// extension "pcx"; import reads a ZSoft PCX file into one bitmap object, export renders one
// selected picture alone or the whole drawing at 1, 8 or 24 bits and writes a version-5 file.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "host/dialogbind.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "pcx_file.h"
#include "raster_tool.h"
#include "windows.h"

DX_EXPORT BOOL EXPORTPCXPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace pcxport {

int16_t ImportPcx(FileIoRecord* record, bool noPlacement);
int16_t ExportPcx(const char* path);

namespace {

constexpr int kExportDialog = 600;
constexpr int kBit1 = 100, kBit8 = 102, kBit24 = 103, kDpiEdit = 106, kWidthText = 107, kHeightText = 108;

HINSTANCE g_instance = 0;
int16_t g_bits = 8;
int16_t g_dpi = 0;

// The picture's size in document units: its pixels over its resolution in units per inch, one
// unit a pixel when the resolution fields hold the pixel size itself or no resolution at all.
LongRect PictureBounds(const PcxHeader& h, int32_t width, int32_t height) {
  const int16_t units = HostGetResolution();
  // A side of more than 32767 pixels is held at the largest length a document holds.
  auto whole = [](int32_t pixels) -> Fixed { return static_cast<Fixed>(std::min<int64_t>(int64_t{pixels} * 65536, INT32_MAX)); };
  auto side = [&](int32_t pixels, int16_t dpi) -> Fixed {
    if (dpi <= 0) return whole(pixels);
    return HostFixedDivide(whole(pixels), HostFixedRatio(dpi, units));
  };
  if (h.horizontalDpi == width && h.verticalDpi == height) return LongRect{0, 0, whole(height), whole(width)};
  return LongRect{0, 0, side(height, h.verticalDpi), side(width, h.horizontalDpi)};
}

}  // namespace

int16_t ImportPcx(FileIoRecord* record, bool noPlacement) {
  PcxHeader h{};
  UINT error = 0;
  if (!CheckPcxHeader(record->path, &h, &error)) {
    // Only a file that says it is a PCX file hears why it cannot be read.
    if (HasPcxExtension(record->path)) rastertool::ShowToolError(g_instance, error);
    return IO_NOT_STARTED;
  }
  HostBusyTick();
  error = 0;
  HostHandle picture = ReadPcxFile(record->path, &h, &error);
  if (!picture) {
    rastertool::ShowToolError(g_instance, error);
    return IO_STOPPED;
  }
  if (error == kPaletteUnreadable) rastertool::ShowToolError(g_instance, error);
  HostBusyTick();
  const auto* block = static_cast<const uint8_t*>(HostLockHandle(picture));
  DibInfoHeader info;
  std::memcpy(&info, block, sizeof info);
  const int64_t colours = BitmapPaletteCount(info.biBitCount, info.biClrUsed);
  const uint8_t* palette = block + 40;
  const uint8_t* rows = palette + 4 * colours;
  info.biSizeImage = 0;
  int16_t object = rastertool::NewBitmapObject();
  uint32_t stride = 0;
  uint8_t* into = nullptr;
  if (object > 0 && rastertool::FillBitmapObject(object, info, colours ? palette : nullptr))
    into = rastertool::BitmapRows(object, &stride);
  if (!into) {
    if (object > 0) HostDisposeObject(object);
    HostFreeHandle(picture);
    rastertool::ShowToolError(g_instance, kNoMemory);
    return IO_NOT_STARTED;
  }
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(info.biHeight);
  std::memcpy(into, rows, bytes);
  // PCX sets a bit for white; the picture sets it for black.
  if (info.biBitCount == 1) rastertool::InvertBytes(into, static_cast<uint32_t>(bytes));
  HostFreeHandle(picture);
  LongRect bounds = PictureBounds(h, info.biWidth, info.biHeight);
  HostSetObjectBounds(&bounds, object);
  record->importedObject = object;
  if (!noPlacement) HostPlaceImport(&bounds);
  return IO_DONE;
}

namespace {

// The one selected picture that is exported alone, or 0.
int16_t SingleObject() {
  if (HostGetValueShort(HV_SELECTION_LIST) != 1) return 0;
  if (HostGetListItem(kSelectionObject, -1) != 1) return 0;
  int16_t object = HostGetListItem(kSelectionObject, 0);
  return object > 0 && HostQueryObject53(object) ? object : 0;
}

}  // namespace

int16_t ExportPcx(const char* path) {
  rastertool::Hv246Scope hv246;
  const int16_t single = SingleObject();
  if (single) {
    rastertool::Extent() = rastertool::ExportExtentState{};
    HostGetObjectBounds(&rastertool::Extent().rect, single);
    rastertool::Extent().count = 1;
    rastertool::Extent().started = true;
  } else {
    rastertool::ExportExtent();
  }
  rastertool::RoundExtent();
  if (rastertool::Extent().count == 0) {
    rastertool::ShowToolError(g_instance, kNothingToExport);
    return 1;
  }
  int answer = rastertool::RunExportDialog(g_instance, kExportDialog, &EXPORTPCXPROC);
  if (answer == 0) return 2;
  if (answer != 1) return 1;
  rastertool::RenderedBitmap picture;
  if (!rastertool::RenderExtent(g_dpi, g_bits, single, false, &picture)) {
    rastertool::ShowToolError(g_instance, kExportFailed);
    return 1;
  }
  PaintObjectData* block = picture.block;
  auto* base = reinterpret_cast<uint8_t*>(block);
  uint8_t* rows = base + block->rowsOffset;
  const uint32_t needColours = g_bits == 1 ? 2 : g_bits == 8 ? 256 : 0;
  if (block->paletteCount < needColours) {
    picture.Release();
    rastertool::ShowToolError(g_instance, kExportFailed);
    return 1;
  }
  if (g_bits == 1) rastertool::InvertBytes(rows, static_cast<uint32_t>(block->rowStride) * block->info.biHeight);
  UINT error = 0;
  int16_t ok = WritePcxFile(&block->info, base + kPaintPaletteOffset, rows, block->rowStride, g_dpi, path, &error);
  picture.Release();
  if (!ok) {
    rastertool::ShowToolError(g_instance, kExportFailed);
    return 1;
  }
  return 0;
}

namespace {

BOOL DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(dialog, lParam);
      CheckRadioButton(dialog, kBit1, kBit24, kBit8);
      g_dpi = HostGetResolution();
      SetDlgItemInt(dialog, kDpiEdit, static_cast<UINT>(g_dpi), FALSE);
      HostBindDialogControl(dialog, kDpiEdit, kBindInteger, 0, 1, 2600, &g_dpi);
      SetDlgItemInt(dialog, kHeightText, static_cast<UINT>(static_cast<uint16_t>(rastertool::ExtentHeight())), FALSE);
      SetDlgItemInt(dialog, kWidthText, static_cast<UINT>(static_cast<uint16_t>(rastertool::ExtentWidth())), FALSE);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          g_bits = IsDlgButtonChecked(dialog, kBit1) ? 1 : IsDlgButtonChecked(dialog, kBit24) ? 24 : 8;
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace
}  // namespace pcxport

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  pcxport::g_instance = instance;
  return 1;
}

DX_EXPORT BOOL EXPORTPCXPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return pcxport::DialogProc(dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetValueLong(HV_DOCUMENT);
  static constexpr rastertool::FileMessages kMessages{&pcxport::ImportPcx, &pcxport::ExportPcx, true};
  rastertool::AnswerFileMessage(msg, pb, result, pcxport::g_instance, kMessages);
}
