// The host's own DrawProcTable procedures: they keep the port (pen, raster operation, pen
// position, arrowheads) and draw into the port's device context through GDI, mapping document
// points by the port's origin and scale. Between BeginFeedback and the end of a gesture, a
// figure drawn under an exclusive-or raster operation is also toggled in the feedback layer, so
// tests can tell what the window still shows of it.
//
// Arrowheads announced by SetArrow go on the next line or open polygon drawn through the table:
// the path's ends are shortened under the heads and the heads drawn by the routine that draws
// documents' lines' heads. Text is drawn unrotated in the DC's current font.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "bind.h"
#include "bitmaps.h"
#include "pipeline.h"
#include "print_job.h"
#include "services_gradient.h"
#include "stroke.h"
#include "text_model.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

// A PointList larger than this is taken for a corrupt count rather than read.
constexpr int32_t kMaxPoints = 1 << 20;
constexpr int kCurveSteps = 16;


int16_t Clamp16(double v) {
  if (!(v > -32768.0)) return -32768;  // also NaN
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(std::lround(v));
}

DPoint DeviceD(const PortRecord& port, const LongPt& pt) {
  double sx = port.scale[kPortScaleH] / 65536.0, sy = port.scale[kPortScaleV] / 65536.0;
  return DPoint{(static_cast<double>(pt.h) - port.originH) / 65536.0 * sx,
                (static_cast<double>(pt.v) - port.originV) / 65536.0 * sy};
}

POINT ToPoint(const DPoint& d) { return POINT{Clamp16(d.x), Clamp16(d.y)}; }

COLORREF ColorOf(const ColorRecord& c) { return LayerInkFor(RGB(c.red >> 8, c.green >> 8, c.blue >> 8)); }

bool IsXor(int16_t op) { return op == kRasterOpXor || op == kRasterOpNotXor; }

bool Frames(int16_t flags) { return (flags & kDrawFrame) != 0; }
// Verb 128: the figure joins the clip path instead of being painted.
bool ClipsPath(int16_t flags) { return (flags & kDrawClipPath) != 0; }
bool Fills(int16_t flags) { return (flags & (kDrawFill | kDrawBandFill)) != 0; }
// Whether a fill is painted: a band of a graded fill always, a plain fill only while the port
// has a fill pattern (an object without a fill leaves what lies behind it visible, also when its
// owner draws its fill pass).
bool PaintsFill(const PortRecord& port, int16_t flags) {
  return (flags & kDrawBandFill) != 0 || ((flags & kDrawFill) != 0 && port.portState.fillPattern != 0);
}

// A figure drawn as feedback toggles in the layer.
void Feedback(Pipeline& p, FeedbackShape shape) {
  if (!p.feedback || !IsXor(p.port.portState.rasterOp)) return;
  ++p.counters.feedbackFigures;
  // A figure in a pattern (slot 2) toggles only the pattern's pixels.
  static const uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  p.xorLayer.Toggle(shape, p.pattern.on ? p.pattern.rows : kSolid);
}

}  // namespace

int PenPixels(const PortRecord& port) {
  double width = port.penWidth / 65536.0 * (port.scale[kPortPenScaleH] / 65536.0);
  return std::max(1, static_cast<int>(std::lround(std::min(width, 4096.0))));
}

