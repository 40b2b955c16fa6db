// The conversions: the menu command over the selection (or the selected range of the text being
// edited), the two requests (another tool's TM_TEXT_TO_BEZIER, the host's TM_DRAW_TEXT_OUTLINE),
// the per-object driver and the undo bookkeeping.
//
// Two rules keep the user's text safe: a source object leaves the drawing only after its
// outlines were made (a failed conversion leaves it where it was), and only the object the user
// selected is listed as removed, never the members of a selected group as well (the group's
// disposal takes its members with it).
#include <cstring>

#include "glyphcrv.h"
#include "host/document.h"
#include "host/outline.h"

namespace glyphcrv {

Module g;

namespace {

// Handed to makeTextObjectsIntoBeziersProc through the host's walkers.
struct SelectionJob {
  int16_t keep;    // 1: the source leaves the drawing and the new group is recorded for undo
  int16_t mode;
  uint8_t failed;  // set when any object failed
};

// Handed to doForTextProc.
struct TextJob {
  int16_t mode;
  int16_t record;  // 1: the new group is recorded as a new object; 0: returned in result
  int16_t result;
};

constexpr int kMaxDepth = 64;
constexpr int16_t kListStep = 40;
constexpr UINT kAlertString = 201;

uint8_t* Document() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT)); }

// ---- object-number lists: a count, then the numbers; grown 40 entries at a time

HostHandle NewList() {
  HostHandle h = HostAllocHandle(2 * (kListStep + 1), kHandleZeroed);
  return h;
}

// Room for one more number in the list; false when the list cannot grow (it is then as it was).
bool ListReserve(HostHandle* list) {
  if (!list || !*list) return false;
  const auto* words = static_cast<const int16_t*>(HostLockHandle(*list));
  if (!words || words[0] < 0 || words[0] >= INT16_MAX - 1) return false;
  const int32_t count = words[0], need = (count + 2) * 2;
  if (HostGetHandleSize(*list) >= need) return true;
  HostSetHandleSize(list, (count + kListStep + 1) * 2);
  return HostMemError() == 0 && HostGetHandleSize(*list) >= need;
}

bool ListAppend(HostHandle* list, int16_t object) {
  if (!ListReserve(list)) return false;
  auto* words = static_cast<int16_t*>(HostLockHandle(*list));
  if (!words) return false;
  words[words[0] + 1] = object;
  ++words[0];
  return true;
}

std::vector<int16_t> ListEntries(HostHandle list) {
  std::vector<int16_t> out;
  auto* words = static_cast<const int16_t*>(HostLockHandle(list));
  if (!words) return out;
  int32_t fit = HostGetHandleSize(list) / 2 - 1;
  for (int32_t i = 1; i <= words[0] && i <= fit; ++i) out.push_back(words[i]);
  return out;
}

// A handle word of the document record, resized (made when 0) to `size` bytes.
HostHandle SizedDocHandle(size_t offset, int32_t size) {
  uint8_t* d = Document();
  if (!d) return 0;
  HostHandle h = DocGet<uint32_t>(d, offset);
  if (!h) {
    h = HostAllocHandle(size, kHandleZeroed);
  } else {
    HostSetHandleSize(&h, size);
    if (HostMemError() != 0) return 0;
  }
  DocSet<uint32_t>(d, offset, h);
  return h;
}

// The current layer's record in the layer table, or null.
LayerRecord* CurrentLayer() {
  uint8_t* d = Document();
  if (!d) return nullptr;
  HostHandle table = DocGet<uint32_t>(d, doc::kLayerTable);
  int16_t layer = DocGet<int16_t>(d, doc::kCurrentLayer);
  auto* base = static_cast<uint8_t*>(HostLockHandle(table));
  if (!base || layer < 0 || (layer + 1) * static_cast<int32_t>(sizeof(LayerRecord)) > HostGetHandleSize(table)) {
    return nullptr;
  }
  return reinterpret_cast<LayerRecord*>(base + layer * sizeof(LayerRecord));
}

