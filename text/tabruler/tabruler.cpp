// Text Ruler (`TxtR`): a floating ruler above the current text with the text's tab stops, its
// line spacing and justification as buttons, and the host's scale below the stops.
//
// The ruler keeps its own copy of the text's tab block; every change to it is written back into
// the text at once (step by step: open the text, save one undo state, a new `tabs` block, the
// text laid out again). Its own changes are bracketed by a suspension of its notices, so that
// they do not come back to it as messages 91 to 93.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/dash.h"
#include "host/document.h"
#include "host/object.h"
#include "host/palette.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "edit_helpers.h"
#include "tabruler_core.h"
#include "windows.h"

using namespace tabruler;

// Declared ahead because Open, EditStop and the dialog's set-up take the addresses of these
// procedures before their bodies appear.
DX_EXPORT intptr_t TextRulerProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam);
DX_EXPORT BOOL TABSPECSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT EDITSUBCLASSPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

// Notice bits of the tool's own table entry: flagsC bit 15 and bits 0, 1 of its high word; flagsB
// high-word bit 2 while the ruler is closed.
constexpr uint32_t kNoticeBits = TOOL_NOTICE_CARET_SELECTION | TOOL_NOTICE_TEXT_OPENED | TOOL_NOTICE_ATTRIBUTES;
constexpr uint32_t kClosedBit = 0x00040000;
constexpr uint32_t kRopAnd = 0x008800C6;     // source AND destination
constexpr uint32_t kRopXnor = 0x00990066;    // the drag image, drawn twice to remove it
constexpr uint32_t kRopCopy = 0x00CC0020;
constexpr int kStringTitle = 50;
constexpr int kBitmapTick = 16;
// Alignments 0 to 3 give bitmaps 21 to 24. The marker buttons 1 to 4 use 20 + n, so button n shows
// the same image as a stop of alignment n - 1.
constexpr int kBitmapMarker = 20;  // + alignment + 1
constexpr int kPlaceUp = 63;

// The ids are not consecutive (103 is missing), so an alignment is turned into an id, and back, by
// a table and a chain of tests rather than by adding it to the first id.
constexpr int kRadioLeft = 102, kRadioCenter = 104, kRadioRight = 105, kRadioDecimal = 106;
constexpr int kEditPosition = 107, kEditLeader = 108;

// All state that outlives one message. The host enters through several exported procedures that
// share nothing else, so the window, the drag code and the dialog meet here.
struct Module {
  HINSTANCE instance = 0;
  uint8_t* document = nullptr;
  HostHandle copy = 0;  // the ruler's copy of the current text's tab block
  int spacing = 5;      // current spacing button (5 to 7, 0 none)
  int justify = 10;     // current justification button (10 to 13, 0 none)
  HWND window = 0;      // from HostCreateFloatWindow, 0 closed
  HWND created = 0;     // seen at WM_CREATE
  bool exists = false;  // set by the set-up message, cleared on destruction
  // Suspensions still waiting for their Resume. Above zero, the tool's own notice bits are off and
  // messages 91 to 93 are ignored.
  int nesting = 0;
  // State of one write-back: `opened` says WriteBack opened the text itself, so Finish must close
  // it; `changed` says a new tab block was put in; `undoSaved` is raised by SaveUndo and lowered
  // once the change goes ahead.
  bool opened = false, changed = false, undoSaved = false;
  // The scale pair and the stamp below are what the last DrawScale used; Notice compares them with
  // the present values to skip needless redrawing.
  Fixed cachedScale[2] = {0, 0};
  int32_t cachedStamp = 0;
  int16_t undoObject = -1;  // the text the saved undo state belongs to
  // Index into the copy of the stop the dialog is editing, -1 outside the dialog.
  int editStop = -1;
  uint8_t dialogAlignment = 0;
  bool positionEdited = false;
  // Set while the code itself writes into the dialog's edits, so that the resulting EN_CHANGE is
  // not taken for typing.
  bool filling = false;
  bool dialogShown = false;
  WNDPROC oldEdit = nullptr;
  RECT buttons[kButtonCount] = {};
  // Copied from `buttons` at the end of Paint and used by Press for hit tests; until the first
  // paint its right edges are 0 and Press asks ButtonRect instead.
  RECT partial[kButtonCount] = {};
  RECT strip{0, kStripTop, kStripRight, kStripBottom};
  int width = kWindowWidth;
};

Module g;

// ---- host records ---------------------------------------------------------------------------

HostHandle* EditVar() {
  return g.document ? reinterpret_cast<HostHandle*>(g.document + doc::kTextEdit) : nullptr;
}

// The handle in the record's slot (which sits at an odd place: read by copy).
HostHandle EditHandle() {
  HostHandle h = 0;
  if (HostHandle* v = EditVar()) std::memcpy(&h, v, sizeof h);
  return h;
}

// Null when no text is open or the block is too small for the record. Do not keep the pointer
// across host calls that lay the text out or change handles: the callers here fetch it again.
TextEditRecord* EditRecord() {
  const HostHandle h = EditHandle();
  if (!h || HostGetHandleSize(h) < static_cast<int32_t>(sizeof(TextEditRecord))) return nullptr;
  return static_cast<TextEditRecord*>(HostLockHandle(h));
}

// The tool's own row in the host's table, or null when the tool is not found or its row would end
// past the block. With index 2 the block must hold at least three entries.
ToolTableEntry* OwnEntry() {
  auto* var = reinterpret_cast<HostHandle*>(HostGetValueLong(HV_TOOL_TABLE));
  const int16_t index = HostFindTool(kSignature);
  if (!var || !*var || index < 0) return nullptr;
  if ((index + 1) * static_cast<int32_t>(sizeof(ToolTableEntry)) > HostGetHandleSize(*var)) return nullptr;
  return static_cast<ToolTableEntry*>(HostLockHandle(*var)) + index;
}

// Collects the notice bits of the whole tool table into the host's state flags. The flags are read
// first and only kNoticeBits replaced, so the other bits and fields go back as they were. The loop
// is held to the entries the block has room for, even if the host's count is larger.
void WriteNoticeUnion() {
  auto* var = reinterpret_cast<HostHandle*>(HostGetValueLong(HV_TOOL_TABLE));
  if (!var || !*var) return;
  const int count = std::min<int>(HostGetValueShort(HV_27), HostGetHandleSize(*var) / static_cast<int32_t>(sizeof(ToolTableEntry)));
  const auto* table = static_cast<const ToolTableEntry*>(HostLockHandle(*var));
  uint32_t bits = 0;
  for (int i = 0; table && i < count; ++i) bits |= table[i].descriptor.flagsC & kNoticeBits;
  HostStateFlags flags{};
  HostGetSetValue(HV_STATE_FLAGS, &flags, kValueGet);
  flags.flagsCUnion = (flags.flagsCUnion & ~kNoticeBits) | bits;
  HostGetSetValue(HV_STATE_FLAGS, &flags, kValueSet);
}

