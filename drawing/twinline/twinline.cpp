// The parallel-line tool ("Paln"): draws its own objects (bundles of parallel lines along a
// skeleton), answers their band outline, converts objects of the older byte order, and keeps its
// current settings from run to run (the path kind through toolData, the defaults from the named
// settings store).
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/fourcc.h"
#include "host/dash.h"
#include "host/palette.h"
#include "line_palette.h"
#include "host/port.h"
#include "host/services.h"
#include "twinline_data.h"
#include "twinline_geom.h"
#include "twinline_manager.h"
#include "windows.h"

namespace {

using namespace twinline;

constexpr uint32_t kSignature = FourCC("Paln");
constexpr uint32_t kDefaultList = FourCC("deLn");

#pragma pack(push, 1)
// The tool's private block, its handle in toolData while the tool runs.
struct ToolData {
  uint32_t settings;       // handle of the current ParallelLine data block, 0 when none could be had
  int16_t creating;        // -1 while a new object is being drawn
  int16_t creatingObject;  // that object
  uint32_t vertexHistory;  // points of all lines at every vertex placed so far
  int16_t verticesPlaced;
  LongPt anchor;           // the mouse's document point at TM_STORE_SETTINGS
  int16_t reshapeObject;   // the object being reshaped, 0 when none
  uint32_t reshapeData;    // its working copy during the reshape
};
#pragma pack(pop)

bool g_initialised = false;
HINSTANCE g_instance = 0;
Engine g_engine;

ToolData* Data(ToolParams* pb) {
  if (!g_initialised || !pb->toolData) return nullptr;
  return static_cast<ToolData*>(HostLockHandle(pb->toolData));
}

// The default item of the store when it holds a block that reads by its own counts; a block that
// does not is treated as absent (and freed).
uint32_t StoredDefaults() {
  HostHandle item = HostNamedListFind(kSignature, kDefaultList, 1, nullptr);
  if (!item) return 0;
  HostNamedListRelease(item);
  DataView view;
  int32_t size = HostGetHandleSize(item);
  if (size <= 0 || !ParseBlock(HostLockHandle(item), static_cast<size_t>(size), &view)) {
    HostFreeHandle(item);
    return 0;
  }
  return item;
}

uint32_t BuiltDefaults() {
  HostHandle h = HostAllocHandle(static_cast<int32_t>(kDefaultsSize), kHandleRelocatable);
  if (!h) return 0;
  BuildDefaults(static_cast<uint8_t*>(HostLockHandle(h)));
  return h;
}

// The settings, built again when they could not be had before; 0 when that fails too.
LineHeader* Settings(ToolData* td) {
  if (!td) return nullptr;
  if (!td->settings) td->settings = BuiltDefaults();
  return td->settings ? static_cast<LineHeader*>(HostLockHandle(td->settings)) : nullptr;
}

// The settings as a block of lines: they keep the pointCount and path kind the last drawing left
// but hold no points, so they are read as if they had none.
bool SettingsView(ToolData* td, DataView* view) {
  LineHeader* settings = Settings(td);
  if (!settings) return false;
  const int16_t count = settings->pointCount;
  settings->pointCount = 0;
  const bool ok = ParseBlock(settings, static_cast<size_t>(HostGetHandleSize(td->settings)), view);
  settings->pointCount = count;
  return ok;
}

void Init(ToolParams* pb, int32_t* result) {
  uint32_t incoming = pb->toolData;
  HostHandle h = HostAllocHandle(sizeof(ToolData), kHandleRelocatable);
  if (!h) {
    *result = 1;
    return;
  }
  auto* td = static_cast<ToolData*>(HostLockHandle(h));
  std::memset(td, 0, sizeof *td);
  td->settings = StoredDefaults();
  if (!td->settings) td->settings = BuiltDefaults();
  if (incoming != 0 && td->settings) {
    static_cast<LineHeader*>(HostLockHandle(td->settings))->pathKind = static_cast<uint16_t>(incoming & 0xFFFF);
  }
  pb->toolData = h;
  g_initialised = true;
}

void Release(ToolParams* pb) {
  ToolData* td = Data(pb);
  if (!td) return;
  int16_t kind = 0;
  if (td->settings) {
    kind = static_cast<int16_t>(static_cast<LineHeader*>(HostLockHandle(td->settings))->pathKind);
    HostFreeHandle(td->settings);
  }
  if (td->vertexHistory) HostFreeHandle(td->vertexHistory);
  if (td->reshapeData) HostFreeHandle(td->reshapeData);
  HostFreeHandle(pb->toolData);
  pb->toolData = static_cast<uint32_t>(static_cast<int32_t>(kind));
  g_initialised = false;
}

void DrawPlacedLines(ToolData* td);
void DrawReshaping(ToolData* td, int16_t object);

HostProc* DrawProcs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }

// The object's data block (or the reshape working copy while it is being reshaped), checked.
bool ObjectData(ToolData* td, int16_t object, DataView* view) {
  const ObjectHeader* header = HostGetObjectHeader(object);
  if (!header) return false;
  if (td && td->reshapeObject == object && td->reshapeData) {
    int32_t size = HostGetHandleSize(td->reshapeData);
    return size > 0 && ParseBlock(HostLockHandle(td->reshapeData), static_cast<size_t>(size), view);
  }
  void* data = HostGetObjectData(object);
  if (!data || header->kindLong <= 0) return false;
  return ParseBlock(data, static_cast<size_t>(header->kindLong), view);
}

void DrawObject(ToolParams* pb, int32_t msg) {
  const auto* request = MsgArgAs<ObjectRequest>(pb);
  if (!request) return;
  int16_t object = request->object;
  ToolData* td = Data(pb);
  // While an object is being placed only the lines between its placed vertices are drawn.
  if (td && td->creating && td->creatingObject == object) {
    DrawPlacedLines(td);
    return;
  }
  const ObjectHeader* header = HostGetObjectHeader(object);
  if (!header) return;
  // An object with a fill is drawn once, in the fill pass.
  if (msg == TM_DRAW_OUTLINE && header->fillPattern != 0 && HostGetValueShort(HV_171) == 0 &&
      HostGetValueShort(HV_312) == 0) {
    return;
  }
  if (td && td->reshapeObject == object && td->reshapeData) {
    DrawReshaping(td, object);
    return;
  }
  DataView view;
  if (!ObjectData(td, object, &view)) return;
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  g_engine.SetTable(DrawProcs());
  DrawStored(g_engine, view, bounds, object);
}

void GetOutline(ToolParams* pb) {
  auto* request = MsgArgAs<OutlineRequest>(pb);
  if (!request) return;
  DataView view;
  if (!ObjectData(Data(pb), request->object, &view)) return;
  int16_t kind = view.kind >= kOpenCurve ? OUTLINE_CURVE : OUTLINE_POLYGON;
  if (request->outlineKind == -1) {
    request->outlineKind = kind;
    return;
  }
  LongRect bounds{};
  HostGetObjectBounds(&bounds, request->object);
  g_engine.SetTable(nullptr);
  uint32_t list = StoredOutline(g_engine, view, bounds, &kind);
  if (!list) return;
  request->outlineKind = kind;
  request->outline = list;
}

// ---- Drawing a new object

// The lines' points at every placed vertex (lineCount points a vertex) and the placed vertices;
// the segments shown in NOT-XOR while placing.
struct Placing {
  std::vector<LongPt> history;
  std::vector<LongPt> vertices;
  struct Segment {
    std::vector<LongPt> from, to;  // one point per line
  };
  std::vector<Segment> shown;  // committed segments, one per placed vertex after the first
  Segment band;                // the rubber band from the last vertex to the mouse
  bool bandShown = false;
};
Placing g_placing;

// Paint mode: the object the drawing paints into, and whether its feedback is set up.
int16_t g_paintTarget = 0;
bool g_paintPrepared = false;
LongRect g_paintArea{};

bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

uint8_t* DocumentBytes() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT)); }

bool PaintMode() {
  const uint8_t* doc = DocumentBytes();
  if (!doc) return false;
  int16_t mode = 0;
  std::memcpy(&mode, doc + 0xBA, 2);
  return mode == 30;
}

void PaintFeedback() {
  HostProc* t = DrawProcs();
  if (!t) return;
  DrawProc<DP_BEGIN_FEEDBACK>(t)();
  DrawProc<DP_SET_RASTER_OP>(t)(kRasterOpNotXor);
}

// Before the first feedback of a drag in paint mode: the area the drag reaches is prepared once.
void PaintPrepare(const LongRect& area) {
  if (!PaintMode() || g_paintPrepared) return;
  if (HostCheckRect788(&area, &g_paintArea) != 0) return;
  g_paintPrepared = true;
  g_paintArea = area;
  HostPaintModeFlush();
  PaintFeedback();
}

// After a mouse-down in paint mode: the object's area (grown by 2.0) is painted.
void PaintApply(const LongRect& bounds) {
  if (!PaintMode() || !g_paintTarget) return;
  const Fixed two = 2 * kFixedOne;
  LongRect area{SubClamped(bounds.top, two), SubClamped(bounds.left, two), AddClamped(bounds.bottom, two), AddClamped(bounds.right, two)};
  HostPaintModeRect(g_paintTarget, &area);
  if (HostGetValueShort(HV_9) != 0) PaintFeedback();
}

// Every line drawn again over the ends it was last drawn at (erasing it in NOT-XOR).
void DrawLastLines(const DataView& view) {
  for (int k = 0; k < view.lineCount; ++k) {
    const LineRecord& line = view.lines[k];
    g_engine.SelectPen(line);
    g_engine.DrawSegment(line, line.lastStart, line.lastEnd);
  }
}

void DrawSegmentOfLines(const DataView& view, const Placing::Segment& seg) {
  for (int k = 0; k < view.lineCount && k < static_cast<int>(seg.from.size()); ++k) {
    const LineRecord& line = view.lines[k];
    g_engine.SelectPen(line);
    g_engine.DrawSegment(line, seg.from[static_cast<size_t>(k)], seg.to[static_cast<size_t>(k)]);
  }
}

void DrawPlacedLines(ToolData* td) {
  DataView view;
  if (!SettingsView(td, &view)) return;
  g_engine.SetTable(DrawProcs());
  const size_t lines = static_cast<size_t>(view.lineCount);
  const auto& h = g_placing.history;
  for (size_t v = 1; (v + 1) * lines <= h.size(); ++v) {
    for (size_t k = 0; k < lines; ++k) {
      const LineRecord& line = view.lines[k];
      g_engine.SelectPen(line);
      g_engine.DrawSegment(line, h[(v - 1) * lines + k], h[v * lines + k]);
    }
  }
}

// The end of a drag the tool followed itself.
void ReleaseStep() {
  const int16_t old = HostGetValueShort(HV_11);
  HostSetValueShort(HV_11, -1);
  HostTwinlineOp449(0, 0);
  HostSetValueShort(HV_11, old);
}

// A window pixel of a document point, as the host places it.
POINT Pixel(const LongPt& p) {
  const int32_t xy = HostDocToWindowPoint(&p);
  return POINT{static_cast<int16_t>(xy & 0xFFFF), static_cast<int16_t>((xy >> 16) & 0xFFFF)};
}

// The view moved (an auto-scroll repainted the window, and the feedback with it).
bool ViewMoved(const LongPt& probe, POINT* before) {
  POINT now = Pixel(probe);
  bool moved = now.x != before->x || now.y != before->y;
  *before = now;
  return moved;
}

// The lines of a two-point bundle follow the mouse from `fixed` until the button is released;
// answers the last point they were drawn to (`start` when the mouse never left it).
LongPt DragLoop(const DataView& view, const LongPt& fixed, const LongPt& start) {
  const uint16_t caps = view.header->endCaps;
  view.header->endCaps = 0;
  g_engine.SetTable(DrawProcs());
  if (HostProc* t = DrawProcs()) DrawProc<DP_SET_RASTER_OP>(t)(kRasterOpNotXor);
  LongPt last = start;
  bool shown = false;
  while (HostIsMouseDown() != 0) {
    LongPt p{};
    HostGetMouseDocPoint(&p, 0);
    if (Same(p, fixed) || Same(p, last)) continue;
    if (shown) DrawLastLines(view);
    HostAutoScroll();
    g_engine.SetTable(nullptr);
    g_engine.TwoPointBounds(view, fixed, p);
    PaintPrepare(g_engine.bounds);
    g_engine.SetTable(DrawProcs());
    g_engine.DrawTwoPoint(view, fixed, p, 0);
    shown = true;
    last = p;
  }
  ReleaseStep();
  if (shown) DrawLastLines(view);
  view.header->endCaps = caps;
  return last;
}

// The rubber band of every line from the last vertex to q, mitred at the last vertex with the
// segment before it when there is one.
void ComputeBand(const DataView& view, const LongPt& q) {
  const auto& v = g_placing.vertices;
  const LongPt last = v.back();
  Placing::Segment& band = g_placing.band;
  band.from.assign(static_cast<size_t>(view.lineCount), LongPt{});
  band.to.assign(static_cast<size_t>(view.lineCount), LongPt{});
  g_engine.SetTable(nullptr);
  g_engine.ResetBounds();
  for (int k = 0; k < view.lineCount; ++k) {
    const LineRecord& line = view.lines[k];
    LongPt a = last, b = q;
    g_engine.OffsetSegment(line, &a, &b);
    if (v.size() > 1 && !Same(v[v.size() - 2], last) && !Same(last, q)) a = g_engine.MitreAtVertex(line, v[v.size() - 2], last, q);
    band.from[static_cast<size_t>(k)] = a;
    band.to[static_cast<size_t>(k)] = b;
  }
  LongRect r{};
  bool set = false;
  for (size_t k = 0; k < band.from.size(); ++k) {
    for (const LongPt& p : {band.from[k], band.to[k]}) {
      if (!set) {
        r = LongRect{p.v, p.h, p.v, p.h};
        set = true;
      }
      r.top = std::min(r.top, p.v);
      r.left = std::min(r.left, p.h);
      r.bottom = std::max(r.bottom, p.v);
      r.right = std::max(r.right, p.h);
    }
  }
  g_engine.bounds = r;
  g_engine.boundsSet = set;
  g_engine.SetTable(DrawProcs());
}

void ToggleBand(const DataView& view) {
  g_engine.SetTable(DrawProcs());
  DrawSegmentOfLines(view, g_placing.band);
  g_placing.bandShown = !g_placing.bandShown;
}

bool Near(const LongPt& a, const LongPt& b) {
  POINT pa = Pixel(a), pb = Pixel(b);
  return std::abs(pa.x - pb.x) < 3 && std::abs(pa.y - pb.y) < 3;
}

