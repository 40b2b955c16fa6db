// Services of the auto-trace: whether a traced contour closes (598), the smoothing of a traced
// polygon (599), and the manager's drawing of its disabled slider and traced sample.
// docs/host.md, "Auto-trace".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bind.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

// A contour whose two ends lie this close (in the units of its points, whole pixels for a trace)
// is closed: the follow stops next to its start, at most a diagonal step and a half away.
constexpr double kCloseDistance = 2.0;

// Each cubic of the sample is drawn as this many straight pieces: the preview is under 100
// pixels across, so a piece is at most a few pixels long.
constexpr int kPiecesPerCubic = 16;

}  // namespace

void BindTracer() {
  Bind<HostCall598>([](S& s, const LongPt* first, const LongPt* last) -> int16_t {
    if (!first || !last) {
      s.Fail(HostCall598.kNumber, "null point");
      return 0;
    }
    const double dv = (static_cast<double>(first->v) - last->v) / 65536.0;
    const double dh = (static_cast<double>(first->h) - last->h) / 65536.0;
    return std::hypot(dv, dh) <= kCloseDistance ? 1 : 0;
  });
  Bind<HostCall599>([](S& s, int16_t object) {
    HostObject* o = FindObject(s, object);
    if (!o) {
      s.Fail(HostCall599.kNumber, "no such object");
      return;
    }
    o->header->flags |= OBJ_FLAG_SMOOTHED;
  });
  Bind<HostDrawButtonFrame>([](S& s, HostWinHandle dc, const void* rect) {
    if (!dc || !rect) {
      s.Fail(HostDrawButtonFrame.kNumber, "no device context or rectangle");
      return;
    }
    RECT r{};
    std::memcpy(&r, rect, sizeof r);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FrameRect(static_cast<HDC>(dc), &r, white);
  });
  Bind<HostCall924>([](S& s, HostWinHandle dc, HostHandle points) {
    const auto* list = points ? static_cast<const PointList*>(MemLock(points)) : nullptr;
    if (!dc || !list) {
      s.Fail(HostCall924.kNumber, "no device context or points");
      return;
    }
    // Only the points the block holds are read, whatever its count says.
    const int64_t room = (MemSize(points) - static_cast<int64_t>(sizeof(PointList))) / static_cast<int64_t>(sizeof(LongPt));
    const int64_t count = std::min<int64_t>(list->count, room);
    // Held to the 16-bit range the device points have.
    auto device = [](double x) { return static_cast<int16_t>(std::clamp<long>(std::lround(x), -32768, 32767)); };
    std::vector<POINT> run;
    for (int64_t i = 0; i + 4 <= count; i += 4) {
      const LongPt* p = list->Points() + i;
      run.clear();
      for (int k = 0; k <= kPiecesPerCubic; ++k) {
        const double t = static_cast<double>(k) / kPiecesPerCubic, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        const double h = (a * p[0].h + b * p[1].h + c * p[2].h + d * p[3].h) / 65536.0;
        const double v = (a * p[0].v + b * p[1].v + c * p[2].v + d * p[3].v) / 65536.0;
        run.push_back(POINT{device(h), device(v)});
      }
      Polyline(static_cast<HDC>(dc), run.data(), static_cast<int>(run.size()));
    }
  });
}

}  // namespace hostapp
