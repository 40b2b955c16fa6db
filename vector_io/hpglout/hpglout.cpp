// hpglout ("HPGL"): the export-only file tool that writes the drawing, or the selection, as an
// HPGL/2 plot file. It asks for its options in the "HPGLDLG" dialog, then captures the host's
// drawing of the document through the procedure tables and writes one HPGL/2 command (or a few)
// per primitive through the host's output stream. Lines, rectangles (frame and fill) and labels
// are plotted directly; ovals, rounded rectangles and arcs become cubics, cubics become polygons
// (the host flattens them), and text objects are plotted as the outlines the text-to-curves
// tool makes of them. Colours go to the nearest of eight pens.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "capture.h"
#include "file_tool.h"
#include "hidden_lines.h"
#include "hpgl_plot.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

// Dialog controls and strings.
constexpr int kSelectedOnlyBox = 101;
constexpr int kScaleToPageButton = 102;
constexpr int kRetainSizeButton = 103;
constexpr int kPageCombo = 108;
constexpr int kHelpButton = 998;
constexpr UINT kFormatNameString = 100;
constexpr UINT kExtensionString = 101;
constexpr UINT kFirstPageString = 3100;
constexpr int kPageCount = 4;

constexpr filetool::FormatRow kFormats[] = {{0, kFormatNameString, kExtensionString, kFormatCodeExtension}};

HINSTANCE g_instance = 0;

// Options, kept while the tool is loaded; the dialog sets them on OK.
bool g_scaleToPage = true;
bool g_selectedOnly = false;
int g_pageIndex = 0;

// One export: where document points land on the plot.
hpgl::Frame g_frame;
int g_pen = 1;

PortRecord* Port() { return filetool::Capture().port; }
HostProc* DefaultProcs() { return filetool::Capture().defaultProcs; }
HostProc* TableInForce() {
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  return procs;
}

// What this plot has drawn, kept until the plot ends: an opaque fill drawn later hides what it
// covers (hidden_lines.h).
hpgl::PlotList g_list;

void Write(const std::string& text) { g_list.Text(text); }

void SelectPen(int pen) {
  if (pen == g_pen) return;
  Write("SP" + std::to_string(pen) + "\n");
  g_pen = pen;
}

void SelectLinePen() {
  PortRecord* port = Port();
  SelectPen(hpgl::NearestPen(port->lineColor.red, port->lineColor.green, port->lineColor.blue));
  Fixed width = port->lineWidth;  // a packed field: read by value
  if (width > kFixedOne) port->lineWidth = kFixedOne;
}

void SelectFillPen() {
  PortRecord* port = Port();
  SelectPen(hpgl::NearestPen(port->fillColor.red, port->fillColor.green, port->fillColor.blue));
}

PortState SavedState() {
  PortState state;
  std::memcpy(&state, &Port()->portState, sizeof state);
  return state;
}

// What this plot has drawn: a line the screen paints twice over the same place is plotted once.
hpgl::PlottedEdges g_drawn;

// Writes text with one call from one block of host memory; nothing when it cannot be allocated.
void WriteBlock(const std::string& text) {
  if (text.empty()) return;
  HostHandle block = HostAllocHandle(static_cast<int32_t>(text.size()), 2);
  if (!block) return;
  if (void* p = HostLockHandle(block)) {
    std::memcpy(p, text.data(), text.size());
    filetool::Write(static_cast<const char*>(p), static_cast<int32_t>(text.size()));
  }
  HostFreeHandle(block);
}

// The parts of a run of plot points not plotted before, in the current pen.
void PlotRun(const std::vector<std::string>& points) {
  for (auto& run : g_drawn.NotYetDrawn(g_pen, points)) g_list.Run(g_pen, std::move(run));
}

// Whether a fill pass paints over what lies under it, hiding it: a graded band and a white fill
// always, a plain fill while the port has a fill pattern (every pattern paints solid in the fill
// colour), and only in copy mode (a fill drawn exclusive-or, as a gradient's masking passes are,
// changes what lies under it instead of covering it). White covers too: the plotter has no white
// ink, but on the screen a white fill hides what it is drawn over.
bool PaintsOpaque(int16_t flags) {
  PortRecord* port = Port();
  int op = port->portState.rasterOp;  // packed fields: read by value
  const uint8_t pattern = port->portState.fillPattern;
  const uint16_t dc = port->dc;
  // Copy mode leaves the raster operation set on the device context itself in force.
  if (op == R2_COPYPEN && dc) op = GetROP2(static_cast<HDC>(dc));
  if (op != R2_COPYPEN) return false;
  if (flags & (kDrawBandFill | kDrawFillWhite)) return true;
  return (flags & kDrawFill) != 0 && pattern != 0;
}

