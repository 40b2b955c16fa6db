#include "create.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cube_core.h"
#include "host/object.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace cube {

InputState g_input{};

HostProc* Draw() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }
void RasterOp(int16_t op) { DrawProc<DP_SET_RASTER_OP>(Draw())(op); }

void SetHostCursor(int number) {
  HostSetCursorHandle(LoadCursor(static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE)), MAKEINTRESOURCE(number)));
}

bool PaintMode() { return HostGetValueShort(HV_29) == kPaintMode; }

namespace {

constexpr uint16_t kEightDirections = 0x0206;
constexpr uint16_t kHalfSlopes = 0x0818;
constexpr uint16_t kPerspective = 0x0120;
constexpr int16_t kPlain = 9;

bool IsButton(UINT m) {
  return m == WM_LBUTTONUP || m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_NCLBUTTONUP ||
         m == WM_NCLBUTTONDOWN || m == WM_NCLBUTTONDBLCLK;
}

// The next message of a loop; false when the loop is to end (a button message, or a quit
// request, which is posted again for the loop that owns it).
bool NextMessage(bool dropRepeats) {
  MSG m;
  for (;;) {
    if (!GetMessage(&m, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    if (dropRepeats && (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && (m.lParam & (1L << 30))) continue;
    HostTrackMessage(&g_input, &m);
    if (IsButton(m.message)) return false;
    TranslateMessage(&m);
    DispatchMessage(&m);
    return true;
  }
}

// In paint mode the host repaints the figure's area first; when it did, the feedback state is
// set up again.
void PaintPass(const LongPt f[4]) {
  if (!PaintMode()) return;
  LongRect box = BoxOf(f);
  HostInsetLongRect(&box, -2 * 65536, -2 * 65536);
  const auto* port = reinterpret_cast<const PortRecord*>(HostGetValueLong(HV_PORT));
  const Fixed height = port ? port->lineHeight : 0, width = port ? port->lineWidth : 0;
  HostPaintModeRect(0, &box);
  if (HostGetValueShort(HV_9) == 0) return;
  (void)HostGetValueLong(HV_PORT);
  DrawProc<DP_BEGIN_FEEDBACK>(Draw())();
  RasterOp(kXor);
  DrawProc<DP_SET_PEN_SIZE>(Draw())(height, width);
}

// A face (a, b, c, d) as the closed polygon a, b, d, c, a.
void DrawFace(const LongPt f[4]) {
  PaintPass(f);
  struct {
    PointList head;
    LongPt p[5];
  } list{};
  list.head.count = 5;
  const int order[5] = {0, 1, 3, 2, 0};
  for (int i = 0; i < 5; ++i) list.p[i] = f[order[i]];
  DrawProc<DP_POLYGON>(Draw())(1, &list.head);
}

void DrawFaceWithEdges(const LongPt fixed[4], const LongPt moving[4]) {
  DrawFace(moving);
  for (int k = 0; k < 4; ++k) DrawProc<DP_LINE>(Draw())(&fixed[k], &moving[k]);
}

}  // namespace

LongRect BoxOf(const LongPt p[4]) {
  LongRect r{p[0].v, p[0].h, p[0].v, p[0].h};
  for (int k = 1; k < 4; ++k) {
    if (p[k].v < r.top) r.top = p[k].v;
    if (p[k].h < r.left) r.left = p[k].h;
    if (p[k].v > r.bottom) r.bottom = p[k].v;
    if (p[k].h > r.right) r.right = p[k].h;
  }
  return r;
}

namespace {

// Sums and differences of coordinates are taken wide and stop at the range's ends (a difference
// also short of INT32_MIN, so that it can be negated): a drag at the edge of the coordinate range
// builds a cube on that edge instead of wrapping round.
Fixed Wide(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX)); }
Fixed Plus(Fixed a, Fixed b) { return Wide(int64_t{a} + b); }
Fixed Minus(Fixed a, Fixed b) { return Wide(int64_t{a} - b); }

LongPt CentreOf(const LongPt p[4]) {
  const LongRect r = BoxOf(p);
  LongPt c{static_cast<Fixed>((int64_t{r.top} + r.bottom) >> 1), static_cast<Fixed>((int64_t{r.left} + r.right) >> 1)};
  HostSnapPointInPlace(&c);
  return c;
}

Fixed Angle(const LongPt& c, const LongPt& p) { return HostFixedAtan2(Minus(p.v, c.v), Minus(p.h, c.h)); }

LongRect FrontDrag(LongPt start, bool centre) {
  LongRect rect{start.v, start.h, start.v, start.h};
  LongPt last = start;
  uint32_t stamp = HostGetTickCount();
  LongPt copy = start;
  HostConstrainPoint(&start, &copy);
  HostBeginPreview();
  HostDrawPreview(&start);
  while (NextMessage(false)) {
    LongPt p{};
    HostGetSnappedPoint(&p, (g_input.word & kEightDirections) ? 4 : 1);
    const uint32_t now = HostGetTickCount();
    if (p == last || now - stamp <= 3) continue;
    const LongPt other = centre ? LongPt{Wide(2 * int64_t{start.v} - p.v), Wide(2 * int64_t{start.h} - p.h)} : start;
    const LongRect next{std::min(p.v, other.v), std::min(p.h, other.h), std::max(p.v, other.v),
                        std::max(p.h, other.h)};
    auto face = [](const LongRect& r) {
      const LongPt f[4] = {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.left}, {r.bottom, r.right}};
      DrawFace(f);
    };
    if (rect.top != rect.bottom) face(rect);
    HostAutoScroll();
    if (next.top != next.bottom) face(next);
    LongPt tl{next.top, next.left}, br{next.bottom, next.right};
    HostConstrainPoint(&tl, &br);
    rect = next;
    last = p;
    stamp = now;
  }
  HostEndPreview();
  HostEndTracking();
  return rect;
}

}  // namespace

