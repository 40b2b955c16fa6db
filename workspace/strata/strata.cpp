// The layer manager ("Layr"): the menu command "Layer Specs..." and its dialog, in which the
// user renames, hides, greys, colours, adds, deletes and reorders the document's layers.
//
// The dialog works on a copy of the host's layer table and writes it back only on OK. Inside the
// dialog the copy is held front-most first (row 0 is the host's last layer), the order of the list.
// Nothing the dialog does reaches the document before OK: a deleted layer's objects live on until
// the table without it has been written back, and only then are they disposed and their list
// freed; a new layer's list is the dialog's until OK hands it to the host with the table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/color.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/dialogbind.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "layer_table.h"
#include "menu_update.h"
#include "windows.h"

using namespace strata;

DX_EXPORT BOOL STRATADLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT LISTBOXSUBCLASSPROC(HWND list, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("Layr");
constexpr int16_t kMenuKind = 0x812;
constexpr int16_t kMenuPosition = 8;
constexpr UINT kMenuTextString = 1000;
constexpr UINT kHelpString = 1001;
constexpr UINT kDeleteString = 3200;
constexpr UINT kDeleteCaptionString = 3201;
constexpr UINT kLayerPrefixString = 4000;
constexpr UINT kLayerNameString = 4001;
constexpr UINT kOneVisibleString = 4002;
constexpr int kLayersPalette = 268;
constexpr int kNameLimit = 19;
constexpr int kRowsShown = 10;  // rows the list shows at once
constexpr int kCheckWidth = 16, kCheckHeight = 14;
constexpr DWORD kSrcCopy = 0x00CC0020;

enum : int {
  kList = 5000, kVisibleBox = 5001, kGrayedBox = 5002, kColorBox = 5003, kNewLayer = 5004,
  kDeleteLayer = 5005, kNameEdit = 5008, kOverrideLabel = 5009, kColorPopup = 5010, kHelpButton = 998,
};

HINSTANCE g_instance = 0;
char g_menuText[51] = {};

// The state of one command, from the load to the write-back.
struct Session {
  HGLOBAL copy = 0;             // the working copy, count x 42 bytes
  LayerRecord* rows = nullptr;  // its locked address
  int count = 0;
  int current = 0;              // in dialog order while the dialog runs
  int loadedCurrent = 0;        // the host's current layer at load (host order)
  uint16_t changes = 0;         // HV_58, raised by 2 for every change
  bool changed = false;
  bool replacing = false;       // a row is deleted only to be inserted again
  ColorRecord color{};
  POINT press{0, 0};            // screen; 0, 0 once consumed
  Columns columns;
  HWND drawWindow = 0;
  HWND dialog = 0;
  HWND list = 0;
  WNDPROC listProc = nullptr;
  HBITMAP check = 0;
};

Session g;

int LoadText(UINT id, char* buffer, int size) { return LoadString(g_instance, id, buffer, size); }
std::string LoadText(UINT id) {
  char text[256] = {};
  LoadText(id, text, sizeof text);
  return text;
}

template <typename T>
T Value(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}
template <typename T>
void SetValue(int32_t selector, T v) {
  HostGetSetValue(selector, &v, kValueSet);
}

uint8_t* Document() { return static_cast<uint8_t*>(Value<void*>(HV_DOCUMENT)); }
HostHandle TableHandle(const uint8_t* doc) { return DocGet<HostHandle>(doc, doc::kLayerTable); }

// ---- The working copy

bool ResizeCopy(int count) {
  GlobalUnlock(g.copy);
  HGLOBAL grown = GlobalReAlloc(g.copy, static_cast<DWORD>(count) * sizeof(LayerRecord), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (grown) g.copy = grown;
  g.rows = static_cast<LayerRecord*>(GlobalLock(g.copy));
  return grown != 0 && g.rows;
}

void FreeCopy() {
  if (g.copy) {
    GlobalUnlock(g.copy);
    GlobalFree(g.copy);
  }
  g.copy = 0;
  g.rows = nullptr;
}

void Reverse() {
  ReverseLayers(g.rows, g.count);
  g.current = g.count - g.current - 1;
}

// The copy of the host's table, reversed into dialog order. False (nothing held) when the table
// cannot be read or the copy cannot be made: the command then shows no dialog.
bool Load() {
  g.changes = Value<uint16_t>(HV_58);
  g.drawWindow = Value<HWND>(HV_DRAW_WINDOW);
  g.current = Value<int16_t>(HV_5);
  g.count = Value<int16_t>(HV_26);
  g.loadedCurrent = g.current;
  uint8_t* doc = Document();
  if (!doc || g.count <= 0 || g.current < 0 || g.current >= g.count) return false;
  const HostHandle table = TableHandle(doc);
  const int32_t bytes = g.count * static_cast<int32_t>(sizeof(LayerRecord));
  const void* source = HostLockHandle(table);
  if (!source || HostGetHandleSize(table) < bytes) return false;
  g.copy = HostAllocHandle(bytes, kHandleRelocatable);
  g.rows = g.copy ? static_cast<LayerRecord*>(GlobalLock(g.copy)) : nullptr;
  if (!g.rows) {
    FreeCopy();
    return false;
  }
  HostMoveMemory(source, g.rows, bytes);
  Reverse();
  return true;
}

// The object lists of the host's table as it is now.
struct HostLayer {
  uint32_t list = 0;
  uint16_t words = 0;
};
std::vector<HostLayer> HostLayers() {
  std::vector<HostLayer> out;
  uint8_t* doc = Document();
  if (!doc) return out;
  const HostHandle table = TableHandle(doc);
  const auto* rows = static_cast<const LayerRecord*>(HostLockHandle(table));
  const int n = std::min<int>(Value<int16_t>(HV_26), HostGetHandleSize(table) / static_cast<int32_t>(sizeof(LayerRecord)));
  for (int i = 0; rows && i < n; ++i) out.push_back({rows[i].objectList, rows[i].objectCount});
  return out;
}

bool KnownToHost(const std::vector<HostLayer>& host, uint32_t list) {
  return std::any_of(host.begin(), host.end(), [&](const HostLayer& h) { return h.list == list; });
}

bool HoldsList(const LayerRecord* rows, int count, uint32_t list) {
  return std::any_of(rows, rows + count, [&](const LayerRecord& r) { return r.objectList == list; });
}

// The lists of layers added in the dialog (those the host's table does not know) go with the
// dialog when its work is not written back.
void FreeNewLists(const std::vector<HostLayer>& host) {
  for (int i = 0; i < g.count; ++i) {
    const uint32_t list = g.rows[i].objectList;
    if (!KnownToHost(host, list)) GlobalFree(list);
  }
}

// The layers the table written back no longer holds: their objects are disposed and their lists
// freed, now that no layer of the host names them.
void DisposeDeleted(const std::vector<HostLayer>& before) {
  for (const HostLayer& old : before) {
    if (HoldsList(g.rows, g.count, old.list)) continue;
    HGLOBAL list = old.list;
    std::vector<int16_t> objects;
    if (const auto* words = static_cast<const int16_t*>(GlobalLock(list))) {
      const int n = std::min<int>(old.words, static_cast<int>(GlobalSize(list) / 2));
      objects.assign(words + std::min(1, n), words + n);
      GlobalUnlock(list);
    }
    for (int16_t object : objects) {
      HostDisposeObject(object);
      HostBusyTick();
    }
    GlobalFree(list);
  }
}

// OK: the copy, back in the host's order, becomes the host's table. A table that cannot take it
// leaves the host as it was.
void WriteBack() {
  const std::vector<HostLayer> before = HostLayers();
  Reverse();
  uint8_t* doc = Document();
  if (!doc) return FreeNewLists(before);
  HostHandle table = TableHandle(doc);
  HostSetHandleSize(&table, g.count * static_cast<int32_t>(sizeof(LayerRecord)));
  if (HostMemError() != 0) return FreeNewLists(before);
  DocSet<HostHandle>(doc, doc::kLayerTable, table);
  void* target = HostLockHandle(table);
  if (!target) return FreeNewLists(before);
  HostMoveMemory(g.rows, target, g.count * static_cast<int32_t>(sizeof(LayerRecord)));
  // The host values name the new table only once it is in place. The record's word count is the
  // current layer's, so that selecting it stores no other layer's count into it.
  SetValue<int16_t>(HV_5, static_cast<int16_t>(g.current));
  SetValue<int16_t>(HV_26, static_cast<int16_t>(g.count));
  SetValue<int16_t>(HV_61, static_cast<int16_t>(g.rows[g.current].objectCount));
  SetValue<uint16_t>(HV_58, g.changes);
  HostSelectLayer(static_cast<int16_t>(g.current));
  DisposeDeleted(before);
  HostInvalidateRect(static_cast<HostWinHandle>(g.drawWindow), nullptr, 1);
  UpdateWindow(g.drawWindow);
  HostPaletteRefresh(HostFindPaletteWindow(kLayersPalette));
  HostCall716();
  if (g.current != g.loadedCurrent) HostDeselectAll();
}

void RunCommand() {
  if (!Load()) return;
  const HWND owner = Value<HWND>(HV_DIALOG_OWNER);
  const int result = DialogBox(g_instance, MAKEINTRESOURCE(1), owner, &STRATADLGPROC);
  if (result == 0) {
    WriteBack();
  } else {
    FreeNewLists(HostLayers());
  }
  FreeCopy();
}

// ---- The dialog

LayerRecord& Current() { return g.rows[g.current]; }

void CountChange() {
  g.changed = true;
  g.changes = static_cast<uint16_t>(g.changes + 2);
}

void BindColor() {
  std::memset(&g.color, 0, sizeof g.color);
  HostRgbWordsToColorEntry(Current().layerColor, &g.color);
  HostBindColorPopup(static_cast<HostWinHandle>(g.dialog), kColorPopup, kOverrideLabel, &g.color);
}

void ShowChecks() {
  CheckDlgButton(g.dialog, kVisibleBox, Current().visible ? 1 : 0);
  CheckDlgButton(g.dialog, kGrayedBox, Current().grayed ? 1 : 0);
  CheckDlgButton(g.dialog, kColorBox, Current().colorOverride ? 1 : 0);
}

void ShowName() { SetDlgItemText(g.dialog, kNameEdit, LayerName(Current()).c_str()); }

void RepaintRow(int row) {
  RECT r{};
  if (SendMessage(g.list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) == LB_ERR) return;
  HostInvalidateRect(static_cast<HostWinHandle>(g.list), &r, 1);
  UpdateWindow(g.list);
}

// The current layer shown in the edit, the colour pop-up and the check boxes.
void ShowCurrent() {
  SendMessage(g.list, LB_SETCURSEL, static_cast<WPARAM>(g.current), 0);
  ShowName();
  BindColor();
  ShowChecks();
  RepaintRow(g.current);
}

void InsertRow(int row) {
  SendMessage(g.list, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(LayerName(g.rows[row]).c_str()));
}

void ReplaceRowText(int row, int at) {
  g.replacing = true;
  SendMessage(g.list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  g.replacing = false;
  InsertRow(at);
}

void Init(HWND dialog) {
  g.dialog = dialog;
  HDC dc = GetDC(dialog);
  g.columns = ColumnsFor(GetDeviceCaps(dc, LOGPIXELSX));
  ReleaseDC(dialog, dc);
  g.changed = false;
  g.replacing = false;
  g.press = POINT{0, 0};
  g.list = GetDlgItem(dialog, kList);
  g.listProc = reinterpret_cast<WNDPROC>(
      SetWindowLong(g.list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&LISTBOXSUBCLASSPROC)));
  g.check = LoadBitmap(g_instance, "CHECK");
  BindColor();
  for (int i = 0; i < g.count; ++i) {
    SendMessage(g.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LayerName(g.rows[i]).c_str()));
  }
  const WPARAM font = static_cast<WPARAM>(SendMessage(dialog, WM_GETFONT, 0, 0));
  SendMessage(g.list, WM_SETFONT, font, 0);
  SendDlgItemMessage(dialog, kNameEdit, WM_SETFONT, font, 0);
  SendDlgItemMessage(dialog, kNameEdit, EM_LIMITTEXT, kNameLimit, 0);
  ShowName();
  ShowChecks();
  SendMessage(g.list, LB_SETCURSEL, static_cast<WPARAM>(g.current), 0);
  if (g.count == 1) EnableWindow(GetDlgItem(dialog, kDeleteLayer), FALSE);
}

void Measure(HWND dialog, MEASUREITEMSTRUCT* m) {
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(dialog, WM_GETFONT, 0, 0)));
  m->itemHeight = HIWORD(GetTextExtent(dc, "0", 1));
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
}

