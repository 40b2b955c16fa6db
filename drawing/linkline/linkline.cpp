// The connector tool ("OLnk"): draws lines between objects whose ends stay attached, drags an
// end (pulling the object there), follows the host when it moves selected objects, keeps the
// line attributes, and offers the five link kinds in a line palette. docs/linkline.md.
#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "host/dialogbind.h"
#include "host/document.h"
#include "host/palette.h"
#include "line_palette.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "linkline_geom.h"
#include "linkline_copy_host.h"
#include "linkline_host.h"
#include "linkline_propagate.h"
#include "linkline_records.h"
#include "windows.h"

using namespace linkline;

DX_EXPORT intptr_t SmartLinePaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam);
DX_EXPORT BOOL RESHAPEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

HINSTANCE g_instance = 0;
ToolParams* g_pb = nullptr;  // saved and restored around every call: dialogs and services call back
HostProc* g_draw = nullptr;

bool g_justCreated = false;
bool g_hideActive = false;
LongRect g_savedBounds{};
bool g_suspended = false;
bool g_dragSeen = false;
uint32_t g_lastMessage = 0;
bool g_anyMessage = false;

// toolData: word 0 the link cursor, word 1 the current link kind, word 2 zero.
struct ToolData {
  uint16_t cursor;
  int16_t kind;
  int16_t zero;
};
static_assert(sizeof(ToolData) == 6);

constexpr int16_t kToolDataFlags = 0x42;
constexpr int kCursorId = 1000;
constexpr uint32_t kMessageGap = 2880;
constexpr int16_t kPaintMode = 30;
constexpr int32_t kPaintModeReply = -101;
constexpr int16_t kUndoCreation = 60;

ToolData* Data() {
  if (!g_pb || !g_pb->toolData) return nullptr;
  return static_cast<ToolData*>(HostLockHandle(g_pb->toolData));
}

int16_t CurrentKind() {
  const ToolData* td = Data();
  return td && td->kind >= 0 && td->kind < kLinkKinds ? td->kind : static_cast<int16_t>(kBasic);
}

// ---- messages to the user, at most one per 2880 ms

void ShowMessage(int n) {
  if (n <= 0) return;
  const uint32_t now = GetTickCount();
  if (g_anyMessage && now - g_lastMessage < kMessageGap) return;
  char text[257] = {};
  if (LoadString(g_instance, static_cast<UINT>(999 + n), text, 256) <= 0) return;
  g_lastMessage = now;
  g_anyMessage = true;
  HostShowAlert(text);
}

// ---- drawing

void SetRasterOp(int16_t op) {
  if (g_draw) DrawProc<DP_SET_RASTER_OP>(g_draw)(op);
}

void DrawPath(const std::vector<LongPt>& path) {
  if (!g_draw || path.empty()) return;
  std::vector<uint8_t> block(8 + 8 * path.size());
  auto* list = reinterpret_cast<PointList*>(block.data());
  list->count = static_cast<int32_t>(path.size());
  std::memcpy(block.data() + 8, path.data(), 8 * path.size());
  DrawProc<DP_POLYGON>(g_draw)(1, list);
}

void DrawShape(int16_t kind, int32_t value, LongPt s, LongPt e) {
  if (!g_draw) return;
  if (kind == kSquare) {
    SmartLineData d{};
    d.linkValue = value;
    DrawPath(ElbowPath(s, e, VerticalStart(d), VerticalStop(d)));
  } else {
    DrawProc<DP_LINE>(g_draw)(&s, &e);
  }
}

void DrawLineData(const SmartLineData& d) {
  if (!g_draw) return;
  if (d.arrowOn) {
    ::ArrowType a{};
    std::memcpy(&a, &d.arrow, sizeof a);
    DrawProc<DP_SET_ARROW>(g_draw)(&a);
  }
  if (d.dashOn) DrawProc<DP_SET_DASH>(g_draw)(&d.dash);
  DrawShape(d.linkKind, d.linkValue, d.start, d.end);
}

// An object's outline as drag feedback: paths by the host's outline, others as their bounds.
void DrawObjectOutline(int16_t object) {
  if (object <= 0 || !g_draw) return;
  HostSetObjectState51(object, 1);
  SetRasterOp(kRasterOpNotXor);
  const int16_t kind = HostGetObjectKind(object);
  if (kind >= 3 && kind <= 10) {
    RECT r{};
    HostCall52(&r, object);
  } else {
    LongRect b{};
    HostGetObjectBounds(&b, object);
    DrawProc<DP_RECT>(g_draw)(kDrawFrame, &b);
  }
}

// ---- redraw areas

void Redraw(int16_t object) {
  LongRect area{};
  HostGetObjectBounds(&area, 0);
  LongRect b{};
  HostGetObjectBounds(&b, TopLevel(object));
  LongRect out{};
  HostUnionLongRect(&area, &b, &out);
  HostSetObjectBounds(&out, 0);
}

// ---- propagation batches on the host

HostLinkDocument g_doc;
Propagator g_prop(&g_doc);
int g_batchDepth = 0;

void OpenBatch() {
  ++g_batchDepth;
  g_prop.Open();
}

void CloseBatch() {
  const int message = g_prop.Close();
  if (--g_batchDepth == 0) {
    g_doc.Finish();
    ShowMessage(message);
  }
}

void Settle(int16_t object) {
  OpenBatch();
  int message = 0;
  SmartLineData d;
  if (GetLineData(object, &d)) {
    message = linkline::Settle([&] {
      OpenBatch();
      bool changed = false;
      for (int16_t x : {d.startObject, d.endObject, object})
        if (x > 0)
          if (int16_t r = FindLinkRecord(x)) changed |= g_prop.Replace(r, true);
      CloseBatch();
      return changed;
    });
  } else {
    int16_t owner = IsLinkObject(object, kLinkRecord) ? RecordOwner(object) : object;
    message = g_prop.SettleObject(owner);
  }
  CloseBatch();
  ShowMessage(message);
}

