// The smart mouse ("MOWS"): a menu tool that switches the smart mouse on and off ("Smart Mouse"),
// shows its floating palette ("Smart Mouse Window": one cell per constraint; a click toggles it,
// a long press pops up its menu) and keeps the constraints and their priority order in the
// Smart Mouse Manager with its "New Constraint" and "Edit Constraint" dialogs.
//
// The settings record (constraints.h) lives in a host handle held by the private block; it is
// made with the defaults at every start and never stored. The manager edits a working copy of
// the entries (a host handle of its own) and writes it back only on OK, so Cancel after Add,
// Delete, a toggle or a drag leaves the settings and the active count as they were.
//
// TM_TRACK_POINT hands the dragged point to the engine (engine.h), which may bend it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "constraints.h"
#include "engine.h"
#include "host/fourcc.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "host/dialogbind.h"
#include "windows.h"

using namespace cursaid;

// Declared ahead of the helpers because these pass the procedures' addresses to the dialog,
// subclassing and float window calls.
DX_EXPORT BOOL SMARTMOUSEMGRDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL ADDDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL EDITDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT LISTBOXSUBCLASSPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT intptr_t SmartMousePaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam);

namespace {

constexpr uint32_t kSignature = FourCC("MOWS");
constexpr int16_t kOnKind = 18;
constexpr int16_t kWindowKind = 30;
constexpr UINT kOnMenuString = 1000;
constexpr UINT kWindowMenuString = 1001;
constexpr UINT kTitleString = 1;
constexpr UINT kEllipsisString = 600;
constexpr int kFirstCursor = 1000;
constexpr int kFirstCellBitmap = 1000;
constexpr int kLineMarkBitmap = 400;
constexpr int kCheckBitmap = 500;
constexpr int kStartPicture = 328;
constexpr DWORD kSrcCopy = 0x00CC0020;
// AND leaves the destination where the picture is white and blackens it under the ink. kMergePaint
// leaves it under white too, but turns it white under the ink.
constexpr DWORD kSrcAnd = 0x008800C6;
constexpr DWORD kMergePaint = 0x00BB0226;  // destination OR NOT source
constexpr int16_t kPaletteId = 85;
constexpr int kVisibleRows = 7;
constexpr DWORD kLongPress = 250;
constexpr UINT kPopupCommand = 101;

// Host palette messages.
constexpr uint16_t kCellAtPoint = 1042;
constexpr uint16_t kMarkActive = 1043;
constexpr uint16_t kMarkInactive = 1044;
constexpr uint16_t kPopupShown = 1049;

// Tool-table bits of the tool's own entry and the host's state bit.
constexpr uint16_t kOffBit = 0x0004;     // word +10
// SetToolTableFlags writes this bit and kOffBit as opposites, so in the tool's own entry exactly
// one of the two is set afterwards.
constexpr uint16_t kOnBit = 0x2000;      // word +8
constexpr uint32_t kStateBit = 0x2000;   // HV_STATE_FLAGS
constexpr int kToolEntrySize = 256;

// Dialog controls.
enum : int {
  kSourceLines = 100, kSmartPointers = 101, kAddButton = 102, kDeleteButton = 103, kList = 104,
  kRangeEdit = 105, kWithinEdit = 106, kRangeSpin = 107, kWithinSpin = 108, kPicture = 109,
  kKindList = 200, kValueEdit = 202, kEditValue = 300,
};

HINSTANCE g_instance = 0;
// Refreshed at each _toolmain call. The palette and dialog procedures get no ToolParams, so this
// is their way to the settings.
uint32_t g_toolData = 0;  // the private block of the last call
HWND g_palette = 0;

// The manager while it runs.
HWND g_manager = 0;
// Non-zero only while the manager is open: InitManager allocates it and EndManager frees it. Entry
// i here is row i of the list box, and every change has to keep the two in step.
HostHandle g_work = 0;  // working copy of the entries
// Entries in use, which may be fewer than the handle has room for, since Delete does not shrink
// it.
int g_workCount = 0;
// Row the new entry will take. Add sets it before the dialog opens and uses it again afterwards.
int g_insertAt = 0;
int g_checkWidth = 15;
int g_pictureKind = kHorizontal;
// The range edits are bound to these copies, not to the settings record, so Keep alone carries
// them over.
int32_t g_range = 0, g_within = 0;
WNDPROC g_listProc = nullptr;
// "New Constraint" and "Edit Constraint".
std::vector<uint8_t> g_offer;
// Bound to the value edit of "New Constraint" and held in display units. StoredValue converts it
// when the entry is made.
int16_t g_newValue = 0;
Entry g_added{};
int16_t g_editValue = 0;
// Row being edited. EditEntry sets it before opening the dialog, and EDITDLGPROC checks it again
// before use.
int g_editIndex = -1;

// The pointer comes from a host handle, and a host call may move the block. Fetch it again after
// allocating, resizing or running a dialog instead of holding on to it.
PrivateData* Private() {
  return g_toolData ? static_cast<PrivateData*>(HostLockHandle(g_toolData)) : nullptr;
}

// Null when there is no private block or it has no settings handle, so callers test the result.
// The pointer is as short-lived as the one from Private.
SettingsHeader* Settings() {
  PrivateData* p = Private();
  return p && p->settings ? static_cast<SettingsHeader*>(HostLockHandle(p->settings)) : nullptr;
}

// The entries begin directly behind the packed 13-byte header, at an odd offset; Entry is packed
// as well.
Entry* EntriesOf(SettingsHeader* s) { return reinterpret_cast<Entry*>(reinterpret_cast<uint8_t*>(s) + sizeof *s); }

// A missing string gives an empty text, and one longer than the buffer is cut to 255 characters.
std::string LoadText(UINT id) {
  char text[256] = {};
  int n = LoadString(g_instance, id, text, sizeof text);
  return std::string(text, static_cast<size_t>(std::max(n, 0)));
}

// String numbers come from adding the kind: Angle (0x84, 132) uses 331 for its prefix and 531 for
// its suffix. The ellipsis goes to kinds with a value, which are the ones a double-click can edit.
// The palette's pop-up asks for the text without it.
std::string ListText(const Entry& e, bool ellipsis) {
  const uint8_t kind = KindOf(e);
  std::string t = EntryText(e, LoadText(kListString + kind), LoadText(kSuffixString + kind));
  if (ellipsis && HasValue(kind)) t += LoadText(kEllipsisString);
  return t;
}

HWND ValueWindow(int32_t selector) {
  HostWinHandle w = 0;
  HostGetSetValue(selector, &w, kValueGet);
  return w;
}

// ---- Tool-table flags

uint8_t* ToolTable(int* entries) {
  // The host hands out the address of its handle variable, so there are two levels to test before
  // locking. `entries` is written only on success.
  HostHandle* var = nullptr;
  HostGetSetValue(HV_TOOL_TABLE, &var, kValueGet);
  if (!var || !*var) return nullptr;
  *entries = HostGetHandleSize(*var) / kToolEntrySize;
  return static_cast<uint8_t*>(HostLockHandle(*var));
}

// Switches the tool's request for points in its own table entry, then brings the host's state flag
// into line. HostIsToolLoaded counts from 1, so tool 3 has its entry at byte 512. A number below 1
// or past the table changes nothing.
void SetToolTableFlags(bool on) {
  const int16_t n = HostIsToolLoaded(kSignature);
  if (n < 1) return;
  int entries = 0;
  uint8_t* table = ToolTable(&entries);
  if (!table || n > entries) return;
  uint8_t* e = table + (n - 1) * kToolEntrySize;
  uint16_t w8 = 0, w10 = 0;
  // The words are copied out and back because the table is addressed as plain bytes.
  std::memcpy(&w8, e + 8, 2);
  std::memcpy(&w10, e + 10, 2);
  w8 = on ? (w8 | kOnBit) : (w8 & ~kOnBit);
  w10 = on ? (w10 & ~kOffBit) : (w10 | kOffBit);
  // The entry has to be written back before the scan below. The scan covers this tool's entry too,
  // and a stale kOnBit there would keep the host's state bit set.
  std::memcpy(e + 8, &w8, 2);
  std::memcpy(e + 10, &w10, 2);
  HostStateFlags state{};
  HostGetSetValue(HV_STATE_FLAGS, &state, kValueGet);
  if (on) {
    state.flags |= kStateBit;
  } else {
    // Another tool that wants points keeps the bit; an off smart mouse is not asked.
    bool any = false;
    for (int i = 0; i < entries && !any; ++i) {
      uint16_t w = 0;
      std::memcpy(&w, table + i * kToolEntrySize + 8, 2);
      any = (w & kOnBit) != 0;
    }
    state.flags = any ? (state.flags | kStateBit) : (state.flags & ~kStateBit);
  }
  HostGetSetValue(HV_STATE_FLAGS, &state, kValueSet);
}

// ---- Start and end

void FreePrivate(uint32_t handle) {
  auto* p = static_cast<PrivateData*>(HostLockHandle(handle));
  if (p) {
    for (uint16_t& c : p->cursors) {
      if (c) DestroyCursor(c);
      c = 0;
    }
    if (p->settings) HostFreeHandle(p->settings);
  }
  HostFreeHandle(handle);
}

// Builds the private block with its cursors and the default settings. It returns 0 when either
// allocation fails, and a failure at the second one releases the cursors and block already made.
uint32_t MakePrivate() {
  HostHandle h = HostAllocHandle(sizeof(PrivateData), 2);
  if (!h || HostMemError() != 0) return 0;
  auto* p = static_cast<PrivateData*>(HostLockHandle(h));
  for (int i = 0; i < kCursorCount; ++i) p->cursors[i] = LoadCursor(g_instance, MAKEINTRESOURCE(kFirstCursor + i));
  const std::vector<uint8_t> record = DefaultRecord();
  HostHandle s = HostAllocHandle(static_cast<int32_t>(record.size()), 2);
  if (!s || HostMemError() != 0) {
    FreePrivate(h);
    return 0;
  }
  // Locked again because the second allocation may have moved the first block.
  p = static_cast<PrivateData*>(HostLockHandle(h));
  p->settings = s;
  std::memcpy(HostLockHandle(s), record.data(), record.size());
  auto* head = static_cast<SettingsHeader*>(HostLockHandle(s));
  // The count must agree with the check marks from the start, as TM_TRACK_POINT passes it to the
  // engine without recounting. The defaults give 4.
  p->activeCount = static_cast<int16_t>(CountActive(EntriesOf(head), head->count));
  return h;
}

// ---- Palette

bool PaletteOpen() { return g_palette != 0 && IsWindow(g_palette); }

// The host finds the window by its procedure, not by its handle. Clearing g_palette makes a second
// call harmless.
void ClosePalette() {
  if (g_palette) HostDestroyFloatWindow(&SmartMousePaletteProc);
  g_palette = 0;
}

void OpenPalette() { g_palette = HostCreateFloatWindow(&SmartMousePaletteProc, 70, 70); }

// `index` counts entries from 0 and `cell` counts palette cells from 1, so callers pass cell - 1
// and cell. The change goes straight into the settings, unlike a toggle in the manager, which
// waits for OK.
void Toggle(int index, int cell) {
  SettingsHeader* s = Settings();
  if (!s || index < 0 || index >= s->count) return;
  Entry& e = EntriesOf(s)[index];
  e.kindWord ^= kActive;
  const bool active = IsActive(e);
  // The count moves by one with the check mark instead of being recounted, and it is held at 0 or
  // above.
  if (PrivateData* p = Private()) p->activeCount = static_cast<int16_t>(std::max(0, p->activeCount + (active ? 1 : -1)));
  if (g_palette) SendMessage(g_palette, active ? kMarkActive : kMarkInactive, static_cast<WPARAM>(cell), 0);
}

// The pop-up of a long press: one item naming the entry, checked while it is active.
void PopupFor(HWND window, int cell) {
  SettingsHeader* s = Settings();
  if (!s || cell > s->count) return;
  // Taken by value, so the entry stays usable while the menu calls below run and may move the
  // settings block.
  const Entry e = EntriesOf(s)[cell - 1];
  int32_t point = HostGetMouseScreenPoint();
  int16_t rect[4] = {};
  HostGetItemScreenRect(window, static_cast<int16_t>(cell), rect);
  SendMessage(window, kPopupShown, static_cast<WPARAM>(cell), point);
  HMENU menu = CreatePopupMenu();
  const std::string text = ListText(e, false);
  AppendMenu(menu, MF_STRING, kPopupCommand, text.c_str());
  CheckMenuItem(menu, kPopupCommand, MF_BYCOMMAND | (IsActive(e) ? MF_CHECKED : MF_UNCHECKED));
  const int16_t chosen = HostTrackPopupMenu(menu, &point, rect);
  DestroyMenu(menu);
  // kPopupCommand (101) has bits inside this mask. A result with none of the masked bits set
  // leaves the entry as it was.
  if (chosen & 0x3FFF) Toggle(cell - 1, cell);
}

// Tells a click from a long press by polling the button. A release within 250 ms toggles the cell,
// and holding on longer opens the pop-up. A point outside the cells gives a number below 1 and is
// ignored.
void CellClick(HWND window, LPARAM lParam) {
  const int cell = static_cast<int>(SendMessage(window, kCellAtPoint, 0, lParam));
  if (cell < 1) return;
  const DWORD pressed = GetCurrentTime();
  while (HostIsMouseDown()) {
    // Unsigned subtraction keeps the elapsed time right even when the millisecond counter wraps
    // during the press.
    if (GetCurrentTime() - pressed > kLongPress) {
      PopupFor(window, cell);
      // Returning here keeps the press from also toggling the entry below, which would undo a
      // choice made in the pop-up.
      return;
    }
  }
  Toggle(cell - 1, cell);
}

// ---- Menus

const MenuEntry* MenuRow(const ToolParams* pb) {
  // msgData carries the handle of the menu table and the low word of msgArg the row, counted from
  // 0. The row has to fit completely into the handle's size, otherwise the result is null and the
  // callers do nothing.
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int16_t row = msgArgLo(pb);
  if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return nullptr;
  return &rows[row];
}

bool IsOn() {
  SettingsHeader* s = Settings();
  return s && s->on;
}

void UpdateMenu(const ToolParams* pb) {
  const MenuEntry* e = MenuRow(pb);
  if (!e) return;
  const int kind = e->kind & 0x3FF;
  const auto menu = static_cast<HMENU>(e->menu & 0xFFFF);
  // Menu entries count positions from 1, while MF_BYPOSITION counts from 0.
  const auto at = static_cast<UINT>(e->position - 1);
  const bool on = IsOn();
  int16_t documents = 0;
  HostGetSetValue(HV_DOCUMENT_COUNT, &documents, kValueGet);
  // With no document open the enabled state is left alone and only the check mark below is
  // updated. With one open, the palette item is available only while the smart mouse is on.
  if (documents != 0) {
    if (kind == kOnKind) EnableMenuItem(menu, at, MF_BYPOSITION | MF_ENABLED);
    if (kind == kWindowKind) EnableMenuItem(menu, at, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  }
  const bool checked = kind == kOnKind ? on : kind == kWindowKind ? PaletteOpen() : false;
  CheckMenuItem(menu, at, MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
}

int RunManager() {
  // InitManager reads the settings without testing the pointer, so the dialog must not open
  // without them.
  if (!Settings()) return 0;
  return DialogBox(g_instance, MAKEINTRESOURCE(1), ValueWindow(HV_DIALOG_OWNER), reinterpret_cast<DLGPROC>(&SMARTMOUSEMGRDLGPROC));
}

// Handles the on/off item and the palette item itself. Any other kind in a valid row opens the
// manager, and only then does the result come from the dialog.
int MenuCommand(const ToolParams* pb) {
  const MenuEntry* e = MenuRow(pb);
  if (!e) return 0;
  const int kind = e->kind & 0x3FF;
  if (kind == kWindowKind) {
    if (PaletteOpen()) {
      ClosePalette();
    } else {
      OpenPalette();
    }
    return 0;
  }
  if (kind == kOnKind) {
    SettingsHeader* s = Settings();
    if (!s) return 0;
    s->on = s->on ? 0 : 1;
    const bool on = s->on != 0;
    // The palette goes away with the smart mouse, in line with UpdateMenu, which greys its menu
    // item while the smart mouse is off.
    if (!on && PaletteOpen()) ClosePalette();
    SetToolTableFlags(on);
    if (!on) {
      HostClearFeedback();
      HostCall730();
    }
    return 0;
  }
  return RunManager();
}

// ---- The manager

Entry* Work() { return g_work ? static_cast<Entry*>(HostLockHandle(g_work)) : nullptr; }

// Packs an entry into one list item: kind word low, value high. The value passes through uint16_t
// first so that a negative one does not spread its sign over the kind. An active Angle of -30
// becomes 0xFFE20184, and EntryOfData turns the high word back into -30.
LPARAM ItemData(const Entry& e) { return static_cast<LPARAM>(static_cast<uint32_t>(e.kindWord) | static_cast<uint32_t>(static_cast<uint16_t>(e.value)) << 16); }

Entry EntryOfData(LPARAM data) {
  const auto d = static_cast<uint32_t>(data);
  return Entry{static_cast<uint16_t>(d & 0xFFFF), static_cast<int16_t>(d >> 16)};
}

HWND List() { return GetDlgItem(g_manager, kList); }

// Only notes the kind and invalidates. The dialog is invalidated as well as the frame because the
// picture is drawn from the dialog's own WM_PAINT.
void ShowPicture(int kind) {
  g_pictureKind = kind;
  HWND frame = GetDlgItem(g_manager, kPicture);
  if (frame) InvalidateRect(frame, nullptr, TRUE);
  InvalidateRect(g_manager, nullptr, FALSE);
}

void ShowPictureOf(int index) {
  Entry* w = Work();
  if (w && index >= 0 && index < g_workCount) ShowPicture(KindOf(w[index]));
}

// Rebuilds the list from the working copy. Each item carries its packed entry, and DrawItem paints
// from that data, not from the string added here.
void FillList(int top, int selection) {
  HWND list = List();
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  Entry* w = Work();
  for (int i = 0; w && i < g_workCount; ++i) {
    const std::string name = LoadText(kListString + KindOf(w[i]));
    const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), ItemData(w[i]));
  }
  // The scroll position is set before the selection, since LB_SETCURSEL scrolls by itself when the
  // selected row is out of view.
  SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(top, 0)), 0);
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// Both the working copy and the item data have to change: Keep reads the first, DrawItem the
// second. An index outside the list, such as -1 for no selection, is ignored.
void ToggleWork(int index) {
  Entry* w = Work();
  if (!w || index < 0 || index >= g_workCount) return;
  w[index].kindWord ^= kActive;
  HWND list = List();
  SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), ItemData(w[index]));
  RECT r{};
  SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  InvalidateRect(list, &r, TRUE);
}

