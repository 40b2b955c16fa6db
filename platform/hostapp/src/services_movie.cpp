// Services of the movie tool's playback in place: the click area of the playing object and the
// mouse moves of its loop.
#include <algorithm>
#include <cstring>

#include "bind.h"
#include "host/values.h"
#include "pipeline.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

}  // namespace

void BindMovie() {
  Bind<HostCall811>([](S&, HostWinHandle) -> int16_t { return 0; });
  Bind<HostGetWindowRect442>([](S& s, int16_t object, void* out) {
    if (!out) return s.Fail(HostGetWindowRect442.kNumber, "null address");
    RECT r{};
#if DX_HAVE_USER
    Pipeline* p = ThePipeline();
    bool ok = false;
    const HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
    if (p && window && FindObject(s, object)) {
      const LongRect b = GetBounds(s, object);
      // Points are built vertical coordinate first, so top goes before left.
      const POINT a = DocToWindow(p->view, LongPt{b.top, b.left});
      const POINT c = DocToWindow(p->view, LongPt{b.bottom, b.right});
      RECT client{};
      GetClientRect(window, &client);
      auto word = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
      // The mapped corners are put in order and each edge is held to 16 bits: 40000 becomes 32767.
      RECT own{word(std::min(a.x, c.x)), word(std::min(a.y, c.y)), word(std::max(a.x, c.x)), word(std::max(a.y, c.y))};
      // Clipping happens while both rectangles are in client coordinates, so the conversion to
      // screen coordinates has to follow it. An object wholly outside the window gives an empty
      // rectangle.
      if (IntersectRect(&r, &own, &client)) {
        POINT tl{r.left, r.top}, br{r.right, r.bottom};
        ClientToScreen(window, &tl);
        ClientToScreen(window, &br);
        r = RECT{tl.x, tl.y, br.x, br.y};
      } else {
        r = RECT{};
      }
    }
#endif
    // Without a pipeline, window or object the caller still gets a rectangle, all zeros. The
    // address must have room for a whole RECT.
    std::memcpy(out, &r, sizeof r);
  });
}

}  // namespace hostapp