// ---- the position check: the host moved a line whole (a selection drag) or resized it

void PositionCheck(int16_t line) {
  if (HostGetValueShort(HV_171) != 0) return;
  SmartLineData d;
  if (!GetLineData(line, &d)) return;
  LongRect host{};
  HostGetObjectBounds(&host, line);
  if (HostCheckRect788(&d.storedBounds, &host)) return;
  const bool sameSize = int64_t{host.bottom} - host.top == int64_t{d.storedBounds.bottom} - d.storedBounds.top &&
                        int64_t{host.right} - host.left == int64_t{d.storedBounds.right} - d.storedBounds.left;
  if (!sameSize) return;
  OpenBatch();
  g_prop.MoveLine(line, SubSat(host.left, d.storedBounds.left), SubSat(host.top, d.storedBounds.top));
  CloseBatch();
  Settle(line);
}

// ---- the selection-drag bracket

struct SetAside {
  int16_t object;
  uint8_t kind;
};
std::vector<SetAside> g_setAside;

void SetAsideEnds(const SmartLineData& d) {
  for (int16_t x : {d.startObject, d.endObject}) {
    if (x <= 0) continue;
    ObjectHeader* h = HostGetObjectHeader(x);
    if (!h || h->kind >= 100) continue;
    g_setAside.push_back({x, h->kind});
    h->kind = static_cast<uint8_t>(h->kind + 100);
  }
}

void RestoreEnds() {
  for (auto it = g_setAside.rbegin(); it != g_setAside.rend(); ++it)
    if (ObjectHeader* h = HostGetObjectHeader(it->object)) h->kind = it->kind;
  g_setAside.clear();
}

}  // namespace

DX_EXPORT int16_t HideSelectionProc(int16_t object, void*) {
  SmartLineData d;
  if (!GetLineData(object, &d)) return 0;
  Redraw(object);
  SetAsideEnds(d);
  const int16_t extent = HostNewObject();
  if (extent > 0) {
    MakeToolObject(extent, kSelectionExtent);
    LongRect b{};
    HostGetObjectBounds(&b, object);
    HostSetObjectBounds(&b, extent);
    // This host follows a chain only through objects in no layer (host/chain.h).
    HostUnlinkObject(extent);
    if (!AppendToChain(object, extent)) HostDisposeObject(extent);
  }
  return 0;
}

DX_EXPORT int16_t PositionCheckProc(int16_t object, void*) {
  SmartLineData d;
  if (!GetLineData(object, &d)) return 0;
  RestoreEnds();
  // Every selection extent on the line's chain goes.
  std::vector<int16_t> extents;
  int16_t previous = object;
  for (int i = 0, x = HostGetObjectLink(object); x > 0 && i < 4096; ++i) {
    const int16_t next = HostGetObjectLink(static_cast<int16_t>(x));
    if (IsLinkObject(static_cast<int16_t>(x), kSelectionExtent)) {
      HostSetObjectLink(previous, next);
      HostSetObjectLink(static_cast<int16_t>(x), 0);
      extents.push_back(static_cast<int16_t>(x));
    } else {
      previous = static_cast<int16_t>(x);
    }
    if (next == object) break;
    x = next;
  }
  for (int16_t e : extents) {
    HostUnlinkObject(e);
    HostChangeObjectKind(e, 4);
    HostDisposeObject(e);
  }
  PositionCheck(object);
  Redraw(object);
  return 0;
}

DX_EXPORT int16_t AddSelectionToUpdateListProc(int16_t object, void*) { return g_prop.AddToUpdateList(object) ? 1 : 0; }

