// Glyph outlines to Bezier groups: for each character of a styled run, its contours (from the
// TrueType rasteriser or the outline font engine) are collected as cubic segments placed at the
// pen, and built through the host's object builder into one path object per contour, joined
// into a compound object when the character has several. Underline and strikeout add stroked
// lines; the pen advances by the host's own character widths, so the outlines stand where the
// host draws the characters.
//
// Fonts are decided once per conversion: the font list remembers each font and style met, with
// its outline kind, or that it failed, so a failing font is refused at once the next time.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "glyphcrv.h"

namespace glyphcrv {

Engine e;

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed kAtmWidth = 0x0000F5C2;  // 0.96: the engine's horizontal grid (75 per 72) back to the em
constexpr Fixed kNearlyEqual = 0x4000;    // a quarter unit

uint32_t KeyOf(int16_t font, int16_t style) {
  return static_cast<uint16_t>(font) | static_cast<uint32_t>(static_cast<uint16_t>(style & kFontStyleMask)) << 16;
}

// Glyph info: found -1 when the font has a record (and its matrix), else 0.
struct GlyphInfo {
  int32_t found = 0;
  Fixed matrix[6] = {};
};

bool LookUp(int16_t font, int16_t style, OutlineFontRecord* out) {
  if (!e.fonts) return false;
  int32_t i = ElementCall<HEL_FIND>(e.fonts)(e.fonts, &findFontProc, static_cast<intptr_t>(KeyOf(font, style)));
  if (i <= 0) return false;
  return ElementCall<HEL_GET>(e.fonts)(e.fonts, i, out) == 0;
}

void AddRecord(int16_t font, int16_t style, int16_t kind, bool failed) {
  if (!e.fonts) return;
  OutlineFontRecord r{};
  r.font = font;
  r.style = static_cast<int16_t>(style & kFontStyleMask);
  r.failed = failed ? 1 : 0;
  r.kind = kind;
  r.matrix[0] = kOne;
  r.matrix[3] = kind == kKindAtm ? -kOne : kOne;
  ElementCall<HEL_APPEND>(e.fonts)(e.fonts, &r);
}

// The LOGFONT of the font the host selected into the port's device context: selecting the stock
// system font gives the current font back, which goes straight back in.
bool PortLogFont(LOGFONT* lf) {
  if (!g.port || !g.port->dc) return false;
  HDC dc = g.port->dc;
  HGDIOBJ current = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  if (!current) return false;
  SelectObject(dc, current);
  return GetObject(current, sizeof(LOGFONT), lf) == sizeof(LOGFONT);
}

bool AtmAccepts(const LOGFONT& lf) {
  int16_t exact = 0;
  return g.atmUp && AtmFontAvailable(lf.lfFaceName, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, &exact) != 0;
}

bool PortIsTrueType() {
  TEXTMETRIC tm{};
  return g.port && g.port->dc && GetTextMetrics(g.port->dc, &tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE) != 0;
}

bool TrueTypeUsable(int16_t font, int16_t style) {
  uint8_t name[64] = {};
  HostGetFontName(font, name);
  bool usable = HostGetFontType(name) == 4;
  if (!usable && HostGetWindowsVersion() >= 0x030A && g.requestMode) {
    LOGFONT lf{};
    if (PortLogFont(&lf) && !AtmAccepts(lf)) {
      uint8_t counted[64] = {};
      HostCToPString(lf.lfFaceName, counted);
      int16_t number = 0;
      HostGetFontNumber(counted, &number);
      HostCall462(static_cast<int16_t>(std::abs(lf.lfHeight)), number, static_cast<int16_t>(style & 0xFFE3));
      usable = true;
    }
  }
  return usable && PortIsTrueType();
}

bool RasterizerAvailable() {
  if (HostGetWindowsVersion() < 0x030A) return false;
  RASTERIZER_STATUS status{};
  return GetRasterizerCaps(&status, sizeof status) && (status.wFlags & (TT_AVAILABLE | TT_ENABLED)) != 0;
}

// The kind of the string's font; a font met for the first time is decided here (a request from
// the host names fonts the conversion has not seen).
int16_t OutlineKind(int16_t font, int16_t style) {
  OutlineFontRecord r{};
  if (!LookUp(font, style, &r) && FontKind(font, style) != 0) return kKindNone;
  if (!LookUp(font, style, &r) || r.failed) return kKindNone;
  return r.kind;
}

int16_t Info(uint8_t character, int16_t font, int16_t style, GlyphInfo* info) {
  *info = GlyphInfo{};
  if (character < 32) return kKindNone;
  OutlineFontRecord r{};
  if (!LookUp(font, style, &r)) {
    if (FontKind(font, style) != 0) return kKindNone;
    if (!LookUp(font, style, &r)) return kKindNone;
  }
  if (r.failed) return kKindNone;
  info->found = -1;
  std::memcpy(info->matrix, r.matrix, sizeof info->matrix);
  return r.kind;
}

// The working matrix: the record's times the size, through 80-bit reals.
void GlyphScale(const GlyphInfo& info, int16_t size) {
  long double s = size;
  auto times = [&](Fixed m) { return HostRealToFixed(HostFixedToReal(m) * s); };
  e.m1 = times(info.matrix[0]);
  e.m2 = times(info.matrix[1]);
  e.m3 = times(info.matrix[2]);
  e.m4 = times(info.matrix[3]);
}

// A glyph point that falls outside the coordinate range cannot be placed: its character fails
// rather than wrap to the other side of the drawing.
Fixed Placed(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) {
    e.lost = true;
    return v < 0 ? INT32_MIN : INT32_MAX;
  }
  return static_cast<Fixed>(v);
}

