// The Parallel Lines Manager (dialog 100) and its Save Setting dialog (101).
#include "twinline_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dialogbind.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/values.h"
#include "twinline_data.h"
#include "twinline_geom.h"

// Runs the modal dialog that edits a settings block of parallel lines, and the small dialog that
// stores that block under a name. ManagerOpen obtains a block, loads a ManagerState from it and
// passes the state to PARADLOGPROC, whose controls are bound to the state's fields. A changed
// control arrives in Command, which copies the field into the block, so the block is what the
// preview draws and what OK returns. LoadRecord goes the other way, from block to fields, and has
// to run whenever another line or another block becomes current. The preview engine, the drag and
// the last line number are file globals, so the code serves one dialog run at a time.
DX_EXPORT BOOL PARADLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL SAVEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace twinline {
namespace {

constexpr uint32_t kSignature = FourCC("Paln");
// Both lists are kept under kSignature: this one holds the user's named settings, kDefaultList the
// item ManagerOpen starts from when it is given no block.
constexpr uint32_t kNamedList = FourCC("LNDF");
constexpr uint32_t kDefaultList = FourCC("deLn");

// Ids of the controls in both dialogs; kSaveName belongs to the Save Setting dialog, the others to
// the manager.
enum : int {
  kSave = 100, kDelete = 101, kDash = 150, kSettingsList = 151, kPattern = 152, kPenSize = 153,
  kFore = 154, kBack = 155, kLineCount = 156, kLineNumber = 157, kOffset = 158, kUnits = 159,
  kEquidistant = 160, kIdentical = 161, kEndCaps = 162, kAbove = 163, kBelow = 164, kPreview = 165,
  kOffsetLabel = 128, kSaveName = 102,
};
enum : UINT { kUntitled = 50, kDeleteText = 51, kDeleteCaption = 52, kReplaceText = 53, kReplaceCaption = 54, kDistanceLabel = 55, kOffsetLabelText = 56 };

#pragma pack(push, 1)
// The host's controls are given the addresses of these fields in Init, so the state must stay in
// place until the dialog ends. The fields describe one line at a time; the block named by settings
// holds them all.
struct ManagerState {
  uint32_t settings;  // the working block; the dialog's while it runs
  Fixed penSize;
  Fixed offset;       // the current line's offset, or the distance while Equidistant is on
  ColorRecord foreColor;
  ColorRecord backColor;
  DashRecord dash;
  int16_t penPattern, side, identical, equidistant, endCaps, lineCount, lineNumber;
  // Counts from 1 as the named list does; 0 means no named setting is chosen.
  int16_t selectedSetting;
  int16_t selectedHigh;
};
#pragma pack(pop)

HINSTANCE g_instance = 0;
// One dialog run: the line number last seen and the preview drag.
int16_t g_lastLineNumber = 0;
bool g_dragging = false;
// Mouse y at the last drag step, in the dialog's client pixels; DragTo works from the difference.
int g_lastY = 0;
Engine g_previewEngine;

// The buffer starts zeroed, so an id without a string gives an empty text; longer strings are cut
// to 127 characters.
std::string Text(UINT id) {
  char buffer[128] = {};
  LoadString(g_instance, id, buffer, sizeof buffer);
  return buffer;
}

ManagerState* StateOf(HWND dialog) { return static_cast<ManagerState*>(HostGetWindowData(static_cast<HostWinHandle>(dialog))); }

// Locks the settings and reads them into a view; false means there is no block or its counts do
// not fit its size. The view points into the block itself, so writing through it edits the
// settings, and it must not be used after the block is resized or freed.
bool Block(const ManagerState& st, DataView* view) {
  if (!st.settings) return false;
  // The settings hold no points whatever their count says.
  auto* h = static_cast<LineHeader*>(HostLockHandle(st.settings));
  // ParseBlock checks the size against the counts, so a point count left from an earlier path
  // would make a good block fail. The count is set to 0 for the check only and then put back.
  const int16_t points = h->pointCount;
  h->pointCount = 0;
  const bool ok = ParseBlock(h, static_cast<size_t>(HostGetHandleSize(st.settings)), view);
  h->pointCount = points;
  return ok;
}

// The record from the block: the switches and the current line.
void LoadRecord(ManagerState& st, bool fresh) {
  DataView v;
  if (!Block(st, &v)) return;
  st.lineCount = static_cast<int16_t>(v.lineCount);
  st.identical = static_cast<int16_t>(v.header->identical);
  st.equidistant = static_cast<int16_t>(v.header->equidistant);
  st.endCaps = static_cast<int16_t>(v.header->endCaps);
  if (fresh) {
    st.lineNumber = 1;
    st.selectedSetting = 0;
    st.selectedHigh = 0;
  }
  // A newly loaded block can have fewer lines than the one before it, so the number is brought
  // into 1..lineCount before it is used as an index.
  st.lineNumber = static_cast<int16_t>(std::clamp<int>(st.lineNumber, 1, v.lineCount));
  const LineRecord& line = v.lines[st.lineNumber - 1];
  st.penSize = line.penWidth;
  st.dash = line.dash;
  st.penPattern = static_cast<int16_t>(line.penPattern);
  st.side = static_cast<int16_t>(line.side);
  st.foreColor = line.foreColor;
  st.backColor = line.backColor;
  if (!st.equidistant) {
    st.offset = line.offset;
  } else if (v.lineCount >= 2) {
    // With the outer lines on opposite sides, their offsets add up to the whole width, which is
    // shared among lineCount - 1 gaps: 8 above and 8 below with three lines give 16 / 2 = 8. A
    // single line has no gap, and the test above keeps it from dividing by zero.
    st.offset = HostFixedDivide(Add(v.lines[0].offset, v.lines[v.lineCount - 1].offset), static_cast<Fixed>(v.lineCount - 1) << 16);
  }
}

// The preview control's rectangle in the dialog's client coordinates, which painting, invalidating
// and mouse hits all share. Empty when the control does not exist.
RECT PreviewRect(HWND dialog) {
  RECT r{};
  HWND area = GetDlgItem(dialog, kPreview);
  if (!area) return r;
  GetWindowRect(area, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

void RepaintPreview(HWND dialog) {
  RECT r = PreviewRect(dialog);
  // TRUE erases the background first; otherwise lines would stay visible at their old places.
  InvalidateRect(dialog, &r, TRUE);
}

void ShowSwitches(HWND dialog, const ManagerState& st) {
  CheckDlgButton(dialog, kEquidistant, st.equidistant ? 1 : 0);
  CheckDlgButton(dialog, kIdentical, st.identical ? 1 : 0);
  CheckDlgButton(dialog, kEndCaps, st.endCaps ? 1 : 0);
  CheckDlgButton(dialog, kAbove, st.side ? 1 : 0);
  CheckDlgButton(dialog, kBelow, st.side ? 0 : 1);
  SetDlgItemText(dialog, kOffsetLabel, Text(st.equidistant ? kDistanceLabel : kOffsetLabelText).c_str());
  // While Equidistant is on, the spacing decides each line's side, so the two side buttons are
  // disabled.
  EnableWindow(GetDlgItem(dialog, kAbove), st.equidistant ? FALSE : TRUE);
  EnableWindow(GetDlgItem(dialog, kBelow), st.equidistant ? FALSE : TRUE);
}

// The pop-ups and the offset edit read their variables again.
void Refresh(HWND dialog) {
  for (int id : {kDash, kPattern, kPenSize, kFore, kBack, kOffset}) SendDlgItemMessage(dialog, id, HCM_REBIND, 1, 0);
}

void ShowNumbers(HWND dialog, const ManagerState& st) {
  for (int id : {kLineCount, kLineNumber}) SendDlgItemMessage(dialog, id, HCM_REBIND, 1, 0);
  (void)st;
}

// Places all lines anew from st.offset, which must hold the distance between neighbours here.
// Distance 8 with three lines gives 8 above, 0 and 8 below.
void Spread(ManagerState& st) {
  DataView v;
  if (Block(st, &v)) SpreadOffsets(v.lines, v.lineCount, st.offset);
}

// A pop-up's value into the lines: every line when Identical is on, else the current one.
template <typename F>
void ToLines(ManagerState& st, F apply) {
  DataView v;
  if (!Block(st, &v)) return;
  for (int k = 0; k < v.lineCount; ++k) {
    // lineNumber counts from 1 and the records from 0.
    if (st.identical || k == st.lineNumber - 1) apply(v.lines[k]);
  }
}

// Gives every line the current line's pen, colours and dash when Identical is switched on. Offset
// and side are left alone, or the lines would fall on top of each other.
void CopyAllValues(ManagerState& st) {
  const uint16_t pattern = static_cast<uint16_t>(st.penPattern);
  const Fixed size = st.penSize;
  const ColorRecord fore = st.foreColor, back = st.backColor;
  const DashRecord dash = st.dash;
  DataView v;
  if (!Block(st, &v)) return;
  for (int k = 0; k < v.lineCount; ++k) {
    v.lines[k].penPattern = pattern;
    v.lines[k].penWidth = v.lines[k].penHeight = size;
    v.lines[k].foreColor = fore;
    v.lines[k].backColor = back;
    v.lines[k].dash = dash;
  }
}

void FillList(HWND dialog, int16_t selected) {
  HostNamedListFill(static_cast<HostWinHandle>(dialog), kSettingsList, kSignature, kNamedList, selected);
}

void ChangeLineCount(HWND dialog, ManagerState& st) {
  DataView v;
  if (!Block(st, &v)) return;
  const int old = v.lineCount;
  if (st.lineCount == old) return;
  const int16_t wanted = st.lineCount;
  // Taken by value, because the resize below can move the block and leave v pointing at the old
  // place.
  const LineRecord current = v.lines[std::clamp<int>(st.lineNumber, 1, old) - 1];
  HostHandle h0 = st.settings;
  HostSetHandleSize(&h0, static_cast<int32_t>(BlockSize(wanted, 0)));
  if (h0) st.settings = h0;
  // Success is judged by the size the block really has. Three lines need 30 + 3 * 182 = 576 bytes;
  // if the block did not get there, the old count is put back in the field and in its control.
  if (HostGetHandleSize(st.settings) != static_cast<int32_t>(BlockSize(wanted, 0))) {
    MessageBeep(0);
    st.lineCount = static_cast<int16_t>(old);
    ShowNumbers(dialog, st);
    return;
  }
  auto* h = static_cast<LineHeader*>(HostLockHandle(st.settings));
  // The count is raised only once the room exists, since Block refuses a count larger than the
  // block can hold.
  h->lineCount = wanted;
  auto* lines = reinterpret_cast<LineRecord*>(reinterpret_cast<uint8_t*>(h) + kHeaderSize);
  // New lines start as copies of the current line, its offset included, so with Equidistant off
  // they lie exactly on it until they are moved.
  for (int k = old; k < wanted; ++k) std::memcpy(&lines[k], &current, sizeof current);
  if (st.equidistant) Spread(st);
  if (st.lineNumber > st.lineCount) {
    st.lineNumber = st.lineCount;
    ShowNumbers(dialog, st);
  }
  RepaintPreview(dialog);
}

void ChangeLineNumber(HWND dialog, ManagerState& st) {
  if (st.lineNumber == g_lastLineNumber) return;
  if (st.lineNumber > st.lineCount) {
    MessageBeep(0);
    st.lineNumber = st.lineCount;
    ShowNumbers(dialog, st);
  } else {
    LoadRecord(st, false);
    Refresh(dialog);
  }
  g_lastLineNumber = st.lineNumber;
  CheckDlgButton(dialog, kAbove, st.side ? 1 : 0);
  CheckDlgButton(dialog, kBelow, st.side ? 0 : 1);
}

void LoadNamedSetting(HWND dialog, ManagerState& st) {
  HostBindNamedSettingsCombo(static_cast<HostWinHandle>(dialog), kSettingsList, &st.selectedSetting);
  if (st.selectedSetting == 0) return;
  HostHandle item = HostNamedListGet(kSignature, kNamedList, st.selectedSetting);
  if (!item) return;
  HostNamedListRelease(item);
  DataView v;
  // A copy of the state that points at the candidate lets Block check it while the working block
  // stays untouched. Only a block that reads replaces the old one, which is then freed.
  ManagerState probe = st;
  probe.settings = item;
  if (!Block(probe, &v)) {
    HostFreeHandle(item);
    return;
  }
  HostFreeHandle(st.settings);
  st.settings = item;
  // LoadRecord with fresh set clears selectedSetting, so the choice is saved across the call.
  const int16_t selected = st.selectedSetting;
  LoadRecord(st, true);
  st.selectedSetting = selected;
  g_lastLineNumber = st.lineNumber;
  ShowNumbers(dialog, st);
  ShowSwitches(dialog, st);
  Refresh(dialog);
  RepaintPreview(dialog);
}

void DeleteNamedSetting(HWND dialog) {
  char name[41] = {};
  GetDlgItemText(dialog, kSettingsList, name, sizeof name);
  const LRESULT selection = SendDlgItemMessage(dialog, kSettingsList, CB_GETCURSEL, 0, 0);
  // Without a selection there is nothing to delete (item 0 is no item).
  if (selection < 0) return;
  const std::string question = Text(kDeleteText) + name + "?";
  if (MessageBox(dialog, question.c_str(), Text(kDeleteCaption).c_str(), MB_YESNO) != IDYES) return;
  // The combo box counts from 0 and the named list from 1: the first entry, selection 0, is item
  // 1.
  HostHandle item = HostNamedListGet(kSignature, kNamedList, static_cast<int16_t>(selection + 1));
  if (item) {
    HostNamedListRemove(kSignature, kNamedList, item);
    HostFreeHandle(item);
  }
  FillList(dialog, 0);
}

// The lines of the working block along the middle of the preview, and the current line marked at
// both ends.
void PaintPreview(HWND dialog, HDC dc, const ManagerState& st) {
  DataView v;
  if (!Block(st, &v)) return;
  const RECT r = PreviewRect(dialog);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HostBeginDrawInDC(static_cast<HostWinHandle>(dc), 1, 1);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  // The skeleton is a horizontal line through the middle of the preview, in 16.16 pixels.
  const Fixed mid = static_cast<Fixed>((r.top + r.bottom) / 2) << 16;
  // DrawTwoPoint takes the caps switch from the header. It is cleared for the drawing only and put
  // back afterwards, because this is the block that OK returns.
  const uint16_t caps = v.header->endCaps;
  v.header->endCaps = 0;
  g_previewEngine.SetTable(reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)));
  // LongPt holds v before h, so mid comes first. Object 0 keeps the band from being filled.
  g_previewEngine.DrawTwoPoint(v, LongPt{mid, static_cast<Fixed>(r.left) << 16}, LongPt{mid, static_cast<Fixed>(r.right) << 16}, 0);
  v.header->endCaps = caps;
  const LineRecord& line = v.lines[std::clamp<int>(st.lineNumber, 1, v.lineCount) - 1];
  const int off = line.offset >> 16;
  // Window y grows downward, so a line above the skeleton gets a smaller y. PickLine measures
  // upward from the middle and therefore uses the opposite signs.
  const int y = (mid >> 16) + (line.side ? -off : off);
  for (int x : {r.left + 2, r.right - 2}) {
    RECT mark{static_cast<int16_t>(x - 2), static_cast<int16_t>(y - 1), static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 3)};
    // Inverting keeps the 4 x 4 pixel mark visible on whatever colour the line has.
    InvertRect(dc, &mark);
  }
  HostEndDrawInDC(1);
  SelectClipRgn(dc, 0);
  SelectObject(dc, oldPen);
}

// The nearest line to the press, when it is within its pen plus 2 pixels.
int PickLine(const ManagerState& st, int target) {
  DataView v;
  if (!Block(st, &v)) return 0;
  int best = 0, bestDistance = 0;
  for (int k = 0; k < v.lineCount; ++k) {
    const int off = v.lines[k].offset >> 16;
    const int signedOff = v.lines[k].side ? off : -off;
    const int d = std::abs(signedOff - target);
    // Strictly less, so of two lines equally far away the one with the lower number is taken.
    if (best == 0 || d < bestDistance) {
      best = k + 1;
      bestDistance = d;
    }
  }
  if (best == 0) return 0;
  const int pen = std::abs(v.lines[best - 1].penHeight >> 16);
  // With a pen of 1, a press up to 2 pixels away picks the line and one 3 pixels away does not.
  return bestDistance < pen + 2 ? best : 0;
}

// Turns a vertical mouse move into a change of the offset. Moving up enlarges the offset of a line
// above the skeleton and shrinks that of a line below it.
void DragTo(HWND dialog, ManagerState& st, int y) {
  const int dy = g_lastY - y;
  g_lastY = y;
  if (dy == 0) return;
  // The sum is done unsigned, so a negative step wraps in a defined way instead of shifting a
  // negative number.
  st.offset = static_cast<Fixed>(static_cast<uint32_t>(st.offset) + (static_cast<uint32_t>(st.side ? dy : -dy) << 16));
  // A line dragged across the skeleton changes side and keeps a positive offset: 8 above moved
  // down by 14 gives -6, stored as 6 below.
  if (st.offset < 0 && !st.equidistant) {
    st.side = st.side ? 0 : 1;
    st.offset = Neg(st.offset);
    CheckDlgButton(dialog, kAbove, st.side ? 1 : 0);
    CheckDlgButton(dialog, kBelow, st.side ? 0 : 1);
    // The buttons were set by code, so the command is sent by hand; its case reads them and writes
    // the side into the block.
    SendMessage(dialog, WM_COMMAND, kAbove, 0);
  }
  SendDlgItemMessage(dialog, kOffset, HCM_REBIND, 1, 0);
  // The edit reports the change as the user's typing would.
  SendMessage(dialog, WM_COMMAND, kOffset, MAKELPARAM(GetDlgItem(dialog, kOffset), HCN_CHANGED));
}

void Init(HWND dialog, LPARAM lParam) {
  // Has to come first: StateOf finds the state only after the host has set the dialog up with
  // lParam.
  HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
  ManagerState* st = StateOf(dialog);
  if (!st) return;
  const auto d = static_cast<HostWinHandle>(dialog);
  HostBindDashPopup(d, kDash, 120, &st->dash);
  HostBindPatternPopup(d, kPattern, 122, &st->penPattern);
  HostBindPenSizePopup(d, kPenSize, 123, &st->penSize);
  HostBindColorPopup(d, kFore, 124, &st->foreColor);
  HostBindColorPopup(d, kBack, 125, &st->backColor);
  HostBindDialogControl(d, kLineCount, kBindInteger, 0, 1, kMaxLines, &st->lineCount);
  HostBindDialogControl(d, kLineNumber, kBindInteger, 0, 1, kMaxLines, &st->lineNumber);
  HostBindDialogControl(d, kOffset, kBindLength, 0, 0, 0x7FFFFFFF, &st->offset);
  // The host's type 5 shows the unit of its partner: only the offset has one (170 and 171, beside
  // the two counts, stay empty).
  HostBindDialogControl(d, 172, kBindUnitLabel, kOffset, 0, 0, nullptr);
  HostBindPopupControl(d, kUnits, kBindPopupList, 0, 0, 310, 5, nullptr);
  HostBindDialogControl(d, 173, kBindSeparator, 0, 0, 0, nullptr);
  HostBindDialogControl(d, 174, kBindSeparator, 0, 0, 0, nullptr);
  ShowSwitches(dialog, *st);
  FillList(dialog, st->selectedSetting);
  // Set to the current number so that a change report without a real change is ignored by
  // ChangeLineNumber.
  g_lastLineNumber = st->lineNumber;
  g_dragging = false;
}

// Cases that end in break repaint the preview at the bottom. Those that return have either
// repainted already or changed nothing the preview shows.
void Command(HWND dialog, ManagerState& st, int id) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      WinHelp(dialog, "draxel.hlp", HELP_QUIT, 0);
      EndDialog(dialog, id == IDOK ? 1 : 0);
      return;
    case kSave: {
      FARPROC thunk = MakeProcInstance(reinterpret_cast<FARPROC>(&SAVEDLOGPROC), g_instance);
      // The save dialog gets the same state, so it stores the working block as edited so far, even
      // if the manager is cancelled later.
      DialogBoxParam(g_instance, MAKEINTRESOURCE(101), dialog, reinterpret_cast<DLGPROC>(thunk), reinterpret_cast<LPARAM>(&st));
      FreeProcInstance(thunk);
      FillList(dialog, 0);
      return;
    }
    case kDelete:
      DeleteNamedSetting(dialog);
      return;
    case kSettingsList:
      LoadNamedSetting(dialog, st);
      return;
    case kDash:
      ToLines(st, [&](LineRecord& l) { l.dash = st.dash; });
      break;
    case kPattern:
      ToLines(st, [&](LineRecord& l) { l.penPattern = static_cast<uint16_t>(st.penPattern); });
      break;
    case kPenSize:
      ToLines(st, [&](LineRecord& l) { l.penWidth = l.penHeight = st.penSize; });
      break;
    case kFore:
      ToLines(st, [&](LineRecord& l) { l.foreColor = st.foreColor; });
      break;
    case kBack:
      ToLines(st, [&](LineRecord& l) { l.backColor = st.backColor; });
      break;
    case kLineCount:
      ChangeLineCount(dialog, st);
      return;
    case kLineNumber:
      ChangeLineNumber(dialog, st);
      return;
    case kOffset:
      if (st.equidistant) {
        Spread(st);
      } else {
        ToLines(st, [&](LineRecord&) {});
        DataView v;
        // Only the current line's offset is written, even with Identical on.
        if (Block(st, &v)) v.lines[st.lineNumber - 1].offset = st.offset;
      }
      break;
    case kUnits:
      return;
    case kEquidistant: {
      st.equidistant = IsDlgButtonChecked(dialog, kEquidistant) ? 1 : 0;
      DataView v;
      // The switch goes into the header before LoadRecord runs, because LoadRecord reads it back
      // from there and would otherwise undo the click.
      if (Block(st, &v)) v.header->equidistant = static_cast<uint16_t>(st.equidistant);
      if (st.equidistant) {
        Spread(st);
        RepaintPreview(dialog);
      }
      // The offset field changes meaning with the switch, so it is loaded again: the distance when
      // on, the current line's own offset when off.
      LoadRecord(st, false);
      ShowSwitches(dialog, st);
      Refresh(dialog);
      return;
    }
    case kIdentical: {
      st.identical = IsDlgButtonChecked(dialog, kIdentical) ? 1 : 0;
      DataView v;
      if (Block(st, &v)) v.header->identical = static_cast<uint16_t>(st.identical);
      if (st.identical) {
        CopyAllValues(st);
        RepaintPreview(dialog);
      }
      return;
    }
    case kEndCaps: {
      st.endCaps = IsDlgButtonChecked(dialog, kEndCaps) ? 1 : 0;
      DataView v;
      if (Block(st, &v)) v.header->endCaps = static_cast<uint16_t>(st.endCaps);
      // No repaint, since the preview leaves end caps out.
      return;
    }
    case kAbove:
    case kBelow: {
      if (id == kBelow) CheckDlgButton(dialog, kAbove, IsDlgButtonChecked(dialog, kBelow) ? 0 : 1);
      st.side = IsDlgButtonChecked(dialog, kAbove) ? 1 : 0;
      DataView v;
      if (Block(st, &v)) v.lines[st.lineNumber - 1].side = static_cast<uint16_t>(st.side);
      break;
    }
    default:
      return;
  }
  RepaintPreview(dialog);
}

}  // namespace