void DrawCheck(HDC dc, const RECT& row, double offset) {
  const int x = row.left + static_cast<int>(offset);
  const RECT at{static_cast<int16_t>(x), row.top, static_cast<int16_t>(x + kCheckWidth),
                static_cast<int16_t>(row.top + kCheckHeight)};
  HostDrawBitmapStretch(static_cast<HostWinHandle>(dc), &at, static_cast<HostWinHandle>(g.check), kSrcCopy);
}

void DrawRow(const DRAWITEMSTRUCT* d) {
  if (d->itemAction & ODA_FOCUS) {
    DrawFocusRect(d->hDC, &d->rcItem);
    return;
  }
  if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) || d->itemID >= static_cast<UINT>(g.count)) return;
  const LayerRecord& r = g.rows[d->itemID];
  const bool selected = d->itemState == ODS_SELECTED;
  const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF fore = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  const COLORREF oldBack = SetBkColor(d->hDC, back), oldText = SetTextColor(d->hDC, fore);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(d->hDC, &d->rcItem, brush);
  DeleteObject(brush);
  const std::string name = LayerName(r);
  TextOut(d->hDC, d->rcItem.left, d->rcItem.top, name.c_str(), static_cast<int>(name.size()));
  if (r.visible) DrawCheck(d->hDC, d->rcItem, g.columns.visible);
  if (r.grayed) DrawCheck(d->hDC, d->rcItem, g.columns.grayed);
  if (r.colorOverride) DrawCheck(d->hDC, d->rcItem, g.columns.color);
  SetBkColor(d->hDC, oldBack);
  SetTextColor(d->hDC, oldText);
}