void DepthDrag(const LongPt fixed[4], LongPt moving[4], bool fixedShown) {
  // The first drag's HostEndTracking ended the host's feedback state and released the capture:
  // the second drag puts both back, so that its exclusive-or figures (and the front face still
  // shown) erase as drawn and the mouse stays this loop's until the click that ends it.
  SetCapture(static_cast<HWND>(HostGetCaptureWindow()));
  DrawProc<DP_BEGIN_FEEDBACK>(Draw())();
  RasterOp(kXor);
  LongPt s[4];
  std::memcpy(s, moving, sizeof s);
  uint32_t stamp = HostGetTickCount();
  LongPt mouse0{};
  HostGetSnappedPoint(&mouse0, 1);
  LongPt cf = CentreOf(fixed);
  const LongPt cm = CentreOf(moving);
  const LongPt offset{Minus(cm.v, mouse0.v), Minus(cm.h, mouse0.h)};
  LongPt last = cm;
  Fixed amount = 0;
  DrawFaceWithEdges(fixed, moving);
  RasterOp(kPlain);
  DrawFace(fixed);
  RasterOp(kXor);
  HostSnapPoint(&cf, &last);
  while (NextMessage(true)) {
    LongPt p{};
    HostGetSnappedPoint(&p, 1);
    p = {Plus(p.v, offset.v), Plus(p.h, offset.h)};
    if (g_input.word & kEightDirections) {
      p = EightDirections(cf, p);
    } else if (g_input.word & kHalfSlopes) {
      p = HalfSlopes(cf, p);
    }
    LongPt snapped = p;
    HostSnapPointInPlace(&snapped);
    if (!(snapped == p)) p = last;
    const bool perspective = (g_input.word & kPerspective) != 0;
    if (p == last && perspective == (amount != 0)) continue;
    const uint32_t now = HostGetTickCount();
    if (now - stamp <= 3) continue;
    HostSnapPoint(&cf, &p);
    const LongPt d{Minus(p.v, last.v), Minus(p.h, last.h)};
    DrawFaceWithEdges(fixed, moving);
    for (LongPt& q : s) q = {Plus(q.v, d.v), Plus(q.h, d.h)};
    if (perspective) {
      const Fixed dh = std::abs(Minus(s[0].h, fixed[0].h)), dv = std::abs(Minus(s[0].v, fixed[0].v));
      const Fixed a = (dh > dv ? dh : dv) >> 2;
      const LongRect b = BoxOf(s);
      const LongRect g{Minus(b.top, a), Minus(b.left, a), Plus(b.bottom, a), Plus(b.right, a)};
      const Fixed sv = HostFixedDivide(Minus(g.bottom, g.top), Minus(b.bottom, b.top));
      const Fixed sh = HostFixedDivide(Minus(g.right, g.left), Minus(b.right, b.left));
      for (int k = 0; k < 4; ++k) {
        moving[k] = {Plus(g.top, HostFixedMultiply(Minus(s[k].v, b.top), sv)), Plus(g.left, HostFixedMultiply(Minus(s[k].h, b.left), sh))};
      }
      amount = a;
    } else {
      std::memcpy(moving, s, sizeof s);
      amount = 0;
    }
    RasterOp(kPlain);
    DrawFace(fixed);
    RasterOp(kXor);
    HostAutoScroll();
    DrawFaceWithEdges(fixed, moving);
    last = p;
    stamp = now;
  }
  // The last figures are erased before tracking ends: the host's feedback state (in which
  // they erase what they drew) lasts until HostEndTracking. The fixed face is erased only when
  // it was feedback (a new cube's front face); an edited cube's face is the drawing's own.
  if (fixedShown) DrawFace(fixed);
  DrawFaceWithEdges(fixed, moving);
  HostEndTracking();
}

