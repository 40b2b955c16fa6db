// The alignment tool ("Alin"): the menu command "Align..." with its settings dialog and live
// preview, a floating palette of seven one-click alignments, the line and point picks in the
// drawing, and TM_REAPPLY, which applies the stored settings again without asking.
//
// The settings live only in the host value HV_115 (written on OK and on every palette click).
// Three copies of AlignSpecs exist: a local one per message, the dialog's (a 12-byte host handle
// that lives only while the dialog runs) and the palette's (kept for the module's life).
#include <cstring>
#include <initializer_list>

#include "align_engine.h"
#include "align_preview.h"
#include "align_settings.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "pump.h"
#include "windows.h"

using namespace lineup;

// Declared ahead of the unnamed namespace because RunDialog hands its address to DialogBox, while
// the body comes near the end.
DX_EXPORT BOOL ALIGNDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("Alin");
constexpr int16_t kMenuKind = 13;
constexpr int16_t kMenuPosition = 3;
constexpr UINT kMenuTextString = 201;
constexpr UINT kAlignToStrings = 202;      // 202..206
constexpr UINT kDistributeStrings = 207;   // 207..208
constexpr UINT kLineString = 210;
constexpr UINT kPointString = 211;
constexpr UINT kPickStartString = 213;
constexpr UINT kPickEndString = 214;
constexpr UINT kPickPointString = 215;     // also the base of the palette labels (216..222)
constexpr UINT kHelpString = 223;          // "Align": help topic and palette title
constexpr int kFirstPaletteBitmap = 249;   // cell n shows bitmap 249 + n
constexpr int16_t kPaletteId = 149;
constexpr int16_t kHostPickCursor = 6;
constexpr int kInvertRop2 = 6;             // R2_NOT
constexpr DWORD kSrcCopy = 0x00CC0020;

// Dialog controls.
enum : int {
  // The edge buttons of each axis must keep consecutive ids: the dialog turns an id into an edge
  // value by subtracting the first id and adding 1, so 105 gives 1 and 108 gives 4, and UpdateAxis
  // does the reverse.
  kHAlign = 103, kHDistribute = 104, kHEdgeFirst = 105, kHEdgeWidth = 108,
  kVAlign = 109, kVDistribute = 110, kVEdgeFirst = 111, kVEdgeHeight = 114,
  kDistributeByList = 117, kAlignToList = 118, kDistributeByLabel = 123, kHelpButton = 130,
};

HINSTANCE g_instance = 0;
char g_menuText[64] = {};

// The dialog.
bool g_ok = false;
// Set by MarkPreview and cleared by PaintPreview, so the controls are brought up to date once
// after a change and not on each paint.
bool g_repaint = false;
HWND g_dialog = 0;
// Points into the locked host handle while RunDialog runs and is null otherwise; the dialog
// procedure answers FALSE to any message that arrives while it is null.
AlignSpecs* g_dialogSpecs = nullptr;
PreviewPens g_pens;

// The palette's record, set up by the palette's set-up message.
AlignSpecs g_palette{kAlignToEachOther, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition};

// Reads the selection field straight from the document's memory and gives -1 when there is no
// document. ApplyAlignment goes ahead on 1 alone, whereas UpdateMenu also accepts -1.
int16_t SelectionList() {
  void* doc = nullptr;
  HostGetSetValue(HV_DOCUMENT, &doc, kValueGet);
  if (!doc) return -1;
  return DocGet<int16_t>(static_cast<const uint8_t*>(doc), doc::kSelection);
}

// The host keeps the settings packed in one 32-bit value; ReadAlignSpecs unpacks it here and
// WriteAlignSpecs packs it again in WriteStored.
AlignSpecs ReadStored() {
  uint32_t v = 0;
  HostGetSetValue(HV_115, &v, kValueGet);
  return ReadAlignSpecs(v);
}

void WriteStored(const AlignSpecs& s) {
  uint32_t v = WriteAlignSpecs(s);
  HostGetSetValue(HV_115, &v, kValueSet);
}

HWND ValueWindow(int32_t selector) {
  HostWinHandle w = 0;
  HostGetSetValue(selector, &w, kValueGet);
  return w;
}

// Returns the number of characters loaded, which the callers pass on as the text length for
// drawing.
int LoadText(UINT id, char* buffer, int size) { return LoadString(g_instance, id, buffer, size); }

// ---- Picking a point or a line in the drawing