namespace {

void OpenBracket() {
  if (g_hideActive || HostGetValueShort(HV_171) == 0) return;
  g_hideActive = true;
  HostForEachSelected(&HideSelectionProc, nullptr);
  HostGetObjectBounds(&g_savedBounds, 0);
}

void CloseBracket() {
  if (!g_hideActive || HostGetValueShort(HV_171) != 0) return;
  HostSetObjectBounds(&g_savedBounds, 0);
  g_hideActive = false;
  HostForEachSelected(&PositionCheckProc, nullptr);
}

// ---- TM_DRAW_OUTLINE

// Whether `object` is `group` or lies in it at any depth.
bool Within(int16_t object, int16_t group) {
  for (int depth = 0; object > 0 && depth <= kMaxGroupDepth; ++depth) {
    if (object == group) return true;
    const int16_t parent = HostGetObjectParent(object);
    if (parent == object) break;
    object = parent;
  }
  return false;
}

void DrawOutline(const ObjectRequest& request) {
  const int16_t v = request.object;
  if (!g_dragSeen) g_dragSeen = HostGetValueShort(HV_6) == 98 && HostButtonStillDown();
  if (g_suspended) return;
  if (g_dragSeen && HostGetValueShort(HV_218) == 0 && HostGetValueShort(HV_171) == 0) return;
  CloseBracket();
  SmartLineData d;
  if (!GetLineData(v, &d)) return;
  const bool moveMode = HostGetValueShort(HV_171) != 0 && HostCall595(1, v) != 0;
  if (moveMode) {
    OpenBracket();
    const Fixed dh = SubSat(request.bounds.left, d.storedBounds.left);
    const Fixed dv = SubSat(request.bounds.top, d.storedBounds.top);
    d.start = Offset(d.start, dv, dh);
    d.end = Offset(d.end, dv, dh);
    // The objects at its ends go along with a line moved whole: their frames show where.
    for (int16_t x : {d.startObject, d.endObject}) {
      if (x <= 0 || HostCall595(1, x) != 0 || !g_draw) continue;
      LongRect b{};
      HostGetObjectBounds(&b, TopLevel(x));
      b = LongRect{AddSat(b.top, dv), AddSat(b.left, dh), AddSat(b.bottom, dv), AddSat(b.right, dh)};
      SetRasterOp(kRasterOpNotXor);
      DrawProc<DP_RECT>(g_draw)(kDrawFrame, &b);
    }
  }
  // The first request after a creation would only check the position; this host draws nothing
  // of the new line after the press, so that request draws it as well.
  g_justCreated = false;
  if (!moveMode) PositionCheck(v), GetLineData(v, &d);
  // While the host deletes (undo kind 4), a line ending inside the object going (HV_75) is not
  // drawn.
  if (HostGetValueShort(HV_74) == 4) {
    const int16_t going = HostGetValueShort(HV_75);
    if (going > 0 && (Within(d.startObject, going) || Within(d.endObject, going))) return;
  }
  DrawLineData(d);
}

// ---- TM_MOUSE_DOWN: a new connector

bool SamePoint(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

int32_t CreateLine(const ObjectRequest& request) {
  g_justCreated = false;  // only a line this press made begins an undo step
  if (HostGetValueShort(HV_29) == kPaintMode) return kPaintModeReply;
  const int16_t n = request.object;
  if (g_draw) {
    DrawProc<DP_BEGIN_FEEDBACK>(g_draw)();
    SetRasterOp(kRasterOpNotXor);
  }
  HostUnlinkObject(n);
  const LongPt down{request.bounds.top, request.bounds.left};
  Hit a = ObjectUnder(down);
  if (!a.object) a.code = kCentreCode;
  HostChangeObjectKind(n, kToolKind + 100);
  HostSetToolObjectSignature(n, kSignature);
  HostSetToolObjectType(n, kSmartLine);
  const LongPt start = a.object ? AttachmentOf(static_cast<int16_t>(a.object), a.code) : down;
  const int16_t kind = CurrentKind();
  LongPt end = start;
  Hit b;
  bool shown = false;
  int32_t shownValue = 0;
  while (HostButtonStillDown()) {
    HostSetValueShort(HV_254, 0);
    HostSetValueShort(HV_212, -1);
    LongPt mouse{};
    HostGetMouseDocPoint(&mouse, 0);
    b = ObjectUnder(mouse);
    HostSetCursorHandle(static_cast<HostWinHandle>(
        b.object ? LoadCursor(g_instance, MAKEINTRESOURCE(kCursorId)) : LoadCursor(0, IDC_CROSS)));
    const LongPt next = b.object && b.object != a.object ? AttachmentOf(static_cast<int16_t>(b.object), b.code) : mouse;
    if (shown && SamePoint(next, end)) continue;
    SetRasterOp(kRasterOpNotXor);
    if (shown) DrawShape(kind, shownValue, start, end);
    end = next;
    shownValue = DefaultSquareFlags(a.object ? a.code : kCentreCode, b.object ? b.code : kCentreCode);
    DrawShape(kind, shownValue, start, end);
    shown = true;
  }
  if (shown) {
    SetRasterOp(kRasterOpNotXor);
    DrawShape(kind, shownValue, start, end);
  }
  if (!shown) b = a;  // a click: the release is where the press was
  if (a.object && a.object == b.object) {
    ShowMessage(2);
    HostChangeObjectKind(n, 4);
    HostDisposeObject(n);
    return 0;
  }
  const int16_t endObject = static_cast<int16_t>(b.object && b.object != a.object ? b.object : 0);
  HostLinkObjectAt(n, 0x7FFF);
  HostChangeObjectKind(n, kToolKind);
  SmartLineData d{};
  d.start = start;
  d.end = end;
  d.self = n;
  d.startObject = static_cast<int16_t>(a.object);
  d.endObject = endObject;
  d.linkKind = kind;
  switch (kind) {
    case kFixedLength: d.linkValue = Length(start, end); break;
    case kFixedAngle: d.linkValue = Direction(start, end); break;
    case kSquare: d.linkValue = DefaultSquareFlags(a.object ? a.code : kCentreCode, endObject ? b.code : kCentreCode); break;
    default: d.linkValue = 0; break;
  }
  if (const auto* table = static_cast<const uint8_t*>(HostGetArrowTable())) {
    int16_t index = HostGetValueShort(HV_95);
    if (index < 0 || index >= 6) index = 0;
    std::memcpy(d.arrow.record, table + 30 * index, 30);
  }
  if (const auto* record = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT))) {
    std::memcpy(d.arrow.record + 22, record + doc::kLineEndWord, 2);
    d.arrow.record[24] = 0;
    d.arrow.record[25] = record[doc::kLineEndByte1028];
  }
  const int16_t arrows = HostGetValueShort(HV_106);
  d.arrow.on = static_cast<uint16_t>(arrows);
  d.arrowOn = arrows != 0;
  StackLine(n, d.startObject, d.endObject);
  bool ok = HostSetObjectData(n, &d, sizeof d) >= 0;
  if (!ok) HostCall807();
  if (ok) {
    ComputeLineBounds(n);
    ok = AttachLineEnd(d.startObject, n, 0, static_cast<int16_t>(a.code)) == 0;
    if (ok && AttachLineEnd(d.endObject, n, 1, static_cast<int16_t>(b.code)) != 0) {
      // The start's entry must not outlive the line.
      if (const int16_t r = FindLinkRecord(d.startObject)) RemoveLinkEntry(r, n);
      ok = false;
    }
    if (!ok) ShowMessage(kMessageNoMemory);
  }
  if (!ok) {
    HostChangeObjectKind(n, 4);
    HostDisposeObject(n);
    return 0;
  }
  ComputeLineBounds(n);
  HostBeginObjectChange(n);
  HostSetValueShort(HV_40, 0);
  HostUpdateDocument();
  HostEndObjectChange(n);
  HostUpdateDocument();
  g_justCreated = true;
  return 0;
}

void AfterCreation(int16_t line) {
  HostStoreLayer(HostGetValueShort(HV_5));
  HostSetValueShort(HV_69, 0);
  HostBeginToolUndo(kSignature);
  if (auto* record = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_206))) {
    std::memcpy(record + 12, &kUndoCreation, sizeof kUndoCreation);
  }
  MarkCreation(line);
}

