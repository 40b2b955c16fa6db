// The host's point drag and the small services around tools that follow the mouse themselves
// and keep their objects' data in blocks of their own: appending to a block, sizing an object's
// data, the end of a tool's own drag, the change of an object's shape, the paint-mode test of a
// drag's area; and what tools converting their objects into ordinary ones need: header colours
// from colour records, and line objects that carry their dash in their data.
// docs/host.md, "Point drag and tool data blocks".
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "bind.h"
#include "host/dash.h"
#include "host/values.h"
#include "pipeline.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

// Appends `bytes` bytes to the end of the block in *handle (a new block when it is 0). On a
// failed allocation the block stays as it was and HostMemError answers -108.
void Append(S& s, HostHandle* handle, const void* from, int64_t bytes, int service) {
  if (!handle) {
    s.Fail(service, "null handle address");
    return;
  }
  if (bytes <= 0) return;
  if (!from) {
    s.Fail(service, "null source");
    return;
  }
  if (*handle == 0) {
    uint32_t h = MemAlloc(s, bytes, 0, service);
    if (!h) return;
    std::memcpy(MemLock(h), from, static_cast<size_t>(bytes));
    *handle = h;
    return;
  }
  if (!MemLive(*handle)) {
    s.Fail(service, "not a live handle");
    return;
  }
  const int64_t old = MemSize(*handle);
  uint32_t h = *handle;
  if (!MemResize(s, &h, old + bytes, service)) return;
  std::memcpy(static_cast<uint8_t*>(MemLock(h)) + old, from, static_cast<size_t>(bytes));
  *handle = h;
}

#if DX_HAVE_USER
HWND DrawWindow(S& s) {
  bool ok = false;
  return static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
}
#endif

// The plain point list an object's data holds for the drag: its count and its points, false when
// the data is no such list.
bool ListOf(S& s, int16_t object, int32_t* count) {
  HostObject* o = FindObject(s, object);
  if (!o || !o->data) return false;
  const int64_t size = MemSize(o->data);
  if (size < 8) return false;
  int32_t n = 0;
  std::memcpy(&n, static_cast<uint8_t*>(MemLock(o->data)) + 4, 4);
  if (n <= 0 || n > (size - 8) / 8) return false;
  *count = n;
  return true;
}

LongPt* PointOf(S& s, int16_t object, int32_t index) {
  HostObject* o = FindObject(s, object);
  return reinterpret_cast<LongPt*>(static_cast<uint8_t*>(MemLock(o->data)) + 8 + 8 * static_cast<int64_t>(index));
}

intptr_t Call(int number, std::initializer_list<intptr_t> args) {
  return Dispatch(number, args.begin(), static_cast<int>(args.size()));
}

Fixed Scaled(Fixed base, int64_t delta, Fixed scale) {
  const long double v = static_cast<long double>(base) + static_cast<long double>(delta) * scale / 65536.0L;
  return static_cast<Fixed>(std::clamp<long double>(v, INT32_MIN, INT32_MAX));
}

// The header's colour words of a colour record: its RGB channels, or the CMYK channels turned
// into RGB when those are the master ones.
void HeaderColor(const ColorRecord* c, uint16_t out[3]) {
  if (!(c->flags & COLOR_RGB) && (c->flags & (COLOR_CMYK | COLOR_PANTONE))) {
    const uint32_t k = c->black;
    for (int i = 0; i < 3; ++i) {
      const uint32_t ink = (i == 0 ? c->cyan : i == 1 ? c->magenta : c->yellow) + k;
      out[i] = static_cast<uint16_t>(ink >= 65535 ? 0 : 65535 - ink);
    }
    return;
  }
  out[0] = c->red;
  out[1] = c->green;
  out[2] = c->blue;
}

}  // namespace

bool PutStoredLineDash(Host::State& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || o->header->kind != OBJ_LINE || !(o->header->param2 & kLineDataDashBit) || !o->data) return false;
  const int64_t size = MemSize(o->data);
  if (size < kLineDataSize + 2) return false;
  const uint8_t* d = static_cast<const uint8_t*>(MemLock(o->data));
  DashRecord dash{};
  std::memcpy(&dash.count, d + kLineDataSize, 2);
  if (dash.count <= 0 || dash.count > kDashMaxSegments || size < kLineDataSize + 2 + 4 * dash.count) return false;
  std::memcpy(dash.lengths, d + kLineDataSize + 2, 4 * static_cast<size_t>(dash.count));
  HostProc* t = DrawTableInForce();
  DrawProc<DP_SET_DASH>(t)(&dash);
  DrawProc<DP_SET_DASH_PHASE>(t)(0);
  return true;
}

