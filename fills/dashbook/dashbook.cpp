// The dash manager ("Dash"): the "Dash Manager" dialog edits the current dash of the host's
// table of six, or the dash of the selected objects. Boundaries are dragged along a sample line
// under a ruler, a pair of segments is added at the end marker and taken out by dragging the last
// boundary past its limit, the selected segment's length is typed in the chosen unit, and table
// dashes are chosen from the dash pop-up. OK keeps the table (or applies the dash to the
// selection and gives the table back), Cancel gives the table back byte for byte.
//
// While the dialog is open every edit is copied at once into the current dash's slot of the host
// table, so that the pop-up and the palette show it; a 348-byte backup taken before the dialog
// puts the table back. When that backup cannot be had, the edits stay in the working record and
// reach the table only at OK without an object, so Cancel still leaves the table as it was.
#include <algorithm>
#include <cstring>
#include <string>

#include "dash_area.h"
#include "host/dash.h"
#include "host/dialogbind.h"
#include "host/port.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

using namespace dashbook;

DX_EXPORT BOOL DASHMANAGERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT DASHAREAPROC(HWND area, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr int kDialog = 2600;
enum : int {
  kRulerCheck = 7, kPopup = 8, kUnitsList = 9, kPopupLabel = 10, kSegmentLabel = 13, kLengthEdit = 14,
  kColorLabel = 15, kUnitLabel = 16, kEditArea = 106, kUnitsLabel = 2405,
};
constexpr UINT kUnitStrings = 10;   // 10..13: Inches, Pixels, Centimeters, Picas
constexpr UINT kBlackString = 1001;
constexpr UINT kWhiteString = 1002;
constexpr int16_t kPaletteDashes = 263;
constexpr int16_t kStatusDashApplied = 10;
constexpr int16_t kPaintMode = 30;
constexpr int kMaxDepth = 64;
constexpr DWORD kSrcInvert = 0x00660046;
constexpr DWORD kDstInvert = 0x00550009;

// The marker bitmaps, 16 x 7, two bytes a row.
constexpr uint8_t kBoundaryBits[14] = {0x10, 0x40, 0x3f, 0xe0, 0x70, 0x70, 0xf0, 0x78, 0x70, 0x70, 0x3f, 0xe0, 0x10, 0x40};
constexpr uint8_t kEndBits[14] = {0x10, 0x00, 0x3f, 0xc0, 0x70, 0x40, 0xf0, 0x40, 0x70, 0x40, 0x3f, 0xc0, 0x10, 0x00};

HINSTANCE g_instance = 0;
ToolParams* g_pb = nullptr;

// The one manager a dialog runs.
struct Manager {
  DashRecord working{};
  int16_t object = 0;        // the object found in the selection, 0 = the table
  bool editsTable = true;    // the pop-up reloads from the table slot it chose
  int16_t current = 1;       // the table slot edited, 1..6
  DashTable* table = nullptr;
  HostHandle backup = 0;     // 0: no backup, the table is not written live
  RulerRecord ruler{};       // the document's ruler as it was at the start
  bool currentRuler = true;
  int16_t unit = 1, savedUnit = 1;
  int selected = 1;          // 1-based
  Area area;
  int lastRow = 0;
  HBITMAP boundaryBitmap = 0, endBitmap = 0;
  WNDPROC areaProc = nullptr;
  bool settingText = false;  // the length text is being written by the tool itself
};
Manager g;

template <typename T>
T GetValue(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

std::string String(UINT id) {
  char text[256] = {};
  LoadString(g_instance, id, text, sizeof text);
  return text;
}

int16_t KindOf(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h ? h->kind : 0;
}

// ---- the selection

// The first object of the list that can carry a dash, groups searched depth first.
int16_t FindDashable(int16_t list, int depth) {
  if (depth > kMaxDepth) return 0;
  int16_t n = HostGetListItem(list, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    int16_t o = HostGetListItem(list, i);
    if (o <= 0) continue;
    if (KindOf(o) == OBJ_GROUP) {
      if (int16_t found = FindDashable(o, depth + 1)) return found;
    } else if (HostQueryObject731(o)) {
      return o;
    }
  }
  return 0;
}

void ApplyDash(int16_t list, const DashRecord& dash, int depth) {
  if (depth > kMaxDepth) return;
  int16_t n = HostGetListItem(list, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    int16_t o = HostGetListItem(list, i);
    if (o <= 0) continue;
    if (KindOf(o) == OBJ_GROUP) {
      ApplyDash(o, dash, depth + 1);
    } else if (HostQueryObject731(o)) {
      HostSetObjectDash(o, &dash);
    }
  }
}

// ---- the working record and the table slot

DashRecord& Slot() { return g.table->dashes[std::clamp<int>(g.current, 1, kDashTableSize) - 1]; }

// Live copy into the table, only while a backup can put it back.
void CopyToSlot() {
  if (g.table && g.backup) Slot() = g.working;
}

void RestoreTable() {
  if (!g.table || !g.backup) return;
  if (const void* saved = HostLockHandle(g.backup)) std::memcpy(g.table, saved, sizeof(DashTable));
}

int SelectedIndex() { return std::clamp(g.selected, 1, std::max(DashCount(g.working), 1)) - 1; }

// ---- the dialog's texts

void ShowLengthText(HWND dialog) {
  char text[32] = "";
  if (DashCount(g.working) > 0) HostFixedToText(HostDashOp428(g.working.lengths[SelectedIndex()]), text, 1000);
  g.settingText = true;
  SetDlgItemText(dialog, kLengthEdit, text);
  g.settingText = false;
}

void ShowLabels(HWND dialog) {
  std::string number = std::to_string(g.selected) + ":";
  SetDlgItemText(dialog, kSegmentLabel, number.c_str());
  SetDlgItemText(dialog, kColorLabel, String(g.selected % 2 ? kBlackString : kWhiteString).c_str());
  uint8_t name[40] = {};
  HostGetSetValue(HV_105, name, kValueGet);
  std::string unit(reinterpret_cast<const char*>(name + 1), std::min<size_t>(name[0], sizeof name - 1));
  SetDlgItemText(dialog, kUnitLabel, unit.c_str());
}

void Repaint(HWND dialog) {
  InvalidateRect(GetDlgItem(dialog, kEditArea), nullptr, FALSE);
  InvalidateRect(GetDlgItem(dialog, kPopup), nullptr, FALSE);
}

void RefreshAll(HWND dialog) {
  ShowLabels(dialog);
  ShowLengthText(dialog);
  Repaint(dialog);
}

// The chosen unit's ruler record goes to the host's conversions; the document's ruler value is
// written back as it was.
void ApplyUnit(HWND dialog) {
  RulerRecord r = g.ruler;
  if (!g.currentRuler) {
    RulerRecord base[kRulerUnitCount];
    HostGetSetValue(HV_276, base, kValueGet);
    r = base[std::clamp<int>(g.unit, 1, kRulerUnitCount) - 1];
  }
  HostRulerOp427(&r, 0);
  HostApplyRuler(&r, g.currentRuler ? 1 : 0);
  uint8_t name[40] = {};
  std::memcpy(name, r.name, sizeof r.name);
  HostGetSetValue(HV_105, name, kValueSet);
  RulerRecord start = g.ruler;
  HostGetSetValue(HV_76, &start, kValueSet);
  ShowLengthText(dialog);
  ShowLabels(dialog);
}

void SizeUnitsList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kUnitsList);
  if (!list) return;
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (UINT id = kUnitStrings; id < kUnitStrings + kRulerUnitCount; ++id) {
    std::string s = String(id);
    widest = std::max<int>(widest, LOWORD(GetTextExtent(dc, s.c_str(), static_cast<int>(s.size()))));
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  int item = static_cast<int>(SendMessage(list, CB_GETITEMHEIGHT, 0, 0));
  if (item <= 0) item = 16;
  // Room for the drop-down arrow beside the widest item; the list shows five items.
  SetWindowPos(list, 0, 0, 0, widest + 24, item * 5, SWP_NOMOVE | SWP_NOZORDER);
}

// ---- the edit area

struct AreaDraw {
  HostProc* procs;
  void Rect(int16_t verb, int left, int top, int right, int bottom) {
    LongRect r{top << 16, left << 16, bottom << 16, right << 16};
    DrawProc<DP_RECT>(procs)(verb, &r);
  }
  void Line(int x0, int y0, int x1, int y1) {
    LongPt a{y0 << 16, x0 << 16}, b{y1 << 16, x1 << 16};
    DrawProc<DP_LINE>(procs)(&a, &b);
  }
};

// The port as the area wants it: a black one-pixel solid pen, black fill, copy, no dash.
void PrepareAreaPort(HostProc* procs) {
  auto* port = GetValue<PortRecord*>(HV_PORT);
  if (port) {
    port->lineColor.red = port->lineColor.green = port->lineColor.blue = 0;
    port->fillColor.red = port->fillColor.green = port->fillColor.blue = 0;
    port->portState.penPattern = 1;
    port->portState.fillPattern = 1;
  }
  DrawProc<DP_SET_RASTER_OP>(procs)(kRasterOpCopy);
  DrawProc<DP_SET_PEN_SIZE>(procs)(kFixedOne, kFixedOne);
  DashRecord solid{};
  DrawProc<DP_SET_DASH>(procs)(&solid);
}

void Blit(HDC dc, HBITMAP bitmap, int x, int y, bool highlighted) {
  if (highlighted) PatBlt(dc, x, y, 13, kMarkerHeight, kDstInvert);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, x, y, kMarkerWidth, kMarkerHeight, mem, 0, 0, kSrcInvert);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void PaintArea(HWND areaWindow, HDC dc) {
  RECT client{};
  GetClientRect(areaWindow, &client);
  HostBeginDrawInDC(dc, 1, 1);
  HostProc* procs = GetValue<HostProc*>(HV_DRAW_PROCS);
  PrepareAreaPort(procs);
  AreaDraw draw{procs};
  const Area& a = g.area;
  draw.Rect(kDrawFillWhite, client.left, client.top, client.right, client.bottom);
  // The ruler of the chosen unit along the band at the top, from the area's left edge.
  DrawProc<DP_SAVE_CLIP>(procs)();
  IntersectClipRect(dc, a.left, a.top, a.right, a.top + kRulerBand);
  HostSetDrawPen(3);
  DrawProc<DP_RESTORE_CLIP>(procs)();
  draw.Rect(kDrawFrame, client.left, client.top, client.right, client.bottom);

  Layout l = LayOut(g.working, a);
  int n = static_cast<int>(l.x.size());
  // The baseline bar, segment by segment, then the pattern again to the right edge.
  int x = a.left;
  for (int i = 0; i < n; ++i) {
    draw.Rect(i % 2 == 0 ? kDrawBandFill : kDrawFillWhite, x, l.barTop, l.x[i], l.barBottom);
    x = l.x[i];
  }
  int64_t period = DashPeriod(g.working);
  for (int64_t start = period; n > 0 && period >= kFixedOne && x < a.right - 1; start += period) {
    for (int i = 0; i < n && x < a.right - 1; ++i) {
      int end = std::min(a.left + WholePixels(start + DashSum(g.working, i + 1)), a.right - 1);
      if (end > x) draw.Rect(i % 2 == 0 ? kDrawBandFill : kDrawFillWhite, x, l.barTop, end, l.barBottom);
      x = std::max(x, end);
    }
  }
  // Guide lines and markers.
  for (int i = 0; i < n; ++i) {
    draw.Line(l.x[i], a.top + kRulerBand, l.x[i], l.rows[i]);
    draw.Line(l.x[i], l.rows[i] + kMarkerHeight, l.x[i], l.barTop);
  }
  HostEndDrawInDC(1);
  for (int i = 0; i < n; ++i) Blit(dc, g.boundaryBitmap, l.x[i] - 6, l.rows[i], i + 1 == g.selected);
  if (l.endMarker) Blit(dc, g.endBitmap, a.right - kEndReserve, l.endRow, false);
  g.lastRow = l.endRow;
}

// The NOT-XOR guide of a boundary being dragged: drawn twice, it is gone.
void DragFeedback(HDC dc, int x) {
  HostBeginDrawInDC(dc, 1, 1);
  HostProc* procs = GetValue<HostProc*>(HV_DRAW_PROCS);
  PrepareAreaPort(procs);
  DrawProc<DP_SET_RASTER_OP>(procs)(kRasterOpNotXor);
  AreaDraw{procs}.Line(x, g.area.top + kRulerBand, x, g.area.bottom - 1);
  HostEndDrawInDC(1);
}

POINT CursorIn(HWND window) {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  return p;
}

void TrackDrag(HWND areaWindow, Drag drag) {
  HDC dc = GetDC(areaWindow);
  SetCapture(areaWindow);
  int shown = -1;
  auto boundaryX = [&] {
    if (drag.removed) return -1;
    return g.area.left + WholePixels(DashSum(g.working, drag.segment + 1));
  };
  while (HostMouseStillDown()) {
    POINT p = CursorIn(areaWindow);
    DragTo(&g.working, g.area, &drag, p.x);
    int now = boundaryX();
    if (now != shown) {
      if (shown >= 0) DragFeedback(dc, shown);
      if (now >= 0) DragFeedback(dc, now);
      shown = now;
    }
  }
  if (shown >= 0) DragFeedback(dc, shown);
  ReleaseCapture();
  ReleaseDC(areaWindow, dc);
}

void MouseDown(HWND areaWindow, int x, int y) {
  HWND dialog = GetParent(areaWindow);
  Hit hit = HitTest(g.working, g.area, x, y);
  switch (hit.kind) {
    case HitKind::EndMarker: {
      if (!AddPair(&g.working)) return;
      Drag drag;
      drag.segment = DashCount(g.working) - 2;
      drag.grabOffset = 0;
      g.selected = drag.segment + 1;
      TrackDrag(areaWindow, drag);
      break;
    }
    case HitKind::Boundary: {
      Drag drag;
      drag.segment = hit.segment;
      drag.grabOffset = hit.grabOffset;
      drag.shownCount = DashCount(g.working);
      g.selected = hit.segment + 1;
      TrackDrag(areaWindow, drag);
      break;
    }
    case HitKind::Segment:
      g.selected = hit.segment + 1;
      break;
    case HitKind::None:
      return;
  }
  g.selected = std::clamp(g.selected, 1, std::max(DashCount(g.working), 1));
  CopyToSlot();
  RefreshAll(dialog);
}

// ---- the length text

void LengthChanged(HWND dialog) {
  if (g.settingText) return;
  HWND edit = GetDlgItem(dialog, kLengthEdit);
  char buffer[64] = {};
  GetWindowText(edit, buffer, sizeof buffer);
  std::string text = buffer;
  if (FilterLengthText(&text)) {
    g.settingText = true;
    SetWindowText(edit, text.c_str());
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(text.size(), text.size()));
    g.settingText = false;
  }
  if (DashCount(g.working) == 0) return;
  Fixed value = 0;
  if (HostTextToNumber(text.c_str(), &value) != 0) return;
  value = HostUnitToDocument(value);
  int i = SelectedIndex();
  if (value < kFixedOne || value >= SegmentMaximum(g.working, g.area, i)) return;
  g.working.lengths[i] = value;
  CopyToSlot();
  Repaint(dialog);
}

