// The tint tool ("Wash"): "&Tint Objects..." moves the colours of the selected objects a
// percentage toward two target colours, the fill side toward one and the pen side toward the
// other. The settings live in a handle in toolData and in the settings store ('Wash', 'TINT', 1);
// Shift applies them without the dialog. No undo step. docs/washer.md.
#include <cstring>

#include "host/dialogbind.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "tint.h"
#include "windows.h"

using namespace washer;

// Tints the colours of the selected objects from a menu command, with settings kept in one handle
// held in toolData. _toolmain publishes the current ToolParams in g_pb and passes the message to
// Dispatch, which sees that the settings are loaded before any message but TM_QUIT is served. The
// command then tints at once when Shift is down, or first runs a modal dialog whose OK rewrites
// the record in place and stores it. The dialog procedure and the member callback are entered from
// outside, so they get their data through globals and through the params pointer.
DX_EXPORT BOOL TINTDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT int16_t TintGroupProc(int16_t object, void* params);

namespace {

constexpr uint32_t kSignature = FourCC("Wash");
constexpr uint32_t kStoreType = FourCC("TINT");
constexpr int16_t kStoreId = 1;
constexpr int16_t kMenuKind = 27;
constexpr int16_t kMenuAtEnd = 32000;
constexpr UINT kMenuTextString = 1000;
constexpr int kDialog = 100;
constexpr int kForePercent = 10, kBackPercent = 20, kForeButton = 11, kBackButton = 12, kForeLabel = 14, kBackLabel = 15;
constexpr int16_t kBusyCursor = 12;

HINSTANCE g_instance = 0;
// Good only while a _toolmain call is running; Settings() and the dialog's OK reach toolData
// through it.
ToolParams* g_pb = nullptr;
TintSettings* g_dialogSettings = nullptr;  // the settings the open dialog edits
// They are globals because the pop-ups keep working on them after WM_INITDIALOG has returned, and
// copies so that Cancel leaves the settings' own targets alone.
ColorRecord g_foreCopy{}, g_backCopy{};    // the targets the colour pop-ups edit

// The settings handle: the stored record when it is one, else a new one with the defaults; 0 when
// none can be had.
HostHandle LoadSettings() {
  HostHandle stored = HostStoreGet(kSignature, kStoreType, kStoreId, nullptr);
  if (stored) {
    // From here on the handle is the tool's own: it either becomes toolData or is freed below. A
    // failed lock gives ValidSettings a null, which it refuses, so that case also ends in the
    // defaults.
    HostStoreDetach(stored);
    if (ValidSettings(HostLockHandle(stored), HostGetHandleSize(stored))) return stored;
    HostFreeHandle(stored);
  }
  HostHandle h = HostAllocHandle(sizeof(TintSettings), kHandleRelocatable);
  if (!h) return 0;
  auto* s = static_cast<TintSettings*>(HostLockHandle(h));
  if (!s) {
    HostFreeHandle(h);
    return 0;
  }
  DefaultSettings(s);
  return h;
}

TintSettings* Settings() { return static_cast<TintSettings*>(HostLockHandle(static_cast<HostHandle>(g_pb->toolData))); }

// The parameters are worked out once and shared by all members; p is a local, so TintGroupProc's
// pointer is good only until this returns. With the default 15 %, a fore red of 65535 becomes
// 55705 and a back red of 0 becomes 9829.
void ApplyTint(const TintSettings& s) {
  HostSetCursor(kBusyCursor);
  TintGroupParams p = MakeParams(s);
  HostForEachMember(kSelectionObject, &TintGroupProc, &p);
  HostUpdateDocument();
  HostBeginObjectChange(kSelectionObject);
  HostEndObjectChange(kSelectionObject);
  HostUpdateDocument();
}

HWND MainWindow() {
  HostWinHandle w = 0;
  HostGetSetValue(HV_MAIN_WINDOW, &w, kValueGet);
  return static_cast<HWND>(w);
}

void MenuCommand() {
  TintSettings* s = Settings();
  if (!s) return;
  if (HostIsShiftDown()) {
    ApplyTint(*s);
    return;
  }
  // DialogBox passes no pointer to the procedure, and WM_INITDIALOG arrives before it returns, so
  // the record has to be in place first.
  g_dialogSettings = s;
  const int ended = DialogBox(g_instance, MAKEINTRESOURCE(kDialog), MainWindow(), &TINTDLOGPROC);
  g_dialogSettings = nullptr;
  // The result is the value given to EndDialog, 1 from OK and 0 from Cancel; a dialog that can't
  // be created gives -1, so it tints nothing either.
  if (ended == 1) ApplyTint(*Settings());
}

void UpdateMenu(const ToolParams* pb) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int16_t row = msgArgLo(pb);
  // The row comes with the message, so it is checked against the table's real size: row 2 needs
  // room for three entries.
  if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  if (HostGetValueShort(HV_SELECTION_LIST) == -1) return;
  // The table counts positions from 1 and Windows from 0, so position 3 is item 2. MF_ENABLED is
  // zero, so MF_BYPOSITION alone enables the item.
  EnableMenuItem(static_cast<HMENU>(rows[row].menu & 0xFFFF), static_cast<UINT>(rows[row].position - 1), MF_BYPOSITION);
}