// Calls may nest: each Suspend needs one Resume, and the bits return with the last one. Close
// leaves a suspension standing on purpose, and Open takes it back.
void Suspend() {
  if (ToolTableEntry* e = OwnEntry()) e->descriptor.flagsC &= ~kNoticeBits;
  ++g.nesting;
}

void Resume() {
  // The count stops at zero, so a Resume without a Suspend cannot make it negative and unbalance
  // later pairs.
  if (g.nesting > 0) --g.nesting;
  if (g.nesting == 0) {
    if (ToolTableEntry* e = OwnEntry()) e->descriptor.flagsC |= kNoticeBits;
  }
}

Fixed PortScale() {
  auto* port = reinterpret_cast<const PortRecord*>(HostGetValueLong(HV_PORT));
  // Without a port a scale of one is used, so the conversions below never work with a missing
  // scale.
  return port ? port->scale[kPortScaleH] : kFixedOne;
}

int PixelOf(Fixed position) { return HostFixedMultiply(position, PortScale()) >> 16; }
// The inverse of PixelOf: pixel 150 at scale 1.5 gives 100.0. The multiplication by 65536
// overflows a 32-bit value from 32768 on, so x must stay in the range of a 16-bit window
// coordinate.
Fixed PositionOf(int x) { return HostFixedDivide(static_cast<Fixed>(x) * 65536, PortScale()); }

// ---- the tab copy -----------------------------------------------------------------------------

uint8_t* Block() { return g.copy ? static_cast<uint8_t*>(HostLockHandle(g.copy)) : nullptr; }
// A missing copy and a negative size both count as 0 bytes, so the result can be compared and
// passed on as an unsigned length.
size_t BlockSize() { return g.copy ? static_cast<size_t>(std::max<int32_t>(HostGetHandleSize(g.copy), 0)) : 0; }
size_t StopCount() { return StopsHeld(Block(), BlockSize()); }

// Works by copying bytes, so a stop may lie at any address in the block. Nothing is checked here:
// the copy must exist and i must be below StopCount().
TabStop StopAt(size_t i) {
  TabStop t{};
  std::memcpy(&t, Block() + sizeof(TabBlock) + i * sizeof(TabStop), sizeof t);
  return t;
}
void PutStop(size_t i, const TabStop& t) { std::memcpy(Block() + sizeof(TabBlock) + i * sizeof(TabStop), &t, sizeof t); }
// Writes the count alone. The block must already be large enough for n stops, so callers resize or
// replace it first.
void SetCount(size_t n) {
  const uint16_t c = static_cast<uint16_t>(n);
  std::memcpy(Block() + offsetof(TabBlock, count), &c, sizeof c);
}

// Clearing the handle makes a second call harmless and makes Block, BlockSize and the drawing code
// treat the ruler as having no tabs.
void FreeCopy() {
  if (g.copy) HostFreeHandle(g.copy);
  g.copy = 0;
}

// ---- the current text and its paragraph ------------------------------------------------------

int16_t CurrentText() {
  // A text open for editing wins over the selection. Otherwise the selection counts only when it
  // is exactly one object and that object is a text; several selected texts give -1.
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  if (edited != -1) return edited;
  if (HostGetValueShort(HV_SELECTION_LIST) != -1 && HostGetListItem(kSelectionObject, kListCount) == 1) {
    const int16_t o = HostGetListItem(kSelectionObject, 0);
    const ObjectHeader* h = HostGetObjectHeader(o);
    if (h && h->kind == OBJ_TEXT) return o;
  }
  return -1;
}

// The test for a negative object matters: the host's value is -1 when no text is open, so without
// it "no object" would match "nothing open".
bool Edited(int16_t object) { return object >= 0 && HostGetValueShort(HV_EDIT_TEXT_OBJECT) == object; }

// Result bit 0: the copy was replaced; bit 1: a button highlight changed.
int ReadRulerData() {
  const int16_t text = CurrentText();
  // With no current text the copy is dropped and both highlights go out; both bits are reported so
  // that the strip and the buttons are redrawn.
  if (text < 0) {
    FreeCopy();
    g.spacing = g.justify = 0;
    return 3;
  }
  // An open text is read from its live edit record, because the stored object may lag behind it; a
  // closed one is parsed from its stored data. Either way p.tabs points into the text's own memory
  // and is only valid until that memory changes.
  Paragraph p;
  bool found = false;
  if (Edited(text)) {
    if (TextEditRecord* r = EditRecord()) {
      p.leading = r->leading != 0;
      p.spacing = r->spacing;
      p.justification = r->justification;
      if (r->tabs) {
        p.tabLength = static_cast<size_t>(std::max<int32_t>(HostGetHandleSize(r->tabs), 0));
        p.tabs = static_cast<const uint8_t*>(HostLockHandle(r->tabs));
      }
      found = true;
    }
  } else if (const auto* data = static_cast<const uint8_t*>(HostGetObjectData(text))) {
    // The data pointer carries no length, so the handle is recovered from it to learn the size
    // that bounds the parsing.
    const size_t size = static_cast<size_t>(std::max<int32_t>(HostGetHandleSize(static_cast<HostHandle>(GlobalHandle(data))), 0));
    found = ReadStoredParagraph(data, size, &p);
  }
  if (!found) p = Paragraph{};
  int result = 0;
  const size_t length = p.tabs ? p.tabLength : 0;
  // Less than a block header cannot hold a count, so it is treated as no tabs at all. Bit 0 is set
  // only if there was a copy to lose.
  if (length < sizeof(TabBlock)) {
    if (g.copy) result |= 1;
    FreeCopy();
  } else if (!g.copy || BlockSize() != length || !HostCompareMemory(Block(), p.tabs, static_cast<int32_t>(length))) {
    // Reached only when the size or the bytes differ, so an unchanged text causes no redraw. If
    // the allocation fails the ruler is left without a copy, which the other methods accept.
    FreeCopy();
    g.copy = HostAllocHandle(static_cast<int32_t>(length), kHandleRelocatable);
    if (g.copy) HostMoveMemory(p.tabs, Block(), static_cast<int32_t>(length));
    result |= 1;
  }
  // The buttons are compared before they are stored; storing first would make bit 1 impossible to
  // set.
  const int spacing = SpacingButton(p), justify = JustifyButton(p.justification);
  if (spacing != g.spacing || justify != g.justify) result |= 2;
  g.spacing = spacing;
  g.justify = justify;
  return result;
}

// ---- drawing --------------------------------------------------------------------------------

void Bitmap(HDC dc, int x, int y, int id, uint32_t rop) { HostDrawBitmapResource(dc, x, y, g.instance, id, rop); }

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// Returns the x of the rightmost marker, at least 11, which DrawTicks takes as its starting point;
// 0 when there is no copy. The `& 3` keeps a stray alignment byte within the four marker bitmaps:
// alignment 2 draws bitmap 23.
int DrawMarkers(HDC dc) {
  if (!g.copy) return 0;
  int largest = 11;
  for (size_t i = 0, n = StopCount(); i < n; ++i) {
    const TabStop t = StopAt(i);
    const int x = PixelOf(t.position);
    Bitmap(dc, x - 11, kStripBottom - 15, kBitmapMarker + (t.alignment & 3) + 1, kRopAnd);
    largest = std::max(largest, x);
  }
  return largest;
}

