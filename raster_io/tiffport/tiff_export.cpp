#include "tiff_export.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/dialogbind.h"
#include "host/services.h"
#include "host/values.h"
#include "raster_tool.h"
#include "tiff_import.h"
#include "tiff_lib.h"

namespace tiffport {
namespace {

TiffExportOptions g_options;
HINSTANCE g_instance = 0;
const PaintObjectData* g_block = nullptr;  // what PUTLINEFUNC hands over, during WriteTiffFile

constexpr int kSelectionBox = 112, kHelp = 111, kCombo = 110, kHeightText = 201, kWidthText = 202, kDpiEdit = 121;
constexpr int kBW = 115, kGrayButton = 116, kColorButton = 117;
constexpr int kBit1 = 123, kBit4 = 124, kBit8 = 125, kBit24 = 126;
constexpr char kSoftwareName[] = "Draxel TIFF Filter 1.0 -QV";

// The dialog's copy of the resolution, bound to the edit.
int16_t g_dpi = 0;

void ShowSize(HWND dialog) {
  SetDlgItemInt(dialog, kHeightText, static_cast<UINT>(static_cast<uint16_t>(rastertool::ExtentHeight())), FALSE);
  SetDlgItemInt(dialog, kWidthText, static_cast<UINT>(static_cast<uint16_t>(rastertool::ExtentWidth())), FALSE);
}

void EnableDepths(HWND dialog, bool b1, bool b4, bool b8, bool b24) {
  EnableWindow(GetDlgItem(dialog, kBit1), b1);
  EnableWindow(GetDlgItem(dialog, kBit4), b4);
  EnableWindow(GetDlgItem(dialog, kBit8), b8);
  EnableWindow(GetDlgItem(dialog, kBit24), b24);
}

void CheckDepth(HWND dialog, int button) { CheckRadioButton(dialog, kBit1, kBit24, button); }

// The combo's choices from `first` (the three names from there), item `item` (1-based) selected.
void FillCombo(HWND dialog, int16_t first, int16_t item) {
  HostFillComboFromStrings(g_instance, dialog, kCombo, first, static_cast<int16_t>(first + 2), static_cast<int16_t>(item - 1));
}

int16_t WalkSelected(int16_t object, void*) {
  GetObjInfo(object);
  return 0;
}

// The extent of what is exported, rounded to whole units.
void Measure(bool selection) {
  if (!selection || !rastertool::SelectionExtent(&WalkSelected)) rastertool::ExportExtent();
  rastertool::RoundExtent();
}

BOOL DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      g_options.fileType = kColor;
      CheckRadioButton(dialog, kBW, kColorButton, kColorButton);
      FillCombo(dialog, kNoCompression, 1);
      ShowSize(dialog);
      g_options.selectionOnly = false;
      CheckDlgButton(dialog, kSelectionBox, 0);
      int16_t selection = 0;
      HostGetSetValue(HV_SELECTION_LIST, &selection, kValueGet);
      EnableWindow(GetDlgItem(dialog, kSelectionBox), selection == 1);
      g_dpi = g_options.dpi > 0 ? g_options.dpi : HostGetResolution();
      HostBindDialogControl(dialog, kDpiEdit, kBindInteger, 0, 1, 2600, &g_dpi);
      EnableDepths(dialog, false, true, true, true);
      HDC screen = GetDC(0);
      int bits = GetDeviceCaps(screen, BITSPIXEL);
      ReleaseDC(0, screen);
      if (bits == 1 || bits == 4) CheckDepth(dialog, kBit4);
      else if (bits == 8) CheckDepth(dialog, kBit8);
      else if (bits == 24) CheckDepth(dialog, kBit24);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kBW:
          if (g_options.fileType == kBlackWhite) return TRUE;
          g_options.fileType = kBlackWhite;
          FillCombo(dialog, kPackBits, 3);
          EnableDepths(dialog, true, false, false, false);
          CheckDepth(dialog, kBit1);
          return TRUE;
        case kGrayButton: {
          if (g_options.fileType == kGray) return TRUE;
          bool fromBW = g_options.fileType == kBlackWhite;
          g_options.fileType = kGray;
          EnableDepths(dialog, false, true, true, false);
          CheckDepth(dialog, kBit8);
          if (fromBW) FillCombo(dialog, kNoCompression, 1);
          return TRUE;
        }
        case kColorButton: {
          if (g_options.fileType == kColor) return TRUE;
          bool fromBW = g_options.fileType == kBlackWhite;
          g_options.fileType = kColor;
          EnableDepths(dialog, false, true, true, true);
          if (IsDlgButtonChecked(dialog, kBit1)) CheckDepth(dialog, kBit8);
          if (fromBW) FillCombo(dialog, kNoCompression, 1);
          return TRUE;
        }
        case kSelectionBox: {
          int16_t selection = 0;
          HostGetSetValue(HV_SELECTION_LIST, &selection, kValueGet);
          if (!g_options.selectionOnly && selection == 1) {
            Measure(true);
            g_options.selectionOnly = true;
            CheckDlgButton(dialog, kSelectionBox, 1);
          } else {
            Measure(false);
            g_options.selectionOnly = false;
            CheckDlgButton(dialog, kSelectionBox, 0);
          }
          ShowSize(dialog);
          return TRUE;
        }
        case kHelp:
          HostShowHelp();
          return TRUE;
        case IDOK: {
          if (IsDlgButtonChecked(dialog, kBW)) g_options.fileType = kBlackWhite;
          else if (IsDlgButtonChecked(dialog, kGrayButton)) g_options.fileType = kGray;
          else g_options.fileType = kColor;
          LRESULT item = SendDlgItemMessage(dialog, kCombo, CB_GETCURSEL, 0, 0);
          if (item < 0) item = 0;
          g_options.compression =
              static_cast<int16_t>(item + (g_options.fileType == kBlackWhite ? kPackBits : kNoCompression));
          g_options.dpi = g_dpi;
          g_options.bits = IsDlgButtonChecked(dialog, kBit1)   ? 1
                           : IsDlgButtonChecked(dialog, kBit4) ? 4
                           : IsDlgButtonChecked(dialog, kBit8) ? 8
                                                                : 24;
          EndDialog(dialog, 1);
          return TRUE;
        }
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

// Tag helpers: one value each, or an array.
bool Tag(HostHandle f, uint16_t tag, uint16_t type, uint32_t value) {
  return dxtiff::SetTiffTagValue(f, 0, tag, type, value) == 1;
}

}  // namespace

TiffExportOptions& ExportOptions() { return g_options; }

void ConvertToGrey(PaintObjectData* block) {
  int bits = block->info.biBitCount;
  if (bits != 8 && bits != 4) return;
  auto* base = reinterpret_cast<uint8_t*>(block);
  const uint8_t* pal = base + kPaintPaletteOffset;
  uint32_t colours = block->paletteCount;
  auto grey = [&](uint32_t i) -> uint8_t {
    if (i >= colours) return 0;
    const uint8_t* e = pal + 4 * i;
    return static_cast<uint8_t>((e[0] + e[1] + e[2]) / 3);
  };
  uint8_t* rows = base + block->rowsOffset;
  for (int32_t y = 0; y < block->info.biHeight; ++y) {
    uint8_t* row = rows + static_cast<size_t>(y) * block->rowStride;
    for (int32_t x = 0; x < block->info.biWidth; ++x) {
      if (bits == 8) {
        row[x] = grey(row[x]);
      } else {
        uint8_t& b = row[x / 2];
        if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (grey(b & 0x0F) >> 4));
        else b = static_cast<uint8_t>((b & 0x0F) | (grey(b >> 4) & 0xF0));
      }
    }
  }
}

