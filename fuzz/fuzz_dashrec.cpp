// A dash record from arbitrary bytes (a short input leaves the rest zero), then a few bytes for
// the area's size, a cursor and the phase: the edit area's layout, hits, limits and drags, and
// the host's dashed stroking of a line, frames and a curve through the DrawProcTable. Counts
// outside 0..14 and lengths of any sign and size must neither read past the record nor overflow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dash_area.h"
#include "fuzz_host.h"
#include "host/procs.h"
#include "host/values.h"

namespace {

int16_t Word(const uint8_t* p, size_t size, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= size) std::memcpy(&v, p + at, 2);
  return static_cast<int16_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  DashRecord d{};
  std::memcpy(&d, data, std::min(size, sizeof d));
  const size_t extra = sizeof d;
  dashbook::Area a{16, 0, 16 + std::clamp<int>(Word(data, size, extra), 0, 2000),
                   std::clamp<int>(Word(data, size, extra + 2), 0, 400)};
  int x = Word(data, size, extra + 4), y = Word(data, size, extra + 6);
  // The drawing stays within a few window sizes: far enough to cross every edge, near enough
  // that one input draws in milliseconds.
  const int px = std::clamp(x, -2000, 2000), py = std::clamp(y, -2000, 2000);

  dashbook::Layout l = dashbook::LayOut(d, a);
  for (int i = 0; i < static_cast<int>(l.x.size()); ++i) {
    (void)dashbook::SegmentStart(l, a, i);
    (void)dashbook::SegmentLimit(d, a, i);
    (void)dashbook::SegmentMaximum(d, a, i);
  }
  dashbook::Hit hit = dashbook::HitTest(d, a, x, y);
  DashRecord dragged = d;
  dashbook::Drag drag;
  drag.segment = std::max(hit.segment, 0);
  drag.grabOffset = hit.grabOffset;
  drag.shownCount = DashCount(dragged);
  dashbook::DragTo(&dragged, a, &drag, x);
  dashbook::DragTo(&dragged, a, &drag, y);
  dashbook::AddPair(&dragged);

  hostapp::Host* host = fuzz::StartHost("fuzz_dashrec");
  auto* procs = reinterpret_cast<HostProc*>(host->GetValueInt(HV_DRAW_PROCS));
  DrawProc<DP_SET_DASH>(procs)(&d);
  DrawProc<DP_SET_DASH_PHASE>(procs)(static_cast<Fixed>(static_cast<uint32_t>(Word(data, size, extra + 8)) << 12));
  LongPt from{0, 0}, to{py << 16, px << 16};
  DrawProc<DP_LINE>(procs)(&from, &to);
  LongRect r{0, 0, (std::abs(py) + 1) << 14, (std::abs(px) + 1) << 14};
  DrawProc<DP_RECT>(procs)(kDrawFrame, &r);
  DrawProc<DP_OVAL>(procs)(kDrawFrame | kDrawFill, &r);
  DrawProc<DP_ROUND_RECT>(procs)(kDrawFrame, &r, 20 << 16, 10 << 16);
  alignas(8) uint8_t curve[8 + 4 * sizeof(LongPt)] = {};
  int32_t count = 4;
  std::memcpy(curve + 4, &count, 4);
  LongPt pts[4] = {{0, 0}, {py << 16, 0}, {0, px << 16}, {py << 15, px << 15}};
  std::memcpy(curve + 8, pts, sizeof pts);
  DrawProc<DP_BEZIER>(procs)(kDrawFrame, reinterpret_cast<const PointList*>(curve));
  DashRecord solid{};
  DrawProc<DP_SET_DASH>(procs)(&solid);
  return 0;
}