void RowSelected() {
  CountChange();
  const LRESULT row = SendMessage(g.list, LB_GETCURSEL, 0, 0);
  if (row < 0 || row >= g.count) return;
  g.current = static_cast<int>(row);
  BindColor();
  ShowName();
  RECT list{};
  GetWindowRect(g.list, &list);
  bool toggled = true;
  LayerRecord& r = Current();
  switch (ColumnAt(g.columns, g.press.x, list.left)) {
    case kVisibleColumn: r.visible = r.visible ? 0 : 1; break;
    case kGrayedColumn: r.grayed = r.grayed ? 0 : 1; break;
    case kColorColumn: r.colorOverride = r.colorOverride ? 0 : 1; break;
    default: toggled = false; break;
  }
  g.press = POINT{0, 0};
  ShowChecks();
  if (toggled) RepaintRow(g.current);
}

void BoxClicked(int id, int code) {
  CountChange();
  if (code != BN_CLICKED) return;
  const uint8_t on = IsDlgButtonChecked(g.dialog, id) ? 1 : 0;
  if (id == kVisibleBox) Current().visible = on;
  if (id == kGrayedBox) Current().grayed = on;
  if (id == kColorBox) Current().colorOverride = on;
  RepaintRow(g.current);
}

void ColorChosen() {
  Current().layerColor[0] = g.color.red;
  Current().layerColor[1] = g.color.green;
  Current().layerColor[2] = g.color.blue;
  if (Current().colorOverride != 0) return;
  Current().colorOverride = 1;
  CheckDlgButton(g.dialog, kColorBox, 1);
  CountChange();
  RepaintRow(g.current);
}

