// GDI drawing objects: pens, brushes, fonts, bitmaps, regions, palettes, the stock objects and
// the live-object counter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "gdi_objects.h"

namespace dxwin::detail {
namespace {

std::unordered_map<HANDLE, std::unique_ptr<GdiObj>>& objects() {
  static auto& o = *new std::unordered_map<HANDLE, std::unique_ptr<GdiObj>>;  // never destroyed (see dc.cpp)
  return o;
}

// Bitmaps are limited so that a hostile size cannot exhaust memory: 16384 x 16384 at most.
constexpr long long kMaxPixels = 16384LL * 16384LL;

HANDLE NewObj(HKind kind, std::unique_ptr<GdiObj> o) {
  HANDLE h = AllocHandle(kind);
  if (h == 0) return 0;
  o->kind = kind;
  objects()[h] = std::move(o);
  return h;
}

std::unique_ptr<GdiObj> Make(const void* caller) {
  auto o = std::make_unique<GdiObj>();
  o->creator = CreatorOf(caller);
  return o;
}

HANDLE g_stock[17] = {};

void MakeStock() {
  if (g_stock[WHITE_BRUSH] != 0) return;
  auto brush = [](COLORREF c, int style) {
    auto o = std::make_unique<GdiObj>();
    o->stock = true;
    o->creator = "stock";
    o->brush = LOGBRUSH{WORD(style), c, 0};
    return NewObj(HKind::Brush, std::move(o));
  };
  auto pen = [](COLORREF c, int style) {
    auto o = std::make_unique<GdiObj>();
    o->stock = true;
    o->creator = "stock";
    o->pen = LOGPEN{WORD(style), POINT{1, 0}, c};
    return NewObj(HKind::Pen, std::move(o));
  };
  auto font = [](int height, int weight, BYTE pitch, const char* face) {
    auto o = std::make_unique<GdiObj>();
    o->stock = true;
    o->creator = "stock";
    o->font.lfHeight = int16_t(height);
    o->font.lfWeight = int16_t(weight);
    o->font.lfPitchAndFamily = pitch;
    std::strncpy(o->font.lfFaceName, face, LF_FACESIZE - 1);
    return NewObj(HKind::Font, std::move(o));
  };
  g_stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), BS_SOLID);
  g_stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), BS_SOLID);
  g_stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), BS_SOLID);
  g_stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), BS_SOLID);
  g_stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), BS_SOLID);
  g_stock[NULL_BRUSH] = brush(0, BS_NULL);
  g_stock[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
  g_stock[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
  g_stock[NULL_PEN] = pen(0, PS_NULL);
  // The system font is the 8 x 16 base of dialog units; the others as the names say.
  g_stock[OEM_FIXED_FONT] = font(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
  g_stock[ANSI_FIXED_FONT] = font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
  g_stock[ANSI_VAR_FONT] = font(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "Helv");
  g_stock[SYSTEM_FONT] = font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
  g_stock[DEVICE_DEFAULT_FONT] = font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
  g_stock[SYSTEM_FIXED_FONT] = font(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
  {
    auto o = std::make_unique<GdiObj>();
    o->stock = true;
    o->creator = "stock";
    static const BYTE kVga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                     {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const auto& c : kVga) o->palette.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    g_stock[DEFAULT_PALETTE] = NewObj(HKind::Palette, std::move(o));
  }
}

bool ValidBitmapSize(int w, int h) {
  return w > 0 && h > 0 && (long long)w * h <= kMaxPixels;
}

}  // namespace

GdiObj* Obj(HANDLE h, HKind kind) {
  auto it = objects().find(h);
  if (it == objects().end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

GdiObj* AnyObj(HANDLE h) {
  auto it = objects().find(h);
  return it == objects().end() ? nullptr : it->second.get();
}

HGDIOBJ StockObject(int index) {
  MakeStock();
  if (index < 0 || index > SYSTEM_FIXED_FONT) return 0;
  return g_stock[index];
}

HBITMAP NewBitmapFromSurface(Surface s, const void* creatorAddress) {
  auto o = Make(creatorAddress);
  o->bitsPixel = s.mono ? 1 : 24;
  o->bitmap = std::move(s);
  return NewObj(HKind::Bitmap, std::move(o));
}

HBITMAP NewBitmap(int w, int h, bool mono, const void* caller) {
  if (!ValidBitmapSize(w, h)) return 0;
  auto o = Make(caller);
  o->bitmap.mono = mono;
  o->bitmap.Resize(w, h, mono ? 0 : 0);
  o->bitsPixel = mono ? 1 : 24;
  return NewObj(HKind::Bitmap, std::move(o));
}

HRGN NewRegion(Region r, const void* caller) {
  auto o = Make(caller);
  o->region = std::move(r);
  return NewObj(HKind::Region, std::move(o));
}

std::map<std::string, int> CountLive() {
  std::map<std::string, int> out;
  for (const auto& [h, o] : objects())
    if (!o->stock) ++out[o->creator];
  return out;
}

bool DeleteGdiObject(HGDIOBJ h) {
  auto it = objects().find(h);
  if (it == objects().end()) return false;
  GdiObj* o = it->second.get();
  if (o->stock) return true;
  // An object still selected into a DC stays: deleting it would leave the DC drawing with a
  // dangling object.
  if (o->kind == HKind::Bitmap && o->selectedInto != 0) return false;
  if (ObjectSelectedAnywhere(h)) return false;
  objects().erase(it);
  FreeHandle(h);
  return true;
}

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

extern "C" {

HGDIOBJ GetStockObject(int index) { return StockObject(index); }

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return 0;
  auto o = Make(__builtin_return_address(0));
  o->pen = *pen;
  if (o->pen.lopnStyle > PS_INSIDEFRAME) o->pen.lopnStyle = PS_SOLID;
  return NewObj(HKind::Pen, std::move(o));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto o = Make(__builtin_return_address(0));
  o->pen = LOGPEN{WORD(style < 0 || style > PS_INSIDEFRAME ? PS_SOLID : style),
                  POINT{int16_t(width < 0 ? 0 : width), 0}, color};
  return NewObj(HKind::Pen, std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = Make(__builtin_return_address(0));
  o->brush = LOGBRUSH{BS_SOLID, color, 0};
  return NewObj(HKind::Brush, std::move(o));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
  auto o = Make(__builtin_return_address(0));
  o->brush = LOGBRUSH{BS_HATCHED, color, int16_t(hatch)};
  return NewObj(HKind::Brush, std::move(o));
}

// The brush copies the first 8 x 8 pixels of the bitmap, so the bitmap may be deleted after.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObj* b = Obj(bitmap, HKind::Bitmap);
  if (!b) return 0;
  auto o = Make(__builtin_return_address(0));
  o->brush = LOGBRUSH{BS_PATTERN, 0, 0};
  o->pattern.mono = b->bitmap.mono;
  o->pattern.Resize(8, 8, 0xFFFFFF);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      o->pattern.px[size_t(y * 8 + x)] =
          b->bitmap.px[size_t((y % b->bitmap.height) * b->bitmap.width + (x % b->bitmap.width))];
  return NewObj(HKind::Brush, std::move(o));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return 0;
  switch (brush->lbStyle) {
    case BS_SOLID:
    case BS_NULL:
    case BS_HATCHED: {
      if (brush->lbStyle == BS_HATCHED && (brush->lbHatch < 0 || brush->lbHatch > HS_DIAGCROSS))
        return 0;
      auto o = Make(__builtin_return_address(0));
      o->brush = *brush;
      return NewObj(HKind::Brush, std::move(o));
    }
    case BS_PATTERN: {
      // lbHatch carries the bitmap handle.
      GdiObj* b = Obj(HANDLE(brush->lbHatch), HKind::Bitmap);
      if (!b) return 0;
      return CreatePatternBrush(HANDLE(brush->lbHatch));
    }
    default:
      return 0;
  }
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!font) return 0;
  auto o = Make(__builtin_return_address(0));
  o->font = *font;
  o->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return NewObj(HKind::Font, std::move(o));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                 BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR faceName) {
  auto o = Make(__builtin_return_address(0));
  LOGFONT& f = o->font;
  f.lfHeight = int16_t(height);
  f.lfWidth = int16_t(width);
  f.lfEscapement = int16_t(escapement);
  f.lfOrientation = int16_t(orientation);
  f.lfWeight = int16_t(weight);
  f.lfItalic = italic;
  f.lfUnderline = underline;
  f.lfStrikeOut = strikeOut;
  f.lfCharSet = charSet;
  f.lfOutPrecision = outPrecision;
  f.lfClipPrecision = clipPrecision;
  f.lfQuality = quality;
  f.lfPitchAndFamily = pitchAndFamily;
  if (faceName) std::strncpy(f.lfFaceName, faceName, LF_FACESIZE - 1);
  return NewObj(HKind::Font, std::move(o));
}

// Device-dependent bits: rows top-down, each padded to a 16-bit boundary. 1 bit per pixel
// (1 = white) or 24/32 bits per pixel in blue, green, red order.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width == 0 || height == 0) {
    width = 1;
    height = 1;
    bitsPerPixel = 1;
  }
  bool mono = planes * bitsPerPixel == 1;
  HBITMAP h = NewBitmap(width, height, mono, __builtin_return_address(0));
  if (h && bits) SetBitmapBits(h, 0xFFFFFFFF, bits);
  return h;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bitmap) {
  if (!bitmap) return 0;
  bool mono = bitmap->bmPlanes * bitmap->bmBitsPixel == 1;
  HBITMAP h = NewBitmap(bitmap->bmWidth, bitmap->bmHeight, mono, __builtin_return_address(0));
  if (h && bitmap->bmBits) SetBitmapBits(h, 0xFFFFFFFF, bitmap->bmBits);
  return h;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  if (width == 0 || height == 0) return NewBitmap(1, 1, true, __builtin_return_address(0));
  bool mono = false;
  if (d->kind == DcKind::Memory) {
    GdiObj* b = Obj(d->a.bitmap, HKind::Bitmap);
    mono = b && b->bitmap.mono;
  }
  HBITMAP h = NewBitmap(width, height, mono, __builtin_return_address(0));
  if (h) Obj(h, HKind::Bitmap)->bitmap.px.assign(size_t(width) * size_t(height), 0);
  return h;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  GdiObj* o = Obj(bitmap, HKind::Bitmap);
  if (!o || !bits) return 0;
  Surface& s = o->bitmap;
  const BYTE* p = static_cast<const BYTE*>(bits);
  size_t used = 0;
  if (s.mono) {
    size_t stride = size_t((s.width + 15) / 16 * 2);
    for (int y = 0; y < s.height; ++y) {
      if (used + stride > size) break;
      for (int x = 0; x < s.width; ++x) {
        bool white = (p[used + size_t(x / 8)] >> (7 - x % 8)) & 1;
        s.px[size_t(y * s.width + x)] = white ? 0xFFFFFF : 0;
      }
      used += stride;
    }
    return LONG(used);
  }
  int bpp = o->bitsPixel == 32 ? 4 : 3;
  size_t stride = size_t((s.width * bpp + 1) / 2 * 2);
  for (int y = 0; y < s.height; ++y) {
    if (used + stride > size) break;
    for (int x = 0; x < s.width; ++x) {
      const BYTE* q = p + used + size_t(x * bpp);
      s.px[size_t(y * s.width + x)] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
    used += stride;
  }
  return LONG(used);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  GdiObj* o = Obj(bitmap, HKind::Bitmap);
  if (!o || !bits || size <= 0) return 0;
  Surface& s = o->bitmap;
  BYTE* p = static_cast<BYTE*>(bits);
  size_t used = 0;
  if (s.mono) {
    size_t stride = size_t((s.width + 15) / 16 * 2);
    for (int y = 0; y < s.height && used + stride <= size_t(size); ++y) {
      std::memset(p + used, 0, stride);
      for (int x = 0; x < s.width; ++x)
        if (s.px[size_t(y * s.width + x)] != 0) p[used + size_t(x / 8)] |= BYTE(0x80 >> (x % 8));
      used += stride;
    }
    return LONG(used);
  }
  size_t stride = size_t((s.width * 3 + 1) / 2 * 2);
  for (int y = 0; y < s.height && used + stride <= size_t(size); ++y) {
    std::memset(p + used, 0, stride);
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = s.px[size_t(y * s.width + x)];
      BYTE* q = p + used + size_t(x * 3);
      q[0] = BYTE(v);
      q[1] = BYTE(v >> 8);
      q[2] = BYTE(v >> 16);
    }
    used += stride;
  }
  return LONG(used);
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 1024) return 0;
  auto o = Make(__builtin_return_address(0));
  o->palette.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return NewObj(HKind::Palette, std::move(o));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  GdiObj* o = Obj(palette, HKind::Palette);
  if (!o) return 0;
  if (!entries) return UINT(o->palette.size());
  UINT n = 0;
  for (UINT i = start; i < o->palette.size() && n < count; ++i, ++n) entries[n] = o->palette[i];
  return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  GdiObj* o = Obj(palette, HKind::Palette);
  if (!o || o->palette.empty()) return 0;
  UINT best = 0;
  long bestD = -1;
  for (UINT i = 0; i < o->palette.size(); ++i) {
    const auto& e = o->palette[i];
    long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
         db = long(e.peBlue) - GetBValue(color);
    long dd = dr * dr + dg * dg + db * db;
    if (bestD < 0 || dd < bestD) {
      bestD = dd;
      best = i;
    }
  }
  return best;
}

