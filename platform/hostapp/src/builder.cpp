// The object builder: a table in the DrawProcTable layout whose procedures, instead of drawing,
// make objects. Importers "draw" a foreign file into it and the text-to-outline tool "draws" its
// glyph contours into it; both then receive ordinary objects of the current layer.
//
// Mapping: a point p handed to a shape slot becomes the document point (p - origin) x scale, with
// the port's origin (+295/+299) and first scale pair (+307/+311): the same state the host's
// slots 27/28 (scale) and 31/32 (origin) set and read, so a caller may set them through the
// builder's table or the DrawProcTable in force alike. A pen size is scaled the same way.
//
// Attributes: slot 1 resets them (a one-unit solid black pen, no fill, white fill colour, the
// port's text words to font 0, size 12, plain). The shape flags decide what an object shows:
// bit 0 frames it with the pen pattern and colour, bit 1 fills it with the fill pattern and
// colour, and 8 (a band of a fill) fills it with the pen's pattern and colour, so a shape drawn
// with verb 8 after a solid pen pattern is a solid area of the pen colour.
//
// Grouping: objects are made linked at the front of the current layer. While group levels are
// open (HostBeginBuildGroup), each new object joins the innermost level instead, and is linked
// only when its level closes with nothing around it (an object that is going to be a member is
// never put into the layer list only to be taken out again: an import of n objects stays
// O(n log n)); closing a level with keep 1 groups what it holds (one object stays itself) and
// the result joins the level around it, or the layer; keep 0 disposes what it holds.
// HostSetBuildGrouping(0) keeps new objects out of the levels, linked (a caller that means to
// combine them itself). Closing the builder closes the levels still open, keeping their
// objects, so nothing built is ever lost.
//
// HostGetBuiltObject answers the object the last shape made, 0 when that shape made none; then
// HostMemError says why: -108 memory, -109 the document holds as many objects as it can number.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bind.h"
#include "bitmaps.h"
#include "hostapp/outline.h"
#include "pipeline.h"
#include "services_gradient.h"
#include "text_model.h"
#include "win/kernel.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kMaxPoints = 1 << 20;

struct Builder {
  int depth = 0;  // opens not yet closed
  DrawTable table{};
  bool tableMade = false;
  bool failOpen = false;