void Rename() {
  HWND edit = GetDlgItem(g.dialog, kNameEdit);
  if (!SendMessage(edit, EM_GETMODIFY, 0, 0)) return;
  char text[kNameLimit + 1] = {};
  GetWindowText(edit, text, sizeof text);
  SetLayerName(&Current(), text);
  ReplaceRowText(g.current, g.current);
  SendMessage(g.list, LB_SETCURSEL, static_cast<WPARAM>(g.current), 0);
}

void NewLayer() {
  // The new layer's list comes first: without it nothing is added.
  HGLOBAL list = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 2);
  if (!list) return MessageBeep(0);
  if (!ResizeCopy(g.count + 1)) {
    GlobalFree(list);
    if (!g.rows) ResizeCopy(g.count);
    return MessageBeep(0);
  }
  CountChange();
  if (g.count == 1) EnableWindow(GetDlgItem(g.dialog, kDeleteLayer), TRUE);
  const int16_t n = LargestLayerNumber(g.rows, g.count, LoadText(kLayerPrefixString));
  ++g.count;
  std::memmove(g.rows + g.current + 1, g.rows + g.current, (g.count - 1 - g.current) * sizeof(LayerRecord));
  LayerRecord& r = Current();
  r.objectList = list;
  r.objectCount = 1;
  char name[32] = {};
  std::snprintf(name, sizeof name, LoadText(kLayerNameString).c_str(), n + 1);
  SetLayerName(&r, name);
  r.visible = g.rows[g.current + 1].visible;
  InsertRow(g.current);
  ShowCurrent();
}