void CopyInto(HostHandle h, const void* from, int32_t size) {
  if (!h || !from || size <= 0) return;
  if (void* to = HostLockHandle(h)) std::memcpy(to, from, static_cast<size_t>(size));
}

bool g_undoHeld = false;

// The step's lists and copies, made by this tool for this step only (the document's undo handle
// at +2758 stays the document's).
constexpr size_t kStepHandles[] = {doc::kUndoSelectionCopy, doc::kUndoCreatedList, doc::kUndoRemovedList, doc::kUndo2};

void FreeStepHandles() {
  for (size_t offset : kStepHandles) {
    HostHandle h = DocGet<uint32_t>(Document(), offset);
    if (h) HostFreeHandle(h);
    DocSet<uint32_t>(Document(), offset, 0);
  }
}

// Begins the command's undo step; false when its lists and copies cannot all be made (the step
// then holds nothing, and the command must not change the drawing it could not undo).
bool StartUndo() {
  HostBeginToolUndo(kSignature);
  uint8_t* d = Document();
  if (!d) return false;
  g_undoHeld = true;
  DocSet<uint32_t>(d, doc::kUndoSelectionCopy, 0);
  HostHandle created = HostAllocHandle(2, kHandleZeroed);
  DocSet<uint32_t>(Document(), doc::kUndoCreatedList, created);
  bool whole = created != 0;
  if (HostHandle removed = SizedDocHandle(doc::kUndoRemovedList, 2)) {
    if (auto* w = static_cast<int16_t*>(HostLockHandle(removed))) w[0] = 0;
  } else {
    whole = false;
  }
  const ObjectHeader* sel = HostGetObjectHeader(kSelectionObject);
  int32_t selSize = sel ? sel->kindLong : 0;
  if (selSize < 2) selSize = 2;
  if (HostHandle copy = SizedDocHandle(doc::kUndo2, selSize)) {
    if (sel && sel->kindLong >= 2) CopyInto(copy, HostGetObjectData(kSelectionObject), selSize);
  } else {
    whole = false;
  }
  d = Document();
  DocSet<int16_t>(d, doc::kSavedObjectCount, DocGet<int16_t>(d, doc::kLayerObjectCount));
  LayerRecord* layer = CurrentLayer();
  if (layer && whole) {
    HostHandle list = layer->objectList;
    int32_t listSize = HostGetHandleSize(list);
    if (HostHandle copy = SizedDocHandle(doc::kUndo, listSize > 0 ? listSize : 2)) {
      layer = CurrentLayer();
      if (layer) CopyInto(copy, HostLockHandle(layer->objectList), listSize);
    } else {
      whole = false;
    }
  }
  if (!whole) {
    FreeStepHandles();
    g_undoHeld = false;
  }
  return whole;
}

// Room in the step's lists and the command's list of new objects for what converting one more
// object records (its outlines, and the object itself as removed), made before the conversion
// changes anything: an object whose outlines were made is then always recorded, so the step can
// take it back and the new objects are selected. False when a list cannot grow.
bool ReserveRecords() {
  if (!g.newObjects) g.newObjects = NewList();
  if (!ListReserve(&g.newObjects) || !Document()) return false;
  for (size_t offset : {doc::kUndoCreatedList, doc::kUndoRemovedList}) {
    HostHandle list = DocGet<uint32_t>(Document(), offset);
    const bool ok = ListReserve(&list);
    DocSet<uint32_t>(Document(), offset, list);
    if (!ok) return false;
  }
  return true;
}

void RecordNew(int16_t object) {
  uint8_t* d = Document();
  if (d) {
    HostHandle created = DocGet<uint32_t>(d, doc::kUndoCreatedList);
    ListAppend(&created, object);
    DocSet<uint32_t>(Document(), doc::kUndoCreatedList, created);
  }
  if (!g.newObjects) g.newObjects = NewList();
  ListAppend(&g.newObjects, object);
}

