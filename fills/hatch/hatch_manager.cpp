// The Hatch Manager (dialog 1000): the current hatch of the tool data is edited in place, line by
// line; the preview box draws it around the document origin with handles on the current line;
// named patterns are saved and deleted in the working list 'DPAT', which becomes the library
// only on OK.
#include "hatch_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hatch_geometry.h"
#include "hatch_palette.h"
#include "hatch_preview.h"
#include "hatch_store.h"
#include "hatch_undo.h"
#include "host/dialogbind.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "swatch_cache.h"
#include "windows.h"

DX_EXPORT BOOL HATCHMANAGERDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL SAVEHATCHDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT EXAMPLEBOXPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

namespace hatch {
namespace {

constexpr int kManagerDialog = 1000, kSaveDialog = 1001, kReplaceAlert = 1002, kDeleteAlert = 1003,
              kProtectedAlert = 1004;
enum : int {
  kPreview = 3, kAdd = 4, kClear = 5, kNext = 6, kAngleLabel = 7, kAngleEdit = 8, kAngleUnit = 9,
  kOffsetLabel = 10, kOffsetEdit = 11, kOffsetUnit = 12, kOriginLabel = 13, kOriginEdit = 14,
  kOriginUnit = 15, kPenSizeLabel = 16, kPenSizePopup = 17, kDashLabel = 18, kDashPopup = 19,
  kUnitsLabel = 20, kUnitsCombo = 21, kPatternLabel = 22, kPatternPopup = 23, kForeLabel = 24,
  kForePopup = 25, kBackLabel = 26, kBackPopup = 27, kPalettePopupLabel = 28, kPalettePopup = 29,
  kSave = 30, kDelete = 31, kSeparator1 = 32, kSeparator2 = 33,
};
constexpr int kSaveEdit = 4;
constexpr int kNameMax = 20;
constexpr Fixed kPi = 0x00032440;
constexpr Fixed k180 = 180 * kFixedOne;
constexpr Fixed k90Radians = 102944;
constexpr Fixed k360 = 360 * kFixedOne, k9999 = 9999 * kFixedOne;
constexpr uint32_t kPacingMs = 500;
constexpr uint16_t kEditLeft = 0x0200;  // a bound edit loses the focus (EN_KILLFOCUS)
constexpr int16_t kUnitStrings = 310;   // the host's unit names, 310..314

#pragma pack(push, 1)
// The dialog's state record, its init parameter.
struct ManagerState {
  HostHandle toolData;
  HatchLine templ;
  Fixed angle, offset, origin;
  int16_t units;
};
#pragma pack(pop)

HINSTANCE Instance() { return ModuleInstance(); }

ManagerState* g_state = nullptr;
bool g_preview = false;

HatchToolData* Data() { return static_cast<HatchToolData*>(HostLockHandle(g_state->toolData)); }
HatchList* Head() {
  HatchToolData* d = Data();
  return d && d->current ? static_cast<HatchList*>(HostLockHandle(d->current)) : nullptr;
}
HatchLine* LineAt(uint32_t h) { return h ? static_cast<HatchLine*>(HostLockHandle(h)) : nullptr; }
HatchLine* CurrentLine() {
  HatchList* head = Head();
  return head ? LineAt(head->current) : nullptr;
}

bool Turned() { return HostGetValueShort(HV_135) != 0; }

HostProc* DrawProcs() {
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  return procs;
}

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

int LineCount() {
  HatchList* head = Head();
  int n = 0;
  for (uint32_t l = head ? head->first : 0; l && n < 32767; l = LineAt(l)->next) ++n;
  return n;
}

// ---- the preview

// The preview's inner rectangle: the client less 1 pixel at the left and top and `far` at the
// right and bottom.
RECT Inner(HWND box, int far) {
  RECT r{};
  GetClientRect(box, &r);
  return RECT{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1), static_cast<int16_t>(r.right - far),
              static_cast<int16_t>(r.bottom - far)};
}

// The current line's handles: a 3 x 3 square inverted around both ends of each of its pieces
// over the handle box; drawing them again takes them away.
void DrawHandles(HWND box, HDC dc) {
  const HatchLine* line = CurrentLine();
  if (!line) return;
  const RECT in = Inner(box, 3);
  const Fixed ch = (static_cast<int32_t>(in.left) + in.right) * 32768, cv = (static_cast<int32_t>(in.top) + in.bottom) * 32768;
  Shape shape;
  shape.kind = ShapeKind::kRect;
  shape.box = LongRect{in.top * kFixedOne - cv, in.left * kFixedOne - ch, in.bottom * kFixedOne - cv, in.right * kFixedOne - ch};
  const std::vector<HatchSegment> pieces = GeneratePieces(line->geometry, shape);
  HostBeginDrawInDC(dc, 1, 1);
  HostProc* procs = DrawProcs();
  LongPt saved{0, 0};
  ProcSlot<fills::GetOriginProc>(procs, fills::kDrawGetOrigin)(&saved);
  const LongPt origin{-cv, -ch};
  ProcSlot<fills::SetOriginProc>(procs, fills::kDrawSetOrigin)(&origin);
  std::vector<POINT> ends;
  for (const HatchSegment& s : pieces) {
    ends.push_back(POINT{HostDocToWindowX(s.h1), HostDocToWindowY(s.v1)});
    ends.push_back(POINT{HostDocToWindowX(s.h2), HostDocToWindowY(s.v2)});
  }
  ProcSlot<fills::SetOriginProc>(procs, fills::kDrawSetOrigin)(&saved);
  HostEndDrawInDC(1);
  for (const POINT& p : ends) {
    RECT r{static_cast<int16_t>(p.x - 1), static_cast<int16_t>(p.y - 1), static_cast<int16_t>(p.x + 2),
           static_cast<int16_t>(p.y + 2)};
    InvertRect(dc, &r);
  }
}

void MoveHandles(HWND dialog, uint32_t to) {
  HWND box = GetDlgItem(dialog, kPreview);
  HDC dc = GetDC(box);
  DrawHandles(box, dc);
  if (HatchList* head = Head()) head->current = to;
  DrawHandles(box, dc);
  ReleaseDC(box, dc);
}

void PaintPreview(HWND box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box, &ps);
  const RECT in = Inner(box, 2);
  HostBeginDrawInDC(dc, 1, 1);
  HostPrepareDC(dc);
  RECT frame = in;
  InflateRect(&frame, 1, 1);
  HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FrameRect(dc, &frame, window);
  DeleteObject(window);
  FillRect(dc, &in, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (HatchToolData* d = Data()) DrawPreview(DrawProcs(), d->current, in);
  FrameRect(dc, &in, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HostEndDrawInDC(1);
  DrawHandles(box, dc);
  EndPaint(box, &ps);
}

void InvalidatePreview(HWND dialog) {
  g_preview = true;
  HostInvalidateRect(GetDlgItem(dialog, kPreview), nullptr, 0);
}

// The distance from (h, v) to the nearest line of the family, in document units, squared.
long double DistanceSquared(const HatchGeometry& g, long double h, long double v) {
  const long double A = g.hSpacing / 65536.0L, B = g.vSpacing / 65536.0L, P = g.hOffset / 65536.0L,
                    Q = g.vOffset / 65536.0L;
  if (A == 0 && B == 0) return 1e30L;
  if (A == 0) {  // horizontal lines v = -Q + kB
    const long double o = std::fmod(std::fabs(v + Q), std::fabs(B));
    const long double d = std::min(o, std::fabs(B) - o);
    return d * d;
  }
  if (B == 0) {
    const long double o = std::fmod(std::fabs(h + P), std::fabs(A));
    const long double d = std::min(o, std::fabs(A) - o);
    return d * d;
  }
  // v + Q = -(B / A) (h + P) + kB: B (h + P) + A (v + Q) = kAB; lines |AB| / |(B, A)| apart.
  const long double n = std::sqrt(A * A + B * B);
  const long double spacing = std::fabs(A * B) / n;
  const long double s = (B * (h + P) + A * (v + Q)) / n;
  const long double o = std::fmod(std::fabs(s), spacing);
  const long double d = std::min(o, spacing - o);
  return d * d;
}

// The line under a click in the preview: the last in hatch order hit at the point, one unit to
// its left or one unit above it.
uint32_t LineUnder(HWND box, int x, int y) {
  const RECT in = Inner(box, 2);
  const long double h = x - (static_cast<long double>(in.left) + in.right) / 2,
                    v = y - (static_cast<long double>(in.top) + in.bottom) / 2;
  HatchList* head = Head();
  uint32_t hit = 0;
  int n = 0;
  for (uint32_t l = head ? head->first : 0; l && n < 32767; l = LineAt(l)->next, ++n) {
    const HatchLine* line = LineAt(l);
    const long double pw = line->penWidth / 65536.0L / 2, ph = line->penHeight / 65536.0L / 2;
    const long double limit = pw * pw + ph * ph;
    if (DistanceSquared(line->geometry, h, v) < limit || DistanceSquared(line->geometry, h - 1, v) < limit ||
        DistanceSquared(line->geometry, h, v - 1) < limit) {
      hit = l;
    }
  }
  return hit;
}

// ---- the line controls

void ShowValues(HWND dialog, const HatchLine& line) {
  const LineValues v = ValuesOfLine(line.geometry, Turned());
  g_state->angle = v.angle;
  g_state->offset = v.offset;
  g_state->origin = v.origin;
  for (int id : {kAngleEdit, kOffsetEdit, kOriginEdit}) SendDlgItemMessage(dialog, id, HCM_REBIND, 1, 0);
}

void Refresh(HWND dialog, bool withPreview) {
  if (!withPreview) g_preview = false;
  HatchLine* line = CurrentLine();
  const bool on = line != nullptr;
  if (!on) {
    HWND focus = GetFocus();
    const int id = focus && GetParent(focus) == dialog ? GetDlgCtrlID(focus) : 0;
    if (id >= 3 && id <= 27) SetFocus(GetDlgItem(dialog, kAdd));
  }
  for (int id = kPenSizeLabel; id <= kBackPopup; ++id) {
    if (id != kUnitsLabel && id != kUnitsCombo) Enable(dialog, id, on);
  }
  Enable(dialog, kClear, on);
  Enable(dialog, kNext, on && LineCount() > 1);
  for (int id = kAngleLabel; id <= kOriginUnit; ++id) Enable(dialog, id, on);
  Enable(dialog, kUnitsLabel, on);
  Enable(dialog, kUnitsCombo, on);
  HatchLine* fields = on ? line : &g_state->templ;
  SendDlgItemMessage(dialog, kDashPopup, HCM_REBIND, 1, reinterpret_cast<LPARAM>(&fields->dash));
  SendDlgItemMessage(dialog, kPenSizePopup, HCM_REBIND, 1, reinterpret_cast<LPARAM>(&fields->penWidth));
  SendDlgItemMessage(dialog, kPatternPopup, HCM_REBIND, 1, reinterpret_cast<LPARAM>(&fields->penPattern));
  SendDlgItemMessage(dialog, kForePopup, HCM_REBIND, 1, reinterpret_cast<LPARAM>(&fields->fore));
  SendDlgItemMessage(dialog, kBackPopup, HCM_REBIND, 1, reinterpret_cast<LPARAM>(&fields->back));
  if (on) {
    ShowValues(dialog, *line);
  } else {
    for (int id : {kAngleEdit, kOffsetEdit, kOriginEdit}) SetDlgItemText(dialog, id, "");
  }
  if (withPreview) {
    InvalidatePreview(dialog);
  } else {
    g_preview = true;
  }
}

void RefreshPatternButtons(HWND dialog) {
  const int16_t number = Data()->patternNumber;
  Enable(dialog, kDelete, number > 1);
  SendDlgItemMessage(dialog, kPalettePopup, HCM_REBIND, 1, 0);
}

// ---- Add, Clear, Next

HatchLine NewLine() {
  HatchLine l{};
  l.geometry = HatchGeometry{1390232, 1390224, 0, 0};
  l.penPattern = HostGetValueShort(HV_4);
  l.penWidth = HostGetValueShort(HV_37) * kFixedOne + HostGetValueShort(HV_121) * 256;
  l.penHeight = HostGetValueShort(HV_36) * kFixedOne + HostGetValueShort(HV_122) * 256;
  HostColorEntryOp418(1, &l.fore);
  HostColorEntryOp418(0, &l.back);
  ClearNameTail(&l.fore);
  ClearNameTail(&l.back);
  return l;
}

void Add(HWND dialog) {
  HatchToolData* d = Data();
  if (!d->current) return;
  HatchList* head = Head();
  HatchLine line;
  if (!head->first) {
    line = NewLine();
  } else {
    const HatchLine* from = LineAt(head->current ? head->current : head->first);
    line = *from;
    // A quarter turn of the family (A, B) is (-B, A), or the same family as (B, -A); the form
    // is chosen that keeps B not negative, as the edits store lines. Taking (B, A) for a
    // negative A would mirror the line instead: a third Add would repeat the second line.
    const Fixed a = from->geometry.hSpacing, b = from->geometry.vSpacing;
    auto negate = [](Fixed x) { return x == INT32_MIN ? INT32_MAX : -x; };
    line.geometry.hSpacing = a >= 0 ? negate(b) : b;
    line.geometry.vSpacing = a >= 0 ? a : negate(a);
    line.next = 0;
  }
  if (!AppendLine(d->current, line)) return;  // no block: no line
  Refresh(dialog, true);
}

void Clear(HWND dialog) {
  HatchList* head = Head();
  if (!head || !head->current) return;
  const uint32_t gone = head->current;
  uint32_t before = 0;
  for (uint32_t l = head->first; l && l != gone; l = LineAt(l)->next) before = l;
  const uint32_t after = LineAt(gone)->next;
  if (before) {
    LineAt(before)->next = after;
  } else {
    head->first = after;
  }
  HostFreeHandle(gone);
  head = Head();
  head->current = before ? before : head->first;
  Refresh(dialog, true);
}

void Next(HWND dialog) {
  HatchList* head = Head();
  if (!head || !head->current) return;
  uint32_t next = LineAt(head->current)->next;
  if (!next) next = head->first;
  if (next == head->current) return;
  MoveHandles(dialog, next);
  Refresh(dialog, false);
}

// ---- the edits

// The edits' values into the current line (nothing for an offset of 0).
void ApplyValues(HWND dialog) {
  HatchLine* line = CurrentLine();
  if (!line) return;
  LineValues v{g_state->angle, g_state->offset, g_state->origin};
  if (LineOfValues(v, Turned(), &line->geometry)) InvalidatePreview(dialog);
}

// A bound edit changed: the value is applied unless another key comes into the edit within
// 500 ms (a Tab applies it at once); while the host is busy (556-558) nothing waits.
void EditChanged(HWND dialog, int id) {
  bool apply = true;
  if (!HostTestState556() && !HostTestState557() && !HostTestState558()) {
    HWND edit = GetDlgItem(dialog, id);
    const uint32_t start = HostGetTickCount();
    MSG m;
    while (HostGetTickCount() - start < kPacingMs) {
      if (PeekMessage(&m, edit, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
        apply = m.wParam == VK_TAB;
        break;
      }
    }
  }
  if (apply) ApplyValues(dialog);
}

void OffsetLeft(HWND dialog) {
  if (g_state->offset != 0) return;
  if (HatchLine* line = CurrentLine()) ShowValues(dialog, *line);
}

// ---- Save and Delete

struct SaveRecord {
  char name[kNameMax + 1];
};

void ToCounted(const std::string& text, uint8_t* counted) {
  const size_t n = std::min<size_t>(text.size(), 255);
  counted[0] = static_cast<uint8_t>(n);
  std::memcpy(counted + 1, text.data(), n);
}

void RebuildWorkingCache(HWND dialog) {
  BuildWorkingCache();
  RefreshPatternButtons(dialog);
}

void Save(HWND dialog) {
  HatchToolData* d = Data();
  SaveRecord record{};
  const std::string name = StoreNameOf(kWorkingList, d->patternNumber);
  std::strncpy(record.name, name.c_str(), kNameMax);
  if (DialogBoxParam(Instance(), MAKEINTRESOURCE(kSaveDialog), dialog, &SAVEHATCHDIALOGPROC,
                     reinterpret_cast<LPARAM>(&record)) != 1) {
    return;
  }
  uint8_t counted[256] = {};
  ToCounted(record.name, counted);
  // With no current hatch (after a Delete) the save is of an empty hatch.
  HostHandle hatch = Data()->current;
  HostHandle empty = hatch ? 0 : NewHatch();
  if (StorePut(hatch ? hatch : empty, kWorkingList, 0, counted) == 0) {
    // The item's place in the list (the number the pop-up and the tool data use).
    int16_t place = 0;
    for (int16_t i = 1; i <= HostNamedListCount(kSignature, kWorkingList) && !place; ++i) {
      if (StoreNameOf(kWorkingList, i) == std::string(record.name)) place = i;
    }
    Data()->patternNumber = place;
  }
  FreeHatch(empty);
  RebuildWorkingCache(dialog);
}

void Delete(HWND dialog) {
  HatchToolData* d = Data();
  if (d->patternNumber == 0) return;
  uint8_t counted[256] = {};
  HostNamedListGetName(kSignature, kWorkingList, d->patternNumber, counted);
  if (IsProtectedHatch(kWorkingList, counted)) return;
  if (HostNameAlert(kDeleteAlert, 0, static_cast<HostWinHandle>(Instance()), counted) == 0) return;
  if (HostHandle item = HostNamedListFind(kSignature, kWorkingList, 0, counted)) {
    HostNamedListRemove(kSignature, kWorkingList, item);
    HostNamedListFree(item);
  }
  d = Data();
  FreeHatch(d->current);
  d->current = 0;
  d->patternNumber = 1;
  RebuildWorkingCache(dialog);
  Refresh(dialog, true);
}

void PatternChosen(HWND dialog) {
  HatchToolData* d = Data();
  HostHandle chosen = StoreGet(kWorkingList, d->patternNumber);
  d = Data();
  FreeHatch(d->current);
  d->current = chosen;
  if (HatchList* head = Head()) head->current = head->first;
  RefreshPatternButtons(dialog);
  Refresh(dialog, true);
}

// ---- the dialog

void InitManager(HWND dialog, LPARAM lParam) {
  HostInitDialog(dialog, lParam);
  g_state = static_cast<ManagerState*>(HostGetWindowData(dialog));
  HostCenterDialog(dialog, 0);
  HostAttachPalettePopup(&HatchPaletteProc, dialog, kPalettePopup, kPalettePopupLabel, &Data()->patternNumber);
  // The host installs the procedure as the control's window procedure, so it has that type.
  HostSubclassControl(dialog, kPreview, reinterpret_cast<PaletteProc>(&EXAMPLEBOXPROC));
  HostBindDashPopup(dialog, kDashPopup, kDashLabel, &g_state->templ.dash);
  HostBindPatternPopup(dialog, kPatternPopup, kPatternLabel, &g_state->templ.penPattern);
  HostBindPenSizePopup(dialog, kPenSizePopup, kPenSizeLabel, &g_state->templ.penWidth);
  HostBindColorPopup(dialog, kForePopup, kForeLabel, &g_state->templ.fore);
  HostBindColorPopup(dialog, kBackPopup, kBackLabel, &g_state->templ.back);
  HostBindDialogControl(dialog, kAngleEdit, kBindFixed, 0, -k360, k360, &g_state->angle);
  HostBindDialogControl(dialog, kAngleUnit, kBindUnitLabel, kAngleEdit, 0, 0, nullptr);
  HostBindDialogControl(dialog, kOffsetEdit, kBindLength, 0, -k9999, k9999, &g_state->offset);
  HostBindDialogControl(dialog, kOffsetUnit, kBindUnitLabel, kOffsetEdit, 0, 0, nullptr);
  HostBindDialogControl(dialog, kOriginEdit, kBindLength, 0, -k9999, k9999, &g_state->origin);
  HostBindDialogControl(dialog, kOriginUnit, kBindUnitLabel, kOriginEdit, 0, 0, nullptr);
  HostBindPopupControl(dialog, kUnitsCombo, kBindPopupList, 0, 0, kUnitStrings, 5, nullptr);
  HostBindDialogControl(dialog, kSeparator1, kBindSeparator, 0, 0, 0, nullptr);
  HostBindDialogControl(dialog, kSeparator2, kBindSeparator, 0, 0, 0, nullptr);
  if (HatchList* head = Head(); head && !head->current) head->current = head->first;
  RefreshPatternButtons(dialog);
  Refresh(dialog, true);
}

BOOL ManagerCommand(HWND dialog, int id, uint16_t code) {
  const bool hatch = Data()->current != 0;
  switch (id) {
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, id == IDOK ? 1 : 0);
      return TRUE;
    case kPalettePopup:
      if (code == HCN_CHANGED) PatternChosen(dialog);
      return TRUE;
    case kSave: Save(dialog); return TRUE;
    case kDelete: Delete(dialog); return TRUE;
    case kAdd:
      if (hatch) Add(dialog);
      return TRUE;
    case kClear:
      if (hatch) Clear(dialog);
      return TRUE;
    case kNext:
      if (hatch) Next(dialog);
      return TRUE;
    case kPenSizePopup:
      if (code == HCN_CHANGED) {
        if (HatchLine* line = CurrentLine()) line->penHeight = line->penWidth;
        InvalidatePreview(dialog);
      }
      return TRUE;
    case kForePopup:
    case kBackPopup:
      if (code == HCN_CHANGED) {
        if (HatchLine* line = CurrentLine()) ClearNameTail(id == kForePopup ? &line->fore : &line->back);
        InvalidatePreview(dialog);
      }
      return TRUE;
    case kDashPopup:
    case kPatternPopup:
      if (code == HCN_CHANGED) InvalidatePreview(dialog);
      return TRUE;
    case kAngleEdit:
    case kOffsetEdit:
    case kOriginEdit:
      if (code == HCN_CHANGED) EditChanged(dialog, id);
      if (code == kEditLeft && id == kOffsetEdit) OffsetLeft(dialog);
      return TRUE;
    default: return FALSE;
  }
}

// The manager's run on the current hatch: the working list and its swatches, the dialog, and on
// OK the library and the palette's swatches replaced.
int RunDialog(HostHandle toolData) {
  BeginManager();
  BuildWorkingCache();
  {
    auto* d = static_cast<HatchToolData*>(HostLockHandle(toolData));
    d->patternNumber = d->current ? StoreNumberOf(d->current, kWorkingList) : 0;
  }
  ManagerState state{};
  state.toolData = toolData;
  const uint16_t white[3] = {65535, 65535, 65535};
  HostRgbWordsToColorEntry(white, &state.templ.fore);
  HostRgbWordsToColorEntry(white, &state.templ.back);
  state.templ.penWidth = state.templ.penHeight = kFixedOne;
  state.units = 1;
  ManagerState* outer = g_state;
  g_state = &state;
  int result = DialogBoxParam(Instance(), MAKEINTRESOURCE(kManagerDialog), GetActiveWindow(), &HATCHMANAGERDIALOGPROC,
                              reinterpret_cast<LPARAM>(&state));
  g_state = outer;
  if (result < 0) result = 0;
  if (result == 1) {
    CommitManager();
    AdoptWorkingCache();
    HostPaletteRefresh(HostFindPaletteWindow(static_cast<intptr_t>(kSignature)));
  } else {
    FreeWorkingCache();
  }
  HostNamedListClear(kSignature, kWorkingList);
  return result;
}

bool g_running = false;

}  // namespace

namespace {
// |x| for the 16.16 values of stored lines: INT32_MIN has no positive, it saturates.
Fixed SatAbs(Fixed x) { return x == INT32_MIN ? INT32_MAX : (x < 0 ? -x : x); }
}  // namespace

LineValues ValuesOfLine(const HatchGeometry& g, bool turned) {
  const Fixed A = g.hSpacing, B = g.vSpacing, P = g.hOffset, Q = g.vOffset;
  LineValues v;
  Fixed t = 0;
  if (A == 0) {
    t = turned ? 0 : k90Radians;
    v.offset = B;
    v.origin = Q;
  } else if (B == 0) {
    t = turned ? k90Radians : 0;
    v.offset = A;
    v.origin = P;
  } else if (turned) {
    t = HostFixedAtan2(A, B);
    const Fract sn = HostFractSine(t);
    v.offset = SatAbs(HostFractMultiply(A, sn));
    v.origin = SatAbs(HostFractMultiply(P, sn));
  } else {
    t = HostFixedAtan2(B, A);
    const Fract cs = HostFractCosine(t);
    v.offset = SatAbs(HostFractMultiply(A, cs));
    v.origin = SatAbs(HostFractMultiply(P, cs));
  }
  v.angle = HostFixedDivide(HostFixedMultiply(t, k180), kPi);
  return v;
}

bool LineOfValues(const LineValues& v, bool turned, HatchGeometry* g) {
  const Fixed t = HostFixedDivide(HostFixedMultiply(v.angle, kPi), k180);
  const Fixed d = SatAbs(v.offset);
  if (d == 0) return false;
  // Into 0 <= o < d; the remainder is what repeated steps of d reach.
  Fixed o = v.origin % d;
  if (o < 0) o += d;
  const Fract sn = HostFractSine(t), cs = HostFractCosine(t);
  HatchGeometry r{};
  const Fract first = turned ? sn : cs, second = turned ? cs : sn;
  if (first == 0) {
    r = HatchGeometry{0, d, 0, o};
  } else if (second == 0) {
    r = HatchGeometry{d, 0, o, 0};
  } else {
    r = HatchGeometry{HostFractDivide(d, first), HostFractDivide(d, second), HostFractDivide(o, first),
                      HostFractDivide(o, second)};
  }
  auto negate = [](Fixed x) { return x == INT32_MIN ? INT32_MAX : -x; };
  if (r.vSpacing < 0) {
    r.hSpacing = negate(r.hSpacing);
    r.vSpacing = negate(r.vSpacing);
  }
  if (r.vOffset < 0) {
    r.hOffset = negate(r.hOffset);
    r.vOffset = negate(r.vOffset);
  }
  *g = r;
  return true;
}

int32_t OpenManager(ToolParams* pb) {
  if (g_running || !pb || !pb->toolData) return 0;
  g_running = true;
  const HostHandle toolData = pb->toolData;
  auto* d = static_cast<HatchToolData*>(HostLockHandle(toolData));
  FreeHatch(d->current);
  d->current = 0;
  int result = 0;
  if (HostGetValueShort(HV_SELECTION_LIST) == 1) {
    HostHandle found = FindHatchIn(kSelectionObject);
    static_cast<HatchToolData*>(HostLockHandle(toolData))->current = found ? found : NewHatch();
    result = RunDialog(toolData);
    if (result == 1) {
      d = static_cast<HatchToolData*>(HostLockHandle(toolData));
      if (d->current) ApplyToSelection(d->current);
      d = static_cast<HatchToolData*>(HostLockHandle(toolData));
      FreeHatch(d->current);
      d->current = 0;
      HostHandle def = 0;
      EnsureLists(&def, nullptr, nullptr);
      static_cast<HatchToolData*>(HostLockHandle(toolData))->current = def;
      if (def) {
        // Stored again without a number: under the name of the equal library pattern, or
        // "Untitled" when none is equal.
        uint8_t name[256] = {};
        const int16_t equal = StoreNumberOf(def, kLibraryList);
        if (equal >= 1) {
          HostNamedListGetName(kSignature, kLibraryList, equal, name);
        } else {
          char untitled[64] = {};
          LoadString(Instance(), 209, untitled, sizeof untitled);
          ToCounted(untitled, name);
        }
        MakeDefault(def, 0, name);
      }
    }
  } else {
    HostHandle def = 0;
    EnsureLists(&def, nullptr, nullptr);
    static_cast<HatchToolData*>(HostLockHandle(toolData))->current = def;
    result = RunDialog(toolData);
  }
  g_running = false;
  return result;
}

}  // namespace hatch