void DrawTicks(HDC dc, int largest) {
  if (!g.copy) return;
  RulerRecord base[kRulerUnitCount] = {};
  HostGetSetValue(HV_276, base, kValueGet);  // the four base records, Inches first
  // Default stops lie half an inch apart, converted to pixels at the port's scale. A unit length
  // of 72.0 at scale 1.5 would give a step of 54.
  const int step = HostFixedToShort(HostFixedMultiply(base[0].unitLength / 2, PortScale()));
  for (int x : DefaultTicks(largest, step, kStripRight)) Bitmap(dc, x, kStripBottom - 4, kBitmapTick, kRopAnd);
}

// The button number is also its bitmap id. The plain image is copied first and then inverted, so
// drawing a pressed button twice does not turn it plain again; the inversion stays one pixel
// inside and leaves the border alone.
void DrawButton(HDC dc, int n, bool pressed) {
  const RECT r = ButtonRect(n);
  Bitmap(dc, r.left, 3, n, kRopCopy);
  if (pressed) {
    RECT in{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1), static_cast<int16_t>(r.right - 1),
            static_cast<int16_t>(r.bottom - 1)};
    InvertRect(dc, &in);
  }
}

void DrawHighlight(HDC dc) {
  if (g.spacing) DrawButton(dc, g.spacing, true);
  if (g.justify) DrawButton(dc, g.justify, true);
}

void DrawScale(HDC dc) {
  const auto* draw = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
  // Reads the present scale pair straight into the cache, so what Notice later compares is what
  // this drawing was made with.
  if (draw) reinterpret_cast<void (*)(Fixed*, Fixed*)>(draw[28])(&g.cachedScale[0], &g.cachedScale[1]);
  g.cachedStamp = HostGetValueLong(HV_59);
  RECT r{0, kStripBottom, static_cast<int16_t>(g.width), kStripRight};
  // HostDrawRuler is given no device context, so it is called between HostBeginDrawInDC and
  // HostEndDrawInDC, which name the one to use.
  HostBeginDrawInDC(dc, 1, 0);
  const LongPt zero{0, 0};
  if (draw) reinterpret_cast<void (*)(const LongPt*)>(draw[31])(&zero);
  // Moves the origin so that logical x 17 lands on the window's left edge. It is set back before
  // the separating line, which is in plain window coordinates.
  SetWindowOrg(dc, 17, 0);
  HostDrawRuler(&r, 0x2FFF);
  SetWindowOrg(dc, 0, 0);
  Line(dc, 0, kStripBottom, g.width, kStripBottom);
  HostEndDrawInDC(1);
}

RECT ScaleRect() { return RECT{0, kStripBottom, static_cast<int16_t>(g.width), kStripRight}; }

void Paint(HWND window) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  // The window paints its own ground: the strip and the scale are drawn on white.
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const HBRUSH face = static_cast<HBRUSH>(HostGetValueShort(HV_278));
  // A host without a face brush gives 0, and stock light grey takes its place. Selecting 0 would
  // leave the bar painted with whatever brush the context had.
  HGDIOBJ oldBrush = SelectObject(dc, face ? face : GetStockObject(LTGRAY_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, 0, 0, kStripRight, kBarBottom);
  SelectObject(dc, oldBrush);
  for (int n = 1; n <= kButtonCount; ++n) {
    DrawButton(dc, n, false);
    g.buttons[n - 1] = ButtonRect(n);
  }
  Line(dc, 0, kBarBottom, kStripRight, kBarBottom);
  // The markers are drawn first, as the argument, because the default ticks start after the last
  // stop.
  DrawTicks(dc, DrawMarkers(dc));
  g.strip = RECT{0, kStripTop, kStripRight, kStripBottom};
  DrawScale(dc);
  Line(dc, 0, kStripBottom, kStripRight, kStripBottom);
  // Last among the buttons' drawing, since the loop above painted all of them plain.
  DrawHighlight(dc);
  SelectObject(dc, oldPen);
  EndPaint(window, &ps);
  std::memcpy(g.partial, g.buttons, sizeof g.buttons);
}

// Flag 1: the strip's markers and ticks; flag 2: the buttons and the highlight.
void PartialRedraw(int flags) {
  if (!g.window || !flags) return;
  HDC dc = GetDC(g.window);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, g.strip.left, g.strip.top, g.strip.right, g.strip.bottom);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Line(dc, 0, g.strip.top, kStripRight, g.strip.top);
  Line(dc, 0, g.strip.bottom, kStripRight, g.strip.bottom);
  if (flags & 1) DrawTicks(dc, DrawMarkers(dc));
  if (flags & 2) {
    // Painting the buttons plain removes the old inversion; only then can the new highlight be
    // inverted in.
    for (int n = 1; n <= 13; ++n) DrawButton(dc, n, false);
    DrawHighlight(dc);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  ReleaseDC(g.window, dc);
}

// The rectangle is drawn in by one pixel to leave the border lines out. Sending WM_PAINT directly
// makes the window paint before this returns, instead of when the message queue runs empty.
void RepaintStrip(const RECT& r) {
  RECT in{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1), static_cast<int16_t>(r.right - 1),
          static_cast<int16_t>(r.bottom - 1)};
  HostInvalidateRect(g.window, &in, 1);
  SendMessage(g.window, WM_PAINT, 0, 0);
}

// ---- placement --------------------------------------------------------------------------------

bool WindowRectOf(int16_t object, RECT* out) {
  LongRect b{};
  HostGetObjectBounds(&b, object);
  HostDocRectToWindow(&b, out);
  return true;
}

