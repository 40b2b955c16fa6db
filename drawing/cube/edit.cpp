// Editing an existing cube (TM_OPEN_OBJECT): a marker at the centre of every face, the face
// under the mouse highlighted with moving stripes, a click on a marker drags that face against
// its opposite, the swap key trades the front and back faces. Each cycle that changed the cube
// starts another with fresh markers; a click elsewhere or another key ends the editing.
#include <cstring>

#include "create.h"
#include "cube_core.h"
#include "host/object.h"
#include "host/port.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace cube {
namespace {

// The order the markers are drawn and hit-tested in: back, front, left, right, top, bottom.
constexpr Face kMarkerOrder[6] = {kBack, kFront, kLeft, kRight, kTop, kBottom};

PortRecord* Port() { return reinterpret_cast<PortRecord*>(HostGetValueLong(HV_PORT)); }

// The 7 x 7 diamond at a face centre, straight on the port's device context with the stock
// black pen. The context's own raster operation is set to the port's exclusive one around it
// (the port keeps its operation for its own procedures only), so a second drawing erases it.
void DrawMarker(const LongPt& centre) {
  const PortRecord* port = Port();
  if (!port || !port->dc) return;
  const HDC dc = port->dc;
  const int32_t at = HostDocToWindowPoint(&centre);
  const int x = static_cast<int16_t>(at & 0xFFFF), y = static_cast<int16_t>((at >> 16) & 0xFFFF);
  const HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  const int oldRop = SetROP2(dc, R2_NOTXORPEN);
  for (int row = 0; row < 7; ++row) {
    const int half = kMarkerWidths[row] / 2;
    MoveTo(dc, x - half, y - 3 + row);
    LineTo(dc, x + half + 1, y - 3 + row);
  }
  SetROP2(dc, oldRop);
  SelectObject(dc, old);
}

void DrawMarkers(const LongPt centres[6]) {
  for (Face f : kMarkerOrder) DrawMarker(centres[f]);
}

// Face f drawn with an 8-row pattern over the port's line and fill colours.
void Highlight(const Corners& c, Face f, const uint8_t pattern[8]) {
  PortRecord* port = Port();
  if (!port) return;
  DrawProc<DP_SET_PATTERN>(Draw())(pattern, &port->lineColor, &port->fillColor);
  struct {
    PointList head;
    LongPt p[5];
  } list{};
  list.head.count = 5;
  for (int i = 0; i < 5; ++i) list.p[i] = c.p[kFaceCorners[f][i % 4]];
  DrawProc<DP_POLYGON>(Draw())(1, &list.head);
}

// The window point of a document point.
void WindowPoint(const LongPt& p, int* x, int* y) {
  const int32_t at = HostDocToWindowPoint(&p);
  *x = static_cast<int16_t>(at & 0xFFFF);
  *y = static_cast<int16_t>((at >> 16) & 0xFFFF);
}

// The face whose marker is under the mouse, -1 for none.
int FaceUnderMouse(const LongPt centres[6]) {
  LongPt mouse{};
  HostGetSnappedPoint(&mouse, 3);
  int mx, my;
  WindowPoint(mouse, &mx, &my);
  for (Face f : kMarkerOrder) {
    int x, y;
    WindowPoint(centres[f], &x, &y);
    const int32_t dx = x - mx, dy = y - my;
    if (dx * dx + dy * dy <= 16) return f;
  }
  return -1;
}

// After every HostEndTracking the loop takes the mouse and the feedback state back: this host
// ends both there, and the highlight and the markers are exclusive-or figures on the window.
void ResumeFeedback() {
  SetCapture(static_cast<HWND>(HostGetCaptureWindow()));
  DrawProc<DP_BEGIN_FEEDBACK>(Draw())();
  RasterOp(kXor);
}

// Disposes of the object attached to the cube (a fill, say): the cube it belonged to changed.
void DropAttached(int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || h->attachedObject == 0) return;
  HostDisposeObject(h->attachedObject);
  if ((h = HostGetObjectHeader(object)) == nullptr) return;
  h->attachedObject = 0;
  h->host58 = 0;
  h->host60 = 0;
}