struct Pixel {
  int16_t x = 0, y = 0;
  bool operator!=(const Pixel& o) const { return x != o.x || y != o.y; }
};

Pixel MousePixel() {
  int16_t p[2] = {};
  HostGetMousePoint(p);
  return Pixel{p[0], p[1]};
}

// Works as a toggle: a second call with the same place and text takes the prompt away. Each call
// that shows it therefore needs a matching one at the same pixel, and callers must remember where
// they last drew it.
void ShowPrompt(HDC dc, Pixel at, const char* text, int length) {
  HostShowPointChooser(dc, static_cast<int16_t>(at.x + 10), static_cast<int16_t>(at.y + 10), text,
                       static_cast<int16_t>(length), 102, 153);
}

void SetPickCursor() {
  // The cursor resource belongs to the host, so it is loaded with the host's instance and not with
  // g_instance.
  HostWinHandle hostInstance = 0;
  HostGetSetValue(HV_HOST_INSTANCE, &hostInstance, kValueGet);
  HostSetCursorHandle(LoadCursor(hostInstance, MAKEINTRESOURCE(kHostPickCursor)));
}

// Pumps until a left button or Escape ends the gesture that began at `began`, calling `idle`
// whenever the queue is empty. A button message posted before the gesture began is the end of an
// earlier one (the release of the click that picked the previous point) and is passed over.
template <typename Idle>
int16_t PumpGesture(DWORD began, Idle idle) {
  int16_t taken = 0;
  for (;;) {
    if (PumpUntilMouseOrEscape(&taken) == 1) {
      idle();
      continue;
    }
    // With a gesture begun at tick 5000, a button message stamped 4990 is skipped and one stamped
    // 5010 ends it. Escape is not tested against the time, so it ends the gesture whenever it is
    // taken.
    if (taken == 1 && LastPumpTime() < began) continue;
    return taken;
  }
}

// One point; false for Escape. The point is the last mouse point, in window pixels.
bool PickPoint(UINT promptId, Pixel* out) {
  char text[64] = {};
  const int length = LoadText(promptId, text, sizeof text);
  // Read before the capture is taken, so that a press arriving during the set-up below already
  // counts as part of this gesture.
  const DWORD began = GetTickCount();
  // The capture comes first: the poll may already carry the press, and the drawing window only
  // sees the mouse while it holds the capture.
  HWND window = ValueWindow(HV_DRAW_WINDOW);
  SetCapture(window);
  HostIsMouseDown();
  HDC dc = GetDC(window);
  Pixel at = MousePixel();
  ShowPrompt(dc, at, text, length);
  SetPickCursor();
  // Redraws nothing while the mouse rests, which keeps the prompt from flickering as the pump
  // calls this over and over.
  auto follow = [&] {
    Pixel now = MousePixel();
    if (now != at) {
      ShowPrompt(dc, at, text, length);  // showing it again at the old place removes it
      at = now;
      ShowPrompt(dc, at, text, length);
    }
  };
  const int16_t taken = PumpGesture(began, follow);
  if (taken == 1) follow();  // the button message moved the mouse there
  HostIsMouseDown();
  // Removes the prompt, which relies on `at` still being the pixel where it was last shown.
  ShowPrompt(dc, at, text, length);
  // Waits for the button to come up before the capture is given back. After Escape with no button
  // held, the first test already ends the loop.
  while (HostIsMouseDown() != 0) {
  }
  ReleaseDC(window, dc);
  ReleaseCapture();
  *out = at;
  // The out parameter is filled on Escape too, so callers must go by the result.
  return taken == 1;
}

// Draws in whatever mode the DC has. Under the inverting mode set by PickEnd, drawing the same
// band twice restores the pixels, and that is how a band is erased.
void Band(HDC dc, Pixel from, Pixel to) {
  MoveTo(dc, from.x, from.y);
  LineTo(dc, to.x, to.y);
}

