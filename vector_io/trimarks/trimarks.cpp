// trimarks ("regP"): registration marks, the small targets a printer aligns the plates of a
// separation by: a black disc with a white disc inside and a cross through both. A mark is a
// tool object that keeps only its bounds and a few header fields; the host sends its owner a
// drawing message whenever it draws it, and the mark is drawn through the procedure table in
// force, so it appears on the screen, on paper, on every plate and in the exports alike. Its
// colours carry the registration flag, which the outputs that make plates print on all of them.
#include <cstring>

#include "host/color.h"
#include "host/object.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

namespace {

constexpr int kHostCursor = 5;
constexpr Fixed kQuarter = kFixedOne / 4;        // the pen of the cross
constexpr Fixed kHalfSide = 8 * kFixedOne;       // from the click to the mark's top-left
constexpr Fixed kSide = 17 * kFixedOne;          // a mark is 17 by 17 units at 100 %
constexpr uint8_t kMarkFillPattern = 3;
constexpr uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kEmpty[8] = {};

// The message being answered; kept around nested calls (a draw inside a draw).
ToolParams* g_params = nullptr;

enum class Axis { kH, kV };

// A length made a whole number of window pixels at the current zoom, back in document units.
Fixed SnapToPixels(Fixed length, Axis axis) {
  if (axis == Axis::kH) return HostPixelsToDocH(HostCall572(length));
  return HostPixelsToDocV(HostCall571(length));
}

// The header fields a mark keeps: no pen of its own, the fill pattern the host paints its fill
// pass with.
void WriteHeader(int16_t object, uint8_t fillPattern) {
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  h->penWidth = 0;
  h->penHeight = 0;
  h->penWidthFraction = 0;
  h->penHeightFraction = 0;
  h->penPattern = 0;
  h->fillPattern = fillPattern;
}

ColorRecord RegistrationColor(uint16_t level) {
  const uint16_t rgb[3] = {level, level, level};
  ColorRecord c{};
  HostRgbWordsToColorEntry(rgb, &c);
  c.flags |= COLOR_REGISTRATION;
  return c;
}

// Sums of document coordinates saturate: a mark at the edge of the coordinate range (a damaged
// file, a far scroll) is drawn clipped, never through an overflow.
Fixed Sum(Fixed a, int64_t b, int64_t c = 0) { return SaturateFixed(int64_t{a} + b + c); }

Fixed Scaled(Fixed v, int numerator, int denominator) {
  return static_cast<Fixed>(static_cast<int64_t>(v) * numerator / denominator);
}

HostProc* DrawProcs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }

void Create(const ObjectRequest& request) {
  LongPt p{request.bounds.top, request.bounds.left};
  HostGetSnappedPoint(&p, 1);
  LongRect r{};
  r.top = Sum(p.v, -int64_t{SnapToPixels(kHalfSide, Axis::kV)});
  r.left = Sum(p.h, -int64_t{SnapToPixels(kHalfSide, Axis::kH)});
  r.bottom = Sum(r.top, SnapToPixels(kSide, Axis::kV));
  r.right = Sum(r.left, SnapToPixels(kSide, Axis::kH));
  HostSetObjectBounds(&r, request.object);
  WriteHeader(request.object, kMarkFillPattern);
}

// A disc of `eighths` eighths of the mark's half sides about the centre, grown by half the pen.
LongRect Disc(const LongPt& centre, Fixed rx, Fixed ry, int eighths, Fixed halfPen) {
  const Fixed a = SnapToPixels(Scaled(rx, eighths, 8), Axis::kH);
  const Fixed b = SnapToPixels(Scaled(ry, eighths, 8), Axis::kV);
  return LongRect{Sum(centre.v, -int64_t{b}, -int64_t{halfPen}), Sum(centre.h, -int64_t{a}, -int64_t{halfPen}),
                  Sum(centre.v, b, halfPen), Sum(centre.h, a, halfPen)};
}