uint32_t ManagerOpen(HINSTANCE instance, uint32_t settings) {
  g_instance = instance;
  ManagerState st{};
  st.settings = settings;
  // Without a block, the stored default item is tried first and kept only if it reads by its
  // counts; otherwise the built defaults are used.
  if (!st.settings) {
    HostHandle item = HostNamedListFind(kSignature, kDefaultList, 1, nullptr);
    if (item) {
      HostNamedListRelease(item);
      DataView v;
      ManagerState probe{};
      probe.settings = item;
      if (Block(probe, &v)) {
        st.settings = item;
      } else {
        HostFreeHandle(item);
      }
    }
    if (!st.settings) {
      st.settings = HostAllocHandle(static_cast<int32_t>(kDefaultsSize), kHandleRelocatable);
      // Out of memory gives 0, the same answer as Cancel, so the caller cannot tell the two apart.
      if (!st.settings) return 0;
      BuildDefaults(static_cast<uint8_t*>(HostLockHandle(st.settings)));
    }
  }
  LoadRecord(st, true);
  FARPROC thunk = MakeProcInstance(reinterpret_cast<FARPROC>(&PARADLOGPROC), instance);
  // The call is modal, so st on this stack frame outlives every use the dialog makes of it.
  const int answer = DialogBoxParam(instance, MAKEINTRESOURCE(100), GetActiveWindow(), reinterpret_cast<DLGPROC>(thunk),
                                    reinterpret_cast<LPARAM>(&st));
  FreeProcInstance(thunk);
  // st.settings rather than the parameter, because loading a named setting or changing the line
  // count may have replaced the handle.
  if (answer == 1) return st.settings;
  if (st.settings) HostFreeHandle(st.settings);
  return 0;
}

}  // namespace twinline