BOOL DeleteObject(HGDIOBJ object) {
  bool ok = DeleteGdiObject(object);
  if (ok) MetaForgetObject(object);
  return ok ? TRUE : FALSE;
}

BOOL UnrealizeObject(HGDIOBJ object) { return AnyObj(object) ? TRUE : FALSE; }

int GetObject(HGDIOBJ object, int size, void* buffer) {
  GdiObj* o = AnyObj(object);
  if (!o) return 0;
  auto give = [&](const void* src, int n) {
    if (!buffer) return n;
    int c = size < n ? size : n;
    if (c < 0) c = 0;
    std::memcpy(buffer, src, size_t(c));
    return c;
  };
  switch (o->kind) {
    case HKind::Pen: return give(&o->pen, sizeof(LOGPEN));
    case HKind::Brush: return give(&o->brush, sizeof(LOGBRUSH));
    case HKind::Font: return give(&o->font, sizeof(LOGFONT));
    case HKind::Bitmap: {
      BITMAP b{};
      b.bmType = 0;
      b.bmWidth = int16_t(o->bitmap.width);
      b.bmHeight = int16_t(o->bitmap.height);
      b.bmPlanes = 1;
      b.bmBitsPixel = BYTE(o->bitmap.mono ? 1 : o->bitsPixel);
      b.bmWidthBytes = int16_t((o->bitmap.width * b.bmBitsPixel + 15) / 16 * 2);
      return give(&b, sizeof(BITMAP));
    }
    case HKind::Palette: {
      WORD n = WORD(o->palette.size());
      return give(&n, sizeof(WORD));
    }
    default: return 0;
  }
}

