// Device contexts: state, mapping, the call record and drawing onto surfaces.
//
// Every primitive becomes a set of pixels (a Region in surface coordinates), which is clipped
// and then combined pixel by pixel with the destination through the raster operation. Pixel sets
// come from exact scan conversion (lines, rectangles, ellipses, polygons) or from cairo with
// antialiasing off (wide pens, arcs, rounded corners), so a figure drawn twice under an
// exclusive-or mode covers exactly the same pixels and restores the screen.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "dxwin/printer.h"
#include "gdi_objects.h"
#include "polygon_scan.h"
#include "win/user.h"

namespace dxwin::detail {
namespace {

constexpr uint32_t kDesktop = 0x008080;  // the desktop's teal
constexpr size_t kMaxLog = 200000;       // calls kept; later ones are counted only

std::unordered_map<HDC, std::unique_ptr<Dc>>& dcs() {
  // Never destroyed, as every table of this layer: a host that ends at process exit (held in a
  // static) still releases its DCs after the other statics are gone.
  static auto& d = *new std::unordered_map<HDC, std::unique_ptr<Dc>>;
  return d;
}
struct ClipArea;

// The clip a DC's calls draw through, combined from the target's area, the paint area and the
// DC's own clip: made again only when one of them changed.
struct MadeClip {
  std::shared_ptr<const ClipArea> base;  // the target's area it was made from
  int ox = 0, oy = 0;
  uint64_t stamp = 0;                    // the DC's clip it was made with
  std::shared_ptr<const ClipArea> made;
};
std::unordered_map<uint32_t, MadeClip>& MadeClips() {  // by DC serial
  static auto& clips = *new std::unordered_map<uint32_t, MadeClip>;
  return clips;
}

uint32_t g_serial = 0;
std::vector<dxwin::GdiCall> g_log;
size_t g_dropped = 0;
bool g_recording = false;
bool g_fastPaths = true;  // off: every primitive takes the general region path (SetGdiFastPaths)
std::map<int, int>& defaultCaps() {
  static std::map<int, int>& caps = *new std::map<int, int>{
      {DRIVERVERSION, 0x0300}, {TECHNOLOGY, DT_RASDISPLAY}, {HORZSIZE, 271}, {VERTSIZE, 203},
      {HORZRES, kScreenWidth}, {VERTRES, kScreenHeight},    {BITSPIXEL, 24}, {PLANES, 1},
      {NUMBRUSHES, -1},        {NUMPENS, -1},               {NUMMARKERS, 0}, {NUMFONTS, 0},
      {NUMCOLORS, -1},         {PDEVICESIZE, 0},            {CURVECAPS, 0xFF}, {LINECAPS, 0xFE},
      {POLYGONALCAPS, 0xFF},   {TEXTCAPS, 0},               {CLIPCAPS, 1},
      {RASTERCAPS, RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                       RC_STRETCHDIB},
      {ASPECTX, 36},           {ASPECTY, 36},               {ASPECTXY, 51},  {LOGPIXELSX, 96},
      {LOGPIXELSY, 96},        {SIZEPALETTE, 0},            {NUMRESERVED, 20}, {COLORRES, 24}};
  return caps;
}

Surface g_screen;

std::string Quote(const char* s, int n) {
  std::string out = "\"";
  for (int i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Surface& Screen() {
  if (g_screen.px.empty()) g_screen.Resize(kScreenWidth, kScreenHeight, kDesktop);
  return g_screen;
}

Dc* GetDc(HDC h) {
  auto it = dcs().find(h);
  return it == dcs().end() ? nullptr : it->second.get();
}

bool IsDc(HDC h) { return GetDc(h) != nullptr; }

HWND DcWindow(HDC h) {
  Dc* d = GetDc(h);
  return d ? d->hwnd : 0;
}

bool ObjectSelectedAnywhere(HGDIOBJ h) {
  for (const auto& [k, d] : dcs()) {
    const DcAttrs& a = d->a;
    if (a.pen == h || a.brush == h || a.font == h || a.bitmap == h || a.palette == h) return true;
    for (const auto& s : d->saved)
      if (s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h)
        return true;
  }
  return false;
}

namespace {

void DefaultAttrs(DcAttrs* a) {
  *a = DcAttrs{};
  a->pen = StockObject(BLACK_PEN);
  a->brush = StockObject(WHITE_BRUSH);
  a->font = StockObject(SYSTEM_FONT);
  a->palette = StockObject(DEFAULT_PALETTE);
}

Dc* NewDc(DcKind kind) {
  HDC h = AllocHandle(HKind::Dc);
  if (h == 0) return nullptr;
  auto d = std::make_unique<Dc>();
  d->handle = h;
  d->serial = ++g_serial;
  d->kind = kind;
  DefaultAttrs(&d->a);
  Dc* p = d.get();
  dcs()[h] = std::move(d);
  return p;
}

}  // namespace

HDC NewDcOfKind(DcKind kind) {
  Dc* d = NewDc(kind);
  return d ? d->handle : 0;
}

HDC NewWindowDc(HWND hwnd, bool wholeWindow, const Region* paintClip) {
  Dc* d = NewDc(DcKind::Window);
  if (!d) return 0;
  d->hwnd = hwnd;
  d->whole = wholeWindow;
  if (paintClip) d->paintClip = *paintClip;
  return d->handle;
}

void FreeDc(HDC h) {
  auto it = dcs().find(h);
  if (it == dcs().end()) return;
  Dc* d = it->second.get();
  if (GdiObj* b = Obj(d->a.bitmap, HKind::Bitmap)) b->selectedInto = 0;
  for (auto& s : d->saved)
    if (GdiObj* b = Obj(s.bitmap, HKind::Bitmap)) b->selectedInto = 0;
  HBITMAP def = d->defaultBitmap;
  MadeClips().erase(d->serial);
  ForgetRecorder(h);
  dcs().erase(it);
  // The memory DC's own 1x1 bitmap is marked stock so that no caller can delete it while the DC
  // lives; with the DC gone it goes too (a stock object is never deleted, and every memory DC
  // would leave one object and one handle behind).
  if (GdiObj* b = Obj(def, HKind::Bitmap)) {
    b->stock = false;
    b->selectedInto = 0;
  }
  if (def) DeleteGdiObject(def);
  FreeHandle(h);
}

// ---- Recording ------------------------------------------------------------------------------

void Rec(Dc* d, const char* name, std::initializer_list<int64_t> args, const char* str, int len) {
  if (!d || !g_recording) return;
  if (g_log.size() >= kMaxLog) {
    ++g_dropped;
    return;
  }
  dxwin::GdiCall c;
  c.dc = d->handle;
  c.dcSerial = d->serial;
  c.window = d->hwnd;
  c.name = name;
  c.args.assign(args.begin(), args.end());
  c.text = c.name + "(";
  bool first = true;
  for (int64_t v : c.args) {
    if (!first) c.text += ", ";
    c.text += std::to_string(v);
    first = false;
  }
  if (str) {
    if (!first) c.text += ", ";
    c.text += Quote(str, len);
  }
  c.text += ")";
  g_log.push_back(std::move(c));
}

// ---- Mapping --------------------------------------------------------------------------------

namespace {

int Round(double v) { return int(std::floor(v + 0.5)); }

int MapX(const DcAttrs& a, int x) {
  return Round(double(x - a.wox) * a.vex / a.wex) + a.vox;
}
int MapY(const DcAttrs& a, int y) {
  return Round(double(y - a.woy) * a.vey / a.wey) + a.voy;
}
int UnmapX(const DcAttrs& a, int x) {
  return a.vex == 0 ? a.wox : Round(double(x - a.vox) * a.wex / a.vex) + a.wox;
}
int UnmapY(const DcAttrs& a, int y) {
  return a.vey == 0 ? a.woy : Round(double(y - a.voy) * a.wey / a.vey) + a.woy;
}
double ScaleX(const DcAttrs& a) { return std::fabs(double(a.vex) / a.wex); }
double ScaleY(const DcAttrs& a) { return std::fabs(double(a.vey) / a.wey); }

int Cap(Dc* d, int index) {
  auto it = d->caps.find(index);
  if (it != d->caps.end()) return it->second;
  auto jt = defaultCaps().find(index);
  return jt == defaultCaps().end() ? 0 : jt->second;
}

// Fixed mapping modes: extents from the device's pixels per inch.
void ApplyMapMode(Dc* d) {
  DcAttrs& a = d->a;
  int px = Cap(d, LOGPIXELSX), py = Cap(d, LOGPIXELSY);
  auto set = [&](int unitsPerInch) {
    a.wex = unitsPerInch;
    a.wey = unitsPerInch;
    a.vex = px;
    a.vey = -py;
  };
  switch (a.mapMode) {
    case MM_LOMETRIC: set(254); break;
    case MM_HIMETRIC: set(2540); break;
    case MM_LOENGLISH: set(100); break;
    case MM_HIENGLISH: set(1000); break;
    case MM_TWIPS: set(1440); break;
    case MM_TEXT:
      a.wex = a.wey = a.vex = a.vey = 1;
      break;
    default:
      break;
  }
}

// Isotropic mode keeps one unit the same size on both axes: the viewport extent of the axis
// that would scale more is shrunk.
void FixIsotropic(DcAttrs& a) {
  if (a.mapMode != MM_ISOTROPIC || a.wex == 0 || a.wey == 0) return;
  double sx = std::fabs(double(a.vex) / a.wex), sy = std::fabs(double(a.vey) / a.wey);
  if (sx > sy) {
    int v = Round(std::fabs(double(a.wex)) * sy);
    a.vex = a.vex < 0 ? -v : v;
  } else if (sy > sx) {
    int v = Round(std::fabs(double(a.wey)) * sx);
    a.vey = a.vey < 0 ? -v : v;
  }
}

// ---- Targets and painting -------------------------------------------------------------------

// A clip region with its bounding box, made once with it, and its complexity, worked out the
// first time GetClipBox asks and kept (each walks every row).
struct ClipArea {
  Region region;
  RECT box;
  explicit ClipArea(Region r) : region(std::move(r)), box(region.Box()) {}
  int Complexity() const {
    if (complexity < 0) complexity = region.Complexity();
    return complexity;
  }

 private:
  mutable int complexity = -1;
};

struct Target {
  Surface* s = nullptr;
  int ox = 0, oy = 0;
  // The pixels the call may touch, in surface coordinates. Shared: a window's visible region
  // and a bitmap's whole area are made once and reused by every call until they change.
  std::shared_ptr<const ClipArea> clipRef;
  const Region& Clip() const { return clipRef->region; }
  const RECT& Box() const { return clipRef->box; }
  int Complexity() const { return clipRef->Complexity(); }
  void SetClip(Region r) { clipRef = std::make_shared<const ClipArea>(std::move(r)); }
  // While the DC's path is open: where the pixels go instead of the surface.
  Region* path = nullptr;
};

// Cuts a region to a rectangle in place: cheaper than combining with a rectangle region.
void ClipToBox(Region* r, int l, int t, int rt, int b) {
  for (size_t i = 0; i < r->rows.size(); ++i) {
    int y = r->top + int(i);
    auto& row = r->rows[i];
    if (y < t || y >= b) {
      row.clear();
      continue;
    }
    std::vector<std::pair<int, int>> kept;
    for (auto [x0, x1] : row) {
      x0 = std::max(x0, l);
      x1 = std::min(x1, rt);
      if (x1 > x0) kept.push_back({x0, x1});
    }
    row.swap(kept);
  }
  r->Trim();
}

// The whole area of a bitmap of this size, shared by the calls that draw on one.
std::shared_ptr<const ClipArea> BitmapArea(int width, int height) {
  static std::map<std::pair<int, int>, std::shared_ptr<const ClipArea>> areas;
  auto& area = areas[{width, height}];
  if (!area) {
    if (areas.size() > 64) {
      areas.clear();
      return std::make_shared<const ClipArea>(Region::FromRect(0, 0, width, height));
    }
    area = std::make_shared<const ClipArea>(Region::FromRect(0, 0, width, height));
  }
  return area;
}

// A window's visible region on the screen, made again only when some window's geometry, style
// or stacking changed since it was last made (GeometryStamp).
bool WindowArea(HWND hwnd, bool whole, const Surface& screen, int* ox, int* oy, std::shared_ptr<const ClipArea>* out) {
  struct Entry {
    uint64_t stamp;
    int ox, oy;
    std::shared_ptr<const ClipArea> area;
  };
  static std::map<std::pair<HWND, bool>, Entry> cache;
  const uint64_t stamp = GeometryStamp() ^ (uint64_t(screen.width) << 40) ^ (uint64_t(screen.height) << 20);
  auto it = cache.find({hwnd, whole});
  if (it != cache.end() && it->second.stamp == stamp) {
    *ox = it->second.ox;
    *oy = it->second.oy;
    *out = it->second.area;
    return true;
  }
  Region vis;
  if (!WindowSurfaceGeometry(hwnd, whole, ox, oy, &vis)) return false;
  ClipToBox(&vis, 0, 0, screen.width, screen.height);
  // The stamp is every window's: an entry made under another stamp can never be used again
  // (its window may be gone, as a dialog's controls are), so the entries of an older stamp go
  // as soon as one of the new is made, instead of piling up to the cap.
  static uint64_t cacheStamp = 0;
  if (stamp != cacheStamp || cache.size() > 256) {
    cache.clear();
    cacheStamp = stamp;
  }
  Entry& e = cache[{hwnd, whole}];
  e = Entry{stamp, *ox, *oy, std::make_shared<const ClipArea>(std::move(vis))};
  *out = e.area;
  return true;
}

// Every change of a DC's clip gives it a new stamp.
void ClipChanged(Dc* d) {
  static uint64_t stamps = 0;
  d->a.clipStamp = ++stamps;
}

bool MakeTarget(Dc* d, Target* t) {
  if (!d) return false;
  if (d->kind == DcKind::Memory) {
    GdiObj* b = Obj(d->a.bitmap, HKind::Bitmap);
    if (!b) return false;
    t->s = &b->bitmap;
    t->ox = t->oy = 0;
    t->clipRef = BitmapArea(b->bitmap.width, b->bitmap.height);
  } else if (d->kind == DcKind::Window) {
    t->s = &Screen();
    if (!WindowArea(d->hwnd, d->whole, *t->s, &t->ox, &t->oy, &t->clipRef)) return false;
  } else {
    return false;
  }
  t->path = d->pathOpen ? &*d->path : nullptr;
  if (!d->paintClip && !d->a.clip) return true;
  MadeClip& m = MadeClips()[d->serial];
  if (m.made && m.base == t->clipRef && m.ox == t->ox && m.oy == t->oy && m.stamp == d->a.clipStamp) {
    t->clipRef = m.made;
    return true;
  }
  std::shared_ptr<const ClipArea> base = t->clipRef;
  if (d->paintClip) {
    Region p = *d->paintClip;
    p.Offset(t->ox, t->oy);
    t->SetClip(Combine(t->Clip(), p, RGN_AND));
  }
  if (d->a.clip) {
    Region c = *d->a.clip;
    c.Offset(t->ox, t->oy);
    t->SetClip(Combine(t->Clip(), c, RGN_AND));
  }
  m = MadeClip{std::move(base), t->ox, t->oy, d->a.clipStamp, t->clipRef};
  return true;
}

uint32_t ToMono(uint32_t p) {
  int lum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
  return lum >= 384 ? 0xFFFFFF : 0;
}

uint32_t Rop2(int rop, uint32_t p, uint32_t d) {
  int t = (rop - 1) & 15;
  uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & 0xFFFFFF;
}

uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

// The raster operations blits use most, without walking the eight minterms.
inline uint32_t Rop3Fast(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0xCC: return s;                       // SRCCOPY
    case 0x66: return s ^ d;                   // SRCINVERT
    case 0x88: return s & d;                   // SRCAND
    case 0xEE: return s | d;                   // SRCPAINT
    case 0xF0: return p;                       // PATCOPY
    default: return Rop3(code, p, s, d);
  }
}

// With the other operands fixed, every raster operation is, bit by bit, one of 0, 1, d and not
// d: (d & keep) ^ flip, where flip is the result for d = 0 and keep the bits that follow d.
struct FixedRop {
  uint32_t keep = 0, flip = 0;
  uint32_t operator()(uint32_t d) const { return (d & keep) ^ flip; }
};
FixedRop FixRop2(int rop, uint32_t p) {
  FixedRop f;
  f.flip = Rop2(rop, p, 0);
  f.keep = f.flip ^ Rop2(rop, p, 0xFFFFFF);
  return f;
}
FixedRop FixRop3(uint8_t code, uint32_t p, uint32_t s) {
  FixedRop f;
  f.flip = Rop3(code, p, s, 0);
  f.keep = f.flip ^ Rop3(code, p, s, 0xFFFFFF);
  return f;
}

// Applies a fixed operation to the pixels [a, b) of one row.
void ApplyRow(uint32_t* row, int a, int b, FixedRop f, bool mono) {
  if (f.keep == 0) {
    uint32_t v = mono ? (f.flip ? 0xFFFFFF : 0) : f.flip;
    std::fill(row + a, row + b, v);
    return;
  }
  if (!mono) {
    // Kept apart from the monochrome case so that the loop is one and and one exclusive-or a
    // word, which the compiler runs over several pixels at a time.
    const uint32_t keep = f.keep, flip = f.flip;
    for (int x = a; x < b; ++x) row[x] = (row[x] & keep) ^ flip;
    return;
  }
  for (int x = a; x < b; ++x) row[x] = f(row[x]) ? 0xFFFFFF : 0;
}

uint32_t Resolve(Dc* d, COLORREF c) {
  if ((c >> 24) == 1) {
    GdiObj* pal = Obj(d->a.palette, HKind::Palette);
    WORD i = WORD(c & 0xFFFF);
    if (pal && i < pal->palette.size()) {
      const auto& e = pal->palette[i];
      return (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    }
    return 0;
  }
  return ToPixel(c & 0xFFFFFF);
}

// Where a pen or brush colour comes from, pixel by pixel.
struct Paint {
  enum class Kind { Solid, Hatch, Pattern } kind = Kind::Solid;
  uint32_t color = 0, bk = 0xFFFFFF, fg = 0;
  bool opaque = true;
  int hatch = 0;
  const Surface* pattern = nullptr;
  int orgX = 0, orgY = 0;
  bool mono = false;

  bool At(int x, int y, uint32_t* out) const {
    uint32_t v = color;
    if (kind == Kind::Hatch) {
      int hx = ((x - orgX) % 8 + 8) % 8, hy = ((y - orgY) % 8 + 8) % 8;
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = hy == 0; break;
        case HS_VERTICAL: on = hx == 0; break;
        case HS_FDIAGONAL: on = hx == hy; break;
        case HS_BDIAGONAL: on = hx == 7 - hy; break;
        case HS_CROSS: on = hx == 0 || hy == 0; break;
        default: on = hx == hy || hx == 7 - hy; break;
      }
      if (!on) {
        if (!opaque) return false;
        v = bk;
      }
    } else if (kind == Kind::Pattern) {
      int px = ((x - orgX) % 8 + 8) % 8, py = ((y - orgY) % 8 + 8) % 8;
      v = pattern->px[size_t(py * 8 + px)];
      if (pattern->mono) v = v ? bk : fg;
    }
    *out = mono ? ToMono(v) : v;
    return true;
  }
};

bool BrushPaint(Dc* d, HBRUSH h, const Target& t, Paint* p) {
  GdiObj* b = Obj(h, HKind::Brush);
  if (!b || b->brush.lbStyle == BS_NULL) return false;
  p->mono = t.s->mono;
  p->bk = Resolve(d, d->a.bk);
  p->fg = Resolve(d, d->a.text);
  p->opaque = d->a.bkMode == OPAQUE;
  p->orgX = d->a.brushOrgX + t.ox;
  p->orgY = d->a.brushOrgY + t.oy;
  if (b->brush.lbStyle == BS_HATCHED) {
    p->kind = Paint::Kind::Hatch;
    p->hatch = b->brush.lbHatch;
    p->color = Resolve(d, b->brush.lbColor);
  } else if (b->brush.lbStyle == BS_PATTERN) {
    p->kind = Paint::Kind::Pattern;
    p->pattern = &b->pattern;
  } else {
    p->color = Resolve(d, b->brush.lbColor);
  }
  return true;
}

Paint SolidPaint(const Target& t, uint32_t c) {
  Paint p;
  p.color = c;
  p.mono = t.s->mono;
  return p;
}

// Paints spans of a shape (surface coordinates) into the target through rop2, row by row: each
// row's spans meet the clip's and go straight to the surface.
class RowPainter {
 public:
  RowPainter(const Target& t, const Paint& p, int rop) : s_(*t.s), clip_(t.Clip()), p_(p), rop_(rop) {
    // A solid colour is one fixed operation a row.
    solid_ = g_fastPaths && p.kind == Paint::Kind::Solid;
    if (solid_) {
      uint32_t pc = 0;
      p.At(0, 0, &pc);
      fixed_ = FixRop2(rop, pc);
    }
  }
  void Span(int y, int x0, int x1) {
    int a = std::max(0, x0), b = std::min(s_.width, x1);
    if (solid_) {
      if (a < b) ApplyRow(&s_.px[size_t(y) * size_t(s_.width)], a, b, fixed_, s_.mono);
      return;
    }
    for (int x = a; x < b; ++x) {
      uint32_t pc;
      if (!p_.At(x, y, &pc)) continue;
      uint32_t& dst = s_.px[size_t(y) * size_t(s_.width) + size_t(x)];
      dst = Rop2(rop_, pc, dst);
      if (s_.mono) dst = dst ? 0xFFFFFF : 0;
    }
  }
  // Asks for the pixels at the ends of the spans on row y before they are painted: a shape
  // scanned row by row meets them there a few rows on, and a thin one (a gradient's ring) writes
  // a few pixels a row, each on a line of memory of its own that would otherwise be waited for.
  void Prefetch(int y, const std::vector<std::pair<int, int>>& a) const {
    if (y < 0 || y >= s_.height || s_.width <= 0) return;
    const uint32_t* row = &s_.px[size_t(y) * size_t(s_.width)];
    for (const auto& [x0, x1] : a) {
      __builtin_prefetch(row + std::clamp(x0, 0, s_.width - 1), 1);
      __builtin_prefetch(row + std::clamp(x1 - 1, 0, s_.width - 1), 1);
    }
  }
  // The pixels of the spans that the clip holds: their intersection with the clip's row.
  void Row(int y, const std::vector<std::pair<int, int>>& a) {
    if (y < 0 || y >= s_.height) return;
    const auto* b = clip_.Row(y);
    if (!b) return;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b->size()) {
      const int lo = std::max(a[i].first, (*b)[j].first), hi = std::min(a[i].second, (*b)[j].second);
      if (lo < hi) Span(y, lo, hi);
      if (a[i].second < (*b)[j].second) {
        ++i;
      } else {
        ++j;
      }
    }
  }

 private:
  Surface& s_;
  const Region& clip_;
  const Paint& p_;
  int rop_;
  bool solid_ = false;
  FixedRop fixed_;
};

// Combines the shape's pixels (surface coordinates) into the target through rop2.
void Fill(Target& t, const Region& shape, const Paint& p, int rop) {
  // A shape with no span across the clip's box has no pixel in the clip: the answer of a look at
  // its rows, without the combining (a strip's repaint passes every object of the document).
  const RECT& box = t.Box();
  bool meets = !g_fastPaths;
  for (int y = std::max(int(box.top), shape.top), end = std::min(int(box.bottom), shape.top + int(shape.rows.size()));
       y < end && !meets; ++y) {
    for (const auto& [x0, x1] : shape.rows[size_t(y - shape.top)]) {
      if (x1 > box.left && x0 < box.right && x1 > x0) {
        meets = true;
        break;
      }
    }
  }
  if (!meets) return;
  if (t.path) {
    Region r = Combine(shape, t.Clip(), RGN_AND);
    *t.path = t.path->rows.empty() ? std::move(r) : Combine(*t.path, r, RGN_OR);
    return;
  }
  RowPainter painter(t, p, rop);
  if (!g_fastPaths) {
    const Region r = Combine(shape, t.Clip(), RGN_AND);
    for (size_t i = 0; i < r.rows.size(); ++i) {
      const int y = r.top + int(i);
      if (y < 0 || y >= t.s->height) continue;
      for (const auto& [x0, x1] : r.rows[i]) painter.Span(y, x0, x1);
    }
    return;
  }
  for (size_t i = 0; i < shape.rows.size(); ++i) painter.Row(shape.top + int(i), shape.rows[i]);
}

// A polygon fill over the clip's rows: the pixels Fill paints for the polygons' region, painted
// row by row as the scan makes them, without the region (a gradient's rings span the whole
// object a band).
void FillPolygons(Target& t, const std::vector<std::vector<std::pair<double, double>>>& contours, bool winding,
                  const Paint& p, int rop) {
  const RECT& rows = t.Box();
  if (t.path || !g_fastPaths) {
    Fill(t, Region::FromPolygons(contours, winding, rows.top, rows.bottom), p, rop);
    return;
  }
  RowPainter painter(t, p, rop);
  constexpr int kRowsAhead = 6;
  ScanContours(contours, winding, rows.top, rows.bottom, [&](int y, const std::vector<std::pair<int, int>>& spans) {
    painter.Prefetch(y + kRowsAhead, spans);
    painter.Row(y, spans);
  });
}

// ---- Pixel sets of primitives ---------------------------------------------------------------

// Bresenham's line from (x0, y0) towards (x1, y1), the last pixel excluded, as GDI draws it:
// `visit(x, y)` for each pixel in order. There are max(|x1 - x0|, |y1 - y0|) of them.
template <typename Visit>
void ForLinePixels(int x0, int y0, int x1, int y1, Visit visit) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (x != x1 || y != y1) {
    visit(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Products of two line lengths need more than 64 bits for the longest lines a mapping can make.
using Wide = __int128;

Wide FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The pixels of the same line that lie in the box [l, r) x [t, b), in order, as
// `visit(step, x, y)`, where step counts the line's pixels from its start; the answer is the
// number of pixels of the whole line. At step k the major coordinate has moved k and the minor
// floor((2 * minor * k - major) / (2 * major)) + 1 (minor and major the two distances), which is
// where ForLinePixels' error term puts it: the steps before the box are passed over in one jump
// and the walk ends where the line leaves the box, so a long line costs only its pixels inside.
template <typename Visit>
int64_t ForLinePixelsIn(int x0, int y0, int x1, int y1, const RECT& box, Visit visit) {
  const int64_t adx = std::abs(int64_t(x1) - x0), ady = std::abs(int64_t(y1) - y0);
  const int64_t n = std::max(adx, ady);
  if (n == 0) return 0;
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const bool xMajor = adx >= ady;
  const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  auto minorAt = [&](int64_t k) { return int64_t(FloorDiv(2 * Wide(minor) * k - major, 2 * Wide(major)) + 1); };
  // The steps whose coordinate along one axis is in [lo, hi): that axis moves by its sign each
  // step (the major axis) or by minorAt (the minor one), never backwards.
  auto steps = [&](bool isMajor, int64_t from, int sign, int64_t lo, int64_t hi, int64_t* k0, int64_t* k1) {
    // Distances moved that keep the coordinate inside: [dLo, dHi].
    int64_t dLo = sign > 0 ? lo - from : from - (hi - 1), dHi = sign > 0 ? hi - 1 - from : from - lo;
    if (isMajor) {
      *k0 = dLo;
      *k1 = dHi + 1;
      return;
    }
    auto first = [&](int64_t d) {  // the first step whose minor distance is at least d
      int64_t a = 0, b = n;
      while (a < b) {
        int64_t m = a + (b - a) / 2;
        if (minorAt(m) >= d) b = m; else a = m + 1;
      }
      return a;
    };
    *k0 = first(dLo);
    *k1 = first(dHi + 1);
  };
  int64_t ax0, ax1, ay0, ay1;
  steps(xMajor, x0, sx, box.left, box.right, &ax0, &ax1);
  steps(!xMajor, y0, sy, box.top, box.bottom, &ay0, &ay1);
  const int64_t k0 = std::max({int64_t(0), ax0, ay0}), k1 = std::min({n, ax1, ay1});
  if (k0 >= k1) return n;
  // The walk of ForLinePixels, started at step k0: its error term after a steps along x and
  // b along y is (dx + dy) + a * dy + b * dx with dy = -ady.
  const int64_t m0 = minorAt(k0);
  const int64_t xs = xMajor ? k0 : m0, ys = xMajor ? m0 : k0;
  int64_t x = x0 + sx * xs, y = y0 + sy * ys;
  int64_t err = int64_t(Wide(adx - ady) - Wide(xs) * ady + Wide(ys) * adx);
  for (int64_t k = k0; k < k1; ++k) {
    visit(k, int(x), int(y));
    const int64_t e2 = 2 * err;
    if (e2 >= -ady) {
      err -= ady;
      x += sx;
    }
    if (e2 <= adx) {
      err += adx;
      y += sy;
    }
  }
  return n;
}

void LinePixels(int x0, int y0, int x1, int y1, std::vector<std::pair<int, int>>* out) {
  ForLinePixels(x0, y0, x1, y1, [out](int x, int y) { out->push_back({x, y}); });
}

bool DashOn(int style, int n) {
  static const int kDash[] = {18, 6};
  static const int kDot[] = {3, 3};
  static const int kDashDot[] = {9, 6, 3, 6};
  static const int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  const int* pat;
  int count;
  switch (style) {
    case PS_DASH: pat = kDash; count = 2; break;
    case PS_DOT: pat = kDot; count = 2; break;
    case PS_DASHDOT: pat = kDashDot; count = 4; break;
    case PS_DASHDOTDOT: pat = kDashDotDot; count = 6; break;
    default: return true;
  }
  int total = 0;
  for (int i = 0; i < count; ++i) total += pat[i];
  int m = n % total;
  for (int i = 0; i < count; ++i) {
    if (m < pat[i]) return i % 2 == 0;
    m -= pat[i];
  }
  return true;
}

// A path filled or stroked by cairo without antialiasing, read back as pixels. The mask only
// covers the part of the surface the shape may touch.
Region CairoRegion(const Target& t, double l, double tp, double r, double b,
                   const std::function<void(cairo_t*)>& path, bool stroke, double width,
                   bool evenOdd) {
  Region out;
  RECT cb = t.Box();
  int x0 = std::max(int(std::floor(l - width - 2)), int(cb.left));
  int y0 = std::max(int(std::floor(tp - width - 2)), int(cb.top));
  int x1 = std::min(int(std::ceil(r + width + 2)), int(cb.right));
  int y1 = std::min(int(std::ceil(b + width + 2)), int(cb.bottom));
  if (x1 <= x0 || y1 <= y0) return out;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, -x0, -y0);
  path(cr);
  if (stroke) {
    cairo_set_line_width(cr, std::max(1.0, width));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  out.top = y0;
  out.rows.resize(size_t(y1 - y0));
  // A pixel is the shape's when its byte has the top bit set (128 or more): eight bytes are
  // looked at together while they are all outside or all inside, so a row costs about its runs.
  constexpr uint64_t kTops = 0x8080808080808080ull;
  auto tops = [](const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v & kTops;
  };
  const int w = x1 - x0;
  for (int y = 0; y < y1 - y0; ++y) {
    auto& row = out.rows[size_t(y)];
    const unsigned char* line = data + size_t(y) * size_t(stride);
    int x = 0;
    while (x < w) {
      while (x + 8 <= w && tops(line + x) == 0) x += 8;
      while (x < w && line[x] < 128) ++x;
      if (x >= w) break;
      const int start = x;
      while (x + 8 <= w && tops(line + x) == kTops) x += 8;
      while (x < w && line[x] >= 128) ++x;
      row.push_back({start + x0, x + x0});
    }
  }
  cairo_surface_destroy(mask);
  out.Trim();
  return out;
}

struct PenInfo {
  bool null = true;
  int style = PS_SOLID;
  double width = 1;  // device pixels
  uint32_t color = 0;
};

PenInfo GetPen(Dc* d) {
  PenInfo p;
  GdiObj* o = Obj(d->a.pen, HKind::Pen);
  if (!o || o->pen.lopnStyle == PS_NULL) return p;
  p.null = false;
  p.style = o->pen.lopnStyle;
  double w = o->pen.lopnWidth.x * ScaleX(d->a);
  p.width = w < 1 ? 1 : std::floor(w + 0.5);
  p.color = Resolve(d, o->pen.lopnColor);
  // Styled lines exist only one pixel wide.
  if (p.width > 1 && p.style != PS_SOLID && p.style != PS_INSIDEFRAME) p.style = PS_SOLID;
  return p;
}

// Grows the bounds [l, r] x [tp, b] to hold the points.
void GrowBounds(const std::vector<std::pair<int, int>>& pts, double* l, double* tp, double* r, double* b) {
  for (const auto& p : pts) {
    *l = std::min(*l, double(p.first));
    *r = std::max(*r, double(p.first));
    *tp = std::min(*tp, double(p.second));
    *b = std::max(*b, double(p.second));
  }
}

// Draws connected segments with the DC's pen; each segment is its own pass, so a segment that
// goes back over another erases it under an exclusive mode, as on the original.
void StrokeSegments(Dc* d, Target& t, const std::vector<std::pair<int, int>>& pts, bool closed) {
  PenInfo pen = GetPen(d);
  if (pen.null || pts.size() < 2) return;
  size_t n = pts.size();
  size_t segs = closed ? n : n - 1;
  if (pen.width <= 1) {
    int counter = 0;
    Paint on = SolidPaint(t, pen.color);
    Paint off = SolidPaint(t, Resolve(d, d->a.bk));
    bool styled = pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME;
    if (!g_fastPaths || t.path) {
      for (size_t i = 0; i < segs; ++i) {
        auto a = pts[i], b = pts[(i + 1) % n];
        std::vector<std::pair<int, int>> px, gap, all;
        LinePixels(a.first, a.second, b.first, b.second, &all);
        for (const auto& q : all) (!styled || DashOn(pen.style, counter++) ? px : gap).push_back(q);
        Fill(t, Region::FromPixels(std::move(px)), on, d->a.rop2);
        if (!gap.empty() && d->a.bkMode == OPAQUE) Fill(t, Region::FromPixels(std::move(gap)), off, d->a.rop2);
      }
      return;
    }
    // A line's pixels are distinct, so each is combined straight into the surface where the
    // clip holds it: the same pixels as a region of them cut by the clip, without making one.
    uint32_t onColor = 0, offColor = 0;
    on.At(0, 0, &onColor);
    off.At(0, 0, &offColor);
    const FixedRop onRop = FixRop2(d->a.rop2, onColor), offRop = FixRop2(d->a.rop2, offColor);
    const bool gaps = styled && d->a.bkMode == OPAQUE;
    const Region& clip = t.Clip();
    const RECT box = t.Box();
    Surface& s = *t.s;
    for (size_t i = 0; i < segs; ++i) {
      auto a = pts[i], b = pts[(i + 1) % n];
      // Only the part of the segment inside the clip's box is walked; every pixel of it still
      // counts for the dash pattern, which repeats within 24 pixels.
      const int64_t length = ForLinePixelsIn(a.first, a.second, b.first, b.second, box, [&](int64_t k, int x, int y) {
        bool dash = !styled || DashOn(pen.style, int((counter + k) % 24));
        if (!dash && !gaps) return;
        if (!s.Inside(x, y) || !clip.Contains(x, y)) return;
        uint32_t& dst = s.px[size_t(y) * size_t(s.width) + size_t(x)];
        dst = (dash ? onRop : offRop)(dst);
        if (s.mono) dst = dst ? 0xFFFFFF : 0;
      });
      counter = int((counter + length) % 24);
    }
    return;
  }
  double l = pts[0].first, r = l, tp = pts[0].second, b = tp;
  GrowBounds(pts, &l, &tp, &r, &b);
  Region shape = CairoRegion(
      t, l, tp, r, b,
      [&](cairo_t* cr) {
        cairo_move_to(cr, pts[0].first + 0.5, pts[0].second + 0.5);
        for (size_t i = 1; i < n; ++i) cairo_line_to(cr, pts[i].first + 0.5, pts[i].second + 0.5);
        if (closed) cairo_close_path(cr);
      },
      true, pen.width, false);
  Fill(t, shape, SolidPaint(t, pen.color), d->a.rop2);
}

std::pair<int, int> ToSurface(Dc* d, const Target& t, int x, int y) {
  return {MapX(d->a, x) + t.ox, MapY(d->a, y) + t.oy};
}

// Normalised device rectangle of a logical one, in surface coordinates.
void SurfaceRect(Dc* d, const Target& t, int l, int tp, int r, int b, int* L, int* T, int* R,
                 int* B) {
  auto p = ToSurface(d, t, l, tp);
  auto q = ToSurface(d, t, r, b);
  *L = std::min(p.first, q.first);
  *R = std::max(p.first, q.first);
  *T = std::min(p.second, q.second);
  *B = std::max(p.second, q.second);
}

// Fills the interior with the brush and the frame with the pen, for shapes described by a
// region maker that can be inset by the pen width.
void FramedShape(Dc* d, Target& t, const std::function<Region(int inset)>& shape) {
  PenInfo pen = GetPen(d);
  int w = pen.null ? 0 : int(pen.width);
  Region outer = shape(0);
  Region inner = w ? shape(w) : outer;
  Paint brush;
  if (BrushPaint(d, d->a.brush, t, &brush)) Fill(t, inner, brush, d->a.rop2);
  if (w) Fill(t, Combine(outer, inner, RGN_DIFF), SolidPaint(t, pen.color), d->a.rop2);
}

// Arc, Pie and Chord: counter-clockwise on the screen from the start radial to the end radial.
enum class ArcKind { Arc, Pie, Chord };

void DrawArc(Dc* d, Target& t, int l, int tp, int r, int b, int x1, int y1, int x2, int y2,
             ArcKind kind) {
  int L, T, R, B;
  SurfaceRect(d, t, l, tp, r, b, &L, &T, &R, &B);
  auto s = ToSurface(d, t, x1, y1);
  auto e = ToSurface(d, t, x2, y2);
  double cx = (L + R) / 2.0, cy = (T + B) / 2.0;
  double rx = (R - L - 1) / 2.0, ry = (B - T - 1) / 2.0;
  if (rx <= 0 || ry <= 0) return;
  double a1 = std::atan2((s.second + 0.5 - cy) / ry, (s.first + 0.5 - cx) / rx);
  double a2 = std::atan2((e.second + 0.5 - cy) / ry, (e.first + 0.5 - cx) / rx);
  auto path = [&](cairo_t* cr) {
    if (kind == ArcKind::Pie) cairo_move_to(cr, cx, cy);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (kind == ArcKind::Pie) {
      cairo_line_to(cr, std::cos(a1), std::sin(a1));
    } else {
      cairo_new_sub_path(cr);
    }
    cairo_arc_negative(cr, 0, 0, 1, a1, a2 == a1 ? a1 - 2 * M_PI : a2);
    cairo_restore(cr);
    if (kind != ArcKind::Arc) cairo_close_path(cr);
  };
  PenInfo pen = GetPen(d);
  Region outline;
  if (!pen.null) outline = CairoRegion(t, L, T, R, B, path, true, pen.width, false);
  if (kind != ArcKind::Arc) {
    Paint brush;
    if (BrushPaint(d, d->a.brush, t, &brush)) {
      Region fill = CairoRegion(t, L, T, R, B, path, false, 0, false);
      Fill(t, Combine(fill, outline, RGN_DIFF), brush, d->a.rop2);
    }
  }
  if (!pen.null) Fill(t, outline, SolidPaint(t, pen.color), d->a.rop2);
}

}  // namespace

// ---- Blits (shared with dib.cpp) ------------------------------------------------------------

namespace {

// A plain copy of a surface's pixels onto itself, moved by (ox, oy), into the clipped area: the
// pixels each destination had before the copy began, as the general path's copy of the whole
// surface gives, without that copy. Rows go in the order that reads every source row before it is
// written (from the far side of the move), and the spans of a row likewise when the move is
// along the row; memmove takes care of a span overlapping its own source. A destination pixel
// whose source is off the surface is left as it is.
void CopyWithinSurface(Surface& s, const Region& area, int ox, int oy) {
  const int n = int(area.rows.size());
  for (int k = 0; k < n; ++k) {
    const int i = oy > 0 ? k : n - 1 - k;
    const int py = area.top + i, qy = py + oy;
    if (py < 0 || py >= s.height || qy < 0 || qy >= s.height) continue;
    uint32_t* row = &s.px[size_t(py) * size_t(s.width)];
    const uint32_t* from = &s.px[size_t(qy) * size_t(s.width)];
    const auto& spans = area.rows[size_t(i)];
    const int m = int(spans.size());
    for (int j = 0; j < m; ++j) {
      const auto& [a, b] = spans[size_t(oy == 0 && ox < 0 ? m - 1 - j : j)];
      const int x0 = std::max({0, a, -ox}), x1 = std::min({s.width, b, s.width - ox});
      if (x0 >= x1) continue;
      std::memmove(row + x0, from + x0 + ox, size_t(x1 - x0) * sizeof(uint32_t));
    }
  }
}

}  // namespace

// Copies (and stretches, by nearest pixel) part of src onto the DC through a ternary raster
// operation. srcBk is the colour that becomes white when a colour source lands in a mono
// destination. Negative widths or heights mirror.
bool BlitSurface(HDC hdc, int x, int y, int w, int h, const Surface* src, int sx, int sy, int sw,
                 int sh, DWORD rop, uint32_t srcBk) {
  Dc* d = GetDc(hdc);
  Target t;
  if (!MakeTarget(d, &t)) return false;
  auto p0 = ToSurface(d, t, x, y);
  auto p1 = ToSurface(d, t, x + w, y + h);
  int dx0 = p0.first, dy0 = p0.second, dx1 = p1.first, dy1 = p1.second;
  bool flipX = (dx1 < dx0) != (sw < 0);
  bool flipY = (dy1 < dy0) != (sh < 0);
  if (dx1 < dx0) std::swap(dx0, dx1);
  if (dy1 < dy0) std::swap(dy0, dy1);
  if (sw < 0) {
    sx += sw;
    sw = -sw;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
  }
  int dw = dx1 - dx0, dh = dy1 - dy0;
  if (dw == 0 || dh == 0) return true;
  uint8_t code = uint8_t((rop >> 16) & 0xFF);
  bool usesSrc = ((code >> 2) & 0x33) != (code & 0x33);
  if (usesSrc && (!src || sw == 0 || sh == 0)) return false;
  Region area = Combine(Region::FromRect(dx0, dy0, dx1, dy1, t.Box().top, t.Box().bottom), t.Clip(), RGN_AND);
  if (g_fastPaths && code == 0xCC && src == t.s && !src->mono && !flipX && !flipY && sw == dw && sh == dh) {
    CopyWithinSurface(*t.s, area, sx - dx0, sy - dy0);
    return true;
  }
  Paint pat;
  bool hasPat = BrushPaint(d, d->a.brush, t, &pat);
  // Take the source first when source and destination are the same surface.
  std::vector<uint32_t> copy;
  if (usesSrc && src == t.s) copy = src->px;
  const uint32_t* from = usesSrc ? (src == t.s ? copy.data() : src->px.data()) : nullptr;
  uint32_t dstBk = Resolve(d, d->a.bk), dstFg = Resolve(d, d->a.text);
  Surface& s = *t.s;
  // Without a source and with a solid (or no) pattern the operation is fixed for the whole blit.
  const bool fixedRop = g_fastPaths && !usesSrc && (!hasPat || pat.kind == Paint::Kind::Solid);
  FixedRop fixed;
  if (fixedRop) {
    uint32_t P = 0;
    if (hasPat) pat.At(0, 0, &P);
    fixed = FixRop3(code, P, 0);
  }
  for (size_t i = 0; i < area.rows.size(); ++i) {
    int py = area.top + int(i);
    if (py < 0 || py >= s.height) continue;
    for (const auto& [a, b] : area.rows[i]) {
      if (fixedRop) {
        int x0 = std::max(0, a), x1 = std::min(s.width, b);
        if (x0 >= x1) continue;
        uint32_t* row = &s.px[size_t(py) * size_t(s.width)];
        if (s.mono) {
          for (int px = x0; px < x1; ++px) row[px] = ToMono(fixed(row[px]));
        } else {
          ApplyRow(row, x0, x1, fixed, false);
        }
        continue;
      }
      for (int px = std::max(0, a); px < std::min(s.width, b); ++px) {
        uint32_t S = 0;
        if (usesSrc) {
          int ix = px - dx0, iy = py - dy0;
          if (flipX) ix = dw - 1 - ix;
          if (flipY) iy = dh - 1 - iy;
          int qx = sx + int((long long)ix * sw / dw);
          int qy = sy + int((long long)iy * sh / dh);
          if (!src->Inside(qx, qy)) continue;
          S = from[size_t(qy) * size_t(src->width) + size_t(qx)];
          if (src->mono && !s.mono) S = S ? dstBk : dstFg;
          if (!src->mono && s.mono) S = (S == srcBk) ? 0xFFFFFF : 0;
        }
        uint32_t P = 0;
        if (hasPat) pat.At(px, py, &P);
        uint32_t& D = s.px[size_t(py) * size_t(s.width) + size_t(px)];
        D = g_fastPaths ? Rop3Fast(code, P, S, D) : Rop3(code, P, S, D);
        if (s.mono) D = ToMono(D);
      }
    }
  }
  return true;
}

Surface* DcSurface(HDC hdc) {
  Dc* d = GetDc(hdc);
  Target t;
  if (!MakeTarget(d, &t)) return nullptr;
  return t.s;
}

Picture Crop(const Surface& s, int x, int y, int w, int h) {
  Picture p;
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(s.width, x + w), y1 = std::min(s.height, y + h);
  if (x1 <= x0 || y1 <= y0) return p;
  p.width = x1 - x0;
  p.height = y1 - y0;
  p.pixels.resize(size_t(p.width) * size_t(p.height));
  for (int yy = y0; yy < y1; ++yy)
    std::memcpy(&p.pixels[size_t(yy - y0) * size_t(p.width)],
                &s.px[size_t(yy) * size_t(s.width) + size_t(x0)], size_t(p.width) * 4);
  return p;
}

void ResetGdiState() {
  Surface& s = Screen();
  std::fill(s.px.begin(), s.px.end(), kDesktop);
  g_log.clear();
  g_dropped = 0;
}

// Text of a DC (used by text.cpp) ------------------------------------------------------------
double DcScaleY(Dc* d) { return ScaleY(d->a); }
double DcScaleX(Dc* d) { return ScaleX(d->a); }

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

extern "C" {

// ---- Device contexts ------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc != 0 && !GetDc(hdc)) return 0;
  Dc* d = NewDc(DcKind::Memory);
  if (!d) return 0;
  d->defaultBitmap = NewBitmap(1, 1, true, nullptr);
  if (GdiObj* b = Obj(d->defaultBitmap, HKind::Bitmap)) {
    b->creator = "stock";
    b->stock = true;
    b->selectedInto = d->handle;
  }
  d->a.bitmap = d->defaultBitmap;
  if (Dc* src = GetDc(hdc)) d->caps = src->caps;
  Rec(d, "CreateCompatibleDC", {hdc});
  return d->handle;
}

// Printer and other driver DCs are information DCs here: they answer questions and record
// calls but have no pixels.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData) {
  bool display = driver && std::strcmp(driver, "DISPLAY") == 0;
  Dc* d = NewDc(display ? DcKind::Window : DcKind::Info);
  if (!d) return 0;
  Rec(d, "CreateDC", {}, driver ? driver : "", driver ? int(std::strlen(driver)) : 0);
  return d->handle;
}

BOOL DeleteDC(HDC hdc) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  Rec(d, "DeleteDC", {hdc});
  dxwin::ReleasePrinterDc(hdc);
  FreeDc(hdc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  d->saved.push_back(d->a);
  Rec(d, "SaveDC", {});
  MetaRecord(d, META_SAVEDC, {});
  return int(d->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  int n = int(d->saved.size());
  int level = saved < 0 ? n + saved + 1 : saved;
  Rec(d, "RestoreDC", {saved});
  MetaRecord(d, META_RESTOREDC, {saved});
  if (level < 1 || level > n) return FALSE;
  HBITMAP before = d->a.bitmap;
  d->a = d->saved[size_t(level - 1)];
  d->saved.resize(size_t(level - 1));
  if (before != d->a.bitmap) {
    if (GdiObj* b = Obj(before, HKind::Bitmap)) b->selectedInto = 0;
    if (GdiObj* b = Obj(d->a.bitmap, HKind::Bitmap)) b->selectedInto = hdc;
  }
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  if (d->kind == DcKind::Memory && (index == BITSPIXEL || index == NUMCOLORS)) {
    GdiObj* b = Obj(d->a.bitmap, HKind::Bitmap);
    if (b && b->bitmap.mono && !d->caps.count(index)) return index == BITSPIXEL ? 1 : 2;
  }
  if (d->kind == DcKind::Metafile && index == TECHNOLOGY && !d->caps.count(index)) return DT_METAFILE;
  return Cap(d, index);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  Dc* d = GetDc(hdc);
  GdiObj* o = AnyObj(object);
  if (!d || !o) return 0;
  Rec(d, "SelectObject", {object});
  if (o->kind == HKind::Pen || o->kind == HKind::Brush || o->kind == HKind::Font) MetaSelectObject(d, object);
  HGDIOBJ old = 0;
  switch (o->kind) {
    case HKind::Pen: old = d->a.pen; d->a.pen = object; break;
    case HKind::Brush: old = d->a.brush; d->a.brush = object; break;
    case HKind::Font: old = d->a.font; d->a.font = object; break;
    case HKind::Bitmap: {
      if (d->kind != DcKind::Memory) return 0;
      if (o->selectedInto != 0 && o->selectedInto != hdc) return 0;
      old = d->a.bitmap;
      if (GdiObj* ob = Obj(old, HKind::Bitmap)) ob->selectedInto = 0;
      o->selectedInto = hdc;
      d->a.bitmap = object;
      break;
    }
    case HKind::Region:
      // Selecting a region sets the clip to a copy of it and answers its complexity.
      return HGDIOBJ(SelectClipRgn(hdc, object));
    default:
      return 0;
  }
  return old;
}

// ---- Attributes -----------------------------------------------------------------------------

#define DX_ATTR(Setter, Getter, Field, Type, Meta)  \
  Type Setter(HDC hdc, Type v) {                   \
    Dc* d = GetDc(hdc);                            \
    if (!d) return 0;                              \
    Rec(d, #Setter, {int64_t(v)});                 \
    Meta;                                          \
    Type old = Type(d->a.Field);                   \
    d->a.Field = v;                                \
    return old;                                    \
  }                                                \
  Type Getter(HDC hdc) {                           \
    Dc* d = GetDc(hdc);                            \
    return d ? Type(d->a.Field) : 0;               \
  }

DX_ATTR(SetROP2, GetROP2, rop2, int, MetaRecord(d, META_SETROP2, {v}))
DX_ATTR(SetBkMode, GetBkMode, bkMode, int, MetaRecord(d, META_SETBKMODE, {v}))
DX_ATTR(SetBkColor, GetBkColor, bk, COLORREF, MetaColorRecord(d, META_SETBKCOLOR, v))
DX_ATTR(SetTextColor, GetTextColor, text, COLORREF, MetaColorRecord(d, META_SETTEXTCOLOR, v))
DX_ATTR(SetPolyFillMode, GetPolyFillMode, polyFill, int, MetaRecord(d, META_SETPOLYFILLMODE, {v}))
DX_ATTR(SetTextAlign, GetTextAlign, align, UINT, MetaRecord(d, META_SETTEXTALIGN, {int(v)}))
#undef DX_ATTR

int SetStretchBltMode(HDC hdc, int mode) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  Rec(d, "SetStretchBltMode", {mode});
  int old = d->a.stretchMode;
  d->a.stretchMode = mode;
  return old;
}

// The 20 colours a palette device always shows (the static entries of its system palette).
constexpr uint32_t kStaticColors[20] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  uint32_t pixel = Resolve(d, color);
  // A device of 8 bits or fewer with no palette of the caller's selected shows a solid colour
  // as the nearest of its static colours (by the sum of squared differences).
  if ((color >> 24) != 1 && GetDeviceCaps(hdc, BITSPIXEL) * GetDeviceCaps(hdc, PLANES) <= 8) {
    auto channel = [](uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    uint32_t best = kStaticColors[0];
    long bestDistance = -1;
    for (uint32_t c : kStaticColors) {
      long dr = channel(c, 16) - channel(pixel, 16), dg = channel(c, 8) - channel(pixel, 8), db = channel(c, 0) - channel(pixel, 0);
      long distance = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = c;
      }
    }
    pixel = best;
  }
  return ToColor(pixel);
}

DWORD SetBrushOrg(HDC hdc, int x, int y) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  Rec(d, "SetBrushOrg", {x, y});
  DWORD old = DWORD(MAKELONG(d->a.brushOrgX, d->a.brushOrgY));
  d->a.brushOrgX = x;
  d->a.brushOrgY = y;
  return old;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background) {
  Dc* d = GetDc(hdc);
  if (!d || !Obj(palette, HKind::Palette)) return 0;
  Rec(d, "SelectPalette", {palette, background});
  HPALETTE old = d->a.palette;
  d->a.palette = palette;
  return old;
}

UINT RealizePalette(HDC hdc) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  Rec(d, "RealizePalette", {});
  GdiObj* p = Obj(d->a.palette, HKind::Palette);
  if (!p || p->stock) return 0;
  return UINT(p->palette.size());
}

// ---- Mapping --------------------------------------------------------------------------------

int SetMapMode(HDC hdc, int mode) {
  Dc* d = GetDc(hdc);
  if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  Rec(d, "SetMapMode", {mode});
  int old = d->a.mapMode;
  d->a.mapMode = mode;
  ApplyMapMode(d);
  return old;
}

int GetMapMode(HDC hdc) {
  Dc* d = GetDc(hdc);
  return d ? d->a.mapMode : 0;
}

}  // extern "C"

