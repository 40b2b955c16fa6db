// The extrusion effect's entry: the "E&xtrude" menu item, the checks before a run, the
// "Extrude Specifications" dialog and the run driver that picks the mode from the scale.
#include <cstring>

#include "command.h"
#include "extrude.h"
#include "host/dialogbind.h"
#include "host/dash.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

DX_EXPORT int16_t selectProc(int16_t object, int16_t* acc);

namespace {

using extrude::GetValue;
using extrude::Outcome;
using extrude::SetValue;
using extrude::Parameters;

constexpr int16_t kMenuKind = 23;
constexpr int16_t kAtEnd = 32000;
constexpr int kStrMenu = 300, kStrUnits = 500, kStrOtherUnits = 511;
constexpr int kStrLayers = 504, kStrOtherLayer = 505, kStrCaption = 507, kStrFailed = 512;
constexpr int kOffsetXEdit = 400, kOffsetYEdit = 401, kUnitX = 402, kUnitY = 403, kScaleEdit = 404;
constexpr int kSpinX = 405, kSpinY = 406, kSpinScale = 407;
constexpr Fixed kMostOffset = 0x270F0000;  // 9999.0
constexpr Fixed kMostScale = 0x03E70000;   // 999.0
constexpr int kRedrawMargin = 20;

constexpr uint32_t kTextToBezier = FourCC("bztx");
constexpr uint32_t kLinkedLine = FourCC("OLnk");
constexpr uint32_t kMacro = FourCC("Macr");
constexpr uint32_t kRegistration = FourCC("regP");

HINSTANCE g_instance = 0;

// The refusal test over a list's members, stopping at the first refused one.
bool Refused(int16_t list, int depth) {
  for (int16_t i = 0, n = HostGetListItem(list, kListCount); i < n; ++i) {
    const int16_t o = HostGetListItem(list, i);
    const ObjectHeader* h = HostGetObjectHeader(o);
    if (!h) continue;
    if (h->kind == OBJ_GROUP) {
      if (depth < 64 && Refused(o, depth + 1)) return true;
      continue;
    }
    if (h->flags == 2) return true;
    switch (h->kind) {
      case OBJ_TEXT:
        if (HostIsToolLoaded(kTextToBezier) == 0 || HostIsTextObject(o) != 0) return true;
        break;
      case OBJ_TOOL:
        if (HostCanConvertObject(o) == 0) return true;
        break;
      case 11:
      case 12:
      case OBJ_KIND_18:
      case OBJ_PAINT:
      case 53:
      case 54:
      case OBJ_BITMAP:
        return true;
      default:
        if (h->owner == kLinkedLine || h->owner == kMacro || h->owner == kRegistration) return true;
        break;
    }
  }
  return false;
}

void UpdateMenu(uint32_t menuTable, int16_t index) {
  if (HostGetValueShort(HV_DOCUMENT_COUNT) <= 0 || HostGetValueShort(HV_SELECTION_LIST) != 1) return;
  const auto* table = static_cast<const MenuEntry*>(HostLockHandle(menuTable));
  if (!table || index < 0 || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(menuTable)) {
    return;
  }
  const MenuEntry& e = table[index];
  const bool refused = Refused(kSelectionObject, 0);
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), e.position - 1u,
                 refused ? MF_BYPOSITION | MF_GRAYED | MF_DISABLED : MF_BYPOSITION | MF_ENABLED);
}

void ShowFailure() {
  char text[257] = {}, caption[101] = {};
  LoadString(g_instance, kStrFailed, text, sizeof text);
  LoadString(g_instance, kStrCaption, caption, sizeof caption);
  MessageBox(static_cast<HWND>(GetValue<int16_t>(HV_MAIN_WINDOW)), text, caption, 0);
}

