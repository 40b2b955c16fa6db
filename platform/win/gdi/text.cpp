// Fonts through FreeType: face choice, metrics, glyph pixels and glyph outlines.
//
// Requested faces map onto Debian's font packages: sans faces ("Helv", "MS Sans Serif",
// "Arial", "System" ...) to Liberation Sans or DejaVu Sans, serif faces ("Tms Rmn", "Times New
// Roman" ...) to Liberation Serif or DejaVu Serif, fixed-pitch faces ("Courier", "Terminal" ...)
// to Liberation Mono or DejaVu Sans Mono. Glyphs are rendered one bit deep so that text has the
// same pixels every run and under every raster operation.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "dxwin/fonts.h"
#include "gdi_objects.h"

namespace dxwin::detail {
namespace {

// The largest em the rasteriser is asked for, in device pixels (FreeType keeps pixel sizes in 16
// bits). Outlines are not bound by it: they are scaled from the font's design units.
constexpr int kMaxEm = 32767;

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
    return l;
  }();
  return lib;
}

bool FileExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

enum class Family { Sans, Serif, Mono };

Family FamilyOf(const LOGFONT& lf) {
  // The mapper's table (fontmap.cpp) first; the guess from the name for every other face.
  FaceMapping mapped = MapFace(lf);
  if (mapped.known && mapped.trueType) {
    return mapped.family == FaceFamily::Serif ? Family::Serif : mapped.family == FaceFamily::Mono ? Family::Mono
                                                                                               : Family::Sans;
  }
  std::string n;
  for (const char* c = lf.lfFaceName; *c && n.size() < LF_FACESIZE; ++c)
    n += char(std::tolower(static_cast<unsigned char>(*c)));
  auto has = [&](const char* s) { return n.find(s) != std::string::npos; };
  if (has("courier") || has("mono") || has("terminal") || has("fixedsys") || has("consol"))
    return Family::Mono;
  if (has("times") || has("tms") || has("roman") || has("serif") || has("georgia") ||
      has("garamond") || has("book"))
    return has("sans") ? Family::Sans : Family::Serif;
  if (n.empty()) {
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN)
      return Family::Mono;
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return Family::Serif;
  }
  return Family::Sans;
}

std::string FindFontFile(Family fam, bool bold, bool italic) {
  static const char* kDirs[] = {"/usr/share/fonts/truetype/liberation2/",
                                "/usr/share/fonts/truetype/liberation/",
                                "/usr/share/fonts/truetype/dejavu/"};
  const char* lib = fam == Family::Sans ? "LiberationSans" : fam == Family::Serif ? "LiberationSerif"
                                                                                  : "LiberationMono";
  const char* dv = fam == Family::Sans ? "DejaVuSans" : fam == Family::Serif ? "DejaVuSerif"
                                                                             : "DejaVuSansMono";
  std::string libStyle = bold && italic ? "-BoldItalic" : bold ? "-Bold" : italic ? "-Italic"
                                                                                  : "-Regular";
  std::string dvItalic = fam == Family::Serif ? "Italic" : "Oblique";
  std::string dvStyle = bold && italic ? "-Bold" + dvItalic : bold ? "-Bold"
                                                          : italic ? "-" + dvItalic : "";
  std::vector<std::string> names = {std::string(lib) + libStyle + ".ttf",
                                    std::string(dv) + dvStyle + ".ttf",
                                    std::string(lib) + (bold ? "-Bold" : "-Regular") + ".ttf",
                                    std::string(dv) + (bold ? "-Bold" : "") + ".ttf",
                                    std::string(lib) + "-Regular.ttf", std::string(dv) + ".ttf",
                                    "LiberationSans-Regular.ttf", "DejaVuSans.ttf"};
  for (const auto& n : names)
    for (const char* d : kDirs) {
      std::string p = std::string(d) + n;
      if (FileExists(p)) return p;
    }
  return {};
}

// The file for a family and style, looked up once.
std::string FontFile(Family fam, bool bold, bool italic) {
  static auto& found = *new std::map<int, std::string>;  // never destroyed (see dc.cpp)
  int key = int(fam) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
  auto it = found.find(key);
  if (it != found.end()) return it->second;
  return found[key] = FindFontFile(fam, bold, italic);
}

