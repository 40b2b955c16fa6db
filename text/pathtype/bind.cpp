// The binding commands: the menu state, "&Bind Text" and "&Bind Group", the undo and redo of a
// binding, and the new layout after the user edited a bound object's text.
#include <cstring>
#include <string>
#include <utility>

#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "pathtype_core.h"
#include "windows.h"

namespace pathtype {
namespace {

constexpr int32_t kOutOfMemory = -108;  // the host's memory error, reported for a member lost

// The undo record behind HV_206: +4 the bound object, +8 the path as it was selected, +12 the
// state (1 after a binding, 2 after its undo).
constexpr size_t kUndoObject = 4, kUndoPath = 8, kUndoState = 12;

uint8_t* UndoRecord() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_206)); }

int16_t Word(const uint8_t* at) {
  int16_t w;
  std::memcpy(&w, at, 2);
  return w;
}
void PutWord(uint8_t* at, int16_t w) { std::memcpy(at, &w, 2); }

int16_t Kind(int16_t object) { return object > 0 ? HostGetObjectKind(object) : 0; }

bool IsOwnTool(int16_t object) {
  const ObjectHeader* h = object > 0 ? HostGetObjectHeader(object) : nullptr;
  return h && h->kind == kBoundTextKind && h->owner == kSignature;
}

// A text for the menu: a text object, or one of this tool's bound objects.
bool CountsAsText(int16_t object) { return Kind(object) == OBJ_TEXT || IsOwnTool(object); }

bool IsPathKind(int16_t kind) { return (kind >= OBJ_LINE && kind <= OBJ_CURVE) || kind == OBJ_BITMAP; }

// The text an object carries at +38, when it is one.
bool CarriesText(int16_t object) {
  const ObjectHeader* h = object > 0 ? HostGetObjectHeader(object) : nullptr;
  return h && h->attachedObject > 0 && Kind(h->attachedObject) == OBJ_TEXT;
}

// The class a text or group side gives, 0 when `side` is neither.
int16_t SideClass(int16_t side) {
  if (CountsAsText(side)) return 2;
  if (Kind(side) == OBJ_GROUP) return CarriesText(side) ? 2 : 1;
  return 0;
}

// The drawing tables read and the output table's pass begun, as every layout here runs.
struct Pass {
  HostProc* output;
  Pass() {
    HostGetValueLong(HV_DRAW_PROCS);
    HostGetValueLong(HV_PORT);
    output = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS));
    if (output) OutputProc<OP_BEGIN_PASS>(output)();
  }
  ~Pass() {
    if (output) OutputProc<OP_END_PASS>(output)();
  }
};

// The selection's bounds word as the host keeps it: object 0's integer bounds into object 1's
// header, where the host has an object 0 (this one keeps none and works the selection's bounds
// out from its members).
void CopySelectionBounds() {
  const ObjectHeader* zero = HostGetObjectHeader(0);
  ObjectHeader* one = HostGetObjectHeader(kSelectionObject);
  if (zero && one) std::memcpy(one->bounds, zero->bounds, sizeof one->bounds);
}

// The path as the layout takes it: lines, polygons and curves as they are; rectangles and
// pictures as polygons, the other shapes as curves, in a temporary object out of every list
// (0 when the path is taken as it is).
int16_t ConvertedPath(int16_t path) {
  const int16_t kind = Kind(path);
  if (kind == OBJ_CURVE || kind == OBJ_POLYGON || kind == OBJ_LINE) return 0;
  HostHandle list = 0;
  int16_t newKind = OBJ_CURVE;
  if (kind == OBJ_RECT || kind == OBJ_BITMAP) {
    ObjectHeader* h = HostGetObjectHeader(path);
    h->kind = OBJ_RECT;
    list = HostObjectToPolygon(path);
    if ((h = HostGetObjectHeader(path)) != nullptr) h->kind = static_cast<uint8_t>(kind);
    newKind = OBJ_POLYGON;
  } else {
    list = HostObjectToCurve(path);
    if (list) {
      auto* pl = static_cast<PointList*>(HostLockHandle(list));
      if (kind == OBJ_OVAL) HostAdjustPointList(pl, 9);
      if (kind == OBJ_ROUND_RECT) HostAdjustPointList(pl, 29);
    }
  }
  if (!list) return 0;
  int16_t temporary = HostNewObject();
  if (temporary >= 0) {
    HostSetObjectKind(newKind, temporary);
    HostUnlinkObject(temporary);
    if (HostSetObjectDataFromHandle(temporary, list, HostGetHandleSize(list)) < 0) {
      HostDisposeObject(temporary);
      temporary = 0;
    } else if (newKind == OBJ_POLYGON) {
      const auto* pl = static_cast<const PointList*>(HostLockHandle(list));
      LongRect b{};
      HostPointListBounds(pl ? &pl->At(1) : nullptr, &b);
      HostSetObjectBounds(&b, temporary);
    } else {
      HostUpdateCurveBounds(temporary);
    }
  } else {
    temporary = 0;
  }
  HostFreeHandle(list);
  return temporary;
}