void DeleteLayer() {
  const std::string text = LoadText(kDeleteString) + " " + LayerName(Current()) + "?";
  if (MessageBox(g.dialog, text.c_str(), LoadText(kDeleteCaptionString).c_str(), MB_YESNO) != IDYES) return;
  CountChange();
  SendMessage(g.list, LB_DELETESTRING, static_cast<WPARAM>(g.current), 0);
  // The layer leaves the copy only; its objects stay the document's until OK writes it back. A
  // layer added in this dialog holds no objects and is the dialog's alone: its list goes now.
  const uint32_t list = Current().objectList;
  if (!KnownToHost(HostLayers(), list)) GlobalFree(list);
  if (g.current == g.count - 1) {
    --g.current;
  } else {
    std::memmove(g.rows + g.current, g.rows + g.current + 1, (g.count - 1 - g.current) * sizeof(LayerRecord));
  }
  --g.count;
  ResizeCopy(g.count);
  if (g.count == 1) EnableWindow(GetDlgItem(g.dialog, kDeleteLayer), FALSE);
  ShowCurrent();
}

void Confirm() {
  const LayerRecord* first = std::find_if(g.rows, g.rows + g.count, [](const LayerRecord& r) { return r.visible != 0; });
  if (first == g.rows + g.count) {
    MessageBeep(0);
    MessageBox(g.dialog, LoadText(kOneVisibleString).c_str(), "Draxel", MB_ICONEXCLAMATION);
    return;
  }
  if (!Current().visible) g.current = static_cast<int>(first - g.rows);
  g.changed = true;
  EndDialog(g.dialog, 0);
}

void Command(int id, int code) {
  switch (id) {
    case kList:
      if (code == LBN_SELCHANGE) RowSelected();
      return;
    case kVisibleBox:
    case kGrayedBox:
    case kColorBox:
      BoxClicked(id, code);
      return;
    case kColorPopup:
      if (code == HCN_CHANGED) ColorChosen();
      return;
    case kNameEdit:
      if (code == EN_KILLFOCUS) Rename();
      return;
    case kNewLayer:
      NewLayer();
      return;
    case kDeleteLayer:
      DeleteLayer();
      return;
    case IDOK:
      Confirm();
      return;
    case IDCANCEL:
      EndDialog(g.dialog, 1);
      return;
    case kHelpButton: {
      char topic[101] = {};
      LoadText(kHelpString, topic, sizeof topic);
      HostShowHelpTopic(topic);
      return;
    }
    default:
      return;
  }
}

// ---- Dragging a row to another place

