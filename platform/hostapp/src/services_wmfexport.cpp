// What the metafile export's drawing procedures ask of the host (docs/host.md, "Metafiles out").
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "bind.h"
#include "host/arrow.h"
#include "pipeline.h"
#include "text_model.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int32_t kMaxTurnedPoints = 1 << 20;

Fixed ToFixed(double v) { return static_cast<Fixed>(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); }

}  // namespace

void BindWmfExportServices() {
  // The port's device context is ready for GDI whenever a primitive runs: the procedures that
  // draw on it directly have nothing to wait for.
  Bind<HostCall688>([](S&) {});

  Bind<HostCall959>([](S& s, const LongPt* from, const LongPt* to) {
    if (!from || !to) return s.Fail(HostCall959.kNumber, "null point");
    DrawLineWithoutHeads(*from, *to);
  });

  Bind<HostCall687>([](S& s, const ArrowType* arrow, int16_t heads, const LongPt* from, const Fixed* vector) {
    if (!arrow || !from || !vector) return s.Fail(HostCall687.kNumber, "null address");
    ArrowheadRecord head{};
    uint16_t ends = 0;
    std::memcpy(&head, arrow, sizeof head);
    std::memcpy(&ends, reinterpret_cast<const uint8_t*>(arrow) + sizeof head, sizeof ends);
    if (head.flags == 0) return;
    const uint16_t which = heads != 0 ? static_cast<uint16_t>(heads) : ends;
    // HostVectorAngle's angle is counter-clockwise with v growing downward.
    const double length = vector[0], angle = vector[1] / 65536.0;
    const LongPt to{ToFixed(from->v - length * std::sin(angle)), ToFixed(from->h + length * std::cos(angle))};
    if ((which & 1) || (which & 3) == 0) DrawArrowheadAt(head, *from, to);
    if (which & 2) DrawArrowheadAt(head, to, *from);
  });

  Bind<HostCall890>([](S& s, PointList* polygon, const LongPt* centre, Fixed sine, Fixed cosine) {
    if (!polygon || !centre) return s.Fail(HostCall890.kNumber, "null address");
    int32_t count = 0;
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(polygon) + offsetof(PointList, count), sizeof count);
    if (count <= 0 || count > kMaxTurnedPoints) return;
    const double sn = sine / 65536.0, cs = cosine / 65536.0;
    auto* points = reinterpret_cast<uint8_t*>(polygon + 1);
    for (int32_t i = 0; i < count; ++i) {
      LongPt p{};
      std::memcpy(&p, points + 8 * static_cast<size_t>(i), sizeof p);
      const double dh = static_cast<double>(p.h) - centre->h, dv = static_cast<double>(p.v) - centre->v;
      // Counter-clockwise on the screen, where v grows downward.
      const LongPt q{ToFixed(centre->v - dh * sn + dv * cs), ToFixed(centre->h + dh * cs + dv * sn)};
      std::memcpy(points + 8 * static_cast<size_t>(i), &q, sizeof q);
    }
  });

  Bind<HostSinCos>([](S& s, int16_t degrees, Fixed* sine, Fixed* cosine) {
    if (!sine || !cosine) return s.Fail(HostSinCos.kNumber, "null result");
    const int d = ((degrees % 360) + 360) % 360;
    // The quarter turns exactly: a box turned by them keeps whole-unit corners.
    static constexpr Fixed kQuarter[4][2] = {{0, kFixedOne}, {kFixedOne, 0}, {0, -kFixedOne}, {-kFixedOne, 0}};
    if (d % 90 == 0) {
      *sine = kQuarter[d / 90][0];
      *cosine = kQuarter[d / 90][1];
      return;
    }
    const double a = d * M_PI / 180.0;
    *sine = ToFixed(std::sin(a) * 65536.0);
    *cosine = ToFixed(std::cos(a) * 65536.0);
  });

  // The host's own text drawing, whatever object slot is in force: the metafile text procedure
  // that calls this sits in that slot itself.
  Bind<HostObjectRecordOp160>([](S& s, const void*, int16_t object) {
    HostObject* o = FindObject(s, object);
    if (!o || o->header->kind != OBJ_TEXT) return;
    text::DrawTextObject(kDrawFill, object);
  });
}

}  // namespace hostapp