namespace {

// The pen and brush of one primitive, selected into the port's DC and put back afterwards.
class Paint {
 public:
  Paint(const PortRecord& port, bool frame, bool fill, bool white = false) : dc_(port.dc) {
    if (!dc_) return;
    // Copy mode leaves the raster operation a tool set on the device context itself (SetROP2) in
    // force: the exclusive-or masking of a gradient draws through the primitives that way.
    int op = port.portState.rasterOp;
    oldRop_ = GetROP2(dc_);
    if (op != R2_COPYPEN) SetROP2(dc_, op >= 1 && op <= 16 ? op : R2_COPYPEN);
    if (frame && port.portState.penPattern) {
      pen_ = CreatePen(PS_SOLID, PenPixels(port), ColorOf(port.lineColor));
      oldPen_ = SelectObject(dc_, pen_);
    } else {
      oldPen_ = SelectObject(dc_, GetStockObject(NULL_PEN));
    }
    const Pipeline* p = ThePipeline();
    if (fill && !white && p && p->pattern.on && (brush_ = CreateFillPatternBrush(p->pattern)) != 0) {
      // Slot 2's pattern: set bits in its fore colour, clear bits in its back colour.
      oldText_ = SetTextColor(dc_, p->pattern.fore);
      oldBk_ = SetBkColor(dc_, p->pattern.back);
      colours_ = true;
      oldBrush_ = SelectObject(dc_, brush_);
    } else if (fill) {
      brush_ = CreateSolidBrush(white ? RGB(255, 255, 255) : ColorOf(port.fillColor));
      oldBrush_ = SelectObject(dc_, brush_);
    } else {
      oldBrush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    }
  }
  ~Paint() {
    if (!dc_) return;
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    if (colours_) {
      SetTextColor(dc_, oldText_);
      SetBkColor(dc_, oldBk_);
    }
    SetROP2(dc_, oldRop_);
    if (pen_) DeleteObject(pen_);
    if (brush_) DeleteObject(brush_);
  }
  Paint(const Paint&) = delete;
  Paint& operator=(const Paint&) = delete;
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = 0;
  int oldRop_ = R2_COPYPEN;
  HPEN pen_ = 0;
  HBRUSH brush_ = 0;
  HGDIOBJ oldPen_ = 0, oldBrush_ = 0;
  bool colours_ = false;
  COLORREF oldText_ = 0, oldBk_ = 0;
};

// The index of a piece whose stroke, `pen` pixels wide with round ends, covers every pixel of
// the box; -1 when none does. A segment's stroke is convex, so it covers the box when it holds
// the box's corners; 2 pixels to spare cover the scan conversion's rounding.
int PieceCovering(const std::vector<std::vector<POINT>>& pieces, const RECT& box, int pen) {
  const double reach = pen / 2.0 - 2;
  if (reach <= 0) return -1;
  const double corners[4][2] = {{double(box.left), double(box.top)},
                                {double(box.right), double(box.top)},
                                {double(box.left), double(box.bottom)},
                                {double(box.right), double(box.bottom)}};
  for (size_t k = 0; k < pieces.size(); ++k) {
    for (size_t i = 0; i + 1 < pieces[k].size(); ++i) {
      const double ax = pieces[k][i].x, ay = pieces[k][i].y;
      const double dx = pieces[k][i + 1].x - ax, dy = pieces[k][i + 1].y - ay;
      const double len2 = dx * dx + dy * dy;
      if (!(len2 > 0)) continue;
      bool holds = true;
      for (const auto& c : corners) {
        const double t = std::clamp(((c[0] - ax) * dx + (c[1] - ay) * dy) / len2, 0.0, 1.0);
        holds = holds && std::hypot(c[0] - ax - t * dx, c[1] - ay - t * dy) <= reach;
      }
      if (holds) return static_cast<int>(k);
    }
  }
  return -1;
}

// Strokes the device path with the dash in force; false (and nothing drawn) while lines are solid.
bool StrokeDashed(Pipeline& p, const std::vector<POINT>& path, bool closed) {
  std::vector<std::vector<POINT>> pieces;
  if (!DashedPieces(p, path, closed, &pieces)) return false;
  if (pieces.empty()) return true;  // nothing near the window: no pen to make
  Paint paint(p.port, true, false);
  if (!paint.dc()) return true;
  // Where the pixels end in the pen's colour whatever was below them (copy, black, white), only
  // the set of pixels the pieces cover counts. Each wide pass costs up to the clip box's area, and
  // a pen wider than the window would pass over it thousands of times: one piece that covers the
  // whole box is drawn alone, and otherwise the pieces go to GDI in one call that scans them
  // into one mask. Either leaves the pixels one pass a piece would.
  const int op = GetROP2(paint.dc());
  const int pen = PenPixels(p.port);
  if (pen > 1 && (op == R2_COPYPEN || op == R2_BLACK || op == R2_WHITE) && GetMapMode(paint.dc()) == MM_TEXT) {
    RECT box{};
    const int k = GetClipBox(paint.dc(), &box) != ERROR ? PieceCovering(pieces, box, pen) : -1;
    if (k >= 0) {
      Polyline(paint.dc(), pieces[size_t(k)].data(), static_cast<int>(pieces[size_t(k)].size()));
      return true;
    }
    std::vector<POINT> all;
    std::vector<int> counts;
    for (const auto& piece : pieces) {
      all.insert(all.end(), piece.begin(), piece.end());
      counts.push_back(static_cast<int>(piece.size()));
    }
    PolyPolyline(paint.dc(), all.data(), counts.data(), static_cast<int>(counts.size()));
    return true;
  }
  for (const auto& piece : pieces) Polyline(paint.dc(), piece.data(), static_cast<int>(piece.size()));
  return true;
}

// Rectangles and ovals too small for an outline draw as the pixels their frame would cover. A box
// under two pixels on a side at the zoom is drawn as the box, given at least the pixel its corner
// falls in, so that an object of one unit shows at every zoom. A frame whose pen reaches the
// middle from both sides (twice the pen at least the box's smaller side) covers the whole shape,
// which is drawn in the pen's colour with a one-pixel pen round a fill of that colour: the
// pixels a frame round the shape covers (the stand-in's frame, which insets the shape by the pen
// for its inside, left nothing once the inset crossed over). `shape` draws the shape with the
// paint selected. A box of no size (a degenerate object) and a band of a graded fill are left to
// the ordinary drawing. True when it was drawn here.
bool DrawCovered(Pipeline& p, int16_t flags, const LongRect& r, bool white,
                 const std::function<void(HDC, const RECT&)>& shape) {
  // The bands of a graded fill and its masks tile their area as they always did.
  if (r.bottom == r.top || r.right == r.left || (flags & kDrawBandFill)) return false;
  RECT d;
  DeviceRectOf(p.port, r, false, &d);
  const bool small = d.right - d.left < 2 || d.bottom - d.top < 2;
  PortRecord port = p.port;
  const bool framed = Frames(flags) && port.portState.penPattern;
  const bool covered = framed && 2 * PenPixels(port) >= std::min(d.right - d.left, d.bottom - d.top);
  if (!small && !covered) return false;
  if (!framed && !white && !PaintsFill(port, flags)) return true;  // neither a pen nor a fill to show
  if (small) {
    if (d.right <= d.left) d.right = static_cast<int16_t>(d.left + 1);
    if (d.bottom <= d.top) d.bottom = static_cast<int16_t>(d.top + 1);
    if (framed) port.fillColor = port.lineColor;
    Paint paint(port, false, true, white && !framed);
    const POINT corners[4] = {{d.left, d.top}, {d.right, d.top}, {d.right, d.bottom}, {d.left, d.bottom}};
    if (paint.dc()) Polygon(paint.dc(), corners, 4);
    return true;
  }
  port.fillColor = port.lineColor;
  port.penWidth = 0;  // a pen of one pixel
  Paint paint(port, true, true);
  if (paint.dc()) shape(paint.dc(), d);
  return true;
}

// The outline of the ellipse in the device rectangle from angle a0 to a1 (radians,
// counter-clockwise on the screen from three o'clock), for dashed frames.
std::vector<POINT> EllipsePath(const RECT& d, double a0, double a1) {
  double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
  double rx = (d.right - d.left) / 2.0, ry = (d.bottom - d.top) / 2.0;
  int steps = std::clamp(static_cast<int>(std::fabs(a1 - a0) * std::max(rx, ry) / 2), 8, 720);
  std::vector<POINT> out;
  for (int i = 0; i <= steps; ++i) {
    double a = a0 + (a1 - a0) * i / steps;
    out.push_back(POINT{Clamp16(cx + rx * std::cos(a)), Clamp16(cy - ry * std::sin(a))});
  }
  return out;
}

}  // namespace

