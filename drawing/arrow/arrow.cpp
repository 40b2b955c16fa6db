// The arrowhead manager ("ARROW"): the "Arrowhead Manager" dialog edits one of the host's six
// arrowheads, or the arrowhead of the selected line or open path. The user starts from one of
// five basic shapes, switches the tail, a hollow head and half heads, and drags four handles in
// a three-times magnified edit area: the head's length and angle, its notch, and the tail's
// angle, length and spread. "Accept Changes" writes the head into the table; OK keeps the
// edits, Cancel gives the table back byte for byte.
//
// The head is the host's to draw (HostDrawArrowHead); the tool computes handle positions and
// record values only (arrow_edit.h).
#include <algorithm>
#include <cstring>

#include "arrow_edit.h"
#include "host/arrow.h"
#include "host/dialogbind.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

DX_EXPORT BOOL ARROWHEADEDITPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT ARROWEDITAREAPROC(HWND area, UINT msg, WPARAM wParam, LPARAM lParam);
// A selection walk procedure (HostEnumSelection): the object when it can have arrows, else 0.
DX_EXPORT int16_t ObjectCanHaveArrows(int16_t object, void* data);

namespace {

constexpr int kDialog = 2300;
enum : int {
  kTailCheck = 17, kAccept = 19, kHollowCheck = 23, kFull = 24, kTop = 25, kBottom = 26,
  kPopupLabel = 27, kPopup = 28, kEditArea = 106, kHelp = 998,
};
constexpr int16_t kShapeBitmaps[5] = {11001, 11002, 11003, 10005, 11004};
constexpr int16_t kPaletteA = 264, kPaletteB = 265;
constexpr int16_t kPaintMode = 30;
constexpr int16_t kHandleCursor = 6;
constexpr int16_t kModeClear = 4, kModeHandleBox = 5, kModeClearClip = 20;
constexpr int kDpFeedbackBox = 0, kDpSetArrowhead = 13, kDpSetScale = 27, kDpSetOrigin = 31, kDpApplyClip = 50;
constexpr Fixed kAreaScale = 3 << 16;

using FeedbackBoxProc = void (*)(int16_t mode, const LongRect* rect);
using SetArrowheadProc = void (*)(const ArrowheadRecord* record);
using SetScaleProc = void (*)(Fixed h, Fixed v);
using SetOriginProc = void (*)(const LongPt* origin);
using ApplyClipProc = void (*)();

HINSTANCE g_instance = 0;
ToolParams* g_pb = nullptr;

struct Manager {
  int16_t current = 0;          // 0-based table index
  int16_t editMode = -1;        // -1 the table, 0 an object
  int16_t object = 0;
  ArrowheadRecord working{};
  ArrowTable copy{};
  ArrowTable* table = nullptr;
  ArrowheadRecord* templates = nullptr;
  HostProc* procs = nullptr;
  uint8_t stamp[38] = {};       // HV_8 (the text defaults): its first word is the stamp
  WNDPROC areaProc = nullptr;
  int16_t shapeChoice[5] = {};  // the bound buttons' variables (below)
};
Manager g;
bool g_running = false;

template <typename T>
T GetValue(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

uint16_t StampWord() {
  uint16_t w;
  std::memcpy(&w, g.stamp, sizeof w);
  return w;
}

// ---- the edit area

// Between HostBeginDrawInDC and HostEndDrawInDC: the area's scale and origin, its client
// rectangle in document units and the area of the handles.
struct AreaFrame {
  LongRect client{};
  arrow::Area area;
  LongPt far{};
};

AreaFrame BeginArea(HWND window, HDC dc) {
  HostBeginDrawInDC(dc, 1, 1);
  reinterpret_cast<SetScaleProc>(g.procs[kDpSetScale])(kAreaScale, kAreaScale);
  LongPt origin{0, 0};
  reinterpret_cast<SetOriginProc>(g.procs[kDpSetOrigin])(&origin);
  RECT r{};
  GetClientRect(window, &r);
  AreaFrame f;
  HostWindowRectToDoc(&r, &f.client);
  f.area = arrow::MakeArea(f.client, HostPixelsToDocH(1), HostPixelsToDocV(1));
  f.far = arrow::FarEnd(f.client, f.area);
  return f;
}

void DrawSample(const AreaFrame& f) {
  if (g.working.headAngle < 1) g.working.headAngle = 1;  // shown and drawn as 1
  DrawProc<DP_SAVE_CLIP>(g.procs)();
  reinterpret_cast<FeedbackBoxProc>(g.procs[kDpFeedbackBox])(kModeClearClip, &f.area.box);
  reinterpret_cast<ApplyClipProc>(g.procs[kDpApplyClip])();
  reinterpret_cast<SetArrowheadProc>(g.procs[kDpSetArrowhead])(&g.working);
  DrawProc<DP_SET_PEN_SIZE>(g.procs)(kFixedOne, kFixedOne);
  Fixed pen[2] = {kFixedOne, kFixedOne};
  HostDrawArrowHead(&f.area.tip, &f.far, pen, 2, 0, 1);
  DrawProc<DP_RESTORE_CLIP>(g.procs)();
}

void DrawHandles(const AreaFrame& f) {
  arrow::Handles h = arrow::HandlePoints(g.working, f.area);
  for (int k = 1; k <= 4; ++k) {
    if (!h.has[k]) continue;
    LongRect box = arrow::HitBox(k, h.at[k], f.area);
    reinterpret_cast<FeedbackBoxProc>(g.procs[kDpFeedbackBox])(kModeHandleBox, &box);
  }
}

void PaintArea(HWND window, HDC dc) {
  AreaFrame f = BeginArea(window, dc);
  DrawProc<DP_SET_PEN_SIZE>(g.procs)(HostPixelsToDocH(2), HostPixelsToDocV(2));
  DrawProc<DP_RECT>(g.procs)(kDrawFrame, &f.client);
  DrawSample(f);
  DrawHandles(f);
  HostEndDrawInDC(1);
}

int HitAt(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  AreaFrame f = BeginArea(window, dc);
  LongPt p{};
  HostWindowToDocPoint(static_cast<int16_t>(x), static_cast<int16_t>(y), &p);
  int k = arrow::HitTest(g.working, f.area, p);
  HostEndDrawInDC(1);
  ReleaseDC(window, dc);
  return k;
}

void HandleCursor() {
  auto host = static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE));
  HostSetCursorHandle(static_cast<HostWinHandle>(LoadCursor(host, MAKEINTRESOURCE(kHandleCursor))));
}

