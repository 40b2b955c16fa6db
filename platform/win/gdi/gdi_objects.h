// Private to gdi/: drawing objects, device-context state and the text engine.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gdi_internal.h"

namespace dxwin::detail {

struct GdiObj {
  HKind kind = HKind::Free;
  std::string creator;
  bool stock = false;
  LOGPEN pen{};
  LOGBRUSH brush{};
  Surface pattern;  // pattern brushes: 8 x 8 (mono patterns use the DC's text/back colours)
  LOGFONT font{};
  // A font made with an exact em (dxwin::CreateExactFont): its height and width in logical
  // units, fractions kept; 0 when the LOGFONT alone describes it.
  double emHeight = 0, emWidth = 0;
  Surface bitmap;
  int bitsPixel = 24;
  HDC selectedInto = 0;
  Region region;
  std::vector<PALETTEENTRY> palette;
};

GdiObj* Obj(HANDLE h, HKind kind);
GdiObj* AnyObj(HANDLE h);

struct DcAttrs {
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  HBITMAP bitmap = 0;
  HPALETTE palette = 0;
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  UINT align = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
  int wox = 0, woy = 0, wex = 1, wey = 1;
  int vox = 0, voy = 0, vex = 1, vey = 1;
  int curX = 0, curY = 0;
  int brushOrgX = 0, brushOrgY = 0;
  std::optional<Region> clip;  // device coordinates
  uint64_t clipStamp = 0;      // new with every change of clip (the clip a drawing call uses is kept by it)
};

struct Dc {
  HDC handle = 0;
  uint32_t serial = 0;
  DcKind kind = DcKind::Window;
  HWND hwnd = 0;
  bool whole = false;
  std::optional<Region> paintClip;  // device coordinates (BeginPaint's update area)
  DcAttrs a;
  std::vector<DcAttrs> saved;
  std::map<int, int> caps;
  HBITMAP defaultBitmap = 0;  // the 1 x 1 bitmap a new memory DC starts with
  // BeginPath to EndPath: the pixels the fills and lines would have painted (surface
  // coordinates), until SelectClipPath takes them. Not part of the state SaveDC keeps.
  std::optional<Region> path;
  bool pathOpen = false;
};

Dc* GetDc(HDC h);

HGDIOBJ StockObject(int index);
HBITMAP NewBitmap(int w, int h, bool mono, const void* caller);
HRGN NewRegion(Region r, const void* caller);
std::map<std::string, int> CountLive();
bool DeleteGdiObject(HGDIOBJ h);
// True while some DC has the object selected.
bool ObjectSelectedAnywhere(HGDIOBJ h);

bool BlitSurface(HDC hdc, int x, int y, int w, int h, const Surface* src, int sx, int sy, int sw,
                 int sh, DWORD rop, uint32_t srcBk);
double DcScaleY(Dc* d);
double DcScaleX(Dc* d);
// Appends the call to the record.
void Rec(Dc* d, const char* name, std::initializer_list<int64_t> args, const char* str = nullptr,
         int len = 0);

// ---- Metafile recording (metafile_dc.cpp) -----------------------------------------------------
// Each call records on a metafile DC (CreateMetaFile) and does nothing on any other DC. The
// parameters of MetaRecord are the record's words in the order the record stores them.
HDC NewDcOfKind(DcKind kind);
HDC NewMetafileDc(const char* path);
void ForgetRecorder(HDC dc);
void MetaRecord(Dc* d, uint16_t function, std::initializer_list<int> params);
void MetaColorRecord(Dc* d, uint16_t function, COLORREF color);
void MetaPoints(Dc* d, uint16_t function, const POINT* points, int count);
void MetaPolyPolygon(Dc* d, const POINT* points, const int* counts, int polygons);
void MetaTextOut(Dc* d, int x, int y, const char* text, int count);
void MetaExtTextOut(Dc* d, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                    const int* dx);
void MetaStretchDib(Dc* d, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                    const BITMAPINFO* info, size_t infoSize, const void* bits, size_t bitsSize, UINT usage, DWORD rop);
void MetaSelectObject(Dc* d, HGDIOBJ object);
// A pen, brush or font deleted: every metafile whose table holds it records the delete.
void MetaForgetObject(HGDIOBJ object);

// ---- Text engine (text.cpp) -----------------------------------------------------------------
struct TextFont {
  void* face = nullptr;  // FT_Face
  int emPx = 0;          // the em in whole device pixels (metrics)
  int xPx = 0;  // horizontal pixel size of a font asked for with a width, else 0
  double emY = 0, emX = 0;  // the exact em in device pixels, height and width (outlines, glyphs)
  int ascent = 0, descent = 0, height = 0;
  int internalLeading = 0, externalLeading = 0;
  int aveWidth = 0, maxWidth = 0;
  bool fixedPitch = false;
  bool trueType = true;  // false for a Type 1 font (dxwin/fonts.h)
  bool underline = false, strikeOut = false, italic = false;
  int weight = FW_NORMAL;
  int escapement = 0;  // tenths of a degree, counter-clockwise: the run is turned about its reference point
  std::string faceName;
};

// The font as it is used on this DC: the selected font at the DC's scale.
bool DcFont(Dc& dc, TextFont* out);
int CharAdvance(const TextFont& f, unsigned char c);
// Adds the pixels of one glyph, with its origin on the baseline at (x, y), clipped to bounds;
// turned counter-clockwise by the font's escapement.
void AddGlyph(const TextFont& f, unsigned char c, int x, int y, const RECT& bounds, Region* out);
// The same glyph turned by the angle whose cosine and sine are given (counter-clockwise on the
// surface), its origin at (x, y).
void AddTurnedGlyph(const TextFont& f, unsigned char c, int x, int y, double cosA, double sinA, const RECT& bounds,
                    Region* out);
// Windows ANSI to Unicode.
unsigned AnsiToUnicode(unsigned char c);
// A TrueType font file of the mapper's families is installed and FreeType runs.
bool TrueTypeInstalled();

}  // namespace dxwin::detail
