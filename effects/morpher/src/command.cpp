// The command level: the menu item's enabling, the walk over the selected pairs, the messages,
// and the undo step (the selection, the current layer's list and its word count saved at the
// start; undo and redo exchange them with the drawing's and exchange the lists of removed and
// created objects; forgetting disposes what the drawing no longer holds).
#include <cstring>
#include <set>
#include <vector>

#include "geom/layer.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "morpher.h"
#include "windows.h"

namespace morpher {

HINSTANCE g_module = 0;

namespace {

constexpr int32_t kFirstListBytes = 82;  // room for 40 numbers
constexpr int32_t kListStep = 40;

bool g_held = false;  // a step of this tool's is in the document's undo handle

using dx::geom::CurrentLayerRecord;
using dx::geom::Document;

bool IsGroup(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h && h->kind == OBJ_GROUP;
}

// ---- object-number lists: a 16-bit count, then the numbers

int16_t NumberCount(Handle list) {
  if (!list || HostGetHandleSize(list) < 2) return 0;
  int16_t n = DocGet<int16_t>(static_cast<const uint8_t*>(HostLockHandle(list)), 0);
  const int32_t fit = (HostGetHandleSize(list) - 2) / 2;
  return static_cast<int16_t>(n < 0 ? 0 : (n > fit ? fit : n));
}

int16_t NumberAt(Handle list, int16_t i) {
  return DocGet<int16_t>(static_cast<const uint8_t*>(HostLockHandle(list)), 2 + 2 * static_cast<size_t>(i));
}

bool AppendNumber(Handle& list, int16_t object) {
  if (!list) {
    list = HostAllocHandle(kFirstListBytes, 0);
    if (!list || HostMemError() != 0) {
      list = 0;
      return false;
    }
    DocSet<int16_t>(static_cast<uint8_t*>(HostLockHandle(list)), 0, 0);
  }
  const int16_t n = NumberCount(list);
  if (2 + 2 * (n + 1) > HostGetHandleSize(list)) {
    Handle grown = list;
    HostSetHandleSize(&grown, HostGetHandleSize(list) + 2 * kListStep);
    if (HostMemError() != 0) return false;
    list = grown;
  }
  auto* p = static_cast<uint8_t*>(HostLockHandle(list));
  DocSet<int16_t>(p, 2 + 2 * static_cast<size_t>(n), object);
  DocSet<int16_t>(p, 0, static_cast<int16_t>(n + 1));
  return true;
}

void RemoveNumber(Handle list, int16_t object) {
  const int16_t n = NumberCount(list);
  auto* p = static_cast<uint8_t*>(HostLockHandle(list));
  int16_t kept = 0;
  for (int16_t i = 0; i < n; ++i) {
    int16_t v = DocGet<int16_t>(p, 2 + 2 * static_cast<size_t>(i));
    if (v != object) DocSet<int16_t>(p, 2 + 2 * static_cast<size_t>(kept++), v);
  }
  if (p) DocSet<int16_t>(p, 0, kept);
}

void FreeHandle(Handle& h) {
  if (h) HostFreeHandle(h);
  h = 0;
}

void FreeBlock(BlendUndoBlock& b) {
  FreeHandle(b.removedList);
  FreeHandle(b.createdList);
  FreeHandle(b.savedLayerList);
  FreeHandle(b.savedSelection);
  FreeHandle(b.redoSelection);
  b.savedObjectCount = 0;
}

// The document's undo handle and the block it holds: false when it holds none.
bool ReadDocumentBlock(BlendUndoBlock& b) {
  uint8_t* d = Document();
  if (!d) return false;
  Handle h = DocGet<uint32_t>(d, doc::kUndo);
  if (!h || HostGetHandleSize(h) < static_cast<int32_t>(sizeof b)) return false;
  std::memcpy(&b, HostLockHandle(h), sizeof b);
  return true;
}

void WriteDocumentBlock(const BlendUndoBlock& b) {
  uint8_t* d = Document();
  if (!d) return;
  Handle h = DocGet<uint32_t>(d, doc::kUndo);
  if (!h || HostGetHandleSize(h) < static_cast<int32_t>(sizeof b)) return;
  std::memcpy(HostLockHandle(h), &b, sizeof b);
}

// A copy of the selection data (object 1: a count and the selected numbers) that the tool owns;
// the bytes also go into the document's undo handle on the way.
// The selection data and its size (an empty list when there is none).
const void* SelectionData(int32_t* size) {
  static const int16_t kNone = 0;
  const void* data = HostGetObjectData(kSelectionObject);
  *size = HostGetListPointer(kSelectionObject);
  if (data && *size >= 2) return data;
  *size = 2;
  return &kNone;
}

Handle CopySelection() {
  int32_t size = 0;
  const void* data = SelectionData(&size);
  Handle h = 0;
  if (HostCopyObjectBytes(data, &h, size) != 0 || h == 0) return 0;
  HostCopyHandleVar(&h);
  if (HostMemError() != 0) return 0;
  return h;
}

// The same copy made without the document's undo handle, which holds the block by then.
Handle CopySelectionAside() {
  int32_t size = 0;
  const void* data = SelectionData(&size);
  Handle h = HostAllocHandle(size, 0);
  if (!h || HostMemError() != 0) return 0;
  std::memcpy(HostLockHandle(h), data, static_cast<size_t>(size));
  return h;
}

// The undo block the tool works on: an aligned copy of the one at +15 of the packed settings
// record, which gets every change (SyncSettings).
alignas(4) BlendUndoBlock g_block{};

BlendUndoBlock& Block() { return g_block; }

void SyncSettings() {
  if (g_settings) std::memcpy(reinterpret_cast<uint8_t*>(g_settings) + offsetof(BlendSettings, undo), &g_block, sizeof g_block);
}

int16_t BeginBlendUndo() {
  // The host forgets the previous owner's step here (this tool's own included).
  HostBeginToolUndo(kSignature);
  BlendUndoBlock& b = Block();
  std::memset(&b, 0, sizeof b);
  b.savedSelection = CopySelection();
  uint8_t* d = Document();
  uint8_t* rec = CurrentLayerRecord();
  if (!b.savedSelection || !d || !rec) {
    FreeHandle(b.savedSelection);
    return -1;
  }
  b.savedObjectCount = DocGet<int16_t>(d, doc::kLayerObjectCount);
  Handle list = DocGet<uint32_t>(rec, 0);
  HostCopyHandleVar(&list);
  if (HostMemError() != 0) {
    FreeHandle(b.savedSelection);
    return -1;
  }
  b.savedLayerList = list;
  SyncSettings();
  return 0;
}

// The block goes into the document's undo handle, made 22 bytes long. When it cannot grow the
// step cannot be kept: the record is let go (the drawing keeps the blend) and false answered.
bool StoreUndoBlock() {
  uint8_t* d = Document();
  BlendUndoBlock& b = Block();
  Handle h = d ? DocGet<uint32_t>(d, doc::kUndo) : 0;
  if (h) {
    HostSetHandleSize(&h, sizeof(BlendUndoBlock));
    if (HostMemError() == 0 && HostGetHandleSize(h) >= static_cast<int32_t>(sizeof b)) {
      DocSet<uint32_t>(d, doc::kUndo, h);
      std::memcpy(HostLockHandle(h), &b, sizeof b);
      g_held = true;
      SyncSettings();
      return true;
    }
  }
  // Nothing the drawing holds is named only here: the removed list is empty unless the blend
  // opened compounds, and those it left in the drawing.
  FreeBlock(b);
  SyncSettings();
  return false;
}

// ---- the menu

bool Blendable(int16_t object, std::set<int16_t>& seen, int depth) {
  if (object < 3 || depth > 64 || !seen.insert(object).second) return false;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  if (h->kind == OBJ_GROUP) {
    int16_t n = HostGetListItem(object, kListCount);
    if (n <= 0) return false;
    for (int16_t i = 0; i < n; ++i) {
      if (!Blendable(HostGetListItem(object, i), seen, depth + 1)) return false;
    }
    return true;
  }
  if (h->kind == OBJ_TOOL && h->owner == kConnectorOwner) return false;
  // The host's path test answers for lines, polygons and curves; the shapes the engine blends
  // as shapes (rectangles, rounded rectangles, ovals) are blendable too.
  if (h->kind == OBJ_RECT || h->kind == OBJ_ROUND_RECT || h->kind == OBJ_OVAL) return true;
  return HostIsPathObject(object) != 0;
}

int16_t AnyGroupObjectsProc(int16_t object, void* data) {
  if (HostGetObjectKind(object) == OBJ_GROUP) *static_cast<int16_t*>(data) = 1;
  return 0;
}

}  // namespace

void UpdateBlendMenu(uint32_t menuTable, int16_t index) {
  if (HostGetValueShort(HV_SELECTION_LIST) == -1) return;
  const int16_t n = HostGetListItem(kSelectionObject, kListCount);
  if (n < 2) return;
  std::set<int16_t> seen;
  for (int16_t i = 0; i < n; ++i) {
    if (!Blendable(HostGetListItem(kSelectionObject, i), seen, 0)) return;
  }
  const auto* table = static_cast<const MenuEntry*>(HostLockHandle(menuTable));
  if (!table || index < 0 || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(menuTable)) {
    return;
  }
  const MenuEntry& e = table[index];
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), e.position - 1u, MF_BYPOSITION | MF_ENABLED);
}

