// Bitmap objects: the host's DrawImage (slot 48) stretches the block's picture over the
// destination through the view with StretchDIBits; objects are drawn through the slot in force,
// so an exporter that replaces slot 48 receives each picture. 1-bit pictures are drawn in the
// fore colour (set bits) on the back colour (clear bits) whatever palette the block stores.
#include "bitmaps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/services.h"
#include "pipeline.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

COLORREF ColorOf(const ColorRecord& c) { return LayerInkFor(RGB(c.red >> 8, c.green >> 8, c.blue >> 8)); }

RGBQUAD Quad(COLORREF c) {
  return RGBQUAD{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
}

void HostDrawImage(int16_t flags, const LongRect* dest, const PaintObjectData* image) {
  Pipeline* p = ThePipeline();
  if (!p || !dest || !image || !(flags & (kDrawFrame | kDrawFill)) || !p->port.dc) return;
  // The block's own sizes must agree with each other; its length is the caller's to vouch for.
  const DibInfoHeader& h = image->info;
  int64_t rows = BitmapRowsOffset(BitmapPaletteCount(h.biBitCount, h.biClrUsed));
  if (!BitmapBlockValid(image, rows + BitmapRowStride(h.biWidth, h.biBitCount) * std::max(h.biHeight, 1)))
    return;
  RECT d;
  if (!DeviceRectOf(p->port, *dest, false, &d)) return;
  int64_t palette = image->paletteCount;
  // A 1-bit picture is given both colours below, whatever its block's palette holds.
  const size_t entries = std::max<size_t>(static_cast<size_t>(palette), h.biBitCount == 1 ? 2 : 0);
  std::vector<uint8_t> info(40 + 4 * entries, 0);
  std::memcpy(info.data(), &image->info, 40);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image);
  std::memcpy(info.data() + 40, bytes + kPaintPaletteOffset, 4 * static_cast<size_t>(palette));
  HDC dc = p->port.dc;
  COLORREF fore = ColorOf(p->port.lineColor), back = ColorOf(p->port.fillColor);
  if (h.biBitCount == 1) {
    // Clear bits are the back colour, set bits the fore colour.
    auto* q = reinterpret_cast<RGBQUAD*>(info.data() + 40);
    q[0] = Quad(back);
    q[1] = Quad(fore);
  }
  COLORREF oldText = SetTextColor(dc, fore), oldBk = SetBkColor(dc, back);
  StretchDIBits(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, 0, 0, h.biWidth, h.biHeight,
                bytes + image->rowsOffset, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                SRCCOPY);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
}

}  // namespace

void FillImageSlot(HostProc* table) { SetDrawProc<DP_DRAW_IMAGE>(table, &HostDrawImage); }

void DrawBitmapObject(Host::State& s, HostProc* table, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || !o->data) return;
  const auto* block = static_cast<const PaintObjectData*>(MemLock(o->data));
  if (!BitmapBlockValid(block, MemSize(o->data))) return;
  LongRect b = GetBounds(s, object);
  DrawProc<DP_DRAW_IMAGE>(table)(kDrawFrame | kDrawFill, &b, block);
}

int16_t MakeBitmapObject(Host::State& s, const LongRect& dest, const PaintObjectData* block, int64_t size, bool link) {
  if (!BitmapBlockValid(block, size)) return 0;
  const DibInfoHeader& h = block->info;
  int64_t need = static_cast<int64_t>(block->rowsOffset) + int64_t{block->rowStride} * h.biHeight;
  int16_t n = NewObject(s, link);
  if (n < 1) return -1;
  if (!SetData(s, n, block, need, HostResizeObjectData.kNumber)) {
    DisposeObject(s, n);
    return -1;
  }
  ObjectHeader& oh = *FindObject(s, n)->header;
  oh.kind = OBJ_BITMAP;
  oh.penWidth = 1;
  oh.penHeight = 1;
  oh.penWidthFraction = oh.penHeightFraction = 0;
  oh.penMode = oh.penPattern = oh.fillPattern = 0;
  oh.param1 = static_cast<int16_t>(h.biBitCount);
  oh.param2 = 0;
  oh.host44 = 0;
  for (int i = 0; i < 3; ++i) {
    oh.foreColor[i] = 0;
    oh.backColor[i] = 0xFFFF;
  }
  // A stored block is never compressed.
  auto* stored = static_cast<PaintObjectData*>(MemLock(FindObject(s, n)->data));
  stored->info.biCompression = 0;
  stored->info.biSizeImage = 0;
  SetBounds(s, n, dest);
  return n;
}

std::string BitmapDumpText(Host::State& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || !o->data) return " image (none)";
  const auto* block = static_cast<const PaintObjectData*>(MemLock(o->data));
  if (!BitmapBlockValid(block, MemSize(o->data))) return " image (malformed)";
  return " image " + std::to_string(block->info.biWidth) + "x" + std::to_string(block->info.biHeight) + ", " +
         std::to_string(block->info.biBitCount) + " bits";
}

}  // namespace hostapp
