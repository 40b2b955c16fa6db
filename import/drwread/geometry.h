// DRW object outlines as points, and DRW units as token coordinates.
//
// Outlines are 16-bit points in DRW units (1/480 inch), relative to the object's position; the
// reader rotates, stretches and moves them (`PlacePoints`) before it maps them. The step
// 6.294 / 32 of the ellipse and arc tables is kept as the format's files were made with it,
// a little over a whole turn divided by 32, not 2π / 32.
#pragma once

#include <cstdint>
#include <vector>

namespace drw {

struct Pt {
  int16_t x = 0, y = 0;
  bool operator==(const Pt&) const = default;
};
using Points = std::vector<Pt>;

constexpr double kTurn = 6.294;         // the angle the format's tables take as a whole turn
constexpr double kUnit = 9830.4;        // one DRW unit in 16.16 points (0.15 point)
constexpr int32_t kOriginX = 20054016;  // DRW x 2040 (page origin added) is token x 0
constexpr int32_t kOriginY = 25952256;  // DRW y 2640 is token y 0

// c[k] = cos(k * 6.294 / 32) for k 0 to 7, c[8] = 0.
const double* CosineTable();

void Rectangle(int l, int t, int r, int b, Points* out);                // 5 points
void RoundRectangle(int l, int t, int r, int b, int diameter, Points* out);  // 32 points
void Ellipse(int l, int t, int r, int b, Points* out);                  // 33 points
// Kinds 0, 9, 13 and 14: ellipse bounds, start and end point; `exchange` for kind 14 and for
// an arc inside a compound of kind 17 (start and end exchanged).
void Arc(int kind, int l, int t, int r, int b, Pt start, Pt end, bool exchange, Points* out);
void ThreePointCurve(Pt a, Pt b, Pt c, bool closed, Points* out);  // 17 (18 closed)
void SmoothCurve(const Points& through, Points* out);             // 16n - 15
// The area a cubic segment's control polygon spans (integer half cross products), and the
// number of points the segment is flattened to for it.
int64_t BezierArea(Pt p0, Pt p1, Pt p2, Pt p3);
int BezierStepsForArea(int64_t area);
inline int BezierSteps(Pt p0, Pt p1, Pt p2, Pt p3) { return BezierStepsForArea(BezierArea(p0, p1, p2, p3)); }
void Bezier(const Points& path, bool closed, Points* out);

// Rotation in tenths of a degree about the pivot offset, stretch added to the width and
// height (w, h of the header bounds), then the move by the position and group offset.
struct Placement {
  int rotation = 0;
  int pivotX = 0, pivotY = 0;
  int width = 0, height = 0, stretchX = 0, stretchY = 0;
  int moveX = 0, moveY = 0;
};
void PlacePoints(const Placement& p, Points* points);

// DRW coordinates (page origin already added) and lengths to 16.16 points.
int32_t MapX(int x);
int32_t MapY(int y);
int32_t MapLength(double length);

}  // namespace drw
