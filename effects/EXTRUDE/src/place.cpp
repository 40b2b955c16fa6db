// Placing the back outline with the mouse: after a click a copy of the selection follows the
// pointer (moved, or scaled from its top-left corner while the modifier state is set), drawn
// member by member in exclusive-or, and the release extrudes with the offset and the scale the
// copy shows.
#include "command.h"
#include "extrude.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"

// Runs the placement drag as one modal call that returns after the release. A private message loop
// waits for the click, then the selection is duplicated and the host's group and composite drawing
// entries are swapped for callbacks that draw each member in exclusive-or. While the button is
// held, each pointer move erases the copy, gives it a new rectangle and draws it again. After the
// release the entries are restored, the copy's travel and final bounds become the shared offset
// and scale, and the driver runs from those alone.
DX_EXPORT void myGroupObj(int16_t mode, int16_t object);
DX_EXPORT void myCompositeObj(int16_t mode, int16_t object);
DX_EXPORT int16_t mydrawObjProc(uint16_t member, void* data);

namespace extrude {
namespace {

constexpr int16_t kXorDrawing = 10;
constexpr int kFeedbackMargin = 10;

bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

// Where p lies from a: 0 the same point; 1 up and right, 2 up and left, 3 down and left, 4 down
// and right; 5 straight up, 6 down, 7 right, 8 left.
int Compass(const LongPt& p, const LongPt& a) {
  if (Same(p, a)) return 0;
  if (p.h == a.h) return p.v < a.v ? 5 : 6;
  if (p.v == a.v) return p.h > a.h ? 7 : 8;
  if (p.h > a.h) return p.v < a.v ? 1 : 4;
  return p.v < a.v ? 2 : 3;
}

// Every member of the copy (groups searched through) loses its attached-to link.
void DropLinks(int16_t object, int& seen, int depth) {
  // `seen` runs on through the recursion, so the busy tick comes at every fourth object of the
  // whole tree, not of each group.
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  if (++seen % 4 == 0) HostBusyTick();
  if (h->attachedTo > 2) {
    // The number is saved and the field cleared first, so the copy never names a disposed object.
    const int16_t linked = h->attachedTo;
    h->attachedTo = 0;
    HostDisposeObject(linked);
  }
  if (h->kind != OBJ_GROUP || depth > 64) return;
  for (int16_t k = 0, n = HostGetListItem(object, kListCount); k < n; ++k) DropLinks(HostGetListItem(object, k), seen, depth + 1);
}

// The procedures the drag installs, and what they replace.
struct Installed {
  HostProc* render = nullptr;
  HostProc group = nullptr;
  HostProc composite = nullptr;
  void Install() {
    render = GetValue<HostProc*>(HV_RENDER_PROCS);
    if (!render) return;
    group = render[RP_GROUP_OBJECT];
    composite = render[RP_COMPOSITE_OBJECT];
    SetRenderProc<RP_GROUP_OBJECT>(render, &myGroupObj);
    SetRenderProc<RP_COMPOSITE_OBJECT>(render, &myCompositeObj);
  }
  void Restore() {
    // A null table means nothing was installed or it was already put back, so a repeated call does
    // nothing.
    if (!render) return;
    render[RP_GROUP_OBJECT] = group;
    render[RP_COMPOSITE_OBJECT] = composite;
    render = nullptr;
  }
};

enum class Wait { kDrag, kEscape, kQuit };

// Waits for the click that starts the drag: other mouse and key messages are dropped, the rest
// go on. A quit request ends the wait and is posted again for the host's own loop.
Wait WaitForClick() {
  MSG m;
  for (;;) {
    // GetMessage returns 0 only for WM_QUIT, whose wParam holds the exit code to post again.
    if (!GetMessage(&m, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return Wait::kQuit;
    }
    const bool mouse = m.message >= 0x200 && m.message <= 0x209;
    const bool key = m.message >= 0x100 && m.message <= 0x108;
    if (!mouse && !key) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      continue;
    }
    // Escape counts on its release; its key-down is dropped like other keys.
    if (m.message == WM_KEYUP && m.wParam == VK_ESCAPE) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      return Wait::kEscape;
    }
    if (m.message == WM_LBUTTONDOWN) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      return Wait::kDrag;
    }
  }
}

}  // namespace