namespace {
DWORD Pack(int x, int y) { return DWORD(MAKELONG(WORD(x), WORD(y))); }

DWORD SetPair(HDC hdc, const char* name, int DcAttrs::*fx, int DcAttrs::*fy, int x, int y,
              bool extent) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  Rec(d, name, {x, y});
  if (fx == &DcAttrs::wox) MetaRecord(d, META_SETWINDOWORG, {y, x});
  if (fx == &DcAttrs::wex) MetaRecord(d, META_SETWINDOWEXT, {y, x});
  DWORD old = Pack(d->a.*fx, d->a.*fy);
  if (extent) {
    // Extents only change in the scalable modes, and never to zero.
    if (d->a.mapMode != MM_ISOTROPIC && d->a.mapMode != MM_ANISOTROPIC) return old;
    if (x == 0 || y == 0) return 0;
  }
  d->a.*fx = x;
  d->a.*fy = y;
  if (extent) FixIsotropic(d->a);
  return old;
}

DWORD GetPair(HDC hdc, int DcAttrs::*fx, int DcAttrs::*fy) {
  Dc* d = GetDc(hdc);
  return d ? Pack(d->a.*fx, d->a.*fy) : 0;
}

void Unpack(DWORD v, LPPOINT p) {
  if (p) *p = POINT{int16_t(LOWORD(v)), int16_t(HIWORD(v))};
}
void UnpackSize(DWORD v, LPSIZE s) {
  if (s) *s = SIZE{int16_t(LOWORD(v)), int16_t(HIWORD(v))};
}
}  // namespace

