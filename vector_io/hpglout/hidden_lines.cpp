#include "hidden_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

namespace hpgl {
namespace {

// Plot coordinates are written to a hundredth: a point closer than this to an edge of an area is
// on the edge.
constexpr double kOnEdge = 1e-4;
// Cut parameters closer than this along one segment are one cut.
constexpr double kSameCut = 1e-12;

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

struct Box {
  PlotXY low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  PlotXY high{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  void Add(const PlotXY& p) {
    low.x = std::min(low.x, p.x);
    low.y = std::min(low.y, p.y);
    high.x = std::max(high.x, p.x);
    high.y = std::max(high.y, p.y);
  }
  bool Empty() const { return low.x > high.x || low.y > high.y; }
  bool Meets(const Box& o) const {
    return !Empty() && !o.Empty() && low.x <= o.high.x + kOnEdge && o.low.x <= high.x + kOnEdge &&
           low.y <= o.high.y + kOnEdge && o.low.y <= high.y + kOnEdge;
  }
};

Box BoxOf(const std::vector<std::vector<PlotXY>>& contours) {
  Box b;
  for (const auto& c : contours) {
    for (const PlotXY& p : c) b.Add(p);
  }
  return b;
}

double SegmentDistance2(const PlotXY& p, const PlotXY& a, const PlotXY& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

// Inside the contours, even-odd, and farther than `margin` from every edge: a point on an edge,
// or within the margin of one, is outside.
bool Inside(const std::vector<std::vector<PlotXY>>& contours, const PlotXY& p, double margin) {
  bool in = false;
  for (const auto& c : contours) {
    const size_t n = c.size();
    if (n < 3) continue;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const PlotXY& a = c[i];
      const PlotXY& b = c[j];
      if (SegmentDistance2(p, a, b) <= margin * margin) return false;
      if ((a.y > p.y) != (b.y > p.y)) {
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (p.x < x) in = !in;
      }
    }
  }
  return in;
}

bool Covered(const Area& area, const PlotXY& p) {
  const double margin = std::max(area.margin, kOnEdge);
  return Inside(area.contours, p, margin);
}

// Where the segment a-b crosses the contours' edges, as parameters strictly between 0 and 1.
void Crossings(const PlotXY& a, const PlotXY& b, const std::vector<std::vector<PlotXY>>& contours,
               std::vector<double>* ts) {
  const double rx = b.x - a.x, ry = b.y - a.y;
  for (const auto& c : contours) {
    const size_t n = c.size();
    if (n < 2) continue;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const PlotXY& p = c[j];
      const PlotXY& q = c[i];
      const double sx = q.x - p.x, sy = q.y - p.y;
      const double denom = Cross(rx, ry, sx, sy);
      if (denom == 0) continue;  // parallel: a segment along an edge is decided by its midpoints
      const double t = Cross(p.x - a.x, p.y - a.y, sx, sy) / denom;
      const double u = Cross(p.x - a.x, p.y - a.y, rx, ry) / denom;
      if (t > 0 && t < 1 && u >= -kSameCut && u <= 1 + kSameCut) ts->push_back(t);
    }
  }
}

PlotXY At(const PlotXY& a, const PlotXY& b, double t) { return PlotXY{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

std::string PointText(const PlotXY& p) { return Coord(p.x) + "," + Coord(p.y); }

std::string EdgeKey(const std::string& a, const std::string& b) { return a < b ? a + ";" + b : b + ";" + a; }

}  // namespace

namespace {

// A coordinate as Coord writes it ("-123.45"), read without the C library's general parser (every
// plotted point is read once); anything else goes to strtod. *end is left after it.
double ParseCoord(const char* s, const char** end) {
  const char* q = s;
  const bool negative = *q == '-';
  if (negative) ++q;
  int64_t whole = 0;
  int digits = 0;
  while (*q >= '0' && *q <= '9' && digits < 15) {
    whole = whole * 10 + (*q++ - '0');
    ++digits;
  }
  if (digits > 0 && q[0] == '.' && q[1] >= '0' && q[1] <= '9' && q[2] >= '0' && q[2] <= '9' &&
      !(q[3] >= '0' && q[3] <= '9')) {
    const double v = static_cast<double>(whole * 100 + (q[1] - '0') * 10 + (q[2] - '0')) / 100.0;
    *end = q + 3;
    return negative ? -v : v;
  }
  char* e = nullptr;
  const double v = std::strtod(s, &e);
  *end = e;
  return v;
}

}  // namespace

PlotXY ParsePoint(const std::string& text) {
  PlotXY p;
  const char* end = nullptr;
  p.x = ParseCoord(text.c_str(), &end);
  if (end && *end == ',') p.y = ParseCoord(end + 1, &end);
  return p;
}

namespace {

Box AreaBox(const Area& area) {
  return BoxOf(area.contours);
}

// The cut parameters of the segment a-b (0, its crossings with the area's edges, 1), in order.
void Cuts(const PlotXY& a, const PlotXY& b, const Area& area, const Box& areaBox, std::vector<double>* ts) {
  ts->assign({0.0, 1.0});
  Box segment;
  segment.Add(a);
  segment.Add(b);
  if ((a.x == b.x && a.y == b.y) || !segment.Meets(areaBox)) return;
  Crossings(a, b, area.contours, ts);
  std::sort(ts->begin(), ts->end());
  ts->erase(std::unique(ts->begin(), ts->end(), [](double x, double y) { return y - x < kSameCut; }), ts->end());
  ts->back() = 1.0;
}

// Whether the area covers any part of the run: most runs a fill's box meets are not cut, and
// are told so without building pieces.
bool CoversAny(const std::vector<PlotXY>& run, const Area& area, const Box& areaBox, std::vector<double>* ts) {
  for (size_t i = 0; i + 1 < run.size(); ++i) {
    const PlotXY& a = run[i];
    const PlotXY& b = run[i + 1];
    Box segment;
    segment.Add(a);
    segment.Add(b);
    if (!segment.Meets(areaBox)) continue;
    Cuts(a, b, area, areaBox, ts);
    for (size_t k = 0; k + 1 < ts->size(); ++k) {
      if (Covered(area, At(a, b, ((*ts)[k] + (*ts)[k + 1]) / 2))) return true;
    }
  }
  return false;
}

// The pieces of a run the area cuts (Uncovered when something is cut); false, and no pieces,
// when it cuts nothing.
bool Cut(const std::vector<PlotXY>& run, const Area& area, const Box& areaBox,
         std::vector<std::vector<CutPoint>>* pieces) {
  pieces->clear();
  if (run.size() < 2) return false;
  Box runBox;
  for (const PlotXY& p : run) runBox.Add(p);
  std::vector<double> ts;
  if (!runBox.Meets(areaBox) || !CoversAny(run, area, areaBox, &ts)) return false;

  std::vector<CutPoint> current;
  auto finish = [&] {
    if (current.size() >= 2) pieces->push_back(std::move(current));
    current.clear();
  };
  for (size_t i = 0; i + 1 < run.size(); ++i) {
    const PlotXY& a = run[i];
    const PlotXY& b = run[i + 1];
    Cuts(a, b, area, areaBox, &ts);
    Box segment;
    segment.Add(a);
    segment.Add(b);
    const bool near = segment.Meets(areaBox);
    bool open = !current.empty();
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
      const double t0 = ts[k], t1 = ts[k + 1];
      const bool kept = !near || !Covered(area, At(a, b, (t0 + t1) / 2));
      if (kept) {
        if (!open) {
          current.push_back(t0 == 0 ? CutPoint{a, static_cast<int>(i)} : CutPoint{At(a, b, t0)});
          open = true;
        }
        if (k + 2 == ts.size()) current.push_back(CutPoint{b, static_cast<int>(i + 1)});
      } else {
        if (open) {
          if (t0 != 0) current.push_back(CutPoint{At(a, b, t0)});
          finish();
          open = false;
        }
      }
    }
  }
  finish();
  return true;
}

}  // namespace

std::vector<std::vector<CutPoint>> Uncovered(const std::vector<PlotXY>& run, const Area& area, bool* changed) {
  std::vector<std::vector<CutPoint>> pieces;
  *changed = Cut(run, area, AreaBox(area), &pieces);
  if (!*changed && run.size() >= 2) {
    std::vector<CutPoint> all;
    for (size_t i = 0; i < run.size(); ++i) all.push_back(CutPoint{run[i], static_cast<int>(i)});
    pieces.push_back(std::move(all));
  }
  return pieces;
}

PlotList::Piece PlotList::PieceOf(std::vector<std::string> points) {
  Piece piece;
  piece.points = std::move(points);
  Box box;
  for (const std::string& p : piece.points) {
    piece.xy.push_back(ParsePoint(p));
    box.Add(piece.xy.back());
  }
  piece.low = box.low;
  piece.high = box.high;
  return piece;
}

void PlotList::Add(Kind kind, int pen, std::vector<std::string> points) {
  Item item;
  item.kind = kind;
  item.pen = pen;
  item.pieces.push_back(PieceOf(std::move(points)));
  bounds_.push_back(Bounds{item.pieces[0].low, item.pieces[0].high});
  items_.push_back(std::move(item));
}

void PlotList::Rebound(size_t n) {
  Box box;
  for (const Piece& piece : items_[n].pieces) {
    box.Add(piece.low);
    box.Add(piece.high);
  }
  bounds_[n] = Bounds{box.low, box.high};
}

void PlotList::Text(const std::string& text) {
  if (text.empty()) return;
  // Text after text is one piece: nothing is cut out of it.
  if (!items_.empty() && items_.back().kind == Kind::kText) {
    items_.back().text += text;
    return;
  }
  Item item;
  item.text = text;
  items_.push_back(std::move(item));
  bounds_.push_back(Bounds{Box().low, Box().high});
}

void PlotList::Run(int pen, std::vector<std::string> points, bool line) {
  if (!points.empty()) Add(line ? Kind::kLine : Kind::kRun, pen, std::move(points));
}

void PlotList::Frame(int pen, const std::string& corner, const std::string& other) {
  Add(Kind::kFrame, pen, {corner, other});
}

void PlotList::Fill(int pen, const std::string& corner, const std::string& other) {
  Add(Kind::kFill, pen, {corner, other});
}

void PlotList::Cover(const Area& area, PlottedEdges* drawn) {
  const Box areaBox = AreaBox(area);
  if (areaBox.Empty()) return;
  std::vector<std::vector<CutPoint>> cut;
  for (size_t i = 0; i < items_.size(); ++i) {
    Box itemBox;
    itemBox.low = bounds_[i].low;
    itemBox.high = bounds_[i].high;
    if (!itemBox.Meets(areaBox)) continue;
    Item& item = items_[i];
    if (item.kind == Kind::kText) continue;
    bool cutHere = false;
    size_t n = 0;
    while (n < item.pieces.size()) {
      Piece& piece = item.pieces[n];
      Box box;
      box.low = piece.low;
      box.high = piece.high;
      if (!box.Meets(areaBox)) {
        ++n;
        continue;
      }
      const bool rectangle = item.kind == Kind::kFrame || item.kind == Kind::kFill;
      std::vector<PlotXY> sides;
      std::vector<std::string> sideText;
      if (rectangle) {
        // The rectangle's sides, clockwise from the corner at the pen.
        const PlotXY a = piece.xy[0], b = piece.xy[1];
        sides = {a, {b.x, a.y}, b, {a.x, b.y}, a};
      }
      const std::vector<PlotXY>& xy = rectangle ? sides : piece.xy;
      if (!Cut(xy, area, areaBox, &cut)) {
        ++n;
        continue;
      }
      if (item.kind == Kind::kFill) {
        // A plotter's fill cannot be cut; one that the area hides whole goes.
        const PlotXY centre{(xy[0].x + xy[2].x) / 2, (xy[0].y + xy[2].y) / 2};
        if (cut.empty() && Covered(area, centre)) {
          item.pieces.clear();
          cutHere = true;
          break;
        }
        ++n;
        continue;
      }
      if (rectangle) sideText = {piece.points[0], PointText(sides[1]), piece.points[1], PointText(sides[3]), piece.points[0]};
      const std::vector<std::string>& points = rectangle ? sideText : piece.points;
      // The edges that stay whole are still drawn; the others are forgotten, so that a line drawn
      // over the fill later is plotted again.
      if (drawn) {
        std::vector<bool> whole(points.size(), false);
        for (const auto& p : cut) {
          for (size_t k = 0; k + 1 < p.size(); ++k) {
            if (p[k].original >= 0 && p[k + 1].original == p[k].original + 1) whole[p[k].original] = true;
          }
        }
        if (rectangle) drawn->Forget(item.pen, "EA" + piece.points[0] + ";" + piece.points[1]);
        for (size_t k = 0; k + 1 < points.size(); ++k) {
          if (!whole[k]) drawn->Forget(item.pen, EdgeKey(points[k], points[k + 1]));
        }
      }
      std::vector<Piece> made;
      for (const auto& p : cut) {
        Piece m;
        Box b;
        for (const CutPoint& q : p) {
          m.points.push_back(q.original >= 0 ? points[q.original] : PointText(q.p));
          m.xy.push_back(q.p);
          b.Add(q.p);
        }
        m.low = b.low;
        m.high = b.high;
        made.push_back(std::move(m));
      }
      // A cut frame is plotted as the runs of its sides that stay.
      if (rectangle) item.kind = Kind::kRun;
      item.pieces.erase(item.pieces.begin() + static_cast<std::ptrdiff_t>(n));
      item.pieces.insert(item.pieces.begin() + static_cast<std::ptrdiff_t>(n), std::make_move_iterator(made.begin()),
                         std::make_move_iterator(made.end()));
      n += made.size();
      cutHere = true;
    }
    if (cutHere) Rebound(i);
  }
}

void PlotList::Emit(const std::function<void(const std::string& text, bool run)>& write) {
  for (const Item& item : items_) {
    if (item.kind == Kind::kText) {
      write(item.text, false);
      continue;
    }
    for (const Piece& piece : item.pieces) {
      const std::vector<std::string>& p = piece.points;
      switch (item.kind) {
        case Kind::kRun:
          write(RunText(p), true);
          break;
        case Kind::kLine:
          write("PAPU" + p.front() + "\nPD" + p.back() + "\nPU\n\n", false);
          break;
        case Kind::kFrame:
          write("PAPU" + p[0] + "\nEA" + p[1] + "\nPU\n", false);
          break;
        case Kind::kFill:
          write("PAPU" + p[0] + "\nRA" + p[1] + "\nPU\n", false);
          break;
        case Kind::kText:
          break;
      }
    }
  }
  Clear();
}

}  // namespace hpgl
