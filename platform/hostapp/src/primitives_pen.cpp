// The primitive table's pen, fill and dash slots. A tool that draws its own objects selects a
// line's pattern and colours (slot 3) and the fill of a band (slot 5) itself, and dashes its
// lines with slots 8 to 10; DrawLine and DrawLineTo then draw only the dash's "on" pieces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pipeline.h"

namespace hostapp {
namespace {

// A dash with pieces this short along a long line would take billions of steps: past this many
// pieces the rest of the line is drawn solid.
constexpr int kMaxDashPieces = 1 << 16;

void HostSetPenAttrs(int16_t pattern, const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->port.portState.penPattern = static_cast<uint8_t>(pattern & 0xFF);
  if (fore) p->port.lineColor = *fore;
  (void)back;  // patterns are drawn solid in the fore colour
}

void HostSetFillAttrs(int16_t pattern, const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->port.portState.fillPattern = static_cast<uint8_t>(pattern & 0xFF);
  if (fore) p->port.fillColor = *fore;
  (void)back;
}

void HostSetDashOn(int16_t on) {
  if (Pipeline* p = ThePipeline()) p->dashOn = on != 0;
}

void HostSetDashPhase(Fixed phase, Fixed) {
  if (Pipeline* p = ThePipeline()) p->dashPhase = phase;
}

void HostSetDash(const DashRecord* dash) {
  Pipeline* p = ThePipeline();
  if (!p || !dash) return;
  std::memcpy(&p->dash, dash, sizeof(DashRecord));
}

}  // namespace

std::vector<std::pair<LongPt, LongPt>> DashPieces(const Pipeline& p, const LongPt& a, const LongPt& b) {
  std::vector<std::pair<LongPt, LongPt>> out;
  int count = std::clamp<int>(p.dash.count, 0, kDashMaxSegments);
  double lengths[kDashMaxSegments];
  double period = 0;
  for (int i = 0; i < count; ++i) {
    lengths[i] = std::max<double>(0.0, p.dash.lengths[i]);
    period += lengths[i];
  }
  double dh = static_cast<double>(b.h) - a.h, dv = static_cast<double>(b.v) - a.v;
  double length = std::hypot(dh, dv);
  // Solid: no dash, an empty pattern, or one that never draws.
  if (!p.dashOn || count == 0 || period <= 0 || length == 0) {
    out.push_back({a, b});
    return out;
  }
  auto at = [&](double d) {
    double t = d / length;
    return LongPt{static_cast<Fixed>(std::lround(a.v + dv * t)), static_cast<Fixed>(std::lround(a.h + dh * t))};
  };
  // Find the segment and the distance into it where the phase puts the start.
  double phase = std::fmod(std::max<double>(0.0, p.dashPhase), period);
  int seg = 0;
  while (phase >= lengths[seg] && phase > 0) {
    phase -= lengths[seg];
    seg = (seg + 1) % count;
  }
  double d = 0;
  int pieces = 0;
  while (d < length) {
    double step = lengths[seg] - phase;
    phase = 0;
    double end = std::min(length, d + step);
    if (++pieces > kMaxDashPieces) {
      out.push_back({at(d), b});
      break;
    }
    if (seg % 2 == 0 && end > d) out.push_back({at(d), at(end)});
    d = end;
    seg = (seg + 1) % count;
  }
  return out;
}

void FillPenSlots(HostProc* table) {
  SetDrawProc<DP_SET_PEN_ATTRS>(table, &HostSetPenAttrs);
  SetDrawProc<DP_SET_FILL_ATTRS>(table, &HostSetFillAttrs);
  SetDrawProc<DP_SET_DASH_ON>(table, &HostSetDashOn);
  SetDrawProc<DP_SET_DASH_PHASE>(table, &HostSetDashPhase);
  SetDrawProc<DP_SET_DASH>(table, &HostSetDash);
}

}  // namespace hostapp