std::vector<LongPt> ListPoints(const PointList* list) {
  std::vector<LongPt> pts;
  if (!list || list->count <= 0 || list->count > kMaxPoints) return pts;
  pts.resize(static_cast<size_t>(list->count));
  std::memcpy(pts.data(), list->Points(), pts.size() * sizeof(LongPt));
  return pts;
}

namespace {

DPoint CubicAt(const DPoint& a, const DPoint& b, const DPoint& c, const DPoint& d, double t) {
  double u = 1 - t;
  double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return DPoint{w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y};
}

// Device points of cubic segments, four points each; a trailing partial segment is ignored.
std::vector<POINT> FlattenCubics(const std::vector<DPoint>& c) {
  std::vector<POINT> out;
  for (size_t i = 0; i + 3 < c.size(); i += 4) {
    if (out.empty()) out.push_back(ToPoint(c[i]));
    for (int k = 1; k <= kCurveSteps; ++k) {
      out.push_back(ToPoint(CubicAt(c[i], c[i + 1], c[i + 2], c[i + 3], static_cast<double>(k) / kCurveSteps)));
    }
  }
  return out;
}

}  // namespace

// The smooth curve through the points (Catmull-Rom, as cubic segments); a list whose last point
// equals its first is closed.
std::vector<DPoint> SmoothCubics(const std::vector<DPoint>& p) {
  std::vector<DPoint> c;
  size_t n = p.size();
  if (n < 2) return c;
  bool closed = n > 2 && p.front().x == p.back().x && p.front().y == p.back().y;
  auto at = [&](long i) -> const DPoint& {
    long m = static_cast<long>(closed ? n - 1 : n);
    if (closed) return p[static_cast<size_t>(((i % m) + m) % m)];
    return p[static_cast<size_t>(std::clamp(i, 0L, m - 1))];
  };
  for (size_t i = 0; i + 1 < n; ++i) {
    long k = static_cast<long>(i);
    const DPoint &p0 = at(k - 1), &p1 = at(k), &p2 = at(k + 1), &p3 = at(k + 2);
    c.push_back(p1);
    c.push_back(DPoint{p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6});
    c.push_back(DPoint{p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6});
    c.push_back(p2);
  }
  return c;
}