using namespace hatch;

DX_EXPORT BOOL HATCHMANAGERDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitManager(dialog, lParam);
      return TRUE;
    case WM_COMMAND:
      return ManagerCommand(dialog, static_cast<int>(LOWORD(wParam)), HIWORD(lParam));
    default: return FALSE;
  }
}

DX_EXPORT BOOL SAVEHATCHDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      auto* record = static_cast<SaveRecord*>(HostGetWindowData(dialog));
      uint8_t counted[256] = {};
      ToCounted(record->name, counted);
      if (IsProtectedHatch(kWorkingList, counted)) record->name[0] = 0;
      HostBindDialogControl(dialog, kSaveEdit, kBindText, 0, 0, kNameMax, record->name);
      EnableWindow(GetDlgItem(dialog, IDOK), record->name[0] ? TRUE : FALSE);
      SetFocus(GetDlgItem(dialog, kSaveEdit));
      SendDlgItemMessage(dialog, kSaveEdit, EM_SETSEL, 0, MAKELPARAM(0, -1));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      auto* record = static_cast<SaveRecord*>(HostGetWindowData(dialog));
      const int id = static_cast<int>(LOWORD(wParam));
      if (id == kSaveEdit && HIWORD(lParam) == HCN_CHANGED) {
        EnableWindow(GetDlgItem(dialog, IDOK), record->name[0] ? TRUE : FALSE);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id != IDOK) return FALSE;
      uint8_t counted[256] = {};
      ToCounted(record->name, counted);
      const int16_t number = HostNamedListIndexOf(kSignature, kWorkingList, counted);
      const auto module = static_cast<HostWinHandle>(Instance());
      if (IsProtectedHatch(kWorkingList, counted)) {
        HostNameAlert(kProtectedAlert, 0, module, nullptr);
        return TRUE;  // the dialog stays
      }
      if (number != 0 && HostNameAlert(kReplaceAlert, 0, module, counted) == 0) return TRUE;
      EndDialog(dialog, 1);
      return TRUE;
    }
    default: return FALSE;
  }
}

DX_EXPORT LRESULT EXAMPLEBOXPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      if (!g_state) return DefWindowProc(window, msg, wParam, lParam);
      PaintPreview(window);
      return 0;
    case WM_CHAR: {
      const intptr_t answer = DefWindowProc(window, msg, wParam, lParam);
      if (wParam == ' ' && g_state && Data()->current) Next(GetParent(window));
      return answer;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      SetFocus(window);  // the box takes the keys after a click (a space is Next)
      if (!g_state) return 0;
      const uint32_t hit = LineUnder(window, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      HatchList* head = Head();
      if (hit && head && hit != head->current) {
        HWND dialog = GetParent(window);
        MoveHandles(dialog, hit);
        Refresh(dialog, false);
      }
      return 0;
    }
    default: return DefWindowProc(window, msg, wParam, lParam);
  }
}