int16_t PlaceExtrusion() {
  const auto window = static_cast<HWND>(GetValue<int16_t>(HV_DRAW_WINDOW));
  HostProc* output = GetValue<HostProc*>(HV_OUTPUT_PROCS);
  SetCapture(window);
  const HCURSOR cursor = LoadCursor(ModuleInstance(), "CUR_EXTRUDE");
  const HostWinHandle before = HostSetCursorHandle(cursor);
  const Wait wait = WaitForClick();
  if (wait != Wait::kDrag) {
    ReleaseCapture();
    if (wait == Wait::kQuit) HostSetCursorHandle(before);
    return 0;
  }

  HostSetCursorHandle(cursor);
  HostUpdateObjectBounds(kSelectionObject);
  LongRect source{};
  HostGetObjectBounds(&source, kSelectionObject);
  // The centre is the near edge plus half the extent: edges 100 and 300 give 200.
  const LongPt m{source.top + ((source.bottom - source.top) >> 1), source.left + ((source.right - source.left) >> 1)};
  const int16_t first = HostGetListItem(kSelectionObject, 0);
  const ObjectHeader* fh = HostGetObjectHeader(first);
  const bool oneGroup = HostCountSelected() == 1 && fh && fh->kind == OBJ_GROUP;
  const int16_t copy = HostDuplicateObject(oneGroup ? first : kSelectionObject);
  if (copy < 3) {
    ReleaseCapture();
    return 0;
  }
  int seen = 0;
  DropLinks(copy, seen, 0);
  HostUpdateObjectBounds(copy);

  // Starting from the centre rather than the click point makes the first move bring the copy's
  // centre under the pointer.
  LongPt last = m;
  Installed procs;
  procs.Install();
  HostProc* draw = GetValue<HostProc*>(HV_DRAW_PROCS);
  if (draw) DrawProc<DP_SET_RASTER_OP>(draw)(kXorDrawing);
  if (output) OutputProc<OP_BEGIN_PASS>(output)();
  HostBeginChangeBlock();
  SetValue<int16_t>(HV_171, 1);
  HostSetCursorHandle(cursor);

  // A source of no width has no proportions to keep: the scale mode moves it instead.
  const bool canScale = source.right != source.left;
  bool firstFrame = true, scalingBegins = true, moved = false, scaled = false;
  LongPt a{}, b0{}, b{};
  while (HostMouseStillDown()) {
    LongPt p{};
    HostGetMouseDocPoint(&p, 0);
    // An unmoved pointer skips the redraw, which would only make the copy flicker.
    if (Same(p, last)) continue;
    LongRect rect{};
    HostGetObjectBounds(&rect, copy);
    // The mode is tested on every move, so one drag can switch between moving and scaling.
    if (HostTestState549() == 0 || !canScale) {
      moved = true;
      const Fixed dv = p.v - last.v, dh = p.h - last.h;
      rect = LongRect{rect.top + dv, rect.left + dh, rect.bottom + dv, rect.right + dh};
      last = p;
      // A later return to scaling must take its corners afresh, since the copy has moved.
      scalingBegins = true;
    } else {
      scaled = true;
      // The first scaling step only fixes the corners and puts the cursor on the bottom right one.
      // Reading the pointer back into `last` keeps that jump from counting as a drag.
      if (scalingBegins) {
        a = LongPt{rect.top, rect.left};
        b0 = b = LongPt{rect.bottom, rect.right};
        const int32_t at = HostDocToWindowPoint(&b);
        // The packed point has x in the low word and y in the high; the 16-bit casts keep negative
        // coordinates negative.
        POINT pt{static_cast<int16_t>(at & 0xFFFF), static_cast<int16_t>((at >> 16) & 0xFFFF)};
        ClientToScreen(window, &pt);
        SetCursorPos(pt.x, pt.y);
        HostGetMouseDocPoint(&last, 0);
        scalingBegins = false;
      } else {
        // The height follows the width: with a at 0,0 and b0 at h 100, v 50, a pointer at h 200
        // gives v 100.
        Fixed v = a.v + HostFixedMultiply(HostFixedDivide(p.h - a.h, b0.h - a.h), b0.v - a.v);
        const int code = Compass(p, a);
        // Up-right and down-left need v on the other side of the anchor: 100 becomes -100 when a.v
        // is 0.
        if (code == 1 || code == 3) v = 2 * a.v - v;
        b = LongPt{v, p.h};
        last = p;
        // Each case orders the corners so that top stays above bottom and left before right; a
        // flat result keeps the previous rectangle.
        switch (Compass(b, a)) {
          case 1: rect = LongRect{b.v, a.h, a.v, b.h}; break;
          case 2: rect = LongRect{b.v, b.h, a.v, a.h}; break;
          case 3: rect = LongRect{a.v, b.h, b.v, a.h}; break;
          case 4: rect = LongRect{a.v, a.h, b.v, b.h}; break;
          default: break;
        }
      }
    }
    // A second exclusive-or drawing erases the first only at the same place, so this must come
    // before the rectangle changes.
    if (!firstFrame) HostDrawObjectMode(1, copy);
    HostAutoScroll();
    HostSetObjectRect(copy, &rect, 1);
    HostUpdateObjectBounds(copy);
    HostDrawObjectMode(1, copy);
    firstFrame = false;
  }

  // The last erase needs the installed procedures and the drawing mode still in force, hence
  // before Restore.
  if (!firstFrame) HostDrawObjectMode(1, copy);
  HostEndChangeBlock();
  if (output) OutputProc<OP_END_PASS>(output)();
  ReleaseCapture();
  SetValue<int16_t>(HV_171, 0);
  procs.Restore();
  PlacementFlags& flags = Placement();
  flags.grew = false;
  LongRect n{};
  HostGetObjectBounds(&n, copy);
  RECT area{};
  HostDocRectToWindow(&n, &area);
  InflateRect(&area, kFeedbackMargin, kFeedbackMargin);
  HostInvalidateRect(window, &area, 1);

  ExtrusionParameters& params = Parameters();
  if (moved && !scaled) {
    // The steps add up to the last pointer position minus the starting centre.
    params.offsetX = last.h - m.h;
    params.offsetY = last.v - m.v;
    params.scale = 100 * kOne;
  } else if (scaled) {
    // Once any scaling happened, the final bounds decide. A source from 0 to 100 and a copy from
    // 150 to 200 give an offset of 125 and a scale of 50 percent.
    params.offsetX = (n.left + (n.right - n.left) / 2) - m.h;
    params.offsetY = (n.top + (n.bottom - n.top) / 2) - m.v;
    // True only when the copy reaches past the source on the side it was offset to.
    flags.grew = (params.offsetX < 0 && n.left < source.left) || (params.offsetX > 0 && n.right > source.right);
    params.scale = HostFixedMultiply(HostFixedDivide(n.right - n.left, source.right - source.left), 100 * kOne);
  }
  HostDisposeObject(copy);
  // A click without a drag leaves the parameters untouched and runs nothing.
  if (moved || scaled) {
    if (HostTestState560() != 0) flags.reverse = true;
    if (RunDriver()) {
      flags.reverse = false;
      RedrawResult();
    }
  }
  ReleaseCapture();
  return 0;
}

}  // namespace extrude

