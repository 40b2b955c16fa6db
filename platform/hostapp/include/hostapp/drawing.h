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
#include "win/types.h"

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
  int movedScrolls = 0;    // scrolls that moved the window's pixels and drew the new strips only
  int endTracking = 0;
  int paintPassBegin = 0;  // HostPaintPass(passes, 1)
  int paintPassEnd = 0;    // HostPaintPass(passes, 0)
  int paintDone = 0;
  int paintPassErrors = 0; // a pass ended that was not begun, or begun inside another
  int invalidations = 0;   // HostInvalidateRect
  int previews = 0;        // HostDrawPreview
  int mousePolls = 0;      // HostIsMouseDown and HostMouseStillDown
  int turnedStrings = 0;   // strings drawn through DrawProcTable slot 45
};
DrawingCounters GetDrawingCounters(Host& host);
void ResetDrawingCounters(Host& host);

// Called on every poll of the mouse button (HostIsMouseDown, HostMouseStillDown) after the
// scripted user's next action was taken: the moment a test looks at the feedback mid-gesture.
void SetTrackingPollHook(Host& host, std::function<void()> hook);

// HostPaintNeedsDefault answers nonzero for every pass while this is on, so exporters hand every
// primitive to the host's procedure.
void SetPaintNeedsDefault(Host& host, bool on);

// The user's snap grid on both axes (HV_140 the spacing, HV_141 both flags), as the grid manager
// sets it; 0 (the default) turns snapping off.
void SetSnapGrid(Host& host, Fixed spacing);
// Drags of the tools that ask (HostTestState549) start from the middle of the shape.
void SetCentreDrag(Host& host, bool on);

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
// Draws the whole document through the tables in force into `dc` in document units (the
// document origin at device (0, 0), one device unit per unit), whatever the view; the port is
// put back afterwards. False without a running host or a DC. LINKHOST renders metafiles so.
bool DrawDocumentInDc(Host& host, HDC dc);
// The union of the bounds of the objects of every shown layer, in document units (what the file
// tools' filetool::DrawingBounds answers through the services); false when there is none.
bool ShownBounds(Host& host, LongRect* bounds);
// The script's `render PATH [W H]` and `dxhost render`: RenderToPng at width x height (0 x 0: the
// drawing window's size), and on success "rendered PATH WxH" added to `out`.
bool RenderPicture(Host& host, const std::string& path, int width, int height, std::string* out, std::string* error);

// A gesture in the drawing, as a user makes it with the picked tool (docs/drawing-pipeline.md,
// "Gestures"). What the host does depends on the tool's kind:
// - a creating tool (kind bit 0x0001): the host makes a new object at the press point and sends
//   TM_MOUSE_DOWN. A tool that follows the mouse itself returns with the button up and keeps
//   the object it made; one that returns with the button still down leaves the drag to the
//   host, which follows it to the release and sizes the object to the dragged rectangle;
// - an editing tool (kind 0x1004): TM_EDIT_MOUSE_DOWN with the press in window pixels;
// - any other kind takes no gestures: the call fails.
// Around the tool's message the drawing state for feedback is in force (NOT-XOR, a one-pixel
// pen, the drawing window through the view); capture, feedback and the queued mouse and key
// messages end with the gesture.
struct GestureResult {
  bool edit = false;        // the tool got TM_EDIT_MOUSE_DOWN
  int32_t reply = 0;        // the tool's reply
  ObjectNumber object = 0;  // a creating gesture: the object it left, 0 when none stayed
};
// kGestureCentre holds no key: it is the host's "drag from the middle" state (HostTestState549),
// in force for that gesture only.
enum GestureKeys : unsigned { kGestureCtrl = 1, kGestureShift = 2, kGestureAlt = 4, kGestureCentre = 8 };

// The user holds `keys`, presses at the first document point of `path`, moves through the
// others (mapped to window pixels through the view, in steps of a few pixels) and releases at
// the last. False with `error` when the gesture cannot be made with this tool.
bool Gesture(Host& host, int tool, const std::vector<LongPt>& path, unsigned keys, GestureResult* result,
             std::string* error);

// The same gesture from a hand the test already queued in the scripted user (keys, then a
// press, then what the mouse does): answers the object a creating gesture left, 0 when none;
// `error` is set when the gesture could not start.
ObjectNumber PressWithTool(Host& host, int tool, std::string* error);
// The same, with all the gesture gave (an editing tool's reply); false when it could not start.
bool PressWithTool(Host& host, int tool, GestureResult* result, std::string* error);

// Script commands of the pipeline (docs/dxhost.md): "render FILE.png [WIDTH HEIGHT]" and
// "view ZOOM [SCROLLH SCROLLV]". Answers 0 when `words` is not one of them, 1 when it ran, -1
// with `error` when it failed.
int DrawingScriptCommand(Host& host, const std::vector<std::string>& words, std::string* out,
                         std::string* error);

}  // namespace hostapp