void DrawPicture() {
  HWND frame = GetDlgItem(g_manager, kPicture);
  if (!frame) return;
  HDC dc = GetDC(frame);
  // The bitmap number is 199 plus the kind, so Horizontal (0x81, 129) shows bitmap 328.
  HostDrawBitmapResource(dc, 1, 1, g_instance, static_cast<int16_t>(kPictureBitmap + g_pictureKind), kSrcCopy);
  ReleaseDC(frame, dc);
}

void DrawItem(const DRAWITEMSTRUCT* d) {
  if (!d || d->CtlID != kList) return;
  RECT r = d->rcItem;
  // An item number of -1 means an empty list. There is no entry to decode then, but the focus
  // frame below may still be drawn.
  if (d->itemID != static_cast<UINT>(-1) && (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(d->hDC, &r, brush);
    DeleteObject(brush);
    // Decoded from the item data, so a row can be painted without looking into the working copy.
    const Entry e = EntryOfData(d->itemData);
    HGDIOBJ oldFont = SelectObject(d->hDC, GetStockObject(ANSI_VAR_FONT));
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::string text = ListText(e, true);
    TextOut(d->hDC, r.left + 35, r.top + 2, text.c_str(), static_cast<int>(text.size()));
    SelectObject(d->hDC, oldFont);
    // Black marks on a normal row, white ones on the highlight. The one-bit pictures take the
    // colours of the device context: ink black, paper white.
    const DWORD rop = selected ? kMergePaint : kSrcAnd;
    SetTextColor(d->hDC, RGB(0, 0, 0));
    SetBkColor(d->hDC, RGB(255, 255, 255));
    if (IsLineKind(KindOf(e))) HostDrawBitmapResource(d->hDC, static_cast<int16_t>(r.left + 19), r.top, g_instance, kLineMarkBitmap, rop);
    if (IsActive(e)) HostDrawBitmapResource(d->hDC, r.left, r.top, g_instance, kCheckBitmap, rop);
  }
  if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &r);
}

