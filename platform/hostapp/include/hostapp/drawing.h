// The host's drawing pipeline as tests and dxhost drive it (docs/drawing-pipeline.md): the view
// of the drawing window, the exclusive-or feedback layer, gestures that a tool tracks itself,
// rendering to PNG, and the switches and counters tests use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/procs.h"
#include "hostapp/host.h"

namespace hostapp {

// The drawing window's view: a pixel of the window is 1/zoom document units; the document
// point (scrollV, scrollH) lies at the window's top-left corner.
struct View {
  Fixed zoom = kFixedOne;
  Fixed scrollH = 0;
  Fixed scrollV = 0;
};

// Sets the view (a zoom of 0 or below is refused: false). The port follows it.
bool SetView(Host& host, const View& view);
View GetView(Host& host);

// A figure the exclusive-or feedback left visible, in document units as it was drawn.
struct FeedbackShape {
  enum class Kind { Line, Rect, RoundRect, Oval, Arc, Polygon, SmoothPolygon, Bezier };
  Kind kind = Kind::Line;
  int16_t flags = 0;           // the shape slot's flags (lines: 0)
  std::vector<LongPt> points;  // lines: the two ends in the order first drawn; rectangles and
                               // ovals: top-left, bottom-right; arcs: those and (start, sweep)
                               // as one more point {start, sweep}; polygons: their points
  std::string Text() const;    // "line (10,20)-(30,40)" and so on, coordinates in units
};

// True when everything drawn in exclusive-or has been drawn again, so the window shows none of it.
bool FeedbackEmpty(Host& host);
std::vector<FeedbackShape> VisibleFeedback(Host& host);

// What the pipeline did, for tests. Reset with ResetDrawingCounters.
struct DrawingCounters {
  int beginFeedback = 0;   // BeginFeedback calls
  int feedbackFigures = 0; // primitives drawn under an XOR raster operation
  int autoScrolls = 0;     // HostAutoScroll calls that scrolled
  int endTracking = 0;
  int paintPassBegin = 0;  // HostPaintPass(passes, 1)
  int paintPassEnd = 0;    // HostPaintPass(passes, 0)
  int paintDone = 0;
  int paintPassErrors = 0; // a pass ended that was not begun, or begun inside another
  int invalidations = 0;   // HostInvalidateRect
  int previews = 0;        // HostDrawPreview
  int mousePolls = 0;      // HostIsMouseDown and HostMouseStillDown
};
DrawingCounters GetDrawingCounters(Host& host);
void ResetDrawingCounters(Host& host);

// Called on every poll of the mouse button (HostIsMouseDown, HostMouseStillDown) after the
// scripted user's next action was taken: the moment a test looks at the feedback mid-gesture.
void SetTrackingPollHook(Host& host, std::function<void()> hook);

// HostPaintNeedsDefault answers nonzero for every pass while this is on, so exporters hand every
// primitive to the host's procedure.
void SetPaintNeedsDefault(Host& host, bool on);

// Grid spacing of HostSnapPoint and HostConstrainPoint; 0 (the default) turns snapping off.
void SetSnapGrid(Host& host, Fixed spacing);

// The host's own tables (what is in force when nothing is captured).
HostProc* HostDrawTable(Host& host);
HostProc* HostRenderTable(Host& host);
HostProc* HostOutputTable(Host& host);

// True when the output stream failed to take bytes since it was opened.
bool OutputFailed(Host& host);

// Draws the whole document through the tables in force into a width x height picture (white
// background, the current view) and writes it as PNG. False with `error` when the size is not
// 1..8192 on each side or the file cannot be written.
bool RenderToPng(Host& host, const std::string& path, int width, int height, std::string* error);

// The user presses the mouse in the drawing with `tool` and the tool follows the gesture itself
// (its TM_MOUSE_DOWN runs the drag loop on the scripted mouse). The script's next mouse action
// must press the left button. Answers the object the gesture left, 0 when none; `error` is set
// when the gesture could not start.
ObjectNumber PressWithTool(Host& host, int tool, std::string* error);

// Script commands of the pipeline (docs/dxhost.md): "render FILE.png [WIDTH HEIGHT]" and
// "view ZOOM [SCROLLH SCROLLV]". Answers 0 when `words` is not one of them, 1 when it ran, -1
// with `error` when it failed.
int DrawingScriptCommand(Host& host, const std::vector<std::string>& words, std::string* out,
                         std::string* error);

}  // namespace hostapp