// ---- Regions --------------------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region::FromRect(left, top, right, bottom), __builtin_return_address(0));
}

HRGN CreateRectRgnIndirect(LPCRECT r) {
  if (!r) return 0;
  return NewRegion(Region::FromRect(r->left, r->top, r->right, r->bottom),
                   __builtin_return_address(0));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region::FromEllipse(left, top, right, bottom), __builtin_return_address(0));
}

HRGN CreateEllipticRgnIndirect(LPCRECT r) {
  if (!r) return 0;
  return NewRegion(Region::FromEllipse(r->left, r->top, r->right, r->bottom),
                   __builtin_return_address(0));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 0 || count > 16384) return 0;
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < count; ++i) pts.push_back({points[i].x, points[i].y});
  return NewRegion(Region::FromPolygon(pts, fillMode == WINDING), __builtin_return_address(0));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  GdiObj* d = Obj(dst, HKind::Region);
  GdiObj* ra = Obj(a, HKind::Region);
  GdiObj* rb = mode == RGN_COPY ? ra : Obj(b, HKind::Region);
  if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  d->region = Combine(ra->region, rb->region, mode);
  return d->region.Complexity();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiObj* ra = Obj(a, HKind::Region);
  GdiObj* rb = Obj(b, HKind::Region);
  if (!ra || !rb) return FALSE;
  return RegionsEqual(ra->region, rb->region) ? TRUE : FALSE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  GdiObj* r = Obj(region, HKind::Region);
  if (!r) return ERROR;
  r->region.Offset(dx, dy);
  return r->region.Complexity();
}