void Drag(HWND window, int k) {
  HDC dc = GetDC(window);
  POINT last{-32768, -32768};
  while (HostMouseStillDown()) {
    POINT m{};
    GetCursorPos(&m);
    ScreenToClient(window, &m);
    if (m.x == last.x && m.y == last.y) continue;
    last = m;
    AreaFrame f = BeginArea(window, dc);
    LongPt p{};
    HostWindowToDocPoint(static_cast<int16_t>(m.x), static_cast<int16_t>(m.y), &p);
    arrow::DragStep(&g.working, f.area, k, p);
    reinterpret_cast<FeedbackBoxProc>(g.procs[kDpFeedbackBox])(kModeClear, &f.area.box);
    DrawSample(f);
    HostEndDrawInDC(1);
  }
  ReleaseDC(window, dc);
}

void MouseDown(HWND window, int x, int y) {
  int k = HitAt(window, x, y);
  if (!k) return;
  HandleCursor();
  SetCapture(window);
  Drag(window, k);
  ReleaseCapture();
  SetCursor(LoadCursor(0, IDC_ARROW));
  HostInvalidateRect(window, nullptr, 1);  // the handles drawn again, at their new places
}

// ---- the dialog

void RepaintArea(HWND dialog) { HostInvalidateRect(GetDlgItem(dialog, kEditArea), nullptr, 1); }