using namespace twinline;

DX_EXPORT BOOL PARADLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(dialog, lParam);
    return 1;
  }
  ManagerState* st = StateOf(dialog);
  // Windows sends a dialog some messages before WM_INITDIALOG, when no state is attached yet.
  if (!st) return 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dialog, &ps);
      RECT preview = PreviewRect(dialog), meet{};
      if (IntersectRect(&meet, &preview, &ps.rcPaint)) PaintPreview(dialog, dc, *st);
      EndPaint(dialog, &ps);
      return 0;
    }
    case WM_COMMAND:
      Command(dialog, *st, static_cast<int>(LOWORD(wParam)));
      return 0;
    case WM_LBUTTONDOWN: {
      const RECT r = PreviewRect(dialog);
      // Coordinates are signed 16-bit values; without the casts a position left of or above the
      // client area would read as a large positive number.
      const int y = static_cast<int16_t>(HIWORD(lParam)), x = static_cast<int16_t>(LOWORD(lParam));
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return 0;
      // Passed as the distance above the middle, the measure PickLine compares with.
      const int line = PickLine(*st, (r.top + r.bottom) / 2 - y);
      if (!line) return 0;
      st->lineNumber = static_cast<int16_t>(line);
      SendDlgItemMessage(dialog, kLineNumber, HCM_REBIND, 1, 0);
      // The pressed line becomes current before dragging starts, so DragTo changes that line's
      // offset and side.
      ChangeLineNumber(dialog, *st);
      g_dragging = true;
      g_lastY = y;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (g_dragging) DragTo(dialog, *st, static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      g_dragging = false;
      return 0;
    default:
      return 0;
  }
}

