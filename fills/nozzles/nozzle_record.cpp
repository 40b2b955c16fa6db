/*
 * Converts nozzle records, an 8-byte header followed by rows, to GDI bitmaps and back. ReadNozzle
 * checks a record before its rows are used, and its result points into the host's block without
 * owning it. MakeWorkingCopy puts a small nozzle in the middle of a larger white canvas for
 * editing, and TrimNozzle later cuts the edited record to its ink. Both let BitBlt move the
 * pixels, so offsets that are not multiples of 8 need no bit shifting here.
 */
#include "nozzle_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/document.h"

namespace nozzles {

namespace {

// Two bytes, matching the default rowBytes of 2, so the empty nozzle's single row can be read
// whole. It is constant: whoever edits bits must first make sure they are not these.
constexpr uint8_t kWhite[2] = {0xFF, 0xFF};
// Four 16-bit words: width at 0, height at 2, bytes per row at 4, changed word at 6.
constexpr int kHeader = 8;

// GDI's rows of a monochrome bitmap: a whole number of words.
int Stride(int width) { return (width + 15) / 16 * 2; }

// The nozzle's rows laid out as GDI wants them.
std::vector<uint8_t> GdiRows(const Nozzle& n) {
  const int stride = Stride(n.width);
  // Filled with 0xFF so that bytes the record lacks come out white: width 17 with 3 bytes per row
  // has a stride of 4, and the fourth byte keeps the fill.
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(n.height), 0xFF);
  // A record's rows may be longer than GDI's; the surplus is dropped.
  const int copy = std::min(stride, n.rowBytes);
  for (int y = 0; y < n.height; ++y) {
    std::memcpy(rows.data() + static_cast<size_t>(y) * stride, n.bits + static_cast<size_t>(y) * n.rowBytes,
                static_cast<size_t>(copy));
  }
  return rows;
}

// Pixel 10 is in byte 1 at shift 7 - 2 = 5. The caller keeps x and y inside the nozzle.
bool Black(const Nozzle& n, int x, int y) { return !((n.bits[y * n.rowBytes + x / 8] >> (7 - x % 8)) & 1); }

// A new record of the bitmap's size and rows; 0 when memory ran out.
HostHandle RecordOf(HBITMAP bitmap, int extra) {
  // The row length comes from the bitmap itself, so a record made here has word-aligned rows
  // whatever its source had. `extra` adds zeroed bytes after the rows.
  BITMAP b{};
  if (!GetObject(bitmap, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0) return 0;
  const int32_t rows = static_cast<int32_t>(b.bmHeight) * b.bmWidthBytes;
  HostHandle h = HostAllocHandle(kHeader + rows + extra, kHandleZeroed);
  if (!h) return 0;
  auto* p = static_cast<uint8_t*>(HostLockHandle(h));
  DocSet<int16_t>(p, 0, static_cast<int16_t>(b.bmWidth));
  DocSet<int16_t>(p, 2, static_cast<int16_t>(b.bmHeight));
  DocSet<int16_t>(p, 4, static_cast<int16_t>(b.bmWidthBytes));
  DocSet<int16_t>(p, 6, 0);
  GetBitmapBits(bitmap, rows, p + kHeader);
  return h;
}

// Copies w x h pixels of `from` at (sx, sy) to `to` at (dx, dy); with `whiten` the target is
// made white first (the whole target: `whiten` gives its size).
void CopyPixels(HBITMAP from, HBITMAP to, int dx, int dy, int w, int h, int sx, int sy, const SIZE* whiten) {
  HDC screen = GetDC(0);
  HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
  HGDIOBJ oldFrom = SelectObject(src, from), oldTo = SelectObject(dst, to);
  if (whiten) PatBlt(dst, 0, 0, whiten->cx, whiten->cy, WHITENESS);
  BitBlt(dst, dx, dy, w, h, src, sx, sy, SRCCOPY);
  // Both bitmaps must be out of their DCs on return, because the callers delete them.
  SelectObject(src, oldFrom);
  SelectObject(dst, oldTo);
  DeleteDC(src);
  DeleteDC(dst);
  ReleaseDC(0, screen);
}

}  // namespace

// The returned bits stay valid while the block is neither resized nor freed.
Nozzle ReadNozzle(HostHandle handle) {
  Nozzle empty;
  empty.bits = kWhite;
  if (!handle) return empty;
  const int32_t size = HostGetHandleSize(handle);
  const auto* p = static_cast<const uint8_t*>(HostLockHandle(handle));
  if (!p || size < kHeader) return empty;
  Nozzle n;
  n.width = DocGet<int16_t>(p, 0);
  n.height = DocGet<int16_t>(p, 2);
  n.rowBytes = DocGet<int16_t>(p, 4);
  // Negative sizes fail the first tests. A width of 33 needs at least 5 bytes per row; 33 rows of
  // 6 bytes need a block of 8 + 198 = 206.
  if (n.width < 1 || n.height < 1 || n.rowBytes < (n.width + 7) / 8 ||
      kHeader + static_cast<int64_t>(n.height) * n.rowBytes > size) {
    return empty;
  }
  n.bits = p + kHeader;
  return n;
}

HBITMAP NozzleBitmap(const Nozzle& n) {
  std::vector<uint8_t> rows = GdiRows(n);
  // CreateBitmap copies the rows, so the vector may go when the function returns.
  return CreateBitmap(n.width, n.height, 1, 1, rows.data());
}

void DrawNozzleCell(HDC dc, HostHandle handle, int x, int y) {
  const Nozzle n = ReadNozzle(handle);
  HBITMAP bitmap = NozzleBitmap(n);
  if (!bitmap) return;
  const int w = std::min(n.width, kEditSide), h = std::min(n.height, kEditSide);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // A monochrome source paints clear bits in the target's text colour and set bits in its
  // background colour, so a DC with default colours shows black ink on white. A nozzle 10 wide
  // starts at x + 2 + 11.
  BitBlt(dc, x + 2 + (kEditSide - w) / 2, y + 2 + (kEditSide - h) / 2, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

HostHandle MakeWorkingCopy(HostHandle handle) {
  const Nozzle n = ReadNozzle(handle);
  // A plain copy needs both sides to be 33 or more. A 40 x 20 nozzle goes the other way: its
  // canvas is 40 x 33, with the pixels at (0, 6).
  if (n.width > kEditSide - 1 && n.height > kEditSide - 1) {
    const int32_t size = kHeader + n.height * n.rowBytes;
    HostHandle h = HostAllocHandle(size, kHandleZeroed);
    if (!h) return 0;
    auto* p = static_cast<uint8_t*>(HostLockHandle(h));
    DocSet<int16_t>(p, 0, static_cast<int16_t>(n.width));
    DocSet<int16_t>(p, 2, static_cast<int16_t>(n.height));
    DocSet<int16_t>(p, 4, static_cast<int16_t>(n.rowBytes));
    DocSet<int16_t>(p, 6, 0);
    std::memcpy(p + kHeader, n.bits, static_cast<size_t>(n.height) * n.rowBytes);
    return h;
  }
  const int w = std::max(n.width, kEditSide), h = std::max(n.height, kEditSide);
  HBITMAP nozzle = NozzleBitmap(n);
  HBITMAP canvas = CreateBitmap(w, h, 1, 1, nullptr);
  HostHandle out = 0;
  if (nozzle && canvas) {
    const SIZE whole{static_cast<int16_t>(w), static_cast<int16_t>(h)};
    // The canvas was created without contents, so it is whitened before the nozzle is copied in.
    CopyPixels(nozzle, canvas, std::max((kEditSide - n.width) / 2, 0), std::max((kEditSide - n.height) / 2, 0),
               n.width, n.height, 0, 0, &whole);
    out = RecordOf(canvas, 0);
  }
  if (nozzle) DeleteObject(nozzle);
  if (canvas) DeleteObject(canvas);
  return out;
}

// Finds the bounds of the black pixels, copies that rectangle to a bitmap of its own and writes
// the result back into the caller's block. *handle is assigned after the resize has succeeded.
bool TrimNozzle(HostHandle* handle) {
  const Nozzle n = ReadNozzle(*handle);
  // Starting values lie outside the nozzle, so the first black pixel replaces all four; right
  // still at -1 means there was none.
  int left = n.width, top = n.height, right = -1, bottom = -1;
  for (int y = 0; y < n.height; ++y) {
    for (int x = 0; x < n.width; ++x) {
      if (!Black(n, x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) {
    // No ink: a white 1 x 1 nozzle, its one row of two bytes inside the block.
    HostHandle h = *handle;
    HostSetHandleSize(&h, kHeader + 2);
    if (HostMemError() != 0 || HostGetHandleSize(h) < kHeader + 2) return false;
    auto* p = static_cast<uint8_t*>(HostLockHandle(h));
    DocSet<int16_t>(p, 0, 1);
    DocSet<int16_t>(p, 2, 1);
    DocSet<int16_t>(p, 4, 2);
    DocSet<int16_t>(p, 6, 0);
    p[8] = p[9] = 0xFF;
    *handle = h;
    return true;
  }
  const int w = right - left + 1, h = bottom - top + 1;
  HBITMAP whole = NozzleBitmap(n);
  HBITMAP cut = CreateBitmap(w, h, 1, 1, nullptr);
  HostHandle trimmed = 0;
  if (whole && cut) {
    // No whitening is needed, as the copy covers the whole target.
    CopyPixels(whole, cut, 0, 0, w, h, left, top, nullptr);
    // The block gets one byte beyond its rows: ink of 5 x 3 pixels takes 8 + 3 * 2 + 1 = 15 bytes.
    trimmed = RecordOf(cut, 1);
  }
  if (whole) DeleteObject(whole);
  if (cut) DeleteObject(cut);
  if (!trimmed) return false;
  // The trimmed rows take the record's place in its own handle.
  const int32_t size = HostGetHandleSize(trimmed);
  HostHandle target = *handle;
  HostSetHandleSize(&target, size);
  if (HostMemError() != 0 || HostGetHandleSize(target) < size) {
    HostFreeHandle(trimmed);
    return false;
  }
  std::memcpy(HostLockHandle(target), HostLockHandle(trimmed), static_cast<size_t>(size));
  HostFreeHandle(trimmed);
  *handle = target;
  return true;
}

}  // namespace nozzles