// ---- TM_CURSOR

void Cursor(const LongPt& p) {
  const Hit hit = ObjectUnder(p);
  const bool over = hit.object && Data();
  HostSetCursorHandle(static_cast<HostWinHandle>(over ? LoadCursor(g_instance, MAKEINTRESOURCE(kCursorId))
                                                      : LoadCursor(0, IDC_CROSS)));
}

// ---- end handles

struct HitRequest {
  LongPt point;
  int16_t object;
};

int32_t HitTest(const HitRequest& r) {
  SmartLineData d;
  if (!GetLineData(r.object, &d)) return -1;
  RECT box{};
  HostPointListHitRect(HostDocToWindowPoint(&r.point), 2, 2, &box);
  for (int end = 0; end < 2; ++end) {
    const LongPt& p = end ? d.end : d.start;
    const int32_t xy = HostDocToWindowPoint(&p);
    POINT pt{static_cast<int16_t>(xy & 0xFFFF), static_cast<int16_t>((xy >> 16) & 0xFFFF)};
    if (PtInRect(&box, pt)) return 1000 + end;
  }
  return -1;
}

struct ReshapeRequest {
  int16_t handle;
  int16_t pad;
  int16_t object;
};

void DragEnd(const ReshapeRequest& r) {
  const int16_t line = r.object;
  SmartLineData d;
  if (!GetLineData(line, &d) || (r.handle != 1000 && r.handle != 1001)) return;
  const int end = r.handle - 1000;
  const int16_t x = end ? d.endObject : d.startObject;
  const LongPt fixed = end ? d.start : d.end;
  LongPt last = end ? d.end : d.start;
  const LongPt first = last;
  if (x > 0) Redraw(x);
  SetRasterOp(kRasterOpNotXor);
  bool shown = false;
  LongPt mouseBefore{};
  bool haveMouse = false;
  while (HostButtonStillDown()) {
    LongPt mouse{};
    HostGetMouseDocPoint(&mouse, 0);
    if (!haveMouse) {
      mouseBefore = mouse;
      haveMouse = true;
    }
    if (SamePoint(mouse, mouseBefore) && shown) continue;
    if (SamePoint(mouse, mouseBefore) && SamePoint(last, first)) continue;
    SetRasterOp(kRasterOpNotXor);
    auto feedback = [&](const LongPt& p) {
      end ? DrawShape(d.linkKind, d.linkValue, fixed, p) : DrawShape(d.linkKind, d.linkValue, p, fixed);
    };
    if (shown) feedback(last);
    if (x > 0) {
      if (shown) DrawObjectOutline(x);
      const int16_t top = TopLevel(x);
      const int16_t saved = HostGetValueShort(HV_182);
      HostSetValueShort(HV_182, -1);
      HostMoveObject(top, SubSat(mouse.h, mouseBefore.h), SubSat(mouse.v, mouseBefore.v));
      HostSetValueShort(HV_182, saved);
      DrawObjectOutline(x);
    }
    last = Offset(last, SubSat(mouse.v, mouseBefore.v), SubSat(mouse.h, mouseBefore.h));
    mouseBefore = mouse;
    feedback(last);
    shown = true;
  }
  if (!shown) return;
  SetRasterOp(kRasterOpNotXor);
  end ? DrawShape(d.linkKind, d.linkValue, fixed, last) : DrawShape(d.linkKind, d.linkValue, last, fixed);
  if (x > 0) DrawObjectOutline(x);
  OpenBatch();
  g_prop.PlaceEnd(line, end, last, true);
  CloseBatch();
  if (x > 0) Redraw(x);
  Redraw(line);
}

// ---- TM_DUPLICATED: the host moved, resized or transformed an object with connectors

// The group tracker on a group's chain (0 when none, or the chain loops).
int16_t FindTracker(int16_t group) {
  std::vector<int16_t> seen;
  for (int16_t x = HostGetObjectLink(group); x > 0 && seen.size() < 4096; x = HostGetObjectLink(x)) {
    if (std::find(seen.begin(), seen.end(), x) != seen.end()) return 0;
    seen.push_back(x);
    if (IsLinkObject(x, kGroupTracker)) return x;
  }
  return 0;
}

int16_t EnsureTracker(int16_t group) {
  const ObjectHeader* h = HostGetObjectHeader(group);
  if (!h || h->kind != OBJ_GROUP) return 0;
  if (int16_t t = FindTracker(group)) return t;
  const int16_t t = HostNewObject();
  if (t <= 0) return 0;
  MakeToolObject(t, kGroupTracker);
  HostSetToolObjectValue(t, group);
  if (!AppendToChain(group, t)) {
    HostChangeObjectKind(t, 4);
    HostDisposeObject(t);
    return 0;
  }
  return t;
}

// A tracker's bounds: the union of the link records of its group's members, at any depth.
void TrackerBounds(int16_t tracker) {
  const int16_t group = HostGetObjectHeader(tracker)->param1;
  bool any = false;
  LongRect r{};
  for (int16_t g : GroupTree(group)) {
    if (g == group || !HostGetObjectHeader(g)) continue;
    if (const int16_t rec = FindLinkRecord(g)) {
      LongRect b{};
      HostGetObjectBounds(&b, rec);
      if (any) {
        LongRect u{};
        HostUnionLongRect(&r, &b, &u);
        r = u;
      } else {
        r = b;
        any = true;
      }
    }
  }
  if (any) HostSetObjectBounds(&r, tracker);
}


