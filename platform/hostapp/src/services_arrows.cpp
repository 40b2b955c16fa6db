// Arrowheads: the document's table of six records, the five templates of the basic shapes, the
// arrowheads lines and open paths carry, the arrow pop-up of dialogs, the geometry services the
// arrowhead manager's handles use, the DrawProcTable slots it draws its edit area with, and the
// drawing of a head at the tip of a shaft (HostDrawArrowHead, also used for documents' lines).
//
// Conventions (docs/host.md, "Arrowheads"): angles are Fixed radians counter-clockwise on the
// screen from the positive horizontal axis (v grows downward, so a positive angle points up);
// HostPointAtPolar, HostVectorAngle and HostPointDistance share them, so a point reached by
// HostPointAtPolar(T, HostPointDistance(T, P), distance(T, P)) is P again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "host/arrow.h"
#include "host/dialogbind.h"
#include "host/tool.h"
#include "host/values.h"
#include "pipeline.h"
#include "services_gradient.h"
#include "table_popup.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// The templates of the basic-shape buttons, in button order: a filled triangle, open barbs, a
// notched head, the tail alone (a bar across the tip), a round dot. Tail angles are positive here.
constexpr ArrowheadRecord kTemplates[kArrowTemplateCount] = {
    {0x0001, 25, 12, 3, 0, 45, F(0.75), F(2), 0, {}},
    {0x0002, 30, 10, 3, 0, 45, F(0.75), F(2), 0, {}},
    {0x0003, 25, 14, 3, F(1.5), 45, F(0.75), F(2), 0, {}},
    {0x0100, 20, 12, 3, 0, 90, F(0.5), F(2), 0, {}},
    {0x1000, 90, 4, 3, 0, 45, F(0.75), F(2), 0, {}},
};

// A new document's six arrowheads.
constexpr ArrowheadRecord kDefaultTable[kArrowTableSize] = {
    {0x0001, 25, 12, 3, 0, -45, F(0.75), F(2), 0, {}},
    {0x0201, 25, 12, 3, 0, -45, F(0.75), F(2), 0, {}},
    {0x0002, 30, 10, 3, 0, -45, F(0.75), F(2), 0, {}},
    {0x0003, 25, 14, 3, F(1.5), -45, F(0.75), F(2), 0, {}},
    {0x0103, 25, 14, 3, F(1.5), -60, F(0.75), F(2), 0, {}},
    {0x1000, 90, 4, 3, 0, -45, F(0.75), F(2), 0, {}},
};

ArrowheadRecord g_templates[kArrowTemplateCount];
ArrowheadRecord* g_templatesPointer = nullptr;
ArrowheadRecord g_current{};          // DrawProcTable slot 13: the arrowhead HostDrawArrowHead draws

ArrowTable* TableOf(S& s) { return reinterpret_cast<ArrowTable*>(s.Record() + doc::kArrowheads); }

Fixed SaturateFixed(double v) {
  if (!(v == v)) return 0;
  v = std::round(v);
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return -2147483647 - 1;
  return static_cast<Fixed>(v);
}

double Units(Fixed f) { return f / 65536.0; }

// ---- which objects carry arrowheads

bool IsOpenPath(const HostObject& o) {
  return (o.header->kind == OBJ_POLYGON || o.header->kind == OBJ_CURVE) && o.header->fillPattern == 0;
}

bool CanHaveArrows(S& s, int16_t object) {
  HostObject* o = object >= 3 ? FindObject(s, object) : nullptr;
  return o && (o->header->kind == OBJ_LINE || IsOpenPath(*o));
}

// Where the object's record is in its data: a line's at +16, an open path's right after its
// points; `size` the data size the record ends at. False when the object holds no such place.
bool ArrowPlace(S& s, int16_t object, const std::vector<uint8_t>& data, size_t* at) {
  HostObject* o = FindObject(s, object);
  if (!o) return false;
  if (o->header->kind == OBJ_LINE) {
    *at = kLineArrowOffset;
    return true;
  }
  if (!IsOpenPath(*o) || data.size() < 8) return false;
  int32_t count = doc::Get<int32_t>(data.data(), 4);
  if (count < 0 || count > static_cast<int32_t>((data.size() - 8) / 8)) return false;
  *at = 8 + static_cast<size_t>(count) * 8;
  return true;
}