// Each object's stacking position from its place in the current layer's list, after the list
// was exchanged for another.
void RestackCurrentLayer() {
  int16_t current = HostGetValueShort(HV_5);
  HostStoreLayer(current);
  HostSelectLayer(current);
  if (LayerRecord* layer = CurrentLayer()) {
    auto* words = static_cast<const int16_t*>(HostLockHandle(layer->objectList));
    int32_t fit = HostGetHandleSize(layer->objectList) / 2;
    int16_t n = DocGet<int16_t>(Document(), doc::kLayerObjectCount);
    for (int16_t i = static_cast<int16_t>(n - 1); words && i >= 1; --i) {
      if (i >= fit) continue;
      if (ObjectHeader* h = HostGetObjectHeader(words[i])) h->stackingPosition = i;
    }
  }
}

// A command that failed part of the way over the selection is taken back whole: the layer's
// list and count saved when the step began come back (the texts converted so far return, their
// outlines leave the layer), so does the selection, and the outlines are disposed of. Nothing
// here allocates: the saved list is exchanged, not copied, so the taking back cannot fail in
// turn. The step then holds nothing.
void TakeBackCommand() {
  uint8_t* d = Document();
  if (!d || !g_undoHeld) return;
  const std::vector<int16_t> made = ListEntries(DocGet<uint32_t>(d, doc::kUndoCreatedList));
  const std::vector<int16_t> removed = ListEntries(DocGet<uint32_t>(d, doc::kUndoRemovedList));
  if (!made.empty() || !removed.empty()) {
    if (LayerRecord* layer = CurrentLayer()) {
      d = Document();
      HostHandle list = layer->objectList;
      layer->objectList = DocGet<uint32_t>(d, doc::kUndo);
      DocSet<uint32_t>(d, doc::kUndo, list);
      DocSet<int16_t>(d, doc::kLayerObjectCount, DocGet<int16_t>(d, doc::kSavedObjectCount));
      RestackCurrentLayer();
    }
    HostHandle saved = DocGet<uint32_t>(Document(), doc::kUndo2);
    const ObjectHeader* sel = HostGetObjectHeader(kSelectionObject);
    const int32_t size = HostGetHandleSize(saved);
    const void* bytes = HostLockHandle(saved);
    const void* now = HostGetObjectData(kSelectionObject);
    if (bytes && sel && (sel->kindLong != size || !now || std::memcmp(now, bytes, static_cast<size_t>(size)) != 0)) {
      HostSetObjectData(kSelectionObject, bytes, size);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) HostDisposeObject(*it);
  }
  FreeStepHandles();
  g_undoHeld = false;
}

void RecordRemoved(int16_t object) {
  uint8_t* d = Document();
  if (!d) return;
  HostHandle removed = DocGet<uint32_t>(d, doc::kUndoRemovedList);
  ListAppend(&removed, object);
  DocSet<uint32_t>(Document(), doc::kUndoRemovedList, removed);
  HostUnlinkObject(object);
}

void Alert() {
  if (!g.alertsOn) return;
  char text[256] = {};
  if (LoadString(g.instance, kAlertString, text, sizeof text) > 0) HostShowAlert(text);
}

void TextEditDone() {
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 1);
  HostTextEditStep36();
}

bool ContainsFlowingText(int16_t object, int depth) {
  if (depth > kMaxDepth) return false;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (object == kSelectionObject || (h && h->kind == OBJ_GROUP)) {
    int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      if (ContainsFlowingText(HostGetListItem(object, i), depth + 1)) return true;
    }
    return false;
  }
  return h && HostIsFlowingText(object) != 0;
}