FT_Face FaceFor(const std::string& path) {
  static auto& faces = *new std::map<std::string, FT_Face>;
  auto it = faces.find(path);
  if (it != faces.end()) return it->second;
  FT_Face f = nullptr;
  if (!Library() || FT_New_Face(Library(), path.c_str(), 0, &f) != 0) f = nullptr;
  faces[path] = f;
  return f;
}

// Sizes are kept in 26.6 device pixels, so a font at a fractional em keeps its fraction; the
// rasteriser gets one pixel at least (its outlines are scaled on their own, at any em).
long Size26(double px) { return std::clamp<long>(std::lround(px * 64.0), 64, kMaxEm * 64L); }

struct Key {
  FT_Face face;
  long em26;
  long x26;
  bool operator<(const Key& o) const {
    if (face != o.face) return face < o.face;
    if (em26 != o.em26) return em26 < o.em26;
    return x26 < o.x26;
  }
};

std::map<Key, std::array<int, 256>>& advances() {
  static auto& a = *new std::map<Key, std::array<int, 256>>;
  return a;
}

// Every font use sets its face's size first; a face already at that size is left as it is (this
// is the only place a face's size is set), so a run of one font costs no size set-up per glyph.
void SetSize(FT_Face face, double emY, double emX) {
  struct Set {
    FT_Face face;
    long width, height;
  };
  static auto& sizes = *new std::vector<Set>;  // one entry a face; never destroyed (see dc.cpp)
  const long width = Size26(emX > 0 ? emX : emY), height = Size26(emY);
  auto it = std::find_if(sizes.begin(), sizes.end(), [&](const Set& e) { return e.face == face; });
  if (it != sizes.end() && it->width == width && it->height == height) return;
  if (FT_Set_Char_Size(face, FT_F26Dot6(width), FT_F26Dot6(height), 72, 72) != 0) {
    if (it != sizes.end()) sizes.erase(it);  // unknown now: the next use sets it again
    return;
  }
  if (it == sizes.end()) {
    sizes.push_back(Set{face, width, height});
  } else {
    it->width = width;
    it->height = height;
  }
}

}  // namespace

bool TrueTypeInstalled() {
  return Library() != nullptr && !FontFile(Family::Sans, false, false).empty();
}

unsigned AnsiToUnicode(unsigned char c) {
  static const unsigned short k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
  return c;
}

bool DcFont(Dc& dc, TextFont* out) {
  GdiObj* o = Obj(dc.a.font, HKind::Font);
  if (!o) return false;
  const LOGFONT& lf = o->font;
  bool bold = lf.lfWeight >= 600;
  FaceMapping mapped = MapFace(lf);
  std::string path = mapped.trueType ? FontFile(FamilyOf(lf), bold, lf.lfItalic != 0) : mapped.type1File;
  if (path.empty()) return false;
  FT_Face face = FaceFor(path);
  if (!face) return false;
  double scale = DcScaleY(&dc);
  GdiObj* exact = o->emHeight > 0 ? o : nullptr;
  double emY;
  if (exact) {
    emY = exact->emHeight * scale;
  } else if (lf.lfHeight < 0) {
    emY = std::lround(std::abs(double(lf.lfHeight)) * scale);
  } else {
    double cell = lf.lfHeight == 0 ? 16 : std::lround(double(lf.lfHeight) * scale);
    int units = face->ascender - face->descender;
    emY = units > 0 ? std::lround(cell * face->units_per_EM / units) : cell;
  }
  emY = std::clamp(emY, 1.0 / 64, double(kMaxEm));
  int emPx = std::max(1, int(std::lround(emY)));
  TextFont f;
  f.face = face;
  f.emPx = emPx;
  f.emY = f.emX = emY;
  if (exact) {
    f.emX = std::clamp(exact->emWidth * DcScaleX(&dc), 1.0 / 64, double(kMaxEm));
    if (std::lround(f.emX * 64) != std::lround(emY * 64)) f.xPx = std::max(1, int(std::lround(f.emX)));
  }
  f.trueType = mapped.trueType;
  SetSize(face, f.emY, f.emX);
  FT_Size_Metrics m = face->size->metrics;
  f.ascent = int((m.ascender + 63) >> 6);
  f.descent = int((-m.descender + 63) >> 6);
  f.height = f.ascent + f.descent;
  f.internalLeading = std::max(0, f.height - emPx);
  f.externalLeading = std::max(0, int((m.height >> 6)) - f.height);
  f.maxWidth = int((m.max_advance + 63) >> 6);
  f.fixedPitch = FT_IS_FIXED_WIDTH(face);
  f.underline = lf.lfUnderline != 0;
  f.strikeOut = lf.lfStrikeOut != 0;
  f.italic = lf.lfItalic != 0;
  f.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  f.escapement = lf.lfEscapement % 3600;
  f.faceName = lf.lfFaceName[0] ? std::string(lf.lfFaceName) : "System";
  f.aveWidth = CharAdvance(f, 'x');
  if (!exact && lf.lfWidth != 0 && f.aveWidth > 0) {
    double want = std::max(1.0, double(std::lround(std::abs(double(lf.lfWidth)) * scale)));
    f.emX = std::clamp(emY * want / f.aveWidth, 1.0 / 64, double(kMaxEm));
    f.xPx = std::max(1, int(std::lround(f.emX)));
  }
  if (f.xPx) {
    f.maxWidth = int(std::lround(f.maxWidth * f.emX / emY));
    f.aveWidth = CharAdvance(f, 'x');
  }
  *out = f;
  return true;
}

