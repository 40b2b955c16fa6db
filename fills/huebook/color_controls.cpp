// The controls the colour dialogs draw themselves: the sample box, the four channel sliders and
// the two colour palettes. They keep no state of their own: everything is in the dialog's data
// record (color_dialog.h), found through HostGetWindowData of their dialog, and they report to
// the dialog with WM_COMMAND notifications.
#include <algorithm>
#include <cstring>

#include "color_controls.h"
#include "color_dialog.h"
#include "color_model.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace huebook {
namespace {

constexpr int kBand = 80;                // pixels beside a slider that still track the drag
constexpr DWORD kRepaintInterval = 400;  // ms between repaints of the other sliders
constexpr UINT kCtlColorButton = 3;

// DrawThumb loads the thumb icons from this instance, so SetControlsInstance has to run before a
// slider is first painted.
HINSTANCE g_instance = 0;
// Set by RepaintPalette only for the length of its UpdateWindow call and read by PM_DRAW_CELL,
// which then skips cells outside the selection.
bool g_redrawSelectionOnly = false;

// The result starts zeroed, so a value the host leaves unwritten reads as 0; the brush and pen
// lookups test for that and fall back to stock objects.
template <typename T>
T Value(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

// Gives null when the control has no parent or the dialog has no data yet, which can happen for
// messages that arrive early; callers test the result before using it.
ColorDialogHead* RecordOf(HWND control) {
  HWND dialog = GetParent(control);
  return dialog ? static_cast<ColorDialogHead*>(HostGetWindowData(dialog)) : nullptr;
}

RECT Inset(RECT r, int d) {
  return RECT{static_cast<int16_t>(r.left + d), static_cast<int16_t>(r.top + d), static_cast<int16_t>(r.right - d),
              static_cast<int16_t>(r.bottom - d)};
}

// An empty or inverted rectangle draws nothing, so callers can pass strips of zero width. The
// brush lives only for this call.
void FillWith(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  if (right <= left || bottom <= top) return;
  RECT r{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right), static_cast<int16_t>(bottom)};
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Channels are 16 bits wide and the host call is given 8, so the high byte is used: 0xABCD becomes
// 0xAB.
COLORREF BrushColour(const ColorSetEntry& e) {
  return HostRgbToColor(static_cast<int16_t>(e.red >> 8), static_cast<int16_t>(e.green >> 8), static_cast<int16_t>(e.blue >> 8));
}

}  // namespace

void SetControlsInstance(HINSTANCE instance) { g_instance = instance; }

// The frame the sample box and the sliders share: black; the face brush; a sunken edge of two
// pixels (shadow pen along top and left, white along bottom and right); the face brush again.
// The colours are drawn inside, 5 pixels in.
void DrawCommonFrame(HDC dc, const RECT& client) {
  HBRUSH face = static_cast<HBRUSH>(Value<int16_t>(HV_277));
  HPEN shadow = static_cast<HPEN>(Value<int16_t>(HV_281));
  if (!face) face = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  if (!shadow) shadow = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  RECT r = client;
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  r = Inset(client, 1);
  FrameRect(dc, &r, face);
  HGDIOBJ old = SelectObject(dc, shadow);
  for (int i = 2; i <= 3; ++i) {
    // LineTo leaves out its end pixel. The shadow line therefore turns at the top left corner
    // without a gap, and the white line, which starts one pixel further right and stops short of
    // the top, leaves the bottom left and top right corners in shadow.
    RECT e = Inset(client, i);
    MoveTo(dc, e.left, e.bottom - 1);
    LineTo(dc, e.left, e.top);
    LineTo(dc, e.right, e.top);
  }
  SelectObject(dc, GetStockObject(WHITE_PEN));
  for (int i = 2; i <= 3; ++i) {
    RECT e = Inset(client, i);
    MoveTo(dc, e.left + 1, e.bottom - 1);
    LineTo(dc, e.right - 1, e.bottom - 1);
    LineTo(dc, e.right - 1, e.top);
  }
  // The previous pen goes back in before returning, so the DC does not keep a pen selected that
  // belongs to the host or the system.
  SelectObject(dc, old);
  r = Inset(client, 4);
  FrameRect(dc, &r, face);
}

// ---- the sample box

namespace {

// The geometry of the sample box, shared by PaintBox and the click handling in EXAMPLEBOXPROC so
// that the areas drawn and the areas hit stay the same.
struct BoxParts {
  RECT content;
  int split;  // top of the bottom third
  int middle; // x of the top part's middle
};

BoxParts PartsOf(HWND box) {
  RECT client{};
  GetClientRect(box, &client);
  BoxParts p{};
  p.content = Inset(client, kContentInset);
  // The third is taken off the bottom, so the rounding goes to the upper part: content from 5 to
  // 66 has a height of 61, gives 20 to the reference and puts split at 46.
  p.split = p.content.bottom - (p.content.bottom - p.content.top) / 3;
  p.middle = (p.content.left + p.content.right) / 2;
  return p;
}

void PaintBox(HWND box, HDC dc) {
  HostPrepareDC(dc);
  RECT client{};
  GetClientRect(box, &client);
  DrawCommonFrame(dc, client);
  ColorDialogHead* rec = RecordOf(box);
  BoxParts p = PartsOf(box);
  const RECT& c = p.content;
  if (!rec || !rec->selectionFirst || rec->selectionCount <= 0) {
    FillRect(dc, &c, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return;
  }
  // With one colour the upper part is halved: the colour as asked for on the left, the nearest one
  // the device has on the right. The lower third shows the reference colour.
  if (rec->selectionCount == 1) {
    COLORREF colour = BrushColour(*rec->selectionFirst);
    FillWith(dc, c.left, c.top, p.middle, p.split, colour);
    FillWith(dc, p.middle, c.top, c.right, p.split, HostNearestColor(dc, colour));
    if (rec->referenceFirst && rec->referenceCount > 0) {
      FillWith(dc, c.left, p.split, c.right, c.bottom, BrushColour(*rec->referenceFirst));
    }
    return;
  }
  // Several colours share the upper part as vertical stripes, and the reference colours are laid
  // out the same way below. The two counts are independent, so the stripes need not line up.
  for (const Stripe& s : Stripes(c.left, c.right, rec->selectionCount)) {
    FillWith(dc, s.left, c.top, s.right, p.split, BrushColour(rec->selectionFirst[s.index]));
  }
  if (rec->referenceFirst) {
    for (const Stripe& s : Stripes(c.left, c.right, rec->referenceCount)) {
      FillWith(dc, s.left, p.split, s.right, c.bottom, BrushColour(rec->referenceFirst[s.index]));
    }
  }
}

}  // namespace

// ---- the channel sliders

namespace {

// Takes the two thumb outlines out of the clip region, so that frame and scale can be painted
// around a thumb already on screen without touching it. The clip stays in force until the caller
// resets it with SelectClipRgn(dc, 0).
void ClipThumbOut(HDC dc, const RECT& client, int left) {
  ThumbPoint top[21], bottom[21];
  ThumbOutline(left, client.bottom - client.top, top, bottom);
  POINT a[21], b[21];
  for (int i = 0; i < 21; ++i) {
    a[i] = POINT{top[i].x, top[i].y};
    b[i] = POINT{bottom[i].x, bottom[i].y};
  }
  HRGN all = CreateRectRgn(client.left, client.top, client.right, client.bottom);
  HRGN t = CreatePolygonRgn(a, 21, ALTERNATE);
  HRGN u = CreatePolygonRgn(b, 21, ALTERNATE);
  CombineRgn(t, t, u, RGN_OR);
  CombineRgn(all, all, t, RGN_DIFF);
  SelectClipRgn(dc, all);
  // SelectClipRgn works with a copy of the region, so all three handles can be deleted at once.
  DeleteObject(all);
  DeleteObject(t);
  DeleteObject(u);
}

// Uses the full client width, as TrackPoint does when it turns x back into a value; the two must
// keep the same width or the thumb drifts away from the pointer.
int ThumbLeftOf(HWND slider, const ColorDialogHead& rec, int k) {
  RECT client{};
  GetClientRect(slider, &client);
  return ThumbLeft(rec.channel[k], rec.sliderMin[k], rec.sliderMax[k], client.right - client.left);
}

void DrawThumb(HDC dc, const RECT& client, int left, bool dragged) {
  DrawIcon(dc, left, 0, LoadIcon(g_instance, MAKEINTRESOURCE(dragged ? 102 : 100)));
  DrawIcon(dc, left, client.bottom - 11, LoadIcon(g_instance, MAKEINTRESOURCE(dragged ? 103 : 101)));
}

void PaintScale(HDC dc, const RECT& content, const ColorDialogHead& rec, int k) {
  int width = content.right - content.left;
  if (width <= 0 || !rec.sliderColour) return;
  // The scale is drawn in strips of 4 pixels, the count rounded up and the last strip cut at the
  // right edge: a width of 90 gives 23 strips, the last from 88 to 90.
  int n = (width + 3) / 4;
  for (int i = 0; i < n; ++i) {
    int left = content.left + 4 * i;
    FillWith(dc, left, content.top, std::min<int>(left + 4, content.right), content.bottom,
             ScaleBarColor(*rec.sliderColour, rec.system, k, i, n));
  }
}

void PaintSlider(HWND slider, HDC dc) {
  HostPrepareDC(dc);
  ColorDialogHead* rec = RecordOf(slider);
  int k = SliderChannel(GetDlgCtrlID(slider));
  RECT client{};
  GetClientRect(slider, &client);
  if (!rec || k < 0) return;
  int left = ThumbLeftOf(slider, *rec, k);
  // The thumb comes first and is then clipped out; in the other order the scale would be painted
  // beneath it and the thumb would flicker on each repaint of a drag.
  DrawThumb(dc, client, left, rec->activeSlider == slider);
  ClipThumbOut(dc, client, left);
  // The dialog is asked for the outermost one-pixel frame as it would be for a button, which lets
  // it choose the brush; zero gives white.
  HBRUSH frame = static_cast<HBRUSH>(
      SendMessage(GetParent(slider), WM_CTLCOLOR, static_cast<WPARAM>(dc), MAKELPARAM(slider, kCtlColorButton)));
  if (!frame) frame = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FrameRect(dc, &client, frame);
  RECT inner = Inset(client, 1);
  DrawCommonFrame(dc, inner);
  // The content ends up 1 + kContentInset inside the client area. RepaintScale computes the same
  // inset, so a change here has to be made there too.
  RECT content = Inset(inner, kContentInset);
  // A scale shows what the colour would become along one channel, which needs a single colour; for
  // any other count the content is filled with the face brush.
  if (rec->selectionCount == 1) {
    PaintScale(dc, content, *rec, k);
  } else {
    HBRUSH face = static_cast<HBRUSH>(Value<int16_t>(HV_277));
    FillRect(dc, &content, face ? face : static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  }
  SelectClipRgn(dc, 0);
}

// One point of a drag: inside the band the value follows x, outside it the press value comes
// back; a change is reported with 131.
void TrackPoint(HWND slider, ColorDialogHead& rec, int k, POINT pt) {
  RECT client{};
  GetClientRect(slider, &client);
  int width = client.right - client.left;
  int32_t value;
  HostWinHandle active;
  // With a client width of 100 the band runs from x = -80 to 179. Only x counts, so moving up or
  // down does not end the tracking.
  if (pt.x >= client.left - kBand && pt.x < client.right + kBand) {
    value = SliderValueAt(pt.x, rec.sliderMin[k], rec.sliderMax[k], width);
    active = slider;
  } else {
    value = rec.trackStart;
    active = 0;
  }
  // The active slider is compared as well as the value, because leaving or entering the band
  // changes the thumb's look even when the value stays equal.
  if (value == rec.channel[k] && active == rec.activeSlider) return;
  // The record is updated before the message goes out, so the dialog already finds the new value
  // and active slider there while handling it.
  rec.channel[k] = value;
  rec.activeSlider = active;
  SendMessage(GetParent(slider), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(slider)), MAKELPARAM(slider, kCodeSlider));
}

// Runs a whole drag from press to release before returning. The loop polls the mouse and fetches
// no messages itself, so what must change on screen meanwhile is repainted directly.
void PressSlider(HWND slider, LPARAM lParam) {
  ColorDialogHead* rec = RecordOf(slider);
  int id = GetDlgCtrlID(slider);
  int k = SliderChannel(id);
  if (!rec || k < 0) return;
  HWND dialog = GetParent(slider);
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(slider, kCodeSliderDown));
  // The edit field of a channel has the control id right after that of its slider.
  if (HWND edit = GetDlgItem(dialog, id + 1)) SetFocus(edit);
  SetCapture(slider);
  // Clearing the active slider makes the first TrackPoint report even if the press does not change
  // the value. The start value has to be saved before that call, which overwrites the channel.
  rec->activeSlider = 0;
  rec->trackStart = rec->channel[k];
  POINT press{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  TrackPoint(slider, *rec, k, press);
  POINT last = press;
  DWORD repainted = GetCurrentTime();
  bool away = false;
  while (HostIsMouseDown()) {
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(slider, &pt);
    if (pt.x != last.x || pt.y != last.y) TrackPoint(slider, *rec, k, pt);
    last = pt;
    // With several colours there are no scales to refresh, so the rest of the pass is skipped;
    // last is already up to date.
    if (rec->selectionCount != 1) continue;
    bool atPress = pt.x == press.x && pt.y == press.y;
    DWORD now = GetCurrentTime();
    // The other scales follow at most once per interval while the pointer is away from the press
    // point, and at once when it comes back to it. The unsigned subtraction stays right when the
    // tick count wraps.
    if ((!atPress && now - repainted > kRepaintInterval) || (atPress && away)) {
      RepaintOtherScales(dialog, slider);
      repainted = now;
    }
    away = !atPress;
  }
  // Cleared before the final repaint, so the thumb is drawn with its resting icons again.
  rec->activeSlider = 0;
  // The capture may have gone to another window during the drag, so it is released only if this
  // slider still holds it.
  if (GetCapture() == slider) ReleaseCapture();
  RepaintSampleAndSliders(dialog);
}

}  // namespace

// Paints the strips straight to the window without invalidating it, leaving frame and thumb alone.
// It does nothing for hidden sliders or when the selection is not exactly one colour.
void RepaintScale(HWND slider) {
  ColorDialogHead* rec = RecordOf(slider);
  int k = SliderChannel(GetDlgCtrlID(slider));
  if (!rec || k < 0 || rec->selectionCount != 1 || !IsWindowVisible(slider)) return;
  HDC dc = GetDC(slider);
  HostPrepareDC(dc);
  RECT client{};
  GetClientRect(slider, &client);
  ClipThumbOut(dc, client, ThumbLeftOf(slider, *rec, k));
  PaintScale(dc, Inset(client, 1 + kContentInset), *rec, k);
  SelectClipRgn(dc, 0);
  ReleaseDC(slider, dc);
}

void RepaintOtherScales(HWND dialog, HWND except) {
  for (int k = 0; k < 4; ++k) {
    HWND s = GetDlgItem(dialog, SliderId(k));
    if (s && s != except) RepaintScale(s);
  }
}

// UpdateWindow paints at once instead of waiting for the message queue; a missing control is
// skipped.
void Repaint(HWND dialog, int id) {
  HWND w = GetDlgItem(dialog, id);
  if (!w) return;
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

void RepaintSampleAndSliders(HWND dialog) {
  Repaint(dialog, kSampleBox);
  for (int k = 0; k < 4; ++k) Repaint(dialog, SliderId(k));
}

// ---- the palettes

namespace {

struct PaletteKind {
  bool names;  // HuebookPaletteProc; false: ColorNamePalProc
};

ColorSet* WorkingSetOf(HWND palette) {
  auto* rec = static_cast<ColorDialogHead*>(HostGetWindowData(GetParent(palette)));
  return rec ? PaletteWorkingSet(rec) : nullptr;
}

// The name palette has one fixed layout; the other follows the working set's show-names flag, and
// without a set it takes the swatch layout.
PaletteLayout LayoutFor(HWND palette, bool huebook) {
  if (!huebook) return kNamePaletteLayout;
  ColorSet* set = WorkingSetOf(palette);
  return set && (set->flags & kColorSetShowNames) ? kNamedLayout : kSwatchLayout;
}

void PlaceScrollBar(HWND palette) {
  HWND dialog = GetParent(palette);
  HWND bar = GetDlgItem(dialog, kPaletteScrollBar);
  if (!bar) return;
  LongRect r{};
  HostGetWindowLongRect(palette, &r);
  // The host's rectangle holds whole pixels in the upper 16 bits, hence the shifts.
  int left = r.left >> 16, top = r.top >> 16, right = r.right >> 16;
  MoveWindow(bar, right, top - 1, 11, (right - left) + 2, TRUE);
}

// Cells are numbered from 1 with 0 for no cell, while the set's first and last count from 0.
// Pressing cell 5 without Shift and dragging to cell 2 marks cells 2 to 5 and stores first = 1 and
// last = 4. The set is written only after the release; a press off the cells changes nothing.
void TrackSelection(HWND palette, WPARAM keys, LPARAM lParam) {
  ColorSet* set = WorkingSetOf(palette);
  if (!set) return;
  int pressed = static_cast<int>(SendMessage(palette, PM_CELL_AT, 0, lParam));
  if (pressed == 0) return;
  int anchor = AnchorCell(pressed, (keys & MK_SHIFT) != 0, set->first, set->last);
  int current = pressed;
  int low = 0, high = -1;  // the range marked so far (none)
  RECT client{};
  GetClientRect(palette, &client);
  for (;;) {
    int newLow = std::min(anchor, current), newHigh = std::max(anchor, current);
    // Only the difference to the last pass is sent: going from 3..5 to 3..7 marks 6 and 7, and
    // going back to 3..4 unmarks 5 to 7. The empty starting range 0..-1 makes the first pass mark
    // the whole range.
    for (int c = newLow; c <= newHigh; ++c) {
      if (c < low || c > high) SendMessage(palette, PM_MARK_CELL, static_cast<WPARAM>(c), 0);
    }
    for (int c = low; c <= high; ++c) {
      if (c < newLow || c > newHigh) SendMessage(palette, PM_UNMARK_CELL, static_cast<WPARAM>(c), 0);
    }
    low = newLow;
    high = newHigh;
    // Tested after the marking, so even a click already released by now selects its cell.
    if (!HostIsMouseDown()) break;
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(palette, &pt);
    int cell = static_cast<int>(SendMessage(palette, PM_CELL_AT, 0, MAKELPARAM(pt.x, pt.y)));
    if (cell == 0) {
      // Off the cells: the point is brought back inside (3 pixels short of the right and bottom
      // edges); to the side, the current cell also moves one step toward the anchor's far side.
      int maxX = client.right - 3, maxY = client.bottom - 3;
      int step = 0;
      if (pt.x < client.left) {
        pt.x = client.left;
        step = -1;
      } else if (pt.x > maxX) {
        pt.x = static_cast<int16_t>(maxX);
        step = 1;
      } else if (pt.y < client.top) {
        pt = POINT{client.left, client.top};
      } else {
        pt = POINT{static_cast<int16_t>(maxX), static_cast<int16_t>(maxY)};
      }
      // The side branches correct only x, so a pointer beyond a corner still needs its y brought
      // into range.
      pt.y = std::clamp<int16_t>(pt.y, client.top, static_cast<int16_t>(maxY));
      cell = static_cast<int>(SendMessage(palette, PM_CELL_AT, 0, MAKELPARAM(pt.x, pt.y)));
      // The upper bound is kept at 1 or more, since clamp requires bounds in order even for an
      // empty set.
      if (cell != 0 && step != 0) cell = std::clamp(cell + step, 1, std::max(1, set->count));
    }
    // If the corrected point hits no cell either, the range stays as it was.
    if (cell != 0) current = cell;
  }
  set->first = low - 1;
  set->last = high - 1;
  SendMessage(GetParent(palette), WM_COMMAND, static_cast<WPARAM>(kPalette), MAKELPARAM(palette, kCodePalette));
}

LRESULT PaletteMessage(HWND palette, UINT msg, WPARAM wParam, LPARAM lParam, bool huebook) {
  switch (msg) {
    case PM_LAYOUT: {
      auto* rec = reinterpret_cast<PaletteRecord*>(lParam);
      ColorSet* set = WorkingSetOf(palette);
      PaletteLayout l = LayoutFor(palette, huebook);
      if (rec) {
        // The record is filled before the default procedure runs, so that it works with these
        // sizes. The cell count is a 16-bit word and is capped at 32767.
        int16_t words[7] = {21, static_cast<int16_t>(set ? std::min<int32_t>(set->count, 32767) : 0), l.columns, l.rows,
                            l.width, l.height, 0};
        std::memcpy(rec->words, words, sizeof words);
      }
      HostDefPaletteProc(palette, static_cast<uint16_t>(msg), wParam, lParam);
      // The position and size given here are provisional; PlaceScrollBar sets the real ones as
      // soon as the bar is registered with the palette.
      HWND bar = CreateWindow("FWScrollBarClass", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_VERT, 0, 0, 10, 300,
                              GetParent(palette), static_cast<HMENU>(kPaletteScrollBar),
                              static_cast<HINSTANCE>(HostGetValueShort(HV_256)), nullptr);
      SetWindowWord(palette, kChildPaletteScrollBar, static_cast<WORD>(bar));
      PlaceScrollBar(palette);
      return 0;
    }
    case WM_MOVE:
    case WM_SIZE:
      PlaceScrollBar(palette);
      return HostDefPaletteProc(palette, static_cast<uint16_t>(msg), wParam, lParam);
    case PM_PREPARE_DC:
      HostPrepareDC(static_cast<HostWinHandle>(wParam));
      return HostDefPaletteProc(palette, static_cast<uint16_t>(msg), wParam, lParam);
    case PM_DRAW_CELL: {
      auto* draw = reinterpret_cast<PaletteCellDraw*>(lParam);
      ColorSet* set = WorkingSetOf(palette);
      if (!draw || !set) return 0;
      int n = static_cast<int>(wParam);
      // n counts cells from 1, so it is compared with the zero-based selection moved up by one.
      if (g_redrawSelectionOnly && (n < set->first + 1 || n > set->last + 1)) return 0;
      // The cell grows by a pixel on each side, matching the answer to PM_CELL_RECT, so the lines
      // between neighbouring cells are painted over.
      RECT r{static_cast<int16_t>(draw->rect[0] - 1), static_cast<int16_t>(draw->rect[1] - 1),
             static_cast<int16_t>(draw->rect[2] + 1), static_cast<int16_t>(draw->rect[3] + 1)};
      HDC dc = static_cast<HDC>(draw->dc);
      if (huebook) {
        ColorRecord c{};
        bool names = (set->flags & kColorSetShowNames) != 0;
        if (HostGetColorSetEntry(set, n - 1, &c, names ? 1 : 0)) {
          HostDrawColorLabel(dc, &r, &c);
        } else {
          FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
      } else if (n - 1 < set->count && set->entries) {
        const ColorSetEntry& e = set->entries[n - 1];
        uint16_t rgb[3] = {e.red, e.green, e.blue};
        FillWith(dc, r.left, r.top, r.right, r.bottom, HostColorEntryToRgb(rgb));
      } else {
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      }
      // Painting covers the selection mark, so it is set or removed again for the cell just drawn.
      bool selected = n - 1 >= set->first && n - 1 <= set->last;
      SendMessage(palette, selected ? PM_MARK_CELL : PM_UNMARK_CELL, static_cast<WPARAM>(n), 0);
      return 0;
    }
    case PM_CELL_RECT: {
      // The default procedure fills in the rectangle first, and the result is then widened in
      // place.
      LRESULT r = HostDefPaletteProc(palette, static_cast<uint16_t>(msg), wParam, lParam);
      if (auto* rect = reinterpret_cast<RECT*>(lParam)) {
        rect->left = static_cast<int16_t>(rect->left - 1);
        rect->top = static_cast<int16_t>(rect->top - 1);
        rect->right = static_cast<int16_t>(rect->right + 1);
        rect->bottom = static_cast<int16_t>(rect->bottom + 1);
      }
      return r;
    }
    // Answered here so that the default handling of these two messages does not run; selection is
    // done by TrackSelection alone.
    case PM_ACTIVATE:
    case PM_DEACTIVATE:
      return 0;
    case WM_LBUTTONDOWN:
    // Double clicks count as presses, so a quick second click starts a new selection instead of
    // being lost.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      SetFocus(palette);
      TrackSelection(palette, wParam, lParam);
      return 0;
    default:
      return HostDefPaletteProc(palette, static_cast<uint16_t>(msg), wParam, lParam);
  }
}

}  // namespace

// Returns 0 if the host creates no window. Without a frame control the palette stays where it was
// created.
HWND CreateColorPalette(HWND dialog, PaletteProc proc) {
  HWND palette = HostCreatePaletteWindow(proc, 0, 0, dialog, kPalette);
  if (!palette) return 0;
  // Centred on the frame static, just behind it; the frame then grows to the palette's
  // rectangle plus a pixel all round and goes behind the palette.
  HWND frame = GetDlgItem(dialog, kPaletteFrame);
  if (!frame) return palette;
  LongRect f{}, p{};
  HostGetWindowLongRect(frame, &f);
  HostGetWindowLongRect(palette, &p);
  int fw = (f.right - f.left) >> 16, fh = (f.bottom - f.top) >> 16;
  int pw = (p.right - p.left) >> 16, ph = (p.bottom - p.top) >> 16;
  // A frame 200 wide at x = 10 and a palette 180 wide put the palette at x = 20; the frame then
  // moves to 19 and becomes 182 wide.
  int x = (f.left >> 16) + (fw - pw) / 2, y = (f.top >> 16) + (fh - ph) / 2;
  SetWindowPos(palette, frame, x, y, 0, 0, SWP_NOSIZE);
  SetWindowPos(frame, palette, x - 1, y - 1, pw + 2, ph + 2, 0);
  return palette;
}

// A growing set gets its cells before the paint, so that the new ones are drawn in it. A shrinking
// set loses them only afterwards, while the surplus cells still exist to be painted over.
void RepaintPalette(HWND palette, bool selectionOnly, bool erase) {
  ColorSet* set = WorkingSetOf(palette);
  if (!set) return;
  // Read anew at each use, because the first branch may have changed the word by the time of the
  // second test.
  auto cells = [&] { return static_cast<int16_t>(GetWindowWord(palette, kChildPaletteCells)); };
  int16_t count = static_cast<int16_t>(std::min<int32_t>(set->count, 32767));
  if (count > cells()) {
    SetWindowWord(palette, kChildPaletteCells, static_cast<WORD>(count));
    HostPaletteChanged(palette, 1);
  }
  g_redrawSelectionOnly = selectionOnly;
  InvalidateRect(palette, nullptr, erase);
  UpdateWindow(palette);
  // UpdateWindow has finished painting when it returns; left set, the flag would make later
  // ordinary paints skip the cells outside the selection.
  g_redrawSelectionOnly = false;
  if (count < cells()) {
    SetWindowWord(palette, kChildPaletteCells, static_cast<WORD>(count));
    HostPaletteChanged(palette, 1);
  }
}

// Reads the layout from the working set's flag, so the flag has to be changed before this call.
// The host is told once, after all four words are written.
void SwitchPaletteLayout(HWND palette) {
  PaletteLayout l = LayoutFor(palette, true);
  SetWindowWord(palette, kChildPaletteColumns, static_cast<WORD>(l.columns));
  SetWindowWord(palette, kChildPaletteRows, static_cast<WORD>(l.rows));
  SetWindowWord(palette, kChildPaletteCellWidth, static_cast<WORD>(l.width));
  SetWindowWord(palette, kChildPaletteCellHeight, static_cast<WORD>(l.height));
  HostPaletteChanged(palette, 1);
}

}  // namespace huebook

using namespace huebook;

DX_EXPORT LRESULT EXAMPLEBOXPROC(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(box, &ps);
      PaintBox(box, dc);
      EndPaint(box, &ps);
      return 0;
    }
    // The paint code fills the control itself, so claiming the background as erased avoids a flash
    // before it.
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      SetFocus(box);
      ColorDialogHead* rec = RecordOf(box);
      BoxParts p = PartsOf(box);
      int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
      uint16_t code;
      // The lower third restores. Above it the left half commits, and the right half snaps to the
      // nearest colour, but only with one colour selected, as only then is that colour shown
      // there.
      if (y >= p.split) {
        code = kCodeRestore;
      } else if (x >= p.middle) {
        code = rec && rec->selectionCount == 1 ? kCodeSnap : kCodeCommit;
      } else {
        code = kCodeCommit;
      }
      SendMessage(GetParent(box), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(box)), MAKELPARAM(box, code));
      return 0;
    }
    default:
      return DefWindowProc(box, msg, wParam, lParam);
  }
}

DX_EXPORT LRESULT COLORSLIDERPROC(HWND slider, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(slider, &ps);
      PaintSlider(slider, dc);
      EndPaint(slider, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Returns only after the button is released, since the drag is tracked inside the call.
      PressSlider(slider, lParam);
      return 0;
    default:
      return DefWindowProc(slider, msg, wParam, lParam);
  }
}

// Draws cells through the host's colour labels, with names if the set asks for them.
DX_EXPORT intptr_t HuebookPaletteProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  return PaletteMessage(palette, msg, wParam, lParam, true);
}

// Fills cells with plain colour and keeps one layout whatever the set's flags say.
DX_EXPORT intptr_t ColorNamePalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  return PaletteMessage(palette, msg, wParam, lParam, false);
}
