// DrawProcTable slot 2 (the fill style): the 8 x 8 pattern the following figures are painted
// with, the strokes drawn in it (while no pen style of slot 4 is in force) and the brush its
// fills take; slot 4 (the pen style), the same for strokes alone; slot 11, overprint. A
// pattern stroke is laid pixel by pixel on the window's grid (a bit set:
// the fore colour, clear: the back colour) under the port's raster operation, so under
// exclusive-or a figure drawn with one pattern and again with a second shows the two patterns'
// exclusive-or: moving stripes step by drawing only the difference.
#include <algorithm>
#include <cstring>

#include "pipeline.h"
#include "print_job.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

COLORREF ColorOf(const ColorRecord& c) { return LayerInkFor(RGB(c.red >> 8, c.green >> 8, c.blue >> 8)); }

// The one colour a pattern paints a plain figure with: the back colour for an empty pattern,
// else the fore colour.
const ColorRecord* PatternColor(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back) {
  bool solid = false;
  return UniformPattern(pattern, &solid) && !solid ? back : fore;
}

// Puts the pattern and its colours in force, or ends it for a null pattern (false).
bool PutPattern(PatternState& state, const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back) {
  state.on = pattern != nullptr;
  if (!pattern) return false;
  std::memcpy(state.rows, pattern, sizeof state.rows);
  state.fore = fore ? ColorOf(*fore) : RGB(0, 0, 0);
  state.back = back ? ColorOf(*back) : RGB(255, 255, 255);
  // The record of the one colour a single-coloured pattern paints, for outputs that paint by
  // colour records (copied: callers pass the port's own records).
  const ColorRecord* colour = PatternColor(pattern, fore, back);
  state.single = UniformPattern(pattern, nullptr) && colour;
  if (state.single) state.color = *colour;
  return true;
}

void HostSetPattern(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (p) PutPattern(p->pattern, pattern, fore, back);
}

// Slot 4, the pen style: slot 2's pattern for strokes alone.
void HostSetPenStyle(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p || !PutPattern(p->penStyle, pattern, fore, back)) return;
  // The pen paints (an object without a pen of its own still gets its strokes), in the colour a
  // stroke of this pattern shows: the outputs that stroke by the port's line colour see it.
  if (const ColorRecord* colour = PatternColor(pattern, fore, back)) p->port.lineColor = *colour;
  if (p->port.portState.penPattern == 0) p->port.portState.penPattern = 1;
}

// Slot 11, overprint. Off knocks out: on a separation, what lies below the figure is removed
// from every other plate. The screen has one plate and ignores it; the PostScript driver writes
// it with the figure.
void HostSetOverprint(int16_t on) {
  Pipeline* p = ThePipeline();
  if (!p || !print::PostScriptOn(*p->s)) return;
  ThePrintState(*p->s).ps.objectOverprint = on != 0;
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

const ColorRecord* FillStyleColor(const Pipeline& p) {
  return p.pattern.on && p.pattern.single ? &p.pattern.color : nullptr;
}

void FillPatternSlot(HostProc* table) {
  SetDrawProc<DP_SET_FILL_STYLE>(table, &HostSetPattern);
  SetDrawProc<DP_SET_PEN_STYLE>(table, &HostSetPenStyle);
  SetDrawProc<DP_SET_OVERPRINT>(table, &HostSetOverprint);
}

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

bool UniformPattern(const uint8_t* rows, bool* solid) {
  const bool set = std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0xFF; });
  const bool clear = std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0; });
  if (solid) *solid = set;
  return set || clear;
}

bool StrokePatterned(Pipeline& p, const std::vector<POINT>& path) {
  // A pen style in force strokes in place of slot 2's pattern; one of a single colour is the
  // port's own pen (its colour already put into the line colour), at the pen's width.
  const PatternState& pattern = p.penStyle.on ? p.penStyle : p.pattern;
  if (!pattern.on || (&pattern == &p.penStyle && UniformPattern(pattern.rows, nullptr))) return false;
  const HDC dc = p.port.dc;
  if (!dc || path.size() < 2) return true;
  const int op = p.port.portState.rasterOp;
  const int oldRop = SetROP2(dc, op >= 1 && op <= 16 ? op : R2_COPYPEN);
  Stroke stroke{dc, &pattern, {CreatePen(PS_SOLID, 1, pattern.back), CreatePen(PS_SOLID, 1, pattern.fore)}};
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