bool ObjectArrow(S& s, int16_t object, ArrowheadRecord* out) {
  if (!CanHaveArrows(s, object)) return false;
  std::vector<uint8_t> data = GetData(s, object);
  size_t at = 0;
  if (!ArrowPlace(s, object, data, &at) || data.size() < at + sizeof(ArrowheadRecord)) return false;
  ArrowheadRecord r;
  std::memcpy(&r, data.data() + at, sizeof r);
  if (r.flags == 0) return false;  // room for a record, but no head in it
  if (out) *out = r;
  return true;
}

// The arrowheads message a tool object's owner gets when the user gives the selection a head.
struct ArrowMessage {
  int16_t object;
  ArrowheadRecord record;
  int16_t ends;  // 0: the owner keeps the ends it has, or puts the head at the end
};
static_assert(sizeof(ArrowMessage) == 34);

void GiveArrow(S& s, int16_t object, const ArrowheadRecord& r, int depth, bool toOwners = false) {
  if (depth > 64) return;
  HostObject* o = FindObject(s, object);
  if (!o) return;
  if (object == kSelectionObject || o->header->kind == OBJ_GROUP) {
    for (int16_t m : ListMembers(s, object)) GiveArrow(s, m, r, depth + 1, toOwners);
    return;
  }
  if (toOwners && o->header->kind % 100 == OBJ_TOOL) {
    // A tool object's heads are its owner's (a connector keeps them in its own data).
    if (const int tool = ObjectOwnerTool(s, object); tool >= 0) {
      ArrowMessage m{object, r, 0};
      SendToTool(s, tool, TM_OBJECT_72, reinterpret_cast<intptr_t>(&m), 0);
    }
    return;
  }
  if (!CanHaveArrows(s, object)) return;
  std::vector<uint8_t> data = GetData(s, object);
  size_t at = 0;
  if (!ArrowPlace(s, object, data, &at)) return;
  data.resize(std::max(data.size(), at + sizeof r), 0);
  std::memcpy(data.data() + at, &r, sizeof r);
  SetData(s, object, data.data(), static_cast<int64_t>(data.size()), HostSetStatusMode.kNumber);
}

// ---- the head's figure

struct Pt {
  double h, v;
};

struct HeadFigure {
  std::vector<std::vector<Pt>> polygons;  // filled, or framed when hollow
  std::vector<std::pair<Pt, Pt>> strokes;
  bool hollow = false;
  bool dot = false;
  Pt centre{};
  double radius = 0;
  Pt shaftStart{};  // where the shaft leaves the head
};

// The figure of record r at tip `tip`, the shaft running toward `far`, the length step applied
// for scale s. Every field is taken as a document may bring it: angles and lengths are kept to
// ranges that draw, a notch ratio of 0 (or below) draws no notch.
HeadFigure Figure(const ArrowheadRecord& r, Pt tip, Pt far, double s) {
  HeadFigure f;
  double dh = far.h - tip.h, dv = far.v - tip.v, n = std::hypot(dh, dv);
  Pt u = n > 1e-9 ? Pt{dh / n, dv / n} : Pt{1, 0};
  Pt w{u.v, -u.h};  // the side a positive angle turns to: up for a shaft running right
  auto at = [&](double along, double across) { return Pt{tip.h + along * u.h + across * w.h, tip.v + along * u.v + across * w.v}; };
  s = std::clamp(std::isfinite(s) ? s : 1.0, 0.0, 64.0);
  double length = std::clamp(r.headLength + r.lengthStep * (s - 1), 0.0, 32767.0);
  double angle = std::clamp<int>(r.headAngle, 1, 179) * M_PI / 180;
  f.hollow = (r.flags & kArrowHollow) != 0;
  f.shaftStart = tip;
  bool top = (r.flags & kArrowTopHalf) != 0, bottom = !top && (r.flags & kArrowBottomHalf) != 0;
  double along = length * std::cos(angle), across = length * std::sin(angle);
  Pt up = at(along, across), down = at(along, -across), foot = at(along, 0);
  int shape = r.flags & kArrowShapeMask;
  if (r.flags & kArrowShape4) {
    f.dot = true;
    f.centre = tip;
    f.radius = length;
  } else if (shape == 1 || shape == 3) {
    Pt base = foot;
    double notch = Units(r.notchRatio);
    if (shape == 3 && notch > 0) base = at(std::clamp(along / std::max(notch, 1.0 / 64), -32767.0, 32767.0), 0);
    if (top) {
      f.polygons.push_back({tip, up, base});
    } else if (bottom) {
      f.polygons.push_back({tip, down, base});
    } else {
      f.polygons.push_back({tip, up, base, down});
    }
    f.shaftStart = base;
  } else if (shape == 2) {
    if (!bottom) f.strokes.push_back({tip, up});
    if (!top) f.strokes.push_back({tip, down});
  }
  if (r.flags & kArrowTail) {
    double m = length * std::clamp(Units(r.tailLength), -64.0, 64.0);
    double a = -std::clamp<int>(r.tailAngle, -360, 360) * M_PI / 180;
    double spread = Units(r.tailSpread);
    Pt first, second;
    if (r.tailSpread == F(2)) {
      first = at(m * std::cos(a), m * std::sin(a));
      second = at(-m * std::cos(a), -m * std::sin(a));
    } else {
      double d = 2 * m, c = spread != 0 ? std::min(d / spread, d) : d;
      c = std::clamp(c, -65534.0, 65534.0);
      double e = std::max(0.0, d - c);
      first = at(c * std::cos(a), c * std::sin(a));
      second = at(-e * std::cos(a), -e * std::sin(a));
    }
    f.strokes.push_back({first, second});
  }
  return f;
}