extern "C" {

DWORD SetWindowOrg(HDC hdc, int x, int y) {
  return SetPair(hdc, "SetWindowOrg", &DcAttrs::wox, &DcAttrs::woy, x, y, false);
}
DWORD GetWindowOrg(HDC hdc) { return GetPair(hdc, &DcAttrs::wox, &DcAttrs::woy); }
DWORD SetWindowExt(HDC hdc, int x, int y) {
  return SetPair(hdc, "SetWindowExt", &DcAttrs::wex, &DcAttrs::wey, x, y, true);
}
DWORD GetWindowExt(HDC hdc) { return GetPair(hdc, &DcAttrs::wex, &DcAttrs::wey); }
DWORD SetViewportOrg(HDC hdc, int x, int y) {
  return SetPair(hdc, "SetViewportOrg", &DcAttrs::vox, &DcAttrs::voy, x, y, false);
}
DWORD GetViewportOrg(HDC hdc) { return GetPair(hdc, &DcAttrs::vox, &DcAttrs::voy); }
DWORD SetViewportExt(HDC hdc, int x, int y) {
  return SetPair(hdc, "SetViewportExt", &DcAttrs::vex, &DcAttrs::vey, x, y, true);
}
DWORD GetViewportExt(HDC hdc) { return GetPair(hdc, &DcAttrs::vex, &DcAttrs::vey); }

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  if (!GetDc(hdc)) return FALSE;
  Unpack(SetWindowOrg(hdc, x, y), old);
  return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  if (!GetDc(hdc)) return FALSE;
  Unpack(SetViewportOrg(hdc, x, y), old);
  return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  if (!GetDc(hdc)) return FALSE;
  UnpackSize(SetWindowExt(hdc, x, y), old);
  return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  if (!GetDc(hdc)) return FALSE;
  UnpackSize(SetViewportExt(hdc, x, y), old);
  return TRUE;
}