// Writes the bound object's top and left into bytes 46 to 53 of an attached object's header.
void StoreCorner(int16_t attached, const LongRect& bounds) {
  if (ObjectHeader* h = HostGetObjectHeader(attached)) {
    auto* bytes = reinterpret_cast<uint8_t*>(h);
    std::memcpy(bytes + 46, &bounds.top, 4);
    std::memcpy(bytes + 50, &bounds.left, 4);
  }
}

LongRect BoundsOf(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

}  // namespace

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

const char* moduleString(uint16_t id) {
  static char text[256];
  text[0] = 0;
  LoadString(static_cast<HINSTANCE>(moduleInstance()), id, text, sizeof text);
  return text;
}

int32_t startModule() {
  int32_t toolData = 0;
  const auto* version = static_cast<const uint8_t*>(HostGetVersionInfo());
  if (version && Word(version) >= 260 && Word(version + 19) == 1) {
    HostAppendMenuItem(moduleString(kStrBindText), 6, kSignature, 0);
    toolData = HostAppendMenuItem(moduleString(kStrBindGroup), 27, kSignature, 0);
  } else {
    HostShowAlert(moduleString(kStrIncompatible));
  }
  moduleState().defaultMode = kOffset;
  moduleState().defaultOffset = 0;
  return toolData;
}

int16_t classifySelection() {
  if (HostGetValueShort(HV_SELECTION_LIST) == -1 || HostGetListItem(kSelectionObject, kListCount) != 2) return 0;
  const int16_t a = HostGetListItem(kSelectionObject, 0), b = HostGetListItem(kSelectionObject, 1);
  if (const int16_t c = SideClass(a); c != 0) return IsPathKind(Kind(b)) ? c : 0;
  if (const int16_t c = SideClass(b); c != 0) return IsPathKind(Kind(a)) ? c : 0;
  return 0;
}

void updateMenu(const ToolParams* pb) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const int16_t index = msgArgLo(pb);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  if (!rows || index < 0 || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  MenuEntry e;
  std::memcpy(&e, &rows[index], sizeof e);
  HostDisableMenuItem(e.menu, static_cast<int16_t>(e.position));
  const int16_t c = classifySelection();
  if (e.kind == 27 ? c == 1 : c == 2) HostEnableMenuItem(e.menu, static_cast<int16_t>(e.position));
}

void bindSelection() {
  if (classifySelection() == 0) return;
  int16_t t = HostGetListItem(kSelectionObject, 0), p = HostGetListItem(kSelectionObject, 1);
  if (HostIsFlowingText(t) != 0 || HostIsFlowingText(p) != 0) {
    HostShowAlert(moduleString(kStrFlowing));
    return;
  }
  HostBeginBatch();
  int16_t temporary = 0;
  {
    Pass pass;
    HostRestoreCursor();
    HostUpdateDocument();
    HostCall45();
    if (CountsAsText(p) || Kind(p) == OBJ_GROUP) std::swap(t, p);
    if (Kind(t) == OBJ_GROUP || HostIsObjectLocked(t) == 0) {
      const int16_t selectedPath = p;
      temporary = ConvertedPath(p);
      if (temporary > 0) p = temporary;
      HostBeginObjectChange(t);
      bool text = Kind(t) == OBJ_TEXT;
      if ((Kind(t) == OBJ_GROUP || Kind(t) == kBoundTextKind) && CarriesText(t)) {
        HostObjectOp75(t);
        text = true;
      }
      if (text) {
        HostUnlinkObject(t);
        CopySelectionBounds();
        HostEndObjectChange(kSelectionObject);
      }
      const ModuleState& ms = moduleState();
      const int16_t mode = HostIsShiftDown() != 0 ? static_cast<int16_t>(-ms.defaultMode) : ms.defaultMode;
      int16_t r = layoutAlongPath(t, p, 1, 0, mode, ms.defaultOffset, 0, 0, kPickStart, 0);
      if (r != -1 && !text && layoutDroppedMembers()) {
        // Out of memory for a member's copy: a bound group with a gap is no binding of the
        // group. Nothing is bound, and the user hears why.
        HostDisposeObject(r);
        r = -1;
        HostReportError(reinterpret_cast<const char*>(1), kOutOfMemory, 0);
      }
      // The bound text keeps a path of its own: the temporary outline, or a copy of the path.
      int16_t pathCopy = 0;
      if (r != -1 && text) {
        pathCopy = temporary > 0 ? temporary : HostDuplicateObject(selectedPath);
        if (pathCopy <= 0) {
          // No room for the copy: nothing is bound, and the user hears why.
          HostDisposeObject(r);
          r = -1;
          HostReportError(reinterpret_cast<const char*>(1), HostMemError(), 0);
        }
      }
      if (r == -1) {
        if (text) {
          HostBeginObjectChange(t);
          HostLinkObjectAt(t, 32000);
          CopySelectionBounds();
          HostEndObjectChange(kSelectionObject);
        }
      } else if (text || HostGetListItem(r, kListCount) > 0) {
        HostAddToGroup(kSelectionObject, r);
        HostSetValueShort(HV_SELECTION_LIST, 1);
        if (text) {
          if (pathCopy == temporary) temporary = 0;  // kept: it is the attachment now
          HostUnlinkObject(pathCopy);
          ObjectHeader* rh = HostGetObjectHeader(r);
          rh->attachedObject = t;
          rh->attachedObject2 = pathCopy;
          rh->owner = kSignature;
          // What the bound object carries names it: the host copies and disposes them with it.
          if (ObjectHeader* th = HostGetObjectHeader(t)) th->attachedTo = r;
          if (ObjectHeader* ph = HostGetObjectHeader(pathCopy)) ph->attachedTo = r;
          const LongRect rb = BoundsOf(r);
          StoreCorner(t, rb);
          StoreCorner(pathCopy, rb);
          HostBeginToolUndo(kSignature);
          if (uint8_t* u = UndoRecord()) {
            PutWord(u + kUndoObject, r);
            PutWord(u + kUndoPath, selectedPath);
            PutWord(u + kUndoState, 1);
          }
          HostSetUndoName(moduleString(kStrUndoName));
        }
        HostUpdateDocument();
      } else {
        HostDisposeObject(r);
      }
      if (temporary > 0) HostDisposeObject(temporary);
    }
    HostAfterEdit28();
    HostEndBatch();
  }
}