// Where the ruler's corner goes above the object, in screen pixels of the drawing window.
bool PlaceAbove(int16_t object, POINT* out) {
  // Gives false when the object's corner is exactly the corner of the visible area, where there is
  // room neither above nor to the left; Open then keeps its default place and Align does not move
  // the window.
  RECT visible{};
  HostGetViewRect(&visible);
  RECT r{};
  WindowRectOf(object, &r);
  POINT p{static_cast<int16_t>(r.left - 1), r.top};
  const bool inside = p.x >= visible.left && p.x < visible.right && p.y >= visible.top && p.y < visible.bottom;
  if (inside) {
    if (!(p.y > visible.top || p.x > visible.left)) return false;
  } else {
    const bool editing = Edited(object);
    // With the text open, the host call that follows is bracketed by the edit calls. The object's
    // rectangle is measured again afterwards, because the one taken before may no longer be right.
    if (editing) HostTextEditActivate(EditHandle());
    HostTextRulerOp434(p.x, p.y, 1);
    if (editing) {
      HostHandle h = EditHandle();
      HostTextEditHandleOp433(&h);
    }
    WindowRectOf(object, &r);
    p = POINT{static_cast<int16_t>(r.left - 1), r.top};
  }
  // The clamp keeps the ruler inside the visible area of the drawing window; it works in that
  // window's coordinates, before the point goes to the screen.
  if (p.x < visible.left) p.x = visible.left;
  // The window's top goes kPlaceUp (63) above p.y, so the clamps test p.y - 63. With the visible
  // top at 0 and p.y = 40 the top would be -23; p.y becomes 63 and the top 0. With the right edge
  // at 500, p.x = 450 becomes 400, which keeps 100 pixels in view.
  if (p.y - kPlaceUp < visible.top) p.y = static_cast<int16_t>(visible.top + kPlaceUp);
  if (p.x + 100 > visible.right) p.x = static_cast<int16_t>(visible.right - 100);
  if (p.y - kPlaceUp > visible.bottom) p.y = static_cast<int16_t>(visible.bottom + 58);
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  ClientToScreen(drawing, &p);
  if (HostGetValueShort(HV_104)) {
    RECT a{}, b{};
    if (HWND side = GetDlgItem(drawing, 8)) GetWindowRect(side, &a);
    if (HWND top = GetDlgItem(drawing, 7)) GetWindowRect(top, &b);
    p.x = static_cast<int16_t>(p.x + (a.bottom - a.top));
    p.y = static_cast<int16_t>(p.y + (b.right - b.left));
  }
  *out = p;
  return true;
}

void Open() {
  // Takes back the suspension left while the ruler was closed. The table entry must have its
  // notice bits again before WriteNoticeUnion collects them, or the host would be told the tool
  // wants none.
  if (g.nesting != 0) Resume();
  if (ToolTableEntry* e = OwnEntry()) e->descriptor.flagsB &= ~kClosedBit;
  WriteNoticeUnion();
  POINT at{100, 100};
  const int16_t text = CurrentText();
  POINT placed{};
  // Only when there is a text and a place above it; otherwise (100, 100) stands. A placed point of
  // (200, 150) puts the window at (199, 87).
  if (text >= 0 && PlaceAbove(text, &placed)) at = POINT{static_cast<int16_t>(placed.x - 1), static_cast<int16_t>(placed.y - kPlaceUp)};
  g.window = HostCreateFloatWindow(&TextRulerProc, at.x, at.y);
}

// Mirrors Open: notices off, closed bit on, union rewritten, then the window destroyed. The
// suspension made here is left for the next Open to undo.
void Close() {
  if (g.nesting == 0) Suspend();
  if (ToolTableEntry* e = OwnEntry()) e->descriptor.flagsB |= kClosedBit;
  WriteNoticeUnion();
  HostDestroyFloatWindow(&TextRulerProc);
  g.window = 0;
}

void Align() {
  const int16_t text = CurrentText();
  POINT p{};
  if (text >= 0 && g.window && PlaceAbove(text, &p)) MoveWindow(g.window, p.x, p.y - kPlaceUp, kWindowWidth, kWindowHeight, TRUE);
}

// ---- writing back and undo --------------------------------------------------------------------

// False when the state could not be kept (no room for its copy): the change is then not made, so
// that the user's Undo never skips it for the step before.
bool SaveUndo(int16_t object) {
  g.undoSaved = true;
  // A text that WriteBack opened only for this change takes the short way: the host is told the
  // object and no duplicate of the tabs is kept here.
  if (g.opened) {
    HostSetValueShort(HV_243, object);
    HostSetCursor(3);
    return true;
  }
  HostSetCursor(11);
  g.undoObject = object;
  HostSetValueShort(HV_74, 20);
  HostSetValueLong(HV_249, static_cast<int32_t>(kSignature));
  // What is kept is the handle itself, four bytes, referring to a duplicate of the text's tab
  // block. Once the host has taken it, that stored handle owns the duplicate until Undo exchanges
  // it or ForgetUndo frees it; on failure it is freed here.
  TextEditRecord* r = EditRecord();
  HostHandle duplicate = r ? r->tabs : 0;
  HostDuplicateHandleVar(&duplicate);
  if (!duplicate || HostTextRulerOp420(kSignature, &duplicate, 4, 0) != 0) {
    HostRestoreCursor();
    if (duplicate) HostFreeHandle(duplicate);
    g.undoSaved = false;
    return false;
  }
  return true;
}

void OutputSlot(int slot) {
  if (auto* out = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS))) reinterpret_cast<void (*)()>(out[slot])();
}

RECT WindowRectOfWords(const void* words) {
  LongRect d{};
  HostTextRulerOp424(words, &d);
  RECT r{};
  HostDocRectToWindow(&d, &r);
  return r;
}

// Rectangles that do not meet give an empty one, not an inverted one: spans 0 to 10 and 20 to 30
// give left 20, right 10, and right is raised to 20.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The way out of WriteBack once it has suspended the notices: it closes a text opened for the
// change, or refreshes one the user has open, and ends with the matching Resume. The result is
// passed through unchanged.
int Finish(int result, int16_t object) {
  OutputSlot(OP_BEGIN_PASS);
  if (g.opened) {
    if (g.changed) {
      HostUpdateDocument();
      HostSetValueShort(HV_196, 1);
      HostTextEditStep36();
      HostSetValueShort(HV_196, 0);
    } else {
      // Nothing was changed, so the text is let go without the update and closing step of the
      // other branch.
      HostSetValueShort(HV_EDIT_TEXT_OBJECT, -1);
    }
    g.opened = g.changed = false;
  } else if (Edited(object) && g.changed) {
    uint8_t old[8] = {};
    HostGetSetValue(HV_198, old, kValueGet);
    TextEditRecord* r = EditRecord();
    RECT visible{};
    HostGetViewRect(&visible);
    // Both frames are cut to the visible area before they are compared. If the edit record has
    // gone, the new frame is taken as the old one, and no strip counts as left behind.
    const RECT before = Intersect(WindowRectOfWords(old), visible);
    const RECT after = r ? Intersect(WindowRectOfWords(r->frame), visible) : before;
    // Each side on which the text drew in: the strip it left.
    const RECT strips[4] = {{before.left, before.top, after.left, before.bottom},
                            {after.right, before.top, before.right, before.bottom},
                            {before.left, before.top, before.right, after.top},
                            {before.left, after.bottom, before.right, before.bottom}};
    const bool drewIn[4] = {after.left > before.left, after.right < before.right, after.top > before.top,
                            after.bottom < before.bottom};
    // Only sides that moved inward are handled. If the right edge goes from 200 to 150, the strip
    // from 150 to 200 over the old height is passed on; a side that grew has uncovered nothing.
    for (int i = 0; i < 4; ++i) {
      if (drewIn[i]) HostTextRulerOp448(&strips[i]);
    }
    HostStartTextEdit(old, EditVar());
    HostSetValueShort(HV_58, static_cast<int16_t>(HostGetValueShort(HV_58) + 2));
    g.changed = false;
  }
  OutputSlot(OP_END_PASS);
  Resume();
  return result;
}

// Nothing written for want of memory: the text is as it was, and so is the copy again.
int Failed(int16_t object) {
  // Finish comes first, because it may close the text again; the copy is then read from the state
  // the text is left in, which drops the change the ruler had already made to it.
  const int result = Finish(1, object);
  ReadRulerData();
  return result;
}

