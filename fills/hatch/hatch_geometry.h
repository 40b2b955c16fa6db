// Hatch generation without the host: the family of lines laid over a box and each line cut to
// a shape. The module feeds it an object's bounds, kind and points and stores what it appends;
// the benchmark, the differential test and the fuzz target run it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "hatch_records.h"
#include "host/geometry.h"

namespace hatch {

enum class ShapeKind {
  kRect,       // keep the chord
  kRoundRect,  // param1 / param2: whole-unit corner diameters
  kOval,       // the ellipse inscribed in the box
  kWedge,      // param1: start, param2: delta, degrees clockwise from 12 o'clock
  kPolygon,    // points, closed
  kCurve,      // points, four per cubic, closed by a straight edge when the ends differ
};

struct Shape {
  ShapeKind kind = ShapeKind::kRect;
  LongRect box{};  // the object's bounds
  int16_t param1 = 0;
  int16_t param2 = 0;
  std::vector<LongPt> points;
};

// A sweep never makes more than this many lines; with the 16-bit piece count of a fill record
// (32767 pieces at most) it bounds the work a stored geometry can ask for.
constexpr int64_t kMaxSweepLines = 100000;
constexpr int kMaxPieces = 32767;

struct Sink {
  // Stores one piece; false ends the sweep (no memory). Pieces with equal ends never arrive.
  std::function<bool(const HatchSegment&)> append;
  // The host's busy cursor: called once per curve piece tested, and once per 4096 polygon edges
  // looked at (a line looks only at the edges that reach its level).
  std::function<void()> tick;
  // Called once when the sweep stops at its bounds with pieces or lines still to make (the record
  // full, or kMaxSweepLines lines made): the pieces made stay, and the user is to be told.
  std::function<void()> limit = {};
};

// Lays the family over the shape's box and appends the pieces of every line inside the shape.
// False when the geometry makes no lines (A = B = 0) or an append failed; the pieces appended
// stay. At most kMaxPieces pieces are appended; a sweep that would make more stops there, answers
// true and calls the sink's `limit`.
bool Generate(const HatchGeometry& geometry, const Shape& shape, const Sink& sink);

// The same, collecting the pieces.
std::vector<HatchSegment> GeneratePieces(const HatchGeometry& geometry, const Shape& shape);

}  // namespace hatch