POINT Device(const PortRecord& port, Pt p) {
  return PortToDevice(port, LongPt{SaturateFixed(p.v * 65536.0), SaturateFixed(p.h * 65536.0)});
}

COLORREF LineColor(const PortRecord& port) {
  return RGB(port.lineColor.red >> 8, port.lineColor.green >> 8, port.lineColor.blue >> 8);
}

int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32767L, 32767L)); }

// A stroke from a to b as a filled quadrilateral `half` pixels to each side, its ends squared
// off as far: polygons are filled by the rows the clip shows, so a stroke as long as a record may
// make it costs no more than the window it crosses.
void Stroke(HDC dc, POINT a, POINT b, double half) {
  double dx = b.x - a.x, dy = b.y - a.y, n = std::hypot(dx, dy);
  double ux = n > 1e-9 ? dx / n : 1, uy = n > 1e-9 ? dy / n : 0;
  double ex = ux * half, ey = uy * half, nx = -uy * half, ny = ux * half;
  POINT q[4] = {{Clamp16(a.x - ex + nx), Clamp16(a.y - ey + ny)}, {Clamp16(b.x + ex + nx), Clamp16(b.y + ey + ny)},
                {Clamp16(b.x + ex - nx), Clamp16(b.y + ey - ny)}, {Clamp16(a.x - ex - nx), Clamp16(a.y - ey - ny)}};
  Polygon(dc, q, 4);
}

// Draws the figure into the port's device context in the port's line colour, strokes as wide as
// the pen at the port's scale (at least a pixel). Everything is a filled polygon (no pen).
void DrawFigure(Pipeline& p, const HeadFigure& f, Pt far, bool shaft) {
  HDC dc = p.port.dc;
  if (!dc) return;
  double scale = std::fabs(p.port.scale[kPortScaleH] / 65536.0);
  double width = std::clamp(std::fabs(Units(p.port.penWidth)) * scale, 1.0, 64.0);
  double half = std::max(width / 2, 0.75);  // thin strokes still cover a pixel on every row
  HBRUSH brush = CreateSolidBrush(LineColor(p.port));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  int oldRop = SetROP2(dc, p.port.portState.rasterOp == kRasterOpNotXor ? R2_NOTXORPEN : R2_COPYPEN);
  if (shaft) Stroke(dc, Device(p.port, f.shaftStart), Device(p.port, far), half);
  std::vector<std::vector<POINT>> outlines;
  for (const auto& poly : f.polygons) {
    std::vector<POINT> pts;
    for (const Pt& q : poly) pts.push_back(Device(p.port, q));
    outlines.push_back(pts);
  }
  if (f.dot) {
    std::vector<POINT> pts;
    for (int i = 0; i < 64; ++i) {
      double a = i * M_PI / 32;
      pts.push_back(Device(p.port, Pt{f.centre.h + f.radius * std::cos(a), f.centre.v + f.radius * std::sin(a)}));
    }
    outlines.push_back(pts);
  }
  for (const auto& pts : outlines) {
    if (!f.hollow) {
      Polygon(dc, pts.data(), static_cast<int>(pts.size()));
      continue;
    }
    for (size_t i = 0; i < pts.size(); ++i) Stroke(dc, pts[i], pts[(i + 1) % pts.size()], half);
  }
  for (const auto& [a, b] : f.strokes) Stroke(dc, Device(p.port, a), Device(p.port, b), half);
  SetROP2(dc, oldRop);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
}