// A factor of exactly one gives the value itself (the product is exact), so it is not asked for:
// a TrueType glyph's points are then placed without a multiplication.
Fixed Times(Fixed m, Fixed v) { return m == kOne ? v : HostFixedMultiply(m, v); }

LongPt Transform(Fixed x, Fixed y) {
  if (e.kind == kKindAtm) y = y == INT32_MIN ? INT32_MAX : -y;
  x = Times(e.hs, x);
  y = Times(e.vs, y);
  int64_t h = e.pen.h;
  if (e.m3 != 0) h -= HostFixedMultiply(e.m3, y);
  h += Times(e.m1, x);
  int64_t v = e.pen.v;
  if (e.m2 != 0) v += HostFixedMultiply(e.m2, x);
  v += Times(e.m4, y);
  return LongPt{Placed(v), Placed(h)};
}

// The current character's contours let go: their handles freed and their slots cleared for the
// next character's (the list itself stays for the rest of the build).
void EmptyContourList() {
  if (!e.contours) return;
  for (int32_t i = 1; i <= e.contoursKept; ++i) {
    GroupStruct gs{};
    if (ElementCall<HEL_GET>(e.contours)(e.contours, i, &gs) != 0) continue;
    disposeGroupCharProc(&gs);
    ElementCall<HEL_PUT>(e.contours)(e.contours, i, &gs);
  }
  e.contoursKept = 0;
}

void DestroyContourList() {
  if (!e.contours) return;
  ElementCall<HEL_DISPOSE_EACH>(e.contours)(e.contours, &disposeGroupCharProc);
  ElementCall<HEL_DESTROY>(e.contours)(e.contours);
  e.contours = nullptr;
  e.contourSlots = 0;
  e.contoursKept = 0;
}

void SetViewScale(bool inverse) {
  if (!g.drawProcs) return;
  using SetScale = void (*)(Fixed, Fixed);
  Fixed h = inverse ? HostFixedDivide(kOne, e.savedScaleH) : e.savedScaleH;
  Fixed v = inverse ? HostFixedDivide(kOne, e.savedScaleV) : e.savedScaleV;
  ProcSlot<SetScale>(g.drawProcs, 27)(h, v);
}

