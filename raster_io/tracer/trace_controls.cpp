// The Auto Trace Manager's own controls: the tolerance and corner sliders (a thumb dragged along
// a scale), and the sample, which shows a picture and, with Trace Sample checked, its trace with
// the settings the dialog shows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/bitmap.h"
#include "host/geometry.h"
#include "host/services.h"
#include "host/values.h"
#include "trace_manager.h"
#include "tracer.h"
#include "windows.h"

namespace tracer {
namespace {

// Paints and runs three child controls of a dialog: two vertical sliders and a sample box. A drag
// writes thumb rectangles into ShownRecord(); on release ValuesFromThumbs turns them into settings
// and RedrawSample repaints the box. PaintSample then loads a picture resource, traces a copy of
// it with those settings and draws the contours over the sample. The traced contours stay in
// g_samplePoints, which owns their handles until the next paint or ForgetSample. The exported
// window procedures at the end route messages here and pass the rest to the host.
constexpr int kThumbBitmap = 215;
constexpr int kToleranceBackground = 400;
constexpr int kCornerBackground = 401;
constexpr int kThumbLeft = 36;
constexpr int kScaleX = 15;
constexpr int kSampleWidth = 93, kSampleHeight = 85;   // the picture shown
constexpr int kTracedWidth = 96, kTracedHeight = 85;   // the area the trace is mapped into
constexpr int32_t kFewestCurvePoints = 10, kFewestPolygonPoints = 12;

// The zeroed struct makes a null bitmap measure 0 by 0.
SIZE BitmapSize(HBITMAP b) {
  BITMAP info{};
  if (b) GetObject(b, sizeof info, &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

void DrawBitmap(HDC dc, int id, int x, int y) {
  HBITMAP b = LoadBitmap(ManagerInstance(), MAKEINTRESOURCE(id));
  if (!b) return;
  const SIZE size = BitmapSize(b);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, b);
  BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(b);
}

// The thumb's rectangle with its middle at y: as wide as the thumb bitmap from x = 36, from
// y - 4 to y + 4.
Thumb ThumbAt(int y) {
  // Measured on the first call and kept; the fallback of 12 is kept too.
  static int width = 0;
  if (!width) {
    HBITMAP b = LoadBitmap(ManagerInstance(), MAKEINTRESOURCE(kThumbBitmap));
    width = b ? static_cast<int>(BitmapSize(b).cx) : 12;
    if (b) DeleteObject(b);
  }
  // At y = 0 the top is -4, so the thumb may overhang the control's edge by half its height.
  return Thumb{kThumbLeft, static_cast<int16_t>(y - 4), static_cast<int16_t>(kThumbLeft + width), static_cast<int16_t>(y + 4)};
}

// Centres the tick on x = 15. LineTo leaves out its end point, so length 5 runs from 13 to 18 and
// paints pixels 13 to 17.
void Tick(HDC dc, int y, int length) {
  MoveTo(dc, kScaleX - length / 2, y);
  LineTo(dc, kScaleX + length - length / 2, y);
}

void PaintSlider(HWND slider, HDC dc, bool corner) {
  RECT client{};
  GetClientRect(slider, &client);
  const int h = client.bottom;
  DrawBitmap(dc, corner ? kCornerBackground : kToleranceBackground, 0, 0);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveTo(dc, kScaleX, 1);
  LineTo(dc, kScaleX, h);
  Tick(dc, 1, 20);
  Tick(dc, h - 1, 20);
  if (corner) {
    // Rounded up, so no extra tick lands near the end: h = 90 gives 15, with ticks at 15, 30, 45,
    // 60 and 75.
    const int every = (h + 5) / 6;
    for (int y = every; y < h - 1; y += every) Tick(dc, y, 5);
  } else {
    Tick(dc, (h + 1) / 2 + 1, 15);
    // Quarters get longer ticks than the eighths below; where both fall on one row the longer tick
    // still shows.
    for (int every = (h + 3) / 4, y = every; y < h - 1; y += every) Tick(dc, y, 10);
    for (int every = (h + 7) / 8, y = every; y < h - 1; y += every) Tick(dc, y, 5);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  const Thumb thumb = ReadThumb(ShownRecord(), corner);
  DrawBitmap(dc, kThumbBitmap, thumb.left, thumb.top);
  if (corner && !IsWindowEnabled(slider)) HostDrawButtonFrame(static_cast<HostWinHandle>(dc), &client);
}

// The drag of the thumb: it follows the pointer while the button is down, held inside the
// control (the corner thumb at the next sixth); the value is worked out at the release.
void DragThumb(HWND slider, LPARAM lParam, bool corner) {
  const Thumb thumb = ReadThumb(ShownRecord(), corner);
  const RECT r{thumb.left, thumb.top, thumb.right, thumb.bottom};
  const POINT press{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  // Only a press on the thumb starts a drag; a click elsewhere on the scale does nothing.
  if (!PtInRect(&r, press)) return;
  RECT client{};
  GetClientRect(slider, &client);
  const int h = client.bottom;
  SetCapture(slider);
  // No clamped y can equal this, so the first pass always places the thumb, centred on the pointer
  // even if it has not moved.
  int last = INT32_MIN;
  while (HostIsMouseDown()) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(slider, &p);
    int y = std::clamp<int>(p.y, 0, h);
    if (corner && y != 0) {
      // Rounds up to a sixth: with h = 90, y = 31 becomes 45. With h = 92 a sixth is 15 and y = 91
      // would give 105, hence the cap at h. The minimum of 1 avoids dividing by zero in a very low
      // control.
      const int sixth = std::max(1, h / 6);
      y = std::min(h, (y + sixth - 1) / sixth * sixth);
    }
    if (y == last) continue;
    last = y;
    WriteThumb(ShownRecord(), corner, ThumbAt(y));
    InvalidateRect(slider, nullptr, FALSE);
    // Paints at once, since the loop does not return to the dialog's message loop between moves.
    UpdateWindow(slider);
  }
  if (GetCapture() == slider) ReleaseCapture();
  // Must come before RedrawSample, which traces with the values stored in the record.
  ValuesFromThumbs();
  RedrawSample(GetParent(slider));
  InvalidateRect(slider, nullptr, FALSE);
  UpdateWindow(slider);
}

LRESULT SliderMessage(HWND slider, UINT msg, WPARAM wParam, LPARAM lParam, bool corner) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(slider, &ps);
      PaintSlider(slider, dc, corner);
      EndPaint(slider, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST:
      // Every point counts as client area, so button presses reach this procedure.
      return HTCLIENT;
    case WM_LBUTTONDOWN:
      DragThumb(slider, lParam, corner);
      return 0;
    default:
      return HostCallControlProc(static_cast<HostWinHandle>(slider), static_cast<uint16_t>(msg), wParam, lParam);
  }
}

// ---- The sample ---------------------------------------------------------------------------------

std::vector<HostHandle> g_samplePoints;  // the traced sample's fitted contours

// A ZPTOBJ picture of the module: a 1-bit bitmap block, checked before it is used.
struct Picture {
  HGLOBAL loaded = 0;
  // Points into the locked resource, as bits does, so neither may be used after FreePicture. Null
  // means there is no usable picture.
  const PaintObjectData* block = nullptr;
  Bits bits;
};

// A block that fails the check leaves loaded set, so the caller must call FreePicture either way.
Picture LoadPicture(const char* name) {
  Picture p;
  HRSRC found = FindResource(ManagerInstance(), name, "ZPTOBJ");
  p.loaded = found ? LoadResource(ManagerInstance(), found) : HGLOBAL{0};
  const auto* block = p.loaded ? static_cast<const PaintObjectData*>(LockResource(p.loaded)) : nullptr;
  if (block && BitmapBlockValid(block, SizeofResource(ManagerInstance(), found)) && block->info.biBitCount == 1) {
    p.block = block;
    p.bits = Bits{const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(block) + block->rowsOffset),
                  block->info.biWidth, block->info.biHeight, block->rowStride};
  }
  return p;
}

void FreePicture(Picture& p) {
  if (p.loaded) {
    UnlockResource(p.loaded);
    FreeResource(p.loaded);
  }
  p = {};
}

void DrawPicture(HDC dc, const Picture& p, int width, int height) {
  if (!p.block) return;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(&p.block->info);
  StretchDIBits(dc, 0, 0, width, height, 0, 0, p.block->info.biWidth, p.block->info.biHeight,
                reinterpret_cast<const uint8_t*>(p.block) + p.block->rowsOffset, info, DIB_RGB_COLORS, SRCCOPY);
}

// The picture's contours followed and fitted with the dialog's settings: in curve form without
// Centerline (10 points or more fitted), in polygon form with it (12 or more).
void TraceSample(const Picture& p) {
  if (!p.block) return;
  // TraceOneContour clears the pixels it follows, so it works on a copy and the resource's rows
  // stay unchanged.
  std::vector<uint8_t> copy(p.bits.Size());
  std::memcpy(copy.data(), p.bits.data, copy.size());
  Bits bits{copy.data(), p.bits.width, p.bits.height, p.bits.stride};
  const TraceSettings s = FromRecord(ShownRecord());
  const int16_t command = s.centerline ? kPolygonCommand : kCurveCommand;
  const int32_t fewest = s.centerline ? kFewestPolygonPoints : kFewestCurvePoints;
  size_t scanFrom = 0;
  for (;;) {
    HostHandle points = 0;
    const int32_t followed = TraceOneContour(bits, &points, command, &scanFrom);
    if (followed <= 0) break;  // nothing left, or memory ran short
    const auto* list = static_cast<const PointList*>(HostLockHandle(points));
    // A contour that is too short is dropped; its pixels are already cleared, so the loop still
    // moves on.
    if (!list || list->count < fewest) {
      HostFreeHandle(points);
      continue;
    }
    HostFitCurves(&points, s.tolerance, s.fixedEnds, s.smooth, s.corners, s.fitValue, s.cornerLevel, s.cornerLevel2);
    // The fit receives the handle's address and may change it, so the list is locked again and the
    // earlier pointer is not reused.
    auto* fitted = points ? static_cast<PointList*>(HostLockHandle(points)) : nullptr;
    if (HostMemError() != 0 || !fitted || fitted->count < 4 || fitted->count % 4 != 0) {
      if (points) HostFreeHandle(points);
      // A memory error ends the trace but keeps the contours gathered so far; any other rejected
      // fit skips just this contour.
      if (HostMemError() != 0) break;
      continue;
    }
    // A fitted contour whose head is clear is mapped into the preview area; any other is left.
    uint8_t head[4];
    std::memcpy(head, fitted, sizeof head);
    if (head[0] | head[1] | head[2] | head[3]) {
      HostFreeHandle(points);
      continue;
    }
    // Sides in 16.16, height before width: 85 << 16 is 5570560.
    const LongRect area{0, 0, kTracedHeight << 16, kTracedWidth << 16};
    MapToSource(fitted->Points(), fitted->count, area, bits.width, bits.height);
    // The list owns the handle from here on.
    g_samplePoints.push_back(points);
  }
}

void PaintSample(HWND box, HDC dc) {
  RECT client{};
  GetClientRect(box, &client);
  // Keeps the trace within 96 by 85. The picture is 93 wide, so three white columns remain at its
  // right.
  IntersectClipRect(dc, 0, 0, kTracedWidth, kTracedHeight);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Picture shown = LoadPicture("PAINTOBJ");
  DrawPicture(dc, shown, kSampleWidth, kSampleHeight);
  FreePicture(shown);
  // Runs on every paint, even with tracing off; otherwise each repaint would add another set of
  // contours.
  ForgetSample();
  if (!ShownRecord().traceSample) return;
  Picture traced = LoadPicture(ShownRecord().centerline ? "CENTER" : "OUTLINE");
  TraceSample(traced);
  FreePicture(traced);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  for (HostHandle h : g_samplePoints) HostCall924(static_cast<HostWinHandle>(dc), h);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

void ForgetSample() {
  for (HostHandle h : g_samplePoints) HostFreeHandle(h);
  // Emptying the list keeps a second call from freeing the same handles again.
  g_samplePoints.clear();
}

void RedrawSample(HWND dialog) {
  if (HostTestState559()) return;
  if (HWND box = GetDlgItem(dialog, kSampleBox)) {
    InvalidateRect(box, nullptr, FALSE);
    // Forces the paint now, so the new trace is finished when this returns.
    UpdateWindow(box);
  }
}

}  // namespace tracer

DX_EXPORT LRESULT TOLERANCEBUTTONPROC(HWND slider, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tracer::SliderMessage(slider, msg, wParam, lParam, false);
}

DX_EXPORT LRESULT CORNERBUTTONPROC(HWND slider, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tracer::SliderMessage(slider, msg, wParam, lParam, true);
}

DX_EXPORT LRESULT SAMPLEDLGPROC(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(box, &ps);
      // Tracing happens inside the paint, so any repaint of the box repeats it.
      tracer::PaintSample(box, dc);
      EndPaint(box, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Skips the separate erase; PaintSample fills the background white itself.
      return 1;
    default:
      return HostCallControlProc(static_cast<HostWinHandle>(box), static_cast<uint16_t>(msg), wParam, lParam);
  }
}
