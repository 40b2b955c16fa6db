// The walk: drawing the document, the selection or one object through the tables in force, the
// host's object procedures (groups, composites), the paint-pass services exporters bracket their
// own output with, and rendering the document to PNG.
//
// Every object goes the same way: the walker sets its pen size through the table's SetPenSize
// (so a capture sees it, and a tool that draws one object itself sets the pen it wants before
// HostDrawObjectMode), its patterns and colours are loaded into the port, and it is drawn through
// the slot procs.h maps its kind to. An object procedure and the primitives it reaches always
// come from the tables in force at that moment, so a procedure that an exporter swaps in
// halfway through a walk takes effect at once.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmaps.h"
#include "bind.h"
#include "docrec.h"
#include "dxwin/gdi_record.h"
#include "dxwin/unseen.h"
#include "host/values.h"
#include "pipeline.h"
#include "print_job.h"
#include "services_gradient.h"
#include "text_model.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

// Groups nest, and drawing may re-enter itself: an exporter's text procedure has the
// text-to-outline tool convert the text object it is being asked to draw, and that tool's capture
// draws the same object again inside the export. So an object may be drawn while it is already
// being drawn further up, but only under a capture (a HostGetDrawProcs table) pushed since: a
// group that holds itself, at any depth, in corrupt data re-enters at the same capture and is not
// drawn again. Nothing nested deeper than this is drawn at all: either would never end.
constexpr size_t kMaxDepth = 64;
size_t CaptureDepth() {
  Pipeline* p = ThePipeline();
  return p ? p->drawCaptures.size() : 0;
}

// The pipeline keeps what is being drawn (the walk passes through tools' procedures, so the
// guard cannot live on one stack frame): each entry is the object and the capture depth it was
// entered at.
struct DrawingGuard {
  std::vector<std::pair<int16_t, size_t>>& drawing;
  bool ok;
  DrawingGuard(std::vector<std::pair<int16_t, size_t>>& d, int16_t object) : drawing(d) {
    const size_t capture = CaptureDepth();
    ok = d.size() < kMaxDepth && std::find(d.begin(), d.end(), std::pair{object, capture}) == d.end();
    drawing.emplace_back(object, capture);
  }
  ~DrawingGuard() { drawing.pop_back(); }
  DrawingGuard(const DrawingGuard&) = delete;
  DrawingGuard& operator=(const DrawingGuard&) = delete;
};

Fixed PenFixed(int8_t whole, uint8_t fraction) {
  return static_cast<Fixed>(static_cast<uint32_t>((static_cast<int32_t>(whole) * 256 + fraction)) << 8);
}

bool Intersects(const LongRect& a, const LongRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

uint8_t* LayerEntry(Host::State& s, int layer) {
  uint32_t table = doc::Get<uint32_t>(s.Record(), doc::kLayerTable);
  auto* base = static_cast<uint8_t*>(MemLock(table));
  if (!base || layer < 0 || static_cast<int64_t>(layer + 1) * 42 > MemSize(table)) return nullptr;
  return base + static_cast<size_t>(layer) * 42;
}

// The quarters (clockwise from twelve o'clock) a clockwise arc of `sweep` degrees from `start`
// crosses, as bits 0 to 3.
unsigned ArcQuarters(int start, int sweep) {
  if (sweep == 0 || std::abs(sweep) >= 360) return 0xF;
  double a = std::min(start, start + sweep), b = std::max(start, start + sweep);
  double a0 = std::fmod(a, 360.0);
  if (a0 < 0) a0 += 360;
  double b0 = a0 + (b - a);
  unsigned q = 0;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 4; ++i) {
      double lo = i * 90.0 + 360.0 * k, hi = lo + 90.0;
      if (lo < b0 && hi > a0) q |= 1u << i;
    }
  }
  return q;
}

}  // namespace

ColorRecord RgbRecord(const uint16_t rgb[3]) {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  c.red = rgb[0];
  c.green = rgb[1];
  c.blue = rgb[2];
  return c;
}

// The whole ellipse of an arc whose bounds are trimmed to the quarters it crosses.
LongRect ArcOval(const LongRect& b, int start, int sweep) {
  unsigned q = ArcQuarters(start, sweep);
  bool right = q & 0x3, left = q & 0xC, top = q & 0x9, bottom = q & 0x6;
  LongRect r = b;
  // Bounds may span the whole coordinate range: widths and the widened sides are computed wide
  // and saturate.
  int64_t w = int64_t(b.right) - b.left, h = int64_t(b.bottom) - b.top;
  if (right && !left) r.left = SaturateFixed(b.left - w);
  if (left && !right) r.right = SaturateFixed(b.right + w);
  if (top && !bottom) r.bottom = SaturateFixed(b.bottom + h);
  if (bottom && !top) r.top = SaturateFixed(b.top - h);
  return r;
}

