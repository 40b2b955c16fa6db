// Import: each image of the file, in turn, is checked (compression, subfile type), made into a
// bitmap object sized from its resolution, and filled with its rows; a failed image is reported by
// its number and leaves nothing behind, and the others go on.
#include "tiff_import.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "raster_tool.h"
#include "tiff_lib.h"

namespace tiffport {
namespace {

// ResolutionUnit 3: centimetres; 2.54 as a Fixed.
constexpr Fixed kCentimetresPerInch = 0x00028A3D;

// Where GETLINEFUNC puts the next row: the rows are bottom-up, the file's top-down.
struct RowTarget {
  uint8_t* rows = nullptr;
  uint32_t stride = 0;
  int64_t left = 0;  // rows still to come
};
RowTarget g_target;

// A resolution in dots per unit: numerator over denominator, 0 when absent or unusable.
uint32_t Resolution(HostHandle file, int16_t index, uint16_t tag) {
  uint32_t r[2] = {0, 0};
  if (!dxtiff::GetTiffTagValue(file, index, tag, r)) return 0;
  if (r[1] == 0) return 0;
  return r[0] / r[1];
}

bool SubfileAccepted(HostHandle file, int16_t index) {
  uint32_t v = 0;
  if (dxtiff::GetTiffTagNumber(file, index, dxtiff::kNewSubfileType, &v)) return v == 0 || v == 4 || v == 0xFFFFFFFF;
  if (dxtiff::GetTiffTagNumber(file, index, dxtiff::kSubfileType, &v)) return v == 1;
  return true;
}

Fixed ToFixed(long double units) {
  if (!(units < 32767.0L)) return INT32_MAX;
  if (!(units > 0)) return 0;
  return HostRealToFixed(units);
}

// The picture's size in document units from its resolution: pixels over dots per inch (per
// centimetre with ResolutionUnit 3) times the host's units per inch, in real arithmetic made
// Fixed once, so a picture without a resolution is exactly one unit a pixel.
LongRect PictureBounds(HostHandle file, int16_t index, const DibInfoHeader& h) {
  uint32_t x = Resolution(file, index, dxtiff::kXResolution), y = Resolution(file, index, dxtiff::kYResolution);
  if (!x) x = y;
  if (!y) y = x;
  const int16_t dpi = HostGetResolution();
  if (!x) x = y = static_cast<uint32_t>(dpi > 0 ? dpi : 72);
  long double w = static_cast<long double>(h.biWidth) / x, ht = static_cast<long double>(h.biHeight) / y;
  uint32_t unit = 0;
  if (dxtiff::GetTiffTagNumber(file, index, dxtiff::kResolutionUnit, &unit) && unit == 3) {
    const long double cm = kCentimetresPerInch / 65536.0L;
    w /= cm;
    ht /= cm;
  }
  return LongRect{0, 0, ToFixed(ht * dpi), ToFixed(w * dpi)};
}

LongRect Union(const LongRect& a, const LongRect& b) {
  return LongRect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                  std::max(a.right, b.right)};
}

// One image into the object: 0, or the message that reports its failure.
UINT ImportImage(HostHandle file, int16_t index, int16_t object, LongRect* bounds, int* bits) {
  if (!dxtiff::LoadTiffImage(file, index)) return kUnrecognizable;
  uint32_t compression = 1;
  dxtiff::GetTiffTagNumber(file, index, dxtiff::kCompression, &compression);
  static constexpr uint32_t kAccepted[] = {1, 2, 3, 5, 32773, 32771};
  if (std::find(std::begin(kAccepted), std::end(kAccepted), compression) == std::end(kAccepted))
    return kUnsupportedCompression;
  // Reduced-resolution images and pages of a multi-page document are not imported.
  if (!SubfileAccepted(file, index)) return kUnrecognizable;
  HostHandle dib = dxtiff::BuildTiffDibHeader(file, index);
  if (!dib) return kUnrecognizable;
  DibInfoHeader h;
  std::memcpy(&h, HostLockHandle(dib), sizeof h);
  // Objects hold 1, 4, 8 or 24 bits a pixel: a 16-bit picture is no picture here.
  if (!BitmapDepthAllowed(h.biBitCount)) {
    HostFreeHandle(dib);
    return kUnrecognizable;
  }
  h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
  std::vector<uint8_t> palette(4 * static_cast<size_t>(BitmapPaletteCount(h.biBitCount, h.biClrUsed)));
  if (!palette.empty()) std::memcpy(palette.data(), static_cast<uint8_t*>(HostLockHandle(dib)) + 40, palette.size());
  HostFreeHandle(dib);
  if (!rastertool::FillBitmapObject(object, h, palette.empty() ? nullptr : palette.data())) return kNoMemory;
  *bounds = PictureBounds(file, index, h);
  HostSetObjectBounds(bounds, object);
  g_target.rows = rastertool::BitmapRows(object, &g_target.stride);
  if (!g_target.rows) return kNoMemory;
  g_target.left = h.biHeight;
  *bits = h.biBitCount;
  if (!dxtiff::ReadTiffImage(file, index, 0, 0, h.biBitCount, &GETLINEFUNC))
    return kUnrecognizable;
  return 0;
}

}  // namespace

}  // namespace tiffport