Pt ToPt(const LongPt& p) { return Pt{Units(p.h), Units(p.v)}; }
LongPt ToLongPt(const Pt& p) { return LongPt{SaturateFixed(p.v * 65536.0), SaturateFixed(p.h * 65536.0)}; }

// The head through the primitives of a table that is not the host's own: an exporter's capture
// (or any other) then receives it as the shapes the screen shows, a filled head as a closed
// polygon that frames and fills in the line colour, a hollow one as its frame, strokes as lines.
void DrawFigureThrough(HostProc* t, const HeadFigure& f) {
  std::vector<std::vector<Pt>> outlines = f.polygons;
  if (f.dot) {
    std::vector<Pt> circle;
    for (int i = 0; i < 64; ++i) {
      double a = i * M_PI / 32;
      circle.push_back(Pt{f.centre.h + f.radius * std::cos(a), f.centre.v + f.radius * std::sin(a)});
    }
    outlines.push_back(circle);
  }
  for (const auto& poly : outlines) {
    if (poly.size() < 2) continue;
    std::vector<uint8_t> bytes(PointListSize(static_cast<int64_t>(poly.size() + 1)));
    auto* list = reinterpret_cast<PointList*>(bytes.data());
    list->count = static_cast<int32_t>(poly.size() + 1);
    for (size_t i = 0; i <= poly.size(); ++i) list->At(static_cast<int32_t>(i + 1)) = ToLongPt(poly[i % poly.size()]);
    const int16_t flags = static_cast<int16_t>(kDrawFrame | (f.hollow ? 0 : kDrawBandFill));
    DrawProc<DP_POLYGON>(t)(flags, list);
  }
  for (const auto& [a, b] : f.strokes) {
    LongPt from = ToLongPt(a), to = ToLongPt(b);
    DrawProc<DP_LINE>(t)(&from, &to);
  }
}

}  // namespace

// ---- the DrawProcTable slots the edit area uses

bool FeedbackBoxArea(int16_t mode, const void* data) {
  if (mode != 4 && mode != 5 && mode != 20) return false;
  Pipeline* p = ThePipeline();
  if (!p || !data || !p->port.dc) return true;
  LongRect box;
  std::memcpy(&box, data, sizeof box);
  RECT r{};
  DeviceRectOf(p->port, box, false, &r);
  HDC dc = p->port.dc;
  if (mode == 5) {  // a handle's box, inverted: drawn twice it is gone
    int old = SetROP2(dc, R2_NOT);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    SelectObject(dc, oldBrush);
    SetROP2(dc, old);
    return true;
  }
  RECT fill = r;
  ++fill.right;
  ++fill.bottom;
  FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Mode 20's box joins the clip path, which slot 50 makes the clip.
  if (mode == 20) AddToClipPath({{r.left, r.top}, {int16_t(r.right + 1), r.top}, {int16_t(r.right + 1), int16_t(r.bottom + 1)}, {r.left, int16_t(r.bottom + 1)}});
  return true;
}

namespace {


void HostSetArrowhead(const ArrowheadRecord* r) {
  if (r) std::memcpy(&g_current, r, sizeof g_current);
}

// ---- the arrow pop-up

// A head on a short shaft across the middle of the rectangle, tip at the right.
void DrawSampleIn(HDC dc, const RECT& r, const ArrowheadRecord& head) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  PortRecord saved = p->port;
  p->port.dc = dc;
  p->port.originH = p->port.originV = 0;
  for (size_t i = 0; i < sizeof p->port.scale / sizeof p->port.scale[0]; ++i) p->port.scale[i] = kFixedOne;  // packed
  p->port.penWidth = p->port.penHeight = kFixedOne;
  p->port.portState.rasterOp = kRasterOpCopy;
  p->port.lineColor.red = p->port.lineColor.green = p->port.lineColor.blue = 0;
  double y = (r.top + r.bottom) / 2.0;
  Pt tip{r.right - 6.0, y}, far{r.left + 4.0, y};
  HeadFigure f = Figure(head, tip, far, 1.0);
  DrawFigure(*p, f, far, true);
  p->port = saved;
}