// Resizes the working copy to `count` entries, with room for at least one. g_work is replaced only
// on success, so after a failure the old handle and its entries remain in use. Pointers from
// Work() must be fetched again afterwards.
bool GrowWork(int count) {
  HostHandle h = g_work;
  HostSetHandleSize(&h, static_cast<int32_t>(std::max(count, 1) * sizeof(Entry)));
  if (HostMemError() != 0) return false;
  g_work = h;
  return true;
}

void Add() {
  // Must be filled before the dialog opens: ADDDLGPROC lists these kinds and maps the chosen row
  // back through the same vector.
  g_offer = OfferedKinds(Work(), g_workCount);
  if (g_offer.empty()) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  const LRESULT sel = SendMessage(List(), LB_GETCURSEL, 0, 0);
  // The new entry takes the selected row and pushes that entry down. Without a selection it goes
  // to the top, which is the highest priority.
  g_insertAt = sel < 0 ? 0 : static_cast<int>(sel);
  if (DialogBox(g_instance, MAKEINTRESOURCE(2), g_manager, reinterpret_cast<DLGPROC>(&ADDDLGPROC)) != IDOK) return;
  if (!GrowWork(g_workCount + 1)) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  Entry* w = Work();
  // Opens the gap from behind: with 5 entries and row 2 selected, entries 2 to 4 move to 3 to 5.
  // memmove is needed because the two ranges overlap.
  std::memmove(w + g_insertAt + 1, w + g_insertAt, static_cast<size_t>(g_workCount - g_insertAt) * sizeof(Entry));
  w[g_insertAt] = g_added;
  ++g_workCount;
  HWND list = List();
  const std::string name = LoadText(kListString + KindOf(g_added));
  SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(g_insertAt), reinterpret_cast<LPARAM>(name.c_str()));
  SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(g_insertAt), ItemData(g_added));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(g_insertAt), 0);
  EnableWindow(GetDlgItem(g_manager, kDeleteButton), TRUE);
  ShowPictureOf(g_insertAt);
}