DWORD OffsetWindowOrg(HDC hdc, int dx, int dy) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  return SetWindowOrg(hdc, d->a.wox + dx, d->a.woy + dy);
}

DWORD OffsetViewportOrg(HDC hdc, int dx, int dy) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  return SetViewportOrg(hdc, d->a.vox + dx, d->a.voy + dy);
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  Dc* d = GetDc(hdc);
  if (!d || !points) return FALSE;
  for (int i = 0; i < count; ++i)
    points[i] = POINT{int16_t(MapX(d->a, points[i].x)), int16_t(MapY(d->a, points[i].y))};
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  Dc* d = GetDc(hdc);
  if (!d || !points) return FALSE;
  for (int i = 0; i < count; ++i)
    points[i] = POINT{int16_t(UnmapX(d->a, points[i].x)), int16_t(UnmapY(d->a, points[i].y))};
  return TRUE;
}

// ---- Lines and shapes -----------------------------------------------------------------------

DWORD MoveTo(HDC hdc, int x, int y) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  Rec(d, "MoveTo", {x, y});
  MetaRecord(d, META_MOVETO, {y, x});
  DWORD old = Pack(d->a.curX, d->a.curY);
  d->a.curX = x;
  d->a.curY = y;
  return old;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  Rec(d, "MoveToEx", {x, y});
  MetaRecord(d, META_MOVETO, {y, x});
  if (old) *old = POINT{int16_t(d->a.curX), int16_t(d->a.curY)};
  d->a.curX = x;
  d->a.curY = y;
  return TRUE;
}

