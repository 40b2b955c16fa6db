// The HPGL/2 side of hpglout: pages, pens, the text of each command, the plot scale, and the
// shapes the plotter cannot draw directly turned into cubic segments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/geometry.h"
#include "host/procs.h"
#include "host/services.h"

namespace hpgl {

// b - a, saturated at the 32-bit range (bounds of any size never overflow).
Fixed Span(Fixed a, Fixed b);

// A page in plotter units (1016 a inch).
struct Page {
  int32_t width;
  int32_t height;
};
// Index 0 (and anything out of 0..3) is A, then B, C, D.
Page PageSize(int index);

// The pen whose palette colour is nearest (Euclidean, in floating point) to the 16-bit colour;
// ties go to the lower pen, so white is pen 0.
int NearestPen(uint16_t red, uint16_t green, uint16_t blue);
// The same over fractional channels (a tie needs a channel halfway between two palette values).
int NearestPenOf(long double red, long double green, long double blue);

// How document points land on the plot: x = (h + dh) s, y = -(v + dv) s. The shift is 0 for a
// drawing right of and below the document origin (it keeps its place relative to the origin);
// a drawing reaching left of or above the origin is moved just far enough to start there,
// because the page holds only x >= 0 and y <= 0.
struct Frame {
  Frame(float s = 1.0f) : scale(s) {}  // NOLINT: a bare scale is a frame without a shift
  float scale;
  long double dh = 0, dv = 0;  // document units
};

// The largest magnitude a written coordinate may have: HPGL/2 coordinates lie in
// [-2^30, 2^30 - 1]; anything beyond is clamped to it.
constexpr long double kCoordLimit = 1073741823.0L;

// A coordinate or size as the plot file writes it ("%.2Lf"), clamped to the HPGL/2 range.
std::string Coord(long double value);
// The plotter coordinates of a document point (and of a device point, which the export draws
// at one unit a document unit).
std::string Point(const LongPt& p, const Frame& frame);
std::string Point(Fixed h, Fixed v, const Frame& frame);
std::string DevicePointText(long double x, long double y, const Frame& frame);

// "INIP100,100,W-100,H-100\nSC0,W,-H,0\nSP1\n".
std::string Header(const Page& page);
constexpr const char kTrailer[] = "SP0PG;";

// The shift that puts a drawing with these bounds on the page (Frame).
void PageShift(const LongRect& bounds, Frame* frame);
// The scale that fits a drawing with these bounds onto the page, after its shift: the smaller
// of H / (top + bottom) and W / (left + right) of the shifted bounds. False (no scale) when
// either sum is 0, as for an empty drawing: there is nothing to scale.
bool PageScale(const LongRect& bounds, const Page& page, Frame* frame);

// A low-level polygon of device points: "PAPUx,y\nPD" for point 0, "x,y,\n" for the others and,
// when flags & 2, point 0 again; the last two characters cut. Empty for no points.
std::string LowPolygonText(const DevicePoint* points, int32_t count, int16_t flags, const Frame& frame);

// One pen-down run through points already written as plot coordinates: "PAPU" p0 "\nPD", then
// "p,\n" for each further point, the last two characters cut, then "PU\n" (the polygon form).
std::string RunText(const std::vector<std::string>& points);

// The edges a plot has drawn, by pen: the screen paints a line drawn twice over the same place
// (a frame after a fill, the edge two faces share) once, and so does the plot. Edges are compared
// as written (plot coordinates), either way round.
class PlottedEdges {
 public:
  // The parts of the run `points` (pen `pen`) not drawn before, as runs of two or more points,
  // and those edges marked drawn. A run drawn before in full gives nothing.
  std::vector<std::vector<std::string>> NotYetDrawn(int pen, const std::vector<std::string>& points);
  // True the first time a figure (a frame or a fill command) is met with this pen.
  bool FirstTime(int pen, const std::string& figure);
  // An edge ("a;b", the lesser point first) or a figure is no longer on the plot: drawn again,
  // it is plotted again.
  void Forget(int pen, const std::string& key);
  void Clear() {
    edges_.Clear();
    figures_.Clear();
  }

 private:
  // A set of strings kept in one block of characters and found through an open table: a plot
  // of thousands of shapes marks hundreds of thousands of edges, which as separate strings in
  // a node set cost an allocation each and a walk through scattered memory on every lookup.
  class KeySet {
   public:
    // True when `key` was not in the set (it is now).
    bool Insert(std::string_view key);
    void Erase(std::string_view key);
    void Clear();

   private:
    struct Entry {
      uint64_t hash;
      uint32_t offset, length;
      bool live;
    };
    // The slot holding `key`, or the empty slot where it would go.
    size_t Find(std::string_view key, uint64_t hash) const;
    void Grow();
    std::string chars_;
    std::vector<Entry> entries_;
    // 0: empty; else the hash's top half over an index into entries_ plus 1, so that a probe
    // passes over other keys without reading their entries.
    std::vector<uint64_t> slots_;
  };
  // "PEN:" then the key, in a buffer kept from call to call.
  std::string_view Tagged(int pen, std::string_view a, std::string_view b = {}, std::string_view c = {});
  std::string key_;
  KeySet edges_;
  KeySet figures_;
};

// The characters of a label: the label terminator (0x03) cannot be plotted and would end the
// label early, so it is left out.
std::string LabelText(const char* text, int count);

// Cubic segments (four points each) of a rounded rectangle (corner diameters cw, ch; 0 and 0 for
// plain corners) or an oval, clockwise from the middle of the top side (plain corners: from the
// top-left corner). A new PointList handle, 0 when it could not be allocated.
HostHandle ShapeToBeziers(const LongRect& r, Fixed cw, Fixed ch, bool oval);
// The arc of r's ellipse from startDeg (degrees clockwise from twelve o'clock) through sweep
// degrees (negative: counter-clockwise), as quarter arcs and one partial arc turned into place.
// A new PointList handle, 0 when there is nothing to draw or it could not be allocated.
HostHandle ArcToBeziers(const LongRect& r, int16_t startDeg, int16_t sweep);
// The wedge the same arc paints when filled: the arc, then straight to the centre and back to
// where the arc starts, as one closed list.
HostHandle WedgeToBeziers(const LongRect& r, int16_t startDeg, int16_t sweep);

}  // namespace hpgl