// ---- the dialog

void InitDialog(HWND dialog) {
  HostCenterDialog(dialog, 0);
  HWND area = GetDlgItem(dialog, kEditArea);
  RECT client{};
  GetClientRect(area, &client);
  g.area = Area{client.left + 16, client.top, client.right, client.bottom};
  g.areaProc = reinterpret_cast<WNDPROC>(SetWindowLong(area, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DASHAREAPROC)));
  g.selected = 1;
  CheckDlgButton(dialog, kRulerCheck, 1);
  EnableWindow(GetDlgItem(dialog, kUnitsList), FALSE);
  EnableWindow(GetDlgItem(dialog, kUnitsLabel), FALSE);
  HostBindDashPopup(dialog, kPopup, kPopupLabel, &g.working);
  HostFillComboFromStrings(g_instance, dialog, kUnitsList, kUnitStrings, kUnitStrings + kRulerUnitCount - 1, 0);
  SizeUnitsList(dialog);
  g.boundaryBitmap = CreateBitmap(kMarkerWidth, kMarkerHeight, 1, 1, kBoundaryBits);
  g.endBitmap = CreateBitmap(kMarkerWidth, kMarkerHeight, 1, 1, kEndBits);
  ApplyUnit(dialog);  // lengths in the document's ruler unit, whatever an earlier dialog chose
  RefreshAll(dialog);
}