DX_EXPORT BOOL SAVEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
    // 40 characters plus the closing zero fill name exactly; with the length byte in front they
    // also fit pascal.
    SendDlgItemMessage(dialog, kSaveName, EM_LIMITTEXT, 40, 0);
    SetDlgItemText(dialog, kSaveName, Text(kUntitled).c_str());
    return 1;
  }
  if (msg != WM_COMMAND) return 0;
  const int id = LOWORD(wParam);
  if (id == IDCANCEL) {
    EndDialog(dialog, 1);
    return 0;
  }
  if (id != IDOK) return 0;
  ManagerState* st = StateOf(dialog);
  char name[41] = {};
  GetDlgItemText(dialog, kSaveName, name, sizeof name);
  uint8_t pascal[42] = {};
  const size_t length = std::strlen(name);
  // The list takes names with a leading length byte: "Two" becomes 3, T, w, o.
  pascal[0] = static_cast<uint8_t>(length);
  std::memcpy(pascal + 1, name, length);
  // A name already in use is replaced only after a Yes. Any other answer closes the dialog with
  // the stored item unchanged and nothing saved.
  if (HostHandle found = HostNamedListFind(kSignature, kNamedList, 0, pascal)) {
    const std::string question = Text(kReplaceText) + name + "?";
    if (MessageBox(dialog, question.c_str(), Text(kReplaceCaption).c_str(), MB_YESNO) != IDYES) {
      HostNamedListFree(found);
      EndDialog(dialog, 1);
      return 0;
    }
    HostNamedListRemove(kSignature, kNamedList, found);
    HostNamedListFree(found);
  }
  if (st && st->settings) {
    HostNamedListPut(kSignature, kNamedList, st->settings, 0, pascal);
    HostNamedListRelease(st->settings);
  }
  EndDialog(dialog, 1);
  return 0;
}