namespace {

// The sub-paths of a cubic list: a new one starts at every segment whose start is not the
// previous segment's end (the contours of a compound path).
std::vector<std::vector<DPoint>> SplitSubpaths(const std::vector<LongPt>& pts, const std::vector<DPoint>& d) {
  std::vector<std::vector<DPoint>> out;
  for (size_t i = 0; i + 3 < pts.size(); i += 4) {
    if (out.empty() || !(pts[i] == pts[i - 1])) out.emplace_back();
    out.back().insert(out.back().end(), d.begin() + static_cast<ptrdiff_t>(i), d.begin() + static_cast<ptrdiff_t>(i + 4));
  }
  return out;
}

void PaintPath(Pipeline& p, int16_t flags, const std::vector<POINT>& pts);

// Several sub-paths fill as one path, even-odd, so a contour inside another is a hole.
void PaintSubpaths(Pipeline& p, int16_t flags, const std::vector<std::vector<POINT>>& paths) {
  if (paths.size() == 1) {
    PaintPath(p, flags, paths.front());
    return;
  }
  Paint paint(p.port, Frames(flags), Fills(flags));
  if (!paint.dc()) return;
  if (Fills(flags)) {
    std::vector<POINT> all;
    std::vector<int> counts;
    for (const auto& path : paths) {
      if (path.size() < 2) continue;
      all.insert(all.end(), path.begin(), path.end());
      counts.push_back(static_cast<int>(path.size()));
    }
    int old = SetPolyFillMode(paint.dc(), ALTERNATE);
    PolyPolygon(paint.dc(), all.data(), counts.data(), static_cast<int>(counts.size()));
    SetPolyFillMode(paint.dc(), old);
    return;
  }
  for (const auto& path : paths) {
    if (path.size() >= 2) Polyline(paint.dc(), path.data(), static_cast<int>(path.size()));
  }
}

void PaintPath(Pipeline& p, int16_t flags, const std::vector<POINT>& pts) {
  if (pts.size() < 2) return;
  if (Frames(flags) && !Fills(flags) && StrokePatterned(p, pts)) return;
  if (Frames(flags) && DashInForce(p)) {
    // The fill as ever, the frame as the pattern's pieces (a filled path is closed).
    if (Fills(flags)) PaintPath(p, static_cast<int16_t>(flags & ~kDrawFrame), pts);
    StrokeDashed(p, pts, Fills(flags));
    return;
  }
  Paint paint(p.port, Frames(flags), PaintsFill(p.port, flags));
  if (!paint.dc()) return;
  int n = static_cast<int>(pts.size());
  if (PaintsFill(p.port, flags) && !Frames(flags)) {
    // A fill reaching far past what the device context shows (a band of a large gradient at a
    // high zoom) is cut first to what it shows and a wide margin: the pixels shown are the same,
    // and the rasteriser does not walk tens of thousands of rows nobody sees.
    RECT box{};
    GetClipBox(paint.dc(), &box);
    int16_t x0 = INT16_MAX, y0 = INT16_MAX, x1 = INT16_MIN, y1 = INT16_MIN;
    for (const POINT& q : pts) {
      x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    constexpr int kMargin = 1024;
    auto at = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    RECT grown{at(box.left - kMargin), at(box.top - kMargin), at(box.right + kMargin), at(box.bottom + kMargin)};
    if (box.right > box.left && (x0 < grown.left || y0 < grown.top || x1 > grown.right || y1 > grown.bottom)) {
      std::vector<std::vector<POINT>> pieces = ClipDeviceFill(pts, grown, GetPolyFillMode(paint.dc()) == ALTERNATE);
      std::vector<POINT> all;
      std::vector<int> counts;
      for (const auto& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
        counts.push_back(static_cast<int>(piece.size()));
      }
      if (counts.empty()) return;
      int old = SetPolyFillMode(paint.dc(), ALTERNATE);
      PolyPolygon(paint.dc(), all.data(), counts.data(), static_cast<int>(counts.size()));
      SetPolyFillMode(paint.dc(), old);
      return;
    }
  }
  if (PaintsFill(p.port, flags)) {
    Polygon(paint.dc(), pts.data(), n);  // the frame, when asked, is the polygon's pen
    return;
  }
  Polyline(paint.dc(), pts.data(), n);
}

FeedbackShape Shape(FeedbackShape::Kind kind, int16_t flags, std::vector<LongPt> points) {
  FeedbackShape s;
  s.kind = kind;
  s.flags = flags;
  s.points = std::move(points);
  return s;
}

// ---- the procedures

void HostFeedbackBox(int16_t mode, const void* data) {
  if (FeedbackBoxColor(mode, data)) return;
  if (FeedbackBoxArea(mode, data)) return;
  PipelineFail("DrawProcTable slot 0 (the feedback box, mode " + std::to_string(mode) +
               ") is not provided by the host");
}

void HostBeginFeedback() {
  Pipeline* p = ThePipeline();
  if (!p) return;
  ++p->counters.beginFeedback;
  p->feedback = true;
  p->pattern.on = false;
  p->penStyle.on = false;
  PortFollowView(*p);
  // A gesture's feedback is NOT-XOR unless the tool asks otherwise.
  p->port.portState.rasterOp = kRasterOpNotXor;
}

void HostSetPenSize(Fixed width, Fixed height) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->port.penWidth = p->port.portState.penWidth = width;
  p->port.penHeight = p->port.portState.penHeight = height;
}

void HostSetRasterOp(int16_t mode) {
  if (Pipeline* p = ThePipeline()) p->port.portState.rasterOp = mode;
}

void HostSetArrow(const ArrowType* arrow) {
  Pipeline* p = ThePipeline();
  if (!p || !arrow) return;
  p->port.arrow = *arrow;
  p->port.arrow.mode |= 0x200;
  p->port.arrowsOn = 1;
  // The head as the caller gave it: the mode bit ored into the port's copy is no head flag.
  static_assert(sizeof(ArrowheadRecord) + sizeof(uint16_t) == sizeof(ArrowType));
  std::memcpy(&p->announcedHead, arrow, sizeof p->announcedHead);
  std::memcpy(&p->announcedEnds, reinterpret_cast<const uint8_t*>(arrow) + sizeof(ArrowheadRecord),
              sizeof p->announcedEnds);
  p->arrowsAnnounced = true;
}

}  // namespace

