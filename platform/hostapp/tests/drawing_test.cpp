// The procedure tables, the walk and the output stream, seen through the recording exporter
// (testmods/htrec), and the host's own procedures drawing through GDI.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drawing_fixture.h"
#include "dxwin/gdi_record.h"
#include "host/port.h"
#include "hostapp/unseen.h"

namespace hostapp::testing {
namespace {

TEST_F(DrawingTest, ExporterSeesEveryPrimitiveInDocumentUnitsAndTheTablesComeBack) {
  Line(Pt(10, 10), Pt(50, 60));
  Shape(OBJ_RECT, Rect(20, 30, 60, 90));
  int16_t rr = Shape(OBJ_ROUND_RECT, Rect(20, 100, 60, 160));
  host_->Header(rr)->param1 = 10;
  host_->Header(rr)->param2 = 6;
  int16_t oval = Shape(OBJ_OVAL, Rect(70, 30, 110, 90));
  host_->Header(oval)->fillPattern = 1;
  // A quarter from twelve to three o'clock: its bounds are the upper-right quarter of the oval.
  int16_t arc = Shape(OBJ_ARC, Rect(120, 140, 160, 180));
  host_->Header(arc)->param1 = 0;
  host_->Header(arc)->param2 = 90;
  Points(OBJ_POLYGON, {Pt(0, 0), Pt(10, 20), Pt(-5, 8), Pt(0, 0)});
  Points(OBJ_CURVE, {Pt(0, 0), Pt(0, 10), Pt(10, 20), Pt(20, 20)});
  int16_t a = Shape(OBJ_RECT, Rect(200, 0, 210, 10));
  int16_t b = Shape(OBJ_OVAL, Rect(200, 20, 210, 30));
  int16_t g = Group({a, b});

  HostProc* draw = ValueTable(HV_DRAW_PROCS);
  HostProc* render = ValueTable(HV_RENDER_PROCS);
  HostProc* output = ValueTable(HV_OUTPUT_PROCS);
  HostProc hook = output[OP_EXPORT_HOOK];
  std::string want =
      "begin chained\n"
      "pen 1,1\nline 10,10 50,60\n"
      "pen 1,1\nrect 1/1 20,30,60,90\n"
      "pen 1,1\nroundrect 1/1 20,100,60,160 10,6\n"
      "pen 1,1\noval 3/3 70,30,110,90\n"
      "pen 1,1\narc 1/1 120,100,200,180 1.5708 -1.5708\n"
      "pen 1,1\npolygon 1 4: 0,0 10,20 -5,8 0,0\n"
      "pen 1,1\nbezier 1/1 4: 0,0 0,10 10,20 20,20\n"
      "pen 1,1\ngroup #" + std::to_string(g) + "\n"
      "pen 1,1\nrect 1/1 200,0,210,10\n"
      "pen 1,1\noval 1/1 200,20,210,30\n"
      "end group #" + std::to_string(g) + "\n"
      "end\n";
  EXPECT_EQ(Export(), want);

  // The restores put the host's own tables back, and the exporter's hook was put back.
  EXPECT_EQ(ValueTable(HV_DRAW_PROCS), HostDrawTable(*host_));
  EXPECT_EQ(ValueTable(HV_RENDER_PROCS), HostRenderTable(*host_));
  EXPECT_EQ(draw, HostDrawTable(*host_));
  EXPECT_EQ(render, HostRenderTable(*host_));
  EXPECT_EQ(output[OP_EXPORT_HOOK], hook);
  // Every shape procedure bracketed its output and ended with HostPaintDone.
  DrawingCounters c = GetDrawingCounters(*host_);
  EXPECT_EQ(c.paintPassBegin, 7);
  EXPECT_EQ(c.paintPassEnd, 7);
  EXPECT_EQ(c.paintDone, 7);
  EXPECT_EQ(c.paintPassErrors, 0);
}

TEST_F(DrawingTest, CapturesChainThroughSlotZeroAndRestoreInReverse) {
  HostProc* own = HostDrawTable(*host_);
  auto first = reinterpret_cast<HostProc*>(Call(HostGetDrawProcs.kNumber, {}));
  auto second = reinterpret_cast<HostProc*>(Call(HostGetDrawProcs.kNumber, {}));
  EXPECT_EQ(PreviousProcTable(first), own);
  EXPECT_EQ(PreviousProcTable(second), first);
  EXPECT_EQ(ValueTable(HV_DRAW_PROCS), second);
  // A capture starts as a copy of the table it covers.
  EXPECT_EQ(second[DP_LINE], own[DP_LINE]);
  // Slot 0 of the host's own table is a procedure, not a further table.
  EXPECT_NE(own[0], nullptr);
  Call(HostRestoreDrawProcs.kNumber, {});
  EXPECT_EQ(ValueTable(HV_DRAW_PROCS), first);
  Call(HostRestoreDrawProcs.kNumber, {});
  Call(HostRestoreDrawProcs.kNumber, {});  // one too many: the host's table stays
  EXPECT_EQ(ValueTable(HV_DRAW_PROCS), own);

  auto objects = reinterpret_cast<HostProc*>(Call(HostGetObjectDrawProcs.kNumber, {}));
  EXPECT_EQ(PreviousProcTable(objects), HostRenderTable(*host_));
  Call(HostRestoreObjectDrawProcs.kNumber, {});
  EXPECT_EQ(ValueTable(HV_RENDER_PROCS), HostRenderTable(*host_));
}

// The emptiness test grows the bounds by half the pen: a flat rectangle with no pen covers no
// pixel and is drawn with flags 0; with a pen it covers a row of pixels.
TEST_F(DrawingTest, FlatRectangleIsDrawnWithFlagsZeroOnlyWithoutAPen) {
  struct Case {
    int8_t pen;
    LongRect bounds;
    const char* line;
  } cases[] = {
      {0, Rect(20, 30, 20, 90), "rect 0/0 20,30,20,90"},
      {0, LongRect{20 * kUnit, 30 * kUnit, 20 * kUnit + 0x4000, 90 * kUnit}, "rect 0/0 20,30,20.25,90"},
      {1, Rect(20, 30, 20, 90), "rect 1/1 20,30,20,90"},
  };
  for (const Case& c : cases) {
    host_->CloseDocument();
    host_->NewDocument();
    int16_t n = Shape(OBJ_RECT, c.bounds);
    host_->Header(n)->penWidth = c.pen;
    host_->Header(n)->penHeight = c.pen;
    std::string out = Export();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

TEST_F(DrawingTest, SelectionOnlyDrawsTheSelectionAndNothingWhenNothingIsSelected) {
  Shape(OBJ_RECT, Rect(0, 0, 10, 10));
  int16_t b = Shape(OBJ_OVAL, Rect(20, 20, 30, 30));
  EXPECT_EQ(Export(1), "begin chained\nend\n");
  EXPECT_EQ(Export(2), "begin chained\nend\n");  // the host itself draws nothing either
  host_->Select({b});
  host_->SetValueInt(HV_SELECTION_LIST, 1);
  EXPECT_EQ(Export(1), "begin chained\npen 1,1\noval 1/1 20,20,30,30\nend\n");
}

TEST_F(DrawingTest, HiddenLayersAndObjectsWithNothingToDrawAreSkipped) {
  int16_t shown = Shape(OBJ_RECT, Rect(0, 0, 10, 10));
  int16_t bare = Shape(OBJ_RECT, Rect(0, 0, 5, 5));
  host_->Header(bare)->penPattern = 0;  // no pen, no fill
  ASSERT_TRUE(host_->AddLayer("Hidden"));
  Call(HostSelectLayer.kNumber, {1});
  Shape(OBJ_OVAL, Rect(0, 0, 10, 10));
  auto table = static_cast<uint32_t>(DocGet<uint32_t>(host_->Document(), doc::kLayerTable));
  static_cast<LayerRecord*>(GlobalLock(table))[1].visible = 0;
  EXPECT_EQ(Export(), "begin chained\npen 1,1\nrect 1/1 0,0,10,10\nend\n") << "object #" << shown;
}

TEST_F(DrawingTest, AGroupThatHoldsItselfIsDrawnOnce) {
  int16_t inner = Shape(OBJ_RECT, Rect(0, 0, 10, 10));
  int16_t g = Group({inner});
  int16_t words[3] = {2, g, inner};  // corrupt data: the group is its own member
  host_->SetObjectData(g, words, sizeof words);
  std::string out = Export();
  std::string head = "\ngroup #" + std::to_string(g) + "\n";
  ASSERT_NE(out.find(head), std::string::npos) << out;
  EXPECT_EQ(out.find(head), out.rfind(head)) << out;
  EXPECT_NE(out.find("rect 1/1 0,0,10,10"), std::string::npos) << out;
}

TEST_F(DrawingTest, ToolObjectsAreDrawnByTheirOwnerFillFirst) {
  int16_t n = Shape(OBJ_TOOL, Rect(0, 0, 10, 10));
  host_->Header(n)->owner = FourCC("HRec");
  std::string out = Export();
  std::string fill = "fill #" + std::to_string(n), outline = "outline #" + std::to_string(n);
  ASSERT_NE(out.find(fill), std::string::npos) << out;
  EXPECT_LT(out.find(fill), out.find(outline)) << out;
}

// With the test switch on, every primitive goes back to the host's procedure, which draws it
// into the drawing window through GDI; a primitive with no passes draws nothing.
TEST_F(DrawingTest, PrimitivesHandedBackAreDrawnByTheHostIntoTheWindow) {
  Shape(OBJ_RECT, Rect(20, 30, 60, 90));
  int16_t flat = Shape(OBJ_RECT, Rect(100, 30, 100, 90));
  host_->Header(flat)->penWidth = host_->Header(flat)->penHeight = 0;
  SetPaintNeedsDefault(*host_, true);
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  std::string out = Export();
  EXPECT_NE(out.find("rect 1/1 default"), std::string::npos) << out;
  EXPECT_NE(out.find("rect 0/0 100,30,100,90"), std::string::npos) << out;  // no pass: nothing to hand back
  auto window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
  int rectangles = 0;
  for (const dxwin::GdiCall& call : dxwin::GdiCallsOfWindow(window)) {
    if (call.name == "Rectangle") {
      ++rectangles;
      EXPECT_EQ(call.args, (std::vector<int64_t>{30, 20, 90, 60})) << call.text;
    }
  }
  EXPECT_EQ(rectangles, 1);
}

// A run nobody watches leaves the drawing window's paints waiting (an exporter's UpdateWindow
// or the message loop paints nothing); a line that reads the run paints what waited, once.
TEST_F(DrawingTest, AnUnseenDrawingWindowPaintsOnlyWhenALineReadsTheRun) {
  Shape(OBJ_RECT, Rect(20, 30, 60, 90));
  Run("view 2 10 5\n");
  auto window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
  dxwin::RecordGdiCalls(true);
  auto painted = [&] {
    std::vector<std::string> names;
    for (const dxwin::GdiCall& call : dxwin::GdiCallsOfWindow(window)) names.push_back(call.name);
    dxwin::ClearGdiCalls();
    return names;
  };
  auto invalidate = [&] {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    MSG m;
    while (PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&m);
  };
  painted();
  invalidate();
  const std::vector<std::string> watched = painted();
  ASSERT_FALSE(watched.empty());

  SetScreenUnseen(*host_, true);
  invalidate();
  EXPECT_TRUE(painted().empty());
  Run("dump\n");
  EXPECT_EQ(painted(), watched);
  Run("dump\n");
  EXPECT_TRUE(painted().empty());  // nothing waits any more

  // Watched again, the window paints at once.
  SetScreenUnseen(*host_, false);
  EXPECT_TRUE(painted().empty());
  invalidate();
  EXPECT_EQ(painted(), watched);
}

TEST_F(DrawingTest, DrawingInADeviceContextIsOneUnitAPixelUntilItEnds) {
  auto* port = reinterpret_cast<PortRecord*>(host_->GetValueInt(HV_PORT));
  uint16_t window = port->dc;
  dxwin::RecordGdiCalls(true);
  HDC dc = CreateCompatibleDC(0);
  Call(HostBeginDrawInDC.kNumber, {dc, 1, 1});
  LongRect r = Rect(2, 3, 8, 9);
  DrawProc<DP_RECT>(ValueTable(HV_DRAW_PROCS))(kDrawFrame, &r);
  Call(HostEndDrawInDC.kNumber, {1});
  EXPECT_EQ(+port->dc, +window);
  bool drawn = false;
  for (const dxwin::GdiCall& call : dxwin::GdiCallsOf(dc)) {
    if (call.name == "Rectangle") drawn = call.args == std::vector<int64_t>{3, 2, 9, 8};
  }
  EXPECT_TRUE(drawn);
  DeleteDC(dc);
}

// A dashed line far longer than the device context, with a wide pen: the pixels it leaves are
// those of the same line drawn into a bitmap that holds it whole (the pattern keeps its place
// along the line), and only the pieces the pen can carry into the small bitmap are stroked.
TEST_F(DrawingTest, ADashedLineFarBeyondTheDeviceContextStrokesOnlyThePiecesItShows) {
  constexpr int kW = 160, kH = 60, kAt = 6000;  // the small bitmap is the big one's part at (kAt, 0)
  struct Canvas {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bmp;
    HGDIOBJ old;
    Canvas(int w, int h) : bmp(CreateCompatibleBitmap(dc, w, h)), old(SelectObject(dc, bmp)) {
      RECT r{0, 0, int16_t(w), int16_t(h)};
      FillRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
      SelectObject(dc, old);
      DeleteObject(bmp);
      DeleteDC(dc);
    }
  } small(kW, kH), big(2 * kAt + kW, kH);
  SetViewportOrg(big.dc, kAt, 0);
  DashRecord dash{};
  dash.count = 4;
  const Fixed lengths[4] = {10 << 16, 12 << 16, 4 << 16, 14 << 16};  // a 40-pixel repeat, two dashes
  std::memcpy(dash.lengths, lengths, sizeof lengths);
  constexpr int kPen = 7;
  dxwin::RecordGdiCalls(true);
  int stroked[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    HDC dc = i == 0 ? small.dc : big.dc;
    Call(HostBeginDrawInDC.kNumber, {dc, 1, 1});
    HostProc* t = ValueTable(HV_DRAW_PROCS);
    DrawProc<DP_SET_PEN_SIZE>(t)(kPen << 16, kPen << 16);
    DrawProc<DP_SET_DASH>(t)(&dash);
    DrawProc<DP_SET_DASH_MODE>(t)(1);
    // Across the small bitmap from far left to far right, and once more back on a slant.
    const LongPt a = Pt(12, -kAt + 3), b = Pt(30, kAt + kW - 5), c = Pt(55, -kAt + 40);  // (v, h)
    DrawProc<DP_LINE>(t)(&a, &b);
    DrawProc<DP_LINE>(t)(&b, &c);
    DrawProc<DP_SET_DASH_MODE>(t)(0);
    Call(HostEndDrawInDC.kNumber, {1});
    for (const dxwin::GdiCall& call : dxwin::GdiCallsOf(dc)) {
      if (call.name == "Polyline") ++stroked[i];
      if (call.name == "PolyPolyline") stroked[i] += static_cast<int>(call.args[0]);
    }
  }
  dxwin::Picture whole = dxwin::BitmapPicture(big.bmp), part = dxwin::BitmapPicture(small.bmp), cut;
  cut.width = kW;
  cut.height = kH;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) cut.pixels.push_back(whole.pixels[size_t(y) * size_t(whole.width) + size_t(x + kAt)]);
  EXPECT_EQ(dxwin::CountDifferingPixels(part, cut, 0), 0);
  std::string error;
  EXPECT_TRUE(dxwin::WritePng(part, PictureDir() + "/DrawingTest.ADashedLineFarBeyondTheDeviceContext.png", &error)) << error;
  int ink = 0;
  for (uint32_t px : part.pixels) ink += px != 0xFFFFFF;
  EXPECT_GT(ink, kW * kPen / 2) << "both lines cross it";
  // Each line crosses the small bitmap and the pen's reach on either side (under 200 pixels
  // wide), two pieces every 40 pixels; the big one is stroked piece by piece along 12,000.
  EXPECT_LE(stroked[0], 2 * 2 * (200 / 40 + 2));
  EXPECT_GT(stroked[1], 500);
}

TEST_F(DrawingTest, OutputStreamRefusesWritesWithoutAFile) {
  auto write = OutputProc<OP_WRITE_OUTPUT>(ValueTable(HV_OUTPUT_PROCS));
  EXPECT_NE(write("x", 1), 0);
  EXPECT_TRUE(OutputFailed(*host_));
  Call(HostBeginOutputToFile.kNumber, {-1});
  EXPECT_NE(write("x", 1), 0);
  std::string path = FreshDir("stream") + "/out.bin";
  HFILE file = _lcreat(path.c_str(), 0);
  Call(HostBeginOutputToFile.kNumber, {file});
  EXPECT_FALSE(OutputFailed(*host_));
  EXPECT_EQ(write("abc", 3), 0);
  EXPECT_EQ(write(nullptr, 0), 0);
  EXPECT_NE(write(nullptr, 5), 0);
  Call(HostEndOutputToFile.kNumber, {});
  _lclose(file);
  EXPECT_EQ(ReadFile(path), "abc");
}

TEST_F(DrawingTest, PaintPassServicesMapFlagsAndRestoreThePort) {
  struct {
    int16_t flags, passes;
  } cases[] = {{0, 0}, {kDrawFrame, 1}, {kDrawFill, 2}, {kDrawFrame | kDrawFill, 3}, {kDrawBandFill, 2}, {kDrawClipPath, 0}};
  for (auto c : cases) EXPECT_EQ(Call(HostPaintPasses.kNumber, {c.flags}), c.passes) << c.flags;
  EXPECT_EQ(Call(HostPaintNeedsDefault.kNumber, {3}), 0);
  SetPaintNeedsDefault(*host_, true);
  EXPECT_NE(Call(HostPaintNeedsDefault.kNumber, {3}), 0);
  EXPECT_EQ(Call(HostPaintNeedsDefault.kNumber, {0}), 0);

  auto* port = reinterpret_cast<PortRecord*>(host_->GetValueInt(HV_PORT));
  PortState saved = port->portState;
  DrawProc<DP_SET_RASTER_OP>(ValueTable(HV_DRAW_PROCS))(kRasterOpNotXor);
  DrawProc<DP_SET_PEN_SIZE>(ValueTable(HV_DRAW_PROCS))(3 * kUnit, 4 * kUnit);
  Call(HostPaintDone.kNumber, {3, reinterpret_cast<intptr_t>(&saved)});
  EXPECT_EQ(port->portState.rasterOp, saved.rasterOp);
  EXPECT_EQ(+port->penWidth, +saved.penWidth);
  Call(HostPaintPass.kNumber, {3, 0});  // an end with no begin
  EXPECT_EQ(GetDrawingCounters(*host_).paintPassErrors, 1);
}

TEST_F(DrawingTest, MissingSlotsFailLoudlyWithTheirNumber) {
  expectFailures_ = true;
  DrawProc<DP_TEXT_RUN>(ValueTable(HV_DRAW_PROCS));  // provided: no failure to fetch it
  ProcSlot<void (*)()>(ValueTable(HV_DRAW_PROCS), 79)();
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_NE(failures_[0].find("DrawProcTable slot 79"), std::string::npos) << failures_[0];
}

TEST_F(DrawingTest, ArcOvalRectWidensTrimmedBoundsToTheWholeEllipse) {
  struct {
    int start, sweep;
    LongRect trimmed, oval;
  } cases[] = {
      {0, 90, Rect(0, 50, 50, 100), Rect(0, 0, 100, 100)},     // upper right
      {90, 90, Rect(50, 50, 100, 100), Rect(0, 0, 100, 100)},  // lower right
      {0, 180, Rect(0, 50, 100, 100), Rect(0, 0, 100, 100)},   // right half
      {270, 180, Rect(0, 0, 50, 100), Rect(0, 0, 100, 100)},   // upper half
      {90, -180, Rect(0, 0, 50, 100), Rect(0, 0, 100, 100)},   // upper half, anticlockwise
      {180, 90, Rect(50, 0, 100, 50), Rect(0, 0, 100, 100)},   // lower left
      {10, 360, Rect(0, 0, 100, 100), Rect(0, 0, 100, 100)},
      // Trimmed bounds wider than half the coordinate range: the whole ellipse saturates at the
      // limits instead of wrapping round.
      {0, 180, Rect(-100, -32000, 100, 32000), LongRect{-100 * kUnit, INT32_MIN, 100 * kUnit, 32000 * kUnit}},
      {180, 90, Rect(-100, -32767, 32767, 100), LongRect{INT32_MIN, -32767 * kUnit, 32767 * kUnit, INT32_MAX}},
      {270, 90, Rect(-32767, -32767, 100, 100), LongRect{-32767 * kUnit, -32767 * kUnit, INT32_MAX, INT32_MAX}},
  };
  for (auto c : cases) {
    LongRect r = c.trimmed;
    Call(HostArcOvalRect.kNumber, {c.start, c.sweep, reinterpret_cast<intptr_t>(&r), 0});
    EXPECT_EQ(r, c.oval) << c.start << " " << c.sweep;
  }
}

// A rectangle or an oval one unit across shows at every zoom, framed or only filled: at least the
// pixel it falls in, and nothing beside the pixels its unit covers.
TEST_F(DrawingTest, ObjectsOfOneUnitShowAtEveryZoom) {
  struct {
    double zoom, h, v;  // the view: zoom and the document point at the window's corner
  } views[] = {{0.3, -40, -25}, {1, -7.5, -3.5}, {4, 12.25, 9}, {25, 19.5, 19.5}};
  for (const auto& view : views) {
    char line[64];
    std::snprintf(line, sizeof line, "view %g %g %g\n", view.zoom, view.h, view.v);
    Run(std::string("document\n") + line +
        "create rect 20 20 21 21\ncreate oval 22 20 23 21\ncreate rect 20 22 21 23\ncreate oval 22 22 23 23\n");
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    ASSERT_EQ(objects.size(), 4u);
    for (ObjectNumber o : {objects[2], objects[3]}) {  // the lower two: filled, no frame
      host_->Header(o)->penPattern = 0;
      host_->Header(o)->fillPattern = 1;
      host_->Header(o)->backColor[0] = 0xFFFF;
      host_->Header(o)->backColor[1] = host_->Header(o)->backColor[2] = 0;
    }
    dxtest::Image img = Render(120, 90, "zoom" + std::to_string(static_cast<int>(view.zoom * 10)));
    // Each unit's pixels, grown by the pen's half and the rounding of a point.
    const double at[4][2] = {{20, 20}, {22, 20}, {20, 22}, {22, 22}};
    RECT boxes[4];
    for (int i = 0; i < 4; ++i) {
      const double x0 = (at[i][0] - view.h) * view.zoom, y0 = (at[i][1] - view.v) * view.zoom;
      const double reach = std::max(1.0, view.zoom / 2) + 1;
      boxes[i] = RECT{static_cast<int16_t>(std::floor(x0 - reach)), static_cast<int16_t>(std::floor(y0 - reach)),
                      static_cast<int16_t>(std::ceil(x0 + view.zoom + reach)),
                      static_cast<int16_t>(std::ceil(y0 + view.zoom + reach))};
      EXPECT_GT(img.InkIn(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom), 0)
          << "object " << i << " at zoom " << view.zoom << "; see " << img.path;
    }
    int away = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        bool inside = false;
        for (const RECT& r : boxes) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        away += !inside && !img.IsWhite(x, y);
      }
    }
    EXPECT_EQ(away, 0) << "ink away from the objects at zoom " << view.zoom << "; see " << img.path;
  }
}

TEST_F(DrawingTest, RenderedDocumentMatchesItsReferencePicture) {
  int16_t r = Shape(OBJ_RECT, Rect(10, 10, 60, 90));
  host_->Header(r)->fillPattern = 1;
  host_->Header(r)->backColor[0] = 0xFFFF;
  host_->Header(r)->backColor[1] = 0x8000;
  host_->Header(r)->backColor[2] = 0;
  int16_t o = Shape(OBJ_OVAL, Rect(30, 100, 90, 190));
  host_->Header(o)->penWidth = 3;
  host_->Header(o)->foreColor[2] = 0xC000;
  Line(Pt(100, 10), Pt(140, 190));
  Points(OBJ_POLYGON, {Pt(100, 100), Pt(140, 120), Pt(140, 80), Pt(100, 100)});
  std::string path = FreshDir("render") + "/doc.png";
  std::string error;
  ASSERT_TRUE(RenderToPng(*host_, path, 200, 150, &error)) << error;
  dxwin::Picture got, want;
  ASSERT_TRUE(dxwin::ReadPng(path, &got, &error)) << error;
  ASSERT_TRUE(dxwin::ReadPng(DX_TEST_DATA_DIR "/render_reference.png", &want, &error)) << error;
  // Antialiased edges may differ by a few levels between cairo builds; shapes may not move.
  EXPECT_LE(dxwin::CountDifferingPixels(got, want, 24), 200 * 150 / 100) << "written to " << path;

  EXPECT_FALSE(RenderToPng(*host_, path, 0, 10, &error));
  EXPECT_FALSE(RenderToPng(*host_, "/nonexistent/dir/x.png", 10, 10, &error));
}

}  // namespace
}  // namespace hostapp::testing