void Duplicated(int16_t o, int16_t x) {
  if (IsLinkObject(o, kParentMarker)) {
    const ObjectHeader* h = HostGetObjectHeader(x);
    if (h && h->attachedObject > 0) {
      const ObjectHeader* t = HostGetObjectHeader(h->attachedObject);
      if (t && t->attachedTo && t->kind == OBJ_GROUP) {
        RECT before{}, after{};
        HostRedrawObjectRects(h->attachedObject, &before, &after);
      }
    }
    return;
  }
  if (HostGetValueShort(HV_171) != 0) {
    OpenBracket();
    return;
  }
  if (IsLinkObject(o, kBoundsFollower)) {
    const int16_t owner = RecordOwner(FindLinkRecord(o));
    LongRect b{};
    if (owner > 0) HostGetObjectBounds(&b, owner), HostSetObjectBounds(&b, o);
    return;
  }
  CloseBracket();
  if (IsLinkObject(o, kGroupTracker)) {
    // A tracker copied with its group names the old group until it is told its new one.
    if (HostGetObjectHeader(o)->param1 != x) {
      HostSetToolObjectValue(o, x);
      RequestScan();
    } else {
      TrackerBounds(o);
    }
    return;
  }
  if (IsLinkObject(o, kAnySubtype) && !IsLinkObject(o, kLinkRecord) && !IsLinkObject(o, kSmartLine) &&
      !IsLinkObject(o, kSelectionExtent))
    RequestScan();
  // Objects an undo put back are joined up first (no-op for what is consistent).
  Rejoin(o, &ShowMessage);
  if (IsLinkObject(o, kLinkRecord) || IsLinkObject(o, kSmartLine)) {
    SmartLineData d;
    const bool consistent = IsLinkObject(o, kLinkRecord) ? RecordOwner(o) > 0 : GetLineData(o, &d);
    if (consistent) {
      // What the host itself moved stays where the user put it: the selection enters the batch
      // as moved, so no constraint pulls it back (a conflict says message 4 instead).
      OpenBatch();
      if (HostGetValueShort(HV_218) != 0) HostForEachSelected(&AddSelectionToUpdateListProc, nullptr);
      Settle(o);
      CloseBatch();
    }
  }
  if (IsLinkObject(o, kLinkRecord)) {
    // Every group around a linked object carries a tracker of what is linked inside it (its
    // bounds taken once the record's are settled).
    const int16_t owner = RecordOwner(o);
    for (int16_t g = HostGetObjectParent(owner), depth = 0; g > 0 && depth < kMaxGroupDepth; ++depth) {
      if (int16_t tracker = EnsureTracker(g)) TrackerBounds(tracker);
      const int16_t up = HostGetObjectParent(g);
      if (up == g) break;
      g = up;
    }
  }
  if (g_dragSeen && HostGetValueShort(HV_218) != 0) {
    // The groups around the record's owner take the bounds of what moved inside them.
    if (IsLinkObject(o, kLinkRecord)) {
      int16_t g = RecordOwner(o);
      for (int depth = 0; depth < kMaxGroupDepth && g > 0; ++depth) {
        const int16_t parent = HostGetObjectParent(g);
        if (parent <= 0 || parent == g) break;
        HostUpdateObjectBounds(parent);
        g = parent;
      }
    }
    g_dragSeen = false;
  }
}

// ---- attributes

struct DashMessage {
  int16_t object;
  int16_t flag;
  DashRecord dash;
};
static_assert(sizeof(DashMessage) == 62);

struct ArrowMessage {
  int16_t object;
  uint8_t record[30];
  int16_t ends;
};

struct AttributeMessage {
  int16_t object;
  int16_t code;
  uint8_t block[38];
};

void Changed(int16_t line) {
  ComputeLineBounds(line);
  Redraw(line);
}

void SetDash(int16_t line, int16_t flag, const DashRecord& dash) {
  SmartLineData d;
  if (!GetLineData(line, &d)) return;
  d.dashOn = static_cast<uint8_t>(flag != 0);
  d.dash = dash;
  PutLineData(line, d);
  Changed(line);
}

void ApplyHv8(SmartLineData* d) {
  uint8_t v[38] = {};  // HV_8, the host's text defaults: its first word and two bytes are read
  HostGetSetValue(HV_8, v, 0);
  std::memcpy(d->arrow.record + 22, v, 2);
  d->arrow.record[24] = v[2];
  d->arrow.record[25] = v[3];
}

void SetArrows(int32_t msg, const ArrowMessage& m) {
  SmartLineData d;
  if (!GetLineData(m.object, &d)) return;
  if (msg == TM_OBJECT_72 || d.arrow.on == 0) {
    const bool wasOff = d.arrow.on == 0;
    std::memcpy(d.arrow.record, m.record, 30);
    if (wasOff) {
      if (msg == TM_OBJECT_72) d.arrow.on = 1;
      ApplyHv8(&d);
    }
  }
  if (msg == TM_OBJECT_73) d.arrow.on = static_cast<uint16_t>(m.ends);
  d.arrowOn = d.arrow.on != 0;
  PutLineData(m.object, d);
  Changed(m.object);
}

void SetAttributes(const AttributeMessage& m) {
  SmartLineData d;
  if (!GetLineData(m.object, &d)) return;
  uint8_t block[38];
  std::memcpy(block, m.block, sizeof block);
  if (m.code & 0x40) {
    if (const auto* text = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_TEXT_ATTRIBUTES)))
      std::memcpy(block, text + 6, sizeof block);
  }
  const int code = m.code & ~0x40;
  if (code == 0 || code == 4) std::memcpy(d.arrow.record + 22, block, 2);
  if (code == 0 || code == 1) d.arrow.record[24] = (code == 1 && block[2]) ? d.arrow.record[24] ^ block[2] : block[2];
  if (code == 0 || code == 3) d.arrow.record[25] = block[4];
  PutLineData(m.object, d);
  Changed(m.object);
}

void DashFromCurrent(int16_t line) {
  const int16_t flag = HostGetValueShort(HV_96);
  DashRecord dash{};
  if (flag > 0) {
    if (const auto* table = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_172)))
      std::memcpy(&dash, table + sizeof(DashRecord) * static_cast<size_t>(flag - 1), sizeof dash);
  }
  SetDash(line, flag, dash);
}

// ---- TM_TRACK_76: the line's two end handles

