// The selection by attributes ("SMgr"): the menu command "Selection Specs..." opens "Selection
// Specifications", where the user builds a list of criteria sets, and "Select" selects every
// object of the current layer (or of every visible layer) that satisfies any one of them.
//
// The sets live in one host handle from the first command to TM_QUIT, so the next command shows
// them again. The dialog edits a working copy of the current set, bound to the host's pop-ups,
// and writes it back whenever the user changes something or moves to another set. The Delete key
// reaches the dialog through a message-filter hook, which turns it into message 1025.
#include <algorithm>
#include <cstring>
#include <string>

#include "criteria.h"
#include "host/dialogbind.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "menu_update.h"
#include "windows.h"

using namespace selection;

// Declared ahead because InstallHook and RunCommand take the addresses of these two functions,
// whose definitions stand at the end. Windows calls both of them; what they share with the rest of
// the code is the state in g, g_sets and g_count.
DX_EXPORT BOOL SELECTDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT MESSAGEHOOK(int code, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("SMgr");
constexpr int16_t kMenu = 3;
constexpr int16_t kMenuPosition = 17;
constexpr UINT kMenuString = 2;
constexpr UINT kFirstLabelString = 10;
constexpr UINT kNoneString = 30;
constexpr UINT kPenModeStrings = 100;  // the host's, 100 + mode
constexpr int kDialog = 100;
// 1025 is WM_USER + 1, in the range Windows leaves to a window class's own messages, so it cannot
// be taken for a system message.
constexpr UINT kDeleteSet = 1025;
constexpr int16_t kPaletteArrowControl = 7;
// The palette control whose arrow record FillDefaults reads for a new set.
constexpr uint16_t kWindows310 = 778;
constexpr int16_t kTypeBitmaps = 770;  // the host's, 770 + type
constexpr DWORD kSrcCopy = 0x00CC0020;
constexpr int16_t kDefaultPenMode = 8;

// Controls: check box 105 + k, pop-up 120 + k and its label 220 + k belong to criterion k.
constexpr int kClearAll = 101, kDuplicate = 102, kOr = 103, kList = 104, kFirstBox = 105, kFirstPopup = 120,
              kAddTo = 130, kAcross = 131, kFirstLabel = 220;

HINSTANCE g_instance = 0;

// The sets, kept between commands.
HostHandle g_sets = 0;
// The number of sets in use. The block behind g_sets may be larger, since DeleteCurrent lowers the
// count without shrinking it; the next AddSet resizes the block to fit.
int g_count = 0;

// The dialog's state.
struct Dialog {
  HWND window = 0;
  HWND list = 0;
  // It lies in a global, so its address stays the same while the block of g_sets may move when
  // resized. That lets BindPopups bind once for the whole life of the dialog.
  SelectionCriteria work{};  // the working copy the pop-ups are bound to
  // Index from 0 of the set that work is a copy of. The list's item data counts from 1 instead.
  int current = 0;
  bool addTo = false;
  bool across = false;
  // What the installing call returned: with SetWindowsHookEx the hook's own handle, with the older
  // SetWindowsHook the filter that was there before. MESSAGEHOOK passes it on accordingly.
  HHOOK hook = 0;
  FARPROC hookProc = nullptr;
  bool newHook = false;  // installed with SetWindowsHookEx
};
Dialog g;

// The pointer holds until the handle is next resized, so fetch it again after AddSet. Null when no
// handle has been allocated yet or the lock fails.
SelectionCriteria* Sets() { return g_sets ? static_cast<SelectionCriteria*>(HostLockHandle(g_sets)) : nullptr; }

// A string longer than 63 characters is cut to fit the buffer, and a missing one gives an empty
// string, which _toolmain uses as a test.
std::string LoadText(UINT id, HINSTANCE from = g_instance) {
  char text[64] = {};
  LoadString(from, id, text, sizeof text);
  return text;
}

// T has to be as large as what the host stores for the selector: the host gets a bare address and
// no size.
template <typename T>
T Value(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

// ---- The sets

void FillDefaults(SelectionCriteria* set) {
  // Clearing first leaves criteria at 0, and Matches refuses such a set, so a new set selects
  // nothing until a box is checked. The values below are what the pop-ups show meanwhile.
  std::memset(set, 0, sizeof *set);
  set->objectType = 1;
  const uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  HostRgbWordsToColorEntry(white, &set->foreColor);
  HostRgbWordsToColorEntry(white, &set->backColor);
  set->penMode = kDefaultPenMode;
  const auto palette = Value<HostWinHandle>(HV_PALETTE_WINDOW);
  HostShowSwatch717(palette, kPaletteArrowControl, set->arrowType);
  HostShowSwatch717(palette, kPaletteArrowControl, set->arrowhead);
}

// A new set at the end of the list, with a list item whose data is the new count. False when
// there are 51 sets already or the handle cannot grow: nothing changes then.
bool AddSet() {
  // With 50 sets the test passes and the 51st is made; with 51 it refuses without a beep, and the
  // dialog stays open.
  if (g_count > kMaxSets - 1) return false;
  HostHandle grown = g_sets;
  // The size is changed through a local copy of the handle, so that g_sets still names the old
  // block if the call fails.
  HostSetHandleSize(&grown, static_cast<int32_t>((g_count + 1) * sizeof(SelectionCriteria)));
  if (HostMemError() != 0 || !grown) {
    // Out of memory: the dialog closes as Cancel closes it, with a beep, rather than let the
    // user go on editing a set that is not there and select by the wrong sets.
    MessageBeep(0);
    if (g.window) EndDialog(g.window, 0);
    return false;
  }
  g_sets = grown;
  // Sets() is called after the resize because the block may have moved. The new set goes into slot
  // g_count, which becomes valid with the increment below.
  FillDefaults(&Sets()[g_count]);
  ++g_count;
  SendMessage(g.list, LB_ADDSTRING, 0, static_cast<LPARAM>(g_count));
  return true;
}

// Does nothing when g.current is outside the list, as after a Clear All whose AddSet failed.
void SaveWork() {
  if (SelectionCriteria* sets = Sets(); sets && g.current >= 0 && g.current < g_count) sets[g.current] = g.work;
}

// ---- The controls

HWND Item(int id) { return GetDlgItem(g.window, id); }

// No background erase is asked for, because DrawRow fills the whole row itself. A current set
// without a row gives LB_ERR and nothing is redrawn.
void RedrawCurrentRow() {
  RECT r{};
  if (SendMessage(g.list, LB_GETITEMRECT, static_cast<WPARAM>(g.current), reinterpret_cast<LPARAM>(&r)) == LB_ERR) return;
  InvalidateRect(g.list, &r, FALSE);
}

// The criteria the type cannot have are disabled (and dropped from the set); the others enabled.
void ApplyTypeRule() {
  // With the type box unchecked the mask is 0 and all the other criteria become available again.
  // Bits dropped earlier do not return by themselves. Example: type 3 gives 0x280, bits 7 and 9,
  // so boxes 112 and 114 and pop-ups 127 and 129 are disabled.
  const uint16_t mask = (g.work.criteria & kTypeBit) ? DisabledFor(g.work.objectType) : 0;
  // Starts at 1 because bit 0 is the type criterion itself, which has to stay usable for the user
  // to choose another type.
  for (int k = 1; k < kCriteria; ++k) {
    const bool off = (mask & (1u << k)) != 0;
    EnableWindow(Item(kFirstPopup + k), off ? FALSE : TRUE);
    if (off) {
      CheckDlgButton(g.window, kFirstBox + k, 0);
      g.work.criteria = static_cast<uint16_t>(g.work.criteria & ~(1u << k));
    }
    EnableWindow(Item(kFirstBox + k), off ? FALSE : TRUE);
  }
}

// Loads set i into the working copy and brings the controls in line with it. The old working copy
// is overwritten, so a caller that wants to keep it calls SaveWork first. An index outside the
// list is ignored, which callers rely on after a failed AddSet.
void MakeCurrent(int i) {
  const SelectionCriteria* sets = Sets();
  if (!sets || i < 0 || i >= g_count) return;
  g.current = i;
  g.work = sets[i];
  SendMessage(g.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  // Comes before the check boxes are set at the end, because it may drop bits from g.work.criteria
  // and the boxes have to show what is left.
  ApplyTypeRule();
  for (int k = 0; k < kCriteria; ++k) {
    HWND popup = Item(kFirstPopup + k);
    // The pop-ups stay bound to the same addresses in g.work, but the values there have just been
    // replaced behind their backs, so each is told to rebind and its area is repainted.
    SendMessage(popup, HCM_REBIND, 1, 0);
    RECT r{};
    GetWindowRect(popup, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(g.window, &corners[0]);
    ScreenToClient(g.window, &corners[1]);
    RECT inside{static_cast<int16_t>(corners[0].x + 1), static_cast<int16_t>(corners[0].y + 1),
                static_cast<int16_t>(corners[1].x - 1), static_cast<int16_t>(corners[1].y - 1)};
    InvalidateRect(g.window, &inside, TRUE);
  }
  for (int k = 0; k < kCriteria; ++k) CheckDlgButton(g.window, kFirstBox + k, (g.work.criteria >> k) & 1);
}

// Runs once, from Init. The pop-ups are given the fields' addresses, and PopupChanged reads no
// value back from a control: it counts on g.work already holding the choice.
void BindPopups() {
  const HostWinHandle d = static_cast<HostWinHandle>(g.window);
  SelectionCriteria& w = g.work;
  HostBindControlPair661(d, kFirstPopup + kObjectType, kFirstLabel + kObjectType, &w.objectType);
  HostBindColorPopup(d, kFirstPopup + kForeColor, kFirstLabel + kForeColor, &w.foreColor);
  HostBindColorPopup(d, kFirstPopup + kBackColor, kFirstLabel + kBackColor, &w.backColor);
  HostBindPatternPopup(d, kFirstPopup + kFillPattern, kFirstLabel + kFillPattern, &w.fillPattern);
  HostBindPatternPopup(d, kFirstPopup + kPenPattern, kFirstLabel + kPenPattern, &w.penPattern);
  // The address is that of the fraction, the low word of a Fixed that runs on into penSize. A size
  // of 2.5 points is penFraction 0x8000 followed by penSize 2.
  HostBindPenSizePopup(d, kFirstPopup + kPenSize, kFirstLabel + kPenSize, &w.penFraction);
  HostBindPopup382(d, kFirstPopup + kPenMode, kFirstLabel + kPenMode, &w.penMode);
  HostBindPopup384(d, kFirstPopup + kArrowType, kFirstLabel + kArrowType, w.arrowType);
  HostBindDashPopup(d, kFirstPopup + kDash, kFirstLabel + kDash, &w.dash);
  HostBindArrowPopup(d, kFirstPopup + kArrowhead, kFirstLabel + kArrowhead, w.arrowhead);
}

// ---- The hook

void InstallHook(HWND dialog) {
  // A 16-bit Windows callback needs a thunk that sets up the library's data segment, or
  // MESSAGEHOOK could not reach g. Without a thunk no hook is installed and the dialog runs
  // without its Delete key.
  g.hookProc = MakeProcInstance(reinterpret_cast<FARPROC>(&MESSAGEHOOK), g_instance);
  if (!g.hookProc) return MessageBeep(0);
  // 778 is 0x030A, major version 3 in the high byte and minor version 10 in the low one. The
  // choice is remembered because removing the hook and passing messages on must use the same
  // family of calls.
  g.newHook = HostGetWindowsVersion() >= kWindows310;
  const auto proc = reinterpret_cast<HOOKPROC>(g.hookProc);
  if (g.newHook) {
    // Limited to the task that owns the dialog.
    g.hook = SetWindowsHookEx(WH_MSGFILTER, proc, static_cast<HINSTANCE>(Value<uint16_t>(HV_HOST_MODULE)), GetWindowTask(dialog));
  } else {
    g.hook = SetWindowsHook(WH_MSGFILTER, proc);
  }
}

// Runs after DialogBox has returned, however the dialog ended. A null hookProc means that nothing
// was installed, so the call is harmless then.
void RemoveHook() {
  if (!g.hookProc) return;
  if (g.newHook) {
    UnhookWindowsHookEx(g.hook);
  } else {
    UnhookWindowsHook(WH_MSGFILTER, reinterpret_cast<HOOKPROC>(g.hookProc));
  }
  // Freed after the unhooking: until then Windows may still call through the thunk.
  FreeProcInstance(g.hookProc);
  g.hookProc = nullptr;
  g.hook = 0;
}

// ---- The dialog's commands

void Init(HWND dialog) {
  // Set before anything else, since Item, InstallHook's callback and AddSet's failure path all use
  // g.window.
  g.window = dialog;
  g.list = Item(kList);
  g.current = 0;
  HostCenterDialog(static_cast<HostWinHandle>(dialog), 0);
  InstallHook(dialog);
  // Rows for sets kept from an earlier command. This precedes the AddSet below, which adds the row
  // for its own set; the other way round the first set would get two rows.
  for (int i = 1; i <= g_count; ++i) SendMessage(g.list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
  if (g_count == 0) AddSet();
  if (const SelectionCriteria* sets = Sets(); sets && g_count > 0) g.work = sets[0];
  BindPopups();
  MakeCurrent(0);
}

void Clicked(int k) {
  if (IsDlgButtonChecked(g.window, kFirstBox + k)) {
    g.work.criteria = static_cast<uint16_t>(g.work.criteria | (1u << k));
  } else {
    g.work.criteria = static_cast<uint16_t>(g.work.criteria & ~(1u << k));
  }
  // Only a change to the type criterion can alter which others are allowed. It goes before
  // SaveWork so that the dropped bits are dropped from the stored set too.
  if (k == kObjectType) ApplyTypeRule();
  SaveWork();
  RedrawCurrentRow();
}

void PopupChanged(int k) {
  // CheckDlgButton sends no BN_CLICKED, so Clicked is called directly to carry the checked box
  // into the set.
  CheckDlgButton(g.window, kFirstBox + k, 1);
  Clicked(k);
}

// Removes the selected set and closes the gap. SaveWork is not called: g.work belongs to the set
// being removed, and writing it after the move would overwrite the set that took its place.
void DeleteCurrent() {
  const LRESULT sel = SendMessage(g.list, LB_GETCURSEL, 0, 0);
  SelectionCriteria* sets = Sets();
  if (sel < 0 || sel >= g_count || !sets) return;
  int i = static_cast<int>(sel);
  // The last row is removed, whichever set goes, because rows hold just the numbers 1 to g_count
  // and DrawRow looks the set up by number. Example: deleting index 1 of 4 leaves rows 1 to 3, and
  // two sets move down from slots 2 and 3 to 1 and 2.
  SendMessage(g.list, LB_DELETESTRING, static_cast<WPARAM>(g_count - 1), 0);
  --g_count;
  std::memmove(sets + i, sets + i + 1, static_cast<size_t>(g_count - i) * sizeof(SelectionCriteria));
  // The list is never meant to be empty. Should this AddSet fail, i becomes -1 below and
  // MakeCurrent ignores it.
  if (g_count == 0) AddSet();
  if (i >= g_count) i = g_count - 1;
  MakeCurrent(i);
  // Rows from i onward now stand for other sets although their item data is unchanged, so the list
  // has to be repainted.
  InvalidateRect(g.list, nullptr, TRUE);
}

void CloseHelp() { WinHelp(g.window, nullptr, HELP_QUIT, 0); }

void Command(int id, int code) {
  if (id >= kFirstBox && id < kFirstBox + kCriteria) {
    if (code == BN_CLICKED) Clicked(id - kFirstBox);
    return;
  }
  if (id >= kFirstPopup && id < kFirstPopup + kCriteria) {
    if (code == HCN_CHANGED) PopupChanged(id - kFirstPopup);
    return;
  }
  switch (id) {
    case kList:
      if (code == LBN_SELCHANGE) {
        const LRESULT sel = SendMessage(g.list, LB_GETCURSEL, 0, 0);
        if (sel >= 0 && sel != g.current) {
          // Saved before MakeCurrent replaces the working copy with the newly chosen set.
          SaveWork();
          MakeCurrent(static_cast<int>(sel));
        }
      }
      return;
    case kOr:
      SaveWork();
      if (AddSet()) MakeCurrent(g_count - 1);
      return;
    case kDuplicate: {
      if (SendMessage(g.list, LB_GETCURSEL, 0, 0) < 0) return;
      SaveWork();
      if (!AddSet()) return;
      // Fetched after AddSet, which may have moved the block. The copy then overwrites the
      // defaults AddSet put in the new slot.
      SelectionCriteria* sets = Sets();
      sets[g_count - 1] = sets[g.current];
      MakeCurrent(g_count - 1);
      return;
    }
    case kClearAll:
      SendMessage(g.list, LB_RESETCONTENT, 0, 0);
      g_count = 0;
      AddSet();
      MakeCurrent(0);
      return;
    case IDOK:
      // Read while the check boxes still exist; RunCommand uses the two values after the dialog
      // has gone.
      g.addTo = IsDlgButtonChecked(g.window, kAddTo) != 0;
      g.across = IsDlgButtonChecked(g.window, kAcross) != 0;
      SaveWork();
      CloseHelp();
      EndDialog(g.window, 1);
      return;
    // Cancel leaves out the selecting but does not undo edits: Clicked has already stored them,
    // and the next command shows them again.
    case IDCANCEL:
      CloseHelp();
      EndDialog(g.window, 0);
      return;
    default:
      return;
  }
}

// ---- The rows: one set as a row of labelled samples

void Frame(HDC dc, const RECT& r) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(dc, &r, black);
}

void DrawNone(HDC dc, RECT r) {
  const std::string n = LoadText(kNoneString);
  DrawText(dc, n.c_str(), static_cast<int>(n.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void ColorBox(HDC dc, const RECT& r, const ColorRecord& c) {
  // Colour components are 16 bits wide and RGB takes 8, so the high byte is used: 0x8000 becomes
  // 128.
  HBRUSH b = CreateSolidBrush(RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
  FillRect(dc, &r, b);
  DeleteObject(b);
  Frame(dc, r);
}

void PatternBox(HDC dc, const RECT& r, uint16_t pattern) {
  if (pattern == 0) return DrawNone(dc, r);
  const auto brush = static_cast<HBRUSH>(HostGetBrush733(static_cast<int16_t>(pattern)));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  Frame(dc, r);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// A filled triangle with its tip at (x, y), pointing to the side `dir` gives (-1 left, 1 right).
void Triangle(HDC dc, int x, int y, int dir, int size) {
  // Example: tip (100, 20), dir 1 and size 6 give a base at x 94 running from y 16 to y 24. The
  // casts are there because the coordinates of a 16-bit POINT are 16 bits wide.
  const POINT p[3] = {{static_cast<int16_t>(x), static_cast<int16_t>(y)},
                      {static_cast<int16_t>(x - dir * size), static_cast<int16_t>(y - size / 2 - 1)},
                      {static_cast<int16_t>(x - dir * size), static_cast<int16_t>(y + size / 2 + 1)}};
  Polygon(dc, p, 3);
}

void ArrowTypeSample(HDC dc, const RECT& r, int16_t type) {
  if (type == 0) return DrawNone(dc, r);
  const int y = (r.top + r.bottom) / 2, mid = (r.left + r.right) / 2;
  const int size = std::max(3, (r.bottom - r.top) / 2);
  Line(dc, r.left, y, r.right, y);
  // Types 3, 7 and 11 appear in both tests and get a head at each end. Type 5 gets the right head
  // and the bow tie, type 4 the bow tie alone.
  const bool right = type == 1 || type == 5 || type == 3 || type == 7 || type == 9 || type == 11;
  const bool left = type == 2 || type == 6 || type == 3 || type == 7 || type == 10 || type == 11;
  if (right) Triangle(dc, r.right, y, 1, size);
  if (left) Triangle(dc, r.left, y, -1, size);
  if (type == 9 || type == 11) Triangle(dc, mid + size / 2, y, 1, size);
  if (type == 10) Triangle(dc, mid - size / 2, y, -1, size);
  if (type >= 4 && type <= 7) {  // the bow tie
    const int h = size / 2 + 1;
    // The corners are listed crosswise, so two edges meet at the middle and form two triangles.
    // Taken in order round the outline they would give a square.
    const POINT tie[4] = {{static_cast<int16_t>(mid - h), static_cast<int16_t>(y - h)},
                          {static_cast<int16_t>(mid + h), static_cast<int16_t>(y + h)},
                          {static_cast<int16_t>(mid + h), static_cast<int16_t>(y - h)},
                          {static_cast<int16_t>(mid - h), static_cast<int16_t>(y + h)}};
    Polygon(dc, tie, 4);
  }
}

void DashSample(HDC dc, const RECT& r, const DashRecord& dash) {
  if (dash.count == 0) return DrawNone(dc, r);
  // Five steps make three dashes and two gaps: a box 50 wide has dashes at 0-10, 20-30 and 40-50.
  // The sample shows that a dash is set, not its actual lengths.
  const int y = (r.top + r.bottom) / 2, step = (r.right - r.left) / 5;
  for (int i = 0; i < 3; ++i) Line(dc, r.left + 2 * i * step, y, r.left + (2 * i + 1) * step, y);
}

void ArrowheadSample(HDC dc, const RECT& r, int16_t head) {
  const int y = (r.top + r.bottom) / 2, size = std::max(3, (r.bottom - r.top) / 2);
  Line(dc, r.left, y, r.right, y);
  // Values from 256 up also get the upright bar drawn at the end: 257 is the triangle of 1 with
  // the bar.
  if (head == 1 || head == 2 || head == 257 || head == 258) {
    Triangle(dc, r.left, y, -1, size);
  } else if (head == 3) {
    Line(dc, r.left, y, r.left + size, y - size / 2 - 1);
    Line(dc, r.left, y, r.left + size, y + size / 2 + 1);
  }
  if (head >= 256) Line(dc, r.left, y - size / 2 - 1, r.left, y + size / 2 + 2);
}

void PenSizeSample(HDC dc, const RECT& r, int16_t size, COLORREF text) {
  if (size == 0) return DrawNone(dc, r);
  // A pen taller than the box is limited to the box: size 12 in a box 8 high draws a bar of 8.
  const int h = std::min<int>(size, r.bottom - r.top);
  const int top = (r.top + r.bottom - h) / 2;
  RECT bar{r.left, static_cast<int16_t>(top), r.right, static_cast<int16_t>(top + std::max(1, h))};
  InvertRect(dc, &bar);
  HBRUSH b = CreateSolidBrush(text);
  FillRect(dc, &bar, b);
  DeleteObject(b);
}

void Sample(HDC dc, int k, const SelectionCriteria& set, const RECT& r, COLORREF text) {
  switch (k) {
    case kObjectType: {
      HBITMAP bits = LoadBitmap(static_cast<HINSTANCE>(Value<uint16_t>(HV_HOST_INSTANCE)),
                                MAKEINTRESOURCE(kTypeBitmaps + set.objectType));
      // Without a bitmap for the type the cell keeps its label and stays otherwise blank.
      if (!bits) return;
      BITMAP info{};
      GetObject(bits, sizeof info, &info);
      // The target is no larger than the box in either direction, and is then centred in it.
      const int w = std::min<int>(info.bmWidth, r.right - r.left), h = std::min<int>(info.bmHeight, r.bottom - r.top);
      const int x = (r.left + r.right - w) / 2, y = (r.top + r.bottom - h) / 2;
      const RECT at{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
      HostDrawBitmapStretch(static_cast<HostWinHandle>(dc), &at, static_cast<HostWinHandle>(bits), kSrcCopy);
      DeleteObject(bits);
      return;
    }
    case kForeColor: return ColorBox(dc, r, set.foreColor);
    case kBackColor: return ColorBox(dc, r, set.backColor);
    case kFillPattern: return PatternBox(dc, r, set.fillPattern);
    case kPenPattern: return PatternBox(dc, r, set.penPattern);
    case kPenSize: return PenSizeSample(dc, r, set.penSize, text);
    case kPenMode: {
      const std::string mode = LoadText(kPenModeStrings + static_cast<UINT>(set.penMode),
                                        static_cast<HINSTANCE>(Value<uint16_t>(HV_HOST_INSTANCE)));
      RECT in = r;
      DrawText(dc, mode.c_str(), static_cast<int>(mode.size()), &in, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      return;
    }
    case kArrowType: return ArrowTypeSample(dc, r, ArrowWord(set.arrowType, 15));
    case kDash: return DashSample(dc, r, set.dash);
    case kArrowhead: return ArrowheadSample(dc, r, ArrowWord(set.arrowhead, 0));
    default: return;
  }
}

void DrawRow(const DRAWITEMSTRUCT* d) {
  const SelectionCriteria* sets = Sets();
  // Item data is the set's number from 1, as AddSet and Init gave it to LB_ADDSTRING. An itemID of
  // -1 is what an empty list box sends to have its focus drawn.
  const int index = static_cast<int>(d->itemData) - 1;
  if (!sets || index < 0 || index >= g_count || d->itemID == static_cast<UINT>(-1)) return;
  // The set being edited is drawn from the working copy, which is the newest.
  const SelectionCriteria& set = index == g.current ? g.work : sets[index];
  const bool lit = (d->itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
  const COLORREF back = GetSysColor(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF text = GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  HDC dc = d->hDC;
  const RECT& r = d->rcItem;
  HBRUSH fill = CreateSolidBrush(back);
  FillRect(dc, &r, fill);
  DeleteObject(fill);
  const COLORREF oldText = SetTextColor(dc, text), oldBack = SetBkColor(dc, back);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HPEN pen = CreatePen(PS_SOLID, 1, text);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  // A cell is a tenth of the row, so all ten criteria fit. Unused criteria take no cell: criteria
  // 0, 1 and 5 in a row 400 wide stand at 0, 40 and 80.
  const int width = (r.right - r.left) / kCriteria;
  const int top = r.top + 2, bottom = r.bottom - 3;
  // The opening bracket.
  Line(dc, r.left + 3, top, r.left + 1, top);
  Line(dc, r.left + 1, top, r.left + 1, bottom);
  // LineTo leaves out its end pixel, so this arm aims one pixel further than the top one; both
  // then cover offsets 1 to 3. The closing bracket does the same with end - 3.
  Line(dc, r.left + 1, bottom, r.left + 4, bottom);
  int cell = 0;
  for (int k = 0; k < kCriteria; ++k) {
    if (!(set.criteria & (1u << k))) continue;
    const int x = r.left + cell * width;
    const int third = (r.bottom - r.top) / 3;
    const RECT label{static_cast<int16_t>(x), r.top, static_cast<int16_t>(x + width), static_cast<int16_t>(r.top + third)};
    const std::string name = LoadText(kFirstLabelString + static_cast<UINT>(k));
    HostDrawTextInRect(static_cast<HostWinHandle>(dc), &label, name.c_str(), static_cast<int16_t>(name.size()));
    // The label takes the top third and the sample the middle half of what remains. In a row 60
    // high the label fills 0 to 20 and the sample 30 to 50.
    const int rest = r.bottom - label.bottom;
    const RECT sample{static_cast<int16_t>(x + width / 10), static_cast<int16_t>(label.bottom + rest / 4),
                      static_cast<int16_t>(x + width - width / 10), static_cast<int16_t>(r.bottom - rest / 4)};
    Sample(dc, k, set, sample, text);
    ++cell;
  }
  // The closing bracket after the last cell.
  const int end = r.left + cell * width + 2;
  Line(dc, end - 2, top, end, top);
  Line(dc, end, top, end, bottom);
  Line(dc, end, bottom, end - 3, bottom);
  // The drawing context belongs to the list box, so its state is put back. The pen must be
  // deselected before it is deleted; the stock font needs no deleting.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

// Sent while the list is being made, before WM_INITDIALOG: the dialog comes with the message.
void Measure(HWND dialog, MEASUREITEMSTRUCT* m) {
  RECT r{};
  GetClientRect(GetDlgItem(dialog, kList), &r);
  m->itemWidth = static_cast<UINT>(r.right - r.left);
  // Half the list's height, so two rows show at a time.
  m->itemHeight = static_cast<UINT>((r.bottom - r.top) / 2);
}

// ---- The command

void RunCommand() {
  if (!g_sets) {
    // Allocated empty; Init finds g_count at 0 and lets AddSet grow it to the first set.
    g_sets = HostAllocHandle(0, kHandleRelocatable);
    if (!g_sets) return;
    g_count = 0;
  }
  HostUpdateDocument();
  const HWND owner = GetActiveWindow();
  const int result = DialogBox(g_instance, MAKEINTRESOURCE(kDialog), owner, &SELECTDLOGPROC);
  RemoveHook();
  // Only OK ends the dialog with 1. Cancel and a failed AddSet end it with 0, and a dialog that
  // could not be created returns another value, so none of these selects anything.
  if (result == 1) {
    if (const SelectionCriteria* sets = Sets()) SelectByCriteria(sets, g_count, g.addTo, g.across);
  }
  HostUpdateDocument();
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT LRESULT MESSAGEHOOK(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* m = reinterpret_cast<const MSG*>(lParam);
  // Code 0 is MSGF_DIALOGBOX, a message from a dialog's own loop. Keys go to the control with the
  // focus, so the dialog procedure would not see Delete itself. The active window test leaves the
  // key alone while another window is in front.
  if (m && m->message == WM_KEYDOWN && m->wParam == VK_DELETE && code == 0 && g.window && GetActiveWindow() == g.window) {
    SendMessage(g.window, kDeleteSet, 0, 0);
  }
  // The message is passed on in either case, so the focused control still gets its key.
  // DefHookProc takes the address of the stored previous filter, CallNextHookEx the hook's handle.
  if (g.newHook) return CallNextHookEx(g.hook, code, wParam, lParam);
  return DefHookProc(code, wParam, lParam, &g.hook);
}

DX_EXPORT BOOL SELECTDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_MEASUREITEM:
      if (wParam == kList) Measure(dialog, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DRAWITEM:
      if (wParam == kList) DrawRow(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      // In 16-bit Windows WM_COMMAND carries the control's id in wParam and the notification code
      // in the high word of lParam.
      Command(LOWORD(wParam), HIWORD(lParam));
      return TRUE;
    case kDeleteSet:
      DeleteCurrent();
      return TRUE;
    case WM_DESTROY:
      // Cleared so that the hook, which stays installed until DialogBox has returned, no longer
      // sends to a window that is gone.
      g.window = 0;
      g.list = 0;
      return FALSE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  switch (msg) {
    case TM_INIT:
      // Must come before any host call, since those go through this dispatch.
      dx::host::SetHostDispatch(pb->hostDispatch);
      // The string serves as a test here: with none in the resources no menu item is added, and
      // its text is not passed on.
      if (!LoadText(kMenuString).empty()) HostInsertMenuItem(nullptr, kMenu, kSignature, kMenuPosition, nullptr);
      return;
    case TM_QUIT:
      if (g_sets) HostFreeHandle(g_sets);
      // Reset with the count, so that a later command would allocate afresh and not use a freed
      // handle.
      g_sets = 0;
      g_count = 0;
      return;
    case TM_MENU_UPDATE:
      if (HostTestState642() != 0) dxws::EnableToolMenuItem(pb);
      return;
    case TM_MENU_COMMAND:
      RunCommand();
      return;
    default:
      return;
  }
}
