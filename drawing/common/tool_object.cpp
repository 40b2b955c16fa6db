#include "tool_object.h"

#include "host/services.h"
#include "numeric_dialog.h"

namespace drawtools {
namespace {

// The header of `object` when it is one of this tool's objects.
ObjectHeader* OwnObject(const ToolObjectKind& kind, int16_t object) {
  if (object < 1) return nullptr;
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || !IsToolObjectOf(*h, kind.signature)) return nullptr;
  return h;
}

int16_t Clamp(int16_t v) { return v > kToolObjectSettingMax ? kToolObjectSettingMax : v; }

void RepaintObject(int16_t object) {
  LongRect bounds;
  HostGetObjectBounds(&bounds, object);
  RECT area{};
  HostDocRectToWindow(&bounds, &area);
  InflateRect(&area, 1, 1);
  auto drawWindow = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  HostInvalidateRect(GetDlgItem(drawWindow, 1), &area, 1);
}

}  // namespace

void StoreToolObjectSettings(const ToolObjectKind& kind, ToolParams* pb) {
  const auto* request = MsgArgAs<ObjectRequest>(pb);
  if (!request) return;
  ObjectHeader* h = HostGetObjectHeader(request->object);
  if (!h) return;
  h->param1 = HighSetting(pb->toolData);
  h->param2 = LowSetting(pb->toolData);
}

void EditToolObjectSettings(const ToolObjectKind& kind, int32_t msg, ToolParams* pb) {
  if (msg == TM_OPEN_MANAGER && HostGetValueShort(HV_SELECTION_LIST) == 1 &&
      HostGetListItem(kSelectionObject, kListCount) == 1) {
    int16_t selected = HostGetListItem(kSelectionObject, 0);
    if (OwnObject(kind, selected)) {
      if (HostIsObjectLocked(selected)) return;
      pb->msgArg = selected;
      msg = TM_OPEN_OBJECT;
    }
  }

  int16_t object = 0;
  if (msg == TM_OPEN_OBJECT) {
    object = msgArgLo(pb);
    // Only the tool's own objects carry its settings in param1 and param2; the same words of
    // any other object mean something else (arc angles, corner sizes).
    const ObjectHeader* h = OwnObject(kind, object);
    if (!h) return;
    *kind.first = h->param1;
    *kind.second = h->param2;
    *kind.editing = true;
  } else {
    *kind.first = HighSetting(pb->toolData);
    *kind.second = LowSetting(pb->toolData);
    *kind.editing = false;
  }

  bool ok = RunNumericDialog(kind.instance, kind.dialogName, kind.dialogProc);
  bool editing = *kind.editing;
  *kind.editing = false;
  if (!ok) return;
  int16_t first = Clamp(*kind.first);
  int16_t second = Clamp(*kind.second);

  if (!editing) {
    pb->toolData = PackSettings(first, second);
    return;
  }
  // The dialog may have let other messages run: look the object up again.
  ObjectHeader* h = OwnObject(kind, object);
  if (!h) return;
  h->param1 = first;
  h->param2 = second;
  RepaintObject(object);
}

}  // namespace drawtools
