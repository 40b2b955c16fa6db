// The mover tool ("MovE"): a mouse-down selects every object of every layer, lets the host's
// move tracking drag them all with the mouse, and leaves nothing selected.
#include <algorithm>
#include <cstring>

#include "host/document.h"
#include "host/services.h"
#include "windows.h"

namespace {

constexpr int kCursorId = 1000;

HINSTANCE g_instance = 0;
// The block of the call in progress; saved and restored around every call, because the host
// may call the tool again from inside a service that tracks the mouse.
ToolParams* g_pb = nullptr;

// Object numbers of every layer's list, one layer after the other.
void MoveEverything() {
  auto* doc = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  if (doc == nullptr) return;
  HostSetValueShort(HV_221, 1);
  if (DocGet<int16_t>(doc, doc::kSelection) != -1) {
    HostUpdateDocument();
    HostCall45();
  }

  const int16_t layers = DocGet<int16_t>(doc, doc::kLayerCount);
  const auto table = DocGet<HostHandle>(doc, doc::kLayerTable);
  const auto* records = table ? static_cast<const uint8_t*>(HostLockHandle(table)) : nullptr;
  if (records == nullptr || layers <= 0) return;
  auto layer = [records](int i) {
    LayerRecord r;
    std::memcpy(&r, records + sizeof(LayerRecord) * static_cast<size_t>(i), sizeof r);
    return r;
  };
  int32_t total = 0;
  for (int i = 0; i < layers; ++i) {
    const LayerRecord r = layer(i);
    if (r.objectCount > 1) total += r.objectCount - 1;
  }
  if (total == 0) return;

  if (HostResizeObjectData(kSelectionObject, 2 * total + 15) < 0) return;
  auto* selection = static_cast<uint8_t*>(HostGetObjectData(kSelectionObject));
  if (selection == nullptr) return;
  DocSet<int16_t>(selection, 0, static_cast<int16_t>(total));
  size_t at = 2;
  for (int i = 0; i < layers; ++i) {
    const LayerRecord r = layer(i);
    if (r.objectCount <= 1 || r.objectList == 0) continue;
    const auto* words = static_cast<const uint8_t*>(HostLockHandle(r.objectList));
    // A count that claims more words than the list holds is read only as far as the list goes.
    const int32_t held = HostGetHandleSize(r.objectList) / 2 - 1;
    const int32_t count = std::min<int32_t>(r.objectCount - 1, held);
    if (words == nullptr || count <= 0) continue;
    const size_t bytes = 2 * static_cast<size_t>(count);
    HostMoveMemory(words + 2, selection + at, static_cast<int32_t>(bytes));
    at += bytes;
  }

  HostUpdateObjectBounds(kSelectionObject);
  LongRect bounds;
  HostGetObjectBounds(&bounds, kSelectionObject);
  int16_t mouse[2] = {0, 0};
  HostGetMousePoint(mouse);
  HostMoveSelection(static_cast<int32_t>(static_cast<uint16_t>(mouse[0]) | static_cast<uint32_t>(static_cast<uint16_t>(mouse[1])) << 16),
                    1, 0);

  selection = static_cast<uint8_t*>(HostGetObjectData(kSelectionObject));
  if (selection != nullptr) DocSet<int16_t>(selection, 0, 0);
  if (HostGetValueShort(HV_74) != -1) HostSetValueShort(HV_74, 19);
}

void Handle(int32_t msg, ToolParams* pb, int32_t* result) {
  switch (msg) {
    case TM_CURSOR:
      if (pb->toolData == 0) pb->toolData = LoadCursor(g_instance, MAKEINTRESOURCE(kCursorId));
      HostSetCursorHandle(static_cast<HostWinHandle>(pb->toolData));
      return;
    case TM_MOUSE_DOWN: {
      const auto* request = MsgArgAs<ObjectRequest>(pb);
      if (request != nullptr) HostUnlinkObject(request->object);
      MoveEverything();
      *result = -1;
      return;
    }
    default:
      return;
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  ToolParams* saved = g_pb;
  g_pb = pb;
  dx::host::SetHostDispatch(pb->hostDispatch);
  Handle(msg, pb, result);
  g_pb = saved;
}
