// Services of the tools that build a stroke from the mouse's way (the pressure pen): bounds of
// point runs, the least-squares curve fit, the fitting switch, the feedback colour entry and
// pattern rows, and the solid feedback of the primitive table (slot 0 colour mode, slots 69, 70).
// docs/host.md, "Strokes: bounds, curve fitting, solid feedback".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bind.h"
#include "curve_fit.h"
#include "host/color.h"
#include "host/feedback.h"
#include "host/values.h"
#include "hostapp/stroke.h"
#include "pipeline.h"
#include "stroke.h"

namespace hostapp {
namespace {

using S = Host::State;

bool g_fittingRefused = false;
int g_fitFailure = 0;  // the k-th fit from now fails

constexpr int16_t kDefaultPattern = 1;   // HV_4: the pattern strokes' feedback fills with (solid)
constexpr int16_t kDefaultTolerance = 2; // HV_233: the fit's tolerance word, in document units
constexpr double kMinTolerance = 1.0 / 16;  // a closer fit only multiplies the pieces

Fixed ToFixed(double v) {
  const double r = std::round(v * 65536.0);
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<Fixed>(r);
}

void SetFeedbackPattern(int16_t pattern) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  // One pattern for what follows, lines and fills alike: a hatch preview sets its lines' pattern
  // here before drawing them.
  p->port.portState.fillPattern = static_cast<uint8_t>(pattern & 0xFF);
  p->port.portState.penPattern = static_cast<uint8_t>(pattern & 0xFF);
}

void SetFeedbackBits(const uint8_t*) {}  // patterns are drawn solid in the colour

// HostFitCurves(list, tolerance, fixed ends, smooth, corners, fit value, corner level, corner
// level 2): the list in the handle is replaced by the fitted pieces, four points a piece.
void FitCurves(S& s, HostHandle* list, Fixed tolerance, int16_t corners, int16_t fitValue, int16_t cornerLevel,
               int16_t cornerLevel2) {
  if (!list || !*list) {
    s.Fail(HostFitCurves.kNumber, "null list handle");
    return;
  }
  s.memError = 0;
  auto* head = static_cast<PointList*>(MemLock(*list));
  const int64_t size = MemSize(*list);
  if (!head || size < static_cast<int64_t>(sizeof(PointList))) return;
  const int64_t room = (size - static_cast<int64_t>(sizeof(PointList))) / static_cast<int64_t>(sizeof(LongPt));
  const int64_t n = std::clamp<int64_t>(head->count, 0, room);
  std::vector<fit::Pt> points;
  points.reserve(static_cast<size_t>(n));
  for (int64_t i = 1; i <= n; ++i) {
    const LongPt& q = head->At(static_cast<int32_t>(i));
    points.push_back({q.h / 65536.0, q.v / 65536.0});
  }
  fit::FitOptions o;
  o.tolerance = std::max(kMinTolerance, tolerance / 65536.0);
  o.cornerAngle = std::clamp<int16_t>(fitValue, 0, 180);
  // The turn at a point is measured to the points this far on either side: the corner level
  // with Corners, else the second level (the coarser look).
  o.cornerSpan = std::clamp<int16_t>(corners ? cornerLevel : cornerLevel2, 1, 50);
  o.iterations = 5;
  const std::vector<fit::Pt> fitted = fit::FitCubics(points, o);
  if (g_fitFailure > 0 && --g_fitFailure == 0) {
    s.memError = mem::kMemFullErr;
    return;
  }
  const int64_t bytes = static_cast<int64_t>(sizeof(PointList) + sizeof(LongPt) * fitted.size());
  // The list is replaced only when the handle could be sized for the pieces: on failure it is
  // left as it was (a point list) and HostMemError says why.
  if (!MemResize(s, list, bytes, HostFitCurves.kNumber)) return;
  head = static_cast<PointList*>(MemLock(*list));
  head->count = static_cast<int32_t>(fitted.size());
  for (size_t i = 0; i < fitted.size(); ++i) {
    head->Points()[i] = LongPt{ToFixed(fitted[i].y), ToFixed(fitted[i].x)};
  }
}

}  // namespace