// The heads announced for this path (pipeline.h).
AnnouncedHeads TakeAnnouncedHeads(Pipeline& p, std::vector<LongPt>& path) {
  AnnouncedHeads h;
  if (!p.arrowsAnnounced) return h;
  p.arrowsAnnounced = false;
  p.port.arrowsOn = 0;
  if (path.size() < 2 || p.announcedHead.flags == 0) return h;
  h.head = p.announcedHead;
  h.atEnd = (p.announcedEnds & 1) != 0 || (p.announcedEnds & 3) == 0;
  h.atStart = (p.announcedEnds & 2) != 0;
  const size_t n = path.size();
  h.start = path[0], h.startNext = path[1], h.end = path[n - 1], h.endBefore = path[n - 2];
  if (h.atEnd) path[n - 1] = HeadShaftEnd(h.head, h.endBefore, h.end);
  if (h.atStart) path[0] = HeadShaftEnd(h.head, h.startNext, h.start);
  return h;
}

void AnnouncedShaft(Pipeline& p, LongPt* from, LongPt* to) {
  if (!p.arrowsAnnounced || p.announcedHead.flags == 0) return;
  const bool atEnd = (p.announcedEnds & 1) != 0 || (p.announcedEnds & 3) == 0;
  const bool atStart = (p.announcedEnds & 2) != 0;
  const LongPt a = *from, b = *to;
  if (atEnd) *to = HeadShaftEnd(p.announcedHead, a, b);
  if (atStart) *from = HeadShaftEnd(p.announcedHead, b, a);
}

void DrawAnnouncedHeads(const AnnouncedHeads& h) {
  if (h.atEnd) DrawArrowheadAt(h.head, h.endBefore, h.end);
  if (h.atStart) DrawArrowheadAt(h.head, h.startNext, h.start);
}