// The end of a line from the start pixel, with a rubber band; false for Escape.
bool PickEnd(Pixel start, const LongPt& startDoc, Pixel* out) {
  char text[64] = {};
  const int length = LoadText(kPickEndString, text, sizeof text);
  const DWORD began = GetTickCount();
  HWND window = ValueWindow(HV_DRAW_WINDOW);
  SetCapture(window);  // before the poll, as for the first point
  HostIsMouseDown();
  HDC dc = GetDC(window);
  const int oldRop = SetROP2(dc, kInvertRop2);
  SetPickCursor();
  Pixel end = start;
  ShowPrompt(dc, end, text, length);
  // This first band has no length, since end equals start, but it sets up the pairing: from here
  // on one band is always outstanding for follow or the clean-up to erase.
  Band(dc, start, end);

  int16_t saved254 = 0, saved101 = 0;
  LongPt saved102{};
  // The three values replaced below for the length of the drag are saved here and put back after
  // the pump, whether the gesture ended by click or by Escape.
  HostGetSetValue(HV_254, &saved254, kValueGet);
  HostGetSetValue(HV_101, &saved101, kValueGet);
  HostGetSetValue(HV_102, &saved102, kValueGet);
  int16_t zero = 0, three = 3;
  // A writable copy, because startDoc is const while the host calls take a plain pointer; follow
  // passes this same variable to HostSnapPoint.
  LongPt anchor = startDoc;
  HostGetSetValue(HV_254, &zero, kValueSet);
  HostGetSetValue(HV_101, &three, kValueSet);
  HostGetSetValue(HV_102, &anchor, kValueSet);
  HostBeginPreview();
  HostDrawPreview(&anchor);

  auto follow = [&] {
    LongPt p{};
    HostGetMouseDocPoint(&p, 99);
    // The window point comes back packed, x in the low 16 bits and y in the high 16: 0x00640032
    // means x 50 and y 100. The casts to int16_t keep negative positions, left of or above the
    // window, negative.
    const int32_t w = HostDocToWindowPoint(&p);
    const Pixel now{static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>((w >> 16) & 0xFFFF)};
    // The end is the mouse's pixel; the snapped point is not used.
    HostSnapPoint(&anchor, &p);
    if (now != end) {
      // Takes things away in the reverse of the order they were drawn, band first and then prompt,
      // because the two can overlap on screen.
      Band(dc, start, end);
      ShowPrompt(dc, end, text, length);
      end = now;
      ShowPrompt(dc, end, text, length);
      Band(dc, start, end);
    }
  };
  const int16_t taken = PumpGesture(began, follow);
  if (taken == 1) follow();  // where the button went down

  HostIsMouseDown();
  // Must come before SetROP2 restores the old mode: the band disappears only if it is drawn again
  // while the DC still inverts.
  Band(dc, start, end);
  ShowPrompt(dc, end, text, length);
  HostGetSetValue(HV_254, &saved254, kValueSet);
  HostGetSetValue(HV_101, &saved101, kValueSet);
  HostGetSetValue(HV_102, &saved102, kValueSet);
  SetROP2(dc, oldRop);
  ReleaseCapture();
  ReleaseDC(window, dc);
  *out = end;
  return taken == 1;
}

LongPt ToDocument(Pixel p) {
  LongPt d{};
  HostWindowToDocPoint(p.x, p.y, &d);
  return d;
}

// The picked line, or the point as a line from it to itself.
bool PickLine(const AlignSpecs& s, LongPt* start, LongPt* end) {
  Pixel a;
  // A single point becomes a line of zero length, so the engine receives its reference in the same
  // two fields either way.
  if (s.alignTo == kAlignToPoint) {
    if (!PickPoint(kPickPointString, &a)) return false;
    *start = ToDocument(a);
    *end = *start;
    return true;
  }
  if (!PickPoint(kPickStartString, &a)) return false;
  *start = ToDocument(a);
  Pixel b;
  // Escape here leaves the start already written, so neither output may be used unless the result
  // is true.
  if (!PickEnd(a, *start, &b)) return false;
  *end = ToDocument(b);
  return true;
}

// ---- Applying

void ApplyAlignment(const AlignSpecs& specs) {
  AlignEngine engine;
  engine.ops = &BaseAlignOps();
  engine.specs = &specs;
  // With no mode on either axis there is nothing to do, and this test also keeps the user from
  // being asked for a line or point in that case.
  if (SelectionList() == 1 && (specs.hMode != kModeNone || specs.vMode != kModeNone)) {
    if (specs.alignTo == kAlignToLine || specs.alignTo == kAlignToPoint) {
      // The selection is read again after the pick because messages were pumped meanwhile and the
      // first answer may be out of date.
      if (PickLine(specs, &engine.lineStart, &engine.lineEnd) && SelectionList() == 1) {
        HostUpdateDocument();
        engine.ops->Run(&engine, &specs);
        HostUpdateDocument();
      }
    } else {
      engine.ops->Run(&engine, &specs);
    }
  }
  // Reached on each path, including a cancelled pick and an unsuitable selection, so HV_138 is
  // zero whenever this function returns.
  int16_t zero = 0;
  HostGetSetValue(HV_138, &zero, kValueSet);
}