void DrawFill(const ObjectRequest& request) {
  HostProc* procs = DrawProcs();
  auto* port = reinterpret_cast<PortRecord*>(HostGetValueLong(HV_PORT));
  if (!procs || !port) return;
  DrawProc<DP_SET_PEN_SIZE>(procs)(kQuarter, kQuarter);
  Fixed penWidth;  // a packed field: read by value
  std::memcpy(&penWidth, reinterpret_cast<const uint8_t*>(port) + offsetof(PortRecord, penWidth), sizeof penWidth);
  const Fixed halfPen = penWidth / 2;
  const ColorRecord black = RegistrationColor(0), white = RegistrationColor(0xFFFF);
  WriteHeader(request.object, kMarkFillPattern);

  const LongRect b = request.bounds;
  LongPt centre{};
  HostLongRectToRect(&b, &centre);
  // Through the window and back: the centre falls on a pixel, as the discs' radii do.
  const int32_t window = HostDocToWindowPoint(&centre);
  HostWindowToDocPoint(static_cast<int16_t>(window & 0xFFFF), static_cast<int16_t>(window >> 16), &centre);
  const Fixed rx = static_cast<Fixed>((static_cast<int64_t>(b.right) - b.left) / 2);
  const Fixed ry = static_cast<Fixed>((static_cast<int64_t>(b.bottom) - b.top) / 2);

  const LongRect outer = Disc(centre, rx, ry, 5, halfPen);
  DrawProc<DP_SET_DASH_MODE>(procs)(0);
  DrawProc<DP_SET_OVERPRINT>(procs)(0);
  DrawProc<DP_SET_FILL_STYLE>(procs)(kSolid, &black, &white);
  DrawProc<DP_SET_PEN_STYLE>(procs)(kSolid, &black, &white);
  DrawProc<DP_SET_PEN_SIZE>(procs)(0, 0);
  DrawProc<DP_OVAL>(procs)(kDrawFill, &outer);

  const LongRect inner = Disc(centre, rx, ry, 3, halfPen);
  DrawProc<DP_SET_FILL_STYLE>(procs)(kEmpty, &black, &white);
  DrawProc<DP_OVAL>(procs)(kDrawFill, &inner);

  DrawProc<DP_SET_PEN_SIZE>(procs)(kQuarter, kQuarter);
  const LongPt across0{centre.v, Sum(b.left, -int64_t{halfPen})}, across1{centre.v, Sum(b.right, halfPen)};
  DrawProc<DP_LINE>(procs)(&across0, &across1);
  const LongPt down0{Sum(b.top, -int64_t{halfPen}), centre.h}, down1{Sum(b.bottom, halfPen), centre.h};
  DrawProc<DP_LINE>(procs)(&down0, &down1);
}

// The outline pass draws the bounds only while the host asks for outlines (a selection being
// dragged, an outline view); otherwise the fill pass has drawn the whole mark.
void DrawOutline(const ObjectRequest& request) {
  HostProc* procs = DrawProcs();
  if (!procs || (HostGetValueShort(HV_171) == 0 && HostGetValueShort(HV_312) == 0)) return;
  WriteHeader(request.object, static_cast<uint8_t>(HostCall50(kSolid)));
  DrawProc<DP_SET_PEN_SIZE>(procs)(kFixedOne, kFixedOne);
  const LongRect b = request.bounds;
  DrawProc<DP_RECT>(procs)(kDrawFrame, &b);
}

void SetCursor() {
  const auto instance = static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE));
  HostSetCursorHandle(LoadCursor(instance, MAKEINTRESOURCE(kHostCursor)));
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) { return 1; }

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  ToolParams* const previous = g_params;
  g_params = pb;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_DRAW_OUTLINE:
      if (const auto* request = MsgArgAs<ObjectRequest>(pb)) DrawOutline(*request);
      break;
    case TM_DRAW_FILL:
      if (const auto* request = MsgArgAs<ObjectRequest>(pb)) DrawFill(*request);
      break;
    case TM_CURSOR:
      SetCursor();
      break;
    case TM_MOUSE_DOWN:
      if (const auto* request = MsgArgAs<ObjectRequest>(pb)) Create(*request);
      break;
    default:  // TM_INIT keeps the dispatcher (above); TM_QUIT has nothing to free
      break;
  }
  g_params = previous;
}