// Delete changes the working copy only; the active count follows on OK.
void Delete() {
  HWND list = List();
  const LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (sel < 0 || sel >= g_workCount) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  const int i = static_cast<int>(sel);
  Entry* w = Work();
  // Closes the gap: deleting row 1 of 4 moves two entries down by one. The handle keeps its size.
  std::memmove(w + i, w + i + 1, static_cast<size_t>(g_workCount - i - 1) * sizeof(Entry));
  --g_workCount;
  SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
  // The selection stays on the same row, which now holds the following entry, or goes to the new
  // last row. When the list is empty this is -1 and the Delete button is disabled until Add
  // enables it again.
  const int next = std::min(i, g_workCount - 1);
  if (next >= 0) {
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
    ShowPictureOf(next);
  } else {
    EnableWindow(GetDlgItem(g_manager, kDeleteButton), FALSE);
  }
}

// Double-clicking a kind without a value does nothing. Otherwise the dialog leaves the typed
// number in g_editValue, and it is stored here only after OK.
void EditEntry(int index) {
  Entry* w = Work();
  if (!w || index < 0 || index >= g_workCount || !HasValue(KindOf(w[index]))) return;
  g_editIndex = index;
  if (DialogBoxParam(g_instance, MAKEINTRESOURCE(3), g_manager, reinterpret_cast<DLGPROC>(&EDITDLGPROC), 0) != IDOK) return;
  // The dialog ran in between, so the working copy is locked again. A Multiple Lengths step typed
  // as 20 is then stored as 1280.
  w = Work();
  w[index].value = StoredValue(KindOf(w[index]), g_editValue);
  HWND list = List();
  SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), ItemData(w[index]));
  RECT r{};
  SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  InvalidateRect(list, &r, TRUE);
}