int16_t WriteTiffFile(HINSTANCE instance, const char* path, const PaintObjectData* block) {
  HostHandle f = dxtiff::OpenTiffFile(path, dxtiff::T_CREAT);
  if (!f) {
    rastertool::ShowToolError(instance, kExportFailed);
    return 1;
  }
  if (dxtiff::AddTiffImage(f) != 0) {
    dxtiff::CloseTiffFile(f);
    rastertool::ShowToolError(instance, kExportNoMemory);
    return 1;
  }
  const DibInfoHeader& h = block->info;
  int bits = h.biBitCount;
  uint16_t compression = 1, predictor = 0;
  switch (g_options.compression) {
    case kPackBits: compression = 32773; break;
    case kGroup3: compression = 2; break;
    case kLzw: compression = 5, predictor = 1; break;
    case kLzwDiff: compression = 5, predictor = 2; break;
    default: break;
  }
  uint16_t photometric = g_options.fileType == kBlackWhite ? 0 : g_options.fileType == kGray ? 1 : bits == 24 ? 2 : 3;
  bool ok = Tag(f, dxtiff::kNewSubfileType, dxtiff::kLong, 0) && Tag(f, dxtiff::kImageWidth, dxtiff::kLong, static_cast<uint32_t>(h.biWidth)) &&
            Tag(f, dxtiff::kImageLength, dxtiff::kLong, static_cast<uint32_t>(h.biHeight)) &&
            Tag(f, dxtiff::kBitsPerSample, dxtiff::kShort, bits == 24 ? 8 : static_cast<uint32_t>(bits)) &&
            Tag(f, dxtiff::kCompression, dxtiff::kShort, compression) && Tag(f, 262, dxtiff::kShort, photometric) &&
            Tag(f, dxtiff::kSamplesPerPixel, dxtiff::kShort, bits == 24 ? 3 : 1) &&
            Tag(f, dxtiff::kRowsPerStrip, dxtiff::kShort, std::max<uint32_t>(1, 8000u / block->rowStride)) &&
            Tag(f, dxtiff::kXResolution, dxtiff::kRational, static_cast<uint32_t>(g_options.dpi)) &&
            Tag(f, dxtiff::kYResolution, dxtiff::kRational, static_cast<uint32_t>(g_options.dpi)) &&
            (bits != 24 || Tag(f, dxtiff::kPlanarConfiguration, dxtiff::kShort, 1)) &&
            Tag(f, dxtiff::kResolutionUnit, dxtiff::kShort, 2) &&
            dxtiff::SetTiffTag(f, 0, dxtiff::kSoftware, dxtiff::kAscii, sizeof kSoftwareName, kSoftwareName) == 1 &&
            (compression != 5 || Tag(f, dxtiff::kPredictor, dxtiff::kShort, predictor));
  if (ok && photometric == 3) {
    uint32_t colours = 1u << bits;
    std::vector<uint16_t> map(3 * colours, 0);
    const uint8_t* pal = reinterpret_cast<const uint8_t*>(block) + kPaintPaletteOffset;
    for (uint32_t i = 0; i < colours && i < block->paletteCount; ++i) {
      map[i] = static_cast<uint16_t>(pal[4 * i + 2] * 257);
      map[colours + i] = static_cast<uint16_t>(pal[4 * i + 1] * 257);
      map[2 * colours + i] = static_cast<uint16_t>(pal[4 * i] * 257);
    }
    ok = dxtiff::SetTiffTag(f, 0, dxtiff::kColorMap, dxtiff::kShort, 3 * colours, map.data()) == 1;
  }
  g_block = block;
  ok = ok && dxtiff::WriteTiffImage(f, 0, bits, &PUTLINEFUNC) == 1;
  g_block = nullptr;
  dxtiff::CloseTiffFile(f);
  if (!ok) {
    rastertool::ShowToolError(instance, kExportFailed);
    return 1;
  }
  return 0;
}

