// Line ends of an import: the 276 slots, and the arrowheads drawn from recorded definitions at the
// ends of the next path or arc, grouped with it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/values.h"
#include "receiver.h"

namespace fltrhost {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int16_t kSolidFill = 20;

Fixed ToFixed(double v) { return static_cast<Fixed>(std::clamp(std::llround(v * 65536.0), -2147483648LL, 2147483647LL)); }

QxmTransform Rotation(double cosine, double sine, double x, double y) {
  return QxmTransform{1, ToFixed(cosine), ToFixed(-sine), ToFixed(sine), ToFixed(cosine), ToFixed(x), ToFixed(y)};
}

// At a path's end A, with B the nearest point before it that differs: the definition turned to
// point away from B, its origin at A moved away from B by the slot's size.
QxmTransform PathEndTransform(const EndPoint& a, const EndPoint& b, int32_t size) {
  const double ax = a.x / 65536.0, ay = a.y / 65536.0, bx = b.x / 65536.0, by = b.y / 65536.0;
  const double theta = SegmentAngle(ax, ay, bx, by);
  const double dx = ax - bx, dy = ay - by, length = std::hypot(dx, dy);
  const double s = size / 65536.0;
  const double x = length > 0 ? ax + dx / length * s : ax, y = length > 0 ? ay + dy / length * s : ay;
  return Rotation(std::cos(theta), std::sin(theta), x, y);
}

int WholeDegrees(Fixed radians) { return static_cast<int>(radians / 65536.0 * 180.0 / kPi); }

int Mod360(int a) { return ((a % 360) + 360) % 360; }

// At an arc's end, at angle `alpha` (whole degrees): the point of the ellipse there, turned by
// the tangent angle.
QxmTransform ArcEndTransform(const QxmArc& arc, int alpha) {
  alpha = Mod360(alpha);
  const double cx = (static_cast<double>(arc.rect.x1) + arc.rect.x2) / 2 / 65536.0;
  const double cy = (static_cast<double>(arc.rect.y1) + arc.rect.y2) / 2 / 65536.0;
  const double hw = (static_cast<double>(arc.rect.x2) - arc.rect.x1) / 2 / 65536.0;
  const double hh = (static_cast<double>(arc.rect.y2) - arc.rect.y1) / 2 / 65536.0;
  const double rad = -alpha * kPi / 180;
  const double x = cx + std::cos(rad) * hw, y = cy + std::sin(rad) * hh;
  const int quarter = alpha / 90 + 1;
  int beta = quarter == 2 ? 180 - alpha : quarter == 4 ? 360 - alpha : alpha;
  while (beta > 0) beta -= 90;
  if (quarter <= 2) beta = -beta;
  const double b = beta * kPi / 180;
  return Rotation(std::cos(b), std::sin(b), x, y);
}

// Draws one slot's definition: under the end's transform when the slot turns with the path.
void DrawEnd(TokenReceiver& r, const QxmLineEnd& slot, const QxmTransform* at) {
  const bool push = slot.turn == 1 && at;
  if (push) r.transforms.push_back({*at, r.groupDepth});
  if (slot.id) ReplayDefinition(r, slot.id);
  if (push && !r.transforms.empty()) r.transforms.pop_back();
  r.flipNext = false;
}

}  // namespace

void LineEndToken(TokenReceiver& r, const void* payload, uint32_t avail) {
  if (avail < sizeof(QxmLineEnd)) return;
  QxmLineEnd e;
  std::memcpy(&e, payload, sizeof e);
  if (e.id == QXM_LINE_END_NONE || e.id == QXM_LINE_END_NONE2) return;
  r.lineEnds[e.end == 1 ? 1 : 0] = e;
  ++r.lineEndCount;
}

void DrawLineEnds(TokenReceiver& r, const EndGeometry& g) {
  const QxmLineEnd first = r.lineEnds[0], second = r.lineEnds[1];
  const uint32_t count = r.lineEndCount;
  // Used up by this shape; the arrowheads themselves get none.
  r.lineEndCount = 0;
  r.lineEnds[0] = r.lineEnds[1] = QxmLineEnd{};
  if (!g.valid) return;
  // The arrowheads are filled with the line's colour; the shapes after them get the fill they
  // were given again.
  uint16_t fillColor[3];
  std::copy(r.fillColor, r.fillColor + 3, fillColor);
  const int16_t fillNumber = r.fillNumber;
  SetBuilderColor(r, false, r.penColor);
  SetFillNumber(r, kSolidFill);
  QxmTransform atFirst, atSecond, atStart;
  if (g.arc) {
    int s = WholeDegrees(g.arcPayload.start), w = WholeDegrees(g.arcPayload.sweep);
    if (w > 0) s = -s, w = -w;
    s = Mod360(s);
    atFirst = ArcEndTransform(g.arcPayload, s + w);
    atSecond = atStart = ArcEndTransform(g.arcPayload, s);
  } else {
    atFirst = PathEndTransform(g.firstA, g.firstB, first.size);
    atSecond = PathEndTransform(g.lastA, g.lastB, first.size);
    atStart = PathEndTransform(g.lastA, g.lastB, second.size);
  }
  // The first slot: at the first end (also for both ends, then mirrored at the second).
  if (first.id || first.end == 2) {
    const bool atTheSecond = first.end != 0 && first.end != 2;
    DrawEnd(r, first, atTheSecond ? &atSecond : &atFirst);
    if (first.end == 2) {
      r.flipNext = true;
      DrawEnd(r, first, &atSecond);
    }
  }
  if (count >= 2 || (first.id == 0 && second.id != 0)) {
    r.flipNext = true;
    DrawEnd(r, second, &atStart);
  }
  SetBuilderColor(r, false, fillColor);
  SetFillNumber(r, fillNumber);
}

void FlipBuilt(int16_t object) {
  HostSetValueShort(HV_178, 1);
  HostBeginObjectChange(object);
  HostCall858();
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  uint8_t window[8] = {};
  HostLongRectToRect(&bounds, window);
  HostGetSetValue(HV_179, window, 1);
  HostSetValueShort(HV_180, 0);
  HostFlipObject(object, 1);
  HostSetValueShort(HV_178, 0);
  HostUpdateObjectBounds(object);
}

double SegmentAngle(double ax, double ay, double bx, double by) {
  // Within a hundredth of a unit of an axis the angle is that axis's, exactly.
  if (std::fabs(ax - bx) < 0.01) return by >= ay ? 3 * kPi / 2 : kPi / 2;
  if (std::fabs(by - ay) < 0.01) return ax >= bx ? kPi : 0;
  const double theta = std::atan2(ay - by, bx - ax);
  return theta < 0 ? theta + 2 * kPi : theta;
}

}  // namespace fltrhost