DX_EXPORT int16_t mydrawObjProc(uint16_t member, void*) {
  const int16_t w = extrude::GetValue<int16_t>(HV_37), h = extrude::GetValue<int16_t>(HV_36);
  const int16_t wf = extrude::GetValue<int16_t>(HV_121), hf = extrude::GetValue<int16_t>(HV_122);
  // Whole part plus 256ths in 16.16: 1 and 128 give 98304, or 1.5.
  Fixed pw = w * 65536 + wf * 256, ph = h * 65536 + hf * 256;
  // Two zero whole parts give a pen of one unit, whatever the fractions hold.
  if (w == 0 && h == 0) pw = ph = extrude::kOne;
  if (HostProc* draw = extrude::GetValue<HostProc*>(HV_DRAW_PROCS)) {
    DrawProc<DP_SET_PEN_SIZE>(draw)(pw, ph);
    DrawProc<DP_SET_RASTER_OP>(draw)(extrude::kXorDrawing);
  }
  HostDrawObjectMode(1, static_cast<int16_t>(member));
  return 0;
}

DX_EXPORT void myGroupObj(int16_t, int16_t object) {
  HostForEachGroupMember(object, &mydrawObjProc, nullptr, 1);
}

DX_EXPORT void myCompositeObj(int16_t, int16_t object) {
  HostForEachCompositeMember(object, &mydrawObjProc, nullptr);
}