void ReportBlendError(int16_t code) {
  if (code == 0 || code == kErrAbort) return;
  char text[256] = {};
  switch (code) {
    case kErrChoosePoints:
      LoadString(g_module, kStrChoosePoints, text, sizeof text);
      HostShowAlert(text);
      return;
    case kErrFewObjects:
      LoadString(g_module, kStrFewObjects, text, sizeof text);
      break;
    case kErrMemory:
      LoadString(g_module, kStrMemory, text, sizeof text);
      break;
    default:
      LoadString(g_module, kStrBlendError, text, sizeof text);
      break;
  }
  HostReportError(text, code, kSignature);
}

bool RecordCreated(int16_t object) {
  return g_settings && object > 2 && AppendNumber(Block().createdList, object);
}

void ForgetCreated(int16_t object) {
  if (g_settings) RemoveNumber(Block().createdList, object);
}

void RunBlendCommand(uint16_t module) {
  g_module = module;
  if (!g_settings && !CreateSettings()) return;
  BlendSettings& s = *g_settings;
  if (HostTestState551() == 0 && !RunBlendDialog(module, &s)) return;
  int16_t error = 0;
  if (HostTestState915() != 0) HostCall896();
  int16_t anyGroup = 0;
  HostForEachMember(kSelectionObject, &AnyGroupObjectsProc, &anyGroup);
  if (BeginBlendUndo() != 0) error = kErrMemory;

  if (error == 0) {
    std::vector<int16_t> objects;
    const auto* sel = static_cast<const uint8_t*>(HostLockHandle(Block().savedSelection));
    const int16_t n = NumberCount(Block().savedSelection);
    for (int16_t i = 0; i < n; ++i) objects.push_back(DocGet<int16_t>(sel, 2 + 2 * static_cast<size_t>(i)));
    if (objects.size() < 2) {
      error = kErrFewObjects;
    } else {
      BlendParams p;
      p.shapes = static_cast<int16_t>(s.shapes);
      p.colourMethod = static_cast<int16_t>(s.colourMethod);
      p.positionRate = static_cast<int16_t>(s.positionRate);
      p.colourRate = static_cast<int16_t>(s.colourRate);
      p.startPercent = s.startPercent;
      p.stopPercent = s.stopPercent;
      p.pointToPoint = objects.size() == 2 && anyGroup == 0 && s.pointToPoint == 1 ? 1 : 0;
      HostBeginObjectChange(kSelectionObject);
      HostDeselectAll();
      for (size_t i = 1; i < objects.size() && error == 0; ++i) {
        if (HostCheckMemory() != 0) {
          error = kErrMemory;
          break;
        }
        BlendPair(objects[i - 1], objects[i], p);
      }
      HostEndObjectChange(kSelectionObject);
      HostUpdateDocument();
    }
  }
  ReportBlendError(error);
  if (Block().savedSelection && !StoreUndoBlock()) ReportBlendError(kErrMemory);
}