void InitDialog(HWND dialog, intptr_t lParam) {
  HostInitDialog(dialog, lParam);
  const RulerRecord ruler = GetValue<RulerRecord>(HV_76);
  const int id = ruler.units >= 1 && ruler.units <= 4 ? kStrUnits + ruler.units - 1 : kStrOtherUnits;
  char unit[31] = {};
  LoadString(g_instance, id, unit, sizeof unit);
  SendDlgItemMessage(dialog, kUnitX, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(unit));
  SendDlgItemMessage(dialog, kUnitY, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(unit));
  extrude::ExtrusionParameters& p = Parameters();
  HostBindDialogControl(dialog, kOffsetXEdit, kBindLength, 0, -kMostOffset, kMostOffset, &p.offsetX);
  HostBindDialogControl(dialog, kOffsetYEdit, kBindLength, 0, -kMostOffset, kMostOffset, &p.offsetY);
  HostBindDialogControl(dialog, kScaleEdit, kBindFixed, 0, 0, kMostScale, &p.scale);
  HostBindDialogControl(dialog, kSpinX, kBindUnitLabel, 0, kOffsetXEdit, 0, nullptr);
  HostBindDialogControl(dialog, kSpinY, kBindUnitLabel, 0, kOffsetYEdit, 0, nullptr);
  HostBindDialogControl(dialog, kSpinScale, kBindUnitLabel, 0, kScaleEdit, 0, nullptr);
}

void RunDialog() {
  extrude::Run().vanish = LongPt{};
  const auto owner = static_cast<HWND>(GetValue<int16_t>(HV_DIALOG_OWNER));
  FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(GetProcAddress(g_instance, "EXTRUDEDLGPROC")), g_instance);
  const int answer = DialogBox(g_instance, "EXTRUDE", owner, reinterpret_cast<DLGPROC>(proc));
  FreeProcInstance(proc);
  if (answer == 0 && HostCountSelected() != 0) extrude::RedrawResult();
}

void Command() {
  int16_t layer = -2;
  HostForEachSelected(reinterpret_cast<ObjectWalkProc>(&selectProc), &layer);
  if (layer == -1) {
    HostShowStringAlert(kStrLayers, g_instance);
    return;
  }
  if (layer != HostGetValueShort(HV_5)) {
    HostShowStringAlert(kStrOtherLayer, g_instance);
    return;
  }
  HostSettingsChanged();
  HostEndPreview();
  SetValue<int16_t>(HV_254, 0);
  if (HostTestState549() != 0) {
    RunDialog();
  } else {
    extrude::PlaceExtrusion();
  }
}

void ShowTextMessage(int16_t id, bool mainWindow) {
  char text[257] = {}, caption[101] = {};
  LoadString(g_instance, id, text, sizeof text);
  LoadString(g_instance, kStrCaption, caption, sizeof caption);
  MessageBox(static_cast<HWND>(GetValue<int16_t>(mainWindow ? HV_MAIN_WINDOW : HV_DRAW_WINDOW)), text, caption, 0);
}

// The extruded text E was edited: its kept text copy is extruded again with its parameters and
// E takes the new result's content, in its place. Nothing is done for an E without a text copy
// or without a 12-byte parameter record (an enveloped text's result has neither).
void TextEdited(int16_t e) {
  const auto window = static_cast<HWND>(GetValue<int16_t>(HV_DRAW_WINDOW));
  const ObjectHeader* h = HostGetObjectHeader(e);
  if (!h || h->kind != OBJ_GROUP) return;
  const int16_t copy = h->attachedObject, params = h->attachedObject2;
  const int16_t place = h->stackingPosition;
  const ObjectHeader* ch = copy > 1 ? HostGetObjectHeader(copy) : nullptr;
  const ObjectHeader* ph = params > 1 ? HostGetObjectHeader(params) : nullptr;
  // The copy is E's own: out of every layer and group, carried by E.
  if (!ch || !ph || ph->kind != 96 || copy == e || params == e || copy == params) return;
  if (ch->parent != 0 || ch->attachedTo != e || HostGetObjectLayer(copy) >= 0) return;
  const int32_t size = ph->kindLong;  // the data's size, as the host keeps it
  const void* data = HostGetObjectData(params);
  if (size != 12 || !data) return;
  // The record comes with the document: values the dialog could never have given are no record.
  extrude::ExtrusionParameters stored;
  std::memcpy(&stored, data, 12);
  auto within = [](Fixed v, Fixed lo, Fixed hi) { return v >= lo && v <= hi; };
  if (!within(stored.offsetX, -kMostOffset, kMostOffset) || !within(stored.offsetY, -kMostOffset, kMostOffset) ||
      !within(stored.scale, 0, kMostScale))
    return;
  extrude::Parameters() = stored;
  HostDeselectAll();
  // In the layer the copy is an object of its own, carried by nobody.
  HostGetObjectHeader(copy)->attachedTo = 0;
  HostLinkObjectAt(copy, place);
  HostSelectObject(copy);
  HostUpdateDocument();
  HostBusyTick();
  const int16_t done = extrude::RunDriver();
  HostBusyTick();
  HostUpdateDocument();
  HostDeselectAll();
  if (done) {
    // E takes the new result's content; the old copy, out of the layer again, and what E held
    // before go.
    const int16_t made = Outcome().result;
    HostReplaceObject(made, e);
    HostDisposeObject(copy);
    HostDisposeObject(made);
    HostUpdateObjectBounds(e);
    RECT r{};
    HostGetObjectWindowRect(e, &r);
    InflateRect(&r, 10, 10);
    HostInvalidateRect(window, &r, 0);
  } else {
    // The copy is E's again, out of the layer.
    HostUnlinkObject(copy);
    if (ObjectHeader* ch2 = HostGetObjectHeader(copy)) ch2->attachedTo = e;
  }
  HostSelectObject(e);
}