// 0 when the text took the copy, 1 when nothing was written.
int WriteBack() {
  const int16_t object = CurrentText();
  // Returns before Suspend, so no Finish is needed here. Past the next line each exit has to go
  // through Finish or Failed, or the notices stay off.
  if (!g.copy || object < 0) return 1;
  Suspend();
  if (!Edited(object)) {
    if (HostEditTextObject(object) < 0) return Failed(object);
    g.opened = true;
    g.changed = false;
  }
  if (HostIsObjectLocked(object)) return Finish(1, object);
  TextEditRecord* r = EditRecord();
  if (!r) return Finish(1, object);
  const int32_t size = static_cast<int32_t>(BlockSize());
  // An identical block counts as success and takes no undo step, so pressing OK without a change
  // leaves nothing to undo.
  if (r->tabs && HostGetHandleSize(r->tabs) == size && HostCompareMemory(HostLockHandle(r->tabs), Block(), size)) {
    return Finish(0, object);
  }
  // The new block before the undo state: a change that cannot be made keeps no state, and one
  // whose state cannot be kept is not made.
  HostHandle fresh = HostAllocHandle(size, kHandleRelocatable);
  if (!fresh) return Failed(object);
  if (!g.undoSaved && !SaveUndo(object)) {
    HostFreeHandle(fresh);
    return Failed(object);
  }
  g.undoSaved = false;
  HostMoveMemory(Block(), HostLockHandle(fresh), size);
  // Fetched again, since the allocation and SaveUndo called the host. The text then takes
  // ownership of the new block and the old one is freed; the undo state has a duplicate of its
  // own, so it is not affected.
  r = EditRecord();
  const HostHandle old = r->tabs;
  r->tabs = fresh;
  if (old) HostFreeHandle(old);
  HostUpdateTextEdit(EditVar());
  g.changed = true;
  r = EditRecord();
  if (!r) return Finish(0, object);
  // The frame is copied out because the call below may change the very record it comes from.
  int16_t frame[4];
  std::memcpy(frame, r->frame, sizeof frame);
  uint8_t bounds[8] = {};
  ObjectHeader* h = HostGetObjectHeader(object);
  // For a text opened only for this change, the first eight bytes of the object header are kept
  // across the call and put back, so laying it out does not alter them. The header is looked up
  // again afterwards rather than trusting the old pointer.
  if (g.opened && h) std::memcpy(bounds, h, sizeof bounds);
  HostApplyRulerToEdit(frame, EditHandle());
  h = HostGetObjectHeader(object);
  if (g.opened && h) std::memcpy(h, bounds, sizeof bounds);
  return Finish(0, object);
}

void Undo() {
  HostSetValueShort(HV_74, 11);
  HostSetValueShort(HV_231, 0);
  HostCall41();
  HostSetValueShort(HV_231, -1);
  HostSetValueShort(HV_74, 20);
  int16_t kept = HostFindToolData(kSignature);
  // The user's undo may come after the text was closed: the text the state was saved for is
  // opened for the exchange and closed again.
  bool reopened = false;
  if (kept && !Edited(g.undoObject)) {
    reopened = g.undoObject >= 0 && HostEditTextObject(g.undoObject) >= 0;
    if (!reopened) kept = 0;
  }
  TextEditRecord* r = EditRecord();
  if (kept && r) {
    auto* data = static_cast<uint8_t*>(HostGetObjectData(kept));
    // The two handles change places: the saved block goes into the text and the text's block into
    // the stored data. Each keeps exactly one owner, nothing is freed, and a second Undo brings
    // the change back.
    HostHandle saved = 0;
    std::memcpy(&saved, data, sizeof saved);
    const HostHandle current = r->tabs;
    r->tabs = saved;
    std::memcpy(data, &current, sizeof current);
    HostUpdateTextEdit(EditVar());
    r = EditRecord();
    if (r) {
      int16_t frame[4];
      std::memcpy(frame, r->frame, sizeof frame);
      HostApplyRulerToEdit(frame, EditHandle());
    }
    uint8_t shown[8] = {};
    HostGetSetValue(HV_198, shown, kValueGet);
    LongRect area{};
    HostTextRulerOp424(shown, &area);
    OutputSlot(OP_BEGIN_PASS);
    if (auto* draw = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS))) {
      reinterpret_cast<void (*)(int16_t, const LongRect*)>(draw[DP_RECT])(4, &area);
    }
    OutputSlot(OP_END_PASS);
    HostStartTextEdit(shown, EditVar());
  }
  // A text opened only for the exchange is closed before the ruler reads it, so ReadRulerData sees
  // the stored result. The suspension keeps that refresh from coming back as notices.
  if (reopened) HostTextEditStep36();
  Suspend();
  ReadRulerData();
  PartialRedraw(3);
  Resume();
}

void ForgetUndo() {
  const int16_t kept = HostFindToolData(kSignature);
  if (!kept) return;
  auto* data = static_cast<uint8_t*>(HostGetObjectData(kept));
  if (!data) return;
  HostHandle saved = 0;
  std::memcpy(&saved, data, sizeof saved);
  // The stored handle is cleared before the block is freed, so a second call finds 0 and does not
  // free it again.
  std::memset(data, 0, sizeof saved);
  if (saved) HostFreeHandle(saved);
}

// ---- stops ------------------------------------------------------------------------------------

void AddStop(int x, uint8_t alignment) {
  if (!g.copy) return;
  const size_t n = StopCount();
  HostHandle grown = g.copy;
  HostReallocHandle(&grown, static_cast<int32_t>(sizeof(TabBlock) + (n + 1) * sizeof(TabStop)));
  // A grow that failed leaves the block as it was: nothing is added.
  if (HostMemError() != 0 || !grown) return;
  g.copy = grown;
  // The new stop goes at the end, whatever its position: with two stops the block grows to three
  // and index 2 is filled. The count is raised only after the stop is in place.
  PutStop(n, TabStop{PositionOf(x), alignment, 0});
  SetCount(n + 1);
  WriteBack();
}

// A new block holding every stop but the one removed; a failed allocation removes nothing.
bool RemoveStop(size_t index) {
  const size_t n = StopCount();
  if (index >= n) return false;
  // Room for the header and n - 1 stops. 6 * n is enough as long as a header and a stop take six
  // bytes each: three stops give 18 bytes, for the header and the two that remain.
  HostHandle fresh = HostAllocHandle(static_cast<int32_t>(6 * n), kHandleRelocatable);
  if (!fresh) return false;
  auto* to = static_cast<uint8_t*>(HostLockHandle(fresh));
  const uint8_t* from = Block();
  std::memcpy(to, from, sizeof(TabBlock));
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i == index) continue;
    std::memcpy(to + sizeof(TabBlock) + k * sizeof(TabStop), from + sizeof(TabBlock) + i * sizeof(TabStop), sizeof(TabStop));
    ++k;
  }
  // `from` points into the old copy, so it may be freed only after the loop. SetCount writes
  // through g.copy and must therefore follow the assignment.
  FreeCopy();
  g.copy = fresh;
  SetCount(n - 1);
  return true;
}

