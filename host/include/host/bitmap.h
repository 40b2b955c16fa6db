// The data block of a bitmap object (kind 55, OBJ_BITMAP): a device-independent bitmap behind a
// 12-byte head. Importers build it, the host draws it (DrawProcTable slot 48, DrawImage), and
// exporters and the filter bridge read it.
//
//   0   rowsOffset: byte offset of the first row, 52 + 4 x paletteCount (a 32-bit offset)
//   4   rowStride: bytes per row, ((width x bits + 31) / 32) x 4
//   6   reserved
//   8   paletteCount: biClrUsed when non-zero, else 0 at 24 bits, else 2^bits
//   10  reserved
//   12  the 40-byte BITMAPINFOHEADER (biSize 40, biHeight positive, biCompression 0)
//   52  the palette: paletteCount RGBQUAD entries (blue, green, red, 0)
//   rowsOffset  the rows, bottom row first
//
// 1-bit rows hold a set bit for a black pixel. Sizes are computed in 64 bits here so that a
// hostile width or height cannot wrap them into a small block.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The Windows BITMAPINFOHEADER, byte for byte (the host interface does not include windows.h).
struct DibInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(DibInfoHeader) == 40);

struct PaintObjectData {
  uint32_t rowsOffset;     // 0
  uint16_t rowStride;      // 4
  uint16_t reserved6;      // 6
  uint16_t paletteCount;   // 8
  uint16_t reserved10;     // 10
  DibInfoHeader info;      // 12
  // 52: the palette, then the rows at rowsOffset.
};

#pragma pack(pop)

static_assert(sizeof(PaintObjectData) == 52);
static_assert(offsetof(PaintObjectData, rowStride) == 4);
static_assert(offsetof(PaintObjectData, paletteCount) == 8);
static_assert(offsetof(PaintObjectData, info) == 12);
static_assert(offsetof(PaintObjectData, info) + offsetof(DibInfoHeader, biBitCount) == 26);

constexpr uint32_t kPaintPaletteOffset = 52;

// The depths a bitmap object holds.
constexpr bool BitmapDepthAllowed(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// Bytes per row; 0 for a width below 1.
constexpr int64_t BitmapRowStride(int64_t width, int bits) {
  return width < 1 ? 0 : (width * bits + 31) / 32 * 4;
}

// Palette entries: the used count when given, else none at 24 bits, else 2^bits.
constexpr int64_t BitmapPaletteCount(int bits, uint32_t clrUsed) {
  if (clrUsed) return clrUsed;
  return bits >= 24 ? 0 : (int64_t{1} << bits);
}

constexpr int64_t BitmapRowsOffset(int64_t paletteCount) { return kPaintPaletteOffset + 4 * paletteCount; }

// The whole block: head, header, palette and rows.
constexpr int64_t BitmapBlockSize(int64_t width, int64_t height, int bits, uint32_t clrUsed) {
  return BitmapRowsOffset(BitmapPaletteCount(bits, clrUsed)) + BitmapRowStride(width, bits) * (height < 0 ? 0 : height);
}

// The largest block an importer makes; a picture that would need more is refused as out of memory
// rather than attempted.
constexpr int64_t kMaxBitmapBlock = int64_t{256} << 20;

static_assert(BitmapBlockSize(10, 10, 8, 0) == 1196);
static_assert(BitmapRowsOffset(BitmapPaletteCount(24, 0)) == 52);
static_assert(BitmapRowStride(1, 1) == 4);

// The sizes a block of `size` bytes claims for itself, checked against each other and the block:
// false for a block that a reader must not walk (a depth other than 1, 4, 8 or 24, a zero or
// negative size, a stride or offset that differs from what the header implies, rows past the end).
inline bool BitmapBlockValid(const PaintObjectData* p, int64_t size) {
  if (!p || size < static_cast<int64_t>(sizeof(PaintObjectData))) return false;
  const DibInfoHeader& h = p->info;
  if (h.biSize != 40 || !BitmapDepthAllowed(h.biBitCount) || h.biWidth < 1 || h.biHeight < 1) return false;
  if (h.biClrUsed > 256) return false;
  int64_t stride = BitmapRowStride(h.biWidth, h.biBitCount);
  if (stride != p->rowStride || stride > 0xFFFF) return false;
  int64_t palette = BitmapPaletteCount(h.biBitCount, h.biClrUsed);
  if (palette != p->paletteCount || p->rowsOffset != BitmapRowsOffset(palette)) return false;
  int64_t need = static_cast<int64_t>(p->rowsOffset) + stride * h.biHeight;
  return need <= size && need <= kMaxBitmapBlock;
}
