// The drawing pipeline's state, shared by its files: the three procedure tables and their
// captures, the port, the view of the drawing window, the exclusive-or feedback layer, the output
// stream and the tracking state. Private to the library.
//
// One host runs at a time, and the procedures in the tables are called by tools with no context,
// so the pipeline is one object that StartDrawing makes when the host starts and StopDrawing
// frees when it stops.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/arrow.h"
#include "host/pen.h"
#include "host/port.h"
#include "host/procs.h"
#include "hostapp/drawing.h"
#include "hostapp/smartmouse.h"
#include "state.h"
#include "win/types.h"

namespace hostapp {

using DrawTable = std::array<HostProc, kDrawProcSlots>;
using RenderTable = std::array<HostProc, kRenderProcSlots>;
using OutputTable = std::array<HostProc, kOutputProcSlots>;

// What exclusive-or drawing left on the drawing window: every figure drawn under an XOR raster
// operation toggles; a figure drawn an even number of times is gone. Figures are kept in
// document units, exactly as the procedures received them, so "drawn twice" means the same
// figure and not two figures that happen to round to the same pixels.
class FeedbackLayer {
 public:
  // `pattern`: the 8 rows the figure was drawn with (all bits set for a solid figure).
  void Toggle(const FeedbackShape& shape, const uint8_t pattern[8]);
  bool Empty() const { return shapes_.empty(); }
  std::vector<FeedbackShape> Visible() const;
  void Clear() { shapes_.clear(); }

 private:
  struct Entry {
    FeedbackShape shape;
    std::array<uint8_t, 8> pattern;  // the exclusive-or of the patterns drawn, never blank
  };
  std::map<std::vector<int64_t>, Entry> shapes_;  // key: kind, flags, coordinates
};

// The dash in force for the lines and frames the primitives draw (DrawProcTable slots 8, 9, 10;
// dash_stroke.cpp).
struct DashState {
  DashRecord dash{};  // count 0: solid
  Fixed phase = 0;    // document units into the pattern where every line starts
  bool on = true;     // slot 8: 0 draws solid whatever the record says
};

// The pattern of DrawProcTable slot 2 (primitives_pattern.cpp): in force from the slot's call
// to the next BeginFeedback or HostEndTracking.
struct PatternState {
  bool on = false;
  uint8_t rows[8] = {};  // a byte a pixel row, the top bit leftmost
  COLORREF fore = 0;     // set bits
  COLORREF back = 0;     // clear bits
  bool single = false;   // all bits set or all clear, with that colour's record given:
  ColorRecord color{};   // the record (flags and inks as given)
};

// What the layer being drawn does to its objects' colours (render.cpp, LayerInkFor): set by the
// document walk for each layer and cleared after it, so only the drawing of layers is affected.
struct LayerInk {
  bool overridden = false;  // every colour becomes `color`
  bool grayed = false;      // every colour goes halfway to the white of the paper
  COLORREF color = 0;
};

struct Pipeline {
  Host::State* s = nullptr;
  // The objects being drawn, outermost first, each with the capture depth it was entered at:
  // the walk's guard against an object that holds itself.
  std::vector<std::pair<int16_t, size_t>> drawing;

  // The host's own tables and the captures pushed over them (innermost last).
  DrawTable draw{};
  RenderTable render{};
  OutputTable output{};
  std::vector<std::unique_ptr<DrawTable>> drawCaptures;
  std::vector<std::unique_ptr<RenderTable>> renderCaptures;

  PortRecord port{};
  View view;
  uint16_t windowDc = 0;  // the drawing window's device context (0 without a window system)
  WNDPROC windowProc = nullptr;  // the drawing window's class procedure, behind the host's
  int windowWidth = 780;  // the drawing window's client size in pixels
  int windowHeight = 560;

  // Feedback: between BeginFeedback and the end of the gesture, figures drawn under an XOR
  // raster operation go to the drawing window and into the layer.
  bool feedback = false;
  // The heads SetArrow (slot 14) announced for the next line or polygon drawn through the draw
  // table: bytes 0 to 29 of its ArrowType are the head, word +30 the ends (docs/host.md).
  bool arrowsAnnounced = false;
  ArrowheadRecord announcedHead{};
  uint16_t announcedEnds = 0;
  FeedbackLayer xorLayer;

  // The output stream of HostBeginOutputToFile (a file handle of the kernel's table).
  int outputFile = -1;
  // The file of the TM_EXPORT being sent (-1 outside one): HostPrintPages(0, ...) writes into it
  // when no other output stream is open.
  int exportFile = -1;
  bool outputFailed = false;