void OperationDone() {
  extrude::ClearStateBit();
  extrude::RunOutcome& o = Outcome();
  if (o.result > 2 && HostGetValueShort(HV_165) == o.result && o.holder > 2) {
    // The holder lists the sources without holding them: as a plain object it goes alone.
    if (ObjectHeader* h = HostGetObjectHeader(o.holder)) h->kind = OBJ_RECT;
    HostDisposeObject(o.holder);
    o.holder = 0;
  }
}

}  // namespace

namespace extrude {

HINSTANCE ModuleInstance() { return g_instance; }

// The run driver: the mode from the scale, the member reversal, the failure message. 1 done.
int16_t RunDriver() {
  Outcome().result = 0;
  const auto kept = GetValue<int16_t>(HV_167);
  SetValue<int16_t>(HV_167, 0);
  int16_t done = 0;
  if (HostCountSelected() != 0) {
    bool vanishing = false;
    Run().factor = FactorFor(Parameters().scale, &vanishing);
    done = RunExtrusion(vanishing);
  }
  if (done && Placement().reverse) ReverseMembers(Outcome().result);
  if (!done) ShowFailure();
  SetValue<int16_t>(HV_167, kept);
  return done;
}

void RedrawResult() {
  if (Outcome().result < 3) return;
  RECT r{};
  HostGetObjectWindowRect(Outcome().result, &r);
  InflateRect(&r, kRedrawMargin, kRedrawMargin);
  const auto window = static_cast<HWND>(GetValue<int16_t>(HV_DRAW_WINDOW));
  HostInvalidateRect(window, &r, 0);
  UpdateWindow(window);
}

}  // namespace extrude

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

// Folds each selected object's layer into *acc: -2 becomes the layer, another layer -1.
DX_EXPORT int16_t selectProc(int16_t object, int16_t* acc) {
  const int16_t layer = HostGetObjectLayer(object);
  if (*acc == -2) {
    *acc = layer;
  } else if (*acc != layer) {
    *acc = -1;
  }
  return 0;
}

DX_EXPORT BOOL EXTRUDEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitDialog(dialog, lParam);
  } else if (msg == WM_COMMAND && wParam == IDOK) {
    extrude::RunDriver();
    EndDialog(dialog, 0);
  } else if (msg == WM_COMMAND && wParam == IDCANCEL) {
    EndDialog(dialog, 1);
  }
  return 0;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT: {
      extrude::TextMessages() = &ShowTextMessage;
      char text[21] = {};
      LoadString(g_instance, kStrMenu, text, sizeof text);
      HostInsertMenuItem(text, kMenuKind, extrude::kSignature, kAtEnd, nullptr);
      break;
    }
    case TM_MENU_UPDATE:
      UpdateMenu(static_cast<uint32_t>(pb->msgData), msgArgLo(pb));
      break;
    case TM_MENU_COMMAND:
      Command();
      break;
    case TM_OPERATION_DONE:
      OperationDone();
      break;
    case TM_TEXT_EDITED:
      TextEdited(msgArgLo(pb));
      break;
    default:
      break;
  }
}
