// Services that let an exporter's own procedures draw exactly what the screen shows: the members
// of a group with their attachment chains and a compound as its one compound path, the pieces a
// dash cuts a path into, and the shaft a line keeps under announced arrowheads. The exporter keeps
// its slots (it is told every group, line and polygon), but what is drawn of each is decided by
// the host's one routine, so the plot and the window agree.
#include <cmath>
#include <cstdint>
#include <vector>

#include "bind.h"
#include "dash_pieces.h"
#include "io_driver.h"
#include "pipeline.h"

namespace hostapp {

using S = Host::State;

namespace {

constexpr int32_t kMaxPathPoints = 1 << 20;

Fixed ToFixed(double units) {
  const double v = std::round(units * 65536.0);
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<Fixed>(v);
}

std::vector<LongPt> PathPoints(const PointList* path) {
  std::vector<LongPt> out;
  if (!path || path->count <= 0 || path->count > kMaxPathPoints) return out;
  for (int32_t i = 1; i <= path->count; ++i) out.push_back(path->At(i));
  return out;
}

}  // namespace

void BindPlotting() {
  Bind<HostDrawGroupMembers>([](S& s, int16_t group) {
    if (FindObject(s, group) && group > 2) DrawGroupMembers(s, group);
  });
  // The pattern is laid along the path in document units, as the screen lays it (its lengths
  // are document units at every zoom), from the phase in force.
  Bind<HostForEachDashPiece>([](S& s, const PointList* path, int16_t closed, PathPieceProc proc, void* data) -> int16_t {
    Pipeline* p = ThePipeline();
    if (!p || !DashInForce(*p)) return 0;
    std::vector<LongPt> pts = PathPoints(path);
    if (pts.size() < 2 || !proc) return 1;
    std::vector<dash::Pt> line;
    for (const LongPt& q : pts) line.push_back(dash::Pt{q.h / 65536.0, q.v / 65536.0});
    if (closed) line.push_back(line.front());
    for (const auto& piece : dash::DrawnPieces(line, p->dash.dash, p->dash.phase / 65536.0, 1.0)) {
      if (piece.size() < 2) continue;
      std::vector<uint8_t> bytes(PointListSize(static_cast<int64_t>(piece.size())));
      auto* list = reinterpret_cast<PointList*>(bytes.data());
      list->count = static_cast<int32_t>(piece.size());
      for (size_t i = 0; i < piece.size(); ++i) {
        list->At(static_cast<int32_t>(i + 1)) = LongPt{ToFixed(piece[i].y), ToFixed(piece[i].x)};
      }
      proc(list, data);
    }
    return 1;
  });
  Bind<HostDrawingToFile>([](S& s) -> int16_t { return InDocumentUnits() ? 1 : 0; });
  Bind<HostAnnouncedShaft>([](S& s, LongPt* from, LongPt* to) {
    Pipeline* p = ThePipeline();
    if (!p || !from || !to) return;
    AnnouncedShaft(*p, from, to);
  });
}

}  // namespace hostapp