template <typename F>
F Builder(int slot) {
  return ProcSlot<F>(e.builder, slot);
}

// The character's contours as one object: a path, or a compound of paths.
int16_t BuildCharacterGroup(int16_t angle, const LongPt* centre) {
  int16_t failure = 0;
  uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  ColorRecord back{};
  HostRgbWordsToColorEntry(white, &back);
  EndContour();
  HostBeginBuildGroup();
  if (g.port) {
    // The builder's reset touches the port's text words, which the host's drawing still needs.
    int16_t font = g.port->fontId, size = g.port->fontSize, style = g.port->fontStyle;
    Builder<void (*)()>(1)();
    g.port->fontId = font;
    g.port->fontSize = size;
    g.port->fontStyle = style;
  }
  Builder<void (*)(const ColorRecord*, const ColorRecord*)>(67)(&e.color, &back);
  // Every contour of the character is built at the inverse view scale, set once around them.
  SetViewScale(true);
  for (int32_t i = 1; e.contours && i <= e.contoursKept; ++i) {
    GroupStruct gs{};
    if (ElementCall<HEL_GET>(e.contours)(e.contours, i, &gs) == 0) createBezierGroupCharProc(&gs, 0);
  }
  SetViewScale(false);
  const int32_t kept = e.contoursKept;
  EmptyContourList();
  int16_t group = HostEndBuildGroup(1);
  if (group > 0) e.built.push_back(group);
  // A character that lost a contour on the way fails as a whole: outlines with a piece of a
  // letter missing are worse than none (the text then stays as it was).
  if (e.lost || (group <= 0 && kept > 0)) failure = 1;
  if (group > 0) {
    const ObjectHeader* h = HostGetObjectHeader(group);
    if (h && h->kind == OBJ_GROUP && HostCompoundGroup(group) == 0) failure = 1;
    if (angle != 0 && centre) {
      LongRect around{centre->v, centre->h, centre->v, centre->h};
      HostRotateObject(group, angle, &around);
    }
  }
  return failure;
}

struct LineMetrics {
  Fixed under = 0, underOffset = 0, strike = 0, strikeOffset = 0;
};

LineMetrics Metrics() {
  LineMetrics m;
  if (!g.port || !g.port->dc) return m;
  HDC dc = g.port->dc;
  if (e.kind == kKindTrueType) {
    OUTLINETEXTMETRIC otm{};
    bool filled = false;
    if (FetchOutlineMetrics(dc, &otm, &filled) == 1 && filled) {
      m.under = static_cast<Fixed>(otm.otmsUnderscoreSize) * kOne;
      m.underOffset = static_cast<Fixed>(otm.otmsUnderscorePosition) * kOne - m.under / 2;
      m.strike = static_cast<Fixed>(otm.otmsStrikeoutSize) * kOne;
      m.strikeOffset = static_cast<Fixed>(otm.otmsStrikeoutPosition) * kOne;
    }
    return m;
  }
  TEXTMETRIC tm{};
  if (!GetTextMetrics(dc, &tm)) return m;
  m.under = 2 * kOne;
  m.underOffset = -(tm.tmDescent * kOne) / 2;
  m.strike = kOne;
  m.strikeOffset = (tm.tmAscent * kOne) / 3;
  return m;
}

void Stroke(const LongPt& start, const LongPt& end, Fixed offset, Fixed width) {
  struct {
    PointList head;
    LongPt pts[4];
  } path{};
  path.head.count = 4;
  HostLineToBezier(start.h, start.v - offset, end.h, end.v - offset, path.pts);
  Builder<SetPenSizeProc>(DP_SET_PEN_SIZE)(width, width);
  Builder<DrawBezierProc>(DP_BEZIER)(kDrawFrame, &path.head);
  if (int16_t built = HostGetBuiltObject(); built > 0) e.built.push_back(built);
}

