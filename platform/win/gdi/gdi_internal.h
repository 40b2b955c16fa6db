// Private to platform/win: the handle table that USER and GDI share, surfaces, regions and the
// device-context model.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dxwin/gdi_record.h"
#include "win/gdi.h"
#include "win/types.h"

namespace dxwin::detail {

// ---- Handles --------------------------------------------------------------------------------
// USER and GDI objects share one 16-bit handle space, so a handle names one object of one kind
// and a stale handle is recognised as long as it has not been issued again. Freed handles are
// reissued only after the allocator has gone round the whole space.
enum class HKind : uint8_t { Free, Window, Menu, Cursor, Icon, Dc, Pen, Brush, Font, Bitmap,
                             Region, Palette, MetaFile };
HANDLE AllocHandle(HKind kind);
void FreeHandle(HANDLE h);
HKind KindOf(HANDLE h);

// The file name of the module whose code is at this address ("?" when unknown).
std::string CreatorOf(const void* address);

// ---- Pixels ---------------------------------------------------------------------------------
inline uint32_t ToPixel(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF ToColor(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

struct Surface {
  int width = 0;
  int height = 0;
  bool mono = false;  // a 1-bit bitmap: pixels are only 0x000000 and 0xFFFFFF
  std::vector<uint32_t> px;
  void Resize(int w, int h, uint32_t fill) {
    width = w;
    height = h;
    px.assign(size_t(w) * size_t(h), fill);
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// ---- Regions --------------------------------------------------------------------------------
// A region is a set of pixels kept as sorted, disjoint half-open spans per row. Every boolean
// combination is a merge of span lists row by row, which keeps rectangles cheap at any size and
// handles ellipses and polygons exactly at pixel level.
struct Region {
  int top = 0;  // y of rows[0]
  std::vector<std::vector<std::pair<int, int>>> rows;

  // Rectangles and ellipses, like polygons, can be made for the rows [bandTop, bandBottom) only
  // (drawing passes its clip's rows; the rows made are the same as those of the whole shape).
  static Region FromRect(int l, int t, int r, int b, int bandTop = INT_MIN, int bandBottom = INT_MAX);
  static Region FromEllipse(int l, int t, int r, int b, int bandTop = INT_MIN, int bandBottom = INT_MAX);
  // Polygons: only the rows [bandTop, bandBottom) are made (drawing passes its clip's rows).
  static Region FromPolygon(const std::vector<std::pair<double, double>>& pts, bool winding,
                            int bandTop = INT_MIN, int bandBottom = INT_MAX);
  static Region FromPolygons(const std::vector<std::vector<std::pair<double, double>>>& contours,
                             bool winding, int bandTop = INT_MIN, int bandBottom = INT_MAX);
  // Pixels given one by one (any order, repeats allowed).
  static Region FromPixels(std::vector<std::pair<int, int>> xy);
  bool Empty() const;
  RECT Box() const;
  int Complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);
  void Trim();
  const std::vector<std::pair<int, int>>* Row(int y) const {
    int i = y - top;
    if (i < 0 || i >= int(rows.size())) return nullptr;
    return &rows[size_t(i)];
  }
};
Region Combine(const Region& a, const Region& b, int mode);
bool RegionsEqual(const Region& a, const Region& b);

// ---- The screen and window geometry (provided by USER) --------------------------------------
Surface& Screen();
// Where a window's DC draws on the screen: the origin of its client area (or of its whole
// window for a window DC) and the pixels it may touch, in screen coordinates. False for a
// window that no longer exists.
bool WindowSurfaceGeometry(HWND hwnd, bool wholeWindow, int* originX, int* originY,
                           Region* visible);
// Changes whenever anything WindowSurfaceGeometry depends on changes.
uint64_t GeometryStamp();

// ---- Device contexts ------------------------------------------------------------------------
enum class DcKind { Window, Memory, Info, Metafile };

HDC NewWindowDc(HWND hwnd, bool wholeWindow, const Region* paintClip);
void FreeDc(HDC hdc);
bool IsDc(HDC hdc);
// The surface the DC draws on (nullptr when none, e.g. an information DC).
Surface* DcSurface(HDC hdc);
HWND DcWindow(HDC hdc);

// Copies part of a surface into a picture (clipped to the surface).
Picture Crop(const Surface& s, int x, int y, int w, int h);

// Fills a bitmap from DIB bytes; false for anything it cannot read. The header's size fields
// and colour table are checked against headerSize and the bits against bitsSize.
bool DecodeDib(const void* header, size_t headerSize, const void* bits, size_t bitsSize,
               UINT usage, Surface* out, std::string* error);
// The number of bytes of bits a DIB header calls for (0 when the header is not usable).
size_t DibBitsSize(const BITMAPINFOHEADER& h);
size_t DibHeaderSize(const BITMAPINFOHEADER& h, UINT usage);

// A bitmap object made from a surface (LoadBitmap, cursors); the creator is the caller's.
HBITMAP NewBitmapFromSurface(Surface s, const void* creatorAddress);

// Resets the whole GDI state that tests can see (screen, log).
void ResetGdiState();

}  // namespace dxwin::detail