// Places the vertices of a path from the anchor: each input message is an event of its own.
// Answers whether the path closed.
bool VertexLoop(const DataView& view, int16_t object, const LongPt& start) {
  Placing& pl = g_placing;
  const size_t lines = static_cast<size_t>(view.lineCount);
  LongPt anchor = start;
  HostConstrainPoint(&anchor, &anchor);
  pl = Placing{};
  pl.vertices.push_back(anchor);
  LongPt previous = anchor, lastRelease{}, lastShown = anchor;
  bool haveRelease = false, moved = false, closed = false;
  if (HostProc* t = DrawProcs()) DrawProc<DP_SET_RASTER_OP>(t)(kRasterOpNotXor);
  HostDrawPreview(&anchor);
  POINT viewProbe = Pixel(anchor);
  auto redrawAfterScroll = [&] {
    // The window was drawn afresh: what was shown is gone; the placed segments come back.
    if (!ViewMoved(anchor, &viewProbe)) return;
    pl.bandShown = false;
    g_engine.SetTable(DrawProcs());
    if (HostProc* t = DrawProcs()) DrawProc<DP_SET_RASTER_OP>(t)(kRasterOpNotXor);
    for (const auto& seg : pl.shown) DrawSegmentOfLines(view, seg);
  };
  auto place = [&](const LongPt& q) {
    // The band goes to the vertex and stays there as the placed segment.
    if (pl.bandShown) ToggleBand(view);
    ComputeBand(view, q);
    pl.history.insert(pl.history.end(), pl.band.from.begin(), pl.band.from.end());
    ToggleBand(view);
    pl.shown.push_back(pl.band);
    pl.bandShown = false;
    pl.vertices.push_back(q);
    HostDrawPreview(const_cast<LongPt*>(&q));
  };
  for (bool done = false; !done;) {
    int event = 0;
    WPARAM key = 0;
    MSG m;
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
      switch (m.message) {
        case WM_KEYDOWN: event = 4; key = m.wParam; break;
        case WM_MOUSEMOVE: event = 0; break;
        case WM_LBUTTONDOWN: event = 1; break;
        case WM_LBUTTONUP: event = 2; break;
        case WM_LBUTTONDBLCLK: event = 3; break;
        default:
          TranslateMessage(&m);
          DispatchMessage(&m);
          event = -1;
      }
    }
    LongPt q{};
    HostGetMouseDocPoint(&q, 0);
    const size_t n = pl.vertices.size();
    const LongPt last = pl.vertices.back();
    if (((event == 1 && moved) || (event == 3 && haveRelease && Near(q, lastRelease))) &&
        !(haveRelease && Same(q, lastRelease) && n < 3)) {
      place(q);
      moved = false;
      if (pl.vertices.size() > 2 && Near(q, anchor)) {
        closed = true;
        pl.vertices.pop_back();
        break;
      }
      previous = last;
      if (event == 3) {
        pl.vertices.pop_back();
        break;
      }
      continue;
    }
    if (event == 2) {
      lastRelease = q;
      haveRelease = true;
    } else if (event == 0 && !Same(q, lastShown)) {
      HostConstrainPoint(&previous, &q);
      if (pl.bandShown) ToggleBand(view);
      HostAutoScroll();
      redrawAfterScroll();
      ComputeBand(view, q);
      PaintPrepare(g_engine.bounds);
      ToggleBand(view);
      LongRect r = g_engine.bounds;
      HostSetObjectBounds(&r, object);
      lastShown = q;
      moved = true;
    } else if (event == 4 && key == VK_DELETE && n > 1) {
      if (pl.bandShown) ToggleBand(view);
      if (!pl.shown.empty()) {
        DrawSegmentOfLines(view, pl.shown.back());
        pl.shown.pop_back();
      }
      pl.vertices.pop_back();
      if (pl.history.size() >= lines) pl.history.resize(pl.history.size() - lines);
      previous = pl.vertices.size() > 1 ? pl.vertices[pl.vertices.size() - 2] : pl.vertices.back();
      ComputeBand(view, q);
      ToggleBand(view);
    } else if (event == 4 && key == VK_ESCAPE && n > 1) {
      place(q);
      done = true;
    }
  }
  // A loop ended by a press (closing, a double click) returns when the button is up again: the
  // host would otherwise take the rest of that press for a drag of its own.
  while (HostIsMouseDown() != 0) {
  }
  ReleaseStep();
  g_engine.SetTable(DrawProcs());
  if (pl.bandShown) ToggleBand(view);
  for (const auto& seg : pl.shown) DrawSegmentOfLines(view, seg);
  pl.shown.clear();
  return closed;
}

// Stores a path of the settings' lines over `points` as the object's data; 1 when stored.
int32_t StorePath(const DataView& settings, int16_t object, const std::vector<LongPt>& points, bool curve) {
  const int32_t head = static_cast<int32_t>(kHeaderSize + kLineSize * static_cast<size_t>(settings.lineCount));
  HostHandle block = 0;
  if (HostCopyObjectBytes(settings.header, &block, head) != 0 || !block) return -1;
  HostPointListOp253(&block, points.data(), static_cast<int32_t>(points.size()));
  const int32_t size = HostGetHandleSize(block);
  DataView view;
  if (size != head + 8 * static_cast<int32_t>(points.size()) ||
      !ParseBlock(HostLockHandle(block), static_cast<size_t>(size), &view)) {
    return -1;
  }
  g_engine.SetTable(nullptr);
  LongRect bounds = g_engine.PathBounds(view, points.data());
  for (int i = 0; i < view.pointCount; ++i) view.points[i] = Normalise(points[static_cast<size_t>(i)], bounds);
  if (ObjectHeader* h = HostGetObjectHeader(object)) {
    h->penWidth = h->penHeight = 1;
    h->penWidthFraction = h->penHeightFraction = 0;
  }
  if (curve) HostSetObjectFlag(object, 1);
  HostSetObjectBounds(&bounds, object);
  return HostSetObjectData(object, view.header, size);
}

void MouseDown(ToolParams* pb, int32_t* result) {
  const auto* request = MsgArgAs<ObjectRequest>(pb);
  ToolData* td = Data(pb);
  LineHeader* settings = Settings(td);
  if (!request || !settings) return;
  const int16_t object = request->object;
  DataView view;
  if (!SettingsView(td, &view)) return;
  // The press: the host makes the new object at the press point.
  td->anchor = LongPt{request->bounds.top, request->bounds.left};
  const LongPt anchor = td->anchor;
  g_paintTarget = object;
  g_paintPrepared = false;
  g_paintArea = LongRect{};
  HostBeginPreview();
  HostSetValueShort(HV_101, 3);
  LongRect made{};
  bool stored = false;
  if (view.kind == kTwoPoint) {
    ObjectHeader* header = HostGetObjectHeader(object);
    const uint8_t kind = header ? header->kind : 0;
    if (header) header->kind = OBJ_SET_ASIDE;
    HostDrawPreview(const_cast<LongPt*>(&anchor));
    const LongPt end = DragLoop(view, anchor, anchor);
    if (!Same(end, anchor)) {
      g_engine.SetTable(nullptr);
      made = g_engine.TwoPointBounds(view, anchor, end);
      settings->startPoint = Normalise(anchor, made);
      settings->endPoint = Normalise(end, made);
      // Settings hold no points: a two-point object claims none, whatever path was drawn last.
      settings->pointCount = 0;
      HostSetObjectBounds(&made, object);
      // A bundle whose data could not be stored is no bundle: the press is refused and the host
      // takes the object away again.
      stored = HostSetObjectData(object, settings, static_cast<int32_t>(BlockSize(view.lineCount, 0))) == 1;
      if (!stored) *result = -1;
    }
    if ((header = HostGetObjectHeader(object)) != nullptr) header->kind = kind;
  } else {
    const bool curve = view.kind >= kOpenCurve;
    if (view.kind == kClosedPolygon || view.kind == kClosedCurve) {
      settings->pathKind = static_cast<uint16_t>((view.kind - 1) | kPathKindMark);
      view.kind -= 1;
    }
    td->creating = -1;
    td->creatingObject = object;
    const bool closed = VertexLoop(view, object, anchor);
    td->creating = 0;
    td->creatingObject = 0;
    const std::vector<LongPt> points = g_placing.vertices;
    g_placing = Placing{};
    if (points.size() < 2) {
      // A path needs two vertices: nothing was drawn.
      *result = -1;
    } else {
      const int kind = view.kind + (closed ? 1 : 0);
      settings->pathKind = static_cast<uint16_t>(kind | kPathKindMark);
      settings->pointCount = static_cast<int16_t>(points.size());
      *result = StorePath(view, object, points, curve) == 1 ? 0 : -1;
      if (*result == 0) {
        HostGetObjectBounds(&made, object);
        stored = true;
      }
    }
  }
  HostPaintModeFlush();
  if (stored) PaintApply(made);
  if (PaintMode() && HostGetValueShort(HV_9) != 0) {
    HostPaintModeFlush();
    HostSetValueShort(HV_9, 0);
  }
  g_paintTarget = 0;
  HostEndPreview();
}