hpgl::PlotXY PlotPoint(const std::string& text) { return hpgl::ParsePoint(text); }

// Hides what was plotted under the contours (plot coordinates, even-odd).
void CoverArea(std::vector<std::vector<hpgl::PlotXY>> contours) {
  hpgl::Area area;
  area.contours = std::move(contours);
  // The plot's pen is a unit wide, and the fill's outline and a frame along it reach the plot by
  // different flattenings and roundings to device points (each within about half a unit): a line
  // within a unit of the fill's edge is taken to lie on it.
  area.margin = 1.0 * g_frame.scale;
  g_list.Cover(area, &g_drawn);
}

void PlotPiece(const PointList* piece, void*) {
  if (!piece || piece->count < 2) return;
  std::vector<std::string> points;
  for (int32_t i = 1; i <= piece->count; ++i) points.push_back(hpgl::Point(piece->At(i), g_frame));
  PlotRun(points);
}

// A path of document points under the dash in force: its drawn pieces when a dash is in force
// (true), else nothing (false: the caller plots it whole).
bool PlotDashed(const std::vector<LongPt>& pts, bool closed) {
  if (pts.size() < 2) return false;
  std::vector<uint8_t> bytes(PointListSize(static_cast<int64_t>(pts.size())));
  auto* list = reinterpret_cast<PointList*>(bytes.data());
  list->count = static_cast<int32_t>(pts.size());
  std::memcpy(list->Points(), pts.data(), pts.size() * sizeof(LongPt));
  return HostForEachDashPiece(list, closed ? 1 : 0, &PlotPiece, nullptr) != 0;
}

// A curve's point list flattened by the host's point capture (HostCall627), one polygon a
// sub-path: each is a pen-down run of its own (a cubic that does not start where the one before
// it ended starts one), so the pen is lifted between the contours of a compound. A list whose
// count is not a multiple of four ends with a partial segment: it is not read.
class SubPaths {
 public:
  explicit SubPaths(const PointList* list) {
    PortRecord* port = Port();
    Fixed half[2] = {port->lineWidth / 2, port->lineWidth / 2};
    int32_t i = 1;
    while (list && i + 3 <= list->count) {
      HostBeginPointCapture(0);
      do {
        HostCall627(&list->At(i), half, 0, 0, 0);
        i += 4;
      } while (i + 3 <= list->count && list->At(i) == list->At(i - 1));
      int32_t count = 0;
      if (HostHandle captured = HostEndPointCapture(&count)) handles_.push_back(captured);
    }
  }
  ~SubPaths() {
    for (HostHandle h : handles_) HostFreeHandle(h);
  }
  SubPaths(const SubPaths&) = delete;
  SubPaths& operator=(const SubPaths&) = delete;

  // Each polygon through the table in force (the host maps it to device points).
  void Draw(int16_t flags) const {
    for (HostHandle h : handles_) {
      if (auto* points = static_cast<PointList*>(HostLockHandle(h))) DrawProc<DP_POLYGON>(TableInForce())(flags, points);
    }
  }
  // The fill of all the sub-paths together, even-odd (holes open), hides what was plotted under
  // it. The polygons' document points are taken as they are: drawing them as fills through the
  // host would take the heads a line announced.
  void Cover() const {
    std::vector<std::vector<hpgl::PlotXY>> contours;
    for (HostHandle h : handles_) {
      const auto* points = static_cast<const PointList*>(HostLockHandle(h));
      if (!points) continue;
      std::vector<hpgl::PlotXY> contour;
      for (int32_t i = 1; i <= points->count; ++i) contour.push_back(PlotPoint(hpgl::Point(points->At(i), g_frame)));
      contours.push_back(std::move(contour));
    }
    CoverArea(std::move(contours));
  }

 private:
  std::vector<HostHandle> handles_;
};