// Lets the host draw the object while the capture catches its text; the capture's failure code.
int16_t RenderCapture(int16_t object, int32_t start, int32_t count, const LongRect& bounds) {
  if (BeginCapture(object, start, count) != 0) return -1;
  ObjectHeader* h = HostGetObjectHeader(object);
  uint8_t fill = h ? h->fillPattern : 0;
  if (h) h->fillPattern = 0;
  HostRenderObject(object);
  if ((h = HostGetObjectHeader(object))) h->fillPattern = fill;
  ReadHostTables();
  EndCapture();
  HostSetObjectBounds(&bounds, object);
  return CaptureFailure();
}

struct RangeResult {
  int16_t group = 0;
  int16_t mirror = 0;
  int16_t angle = 0;
};

RangeResult ConvertTextRange(int16_t object, int16_t mode, int32_t start, int32_t count) {
  RangeResult r;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (h && h->attachedObject != 0) {
    r.angle = static_cast<int16_t>(h->host58);
    object = h->attachedObject;
  }
  if (const auto* data = static_cast<const TextObjectData*>(HostGetObjectData(object))) {
    const ObjectHeader* th = HostGetObjectHeader(object);
    if (th && th->kind == OBJ_TEXT && th->kindLong >= static_cast<int32_t>(sizeof(TextObjectData))) r.mirror = data->modeWord;
  }
  if (OpenOutlineBuild(mode) == 0) {
    LongRect bounds{};
    HostGetObjectBounds(&bounds, object);
    int16_t failure = RenderCapture(object, start, count, bounds);
    r.group = CloseOutlineBuild(failure);
    // A turned text hands its runs over level: its outlines take its turn about the frame's
    // top-left corner, as the host draws it.
    const ObjectHeader* th = HostGetObjectHeader(object);
    if (r.group > 0 && th && th->kind == OBJ_TEXT && th->host60 != 0 && th->host58 % 360 != 0) {
      const LongRect corner{bounds.top, bounds.left, bounds.top, bounds.left};
      HostRotateObject(r.group, static_cast<int16_t>(th->host58), &corner);
    }
  }
  if (r.group <= 0) {
    r.group = 0;
    TextEditDone();
    Alert();
  }
  return r;
}

// Text laid out by another tool (an attached object and an owner): converted through its own
// drawing. The group, or 0.
int16_t ConvertToolText(int16_t object, int16_t mode) {
  if (OpenOutlineBuild(mode) != 0) return 0;
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  int16_t failure = RenderCapture(object, 0, -1, bounds);
  int16_t group = CloseOutlineBuild(failure);
  return group > 0 ? group : 0;
}

}  // namespace

void ReadHostTables() {
  HostGetSetValue(HV_DRAW_PROCS, &g.drawProcs, kValueGet);
  HostGetSetValue(HV_PORT, &g.port, kValueGet);
  HostGetSetValue(HV_OUTPUT_PROCS, &g.outputProcs, kValueGet);
}

void MenuUpdate(uint32_t menuTable, int16_t entry) {
  bool convertible = false;
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) == -1) {
    int16_t ok = 1;
    if (HostGetValueShort(HV_SELECTION_LIST) != 0 && HostCountSelected() > 0) {
      HostForEachSelected(&checkSelectedObjectsProc, &ok);
      convertible = ok == 1;
    }
  } else if (uint8_t* d = Document()) {
    auto* edit = static_cast<const TextEditRecord*>(HostLockHandle(DocGet<uint32_t>(d, doc::kTextEdit)));
    convertible = edit && edit->selStart != edit->selEnd;
  }
  if (HostGetValueShort(HV_DOCUMENT_COUNT) <= 0 || !convertible || entry < 0) return;
  auto* rows = static_cast<const MenuEntry*>(HostLockHandle(menuTable));
  if (!rows || (entry + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(menuTable)) return;
  const MenuEntry& row = rows[entry];
  EnableMenuItem(static_cast<HMENU>(row.menu & 0xFFFF), static_cast<UINT>(row.position - 1), MF_BYPOSITION | MF_ENABLED);
}