// ---- Editing objects

#pragma pack(push, 1)
// TM_HIT_TEST and TM_TRACK_76: a window pixel and the object.
struct PixelRequest {
  int16_t x, y;
  int16_t object;
};
// TM_TRACK_RESHAPE: the handle code TM_HIT_TEST answered, and the object.
struct ReshapeRequest {
  int16_t code;
  int16_t unused;
  int16_t object;
};
// TM_TRANSFORM, as the host lays it out for every tool.
struct TransformRequest {
  int16_t object;
  int16_t kind;
  int16_t axis;
  LongPt centre;
  int32_t r0, r1;
  const long double* sine;
  const long double* cosine;
};
// TM_OBJECT_104: where the skeleton rectangle goes, and the object.
struct SkeletonRequest {
  LongRect* rect;
  int16_t object;
};
#pragma pack(pop)

PortRecord* Port() { return reinterpret_cast<PortRecord*>(HostGetValueLong(HV_PORT)); }

// The object's own data block, checked (never the reshape working copy).
bool OwnData(int16_t object, DataView* view) {
  const ObjectHeader* header = HostGetObjectHeader(object);
  void* data = HostGetObjectData(object);
  if (!header || !data || header->kindLong <= 0) return false;
  return ParseBlock(data, static_cast<size_t>(header->kindLong), view);
}

// The normalised points handles sit at: the two ends, or every path point.
std::vector<LongPt> HandlePoints(const DataView& view) {
  if (view.TwoPoint()) return {view.header->startPoint, view.header->endPoint};
  return std::vector<LongPt>(view.points, view.points + view.pointCount);
}

// A normalised point placed in the object's window rectangle.
POINT PlacedPixel(const RECT& r, const LongPt& fraction) {
  const Fixed w = static_cast<Fixed>(r.right - r.left) << 16, h = static_cast<Fixed>(r.bottom - r.top) << 16;
  return POINT{static_cast<int16_t>(r.left + (HostFixedMultiply(fraction.h, w) >> 16)),
               static_cast<int16_t>(r.top + (HostFixedMultiply(fraction.v, h) >> 16))};
}

RECT HandleSquare(const POINT& p) { return RECT{static_cast<int16_t>(p.x - 3), static_cast<int16_t>(p.y - 3), static_cast<int16_t>(p.x + 3), static_cast<int16_t>(p.y + 3)}; }

bool RepeatsAnEarlier(const std::vector<LongPt>& pts, size_t i) {
  for (size_t k = 0; k < i; ++k) {
    if (Same(pts[k], pts[i])) return true;
  }
  return false;
}

bool ReshapeData(ToolData* td, int16_t object, DataView* view) {
  return ObjectData(td, object, view);
}

void ShowHandles(ToolParams* pb) {
  const auto* request = MsgArgAs<PixelRequest>(pb);
  HostProc* table = DrawProcs();
  PortRecord* port = Port();
  if (!request || !table || !port) return;
  static uint8_t pattern[8];
  std::memset(pattern, HostTestObjectFlag(request->object) != 0 ? 0x55 : 0xFF, sizeof pattern);
  table[68] = reinterpret_cast<HostProc>(pattern);
  DrawProc<DP_SET_RASTER_OP>(table)(kRasterOpNotXor);
  DataView view;
  if (!ReshapeData(Data(pb), request->object, &view)) return;
  RECT r{};
  HostGetObjectWindowRect(request->object, &r);
  const std::vector<LongPt> pts = HandlePoints(view);
  for (size_t i = 0; i < pts.size(); ++i) {
    if (!view.TwoPoint() && RepeatsAnEarlier(pts, i)) continue;
    const RECT square = HandleSquare(PlacedPixel(r, pts[i]));
    InvertRect(static_cast<HDC>(port->dc), &square);
  }
}

int32_t HitTest(ToolParams* pb) {
  const auto* request = MsgArgAs<PixelRequest>(pb);
  if (!request) return -1;
  DataView view;
  if (!ReshapeData(Data(pb), request->object, &view)) return -1;
  RECT r{};
  HostGetObjectWindowRect(request->object, &r);
  const POINT at{request->x, request->y};
  const std::vector<LongPt> pts = HandlePoints(view);
  int32_t code = -1;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (!view.TwoPoint() && RepeatsAnEarlier(pts, i)) continue;
    const RECT square = HandleSquare(PlacedPixel(r, pts[i]));
    if (PtInRect(&square, at)) code = 100 + static_cast<int32_t>(i);
  }
  const bool closed = view.kind == kClosedPolygon || view.kind == kClosedCurve;
  if (!view.TwoPoint() && closed && code == 100) code = 100 + view.pointCount;
  return code;
}

// Stores a path over document points into the block `view` describes (its points normalised
// against the computed bounds); answers those bounds.
LongRect StorePoints(DataView& view, const LongPt* pts) {
  g_engine.SetTable(nullptr);
  const LongRect bounds = g_engine.PathBounds(view, pts);
  for (int i = 0; i < view.pointCount; ++i) view.points[i] = Normalise(pts[i], bounds);
  return bounds;
}

// Lines, bounds and normalised points of an object computed again from its bounds.
void Recompute(int16_t object) {
  DataView view;
  if (!OwnData(object, &view)) return;
  LongRect b{};
  HostGetObjectBounds(&b, object);
  LongRect made{};
  g_engine.SetTable(nullptr);
  if (view.TwoPoint()) {
    const LongPt a = Restore(view.header->startPoint, b), z = Restore(view.header->endPoint, b);
    made = g_engine.TwoPointBounds(view, a, z);
    made.left = Sub(made.left, 1);
    view.header->startPoint = Normalise(a, made);
    view.header->endPoint = Normalise(z, made);
  } else {
    std::vector<LongPt> pts(static_cast<size_t>(view.pointCount));
    RestorePoints(view.points, view.pointCount, b, pts.data());
    made = StorePoints(view, pts.data());
  }
  HostSetObjectBounds(&made, object);
}

void Reshaped(ToolParams* pb) {
  struct Arg {
    int16_t object;
    LongRect* rect;
  };
  const auto* arg = MsgArgAs<Arg>(pb);
  if (!arg || !arg->rect) return;
  HostSetObjectBounds(arg->rect, arg->object);
  Recompute(arg->object);
  HostGetObjectBounds(arg->rect, arg->object);
}

// Draws an object while its point is dragged: the working copy's lines over the object's
// current point list (document points; a closed path's repeated first point left off).
void DrawReshaping(ToolData* td, int16_t object) {
  DataView copy;
  const int32_t size = HostGetHandleSize(td->reshapeData);
  if (size <= 0 || !ParseBlock(HostLockHandle(td->reshapeData), static_cast<size_t>(size), &copy)) return;
  const ObjectHeader* header = HostGetObjectHeader(object);
  const auto* list = static_cast<const uint8_t*>(HostGetObjectData(object));
  if (!header || !list || header->kindLong < 8) return;
  int32_t n = 0;
  std::memcpy(&n, list + 4, 4);
  if (n <= 0 || n > (header->kindLong - 8) / 8) return;
  std::vector<LongPt> pts(static_cast<size_t>(n));
  std::memcpy(pts.data(), list + 8, 8 * static_cast<size_t>(n));
  const bool closed = copy.kind == kClosedPolygon || copy.kind == kClosedCurve;
  if (closed && n > 1 && Same(pts.front(), pts.back())) pts.pop_back();
  DataView v = copy;
  v.pointCount = static_cast<int>(pts.size());
  g_engine.SetTable(DrawProcs());
  if (v.kind < kOpenCurve) {
    g_engine.DrawPolygon(v, pts.data(), object);
  } else {
    g_engine.DrawCurve(v, pts.data());
  }
}