bool FeedbackBoxColor(int16_t mode, const void* data) {
  if (mode != kFeedbackBoxColor) return false;
  Pipeline* p = ThePipeline();
  if (!p) return true;
  if (data) {
    std::memcpy(&p->port.fillColor, data, sizeof(ColorRecord));
    std::memcpy(&p->port.lineColor, data, sizeof(ColorRecord));
  }
  p->port.portState.rasterOp = kRasterOpCopy;
  return true;
}

void SetCurveFittingRefused(Host&, bool refused) { g_fittingRefused = refused; }
void FailCurveFit(Host&, int k) { g_fitFailure = k > 0 ? k : 0; }

void FillStrokeSlots(HostProc* table) {
  SetDrawProc<DP_SET_FEEDBACK_PATTERN>(table, &SetFeedbackPattern);
  SetDrawProc<DP_SET_FEEDBACK_BITS>(table, &SetFeedbackBits);
}

void StartStroke(S& s) {
  g_fittingRefused = false;
  g_fitFailure = 0;
  WriteValue(s, HV_4, kDefaultPattern);
  // The current pen: one unit wide and high (HV_37 and HV_36 whole, HV_121 and HV_122 the
  // 1/256 fractions).
  WriteValue(s, HV_36, 1);
  WriteValue(s, HV_37, 1);
  WriteValue(s, HV_233, kDefaultTolerance);
}

void BindStroke() {
  // Fixed ends and smooth are not read: the ends are always kept, and the end tangents come from
  // the neighbours (shared across the join of a closed run).
  Bind<HostFitCurves>([](S& s, HostHandle* list, Fixed tolerance, int16_t, int16_t, int16_t corners,
                         int16_t fitValue, int16_t cornerLevel, int16_t cornerLevel2) {
    FitCurves(s, list, tolerance, corners, fitValue, cornerLevel, cornerLevel2);
  });
  // The bounds of a run of points: flag 1 starts the rectangle from the run, 0 widens it.
  Bind<HostCall827>([](S& s, void* bounds, const LongPt* first, int32_t count, int16_t flag) {
    if (!bounds || (count > 0 && !first)) {
      s.Fail(HostCall827.kNumber, "null bounds or points");
      return;
    }
    auto* r = static_cast<LongRect*>(bounds);
    for (int32_t i = 0; i < count; ++i) {
      const LongPt& p = first[i];
      if (flag && i == 0) {
        *r = LongRect{p.v, p.h, p.v, p.h};
        continue;
      }
      r->top = std::min(r->top, p.v);
      r->left = std::min(r->left, p.h);
      r->bottom = std::max(r->bottom, p.v);
      r->right = std::max(r->right, p.h);
    }
  });
  Bind<HostTestState825>([](S&) -> int16_t { return g_fittingRefused ? -1 : 0; });
  // The current colours as records: the fore colour (1) black, the back colour (0) white; the
  // headless host has no colour choice of its own to follow.
  Bind<HostColorEntryOp418>([](S& s, int16_t which, ColorRecord* color) {
    if (!color) {
      s.Fail(HostColorEntryOp418.kNumber, "null colour record");
      return;
    }
    *color = ColorRecord{};
    color->flags = COLOR_RGB;
    if (which == 0) color->red = color->green = color->blue = 0xFFFF;
  });
  // The eight rows of a pattern: none for 0, solid for any other (the host draws patterns solid).
  Bind<HostGetPaletteColor>([](S& s, uint8_t* rows, int16_t index) {
    if (!rows) {
      s.Fail(HostGetPaletteColor.kNumber, "null pattern");
      return;
    }
    std::memset(rows, index == 0 ? 0x00 : 0xFF, 8);
  });
}

}  // namespace hostapp