// Only the marker band, the 15 pixels above the strip's bottom, counts. Reach 4 around a marker at
// 100 takes x from 96 to 104. Where markers overlap, the first in the block wins.
int StopAtPoint(int x, int y, int reach) {
  if (y < kStripBottom - 15 || y > kStripBottom) return -1;
  for (size_t i = 0, n = StopCount(); i < n; ++i) {
    const int px = PixelOf(StopAt(i).position);
    if (x >= px - reach && x <= px + reach) return static_cast<int>(i);
  }
  return -1;
}

// ---- the mouse ------------------------------------------------------------------------------

bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
// Some slack below the strip, so that a marker dropped slightly too low is placed and not lost.
RECT ExtendedStrip() { return RECT{g.strip.left, g.strip.top, g.strip.right, static_cast<int16_t>(g.strip.bottom + kStripSlack)}; }

// The highlighted button of the group n belongs to, 0 when none is lit. Buttons 8 and 9 share the
// spacing group although they are never its current one.
int GroupCurrent(int n) { return n >= 5 && n <= 9 ? g.spacing : n >= 10 && n <= 13 ? g.justify : 0; }

void ApplyButton(int n) {
  Suspend();
  if (n >= 5 && n <= 7) {
    // The choice travels in the high word: buttons 5, 6 and 7 send 2, 3 and 4.
    HostTextAttributesChanged(TAC_RULER_SPACING | static_cast<int32_t>((n - 3) << 16));
  } else if (n == 8 || n == 9) {
    // The step buttons pass their amount through a host value: 0xFFFF8000 is -0.5 and 0x00008000
    // is +0.5 in 16.16. The previous value is put back once the change is made.
    const int32_t saved = HostGetValueLong(HV_204);
    HostSetValueLong(HV_204, n == 8 ? static_cast<int32_t>(0xFFFF8000) : 0x00008000);
    HostTextAttributesChanged(TAC_RULER_SPACING);
    HostSetValueLong(HV_204, saved);
  } else if (n >= 10 && n <= 13) {
    // In button order from 10 to 13. The value passes through 16 unsigned bits before the shift,
    // so -1 becomes 0xFFFF in the high word and no negative number is shifted.
    static const int16_t kValues[4] = {0, 1, -1, 2};
    HostTextAttributesChanged(TAC_RULER_JUSTIFY | static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(kValues[n - 10])) << 16));
  }
  Resume();
}

// The pressed look of a button (and its group's current one shown plain), or back.
void ShowPressed(HDC dc, int n, bool pressed) {
  const int current = GroupCurrent(n);
  if (n >= 5 && n <= 13) {
    if (current && current != n) DrawButton(dc, current, !pressed);
    DrawButton(dc, n, pressed);
  } else {
    DrawButton(dc, n, pressed);
  }
}

// A marker image following the mouse. Its raster operation undoes itself when repeated at the same
// place, so each Draw must be paired; `shown` records whether one is outstanding. The caller owns
// the device context and must call Erase before releasing it.
struct Drag {
  HDC dc;
  int bitmap;
  bool shown = false;
  int x = 0, y = 0;
  void Draw() { Bitmap(dc, x - 11, y - 12, bitmap, kRopXnor); }
  void MoveTo(int nx, int ny) {
    if (shown) Draw();
    x = nx;
    // Over the strip the image snaps to the marker band. Drawn 12 above kStripBottom - 3, its top
    // is at kStripBottom - 15, just where DrawMarkers puts a finished marker; elsewhere it follows
    // the mouse.
    y = InRect(ExtendedStrip(), nx, ny) ? kStripBottom - 3 : ny;
    Draw();
    shown = true;
  }
  void Erase() {
    if (shown) Draw();
    shown = false;
  }
};

// Takes mouse messages until the button goes up; answers the release point. `each` sees every
// move; `idle` runs on every pass while the button is held.
template <typename Move, typename Idle>
POINT Track(HWND window, Move each, Idle idle) {
  // Capture brings the moves and the release here even when the mouse leaves the window.
  SetCapture(window);
  MSG m{};
  POINT last{0, 0};
  for (;;) {
    // Every message is taken (a paint or a timer goes on to its window), so that each pass sees
    // the mouse as it is now.
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message < WM_MOUSEFIRST || m.message > WM_MOUSELAST) {
        DispatchMessage(&m);
        idle();
        continue;
      }
      // The cast to a signed 16-bit value matters: with the mouse captured, points left of or
      // above the window are negative.
      const int x = static_cast<int16_t>(LOWORD(m.lParam)), y = static_cast<int16_t>(HIWORD(m.lParam));
      if (m.message == WM_MOUSEMOVE) {
        last = POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
        each(x, y);
      } else if (m.message == WM_LBUTTONUP) {
        last = POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
        break;
      }
    } else if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
      // The queue is empty and the button is already up, so the release went elsewhere; without
      // this test the loop would never end.
      break;
    }
    idle();
  }
  ReleaseCapture();
  HostSetCursorHandle(LoadCursor(0, IDC_ARROW));
  ShowCursor(TRUE);
  return last;
}