void ShowHandles(int16_t line) {
  SmartLineData d;
  if (!GetLineData(line, &d)) return;
  HostCall808(&d.start);
  HostCall808(&d.end);
}

// ---- the selection notice

void SelectionNotice() {
  RECT before{}, after{};
  HostRedrawObjectRects(1, &before, &after);
  // Only the tool's own lines: the selection's other objects are not this tool's to touch (an
  // arrowhead line's bounds hold its heads, which its points alone do not give).
  HostForEachSelected(
      [](int16_t object, void*) -> int16_t {
        if (IsLinkObject(object, kSmartLine)) HostUpdateObjectBounds(object);
        return 0;
      },
      nullptr);
  // A tracker left on the selection goes once nothing selected is linked.
  const int16_t tracker = FindTracker(1);
  if (!tracker) return;
  struct Probe {
    bool linked = false;
  } probe;
  HostForEachSelected(
      [](int16_t object, void* data) -> int16_t {
        if (!FindLinkRecord(object)) return 0;
        static_cast<Probe*>(data)->linked = true;
        return 1;
      },
      &probe);
  if (probe.linked) return;
  int16_t previous = 1;
  for (int16_t x = HostGetObjectLink(1), i = 0; x > 0 && i < 4096; x = HostGetObjectLink(x), ++i) {
    if (x == tracker) {
      HostSetObjectLink(previous, HostGetObjectLink(x));
      HostSetObjectLink(x, 0);
      break;
    }
    previous = x;
  }
  HostChangeObjectKind(tracker, 4);
  HostDisposeObject(tracker);
}

// ---- TM_SWAP_BYTES

void SwapBytes(int16_t object) {
  auto* data = static_cast<uint8_t*>(HostGetObjectData(object));
  const int32_t size = HostGetListPointer(object);
  if (!data || size <= 0) return;
  if (IsLinkObject(object, kSmartLine) && size >= static_cast<int32_t>(sizeof(SmartLineData))) {
    SwapSmartLine(reinterpret_cast<SmartLineData*>(data));
  } else if (IsLinkObject(object, kLinkRecord)) {
    SwapLinkRecord(data, static_cast<size_t>(size));
  }
}

// ---- "Smart Lines Specifications" (dialog 100): the kind and constraint of one connector

enum : int {
  kDialogId = 100, kKindCombo = 100, kVerticalStart = 101, kVerticalStop = 102, kAngleEdit = 103,
  kUnitLabel = 104, kLengthEdit = 105, kValueLabel = 200,
};
enum : UINT { kLengthText = 20, kAngleText = 21, kDegreesText = 22 };
constexpr Fixed kDegreesPerRadian = 3754936;  // 57.29578 in 16.16
constexpr Fixed kTwoPi = 411776;

Fixed g_angle = 0;  // the angle shown in degrees while the dialog runs
// The value as the dialog last set it. Edit 105 stays bound to the value whatever the kind, and
// the host's OK writes every bound edit back through its shown text: for a Square line that
// would round the two leg flags away, so every kind but Fixed Length takes this back on OK.
int32_t g_value = 0;

// A control is hidden by moving it to the negated position and shown by moving it back, so the
// two edits 103 and 105 can share one place.
void ShowControl(HWND dialog, int id, bool show) {
  HWND w = GetDlgItem(dialog, id);
  if (!w) return;
  RECT r{};
  GetWindowRect(w, &r);
  POINT p{r.left, r.top};
  ScreenToClient(dialog, &p);
  if ((show && p.x < 0) || (!show && p.x > 0)) MoveWindow(w, -p.x, -p.y, r.right - r.left, r.bottom - r.top, TRUE);
}

void SetText(HWND dialog, int id, UINT string) {
  char text[64] = {};
  LoadString(g_instance, string, text, sizeof text);
  SetDlgItemText(dialog, id, text);
}

// Whether the length typed lies within the coordinate range (what the host's edit holds,
// +-32767 document units). Text that is no number is the host's binding's to read.
bool LengthFits(HWND dialog) {
  char text[32] = {};
  GetDlgItemText(dialog, kLengthEdit, text, sizeof text);
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text) return true;
  return std::fabs(v) <= 32767.0;
}

// The layout for the kind, then its values.
void ShowKind(HWND dialog, SmartLineData* d) {
  const int16_t kind = d->linkKind;
  ShowControl(dialog, kLengthEdit, kind == kFixedLength);
  ShowControl(dialog, kAngleEdit, kind == kFixedAngle);
  ShowControl(dialog, kValueLabel, kind == kFixedLength || kind == kFixedAngle);
  ShowControl(dialog, kUnitLabel, kind == kFixedLength || kind == kFixedAngle);
  ShowControl(dialog, kVerticalStart, kind == kSquare);
  ShowControl(dialog, kVerticalStop, kind == kSquare);
  if (kind == kFixedLength) {
    SetText(dialog, kValueLabel, kLengthText);
    // The unit name is a counted string; its copy becomes a C string.
    uint8_t name[41] = {};
    HostGetSetValue(HV_105, name, kValueGet);
    name[std::min<size_t>(name[0], 39) + 1] = 0;
    HostPToCString(name);
    SetDlgItemText(dialog, kUnitLabel, reinterpret_cast<const char*>(name));
    HostBindAngleControl(dialog, kLengthEdit, &d->linkValue);
    // The same edit, from 0 (a negative length would flip the far end on every pass and never
    // settle), keeping a number past the coordinate range as typed so that OK can refuse it.
    HostBindDialogControl(dialog, kLengthEdit, kBindFixed, kKeepTypedNumbers, 0, 32767 * 65536, &d->linkValue);
  } else if (kind == kFixedAngle) {
    SetText(dialog, kValueLabel, kAngleText);
    SetText(dialog, kUnitLabel, kDegreesText);
    g_angle = -HostFixedMultiply(d->linkValue, kDegreesPerRadian);
    HostBindAngleControl(dialog, kAngleEdit, &g_angle);
  } else if (kind == kSquare) {
    CheckDlgButton(dialog, kVerticalStart, VerticalStart(*d) ? 1 : 0);
    CheckDlgButton(dialog, kVerticalStop, VerticalStop(*d) ? 1 : 0);
  }
}