void undoBinding() {
  uint8_t* u = UndoRecord();
  if (!u) return;
  const int16_t bound = Word(u + kUndoObject), path = Word(u + kUndoPath), state = Word(u + kUndoState);
  HostDeselectAll();
  HostSelectObject(bound);
  HostBeginObjectChange(kSelectionObject);
  if (state == 1) {
    HostObjectOp75(kSelectionObject);
    HostEndObjectChange(kSelectionObject);
    HostUpdateDocument();
    PutWord(u + kUndoState, 2);
  } else if (state == 2) {
    HostEndObjectChange(kSelectionObject);
    HostSelectObject(path);
    HostUpdateDocument();
    bindSelection();
  } else {
    HostEndObjectChange(kSelectionObject);
  }
}

void textEdited(int16_t object, void* windowRect) {
  const ObjectHeader* h = object > 0 ? HostGetObjectHeader(object) : nullptr;
  if (!h || h->attachedObject2 < 2) return;
  HostBeginBatch();
  const int16_t text = h->attachedObject, path = h->attachedObject2;
  if (h->kind == OBJ_GROUP) {
    const LongRect b = BoundsOf(object);
    const auto* ph = reinterpret_cast<const uint8_t*>(HostGetObjectHeader(path));
    Fixed top = 0, left = 0;
    if (ph) {
      std::memcpy(&top, ph + 46, 4);
      std::memcpy(&left, ph + 50, 4);
    }
    HostMoveObject(path, static_cast<Fixed>(int64_t{b.left} - left), static_cast<Fixed>(int64_t{b.top} - top));
  }
  {
    Pass pass;
    BoundTextHeader d{};
    d.mode = kPlain;
    if (Kind(object) == kBoundTextKind && !readBoundHeader(object, &d)) d = BoundTextHeader{0, {}, kPlain, 0, 0, 0, 0, 0};
    const int16_t f = layoutAlongPath(text, path, 0, 0, d.mode, d.offset, d.startParam, d.startSegment, d.startKind, d.indent);
    if (f != -1) {
      const LongRect fb = BoundsOf(f);
      HostSetObjectBounds(&fb, object);
      HostSwapObjectData(object, f);
      ObjectHeader* oh = HostGetObjectHeader(object);
      ObjectHeader* fh = HostGetObjectHeader(f);
      if (oh && fh) std::swap(oh->kind, fh->kind);
      HostDisposeObject(f);
      if (windowRect) {
        RECT now{}, was{}, joined{};
        HostDocRectToWindow(&fb, &now);
        std::memcpy(&was, windowRect, sizeof was);
        UnionRect(&joined, &was, &now);
        std::memcpy(windowRect, &joined, sizeof joined);
      }
    }
  }
  HostEndBatch();
}

}  // namespace pathtype