void MenuCommand(int16_t mode) {
  if (mode != kHollow && mode != kFilled) return;
  int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  bool refuse = edited != -1 ? HostIsFlowingText(edited) != 0
                             : HostGetValueShort(HV_SELECTION_LIST) != -1 && ContainsFlowingText(kSelectionObject, 0);
  if (refuse) {
    HostCall927(8012, 1, 1);
    return;
  }
  ReadHostTables();
  // A conversion that could not be undone is not made: nothing changes, and the host's memory
  // alert tells the user what failed.
  if (!StartUndo()) return;
  CreateFontList();
  HostBeginObjectChange(kSelectionObject);
  HostSetValueShort(HV_227, 1);
  bool failed = false;
  if (edited != -1) {
    int32_t start = 0, count = -1;
    uint8_t* d = Document();
    auto* edit = d ? static_cast<const TextEditRecord*>(HostLockHandle(DocGet<uint32_t>(d, doc::kTextEdit))) : nullptr;
    if (d && edit && DocGet<int16_t>(d, doc::kTextSelectionWord) != -1) {
      start = edit->selStart;
      count = edit->selEnd - edit->selStart;
    }
    RangeResult r;
    if (ReserveRecords()) r = ConvertTextRange(edited, mode, start, count);
    if (r.group > 0) RecordNew(r.group);
    HostTextEditStep36();
    failed = r.group <= 0;
  } else {
    SelectionJob job{1, mode, 0};
    HostForEachSelectedEx(&makeTextObjectsIntoBeziersProc, &job, 1);
    failed = job.failed != 0;
  }
  HostSetValueShort(HV_EDIT_TEXT_OBJECT, -1);
  HostSetValueShort(HV_227, 0);
  DisposeFontList();
  std::vector<int16_t> made = g.newObjects ? ListEntries(g.newObjects) : std::vector<int16_t>{};
  if (g.newObjects) HostFreeHandle(g.newObjects);
  g.newObjects = 0;
  if (failed || made.empty()) {
    TakeBackCommand();
    HostCall41();
    HostRestoreCursor();
    HostEndObjectChange(kSelectionObject);
    return;
  }
  HostDeselectAll();
  for (auto it = made.rbegin(); it != made.rend(); ++it) HostSelectObject(*it);
  HostEndObjectChange(kSelectionObject);
  HostSetToolState(1);
  HostUpdateDocument();
}

void TextToBezier(TextToBezierRequest* r) {
  if (!r || ContainsFlowingText(r->object, 0)) return;
  int16_t alerts = g.alertsOn;
  g.alertsOn = 0;
  g.requestMode = HostGetWindowsVersion() >= 0x030A ? 1 : 0;
  ReadHostTables();
  CreateFontList();
  HostSetValueShort(HV_227, 1);
  r->result = 0;
  const ObjectHeader* h = HostGetObjectHeader(r->object);
  if (h && h->attachedObject != 0 && h->owner != 0) {
    r->result = ConvertToolText(r->object, r->mode);
    if (r->result < 1) TextEditDone();
  } else if (h) {
    TextJob job{r->mode, 0, 0};
    if (doForTextProc(r->object, &job) == 0) r->result = job.result;
  }
  if (r->result > 0) HostUnlinkObject(r->result);
  DisposeFontList();
  HostSetValueShort(HV_227, 0);
  g.alertsOn = alerts;
  g.requestMode = 0;
}