int GetRgnBox(HRGN region, LPRECT rect) {
  GdiObj* r = Obj(region, HKind::Region);
  if (!r || !rect) return ERROR;
  *rect = r->region.Box();
  return r->region.Complexity();
}

void SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  GdiObj* r = Obj(region, HKind::Region);
  if (r) r->region = Region::FromRect(left, top, right, bottom);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  GdiObj* r = Obj(region, HKind::Region);
  return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, LPCRECT rect) {
  GdiObj* r = Obj(region, HKind::Region);
  if (!r || !rect) return FALSE;
  Region x = Combine(r->region, Region::FromRect(rect->left, rect->top, rect->right, rect->bottom),
                     RGN_AND);
  return x.Empty() ? FALSE : TRUE;
}

}  // extern "C"

namespace dxwin {

HFONT CreateExactFont(const LOGFONT& lf, double emHeight, double emWidth) {
  if (!(emHeight > 0) || !(emWidth >= 0)) return 0;
  auto o = detail::Make(__builtin_return_address(0));
  o->font = lf;
  o->font.lfFaceName[LF_FACESIZE - 1] = 0;
  // The LOGFONT a caller reads back names the em in whole units, as near as it can.
  o->font.lfHeight = int16_t(-std::clamp<long>(std::lround(emHeight), 1, 32767));
  o->font.lfWidth = 0;
  o->emHeight = emHeight;
  o->emWidth = emWidth > 0 ? emWidth : emHeight;
  return detail::NewObj(detail::HKind::Font, std::move(o));
}

std::map<std::string, int> LiveGdiObjects() { return detail::CountLive(); }

int LiveGdiObjectCount(const std::string& creator) {
  auto m = detail::CountLive();
  auto it = m.find(creator);
  return it == m.end() ? 0 : it->second;
}

}  // namespace dxwin