void DrawLines(int16_t style, const LongPt& start, const LongPt& end) {
  LineMetrics m = Metrics();
  SetViewScale(true);
  if (style & kUnderline) Stroke(start, end, m.underOffset, m.under);
  if (style & kStrikeout) Stroke(start, end, m.strikeOffset, m.strike);
  SetViewScale(false);
}

// The run's font record, looked up on its first glyph: every glyph of a run has the same font
// and style, so their record (and matrix) is the same.
void SetUpRunSource(uint8_t character, int16_t font, int16_t style) {
  if (e.sourceReady) return;
  GlyphInfo info;
  Info(character, font, style, &info);
  e.sourceReady = true;
  e.sourceFound = info.found;
  std::memcpy(e.sourceMatrix, info.matrix, sizeof e.sourceMatrix);
}

// One character's contours into a fresh contour list; 0, or 1 when its outline failed.
int16_t CollectGlyph(const uint8_t* text, int16_t font, int16_t style, int16_t size, Fixed hScale, Fixed vScale) {
  HostBusyTick();
  SetUpRunSource(text[0], font, style);
  GlyphInfo info;
  info.found = e.sourceFound;
  std::memcpy(info.matrix, e.sourceMatrix, sizeof info.matrix);
  NewContourList();
  if (e.kind == kKindTrueType) {
    e.hs = e.vs = kOne;
    if (info.found) {
      GlyphScale(info, 1);
      if (GlyphContours(text, info.found, font, style, size) == 0) return 1;
    }
    return 0;
  }
  Fixed viewScale = g.port ? Fixed{g.port->scale[kPortScaleV]} : kOne;  // by value: the port is packed
  int16_t pixels = HostFixedToShort(HostFixedMultiply(static_cast<Fixed>(size) * kOne, viewScale));
  GlyphScale(info, pixels);
  e.hs = HostFixedMultiply(hScale, kAtmWidth);
  e.vs = vScale;
  if (info.found) AtmGetOutline(text[0]);
  return 0;
}

// The objects of a build that ended without a group and still stand on their own (in the
// layer, where the builder put the members of a group it could not make), newest first.
void DisposeStrays() {
  for (auto it = e.built.rbegin(); it != e.built.rend(); ++it) {
    const ObjectHeader* h = HostGetObjectHeader(*it);
    if (h && h->parent == 0 && (h->kind == OBJ_CURVE || h->kind == OBJ_GROUP)) HostDisposeObject(*it);
  }
}

}  // namespace

int16_t FetchOutlineMetrics(HDC dc, OUTLINETEXTMETRIC* out, bool* filled) {
  *filled = false;
  DWORD size = GetOutlineTextMetrics(dc, 0, nullptr);
  if (size == 0 || size > 0x7FFF) return 0;
  HostHandle h = HostAllocHandle(static_cast<int32_t>(size), kHandleRelocatable);
  auto* otm = static_cast<OUTLINETEXTMETRIC*>(HostLockHandle(h));
  if (!otm) {
    if (h) HostFreeHandle(h);
    return -1;
  }
  otm->otmSize = 114;
  if (GetOutlineTextMetrics(dc, size, otm) && size >= sizeof(OUTLINETEXTMETRIC) && out) {
    std::memcpy(out, otm, sizeof *out);
    *filled = true;
  }
  HostFreeHandle(h);
  return 1;
}

void CreateFontList() {
  DisposeFontList();
  e.fonts = NewHostElementList();
  if (e.fonts && ElementCall<HEL_INIT>(e.fonts)(e.fonts, sizeof(OutlineFontRecord), 1) != 0) {
    ElementCall<HEL_DESTROY>(e.fonts)(e.fonts);
    e.fonts = nullptr;
  }
}