// The percentage in the edit; outside 0 ... 100 a beep, and the nearer end written back.
int16_t ReadPercent(HWND dialog, int id) {
  BOOL ok = FALSE;
  // The cast brings a typed minus sign back as a negative number. Text that is no number reads as
  // 0, which is in range, so an empty edit counts as 0 % without a beep.
  const int v = static_cast<int16_t>(GetDlgItemInt(dialog, id, &ok, TRUE));
  const int16_t clamped = ClampPercent(v);
  // Typing 150 beeps and puts 100 in the edit. Writing the edit sends another WM_COMMAND that
  // leads back here, but the value is then in range, so the second pass writes nothing and the
  // recursion stops.
  if (clamped != v) {
    MessageBeep(0);
    SetDlgItemInt(dialog, id, static_cast<UINT>(clamped), TRUE);
  }
  return clamped;
}

void Dispatch(int32_t msg, ToolParams* pb, int32_t* result) {
  // TM_QUIT must not load settings just to free them. When loading fails toolData stays 0, so the
  // next message tries again.
  if (msg != TM_QUIT && pb->toolData == 0) {
    const HostHandle h = LoadSettings();
    if (!h) {
      *result = 1;
      return;
    }
    pb->toolData = h;
  }
  switch (msg) {
    case TM_INIT: {
      static char text[64];
      LoadString(g_instance, kMenuTextString, text, sizeof text);
      HostInsertMenuItem(text, kMenuKind, kSignature, kMenuAtEnd, nullptr);
      return;
    }
    case TM_QUIT:
      if (pb->toolData) HostFreeHandle(static_cast<HostHandle>(pb->toolData));
      // Zeroed so that a message after TM_QUIT loads the settings afresh instead of using the
      // freed handle.
      pb->toolData = 0;
      return;
    case TM_MENU_UPDATE:
      UpdateMenu(pb);
      return;
    case TM_MENU_COMMAND:
      MenuCommand();
      return;
    default:
      return;
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT int16_t TintGroupProc(int16_t object, void* params) {
  return params ? TintObject(object, *static_cast<const TintGroupParams*>(params)) : 0;
}

DX_EXPORT BOOL TINTDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  TintSettings* s = g_dialogSettings;
  if (!s) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(dialog, lParam);
      g_foreCopy = s->foregroundTarget;
      g_backCopy = s->backgroundTarget;
      SetDlgItemInt(dialog, kForePercent, static_cast<UINT>(s->foregroundPercent), TRUE);
      SetDlgItemInt(dialog, kBackPercent, static_cast<UINT>(s->backgroundPercent), TRUE);
      HostBindColorPopup(dialog, kForeButton, kForeLabel, &g_foreCopy);
      HostBindColorPopup(dialog, kBackButton, kBackLabel, &g_backCopy);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Any notification from the two edits lands here, so a value is checked while it is typed;
      // the settings themselves wait for OK.
      if (id == kForePercent || id == kBackPercent) {
        ReadPercent(dialog, id);
        return FALSE;
      }
      if (id == IDOK) {
        s->foregroundPercent = ReadPercent(dialog, kForePercent);
        s->backgroundPercent = ReadPercent(dialog, kBackPercent);
        s->foregroundTarget = g_foreCopy;
        s->backgroundTarget = g_backCopy;
        EndDialog(dialog, 1);
        // s points into this same handle, so the fields must be filled before the put. EndDialog
        // only marks the dialog as ending, and the code after it still runs.
        HostStorePut(kSignature, kStoreType, static_cast<HostHandle>(g_pb->toolData), kStoreId, nullptr);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Comes before Dispatch, since everything below calls the host.
  dx::host::SetHostDispatch(pb->hostDispatch);
  // A message can arrive while an earlier call is still inside its modal dialog; restoring the
  // pointer gives that outer call its own parameters back.
  ToolParams* saved = g_pb;
  g_pb = pb;
  Dispatch(msg, pb, result);
  g_pb = saved;
}