namespace {

void HostMoveTo(const LongPt* pt) {
  Pipeline* p = ThePipeline();
  if (p && pt) p->port.penPosition = *pt;
}

void Segment(Pipeline& p, const LongPt& a, const LongPt& b) {
  Feedback(p, Shape(FeedbackShape::Kind::Line, 0, {a, b}));
  POINT da = ToPoint(DeviceD(p.port, a)), db = ToPoint(DeviceD(p.port, b));
  if (StrokePatterned(p, {da, db})) return;
  if (StrokeDashed(p, {da, db}, false)) return;
  Paint paint(p.port, true, false);
  if (!paint.dc()) return;
  MoveTo(paint.dc(), da.x, da.y);
  LineTo(paint.dc(), db.x, db.y);
}

void HostLineTo(const LongPt* pt) {
  Pipeline* p = ThePipeline();
  if (!p || !pt) return;
  std::vector<LongPt> path{p->port.penPosition, *pt};
  p->port.penPosition = *pt;
  AnnouncedHeads heads = TakeAnnouncedHeads(*p, path);
  Segment(*p, path[0], path[1]);
  DrawAnnouncedHeads(heads);
}

void HostDrawLine(const LongPt* from, const LongPt* to) {
  Pipeline* p = ThePipeline();
  if (!p || !from || !to) return;
  p->port.penPosition = *to;
  std::vector<LongPt> path{*from, *to};
  AnnouncedHeads heads = TakeAnnouncedHeads(*p, path);
  Segment(*p, path[0], path[1]);
  DrawAnnouncedHeads(heads);
  p->port.arrowsOn = 0;  // heads are for one path, whoever announced them
}

// Rectangles and arcs whose bounds, grown by half the pen, cover no pixel draw nothing.
void HostDrawRect(int16_t flags, const LongRect* r) {
  Pipeline* p = ThePipeline();
  if (p && r && ClipsPath(flags)) {
    RECT d;
    if (DeviceRectOf(p->port, *r, false, &d)) {
      AddToClipPath({{d.left, d.top}, {d.right, d.top}, {d.right, d.bottom}, {d.left, d.bottom}});
    }
    return;
  }
  // Verb 4 fills white whatever the fill colour (the background of an edit area).
  bool white = (flags & kDrawFillWhite) && !Fills(flags);
  if (!p || !r || !(Frames(flags) || Fills(flags) || white)) return;
  Feedback(*p, Shape(FeedbackShape::Kind::Rect, flags, {{r->top, r->left}, {r->bottom, r->right}}));
  if (DrawCovered(*p, flags, *r, white, [](HDC dc, const RECT& d) { Rectangle(dc, d.left, d.top, d.right, d.bottom); })) return;
  RECT grown, d;
  if (!DeviceRectOf(p->port, *r, true, &grown)) return;
  if (!DeviceRectOf(p->port, *r, false, &d)) d = grown;  // a hairline rectangle: its pen covers it
  bool dashed = Frames(flags) && DashInForce(*p);
  {
    Paint paint(p->port, Frames(flags) && !dashed, PaintsFill(p->port, flags) || white, white);
    if (paint.dc()) Rectangle(paint.dc(), d.left, d.top, d.right, d.bottom);
  }
  if (dashed) {
    int16_t x1 = static_cast<int16_t>(d.right - 1), y1 = static_cast<int16_t>(d.bottom - 1);
    StrokeDashed(*p, {{d.left, d.top}, {x1, d.top}, {x1, y1}, {d.left, y1}}, true);
  }
}

void HostDrawRoundRect(int16_t flags, const LongRect* r, Fixed cornerWidth, Fixed cornerHeight) {
  Pipeline* p = ThePipeline();
  if (!p || !r || !(Frames(flags) || Fills(flags))) return;
  Feedback(*p, Shape(FeedbackShape::Kind::RoundRect, flags,
                     {{r->top, r->left}, {r->bottom, r->right}, {cornerHeight, cornerWidth}}));
  const int cornerW = Clamp16(cornerWidth / 65536.0 * p->port.scale[kPortScaleH] / 65536.0);
  const int cornerH = Clamp16(cornerHeight / 65536.0 * p->port.scale[kPortScaleV] / 65536.0);
  if (DrawCovered(*p, flags, *r, false, [&](HDC dc, const RECT& d) {
        RoundRect(dc, d.left, d.top, d.right, d.bottom, std::clamp(cornerW, 0, static_cast<int>(d.right - d.left)),
                  std::clamp(cornerH, 0, static_cast<int>(d.bottom - d.top)));
      })) {
    return;
  }
  RECT d;
  if (!DeviceRectOf(p->port, *r, false, &d)) return;
  int cw = cornerW, ch = cornerH;
  cw = std::clamp(cw, 0, static_cast<int>(d.right - d.left));
  ch = std::clamp(ch, 0, static_cast<int>(d.bottom - d.top));
  bool dashed = Frames(flags) && DashInForce(*p);
  {
    Paint paint(p->port, Frames(flags) && !dashed, PaintsFill(p->port, flags));
    if (paint.dc() && (!dashed || PaintsFill(p->port, flags))) RoundRect(paint.dc(), d.left, d.top, d.right, d.bottom, cw, ch);
  }
  if (!dashed) return;
  // The frame: a quarter of the corner ellipse at each corner, counter-clockwise from the right.
  std::vector<POINT> path;
  const int16_t l = d.left, t = d.top, rr = static_cast<int16_t>(d.right - 1), b = static_cast<int16_t>(d.bottom - 1);
  const RECT corners[4] = {{static_cast<int16_t>(rr - cw), t, rr, static_cast<int16_t>(t + ch)},
                           {l, t, static_cast<int16_t>(l + cw), static_cast<int16_t>(t + ch)},
                           {l, static_cast<int16_t>(b - ch), static_cast<int16_t>(l + cw), b},
                           {static_cast<int16_t>(rr - cw), static_cast<int16_t>(b - ch), rr, b}};
  for (int i = 0; i < 4; ++i) {
    std::vector<POINT> q = EllipsePath(corners[i], i * M_PI / 2, (i + 1) * M_PI / 2);
    path.insert(path.end(), q.begin(), q.end());
  }
  StrokeDashed(*p, path, true);
}

void HostDrawOval(int16_t flags, const LongRect* r) {
  Pipeline* p = ThePipeline();
  if (p && r && ClipsPath(flags)) {
    RECT d;
    if (DeviceRectOf(p->port, *r, false, &d)) AddToClipPath(EllipsePath(d, 0, 2 * M_PI));
    return;
  }
  if (!p || !r || !(Frames(flags) || Fills(flags))) return;
  Feedback(*p, Shape(FeedbackShape::Kind::Oval, flags, {{r->top, r->left}, {r->bottom, r->right}}));
  if (DrawCovered(*p, flags, *r, false, [](HDC dc, const RECT& d) { Ellipse(dc, d.left, d.top, d.right, d.bottom); })) return;
  RECT d;
  if (!DeviceRectOf(p->port, *r, false, &d)) return;
  bool dashed = Frames(flags) && DashInForce(*p);
  {
    Paint paint(p->port, Frames(flags) && !dashed, PaintsFill(p->port, flags));
    if (paint.dc() && (!dashed || PaintsFill(p->port, flags))) Ellipse(paint.dc(), d.left, d.top, d.right, d.bottom);
  }
  if (dashed) StrokeDashed(*p, EllipsePath(d, 0, 2 * M_PI), false);
}

void HostDrawArc(int16_t flags, const LongRect* r, Fixed start, Fixed sweep) {
  Pipeline* p = ThePipeline();
  if (!p || !r || !(Frames(flags) || Fills(flags))) return;
  Feedback(*p, Shape(FeedbackShape::Kind::Arc, flags,
                     {{r->top, r->left}, {r->bottom, r->right}, {start, sweep}}));
  RECT grown, d;
  if (!DeviceRectOf(p->port, *r, true, &grown)) return;
  if (!DeviceRectOf(p->port, *r, false, &d)) d = grown;
  Paint paint(p->port, Frames(flags), PaintsFill(p->port, flags));
  if (!paint.dc()) return;
  double a0 = start / 65536.0, a1 = (static_cast<double>(start) + sweep) / 65536.0;
  if (std::fabs(sweep / 65536.0) >= 2 * M_PI - 1e-9) {
    Ellipse(paint.dc(), d.left, d.top, d.right, d.bottom);
    return;
  }
  // GDI runs counter-clockwise (on the screen) from the first radial point to the second.
  if (sweep < 0) std::swap(a0, a1);
  if (!Fills(flags) && DashInForce(*p)) {
    StrokeDashed(*p, EllipsePath(d, a0, a1), false);
    return;
  }
  double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
  double rx = (d.right - d.left) / 2.0 + 1, ry = (d.bottom - d.top) / 2.0 + 1;
  int x1 = Clamp16(cx + rx * std::cos(a0)), y1 = Clamp16(cy - ry * std::sin(a0));
  int x2 = Clamp16(cx + rx * std::cos(a1)), y2 = Clamp16(cy - ry * std::sin(a1));
  if (PaintsFill(p->port, flags)) {
    Pie(paint.dc(), d.left, d.top, d.right, d.bottom, x1, y1, x2, y2);
  } else {
    Arc(paint.dc(), d.left, d.top, d.right, d.bottom, x1, y1, x2, y2);
  }
}

void HostDrawPolygon(int16_t flags, const PointList* list) {
  Pipeline* p = ThePipeline();
  if (!p || !(Frames(flags) || Fills(flags) || ClipsPath(flags))) return;
  std::vector<LongPt> pts = ListPoints(list);
  if (pts.empty()) return;
  if (ClipsPath(flags)) {
    std::vector<POINT> d;
    for (const LongPt& pt : pts) d.push_back(ToPoint(DeviceD(p->port, pt)));
    AddToClipPath(d);
    return;
  }
  Feedback(*p, Shape(FeedbackShape::Kind::Polygon, flags, pts));
  // Heads go on an open path only: a filled polygon takes the announcement and draws none.
  AnnouncedHeads heads;
  if (!Fills(flags)) {
    heads = TakeAnnouncedHeads(*p, pts);
  } else {
    p->arrowsAnnounced = false;
  }
  // The device polygon goes on through LowDrawPolygon of the table in force, so an exporter that
  // replaced that slot receives every polygon; the host's own slot paints it.
  std::vector<DevicePoint> d;
  for (const LongPt& pt : pts) {
    POINT q = ToPoint(DeviceD(p->port, pt));
    d.push_back(DevicePoint{q.x, q.y});
  }
  DrawProc<DP_LOW_POLYGON>(DrawTableInForce())(flags, d.data(), static_cast<int32_t>(d.size()));
  DrawAnnouncedHeads(heads);
  p->port.arrowsOn = 0;  // heads are for one path, whoever announced them
}

void HostDrawSmoothPoly(int16_t flags, const PointList* list) {
  Pipeline* p = ThePipeline();
  if (!p || !(Frames(flags) || Fills(flags) || ClipsPath(flags))) return;
  std::vector<LongPt> pts = ListPoints(list);
  if (pts.empty()) return;
  if (ClipsPath(flags)) {
    std::vector<DPoint> d;
    for (const LongPt& pt : pts) d.push_back(DeviceD(p->port, pt));
    AddToClipPath(FlattenCubics(SmoothCubics(d)));
    return;
  }
  Feedback(*p, Shape(FeedbackShape::Kind::SmoothPolygon, flags, pts));
  std::vector<DPoint> d;
  for (const LongPt& pt : pts) d.push_back(DeviceD(p->port, pt));
  PaintPath(*p, flags, FlattenCubics(SmoothCubics(d)));
}

void HostDrawBezier(int16_t flags, const PointList* list) {
  Pipeline* p = ThePipeline();
  if (!p || !(Frames(flags) || Fills(flags) || ClipsPath(flags))) return;
  std::vector<LongPt> pts = ListPoints(list);
  if (pts.size() < 4) return;
  if (ClipsPath(flags)) {
    std::vector<DPoint> d;
    for (const LongPt& pt : pts) d.push_back(DeviceD(p->port, pt));
    for (const std::vector<DPoint>& sub : SplitSubpaths(pts, d)) AddToClipPath(FlattenCubics(sub));
    return;
  }
  Feedback(*p, Shape(FeedbackShape::Kind::Bezier, flags, pts));
  std::vector<DPoint> d;
  for (const LongPt& pt : pts) d.push_back(DeviceD(p->port, pt));
  std::vector<std::vector<POINT>> paths;
  for (const std::vector<DPoint>& sub : SplitSubpaths(pts, d)) paths.push_back(FlattenCubics(sub));
  PaintSubpaths(*p, flags, paths);
}

// A run is drawn at the pen position, which then moves past it (the text model's run drawing).
int16_t HostTextRun(int16_t count, const uint8_t* text, StyleParms* style, WizPtrParms* state) {
  Pipeline* p = ThePipeline();
  if (!p || !text || count <= 0) return 0;
  text::DrawRunCharacters(p->port, text, count, style);
  return 0;
}

void HostTextBegin() {}
// The end of a text run: nothing to do in the host's own table (a tool may put its own here).
void HostTextRunEnd() {}

void HostLowDrawPolygon(int16_t flags, const DevicePoint* xy, int32_t count) {
  Pipeline* p = ThePipeline();
  if (!p || !xy || count < 2 || count > kMaxPoints || !(Frames(flags) || Fills(flags))) return;
  std::vector<POINT> d;
  for (int32_t i = 0; i < count; ++i) d.push_back(POINT{xy[i].x, xy[i].y});
  PaintPath(*p, flags, d);
}

// Slot 85: one segment between window points in the port's pen, as the exporters' line
// procedures hand it over once they converted the points themselves.
void HostLowDrawLine(DevicePoint from, DevicePoint to) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  Paint paint(p->port, true, false);
  if (!paint.dc()) return;
  MoveTo(paint.dc(), from.x, from.y);
  LineTo(paint.dc(), to.x, to.y);
}