void DisposeFontList() {
  if (!e.fonts) return;
  ElementCall<HEL_DISPOSE_EACH>(e.fonts)(e.fonts, &DisposeFontRecord);
  ElementCall<HEL_DESTROY>(e.fonts)(e.fonts);
  e.fonts = nullptr;
}

int16_t FontKind(int16_t font, int16_t style) {
  HostBusyTick();
  OutlineFontRecord r{};
  // A font and style remembered as failed are refused without asking anyone again.
  if (LookUp(font, style, &r)) return r.failed ? 3 : 0;
  int16_t result = 0;
  if (TrueTypeUsable(font, style)) {
    if (RasterizerAvailable()) {
      AddRecord(font, style, kKindTrueType, false);
    } else {
      result = 1;
    }
  } else {
    LOGFONT lf{};
    if (PortLogFont(&lf) && AtmAccepts(lf)) {
      AddRecord(font, style, kKindAtm, false);
    } else {
      result = 3;
    }
  }
  if (result != 0) AddRecord(font, style, kKindNone, true);
  return result;
}

int16_t OpenOutlineBuild(int16_t mode) {
  if (e.open) CloseOutlineBuild(1);
  e.points.clear();
  e.built.clear();
  e.builder = HostOpenObjectBuilder(1);
  if (!e.builder) return -1;
  e.filled = mode == kFilled;
  if (e.filled) {
    uint8_t solid[8];
    std::memset(solid, 0xFF, sizeof solid);
    Builder<void (*)(const uint8_t*)>(68)(solid);
  }
  e.open = true;
  HostBeginBuildGroup();
  return 0;
}

int16_t CloseOutlineBuild(int16_t failure) {
  if (!e.open) return 0;
  int16_t group = HostEndBuildGroup(failure == 0 ? 1 : 0);
  if (group <= 0) DisposeStrays();
  e.built.clear();
  DestroyContourList();
  e.points.clear();
  e.points.shrink_to_fit();
  e.glyphBytes.clear();
  e.glyphBytes.shrink_to_fit();
  HostCloseObjectBuilder();
  e.builder = nullptr;
  e.open = false;
  return group;
}

namespace {

// Host values 193 and 303 at 0 for the length of a string (nothing else reads them meanwhile), so
// that each character's width is one measure and not five host calls.
void HoldWidthValues() {
  if (e.widthsHeld) return;
  int32_t zero = 0;
  HostGetSetValue(HV_193, &e.held193, kValueGet);
  HostGetSetValue(HV_303, &e.held303, kValueGet);
  HostGetSetValue(HV_193, &zero, kValueSet);
  HostGetSetValue(HV_303, &zero, kValueSet);
  e.widthsHeld = true;
}

void ReleaseWidthValues() {
  if (!e.widthsHeld) return;
  HostGetSetValue(HV_193, &e.held193, kValueSet);
  HostGetSetValue(HV_303, &e.held303, kValueSet);
  e.widthsHeld = false;
}

}  // namespace

Fixed HostWidth(const uint8_t* text, int16_t count, const StyleParms* run) {
  if (e.widthsHeld) return HostGetTextRunData(text, count, run);
  int32_t v193 = 0, v303 = 0, zero = 0;
  HostGetSetValue(HV_193, &v193, kValueGet);
  HostGetSetValue(HV_303, &v303, kValueGet);
  HostGetSetValue(HV_193, &zero, kValueSet);
  HostGetSetValue(HV_303, &zero, kValueSet);
  Fixed w = HostGetTextRunData(text, count, run);
  HostGetSetValue(HV_193, &v193, kValueSet);
  HostGetSetValue(HV_303, &v303, kValueSet);
  return w;
}