void DrawListAsBeziers(int16_t passes, HostHandle list) {
  if (!list) return;
  if (auto* points = static_cast<PointList*>(HostLockHandle(list))) DrawProc<DP_BEZIER>(TableInForce())(passes, points);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

// ---- The capture's procedures ------------------------------------------------------------------

DX_EXPORT void HPGLDrawLine(const LongPt* a, const LongPt* b) {
  SelectLinePen();
  PortRecord* port = Port();
  LongPt from = *a, to = *b;
  if (port->arrowsOn) {
    // The shaft is plotted as the host draws it, ending at the heads' bases; the host draws the
    // heads themselves through this capture's procedures.
    HostAnnouncedShaft(&from, &to);
    port->arrow.mode = 2;
    DrawProc<DP_LINE>(DefaultProcs())(a, b);
    SelectLinePen();
  }
  if (HostPaintNeedsDefault(1)) {
    DrawProc<DP_LINE>(DefaultProcs())(a, b);
    return;
  }
  if (PlotDashed({from, to}, false)) return;
  const std::string p = hpgl::Point(from, g_frame), q = hpgl::Point(to, g_frame);
  if (g_drawn.NotYetDrawn(g_pen, {p, q}).empty() && p != q) return;
  g_list.Run(g_pen, {p, q}, true);
}

DX_EXPORT void HPGLDrawLineTo(const LongPt* p) {
  PortRecord* port = Port();
  LongPt from = port->penPosition, to = *p;
  DrawProc<DP_LINE>(TableInForce())(&from, &to);
  port->penPosition = to;
}

DX_EXPORT void HPGLDrawRect(int16_t flags, const LongRect* r) {
  PortState state = SavedState();
  int16_t passes = HostPaintPasses(filetool::EmptyTestedFlags(flags, *r));
  if (HostPaintNeedsDefault(passes)) {
    if (HostHandle list = HostRectToPolygon(r)) {
      DrawProc<DP_RECT>(DefaultProcs())(passes, r);
      HostFreeHandle(list);
    }
  } else {
    HostPaintPass(passes, 1);
    SelectLinePen();
    const std::string corner = hpgl::Point(r->left, r->top, g_frame), other = hpgl::Point(r->right, r->bottom, g_frame);
    if ((passes & 2) && PaintsOpaque(flags)) {
      const hpgl::PlotXY a = PlotPoint(corner), b = PlotPoint(other);
      CoverArea({{a, {b.x, a.y}, b, {a.x, b.y}}});
    }
    if (passes & 1) {
      const std::vector<LongPt> frame{{r->top, r->left}, {r->top, r->right}, {r->bottom, r->right}, {r->bottom, r->left}};
      if (!PlotDashed(frame, true) && g_drawn.FirstTime(g_pen, "EA" + corner + ";" + other)) {
        g_list.Frame(g_pen, corner, other);
      }
    }
    SelectFillPen();
    // Pen 0 is white, which a plotter does not draw: a white fill writes nothing.
    if ((passes & 2) && g_pen != 0 && g_drawn.FirstTime(g_pen, "RA" + corner + ";" + other)) {
      g_list.Fill(g_pen, corner, other);
    }
    HostPaintPass(passes, 0);
  }
  HostPaintDone(passes, &state);
}

DX_EXPORT void HPGLDrawRoundRect(int16_t flags, const LongRect* r, Fixed cw, Fixed ch) {
  SelectLinePen();
  PortState state = SavedState();
  cw = std::min(cw, hpgl::Span(r->left, r->right));
  ch = std::min(ch, hpgl::Span(r->top, r->bottom));
  int16_t passes = HostPaintPasses(flags);
  if (passes & 3) {
    HostHandle list = hpgl::ShapeToBeziers(*r, cw, ch, false);
    if (list) {
      if (HostPaintNeedsDefault(passes)) {
        DrawProc<DP_ROUND_RECT>(DefaultProcs())(passes, r, cw, ch);
      } else {
        DrawListAsBeziers(passes, list);
      }
      HostFreeHandle(list);
    }
  }
  HostPaintDone(passes, &state);
}

DX_EXPORT void HPGLDrawOval(int16_t flags, const LongRect* r) {
  SelectLinePen();
  PortState state = SavedState();
  int16_t passes = HostPaintPasses(flags);
  if (passes & 3) {
    HostHandle list = hpgl::ShapeToBeziers(*r, 0, 0, true);
    if (list) {
      if (HostPaintNeedsDefault(passes)) {
        DrawProc<DP_OVAL>(DefaultProcs())(passes, r);
      } else {
        HostPaintPass(passes, 1);
        DrawListAsBeziers(passes, list);
        HostPaintPass(passes, 0);
      }
      HostFreeHandle(list);
    }
  }
  HostPaintDone(passes, &state);
}

DX_EXPORT void HPGLDrawArcExplicit(int16_t flags, const LongRect* r, Fixed start, Fixed arc) {
  SelectLinePen();
  PortRecord* port = Port();
  PortState state = SavedState();
  int16_t passes = HostPaintPasses(filetool::EmptyTestedFlags(flags, *r));
  bool arrows = port->arrowsOn != 0;
  if (arrows) {
    // The arc's centre (through the window, as the host maps it) for the host's arrowheads.
    RECT w{};
    HostDocRectToWindow(r, &w);
    LongPt centre{};
    HostWindowToDocPoint(static_cast<int16_t>((w.left + w.right) / 2), static_cast<int16_t>((w.top + w.bottom) / 2),
                         &centre);
    port->arrow.mode = 2;
    LongPt mid{};
    HostLongRectToRect(r, &mid);
    Fixed lineWidth = port->lineWidth, lineHeight = port->lineHeight;
    HostHpglArcOp352(&centre, r, &start, &arc, std::max(lineWidth, lineHeight));
    HostCall683(&port->arrow);
  }
  DrawProc<DP_ARC>(DefaultProcs())(passes, r, start, arc);
  if (!HostPaintNeedsDefault(passes)) {
    Fixed degreesPerRadian = HostFixedDivide(180 * kFixedOne, 205888);  // 205888: pi in Fixed
    int16_t startDeg = static_cast<int16_t>(90 - HostFixedToShort(HostFixedMultiply(start, degreesPerRadian)));
    int16_t sweep = static_cast<int16_t>(-HostFixedToShort(HostFixedMultiply(arc, degreesPerRadian)));
    // A filled arc paints its wedge, which hides what lies under it.
    if ((passes & 2) && PaintsOpaque(flags)) {
      if (HostHandle wedge = hpgl::WedgeToBeziers(*r, startDeg, sweep)) {
        if (auto* points = static_cast<PointList*>(HostLockHandle(wedge))) SubPaths(points).Cover();
        HostFreeHandle(wedge);
      }
    }
    HostHandle list = hpgl::ArcToBeziers(*r, startDeg, sweep);
    if (list) {
      uint8_t arrowsWere = port->arrowsOn;
      port->arrowsOn = 0;
      DrawListAsBeziers(static_cast<int16_t>(passes & 1), list);
      port->arrowsOn = arrowsWere;
      HostFreeHandle(list);
    }
  }
  if (arrows && port->hostDrawsCurves == 0) HostCall684();
  HostPaintDone(passes, &state);
}

DX_EXPORT void HPGLDrawBezier(int16_t flags, const PointList* list) {
  SelectLinePen();
  PortRecord* port = Port();
  PortState state = SavedState();
  int16_t passes = HostPaintPasses(flags);
  if (port->hostDrawsCurves || port->arrowsOn) {
    DrawProc<DP_BEZIER>(DefaultProcs())(passes, list);
  } else if (list) {
    const SubPaths paths(list);
    // The fill hides what lies under it before the frame is drawn, as on the screen.
    if ((passes & 2) && PaintsOpaque(flags)) paths.Cover();
    // Only frames are plotted: a curve's fill pass draws nothing.
    paths.Draw(static_cast<int16_t>(passes & 1));
  }
  HostPaintDone(passes, &state);
}

DX_EXPORT void HPGLDrawSmoothPoly(int16_t flags, const PointList* list) {
  if (!list || list->count < 0 || list->count > INT32_MAX / 8 - 1) return;
  int32_t size = (list->count + 1) * 8;
  HostHandle copy = HostAllocHandle(size, 2);
  if (!copy) return;
  if (void* p = HostLockHandle(copy)) std::memcpy(p, list, static_cast<size_t>(size));
  if (HostSmoothPolyToCurve(&copy)) DrawListAsBeziers(flags, copy);
  HostFreeHandle(copy);
}

DX_EXPORT void HPGLLowDrawPolygon(int16_t flags, const DevicePoint* points, int32_t count) {
  SelectLinePen();
  if (!points || count <= 0) return;
  // Device points are document units here (the export draws at 1:1).
  std::vector<LongPt> pts;
  std::vector<std::string> text;
  for (int32_t i = 0; i < count; ++i) {
    pts.push_back(LongPt{points[i].y * kFixedOne, points[i].x * kFixedOne});
    text.push_back(hpgl::DevicePointText(points[i].x, points[i].y, g_frame));
  }
  // A fill hides what was plotted under it, and is itself not plotted, as for curves: a polygon
  // painted as a fill alone (the faces of a cube's fill pass, a graded band) leaves no line on
  // the screen, and none on the plot.
  if (PaintsOpaque(flags)) {
    std::vector<hpgl::PlotXY> contour;
    for (const std::string& t : text) contour.push_back(PlotPoint(t));
    CoverArea({std::move(contour)});
  }
  if ((flags & kDrawFrame) && !PlotDashed(pts, (flags & 2) != 0)) {
    if (flags & 2) text.push_back(text.front());
    PlotRun(text);
  }
  PortRecord* port = Port();
  if (port->arrowsOn) {
    port->arrow.mode = 2;
    DrawProc<DP_LOW_POLYGON>(DefaultProcs())(flags, points, count);
  }
}

DX_EXPORT void HPGLSetArrow(const ArrowType* arrow) {
  PortRecord* port = Port();
  if (!arrow) return;
  // The host announces the heads too: its line and polygon then draw them (through this
  // capture) and end the shaft at their bases, as on the screen.
  DrawProc<DP_SET_ARROW>(DefaultProcs())(arrow);
  std::memcpy(&port->arrow, arrow, sizeof port->arrow);
  port->arrowsOn = 1;
  port->arrow.mode |= 0x200;
  Fixed scaleH = port->scale[kPortPenScaleH], scaleV = port->scale[kPortPenScaleV];
  HostSetArrowEnds(&port->arrow, std::max(scaleH, scaleV));
}

DX_EXPORT void HPGLETextOut(uint16_t hdc, int16_t x, int16_t y, const char* text, int16_t count) {
  SelectLinePen();
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  long double dy = Port()->transferMode == 1 ? tm.tmHeight / 1.25L : 0.0L;
  char buf[96];
  std::snprintf(buf, sizeof buf, "\nSI%.4Lf,%.4Lf\nLB", tm.tmAveCharWidth / 28.3464L, tm.tmHeight / 28.3464L);
  Write("PU" + hpgl::DevicePointText(x, y + dy, g_frame) + buf);
  // The label holds exactly the characters given (the text need not end with a NUL), less any
  // terminator byte among them, which would end it early.
  if (text && count > 0) Write(hpgl::LabelText(text, count));
  Write(std::string("\x03\r\n", 3));
}

DX_EXPORT void HPGLGroupObj(int16_t mode, int16_t group) { filetool::DrawGroupObject(mode, group); }

DX_EXPORT void HPGLTextHiProcs(int16_t mode, int16_t object) { filetool::DrawTextAsOutlines(object, mode); }

// ---- The export ----------------------------------------------------------------------------------

namespace {

void InstallHpglProcs() {
  filetool::CaptureState& c = filetool::Capture();
  SetDrawProc<DP_LINE_TO>(c.procs, &HPGLDrawLineTo);
  SetDrawProc<DP_LINE>(c.procs, &HPGLDrawLine);
  SetDrawProc<DP_RECT>(c.procs, &HPGLDrawRect);
  SetDrawProc<DP_ROUND_RECT>(c.procs, &HPGLDrawRoundRect);
  SetDrawProc<DP_OVAL>(c.procs, &HPGLDrawOval);
  SetDrawProc<DP_ARC>(c.procs, &HPGLDrawArcExplicit);
  SetDrawProc<DP_SMOOTH_POLY>(c.procs, &HPGLDrawSmoothPoly);
  SetDrawProc<DP_BEZIER>(c.procs, &HPGLDrawBezier);
  SetDrawProc<DP_SET_ARROW>(c.procs, &HPGLSetArrow);
  SetDrawProc<DP_LOW_POLYGON>(c.procs, &HPGLLowDrawPolygon);
  SetDrawProc<DP_ETEXT_OUT>(c.procs, &HPGLETextOut);
  SetRenderProc<RP_TEXT_OBJECT>(c.objects, &HPGLTextHiProcs);
  SetRenderProc<RP_GROUP_OBJECT>(c.objects, &HPGLGroupObj);
}

void WriteHpglHeader(const hpgl::Page& page) {
  g_list.Clear();
  Write(hpgl::Header(page));
  g_pen = 1;
  g_drawn.Clear();
}

// False when there is nothing to scale (the plot is then empty).
bool ComputePlotScale(const hpgl::Page& page) {
  g_frame = hpgl::Frame{};
  LongRect bounds{};
  bool any = true;
  if (g_selectedOnly) {
    HostGetObjectBounds(&bounds, HostGetValueShort(HV_SELECTION_LIST));
  } else {
    any = filetool::DrawingBounds(filetool::Capture().document, &bounds);
  }
  if (!g_scaleToPage) {
    // The drawing's own size, shifted onto the page when it reaches left of or above the origin.
    int16_t dpi = HostGetResolution();
    g_frame.scale = static_cast<float>(1016.0 / (dpi > 0 ? dpi : 72));
    if (any) hpgl::PageShift(bounds, &g_frame);
    return true;
  }
  return any && hpgl::PageScale(bounds, page, &g_frame);
}

}  // namespace

DX_EXPORT BOOL EXPORTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      for (int i = 0; i < kPageCount; ++i) {
        char label[64] = {};
        LoadString(g_instance, kFirstPageString + static_cast<UINT>(i), label, sizeof label);
        SendDlgItemMessage(dialog, kPageCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
      }
      SendDlgItemMessage(dialog, kPageCombo, CB_SETCURSEL, 0, 0);
      CheckRadioButton(dialog, kScaleToPageButton, kRetainSizeButton, kScaleToPageButton);
      CheckDlgButton(dialog, kSelectedOnlyBox, 0);
      EnableWindow(GetDlgItem(dialog, kSelectedOnlyBox), HostGetValueShort(HV_SELECTION_LIST) == 1);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          g_selectedOnly = IsDlgButtonChecked(dialog, kSelectedOnlyBox) != 0;
          g_scaleToPage = IsDlgButtonChecked(dialog, kScaleToPageButton) != 0;
          LRESULT page = SendDlgItemMessage(dialog, kPageCombo, CB_GETCURSEL, 0, 0);
          if (page != CB_ERR) g_pageIndex = static_cast<int>(page);
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kHelpButton:
          HostShowHelp();
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

namespace {

int16_t ExportHpgl(int16_t fileHandle) {
  HWND owner = static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW));
  int answer = DialogBox(g_instance, "HPGLDLG", owner, &EXPORTDLGPROC);
  if (answer == 0) return IO_STOPPED;
  if (answer == -1) return IO_FAILED;
  HWND window = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  UpdateWindow(window);
  ValidateRect(window, nullptr);

  filetool::BeginCapture(fileHandle);
  InstallHpglProcs();
  hpgl::Page page = hpgl::PageSize(g_pageIndex);
  WriteHpglHeader(page);
  if (ComputePlotScale(page)) {
    if (g_selectedOnly) {
      if (HostCountSelected()) HostDrawSelection(0);
    } else {
      HostDrawDocument(nullptr, 0);
    }
  }
  g_list.Emit([](const std::string& text, bool run) {
    if (run) {
      WriteBlock(text);
    } else {
      filetool::Write(text);
    }
  });
  filetool::Write(hpgl::kTrailer);
  filetool::EndCapture();
  return IO_DONE;
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      *result = filetool::BuildFileFormatList(pb, g_instance, kFormats, 1);
      return;
    case TM_QUIT:
      filetool::FreeFileFormatList(pb);
      return;
    case TM_EXPORT: {
      const auto* record = MsgArgAs<FileIoRecord>(pb);
      *result = filetool::Reply(record ? ExportHpgl(record->fileHandle) : IO_FAILED);
      return;
    }
    default:
      return;
  }
}