void Reshape(ToolParams* pb) {
  const auto* request = MsgArgAs<ReshapeRequest>(pb);
  ToolData* td = Data(pb);
  if (!request || !td) return;
  const int16_t object = request->object;
  if (HostIsObjectLocked(object) != 0) return;
  DataView view;
  if (!OwnData(object, &view)) return;
  LongRect b{};
  HostGetObjectBounds(&b, object);
  if (view.TwoPoint()) {
    const LongPt a = Restore(view.header->startPoint, b), z = Restore(view.header->endPoint, b);
    // Code 101 drags the end, 100 the start; the other end stays.
    const bool end = request->code == 101;
    const LongPt stay = end ? a : z;
    HostBeginPreview();
    const LongPt to = DragLoop(view, stay, end ? z : a);
    HostEndPreview();
    if (!Same(to, stay)) {
      g_engine.SetTable(nullptr);
      const LongPt s = end ? a : to, e = end ? to : z;
      const LongRect made = g_engine.TwoPointBounds(view, s, e);
      view.header->startPoint = Normalise(s, made);
      view.header->endPoint = Normalise(e, made);
      HostSetObjectBounds(&made, object);
    }
    Recompute(object);
    return;
  }
  const int32_t dataSize = HostGetObjectHeader(object)->kindLong;
  HostHandle copy = 0;
  if (HostCopyObjectBytes(view.header, &copy, dataSize) != 0 || !copy) return;
  const bool closed = view.kind == kClosedPolygon || view.kind == kClosedCurve;
  const bool curve = view.kind >= kOpenCurve;
  const int lines = view.lineCount;
  std::vector<LongPt> pts(static_cast<size_t>(view.pointCount));
  RestorePoints(view.points, view.pointCount, b, pts.data());
  if (closed) pts.push_back(pts.front());
  std::vector<uint8_t> list(8 + 8 * pts.size());
  const int32_t count = static_cast<int32_t>(pts.size());
  std::memcpy(list.data() + 4, &count, 4);
  std::memcpy(list.data() + 8, pts.data(), 8 * pts.size());
  if (HostSetObjectData(object, list.data(), static_cast<int32_t>(list.size())) != 1) return;
  td->reshapeObject = object;
  td->reshapeData = copy;
  g_engine.reshape = true;
  const Fixed scales[2] = {kFixedOne, kFixedOne};
  HostCall580(object, static_cast<int16_t>(request->code - 100), 0, static_cast<int16_t>(curve ? -1 : 0), scales);
  td->reshapeObject = 0;
  td->reshapeData = 0;
  g_engine.reshape = false;
  // The edited point list the drag left in the data.
  const ObjectHeader* header = HostGetObjectHeader(object);
  const auto* edited = static_cast<const uint8_t*>(HostGetObjectData(object));
  int32_t n = 0;
  if (header && edited && header->kindLong >= 8) {
    std::memcpy(&n, edited + 4, 4);
    if (n <= 0 || n > (header->kindLong - 8) / 8) n = 0;
  }
  pts.assign(static_cast<size_t>(n), LongPt{});
  if (n > 0) std::memcpy(pts.data(), edited + 8, 8 * static_cast<size_t>(n));
  DataView working;
  ParseBlock(HostLockHandle(copy), static_cast<size_t>(dataSize), &working);
  int kind = working.kind;
  if (closed) {
    if (pts.size() > 1 && Same(pts.front(), pts.back())) pts.pop_back();
  } else if (pts.size() > 3) {
    // An open path closes when its last point comes back near its first, and only when at least
    // three points remain to close.
    const LongPt f = pts.front(), l = pts.back();
    const int64_t dh = std::abs(static_cast<int64_t>(l.h) - f.h), dv = std::abs(static_cast<int64_t>(l.v) - f.v);
    if (dh < 4 * kFixedOne && dv < 4 * kFixedOne) {
      pts.pop_back();
      kind += 1;
    }
  }
  if (pts.size() < 2) {
    // Nothing usable came back: the object keeps the block it had.
    HostSetObjectData(object, working.header, dataSize);
    return;
  }
  const int32_t head = static_cast<int32_t>(kHeaderSize + kLineSize * static_cast<size_t>(lines));
  const int32_t size = head + 8 * static_cast<int32_t>(pts.size());
  std::vector<uint8_t> block(static_cast<size_t>(size));
  std::memcpy(block.data(), working.header, static_cast<size_t>(head));
  auto* h = reinterpret_cast<LineHeader*>(block.data());
  h->pointCount = static_cast<int16_t>(pts.size());
  h->pathKind = static_cast<uint16_t>(kind | kPathKindMark);
  DataView result;
  if (!ParseBlock(block.data(), block.size(), &result)) {
    HostSetObjectData(object, working.header, dataSize);
    return;
  }
  LongRect made = StorePoints(result, pts.data());
  made.bottom = AddClamped(made.bottom, 1);
  made.right = AddClamped(made.right, 1);
  if (HostSetObjectData(object, block.data(), size) != 1) {
    // The edited block could not be stored: the object gets its old block back rather than
    // keeping the point list the drag worked on, which is no bundle.
    HostSetObjectData(object, working.header, dataSize);
    return;
  }
  HostObjectOp450(object);
  HostSetObjectBounds(&made, object);
  Recompute(object);
}

// Mirrors (kinds 6, 7, 8) and the rotation (kind 5) of an object's points.
void Transform(ToolParams* pb) {
  const auto* t = MsgArgAs<TransformRequest>(pb);
  if (!t) return;
  DataView view;
  if (!OwnData(t->object, &view)) return;
  const bool mirrorH = t->kind == 6 || t->kind == 8, mirrorV = t->kind == 7 || t->kind == 8;
  LongPt* ends[2] = {&view.header->startPoint, &view.header->endPoint};
  if (mirrorH || mirrorV) {
    auto mirror = [&](LongPt* p) {
      if (mirrorV) p->v = Sub(kFixedOne, p->v);
      if (mirrorH) p->h = Sub(kFixedOne, p->h);
    };
    if (view.TwoPoint()) {
      for (LongPt* p : ends) mirror(p);
    } else {
      for (int i = 0; i < view.pointCount; ++i) mirror(&view.points[i]);
    }
    return;
  }
  if (t->kind != 5 || !t->sine || !t->cosine) return;
  PortRecord* port = Port();
  // The record is packed: the scale is read by value.
  Fixed scale = kFixedOne;
  if (port) std::memcpy(&scale, reinterpret_cast<const uint8_t*>(port) + offsetof(PortRecord, scale) + 4 * kPortScaleH, 4);
  const Fixed cv = HostFixedMultiply(t->centre.v, scale), ch = HostFixedMultiply(t->centre.h, scale);
  const Fract sn = HostExtendedToFract(*t->sine), cs = HostExtendedToFract(*t->cosine);
  auto turn = [&](const LongPt& p) {
    const Fixed dh = Sub(p.h, ch), dv = Sub(p.v, cv);
    return LongPt{Add(cv, Sub(HostFractMultiply(cs, dv), HostFractMultiply(sn, dh))),
                  Add(ch, Add(HostFractMultiply(cs, dh), HostFractMultiply(sn, dv)))};
  };
  LongRect b{};
  HostGetObjectBounds(&b, t->object);
  LongRect made{};
  g_engine.SetTable(nullptr);
  if (view.TwoPoint()) {
    const LongPt a = turn(Restore(view.header->startPoint, b)), z = turn(Restore(view.header->endPoint, b));
    made = g_engine.TwoPointBounds(view, a, z);
    view.header->startPoint = Normalise(a, made);
    view.header->endPoint = Normalise(z, made);
  } else {
    std::vector<LongPt> pts(static_cast<size_t>(view.pointCount));
    RestorePoints(view.points, view.pointCount, b, pts.data());
    for (LongPt& p : pts) p = turn(p);
    made = StorePoints(view, pts.data());
  }
  HostSetObjectBounds(&made, t->object);
}