// The inverse: an arc's ellipse cut to the quarters the arc crosses, its object bounds.
LongRect ArcCutRect(const LongRect& oval, int start, int sweep) {
  unsigned q = ArcQuarters(start, sweep);
  bool right = q & 0x3, left = q & 0xC, top = q & 0x9, bottom = q & 0x6;
  LongRect r = oval;
  const Fixed ch = static_cast<Fixed>((static_cast<int64_t>(oval.left) + oval.right) / 2);
  const Fixed cv = static_cast<Fixed>((static_cast<int64_t>(oval.top) + oval.bottom) / 2);
  if (right && !left) r.left = ch;
  if (left && !right) r.right = ch;
  if (top && !bottom) r.bottom = cv;
  if (bottom && !top) r.top = cv;
  return r;
}

bool IsComposite(Host::State& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  return o && object > 2 && o->header->kind == OBJ_GROUP && (o->header->flags & OBJ_FLAG_COMPOUND);
}

int16_t HostObjectDrawMode(Host::State& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || object < 3) return 0;
  const ObjectHeader& h = *o->header;
  switch (h.kind) {
    case OBJ_GROUP:
    case OBJ_TOOL:
    case OBJ_TEXT:
    case OBJ_BITMAP:  // a picture has no pen or fill of its own: it is always drawn
      return kDrawFrame | kDrawFill;
    case OBJ_LINE:
      return h.penPattern ? kDrawFrame : 0;
    default:
      if (!DrawSlotForKind(h.kind, false)) return 0;
      return static_cast<int16_t>((h.penPattern ? kDrawFrame : 0) | (h.fillPattern ? kDrawFill : 0));
  }
}

namespace {

void SendDrawToOwner(Host::State& s, int16_t mode, int16_t object) {
  HostObject* o = FindObject(s, object);
  int tool = -1;
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (s.tools[i].info.descriptor.signature == o->header->owner) tool = static_cast<int>(i);
  }
  if (tool < 0) return;  // the owner is not loaded: the host cannot draw the object
  for (int32_t msg : {TM_DRAW_FILL, TM_DRAW_OUTLINE}) {
    if (!(mode & (msg == TM_DRAW_FILL ? kDrawFill : kDrawFrame))) continue;
    o = FindObject(s, object);
    if (!o) return;
    ObjectRequest req{};
    req.bounds = GetBounds(s, object);
    req.header = *o->header;
    req.object = object;
    SendToTool(s, tool, msg, reinterpret_cast<intptr_t>(&req), 0);
  }
}

// A point list of the object's data with a count that the data really holds.
std::vector<uint8_t> PointListCopy(Host::State& s, int16_t object) {
  std::vector<uint8_t> data = GetData(s, object);
  if (data.size() < 8) return {};
  int32_t count = doc::Get<int32_t>(data.data(), 4);
  int64_t fit = static_cast<int64_t>(data.size() - 8) / 8;
  if (count <= 0) return {};
  if (count > fit) doc::Put<int32_t>(data.data(), 4, static_cast<int32_t>(fit));
  data.resize(static_cast<size_t>(8 + 8 * std::min<int64_t>(count, fit)));
  return data;
}

