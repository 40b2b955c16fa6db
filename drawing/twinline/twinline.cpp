// The parallel-line tool ("Paln"): draws its own objects (bundles of parallel lines along a
// skeleton), answers their band outline, converts objects of the older byte order, and keeps its
// current settings from run to run (the path kind through toolData, the defaults from the named
// settings store).
#include <cstring>

#include "host/fourcc.h"
#include "host/services.h"
#include "twinline_data.h"
#include "twinline_geom.h"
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
[[maybe_unused]] LineHeader* Settings(ToolData* td) {
  if (!td) return nullptr;
  if (!td->settings) td->settings = BuiltDefaults();
  return td->settings ? static_cast<LineHeader*>(HostLockHandle(td->settings)) : nullptr;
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
  // The lines of an object being placed are drawn by the placing itself.
  if (td && td->creating && td->creatingObject == object) return;
  const ObjectHeader* header = HostGetObjectHeader(object);
  if (!header) return;
  // An object with a fill is drawn once, in the fill pass.
  if (msg == TM_DRAW_OUTLINE && header->fillPattern != 0 && HostGetValueShort(HV_171) == 0 &&
      HostGetValueShort(HV_312) == 0) {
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

DX_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) { return 1; }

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
    default:
      return;
  }
}