// The row procedure of an import: each row, top first, goes one row up from the end of the
// block's rows, its pixels in blue, green, red order at 24 bits.
DX_EXPORT int16_t GETLINEFUNC(uint8_t* row, int16_t, int32_t depth) {
  using tiffport::g_target;
  if (!g_target.rows || g_target.left <= 0) return dxtiff::kCodecError;
  --g_target.left;
  uint8_t* to = g_target.rows + static_cast<size_t>(g_target.left) * g_target.stride;
  if (depth == 24) {
    for (uint32_t x = 0; x + 2 < g_target.stride; x += 3) std::swap(row[x], row[x + 2]);
  }
  std::memcpy(to, row, g_target.stride);
  return 0;
}

namespace tiffport {

void ShowImportError(HINSTANCE instance, UINT id, int image) {
  char text[256] = "";
  LoadString(instance, id, text, sizeof text);
  std::string message = text;
  if (image) message += " " + std::to_string(image);
  rastertool::ShowErrorText(instance, message.c_str());
}

int16_t ImportTiff(HINSTANCE instance, FileIoRecord* record, bool noPlacement) {
  HostHandle file = dxtiff::OpenTiffFile(record->path, dxtiff::T_READ);
  if (!file) return IO_NOT_STARTED;
  int made = 0;
  LongRect all{};
  int16_t last = 0;
  int lastBits = 0;
  record->importedObject = 0;
  const int16_t images = dxtiff::TiffImageCount(file);
  for (int16_t i = 0; i < images; ++i) {
    const int n = i + 1;
    int16_t object = rastertool::NewBitmapObject();
    if (object <= 0) {
      ShowImportError(instance, kNoMemory, n);
      continue;
    }
    LongRect bounds{};
    int bits = 0;
    UINT failure = ImportImage(file, i, object, &bounds, &bits);
    dxtiff::UnloadTiffImage(file, i);
    if (failure) {
      HostDisposeObject(object);
      ShowImportError(instance, failure, n);
      continue;
    }
    all = made ? Union(all, bounds) : bounds;
    ++made;
    last = object;
    lastBits = bits;
    // The last object kept: a failed image after it leaves it named.
    record->importedObject = object;
  }
  dxtiff::CloseTiffFile(file);
  if (!made) {
    ShowImportError(instance, kNoImages, 0);
    return IO_STOPPED;
  }
  if (noPlacement) return IO_DONE;
  HostPlaceImport(&all);
  AdjustDisplayPalette(last, lastBits);
  return IO_DONE;
}

// ---- the display palette

namespace {

uint32_t SortKey(const uint8_t* q) {
  uint32_t b = q[0], g = q[1], r = q[2];
  uint32_t key;
  if (b == g && g == r) {
    key = 0x10000000;
  } else if (b >= g && b >= r) {
    key = 0x80000000;
  } else if (g >= r) {
    key = 0x40000000;
  } else {
    key = 0x20000000;
  }
  return key + b + g + r;
}

uint16_t* ColorTable() {
  auto* doc = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  if (!doc) return nullptr;
  HostHandle table;
  std::memcpy(&table, doc + doc::kColorTable, sizeof table);
  if (!table || HostGetHandleSize(table) < 256 * 6) return nullptr;
  return static_cast<uint16_t*>(HostLockHandle(table));
}

}  // namespace

void SortPalette(uint8_t* entries, int count) {
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int i = 0; i + 1 < count; ++i) {
      uint8_t* a = entries + 4 * i;
      if (SortKey(a) > SortKey(a + 4)) {
        uint8_t t[4];
        std::memcpy(t, a, 4);
        std::memcpy(a, a + 4, 4);
        std::memcpy(a + 4, t, 4);
        exchanged = true;
      }
    }
  }
  if (count > 0) entries[0] = entries[1] = entries[2] = 255;
}

void AdjustDisplayPalette(int16_t object, int bits) {
  HDC screen = GetDC(0);
  int depth = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(0, screen);
  if (depth != 8 || object <= 0 || (bits != 8 && bits != 24)) return;
  uint16_t* table = ColorTable();
  if (!table) return;
  uint8_t buffer[1024] = {};
  if (bits == 8) {
    auto* block = static_cast<const PaintObjectData*>(HostGetObjectData(object));
    if (!block) return;
    int count = std::min<int>(block->paletteCount, 256);
    std::memcpy(buffer, reinterpret_cast<const uint8_t*>(block) + kPaintPaletteOffset, 4 * static_cast<size_t>(count));
    SortPalette(buffer, 255);
    for (int i = 0; i < 254; ++i) {
      const uint8_t* q = buffer + 4 * i;
      HostRgbToColorEntry(RGB(q[2], q[1], q[0]), table + 3 * (i + 1));
      table = ColorTable();
    }
  } else {
    for (int i = 0; i < 256; ++i) {
      buffer[4 * i] = static_cast<uint8_t>(table[3 * i + 2]);
      buffer[4 * i + 1] = static_cast<uint8_t>(table[3 * i + 1]);
      buffer[4 * i + 2] = static_cast<uint8_t>(table[3 * i]);
    }
    HostSetImagePalette885(object, 255, buffer + 4);
    table = ColorTable();
    if (!table) return;
    SortPalette(buffer + 4, 255);
    for (int i = 0; i < 255; ++i) {
      const uint8_t* q = buffer + 4 * (i + 1);
      table[3 * i] = static_cast<uint16_t>(q[2] * 257);
      table[3 * i + 1] = static_cast<uint16_t>(q[1] * 257);
      table[3 * i + 2] = static_cast<uint16_t>(q[0] * 257);
    }
  }
  HostColorSetChanged();
}

}  // namespace tiffport