// OK: the settings take the working copy. A record that cannot grow keeps the dialog open.
bool Keep() {
  PrivateData* p = Private();
  if (!p) return false;
  HostHandle s = p->settings;
  // 13 header bytes plus 4 per entry, 61 for twelve. The resize comes before any write, so a
  // failure leaves the settings as they were.
  HostSetHandleSize(&s, static_cast<int32_t>(sizeof(SettingsHeader) + static_cast<size_t>(g_workCount) * sizeof(Entry)));
  if (HostMemError() != 0) {
    MessageBeep(static_cast<UINT>(-1));
    return false;
  }
  p = Private();
  // Resizing takes the handle by address and may change it, so the private block receives the
  // result before anything is written through it.
  p->settings = s;
  auto* head = static_cast<SettingsHeader*>(HostLockHandle(s));
  head->sourceLines = IsDlgButtonChecked(g_manager, kSourceLines) ? 1 : 0;
  head->smartPointers = IsDlgButtonChecked(g_manager, kSmartPointers) ? 1 : 0;
  head->range = g_range;
  head->within = g_within;
  head->count = static_cast<int16_t>(g_workCount);
  if (g_workCount) std::memcpy(EntriesOf(head), Work(), static_cast<size_t>(g_workCount) * sizeof(Entry));
  // Counted anew because toggles, additions and deletions in the manager did not touch the active
  // count.
  p->activeCount = static_cast<int16_t>(CountActive(EntriesOf(head), g_workCount));
  HostPaletteRefresh(HostFindPaletteWindow(kSignature));
  return true;
}

// Shared by OK and Cancel. Keep must have run before this on OK, since the working copy is freed
// here.
void EndManager(int result) {
  if (g_work) HostFreeHandle(g_work);
  g_work = 0;
  g_workCount = 0;
  EndDialog(g_manager, result);
}

bool InitManager(HWND dialog, LPARAM lParam) {
  HostInitDialog(dialog, lParam);
  g_manager = dialog;
  HWND list = GetDlgItem(dialog, kList);
  // The list's own procedure is kept because LISTBOXSUBCLASSPROC passes every message on to it.
  g_listProc = reinterpret_cast<WNDPROC>(SetWindowLong(list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&LISTBOXSUBCLASSPROC)));
  HDC dc = GetDC(dialog);
  // Width of the check mark column, about a sixth of an inch: 15 pixels at 96 dots per inch, 19 at
  // 120.
  g_checkWidth = GetDeviceCaps(dc, LOGPIXELSX) * 166 / 1000;
  ReleaseDC(dialog, dc);
  SettingsHeader* s = Settings();
  g_range = s->range;
  g_within = s->within;
  // The limits are 16.16 like the variable, so the field accepts 0 to 999 points.
  HostBindDialogControl(dialog, kRangeEdit, kBindFixed, 0, 0, 999 << 16, &g_range);
  HostBindDialogControl(dialog, kRangeSpin, kBindUnitLabel, 0, kRangeEdit, 0, nullptr);
  HostBindDialogControl(dialog, kWithinEdit, kBindFixed, 0, 0, 999 << 16, &g_within);
  HostBindDialogControl(dialog, kWithinSpin, kBindUnitLabel, 0, kWithinEdit, 0, nullptr);
  CheckDlgButton(dialog, kSourceLines, s->sourceLines ? 1 : 0);
  CheckDlgButton(dialog, kSmartPointers, s->smartPointers ? 1 : 0);
  const int count = std::max<int>(s->count, 0);
  // Room for at least one entry, so an empty list still gets a handle that Add can grow.
  g_work = HostAllocHandle(static_cast<int32_t>(std::max(count, 1) * sizeof(Entry)), 2);
  if (!g_work || HostMemError() != 0) {
    g_work = 0;
    MessageBeep(static_cast<UINT>(-1));
    EndDialog(dialog, 0);
    return false;
  }
  // The allocation above may have moved the settings, so the pointer is fetched again before
  // copying.
  s = Settings();
  g_workCount = count;
  if (count) std::memcpy(Work(), EntriesOf(s), static_cast<size_t>(count) * sizeof(Entry));
  FillList(0, 0);
  // 328 - 199 is 129, the Horizontal kind, so the dialog opens with that picture.
  g_pictureKind = kStartPicture - kPictureBitmap;
  EnableWindow(GetDlgItem(dialog, kDeleteButton), count > 0);
  return true;
}