void HostETextOut(uint16_t hdc, int16_t x, int16_t y, const char* text, int16_t count) {
  if (!hdc || !text || count <= 0) return;
  TextOut(hdc, x, y, text, count);
}

}  // namespace

void DrawLineWithoutHeads(const LongPt& from, const LongPt& to) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->port.penPosition = to;
  Segment(*p, from, to);
}

POINT PortToDevice(const PortRecord& port, const LongPt& pt) { return ToPoint(DeviceD(port, pt)); }

bool DeviceRectOf(const PortRecord& port, const LongRect& rect, bool growByPen, RECT* out) {
  double top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
  double left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
  if (growByPen) {
    double hw = std::fabs(static_cast<double>(port.penWidth)) / 2, hh = std::fabs(static_cast<double>(port.penHeight)) / 2;
    top -= hh;
    bottom += hh;
    left -= hw;
    right += hw;
  }
  auto dev = [&](double v, double h) {
    return ToPoint(DeviceD(port, LongPt{static_cast<Fixed>(std::clamp(v, -2147483648.0, 2147483647.0)),
                                        static_cast<Fixed>(std::clamp(h, -2147483648.0, 2147483647.0))}));
  };
  POINT a = dev(top, left), b = dev(bottom, right);
  *out = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return out->left < out->right && out->top < out->bottom;
}

