// The edit recorder: a tool that answers nothing and writes down every message the host sends it
// with the host values the edit commands set, so that tests see what the host tells tools and
// in which order.
#include <cstring>

#include "editrec.h"
#include "host/dialogbind.h"
#include "host/document.h"
#include "host/services.h"
#include "windows.h"

namespace {

// Filled by Record and copied out whole by kGetLog; only the first `count` entries are current, as
// clearing resets nothing but the count.
editrec::Log g_log{};
Fixed g_angle = 0;
bool g_dropsFront = false;
bool g_dropped = false;

// Messages past kCapacity are dropped, so a test clears the log just before the step it checks.
void Record(int32_t msg, ToolParams* pb) {
  if (g_log.count >= editrec::kCapacity) return;
  editrec::Entry& e = g_log.entries[g_log.count++];
  std::memset(&e, 0, sizeof e);
  e.msg = msg;
  e.lo = static_cast<uint16_t>(msgArgLo(pb));
  e.hi = static_cast<uint16_t>(msgArgHi(pb));
  e.hv74 = HostGetValueShort(HV_74);
  e.hv75 = HostGetValueShort(HV_75);
  e.hv218 = HostGetValueShort(HV_218);
  e.hv226 = HostGetValueShort(HV_226);
  e.hv253 = HostGetValueShort(HV_253);
  e.layerWords = HostGetValueShort(HV_61);
  if (const auto* sel = static_cast<const int16_t*>(HostGetObjectData(kSelectionObject))) e.selected = sel[0];
  // Here msgArg is a pointer to four 16-bit words, so the entry's lo and hi are no object numbers.
  if (msg == TM_ATTACH_FILL && pb->msgArg) std::memcpy(e.attach, reinterpret_cast<const void*>(pb->msgArg), 8);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) { return 1; }

// Both buttons only end the dialog, with 1 or 0; the bound control is what writes g_angle, which
// keeps its value on Cancel.
DX_EXPORT BOOL ANGLEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    HostInitDialog(dialog, lParam);
    HostBindAngleControl(dialog, 103, &g_angle);
  } else if (msg == WM_COMMAND) {
    if (wParam == IDOK) EndDialog(dialog, 1);
    if (wParam == IDCANCEL) EndDialog(dialog, 0);
  }
  return 0;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case editrec::kGetLog:
      if (pb->msgData) std::memcpy(reinterpret_cast<void*>(pb->msgData), &g_log, sizeof g_log);
      return;
    case editrec::kClearLog:
      g_log.count = 0;
      return;
    case editrec::kDuplicate: {
      // The host sends TM_OBJECT_31 during this call, so that entry lands in the log ahead of
      // kDuplicated.
      const int16_t copy = HostDuplicateObject(static_cast<int16_t>(msgArgLo(pb)));
      Record(editrec::kDuplicated, pb);
      g_log.entries[g_log.count - 1].lo = static_cast<uint16_t>(copy);
      *result = copy;
      return;
    }
    case editrec::kAngleDialog: {
      // The int16_t cast restores the sign of the low word: 0xFFD3 becomes -45, and 45 is stored
      // as 2949120.
      g_angle = static_cast<Fixed>(static_cast<int16_t>(msgArgLo(pb))) * 65536;
      HINSTANCE module = GetModuleHandle("editrec");
      FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(&ANGLEDLGPROC), module);
      *result = DialogBox(module, "AngleDiag", static_cast<HWND>(HostGetValueShort(HV_DIALOG_OWNER)),
                          reinterpret_cast<DLGPROC>(proc));
      FreeProcInstance(proc);
      return;
    }
    case editrec::kAskAngle:
      *result = g_angle;
      return;
    case editrec::kBeginUndo:
      // Must come before the two values are set, because beginning a step clears HV_165 and
      // HV_166.
      HostBeginToolUndo(editrec::kSignature);
      HostSetValueShort(HV_165, static_cast<int16_t>(msgArgLo(pb)));
      HostSetValueShort(HV_166, static_cast<int16_t>(msgArgHi(pb)));
      g_dropsFront = pb->msgData == 1;
      g_dropped = false;
      return;
    case TM_UNDO: {
      // As a tool that exchanges the two to be re-selected on the next undo.
      Record(msg, pb);
      // Both are read before either is written: 0 and b become b and 0, and the next undo swaps
      // them back.
      const int16_t a = HostGetValueShort(HV_165), b = HostGetValueShort(HV_166);
      HostSetValueShort(HV_165, b);
      HostSetValueShort(HV_166, a);
      if (g_dropsFront) {
        // Only the list's length changes: from 4 words to 3 on the first undo, hiding the front
        // object, and back to 4 on the next.
        HostSetValueShort(HV_61, static_cast<int16_t>(HostGetValueShort(HV_61) + (g_dropped ? 1 : -1)));
        g_dropped = !g_dropped;
      }
      return;
    }
    default:
      Record(msg, pb);
      return;
  }
}