// ---- Dragging an entry in the list

int RowHeight(HWND list) {
  // At least 1, because the callers divide by it.
  const LRESULT h = SendMessage(list, LB_GETITEMHEIGHT, 0, 0);
  return h > 0 ? static_cast<int>(h) : 1;
}

// The visible row under the client point, limited to the visible rows and the last item.
int TargetAt(HWND list, POINT at) {
  // With top row 3, a row height of 13 and y at 40, the pointer is on visible row 3, which is item
  // 6. A point above the list counts as its first visible row.
  const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  int row = at.y < 0 ? 0 : at.y / RowHeight(list);
  row = std::clamp(row, 0, kVisibleRows - 1);
  return std::min(top + row, g_workCount - 1);
}

// DrawFocusRect works by exclusive or, so a second call for the same item at the same scroll
// position removes the frame. Item -1 stands for no frame and draws nothing.
void FocusFrame(HWND list, int item) {
  if (item < 0) return;
  RECT r{};
  SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
  HDC dc = GetDC(list);
  DrawFocusRect(dc, &r);
  ReleaseDC(list, dc);
}

// Runs its own loop until the button is released, framing the row the entry would land on. Nothing
// in the working copy changes before the drop, and a drop on the starting row changes nothing at
// all.
void DragEntry(HWND list) {
  const int source = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  if (source < 0 || source >= g_workCount) return;
  RECT client{};
  GetClientRect(list, &client);
  const int h = RowHeight(list);
  int target = -1;
  POINT at{};
  SetCapture(list);
  while (HostMouseStillDown()) {
    GetCursorPos(&at);
    ScreenToClient(list, &at);
    const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
    // Scrolls down one row per pass while the pointer is within one row below the list. With 12
    // entries the top row stops at 5, so the last seven stay visible.
    if (at.y >= client.bottom && at.y < client.bottom + h && g_workCount > kVisibleRows && top < g_workCount - kVisibleRows) {
      // The frame is removed before scrolling, while the item is still where it was drawn. Setting
      // the target to -1 makes the code below frame the new row.
      FocusFrame(list, target);
      target = -1;
      SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(top + 1), 0);
    } else if (at.y < 0 && at.y >= -h && top > 0) {
      FocusFrame(list, target);
      target = -1;
      SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(top - 1), 0);
    }
    const int now = TargetAt(list, at);
    if (now != target) {
      FocusFrame(list, target);
      target = now;
      FocusFrame(list, target);
    }
  }
  ReleaseCapture();
  // Removes the last frame. From here the drop position is worked out from the pointer alone.
  FocusFrame(list, target);
  GetCursorPos(&at);
  ScreenToClient(list, &at);
  const bool inside = at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom;
  // Letting go outside the list cancels the move.
  if (!inside) return;
  target = TargetAt(list, at);
  Entry* w = Work();
  std::vector<Entry> entries(w, w + g_workCount);
  if (!MoveEntry(entries, source, target)) return;
  // A move keeps the number of entries, so they fit back into the same handle.
  std::memcpy(w, entries.data(), entries.size() * sizeof(Entry));
  const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  // The list is rebuilt at its current scroll position with the moved entry selected.
  FillList(top, target);
  ShowPictureOf(target);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Strings, bitmaps, cursors and dialogs are loaded from this instance, so it has to be set
  // before the first message.
  g_instance = instance;
  return 1;
}

// Every message goes on to the list's own procedure after what the manager does with it.
DX_EXPORT LRESULT LISTBOXSUBCLASSPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = g_listProc;
  switch (msg) {
    case WM_LBUTTONDOWN: {
      POINT at{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      // Worked out in client coordinates, before ClientToScreen changes the point for the
      // comparison with the window rectangle. A click below the last entry gives a row that
      // ToggleWork ignores.
      const int row = at.y / RowHeight(window);
      RECT outer{};
      GetWindowRect(window, &outer);
      ClientToScreen(window, &at);
      // Only the strip at the left edge holds check marks. A click there toggles, and the list
      // still receives the message and selects the row.
      if (at.x >= outer.left && at.x < outer.left + g_checkWidth) {
        const int top = static_cast<int>(SendMessage(window, LB_GETTOPINDEX, 0, 0));
        ToggleWork(top + row);
      }
      break;
    }
    case WM_MOUSEMOVE:
      // Moving with the left button down starts a drag, and DragEntry does not return until the
      // button is up.
      if (wParam & MK_LBUTTON) DragEntry(window);
      break;
    case WM_CHAR:
      if (wParam == ' ') ToggleWork(static_cast<int>(SendMessage(window, LB_GETCURSEL, 0, 0)));
      break;
    default:
      break;
  }
  return previous ? CallWindowProc(previous, window, msg, wParam, lParam) : DefWindowProc(window, msg, wParam, lParam);
}