void DrawTextOutline(void* request) {
  auto* r = static_cast<DrawTextOutlineRequest*>(request);
  if (!r) return;
  ReadHostTables();
  HostSetValueShort(HV_227, 1);
  r->result = 0;
  CreateFontList();
  int16_t alerts = g.alertsOn;
  g.alertsOn = 0;
  g.requestMode = 1;
  // The string arrives in pixels of the view without a capture around it: the scale to build
  // back with is the one in force now, and the origin is taken away as a capture does.
  using GetScaleProc = void (*)(Fixed*, Fixed*);
  using OriginProc = void (*)(LongPt*);
  using SetOriginProc = void (*)(const LongPt*);
  LongPt origin{}, zero{};
  if (g.drawProcs) {
    ProcSlot<GetScaleProc>(g.drawProcs, 28)(&e.savedScaleH, &e.savedScaleV);
    ProcSlot<OriginProc>(g.drawProcs, 32)(&origin);
    ProcSlot<SetOriginProc>(g.drawProcs, 31)(&zero);
  }
  if (OpenOutlineBuild(r->mode) == 0) {
    if (r->text && r->count > 0) {
      ConvertString(r->text, r->count, &r->pen, r->font, r->style, r->size, r->hScale, r->vScale, &r->color, r->run);
    }
    r->result = CloseOutlineBuild(0);
    if (r->result > 0) {
      HostUnlinkObject(r->result);
    } else {
      r->result = 0;
    }
  }
  if (g.drawProcs) ProcSlot<SetOriginProc>(g.drawProcs, 31)(&origin);
  DisposeFontList();
  HostSetValueShort(HV_227, 0);
  g.alertsOn = alerts;
  g.requestMode = 0;
}

void Undo() {
  uint8_t* d = Document();
  if (!d || !g_undoHeld) return;
  HostBeginObjectChange(kSelectionObject);
  if (DocGet<uint32_t>(d, doc::kUndoSelectionCopy) == 0) {
    const ObjectHeader* sel = HostGetObjectHeader(kSelectionObject);
    int32_t size = sel && sel->kindLong >= 2 ? sel->kindLong : 2;
    HostHandle copy = HostAllocHandle(size, kHandleZeroed);
    if (!copy) {
      HostEndObjectChange(kSelectionObject);
      return;
    }
    if (sel && sel->kindLong >= 2) CopyInto(copy, HostGetObjectData(kSelectionObject), size);
    DocSet<uint32_t>(Document(), doc::kUndoSelectionCopy, copy);
  }
  d = Document();
  uint32_t removed = DocGet<uint32_t>(d, doc::kUndoRemovedList), created = DocGet<uint32_t>(d, doc::kUndoCreatedList);
  DocSet<uint32_t>(d, doc::kUndoRemovedList, created);
  DocSet<uint32_t>(d, doc::kUndoCreatedList, removed);
  HostDeselectAll();
  HostHandle saved = DocGet<uint32_t>(Document(), doc::kUndo2);
  if (void* bytes = HostLockHandle(saved)) HostSetObjectData(kSelectionObject, bytes, HostGetHandleSize(saved));
  if (LayerRecord* layer = CurrentLayer()) {
    d = Document();
    HostHandle list = layer->objectList;
    layer->objectList = DocGet<uint32_t>(d, doc::kUndo);
    DocSet<uint32_t>(d, doc::kUndo, list);
  }
  d = Document();
  int16_t count = DocGet<int16_t>(d, doc::kLayerObjectCount);
  DocSet<int16_t>(d, doc::kLayerObjectCount, DocGet<int16_t>(d, doc::kSavedObjectCount));
  DocSet<int16_t>(d, doc::kSavedObjectCount, count);
  RestackCurrentLayer();
  d = Document();
  uint32_t a = DocGet<uint32_t>(d, doc::kUndo2), b = DocGet<uint32_t>(d, doc::kUndoSelectionCopy);
  DocSet<uint32_t>(d, doc::kUndo2, b);
  DocSet<uint32_t>(d, doc::kUndoSelectionCopy, a);
  HostSetValueShort(HV_SELECTION_LIST, 1);
  HostUpdateObjectBounds(kSelectionObject);
  HostEndObjectChange(kSelectionObject);
  HostUpdateDocument();
  HostAfterEdit28();
}

void ForgetUndo() {
  if (!g_undoHeld) return;
  g_undoHeld = false;
  if (!Document()) return;
  HostHandle removed = DocGet<uint32_t>(Document(), doc::kUndoRemovedList);
  std::vector<int16_t> gone = ListEntries(removed);
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) HostDisposeObject(*it);
  FreeStepHandles();
}

}  // namespace glyphcrv