// ---- The dialog

void DeletePens() {
  // Zeroing each handle makes a repeated call harmless, which matters because OK or Cancel deletes
  // the pens and WM_DESTROY does so again. A new member of PreviewPens that MakePens creates must
  // be added to this list.
  for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&g_pens.blue), reinterpret_cast<HGDIOBJ*>(&g_pens.green),
                     reinterpret_cast<HGDIOBJ*>(&g_pens.red), reinterpret_cast<HGDIOBJ*>(&g_pens.magenta),
                     reinterpret_cast<HGDIOBJ*>(&g_pens.dotted), reinterpret_cast<HGDIOBJ*>(&g_pens.background),
                     reinterpret_cast<HGDIOBJ*>(&g_pens.backgroundBrush)}) {
    if (*o) DeleteObject(*o);
    *o = 0;
  }
}

void MakePens(HWND dialog) {
  // Frees what an earlier run may have left before the handles are overwritten.
  DeletePens();
  HDC dc = GetDC(dialog);
  const COLORREF background = GetBkColor(dc);
  ReleaseDC(dialog, dc);
  g_pens.blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  g_pens.green = CreatePen(PS_SOLID, 1, RGB(0, 160, 0));
  g_pens.red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  g_pens.magenta = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
  g_pens.dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  g_pens.background = CreatePen(PS_SOLID, 1, background);
  g_pens.backgroundBrush = CreateSolidBrush(background);
}

// The inverse of the kByEntry table in the dialog procedure; the two must change together. Line
// and point share entry 1, whose text ControlUpdate swaps.
int AlignToEntry(int16_t alignTo) {
  switch (alignTo) {
    case kAlignToLine:
    case kAlignToPoint: return 1;
    case kAlignToGrid: return 2;
    case kAlignToPage: return 3;
    case kAlignToDocument: return 4;
    default: return 0;
  }
}

// Besides distributing, aligning by extent on either axis also makes the Distribute By list
// available.
bool DistributeByApplies(const AlignSpecs& s) {
  return s.hMode == kModeDistribute || s.vMode == kModeDistribute || (s.hMode == kModeAlign && s.hEdge == kEdgeExtent) ||
         (s.vMode == kModeAlign && s.vEdge == kEdgeExtent);
}

// Takes the edge by pointer because it may correct it. With no mode the buttons are cleared and
// disabled but the edge value stays, so turning the axis on again brings back the former choice.
void UpdateAxis(HWND dialog, const AlignSpecs& s, int16_t mode, int16_t* edge, int first, int extent) {
  if (mode == kModeNone) {
    for (int id = first; id <= extent; ++id) {
      CheckDlgButton(dialog, id, 0);
      EnableWindow(GetDlgItem(dialog, id), FALSE);
    }
    return;
  }
  if (*edge == 0) *edge = kEdgeLow;
  for (int id = first; id < extent; ++id) EnableWindow(GetDlgItem(dialog, id), TRUE);
  // Extent is ruled out only when aligning to a grid, line or point; a stored extent then falls
  // back to the low edge so that a disabled button is never the chosen one.
  const bool noExtent = mode == kModeAlign && (s.alignTo == kAlignToGrid || s.alignTo == kAlignToLine || s.alignTo == kAlignToPoint);
  EnableWindow(GetDlgItem(dialog, extent), noExtent ? FALSE : TRUE);
  if (noExtent && *edge == kEdgeExtent) *edge = kEdgeLow;
  // With first at 105, edge 3 checks button 107. The range test keeps a stray stored value from
  // checking a control outside the group.
  if (*edge >= kEdgeLow && *edge <= kEdgeExtent) CheckRadioButton(dialog, first, extent, first + *edge - 1);
}

