// Tracked points: while the user drags a point, the host's snapping path (HostConstrainPoint,
// HostSnapPoint, HostGetSnappedPoint) hands the point to every tool whose tool-table entry has
// bit 0x2000 of word +8 (the smart mouse sets it while it is on) with TM_TRACK_POINT, and goes
// on with the point the tool gives back. The services here answer what such a tool asks during
// that call: whether it runs (720), its anchor (721), the object of the gesture (728), the host's
// own grid (489), the view's visible part, the constraint cursor (719) and the feedback lines
// (HostShowFeedback, HostClearFeedback), and the root search some engines share (726).
#include <algorithm>
#include <cstring>

#include "bind.h"
#include "host/values.h"
#include "pipeline.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr uint16_t kTrackBit = 0x2000;  // word +8 of a tool-table entry
constexpr size_t kEntrySize = sizeof(ToolTableEntry);
constexpr int kMostSamples = 4096;

bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }
bool IsNone(const LongPt& p) { return p.v == -1 && p.h == -1; }

// A feedback line is drawn and removed by inverting its pixels, so the window's picture and the
// feedback layer agree.
void InvertLine(Pipeline& p, const FeedbackShape& line) {
  static const uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  p.xorLayer.Toggle(line, kSolid);
  if (!p.windowDc || line.points.size() != 2) return;
  const POINT a = DocToWindow(p.view, line.points[0]), b = DocToWindow(p.view, line.points[1]);
  const int old = SetROP2(p.windowDc, R2_NOT);
  MoveToEx(p.windowDc, a.x, a.y, nullptr);
  LineTo(p.windowDc, b.x, b.y);
  SetROP2(p.windowDc, old);
}

bool StillShown(const Pipeline& p, const FeedbackShape& line) {
  for (const FeedbackShape& f : p.xorLayer.Visible()) {
    if (f.kind == line.kind && f.points.size() == 2 && Same(f.points[0], line.points[0]) && Same(f.points[1], line.points[1])) return true;
  }
  return false;
}

void EraseLines(Pipeline& p) {
  // A repaint of the window since they were drawn has taken them already.
  for (const FeedbackShape& line : p.track.lines) {
    if (StillShown(p, line)) InvertLine(p, line);
  }
  p.track.lines.clear();
}

}  // namespace

void ClearTrackFeedback(Pipeline& p) {
  EraseLines(p);
  p.tracked.current = {LongPt{-1, -1}, LongPt{-1, -1}, LongPt{-1, -1}};
  p.tracked.cursor = 0;
}

void TrackPoint(S& s, const LongPt* anchor, LongPt* point) {
  Pipeline* p = ThePipeline();
  // A tool that asks for a snapped point while it is handed one is not asked again.
  if (!point || !p || p->track.depth > 0 || !s.toolTableHandle) return;
  const auto* table = static_cast<const uint8_t*>(MemLock(s.toolTableHandle));
  const size_t entries = std::min(s.tools.size(), static_cast<size_t>(MemSize(s.toolTableHandle)) / kEntrySize);
  std::vector<int> asking;
  for (size_t i = 0; table && i < entries; ++i) {
    uint16_t word = 0;
    std::memcpy(&word, table + i * kEntrySize + 8, 2);
    if ((word & kTrackBit) && !s.tools[i].quit) asking.push_back(static_cast<int>(i));
  }
  if (asking.empty()) return;
  Pipeline::Track saved = p->track;
  p->track.depth = 1;
  p->track.hasAnchor = anchor != nullptr;
  p->track.anchor = anchor ? *anchor : LongPt{-1, -1};
  for (int tool : asking) {
    LongPt moving = *point;
    ++p->tracked.sent;
    SendToTool(s, tool, TM_TRACK_POINT, reinterpret_cast<intptr_t>(&moving), 0);
    *point = moving;
    p = ThePipeline();
    if (!p) return;
  }
  saved.lines = p->track.lines;
  p->track = saved;
}

LongPt TrackDraggedPoint(S& s, const LongRect& bounds, const LongPt& grab, const LongPt& to, int16_t object) {
  LongPt point = to;
  Pipeline* p = ThePipeline();
  uint8_t* dragged = ValueStorage(s, HV_295);
  uint8_t* grabbed = ValueStorage(s, HV_296);
  if (!p || !dragged || !grabbed) return point;
  std::memcpy(dragged, &bounds, sizeof bounds);
  std::memcpy(grabbed, &grab, sizeof grab);
  WriteValue(s, HV_156, 1);
  const int16_t before = p->track.gestureObject;
  p->track.gestureObject = object;
  TrackPoint(s, &grab, &point);
  if ((p = ThePipeline()) != nullptr) {
    p->track.gestureObject = before;
    ClearTrackFeedback(*p);
  }
  WriteValue(s, HV_156, 0);
  return point;
}