void DrawShape(Host::State& s, int16_t mode, int16_t object) {
  HostObject* o = FindObject(s, object);
  const ObjectHeader h = *o->header;
  HostProc* t = DrawTableInForce();
  int slot = DrawSlotForKind(h.kind, (h.flags & OBJ_FLAG_SMOOTHED) != 0);
  if (slot == DP_DRAW_IMAGE) {
    // A picture paints itself whole; it is no mask and no clip path.
    if (mode == kDrawMask || (mode & kDrawClipPath) || !(mode & (kDrawFrame | kDrawFill))) return;
    DrawBitmapObject(s, t, object);
    return;
  }
  int16_t caps = static_cast<int16_t>((h.penPattern ? kDrawFrame : 0) |
                                      (h.fillPattern && h.kind != OBJ_LINE ? kDrawFill : 0));
  int16_t flags = static_cast<int16_t>((mode & caps) | (mode & kDrawClipPath));
  // The mask of a gradient: the shape filled in the colour in force, whatever its own fill.
  if (mode == kDrawMask) flags = h.kind == OBJ_LINE ? 0 : kDrawBandFill;
  if (!flags) return;
  LongRect b = GetBounds(s, object);
  switch (slot) {
    case DP_LINE: {
      std::vector<uint8_t> d = GetData(s, object);
      if (d.size() < 16 || !(flags & kDrawFrame)) return;
      LongPt a = doc::Get<LongPt>(d.data(), 0), z = doc::Get<LongPt>(d.data(), 8);
      LongPt end = ShaftEnd(s, object, a, z);
      DrawProc<DP_LINE>(t)(&a, &end);
      DrawObjectArrowhead(s, object, a, z);  // at the line's second point
      return;
    }
    case DP_RECT: DrawProc<DP_RECT>(t)(flags, &b); return;
    case DP_ROUND_RECT:
      DrawProc<DP_ROUND_RECT>(t)(flags, &b, static_cast<Fixed>(static_cast<uint32_t>(h.param1) << 16),
                                 static_cast<Fixed>(static_cast<uint32_t>(h.param2) << 16));
      return;
    case DP_OVAL: DrawProc<DP_OVAL>(t)(flags, &b); return;
    case DP_ARC: {
      LongRect oval = ArcOval(b, h.param1, h.param2);
      // Object arcs count whole degrees clockwise from twelve o'clock; the slot takes radians
      // counter-clockwise from three o'clock.
      Fixed start = static_cast<Fixed>(std::lround((90.0 - h.param1) * M_PI / 180.0 * 65536.0));
      Fixed sweep = static_cast<Fixed>(std::lround(-h.param2 * M_PI / 180.0 * 65536.0));
      DrawProc<DP_ARC>(t)(flags, &oval, start, sweep);
      return;
    }
    case DP_POLYGON:
    case DP_SMOOTH_POLY:
    case DP_BEZIER: {
      std::vector<uint8_t> list = PointListCopy(s, object);
      if (list.empty()) return;
      const auto* pl = reinterpret_cast<const PointList*>(list.data());
      if (slot == DP_BEZIER) {
        DrawProc<DP_BEZIER>(t)(flags, pl);
      } else if (slot == DP_SMOOTH_POLY) {
        DrawProc<DP_SMOOTH_POLY>(t)(flags, pl);
      } else {
        DrawProc<DP_POLYGON>(t)(flags, pl);
      }
      // An open path's head at its last point, the shaft along its last leg.
      int32_t n = pl->count;
      if (n >= 2 && (flags & kDrawFrame)) {
        LongPt last, before;
        std::memcpy(&last, list.data() + 8 + 8 * static_cast<size_t>(n - 1), sizeof last);
        std::memcpy(&before, list.data() + 8 + 8 * static_cast<size_t>(n - 2), sizeof before);
        DrawObjectArrowhead(s, object, before, last);
      }
      return;
    }
    default:
      return;
  }
}

void SetPenSizeOf(const ObjectHeader& h) {
  DrawProc<DP_SET_PEN_SIZE>(DrawTableInForce())(PenFixed(h.penWidth, h.penWidthFraction),
                                                 PenFixed(h.penHeight, h.penHeightFraction));
}

// ---- the host's object procedures

void DrawMember(Host::State& s, int16_t member) {
  int16_t mode = OutputProc<OP_OBJECT_DRAW_MODE>(OutputTableInForce())(member);
  HostObject* o = FindObject(s, member);
  if (!o || !mode) return;
  SetPenSizeOf(*o->header);
  DrawObjectMode(s, mode, member);
  DrawAttachmentChain(s, member);
}

void HostGroupObject(int16_t mode, int16_t group) {
  if (Pipeline* p = ThePipeline()) DrawGroupMembers(*p->s, group);
}

// Slots 2 and 10: a shape or a picture through its primitive slot.
void HostShapeObject(int16_t mode, int16_t object) {
  if (Pipeline* p = ThePipeline()) DrawPlainShape(*p->s, mode, object);
}

void HostCompositeObject(int16_t mode, int16_t object) {
  if (Pipeline* p = ThePipeline()) DrawGroupMembers(*p->s, object);
}