void PopupChanged(HWND dialog) {
  if (int16_t index = HostGetDashIndex(&g.working)) {
    g.current = index;
    if (g.editsTable) g.working = g.table->dashes[index - 1];
  }
  // An index of 0 (a dash the table does not hold) keeps the current slot and reloads nothing.
  g.selected = 1;
  RefreshAll(dialog);
}

void RulerChanged(HWND dialog) {
  bool checked = IsDlgButtonChecked(dialog, kRulerCheck) != 0;
  if (checked == g.currentRuler) return;
  g.currentRuler = checked;
  if (checked) {
    g.savedUnit = g.unit;
    g.unit = g.ruler.units;
  } else {
    g.unit = g.savedUnit;
  }
  EnableWindow(GetDlgItem(dialog, kUnitsList), !checked);
  EnableWindow(GetDlgItem(dialog, kUnitsLabel), !checked);
  ApplyUnit(dialog);
}

// True while a manager runs: a nested open (the host calls the entry again while the dialog is
// up) must not reset the state the open dialog works on.
bool g_running = false;

int RunManager() {
  if (g_running) return 0;
  g_running = true;
  g = Manager{};
  if (HostGetValueShort(HV_SELECTION_LIST) != -1 && HostGetValueShort(HV_29) != kPaintMode) {
    g.object = FindDashable(kSelectionObject, 0);
  }
  g.working = NewDash();
  g.current = HostGetValueShort(HV_96);
  if (g.current < 1 || g.current > kDashTableSize) g.current = 1;
  g.table = GetValue<DashTable*>(HV_172);
  g.ruler = GetValue<RulerRecord>(HV_76);
  g.unit = g.savedUnit = g.ruler.units;
  g.backup = HostAllocHandle(sizeof(DashTable), 0);
  if (g.backup) {
    if (void* p = HostLockHandle(g.backup)) std::memcpy(p, g.table, sizeof(DashTable));
  }
  if (g.object && HostObjectHasDash(g.object)) {
    HostGetObjectDash(g.object, &g.working);
    g.editsTable = false;
  } else {
    g.working = Slot();
  }
  HostSetValueShort(HV_282, 1);
  int result = DialogBox(g_instance, MAKEINTRESOURCE(kDialog), static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)),
                         &DASHMANAGERDLGPROC);
  HostSetValueShort(HV_282, 0);
  bool ok = result == IDOK;
  if (ok) {
    HostSetStatusMode(kStatusDashApplied);
    HostSetValueShort(HV_58, static_cast<int16_t>(HostGetValueShort(HV_58) + 2));
    if (g.object) {
      ApplyDash(kSelectionObject, g.working, 0);
      HostBeginObjectChange(kSelectionObject);
      HostUpdateDocument();
      HostEndObjectChange(kSelectionObject);
      HostUpdateDocument();
      RestoreTable();
    } else if (!g.backup) {
      Slot() = g.working;  // kept out of the table until now: there was nothing to restore it from
    }
    HostSetValueShort(HV_96, g.current);
  } else {
    RestoreTable();
  }
  if (g.backup) HostFreeHandle(g.backup);
  g.backup = 0;
  HostPaletteRefresh(HostFindPaletteWindow(kPaletteDashes));
  g_running = false;
  return ok ? 1 : 0;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT LRESULT DASHAREAPROC(HWND area, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  UINT primary = swapped ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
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
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (msg != primary) return 0;
      MouseDown(area, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_DESTROY:
      if (g.boundaryBitmap) DeleteObject(g.boundaryBitmap);
      if (g.endBitmap) DeleteObject(g.endBitmap);
      g.boundaryBitmap = g.endBitmap = 0;
      if (g.areaProc) {
        WNDPROC old = g.areaProc;
        SetWindowLong(area, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        g.areaProc = nullptr;
        return CallWindowProc(old, area, msg, wParam, lParam);
      }
      return 0;
    default:
      return g.areaProc ? CallWindowProc(g.areaProc, area, msg, wParam, lParam) : DefWindowProc(area, msg, wParam, lParam);
  }
}

DX_EXPORT BOOL DASHMANAGERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return TRUE;
    case WM_COMMAND: {
      int id = static_cast<int>(wParam);
      int code = HIWORD(lParam);
      switch (id) {
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, id);
          return TRUE;
        case kPopup:
          if (code == HCN_CHANGED) PopupChanged(dialog);
          return TRUE;
        case kRulerCheck:
          RulerChanged(dialog);
          return TRUE;
        case kUnitsList:
          if (code == CBN_SELCHANGE) {
            g.unit = static_cast<int16_t>(SendDlgItemMessage(dialog, kUnitsList, CB_GETCURSEL, 0, 0) + 1);
            ApplyUnit(dialog);
          }
          return TRUE;
        case kLengthEdit:
          if (code == EN_CHANGE) LengthChanged(dialog);
          return TRUE;
        default:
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
      GetValue<PortRecord*>(HV_PORT);
      GetValue<HostProc*>(HV_DRAW_PROCS);
      RunManager();
      break;
    default:
      break;  // TM_INIT only needed the dispatcher; TM_QUIT has nothing to free
  }
  g_pb = previous;
}
