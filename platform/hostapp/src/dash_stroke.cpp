// The host's dash and clip slots of the DrawProcTable, and dashed stroking for the primitives.
//
// Slot 10 puts a DashRecord in force (a copy: the caller's record may go away), slot 9 the phase,
// slot 8 switches dashing off and on. Lines, polylines, curves and the frames of rectangles,
// ovals and arcs drawn after that are stroked as the pattern's pieces, measured in document units
// along the path (the port's horizontal scale maps them to pixels). Fills are never dashed.
// Slots 49 and 51 save and restore the clip of the port's device context, nesting.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dash_pieces.h"
#include "pipeline.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

void HostSetDashMode(int16_t on) {
  if (Pipeline* p = ThePipeline()) p->dash.on = on != 0;
}

void HostSetDashPhase(Fixed phase) {
  if (Pipeline* p = ThePipeline()) p->dash.phase = phase;
}

void HostSetDash(const DashRecord* dash) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  DashRecord d{};
  if (dash) {
    std::memcpy(&d, dash, sizeof d);
    d.count = static_cast<int16_t>(DashCount(d));
  }
  p->dash.dash = d;
}

void HostSaveClip() {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->savedClips.push_back(p->port.dc ? SaveDC(p->port.dc) : 0);
}

void HostRestoreClip() {
  Pipeline* p = ThePipeline();
  if (!p || p->savedClips.empty()) return;
  int level = p->savedClips.back();
  p->savedClips.pop_back();
  if (p->port.dc && level) RestoreDC(p->port.dc, level);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

int16_t Clamp16(double v) {
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(std::lround(v));
}

}  // namespace

void FillDashSlots(DrawTable& t) {
  HostProc* d = t.data();
  SetDrawProc<DP_SET_DASH_MODE>(d, &HostSetDashMode);
  SetDrawProc<DP_SET_DASH_PHASE>(d, &HostSetDashPhase);
  SetDrawProc<DP_SET_DASH>(d, &HostSetDash);
  SetDrawProc<DP_SAVE_CLIP>(d, &HostSaveClip);
  SetDrawProc<DP_RESTORE_CLIP>(d, &HostRestoreClip);
}

bool DashInForce(const Pipeline& p) { return p.dash.on && DashCount(p.dash.dash) > 0; }

bool DashedPieces(const Pipeline& p, const std::vector<POINT>& path, bool closed,
                  std::vector<std::vector<POINT>>* pieces) {
  if (!DashInForce(p) || path.size() < 2) return false;
  std::vector<dash::Pt> pts;
  pts.reserve(path.size() + 1);
  for (const POINT& q : path) pts.push_back(dash::Pt{static_cast<double>(q.x), static_cast<double>(q.y)});
  if (closed) pts.push_back(pts.front());
  double unit = std::fabs(p.port.scale[kPortScaleH] / 65536.0);  // pixels a document unit
  pieces->clear();
  // Only what can reach the clip box is drawn: a piece whose points all lie farther beside it
  // than the pen reaches (half its width with round ends and joins, and the pixel a point is
  // rounded by, taken at the whole width to be safe) leaves no pixel. A box side that reaches
  // the 16-bit range is left open: a piece beyond it is drawn on that edge.
  dash::Box within{-kInf, -kInf, kInf, kInf};
  RECT clip{};
  if (p.port.dc) {
    int kind = GetClipBox(p.port.dc, &clip);
    if (kind == NULLREGION) return true;
    if (kind != ERROR) {
      const double reach = PenPixels(p.port) + 2.0;
      auto open = [](double v) { return v <= -32768.0 || v >= 32767.0; };
      const double l = clip.left - reach, t = clip.top - reach, r = clip.right + reach, b = clip.bottom + reach;
      within = dash::Box{open(l) ? -kInf : l, open(t) ? -kInf : t, open(r) ? kInf : r, open(b) ? kInf : b};
    }
  }
  // A path wholly beside the box (most lines of a hatch far larger than the window) has nothing
  // to cut.
  double l = pts[0].x, r = l, t = pts[0].y, b = t;
  for (const dash::Pt& q : pts) l = std::min(l, q.x), r = std::max(r, q.x), t = std::min(t, q.y), b = std::max(b, q.y);
  if (r < within.left || l > within.right || b < within.top || t > within.bottom) return true;
  for (const auto& piece : dash::DrawnPieces(pts, p.dash.dash, p.dash.phase / 65536.0, unit, &within)) {
    std::vector<POINT> out;
    for (const dash::Pt& q : piece) out.push_back(POINT{Clamp16(q.x), Clamp16(q.y)});
    pieces->push_back(std::move(out));
  }
  return true;
}

bool PutObjectDash(Host::State& s, int16_t object) {
  DashRecord d{};
  if (!ObjectDash(s, object, &d) || DashCount(d) == 0) return false;
  HostProc* t = DrawTableInForce();
  DrawProc<DP_SET_DASH>(t)(&d);
  DrawProc<DP_SET_DASH_PHASE>(t)(0);
  return true;
}

void SolidAgain() {
  DashRecord solid{};
  DrawProc<DP_SET_DASH>(DrawTableInForce())(&solid);
}

}  // namespace hostapp