void ShowControls(HWND dialog, const arrow::Controls& c) {
  // The bound group's variable follows the checked button (a press of that one is no change).
  g.shapeChoice[0] = static_cast<int16_t>(c.shapeButton ? c.shapeButton - arrow::kFirstShapeButton : -1);
  CheckRadioButton(dialog, arrow::kFirstShapeButton, arrow::kFirstShapeButton + 4, c.shapeButton);
  CheckDlgButton(dialog, kTailCheck, c.tailChecked ? 1 : 0);
  EnableWindow(GetDlgItem(dialog, kTailCheck), c.tailEnabled);
  CheckDlgButton(dialog, kHollowCheck, c.hollowChecked ? 1 : 0);
  EnableWindow(GetDlgItem(dialog, kHollowCheck), c.hollowEnabled);
  for (int id = kFull; id <= kBottom; ++id) {
    CheckDlgButton(dialog, id, id == c.radio ? 1 : 0);
    EnableWindow(GetDlgItem(dialog, id), c.radiosEnabled);
  }
}

void InitDialog(HWND dialog, LPARAM lParam) {
  HostInitDialog(dialog, lParam);
  HostCenterDialog(dialog, 0);
  HWND area = GetDlgItem(dialog, kEditArea);
  g.areaProc = reinterpret_cast<WNDPROC>(SetWindowLong(area, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ARROWEDITAREAPROC)));
  HostBindArrowPopup(dialog, kPopup, kPopupLabel, &g.working);
  // The host takes a press of any of the five as a choice in the group that starts at the
  // first bound button it belongs to: the variable becomes the pressed button's place in that
  // group and the dialog hears HCN_CHANGED from the group's first button.
  for (int i = 0; i < 5; ++i) {
    HostBindDialogControl(dialog, static_cast<int16_t>(arrow::kFirstShapeButton + i), 0x0100, kShapeBitmaps[i], 0, 0,
                          &g.shapeChoice[i]);
  }
  ShowControls(dialog, arrow::ControlsFromFlags(g.working.flags));
}

void ShapeChosen(HWND dialog, int button) {
  if (!g.templates) return;
  bool tail = IsDlgButtonChecked(dialog, kTailCheck) != 0;
  arrow::Controls c = arrow::ApplyTemplate(&g.working, g.templates[button - arrow::kFirstShapeButton], button, tail);
  ShowControls(dialog, c);
  RepaintArea(dialog);
}

void PopupChosen(HWND dialog) {
  g.current = static_cast<int16_t>(HostGetArrowIndex(&g.working) - 1);
  RepaintArea(dialog);
  ShowControls(dialog, arrow::ControlsFromFlags(g.working.flags));
}

void Accept(HWND dialog) {
  if (g.current < 0 || g.current >= kArrowTableSize) return;
  if (g.editMode == -1) g.working.stamp = StampWord();
  g.table->heads[g.current] = g.working;
  g.copy.heads[g.current] = g.working;
  InvalidateRect(GetDlgItem(dialog, kPopup), nullptr, TRUE);
}

int RunManager() {
  if (g_running) return 0;
  g_running = true;
  g = Manager{};
  HostGetSetValue(HV_8, g.stamp, kValueGet);
  g.templates = GetValue<ArrowheadRecord*>(HV_157);
  g.procs = GetValue<HostProc*>(HV_DRAW_PROCS);
  for (int32_t v : {HV_DOCUMENT_COUNT, HV_2, HV_117, HV_119, HV_86, HV_116, HV_118}) (void)HostGetValueShort(v);
  g.table = static_cast<ArrowTable*>(HostGetArrowTable());
  if (!g.table || !g.procs) {
    g_running = false;
    return 0;
  }
  if (HostGetValueShort(HV_SELECTION_LIST) != -1 && HostGetValueShort(HV_29) != kPaintMode) {
    g.object = HostEnumSelection(kSelectionObject, 0, 0, &ObjectCanHaveArrows);
  }
  g.current = std::clamp<int16_t>(HostGetValueShort(HV_95), 0, kArrowTableSize - 1);
  if (g.object) {
    g.editMode = 0;
    if (HostObjectHasArrows(g.object)) {
      HostGetObjectArrowheads(g.object, &g.working);
    } else {
      g.working = g.table->heads[g.current];
    }
  } else {
    g.editMode = -1;
    g.working = g.table->heads[g.current];
  }
  ArrowTable backup = *g.table;
  g.copy = *g.table;
  int result = DialogBox(g_instance, MAKEINTRESOURCE(kDialog), static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)),
                         &ARROWHEADEDITPROC);
  bool ok = result == IDOK;
  if (ok) {
    HostSetValueShort(HV_58, static_cast<int16_t>(HostGetValueShort(HV_58) + 2));
    if (g.object) {
      // The host gives the selection the table's current head before it returns; the table then
      // goes back to what the copy holds.
      g.table->heads[std::clamp<int16_t>(HostGetValueShort(HV_95), 0, kArrowTableSize - 1)] = g.working;
      HostSetStatusMode(kStatusArrowApplied);
    } else {
      g.working.stamp = StampWord();
      g.copy.heads[g.current] = g.working;
    }
    *g.table = g.copy;
    HostSetValueShort(HV_95, g.current);
  } else {
    *g.table = backup;
  }
  if (ok) {
    HostPaletteRefresh(HostFindPaletteWindow(kPaletteB));
    HostPaletteRefresh(HostFindPaletteWindow(kPaletteA));
  }
  g_running = false;
  return ok ? 1 : 0;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT int16_t ObjectCanHaveArrows(int16_t object, void*) { return HostObjectCanHaveArrows(object) ? object : 0; }