DWORD GetCurrentPosition(HDC hdc) {
  Dc* d = GetDc(hdc);
  return d ? Pack(d->a.curX, d->a.curY) : 0;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  Rec(d, "LineTo", {x, y});
  MetaRecord(d, META_LINETO, {y, x});
  Target t;
  if (MakeTarget(d, &t))
    StrokeSegments(d, t, {ToSurface(d, t, d->a.curX, d->a.curY), ToSurface(d, t, x, y)}, false);
  d->a.curX = x;
  d->a.curY = y;
  return TRUE;
}

void LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data) {
  if (!proc) return;
  std::vector<std::pair<int, int>> pixels;
  LinePixels(x1, y1, x2, y2, &pixels);
  for (const auto& [x, y] : pixels) proc(x, y, data);
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  Dc* d = GetDc(hdc);
  if (!d || !points || count < 0) return FALSE;
  Rec(d, "Polyline", {count});
  MetaPoints(d, META_POLYLINE, points, count);
  Target t;
  if (!MakeTarget(d, &t) || count < 2) return TRUE;
  std::vector<std::pair<int, int>> pts;
  for (int i = 0; i < count; ++i) pts.push_back(ToSurface(d, t, points[i].x, points[i].y));
  StrokeSegments(d, t, pts, false);
  return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const int* counts, int lines) {
  Dc* d = GetDc(hdc);
  if (!d || !points || !counts || lines < 0) return FALSE;
  Rec(d, "PolyPolyline", {lines});
  if (d->kind == DcKind::Metafile) {
    // Metafiles have no record of several polylines: one POLYLINE each.
    const POINT* q = points;
    for (int k = 0; k < lines; ++k) {
      if (counts[k] < 0) return FALSE;
      MetaPoints(d, META_POLYLINE, q, counts[k]);
      q += counts[k];
    }
    return TRUE;
  }
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  std::vector<std::vector<std::pair<int, int>>> figures;
  const POINT* p = points;
  for (int k = 0; k < lines; ++k) {
    if (counts[k] < 0) return FALSE;
    std::vector<std::pair<int, int>> pts;
    for (int i = 0; i < counts[k]; ++i) pts.push_back(ToSurface(d, t, p[i].x, p[i].y));
    p += counts[k];
    if (pts.size() >= 2) figures.push_back(std::move(pts));
  }
  const PenInfo pen = GetPen(d);
  const int op = d->a.rop2;
  if (pen.null || pen.width <= 1 || figures.empty() || (op != R2_COPYPEN && op != R2_BLACK && op != R2_WHITE)) {
    for (const auto& f : figures) StrokeSegments(d, t, f, false);
    return TRUE;
  }
  // Every pixel a figure covers ends in the same colour whatever the others did, so the set of
  // them is all that counts: each figure is stroked on its own (as StrokeSegments does) into one
  // mask, and the mask is combined once.
  double l = figures[0][0].first, r = l, tp = figures[0][0].second, b = tp;
  for (const auto& f : figures) GrowBounds(f, &l, &tp, &r, &b);
  Region shape = CairoRegion(
      t, l, tp, r, b,
      [&](cairo_t* cr) {
        cairo_set_line_width(cr, std::max(1.0, pen.width));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const auto& f : figures) {
          cairo_move_to(cr, f[0].first + 0.5, f[0].second + 0.5);
          for (size_t i = 1; i < f.size(); ++i) cairo_line_to(cr, f[i].first + 0.5, f[i].second + 0.5);
          cairo_stroke(cr);
        }
      },
      true, pen.width, false);
  Fill(t, shape, SolidPaint(t, pen.color), op);
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons) {
  Dc* d = GetDc(hdc);
  if (!d || !points || !counts || polygons < 0) return FALSE;
  Rec(d, "PolyPolygon", {polygons});
  MetaPolyPolygon(d, points, counts, polygons);
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  std::vector<std::vector<std::pair<double, double>>> contours;
  std::vector<std::vector<std::pair<int, int>>> outlines;
  const POINT* p = points;
  for (int k = 0; k < polygons; ++k) {
    if (counts[k] < 0) return FALSE;
    std::vector<std::pair<double, double>> c;
    std::vector<std::pair<int, int>> o;
    for (int i = 0; i < counts[k]; ++i) {
      auto s = ToSurface(d, t, p[i].x, p[i].y);
      c.push_back({s.first, s.second});
      o.push_back(s);
    }
    p += counts[k];
    contours.push_back(std::move(c));
    outlines.push_back(std::move(o));
  }
  Paint brush;
  if (BrushPaint(d, d->a.brush, t, &brush)) {
    FillPolygons(t, contours, d->a.polyFill == WINDING, brush, d->a.rop2);
  }
  for (const auto& o : outlines) StrokeSegments(d, t, o, true);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  Dc* d = GetDc(hdc);
  if (!d || !points || count < 0) return FALSE;
  Rec(d, "Polygon", {count});
  MetaPoints(d, META_POLYGON, points, count);
  Target t;
  if (!MakeTarget(d, &t) || count < 2) return TRUE;
  std::vector<std::pair<double, double>> c;
  std::vector<std::pair<int, int>> o;
  for (int i = 0; i < count; ++i) {
    auto s = ToSurface(d, t, points[i].x, points[i].y);
    c.push_back({s.first, s.second});
    o.push_back(s);
  }
  Paint brush;
  if (BrushPaint(d, d->a.brush, t, &brush)) {
    FillPolygons(t, {c}, d->a.polyFill == WINDING, brush, d->a.rop2);
  }
  StrokeSegments(d, t, o, true);
  return TRUE;
}