int16_t ConvertString(const uint8_t* text, int32_t count, const LongPt* pen, int16_t font, int16_t style,
                      int16_t size, Fixed hScale, Fixed vScale, const ColorRecord* color, const StyleParms* run) {
  if (!e.open || !text || !pen) return -1;
  NewRunSource();
  e.pen = *pen;
  const LongPt start = *pen;
  if (color) e.color = *color;
  bool filled = e.filled;
  if (style & kOpenStyles) e.filled = false;
  bool lines = (style & kLineStyles) != 0;
  if (lines) HostBeginBuildGroup();
  e.kind = OutlineKind(font, static_cast<int16_t>(style & kFontStyleMask));
  if (e.kind < 0) {
    if (lines) HostEndBuildGroup(0);
    e.filled = filled;
    return -1;
  }
  int16_t failure = 0;
  bool doubleByte = g.port && (g.port->textMode & kDoubleByteText);
  HoldWidthValues();
  for (int32_t i = 0; i < count && failure == 0; ++i) {
    const uint8_t* ch = text + i;
    Fixed w = 0;
    if (*ch > 32) {
      failure = CollectGlyph(ch, font, static_cast<int16_t>(style & kFontStyleMask), size, hScale, vScale);
      w = HostWidth(ch, 1, run);
      if (failure == 0) failure = BuildCharacterGroup(0, nullptr);
    } else {
      w = HostWidth(ch, 1, run) + (run ? run->spaceExtra : 0);
    }
    // Saturated: a pen past the range places no glyph (the next one fails).
    e.pen.h = static_cast<Fixed>(std::clamp<int64_t>(int64_t{e.pen.h} + w, INT32_MIN, INT32_MAX));
    // A lead byte and its trail byte are one character and one advance.
    if (doubleByte && i + 1 < count && HostCharCode967(ch, 0) == -1) ++i;
  }
  ReleaseWidthValues();
  EmptyContourList();
  if (failure == 0 && lines) DrawLines(style, start, e.pen);
  if (lines) {
    int16_t group = HostEndBuildGroup(failure == 0 ? 1 : 0);
    if (group > 0) e.built.push_back(group);
  }
  e.filled = filled;
  return failure;
}

int16_t ConvertOneCharacter(const uint8_t* text, const LongPt* pen, int16_t font, int16_t style, int16_t size,
                            Fixed hScale, Fixed vScale, const ColorRecord* color, int16_t angle, const LongPt* centre) {
  if (!e.open || !text || !pen) return -1;
  NewRunSource();
  e.pen = *pen;
  if (color) e.color = *color;
  bool filled = e.filled;
  if (style & kOpenStyles) e.filled = false;
  e.kind = OutlineKind(font, static_cast<int16_t>(style & kFontStyleMask));
  int16_t failure = 0;
  if (e.kind < 0) {
    failure = -1;
  } else if (text[0] > 32) {
    failure = CollectGlyph(text, font, static_cast<int16_t>(style & kFontStyleMask), size, hScale, vScale);
    if (failure != 0) failure = -1;
    if (failure == 0) failure = BuildCharacterGroup(angle, centre);
  }
  EmptyContourList();
  e.filled = filled;
  return failure;
}

// One contour list serves the whole build: made for its first character, emptied for each next.
void NewContourList() {
  EmptyContourList();
  if (!e.contours) {
    e.contours = NewHostElementList();
    if (e.contours && ElementCall<HEL_INIT>(e.contours)(e.contours, sizeof(GroupStruct), 1) != 0) {
      ElementCall<HEL_DESTROY>(e.contours)(e.contours);
      e.contours = nullptr;
    }
    e.contourSlots = 0;
  }
  e.lost = e.contours == nullptr;
  e.contoursKept = 0;
  // A contour left over from a character that failed does not belong to this one.
  e.points.clear();
}

void NewRunSource() {
  e.sourceReady = false;
  e.sourceFound = 0;
  e.outlineMetrics = -1;
}

void AddCubicSegment(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
  e.points.push_back(Transform(x0, y0));
  e.points.push_back(Transform(x1, y1));
  e.points.push_back(Transform(x2, y2));
  e.points.push_back(Transform(x3, y3));
}