void ControlUpdate(HWND dialog, AlignSpecs& s) {
  // This function corrects the settings as well as the controls. Aligning on both axes needs a
  // point and anything less needs a line, so turning one axis off changes a point reference back
  // into a line.
  const bool bothAlign = s.hMode == kModeAlign && s.vMode == kModeAlign;
  if (s.alignTo == kAlignToLine && bothAlign) s.alignTo = kAlignToPoint;
  if (s.alignTo == kAlignToPoint && !bothAlign) s.alignTo = kAlignToLine;

  // The second Align To entry names the reference the user will pick.
  char want[32] = {}, have[64] = {};
  LoadText(bothAlign ? kPointString : kLineString, want, sizeof want);
  HWND list = GetDlgItem(dialog, kAlignToList);
  // The reported length leaves out the terminating zero, so 63 characters still fit in the 64
  // bytes. A longer entry is not fetched; `have` stays empty, differs from the wanted text, and
  // the entry is replaced.
  if (SendMessage(list, CB_GETLBTEXTLEN, 1, 0) < static_cast<LRESULT>(sizeof have)) {
    SendMessage(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(have));
  }
  if (std::strcmp(want, have) != 0) {
    // Deleting the selected entry of a combo box drops the selection, so it is remembered and set
    // again after the insert.
    const LRESULT selection = SendMessage(list, CB_GETCURSEL, 0, 0);
    SendMessage(list, CB_DELETESTRING, 1, 0);
    SendMessage(list, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(want));
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  }

  CheckDlgButton(dialog, kHAlign, s.hMode == kModeAlign ? 1 : 0);
  CheckDlgButton(dialog, kVAlign, s.vMode == kModeAlign ? 1 : 0);
  if (s.alignTo == kAlignToGrid) {
    // The grid only aligns.
    CheckDlgButton(dialog, kHDistribute, 0);
    CheckDlgButton(dialog, kVDistribute, 0);
    EnableWindow(GetDlgItem(dialog, kHDistribute), FALSE);
    EnableWindow(GetDlgItem(dialog, kVDistribute), FALSE);
    // Has to happen before UpdateAxis reads the modes: a distribute mode dropped here also
    // disables that axis's edge buttons.
    if (s.hMode == kModeDistribute) s.hMode = kModeNone;
    if (s.vMode == kModeDistribute) s.vMode = kModeNone;
  } else {
    EnableWindow(GetDlgItem(dialog, kHDistribute), TRUE);
    EnableWindow(GetDlgItem(dialog, kVDistribute), TRUE);
    CheckDlgButton(dialog, kHDistribute, s.hMode == kModeDistribute ? 1 : 0);
    CheckDlgButton(dialog, kVDistribute, s.vMode == kModeDistribute ? 1 : 0);
  }

  UpdateAxis(dialog, s, s.hMode, &s.hEdge, kHEdgeFirst, kHEdgeWidth);
  UpdateAxis(dialog, s, s.vMode, &s.vEdge, kVEdgeFirst, kVEdgeHeight);

  // Evaluated after both UpdateAxis calls, since they may have replaced an extent edge with the
  // low one, which changes the answer.
  const BOOL by = DistributeByApplies(s) ? TRUE : FALSE;
  EnableWindow(GetDlgItem(dialog, kDistributeByList), by);
  EnableWindow(GetDlgItem(dialog, kDistributeByLabel), by);
}

// Drops the fraction of 16.16 fixed-point coordinates, so 2.5 units becomes 2. Members are matched
// by name because LongRect and RECT order their sides differently.
RECT IntegerRect(const LongRect& r) {
  return RECT{static_cast<int16_t>(r.left >> 16), static_cast<int16_t>(r.top >> 16), static_cast<int16_t>(r.right >> 16),
              static_cast<int16_t>(r.bottom >> 16)};
}

// Does no drawing itself: the invalidated area brings a WM_PAINT, and PaintPreview then updates
// both controls and picture.
void MarkPreview(HWND dialog) {
  g_repaint = true;
  LongRect frame{};
  HostGetWindowLongRect(GetDlgItem(dialog, kFrameControl), &frame);
  RECT r = IntegerRect(frame);
  InflateRect(&r, 4, 4);
  HostInvalidateRect(dialog, &r, 0);
}

void PaintPreview(HWND dialog) {
  AlignSpecs& s = *g_dialogSpecs;
  // Runs ahead of the drawing so that RunPreview sees settings already corrected, for instance
  // with distribute removed for the grid.
  if (g_repaint) {
    ControlUpdate(dialog, s);
    g_repaint = false;
  }
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog, &ps);
  LongRect frame{};
  HostGetWindowLongRect(GetDlgItem(dialog, kFrameControl), &frame);
  RECT f = IntegerRect(frame);
  HGDIOBJ oldPen = SelectObject(dc, g_pens.background);
  HGDIOBJ oldBrush = SelectObject(dc, g_pens.backgroundBrush);
  // With the background pen and brush selected, this wipes the border and the inside of the frame
  // before the new picture is drawn.
  Rectangle(dc, f.left, f.top, f.right, f.bottom);
  // The old objects go back into the DC because a pen or brush must not be deleted while it is
  // selected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  RunPreview(dialog, dc, g_pens, s);
  EndPaint(dialog, &ps);
}