// A plain shape the host draws itself that cannot reach `visible` (document units) wherever its
// pen and joins take it: a strip that comes into view during a scroll is a sixteenth of the
// window, and the objects beside it would only be clipped away pixel by pixel. Everything
// else (texts, pictures, groups, tools' objects, attachments, a replaced procedure) is drawn.
bool OutOfSight(Host::State& s, const HostObject& o, int16_t n, const LongRect& visible, Fixed margin) {
  const ObjectHeader& h = *o.header;
  // An object with a chain after it (attachedTo) or an object attached to it draws them too.
  if (RenderSlotForKind(h.kind, false) != RP_SHAPE_OBJECT || h.attachedObject != 0 || h.attachedTo != 0) return false;
  if (ProcSlot<ObjectProc>(RenderTableInForce(), RP_SHAPE_OBJECT) != &HostShapeObject) return false;
  // Mitred joins reach several pen widths past the outline: eight of them are kept to spare.
  const int64_t pen = std::max<int64_t>(std::abs(int64_t{PenFixed(h.penWidth, h.penWidthFraction)}),
                                        std::abs(int64_t{PenFixed(h.penHeight, h.penHeightFraction)}));
  const int64_t reach = margin + 8 * pen;
  const LongRect b = GetBounds(s, n);
  return int64_t{b.right} + reach < visible.left || int64_t{b.left} - reach > visible.right ||
         int64_t{b.bottom} + reach < visible.top || int64_t{b.top} - reach > visible.bottom;
}

void WalkObjects(Host::State& s, const std::vector<int16_t>& objects, const LongRect* area,
                 const LongRect* visible = nullptr, Fixed margin = 0) {
  for (int16_t n : objects) {
    HostObject* found = FindObject(s, n);
    if (!found) continue;
    if (area && !Intersects(GetBounds(s, n), *area)) continue;
    if (visible && OutOfSight(s, *found, n, *visible, margin)) continue;
    int16_t mode = OutputProc<OP_OBJECT_DRAW_MODE>(OutputTableInForce())(n);
    HostObject* o = FindObject(s, n);
    if (!o || !mode) continue;
    SetPenSizeOf(*o->header);
    DrawObjectMode(s, mode, n);
    DrawAttachmentChain(s, n);
  }
}

// The selection in stacking order, back to front, layer by layer.
std::vector<int16_t> SelectedInOrder(Host::State& s) {
  std::vector<int16_t> selected = ListMembers(s, kSelectionObject), out;
  int layers = LayerCount(s);
  for (int i = 0; i < layers; ++i) {
    for (int16_t n : ReadLayerList(s, i)) {
      if (std::find(selected.begin(), selected.end(), n) != selected.end()) out.push_back(n);
    }
  }
  return out;
}

}  // namespace

// A compound is drawn as its compound path, so its fill leaves the counters open. A group that
// only carries the flag (no compound path was made) is drawn as a group.
void DrawGroupMembers(Host::State& s, int16_t group) {
  if (IsComposite(s, group)) {
    if (int16_t path = CompoundPathOf(s, group)) {
      DrawMember(s, path);
      return;
    }
  }
  for (int16_t m : ListMembers(s, group)) DrawMember(s, m);
}

void DrawObjectMode(Host::State& s, int16_t mode, int16_t object) {
  HostObject* o = FindObject(s, object);
  Pipeline* p = ThePipeline();
  if (!o || object < 3 || !p || !mode) return;
  DrawingGuard guard(p->drawing, object);
  if (!guard.ok) return;
  const ObjectHeader& h = *o->header;
  if (mode == kDrawMask) {
    // Only the plain shapes have a mask of their own; the colour slots' colour stays in force.
    const int slot = RenderSlotForKind(h.kind, IsComposite(s, object));
    if (h.kind != OBJ_TOOL && (slot == 0 || slot == RP_SHAPE_OBJECT || slot == RP_BITMAP_OBJECT))
      DrawShape(s, mode, object);
    return;
  }
  PortState& st = p->port.portState;
  st.penPattern = h.penPattern;
  st.fillPattern = h.fillPattern;
  st.fillColorMode = kColorModeFillOnly;
  p->port.frameColorMode = kColorModeLineOnly;
  // The colours the object was given whole (a spot or process colour of the document's table)
  // while its header still shows them; else plain RGB records of the header.
  p->port.lineColor = KeptColorRecord(*o, true);
  p->port.fillColor = KeptColorRecord(*o, false);
  print::NoteObject(s, *o, &p->port.lineColor, &p->port.fillColor);
  uint8_t kind = h.kind;
  if (int slot = RenderSlotForKind(kind, IsComposite(s, object))) {
    ProcSlot<ObjectProc>(RenderTableInForce(), slot)(mode, object);
    return;
  }
  if (kind == OBJ_TOOL) {
    // A dash the owner chose for its lines ends with its object, and so do heads it announced
    // (to the host or to an exporter that replaced SetArrow) and drew no line for: an exporter
    // that sees the port's arrows on hands the next curve to the host.
    DashState before = p->dash;
    const int16_t rasterOp = st.rasterOp;
    // And so do the fill and pen styles it drew in (slots 2 and 4) with the colours and pen
    // they put into the port: the next object is not painted in the marks' black.
    const PatternState fillStyle = p->pattern, penStyle = p->penStyle;
    const ColorRecord lineColor = p->port.lineColor, fillColor = p->port.fillColor;
    const uint8_t penPattern = st.penPattern;
    // The PostScript driver's own slot 2 keeps its pattern apart: it ends with the object too.
    const bool psPatternOn = ThePrintState(s).ps.patternOn;
    SendDrawToOwner(s, mode, object);
    ThePrintState(s).ps.patternOn = psPatternOn;
    if (Pipeline* q = ThePipeline()) {
      q->dash = before;
      // So does the raster operation it drew with (the binding tool's characters set 8).
      q->port.portState.rasterOp = rasterOp;
      q->arrowsAnnounced = false;
      q->port.arrowsOn = 0;
      q->pattern = fillStyle;
      q->penStyle = penStyle;
      q->port.lineColor = lineColor;
      q->port.fillColor = fillColor;
      q->port.portState.penPattern = penPattern;
    }
    return;
  }
  DrawPlainShape(s, mode, object);
}

