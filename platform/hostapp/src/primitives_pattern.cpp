// DrawProcTable slot 2: the 8 x 8 pattern the following figures are painted with, the strokes
// drawn in it and the brush its fills take. A pattern stroke is laid pixel by pixel on the window's grid (a bit set:
// the fore colour, clear: the back colour) under the port's raster operation, so under
// exclusive-or a figure drawn with one pattern and again with a second shows the two patterns'
// exclusive-or: moving stripes step by drawing only the difference.
#include <cstring>

#include "pipeline.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

COLORREF ColorOf(const ColorRecord& c) { return LayerInkFor(RGB(c.red >> 8, c.green >> 8, c.blue >> 8)); }

void HostSetPattern(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  if (!pattern) {
    p->pattern.on = false;
    return;
  }
  p->pattern.on = true;
  std::memcpy(p->pattern.rows, pattern, sizeof p->pattern.rows);
  p->pattern.fore = fore ? ColorOf(*fore) : RGB(0, 0, 0);
  p->pattern.back = back ? ColorOf(*back) : RGB(255, 255, 255);
}

bool Bit(const PatternState& s, int x, int y) { return (s.rows[y & 7] >> (7 - (x & 7))) & 1; }

struct Stroke {
  HDC dc;
  const PatternState* pattern;
  HPEN pens[2];  // the back colour, the fore colour
};

void PatternPixel(int x, int y, LPARAM data) {
  const Stroke* s = reinterpret_cast<const Stroke*>(data);
  SelectObject(s->dc, s->pens[Bit(*s->pattern, x, y) ? 1 : 0]);
  MoveTo(s->dc, x, y);
  LineTo(s->dc, x + 1, y);
}

}  // namespace

void FillPatternSlot(HostProc* table) { SetDrawProc<DP_SET_PATTERN>(table, &HostSetPattern); }

HBRUSH CreateFillPatternBrush(const PatternState& pattern) {
  // A one-bit bitmap paints its clear bits in the DC's text colour and its set bits in the
  // background colour: the rows go in inverted, a word a row.
  uint8_t bits[16] = {};
  for (int y = 0; y < 8; ++y) bits[2 * y] = static_cast<uint8_t>(~pattern.rows[y]);
  const HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, bits);
  if (!bitmap) return 0;
  const HBRUSH brush = CreatePatternBrush(bitmap);
  DeleteObject(bitmap);
  return brush;
}

bool StrokePatterned(Pipeline& p, const std::vector<POINT>& path) {
  if (!p.pattern.on) return false;
  const HDC dc = p.port.dc;
  if (!dc || path.size() < 2) return true;
  const int op = p.port.portState.rasterOp;
  const int oldRop = SetROP2(dc, op >= 1 && op <= 16 ? op : R2_COPYPEN);
  Stroke stroke{dc, &p.pattern, {CreatePen(PS_SOLID, 1, p.pattern.back), CreatePen(PS_SOLID, 1, p.pattern.fore)}};
  const HGDIOBJ oldPen = SelectObject(dc, stroke.pens[0]);
  // Each segment from its start up to (not including) its end, the pixels LineTo lays.
  for (size_t i = 1; i < path.size(); ++i) {
    LineDDA(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y, &PatternPixel, reinterpret_cast<LPARAM>(&stroke));
  }
  SelectObject(dc, oldPen);
  for (HPEN pen : stroke.pens) DeleteObject(pen);
  SetROP2(dc, oldRop);
  return true;
}

}  // namespace hostapp