void CloseContour() {
  if (e.points.empty()) return;
  const LongPt first = e.points.front(), last = e.points.back();
  if (std::abs(static_cast<int64_t>(last.v) - first.v) < kNearlyEqual &&
      std::abs(static_cast<int64_t>(last.h) - first.h) < kNearlyEqual) {
    e.points.back() = first;
    return;
  }
  LongPt closing[4];
  HostLineToBezier(last.h, last.v, first.h, first.v, closing);
  e.points.insert(e.points.end(), closing, closing + 4);
}

void EndContour() {
  if (e.points.empty()) return;
  const int32_t count = static_cast<int32_t>(e.points.size());
  // The contour's handle is made once, at its size: the path head and its points.
  HostHandle buffer = HostAllocHandle((count + 1) * 8, kHandleRelocatable);
  auto* p = buffer ? static_cast<PointList*>(HostLockHandle(buffer)) : nullptr;
  if (p) {
    std::memset(p, 0, sizeof(PointList));
    p->count = count;
    std::memcpy(p->Points(), e.points.data(), e.points.size() * sizeof(LongPt));
  }
  e.points.clear();
  if (!p) {
    if (buffer) HostFreeHandle(buffer);
    e.lost = true;
    return;
  }
  GroupStruct gs{};
  gs.buffer = buffer;
  HostCall483(buffer, gs.area);
  // A slot an earlier character left is written over; the list grows only past them.
  const bool reuse = e.contours && e.contoursKept < e.contourSlots;
  if (!e.contours || (reuse ? ElementCall<HEL_PUT>(e.contours)(e.contours, e.contoursKept + 1, &gs)
                            : ElementCall<HEL_APPEND>(e.contours)(e.contours, &gs)) != 0) {
    HostFreeHandle(buffer);
    e.lost = true;
  } else {
    if (!reuse) ++e.contourSlots;
    ++e.contoursKept;
  }
}

}  // namespace glyphcrv

using namespace glyphcrv;

DX_EXPORT int16_t findFontProc(void* element, intptr_t key) {
  const auto* r = static_cast<const OutlineFontRecord*>(element);
  uint32_t k = static_cast<uint16_t>(r->font) | static_cast<uint32_t>(static_cast<uint16_t>(r->style)) << 16;
  return k == static_cast<uint32_t>(key) ? 1 : 0;
}

DX_EXPORT void DisposeFontRecord(void* element) {
  auto* r = static_cast<OutlineFontRecord*>(element);
  // The record is packed: each handle is read and cleared through its own member access.
  for (size_t i = 0; i < sizeof(r->handles) / sizeof(r->handles[0]); ++i) {
    if (r->handles[i]) HostFreeHandle(r->handles[i]);
    r->handles[i] = 0;
  }
}

// Builds one contour as a path object (the view scale is the inverse one meanwhile: see
// BuildCharacterGroup); answers 0 so that the walk visits every contour.
DX_EXPORT int16_t createBezierGroupCharProc(void* element, intptr_t context) {
  auto* gs = static_cast<GroupStruct*>(element);
  auto* path = static_cast<const PointList*>(HostLockHandle(gs->buffer));
  if (!path || !e.builder) {
    e.lost = true;
    return 0;
  }
  int16_t before = HostGetBuiltObject();
  ProcSlot<DrawBezierProc>(e.builder, DP_BEZIER)(e.filled ? kDrawBandFill : kDrawFrame, path);
  int16_t built = HostGetBuiltObject();
  if (built <= 0 || built == before) {
    e.lost = true;  // the builder made nothing of it
  } else {
    e.built.push_back(built);
  }
  return 0;
}

DX_EXPORT void disposeGroupCharProc(void* element) {
  auto* gs = static_cast<GroupStruct*>(element);
  if (gs->buffer) HostFreeHandle(gs->buffer);
  gs->buffer = 0;
}