int CharAdvance(const TextFont& f, unsigned char c) {
  FT_Face face = static_cast<FT_Face>(f.face);
  if (!face) return 0;
  Key k{face, Size26(f.emY), Size26(f.emX)};
  auto it = advances().find(k);
  if (it == advances().end()) {
    std::array<int, 256> a{};
    SetSize(face, f.emY, f.emX);
    for (int i = 0; i < 256; ++i) {
      if (FT_Load_Char(face, AnsiToUnicode(static_cast<unsigned char>(i)),
                       FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) {
        a[size_t(i)] = 0;
        continue;
      }
      a[size_t(i)] = int((face->glyph->advance.x + 32) >> 6);
    }
    it = advances().emplace(k, a).first;
  }
  return it->second[c];
}

namespace {
void AddRendered(FT_Face face, int x, int y, const RECT& bounds, Region* out);
}

namespace {

// The largest em, in pixels, whose glyphs are kept once rendered.
constexpr int kLargestKeptGlyph = 512;

struct GlyphKey {
  FT_Face face;
  long y26, x26;
  unsigned char c;
  bool operator<(const GlyphKey& o) const {
    if (face != o.face) return face < o.face;
    if (y26 != o.y26) return y26 < o.y26;
    if (x26 != o.x26) return x26 < o.x26;
    return c < o.c;
  }
};

// A level glyph's pixels about its reference point, rendered once for its face, size and
// character: a page drawn again (every render, every repaint) does not run the hinting and the
// rasteriser again for text it showed before. Null when the glyph has no pixels to give.
const Region* LevelGlyph(const TextFont& f, unsigned char c) {
  FT_Face face = static_cast<FT_Face>(f.face);
  static auto& glyphs = *new std::map<GlyphKey, std::optional<Region>>;  // never destroyed (see dc.cpp)
  if (glyphs.size() >= 16384) glyphs.clear();
  auto [it, made] = glyphs.try_emplace(GlyphKey{face, Size26(f.emY), Size26(f.emX > 0 ? f.emX : f.emY), c});
  if (made) {
    SetSize(face, f.emY, f.emX);
    if (FT_Load_Char(face, AnsiToUnicode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_BITMAP) {
      Region g;
      AddRendered(face, 0, 0, RECT{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}, &g);
      it->second = std::move(g);
    }
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace

void AddGlyph(const TextFont& f, unsigned char c, int x, int y, const RECT& bounds, Region* out) {
  FT_Face face = static_cast<FT_Face>(f.face);
  if (!face || c == ' ') return;
  // A glyph larger than a page is not kept: its pixels are many and mostly outside what is
  // drawn, so it is rendered for the clip each time, as the cache would only cost.
  if (std::abs(f.emY) > kLargestKeptGlyph || std::abs(f.emX) > kLargestKeptGlyph) {
    SetSize(face, f.emY, f.emX);
    if (FT_Load_Char(face, AnsiToUnicode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
      AddRendered(face, x, y, bounds, out);
    }
    return;
  }
  const Region* g = LevelGlyph(f, c);
  if (!g || g->rows.empty()) return;
  Region placed;
  placed.top = g->top + y;
  placed.rows.resize(g->rows.size());
  bool any = false;
  for (size_t i = 0; i < g->rows.size(); ++i) {
    const int py = placed.top + int(i);
    if (py < bounds.top || py >= bounds.bottom) continue;
    for (const auto& [x0, x1] : g->rows[i]) {
      const int a = std::max<int>(x0 + x, bounds.left), b = std::min<int>(x1 + x, bounds.right);
      if (a < b) placed.rows[i].push_back({a, b});
    }
    any = any || !placed.rows[i].empty();
  }
  if (!any) return;
  placed.Trim();
  // A run's glyphs go left to right, so a glyph's spans mostly begin where the run's so far end:
  // they are appended to the rows (the union as the merge makes it, without merging every row
  // of the run again for each glyph). Glyphs that reach back over the run are merged.
  if (out->rows.empty()) {
    *out = std::move(placed);
    return;
  }
  for (size_t i = 0; i < placed.rows.size(); ++i) {
    const auto* row = out->Row(placed.top + int(i));
    if (row && !row->empty() && !placed.rows[i].empty() && row->back().second > placed.rows[i].front().first) {
      *out = Combine(*out, placed, RGN_OR);
      return;
    }
  }
  const int end = std::max(out->top + int(out->rows.size()), placed.top + int(placed.rows.size()));
  if (placed.top < out->top) {
    out->rows.insert(out->rows.begin(), size_t(out->top - placed.top), {});
    out->top = placed.top;
  }
  out->rows.resize(size_t(end - out->top));
  for (size_t i = 0; i < placed.rows.size(); ++i) {
    auto& dst = out->rows[size_t(placed.top + int(i) - out->top)];
    for (const auto& span : placed.rows[i]) {
      if (!dst.empty() && dst.back().second == span.first) {
        dst.back().second = span.second;
      } else {
        dst.push_back(span);
      }
    }
  }
}

void AddTurnedGlyph(const TextFont& f, unsigned char c, int x, int y, double cosA, double sinA, const RECT& bounds,
                    Region* out) {
  FT_Face face = static_cast<FT_Face>(f.face);
  if (!face || c == ' ') return;
  SetSize(face, f.emY, f.emX);
  // FreeType's y grows upward, so this matrix turns counter-clockwise on the surface too. The
  // transform is the face's state: it is taken off again before anything else loads a glyph.
  FT_Matrix m{FT_Fixed(std::lround(cosA * 65536)), FT_Fixed(std::lround(-sinA * 65536)),
              FT_Fixed(std::lround(sinA * 65536)), FT_Fixed(std::lround(cosA * 65536))};
  FT_Set_Transform(face, &m, nullptr);
  bool loaded = FT_Load_Char(face, AnsiToUnicode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
  if (loaded) AddRendered(face, x, y, bounds, out);
  FT_Set_Transform(face, nullptr, nullptr);
}

namespace {
void AddRendered(FT_Face face, int x, int y, const RECT& bounds, Region* out) {
  FT_GlyphSlot g = face->glyph;
  if (g->format != FT_GLYPH_FORMAT_BITMAP) return;
  const FT_Bitmap& bm = g->bitmap;
  std::vector<std::pair<int, int>> px;
  for (unsigned row = 0; row < bm.rows; ++row) {
    int py = y - g->bitmap_top + int(row);
    if (py < bounds.top || py >= bounds.bottom) continue;
    const unsigned char* line = bm.buffer + std::ptrdiff_t(row) * bm.pitch;
    for (unsigned col = 0; col < bm.width; ++col) {
      bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (line[col / 8] >> (7 - col % 8)) & 1
                                                     : line[col] >= 128;
      if (!on) continue;
      int qx = x + g->bitmap_left + int(col);
      if (qx < bounds.left || qx >= bounds.right) continue;
      px.push_back({qx, py});
    }
  }
  if (px.empty()) return;
  *out = Combine(*out, Region::FromPixels(std::move(px)), RGN_OR);
}
}  // namespace

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

namespace {

int32_t FixedToInt(const FIXED& f) { return int32_t((uint32_t(uint16_t(f.value)) << 16) | f.fract); }

FIXED IntToFixed(int32_t v) {
  FIXED f;
  f.fract = WORD(uint32_t(v) & 0xFFFF);
  f.value = int16_t(uint32_t(v) >> 16);
  return f;
}

// Outline points are held as 16.16 pixels, as the native format wants them.
POINTFX ToFx(const FT_Vector& v) {
  auto fx = [](FT_Pos p) { return IntToFixed(int32_t(std::clamp<FT_Pos>(p, INT32_MIN, INT32_MAX))); };
  return POINTFX{fx(v.x), fx(v.y)};
}

// One contour in the native form: a start point and records of straight lines and quadratic
// splines (a spline record lists its off-curve points and ends on an on-curve point; two
// off-curve points in a row have their midpoint implied between them). The closing straight
// line back to the start point is implicit, as on the original. The records are written as the
// points are met, their counts and the contour's size filled in when each is complete.
void NativeContour(const FT_Outline& o, int first, int last, std::vector<BYTE>* out) {
  int n = last - first + 1;
  if (n < 2) return;
  auto on = [&](int i) { return FT_CURVE_TAG(o.tags[first + (i % n)]) != FT_CURVE_TAG_CONIC; };
  auto pt = [&](int i) { return o.points[first + (i % n)]; };
  int s = -1;
  for (int i = 0; i < n; ++i)
    if (on(i)) {
      s = i;
      break;
    }
  FT_Vector start;
  int begin;
  if (s < 0) {
    FT_Vector a = pt(0), b = pt(1);
    start = FT_Vector{(a.x + b.x) / 2, (a.y + b.y) / 2};
    begin = 1;  // the contour continues with point 1 (off) ... and ends with point 0 (off)
  } else {
    start = pt(s);
    begin = s + 1;
  }
  auto append = [&](const void* bytes, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(bytes);
    out->insert(out->end(), p, p + size);
  };
  const size_t headerAt = out->size();
  TTPOLYGONHEADER h{};
  h.dwType = TT_POLYGON_TYPE;
  h.pfxStart = ToFx(start);
  append(&h, sizeof h);
  size_t recordAt = 0;  // where the open record's head is, when one is open
  bool open = false;
  WORD type = 0, count = 0;
  auto close = [&]() {
    if (open) std::memcpy(out->data() + recordAt + 2, &count, sizeof count);
  };
  auto record = [&](WORD t) {
    close();
    recordAt = out->size();
    const WORD head[2] = {t, 0};
    append(head, sizeof head);
    open = true;
    type = t;
    count = 0;
  };
  auto point = [&](const FT_Vector& v) {
    const POINTFX f = ToFx(v);
    append(&f, sizeof f);
    ++count;
  };
  bool pendingSpline = false;
  int points = s < 0 ? n : n - 1;
  for (int k = 0; k < points; ++k) {
    int i = begin + k;
    FT_Vector v = pt(i);
    if (on(i)) {
      if (pendingSpline) {
        pendingSpline = false;
      } else if (!open || type != TT_PRIM_LINE) {
        record(TT_PRIM_LINE);
      }
    } else if (!pendingSpline) {
      record(TT_PRIM_QSPLINE);
      pendingSpline = true;
    }
    point(v);
  }
  if (s < 0 && !pendingSpline) {
    record(TT_PRIM_QSPLINE);
    pendingSpline = true;
  }
  if (pendingSpline) point(start);
  close();
  const DWORD cb = DWORD(out->size() - headerAt);
  std::memcpy(out->data() + headerAt, &cb, sizeof cb);
}

// What a glyph outline needs of the DC's font: its face and exact em. A run asks it for every
// glyph of one font at one scale, so the last answer is kept with everything it was made from
// (the font's record and exact em, the DC's scale) and given again while they are the same.
struct OutlineFont {
  FT_Face face = nullptr;
  double emX = 0, emY = 0;
};

const OutlineFont* OutlineFontOf(Dc& dc) {
  struct Made {
    LOGFONT lf{};
    double emHeight = 0, emWidth = 0, scaleX = 0, scaleY = 0;
    OutlineFont font;
    bool valid = false;
  };
  static Made last;
  GdiObj* o = Obj(dc.a.font, HKind::Font);
  if (!o) return nullptr;
  const double scaleX = DcScaleX(&dc), scaleY = DcScaleY(&dc);
  if (last.valid && std::memcmp(&last.lf, &o->font, sizeof(LOGFONT)) == 0 && last.emHeight == o->emHeight &&
      last.emWidth == o->emWidth && last.scaleX == scaleX && last.scaleY == scaleY) {
    return &last.font;
  }
  last.valid = false;
  TextFont f;
  if (!DcFont(dc, &f) || !f.trueType) return nullptr;
  std::memcpy(&last.lf, &o->font, sizeof(LOGFONT));
  last.emHeight = o->emHeight;
  last.emWidth = o->emWidth;
  last.scaleX = scaleX;
  last.scaleY = scaleY;
  last.font = OutlineFont{static_cast<FT_Face>(f.face), f.emX, f.emY};
  last.valid = true;
  return &last.font;
}

}  // namespace

extern "C" {

DWORD GetGlyphOutline(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size,
                      void* buffer, const MAT2* matrix) {
  Dc* d = GetDc(hdc);
  if (!d || !matrix) return GDI_ERROR;
  // Only TrueType fonts have outlines here; a Type 1 font's come from the outline font engine.
  const OutlineFont* outline = OutlineFontOf(*d);
  if (!outline) return GDI_ERROR;
  const OutlineFont& f = *outline;
  FT_Face face = f.face;
  unsigned code = ch <= 0xFF ? detail::AnsiToUnicode(static_cast<unsigned char>(ch)) : ch;
  // The outline in design units, scaled to the font's exact em here: a glyph has the same shape
  // at every size and view, with no rounding of the size to whole pixels and no limit on it.
  if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_NO_SCALE) != 0) return GDI_ERROR;
  FT_GlyphSlot g = face->glyph;
  if (g->format != FT_GLYPH_FORMAT_OUTLINE) return GDI_ERROR;
  // The glyph's points are placed into a buffer of this layer's own, kept from call to call; the
  // contours and tags are the glyph slot's.
  static thread_local std::vector<FT_Vector> placed;
  FT_Outline o = g->outline;
  placed.assign(g->outline.points, g->outline.points + std::max<int>(0, g->outline.n_points));
  o.points = placed.data();
  double units = std::max<double>(1, face->units_per_EM);
  double sx = f.emX / units, sy = f.emY / units;
  double m11 = FixedToInt(matrix->eM11) / 65536.0, m12 = FixedToInt(matrix->eM12) / 65536.0;
  double m21 = FixedToInt(matrix->eM21) / 65536.0, m22 = FixedToInt(matrix->eM22) / 65536.0;
  // Device x = eM11 x + eM21 y, device y = eM12 x + eM22 y, in 16.16 pixels.
  auto place = [&](double x, double y) {
    x *= sx;
    y *= sy;
    return FT_Vector{FT_Pos(std::llround((m11 * x + m21 * y) * 65536.0)),
                     FT_Pos(std::llround((m12 * x + m22 * y) * 65536.0))};
  };
  for (int i = 0; i < o.n_points; ++i) o.points[i] = place(double(o.points[i].x), double(o.points[i].y));
  FT_Vector adv = place(double(g->advance.x), double(g->advance.y));
  if (metrics) {
    FT_BBox box;
    FT_Outline_Get_CBox(&o, &box);
    auto whole = [](FT_Pos v) { return long(std::floor(double(v) / 65536.0)); };
    auto up = [](FT_Pos v) { return long(std::ceil(double(v) / 65536.0)); };
    metrics->gmBlackBoxX = WORD(std::clamp<long>(up(box.xMax) - whole(box.xMin), 1, 0xFFFF));
    metrics->gmBlackBoxY = WORD(std::clamp<long>(up(box.yMax) - whole(box.yMin), 1, 0xFFFF));
    metrics->gmptGlyphOrigin = POINT{int16_t(whole(box.xMin)), int16_t(up(box.yMax))};
    metrics->gmCellIncX = int16_t(std::lround(double(adv.x) / 65536.0));
    metrics->gmCellIncY = int16_t(std::lround(double(adv.y) / 65536.0));
  }
  DWORD result = GDI_ERROR;
  if (format == GGO_METRICS) {
    result = 1;
  } else if (format == GGO_NATIVE) {
    static thread_local std::vector<BYTE> bytes;
    bytes.clear();
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
      NativeContour(o, first, o.contours[c], &bytes);
      first = o.contours[c] + 1;
    }
    if (!buffer || size == 0) {
      result = DWORD(bytes.size());
    } else if (size < bytes.size()) {
      result = GDI_ERROR;
    } else {
      std::memcpy(buffer, bytes.data(), bytes.size());
      result = DWORD(bytes.size());
    }
  }
  return result;
}

DWORD GetOutlineTextMetrics(HDC hdc, UINT size, OUTLINETEXTMETRIC* metrics) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  TextFont f;
  if (!DcFont(*d, &f) || !f.trueType) return 0;
  FT_Face face = static_cast<FT_Face>(f.face);
  std::string family = face->family_name ? face->family_name : "";
  std::string style = face->style_name ? face->style_name : "";
  std::string faceName = f.faceName;
  std::string full = family + " " + style;
  size_t total = sizeof(OUTLINETEXTMETRIC) + family.size() + style.size() + faceName.size() +
                 full.size() + 4;
  if (!metrics) return DWORD(total);
  std::vector<BYTE> buf(total, 0);
  OUTLINETEXTMETRIC otm{};
  otm.otmSize = WORD(total);
  GetTextMetrics(hdc, &otm.otmTextMetrics);
  otm.otmEMSquare = face->units_per_EM;
  otm.otmAscent = int16_t(f.ascent);
  otm.otmDescent = int16_t(-f.descent);
  otm.otmLineGap = WORD(f.externalLeading);
  otm.otmMacAscent = otm.otmAscent;
  otm.otmMacDescent = otm.otmDescent;
  otm.otmMacLineGap = otm.otmLineGap;
  otm.otmusMinimumPPEM = 6;
  otm.otmrcFontBox = RECT{int16_t(face->bbox.xMin * f.emPx / face->units_per_EM),
                          int16_t(face->bbox.yMax * f.emPx / face->units_per_EM),
                          int16_t(face->bbox.xMax * f.emPx / face->units_per_EM),
                          int16_t(face->bbox.yMin * f.emPx / face->units_per_EM)};
  // Underline and strikeout from the font's own tables ('post' and 'OS/2'), in pixels at the
  // font's size; a font without them gets a line of an em / 14 below the baseline.
  auto px = [&](long units) { return int(std::lround(double(units) * f.emY / std::max<int>(1, face->units_per_EM))); };
  int underSize = face->underline_thickness > 0 ? std::max(1, px(face->underline_thickness)) : std::max(1, f.emPx / 14);
  int underPos = face->underline_thickness > 0 ? px(face->underline_position) : -1;
  int strikeSize = underSize;
  int strikePos = f.ascent / 3;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->yStrikeoutSize > 0) {
    strikeSize = std::max(1, px(os2->yStrikeoutSize));
    strikePos = px(os2->yStrikeoutPosition);
  }
  otm.otmsUnderscoreSize = int16_t(underSize);
  otm.otmsUnderscorePosition = int16_t(underPos);
  otm.otmsStrikeoutSize = WORD(strikeSize);
  otm.otmsStrikeoutPosition = int16_t(strikePos);
  size_t at = sizeof(OUTLINETEXTMETRIC);
  auto put = [&](const std::string& s, WORD* field) {
    *field = WORD(at);
    std::memcpy(buf.data() + at, s.c_str(), s.size() + 1);
    at += s.size() + 1;
  };
  put(family, &otm.otmpFamilyName);
  put(faceName, &otm.otmpFaceName);
  put(style, &otm.otmpStyleName);
  put(full, &otm.otmpFullName);
  std::memcpy(buf.data(), &otm, sizeof otm);
  std::memcpy(metrics, buf.data(), std::min<size_t>(size, total));
  return DWORD(total);
}

}  // extern "C"