void DrawPlainShape(Host::State& s, int16_t mode, int16_t object) {
  // An object's own dash is in force while it is drawn, and only then.
  bool dashed = PutObjectDash(s, object) || PutStoredLineDash(s, object);
  DrawShape(s, mode, object);
  if (dashed) SolidAgain();
}

COLORREF LayerInkFor(COLORREF color) {
  const Pipeline* p = ThePipeline();
  if (!p) return color;
  const LayerInk& ink = p->layerInk;
  if (ink.overridden) color = ink.color;
  if (!ink.grayed) return color;
  // Halfway to the paper's white, rounded up: black becomes 128, white stays white.
  auto pale = [](unsigned c) { return static_cast<BYTE>((c + 256) / 2); };
  return RGB(pale(GetRValue(color)), pale(GetGValue(color)), pale(GetBValue(color)));
}

void DrawDocument(Host::State& s, const LongRect* area, const LongRect* visible, Fixed margin) {
  if (s.document.empty()) return;
  Pipeline* p = ThePipeline();
  // A walk inside a walk (an object that draws the document) keeps the outer layer's ink.
  const LayerInk outer = p ? p->layerInk : LayerInk{};
  int layers = LayerCount(s);
  for (int i = 0; i < layers; ++i) {
    auto* entry = reinterpret_cast<LayerRecord*>(LayerEntry(s, i));
    if (!entry) continue;
    if (!OutputProc<OP_LAYER_BEGIN>(OutputTableInForce())(entry)) continue;
    if (p) {
      p->layerInk.grayed = entry->grayed != 0;
      p->layerInk.overridden = entry->colorOverride != 0;
      p->layerInk.color = RGB(entry->layerColor[0] >> 8, entry->layerColor[1] >> 8, entry->layerColor[2] >> 8);
    }
    WalkObjects(s, ReadLayerList(s, i), area, visible, margin);
    if (p) p->layerInk = outer;
    if (auto* again = reinterpret_cast<LayerRecord*>(LayerEntry(s, i))) OutputProc<OP_LAYER_END>(OutputTableInForce())(again);
  }
}

namespace {

RECT WindowRect(int left, int top, int right, int bottom) {
  return RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right), static_cast<int16_t>(bottom)};
}

// The window's picture in the view, drawn into `strips` (window pixels; none: the whole window)
// over white: the grid, the document, the page frames.
void PaintDrawingWindow(Pipeline& p, const std::vector<RECT>& strips) {
  PortRecord saved = p.port;
  bool feedback = p.feedback;
  p.feedback = false;
  PortFollowView(p);
  p.port.portState.rasterOp = kRasterOpCopy;
  auto paint = [&](const RECT& r, const LongRect* visible) {
    PatBlt(p.windowDc, r.left, r.top, r.right - r.left, r.bottom - r.top, WHITENESS);
    DrawGrid(*p.s, p.windowDc, p.view, p.windowWidth, p.windowHeight);
    // A strip's shapes: those that can reach it, with 8 pixels to spare for what a shape draws
    // past its bounds and pen at the view (rounded pixels, a hairline's one pixel).
    const double margin = std::min(8 * 65536.0 * 65536.0 / std::max<Fixed>(p.view.zoom, 1), 1e9);
    DrawDocument(*p.s, nullptr, visible, static_cast<Fixed>(margin));
    DrawPageFrames(*p.s, p.windowDc, p.view);
  };
  if (strips.empty()) paint(WindowRect(0, 0, p.windowWidth, p.windowHeight), nullptr);
  for (const RECT& r : strips) {
    // The strip is the device context's clip, so every object is drawn into it alone: what the
    // clip leaves out is what the moved pixels already show.
    const int level = SaveDC(p.windowDc);
    IntersectClipRect(p.windowDc, r.left, r.top, r.right, r.bottom);
    const LongPt a = WindowToDoc(p.view, r.left, r.top), b = WindowToDoc(p.view, r.right, r.bottom);
    const LongRect visible{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
    paint(r, &visible);
    RestoreDC(p.windowDc, level);
  }
  p.port = saved;
  // During a slide show the port is the show's (its DC, origin and scale): a repaint of the
  // window beneath it must leave it so; the show's end puts the view back.
  if (p.showSaved.empty()) PortFollowView(p);
  p.feedback = feedback;
  SyncWindowRulers(p);
}

}  // namespace