DX_EXPORT LRESULT ARROWEDITAREAPROC(HWND area, UINT msg, WPARAM wParam, LPARAM lParam) {
  UINT primary = GetSystemMetrics(SM_SWAPBUTTON) ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(area, &ps);
      PaintArea(area, dc);
      EndPaint(area, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      return DefWindowProc(area, msg, wParam, lParam);
    case WM_MOUSEMOVE:
      if (HitAt(area, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)))) HandleCursor();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (msg != primary) break;
      MouseDown(area, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_DESTROY:
      if (g.areaProc) {
        WNDPROC old = g.areaProc;
        SetWindowLong(area, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        g.areaProc = nullptr;
        return CallWindowProc(old, area, msg, wParam, lParam);
      }
      return 0;
    default:
      break;
  }
  return g.areaProc ? CallWindowProc(g.areaProc, area, msg, wParam, lParam) : DefWindowProc(area, msg, wParam, lParam);
}

DX_EXPORT BOOL ARROWHEADEDITPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog, lParam);
      return TRUE;
    case WM_COMMAND: {
      int id = static_cast<int>(wParam);
      int code = HIWORD(lParam);
      switch (id) {
        case IDOK:
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case kHelp:
          return TRUE;
        case kPopup:
          if (code == HCN_CHANGED) PopupChosen(dialog);
          return TRUE;
        case kAccept:
          Accept(dialog);
          return TRUE;
        case kTailCheck:
          if (g.templates) {
            arrow::SetTail(&g.working, g.templates[arrow::kTailOnlyButton - arrow::kFirstShapeButton],
                    IsDlgButtonChecked(dialog, kTailCheck) != 0);
          }
          RepaintArea(dialog);
          return TRUE;
        case kHollowCheck:
          if (IsDlgButtonChecked(dialog, kHollowCheck)) {
            g.working.flags |= kArrowHollow;
          } else {
            g.working.flags &= static_cast<uint16_t>(~kArrowHollow);
          }
          RepaintArea(dialog);
          return TRUE;
        case kFull:
        case kTop:
        case kBottom:
          g.working.flags &= static_cast<uint16_t>(~(kArrowTopHalf | kArrowBottomHalf));
          if (id == kTop) g.working.flags |= kArrowTopHalf;
          if (id == kBottom) g.working.flags |= kArrowBottomHalf;
          RepaintArea(dialog);
          return TRUE;
        default:
          if (id >= arrow::kFirstShapeButton && id <= arrow::kFirstShapeButton + 4) {
            int button = id;  // a plain click, when the host left the press to the dialog
            if (code == HCN_CHANGED) button = id + g.shapeChoice[id - arrow::kFirstShapeButton];
            if (button >= arrow::kFirstShapeButton && button <= arrow::kFirstShapeButton + 4) ShapeChosen(dialog, button);
            return TRUE;
          }
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  ToolParams* previous = g_pb;  // nested calls come while the dialog is open
  g_pb = pb;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_OPEN_MANAGER:
    case TM_MENU_COMMAND:
      RunManager();
      break;
    default:
      break;  // TM_INIT only needed the dispatcher; TM_QUIT has nothing to free
  }
  g_pb = previous;
}
