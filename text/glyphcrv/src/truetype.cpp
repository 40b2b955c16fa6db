// TrueType glyph outlines: the rasteriser's native outline of a character (contours of straight
// lines and quadratic B-splines, GetGlyphOutline's buffer), every point marked on or off the
// curve, each contour turned into cubic segments for the engine's segment sink.
//
// The buffer comes from outside the module, so its walk trusts nothing in it: every contour
// header and curve record must fit in what is left of the buffer (and of its contour), and a
// size of zero ends the walk instead of repeating the same contour for ever.
#include <cstring>
#include <vector>

#include "glyphcrv.h"

namespace glyphcrv {
namespace {

constexpr uint32_t kHeaderBytes = 16;  // TTPOLYGONHEADER
constexpr uint32_t kRecordHead = 4;    // TTPOLYCURVE's wType and cpfx
constexpr uint32_t kPointBytes = 8;    // POINTFX

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
Fixed FixedAt(const uint8_t* p) { return static_cast<Fixed>(U32(p)); }

struct Pt {
  Fixed x, y;
};

Pt Mid(const Pt& a, const Pt& b) {
  // The sum in 64 bits, so that far-apart points cannot wrap.
  return Pt{static_cast<Fixed>((static_cast<int64_t>(a.x) + b.x) >> 1),
            static_cast<Fixed>((static_cast<int64_t>(a.y) + b.y) >> 1)};
}

void Emit(const LongPt* four) {
  AddCubicSegment(four[0].h, four[0].v, four[1].h, four[1].v, four[2].h, four[2].v, four[3].h, four[3].v);
}

void Line(const Pt& a, const Pt& b) {
  LongPt out[4];
  HostLineToBezier(a.x, a.y, b.x, b.y, out);
  Emit(out);
}

// The quadratic (s, control c, e) as the cubic s, c1, c2, e.
void Quadratic(const Pt& s, const Pt& c, const Pt& end) {
  LongPt ls{s.y, s.x}, lc{c.y, c.x}, le{end.y, end.x};
  LongPt out[4];
  out[0] = ls;
  HostMapPointPair(&ls, &lc, &out[1]);
  HostMapPointPair(&le, &lc, &out[2]);
  out[3] = le;
  Emit(out);
}

bool OnContour(const NativeContour& c, void* context) {
  // The walk's own arrays are the contour's working arrays: its points, bounded by its bytes.
  ContourToCubics(static_cast<int32_t>(c.x.size()), c.x.data(), c.y.data(), c.on.data());
  CloseContour();
  EndContour();
  return true;
}

// The outline metrics of the device context's font must be there: without them the font has no
// outlines to give. Asked once a run (every glyph of a run has the same font).
bool OutlineMetricsAvailable(HDC dc) {
  if (e.outlineMetrics >= 0) return e.outlineMetrics != 0;
  bool filled = false;
  int16_t r = FetchOutlineMetrics(dc, nullptr, &filled);
  // Memory, not the font, when it ran out: asked again for the next glyph.
  e.outlineMetrics = static_cast<int8_t>(r < 0 ? -1 : r);
  return r == 1;
}

// The native outline of `code` into e.glyphBytes; its byte count, or GDI_ERROR. The buffer is
// the run's: a glyph that fits what an earlier one left is fetched in one call.
DWORD NativeOutline(HDC dc, UINT code, const MAT2& m) {
  GLYPHMETRICS gm{};
  std::vector<uint8_t>& bytes = e.glyphBytes;
  if (!bytes.empty()) {
    DWORD got = GetGlyphOutline(dc, code, GGO_NATIVE, &gm, static_cast<DWORD>(bytes.size()), bytes.data(), &m);
    if (got != GDI_ERROR && got <= bytes.size()) return got;
  }
  DWORD size = GetGlyphOutline(dc, code, GGO_NATIVE, &gm, 0, nullptr, &m);
  if (size == GDI_ERROR || size > 0x7FFFFFFF) return GDI_ERROR;
  if (size == 0) return 0;
  bytes.resize(size);
  DWORD got = GetGlyphOutline(dc, code, GGO_NATIVE, &gm, size, bytes.data(), &m);
  return got == GDI_ERROR || got > size ? GDI_ERROR : got;
}

}  // namespace

bool WalkNativeOutline(const uint8_t* data, size_t size, ContourCallback contour, void* context) {
  if (!data) return size == 0;
  size_t at = 0;
  NativeContour c;
  while (at < size) {
    size_t left = size - at;
    if (left < kHeaderBytes) return false;
    uint32_t cb = U32(data + at);
    if (cb < kHeaderBytes || cb > left) return false;
    const uint8_t* p = data + at + kHeaderBytes;
    uint32_t records = cb - kHeaderBytes;
    c.recordBytes = records;
    c.x.assign(1, FixedAt(data + at + 8));
    c.y.assign(1, FixedAt(data + at + 12));
    c.on.assign(1, 1);
    while (records > 0) {
      if (records < kRecordHead) return false;
      uint16_t type = U16(p);
      uint32_t count = U16(p + 2);
      if (count == 0 || count * kPointBytes > records - kRecordHead) return false;
      // A line record's points are on the curve; a spline record's are off it but for its last,
      // which ends the spline on the curve. The start point is always on it.
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* q = p + kRecordHead + i * kPointBytes;
        c.x.push_back(FixedAt(q));
        c.y.push_back(FixedAt(q + 4));
        c.on.push_back(type == TT_PRIM_LINE || i + 1 == count ? 1 : 0);
      }
      p += kRecordHead + count * kPointBytes;
      records -= kRecordHead + count * kPointBytes;
    }
    at += cb;
    if (c.x.size() > 1 && !contour(c, context)) return true;
  }
  return true;
}