void UndoBlend() {
  if (!g_settings || !g_held) return;
  BlendUndoBlock& b = Block();
  if (!ReadDocumentBlock(b) || !b.savedSelection || !b.savedLayerList) return;
  uint8_t* rec = CurrentLayerRecord();
  if (!rec) return;
  HostBeginObjectChange(kSelectionObject);
  if (!b.redoSelection) {
    b.redoSelection = CopySelectionAside();
    if (!b.redoSelection) {
      HostEndObjectChange(kSelectionObject);
      return;  // nothing changed yet: the step stays as it is
    }
  }
  std::swap(b.removedList, b.createdList);
  HostDeselectAll();
  HostSetObjectData(kSelectionObject, HostLockHandle(b.savedSelection), HostGetHandleSize(b.savedSelection));
  rec = CurrentLayerRecord();
  Handle present = DocGet<uint32_t>(rec, 0);
  DocSet<uint32_t>(rec, 0, b.savedLayerList);
  b.savedLayerList = present;
  const int16_t count = HostGetValueShort(HV_61);
  HostSetValueShort(HV_61, b.savedObjectCount);
  b.savedObjectCount = count;
  // Stacking positions follow the restored list.
  int16_t words = HostGetValueShort(HV_61);
  const int32_t fit = HostGetHandleSize(DocGet<uint32_t>(rec, 0)) / 2;
  if (words > fit) words = static_cast<int16_t>(fit);
  const auto* list = static_cast<const uint8_t*>(HostLockHandle(DocGet<uint32_t>(rec, 0)));
  for (int16_t i = static_cast<int16_t>(words - 1); i >= 1 && list; --i) {
    if (ObjectHeader* h = HostGetObjectHeader(DocGet<int16_t>(list, 2 * static_cast<size_t>(i)))) {
      h->stackingPosition = i;
    }
  }
  std::swap(b.savedSelection, b.redoSelection);
  const int16_t layer = HostGetValueShort(HV_5);
  HostStoreLayer(layer);
  HostSelectLayer(layer);
  HostSetValueShort(HV_SELECTION_LIST, 1);
  HostUpdateObjectBounds(kSelectionObject);
  HostEndObjectChange(kSelectionObject);
  HostUpdateDocument();
  HostAfterEdit28();
  WriteDocumentBlock(b);
  SyncSettings();
}

void ForgetBlendUndo() {
  if (!g_settings || !g_held) return;
  g_held = false;
  BlendUndoBlock& b = Block();
  if (!ReadDocumentBlock(b)) {
    std::memset(&b, 0, sizeof b);
    SyncSettings();
    return;
  }
  const int16_t n = NumberCount(b.removedList);
  std::set<int16_t> done;
  for (int16_t i = static_cast<int16_t>(n - 1); i >= 0; --i) {
    const int16_t object = NumberAt(b.removedList, i);
    if (!done.insert(object).second || !HostGetObjectHeader(object)) continue;
    // A group's members are in the list on their own: the group goes without them.
    if (IsGroup(object)) HostChangeObjectKind(object, OBJ_RECT);
    HostDisposeObject(object);
  }
  FreeBlock(b);
  WriteDocumentBlock(b);
  SyncSettings();
}

}  // namespace morpher