// A rectangle or an ellipse: framed by the pen, filled by the brush. Without a pen the filled
// area is one pixel smaller each way, as on the original.
extern "C++" template <typename MakeRegion>
BOOL BoxShape(HDC hdc, const char* name, int left, int top, int right, int bottom, MakeRegion make) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  Rec(d, name, {left, top, right, bottom});
  MetaRecord(d, std::strcmp(name, "Ellipse") == 0 ? META_ELLIPSE : META_RECTANGLE, {bottom, right, top, left});
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  int L, T, R, B;
  SurfaceRect(d, t, left, top, right, bottom, &L, &T, &R, &B);
  if (GetPen(d).null) {
    --R;
    --B;
  }
  // Only the clip's rows are made: nothing outside them is drawn. A shape wholly beside the clip's
  // box (a pixel's margin for the edges) is not made at all.
  const RECT& rows = t.Box();
  if (g_fastPaths && (std::max(L, R) + 1 < rows.left || std::min(L, R) - 1 > rows.right ||
                      std::max(T, B) + 1 < rows.top || std::min(T, B) - 1 > rows.bottom))
    return TRUE;
  FramedShape(d, t, [&](int i) { return make(L + i, T + i, R - i, B - i, rows.top, rows.bottom); });
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return BoxShape(hdc, "Rectangle", left, top, right, bottom,
                  [](int l, int t, int r, int b, int y0, int y1) { return Region::FromRect(l, t, r, b, y0, y1); });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return BoxShape(hdc, "Ellipse", left, top, right, bottom,
                  [](int l, int t, int r, int b, int y0, int y1) { return Region::FromEllipse(l, t, r, b, y0, y1); });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  Rec(d, "RoundRect", {left, top, right, bottom, width, height});
  MetaRecord(d, META_ROUNDRECT, {height, width, bottom, right, top, left});
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  int L, T, R, B;
  SurfaceRect(d, t, left, top, right, bottom, &L, &T, &R, &B);
  double rx = std::min(std::fabs(width * ScaleX(d->a)) / 2, (R - L) / 2.0);
  double ry = std::min(std::fabs(height * ScaleY(d->a)) / 2, (B - T) / 2.0);
  FramedShape(d, t, [&](int i) {
    double l = L + i, tp = T + i, r = R - i, b = B - i;
    double ax = std::max(0.0, rx - i), ay = std::max(0.0, ry - i);
    if (r <= l || b <= tp) return Region();
    return CairoRegion(
        t, l, tp, r, b,
        [&](cairo_t* cr) {
          if (ax < 0.5 || ay < 0.5) {
            cairo_rectangle(cr, l, tp, r - l, b - tp);
            return;
          }
          cairo_new_sub_path(cr);
          auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, ax, ay);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
          };
          corner(r - ax, tp + ay, -M_PI / 2);
          corner(r - ax, b - ay, 0);
          corner(l + ax, b - ay, M_PI / 2);
          corner(l + ax, tp + ay, M_PI);
          cairo_close_path(cr);
        },
        false, 0, false);
  });
  return TRUE;
}

// Arc, Pie and Chord differ only in how the outline is closed.
static BOOL ArcCall(const char* name, ArcKind kind, HDC hdc, int left, int top, int right, int bottom,
                    int x1, int y1, int x2, int y2) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  Rec(d, name, {left, top, right, bottom, x1, y1, x2, y2});
  MetaRecord(d, kind == ArcKind::Arc ? META_ARC : kind == ArcKind::Pie ? META_PIE : META_CHORD,
             {y2, x2, y1, x1, bottom, right, top, left});
  Target t;
  if (MakeTarget(d, &t)) DrawArc(d, t, left, top, right, bottom, x1, y1, x2, y2, kind);
  return TRUE;
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  return ArcCall("Arc", ArcKind::Arc, hdc, left, top, right, bottom, x1, y1, x2, y2);
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  return ArcCall("Pie", ArcKind::Pie, hdc, left, top, right, bottom, x1, y1, x2, y2);
}

BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  return ArcCall("Chord", ArcKind::Chord, hdc, left, top, right, bottom, x1, y1, x2, y2);
}

int FillRect(HDC hdc, LPCRECT rect, HBRUSH brush) {
  Dc* d = GetDc(hdc);
  if (!d || !rect) return FALSE;
  Rec(d, "FillRect", {rect->left, rect->top, rect->right, rect->bottom, brush});
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  int L, T, R, B;
  SurfaceRect(d, t, rect->left, rect->top, rect->right, rect->bottom, &L, &T, &R, &B);
  Paint p;
  if (BrushPaint(d, brush, t, &p)) Fill(t, Region::FromRect(L, T, R, B, t.Box().top, t.Box().bottom), p, R2_COPYPEN);
  return TRUE;
}