void RepaintDrawingWindow(Pipeline& p) {
  // Whatever exclusive-or drawing was on the window is gone with the repaint.
  p.xorLayer.Clear();
  if (!p.windowDc) return;
  PaintDrawingWindow(p, {});
}

void ScrollDrawingWindow(Pipeline& p, int dx, int dy, bool wholePixels) {
  const int w = p.windowWidth, h = p.windowHeight;
  // Exclusive-or figures would move with the pixels and stay where no tool erases them; a view
  // that moved by a fraction of a pixel places the document differently from the moved pixels;
  // a slide show draws over the window. The window is drawn afresh then, which is what a
  // moved picture with its new strips has to equal.
  if (!p.windowDc || !wholePixels || !p.xorLayer.Empty() || !p.showSaved.empty() || std::abs(dx) >= w ||
      std::abs(dy) >= h) {
    RepaintDrawingWindow(p);
    return;
  }
  if (!dx && !dy) return;
  ++p.counters.movedScrolls;
  BitBlt(p.windowDc, std::max(0, -dx), std::max(0, -dy), w - std::abs(dx), h - std::abs(dy), p.windowDc, std::max(0, dx),
         std::max(0, dy), SRCCOPY);
  // The strips that came into view: a column on the side the view moved to, and the row across
  // the rest of the width.
  std::vector<RECT> strips;
  if (dx > 0) strips.push_back(WindowRect(w - dx, 0, w, h));
  if (dx < 0) strips.push_back(WindowRect(0, 0, -dx, h));
  const int left = dx < 0 ? -dx : 0, right = dx > 0 ? w - dx : w;
  if (dy > 0 && right > left) strips.push_back(WindowRect(left, h - dy, right, h));
  if (dy < 0 && right > left) strips.push_back(WindowRect(left, 0, right, -dy));
  PaintDrawingWindow(p, strips);
}

void FillHostRenderTable(RenderTable& t) {
  SetRenderProc<RP_TEXT_OBJECT>(t.data(), &text::DrawTextObject);
  SetRenderProc<RP_SHAPE_OBJECT>(t.data(), &HostShapeObject);
  SetRenderProc<RP_BITMAP_OBJECT>(t.data(), &HostShapeObject);
  SetRenderProc<RP_GROUP_OBJECT>(t.data(), &HostGroupObject);
  SetRenderProc<RP_COMPOSITE_OBJECT>(t.data(), &HostCompositeObject);
}

