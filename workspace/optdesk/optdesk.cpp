// The preferences ("Pref"): the dialog "Preferences", ten pages of the host's preferences picked
// from a list, each page revertible, all of them written back to the host values on OK.
//
// The pages are child templates whose controls the dialog takes into itself when the host asks
// it to build its pages (HDM_BUILDPAGES, during HostInitDialog); a control belongs to page
// id / 100 * 100. Every control is bound to a 16-bit field of the page records in the dialog's
// parameter record, which lives on the command's stack.
#include <cstring>
#include <vector>

#include "host/dialogbind.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "prefs.h"
#include "windows.h"

using namespace optdesk;

// Declared ahead because the code below takes their addresses: RunCommand opens the dialog on the
// first, BuildPages creates the page templates with the second, and Init puts the third on the
// frame.
DX_EXPORT BOOL PREFERENCESDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL DUMMYDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT intptr_t GRAYBOXPROC(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam);

namespace {

constexpr uint32_t kSignature = FourCC("Pref");
constexpr int16_t kMenuKind = 0x801;
constexpr int16_t kMenuPosition = 11;
constexpr int kRowPadding = 29;  // the icon above the name

// Ids below 100 are the dialog's own controls and stay up on every page; the 5xx ids belong to
// page 500.
enum : int { kList = 5, kFrame = 6, kRevert = 3, kHelp = 4, kDragOutlines = 502, kDragBoth = 504, kShowOriginal = 505 };
enum : int16_t { kBindGroup = 0x100, kBindNumber = 0x103, kBindFlag = 0x200 };

HINSTANCE g_instance = 0;

PrefsRecord* RecordOf(HWND dialog) { return static_cast<PrefsRecord*>(HostGetWindowData(static_cast<HostWinHandle>(dialog))); }

// Integer division drops the control's own part: 505 gives 500 and 1102 gives 1100, while an id
// below 100 gives 0, which stands for no page.
int PageOf(int id) { return id / 100 * 100; }

// The control keeps working on `field` after this returns, so the field must outlive the dialog.
// The fields in RunCommand's record do, since DialogBoxParam returns only once the dialog is
// closed.
void Bind(HWND dialog, int id, int16_t type, void* field, int16_t picture = 0, int32_t lo = 0, int32_t hi = 0) {
  HostBindDialogControl(static_cast<HostWinHandle>(dialog), static_cast<int16_t>(id), type, picture, lo, hi, field);
}

void Rebind(HWND dialog, int id, void* field) {
  SendDlgItemMessage(dialog, id, HCM_REBIND, 1, reinterpret_cast<LPARAM>(field));
}

// "Show Original Object" shows the real flag, except under "Outlines": then a field that always
// holds 1, and the box is disabled.
void BindShowOriginal(HWND dialog, PrefsRecord& r, bool outlines) {
  Rebind(dialog, kShowOriginal, outlines ? &r.pages.drag.alwaysOn : &r.pages.drag.showOriginal);
  EnableWindow(GetDlgItem(dialog, kShowOriginal), outlines ? FALSE : TRUE);
}

// Runs after the pages are loaded, because the binding of "Show Original Object" depends on the
// drag display read from the host. A radio group is bound once, under its first button; 301 and
// 302 are bound one by one to the same field.
void BindPages(HWND dialog, PrefsRecord& r) {
  Pages& p = r.pages;
  Bind(dialog, 201, kBindFlag, &p.bezier.autoEdit);
  Bind(dialog, 202, kBindFlag, &p.bezier.showOriginalCurve);
  Bind(dialog, 203, kBindFlag, &p.bezier.alwaysCusps);
  Bind(dialog, 205, kBindGroup, &p.bezier.tolerance);
  Bind(dialog, 301, kBindGroup, &p.coord.system, 100);
  Bind(dialog, 302, kBindGroup, &p.coord.system, 101);
  Bind(dialog, 402, kBindGroup, &p.doubleClick.action);
  Bind(dialog, kDragOutlines, kBindGroup, &p.drag.show);
  // The same choice as in BindShowOriginal, but as a first binding. The box is not disabled here:
  // BuildPages has already done that, and SwitchPage decides when the page comes up.
  Bind(dialog, kShowOriginal, kBindFlag, p.drag.show == 0 ? &p.drag.alwaysOn : &p.drag.showOriginal);
  Bind(dialog, 603, kBindNumber, &p.offset.dx, 0, 0, 9999);
  Bind(dialog, 605, kBindNumber, &p.offset.dy, 0, 0, 9999);
  Bind(dialog, 701, kBindFlag, &p.general.retainTool);
  Bind(dialog, 702, kBindFlag, &p.general.noBackground);
  Bind(dialog, 703, kBindFlag, &p.general.smoothText);
  Bind(dialog, 704, kBindFlag, &p.general.smoothRedraw);
  Bind(dialog, 705, kBindFlag, &p.general.onlyOutlineFonts);
  Bind(dialog, 706, kBindFlag, &p.general.dither);
  Bind(dialog, 802, kBindGroup, &p.info.format);
  Bind(dialog, 903, kBindNumber, &p.move.alt, 0, 0, 9999);
  Bind(dialog, 905, kBindNumber, &p.move.control, 0, 0, 9999);
  Bind(dialog, 906, kBindFlag, &p.move.autoScroll);
  Bind(dialog, 1002, kBindFlag, &p.paint.autoCreate);
  Bind(dialog, 1004, kBindFlag, &p.paint.autoExpand);
  Bind(dialog, 1101, kBindFlag, &p.select.acrossLayers);
  Bind(dialog, 1102, kBindFlag, &p.select.resizeMultiple);
}

// A copy of the child list, so that a caller can reparent or reorder the windows without losing
// its place in the chain.
std::vector<HWND> Children(HWND window) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// The page's bound controls show their fields again.
void Redisplay(HWND dialog, int page) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // A null field asks for the present binding to be shown again, where Rebind passes a new one.
    if (PageOf(GetDlgCtrlID(c)) == page) SendMessage(c, HCM_REBIND, 1, 0);
  }
}

