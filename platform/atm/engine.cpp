// The outline font engine stand-in: Type 1 fonts from Debian's fonts-urw-base35, read through
// FreeType, for the faces the GDI font mapper lists as Type 1 (dxwin/fonts.h).
//
// Its conventions, which its clients rely on:
// - The font is the one selected into the device context handed in (its LOGFONT's face name,
//   weight and slant pick the file); the size of that font is not used.
// - The outline space has the glyph origin on the baseline and y upward; one em is 1.0
//   vertically. Horizontally the engine works on its design grid of 75 units where the em has
//   72, so x values come out 75/72 times the em fraction; a client that wants true proportions
//   scales x by 72/75 (0.96).
// - Each point (x, y) is mapped by the matrix to (a x + c y + tx, b x + d y + ty) before it is
//   handed on. Every contour starts with move-to and ends with close-path after its last
//   segment, which ends on the contour's start point.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "dxwin/fonts.h"
#include "engine.h"

namespace {

using atm::ATMFIXEDMATRIX;
using atm::ATMFIXEDPOINT;

constexpr double kDesignWidth = 75.0 / 72.0;

// The fonts stay open while the engine is loaded, and go with it: a host that unloads the
// engine (each host does when it stops) gets them back.
struct Fonts {
  FT_Library library = nullptr;
  std::map<std::string, FT_Face> faces;
  Fonts() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Fonts() {
    for (auto& [path, face] : faces) {
      if (face) FT_Done_Face(face);
    }
    if (library) FT_Done_FreeType(library);
  }
};

Fonts& TheFonts() {
  static Fonts fonts;
  return fonts;
}

FT_Library Library() { return TheFonts().library; }

FT_Face FaceFor(const std::string& path) {
  auto& faces = TheFonts().faces;
  auto it = faces.find(path);
  if (it != faces.end()) return it->second;
  FT_Face f = nullptr;
  if (!Library() || FT_New_Face(Library(), path.c_str(), 0, &f) != 0) f = nullptr;
  faces[path] = f;
  return f;
}

// The face for a device context's font. A client asks for glyph after glyph of one font: the
// last answer is kept by what picks the file (face name as given, weight class, slant), so the
// mapper's name matching and its file checks run once a font, not once a glyph.
FT_Face FaceOf(const LOGFONT& lf) {
  struct Last {
    bool valid = false;
    char name[LF_FACESIZE] = {};
    bool bold = false, italic = false;
    FT_Face face = nullptr;
  };
  static Last last;
  const bool bold = lf.lfWeight >= 600, italic = lf.lfItalic != 0;
  if (last.valid && last.bold == bold && last.italic == italic &&
      std::strncmp(last.name, lf.lfFaceName, LF_FACESIZE) == 0) {
    return last.face;
  }
  dxwin::FaceMapping mapped = dxwin::MapFace(lf);
  FT_Face face = mapped.trueType ? nullptr : FaceFor(mapped.type1File);
  last.valid = true;
  std::strncpy(last.name, lf.lfFaceName, LF_FACESIZE - 1);
  last.name[LF_FACESIZE - 1] = 0;
  last.bold = bold;
  last.italic = italic;
  last.face = face;
  return face;
}

bool LogFontOf(HDC dc, LOGFONT* lf) {
  HGDIOBJ current = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  if (!current) return false;
  SelectObject(dc, current);
  return GetObject(current, sizeof(LOGFONT), lf) == sizeof(LOGFONT);
}

int32_t ToFixed(double v) {
  double r = std::round(v * 65536.0);
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(r);
}

int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16); }

struct Walk {
  const ATMFIXEDMATRIX* m;
  double perUnit;  // em per font unit
  atm::MoveToProc moveTo;
  atm::LineToProc lineTo;
  atm::CurveToProc curveTo;
  atm::ClosePathProc closePath;
  void* context;
  bool open = false;
  bool cancelled = false;
  FT_Vector last{};

  ATMFIXEDPOINT Map(const FT_Vector& v) const {
    int32_t x = ToFixed(v.x * perUnit * kDesignWidth);
    int32_t y = ToFixed(v.y * perUnit);
    return ATMFIXEDPOINT{Mul(m->a, x) + Mul(m->c, y) + m->tx, Mul(m->b, x) + Mul(m->d, y) + m->ty};
  }
  bool Go(BOOL answer) {
    if (!answer) cancelled = true;
    return !cancelled;
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  if (w->open && !w->Go(w->closePath(w->context))) return 1;
  ATMFIXEDPOINT p = w->Map(*to);
  w->open = true;
  w->last = *to;
  return w->Go(w->moveTo(&p, w->context)) ? 0 : 1;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  ATMFIXEDPOINT p = w->Map(*to);
  w->last = *to;
  return w->Go(w->lineTo(&p, w->context)) ? 0 : 1;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  ATMFIXEDPOINT p1 = w->Map(*c1), p2 = w->Map(*c2), p3 = w->Map(*to);
  w->last = *to;
  return w->Go(w->curveTo(&p1, &p2, &p3, w->context)) ? 0 : 1;
}

// Type 1 outlines are cubic; a quadratic piece (should a font carry one) is raised exactly.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  const FT_Vector& s = w->last;
  FT_Vector c1{s.x + 2 * (control->x - s.x) / 3, s.y + 2 * (control->y - s.y) / 3};
  FT_Vector c2{to->x + 2 * (control->x - to->x) / 3, to->y + 2 * (control->y - to->y) / 3};
  return CubicTo(&c1, &c2, to, user);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) { return 1; }

DX_EXPORT int16_t ATMIsUp() { return Library() ? 1 : 0; }

DX_EXPORT int16_t ATMFontAvailable(const char* face, int16_t weight, uint8_t italic, uint8_t underline,
                                   uint8_t strikeout, int16_t* exactStyle) {
  if (!face) return 0;
  LOGFONT lf{};
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  dxwin::FaceMapping m = dxwin::MapFace(lf);
  if (m.trueType || !FaceFor(m.type1File)) return 0;
  if (exactStyle) *exactStyle = m.exactStyle ? 1 : 0;
  return 1;
}

DX_EXPORT int16_t ATMGetOutline(HDC dc, uint16_t character, const ATMFIXEDMATRIX* matrix, FARPROC moveTo,
                                FARPROC lineTo, FARPROC curveTo, FARPROC closePath, void* context) {
  if (!dc || !matrix || !moveTo || !lineTo || !curveTo || !closePath) return atm::kBadArgument;
  LOGFONT lf{};
  if (!LogFontOf(dc, &lf)) return atm::kInvalidFont;
  FT_Face face = FaceOf(lf);
  if (!face) return atm::kInvalidFont;
  unsigned code = character <= 0xFF ? dxwin::AnsiToUnicode(static_cast<unsigned char>(character)) : character;
  FT_UInt glyph = FT_Get_Char_Index(face, code);
  if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return atm::kNoCharacter;
  }
  Walk w{matrix,
         1.0 / (face->units_per_EM > 0 ? face->units_per_EM : 1000),
         reinterpret_cast<atm::MoveToProc>(moveTo),
         reinterpret_cast<atm::LineToProc>(lineTo),
         reinterpret_cast<atm::CurveToProc>(curveTo),
         reinterpret_cast<atm::ClosePathProc>(closePath),
         context};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &MoveTo;
  funcs.line_to = &LineTo;
  funcs.conic_to = &ConicTo;
  funcs.cubic_to = &CubicTo;
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &w);
  if (w.open && !w.cancelled) w.Go(w.closePath(w.context));
  return w.cancelled ? atm::kCancelled : atm::kNoError;
}