void DragStop(HWND window, int x, int y) {
  const int index = StopAtPoint(x, y, 4);
  if (index < 0) return;
  const TabStop stop = StopAt(static_cast<size_t>(index));
  const int px = PixelOf(stop.position);
  HDC dc = GetDC(window);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // Wipes the marker being picked up, so that only the moving image is seen. The repaint at the
  // end restores the strip in every case, including a plain click.
  Rectangle(dc, px - 3, kStripBottom - 12, px + 5, kStripBottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  Drag drag{dc, kBitmapMarker + (stop.alignment & 3) + 1};
  bool moved = false;
  const POINT up = Track(window, [&](int mx, int my) {
    // Movement back to the press point is ignored, so a click that never left it neither moves nor
    // removes the stop.
    if (mx == x && my == y) return;
    moved = true;
    drag.MoveTo(mx, my);
  }, [] {});
  if (up.x != x || up.y != y) moved = true;
  drag.Erase();
  if (moved && InRect(ExtendedStrip(), up.x, up.y)) {
    Bitmap(dc, up.x - 11, kStripBottom - 15, drag.bitmap, kRopAnd);
    // Only the position is replaced; alignment and leader stay with the stop. A release outside
    // the extended strip removes it instead.
    TabStop t = StopAt(static_cast<size_t>(index));
    t.position = PositionOf(up.x);
    PutStop(static_cast<size_t>(index), t);
    WriteBack();
  } else if (moved) {
    if (RemoveStop(static_cast<size_t>(index))) WriteBack();
  }
  ReleaseDC(window, dc);
  RepaintStrip(ExtendedStrip());
}

void PressButton(HWND window, int n, int x, int y) {
  HDC dc = GetDC(window);
  // The current button already looks pressed, so it is not drawn again as the mouse moves on and
  // off it.
  const bool alreadyCurrent = (n >= 5 && n <= 7 && g.spacing == n) || (n >= 10 && n <= 13 && g.justify == n);
  if (!alreadyCurrent) ShowPressed(dc, n, true);
  Drag drag{dc, kBitmapMarker + n};
  bool inside = true;
  const POINT up = Track(window, [&](int mx, int my) {
    if (n <= 4) {
      drag.MoveTo(mx, my);
      return;
    }
    const bool now = InRect(ButtonRect(n), mx, my);
    if (now != inside && !alreadyCurrent) ShowPressed(dc, n, now);
    inside = now;
  }, [&] {
    // Track calls this on every pass, so holding button 8 or 9 repeats its half step until the
    // mouse button goes up.
    if ((n == 8 || n == 9) && (GetAsyncKeyState(VK_LBUTTON) & 0x8000)) ApplyButton(n);
  });
  const bool releasedInside = InRect(ButtonRect(n), up.x, up.y);
  if (n <= 4) {
    drag.Erase();
    if (InRect(ExtendedStrip(), up.x, up.y)) {
      Bitmap(dc, up.x - 11, kStripBottom - 15, kBitmapMarker + n, kRopAnd);
      // Button n makes a stop of alignment n - 1: button 3 gives alignment 2, which DrawMarkers
      // shows with bitmap 23, the image just dragged.
      AddStop(up.x, static_cast<uint8_t>(n - 1));
      RepaintStrip(g.strip);
    }
    DrawButton(dc, n, false);
  } else if (n == 14) {
    DrawButton(dc, n, false);
    if (releasedInside) Align();
  } else if (n == 8 || n == 9) {
    DrawButton(dc, 8, false);
    DrawButton(dc, 9, false);
  } else if (releasedInside) {
    int& current = n <= 7 ? g.spacing : g.justify;
    if (current && current != n) DrawButton(dc, current, false);
    current = n;
    DrawButton(dc, n, true);
  } else if (!alreadyCurrent) {
    ShowPressed(dc, n, false);
  }
  ReleaseDC(window, dc);
  if (n >= 5 && n <= 13) ApplyButton(n);
}

void Press(HWND window, int x, int y) {
  // The strip is tested before the buttons, and a press there is used up even if it hits no stop.
  if (InRect(g.strip, x, y)) {
    DragStop(window, x, y);
    return;
  }
  for (int n = 1; n <= kButtonCount; ++n) {
    if (InRect(g.partial[n - 1].right > 0 ? g.partial[n - 1] : ButtonRect(n), x, y)) {
      PressButton(window, n, x, y);
      return;
    }
  }
}

// ---- the Tab Specifications dialog ----------------------------------------------------------

void FillDialog(HWND dialog) {
  if (g.editStop < 0 || static_cast<size_t>(g.editStop) >= StopCount()) return;
  const TabStop t = StopAt(static_cast<size_t>(g.editStop));
  g.filling = true;
  char leader[2] = {static_cast<char>(t.leader), 0};
  SetDlgItemText(dialog, kEditLeader, leader);
  uint8_t counted[256] = {};
  // The fraction is dropped for display: a stop at 100.75 is shown as 100. The host writes a
  // counted string, which is turned into a zero-terminated one in place before it reaches the
  // edit.
  HostTabOp404(HostLongToFixed(t.position >> 16), counted);
  HostPToCString(counted);
  SetDlgItemText(dialog, kEditPosition, reinterpret_cast<const char*>(counted));
  g.filling = false;
}

void DialogOk(HWND dialog) {
  if (g.editStop >= 0 && static_cast<size_t>(g.editStop) < StopCount()) {
    TabStop t = StopAt(static_cast<size_t>(g.editStop));
    char leader[4] = {};
    GetDlgItemText(dialog, kEditLeader, leader, sizeof leader);
    // Just the first character is kept; an empty field gives 0.
    t.leader = static_cast<uint8_t>(leader[0]);
    t.alignment = g.dialogAlignment;
    // The edit shows the whole units only: a position the user did not touch keeps its fraction.
    if (g.positionEdited) {
      char text[256] = {};
      GetDlgItemText(dialog, kEditPosition, text, sizeof text);
      Fixed value = 0;
      // Text that is not a number leaves the stop where it was, while its leader and alignment are
      // still taken.
      if (HostTextToNumber(text, &value) == 0) t.position = HostRulerValueInDocUnits(value);
    }
    PutStop(static_cast<size_t>(g.editStop), t);
  }
  EndDialog(dialog, 1);
  WriteBack();
}

void EditStop(int index) {
  // The dialog procedure finds its stop through g.editStop, and the flags are reset here because
  // they survive from the last time. DialogBox returns only when the dialog is closed, so the
  // index can then be cleared.
  g.editStop = index;
  g.positionEdited = false;
  g.dialogShown = false;
  DialogBox(g.instance, "TABSPECS", static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)), &TABSPECSDLGPROC);
  g.editStop = -1;
}

// ---- messages -------------------------------------------------------------------------------

void MenuUpdate(ToolParams* pb) {
  if (HostGetValueShort(HV_DOCUMENT_COUNT) <= 0) return;
  const HostHandle table = static_cast<HostHandle>(pb->msgData);
  const int16_t index = msgArgLo(pb);
  if (!table || index < 0 || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  const MenuEntry& e = static_cast<const MenuEntry*>(HostLockHandle(table))[index];
  const HMENU menu = static_cast<HMENU>(e.menu & 0xFFFF);
  // The entry counts positions from 1 while MF_BYPOSITION counts from 0: position 3 is item 2. The
  // host's check call below takes the entry's number as it is.
  EnableMenuItem(menu, e.position - 1u, MF_BYPOSITION | MF_ENABLED);
  HostSetMenuCheck843(menu, static_cast<int16_t>(e.position), g.window ? 1 : 0);
}

void Notice(int32_t msg, ToolParams* pb) {
  if (msg == TM_CARET_MOVED) {
    if (!g.window) return;
    Fixed scale[2] = {0, 0};
    if (auto* draw = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS))) {
      reinterpret_cast<void (*)(Fixed*, Fixed*)>(draw[28])(&scale[0], &scale[1]);
    }
    // Nothing to do if the scale pair and the stamp are those of the last drawing. A changed scale
    // moves the markers as well as the scale below them, so both are redrawn.
    if (pb->msgArg == 1 && scale[0] == g.cachedScale[0] && scale[1] == g.cachedScale[1] && HostGetValueLong(HV_59) == g.cachedStamp) return;
    PartialRedraw(1);
    const RECT r = ScaleRect();
    HostInvalidateRect(g.window, &r, 0);
    UpdateWindow(g.window);
    return;
  }
  if (msg == TM_NOTIFY_99) {
    Suspend();
    const int flags = ReadRulerData();
    if (g.window) PartialRedraw(flags);
    Resume();
    return;
  }
  // 91 to 93
  if (!g.window) {
    // The ruler is closed, so the tool turns off its own notice bits; Open turns them on again.
    Suspend();
    return;
  }
  // The ruler's own change is in progress, and reading the text in the middle of it would replace
  // the copy being written.
  if (g.nesting != 0) return;
  Suspend();
  PartialRedraw(ReadRulerData());
  Resume();
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Must come before the first Host call, since those go through this dispatch. The document
  // pointer is then fetched anew for each message, as EditVar computes the edit record's slot from
  // it.
  dx::host::SetHostDispatch(pb->hostDispatch);
  g.document = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  switch (msg) {
    case TM_INIT: {
      g.instance = GetModuleHandle("tabruler");
      char title[64] = {};
      LoadString(g.instance, kStringTitle, title, sizeof title);
      HostInsertMenuItem(title, 6, kSignature, 8, nullptr);
      break;
    }
    case TM_QUIT:
      // The copy is the ruler's own; what it wrote into texts is theirs.
      FreeCopy();
      break;
    case TM_MENU_UPDATE:
      MenuUpdate(pb);
      break;
    case TM_MENU_COMMAND:
      if (g.window) {
        Close();
      } else {
        Open();
      }
      break;
    case TM_UNDO:
      Undo();
      break;
    case TM_FORGET_UNDO:
      ForgetUndo();
      break;
    case TM_CARET_MOVED:
    case TM_NOTIFY_91:
    case TM_NOTIFY_92:
    case TM_NOTIFY_93:
    case TM_NOTIFY_99:
      Notice(msg, pb);
      break;
    default:
      break;
  }
}