void BindSmartMouse() {
  Bind<HostTestState720>([](S&) -> int16_t { return ThePipeline() && ThePipeline()->track.depth > 0 ? 1 : 0; });
  // The host's own snap grid takes the point: the tracking tools leave it.
  Bind<HostTestState489>([](S& s) -> int16_t { return GridSnapSpacing(s, 0) > 0 || GridSnapSpacing(s, 1) > 0 ? 1 : 0; });
  Bind<HostTestState722>([](S&) -> int16_t { return ThePipeline() ? ThePipeline()->track.state722 : 0; });
  Bind<HostCall721>([](S& s, LongPt* source) -> int16_t {
    const Pipeline* p = ThePipeline();
    const bool has = p && p->track.depth > 0 && p->track.hasAnchor;
    if (source) *source = has ? p->track.anchor : LongPt{-1, -1};
    return has ? 1 : 0;
  });
  Bind<HostCall728>([](S&) -> int16_t { return ThePipeline() ? ThePipeline()->track.gestureObject : 0; });
  // A curve without one whole segment (fewer than four points the data holds).
  Bind<HostCall727>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    if (!o || (o->header->kind % 100) != OBJ_CURVE) return 0;
    const auto* data = static_cast<const uint8_t*>(MemLock(o->data));
    const int64_t size = MemSize(o->data);
    if (!data || size < 8) return 1;
    int32_t count = 0;
    std::memcpy(&count, data + 4, 4);
    return std::min<int64_t>(count, (size - 8) / 8) < 4 ? 1 : 0;
  });
  Bind<HostCall719>([](S&, HostWinHandle cursor) {
    Pipeline* p = ThePipeline();
    if (!p) return;
    p->tracked.cursors.push_back(cursor);
    p->tracked.cursor = cursor;
#if DX_HAVE_USER
    SetCursor(cursor);
#endif
  });
  // The result and the two features: a line from the result to each feature that is not none.
  Bind<HostShowFeedback>([](S&, const LongPt* result, const LongPt* first, const LongPt* second) {
    Pipeline* p = ThePipeline();
    if (!p) return;
    const LongPt none{-1, -1};
    const std::array<LongPt, 3> records{result ? *result : none, first ? *first : none, second ? *second : none};
    p->tracked.shown.push_back(records);
    p->tracked.current = records;
    EraseLines(*p);
    if (IsNone(records[0])) return;
    for (int i = 1; i < 3; ++i) {
      if (IsNone(records[static_cast<size_t>(i)]) || Same(records[static_cast<size_t>(i)], records[0])) continue;
      FeedbackShape line;
      line.kind = FeedbackShape::Kind::Line;
      line.points = {records[0], records[static_cast<size_t>(i)]};
      InvertLine(*p, line);
      p->track.lines.push_back(line);
    }
  });
  // The tracked point's feedback lines go and the constraint cursor with them; what the tools
  // draw as their own feedback stays.
  Bind<HostClearFeedback>([](S&) {
    Pipeline* p = ThePipeline();
    if (!p) return;
    ++p->tracked.clears;
    ClearTrackFeedback(*p);
  });
  // The drawing window's client area in its pixels (left, top, right, bottom).
  Bind<HostGetVisibleRect>([](S& s, void* windowRect) {
    if (!windowRect) {
      s.Fail(HostGetVisibleRect.kNumber, "null rectangle");
      return;
    }
    const Pipeline* p = ThePipeline();
    const int16_t r[4] = {0, 0, static_cast<int16_t>(p ? p->windowWidth : 0), static_cast<int16_t>(p ? p->windowHeight : 0)};
    std::memcpy(windowRect, r, sizeof r);
  });
  // Closed: more than two points, the last where the first is.
  Bind<HostIsPointDataClosed>([](S&, const PointList* list) -> int16_t {
    if (!list || list->count < 3) return 0;
    return Same(list->At(1), list->At(list->count)) ? 1 : 0;
  });
  // HostIsPointSelected: services_envelope_edit.cpp (the point editor's selected points).
  // The roots of proc on [lo, hi]: the sign changes over `samples` equal steps, each refined by
  // bisection until its interval is at most `tolerance` raw units wide; at most `max` roots, in
  // increasing order. A sample where proc is 0 is a root itself.
  Bind<HostSolveOnInterval>([](S& s, Fixed* found, int16_t max, Fixed lo, Fixed hi, IntervalProc proc, void* data,
                               int16_t tolerance, int16_t zero, int16_t samples) -> int16_t {
    if (!proc || !found || max <= 0 || samples < 1 || hi <= lo) return 0;
    const int steps = std::min<int>(samples, kMostSamples);
    const int64_t tol = std::max<int64_t>(tolerance, 1);
    auto at = [&](int k) { return static_cast<Fixed>(lo + (static_cast<int64_t>(hi) - lo) * k / steps); };
    int16_t n = 0;
    Fixed a = lo;
    int32_t fa = proc(a, data);
    if (fa == 0) found[n++] = a;
    for (int k = 1; k <= steps && n < max; ++k) {
      const Fixed b = at(k);
      const int32_t fb = proc(b, data);
      if (fb == 0) {
        found[n++] = b;
      } else if (fa != 0 && (fa < 0) != (fb < 0)) {
        int64_t x = a, y = b;
        int32_t fx = fa;
        while (y - x > tol) {
          const int64_t m = x + (y - x) / 2;
          const int32_t fm = proc(static_cast<Fixed>(m), data);
          if (fm == 0) {
            x = y = m;
            break;
          }
          if ((fm < 0) == (fx < 0)) {
            x = m;
            fx = fm;
          } else {
            y = m;
          }
        }
        found[n++] = static_cast<Fixed>(x + (y - x) / 2);
      }
      a = b;
      fa = fb;
    }
    return n;
  });
}

TrackedPointRecord TrackedPoints(Host&) { return ThePipeline() ? ThePipeline()->tracked : TrackedPointRecord{}; }

void ResetTrackedPoints(Host&) {
  if (Pipeline* p = ThePipeline()) p->tracked = TrackedPointRecord{};
}

void SetTrackState722(Host&, int16_t value) {
  if (Pipeline* p = ThePipeline()) p->track.state722 = value;
}

}  // namespace hostapp