// Takes every page template's controls into the dialog, over frame 6, hidden and disabled.
void BuildPages(HWND dialog) {
  RECT frame{};
  GetWindowRect(GetDlgItem(dialog, kFrame), &frame);
  POINT origin{frame.left, frame.top};
  ScreenToClient(dialog, &origin);
  for (int i = 0; i < kPageCount; ++i) {
    HWND page = CreateDialog(g_instance, MAKEINTRESOURCE(PageId(i)), 0, &DUMMYDIALOGPROC);
    // A template that can't be created leaves its page without controls; the other pages are still
    // built.
    if (!page) continue;
    for (HWND c : Children(page)) {
      RECT r{};
      GetWindowRect(c, &r);
      POINT at{r.left, r.top};
      ScreenToClient(page, &at);
      // The control's place was measured against the page before this, and it must leave the page
      // before DestroyWindow, which destroys the children a window still has.
      SetParent(c, dialog);
      SetWindowPos(c, 0, origin.x + at.x, origin.y + at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    DestroyWindow(page);
  }
  const HWND list = GetDlgItem(dialog, kList);
  const WPARAM font = static_cast<WPARAM>(SendMessage(dialog, WM_GETFONT, 0, 0));
  // Taken first: moving a control in the Z order changes what follows it.
  for (HWND c : Children(dialog)) {
    const int id = GetDlgCtrlID(c);
    if (id / 100 == 0 || id == 65534) continue;
    // Puts the control directly behind the list, which also sets the tab order. Each one goes in
    // front of those moved before it, so A, B, C end up as C, B, A after the list.
    SetWindowPos(c, list, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(c, SW_HIDE);
    // Hiding alone is not enough: a hidden but enabled control can still answer its mnemonic key.
    EnableWindow(c, FALSE);
    SendMessage(c, WM_SETFONT, font, 0);
  }
}

void ShowRevert(HWND dialog, const PrefsRecord& r) {
  const int page = r.currentPage;
  // Page 0 is tested first so that PageIndex is asked only about a real page.
  EnableWindow(GetDlgItem(dialog, kRevert), page && r.changed[PageIndex(page)] ? TRUE : FALSE);
}

void SwitchPage(HWND dialog, PrefsRecord& r) {
  const HWND list = GetDlgItem(dialog, kList);
  const LRESULT row = SendMessage(list, LB_GETCURSEL, 0, 0);
  // With no row selected LB_GETCURSEL gives LB_ERR, which is -1, and the present page stays.
  if (row < 0) return;
  const int page = static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
  // Also keeps repeated list notifications from redrawing the page. On Init's call the current
  // page is 0, so the first page passes this test and there is nothing to hide.
  if (page == r.currentPage) return;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    if (id == 65534 || id / 100 == 0) continue;
    if (PageOf(id) == r.currentPage) {
      ShowWindow(c, SW_HIDE);
      EnableWindow(c, FALSE);
    } else if (PageOf(id) == page) {
      EnableWindow(c, TRUE);
      ShowWindow(c, SW_SHOWNA);
    }
  }
  r.currentPage = static_cast<int16_t>(page);
  // The grey frame starts one pixel above the bottom of the page's group box.
  HWND frame = GetDlgItem(dialog, kFrame);
  RECT group{}, f{};
  GetWindowRect(GetDlgItem(dialog, page), &group);
  GetWindowRect(frame, &f);
  // Only the top edge moves: with the group's bottom at 300 on the screen the frame starts at 299,
  // and its sides and bottom stay. The corners are then converted, because MoveWindow takes a
  // child's place in client coordinates.
  POINT a{f.left, static_cast<int16_t>(group.bottom - 1)}, b{f.right, f.bottom};
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  MoveWindow(frame, a.x, a.y, b.x - a.x, b.y - a.y, FALSE);
  // The loop above has enabled the page's controls without exception, so under "Outlines" the box
  // has to be disabled again. The test goes by list row and so depends on the order in which Init
  // adds the pages.
  if (row == 3 && IsDlgButtonChecked(dialog, kDragOutlines)) EnableWindow(GetDlgItem(dialog, kShowOriginal), FALSE);
  // MoveWindow was told not to repaint, so the frame is marked for drawing here and UpdateWindow
  // paints the dialog at once.
  HostInvalidateRect(static_cast<HostWinHandle>(frame), nullptr, 1);
  UpdateWindow(dialog);
  ShowRevert(dialog, r);
}

// The order matters: HostInitDialog builds the page controls and makes the record reachable,
// loading fills the fields, binding connects the two, and only then can a page be shown.
void Init(HWND dialog, LPARAM lParam) {
  HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
  PrefsRecord* r = RecordOf(dialog);
  if (!r) return;
  r->currentPage = 0;
  std::memset(r->changed, 0, sizeof r->changed);
  HostSubclassControl(static_cast<HostWinHandle>(dialog), kFrame, &GRAYBOXPROC);
  for (int i = 0; i < kPageCount; ++i) LoadPage(r->pages, PageId(i));
  BindPages(dialog, *r);
  const HWND list = GetDlgItem(dialog, kList);
  for (int i = 0; i < kPageCount; ++i) {
    char name[64] = {};
    LoadString(g_instance, static_cast<UINT>(PageId(i)), name, sizeof name);
    const LRESULT row = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The page id travels with the row; SwitchPage reads it back from the list and DrawRow gets it
    // as itemData.
    SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(row), PageId(i));
  }
  SendMessage(list, LB_SETCURSEL, 0, 0);
  // LB_SETCURSEL sends no selection notice, so the first page has to be brought up by hand.
  SwitchPage(dialog, *r);
}

void Changed(HWND dialog, PrefsRecord& r, int id, int code) {
  // The drag display decides what "Show Original Object" shows (the host reports the group's
  // change under its first button).
  if (id >= kDragOutlines && id <= kDragBoth) BindShowOriginal(dialog, r, r.pages.drag.show == 0);
  // The flag records that something was touched, not that a value differs: typing the old number
  // back leaves Revert enabled. Id 605 marks page 600.
  r.changed[PageIndex(PageOf(id))] = 1;
  EnableWindow(GetDlgItem(dialog, kRevert), TRUE);
}

// Reloads the page through the same LoadPage as Init, which gives the host's values because edits
// stay in the record until Confirm. Other pages keep their edits.
void Revert(HWND dialog, PrefsRecord& r) {
  const int page = r.currentPage;
  if (!page) return;
  LoadPage(r.pages, page);
  // Needs the reloaded drag display, and comes before Redisplay so that the box shows the right
  // field.
  if (page == 500) BindShowOriginal(dialog, r, r.pages.drag.show == 0);
  Redisplay(dialog, page);
  r.changed[PageIndex(page)] = 0;
  EnableWindow(GetDlgItem(dialog, kRevert), FALSE);
}

// Writes all pages, changed or not. The new HV_58 is cut back to 16 bits, so 40 becomes 42 and a
// value near the top of the range wraps.
void Confirm(HWND dialog, const PrefsRecord& r) {
  for (int i = 0; i < kPageCount; ++i) WritePage(r.pages, PageId(i));
  HostSetValueShort(HV_58, static_cast<int16_t>(HostGetValueShort(HV_58) + 2));
  EndDialog(dialog, 1);
}

void Command(HWND dialog, int id, int code) {
  PrefsRecord* r = RecordOf(dialog);
  if (!r) return;
  switch (id) {
    case kList:
      // Odd codes take in LBN_SELCHANGE (1), but also LBN_SELCANCEL (3) and LBN_KILLFOCUS (5); for
      // those two SwitchPage returns early while the selected page is already up.
      if (code & 1) SwitchPage(dialog, *r);
      return;
    case IDOK:
      Confirm(dialog, *r);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    case kRevert:
      Revert(dialog, *r);
      return;
    case kHelp:
      HostShowHelp();
      return;
    default:
      // Code 0 is a button click and HCN_CHANGED the host's own notice; other codes, such as focus
      // changes, must not mark the page as changed.
      if (id / 100 != 0 && id != 65534 && (code == 0 || code == HCN_CHANGED)) Changed(dialog, *r, id, code);
      return;
  }
}

void DrawRow(const DRAWITEMSTRUCT* d) {
  // A pure focus change skips the painting, because DrawFocusRect inverts pixels: drawing it a
  // second time removes the rectangle. After a full repaint the rectangle is gone and is drawn
  // again only if the row has the focus.
  if (d->itemAction != ODA_FOCUS) {
    const bool selected = d->itemState & ODS_SELECTED;
    HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(d->hDC, &d->rcItem, brush);
    DeleteObject(brush);
    const int page = static_cast<int>(d->itemData);
    if (HICON icon = LoadIcon(g_instance, MAKEINTRESOURCE(page))) {
      // Centres a 32-pixel icon: in a row from 0 to 100 it starts at 50 - 16 = 34.
      DrawIcon(d->hDC, d->rcItem.left + ((d->rcItem.right - d->rcItem.left) >> 1) - 16, d->rcItem.top, icon);
    }
    char name[64] = {};
    const int n = LoadString(g_instance, static_cast<UINT>(page), name, sizeof name);
    RECT text = d->rcItem;
    text.top = static_cast<int16_t>(text.top + kRowPadding);
    HGDIOBJ oldFont = SelectObject(d->hDC, static_cast<HGDIOBJ>(HostGetPaletteFont()));
    const int oldMode = SetBkMode(d->hDC, TRANSPARENT);
    const COLORREF oldText = SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HostDrawTextInRect(static_cast<HostWinHandle>(d->hDC), &text, name, static_cast<int16_t>(n));
    // The device context belongs to the list, so its colour, mode and font go back as they were.
    SetTextColor(d->hDC, oldText);
    SetBkMode(d->hDC, oldMode);
    SelectObject(d->hDC, oldFont);
  }
  if (d->itemAction == ODA_FOCUS || (d->itemState & ODS_FOCUS)) DrawFocusRect(d->hDC, &d->rcItem);
}

void RunCommand() {
  PrefsRecord record;
  const int result = DialogBoxParam(g_instance, MAKEINTRESOURCE(100), GetActiveWindow(), &PREFERENCESDIALOGPROC,
                                    reinterpret_cast<LPARAM>(&record));
  // Confirm ends the dialog with 1 and Cancel with 0, so a cancelled dialog redraws nothing.
  if (result != 0) HostInvalidateWindowRect(record.redraw);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

// Handles no message: the page windows exist only until BuildPages has taken their controls.
DX_EXPORT BOOL DUMMYDIALOGPROC(HWND, UINT, WPARAM, LPARAM) { return 0; }

DX_EXPORT intptr_t GRAYBOXPROC(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_ERASEBKGND) {
    HostEraseBackground(window, wParam, 0);
    // A nonzero answer tells Windows the background is done; all other messages go on to the
    // control's own procedure.
    return 1;
  }
  return HostCallControlProc(window, msg, wParam, lParam);
}

DX_EXPORT BOOL PREFERENCESDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Init(dialog, lParam);
      return TRUE;
    case HDM_BUILDPAGES:
      BuildPages(dialog);
      return TRUE;
    case WM_COMMAND:
      // The 16-bit packing of WM_COMMAND: the id in wParam, the notification code in the high word
      // of lParam.
      Command(dialog, LOWORD(wParam), HIWORD(lParam));
      return TRUE;
    case WM_MEASUREITEM:
      // Adds to the height already in the structure; DrawRow starts the name the same distance
      // down.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); m && m->CtlID == kList) m->itemHeight += kRowPadding;
      return TRUE;
    case WM_DRAWITEM:
      // An item number of -1 means an empty list with the focus, where there is no row data to
      // draw from.
      if (auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam); d && d->CtlID == kList && d->itemID != static_cast<UINT>(-1)) DrawRow(d);
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _ToolMain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  switch (msg) {
    case TM_INIT:
      // Must come before the first Host call, as those calls go through this dispatch.
      dx::host::SetHostDispatch(pb->hostDispatch);
      HostInsertMenuItem(nullptr, kMenuKind, kSignature, kMenuPosition, nullptr);
      return;
    case TM_MENU_UPDATE: {
      const auto table = static_cast<HostHandle>(pb->msgData);
      const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
      const int16_t row = msgArgLo(pb);
      // The row must lie wholly inside the table: row 2 needs a handle of at least three entries.
      if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
      // With no document open the item is left as it is.
      if (HostGetValueShort(HV_DOCUMENT_COUNT) != 0) HostEnableMenuItem(rows[row].menu, static_cast<int16_t>(rows[row].position));
      return;
    }
    case TM_MENU_COMMAND:
      RunCommand();
      return;
    default:
      return;
  }
}