int FrameRect(HDC hdc, LPCRECT rect, HBRUSH brush) {
  Dc* d = GetDc(hdc);
  if (!d || !rect) return FALSE;
  Rec(d, "FrameRect", {rect->left, rect->top, rect->right, rect->bottom, brush});
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  int L, T, R, B;
  SurfaceRect(d, t, rect->left, rect->top, rect->right, rect->bottom, &L, &T, &R, &B);
  Paint p;
  if (BrushPaint(d, brush, t, &p))
    Fill(t,
         Combine(Region::FromRect(L, T, R, B, t.Box().top, t.Box().bottom),
                 Region::FromRect(L + 1, T + 1, R - 1, B - 1, t.Box().top, t.Box().bottom), RGN_DIFF),
         p, R2_COPYPEN);
  return TRUE;
}

void InvertRect(HDC hdc, LPCRECT rect) {
  Dc* d = GetDc(hdc);
  if (!d || !rect) return;
  Rec(d, "InvertRect", {rect->left, rect->top, rect->right, rect->bottom});
  Target t;
  if (!MakeTarget(d, &t)) return;
  int L, T, R, B;
  SurfaceRect(d, t, rect->left, rect->top, rect->right, rect->bottom, &L, &T, &R, &B);
  Fill(t, Region::FromRect(L, T, R, B, t.Box().top, t.Box().bottom), SolidPaint(t, 0), R2_NOT);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  Rec(d, "PatBlt", {x, y, width, height, int64_t(rop)});
  MetaRecord(d, META_PATBLT, {int(rop & 0xFFFF), int(rop >> 16), height, width, y, x});
  return BlitSurface(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop, 0) ? TRUE : FALSE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* d = GetDc(hdc);
  Target t;
  if (!MakeTarget(d, &t)) return 0xFFFFFFFF;
  auto p = ToSurface(d, t, x, y);
  if (!t.Clip().Contains(p.first, p.second) || !t.s->Inside(p.first, p.second)) return 0xFFFFFFFF;
  return ToColor(t.s->px[size_t(p.second) * size_t(t.s->width) + size_t(p.first)]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Dc* d = GetDc(hdc);
  if (!d) return 0xFFFFFFFF;
  Rec(d, "SetPixel", {x, y, int64_t(color)});
  Target t;
  if (!MakeTarget(d, &t)) return 0xFFFFFFFF;
  auto p = ToSurface(d, t, x, y);
  if (!t.Clip().Contains(p.first, p.second) || !t.s->Inside(p.first, p.second)) return 0xFFFFFFFF;
  uint32_t v = Resolve(d, color);
  if (t.s->mono) v = ToMono(v);
  t.s->px[size_t(p.second) * size_t(t.s->width) + size_t(p.first)] = v;
  return ToColor(v);
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
  Dc* d = GetDc(hdc);
  GdiObj* r = Obj(region, HKind::Region);
  if (!d || !r) return FALSE;
  Rec(d, "FillRgn", {region, brush});
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  Region g = r->region;
  g.Offset(t.ox + d->a.vox - d->a.wox, t.oy + d->a.voy - d->a.woy);
  Paint p;
  if (BrushPaint(d, brush, t, &p)) Fill(t, g, p, R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN region) {
  Dc* d = GetDc(hdc);
  if (!d) return FALSE;
  return FillRgn(hdc, region, d->a.brush);
}

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height) {
  Dc* d = GetDc(hdc);
  GdiObj* r = Obj(region, HKind::Region);
  if (!d || !r) return FALSE;
  Rec(d, "FrameRgn", {region, brush, width, height});
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  Region g = r->region;
  g.Offset(t.ox + d->a.vox - d->a.wox, t.oy + d->a.voy - d->a.woy);
  // The frame is the region less the region shrunk by width and height.
  Region inner = g;
  for (int dx = -width; dx <= width; dx += std::max(1, width)) {
    for (int dy = -height; dy <= height; dy += std::max(1, height)) {
      Region s = g;
      s.Offset(dx, dy);
      inner = Combine(inner, s, RGN_AND);
    }
  }
  Paint p;
  if (BrushPaint(d, brush, t, &p)) Fill(t, Combine(g, inner, RGN_DIFF), p, R2_COPYPEN);
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN region) {
  Dc* d = GetDc(hdc);
  GdiObj* r = Obj(region, HKind::Region);
  if (!d || !r) return FALSE;
  Rec(d, "InvertRgn", {region});
  Target t;
  if (!MakeTarget(d, &t)) return TRUE;
  Region g = r->region;
  g.Offset(t.ox + d->a.vox - d->a.wox, t.oy + d->a.voy - d->a.woy);
  Fill(t, g, SolidPaint(t, 0), R2_NOT);
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  Dc* d = GetDc(dst);
  if (!d) return FALSE;
  Rec(d, "BitBlt", {x, y, width, height, src, sx, sy, int64_t(rop)});
  Dc* s = GetDc(src);
  Target st;
  const Surface* ss = nullptr;
  int ox = 0, oy = 0;
  uint32_t srcBk = 0xFFFFFF;
  if (s && MakeTarget(s, &st)) {
    ss = st.s;
    auto p = ToSurface(s, st, sx, sy);
    ox = p.first;
    oy = p.second;
    srcBk = Resolve(s, s->a.bk);
  }
  int sw = 0, sh = 0;
  if (ss) {
    // Device sizes: one destination pixel per source pixel.
    int dw = MapX(d->a, x + width) - MapX(d->a, x);
    int dh = MapY(d->a, y + height) - MapY(d->a, y);
    sw = std::abs(dw);
    sh = std::abs(dh);
  }
  return BlitSurface(dst, x, y, width, height, ss, ox, oy, sw, sh, rop, srcBk) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int sw,
                int sh, DWORD rop) {
  Dc* d = GetDc(dst);
  if (!d) return FALSE;
  Rec(d, "StretchBlt", {x, y, width, height, src, sx, sy, sw, sh, int64_t(rop)});
  Dc* s = GetDc(src);
  Target st;
  if (!s || !MakeTarget(s, &st))
    return BlitSurface(dst, x, y, width, height, nullptr, 0, 0, 0, 0, rop, 0) ? TRUE : FALSE;
  auto p = ToSurface(s, st, sx, sy);
  auto q = ToSurface(s, st, sx + sw, sy + sh);
  return BlitSurface(dst, x, y, width, height, st.s, p.first, p.second, q.first - p.first,
                     q.second - p.second, rop, Resolve(s, s->a.bk))
             ? TRUE
             : FALSE;
}

// ---- Clipping -------------------------------------------------------------------------------

int SelectClipRgn(HDC hdc, HRGN region) {
  Dc* d = GetDc(hdc);
  if (!d) return ERROR;
  Rec(d, "SelectClipRgn", {region});
  if (region == 0) {
    d->a.clip.reset();
    ClipChanged(d);
    return SIMPLEREGION;
  }
  GdiObj* r = Obj(region, HKind::Region);
  if (!r) return ERROR;
  d->a.clip = r->region;
  ClipChanged(d);
  return r->region.Complexity();
}

}  // extern "C"

namespace {
Region CurrentClip(Dc* d) {
  if (d->a.clip) return *d->a.clip;
  return Region::FromRect(-32768, -32768, 32767, 32767);
}

Region DeviceRect(Dc* d, int l, int t, int r, int b) {
  int L = MapX(d->a, l), T = MapY(d->a, t), R = MapX(d->a, r), B = MapY(d->a, b);
  return Region::FromRect(std::min(L, R), std::min(T, B), std::max(L, R), std::max(T, B));
}
}  // namespace

extern "C" {

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Dc* d = GetDc(hdc);
  if (!d) return ERROR;
  Rec(d, "IntersectClipRect", {left, top, right, bottom});
  if (d->a.clip) {
    d->a.clip = Combine(*d->a.clip, DeviceRect(d, left, top, right, bottom), RGN_AND);
  } else {
    // The whole coordinate space cut to the rectangle is the rectangle inside that space: made
    // as it is, without the space's 65,535 rows first.
    int L = MapX(d->a, left), T = MapY(d->a, top), R = MapX(d->a, right), B = MapY(d->a, bottom);
    auto space = [](int v) { return std::clamp(v, -32768, 32767); };
    d->a.clip = Region::FromRect(space(std::min(L, R)), space(std::min(T, B)), space(std::max(L, R)),
                                 space(std::max(T, B)));
  }
  ClipChanged(d);
  return d->a.clip->Complexity();
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Dc* d = GetDc(hdc);
  if (!d) return ERROR;
  Rec(d, "ExcludeClipRect", {left, top, right, bottom});
  const Region cut = DeviceRect(d, left, top, right, bottom);
  d->a.clip = d->a.clip ? Combine(*d->a.clip, cut, RGN_DIFF) : Combine(CurrentClip(d), cut, RGN_DIFF);
  ClipChanged(d);
  return d->a.clip->Complexity();
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  Dc* d = GetDc(hdc);
  if (!d) return ERROR;
  Rec(d, "OffsetClipRgn", {dx, dy});
  if (!d->a.clip) return SIMPLEREGION;
  d->a.clip->Offset(int(dx * ScaleX(d->a)), int(dy * ScaleY(d->a)));
  ClipChanged(d);
  return d->a.clip->Complexity();
}

int GetClipBox(HDC hdc, LPRECT rect) {
  Dc* d = GetDc(hdc);
  if (!d || !rect) return ERROR;
  // The box kept with the clip, moved to the DC's origin: no copy of the region.
  Target t;
  int l0 = 0, t0 = 0, r0 = 0, b0 = 0, complexity = NULLREGION;
  if (MakeTarget(d, &t)) {
    complexity = t.Complexity();
    if (complexity != NULLREGION) {
      const RECT& b = t.Box();
      l0 = b.left - t.ox;
      t0 = b.top - t.oy;
      r0 = b.right - t.ox;
      b0 = b.bottom - t.oy;
    }
  } else if (d->a.clip) {
    const RECT b = d->a.clip->Box();
    l0 = b.left, t0 = b.top, r0 = b.right, b0 = b.bottom;
    complexity = d->a.clip->Complexity();
  } else {
    // No surface and no clip (a metafile's DC): the whole coordinate space, answered without
    // building its region of 65,535 rows, which every dash piece asked for.
    l0 = -32768, t0 = -32768, r0 = 32767, b0 = 32767;
    complexity = SIMPLEREGION;
  }
  int l = UnmapX(d->a, l0), tp = UnmapY(d->a, t0);
  int r = UnmapX(d->a, r0), bt = UnmapY(d->a, b0);
  *rect = RECT{int16_t(std::min(l, r)), int16_t(std::min(tp, bt)), int16_t(std::max(l, r)),
               int16_t(std::max(tp, bt))};
  return complexity;
}

BOOL BeginPath(HDC hdc) {
  Dc* d = GetDc(hdc);
  Target t;
  if (!d || !MakeTarget(d, &t)) return FALSE;
  Rec(d, "BeginPath", {});
  d->path.emplace();
  d->pathOpen = true;
  return TRUE;
}

BOOL EndPath(HDC hdc) {
  Dc* d = GetDc(hdc);
  if (!d || !d->pathOpen) return FALSE;
  Rec(d, "EndPath", {});
  d->pathOpen = false;
  return TRUE;
}