void ContourToCubics(int32_t n, const Fixed* xs, const Fixed* ys, const uint8_t* on) {
  if (n <= 1) return;
  auto pt = [&](int32_t i) { return Pt{xs[i], ys[i]}; };
  int32_t i = 0;
  while (i < n) {
    int32_t prev = (i + n - 1) % n, next = (i + 1) % n, next2 = (i + 2) % n;
    Pt p = pt(i), nx = pt(next), r = pt(prev), n2 = pt(next2);
    int32_t step = 1;
    if (on[i] && on[next]) {
      Line(p, nx);
    } else if (!on[i]) {
      Pt s = on[prev] ? r : Mid(p, r);
      Pt end = on[next] ? nx : Mid(nx, p);
      Quadratic(s, p, end);
    } else {
      step = 2;
      if (i < n - 1) Quadratic(p, nx, on[next2] ? n2 : Mid(n2, nx));
    }
    i += step;
  }
}

int16_t GlyphContours(const uint8_t* text, int32_t found, int16_t font, int16_t style, int16_t size) {
  if (!found) return 1;
  if (!g.port || !g.port->dc || !text) return 0;
  HDC dc = g.port->dc;
  if (!OutlineMetricsAvailable(dc)) return 0;

  MAT2 m{};
  auto fx = [](int v) { return FIXED{0, static_cast<int16_t>(v)}; };
  if (g.port->textMode & kNoFontSetUp) {
    m = MAT2{fx(0), fx(1), fx(1), fx(0)};  // x and y exchanged
  } else {
    m = MAT2{fx(1), fx(0), fx(0), fx(-1)};  // y grows downward, as in the drawing
  }
  UINT code = text[0];
  if ((g.port->textMode & kDoubleByteText) && HostCharCode967(text, 0) == -1) code = (UINT{text[0]} << 8) | text[1];
  DWORD got = NativeOutline(dc, code, m);
  if (got == GDI_ERROR) return 0;
  if (got == 0) return -1;  // a glyph without contours
  // A buffer that does not walk to its end gives the contours before the fault.
  WalkNativeOutline(e.glyphBytes.data(), got, &OnContour, nullptr);
  return -1;
}

}  // namespace glyphcrv