using namespace glyphcrv;

DX_EXPORT int16_t checkSelectedObjectsProc(int16_t object, void* ok) {
  auto* flag = static_cast<int16_t*>(ok);
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!flag || !h) {
    if (flag) *flag = 0;
    return 0;
  }
  bool convertible = h->kind == OBJ_TEXT;
  if (!convertible && h->attachedObject != 0) {
    const ObjectHeader* a = HostGetObjectHeader(h->attachedObject);
    convertible = a && a->kind == OBJ_TEXT;
  }
  if (HostTestObjectFlag(object) != 0 || !convertible) *flag = 0;
  return 0;
}

DX_EXPORT int16_t makeTextObjectsIntoBeziersProc(int16_t object, void* data) {
  auto* job = static_cast<SelectionJob*>(data);
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!job || !h) return 1;
  if (!ReserveRecords()) {
    job->failed = 1;
    return 1;
  }
  uint8_t failed = 0;
  if (h->kind == OBJ_GROUP && h->attachedObject != 0) {
    // A group carrying text: its copy without the attachment and the owner takes its place.
    int16_t attachedTo = h->attachedTo, attached = h->attachedObject;
    uint32_t owner = h->owner;
    h->attachedTo = 0;
    h->attachedObject = 0;
    h->owner = 0;
    int16_t copy = HostDuplicateObject(object);
    if ((h = HostGetObjectHeader(object))) {
      h->attachedTo = attachedTo;
      h->attachedObject = attached;
      h->owner = owner;
    }
    if (copy > 0) {
      RecordNew(copy);
      if (job->keep) RecordRemoved(object);
    } else {
      failed = 1;
    }
  } else if (h->kind == OBJ_GROUP) {
    // The members are converted in place; the group is what leaves the drawing, once.
    SelectionJob members{0, job->mode, 0};
    HostForEachGroupMember(object, reinterpret_cast<GroupMemberProc>(&makeTextObjectsIntoBeziersProc), &members, 1);
    failed = members.failed;
    if (!failed && job->keep) RecordRemoved(object);
  } else if (h->attachedObject != 0 && h->owner != 0) {
    int16_t group = ConvertToolText(object, job->mode);
    if (group < 1) {
      failed = 1;
      TextEditDone();
      Alert();
    } else {
      RecordNew(group);
      if (job->keep) RecordRemoved(object);
    }
  } else {
    TextJob text{job->mode, 1, 0};
    failed = doForTextProc(object, &text) != 0 ? 1 : 0;
    if (!failed && job->keep) RecordRemoved(object);
  }
  job->failed = static_cast<uint8_t>(job->failed | failed);
  return failed;
}

DX_EXPORT int16_t doForTextProc(int16_t object, void* data) {
  auto* job = static_cast<TextJob*>(data);
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!job || !h) return 1;
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  int16_t text = h->attachedObject != 0 ? h->attachedObject : object;
  if (HostEditTextObject(text) == -1) return 1;
  if (uint8_t* d = Document()) {
    HostHandle edit = DocGet<uint32_t>(d, doc::kTextEdit);
    if (auto* record = static_cast<TextEditRecord*>(HostLockHandle(edit))) record->hold48 = 0;
    HostTextEditSetSelection(0, 0, edit);
  }
  RangeResult r = ConvertTextRange(object, job->mode, 0, -1);
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 1);
  HostTextEditStep36();
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 0);
  if (r.group <= 0) return 1;
  if (r.mirror != 0) HostFlipObject(r.group, static_cast<int16_t>(r.mirror - 1));
  if (r.angle != 0) HostRotateObject(r.group, r.angle, &bounds);
  if (job->record) {
    RecordNew(r.group);
  } else {
    job->result = r.group;
  }
  return 0;
}