// Polygon and curve switch: the path kind and the header's curve flag (bit 0).
void SwitchCurve(ToolParams* pb) {
  const int16_t object = msgArgHi(pb);
  const bool curve = msgArgLo(pb) != 0;
  DataView view;
  if (!OwnData(object, &view)) return;
  if (curve && (view.kind == kOpenPolygon || view.kind == kClosedPolygon)) {
    view.header->pathKind = static_cast<uint16_t>((view.kind + 2) | kPathKindMark);
  } else if (!curve && (view.kind == kOpenCurve || view.kind == kClosedCurve)) {
    view.header->pathKind = static_cast<uint16_t>((view.kind - 2) | kPathKindMark);
  }
  if (ObjectHeader* h = HostGetObjectHeader(object)) {
    h->flags = static_cast<uint16_t>(curve ? (h->flags | 1) : (h->flags & ~1u));
  }
}

int32_t KindQuery(int16_t object) {
  DataView view;
  if (!OwnData(object, &view)) return 0;
  return view.kind > kTwoPoint ? -1 : 0;
}

// The rectangle the skeleton spans in window pixels, as Fixed values.
void SkeletonRect(ToolParams* pb) {
  const auto* request = MsgArgAs<SkeletonRequest>(pb);
  if (!request || !request->rect) return;
  DataView view;
  if (!OwnData(request->object, &view)) return;
  RECT r{};
  HostGetObjectWindowRect(request->object, &r);
  const std::vector<LongPt> pts = HandlePoints(view);
  LongRect out{};
  for (size_t i = 0; i < pts.size(); ++i) {
    const POINT p = PlacedPixel(r, pts[i]);
    const Fixed x = static_cast<Fixed>(p.x) << 16, y = static_cast<Fixed>(p.y) << 16;
    if (i == 0) out = LongRect{y, x, y, x};
    out.top = std::min(out.top, y);
    out.left = std::min(out.left, x);
    out.bottom = std::max(out.bottom, y);
    out.right = std::max(out.right, x);
  }
  *request->rect = out;
}

// ---- Conversion to ordinary objects

// Line object data: the two ends as LongPt at +0 and +8, zero up to 46 bytes; a dashed line's
// dash (2 + 4 x count bytes) follows, and header word +28 says so with bit 0x40.
constexpr int32_t kLineDataSize = 46;
constexpr uint16_t kLineDashBit = 0x40;

class Converter {
 public:
  Converter(int16_t source, int16_t group) : source_(source), group_(group) {}

  // True when a piece could not be made whole: the conversion is then no conversion.
  bool failed() const { return failed_; }

