// The host's PostScript driver: the DSC header, the host's procedure set ("dxdict", "dxinit",
// "dxterm") and the primitives drawn as PostScript (docs/host.md, "Printing").
//
// The drawing is in document units under "0 h translate 1 -1 scale" whatever the view: the
// primitives write the coordinates they are given, never the port's device mapping, so a job is
// the same byte for byte at every zoom and scroll position. Painting uses only the operators a
// separation procedure set redefines (fill, eofill, stroke, the colour operators, setoverprint,
// show, ashow, awidthshow, image, colorimage, imagemask).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "host/bitmap.h"
#include "host/dash.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/text.h"
#include "pipeline.h"
#include "print_job.h"

namespace hostapp {

using S = Host::State;

PrintState& ThePrintState(S& s) {
  if (!s.print) s.print = std::make_shared<PrintState>();
  return *s.print;
}

namespace print {
namespace {

// The driver flushes its text when this much is kept.
constexpr size_t kFlushAt = 1 << 16;

PrintState::PostScript& Ps(S& s) { return ThePrintState(s).ps; }

S* Running() {
  Pipeline* p = ThePipeline();
  return p ? p->s : nullptr;
}

std::string Pt(const LongPt& p) { return FixedNumber(p.h) + " " + FixedNumber(p.v); }

double Channel(uint16_t v) { return v / 65535.0; }

// The colour operator of a colour record, by its kind; a spot colour at `tint`. The registration
// colour paints on every plate: `setseparationgray` (0 black, 1 white, as setgray), which a
// separation procedure set defines for the plate it makes and the host's set otherwise defines on
// the All colorant.
std::string ColorText(const ColorRecord& c, double tint = 1) {
  if (c.flags & COLOR_REGISTRATION) {
    const double gray = 0.3 * Channel(c.red) + 0.59 * Channel(c.green) + 0.11 * Channel(c.blue);
    return Number(gray) + " setseparationgray";
  }
  const bool inks = (c.flags & (COLOR_CMYK | COLOR_PANTONE)) != 0;
  double cy = Channel(c.cyan), ma = Channel(c.magenta), ye = Channel(c.yellow), bk = Channel(c.black);
  if (!inks && (c.flags & COLOR_SPOT)) {  // a spot colour kept as RGB: its inks from the RGB
    cy = 1 - Channel(c.red), ma = 1 - Channel(c.green), ye = 1 - Channel(c.blue), bk = 0;
  }
  const std::string cmyk = Number(cy) + " " + Number(ma) + " " + Number(ye) + " " + Number(bk);
  if (c.flags & COLOR_SPOT) {
    const size_t n = std::min<size_t>(c.nameLength, kColorNameMax);
    return cmyk + " " + StringLiteral(c.name, n) + " findcmykcustomcolor " + Number(tint) + " setcustomcolor";
  }
  // Process inks go out as `setcmykoverprint` (no component marked -1, so the same colour): a
  // separation procedure set then knows the object's inks, which its overprint rules need (the
  // object's own overprint and the plates' flags); after `setcmykcolor` it knows none, and an
  // overprinting object would knock out. "dxdict" makes it `setcmykcolor` for other jobs.
  if (inks) return cmyk + " setcmykoverprint";
  return Number(Channel(c.red)) + " " + Number(Channel(c.green)) + " " + Number(Channel(c.blue)) + " setrgbcolor";
}

ColorRecord White() {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  c.red = c.green = c.blue = 0xFFFF;
  return c;
}

// A colour as the layer being drawn shows it (as LayerInkFor does on the screen): the layer's own
// colour where it overrides its objects' colours; halfway to the paper's white where it is
// greyed, which for inks is half of each ink and for a spot colour half its tint, so the spot
// keeps its plate.
struct LayerColor {
  ColorRecord color;
  double tint = 1;
};

LayerColor InLayer(const ColorRecord& c) {
  LayerColor out{c};
  const Pipeline* p = ThePipeline();
  if (!p) return out;
  const LayerInk& layer = p->layerInk;
  if (layer.overridden) {
    out.color = ColorRecord{};
    out.color.flags = COLOR_RGB;
    out.color.red = static_cast<uint16_t>(GetRValue(layer.color) * 257);
    out.color.green = static_cast<uint16_t>(GetGValue(layer.color) * 257);
    out.color.blue = static_cast<uint16_t>(GetBValue(layer.color) * 257);
  }
  if (!layer.grayed) return out;
  if (out.color.flags & COLOR_SPOT) {
    out.tint = 0.5;
    return out;
  }
  ColorRecord& g = out.color;
  for (uint16_t* v : {&g.red, &g.green, &g.blue}) *v = static_cast<uint16_t>((*v + 65536u) / 2);
  for (uint16_t* v : {&g.cyan, &g.magenta, &g.yellow, &g.black}) *v = static_cast<uint16_t>((*v + 1u) / 2);
  return out;
}

// `layered`: the colour is an object's, which its layer may change (the white of verb 4 is not).
void SetColor(S& s, const ColorRecord& c, bool layered = true) {
  const LayerColor in = layered ? InLayer(c) : LayerColor{c};
  std::string text = ColorText(in.color, in.tint);
  auto& ps = Ps(s);
  if (ps.color == text) return;
  ps.color = text;
  Emit(s, text + "\r\n");
}

void SetOverprint(S& s) {
  auto& ps = Ps(s);
  if (ps.overprintKnown && ps.overprint == ps.objectOverprint) return;
  ps.overprint = ps.objectOverprint;
  ps.overprintKnown = true;
  Emit(s, ps.overprint ? "true setoverprint\r\n" : "false setoverprint\r\n");
}

void SetStroke(S& s, const PortRecord& port, const DashState& dash) {
  auto& ps = Ps(s);
  std::string width = FixedNumber(std::max<Fixed>(+port.penWidth, +port.penHeight)) + " setlinewidth";
  if (ps.lineWidth != width) {
    ps.lineWidth = width;
    Emit(s, width + "\r\n");
  }
  std::string d = "[] 0 setdash";
  if (dash.on && dash.dash.count > 0 && dash.dash.count <= kDashMaxSegments) {
    d = "[";
    for (int i = 0; i < dash.dash.count; ++i) d += (i ? " " : "") + FixedNumber(dash.dash.lengths[i]);
    d += "] " + FixedNumber(dash.phase) + " setdash";
  }
  if (ps.dash != d) {
    ps.dash = d;
    Emit(s, d + "\r\n");
  }
}

const char kHex[] = "0123456789ABCDEF";

void HexByte(std::string& out, uint8_t b) {
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

bool Frames(int16_t flags) { return (flags & kDrawFrame) != 0; }

// A figure in the pattern of slot 2. A solid pattern paints in its fore colour and an empty one in
// its back colour; any other paints the back colour and over it the set bits in the fore colour
// (`imagemask`), on an 8-point grid from the page's corner as the screen lays it on its pixel
// grid, clipped to the fill or to the outline of the stroke (`strokepath`).
void PaintPatterned(S& s, const std::string& path, bool closed, bool evenOdd, bool fill, bool frame,
                    const PortRecord& port, const DashState& dash) {
  auto& ps = Ps(s);
  bool solid = true, empty = true;
  for (uint8_t row : ps.patternRows) solid = solid && row == 0xFF, empty = empty && row == 0;
  if (solid || empty) {
    const ColorRecord c = solid ? ps.patternFore : ps.patternBack;
    if (fill) {
      SetColor(s, c);
      Emit(s, "newpath " + path + (closed ? " closepath" : "") + (evenOdd ? " eofill\r\n" : " fill\r\n"));
    }
    if (frame) {
      SetColor(s, c);
      SetStroke(s, port, dash);
      Emit(s, "newpath " + path + (closed || fill ? " closepath" : "") + " stroke\r\n");
    }
    return;
  }
  const PrinterSetup& page = ThePrintState(s).printer;
  const int w = std::max(8, (page.width + 7) / 8 * 8), h = std::max(1, page.height);
  std::string rows = "[";
  for (uint8_t row : ps.patternRows) {
    rows += "<";
    for (int x = 0; x < w / 8; ++x) HexByte(rows, row);
    rows += ">";
  }
  rows += "]";
  const std::string W = std::to_string(w), H = std::to_string(h);
  auto layer = [&](const std::string& clip) {
    Emit(s, "gsave newpath " + clip + " newpath\r\n");
    SetColor(s, ps.patternBack);
    Emit(s, "0 0 moveto " + W + " 0 lineto " + W + " " + H + " lineto 0 " + H + " lineto closepath fill\r\n");
    SetColor(s, ps.patternFore);
    Emit(s, "/_pr " + rows + " def /_pn -1 def " + W + " " + H + " scale " + W + " " + H + " true [" + W + " 0 0 " + H +
                " 0 0] {/_pn _pn 1 add def _pr _pn 8 mod get} imagemask grestore\r\n");
    ForgetState(s);  // the colours went with the grestore
  };
  if (fill) layer(path + " closepath" + (evenOdd ? " eoclip" : " clip"));
  if (frame) {
    SetStroke(s, port, dash);
    layer(path + (closed || fill ? " closepath" : "") + " strokepath clip");
  }
}
bool Fills(int16_t flags) { return (flags & (kDrawFill | kDrawBandFill)) != 0; }

// Paints a path (its construction text, ending at the current point) by the verb: the fill in the
// fill colour first, then the frame in the line colour at the pen size. A figure that asks for a
// clip path paints nothing here. While a second stroke of one object is drawn (HostSetState659)
// only the stroke is painted, in the frame's colour when it has a frame, else the fill's.
void Paint(int16_t flags, const std::string& path, bool closed, bool evenOdd) {
  S* sp = Running();
  Pipeline* p = ThePipeline();
  if (!sp || !p || path.empty()) return;
  S& s = *sp;
  if (flags & kDrawClipPath) {  // the figure joins the clip path (closed), painting nothing
    auto& clip = Ps(s).clip;
    clip += (clip.empty() ? "" : " ") + path + " closepath";
    return;
  }
  const PortRecord& port = p->port;
  const bool white = (flags & kDrawFillWhite) && !Fills(flags);
  bool fill = ((flags & kDrawBandFill) != 0 || ((flags & kDrawFill) && port.portState.fillPattern != 0)) || white;
  bool frame = Frames(flags) && port.portState.penPattern != 0;
  const ColorRecord* strokeColor = &port.lineColor;
  if (Ps(s).strokeAgain) {
    if (!frame && fill) strokeColor = &port.fillColor;
    frame = frame || fill;
    fill = false;
  }
  if (!fill && !frame) return;
  SetOverprint(s);
  if (Ps(s).patternOn && !white) {
    // A pen style (slot 4) strokes in place of the pattern, in the line colour it put into the
    // port: the pattern paints the fill alone then.
    const bool penStyled = p->penStyle.on && frame;
    PaintPatterned(s, path, closed, evenOdd, fill, frame && !penStyled, port, p->dash);
    if (!penStyled) return;
    fill = false;
  }
  if (fill) {
    // A single-coloured fill style (slot 2) fills in its colour, as the screen does.
    const ColorRecord* styled = FillStyleColor(*p);
    SetColor(s, white ? White() : styled ? *styled : port.fillColor, !white);
    Emit(s, "newpath " + path + (closed ? " closepath" : "") + (evenOdd ? " eofill\r\n" : " fill\r\n"));
  }
  if (frame) {
    SetColor(s, *strokeColor);
    SetStroke(s, port, p->dash);
    Emit(s, "newpath " + path + (closed || fill ? " closepath" : "") + " stroke\r\n");
  }
}

std::string MoveLine(const std::vector<LongPt>& pts) {
  std::string t;
  for (size_t i = 0; i < pts.size(); ++i) t += (i ? " " : "") + Pt(pts[i]) + (i ? " lineto" : " moveto");
  return t;
}

using D = DPoint;

std::string DPt(const D& d) { return Number(d.x) + " " + Number(d.y); }

// The quarter-ellipse cubics of the ellipse in the rectangle, from angle a0 to a1 (radians,
// counter-clockwise from three o'clock on the page, y growing downward in document units).
std::string EllipsePath(double cx, double cy, double rx, double ry, double a0, double a1, bool moveFirst) {
  const double sweep = a1 - a0;
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  const double step = sweep / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto at = [&](double a) { return D{cx + rx * std::cos(a), cy - ry * std::sin(a)}; };
  auto tangent = [&](double a) { return D{-rx * std::sin(a), -ry * std::cos(a)}; };
  std::string t = DPt(at(a0)) + (moveFirst ? " moveto" : " lineto");
  for (int i = 0; i < pieces; ++i) {
    double b0 = a0 + i * step, b1 = b0 + step;
    D p0 = at(b0), p3 = at(b1), t0 = tangent(b0), t1 = tangent(b1);
    D c1{p0.x + k * t0.x, p0.y + k * t0.y}, c2{p3.x - k * t1.x, p3.y - k * t1.y};
    t += " " + DPt(c1) + " " + DPt(c2) + " " + DPt(p3) + " curveto";
  }
  return t;
}

double F(Fixed v) { return v / 65536.0; }

// ---- the primitives

void PsLine(const LongPt* from, const LongPt* to) {
  Pipeline* p = ThePipeline();
  if (!from || !to || !p) return;
  // Heads a tool announced for this line: its shaft ends at their bases, they follow it.
  std::vector<LongPt> path{*from, *to};
  const AnnouncedHeads heads = TakeAnnouncedHeads(*p, path);
  Paint(kDrawFrame, Pt(path[0]) + " moveto " + Pt(path[1]) + " lineto", false, false);
  DrawAnnouncedHeads(heads);
  if (S* s = Running()) Ps(*s).pen = *to;
}

void PsMoveTo(const LongPt* pt) {
  S* s = Running();
  Pipeline* p = ThePipeline();
  if (!s || !p || !pt) return;
  Ps(*s).pen = *pt;
  p->port.penPosition = *pt;
}

void PsLineTo(const LongPt* pt) {
  S* s = Running();
  Pipeline* p = ThePipeline();
  if (!s || !p || !pt) return;
  LongPt from = Ps(*s).pen;
  PsLine(&from, pt);
  p->port.penPosition = *pt;
}

std::string RectPath(const LongRect& r) {
  return Pt(LongPt{r.top, r.left}) + " moveto " + Pt(LongPt{r.top, r.right}) + " lineto " +
         Pt(LongPt{r.bottom, r.right}) + " lineto " + Pt(LongPt{r.bottom, r.left}) + " lineto";
}

void PsRect(int16_t flags, const LongRect* r) {
  if (r) Paint(flags, RectPath(*r), true, false);
}

void PsOval(int16_t flags, const LongRect* r) {
  if (!r) return;
  const double cx = (F(r->left) + F(r->right)) / 2, cy = (F(r->top) + F(r->bottom)) / 2;
  const double rx = (F(r->right) - F(r->left)) / 2, ry = (F(r->bottom) - F(r->top)) / 2;
  Paint(flags, EllipsePath(cx, cy, rx, ry, 0, 2 * M_PI, true), true, false);
}

void PsRoundRect(int16_t flags, const LongRect* r, Fixed cornerWidth, Fixed cornerHeight) {
  if (!r) return;
  const double l = F(r->left), t = F(r->top), rr = F(r->right), b = F(r->bottom);
  const double rx = std::clamp(F(cornerWidth) / 2, 0.0, (rr - l) / 2), ry = std::clamp(F(cornerHeight) / 2, 0.0, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    PsRect(flags, r);
    return;
  }
  // Counter-clockwise on the page from the top right corner, each corner a quarter ellipse.
  std::string path = EllipsePath(rr - rx, t + ry, rx, ry, 0, M_PI / 2, true);
  path += " " + EllipsePath(l + rx, t + ry, rx, ry, M_PI / 2, M_PI, false);
  path += " " + EllipsePath(l + rx, b - ry, rx, ry, M_PI, 1.5 * M_PI, false);
  path += " " + EllipsePath(rr - rx, b - ry, rx, ry, 1.5 * M_PI, 2 * M_PI, false);
  Paint(flags, path, true, false);
}

void PsArc(int16_t flags, const LongRect* r, Fixed start, Fixed sweep) {
  if (!r) return;
  const double cx = (F(r->left) + F(r->right)) / 2, cy = (F(r->top) + F(r->bottom)) / 2;
  const double rx = (F(r->right) - F(r->left)) / 2, ry = (F(r->bottom) - F(r->top)) / 2;
  double a0 = F(start), sw = std::clamp(F(sweep), -2 * M_PI, 2 * M_PI);
  if (std::fabs(sw) >= 2 * M_PI - 1e-9) {
    PsOval(flags, r);
    return;
  }
  std::string arc = EllipsePath(cx, cy, rx, ry, a0, a0 + sw, true);
  // A filled arc is a pie: the arc, the centre and closed; a framed one the arc alone.
  const bool fill = Fills(flags);
  if (fill) arc = Number(cx) + " " + Number(cy) + " moveto " + EllipsePath(cx, cy, rx, ry, a0, a0 + sw, false);
  Paint(flags, arc, fill, false);
}

void PsPolygon(int16_t flags, const PointList* list) {
  std::vector<LongPt> pts = ListPoints(list);
  Pipeline* p = ThePipeline();
  if (pts.size() < 2 || !p) return;
  // A filled polygon is closed (as the screen's Polygon), a framed one open (a polyline), and
  // only an open one takes heads a tool announced.
  AnnouncedHeads heads;
  if (!Fills(flags) && !(flags & kDrawClipPath)) {
    heads = TakeAnnouncedHeads(*p, pts);
  } else {
    p->arrowsAnnounced = false;
  }
  Paint(flags, MoveLine(pts), Fills(flags), true);
  DrawAnnouncedHeads(heads);
  p->port.arrowsOn = 0;
}

// The sub-paths of a cubic list, four points a segment: a new one starts where a segment does
// not begin at the previous one's end (the contours of a compound path).
std::string CubicPath(const std::vector<D>& c, const std::vector<LongPt>* raw, int* subpaths) {
  std::string t;
  *subpaths = 0;
  for (size_t i = 0; i + 3 < c.size(); i += 4) {
    bool fresh = i == 0 || (raw ? !((*raw)[i] == (*raw)[i - 1]) : (c[i].x != c[i - 1].x || c[i].y != c[i - 1].y));
    if (fresh) {
      t += (t.empty() ? "" : " ") + DPt(c[i]) + " moveto";
      ++*subpaths;
    }
    t += " " + DPt(c[i + 1]) + " " + DPt(c[i + 2]) + " " + DPt(c[i + 3]) + " curveto";
  }
  return t;
}

void PsBezier(int16_t flags, const PointList* list) {
  std::vector<LongPt> pts = ListPoints(list);
  if (pts.size() < 4) return;
  std::vector<D> d;
  for (const LongPt& p : pts) d.push_back(D{F(p.h), F(p.v)});
  int subpaths = 0;
  std::string path = CubicPath(d, &pts, &subpaths);
  Paint(flags, path, Fills(flags), subpaths > 1);
}

// The smooth curve through the points (Catmull-Rom as cubics, as the screen draws it).
void PsSmoothPoly(int16_t flags, const PointList* list) {
  std::vector<LongPt> pts = ListPoints(list);
  if (pts.size() < 2) return;
  std::vector<D> p;
  for (const LongPt& q : pts) p.push_back(D{F(q.h), F(q.v)});
  const std::vector<D> c = SmoothCubics(p);
  int subpaths = 0;
  Paint(flags, CubicPath(c, nullptr, &subpaths), Fills(flags), false);
}

void PsLowPolygon(int16_t, const DevicePoint*, int32_t) {
  // Device points have no place in a job drawn in document units; the host's own polygon
  // procedure (PsPolygon) has the document points.
}

// ---- text

// The PostScript font of a host face and style (bold 1, italic 2): the standard 35 fonts the
// faces are metric-compatible with.
std::string FontName(int font, int style) {
  const bool bold = style & 1, italic = style & 2;
  switch (font) {
    case 2:
      return std::string("Courier") + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "");
    case 3:
      return std::string("Times-") + (bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Roman");
    default:  // System and Arial
      return std::string("Helvetica") + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "");
  }
}

// A run's colour: the document colour its style names (+48, `colorEntry`) while the style still
// shows that colour, so spot and process text keeps its inks and plate; else its RGB.
ColorRecord RunColor(S& s, const TextAttributeRecord* a) {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  if (!a) return c;
  c.red = a->color[0];
  c.green = a->color[1];
  c.blue = a->color[2];
  int16_t entry = 0;
  std::memcpy(&entry, reinterpret_cast<const uint8_t*>(a) + offsetof(TextAttributeRecord, colorEntry), sizeof entry);
  const std::vector<ColorRecord> colors = entry > 0 ? DocumentColors(s) : std::vector<ColorRecord>{};
  if (entry > 0 && static_cast<size_t>(entry) <= colors.size()) {
    const ColorRecord& named = colors[static_cast<size_t>(entry) - 1];
    if (named.red >> 8 == c.red >> 8 && named.green >> 8 == c.green >> 8 && named.blue >> 8 == c.blue >> 8) return named;
  }
  return c;
}

double Ratio(int16_t num, int16_t den) { return num > 0 && den > 0 ? static_cast<double>(num) / den : 1.0; }

int16_t PsTextRun(int16_t count, const uint8_t* text, StyleParms* sp, WizPtrParms*) {
  S* s = Running();
  Pipeline* p = ThePipeline();
  if (!s || !p || !text || count <= 0 || !sp) return 0;
  auto& ps = Ps(*s);
  const double hs = Ratio(sp->hScaleNum, sp->hScaleDen), vs = Ratio(sp->vScaleNum, sp->vScaleDen);
  const double size = sp->size;
  std::string font = "/" + FontName(sp->font, sp->style) + " findfont " + Number(size) + " scalefont [" +
                     Number(hs) + " 0 0 " + Number(-vs) + " 0 0] makefont setfont";
  if (ps.font != font) {
    ps.font = font;
    Emit(*s, font + "\r\n");
  }
  SetOverprint(*s);
  SetColor(*s, RunColor(*s, sp->attributes));
  // Control characters (a line break, a tab) go out as spaces, as the screen shows them.
  std::string shown(reinterpret_cast<const char*>(text), static_cast<size_t>(count));
  for (char& ch : shown) ch = static_cast<unsigned char>(ch) < 32 ? ' ' : ch;
  std::string t = Pt(p->port.penPosition) + " moveto ";
  const std::string str = StringLiteral(shown.data(), shown.size());
  if (sp->spaceExtra != 0) {
    t += FixedNumber(sp->spaceExtra) + " 0 32 " + FixedNumber(sp->kerning) + " 0 " + str + " awidthshow";
  } else if (sp->kerning != 0) {
    t += FixedNumber(sp->kerning) + " 0 " + str + " ashow";
  } else {
    t += str + " show";
  }
  Emit(*s, t + "\r\n");
  p->port.penPosition.h = static_cast<Fixed>(std::clamp<int64_t>(int64_t{p->port.penPosition.h} + sp->width, INT32_MIN, INT32_MAX));
  return 0;
}

void PsTextAt(int32_t, const LongPt*, const LongPt*, int16_t, const char*) {}
void PsETextOut(uint16_t, int16_t, int16_t, const char*, int16_t) {}

// ---- bitmaps

void PsImage(int16_t flags, const LongRect* dest, const PaintObjectData* image) {
  S* sp = Running();
  Pipeline* p = ThePipeline();
  if (!sp || !p || !dest || !image || !(flags & (kDrawFrame | kDrawFill))) return;
  S& s = *sp;
  const DibInfoHeader& h = image->info;
  const int bits = h.biBitCount;
  const int64_t palette = BitmapPaletteCount(bits, h.biClrUsed);
  const int64_t stride = BitmapRowStride(h.biWidth, bits);
  if (!BitmapDepthAllowed(bits) || h.biWidth < 1 || h.biHeight < 1 ||
      !BitmapBlockValid(image, BitmapRowsOffset(palette) + stride * h.biHeight)) {
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(image);
  const uint8_t* rows = bytes + image->rowsOffset;
  const uint8_t* quads = bytes + kPaintPaletteOffset;
  const int w = h.biWidth, ht = h.biHeight;
  SetOverprint(s);
  std::string t = "gsave " + Pt(LongPt{dest->top, dest->left}) + " translate " + FixedNumber(dest->right - dest->left) +
                  " " + FixedNumber(dest->bottom - dest->top) + " scale\r\n";
  t += std::to_string(w) + " /_w xdf " + std::to_string(ht) + " /_h xdf\r\n";
  auto pixel = [&](int row, int x) -> int {  // the palette index of an indexed pixel
    const uint8_t* r = rows + static_cast<int64_t>(row) * stride;
    if (bits == 8) return r[x];
    if (bits == 4) return (r[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
    return (r[x / 8] >> (7 - (x & 7))) & 1;
  };
  std::string data;
  int samples = 0;
  auto put = [&](uint8_t b) {
    HexByte(data, b);
    if (++samples % 32 == 0) data += "\r\n";
  };
  if (bits == 1) {
    // Clear bits are the back colour, set bits the fore colour (as the screen draws them).
    SetColor(s, p->port.fillColor);
    Emit(s, t);
    t.clear();
    Emit(s, "newpath 0 0 moveto 1 0 lineto 1 1 lineto 0 1 lineto closepath fill\r\n");
    SetColor(s, p->port.lineColor);
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < ht; ++y) {
      for (int x = 0; x < rowBytes; ++x) put(rows[static_cast<int64_t>(y) * stride + x]);
    }
    Emit(s, "/_st " + std::to_string(rowBytes) + " string def _w _h true _imatrix {currentfile _st readhexstring pop} imagemask\r\n");
  } else {
    bool gray = bits <= 8;
    for (int64_t i = 0; gray && i < palette; ++i) gray = quads[4 * i] == quads[4 * i + 1] && quads[4 * i + 1] == quads[4 * i + 2];
    for (int y = 0; y < ht; ++y) {
      const uint8_t* r = rows + static_cast<int64_t>(y) * stride;
      for (int x = 0; x < w; ++x) {
        uint8_t red, green, blue;
        if (bits == 24) {
          blue = r[3 * x], green = r[3 * x + 1], red = r[3 * x + 2];
        } else {
          const int64_t index = std::min<int64_t>(pixel(y, x), palette - 1);
          blue = quads[4 * index], green = quads[4 * index + 1], red = quads[4 * index + 2];
        }
        if (gray) {
          put(red);
        } else {
          put(red), put(green), put(blue);
        }
      }
    }
    t += gray ? "/_st _w string def _w _h 8 _imatrix {currentfile _st readhexstring pop} image\r\n"
              : "/_st _w 3 mul string def _w _h 8 _imatrix {currentfile _st readhexstring pop} false 3 colorimage\r\n";
    Emit(s, t);
  }
  if (samples % 32 != 0) data += "\r\n";
  Emit(s, data);
  Emit(s, "grestore\r\n");
}

// Slots 49, 50 and 51: the clip as the screen makes it. The figures drawn with verb 128 become the
// clip, even-odd where they overlap (a compound outline keeps its holes), inside a gsave that
// the matching restore ends; what the driver knew of the state before it holds again then, so it
// forgets it.
void PsSaveClip() {
  S* s = Running();
  if (!s) return;
  Emit(*s, "gsave\r\n");
  ++Ps(*s).saves;
}

void PsClipToPath() {
  S* s = Running();
  if (!s) return;
  std::string clip;
  clip.swap(Ps(*s).clip);
  // No figure clips everything away, as an empty region does on the screen.
  Emit(*s, clip.empty() ? "newpath 0 0 moveto closepath clip newpath\r\n" : "newpath " + clip + " eoclip newpath\r\n");
}

void PsRestoreClip() {
  S* s = Running();
  if (!s || Ps(*s).saves == 0) return;
  --Ps(*s).saves;
  Emit(*s, "grestore\r\n");
  ForgetState(*s);
}

// DrawProcTable slot 2: the pattern the figures that follow are painted in; none (a null
// pattern) paints them in their own colours again.
void PsSetPattern(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back) {
  S* s = Running();
  if (!s) return;
  auto& ps = Ps(*s);
  ps.patternOn = pattern != nullptr;
  if (!pattern) return;
  std::memcpy(ps.patternRows, pattern, sizeof ps.patternRows);
  // Tools hand records that lie inside their port copies: read them by bytes.
  ColorRecord black{};
  black.flags = COLOR_RGB;
  ps.patternFore = black;
  ps.patternBack = White();
  if (fore) std::memcpy(&ps.patternFore, fore, sizeof ps.patternFore);
  if (back) std::memcpy(&ps.patternBack, back, sizeof ps.patternBack);
}

// DrawProcTable slot 25: the kind of the output being made (5: separations), kept for the job.
void PsSetPrintKind(int16_t kind) {
  if (S* s = Running()) ThePrintState(*s).printKind = kind;
}

}  // namespace

std::string Number(double v) {
  if (!std::isfinite(v)) v = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.5f", v);
  std::string t = text;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  if (t == "-0" || t.empty()) t = "0";
  return t;
}

std::string FixedNumber(Fixed v) { return Number(v / 65536.0); }

std::string StringLiteral(const char* text, size_t length) {
  std::string out = "(";
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

void Emit(S& s, const std::string& text) {
  auto& ps = Ps(s);
  ps.buffer += text;
  if (ps.buffer.size() >= kFlushAt) Flush(s);
}

int16_t Flush(S& s) {
  auto& ps = Ps(s);
  if (ps.buffer.empty()) return 0;
  std::string out;
  out.swap(ps.buffer);
  HostProc* table = OutputTableInForce();
  return table ? OutputProc<OP_WRITE_OUTPUT>(table)(out.data(), static_cast<int32_t>(out.size())) : -1;
}

void ForgetState(S& s) {
  auto& ps = Ps(s);
  ps.color.clear();
  ps.lineWidth.clear();
  ps.dash.clear();
  ps.font.clear();
  ps.overprintKnown = false;
}

void WriteHeader(S& s, int left, int top, int right, int bottom, const std::string& title, const std::string& date,
                 int pages) {
  std::string t = pages > 0 ? "%!PS-Adobe-3.0\r\n" : "%!PS-Adobe-3.0 EPSF-3.0\r\n";
  t += "%%BoundingBox: " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
       std::to_string(bottom) + "\r\n";
  std::string shown = title;
  for (char& c : shown) c = static_cast<unsigned char>(c) < 32 ? ' ' : c;
  t += "%%Title: " + shown + "\r\n";
  t += "%%Creator: Draxel\r\n";
  t += "%%CreationDate: " + date + "\r\n";
  // An EPS file says how many %%Page comments it holds: none for one a tool writes whole, the
  // page count for a page set the host writes (pages given negative).
  t += "%%Pages: " + std::to_string(pages > 0 ? pages : -pages) + "\r\n";
  t += "%%DocumentNeededResources: font Helvetica Times-Roman Courier\r\n";
  t += "%%LanguageLevel: 2\r\n";
  Emit(s, t);
}

// The host's procedure set. `xdf` defines with the value first; `_imatrix` is the image matrix of
// a _w x _h bitmap whose rows come bottom row first into the unit square of a page drawn with y
// growing downward; `id` (1) sets the host's initial line state; `fd` (1) says fonts are made
// for that downward y (the drawing's makefont flips them). The custom colour operators are
// defined only where the interpreter lacks them: a separation procedure set that redefines them
// is loaded before and wins.
bool WriteResource(S& s, const std::string& name) {
  if (name == "dxdict") {
    Emit(s,
         "/dxdict 40 dict def dxdict begin\r\n"
         "/xdf {exch def} bind def\r\n"
         "/_imatrix {[_w 0 0 _h neg 0 _h]} bind def\r\n"
         "/id {1 eq {0 setlinejoin 0 setlinecap 10 setmiterlimit [] 0 setdash} if} bind def\r\n"
         "/fd {/_fd xdf} bind def\r\n"
         "/_w 1 def /_h 1 def /_st 1 string def /_fd 1 def\r\n"
         "end\r\n"
         "/findcmykcustomcolor where {pop} {/findcmykcustomcolor {5 array astore} bind def} ifelse\r\n"
         "/setcustomcolor where {pop} {/setcustomcolor {exch aload pop pop 4 {4 index mul 4 1 roll} repeat "
         "setcmykcolor pop} bind def} ifelse\r\n"
         "/setoverprint where {pop} {/setoverprint {pop} bind def} ifelse\r\n"
         "/setcmykoverprint where {pop} {/setcmykoverprint {4 {dup -1 eq {pop 0} if 4 1 roll} repeat "
         "setcmykcolor} bind def} ifelse\r\n"
         "/setseparationgray where {pop} {/setseparationgray {[/Separation /All /DeviceGray {1 exch sub}] "
         "setcolorspace 1 exch sub setcolor} bind def} ifelse\r\n");
    return true;
  }
  if (name == "dxinit") {
    Emit(s, "dxdict begin\r\n");
    ForgetState(s);
    return true;
  }
  if (name == "dxterm") {
    Emit(s, "end\r\n");
    return true;
  }
  return false;
}

// The label is written in the page setup, before the page's "0 h translate 1 -1 scale": it makes
// that flip of the area itself. It is black on every plate of a separation job, as the marks are
// (setseparationgray where the interpreter or a procedure set has it).
void WriteLabel(S& s, const LongRect& area) {
  auto& job = ThePrintState(s);
  std::string label = job.title + "  " + DateText(s);
  Emit(s, "gsave 0 " + FixedNumber(area.top + area.bottom) + " translate 1 -1 scale "
              "/Helvetica findfont 7 scalefont [1 0 0 -1 0 0] makefont setfont "
              "/setseparationgray where {pop 0 setseparationgray} {0 setgray} ifelse " +
              FixedNumber(area.left + (4 << 16)) + " " + FixedNumber(area.top + (9 << 16)) + " moveto " +
              StringLiteral(label.data(), label.size()) + " show grestore\r\n");
}

std::string DateText(S& s) {
  uint16_t date = 0, time = 0;
  s.self->Call(HostGetDosDateTime.kNumber, {reinterpret_cast<intptr_t>(&date), reinterpret_cast<intptr_t>(&time)});
  const int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d/%d", month, day, year);
  return text;
}

bool PostScriptOn(S& s) { return s.print && s.print->ps.on; }

void BeginPostScript(S& s) {
  auto& ps = Ps(s);
  if (ps.on) return;
  HostProc* t = reinterpret_cast<HostProc*>(s.self->Call(HostGetDrawProcs.kNumber, {}));
  if (!t) return;
  SetDrawProc<DP_SET_PATTERN>(t, &PsSetPattern);
  SetDrawProc<DP_MOVE_TO>(t, &PsMoveTo);
  SetDrawProc<DP_LINE_TO>(t, &PsLineTo);
  SetDrawProc<DP_LINE>(t, &PsLine);
  SetDrawProc<DP_RECT>(t, &PsRect);
  SetDrawProc<DP_ROUND_RECT>(t, &PsRoundRect);
  SetDrawProc<DP_OVAL>(t, &PsOval);
  SetDrawProc<DP_ARC>(t, &PsArc);
  SetDrawProc<DP_POLYGON>(t, &PsPolygon);
  SetDrawProc<DP_SMOOTH_POLY>(t, &PsSmoothPoly);
  SetDrawProc<DP_BEZIER>(t, &PsBezier);
  SetDrawProc<DP_LOW_POLYGON>(t, &PsLowPolygon);
  SetDrawProc<DP_TEXT_RUN>(t, &PsTextRun);
  SetDrawProc<DP_TEXT_AT>(t, &PsTextAt);
  SetDrawProc<DP_ETEXT_OUT>(t, &PsETextOut);
  SetDrawProc<DP_DRAW_IMAGE>(t, &PsImage);
  SetDrawProc<DP_SAVE_CLIP>(t, &PsSaveClip);
  SetDrawProc<DP_RESTORE_CLIP>(t, &PsRestoreClip);
  t[DP_CLIP_TO_PATH] = reinterpret_cast<HostProc>(&PsClipToPath);
  ps = PrintState::PostScript{};
  ps.on = true;
}

void EndPostScript(S& s) {
  auto& ps = Ps(s);
  if (!ps.on) return;
  while (ps.saves > 0) PsRestoreClip();  // a save nobody restored does not outlive the output
  Flush(s);
  ps.on = false;
  s.self->Call(HostRestoreDrawProcs.kNumber, {});
}

void NoteObject(S& s, const HostObject& o, ColorRecord* line, ColorRecord* fill) {
  if (!PostScriptOn(s)) return;
  *line = KeptColorRecord(o, true);
  *fill = KeptColorRecord(o, false);
  Ps(s).objectOverprint = (o.header->flags & OBJ_FLAG_OVERPRINT) != 0;
}

void FillPrintSlots(HostProc* table) { table[25] = reinterpret_cast<HostProc>(&PsSetPrintKind); }

}  // namespace print
}  // namespace hostapp