// The dialog edits a copy, and the caller's settings change only on OK. A failed allocation or
// lock gives the same false as Cancel.
bool RunDialog(AlignSpecs* specs) {
  HostHandle h = HostAllocHandle(sizeof(AlignSpecs), kHandleRelocatable);
  if (!h) return false;
  auto* record = static_cast<AlignSpecs*>(HostLockHandle(h));
  if (!record) {
    HostFreeHandle(h);
    return false;
  }
  *record = *specs;
  g_dialogSpecs = record;
  g_ok = false;
  // Returns once the modal dialog has ended. Its own result is ignored: g_ok decides, and as that
  // was cleared beforehand, a dialog that could not be opened counts as cancelled.
  DialogBox(g_instance, "ALIGNSPECS", ValueWindow(HV_MAIN_WINDOW), &ALIGNDIALOGPROC);
  const bool ok = g_ok;
  // The record lives in the handle, so it has to be copied out before HostFreeHandle.
  if (ok) *specs = *record;
  g_ok = false;
  g_dialogSpecs = nullptr;
  HostFreeHandle(h);
  return ok;
}

void MenuCommand() {
  AlignSpecs local = ReadStored();
  if (!RunDialog(&local)) return;
  // Stored before it is applied, so pressing Escape in the line or point pick still keeps the new
  // settings.
  WriteStored(local);
  ApplyAlignment(local);
}

void UpdateMenu(const ToolParams* pb) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int16_t row = msgArgLo(pb);
  // Checks that the whole row lies inside the table: row 2 needs room for three entries.
  if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  const MenuEntry& e = rows[row];
  int16_t documents = 0;
  HostGetSetValue(HV_DOCUMENT_COUNT, &documents, kValueGet);
  const int16_t selection = SelectionList();
  // This can only enable the item. When the test fails, its state is left as it was.
  if (documents > 0 && (selection == 1 || selection == -1)) {
    // The table counts positions from 1 while MF_BYPOSITION counts from 0.
    EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), static_cast<UINT>(e.position - 1), MF_BYPOSITION);
  }
}

// ---- The palette

void SetPaletteCell(int cell) {
  // Cells 1 to 3 align horizontally, 4 centres on both axes, and 5 to 7 align vertically. The edge
  // of an axis that is switched off is kept, as are alignTo and distributeBy, which come from the
  // set-up or the last accepted dialog.
  AlignSpecs& s = g_palette;
  switch (cell) {
    case 1: s.hMode = kModeAlign; s.vMode = kModeNone; s.hEdge = kEdgeLow; break;
    case 2: s.hMode = kModeAlign; s.vMode = kModeNone; s.hEdge = kEdgeCenter; break;
    case 3: s.hMode = kModeAlign; s.vMode = kModeNone; s.hEdge = kEdgeHigh; break;
    case 4: s.hMode = kModeAlign; s.vMode = kModeAlign; s.hEdge = kEdgeCenter; s.vEdge = kEdgeCenter; break;
    case 5: s.vMode = kModeAlign; s.hMode = kModeNone; s.vEdge = kEdgeLow; break;
    case 6: s.vMode = kModeAlign; s.hMode = kModeNone; s.vEdge = kEdgeCenter; break;
    case 7: s.vMode = kModeAlign; s.hMode = kModeNone; s.vEdge = kEdgeHigh; break;
    default: break;
  }
}

