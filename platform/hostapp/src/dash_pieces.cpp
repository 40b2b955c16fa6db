// Cutting a path into the pieces a dash pattern draws.
//
// The pattern runs on along the whole path: a segment that is still drawing when the path turns
// a corner goes round it as one piece, so a dashed rectangle looks the same whichever corner it
// starts from. Negative lengths count as 0 (a record from a document may hold anything), and the
// lengths are added in 64 bits, so no record can overflow the sums.
#include "dash_pieces.h"

#include <algorithm>
#include <cmath>

namespace hostapp::dash {
namespace {

void Push(std::vector<Pt>& piece, const Pt& p) {
  if (!piece.empty() && piece.back().x == p.x && piece.back().y == p.y) return;
  piece.push_back(p);
}

// True when every point lies beyond one side of the box.
bool Beside(const std::vector<Pt>& piece, const Box& box) {
  double l = piece[0].x, r = l, t = piece[0].y, b = t;
  for (const Pt& p : piece) {
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    b = std::max(b, p.y);
  }
  return r < box.left || l > box.right || b < box.top || t > box.bottom;
}

// The lengths along the segment from `a` (direction dx, dy, `length` long) between which it is
// inside the box; *lo > *hi when it never is.
void Inside(const Pt& a, double dx, double dy, double length, const Box& box, double* lo, double* hi) {
  double t0 = 0, t1 = 1;
  // The part where p t <= q, for each side in turn.
  auto side = [&](double p, double q) {
    if (p == 0) {
      if (q < 0) t0 = 1, t1 = 0;
      return;
    }
    const double r = q / p;
    if (p < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
  };
  side(-dx, a.x - box.left);
  side(dx, box.right - a.x);
  side(-dy, a.y - box.top);
  side(dy, box.bottom - a.y);
  *lo = t0 * length;
  *hi = t1 * length;
}

}  // namespace

std::vector<std::vector<Pt>> DrawnPieces(const std::vector<Pt>& path, const DashRecord& dash, double phase,
                                         double unit, const Box* within) {
  std::vector<std::vector<Pt>> out;
  if (path.size() < 2) return out;
  const int n = DashCount(dash);
  const double scale = unit / 65536.0;
  const double period = static_cast<double>(DashPeriod(dash)) * scale;
  if (n == 0 || !(scale > 0) || !std::isfinite(period) || period < kMinPeriodPixels) {
    out.push_back(path);
    return out;
  }
  double len[kDashMaxSegments];
  double drawn = 0;
  for (int i = 0; i < n; ++i) {
    const Fixed l = dash.lengths[i];  // a copy: the record is packed
    len[i] = (l > 0 ? l : 0) * scale;
    if (i % 2 == 0) drawn += len[i];
  }
  if (!(drawn > 0)) return out;  // nothing but gaps
  size_t perRepeat = 0;  // pieces one whole repeat cuts
  for (int i = 0; i < n; i += 2) perRepeat += len[i] > 0;

  // Where in the pattern the path starts.
  int idx = 0;
  double rem = len[0];
  double pos = std::isfinite(phase) ? std::fmod(phase * unit, period) : 0;
  if (pos < 0) pos += period;
  for (int guard = 0; pos > 0 && guard < 2 * kDashMaxSegments; ++guard) {
    if (pos < rem) {
      rem -= pos;
      break;
    }
    pos -= rem;
    idx = (idx + 1) % n;
    rem = len[idx];
  }
  bool drawing = idx % 2 == 0;

  std::vector<Pt> piece;
  size_t cut = 0;  // pieces cut so far, answered or not: the limit falls where it would without `within`
  auto flush = [&] {
    if (piece.size() >= 2) {
      ++cut;
      if (!within || !Beside(piece, *within)) out.push_back(std::move(piece));
    }
    piece.clear();
  };
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const Pt a = path[k], b = path[k + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length)) continue;
    if (drawing) Push(piece, a);
    double lo = 0, hi = length;
    if (within) Inside(a, dx, dy, length, *within, &lo, &hi);
    double t = 0;
    while (t < length) {
      if (!drawing && (t < lo || t > hi)) {
        // Far from the box, in a gap: whole repeats are passed over at once, which leaves the
        // pattern where walking them would have (the same place in the same segment), and the
        // pieces they would have cut are counted. One repeat is still walked on either side, so
        // a piece that reaches the box, and the path's next corner, are cut as ever.
        const double to = lo > hi || t > hi ? length : lo;
        double repeats = std::floor((to - t) / period) - 1;
        repeats = std::min(repeats, std::floor(static_cast<double>(kMaxPieces - cut) / static_cast<double>(perRepeat)) - 1);
        if (repeats >= 1) {
          t += repeats * period;
          cut += static_cast<size_t>(repeats) * perRepeat;
        }
      }
      if (cut >= kMaxPieces) {
        // Too fine to cut any further: the rest of the path is drawn solid.
        flush();
        std::vector<Pt> rest{Pt{a.x + dx * t / length, a.y + dy * t / length}};
        rest.insert(rest.end(), path.begin() + static_cast<std::ptrdiff_t>(k) + 1, path.end());
        out.push_back(std::move(rest));
        return out;
      }
      double step = std::min(rem, length - t);
      t += step;
      rem -= step;
      const Pt at = t >= length ? b : Pt{a.x + dx * t / length, a.y + dy * t / length};
      if (drawing) Push(piece, at);
      if (rem <= 0) {
        if (drawing) flush();
        idx = (idx + 1) % n;
        rem = len[idx];
        drawing = idx % 2 == 0;
        if (drawing) Push(piece, at);
      }
    }
  }
  flush();
  return out;
}

}  // namespace hostapp::dash
