/*
 * Handles the messages of a tool whose two 16-bit settings are packed in toolData and, for each
 * object, held in param1 and param2. ToolObjectMain installs the host dispatcher, fills in
 * defaults and routes the message: drawing goes to the figure's callbacks, editing to a modal
 * dialog. The dialog works on the shared ToolObjectState, which EditToolObjectSettings loads
 * beforehand and copies back only after OK.
 */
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

// Only the upper end is cut here, 250 becoming 100; the lower limit of 0 goes to the host with the
// dialog's bindings.
int16_t Clamp(int16_t v) { return v > kToolObjectSettingMax ? kToolObjectSettingMax : v; }

void RepaintObject(int16_t object) {
  LongRect bounds;
  HostGetObjectBounds(&bounds, object);
  RECT area{};
  HostDocRectToWindow(&bounds, &area);
  // Widened after the conversion to window coordinates, so the margin is one pixel at any zoom.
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
  // A single selected object of this tool turns the manager message into an object edit. Its
  // number goes into msgArg because the branch below reads it from there; any other selection
  // falls through to the tool's settings.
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
    kind.state->first = h->param1;
    kind.state->second = h->param2;
    kind.state->editing = true;
  } else {
    kind.state->first = HighSetting(pb->toolData);
    kind.state->second = LowSetting(pb->toolData);
    kind.state->editing = false;
  }

  bool ok = RunNumericDialog(kind.state->instance, kind.dialogName, kind.dialogProc);
  // Read before it is cleared, since it decides below where the values go. Clearing it ahead of
  // the Cancel return keeps the flag from staying set.
  bool editing = kind.state->editing;
  kind.state->editing = false;
  if (!ok) return;
  int16_t first = Clamp(kind.state->first);
  int16_t second = Clamp(kind.state->second);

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

BOOL ToolObjectDialogMessage(const ToolObjectKind& kind, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This table lasts for one message only, but the bindings made from it point into the module's
  // state, which outlives the call.
  const NumericField fields[] = {
      {21, 0, kToolObjectSettingMax, &kind.state->first},
      {22, 0, kToolObjectSettingMax, &kind.state->second},
  };
  NumericDialogSetup setup{fields, 2, kind.state->instance, kind.state->editing ? 1000u : 0u};
  return NumericDialogMessage(setup, dialog, msg, wParam, lParam);
}

void ToolObjectMain(const ToolObjectKind& kind, const ToolObjectFigure& figure, int32_t msg, ToolParams* pb,
                    int32_t* result) {
  // The host's cross-hair cursor.
  constexpr int kHostCursor = 5;
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  // Zero counts as nothing stored, so the defaults go in before the switch, where storing and
  // editing unpack toolData.
  if (pb->toolData == 0) pb->toolData = figure.defaultSettings;

  switch (msg) {
    case TM_DRAW_OUTLINE:
    case TM_DRAW_FILL: {
      // Drawn from the request's header copy and bounds: the host may ask for an object that is
      // not in the document.
      const auto* request = MsgArgAs<ObjectRequest>(pb);
      auto* procs = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
      if (!request || !procs) return;
      if (msg == TM_DRAW_FILL) {
        figure.drawFill(procs, request->bounds);
      } else {
        figure.drawOutline(procs, request->bounds, request->header.param1, request->header.param2);
      }
      return;
    }
    case TM_STORE_SETTINGS:
      StoreToolObjectSettings(kind, pb);
      return;
    case TM_OPEN_OBJECT:
    case TM_OPEN_MANAGER:
      EditToolObjectSettings(kind, msg, pb);
      return;
    case TM_CURSOR:
      SetCursor(LoadCursor(static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE)), MAKEINTRESOURCE(kHostCursor)));
      return;
    case TM_GET_OUTLINE:
      if (auto* request = MsgArgAs<OutlineRequest>(pb)) figure.answerOutline(request);
      return;
    default:
      return;
  }
}

}  // namespace drawtools