// One editing cycle: true when it changed the cube (a face drag or a swap).
bool Cycle(int16_t object) {
  HostInitInputState(&g_input);
  SetCapture(static_cast<HWND>(HostGetCaptureWindow()));
  auto* output = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS));
  OutputProc<OP_BEGIN_PASS>(output)();
  HostSetObjectState51(object, 1);
  DrawProc<DP_BEGIN_FEEDBACK>(Draw())();
  RasterOp(kXor);

  bool changed = false;
  if (const Corners* data = CubeData(object)) {
    const Corners stored = *data;
    LongRect bounds{};
    HostGetObjectBounds(&bounds, object);
    Corners c = Restore(stored, bounds);
    LongPt centres[6];
    for (int f = 0; f < 6; ++f) centres[f] = FaceCentre(c, static_cast<Face>(f));
    DrawMarkers(centres);
    SetHostCursor(kCursorEdit);
    int lit = -1, phase = 0;
    uint32_t stamp = HostGetTickCount();
    bool quit = false;
    for (;;) {
      HostEndTracking();
      ResumeFeedback();
      MSG m;
      if (!GetMessage(&m, 0, 0, 0)) {
        // A quit request ends the editing as a click outside the markers would; the loop that
        // owns it gets it again.
        PostQuitMessage(static_cast<int>(m.wParam));
        quit = true;
        break;
      }
      HostTrackMessage(&g_input, &m);
      if (EndsCycle(g_input.word)) break;
      TranslateMessage(&m);
      DispatchMessage(&m);
      const int hit = FaceUnderMouse(centres);
      if (hit >= 0 && lit < 0) {
        SetHostCursor(kCursorMove);
        lit = hit;
        phase = 0;
        Highlight(c, static_cast<Face>(lit), kPhases[0]);
      } else if (hit < 0 && lit >= 0) {
        SetHostCursor(kCursorEdit);
        Highlight(c, static_cast<Face>(lit), kPhases[phase]);
        lit = -1;
      } else if (lit >= 0) {
        const uint32_t now = HostGetTickCount();
        if (now - stamp > 3) {
          phase = (phase + 1) % 8;
          Highlight(c, static_cast<Face>(lit), kSteps[phase % 4]);
          stamp = now;
        }
      }
    }
    if (lit >= 0) Highlight(c, static_cast<Face>(lit), kPhases[phase]);
    DrawMarkers(centres);

    if (!quit && lit >= 0 && (g_input.word & kClickBits)) {
      HostBeginChangeBlock();
      LongPt fixed[4], moving[4];
      for (int k = 0; k < 4; ++k) {
        fixed[k] = c.p[kDragCorners[lit].fixed[k]];
        moving[k] = c.p[kDragCorners[lit].moving[k]];
      }
      DepthDrag(fixed, moving, false);
      HostEndChangeBlock();
      for (int k = 0; k < 4; ++k) c.p[kDragCorners[lit].moving[k]] = moving[k];
      const LongRect next = Bounds(c);
      if (Corners* again = CubeData(object)) *again = Normalise(c, next);
      HostSetObjectBounds(&next, object);
      changed = true;
    } else if (!quit && (g_input.word & kSwapBit)) {
      if (Corners* again = CubeData(object)) *again = SwapFrontAndBack(*again);
      changed = true;
    }
    // The attached object goes only with a change: a click that ends the editing keeps it.
    if (changed) DropAttached(object);
  }

  OutputProc<OP_END_PASS>(output)();
  ReleaseCapture();
  return changed;
}

}  // namespace

void EditCube(int16_t object) {
  HostBeginInteraction();
  HostDeselectAll();
  for (;;) {
    HostBeginObjectChange(object);
    if (!Cycle(object)) break;
    uint8_t changed = 0xFF;
    HostGetSetValue(HV_244, &changed, kValueSet);
    HostEndObjectChange(object);
  }
  HostSelectObject(object);
  HostUpdateDocument();
  HostUpdateObjectBounds(1);
  HostEndInteraction();
}

}  // namespace cube