  // Attributes.
  Fixed penW = 0x10000, penH = 0x10000;
  uint16_t penColor[3] = {0, 0, 0};
  uint16_t fillColor[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  uint8_t penPattern = 1;
  uint8_t fillPattern = 0;
  int16_t dashMode = 0;
  DashRecord dash{};  // slot 10's pattern: the object dash of what is framed while dashing is on
  LongPt penPosition{};
  Fixed textScaleH = 0x10000, textScaleV = 0x10000;

  std::vector<std::vector<int16_t>> levels;
  bool grouping = true;
  int16_t lastBuilt = 0;

  std::vector<uint8_t> pointBytes;  // a point-list object's bytes while it is made
};

Builder& B() {
  static Builder& b = *new Builder;  // never destroyed: a host ending at exit still uses it
  return b;
}

void ResetAttributes(Builder& b) {
  b.penW = b.penH = 0x10000;
  std::fill(std::begin(b.penColor), std::end(b.penColor), uint16_t{0});
  std::fill(std::begin(b.fillColor), std::end(b.fillColor), uint16_t{0xFFFF});
  b.penPattern = 1;
  b.fillPattern = 0;
  b.dashMode = 0;
  b.dash = DashRecord{};
  b.textScaleH = b.textScaleV = 0x10000;
}

Fixed Sat(long double v) {
  if (!(v > -2147483648.0L)) return INT32_MIN;
  if (v > 2147483647.0L) return INT32_MAX;
  return static_cast<Fixed>(std::llround(v));
}

// (p - origin) x scale as a 16.16 product, to the nearest unit (halves away from zero), saturating.
// In integers: the distance is below 2^32 and the scale below 2^31, so the product is exact in 64 bits.
Fixed ScaledFromOrigin(Fixed p, Fixed origin, Fixed scale) {
  const int64_t n = (int64_t{p} - origin) * scale;
  const int64_t rounded = n >= 0 ? (n + 0x8000) >> 16 : -((-n + 0x8000) >> 16);
  return static_cast<Fixed>(std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
}

LongPt ToDoc(const LongPt& p) {
  Pipeline* pl = ThePipeline();
  if (!pl) return p;
  const PortRecord& port = pl->port;
  return LongPt{ScaledFromOrigin(p.v, port.originV, port.scale[kPortScaleV]),
                ScaledFromOrigin(p.h, port.originH, port.scale[kPortScaleH])};
}

LongRect ToDoc(const LongRect& r) {
  LongPt a = ToDoc(LongPt{r.top, r.left}), b = ToDoc(LongPt{r.bottom, r.right});
  return LongRect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}

Fixed ScaleLength(Fixed len, bool horizontal) {
  Pipeline* pl = ThePipeline();
  if (!pl) return len;
  Fixed sc = pl->port.scale[horizontal ? kPortScaleH : kPortScaleV];
  return Sat(std::fabs(static_cast<long double>(len) * (sc / 65536.0L)));
}

// A pattern's 8 bytes as the object's pattern number: none, or solid (the host keeps no pattern
// table of its own; any pattern with set bits paints).
uint8_t PatternNumber(const uint8_t* bytes) {
  if (!bytes) return 0;
  for (int i = 0; i < 8; ++i) {
    if (bytes[i]) return 1;
  }
  return 0;
}

void ColorWords(const ColorRecord* c, uint16_t* out) {
  if (!c) return;
  out[0] = c->red;
  out[1] = c->green;
  out[2] = c->blue;
}

bool Grouping(const Builder& b) { return !b.levels.empty() && b.grouping; }

// Puts a new object into the innermost level, or leaves it in the layer (Make linked it).
void Place(S& s, int16_t object) {
  Builder& b = B();
  b.lastBuilt = object;
  if (Grouping(b)) b.levels.back().push_back(object);
}

// A new object of `kind` with `bytes` as its data and the builder's attributes for `flags`;
// 0 when none could be made (HostMemError says why).
int16_t Make(S& s, uint8_t kind, int16_t flags, const void* bytes, int64_t size) {
  Builder& b = B();
  // A shape that could not be made is no built object: HostGetBuiltObject answers 0 after it,
  // not the shape before.
  b.lastBuilt = 0;
  int16_t n = NewObject(s, !Grouping(b));
  if (n < 0) return 0;  // HostMemError says why: the document is full, or the layer could not grow
  if (size > 0 && !SetData(s, n, bytes, size, HostOpenObjectBuilder.kNumber)) {
    DisposeObject(s, n);
    s.memError = kHostMemFull;
    return 0;
  }
  ObjectHeader& h = *FindObject(s, n)->header;
  h.kind = kind;
  Fixed pw = ScaleLength(b.penW, true), ph = ScaleLength(b.penH, false);
  h.penWidth = static_cast<int8_t>(std::clamp(pw >> 16, -128, 127));
  h.penWidthFraction = static_cast<uint8_t>((pw >> 8) & 0xFF);
  h.penHeight = static_cast<int8_t>(std::clamp(ph >> 16, -128, 127));
  h.penHeightFraction = static_cast<uint8_t>((ph >> 8) & 0xFF);
  bool frame = (flags & kDrawFrame) != 0;
  bool fill = (flags & kDrawFill) != 0;
  bool band = !fill && (flags & kDrawBandFill) != 0;
  h.penPattern = frame ? b.penPattern : 0;
  h.fillPattern = fill ? b.fillPattern : band ? b.penPattern : 0;
  std::memcpy(h.foreColor, b.penColor, sizeof h.foreColor);
  std::memcpy(h.backColor, band ? b.penColor : b.fillColor, sizeof h.backColor);
  // A framed shape made while dashing is on carries the dash in force as its own.
  if (frame && b.dashMode && b.dash.count > 0 && kind >= OBJ_LINE && kind <= OBJ_CURVE) s.objectDashes[n] = b.dash;
  return n;
}

// A point-list object (polygon or curve) from a caller's list, mapped. The object's bytes are
// laid out in the builder's one working buffer (kept from shape to shape, so a contour costs no
// allocation of the builder's own) and copied once, into the object's data.
int16_t MakePointList(uint8_t kind, int16_t flags, const PointList* list, bool closeIt, uint16_t headerFlags) {
  S& s = CurrentState();
  Builder& b = B();
  b.lastBuilt = 0;
  if (!list || list->count <= 0 || list->count > kMaxPoints) return 0;
  const int32_t given = list->count;
  const LongPt first = ToDoc(list->At(1)), last = ToDoc(list->At(given));
  const bool closing = closeIt && given > 1 && !(first == last);
  const int32_t count = given + (closing ? 1 : 0);
  std::vector<uint8_t>& bytes = b.pointBytes;
  bytes.resize(static_cast<size_t>(PointListSize(count)));
  std::memset(bytes.data(), 0, 4);
  std::memcpy(bytes.data() + 4, &count, 4);
  // The bounds are taken on the way (the closing point is the first again).
  uint8_t* at = bytes.data() + 8;
  LongRect bounds{first.v, first.h, first.v, first.h};
  for (int32_t i = 1; i <= given; ++i, at += sizeof(LongPt)) {
    const LongPt p = i == 1 ? first : i == given ? last : ToDoc(list->At(i));
    std::memcpy(at, &p, sizeof p);
    bounds = LongRect{std::min(bounds.top, p.v), std::min(bounds.left, p.h), std::max(bounds.bottom, p.v),
                      std::max(bounds.right, p.h)};
  }
  if (closing) std::memcpy(at, &first, sizeof first);
  int16_t n = Make(s, kind, flags, bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!n) return 0;
  FindObject(s, n)->header->flags |= headerFlags;
  // A new object carries no chain, so there is no one to tell that it moved: its bounds are set.
  SetBounds(s, n, bounds);
  Place(s, n);
  return n;
}

int16_t MakeRectKind(uint8_t kind, int16_t flags, const LongRect* rect) {
  S& s = CurrentState();
  B().lastBuilt = 0;
  if (!rect) return 0;
  LongRect r = ToDoc(*rect);
  int16_t n = Make(s, kind, flags, &r, sizeof r);
  if (!n) return 0;
  SetBounds(s, n, r);
  return n;
}

// ---- the builder's procedures

// Slot 48: a bitmap object from a copy of the block over the destination. A block in host
// memory is measured against the memory it lies in (a block whose head, palette and rows do not
// add up within it makes nothing); one of the caller's own (a metafile's record) is read as far
// as its own header says it goes.
void BuildImage(int16_t flags, const LongRect* dest, const PaintObjectData* block) {
  S& s = CurrentState();
  Builder& b = B();
  b.lastBuilt = 0;
  if (!dest || !block) return;
  int64_t size = 0;
  if (HGLOBAL h = GlobalHandle(block)) {
    const auto* base = static_cast<const uint8_t*>(MemLock(h));
    const auto* at = reinterpret_cast<const uint8_t*>(block);
    if (!base || at < base || at - base > MemSize(h)) return;
    size = MemSize(h) - (at - base);
  } else {
    size = static_cast<int64_t>(block->rowsOffset) + int64_t{block->rowStride} * std::max(0, block->info.biHeight);
  }
  const LongRect r = ToDoc(*dest);
  const int16_t n = MakeBitmapObject(s, r, block, size, !Grouping(b));
  if (n < 0) s.memError = kHostMemFull;
  if (n > 0) Place(s, n);
}

void BuildBegin() {
  ResetAttributes(B());
  if (Pipeline* p = ThePipeline()) {
    p->port.fontId = 0;
    p->port.fontSize = 12;
    p->port.fontStyle = 0;
  }
}
void BuildPenSize(Fixed w, Fixed h) {
  B().penW = w;
  B().penH = h;
}
void BuildRasterOp(int16_t) {}
void BuildDashMode(int16_t mode) { B().dashMode = mode; }
// {count, lengths}: the host's dash record, of which only the count's lengths are read.
void BuildDashPattern(const DashRecord* dash) {
  DashRecord d{};
  if (dash) {
    d.count = static_cast<int16_t>(std::clamp<int>(dash->count, 0, kDashMaxSegments));
    std::memcpy(d.lengths, dash->lengths, sizeof(Fixed) * static_cast<size_t>(d.count));
  }
  B().dash = d;
}
void BuildTextFont(int16_t font) {
  if (Pipeline* p = ThePipeline()) p->port.fontId = font;
}
void BuildTextSize(int16_t size) {
  if (Pipeline* p = ThePipeline()) p->port.fontSize = size;
}
void BuildTextStyle(int16_t style) {
  if (Pipeline* p = ThePipeline()) p->port.fontStyle = style;
}
void BuildTextPlacement(int16_t align) {
  if (Pipeline* p = ThePipeline()) p->port.textAlign = align;
}
void BuildMoveTo(const LongPt* pt) {
  if (pt) B().penPosition = *pt;
}

void BuildLine(const LongPt* from, const LongPt* to) {
  S& s = CurrentState();
  B().lastBuilt = 0;
  if (!from || !to) return;
  LongPt pts[2] = {ToDoc(*from), ToDoc(*to)};
  int16_t n = Make(s, OBJ_LINE, kDrawFrame, pts, sizeof pts);
  if (!n) return;
  BoundsFromData(s, n);
  Place(s, n);
  B().penPosition = *to;
}
void BuildLineTo(const LongPt* to) {
  LongPt from = B().penPosition;
  BuildLine(&from, to);
}
void BuildRect(int16_t flags, const LongRect* rect) {
  if (int16_t n = MakeRectKind(OBJ_RECT, flags, rect)) Place(CurrentState(), n);
}
void BuildRoundRect(int16_t flags, const LongRect* rect, Fixed cornerW, Fixed cornerH) {
  int16_t n = MakeRectKind(OBJ_ROUND_RECT, flags, rect);
  if (!n) return;
  ObjectHeader& h = *FindObject(CurrentState(), n)->header;
  h.param1 = static_cast<int16_t>(std::clamp(ScaleLength(cornerW, true) >> 16, 0, 32767));
  h.param2 = static_cast<int16_t>(std::clamp(ScaleLength(cornerH, false) >> 16, 0, 32767));
  Place(CurrentState(), n);
}
void BuildOval(int16_t flags, const LongRect* rect) {
  if (int16_t n = MakeRectKind(OBJ_OVAL, flags, rect)) Place(CurrentState(), n);
}
// Radians counter-clockwise from three o'clock become the arc object's degrees clockwise from
// twelve (param1) and its clockwise sweep (param2), the inverse of how the host draws arcs.
void BuildArc(int16_t flags, const LongRect* rect, Fixed start, Fixed sweep) {
  int16_t n = MakeRectKind(OBJ_ARC, flags, rect);
  if (!n) return;
  long double toDeg = 180.0L / 3.14159265358979323846L / 65536.0L;
  long double s = 90.0L - start * toDeg;
  s = std::fmod(s, 360.0L);
  if (s < 0) s += 360.0L;
  ObjectHeader& h = *FindObject(CurrentState(), n)->header;
  h.param1 = static_cast<int16_t>(std::lround(s) % 360);
  h.param2 = static_cast<int16_t>(std::clamp<long double>(std::lround(-sweep * toDeg), -360, 360));
  // An arc object is bounded by the quarters of its ellipse it crosses (the host widens them
  // back to the whole ellipse to draw it), not by the whole ellipse the slot was given.
  const int16_t from = h.param1, arc = h.param2;
  SetBounds(CurrentState(), n, ArcCutRect(GetBounds(CurrentState(), n), from, arc));
  Place(CurrentState(), n);
}
// A polygon is closed when its points say so (the last one is the first again): the flags say
// only what is painted, and an open polyline given with a fill stays open.
void BuildPolygon(int16_t flags, const PointList* list) { MakePointList(OBJ_POLYGON, flags, list, false, 0); }
void BuildSmoothPoly(int16_t flags, const PointList* list) {
  MakePointList(OBJ_POLYGON, flags, list, false, OBJ_FLAG_SMOOTHED);
}
void BuildBezier(int16_t flags, const PointList* list) { MakePointList(OBJ_CURVE, flags, list, false, 0); }

void BuildPenColor(const ColorRecord* c) { ColorWords(c, B().penColor); }
void BuildFillColor(const ColorRecord* c) { ColorWords(c, B().fillColor); }
// The two colours of a pattern: `fore` paints its set bits (the pen and a band fill), `back`
// the rest (the fill colour).
void BuildColors(const ColorRecord* fore, const ColorRecord* back) {
  ColorWords(fore, B().penColor);
  ColorWords(back, B().fillColor);
}
void BuildPenPattern(const uint8_t* bytes) { B().penPattern = PatternNumber(bytes); }
// Slots 3 and 5 as the host's table takes them: a pattern number and the fore colour (the back
// colour is not used: patterns are solid).
void BuildPenAttrs(int16_t pattern, const ColorRecord* fore, const ColorRecord*) {
  B().penPattern = static_cast<uint8_t>(pattern & 0xFF);
  ColorWords(fore, B().penColor);
}
void BuildFillAttrs(int16_t pattern, const ColorRecord* fore, const ColorRecord*) {
  B().fillPattern = static_cast<uint8_t>(pattern & 0xFF);
  ColorWords(fore, B().fillColor);
}
// A fill pattern's clear bits paint the fill colour and its set bits the pen colour; the host has
// no patterns of its own, so any pattern handed over fills solid in the fill colour (8 zero bytes
// are the solid fill, as 8 bytes of 0xFF are the solid pen). No fill is pattern number 0.
void BuildFillPattern(const uint8_t* bytes) { B().fillPattern = bytes ? 1 : 0; }
void BuildPenPatternNumber(int16_t n) { B().penPattern = static_cast<uint8_t>(std::clamp<int16_t>(n, 0, 255)); }
void BuildFillPatternNumber(int16_t n) { B().fillPattern = static_cast<uint8_t>(std::clamp<int16_t>(n, 0, 255)); }
void BuildTextScale(Fixed h, Fixed v) {
  B().textScaleH = h;
  B().textScaleV = v;
}

// Slot 45: a text object whose frame's top left corner is the position, in the port's font, size
// and style, its characters in the port's line colour, at the text scale of slot 76. The host's
// text objects stand upright: the angle and its centre are not kept.
void BuildTextAt(Fixed, const LongPt*, const LongPt* position, int16_t count, const char* chars) {
  S& s = CurrentState();
  Builder& b = B();
  b.lastBuilt = 0;
  Pipeline* pl = ThePipeline();
  if (!pl || !position || !chars || count <= 0) return;
  std::string str(chars, static_cast<size_t>(std::min<int>(count, static_cast<int>(text::kMaxTextChars))));
  const LongPt at = ToDoc(*position);
  int16_t n = NewObject(s, !Grouping(b));
  if (n < 0) return;
  ObjectHeader& h = *FindObject(s, n)->header;
  h.kind = OBJ_TEXT;
  h.param2 = 1;  // a caption: as wide as its text
  SetBounds(s, n, LongRect{at.v, at.h, at.v, at.h});
  TextAttributeRecord a = text::CurrentAttributes(s);
  a.font = pl->port.fontId;
  a.size = pl->port.fontSize;
  a.style = static_cast<uint8_t>(pl->port.fontStyle & 0xFF);
  a.color[0] = pl->port.lineColor.red;
  a.color[1] = pl->port.lineColor.green;
  a.color[2] = pl->port.lineColor.blue;
  auto ratio = [](Fixed scale) { return static_cast<int16_t>(std::clamp<long>(std::lround(scale / 65536.0 * 100), 1, 32767)); };
  a.hScaleNum = ratio(b.textScaleH);
  a.vScaleNum = ratio(b.textScaleV);
  a.hScaleDen = a.vScaleDen = 100;
  text::Content c;
  c.chars = str;
  c.styles.push_back(text::StyleFromAttributes(a));
  text::Normalize(&c);
  if (!text::WriteObject(s, n, c)) {
    DisposeObject(s, n);
    s.memError = kHostMemFull;
    return;
  }
  Place(s, n);
}

template <typename F>
void Put(DrawTable& t, int slot, F proc) {
  t[static_cast<size_t>(slot)] = reinterpret_cast<HostProc>(proc);
}

// A slot the builder does not provide reports itself, so a caller that relies on one (a text or
// an image drawn into the builder) fails loudly instead of drawing on the screen.
template <int Slot>
void MissingSlot() {
  PipelineFail("object builder slot " + std::to_string(Slot) + " is not provided by the host");
}

template <size_t... I>
DrawTable MissingSlots(std::index_sequence<I...>) {
  return DrawTable{&MissingSlot<static_cast<int>(I)>...};
}

// The table: the slots named here, the port's scale and origin slots of the host's own table,
// and a reporting procedure in every other slot.
void MakeTable(Builder& b) {
  b.table = MissingSlots(std::make_index_sequence<kDrawProcSlots>{});
  if (Pipeline* p = ThePipeline()) {
    for (int slot : {27, 28, 31, 32}) b.table[static_cast<size_t>(slot)] = p->draw[static_cast<size_t>(slot)];
  }
  Put(b.table, DP_BEGIN_FEEDBACK, &BuildBegin);
  Put(b.table, DP_SET_PEN_SIZE, &BuildPenSize);
  Put(b.table, DP_SET_PEN_ATTRS, &BuildPenAttrs);
  Put(b.table, DP_SET_FILL_ATTRS, &BuildFillAttrs);
  Put(b.table, DP_SET_RASTER_OP, &BuildRasterOp);
  Put(b.table, 8, &BuildDashMode);
  Put(b.table, 10, &BuildDashPattern);
  Put(b.table, 17, &BuildTextFont);
  Put(b.table, 18, &BuildTextSize);
  Put(b.table, 19, &BuildTextStyle);
  Put(b.table, 20, &BuildTextPlacement);
  Put(b.table, DP_MOVE_TO, &BuildMoveTo);
  Put(b.table, DP_LINE_TO, &BuildLineTo);
  Put(b.table, DP_LINE, &BuildLine);
  Put(b.table, DP_RECT, &BuildRect);
  Put(b.table, DP_ROUND_RECT, &BuildRoundRect);
  Put(b.table, DP_OVAL, &BuildOval);
  Put(b.table, DP_ARC, &BuildArc);
  b.table[39] = ArcOnQuartersProc(reinterpret_cast<HostProc>(&BuildArc));
  Put(b.table, DP_POLYGON, &BuildPolygon);
  Put(b.table, 45, &BuildTextAt);
  Put(b.table, 48, &BuildImage);
  Put(b.table, DP_SMOOTH_POLY, &BuildSmoothPoly);
  Put(b.table, DP_BEZIER, &BuildBezier);
  Put(b.table, DP_DRAW_IMAGE, &BuildImage);
  Put(b.table, 65, &BuildPenColor);
  Put(b.table, 66, &BuildFillColor);
  Put(b.table, 67, &BuildColors);
  Put(b.table, 68, &BuildPenPattern);
  Put(b.table, 69, &BuildPenPatternNumber);
  Put(b.table, 70, &BuildFillPattern);
  Put(b.table, 71, &BuildFillPatternNumber);
  Put(b.table, 76, &BuildTextScale);
  // Slots 27/28 and 31/32 (scale and origin) stay the host's: the builder maps through the port.
  b.tableMade = true;
}

// Ends the innermost level; the result joins the level around it.
int16_t EndLevel(S& s, bool keep) {
  Builder& b = B();
  if (b.levels.empty()) return 0;
  std::vector<int16_t> members = std::move(b.levels.back());
  b.levels.pop_back();
  // The members that still exist, each once, in the order they joined. A level holds a letter's
  // few contours or an import's many objects: the few are checked against each other, the many
  // through a set.
  std::vector<int16_t> live;
  live.reserve(members.size());
  constexpr size_t kFewMembers = 32;
  std::unordered_set<int16_t> seen;
  for (int16_t m : members) {
    if (!FindObject(s, m)) continue;
    const bool repeated = members.size() <= kFewMembers ? std::find(live.begin(), live.end(), m) != live.end()
                                                        : !seen.insert(m).second;
    if (!repeated) live.push_back(m);
  }
  if (!keep) {
    for (int16_t m : live) DisposeObject(s, m);
    return 0;
  }
  if (live.empty()) return 0;
  int16_t result = live.size() == 1 ? live.front() : GroupObjects(s, live);
  if (result <= 0) {
    // No group could be made: the members stay, ungrouped, in the layer, and HostMemError still
    // says why the group is not there (linking them must not clear it).
    const int16_t why = s.memError;
    for (int16_t m : live) {
      if (HostObject* o = FindObject(s, m); o && o->layer < 0 && o->header->parent == 0) LinkObjectAt(s, m, kStackFront);
    }
    s.memError = why;
    return 0;
  }
  HostObject* o = FindObject(s, result);
  if (Grouping(b)) {
    // GroupObjects linked the new group at the front; it belongs to the level around.
    if (o->layer >= 0) UnlinkObject(s, result);
    b.levels.back().push_back(result);
  } else if (o->layer < 0 && o->header->parent == 0 && !LinkObjectAt(s, result, kStackFront)) {
    // A result the layer could not take would stand in no layer and no group, and its maker
    // would take it for made: it goes, with what it holds, and the close answers nothing made.
    const int16_t why = s.memError;
    DisposeObject(s, result);
    s.memError = why;
    return 0;
  }
  return result;
}

}  // namespace

void FailObjectBuilder(Host&, bool fail) { B().failOpen = fail; }

HostProc* OpenBuilder(S& s) {
  Builder& b = B();
  if (b.failOpen || !ThePipeline() || s.document.empty()) return nullptr;
  if (b.depth == 0) {
    MakeTable(b);
    ResetAttributes(b);
    b.grouping = true;
    b.lastBuilt = 0;
  }
  ++b.depth;
  return b.table.data();
}

void CloseBuilder(S& s) {
  Builder& b = B();
  if (b.depth == 0) return;
  if (--b.depth > 0) return;
  while (!b.levels.empty()) EndLevel(s, true);
  b.grouping = true;
}

void BuilderBeginGroup() { B().levels.emplace_back(); }
int16_t BuilderEndGroup(S& s, bool keep) { return EndLevel(s, keep); }

void BindBuilder() {
  Bind<HostOpenObjectBuilder>([](S& s, int16_t one) -> HostProc* { return OpenBuilder(s); });
  Bind<HostCloseObjectBuilder>([](S& s) { CloseBuilder(s); });
  Bind<HostBeginBuildGroup>([](S& s) { BuilderBeginGroup(); });
  Bind<HostEndBuildGroup>([](S& s, int16_t keep) -> int16_t { return EndLevel(s, keep != 0); });
  Bind<HostGetBuiltObject>([](S& s) -> int16_t { return B().lastBuilt; });
  Bind<HostAddToBuildGroup>([](S& s, int16_t object) {
    Builder& b = B();
    if (b.levels.empty() || !FindObject(s, object) || object < 3) return;
    b.levels.back().push_back(object);
  });
  Bind<HostSetBuildGrouping>([](S& s, int16_t on) { B().grouping = on != 0; });
}

void StopBuilder(Host::State& s) {
  Builder& b = B();
  b.levels.clear();
  b.depth = 0;
  b.grouping = true;
  b.lastBuilt = 0;
  b.failOpen = false;
}

}  // namespace hostapp