Corners* CubeData(int16_t object) {
  const ObjectHeader* header = HostGetObjectHeader(object);
  // The header's kind long is the size the data uses (the host keeps it so).
  if (!header || header->kindLong < kDataSize) return nullptr;
  return static_cast<Corners*>(HostGetObjectData(object));
}

LongPt EightDirections(const LongPt& c, LongPt p) {
  Fixed dv = Minus(p.v, c.v), dh = Minus(p.h, c.h);
  const Fixed t = Angle(c, p);
  const bool smallH = std::abs(dh) <= std::abs(dv);
  if ((t >= 30386 && t < 72558) || (t >= -175502 && t < -133330)) {
    if (smallH) dh = dv;
    else dv = dh;
  } else if ((t >= 72558 && t < 133330) || (t >= -133330 && t < -72558)) {
    dv = 0;
  } else if ((t >= 133330 && t < 175502) || (t >= -72558 && t < -30386)) {
    if (smallH) dh = -dv;
    else dv = -dh;
  } else {
    dh = 0;
  }
  return {Plus(c.v, dv), Plus(c.h, dh)};
}

LongPt HalfSlopes(const LongPt& c, LongPt p) {
  Fixed dv = Minus(p.v, c.v), dh = Minus(p.h, c.h);
  const Fixed t = Angle(c, p);
  if ((t >= 30386 && t < 102944) || (t >= -175502 && t < -102944)) {
    dv = dh >> 1;
  } else if ((t >= -102944 && t < -30386) || (t >= 102944 && t < 175502)) {
    dv = -(dh >> 1);
  } else {
    dh = 0;
  }
  return {Plus(c.v, dv), Plus(c.h, dh)};
}

int32_t CreateCube(const ObjectRequest& request, LongPt start, bool centre) {
  const int16_t object = request.object;
  int32_t result = 1;
  SetCapture(static_cast<HWND>(HostGetCaptureWindow()));
  HostBeginInteraction();
  auto* output = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS));
  OutputProc<OP_BEGIN_PASS>(output)();
  HostSetObjectState51(object, 1);
  RasterOp(kXor);
  ObjectHeader* header = HostGetObjectHeader(object);
  const uint8_t kind = header ? header->kind : 0;
  if (header) header->kind = OBJ_SET_ASIDE;
  HostInitInputState(&g_input);

  const LongRect front = FrontDrag(start, centre);
  const Fixed width = Minus(front.right, front.left), height = Minus(front.bottom, front.top);
  if (width != 0 && height != 0) {
    SetHostCursor(kCursorMove);
    LongPt p{};
    HostGetSnappedPoint(&p, 1);
    LongPt back{Minus(p.v, height >> 1), Minus(p.h, width >> 1)};
    HostSnapPointInPlace(&back);
    Corners c{};
    for (int k = 0; k < 8; ++k) {
      const LongPt origin = k < 4 ? LongPt{front.top, front.left} : back;
      c.p[k] = {Plus(origin.v, (k & 2) ? height : 0), Plus(origin.h, (k & 1) ? width : 0)};
    }
    DepthDrag(&c.p[0], &c.p[4], true);
    const LongRect bounds = Bounds(c);
    HostSetObjectBounds(&bounds, object);
    const Corners stored = Normalise(c, bounds);
    result = HostSetObjectData(object, &stored, sizeof stored) == 1 ? 0 : 1;
  }

  // The kind goes back on every path, a cube made or not.
  if ((header = HostGetObjectHeader(object)) != nullptr) header->kind = kind;
  OutputProc<OP_END_PASS>(output)();
  if (PaintMode() && HostGetValueShort(HV_9) != 0) {
    HostPaintModeFlush();
    HostSetValueShort(HV_9, 0);
  }
  ReleaseCapture();
  HostEndInteraction();
  return result;
}

}  // namespace cube