  // Paint passes.
  bool paintNeedsDefault = false;
  int paintPassOpen = 0;
  // BeginPass/EndPass save and restore the port; so do HostBeginDrawInDC/HostEndDrawInDC,
  // with the feedback state.
  std::vector<PortRecord> passSaved;
  struct SavedDrawing {
    PortRecord port;
    bool feedback;
    DashState dash;
  };
  std::vector<SavedDrawing> dcSaved;

  // Tracking.
  bool centreDrag = false;  // HostTestState549: drags that start from the middle
  // A gesture's hand holds document points: when the view scrolls under it, it moves with them.
  bool handFollowsDocument = false;
  bool previewing = false;
  std::function<void()> pollHook;

  // Tracked points (services_smartmouse.cpp): the call that hands the dragged point to the tools
  // that asked, and what they answered.
  struct Track {
    int depth = 0;              // HostTestState720 is nonzero while a call runs
    bool hasAnchor = false;     // HostCall721
    LongPt anchor{-1, -1};
    int16_t gestureObject = 0;  // HostCall728: the object the gesture makes or drags
    int16_t state722 = 0;
    std::vector<FeedbackShape> lines;  // the feedback lines drawn now
  } track;
  TrackedPointRecord tracked;

  DrawingCounters counters;
  DashState dash;
  PatternState pattern;
  // Slot 4's pen style (primitives_pattern.cpp): while on, strokes take it instead of `pattern`.
  PatternState penStyle;
  LayerInk layerInk;
  // The inks the output table's layer bracket (slots 3 and 4) put aside, innermost last.
  std::vector<LayerInk> layerInkKept;
  // A slide show's bracket (DrawProcTable slots 52 and 53, services_slides.cpp): the port and
  // drawing state as they were before it, innermost last.
  std::vector<SavedDrawing> showSaved;
  std::vector<int> savedClips;  // SaveDC levels of slot 49, innermost last
};

// The running pipeline; nullptr when no host runs.
Pipeline* ThePipeline();

// The heads SetArrow announced for the next line or open polygon (primitives.cpp), taken for
// `path` (they are for one path): its first and last points are moved back to the heads' bases;
// DrawAnnouncedHeads draws the heads through the table in force after the path. Word +30 of the
// ArrowType: bit 0 a head at the path's end, bit 1 at its start; a nonzero word with neither bit
// gives the end, where documents' lines carry theirs.
struct AnnouncedHeads {
  bool atStart = false, atEnd = false;
  ArrowheadRecord head{};
  LongPt start{}, startNext{}, end{}, endBefore{};
};
AnnouncedHeads TakeAnnouncedHeads(Pipeline& p, std::vector<LongPt>& path);
void DrawAnnouncedHeads(const AnnouncedHeads& h);

// A point in document units or device pixels, unrounded.
struct DPoint {
  double x, y;
};
// The points of a list the primitives were handed; none for a count that is not 1..2^20
// (primitives.cpp, shared with the PostScript driver).
std::vector<LongPt> ListPoints(const PointList* list);
// The smooth curve through the points (Catmull-Rom, as cubic segments of four points each); a
// list whose last point equals its first is closed.
std::vector<DPoint> SmoothCubics(const std::vector<DPoint>& p);

// --- render.cpp
// An object header's RGB colour words as a colour record (RGB, no CMYK, no name): the colours
// the host draws an object with and answers for it.
ColorRecord RgbRecord(const uint16_t rgb[3]);
// A colour as the layer being drawn shows it (the colour itself outside the document walk).
COLORREF LayerInkFor(COLORREF color);

// --- services_export.cpp: the point capture of HostBeginPointCapture .. HostEndPointCapture
bool PointCaptureOpen();
void CapturePoint(const LongPt& p);
// A cubic piece flattened into the capture, within `tolerance` units.
void CaptureCubic(const LongPt piece[4], long double tolerance);

// --- services_pathtype.cpp: the slots of turned and measured text (15, 17 to 20, 43, 45, 47, 72)
void FillPathTextSlots(HostProc* table);

// --- draw_tables.cpp
// Made when the host starts (before the tools load) and freed when it stops.
void StartDrawing(Host::State& s);
void StopDrawing(Host::State& s);
// The table in force (never null while the host runs).
HostProc* DrawTableInForce();
// A new capture of the primitive table (HostGetDrawProcs, HostGetOutputDrawProcs): a copy of the
// table in force, its slot 0 naming that table, made current until HostRestoreDrawProcs.
HostProc* PushDrawCapture();
// Slots 65, 66 and 71 of the host's own DrawProcTable (pen colour, fill colour, fill pattern;
// services_textwrap.cpp).
void FillColorSlots(HostProc* table);
// Whether a text-run slot holds the host's own procedure (primitives.cpp).
bool IsHostTextRun(HostProc proc);
HostProc* RenderTableInForce();
HostProc* OutputTableInForce();
// The host's output procedures: layer bracket, draw modes, the output stream, passes.
void FillHostOutputTable(OutputTable& table);
void BindTables();

// --- primitives_pattern.cpp: slot 2, and strokes in its pattern.
// Slots 2 (the fill style), 4 (the pen style) and 11 (overprint).
void FillPatternSlot(HostProc* table);
// The zoom (16.16) pixels are measured at: a DC drawing bracket's scale inside one, else the
// view's (tracking.cpp; HostPixelsToDocH and V, HostCall571 and 572).
double PixelZoom();
// Whether the 8 rows are all set (solid) or all clear (empty): such a pattern paints one colour.
bool UniformPattern(const uint8_t* rows, bool* solid);
// The colour record of slot 2's pattern while it is in force and paints one colour (a solid
// pattern's fore colour, an empty one's back colour): what an output that fills by colour
// records fills with in place of the port's fill colour; null otherwise.
const ColorRecord* FillStyleColor(const Pipeline& p);
// Strokes the device path pixel by pixel in the pattern in force; false (nothing drawn) when
// none is.
bool StrokePatterned(Pipeline& p, const std::vector<POINT>& path);
// A brush of the pattern for the fills while it is in force (the caller sets the DC's text colour to
// the pattern's fore colour and the background colour to its back colour).
HBRUSH CreateFillPatternBrush(const PatternState& pattern);

// --- primitives.cpp: the host's own DrawProcTable procedures.
void FillHostDrawTable(DrawTable& table);
// Puts the view's origin and scale and the drawing window's device context into the port.
void PortFollowView(Pipeline& p);
// Document point to device pixels through the port's origin and scale.
POINT PortToDevice(const PortRecord& port, const LongPt& pt);
// The width of the port's pen in device pixels, as the primitives create it (at least 1).
int PenPixels(const PortRecord& port);
// The line as the host's own line procedure strokes it (pen, pattern, dash), its heads left to
// the caller; the pen position moves to `to`.
void DrawLineWithoutHeads(const LongPt& from, const LongPt& to);
// `rect` grown by half the port's pen size, in device pixels; empty when it covers no pixel.
bool DeviceRectOf(const PortRecord& port, const LongRect& rect, bool growByPen, RECT* out);

// --- primitives_pen.cpp: slots 3 and 5, the pen and fill patterns and colours.
void FillPenSlots(HostProc* table);
// Slot 67 (a line's colours): primitives_line.cpp.
void FillLineSlots(HostProc* table);

// --- dash_stroke.cpp: the dash slots (8, 9, 10), the clip slots (49, 51) and dashed stroking.
void FillDashSlots(DrawTable& table);
// True while lines and frames are drawn dashed.
bool DashInForce(const Pipeline& p);
// The line from..to as the host's line draws it under the heads SetArrow announced (still in
// force): its ends moved back to the heads' bases. Nothing announced: unchanged.
void AnnouncedShaft(Pipeline& p, LongPt* from, LongPt* to);
// The pieces of a device polyline that the dash in force draws, in device pixels (closed: the
// last point joins the first). False when lines are drawn solid now. Pieces the pen cannot
// carry into the clip box of the port's device context are left out (the others are where they
// would be without it).
bool DashedPieces(const Pipeline& p, const std::vector<POINT>& path, bool closed,
                  std::vector<std::vector<POINT>>* pieces);
// Puts the object's own dash in force (slots 10 and 9 of the table in force) before it is drawn
// and answers whether it did; SolidAgain puts a solid line back after it.
bool PutObjectDash(Host::State& s, int16_t object);
// services_pointdrag.cpp: a line object whose header word +28 has bit 0x40 carries its dash
// behind its 46 bytes of data (a 16-bit count, then the lengths); that dash is put in force.
constexpr int64_t kLineDataSize = 46;
constexpr int16_t kLineDataDashBit = 0x40;
bool PutStoredLineDash(Host::State& s, int16_t object);
void SolidAgain();

// --- services_slides.cpp: DrawProcTable slots 22 (the device context to draw into), 52 and 53
// (a slide show's bracket).
void FillShowSlots(HostProc* table);

// --- render.cpp: the walk and the host's object procedures.
void FillHostRenderTable(RenderTable& table);
// Every visible layer's objects (within `area` when given) through the tables in force.
// With `visible`, the plain shapes the host draws itself that cannot reach it (their bounds
// `margin` and eight pen widths away) are left out; what else there is, is drawn.
void DrawDocument(Host::State& s, const LongRect* area, const LongRect* visible = nullptr, Fixed margin = 0);
// Draws the document on the drawing window afresh, as after a scroll; the feedback is gone.
void RepaintDrawingWindow(Pipeline& p);
// The view scrolled by (dx, dy) window pixels (already set): the pixels still in view move with
// it and only the strips that come into view are drawn, the picture a repaint gives. Without
// `wholePixels` (the view moved by a fraction of a pixel too) the window is repainted.
void ScrollDrawingWindow(Pipeline& p, int dx, int dy, bool wholePixels);
// Draws one object with the mode bits through the tables in force.
void DrawObjectMode(Host::State& s, int16_t mode, int16_t object);
// What the host's object procedures of the shapes and pictures draw: the object's primitive with
// its own dash in force.
void DrawPlainShape(Host::State& s, int16_t mode, int16_t object);
// The members of a group as the screen draws them (each with its draw mode, pen and attachment
// chain), or a compound's compound path alone; exporters reach it through HostDrawGroupMembers.
void DrawGroupMembers(Host::State& s, int16_t group);
// The mode bits the host draws an object with (OutputProcTable slot 5 of the host's table).
int16_t HostObjectDrawMode(Host::State& s, int16_t object);
bool IsComposite(Host::State& s, int16_t object);
void BindRender();

// --- tracking.cpp
void BindTracking();
// --- services_smartmouse.cpp
// The dragged point to every tool whose tool-table entry has bit 0x2000 of word +8
// (TM_TRACK_POINT), which may move it; `anchor` may be null.
void TrackPoint(Host::State& s, const LongPt* anchor, LongPt* point);
// The selection drag's point: while it is tracked HV_156 is 1, HV_295 holds the dragged bounds
// and HV_296 the grab point (the call's anchor), and `object` is the gesture's (HostCall728);
// answers the point the tools gave back.
LongPt TrackDraggedPoint(Host::State& s, const LongRect& bounds, const LongPt& grab, const LongPt& to, int16_t object);
// The feedback lines of the tracked point go (the end of a gesture).
void ClearTrackFeedback(Pipeline& p);
LongPt WindowToDoc(const View& view, int x, int y);
POINT DocToWindow(const View& view, const LongPt& pt);
// services_dash.cpp: the current unit's scale across `box` of the DC at `zoom` pixels a document
// unit, its zero at logical x `zeroX`.
void DrawUnitScale(Host::State& s, HDC dc, const RECT& box, double zoom, int zeroX);
// The ticks of a scale of `unit` pixels a unit in `minor` divisions across `box` (down it when
// `vertical`), its zero at logical `zero`: whole units the band's depth, the power-of-two levels
// a step each, the rest a quarter.
void DrawScaleTicks(HDC dc, const RECT& box, double unit, int minor, double zero, bool vertical);
// window_rulers.cpp: the drawing window's rulers, its children 7 (down the left side) and 8
// (along the top), shown while HV_104 is set. Sync shows, hides and sizes them and paints the
// shown ones afresh (after the drawing window was painted over them); DrawWindowRulers draws
// them into a picture of the window (dxhost render).
void StartWindowRulers(Host::State& s, HWND drawing);
void StopWindowRulers(Host::State& s);
void SyncWindowRulers(Pipeline& p);
void DrawWindowRulers(Host::State& s, HDC dc, const View& view, int width, int height);
// services_rulers.cpp: the grid (HV_143 apart while HV_148 is set) under the drawing, across
// width x height pixels of the view.
void DrawGrid(Host::State& s, HDC dc, const View& view, int width, int height);
// The frames of the drawing's pages, once the drawing size was set (HostDrawingSizeChanged).
void DrawPageFrames(Host::State& s, HDC dc, const View& view);
// The whole drawing in document units: the first page's corner to the far corner of the last
// page across and down, the overlaps counted once.
LongRect DrawingExtent(Host::State& s);
// The port's origin and (vertical) scale as a view.
View PortView(const PortRecord& port);

// --- bind_controls.cpp
void BindDialogControls();
void StartDialogs(Host::State& s);
// services_palettewin.cpp: the child palette class, the frames' brush and pen (HV_277, HV_281).
void StartControlWindows(Host::State& s);
void StopControlWindows(Host::State& s);
// services_palettewin.cpp: the default procedure of child palette windows (HostDefPaletteProc
// hands them on).
bool IsChildPalette(uint16_t window);
// services_palettewin.cpp: a double click on cell `cell` of the Colors palette: the colour
// manager's Color Info on a copy of that colour of the document's set.
void OpenColorInfoOnDocumentColor(Host::State& s, int cell);
intptr_t ChildPaletteDefProc(uint16_t window, uint16_t msg, uintptr_t wParam, intptr_t lParam);
void StopDialogs(Host::State& s);

// Reports a misuse or a missing piece through the host's failure path (no service number).
void PipelineFail(const std::string& what);

}  // namespace hostapp