int16_t ExportTiff(HINSTANCE instance, const char* path) {
  g_instance = instance;
  rastertool::Hv246Scope hv246;
  Measure(false);
  if (rastertool::Extent().count == 0) {
    rastertool::ShowToolError(instance, kNothingToExport);
    return 2;
  }
  int answer = rastertool::RunExportDialog(instance, kExportDialog, &EXPORTDLGPROC);
  if (answer == 0) return 2;
  if (answer != 1) return 1;
  rastertool::RenderedBitmap picture;
  if (!rastertool::RenderExtent(g_options.dpi, g_options.bits, g_options.selectionOnly ? kSelectionObject : 0, true,
                                &picture)) {
    rastertool::ShowToolError(instance, kExportFailed);
    return 1;
  }
  if (g_options.fileType == kGray) ConvertToGrey(picture.block);
  int16_t result = WriteTiffFile(instance, path, picture.block);
  picture.Release();
  return result;
}

}  // namespace tiffport

DX_EXPORT BOOL EXPORTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tiffport::DialogProc(dialog, msg, wParam, lParam);
}

// Rows from the top of the picture (the last row in memory) down; 24-bit pixels in red, green,
// blue order.
DX_EXPORT int16_t PUTLINEFUNC(uint8_t* row, int16_t rowIndex, int32_t bits) {
  const PaintObjectData* block = tiffport::g_block;
  if (!block || rowIndex < 0 || rowIndex >= block->info.biHeight) return dxtiff::kCodecError;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(block) + block->rowsOffset +
                       static_cast<size_t>(block->info.biHeight - 1 - rowIndex) * block->rowStride;
  if (bits == 24) {
    for (int32_t x = 0; x < block->info.biWidth; ++x) {
      row[3 * x] = src[3 * x + 2];
      row[3 * x + 1] = src[3 * x + 1];
      row[3 * x + 2] = src[3 * x];
    }
  } else {
    std::memcpy(row, src, static_cast<size_t>((static_cast<int64_t>(block->info.biWidth) * bits + 7) / 8));
  }
  return 0;
}

DX_EXPORT int32_t GetObjInfo(int16_t object) {
  rastertool::AddToExtent(object);
  return 0;
}