RECT RowRect(int row) {
  RECT r{};
  SendMessage(g.list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  return r;
}

void FrameRow(int row, int sysColor) {
  if (row < 0) return;
  HDC dc = GetDC(g.list);
  HBRUSH brush = CreateSolidBrush(GetSysColor(sysColor));
  const RECT r = RowRect(row);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(g.list, dc);
}

// The row of a screen y, counted from the top row shown (unsigned: above the list is past the end).
int RowAt(int y, const RECT& list, int rowHeight, int top) {
  return static_cast<int>(static_cast<unsigned>(y - list.top) / static_cast<unsigned>(rowHeight)) + top;
}

void Drag(POINT moved) {
  const RECT first = RowRect(0);
  const int h = first.bottom - first.top;
  const int n = static_cast<int>(SendMessage(g.list, LB_GETCOUNT, 0, 0));
  if (h <= 0 || n <= 0) return;
  RECT frame{};
  GetWindowRect(g.list, &frame);
  int top = static_cast<int>(SendMessage(g.list, LB_GETTOPINDEX, 0, 0));
  ClientToScreen(g.list, &moved);
  const int source = std::min(RowAt(moved.y, frame, h, top), n - 1);
  int target = -1;
  POINT at{};
  while (HostMouseStillDown()) {
    GetCursorPos(&at);
    if (at.y == frame.bottom) ++at.y;
    else if (at.y == frame.top) --at.y;
    if (PtInRect(&frame, at)) {
      const int row = std::min({RowAt(at.y, frame, h, top), top + kRowsShown - 1, n - 1});
      if (row != target) {
        FrameRow(row, COLOR_WINDOWTEXT);
        FrameRow(target, COLOR_WINDOW);
        target = row;
      }
      continue;
    }
    if (at.x > frame.left && at.x < frame.right && n > kRowsShown) {
      if (at.y > frame.bottom && top < n - kRowsShown) {
        SendMessage(g.list, LB_SETTOPINDEX, static_cast<WPARAM>(++top), 0);
      } else if (at.y <= frame.top && top > 0) {
        SendMessage(g.list, LB_SETTOPINDEX, static_cast<WPARAM>(--top), 0);
      }
    }
    FrameRow(target, COLOR_WINDOW);
    target = -1;
  }
  GetCursorPos(&at);
  const int drop = std::min(RowAt(at.y, frame, h, top), n - 1);
  if (drop != source) {
    if (PtInRect(&frame, at)) {
      MoveLayer(g.rows, g.count, source, drop);
      g.replacing = true;
      SendMessage(g.list, LB_DELETESTRING, static_cast<WPARAM>(source), 0);
      g.replacing = false;
      InsertRow(drop);
      // The list shows the current layer as the check boxes and the edit do.
      SendMessage(g.list, LB_SETCURSEL, static_cast<WPARAM>(g.current), 0);
      ShowName();
      BindColor();
      ShowChecks();
    } else if (top < source && source < top + kRowsShown) {
      FrameRow(source, COLOR_WINDOW);
    }
  }
  SendMessage(g.list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  UpdateWindow(g.list);
}

bool PrimaryPress(UINT msg) {
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  return msg == (swapped ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
}

void OpenCommand() {
  if (Value<int16_t>(HV_DOCUMENT_COUNT) <= 0) return;  // no document, no layers
  HostCall849();
  HostStoreLayer(Value<int16_t>(HV_5));
  RunCommand();
  HostSelectLayer(Value<int16_t>(HV_5));
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT LRESULT LISTBOXSUBCLASSPROC(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (PrimaryPress(msg)) {
    POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    ClientToScreen(list, &p);
    g.press = p;
  }
  // A move queued while the button was held that arrives after the release starts no drag.
  if (msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON) && GetAsyncKeyState(VK_LBUTTON) < 0 && g.rows) {
    Drag(POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
  }
  return CallWindowProc(g.listProc, list, msg, wParam, lParam);
}

DX_EXPORT BOOL STRATADLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_MEASUREITEM:
      Measure(dialog, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DRAWITEM:
      if (!g.replacing) DrawRow(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DELETEITEM:
      return g.replacing ? TRUE : FALSE;
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(lParam));
      return TRUE;
    case WM_DESTROY:
      if (g.list && g.listProc) SetWindowLong(g.list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g.listProc));
      if (g.check) DeleteObject(g.check);
      g.check = 0;
      g.list = 0;
      g.dialog = 0;
      return FALSE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      LoadText(kMenuTextString, g_menuText, sizeof g_menuText);
      HostInsertMenuItem(g_menuText, kMenuKind, kSignature, kMenuPosition, nullptr);
      return;
    case TM_MENU_UPDATE:
      dxws::UpdateToolMenuItem(pb);
      return;
    case TM_MENU_COMMAND:
      OpenCommand();
      return;
    default:
      return;
  }
}