void BindRender() {
  using S = Host::State;
  Bind<HostDrawDocument>([](S& s, const LongRect* area, int16_t zero) { DrawDocument(s, area); });
  Bind<HostDrawSelection>([](S& s, int16_t zero) { WalkObjects(s, SelectedInOrder(s), nullptr); });
  Bind<HostRenderObject>([](S& s, int16_t object) {
    if (!FindObject(s, object)) return;
    int16_t mode = OutputProc<OP_OBJECT_DRAW_MODE>(OutputTableInForce())(object);
    HostObject* o = FindObject(s, object);
    if (!o || !mode) return;
    SetPenSizeOf(*o->header);
    DrawObjectMode(s, mode, object);
    DrawAttachmentChain(s, object);
  });
  Bind<HostDrawObject>([](S& s, int16_t object) {
    if (object == kSelectionObject) return WalkObjects(s, SelectedInOrder(s), nullptr);
    if (FindObject(s, object)) WalkObjects(s, {object}, nullptr);
  });
  Bind<HostDrawObjectMode>([](S& s, int16_t mode, int16_t object) { DrawObjectMode(s, mode, object); });
  Bind<HostIsComposite>([](S& s, int16_t object) -> int16_t { return IsComposite(s, object) ? 1 : 0; });
  // Every member is visited; the member procedures answer 0 and the walk does not stop early.
  Bind<HostForEachGroupMember>([](S& s, int16_t group, GroupMemberProc proc, void* data, int16_t one) {
    if (!proc) return;
    for (int16_t m : ListMembers(s, group)) proc(static_cast<uint16_t>(m), data);
  });
  Bind<HostForEachCompositeMember>([](S& s, int16_t object, GroupMemberProc proc, void* data) {
    if (!proc || !IsComposite(s, object)) return;
    // The contours, for object procedures that draw contour by contour (an exporter's primitives
    // need not know sub-paths): the members after the compound path.
    std::vector<int16_t> members = ListMembers(s, object);
    if (CompoundPathOf(s, object)) members.erase(members.begin());
    for (int16_t m : members) proc(static_cast<uint16_t>(m), data);
  });
  Bind<HostArcOvalRect>([](S& s, int16_t start, int16_t sweep, LongRect* rect, int16_t zero) {
    if (rect) *rect = ArcOval(*rect, start, sweep);
  });

  // Drawing into a dialog's (or any) device context at one unit a pixel from its top-left corner,
  // until the matching end; the arguments after the DC are always 1 at the call sites and are
  // not read.
  Bind<HostBeginDrawInDC>([](S& s, HostWinHandle dc, int16_t a, int16_t b) {
    Pipeline& p = *ThePipeline();
    p.dcSaved.push_back(Pipeline::SavedDrawing{p.port, p.feedback, p.dash});
    p.feedback = false;
    p.dash = DashState{};
    p.port.dc = dc;
    p.port.originH = p.port.originV = 0;
    for (size_t i = 0; i < sizeof(p.port.scale) / sizeof(p.port.scale[0]); ++i) p.port.scale[i] = kFixedOne;
  });
  Bind<HostEndDrawInDC>([](S& s, int16_t a) {
    Pipeline& p = *ThePipeline();
    if (p.dcSaved.empty()) return;
    p.port = p.dcSaved.back().port;
    p.feedback = p.dcSaved.back().feedback;
    p.dash = p.dcSaved.back().dash;
    p.dcSaved.pop_back();
  });

  // ---- paint passes: bit 0 the frame, bit 1 the fill
  Bind<HostPaintPasses>([](S& s, int16_t flags) -> int16_t {
    return static_cast<int16_t>(((flags & kDrawFrame) ? 1 : 0) | ((flags & (kDrawFill | kDrawBandFill)) ? 2 : 0));
  });
  Bind<HostPaintNeedsDefault>([](S& s, int16_t passes) -> int16_t {
    return ThePipeline()->paintNeedsDefault && passes ? 1 : 0;
  });
  Bind<HostPaintPass>([](S& s, int16_t passes, int16_t begin) {
    Pipeline& p = *ThePipeline();
    if (begin) {
      ++p.counters.paintPassBegin;
      if (p.paintPassOpen) ++p.counters.paintPassErrors;
      ++p.paintPassOpen;
      return;
    }
    ++p.counters.paintPassEnd;
    if (p.paintPassOpen == 0) {
      ++p.counters.paintPassErrors;
      return;
    }
    --p.paintPassOpen;
  });
  Bind<HostPaintDone>([](S& s, int16_t passes, void* portState) {
    Pipeline& p = *ThePipeline();
    ++p.counters.paintDone;
    if (!portState) return;
    std::memcpy(&p.port.portState, portState, sizeof(PortState));
    p.port.penWidth = p.port.portState.penWidth;
    p.port.penHeight = p.port.portState.penHeight;
  });
}

bool RenderToPng(Host& host, const std::string& path, int width, int height, std::string* error) {
  Pipeline* p = ThePipeline();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!p) return fail("no host is running");
  if (width < 1 || height < 1 || width > 8192 || height > 8192) {
    return fail("picture size " + std::to_string(width) + " x " + std::to_string(height) + " is not 1..8192 on each side");
  }
#if DX_HAVE_USER
  // In a run nobody watches, the paints that waited come first, as they would have.
  dxwin::PaintUnseenWindows();
#endif
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  if (!dc || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return fail("cannot make a picture of " + std::to_string(width) + " x " + std::to_string(height));
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, width, height, WHITENESS);

  // The document is drawn as the window would show it, in copy mode, whatever a gesture left.
  PortRecord saved = p->port;
  bool feedback = p->feedback;
  p->feedback = false;
  PortFollowView(*p);
  p->port.dc = dc;
  p->port.portState.rasterOp = kRasterOpCopy;
  DrawGrid(*p->s, dc, p->view, width, height);
  DrawDocument(*p->s, nullptr);
  DrawPageFrames(*p->s, dc, p->view);
  DrawWindowRulers(*p->s, dc, p->view, width, height);
  p->port = saved;
  p->feedback = feedback;

  std::string why;
  const bool written = dxwin::WriteBitmapPng(bitmap, path, &why);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  if (!written) return fail(why);
  return true;
}