void BindPointDrag() {
  // Header colours from colour records (the record itself is not kept).
  Bind<HostSetObjectForeColor>([](S& s, int16_t object, const ColorRecord* color) {
    HostObject* o = FindObject(s, object);
    if (!o || !color) return s.Fail(HostSetObjectForeColor.kNumber, "no such object or null record");
    HeaderColor(color, o->header->foreColor);
    KeepColorRecord(*o, *color, true);
  });
  Bind<HostSetObjectBackColor>([](S& s, int16_t object, const ColorRecord* color) {
    HostObject* o = FindObject(s, object);
    if (!o || !color) return s.Fail(HostSetObjectBackColor.kNumber, "no such object or null record");
    HeaderColor(color, o->header->backColor);
    KeepColorRecord(*o, *color, false);
  });
  Bind<HostPointListOp253>([](S& s, HostHandle* list, const LongPt* points, int32_t count) {
    if (count < 0 || count > (1 << 24)) {
      s.Fail(HostPointListOp253.kNumber, "point count out of range");
      return;
    }
    Append(s, list, points, 8 * static_cast<int64_t>(count), HostPointListOp253.kNumber);
  });
  Bind<HostPointListOp254>([](S& s, HostHandle* list, const LongPt* points, int32_t bytes) {
    if (bytes < 0) {
      s.Fail(HostPointListOp254.kNumber, "negative byte count");
      return;
    }
    Append(s, list, points, bytes, HostPointListOp254.kNumber);
  });
  // The data keeps its first bytes; growth is zero-filled. 1 on success, -1 on failure.
  Bind<HostSetObjectDataSize>([](S& s, int16_t object, int32_t size, int16_t zero) -> int32_t {
    if (!FindObject(s, object) || object < 3 || size < 0) return -1;
    return ResizeData(s, object, size, HostSetObjectDataSize.kNumber) ? 1 : -1;
  });
  // The end of a drag a tool follows itself: the host would settle its screen feedback here.
  // Headless there is none to settle; the call only counts.
  Bind<HostTwinlineOp449>([](S& s, int16_t a, int16_t b) { ++ThePipeline()->counters.endTracking; });
  // An object changed shape under a tool's hands: the host drops what it keeps about the old
  // shape (handles on a screen). Headless nothing is kept.
  Bind<HostObjectOp450>([](S& s, int16_t object) {});
  // Paint mode: 1 when the drag's area (the first rectangle) lies wholly inside the area already
  // prepared (the second), so no preparing is needed; 0 otherwise, and for a missing rectangle.
  Bind<HostCheckRect788>([](S& s, const LongRect* stored, const LongRect* host) -> int16_t {
    if (!stored || !host) return 0;
    return stored->top >= host->top && stored->left >= host->left && stored->bottom <= host->bottom &&
                   stored->right <= host->right
               ? 1
               : 0;
  });
  // The point drag: point `index` (0-based) of the plain point list in the object's data
  // follows the mouse from where it was when the button was first found down, by the mouse's way times the two
  // scales (v, h), through HostConstrainPoint, until the button is released. A list whose last
  // point repeats its first (a closed path) moves both together when either is dragged. The
  // owner draws the object in NOT-XOR before and after each step (and once at the start and the
  // end), so the feedback layer is as it was afterwards. The edited list stays in the data.
  Bind<HostCall580>([](S& s, int16_t object, int16_t index, int16_t zero, int16_t curve, const Fixed* scales) {
    int32_t count = 0;
    if (!ListOf(s, object, &count) || index < 0 || index >= count) {
      s.Fail(HostCall580.kNumber, "the object's data is no point list holding that point");
      return;
    }
    const Fixed scaleV = scales ? scales[0] : kFixedOne, scaleH = scales ? scales[1] : kFixedOne;
    Pipeline& p = *ThePipeline();
    const PortRecord saved = p.port;
    const bool savedFeedback = p.feedback;
    p.feedback = true;
    PortFollowView(p);
    p.port.portState.rasterOp = kRasterOpNotXor;
#if DX_HAVE_USER
    HWND window = DrawWindow(s);
    const bool capture = window && GetCapture() != window;
    if (capture) SetCapture(window);
#endif
    auto draw = [&] {
      if (FindObject(s, object)) DrawObjectMode(s, kDrawFrame | kDrawFill, object);
    };
    LongPt mouse{}, start{};
    bool started = false;
    const LongPt base = *PointOf(s, object, index);
    // A closed list (its last point repeats its first) moves its first and last point together.
    const LongPt first = *PointOf(s, object, 0), lastPoint = *PointOf(s, object, count - 1);
    const bool closedList = count > 1 && first.v == lastPoint.v && first.h == lastPoint.h;
    const int32_t twin = !closedList ? -1 : index == 0 ? count - 1 : index == count - 1 ? 0 : -1;
    draw();
    while (Call(HostIsMouseDown.kNumber, {}) != 0) {
      Call(HostGetMouseDocPoint.kNumber, {reinterpret_cast<intptr_t>(&mouse), 0});
      // The way is measured from where the mouse is when the button is first found down.
      if (!started) {
        start = mouse;
        started = true;
        continue;
      }
      LongPt to{Scaled(base.v, static_cast<int64_t>(mouse.v) - start.v, scaleV),
                Scaled(base.h, static_cast<int64_t>(mouse.h) - start.h, scaleH)};
      Call(HostConstrainPoint.kNumber, {reinterpret_cast<intptr_t>(&base), reinterpret_cast<intptr_t>(&to)});
      if (!FindObject(s, object) || !ListOf(s, object, &count) || index >= count) break;
      const LongPt at = *PointOf(s, object, index);
      if (at.v == to.v && at.h == to.h) continue;
      draw();
      *PointOf(s, object, index) = to;
      if (twin >= 0 && twin < count) *PointOf(s, object, twin) = to;
      draw();
    }
    draw();
#if DX_HAVE_USER
    if (capture && GetCapture() == window) ReleaseCapture();
    // The drag took the mouse: what it posted is not left for a later loop.
    MSG msg;
    while (PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
#endif
    p.port = saved;
    p.feedback = savedFeedback;
  });
}

}  // namespace hostapp
