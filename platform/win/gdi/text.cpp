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
#include <string>
#include <sys/stat.h>

#include "dxwin/fonts.h"
#include "gdi_objects.h"

namespace dxwin::detail {
namespace {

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

struct Key {
  FT_Face face;
  int emPx;
  int xPx;
  bool operator<(const Key& o) const {
    if (face != o.face) return face < o.face;
    if (emPx != o.emPx) return emPx < o.emPx;
    return xPx < o.xPx;
  }
};

std::map<Key, std::array<int, 256>>& advances() {
  static auto& a = *new std::map<Key, std::array<int, 256>>;
  return a;
}

void SetSizeXY(FT_Face face, int emPx, int xPx) {
  FT_Set_Pixel_Sizes(face, FT_UInt(std::max(0, xPx)), FT_UInt(std::max(1, emPx)));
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
  int h = int(std::lround(std::abs(double(lf.lfHeight)) * scale));
  int emPx;
  if (lf.lfHeight < 0) {
    emPx = h;
  } else {
    int cell = lf.lfHeight == 0 ? 16 : h;
    int units = face->ascender - face->descender;
    emPx = units > 0 ? int(std::lround(double(cell) * face->units_per_EM / units)) : cell;
  }
  emPx = std::clamp(emPx, 1, 2048);
  TextFont f;
  f.face = face;
  f.emPx = emPx;
  f.trueType = mapped.trueType;
  SetSizeXY(face, emPx, 0);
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
  f.faceName = lf.lfFaceName[0] ? std::string(lf.lfFaceName) : "System";
  f.aveWidth = CharAdvance(f, 'x');
  if (lf.lfWidth != 0 && f.aveWidth > 0) {
    int want = std::max(1, int(std::lround(std::abs(double(lf.lfWidth)) * scale)));
    f.xPx = std::clamp(int(std::lround(double(emPx) * want / f.aveWidth)), 1, 4096);
    f.maxWidth = f.maxWidth * f.xPx / emPx;
    f.aveWidth = CharAdvance(f, 'x');
  }
  *out = f;
  return true;
}

int CharAdvance(const TextFont& f, unsigned char c) {
  FT_Face face = static_cast<FT_Face>(f.face);
  if (!face) return 0;
  int xPx = f.xPx;
  Key k{face, f.emPx, xPx};
  auto it = advances().find(k);
  if (it == advances().end()) {
    std::array<int, 256> a{};
    SetSizeXY(face, f.emPx, xPx);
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

void AddGlyph(const TextFont& f, unsigned char c, int x, int y, const RECT& bounds, Region* out) {
  FT_Face face = static_cast<FT_Face>(f.face);
  if (!face || c == ' ') return;
  SetSizeXY(face, f.emPx, f.xPx);
  if (FT_Load_Char(face, AnsiToUnicode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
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

// Outline points are 26.6 pixels; the native format wants 16.16.
POINTFX ToFx(const FT_Vector& v) {
  return POINTFX{IntToFixed(int32_t(v.x * 1024)), IntToFixed(int32_t(v.y * 1024))};
}

struct Curve {
  WORD type;
  std::vector<FT_Vector> pts;
};

// One contour in the native form: a start point and records of straight lines and quadratic
// splines (a spline record lists its off-curve points and ends on an on-curve point; two
// off-curve points in a row have their midpoint implied between them). The closing straight
// line back to the start point is implicit, as on the original.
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
  std::vector<Curve> curves;
  auto add = [&](WORD type, const FT_Vector& v) {
    if (curves.empty() || curves.back().type != type) {
      curves.push_back(Curve{type, {}});
    }
    curves.back().pts.push_back(v);
  };
  bool pendingSpline = false;
  int count = s < 0 ? n : n - 1;
  for (int k = 0; k < count; ++k) {
    int i = begin + k;
    FT_Vector v = pt(i);
    if (on(i)) {
      if (pendingSpline) {
        curves.back().pts.push_back(v);
        pendingSpline = false;
      } else {
        add(TT_PRIM_LINE, v);
      }
    } else {
      if (!pendingSpline) {
        curves.push_back(Curve{TT_PRIM_QSPLINE, {}});
        pendingSpline = true;
      }
      curves.back().pts.push_back(v);
    }
  }
  if (s < 0 && !pendingSpline) {
    curves.push_back(Curve{TT_PRIM_QSPLINE, {}});
    pendingSpline = true;
  }
  if (pendingSpline) curves.back().pts.push_back(start);
  size_t cb = sizeof(TTPOLYGONHEADER);
  for (const auto& c : curves) cb += 4 + 8 * c.pts.size();
  TTPOLYGONHEADER h{};
  h.cb = DWORD(cb);
  h.dwType = TT_POLYGON_TYPE;
  h.pfxStart = ToFx(start);
  const BYTE* hp = reinterpret_cast<const BYTE*>(&h);
  out->insert(out->end(), hp, hp + sizeof h);
  for (const auto& c : curves) {
    WORD head[2] = {c.type, WORD(c.pts.size())};
    const BYTE* p = reinterpret_cast<const BYTE*>(head);
    out->insert(out->end(), p, p + 4);
    for (const auto& v : c.pts) {
      POINTFX f = ToFx(v);
      const BYTE* q = reinterpret_cast<const BYTE*>(&f);
      out->insert(out->end(), q, q + sizeof f);
    }
  }
}

}  // namespace

extern "C" {

DWORD GetGlyphOutline(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size,
                      void* buffer, const MAT2* matrix) {
  Dc* d = GetDc(hdc);
  if (!d || !matrix) return GDI_ERROR;
  TextFont f;
  // Only TrueType fonts have outlines here; a Type 1 font's come from the outline font engine.
  if (!DcFont(*d, &f) || !f.trueType) return GDI_ERROR;
  FT_Face face = static_cast<FT_Face>(f.face);
  SetSizeXY(face, f.emPx, 0);
  unsigned code = ch <= 0xFF ? detail::AnsiToUnicode(static_cast<unsigned char>(ch)) : ch;
  if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return GDI_ERROR;
  FT_GlyphSlot g = face->glyph;
  if (g->format != FT_GLYPH_FORMAT_OUTLINE) return GDI_ERROR;
  FT_Outline o;
  if (FT_Outline_New(Library(), FT_UInt(g->outline.n_points), g->outline.n_contours, &o) != 0)
    return GDI_ERROR;
  FT_Outline_Copy(&g->outline, &o);
  FT_Matrix m{FixedToInt(matrix->eM11), FixedToInt(matrix->eM21), FixedToInt(matrix->eM12),
              FixedToInt(matrix->eM22)};
  FT_Outline_Transform(&o, &m);
  FT_Vector adv{g->advance.x, g->advance.y};
  FT_Vector_Transform(&adv, &m);
  if (metrics) {
    FT_BBox box;
    FT_Outline_Get_CBox(&o, &box);
    metrics->gmBlackBoxX = WORD(std::max<long>(1, (box.xMax - box.xMin + 63) >> 6));
    metrics->gmBlackBoxY = WORD(std::max<long>(1, (box.yMax - box.yMin + 63) >> 6));
    metrics->gmptGlyphOrigin = POINT{int16_t(box.xMin >> 6), int16_t((box.yMax + 63) >> 6)};
    metrics->gmCellIncX = int16_t((adv.x + 32) >> 6);
    metrics->gmCellIncY = int16_t((adv.y + 32) >> 6);
  }
  DWORD result = GDI_ERROR;
  if (format == GGO_METRICS) {
    result = 1;
  } else if (format == GGO_NATIVE) {
    std::vector<BYTE> bytes;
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
  FT_Outline_Done(Library(), &o);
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
  auto px = [&](long units) { return int(std::lround(double(units) * f.emPx / std::max<int>(1, face->units_per_EM))); };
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