DX_EXPORT intptr_t TextRulerProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case PM_SETUP: {
      auto* setup = reinterpret_cast<FloatWindowSetup*>(lParam);
      setup->flags = 0x0211;
      setup->width = kWindowWidth;
      setup->height = kWindowHeight;
      setup->minWidth = 100;
      // Minimum and maximum height are the same, so the user can change only the width, from 100
      // to kStripRight.
      setup->minHeight = kWindowHeight;
      setup->maxWidth = kStripRight;
      setup->maxHeight = kWindowHeight;
      setup->signature = kSignature;
      if (setup->title) LoadString(g.instance, kStringTitle, setup->title, 50);
      g.width = kWindowWidth;
      g.exists = true;
      // Read before the window is first painted, so Paint already has the stops and highlights to
      // draw.
      ReadRulerData();
      break;
    }
    case WM_CREATE:
      g.strip = RECT{0, kStripTop, kStripRight, kStripBottom};
      g.created = window;
      break;
    case WM_DESTROY:
      g.exists = false;
      g.window = 0;
      g.created = 0;
      break;
    case WM_SIZE: {
      RECT client{};
      GetClientRect(window, &client);
      HostInvalidateRect(window, &client, 0);
      break;
    }
    case WM_PAINT:
      Paint(window);
      // Returns here because Paint has done the whole job; the other messages go on to the host's
      // default procedure.
      return 0;
    case WM_LBUTTONDOWN:
      // The text may have changed since the last notice, so hits are tested against a fresh copy.
      // With no copy there is nothing to edit and the press is ignored.
      ReadRulerData();
      if (g.copy) Press(window, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      break;
    case WM_LBUTTONDBLCLK: {
      ReadRulerData();
      const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
      if (g.copy && InRect(g.strip, x, y)) {
        const int index = StopAtPoint(x, y, 7);
        if (index >= 0) EditStop(index);
        HostInvalidateRect(window, &g.strip, 1);
        SendMessage(window, WM_PAINT, 0, 0);
      }
      break;
    }
    default:
      break;
  }
  return HostDefFloatWindowProc(window, msg, wParam, lParam);
}

DX_EXPORT BOOL TABSPECSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostCenterDialog(dialog, static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)));
      SetFocus(dialog);
      // Copied out, so the dialog's choices stay apart from the ruler's copy until OK; Cancel has
      // nothing to take back.
      const TabStop t = g.editStop >= 0 ? StopAt(static_cast<size_t>(g.editStop)) : TabStop{};
      static const int kRadios[4] = {kRadioLeft, kRadioCenter, kRadioRight, kRadioDecimal};
      g.dialogAlignment = t.alignment & 3;
      CheckRadioButton(dialog, kRadioLeft, kRadioDecimal, kRadios[g.dialogAlignment]);
      SendDlgItemMessage(dialog, kEditLeader, EM_LIMITTEXT, 2, 0);
      HWND edit = GetDlgItem(dialog, kEditPosition);
      // The previous procedure is kept because EDITSUBCLASSPROC hands it to the key filter.
      // Returning 0 tells the dialog manager to leave the focus where SetFocus put it.
      g.oldEdit = reinterpret_cast<WNDPROC>(SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EDITSUBCLASSPROC)));
      return 0;
    }
    case WM_PAINT:
      // The texts are put in when the dialog is first shown; later paints keep what was typed.
      if (!g.dialogShown) {
        // Set before filling, so a paint caused by the new texts does not fill them in again.
        g.dialogShown = true;
        FillDialog(dialog);
      }
      return 0;
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      switch (id) {
        case kRadioLeft:
        case kRadioCenter:
        case kRadioRight:
        case kRadioDecimal:
          g.dialogAlignment = id == kRadioLeft ? 0 : id == kRadioCenter ? 1 : id == kRadioRight ? 2 : 3;
          CheckRadioButton(dialog, kRadioLeft, kRadioDecimal, id);
          return 1;
        case kEditPosition:
          // The notification code is in the high word of lParam and the whole of wParam is the
          // control's id, as in 16-bit Windows.
          if (HIWORD(lParam) == EN_CHANGE && !g.filling) {
            g.positionEdited = true;
            char text[101] = {};
            GetDlgItemText(dialog, kEditPosition, text, sizeof text);
            if (!dxtext::HasAtMostOneDot(text)) {
              MessageBeep(0);
              const size_t n = std::strlen(text);
              // A second dot is taken back by cutting the last character: "1.5." becomes "1.5".
              // Replacing the text moves the caret to the start, so an End key is sent to bring it
              // back behind the last character.
              if (n) text[n - 1] = 0;
              g.filling = true;
              SetDlgItemText(dialog, kEditPosition, text);
              g.filling = false;
              SendMessage(GetDlgItem(dialog, kEditPosition), WM_KEYDOWN, VK_END, 0);
            }
          }
          return 1;
        case IDOK:
          DialogOk(dialog);
          return 1;
        case IDCANCEL:
          EndDialog(dialog, 1);
          return 1;
        default:
          return 0;
      }
    }
    default:
      return 0;
  }
}

DX_EXPORT LRESULT EDITSUBCLASSPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  return dxtext::FilterNumericKey(g.oldEdit, edit, msg, wParam, lParam);
}

// The ruler exports the shared routines under their names too (text/common).
DX_EXPORT BOOL HasAtMostOneDot(const char* text) { return dxtext::HasAtMostOneDot(text) ? 1 : 0; }
DX_EXPORT void RectScreenToClient(HWND window, RECT* rect) { dxtext::RectScreenToClient(window, rect); }