// The typed angle (degrees, the dialog's direction) as the stored one: reduced modulo 360 first,
// so that no value overflows the Fixed conversion, and kept in 0 .. 2 pi as every stored angle
// is. False when the text is not a number.
bool AngleFromText(const char* text, int32_t* value) {
  std::string t(text);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  size_t i = 0;
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  t = t.substr(i);
  if (t.empty()) return false;
  char* end = nullptr;
  const double x = std::strtod(t.c_str(), &end);
  if (*end != '\0' || !std::isfinite(x)) return false;
  double degrees = std::fmod(-x, 360.0);
  if (degrees < 0) degrees += 360.0;
  Fixed v = HostFixedDivide(HostRealToFixed(static_cast<long double>(degrees)), kDegreesPerRadian);
  if (v >= kTwoPi || v < 0) v = 0;
  *value = v;
  return true;
}

BOOL DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      auto* d = reinterpret_cast<SmartLineData*>(lParam);
      g_angle = HostFixedMultiply(d->linkValue, kDegreesPerRadian);
      // This host's combo selection is 0-based (docs/linkline.md).
      HostFillComboFromStrings(g_instance, dialog, kKindCombo, 10, 14, d->linkKind);
      HostBindDialogControl(dialog, kLengthEdit, kBindLength, 0, 0, 0x7FFFFFFF, &d->linkValue);
      HostBindDialogControl(dialog, kAngleEdit, kBindFixed, 0, -360 * 65536, 360 * 65536, &g_angle);
      ShowKind(dialog, d);
      g_value = d->linkValue;
      return TRUE;
    }
    case WM_COMMAND: {
      auto* d = static_cast<SmartLineData*>(HostGetWindowData(dialog));
      if (!d) return FALSE;
      switch (LOWORD(wParam)) {
        case kKindCombo: {
          ++d->linkKind;
          const bool changed = HostBindNamedSettingsCombo(dialog, kKindCombo, &d->linkKind) != 0;
          --d->linkKind;
          if (!changed) return TRUE;
          if (d->linkKind == kFixedLength) d->linkValue = HostLongPtDistance(&d->start, &d->end);
          if (d->linkKind == kFixedAngle) d->linkValue = HostFixedAtan2(SubSat(d->end.h, d->start.h), SubSat(d->end.v, d->start.v));
          if (d->linkKind == kSquare) d->linkValue = 0;
          ShowKind(dialog, d);
          g_value = d->linkValue;
          return TRUE;
        }
        case kVerticalStart:
        case kVerticalStop: {
          const bool start = LOWORD(wParam) == kVerticalStart;
          d->linkValue = SquareFlags(start ? IsDlgButtonChecked(dialog, kVerticalStart) != 0 : VerticalStart(*d),
                                     start ? VerticalStop(*d) : IsDlgButtonChecked(dialog, kVerticalStop) != 0);
          g_value = d->linkValue;
          return TRUE;
        }
        case IDOK:
          if (d->linkKind != kFixedLength) d->linkValue = g_value;
          if (d->linkKind == kFixedLength && !LengthFits(dialog)) {
            MessageBeep(0);  // the host's write-back would hold it at the edge of the range
            return TRUE;
          }
          if (d->linkKind == kFixedAngle) {
            char text[9] = {};
            GetDlgItemText(dialog, kAngleEdit, text, sizeof text);
            if (!AngleFromText(text, &d->linkValue)) {
              MessageBeep(0);
              return TRUE;
            }
          }
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// TM_OPEN_OBJECT: the dialog on a copy of the line's data; after OK the kind and value go into
// the line inside the change bracket and the start end is placed where it is, so the far end
// follows the new constraint.
void OpenObject(int16_t line) {
  SmartLineData copy;
  if (!IsLinkObject(line, kSmartLine) || !GetLineData(line, &copy)) return;
  FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(&RESHAPEDLOGPROC), g_instance);
  if (!proc) return;
  const int answer = DialogBoxParam(g_instance, MAKEINTRESOURCE(kDialogId), GetActiveWindow(),
                                    reinterpret_cast<DLGPROC>(proc), reinterpret_cast<LPARAM>(&copy));
  FreeProcInstance(proc);
  if (answer != 1) return;
  HostBeginObjectChange(line);
  Redraw(line);
  SmartLineData d;
  if (GetLineData(line, &d)) {
    d.linkKind = copy.linkKind;
    d.linkValue = copy.linkValue;
    PutLineData(line, d);
    OpenBatch();
    g_prop.PlaceEnd(line, 0, d.start, true);
    CloseBatch();
  }
  HostUpdateDocument();
  Redraw(line);
  HostEndObjectChange(line);
  HostUpdateDocument();
}

// ---- toolData

void Init(ToolParams* pb, int32_t* result) {
  int16_t kind = kBasic;
  if (pb->toolData) {
    if (const auto* old = static_cast<const ToolData*>(HostLockHandle(pb->toolData))) kind = old->kind;
    HostFreeHandle(pb->toolData);
    pb->toolData = 0;
  }
  const HostHandle h = HostAllocHandle(sizeof(ToolData), kToolDataFlags);
  if (!h) {
    *result = 1;
    return;
  }
  auto* td = static_cast<ToolData*>(HostLockHandle(h));
  td->cursor = static_cast<uint16_t>(LoadCursor(g_instance, MAKEINTRESOURCE(kCursorId)));
  td->kind = kind >= 0 && kind < kLinkKinds ? kind : static_cast<int16_t>(kBasic);
  td->zero = 0;
  pb->toolData = h;
}

void Quit(ToolParams* pb) {
  if (pb->toolData) HostFreeHandle(pb->toolData);
  pb->toolData = 0;
}

void Dispatch(int32_t msg, ToolParams* pb, int32_t* result) {
  if (msg == TM_INIT) {
    Init(pb, result);
    return;
  }
  if (!pb->toolData) {
    *result = 1;
    return;
  }
  if (CopyMessage(msg, pb, result, &ShowMessage)) return;  // copies and deletion: linkline_copy_host
  switch (msg) {
    case TM_QUIT:
      Quit(pb);
      return;
    case TM_DRAW_OUTLINE:
      if (const auto* r = MsgArgAs<ObjectRequest>(pb)) DrawOutline(*r);
      return;
    case TM_CURSOR:
      if (const auto* p = MsgArgAs<LongPt>(pb)) {
        Cursor(*p);
      } else {
        // A host that passes no point: where the mouse is now.
        LongPt mouse{};
        HostGetMouseDocPoint(&mouse, 0);
        Cursor(mouse);
      }
      return;
    case TM_MOUSE_DOWN:
      if (const auto* r = MsgArgAs<ObjectRequest>(pb)) {
        *result = CreateLine(*r);
        if (*result == 0 && g_justCreated) AfterCreation(r->object);
      }
      return;
    case TM_DUPLICATED:
      Duplicated(msgArgLo(pb), static_cast<int16_t>((pb->msgArg >> 16) & 0xFFFF));
      return;
    case TM_HIT_TEST:
      if (const auto* r = MsgArgAs<HitRequest>(pb)) *result = HitTest(*r);
      return;
    case TM_TRACK_RESHAPE:
      if (const auto* r = MsgArgAs<ReshapeRequest>(pb)) DragEnd(*r);
      return;
    case TM_OBJECT_71:
      if (const auto* m = MsgArgAs<AttributeMessage>(pb)) SetAttributes(*m);
      return;
    case TM_OBJECT_72:
    case TM_OBJECT_73:
      if (const auto* m = MsgArgAs<ArrowMessage>(pb)) SetArrows(msg, *m);
      return;
    case TM_OBJECT_74:
      if (const auto* m = MsgArgAs<DashMessage>(pb)) SetDash(m->object, m->flag, m->dash);
      return;
    case TM_NOTIFY_132:
      if (msgArgLo(pb) == 10) DashFromCurrent(static_cast<int16_t>(pb->msgData & 0xFFFF));
      return;
    case TM_TRACK_76:
      if (pb->msgArg) {
        int16_t line = 0;
        std::memcpy(&line, reinterpret_cast<const uint8_t*>(pb->msgArg) + 4, sizeof line);
        ShowHandles(line);
      }
      return;
    case TM_NOTIFY_91:
      SelectionNotice();
      return;
    case TM_NOTIFY_131:
      g_suspended = false;
      return;
    case TM_NOTIFY_139:
      if (pb->msgArg) {
        int16_t code = 0;
        std::memcpy(&code, reinterpret_cast<const void*>(pb->msgArg), sizeof code);
        if (code == 2) g_suspended = true;
      }
      return;
    case TM_NOTIFY_166:
      HostRestoreCursor();
      return;
    case TM_SWAP_BYTES:
      SwapBytes(msgArgLo(pb));
      return;
    case TM_OPEN_PALETTE: {
      if (!pb->msgArg) return;
      int32_t value = 0;
      std::memcpy(&value, reinterpret_cast<const uint8_t*>(pb->msgArg) + 4, sizeof value);
      *result = static_cast<int32_t>(
          HostRegisterPaletteProc(&SmartLinePaletteProc, value, -2, reinterpret_cast<void*>(pb->msgArg)));
      return;
    }
    case TM_ATTRIBUTE_POPUP:
      *result = static_cast<int16_t>(HostAttachPaletteProc(&SmartLinePaletteProc, pb->msgArg) & 0xFFFF);
      return;
    case TM_OPEN_OBJECT:
      OpenObject(msgArgLo(pb));
      return;
    case TM_OBJECT_30:
    case TM_OBJECT_31:
    case TM_UNDO:
    case TM_FORGET_UNDO:
    case TM_ATTACH_FILL:
    case TM_NOTIFY_157:
    case TM_NOTIFY_158:
    case TM_LINK_DUPLICATE:
      // Copies, deletion and the tool's undo are CopyMessage's; what it leaves answers 0.
      return;
    default:
      return;
  }
}

}  // namespace