bool ShownBounds(Host& host, LongRect* bounds) {
  Pipeline* p = ThePipeline();
  if (!p || p->s->document.empty()) return false;
  Host::State& s = *p->s;
  bool any = false;
  for (int layer = LayerCount(s) - 1; layer >= 0; --layer) {
    const auto* entry = reinterpret_cast<const LayerRecord*>(LayerEntry(s, layer));
    if (!entry || !entry->visible) continue;
    for (int16_t n : ReadLayerList(s, layer)) {
      if (!FindObject(s, n)) continue;
      const LongRect r = GetBounds(s, n);
      *bounds = any ? LongRect{std::min(bounds->top, r.top), std::min(bounds->left, r.left),
                               std::max(bounds->bottom, r.bottom), std::max(bounds->right, r.right)}
                    : r;
      any = true;
    }
  }
  return any;
}

bool DrawDocumentInDc(Host& host, HDC dc) {
  Pipeline* p = ThePipeline();
  if (!p || !dc) return false;
  // Document units whatever the view: the document origin at device (0, 0), one device unit per
  // unit, copy mode, no feedback.
  PortRecord saved = p->port;
  bool feedback = p->feedback;
  p->feedback = false;
  PortFollowView(*p);
  p->port.originH = 0;
  p->port.originV = 0;
  for (size_t i = 0; i < sizeof(p->port.scale) / sizeof(p->port.scale[0]); ++i) p->port.scale[i] = kFixedOne;
  p->port.dc = dc;
  p->port.portState.rasterOp = kRasterOpCopy;
  DrawDocument(*p->s, nullptr);
  p->port = saved;
  p->feedback = feedback;
  return true;
}

bool RenderPicture(Host& host, const std::string& path, int width, int height, std::string* out, std::string* error) {
  if (width == 0 && height == 0) {
    Pipeline* p = ThePipeline();
    width = p ? p->windowWidth : 0;
    height = p ? p->windowHeight : 0;
  }
  if (!RenderToPng(host, path, width, height, error)) return false;
  *out += "rendered " + path + " " + std::to_string(width) + "x" + std::to_string(height) + "\n";
  return true;
}

namespace {

bool ParseNumber(const std::string& text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

int DrawingScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  if (w.empty()) return 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  if (w[0] == "render") {
    if (w.size() != 2 && w.size() != 4) return fail("render FILE.png [WIDTH HEIGHT]");
    int width = 0, height = 0;
    if (w.size() == 4) {
      double a, b;
      if (!ParseNumber(w[2], &a) || !ParseNumber(w[3], &b) || a != std::floor(a) || b != std::floor(b) ||
          a < 1 || b < 1 || a > 8192 || b > 8192) {
        return fail("not a picture size: " + w[2] + " " + w[3]);
      }
      width = static_cast<int>(a);
      height = static_cast<int>(b);
    }
    std::string why;
    if (!RenderPicture(host, w[1], width, height, out, &why)) return fail(why);
    return 1;
  }
  if (w[0] == "rulers") {
    if (w.size() != 2 || (w[1] != "show" && w[1] != "hide")) return fail("rulers show|hide");
    Pipeline* p = ThePipeline();
    if (!p) return fail("no host is running");
    WriteValue(*p->s, HV_104, w[1] == "show" ? 1 : 0);
    RepaintDrawingWindow(*p);
    return 1;
  }
  if (w[0] == "view") {
    if (w.size() != 2 && w.size() != 4) return fail("view ZOOM [SCROLLH SCROLLV]");
    double z, h = 0, v = 0;
    if (!ParseNumber(w[1], &z) || z <= 0 || z > 256) return fail("not a zoom: " + w[1]);
    if (w.size() == 4 && (!ParseNumber(w[2], &h) || !ParseNumber(w[3], &v) || std::fabs(h) > 32767 || std::fabs(v) > 32767)) {
      return fail("not a scroll position: " + w[2] + " " + w[3]);
    }
    View view;
    view.zoom = static_cast<Fixed>(std::lround(z * 65536.0));
    view.scrollH = static_cast<Fixed>(std::lround(h * 65536.0));
    view.scrollV = static_cast<Fixed>(std::lround(v * 65536.0));
    if (!SetView(host, view)) return fail("not a zoom: " + w[1]);
    return 1;
  }
  return 0;
}

}  // namespace hostapp