int IndexOf(S& s, const ArrowheadRecord& r) {
  const ArrowTable* t = TableOf(s);
  for (int i = 0; i < kArrowTableSize; ++i) {
    if (std::memcmp(&t->heads[i], &r, offsetof(ArrowheadRecord, stamp)) == 0) return i + 1;
  }
  return 0;
}

const TablePopupKind kArrowPopup{
    "Arrowhead", kArrowTableSize,
    [](HDC dc, const RECT& r, const void* record) { DrawSampleIn(dc, r, *static_cast<const ArrowheadRecord*>(record)); },
    [](S& s, int chosen, void* record) { *static_cast<ArrowheadRecord*>(record) = TableOf(s)->heads[chosen - 1]; },
    nullptr,  // the label is the dialog's own ("Arrowhead:")
};

int16_t EnumSelection(S& s, int16_t list, ObjectWalkProc proc, void* data, int depth) {
  if (depth > 64) return 0;
  for (int16_t m : ListMembers(s, list)) {
    HostObject* o = FindObject(s, m);
    if (!o || m < 3) continue;
    if (o->header->kind == OBJ_GROUP) {
      if (int16_t found = EnumSelection(s, m, proc, data, depth + 1)) return found;
    } else if (int16_t answer = proc(m, data)) {
      return answer;
    }
  }
  return 0;
}

}  // namespace

// ---- what the document, the values and the drawing call

void MakeDocumentArrowheads(uint8_t* record) {
  std::memcpy(record + doc::kArrowheads, kDefaultTable, sizeof kDefaultTable);
  doc::Put<int16_t>(record, doc::kCurrentArrowhead, 0);
}

uint8_t* ArrowValueStorage(S& s, int selector) {
  if (selector != HV_157) return nullptr;
  if (!g_templatesPointer) {
    std::memcpy(g_templates, kTemplates, sizeof kTemplates);
    g_templatesPointer = g_templates;
  }
  return reinterpret_cast<uint8_t*>(&g_templatesPointer);
}

void ApplyArrowStatus(S& s, int16_t mode) {
  if (mode != kStatusArrowApplied) return;
  int16_t current = doc::Get<int16_t>(s.Record(), doc::kCurrentArrowhead);
  if (current < 0 || current >= kArrowTableSize) return;
  ArrowheadRecord r = TableOf(s)->heads[current];
  GiveArrow(s, kSelectionObject, r, 0, true);
}

void DrawArrowheadAt(const ArrowheadRecord& r, const LongPt& from, const LongPt& tip) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  HeadFigure f = Figure(r, ToPt(tip), ToPt(from), 1.0);
  HostProc* t = DrawTableInForce();
  if (t && t != p->draw.data()) return DrawFigureThrough(t, f);
  DrawFigure(*p, f, ToPt(from), false);
}

LongPt HeadShaftEnd(const ArrowheadRecord& r, const LongPt& from, const LongPt& tip) {
  Pt base = Figure(r, ToPt(tip), ToPt(from), 1.0).shaftStart;
  // Not past the line's start: a head longer than its line ends the shaft at the start.
  double lineLength = std::hypot(Units(tip.h) - Units(from.h), Units(tip.v) - Units(from.v));
  double baseDistance = std::hypot(base.h - Units(tip.h), base.v - Units(tip.v));
  if (baseDistance >= lineLength) return from;
  return LongPt{SaturateFixed(base.v * 65536.0), SaturateFixed(base.h * 65536.0)};
}

void DrawObjectArrowhead(S& s, int16_t object, const LongPt& from, const LongPt& tip) {
  ArrowheadRecord r;
  if (ObjectArrow(s, object, &r)) DrawArrowheadAt(r, from, tip);
}

LongPt ShaftEnd(S& s, int16_t object, const LongPt& from, const LongPt& tip) {
  ArrowheadRecord r;
  return ObjectArrow(s, object, &r) ? HeadShaftEnd(r, from, tip) : tip;
}

void FillArrowSlots(HostProc* d) {
  d[13] = reinterpret_cast<HostProc>(&HostSetArrowhead);
}

