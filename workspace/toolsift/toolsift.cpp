// The tool picker (Aask): with SPACE held while the host starts its tools, the dialog
// "ToolSifter" lists every tool file of the tool folder, enabled (.dxt) or disabled (.dxd), lets
// the user switch tools on and off and keep named sets of them, and renames the files: for good
// (OK), or for this start only (Temporary: the second start-up phase renames them back).
//
// The host sends the first start-up phase to this tool before the other tools start and reads
// the tool folder again afterwards, so the renames decide what this very start loads.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dialog_place.h"
#include "host/dialogbind.h"
#include "host/services.h"
#include "host/tool.h"
#include "tool_list.h"
#include "tool_reader.h"
#include "tool_sets.h"
#include "windows.h"

using namespace toolsift;

DX_EXPORT BOOL TOOLSIFTERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL TOOLSAVEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT TOOLLISTPROC(HWND list, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

enum : int {
  kSaveLabel = 3000,
  kOk = 3001,
  kCancel = 3002,
  kTemporary = 3003,
  kRevert = 3004,
  kNoTools = 3005,
  kAllTools = 3006,
  kSave = 3007,
  kDelete = 3008,
  kSetList = 3010,
  kToolList = 3011,
  kDivider = 3012,
  kSaveName = 3013,
  kHelp = 3014,
};

enum : UINT {
  kCategoryNames = 3000,  // + category
  kTypeHeading = 3101,
  kNameHeading = 3102,
  kFileHeading = 3103,
  kDeleteQuestion = 3200,
  kDeleteCaption = 3201,
  kUntitled = 4000,
  kNoSets = 4001,
  kLoaderName = 5999,
  kDuplicateName = 6000,
  kErrorCaption = 6001,
  kCannotRead = 6002,
  kCannotSave = 6003,
};

constexpr int kRowHeight = 17;
constexpr int kCheckRight = 18;  // the check column: x 2..18 of a row
constexpr int kPictureRight = 45;
constexpr int kTypeX = 45, kFileX = 100, kNameX = 180;
constexpr int kHeadingHeight = 16;
constexpr DWORD kTypeAheadMs = 1000;
constexpr size_t kTypedMax = 30;

HINSTANCE g_instance = 0;

// The folder the tool files were listed in, kept from the first phase to the second (the host's
// current directory is its own again by then), and the renames Temporary made.
char g_folder[260] = {};
HostHandle g_renames = 0;

// The picker while its dialog is open.
struct Picker {
  HWND dialog = 0;
  HWND list = 0;
  HWND sets = 0;
  ToolList tools;
  ToolSets saved;
  // A row number means a position in this order. EntryAtRow and RowOfEntry translate between rows
  // and entries, so code that has a row must pass through them before calling Entry.
  SortMode mode = kByName;
  bool colour = true;
  bool painted = false;
  // Set only inside RedrawChecks; while it is true DrawToolRow limits itself to the check column.
  bool checksOnly = false;
  HBITMAP check = 0;
  HBITMAP picture = 0;
  WNDPROC listProc = nullptr;
  // TypeAhead appends while at most 30 characters are held, so the longest text is 31 characters
  // and the zero, which fills the 32 bytes.
  char typed[kTypedMax + 2] = {};
  DWORD lastChar = 0;
  int setsHeight = 0;  // the closed height of the sets list
};
Picker g;

// A missing string gives an empty result, and a longer one is cut to what the 256-byte buffer
// holds.
std::string Text(UINT id) {
  char buffer[256] = {};
  const int n = LoadString(g_instance, id, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

void ShowError(HWND owner, UINT id) { MessageBox(owner, Text(id).c_str(), Text(kErrorCaption).c_str(), MB_OK); }

// The pointer leads into the list's handle, so it is fetched anew for each use and not kept.
ToolFileEntry* Entry(int index) {
  ToolFileEntry* e = g.tools.At();
  return e && index >= 0 && index < g.tools.count ? &e[index] : nullptr;
}

// ---- drawing

COLORREF CategoryColour(int category, COLORREF background) {
  static const COLORREF kColours[9] = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 128, 0),
                                       RGB(128, 128, 0), RGB(128, 0, 128), RGB(0, 0, 0),     RGB(128, 128, 0),
                                       RGB(0, 128, 128)};
  // A category outside 1..8 takes the black of entry 6.
  const COLORREF c = kColours[category >= 1 && category <= 8 ? category : 6];
  const int near = std::abs(GetRValue(c) - GetRValue(background)) + std::abs(GetGValue(c) - GetGValue(background)) +
                   std::abs(GetBValue(c) - GetBValue(background));
  // The three channel differences are added up, and a sum under 64 counts as unreadable on this
  // background. Category 8 is (0, 128, 128); on (0, 120, 150) the sum is 0 + 8 + 22 = 30, so the
  // text is drawn in the inverse, (255, 127, 127).
  if (near < 64) return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
  return c;
}

// A monochrome bitmap centred in [left, right) of the row, its marks in the text colour.
void DrawCentred(HDC dc, HBITMAP bits, int left, int right, const RECT& row) {
  if (!bits) return;
  BITMAP info{};
  GetObject(bits, sizeof info, &info);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bits);
  const int x = left + (right - left - info.bmWidth) / 2;
  const int y = row.top + (row.bottom - row.top - info.bmHeight) / 2;
  // Copying a monochrome bitmap to a colour device turns its 0 bits into the text colour and its 1
  // bits into the background colour. The caller must therefore have set both on `dc`, as
  // DrawToolRow does before its first call.
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

// Copies the dialog's own font with another weight and style. Each call creates a font that the
// caller has to select out of its device context and delete.
HFONT DialogFont(int weight, bool italic, bool underline = false) {
  LOGFONT lf{};
  const HFONT font = static_cast<HFONT>(SendMessage(g.dialog, WM_GETFONT, 0, 0));
  if (font) GetObject(font, sizeof lf, &lf);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  return CreateFontIndirect(&lf);
}

void DrawToolRow(const DRAWITEMSTRUCT* d) {
  const int index = EntryAtRow(g.tools, g.mode, static_cast<int>(d->itemID));
  const ToolFileEntry* e = Entry(index);
  if (!e) return;
  HDC dc = d->hDC;
  const bool selected = (d->itemState & ODS_SELECTED) != 0;
  const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  RECT r = d->rcItem;
  // Narrowing the filled area leaves the picture and the texts to the right of the check column on
  // the screen, since this kind of redraw does not draw them again.
  if (g.checksOnly) r.right = static_cast<int16_t>(std::min<int>(r.right, r.left + kCheckRight));
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  const COLORREF oldText = SetTextColor(dc, text);
  const COLORREF oldBack = SetBkColor(dc, back);
  if (e->enabled) DrawCentred(dc, g.check, r.left + 2, r.left + kCheckRight, r);
  if (!g.checksOnly) {
    DrawCentred(dc, g.picture, r.left + kCheckRight, r.left + kPictureRight, r);
    // A superseded entry is shown in italics.
    HFONT font = DialogFont(FW_NORMAL, e->superseded != 0);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int y = r.top + 1;
    const std::string category = Text(kCategoryNames + static_cast<UINT>(e->category));
    // On a monochrome display the category is written in the plain text colour, which already
    // follows the selection.
    SetTextColor(dc, g.colour ? CategoryColour(e->category, back) : text);
    TextOut(dc, r.left + kTypeX, y, category.c_str(), static_cast<int>(category.size()));
    SetTextColor(dc, text);
    // The file is shown by its enabled name, whatever its extension now.
    char file[sizeof e->fileName] = {};
    std::memcpy(file, e->fileName, sizeof file - 1);
    // Only the last letter differs between the two extensions, so "ldpaint.dxd" is shown as
    // "ldpaint.dxt".
    if (const size_t n = std::strlen(file)) file[n - 1] = 't';
    TextOut(dc, r.left + kFileX, y, file, static_cast<int>(std::strlen(file)));
    TextOut(dc, r.left + kNameX, y, e->toolName, static_cast<int>(strnlen(e->toolName, sizeof e->toolName)));
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  // The focus rectangle is drawn by inverting pixels, so a second one over the first erases it. A
  // check-only redraw leaves it out because the one on the screen is still there.
  if (!g.checksOnly && (d->itemState & ODS_FOCUS)) DrawFocusRect(dc, &d->rcItem);
}

// The strip is the 16 pixels directly above the list, in the dialog's client area. Painting and
// hit testing both take it from here, so the headings and their click areas stay together.
RECT HeadingStrip() {
  RECT list{};
  dxws::GetDlgItemClientRect(g.dialog, kToolList, &list);
  return RECT{list.left, static_cast<int16_t>(list.top - kHeadingHeight), list.right, list.top};
}

void DrawColumnHeadings(HDC dc) {
  const RECT strip = HeadingStrip();
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &strip, brush);
  DeleteObject(brush);
  HFONT font = DialogFont(FW_BOLD, false);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  struct Heading {
    UINT text;
    int x;
    SortMode mode;
  };
  for (const Heading& h : {Heading{kTypeHeading, kTypeX, kByType}, Heading{kFileHeading, kFileX, kByFile},
                           Heading{kNameHeading, kNameX, kByName}}) {
    const std::string t = Text(h.text);
    const int x = strip.left + h.x;
    TextOut(dc, x, strip.top, t.c_str(), static_cast<int>(t.size()));
    // Only the heading of the current sort order gets the underline drawn below. It lies on the
    // last pixel line of the text: with the strip at 40 and a text height of 13, at y = 52.
    if (h.mode != g.mode) continue;
    const int width = LOWORD(GetTextExtent(dc, t.c_str(), static_cast<int>(t.size())));
    const int y = strip.top + tm.tmHeight - 1;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveTo(dc, x, y);
    LineTo(dc, x + width, y);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldText);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// Only the check column is drawn again.
void RedrawChecks() {
  RECT r{};
  GetClientRect(g.list, &r);
  r.right = static_cast<int16_t>(std::min<int>(r.right, kCheckRight));
  g.checksOnly = true;
  InvalidateRect(g.list, &r, FALSE);
  // The update forces the rows to be drawn now, while `checksOnly` is still true. Left to a later
  // paint message, they would be drawn in full.
  UpdateWindow(g.list);
  g.checksOnly = false;
}

// ---- the list

void ToggleToolRow(int row) {
  // With nothing selected the list box reports a negative row, which ends here.
  if (row < 0) return;
  ToggleEntry(g.tools, EntryAtRow(g.tools, g.mode, row));
  RedrawChecks();
}

int SelectedRow() { return static_cast<int>(SendMessage(g.list, LB_GETCURSEL, 0, 0)); }

// Type-ahead: the first entry, in name order (file order when sorted by file), whose name is not
// below what was typed, else the last.
void TypeAhead(char c) {
  const DWORD now = GetTickCount();
  size_t length = std::strlen(g.typed);
  // The tick difference is unsigned, so it stays right when the counter wraps to 0. More than a
  // second since the last character, or a full buffer, starts a new text.
  if (now - g.lastChar > kTypeAheadMs || length > kTypedMax) {
    // The space bar also toggles the selected row, so a space never begins a text. Within a second
    // of another character it is part of the name, as in "Probe P".
    if (c == ' ') return;
    length = 0;
  }
  g.typed[length] = c;
  g.typed[length + 1] = 0;
  g.lastChar = now;
  // Sorted by type, the rows do not follow the names, so the search runs in name order and the
  // entry found is turned back into a row of the visible order afterwards.
  const SortMode by = g.mode == kByFile ? kByFile : kByName;
  int found = -1;
  for (int row = 0; row < g.tools.count; ++row) {
    found = EntryAtRow(g.tools, by, row);
    const ToolFileEntry* e = Entry(found);
    // Without a break, `found` keeps the entry of the last row visited, which gives the last name
    // when the text lies beyond them all. With an empty list it stays -1.
    if (e && lstrcmpi(by == kByFile ? e->fileName : e->toolName, g.typed) >= 0) break;
  }
  const int row = RowOfEntry(g.tools, g.mode, found);
  if (row >= 0 && row != SelectedRow()) SendMessage(g.list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

bool ClickColumnHeading(int x, int y) {
  const RECT strip = HeadingStrip();
  if (y < strip.top || y >= strip.bottom || x < strip.left || x >= strip.right) return false;
  // Measured from the strip's left edge: 45..99 is the type, 100..179 the file and 180 onwards the
  // name. With the strip at 10, a click at x = 120 gives 110 and sorts by file. Left of 45 the
  // order stays as it is.
  const int at = x - strip.left;
  SortMode mode = g.mode;
  if (at >= kTypeX && at < kFileX) {
    mode = kByType;
  } else if (at >= kFileX && at < kNameX) {
    mode = kByFile;
  } else if (at >= kNameX) {
    mode = kByName;
  }
  if (mode == g.mode) return false;
  g.mode = mode;
  InvalidateRect(g.dialog, &strip, TRUE);
  // The list box items carry no data of their own, so repainting is enough to reorder them. The
  // selection stays on its row number and may now stand on another tool.
  InvalidateRect(g.list, nullptr, TRUE);
  return true;
}

// ---- the sets

// The sets list as tall as its items need (one more row for the closed field).
void FitSetList() {
  const int items = static_cast<int>(SendMessage(g.sets, CB_GETCOUNT, 0, 0));
  // With 3 sets, an item height of 16 and a closed height of 20, this gives 4 * 16 + 20 = 84.
  const int height = (items + 1) * HostGetListItemHeight(static_cast<HostWinHandle>(g.sets)) + g.setsHeight;
  RECT r{};
  dxws::GetDlgItemClientRect(g.dialog, kSetList, &r);
  SetWindowPos(g.sets, 0, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Puts a placeholder at index 0 while the count is 0. Choosing it changes nothing, because
// ApplyToolSet and DeleteSelectedSet both turn away an index that is not below the count.
void ShowNoSets() {
  SendMessage(g.sets, CB_RESETCONTENT, 0, 0);
  SendMessage(g.sets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(kNoSets).c_str()));
  SendMessage(g.sets, CB_SETCURSEL, 0, 0);
  EnableWindow(GetDlgItem(g.dialog, kDelete), FALSE);
}

void FillSetList() {
  if (g.saved.count == 0) {
    ShowNoSets();
  } else {
    char name[kSetNameBytes];
    // Items go in by record order, because the list's selection is used directly as the record
    // index. A list that sorted its items would apply and delete the wrong sets.
    for (int i = 0; i < g.saved.count; ++i) {
      ToolSetName(g.saved, i, name);
      SendMessage(g.sets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendMessage(g.sets, CB_SETCURSEL, 0, 0);
  }
  FitSetList();
}

void WriteSets(HWND owner) {
  if (!WriteToolSets(kSetsFile, g.saved)) ShowError(owner, kCannotSave);
}

void DeleteSelectedSet() {
  const int index = static_cast<int>(SendMessage(g.sets, CB_GETCURSEL, 0, 0));
  if (index < 0 || index >= g.saved.count) return;
  char name[kSetNameBytes];
  ToolSetName(g.saved, index, name);
  const std::string question = Text(kDeleteQuestion) + name + "?";
  if (MessageBox(g.dialog, question.c_str(), Text(kDeleteCaption).c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  DeleteToolSet(g.saved, index);
  WriteSets(g.dialog);
  if (g.saved.count > 0) {
    SendMessage(g.sets, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    // The set that moved up into the gap becomes selected, or the new last one: deleting index 2
    // of 3 selects min(2, 1) = 1. Setting the selection from code sends no CBN_SELCHANGE, so the
    // tools' check marks do not change.
    SendMessage(g.sets, CB_SETCURSEL, static_cast<WPARAM>(std::min(index, g.saved.count - 1)), 0);
  } else {
    ShowNoSets();
  }
  FitSetList();
}

// ---- the dialog

void InitPicker(HWND dialog) {
  g.dialog = dialog;
  g.list = GetDlgItem(dialog, kToolList);
  g.sets = GetDlgItem(dialog, kSetList);
  dxws::CenterWindowOver(dialog, 0);
  HDC dc = GetDC(dialog);
  // One bit per pixel in a single plane gives 1, a monochrome display; four planes of one bit give
  // 4 and count as colour.
  g.colour = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) > 1;
  ReleaseDC(dialog, dc);
  // One empty item per entry; what a row shows is looked up when it is drawn.
  for (int i = 0; i < g.tools.count; ++i) SendMessage(g.list, LB_ADDSTRING, 0, 0);
  // The previous procedure is kept because TOOLLISTPROC hands on to it whatever it does not finish
  // itself.
  g.listProc = reinterpret_cast<WNDPROC>(SetWindowLong(g.list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&TOOLLISTPROC)));
  RECT r{};
  dxws::GetDlgItemClientRect(dialog, kSetList, &r);
  // Taken before FillSetList, which resizes the control through FitSetList and adds this height to
  // that of the items.
  g.setsHeight = r.bottom - r.top;
  if (ReadToolSets(kSetsFile, g.saved) == SetsResult::kShortRead) ShowError(0, kCannotRead);
  FillSetList();
}

void Command(HWND dialog, int id, int code) {
  switch (id) {
    case IDOK:
    case kOk:
      // Without a handle for the renames there is no record to undo, so these changes last.
      ApplyToolChanges(g.tools, g_folder, nullptr);
      EndDialog(dialog, 0);
      return;
    case IDCANCEL:
    case kCancel:
      EndDialog(dialog, 0);
      return;
    case kTemporary:
      // The renames are noted in `g_renames`, which lies outside Picker and so outlives the dialog
      // until the second phase undoes them. The dialog's result of 1 goes back through
      // RunToolChoice to the host.
      ApplyToolChanges(g.tools, g_folder, &g_renames);
      EndDialog(dialog, 1);
      return;
    case kRevert:
      if (ToolFileEntry* e = g.tools.At(); e && g.tools.Saved()) {
        // Copies whole entries back from the saved list, so every switch made since then is undone
        // at once, including those made by a set.
        std::memcpy(e, g.tools.Saved(), static_cast<size_t>(g.tools.count) * sizeof(ToolFileEntry));
      }
      RedrawChecks();
      return;
    case kNoTools:
    case kAllTools:
      for (int i = 0; i < g.tools.count; ++i) {
        ToolFileEntry* e = Entry(i);
        // A superseded file stays off even with All Tools, since another file of the same tool
        // takes its place.
        e->enabled = id == kAllTools && !e->superseded ? 1 : 0;
      }
      RedrawChecks();
      return;
    case kSave:
      DialogBoxParam(g_instance, MAKEINTRESOURCE(2), dialog, &TOOLSAVEDLGPROC, static_cast<LPARAM>(g.sets));
      // Saving may have added the first set, which ends the state in which ShowNoSets disabled the
      // button.
      if (g.saved.count > 0) EnableWindow(GetDlgItem(dialog, kDelete), TRUE);
      return;
    case kDelete:
      DeleteSelectedSet();
      return;
    case kSetList:
      if (code == CBN_SELCHANGE) {
        ApplyToolSet(g.saved, static_cast<int>(SendMessage(g.sets, CB_GETCURSEL, 0, 0)), g.tools);
        RedrawChecks();
      }
      return;
    case kToolList:
      if (code == LBN_DBLCLK) ToggleToolRow(SelectedRow());
      return;
    case kHelp:
      HostShowHelp();
      return;
    default:
      return;
  }
}

// Dialog 2: the new set's name; the set of every disabled tool is stored under it.
char g_setName[kSetNameBytes] = {};

void SaveSet(HWND dialog) {
  // Asked first because StoreToolSet would replace a set of the same name without a question. The
  // dialog stays open for another name; "Two off" passes beside "Two Off", since letter case
  // counts.
  if (FindToolSet(g.saved, g_setName) >= 0) {
    ShowError(dialog, kDuplicateName);
    return;
  }
  if (!StoreToolSet(g.saved, g_setName, g.tools)) {
    // No room for the record, or more disabled tools than a record holds: nothing is stored.
    ShowError(dialog, kCannotSave);
    EndDialog(dialog, 0);
    return;
  }
  WriteSets(dialog);
  // A count of 1 means this is the first set, so the placeholder from ShowNoSets has to go.
  // Otherwise the new name would stand at index 1 while its record is 0.
  if (g.saved.count == 1) SendMessage(g.sets, CB_RESETCONTENT, 0, 0);
  SendMessage(g.sets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_setName));
  SendMessage(g.sets, CB_SETCURSEL, static_cast<WPARAM>(g.saved.count - 1), 0);
  FitSetList();
  EndDialog(dialog, 1);
}

// Phase 1: the listing, the dialog, and what it leaves behind freed. The dialog's result.
int RunToolChoice() {
  g = Picker{};
  // The folder is noted before anything is renamed, because both the renames and their undoing in
  // the second phase are given it. On failure it is left empty.
  if (DosGetCurrentDir(g_folder, sizeof g_folder) == 0) g_folder[0] = 0;
  g.tools.entries = HostAllocHandle(0, kHandleRelocatable);
  if (!g.tools.entries) return 0;
  const uint8_t* table = nullptr;
  size_t tableBytes = 0;
  if (HRSRC found = FindResource(g_instance, MAKEINTRESOURCE(1), "TKND")) {
    if (HGLOBAL loaded = LoadResource(g_instance, found)) {
      table = static_cast<const uint8_t*>(LockResource(loaded));
      tableBytes = SizeofResource(g_instance, found);
    }
  }
  const std::string loader = Text(kLoaderName);
  int result = 0;
  // Enabled files are listed first, then disabled ones, into the same list. The first step to fail
  // skips the rest and the dialog, while the list and the sets are still freed below.
  if (ListToolFiles(g.tools, "*.dxt", true, table, tableBytes, loader.c_str()) &&
      ListToolFiles(g.tools, "*.dxd", false, table, tableBytes, loader.c_str()) && SortToolFiles(g.tools)) {
    HostBeginStartupDialog();
    // Loaded before the dialog opens, since its rows are drawn while it runs. If one fails to
    // load, DrawCentred leaves that mark out.
    g.check = LoadBitmap(g_instance, "CHECKICON");
    g.picture = LoadBitmap(g_instance, "DXToolIcon");
    result = DialogBox(g_instance, MAKEINTRESOURCE(1), 0, &TOOLSIFTERDLGPROC);
    if (g.check) DeleteObject(g.check);
    if (g.picture) DeleteObject(g.picture);
    HostEndStartupDialog();
  }
  FreeToolList(g.tools);
  FreeToolSets(g.saved);
  g = Picker{};
  return result;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Needed before any string, bitmap or dialog can be loaded, as they all come from this module's
  // resources.
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL TOOLSIFTERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitPicker(dialog);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dialog, &ps);
      // Row 0 is selected on the first paint only, so that later paints do not take the user's
      // selection away.
      if (!g.painted) {
        g.painted = true;
        SendMessage(g.list, LB_SETCURSEL, 0, 0);
      }
      dxws::DrawItemEdgeLine(dialog, dc, kDivider);
      DrawColumnHeadings(dc);
      EndPaint(dialog, &ps);
      return TRUE;
    }
    case WM_MEASUREITEM:
      // This message can arrive before WM_INITDIALOG, when `g.list` is not yet set, so the control
      // is recognised by its id.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); m && m->CtlID == kToolList) m->itemHeight = kRowHeight;
      return TRUE;
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // An item of -1 stands for an empty list box, which has no row to draw.
      if (!d || d->CtlID != kToolList || d->itemID == static_cast<UINT>(-1)) return TRUE;
      if (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        DrawToolRow(d);
      } else if (d->itemAction & ODA_FOCUS) {
        // A change of focus alone just inverts the rectangle: the same call shows it and takes it
        // away.
        DrawFocusRect(d->hDC, &d->rcItem);
      }
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      // The coordinates are signed 16-bit values: 0xFFFF is -1, not 65535.
      return ClickColumnHeading(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))) ? TRUE : FALSE;
    case WM_COMMAND:
      // In 16-bit Windows the control's id is in `wParam` and the notification code in the high
      // word of `lParam`.
      Command(dialog, LOWORD(wParam), HIWORD(lParam));
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT BOOL TOOLSAVEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
      const std::string untitled = Text(kUntitled);
      std::memset(g_setName, 0, sizeof g_setName);
      // At most 63 characters are copied into the cleared buffer, so the name always ends in a
      // zero. SaveSet later reads the name from this same buffer.
      std::memcpy(g_setName, untitled.data(), std::min(untitled.size(), sizeof g_setName - 1));
      HostBindDialogControl(static_cast<HostWinHandle>(dialog), kSaveName, kBindText, 0, kSetNameBytes, 0, g_setName);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case kOk:
          SaveSet(dialog);
          return TRUE;
        case IDCANCEL:
        case kCancel:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return TRUE;  // Help has no action here
      }
    default:
      return FALSE;
  }
}

DX_EXPORT LRESULT TOOLLISTPROC(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        ToggleToolRow(SelectedRow());
        // Returning here keeps the list box from acting on the space bar itself.
        return 0;
      }
      break;
    case WM_CHAR:
      if (g.tools.count > 0) {
        TypeAhead(static_cast<char>(wParam));
        // The list box's own search by character is bypassed, since its items have no text.
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      // The press has already moved the selection, so by the release the selected row is the one
      // clicked. The message still goes on to the list box, which has to finish its own mouse
      // handling.
      if (static_cast<int16_t>(LOWORD(lParam)) < kCheckRight) ToggleToolRow(SelectedRow());
      break;
    default:
      break;
  }
  return CallWindowProc(g.listProc, list, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Done on every call and before anything else, because the host services used below go through
  // this dispatch.
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg != TM_INIT) return;
  if (pb->msgArg == 1) {
    // The high bit tells whether the key is down at this moment. Without it no dialog opens and
    // the result stays 0.
    if (GetAsyncKeyState(VK_SPACE) & 0x8000) *result = static_cast<int16_t>(RunToolChoice());
  } else if (pb->msgArg == 2) {
    // Runs whether or not the dialog was shown; `g_renames` is still 0 when Temporary was not
    // chosen.
    UndoTemporaryChanges(&g_renames, g_folder);
  }
}