// The path's pixels were cut by the clip as they were drawn, so with RGN_AND (or no clip yet)
// they are the new clip as they stand.
BOOL SelectClipPath(HDC hdc, int mode) {
  Dc* d = GetDc(hdc);
  Target t;
  if (!d || d->pathOpen || !d->path || mode < RGN_AND || mode > RGN_COPY || !MakeTarget(d, &t)) return FALSE;
  Rec(d, "SelectClipPath", {mode});
  Region p = std::move(*d->path);
  d->path.reset();
  p.Offset(-t.ox, -t.oy);
  if (mode == RGN_COPY || (mode == RGN_AND && !d->a.clip)) {
    d->a.clip = std::move(p);
  } else {
    d->a.clip = Combine(CurrentClip(d), p, mode);
  }
  ClipChanged(d);
  return TRUE;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  Dc* d = GetDc(hdc);
  Target t;
  if (!MakeTarget(d, &t)) return FALSE;
  auto p = ToSurface(d, t, x, y);
  return t.Clip().Contains(p.first, p.second) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, LPCRECT rect) {
  Dc* d = GetDc(hdc);
  Target t;
  if (!rect || !MakeTarget(d, &t)) return FALSE;
  int L, T, R, B;
  SurfaceRect(d, t, rect->left, rect->top, rect->right, rect->bottom, &L, &T, &R, &B);
  return Combine(t.Clip(), Region::FromRect(L, T, R, B), RGN_AND).Empty() ? FALSE : TRUE;
}

// ---- Text -----------------------------------------------------------------------------------

}  // extern "C"

namespace {
int TextWidth(const TextFont& f, LPCSTR text, int count, const int* dx) {
  int w = 0;
  for (int i = 0; i < count; ++i)
    w += dx ? dx[i] : CharAdvance(f, static_cast<unsigned char>(text[i]));
  return w;
}

void DrawTextRun(Dc* d, int x, int y, UINT options, LPCRECT rect, LPCSTR text, int count,
                 const int* dx, int glyphRop = R2_COPYPEN) {
  Target t;
  if (!MakeTarget(d, &t)) return;
  TextFont f;
  bool haveFont = DcFont(*d, &f);
  if (options & ETO_OPAQUE && rect) {
    int L, T, R, B;
    SurfaceRect(d, t, rect->left, rect->top, rect->right, rect->bottom, &L, &T, &R, &B);
    Fill(t, Region::FromRect(L, T, R, B), SolidPaint(t, Resolve(d, d->a.bk)), R2_COPYPEN);
  }
  if (!haveFont || count <= 0) return;
  bool useCp = d->a.align & TA_UPDATECP;
  int lx = useCp ? d->a.curX : x, ly = useCp ? d->a.curY : y;
  auto o = ToSurface(d, t, lx, ly);
  int w = TextWidth(f, text, count, dx);
  int px = o.first, py = o.second;
  UINT h = d->a.align & (TA_CENTER | TA_RIGHT);
  if (h == TA_CENTER) px -= w / 2;
  else if (h == TA_RIGHT) px -= w;
  UINT v = d->a.align & TA_BASELINE;
  int base = py + f.ascent;
  if (v == TA_BASELINE) base = py;
  else if (v == TA_BOTTOM) base = py - f.descent;
  RECT box{int16_t(px), int16_t(base - f.ascent), int16_t(px + w), int16_t(base + f.descent)};
  Target clipped = t;
  if (options & ETO_CLIPPED && rect) {
    int L, T, R, B;
    SurfaceRect(d, t, rect->left, rect->top, rect->right, rect->bottom, &L, &T, &R, &B);
    clipped.SetClip(Combine(t.Clip(), Region::FromRect(L, T, R, B), RGN_AND));
  }
  if (d->a.bkMode == OPAQUE && !(options & ETO_OPAQUE))
    Fill(clipped, Region::FromRect(box.left, box.top, box.right, box.bottom),
         SolidPaint(t, Resolve(d, d->a.bk)), R2_COPYPEN);
  Region glyphs;
  RECT bounds = clipped.Box();
  if (f.escapement != 0) {
    // A turned font turns the run about its reference point: each glyph's origin is its place
    // in the unturned run, turned (surface y grows downward, the turn is counter-clockwise).
    double a = f.escapement * 3.14159265358979323846 / 1800.0, ca = std::cos(a), sa = std::sin(a);
    int pen = 0;
    for (int i = 0; i < count; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      double u = px - o.first + pen, w = base - o.second;
      int gx = int(std::lround(o.first + u * ca + w * sa)), gy = int(std::lround(o.second - u * sa + w * ca));
      AddTurnedGlyph(f, c, gx, gy, ca, sa, bounds, &glyphs);
      pen += dx ? dx[i] : CharAdvance(f, c);
    }
    Fill(clipped, glyphs, SolidPaint(t, Resolve(d, d->a.text)), glyphRop);
    if (useCp) {
      d->a.curX += int(std::lround(w * ca / ScaleX(d->a)));
      d->a.curY -= int(std::lround(w * sa / ScaleY(d->a)));
    }
    return;
  }
  int pen = px;
  for (int i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    AddGlyph(f, c, pen, base, bounds, &glyphs);
    pen += dx ? dx[i] : CharAdvance(f, c);
  }
  int thick = std::max(1, f.emPx / 14);
  if (f.underline)
    glyphs = Combine(glyphs, Region::FromRect(px, base + 1, px + w, base + 1 + thick), RGN_OR);
  if (f.strikeOut) {
    int sy = base - f.ascent / 3;
    glyphs = Combine(glyphs, Region::FromRect(px, sy, px + w, sy + thick), RGN_OR);
  }
  Fill(clipped, glyphs, SolidPaint(t, Resolve(d, d->a.text)), glyphRop);
  if (useCp) d->a.curX += int(w / ScaleX(d->a));
}
}  // namespace

namespace dxwin {
BOOL TextOutInRop(HDC hdc, int x, int y, LPCSTR text, int count) {
  Dc* d = GetDc(hdc);
  if (!d || (!text && count > 0)) return FALSE;
  if (count < 0) count = 0;
  Rec(d, "TextOutInRop", {x, y}, text ? text : "", count);
  DrawTextRun(d, x, y, 0, nullptr, text, count, nullptr, d->a.rop2);
  return TRUE;
}
}  // namespace dxwin

extern "C" {

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  Dc* d = GetDc(hdc);
  if (!d || (!text && count > 0)) return FALSE;
  if (count < 0) count = 0;
  Rec(d, "TextOut", {x, y}, text ? text : "", count);
  MetaTextOut(d, x, y, text, count);
  DrawTextRun(d, x, y, 0, nullptr, text, count, nullptr);
  return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count,
                const int* dx) {
  Dc* d = GetDc(hdc);
  if (!d || (!text && count > 0) || count > 32767) return FALSE;
  if (rect)
    Rec(d, "ExtTextOut", {x, y, options, rect->left, rect->top, rect->right, rect->bottom},
        text ? text : "", int(count));
  else
    Rec(d, "ExtTextOut", {x, y, options}, text ? text : "", int(count));
  MetaExtTextOut(d, x, y, options, rect, text, int(count), dx);
  DrawTextRun(d, x, y, options, rect, text, int(count), dx);
  return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  Dc* d = GetDc(hdc);
  if (!d || !size || (!text && count > 0)) return FALSE;
  TextFont f;
  if (!DcFont(*d, &f)) return FALSE;
  int w = TextWidth(f, text, std::max(0, count), nullptr);
  size->cx = int16_t(std::lround(w / ScaleX(d->a)));
  size->cy = int16_t(std::lround(f.height / ScaleY(d->a)));
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
  SIZE s{0, 0};
  if (!GetTextExtentPoint(hdc, text, count, &s)) return 0;
  return Pack(s.cx, s.cy);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  Dc* d = GetDc(hdc);
  if (!d || !tm) return FALSE;
  TextFont f;
  if (!DcFont(*d, &f)) return FALSE;
  double sy = ScaleY(d->a), sx = ScaleX(d->a);
  auto ly = [&](int v) { return int16_t(std::lround(v / sy)); };
  auto lx = [&](int v) { return int16_t(std::lround(v / sx)); };
  *tm = TEXTMETRIC{};
  tm->tmHeight = ly(f.height);
  tm->tmAscent = ly(f.ascent);
  tm->tmDescent = ly(f.descent);
  tm->tmInternalLeading = ly(f.internalLeading);
  tm->tmExternalLeading = ly(f.externalLeading);
  tm->tmAveCharWidth = lx(f.aveWidth);
  tm->tmMaxCharWidth = lx(f.maxWidth);
  tm->tmWeight = int16_t(f.weight);
  tm->tmItalic = f.italic;
  tm->tmUnderlined = f.underline;
  tm->tmStruckOut = f.strikeOut;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x80;
  tm->tmBreakChar = 0x20;
  // The low bit is set for variable pitch, as the original has it (the name says otherwise).
  tm->tmPitchAndFamily = BYTE((f.fixedPitch ? 0 : TMPF_FIXED_PITCH) | (f.trueType ? TMPF_TRUETYPE : 0) | TMPF_VECTOR);
  tm->tmCharSet = ANSI_CHARSET;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  return TRUE;
}

int GetTextFace(HDC hdc, int size, LPSTR face) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  TextFont f;
  if (!DcFont(*d, &f)) return 0;
  int n = int(f.faceName.size());
  if (!face || size <= 0) return n + 1;
  int c = std::min(n, size - 1);
  std::memcpy(face, f.faceName.data(), size_t(c));
  face[c] = 0;
  return c;
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths) {
  Dc* d = GetDc(hdc);
  if (!d || !widths || last < first || last > 255) return FALSE;
  TextFont f;
  if (!DcFont(*d, &f)) return FALSE;
  for (UINT c = first; c <= last; ++c)
    widths[c - first] = int(std::lround(CharAdvance(f, static_cast<unsigned char>(c)) / ScaleX(d->a)));
  return TRUE;
}

}  // extern "C"

// ---- Test view ------------------------------------------------------------------------------

namespace dxwin {

COLORREF Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
  return detail::ToColor(pixels[size_t(y) * size_t(width) + size_t(x)]);
}

void RecordGdiCalls(bool on) { detail::g_recording = on; }
void SetGdiFastPaths(bool on) { detail::g_fastPaths = on; }

const std::vector<GdiCall>& GdiCalls() { return detail::g_log; }

std::vector<GdiCall> GdiCallsOf(HDC dc) {
  uint32_t serial = 0;
  if (detail::Dc* d = detail::GetDc(dc)) {
    serial = d->serial;
  } else {
    for (const auto& c : detail::g_log)
      if (c.dc == dc) serial = c.dcSerial;
  }
  std::vector<GdiCall> out;
  for (const auto& c : detail::g_log)
    if (c.dcSerial == serial) out.push_back(c);
  return out;
}

std::vector<GdiCall> GdiCallsOfWindow(HWND window) {
  std::vector<GdiCall> out;
  for (const auto& c : detail::g_log)
    if (c.window == window && window != 0) out.push_back(c);
  return out;
}

void ClearGdiCalls() { detail::g_log.clear(); }

Picture ScreenPicture() {
  const detail::Surface& s = detail::Screen();
  return detail::Crop(s, 0, 0, s.width, s.height);
}

Picture WindowPicture(HWND window) {
  int ox, oy;
  detail::Region vis;
  if (!detail::WindowSurfaceGeometry(window, false, &ox, &oy, &vis)) return {};
  RECT rc;
  GetClientRect(window, &rc);
  return detail::Crop(detail::Screen(), ox, oy, rc.right, rc.bottom);
}

Picture BitmapPicture(HBITMAP bitmap) {
  detail::GdiObj* o = detail::Obj(bitmap, detail::HKind::Bitmap);
  if (!o) return {};
  return detail::Crop(o->bitmap, 0, 0, o->bitmap.width, o->bitmap.height);
}

void SetDefaultDeviceCaps(int index, int value) { detail::defaultCaps()[index] = value; }

void SetDeviceCaps(HDC dc, int index, int value) {
  if (detail::Dc* d = detail::GetDc(dc)) d->caps[index] = value;
}

void ResetGdi() { detail::ResetGdiState(); }

}  // namespace dxwin