void PortFollowView(Pipeline& p) {
  p.port.originH = p.view.scrollH;
  p.port.originV = p.view.scrollV;
  // PortRecord is packed: assign each scale through its own member access, never a reference.
  for (size_t i = 0; i < sizeof(p.port.scale) / sizeof(p.port.scale[0]); ++i) p.port.scale[i] = p.view.zoom;
  p.port.dc = p.windowDc;
}

void FillHostDrawTable(DrawTable& t) {
  HostProc* d = t.data();
  d[DP_FEEDBACK_BOX] = reinterpret_cast<HostProc>(static_cast<DrawFeedbackBoxProc>(&HostFeedbackBox));
  SetDrawProc<DP_BEGIN_FEEDBACK>(d, &HostBeginFeedback);
  SetDrawProc<DP_SET_PEN_SIZE>(d, &HostSetPenSize);
  SetDrawProc<DP_SET_RASTER_OP>(d, &HostSetRasterOp);
  SetDrawProc<DP_SET_ARROW>(d, &HostSetArrow);
  SetDrawProc<DP_MOVE_TO>(d, &HostMoveTo);
  SetDrawProc<DP_LINE_TO>(d, &HostLineTo);
  SetDrawProc<DP_LINE>(d, &HostDrawLine);
  SetDrawProc<DP_RECT>(d, &HostDrawRect);
  SetDrawProc<DP_ROUND_RECT>(d, &HostDrawRoundRect);
  SetDrawProc<DP_OVAL>(d, &HostDrawOval);
  SetDrawProc<DP_ARC>(d, &HostDrawArc);
  SetDrawProc<DP_POLYGON>(d, &HostDrawPolygon);
  SetDrawProc<DP_SMOOTH_POLY>(d, &HostDrawSmoothPoly);
  SetDrawProc<DP_BEZIER>(d, &HostDrawBezier);
  SetDrawProc<DP_TEXT_RUN>(d, &HostTextRun);
  SetDrawProc<DP_TEXT_BEGIN>(d, &HostTextBegin);
  SetDrawProc<DP_TEXT_RUN_END>(d, &HostTextRunEnd);
  SetDrawProc<DP_LOW_POLYGON>(d, &HostLowDrawPolygon);
  SetDrawProc<DP_ETEXT_OUT>(d, &HostETextOut);
  SetDrawProc<DP_LOW_LINE>(d, &HostLowDrawLine);
  FillDashSlots(t);
  FillPenSlots(d);
  FillOutputKindSlots(d);
  FillStrokeSlots(d);
  FillPatternSlot(d);
  FillImageSlot(d);
  FillShowSlots(d);
  FillColorSlots(d);
  FillPathTextSlots(d);
  print::FillPrintSlots(d);
}

bool IsHostTextRun(HostProc proc) { return proc == reinterpret_cast<HostProc>(&HostTextRun); }

}  // namespace hostapp