void BindArrows() {
  Bind<HostGetArrowTable>([](S& s) -> void* { return TableOf(s); });
  Bind<HostGetArrowIndex>([](S& s, const void* record) -> int16_t {
    if (!record) {
      s.Fail(HostGetArrowIndex.kNumber, "null arrowhead record");
      return 0;
    }
    ArrowheadRecord r;
    std::memcpy(&r, record, sizeof r);
    return static_cast<int16_t>(IndexOf(s, r));
  });
  Bind<HostObjectCanHaveArrows>([](S& s, int16_t object) -> int16_t { return CanHaveArrows(s, object) ? 1 : 0; });
  Bind<HostObjectHasArrows>([](S& s, int16_t object) -> int16_t { return ObjectArrow(s, object, nullptr) ? 1 : 0; });
  Bind<HostGetObjectArrowheads>([](S& s, int16_t object, void* out) {
    if (!out) {
      s.Fail(HostGetObjectArrowheads.kNumber, "null arrowhead record");
      return;
    }
    ArrowheadRecord r{};
    if (!ObjectArrow(s, object, &r)) {
      int16_t current = doc::Get<int16_t>(s.Record(), doc::kCurrentArrowhead);
      r = TableOf(s)->heads[std::clamp<int>(current, 0, kArrowTableSize - 1)];
    }
    std::memcpy(out, &r, sizeof r);
  });
  // The object takes the head record (30 bytes) as its own: a line's at data +16, an open path's
  // after its points; a group's members each take it. Other objects keep what they have.
  Bind<HostSetObjectArrowheads>([](S& s, int16_t object, const void* arrowhead) {
    if (!arrowhead) {
      s.Fail(HostSetObjectArrowheads.kNumber, "null arrowhead record");
      return;
    }
    ArrowheadRecord r;
    std::memcpy(&r, arrowhead, sizeof r);
    GiveArrow(s, object, r, 0);
  });
  Bind<HostEnumSelection>([](S& s, int16_t list, int16_t a, int16_t b, ObjectWalkProc proc) -> int16_t {
    if (!proc) {
      s.Fail(HostEnumSelection.kNumber, "null procedure");
      return 0;
    }
    return EnumSelection(s, list, proc, nullptr, 0);
  });
  Bind<HostBindArrowPopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, void* record) {
    if (!BindTablePopup(kArrowPopup, dialog, button, label, record)) {
      s.Fail(HostBindArrowPopup.kNumber, "no button " + std::to_string(button) + " or no arrowhead record");
    }
  });

  // ---- geometry: one angle convention for all three
  Bind<HostPointAtPolar>([](S& s, const LongPt* from, Fixed angle, Fixed length, LongPt* out) {
    if (!from || !out) {
      s.Fail(HostPointAtPolar.kNumber, "null point");
      return;
    }
    double a = Units(angle), l = length;
    LongPt r{SaturateFixed(from->v - l * std::sin(a)), SaturateFixed(from->h + l * std::cos(a))};
    *out = r;
  });
  Bind<HostVectorAngle>([](S& s, const LongPt* from, const LongPt* to, Fixed* out) {
    if (!from || !to || !out) {
      s.Fail(HostVectorAngle.kNumber, "null point or result");
      return;
    }
    double dh = static_cast<double>(to->h) - from->h, up = static_cast<double>(from->v) - to->v;
    out[0] = SaturateFixed(std::hypot(dh, up));
    out[1] = SaturateFixed(std::atan2(up, dh) * 65536.0);
  });
  Bind<HostPointDistance>([](S& s, const LongPt* from, const LongPt* to) -> Fixed {
    if (!from || !to) {
      s.Fail(HostPointDistance.kNumber, "null point");
      return 0;
    }
    double dh = static_cast<double>(to->h) - from->h, up = static_cast<double>(from->v) - to->v;
    return SaturateFixed(std::atan2(up, dh) * 65536.0);  // +0 up: a point straight left is +pi
  });
  Bind<HostArrowOp359>([](S& s, Fixed radians) -> Fixed {
    // Whole degrees, rounded, as a plain number (not 16.16): what a record's angle words hold.
    return static_cast<Fixed>(std::lround(Units(radians) * 180.0 / M_PI));
  });

  Bind<HostDrawArrowHead>([](S& s, const LongPt* tip, const LongPt* far, const Fixed* penSize, int16_t a, int16_t b,
                             int16_t c) {
    if (!tip || !far) {
      s.Fail(HostDrawArrowHead.kNumber, "null point");
      return;
    }
    Pipeline* p = ThePipeline();
    if (!p) return;
    double scale = penSize ? Units(penSize[0]) : 1.0;
    HeadFigure f = Figure(g_current, ToPt(*tip), ToPt(*far), scale);
    DrawFigure(*p, f, ToPt(*far), (a & 2) != 0);
  });
}

}  // namespace hostapp