// The line palette of the five link kinds (items 1 to 5, the current kind + 1).
DX_EXPORT intptr_t SmartLinePaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  intptr_t answer = 0;
  if (drawtools::LinePaletteFrameMessage({g_instance, kSignature, 101, 5}, window, msg, wParam, lParam, &answer))
    return answer;
  switch (msg) {
    case PM_LINE_CURRENT: {
      const HostHandle h = HostGetLinePaletteData(kSignature);
      const auto* td = h ? static_cast<const ToolData*>(HostLockHandle(h)) : nullptr;
      return td ? td->kind + 1 : 0;
    }
    case PM_LINE_CHOSEN: {
      const HostHandle h = HostGetLinePaletteData(kSignature);
      if (auto* td = h ? static_cast<ToolData*>(HostLockHandle(h)) : nullptr)
        if (wParam >= 1 && wParam <= static_cast<uintptr_t>(kLinkKinds)) td->kind = static_cast<int16_t>(wParam - 1);
      return 0;
    }
    case PM_LINE_PICTURE:
      return static_cast<intptr_t>(LoadBitmap(g_instance, MAKEINTRESOURCE(static_cast<uint16_t>(wParam))));
    default:
      return HostLinePaletteDefProc(window, msg, wParam, lParam);
  }
}

// The specifications dialog's procedure (dialog 100).
DX_EXPORT BOOL RESHAPEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DialogProc(dialog, msg, wParam, lParam);
}

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  ToolParams* saved = g_pb;
  g_pb = pb;
  g_draw = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
  Dispatch(msg, pb, result);
  g_pb = saved;
}