DX_EXPORT BOOL SMARTMOUSEMGRDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitManager(dialog, lParam);
      return TRUE;
    // Windows sends this while the dialog is being created, before WM_INITDIALOG, so g_manager is
    // not set yet and the list is looked up through `dialog`.
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!m || m->CtlID != kList) return FALSE;
      HWND list = GetDlgItem(dialog, kList);
      HDC dc = GetDC(list ? list : dialog);
      HGDIOBJ font = list ? static_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0)) : 0;
      HGDIOBJ old = font ? SelectObject(dc, font) : 0;
      const DWORD extent = GetTextExtent(dc, "elephant", 8);
      if (old) SelectObject(dc, old);
      ReleaseDC(list ? list : dialog, dc);
      // The high word of the text extent is the height, and the row is kept at least one pixel
      // high.
      m->itemHeight = std::max<UINT>(HIWORD(extent), 1);
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_PAINT:
      DrawPicture();
      // FALSE leaves the message to the dialog's default handling, which still has to validate the
      // window.
      return FALSE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }
  const int id = LOWORD(wParam);
  // In the 16-bit layout of WM_COMMAND the notification code is the high word of lParam, and
  // wParam holds the control number.
  const int code = HIWORD(lParam);
  switch (id) {
    case kList:
      if (code == LBN_SELCHANGE) {
        ShowPictureOf(static_cast<int>(SendMessage(List(), LB_GETCURSEL, 0, 0)));
      } else if (code == LBN_DBLCLK) {
        EditEntry(static_cast<int>(SendMessage(List(), LB_GETCURSEL, 0, 0)));
      }
      return TRUE;
    case kAddButton:
      Add();
      return TRUE;
    case kDeleteButton:
      Delete();
      return TRUE;
    case IDOK:
      // A failed Keep leaves the dialog and the working copy in place, so the user can try again
      // or cancel.
      if (Keep()) EndManager(IDOK);
      return TRUE;
    case IDCANCEL:
      EndManager(0);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {

// Sets default, limits and enabled state of the value edit for a kind. The first call binds the
// edit to g_newValue, and later ones change the limits and rebind. The default is written first
// because the edit is tied to that variable.
void ApplyNewRule(HWND dialog, uint8_t kind, bool bound) {
  int16_t resolution = HostGetResolution();
  const NewValueRule r = NewRule(kind, resolution);
  g_newValue = r.value;
  HWND edit = GetDlgItem(dialog, kValueEdit);
  if (!bound) {
    HostBindDialogControl(dialog, kValueEdit, kBindInteger, 0, r.minimum, r.maximum, &g_newValue);
  } else {
    SendMessage(edit, HCM_SETMIN, 0, r.minimum);
    SendMessage(edit, HCM_SETMAX, 0, r.maximum);
    SendMessage(edit, HCM_REBIND, 1, 0);
  }
  EnableWindow(edit, r.enabled);
}

// Maps the selected row back to a kind, which works as long as the rows are in the order of
// g_offer. No selection gives 0, which is not a kind, and OK then does nothing.
uint8_t ChosenKind(HWND dialog) {
  const LRESULT i = SendDlgItemMessage(dialog, kKindList, CB_GETCURSEL, 0, 0);
  return i >= 0 && i < static_cast<LRESULT>(g_offer.size()) ? g_offer[static_cast<size_t>(i)] : 0;
}

}  // namespace

DX_EXPORT BOOL ADDDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      HWND list = GetDlgItem(dialog, kKindList);
      for (uint8_t kind : g_offer) {
        std::string text = LoadText(kOfferString + kind).substr(0, 50);
        SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      // The Windows layer's drop-down shows every item it holds; its window is the closed
      // field, so it is not made taller (that would cover the value edit).
      SendMessage(list, CB_SETCURSEL, 0, 0);
      ApplyNewRule(dialog, g_offer.empty() ? 0 : g_offer[0], false);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kKindList && HIWORD(lParam) == CBN_SELCHANGE) {
        ApplyNewRule(dialog, ChosenKind(dialog), true);
        return TRUE;
      }
      if (id == IDOK) {
        const uint8_t kind = ChosenKind(dialog);
        if (!kind) return TRUE;
        // A new entry starts switched on. A Multiple Lengths step of 72 is stored as 4608.
        g_added = Entry{static_cast<uint16_t>(kind | kActive), StoredValue(kind, g_newValue)};
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

DX_EXPORT BOOL EDITDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      Entry* w = Work();
      if (!w || g_editIndex < 0 || g_editIndex >= g_workCount) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      const Entry e = w[g_editIndex];
      // The field works in display units: a stored step of 1280 appears as 20, and EditEntry
      // scales it back after OK.
      g_editValue = static_cast<int16_t>(ShownValue(e));
      int32_t minimum = 0, maximum = 0;
      EditRange(KindOf(e), &minimum, &maximum);
      HostBindDialogControl(dialog, kEditValue, kBindInteger, 0, minimum, maximum, &g_editValue);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

DX_EXPORT intptr_t SmartMousePaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WM_DESTROY:
      // Also covers a window destroyed without ClosePalette, so no later message goes to a dead
      // handle.
      g_palette = 0;
      return HostDefPaletteProc(window, msg, wParam, lParam);
    case WM_ERASEBKGND:
      HostEraseBackground(window, wParam, 0);
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      // The float window's default handling comes first, then the cell. All three buttons act
      // alike, and a double-click counts as another click.
      HostDefFloatWindowProc(window, msg, wParam, lParam);
      CellClick(window, lParam);
      return 0;
    case PM_SETUP: {
      // The default handling runs first, so the id, signature and title set below are not
      // overwritten by it. The title is limited to 12 characters and its terminator.
      const intptr_t answer = HostDefPaletteProc(window, msg, wParam, lParam);
      auto* record = reinterpret_cast<PaletteRecord*>(lParam);
      if (record) {
        record->words[0] = kPaletteId;
        record->signature = kSignature;
        if (record->title) LoadString(g_instance, kTitleString, record->title, 13);
      }
      return answer;
    }
    case PM_REFRESH: {
      SettingsHeader* s = Settings();
      // The new number of entries is stored in the window before the relayout is requested, since
      // OK in the manager may have changed it.
      SetWindowWord(window, 2, static_cast<WORD>(s ? s->count : 0));
      HostPaletteRelayout(GetParent(window));
      return HostDefPaletteProc(window, msg, wParam, lParam);
    }
    case PM_TOOL_QUERY:
      return HostPaletteToolQuery(kSignature, lParam);
    case PM_DOUBLE_CLICK:
      HostPaletteToolNotify(HostFindTool(kSignature));
      return 1;
    case PM_LAYOUT: {
      auto* record = reinterpret_cast<PaletteRecord*>(lParam);
      SettingsHeader* s = Settings();
      // Without settings the palette is laid out with no cells.
      const int16_t count = s ? s->count : 0;
      if (record) {
        record->words[0] = 118;
        record->words[4] = 26;
        record->words[5] = 18;
        record->words[1] = count;
        HostPaletteGrid(count, &record->words[3], &record->words[2]);
        record->words[6] = 0;
      }
      return HostDefPaletteProc(window, msg, wParam, lParam);
    }
    case PM_DRAW_CELL: {
      SettingsHeader* s = Settings();
      const int cell = static_cast<int>(wParam);
      // Cells count from 1, so cell 1 shows entry 0. The upper limit guards against a cell that no
      // longer has an entry.
      if (!s || cell < 1 || cell > s->count || !lParam) return 0;
      const Entry e = EntriesOf(s)[cell - 1];
      const auto* r = reinterpret_cast<const int16_t*>(lParam);
      HDC dc = GetDC(window);
      // An unknown kind has picture index -1 and falls back to the first picture, as 999 is not
      // one of the cell bitmaps.
      HostDrawBitmapResource(dc, r[0], r[1], g_instance, static_cast<int16_t>(kFirstCellBitmap + std::max(PictureIndex(KindOf(e)), 0)), kSrcCopy);
      HostPaletteMarkCell(dc, r[1], r[0]);
      ReleaseDC(window, dc);
      // The bitmap has just covered the cell, so the mark of an active entry is requested after
      // it.
      if (IsActive(e)) SendMessage(window, kMarkActive, wParam, 0);
      return 0;
    }
    case PM_CURRENT_CELL:
    case kPopupShown:
      return 0;
    default:
      return HostDefPaletteProc(window, msg, wParam, lParam);
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  static bool dispatchSet = false;
  // The dispatch pointer is handed over once, ahead of the first host call made through it.
  if (!dispatchSet) {
    dx::host::SetHostDispatch(pb->hostDispatch);
    dispatchSet = true;
  }
  g_toolData = pb->toolData;
  switch (msg) {
    case TM_INIT: {
      pb->toolData = MakePrivate();
      // g_toolData was read before the block existed, so it has to be set again for the helpers
      // called below.
      g_toolData = pb->toolData;
      // Brings the tool table into line with the default record, in which the smart mouse is off.
      // It runs even when the block could not be made.
      SetToolTableFlags(false);
      if (!pb->toolData) {
        *result = 1;
        return;
      }
      const std::string on = LoadText(kOnMenuString), window = LoadText(kWindowMenuString);
      HostInsertMenuItem(on.c_str(), kOnKind, kSignature, 14, nullptr);
      HostInsertMenuItem(window.c_str(), kWindowKind, kSignature, 32000, nullptr);
      return;
    }
    case TM_QUIT:
      // The palette closes first because its procedure reads the settings freed on the next line.
      if (g_palette) ClosePalette();
      if (pb->toolData) FreePrivate(pb->toolData);
      pb->toolData = 0;
      g_toolData = 0;
      return;
    case TM_OPEN_MANAGER:
      *result = RunManager();
      return;
    case TM_MENU_UPDATE:
      UpdateMenu(pb);
      return;
    case TM_MENU_COMMAND:
      *result = MenuCommand(pb);
      return;
    case TM_TRACK_POINT: {
      PrivateData* p = Private();
      SettingsHeader* head = Settings();
      if (!p || !head) return;
      const int16_t active = p->activeCount;
      uint16_t cursors[kCursorCount];
      std::memcpy(cursors, p->cursors, sizeof cursors);
      // The engine calls the host, which may move handles: it works on copies.
      const SettingsHeader settings = *head;
      // A negative count is taken as an empty list. The engine receives all entries, with the
      // number of active ones passed separately.
      const std::vector<Entry> entries(EntriesOf(head), EntriesOf(head) + std::max<int>(head->count, 0));
      TrackPoint(settings, entries.data(), active, cursors, reinterpret_cast<LongPt*>(pb->msgArg));
      return;
    }
    default:
      return;
  }
}