void DrawPaletteCell(HWND window, int cell, RECT* rect) {
  HDC dc = GetDC(window);
  FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HostDrawBitmapResource(dc, rect->left, rect->top, g_instance, static_cast<int16_t>(kFirstPaletteBitmap + cell), kSrcCopy);
  RECT label = *rect;
  // Starts the text 22 pixels in from the cell's left edge, where the bitmap is drawn.
  label.left = static_cast<int16_t>(label.left + 22);
  char text[16] = {};
  // Cell 1 takes string 216 and cell 7 takes 222; no more than six characters of it are drawn.
  int length = LoadText(static_cast<UINT>(kPickPointString + cell), text, sizeof text);
  if (length > 6) length = 6;
  HGDIOBJ oldFont = SelectObject(dc, HostGetPaletteFont());
  HostDrawPaletteText(dc, &label, text, static_cast<int16_t>(length));
  // The palette font comes from the host, so it is deselected here but not deleted.
  SelectObject(dc, oldFont);
  ReleaseDC(window, dc);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Kept because the strings, the dialog template and the palette bitmaps are loaded through this
  // instance.
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL ALIGNDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!g_dialogSpecs) return FALSE;
  AlignSpecs& s = *g_dialogSpecs;
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(dialog, lParam);
      g_dialog = dialog;
      g_repaint = false;
      HostCenterDialog(dialog, ValueWindow(HV_MAIN_WINDOW));
      HostFillComboFromStrings(g_instance, dialog, kAlignToList, kAlignToStrings, kAlignToStrings + 4,
                               static_cast<int16_t>(AlignToEntry(s.alignTo)));
      HostFillComboFromStrings(g_instance, dialog, kDistributeByList, kDistributeStrings, kDistributeStrings + 1,
                               static_cast<int16_t>(s.distributeBy == kByDrawingOrder ? 1 : 0));
      // Follows the filling of the lists because ControlUpdate compares and may replace entry 1 of
      // the Align To list.
      ControlUpdate(dialog, s);
      MakePens(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      // In 16-bit message packing the control id is in wParam and the notification code in the
      // high word of lParam.
      const int code = HIWORD(lParam);
      switch (id) {
        // Align and Distribute of one axis share a single mode, so clicking one turns the other
        // off, and clicking the active one again returns the axis to none.
        case kHAlign: s.hMode = s.hMode == kModeAlign ? kModeNone : kModeAlign; break;
        case kHDistribute: s.hMode = s.hMode == kModeDistribute ? kModeNone : kModeDistribute; break;
        case kVAlign: s.vMode = s.vMode == kModeAlign ? kModeNone : kModeAlign; break;
        case kVDistribute: s.vMode = s.vMode == kModeDistribute ? kModeNone : kModeDistribute; break;
        case kAlignToList: {
          if (code != CBN_SELCHANGE) return FALSE;
          const LRESULT entry = SendDlgItemMessage(dialog, kAlignToList, CB_GETCURSEL, 0, 0);
          static const int16_t kByEntry[] = {kAlignToEachOther, kAlignToLine, kAlignToGrid, kAlignToPage, kAlignToDocument};
          // CB_GETCURSEL gives -1 when nothing is selected, which must not reach the table as an
          // index.
          if (entry < 0 || entry > 4) return FALSE;
          s.alignTo = kByEntry[entry];
          if (entry == 1 && s.hMode == kModeAlign && s.vMode == kModeAlign) s.alignTo = kAlignToPoint;
          break;
        }
        case kDistributeByList: {
          if (code != CBN_SELCHANGE) return FALSE;
          const LRESULT entry = SendDlgItemMessage(dialog, kDistributeByList, CB_GETCURSEL, 0, 0);
          s.distributeBy = entry == 1 ? kByDrawingOrder : kByPosition;
          break;
        }
        case IDOK:
          DeletePens();
          EndDialog(dialog, IDOK);
          // Setting this after EndDialog is in time: that call only marks the dialog as finished,
          // and RunDialog reads the flag once DialogBox has returned.
          g_ok = true;
          return TRUE;
        case IDCANCEL:
          DeletePens();
          EndDialog(dialog, IDCANCEL);
          g_ok = false;
          return TRUE;
        case kHelpButton: {
          char topic[32] = {};
          LoadText(kHelpString, topic, sizeof topic);
          HostShowHelpTopic(topic);
          return TRUE;
        }
        default:
          if (id >= kHEdgeFirst && id <= kHEdgeWidth) {
            s.hEdge = static_cast<int16_t>(id - kHEdgeFirst + 1);
          } else if (id >= kVEdgeFirst && id <= kVEdgeHeight) {
            s.vEdge = static_cast<int16_t>(id - kVEdgeFirst + 1);
          } else {
            return FALSE;
          }
          break;
      }
      // Reached only by the branches that handled a settings control; OK, Cancel, Help and ignored
      // notifications have already returned.
      MarkPreview(dialog);
      return TRUE;
    }
    case WM_PAINT:
      PaintPreview(dialog);
      return TRUE;
    case WM_DESTROY:
      // However the dialog ends, its GDI objects go with it.
      DeletePens();
      g_dialog = 0;
      return FALSE;
    default:
      return FALSE;
  }
}

