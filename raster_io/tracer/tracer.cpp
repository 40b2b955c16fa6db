// The auto-trace tool's entry: the "&Auto Trace To" item with its pop-up of the three forms, the
// item enabled while there is something to trace, and the trace of the form chosen.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/values.h"
#include "tracer.h"
#include "windows.h"

namespace {

constexpr UINT kMenuTitle = 201;
constexpr int16_t kMenuKind = 23;
constexpr int16_t kMenuPosition = 9;

HINSTANCE g_instance = 0;
HMENU g_popup = 0;
bool g_popupHandedOver = false;  // the host's menu owns the pop-up now
ToolParams* g_pb = nullptr;

std::string Text(UINT id) {
  char text[256] = {};
  LoadString(g_instance, id, text, sizeof text);
  return text;
}

void Init(ToolParams* pb) {
  void* document = nullptr;
  HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
  g_popup = CreateMenu();
  if (g_popup) {
    for (int16_t command : {tracer::kCurveCommand, tracer::kPolygonCommand, tracer::kSmoothCommand}) {
      AppendMenu(g_popup, MF_STRING, static_cast<UINT>(command), Text(static_cast<UINT>(command)).c_str());
    }
  }
  // The record: the pop-up's 16-bit handle, then the item's title.
  const std::string title = Text(kMenuTitle);
  uint16_t record[1 + 128] = {};
  record[0] = static_cast<uint16_t>(g_popup);
  std::memcpy(record + 1, title.c_str(), std::min<size_t>(title.size(), 2 * 128 - 1));
  HostInsertMenuItem(nullptr, kMenuKind, tracer::kSignature, kMenuPosition, record);
  g_popupHandedOver = g_popup != 0 && record[0] == static_cast<uint16_t>(g_popup);
  tracer::Settings() = tracer::TraceSettings{};
  pb->toolData = 0;
}

void Quit() {
  if (g_popup && !g_popupHandedOver) DestroyMenu(g_popup);
  g_popup = 0;
  g_popupHandedOver = false;
}

bool SourceExists() {
  if (tracer::PaintSelectionInUse()) return true;
  return HostGetValueShort(HV_SELECTION_LIST) != -1 && tracer::FindTraceSource() != 0;
}

void MenuUpdate(uint32_t table, int16_t index) {
  if (!SourceExists() || !table || index < 0) return;
  const auto* entries = static_cast<const MenuEntry*>(HostLockHandle(table));
  if (!entries || HostGetHandleSize(table) < (index + 1) * static_cast<int32_t>(sizeof(MenuEntry))) return;
  const MenuEntry& e = entries[index];
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), e.position - 1u, MF_BYPOSITION | MF_ENABLED);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) {
  g_instance = instance;
  tracer::SetManagerInstance(instance);
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  if (result) *result = 0;
  if (!pb) return;
  ToolParams* previous = g_pb;
  g_pb = pb;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      Init(pb);
      if (result) *result = 1;
      break;
    case TM_QUIT:
      Quit();
      break;
    case TM_MENU_UPDATE:
      MenuUpdate(static_cast<uint32_t>(pb->msgData), msgArgLo(pb));
      break;
    case TM_OPEN_MANAGER:
      tracer::RunManager();
      break;
    case TM_MENU_COMMAND: {
      const int16_t command = msgArgHi(pb);
      if (command == tracer::kCurveCommand || command == tracer::kPolygonCommand || command == tracer::kSmoothCommand) {
        tracer::TraceSelection(command);
      }
      break;
    }
    default:
      break;
  }
  g_pb = previous;
}
