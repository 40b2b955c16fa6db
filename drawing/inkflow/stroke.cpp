#include "stroke.h"

#include <cstring>
#include <vector>

#include "host/color.h"
#include "host/feedback.h"
#include "host/object.h"
#include "host/procs.h"
#include "host/values.h"
#include "inkflow_core.h"
#include "pen_library.h"

namespace inkflow {
namespace {

constexpr int16_t kFlagsRelocatable = 2;
constexpr uint16_t kFilledOutline = 0x0040;
constexpr uint8_t kQuarterPoint = 64;  // 0.25 in the pen's 1/256 fractions

bool IsButton(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_NCLBUTTONDOWN ||
         m == WM_NCLBUTTONUP || m == WM_NCLBUTTONDBLCLK;
}

PointList* ListOf(HostHandle h) { return static_cast<PointList*>(HostLockHandle(h)); }

// The newest stretch, painted solid through the primitive table (host/feedback.h).
void ShowStretch(HostProc* draw, const StepResult& r) {
  const HostHandle h = HostAllocHandle(static_cast<int32_t>(sizeof(PointList) + 4 * sizeof(LongPt)), kFlagsRelocatable);
  if (!h) return;
  PointList* quad = ListOf(h);
  quad->count = 4;
  quad->At(1) = r.left;
  quad->At(2) = r.lastLeft;
  quad->At(3) = r.lastRight;
  quad->At(4) = r.right;
  ColorRecord colour{};
  HostColorEntryOp418(1, &colour);
  reinterpret_cast<DrawFeedbackBoxProc>(draw[DP_FEEDBACK_BOX])(kFeedbackBoxColor, &colour);
  const int16_t pattern = HostGetValueShort(HV_4);
  DrawProc<DP_SET_FEEDBACK_PATTERN>(draw)(pattern);
  uint8_t rows[8] = {};
  HostGetPaletteColor(rows, pattern);
  DrawProc<DP_SET_FEEDBACK_BITS>(draw)(rows);
  // The primitive takes the list's address: the handle is locked for it.
  DrawProc<DP_POLYGON>(draw)(kDrawFill, ListOf(h));
  HostFreeHandle(h);
}

enum class Fit { kCurves, kNotWhole, kOutOfMemory };

// A fitted edge is a curve list when the fit succeeded and left whole pieces.
Fit FitEdge(HostHandle* list, int16_t tolerance) {
  HostFitCurves(list, static_cast<Fixed>(tolerance) * 65536, 0, 1, 0, 140, 2, 5);
  if (HostMemError() != 0) return Fit::kOutOfMemory;
  const PointList* l = ListOf(*list);
  return l && l->count >= 4 && l->count % 4 == 0 ? Fit::kCurves : Fit::kNotWhole;
}

struct Outline {
  std::vector<LongPt> points;
  bool curves = false;
  bool outOfMemory = false;
};

Outline BuildOutline(HostHandle* left, HostHandle* right, int32_t n) {
  // The pairs as collected: a fit that leaves no whole pieces on one edge still leaves the
  // polygon to build.
  const std::vector<LongPt> l(ListOf(*left)->Points(), ListOf(*left)->Points() + n);
  const std::vector<LongPt> r(ListOf(*right)->Points(), ListOf(*right)->Points() + n);
  Outline out;
  if (HostTestState825() >= 0 && n > 8) {
    const auto tolerance = static_cast<int16_t>(2 * HostGetValueShort(HV_233) - 1);
    Fit fit = FitEdge(left, tolerance);
    if (fit == Fit::kCurves) fit = FitEdge(right, tolerance);
    if (fit == Fit::kOutOfMemory) {
      // The stroke the user drew is the curve form: a polygon in its place would be another
      // drawing passed off as the one asked for. Nothing is made, and the host says why.
      out.outOfMemory = true;
      return out;
    }
    if (fit == Fit::kCurves) {
      const PointList* lc = ListOf(*left);
      const PointList* rc = ListOf(*right);
      out.points = CurveOutline(lc->Points(), lc->count, rc->Points(), rc->count);
      out.curves = !out.points.empty();
    }
  }
  if (!out.curves) out.points = PolygonOutline(l.data(), r.data(), n);
  return out;
}

bool Finish(int16_t object, HostHandle* left, HostHandle* right, int32_t n, HWND window) {
  ListOf(*left)->count = n;
  ListOf(*right)->count = n;
  LongRect bounds{};
  HostCall827(&bounds, ListOf(*left)->Points(), n, 1);
  HostCall827(&bounds, ListOf(*right)->Points(), n, 0);
  RECT area{};
  HostDocRectToWindow(&bounds, &area);
  // The feedback's last pixels lie on the rectangle's right and bottom edges, which an
  // invalidated area leaves out: one pixel more each way.
  InflateRect(&area, 1, 1);
  // Child window 1 of the drawing window, or the drawing window itself where it has none.
  HWND child = GetDlgItem(window, 1);
  HostInvalidateRect(child ? child : window, &area, 1);
  if (n <= 0) return false;

  const Outline outline = BuildOutline(left, right, n);
  if (outline.outOfMemory) return false;
  const auto count = static_cast<int32_t>(outline.points.size());
  const HostHandle block = HostAllocHandle(static_cast<int32_t>(sizeof(PointList)) + 8 * count, kFlagsRelocatable);
  if (!block) return false;
  PointList* list = ListOf(block);
  list->count = count;
  std::memcpy(list->Points(), outline.points.data(), sizeof(LongPt) * outline.points.size());
  // The points are stored before the object becomes a polygon: a store that fails leaves the
  // tool's own object without data, which the host takes away, never a polygon of no points.
  const bool stored = HostSetObjectData(object, ListOf(block), HostGetHandleSize(block)) == 1;
  HostFreeHandle(block);
  if (!stored) return false;
  HostSetObjectKind(outline.curves ? OBJ_CURVE : OBJ_POLYGON, object);
  if (ObjectHeader* h = HostGetObjectHeader(object)) {
    h->penWidth = 0;
    h->penHeight = 0;
    h->penWidthFraction = kQuarterPoint;
    h->penHeightFraction = kQuarterPoint;
    h->fillPattern = h->penPattern;
    // The outline is filled as its pen draws: the host fills in the back colour, so that takes
    // the pen's colour as well.
    std::memcpy(h->backColor, h->foreColor, sizeof h->backColor);
    h->flags |= kFilledOutline;
  }
  HostObjectChanged(object);
  return true;
}

}  // namespace

bool DrawStroke(int16_t object, HostHandle settingsHandle, HINSTANCE instance) {
  HostHandle left = HostAllocHandle(kListBytes, kFlagsRelocatable);
  HostHandle right = left ? HostAllocHandle(kListBytes, kFlagsRelocatable) : 0;
  const auto* record = settingsHandle && right ? static_cast<const SettingsRecord*>(HostLockHandle(settingsHandle)) : nullptr;
  if (!record) {
    // Whatever the set-up made goes with it.
    if (right) HostFreeHandle(right);
    if (left) HostFreeHandle(left);
    UnloadPenLibrary();
    return false;
  }
  const Settings settings{record->maximum, record->minimum, record->sensitivity};

  auto window = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  SetCapture(window);
  HostBeginInteraction();
  auto* draw = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
  StrokeState state;
  HostGetMouseDocPoint(&state.last, 0);

  int32_t n = 0;
  for (bool done = false; !done;) {
    MSG m;
    bool button = false;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
      if (IsButton(m.message)) {
        button = true;
        break;
      }
      state.pressure = PressureOf(m);
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (button) break;
    LongPt next{};
    HostGetMouseDocPoint(&next, 0);
    StepResult r;
    if (!Step(state, settings, next, &r)) continue;
    if (draw) ShowStretch(draw, r);
    if (n >= kMaxPairs) {
      MessageBeep(0);
      char text[100] = {};
      LoadString(instance, kStringLimit, text, sizeof text);
      HostShowAlert(text);
      done = true;
      continue;
    }
    ListOf(left)->At(n + 1) = r.left;
    ListOf(right)->At(n + 1) = r.right;
    ++n;
  }

  const bool made = Finish(object, &left, &right, n, window);
  HostFreeHandle(left);
  HostFreeHandle(right);
  ReleaseCapture();
  HostEndInteraction();
  return made;
}

}  // namespace inkflow