DX_EXPORT intptr_t _AlignPaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  intptr_t answer = 0;
  switch (msg) {
    case PM_SETUP: {
      // The default handling goes first so that the id and title set below are the ones that
      // remain.
      answer = HostDefPaletteProc(window, msg, wParam, lParam);
      auto* record = reinterpret_cast<PaletteRecord*>(lParam);
      if (record) {
        record->words[0] = kPaletteId;
        if (record->title) LoadText(kHelpString, record->title, static_cast<int>(kPaletteTitleSize));
      }
      // Edges and distributeBy carry over from the stored settings, but both modes start at none,
      // so the palette aligns nothing until a cell or the dialog sets one.
      g_palette = ReadStored();
      g_palette.alignTo = kAlignToEachOther;
      g_palette.hMode = kModeNone;
      g_palette.vMode = kModeNone;
      break;
    }
    case PM_TOOL_QUERY:
      answer = HostPaletteToolQuery(kSignature, lParam);
      break;
    case PM_DOUBLE_CLICK: {
      // A cancelled dialog leaves the palette applying what it applied before.
      const AlignSpecs before = g_palette;
      g_palette = ReadStored();
      // The dialog opens with the stored settings, which the menu command may have changed since
      // the palette last wrote them.
      AlignSpecs edited = g_palette;
      if (RunDialog(&edited)) {
        g_palette = edited;
        WriteStored(g_palette);
        ApplyAlignment(g_palette);
      } else {
        g_palette = before;
      }
      answer = 1;
      break;
    }
    case PM_LAYOUT: {
      auto* record = reinterpret_cast<PaletteRecord*>(lParam);
      if (record) {
        static const int16_t kLayout[6] = {25, 7, 1, 7, 70, 24};
        std::memcpy(record->words, kLayout, sizeof kLayout);
      }
      // Here the default handling comes last, after the layout words are in the record, the
      // opposite order to PM_SETUP.
      answer = HostDefPaletteProc(window, msg, wParam, lParam);
      break;
    }
    case PM_DRAW_CELL:
      if (lParam) DrawPaletteCell(window, static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
      break;
    case PM_CLICK:
      if (wParam >= 1 && wParam <= 7) {
        SetPaletteCell(static_cast<int>(wParam));
        // Storing the click lets a later TM_REAPPLY repeat the same alignment.
        WriteStored(g_palette);
        ApplyAlignment(g_palette);
      }
      break;
    case PM_ACTIVATE:
    case PM_DEACTIVATE:
      break;
    default:
      answer = HostDefPaletteProc(window, msg, wParam, lParam);
      break;
  }
  // Overrides whatever the message produced, default handling included, whenever the selection
  // value is not 1; having no document counts too, as that gives -1.
  if (SelectionList() != 1) answer = 1;
  return answer;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Comes before the first host call in this function, since those calls go through the dispatcher
  // it installs.
  dx::host::SetHostDispatch(pb->hostDispatch);
  void* document = nullptr;
  HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
  switch (msg) {
    case TM_INIT:
      LoadText(kMenuTextString, g_menuText, sizeof g_menuText);
      HostInsertMenuItem(g_menuText, kMenuKind, kSignature, kMenuPosition, nullptr);
      return;
    case TM_MENU_UPDATE:
      UpdateMenu(pb);
      return;
    case TM_MENU_COMMAND:
      MenuCommand();
      return;
    case TM_REAPPLY:
      // The settings dialog is skipped, but if the stored reference is a line or point the user
      // still has to pick it.
      ApplyAlignment(ReadStored());
      return;
    case TM_OPEN_PALETTE: {
      if (!pb->msgArg) return;
      int32_t value = 0;
      // The value sits 4 bytes into the block that msgArg points to; memcpy reads it without
      // assuming that the address is aligned for an int32_t.
      std::memcpy(&value, reinterpret_cast<const uint8_t*>(pb->msgArg) + 4, sizeof value);
      HostRegisterPaletteProc(&_AlignPaletteProc, value, -1, reinterpret_cast<void*>(pb->msgArg));
      return;
    }
    default:
      return;
  }
}
