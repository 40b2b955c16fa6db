// Hidden lines of a plot. A pen plotter has no opaque ink: a line it has drawn stays on the paper
// whatever is drawn over it, while the screen hides what a fill painted later covers. So the plot
// is kept until its end as the list of what was drawn, and every opaque fill cuts the runs drawn
// before it that lie under it; the list is written out, in drawing order, when the plot ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hpgl_plot.h"

namespace hpgl {

struct PlotXY {
  double x = 0, y = 0;
};

// An opaque area in plot coordinates: closed contours filled even-odd (a compound's holes stay
// open). A line hides only where it lies farther inside than `margin` (about a pen's width): on
// the screen a frame along a fill's edge keeps the half of its pen that lies outside, and so
// stays seen.
struct Area {
  std::vector<std::vector<PlotXY>> contours;
  double margin = 0;
};

// A point of a cut run: `original` is its index in the run it was cut from, -1 for a point the
// cut made.
struct CutPoint {
  PlotXY p;
  int original = -1;
};

// The parts of the polyline `run` that the area does not cover, as polylines of two or more
// points (a run of one repeated point, a dot, is kept as it is when not covered). A point on the
// area's edge (or within its margin) is not covered: a line along the edge of a fill stays, as the
// screen's frame on a fill's edge does. `changed` says whether anything was cut.
std::vector<std::vector<CutPoint>> Uncovered(const std::vector<PlotXY>& run, const Area& area, bool* changed);

// The plot coordinates a point written as "x,y" stands for.
PlotXY ParsePoint(const std::string& text);

class PlotList {
 public:
  // Text written as it stands (pen changes, labels, page commands).
  void Text(const std::string& text);
  // A pen-down run through points written as plot coordinates; a line is written in the line
  // form ("PAPUa\nPDb\nPU\n\n") and, when cut, as one such line a piece.
  void Run(int pen, std::vector<std::string> points, bool line = false);
  // A rectangle frame (EA) or a fill (RA) between two corners.
  void Frame(int pen, const std::string& corner, const std::string& other);
  void Fill(int pen, const std::string& corner, const std::string& other);

  // Cuts every run and frame drawn so far under the area. Edges that go are forgotten by
  // `drawn`, so a line drawn again over the fill later is plotted again; a rectangle fill
  // wholly covered goes.
  void Cover(const Area& area, PlottedEdges* drawn);

  // Everything kept, in drawing order, handed to `write` piece by piece (`run`: a pen-down run of
  // several points); the list is left empty.
  void Emit(const std::function<void(const std::string& text, bool run)>& write);
  void Clear() {
    items_.clear();
    bounds_.clear();
  }

 private:
  enum class Kind { kText, kRun, kLine, kFrame, kFill };
  // What is left of one drawn thing: one piece as drawn, several once a fill cut it, none once
  // a fill hid it.
  struct Piece {
    std::vector<std::string> points;  // kRun, kLine; kFrame, kFill: the two corners
    std::vector<PlotXY> xy;           // the same, as numbers
    PlotXY low, high;                 // their box
  };
  struct Item {
    Kind kind = Kind::kText;
    int pen = 0;
    std::string text;  // kText
    std::vector<Piece> pieces;
  };
  struct Bounds {
    PlotXY low, high;  // low above high: nothing left to cut
  };
  static Piece PieceOf(std::vector<std::string> points);
  void Add(Kind kind, int pen, std::vector<std::string> points);
  void Rebound(size_t item);
  std::vector<Item> items_;
  // Each item's box, kept beside the items: a fill scans these alone to find what it meets.
  std::vector<Bounds> bounds_;
};

}  // namespace hpgl