  // One line object from a to b with the line's pen, colours and dash; a line whose data cannot
  // be stored is not kept.
  void Line(const LineRecord& line, LongPt a, LongPt b) {
    const int16_t n = HostNewObject();
    if (n < 0) return Fail();
    HostSetObjectKind(OBJ_LINE, n);
    g_engine.SelectPen(line);
    // The host centres a pen on the path, as it does for the tool's own lines: the line object
    // takes the points the tool drew at, with no half-pen move.
    LongRect r{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
    r.bottom = AddClamped(r.bottom, line.penHeight);
    r.right = AddClamped(r.right, line.penWidth);
    HostSetObjectBounds(&r, n);
    Pen(n, line);
    uint8_t data[kLineDataSize] = {};
    std::memcpy(data, &a, sizeof a);
    std::memcpy(data + 8, &b, sizeof b);
    if (HostSetObjectData(n, data, kLineDataSize) != 1) {
      Drop(n);
      return;
    }
    const int count = std::clamp<int>(line.dash.count, 0, kDashMaxSegments);
    if (count > 0) {
      ObjectHeader* h = HostGetObjectHeader(n);
      const int32_t dashBytes = 2 + 4 * count;
      if (HostSetObjectDataSize(n, kLineDataSize + dashBytes, 0) != 1) {
        Drop(n);  // a dashed line drawn solid is not the bundle's line
        return;
      } else {
        DashRecord dash = line.dash;
        dash.count = static_cast<int16_t>(count);
        std::memcpy(static_cast<uint8_t*>(HostGetObjectData(n)) + kLineDataSize, &dash, static_cast<size_t>(dashBytes));
        h = HostGetObjectHeader(n);
        h->param2 = static_cast<int16_t>(h->param2 | kLineDashBit);
      }
    }
    Join(n);
  }

  // A band polygon between the outermost lines, in the source's fill and colours.
  void Band(const std::vector<LongPt>& pts) {
    const int16_t n = HostNewObject();
    if (n < 0) return Fail();
    HostSetObjectKind(OBJ_POLYGON, n);
    LongRect r{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
    for (const LongPt& p : pts) HostExtendLongRect(&r, &p);
    HostSetObjectBounds(&r, n);
    ObjectHeader* h = HostGetObjectHeader(n);
    const ObjectHeader* src = HostGetObjectHeader(source_);
    h->penWidth = h->penHeight = 0;
    h->penWidthFraction = h->penHeightFraction = 0;
    // The tool paints the band with the source's fill pattern in its fore colour and frames it
    // nowhere; the host fills an object in its back colour and frames it with its pen pattern.
    // So the band takes the fore colour for both and no pen, and looks as it did.
    h->penPattern = 0;
    h->fillPattern = src ? src->fillPattern : 0;
    ColorRecord fore{};
    HostGetObjectForeColor(source_, &fore);
    HostSetObjectForeColor(n, &fore);
    HostSetObjectBackColor(n, &fore);
    if (!StoreList(n, pts)) return;
    Join(n);
  }

  // A curve line as a polygon through its offset points.
  void CurveLine(const LineRecord& line, const std::vector<LongPt>& pts) {
    const int16_t n = HostNewObject();
    if (n < 0) return Fail();
    HostSetObjectKind(OBJ_POLYGON, n);
    LongRect r{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
    for (const LongPt& p : pts) HostExtendLongRect(&r, &p);
    HostSetObjectBounds(&r, n);
    Pen(n, line);
    HostGetObjectHeader(n)->fillPattern = 0;
    if (!StoreList(n, pts)) return;
    HostSetObjectFlag(n, 1);
    HostFinishNewObject(n);
    if (line.dash.count != 0) HostSetObjectDash(n, &line.dash);
    Join(n);
  }

 private:
  void Pen(int16_t n, const LineRecord& line) {
    ObjectHeader* h = HostGetObjectHeader(n);
    // The header holds a pen of at most 127 units; a wider line's pen is the widest it holds.
    h->penWidth = static_cast<int8_t>(std::clamp(line.penWidth >> 16, -128, 127));
    h->penHeight = static_cast<int8_t>(std::clamp(line.penHeight >> 16, -128, 127));
    h->penWidthFraction = static_cast<uint8_t>(line.penWidth & 0xFF);
    h->penHeightFraction = static_cast<uint8_t>(line.penHeight & 0xFF);
    h->penPattern = static_cast<uint8_t>(line.penPattern);
    HostSetObjectForeColor(n, &line.foreColor);
    HostSetObjectBackColor(n, &line.backColor);
  }
  bool StoreList(int16_t n, const std::vector<LongPt>& pts) {
    std::vector<uint8_t> list(8 + 8 * pts.size());
    const int32_t count = static_cast<int32_t>(pts.size());
    std::memcpy(list.data() + 4, &count, 4);
    std::memcpy(list.data() + 8, pts.data(), 8 * pts.size());
    if (HostSetObjectData(n, list.data(), static_cast<int32_t>(list.size())) == 1) return true;
    Drop(n);
    return false;
  }
  // An object whose data could not be stored is not kept (a box without data would stand in
  // for it).
  void Drop(int16_t n) {
    HostDisposeObject(n);
    Fail();
  }
  void Fail() {
    if (!failed_) MessageBeep(0);
    failed_ = true;
  }
  // Into the group; a group whose list cannot grow leaves the piece in the layer, where it goes.
  void Join(int16_t n) {
    HostAddToGroup(group_, n);
    if (HostMemError() != 0) Drop(n);
  }

  int16_t source_, group_;
  bool failed_ = false;
};

void Convert(ToolParams* pb) {
  struct Arg {
    int16_t object;
    int16_t group;
  };
  auto* arg = MsgArgAs<Arg>(pb);
  if (!arg) return;
  const int16_t object = arg->object;
  const ObjectHeader* header = HostGetObjectHeader(object);
  if (!header || header->kindLong <= 0) return;
  LongRect b{};
  HostGetObjectBounds(&b, object);
  // A private copy: the source is never changed.
  std::vector<uint8_t> bytes(static_cast<size_t>(header->kindLong));
  HostMoveMemory(HostGetObjectData(object), bytes.data(), header->kindLong);
  DataView view;
  if (!ParseBlock(bytes.data(), bytes.size(), &view)) return;
  const uint8_t fill = header->fillPattern;
  const int16_t group = HostNewObject();
  if (group < 0) return;
  HostSetObjectKind(OBJ_GROUP, group);
  Converter make(object, group);
  // The group of a conversion that could not make every piece goes with what it holds: the
  // bundle stays (the user heard the beep).
  auto finish = [&] {
    if (make.failed()) {
      HostDisposeObject(group);
      arg->group = 0;
      return;
    }
    arg->group = group;
  };
  g_engine.SetTable(nullptr);
  const int lines = view.lineCount;
  const LineRecord& last = view.lines[lines - 1];
  if (view.kind >= kOpenCurve) {
    std::vector<LongPt> pts(static_cast<size_t>(view.pointCount));
    RestorePoints(view.points, view.pointCount, b, pts.data());
    const bool closed = view.kind == kClosedCurve;
    std::vector<LongPt> poly, first, lastLine;
    for (int k = 0; k < lines; ++k) {
      const LineRecord& line = view.lines[k];
      g_engine.OffsetPolyline(line, pts.data(), view.pointCount, closed, &poly);
      if (closed) poly.push_back(poly.front());
      if (k == 0) first = poly;
      if (k == lines - 1) lastLine = poly;
      if (!poly.empty()) make.CurveLine(line, poly);
    }
    if (!closed && view.header->endCaps && !first.empty()) {
      make.Line(last, first.front(), lastLine.front());
      make.Line(last, first.back(), lastLine.back());
    }
    finish();
    return;
  }
  std::vector<LongPt> pts;
  bool closed = false;
  if (view.TwoPoint()) {
    pts = {Restore(view.header->startPoint, b), Restore(view.header->endPoint, b)};
  } else {
    pts.resize(static_cast<size_t>(view.pointCount));
    RestorePoints(view.points, view.pointCount, b, pts.data());
    closed = view.kind == kClosedPolygon;
  }
  const int n = static_cast<int>(pts.size());
  const int cls = view.TwoPoint() ? 0 : DirectionClass(pts[static_cast<size_t>(n - 1)], pts[0], pts[static_cast<size_t>(std::min(1, n - 1))]);
  std::vector<LongPt> m1(static_cast<size_t>(lines)), m2(static_cast<size_t>(lines)), m3(static_cast<size_t>(lines));
  auto band = [&](const std::vector<LongPt>& from, const std::vector<LongPt>& to, int fromVertex, int toVertex, bool moveFrom,
                  bool moveTo) {
    if (Same(pts[static_cast<size_t>(fromVertex)], pts[static_cast<size_t>(toVertex)])) return;
    auto moved = [&](LongPt p, const LineRecord& line, bool move) {
      if (!move) return p;
      if (cls == 2 || cls == 4) p.v = AddClamped(p.v, line.penHeight >> 1);
      if (cls == 3 || cls == 4) p.h = AddClamped(p.h, line.penWidth >> 1);
      return p;
    };
    std::vector<LongPt> poly;
    for (int k = 0; k < lines; ++k) poly.push_back(moved(from[static_cast<size_t>(k)], view.lines[k], moveFrom));
    for (int k = lines - 1; k >= 0; --k) poly.push_back(moved(to[static_cast<size_t>(k)], view.lines[k], moveTo));
    make.Band(poly);
  };
  const int windows = view.TwoPoint() ? 1 : WindowCount(n, closed);
  for (int i = 0; i < windows; ++i) {
    const Window w = view.TwoPoint() ? Window{{0, 0, 1, 1, 1}} : VertexWindow(i, n, closed);
    for (int k = 0; k < lines; ++k) {
      const LineRecord& line = view.lines[k];
      const LongPt* p = pts.data();
      if (view.TwoPoint()) {
        LongPt a = p[0], z = p[1];
        g_engine.OffsetSegment(line, &a, &z);
        m1[static_cast<size_t>(k)] = a;
        m2[static_cast<size_t>(k)] = z;
        continue;
      }
      m1[static_cast<size_t>(k)] = g_engine.MitreAtVertex(line, p[w.w[0]], p[w.w[1]], p[w.w[2]]);
      m2[static_cast<size_t>(k)] = g_engine.MitreAtVertex(line, p[w.w[1]], p[w.w[2]], p[w.w[3]]);
      m3[static_cast<size_t>(k)] = g_engine.MitreAtVertex(line, p[w.w[2]], p[w.w[3]], p[w.w[4]]);
    }
    if (fill != 0) {
      if (view.TwoPoint()) {
        band(m1, m2, 0, 1, false, false);
      } else if (i == 0) {
        band(m1, m2, w.w[1], w.w[2], true, false);
        band(m2, m3, w.w[2], w.w[3], false, closed && n - 2 == 0);
      } else if (i < n - 1 && !(!closed && i == n - 2)) {
        band(m2, m3, w.w[2], w.w[3], false, closed && i == n - 2);
      }
    }
    for (int k = 0; k < lines; ++k) make.Line(view.lines[k], m1[static_cast<size_t>(k)], m2[static_cast<size_t>(k)]);
    if (view.header->endCaps) {
      if (view.TwoPoint()) {
        make.Line(last, m1[0], m1[static_cast<size_t>(lines - 1)]);
        make.Line(last, m2[0], m2[static_cast<size_t>(lines - 1)]);
      } else if (!closed) {
        if (i == 0) make.Line(last, m1[0], m1[static_cast<size_t>(lines - 1)]);
        if (i == n - 2) make.Line(last, m2[0], m2[static_cast<size_t>(lines - 1)]);
      }
    }
  }
  finish();
}

// ---- The manager

void EditObject(int16_t object) {
  if (HostIsObjectLocked(object) != 0) return;
  DataView view;
  if (!OwnData(object, &view)) return;
  const int32_t head = static_cast<int32_t>(kHeaderSize + kLineSize * static_cast<size_t>(view.lineCount));
  HostHandle block = HostAllocHandle(head, kHandleRelocatable);
  if (!block) return;
  std::memcpy(HostLockHandle(block), view.header, static_cast<size_t>(head));
  reinterpret_cast<LineHeader*>(HostLockHandle(block))->pointCount = 0;
  HostHandle edited = ManagerOpen(g_instance, block);
  if (!edited) return;
  // The object keeps its points, path kind and ends; the lines are the dialog's.
  if (!OwnData(object, &view)) {
    HostFreeHandle(edited);
    return;
  }
  auto* h = static_cast<LineHeader*>(HostLockHandle(edited));
  h->version = view.header->version;
  h->pointCount = view.header->pointCount;
  h->pathKind = view.header->pathKind;
  h->startPoint = view.header->startPoint;
  h->endPoint = view.header->endPoint;
  const int lines = h->lineCount;
  SortLines(reinterpret_cast<LineRecord*>(reinterpret_cast<uint8_t*>(h) + kHeaderSize), lines);
  auto invalidate = [&](const DataView& v) {
    LongRect b{};
    HostGetObjectBounds(&b, object);
    const LongRect grown = GrowByReach(b, v);
    RECT r{};
    HostDocRectToWindow(&grown, &r);
    HostInvalidateWindowRect(&r);
  };
  invalidate(view);
  const int32_t head2 = static_cast<int32_t>(kHeaderSize + kLineSize * static_cast<size_t>(lines));
  HostSetHandleSize(&edited, head2);
  bool whole = HostMemError() == 0 && HostGetHandleSize(edited) == head2;
  if (whole && view.pointCount > 0) {
    HostPointListOp254(&edited, view.points, 8 * view.pointCount);
    whole = HostMemError() == 0;
  }
  const int32_t size = HostGetHandleSize(edited);
  // A block without room for its points would claim points it does not hold: the object keeps
  // its old block, and the user hears it as when the dialog cannot add a line (the host's own
  // memory alert stays silent when the manager's settings changed meanwhile).
  if (!whole || size != head2 + 8 * view.pointCount) {
    HostFreeHandle(edited);
    MessageBeep(0);
    return;
  }
  if (HostSetObjectData(object, HostLockHandle(edited), size) == 1) {
    Recompute(object);
    DataView now;
    if (OwnData(object, &now)) invalidate(now);
  } else {
    MessageBeep(0);
  }
  HostFreeHandle(edited);
}

void OpenManager(ToolParams* pb) {
  const int16_t selection = HostGetValueShort(HV_SELECTION_LIST);
  if (selection != -1) {
    const int16_t first = static_cast<int16_t>(HostGetListItem(1, 0));
    const ObjectHeader* header = first > 0 ? HostGetObjectHeader(first) : nullptr;
    if (header && header->owner == kSignature) {
      if (HostIsObjectLocked(first) != 0) return;
      HostSetCursor(12);
      EditObject(first);
      return;
    }
  }
  ToolData* td = Data(pb);
  if (!td || !Settings(td)) return;
  HostHandle copy = td->settings;
  HostCopyHandleVar(&copy);
  if (!copy || copy == td->settings) return;
  HostHandle edited = ManagerOpen(g_instance, copy);
  if (!edited) return;
  auto* h = static_cast<LineHeader*>(HostLockHandle(edited));
  SortLines(reinterpret_cast<LineRecord*>(reinterpret_cast<uint8_t*>(h) + kHeaderSize), h->lineCount);
  HostFreeHandle(td->settings);
  td->settings = edited;
}

void SwapBytes(int16_t object) {
  const ObjectHeader* header = HostGetObjectHeader(object);
  void* data = HostGetObjectData(object);
  if (!header || !data || header->kindLong <= 0) return;
  size_t size = 0;
  uint32_t converted = ConvertOlderLayout(data, static_cast<size_t>(header->kindLong), &size);
  if (!converted) return;
  HostSetObjectData(object, HostLockHandle(converted), static_cast<int32_t>(size));
  HostFreeHandle(converted);
}

}  // namespace

DX_EXPORT intptr_t ParalellLinePaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam);

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

namespace {

// The settings the line palette shows: the block HostGetLinePaletteData gives starts with the
// settings handle.
LineHeader* PaletteSettings() {
  HostHandle block = HostGetLinePaletteData(kSignature);
  if (!block) return nullptr;
  const auto* td = static_cast<const ToolData*>(HostLockHandle(block));
  if (!td || !td->settings) return nullptr;
  return static_cast<LineHeader*>(HostLockHandle(td->settings));
}

}  // namespace

// The line palette of path kinds: 1 two-point line, 2 polygon, 3 curve.
DX_EXPORT intptr_t ParalellLinePaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  intptr_t answer = 0;
  if (drawtools::LinePaletteFrameMessage({g_instance, kSignature, 101, 3}, window, msg, wParam, lParam, &answer))
    return answer;
  switch (msg) {
    case PM_LINE_CURRENT: {
      const LineHeader* settings = PaletteSettings();
      if (!settings) return 0;
      switch (KindOf(settings->pathKind)) {
        case kTwoPoint: return 1;
        case kOpenPolygon: case kClosedPolygon: return 2;
        case kOpenCurve: case kClosedCurve: return 3;
        default: return 0;
      }
    }
    case PM_LINE_CHOSEN: {
      LineHeader* settings = PaletteSettings();
      static constexpr uint16_t kKinds[] = {0x11, 0x12, 0x14};
      if (settings && wParam >= 1 && wParam <= 3) settings->pathKind = kKinds[wParam - 1];
      return 0;
    }
    case PM_LINE_PICTURE:
      return static_cast<intptr_t>(LoadBitmap(g_instance, MAKEINTRESOURCE(static_cast<uint16_t>(wParam))));
    default:
      return HostLinePaletteDefProc(window, msg, wParam, lParam);
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_DRAW_OUTLINE:
    case TM_DRAW_FILL:
      DrawObject(pb, msg);
      return;
    case TM_CURSOR:
      HostSetCursorHandle(static_cast<HostWinHandle>(LoadCursor(0, IDC_CROSS)));
      return;
    case TM_INIT:
    case TM_REACQUIRE:
      // A second start without a release in between keeps the path kind and loses no block.
      if (g_initialised) Release(pb);
      Init(pb, result);
      return;
    case TM_QUIT:
    case TM_RELEASE_ALL:
      Release(pb);
      return;
    case TM_GET_OUTLINE:
      GetOutline(pb);
      return;
    case TM_SWAP_BYTES:
      SwapBytes(msgArgLo(pb));
      return;
    case TM_STORE_SETTINGS:
      if (ToolData* td = Data(pb)) HostGetMouseDocPoint(&td->anchor, 0);
      return;
    case TM_MOUSE_DOWN:
      MouseDown(pb, result);
      return;
    case TM_OBJECT_RESHAPED:
      Reshaped(pb);
      return;
    case TM_TRACK_76:
      ShowHandles(pb);
      return;
    case TM_HIT_TEST:
      *result = HitTest(pb);
      return;
    case TM_TRACK_RESHAPE:
      g_engine.reshape = true;
      Reshape(pb);
      g_engine.reshape = false;
      return;
    case TM_TRANSFORM:
      Transform(pb);
      return;
    case TM_CONVERT:
      Convert(pb);
      return;
    case TM_OPEN_OBJECT:
      EditObject(msgArgLo(pb));
      return;
    case TM_OPEN_MANAGER:
      OpenManager(pb);
      return;
    case TM_OPEN_PALETTE: {
      if (!pb->msgArg) return;
      int32_t value = 0;
      std::memcpy(&value, reinterpret_cast<const uint8_t*>(pb->msgArg) + 4, sizeof value);
      *result = static_cast<int32_t>(
          HostRegisterPaletteProc(&ParalellLinePaletteProc, value, -2, reinterpret_cast<void*>(pb->msgArg)));
      return;
    }
    case TM_ATTRIBUTE_POPUP:
      *result = static_cast<int16_t>(HostAttachPaletteProc(&ParalellLinePaletteProc, pb->msgArg) & 0xFFFF);
      return;
    case TM_OBJECT_102:
      SwitchCurve(pb);
      return;
    case TM_OBJECT_KIND_QUERY:
      *result = KindQuery(msgArgLo(pb));
      return;
    case TM_OBJECT_104:
      SkeletonRect(pb);
      *result = -1;
      return;
    default:
      return;
  }
}
