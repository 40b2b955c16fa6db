// The three procedure tables: the host's own, the captures exporters push over them, the values
// that name the table in force, and the host's output procedures (layer bracket, draw modes, the
// output stream, drawing passes).
//
// A capture is a copy of the table in force whose slot 0 points to that table, so an exporter
// that replaces a slot can still reach the previous procedure, and a walk along slot 0 ends at
// the host's own table (whose slot 0 is a procedure, not a table). Restoring pops the capture
// and puts the table its slot 0 names back in force.
#include <cstring>
#include <utility>

#include "bind.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/unseen.h"
#include "host/values.h"
#include "hostapp/unseen.h"
#include "pipeline.h"
#include "user_shim.h"
#include "win/kernel.h"

namespace hostapp {
namespace {

std::unique_ptr<Pipeline> g_pipeline;

// Every slot the host does not provide reports itself when called, so a tool that relies on one
// fails loudly with the slot's number instead of drawing nothing.
template <int Table, int Slot>
void MissingSlot() {
  static constexpr const char* kNames[] = {"DrawProcTable", "RenderProcTable", "OutputProcTable"};
  PipelineFail(std::string(kNames[Table]) + " slot " + std::to_string(Slot) + " is not provided by the host");
}

template <int Table, size_t... I>
constexpr std::array<HostProc, sizeof...(I)> MissingSlots(std::index_sequence<I...>) {
  return {&MissingSlot<Table, static_cast<int>(I)>...};
}

void Publish(Pipeline& p, int selector, HostProc* table) {
  WriteValue(*p.s, selector, reinterpret_cast<intptr_t>(table));
}

// The value is the table in force: what a tool reads is what the host draws with.
HostProc* ValueTable(Pipeline& p, int selector) {
  bool ok = false;
  return reinterpret_cast<HostProc*>(static_cast<intptr_t>(ReadValue(*p.s, selector, &ok)));
}

// ---- the host's output procedures

// A layer bracket puts the layer's ink (greyed, its colour over its objects') in force for what
// is drawn inside it, so a tool that draws a layer's objects itself between the two slots gets
// the colours the walk gives them. A layer that is not to be drawn changes nothing.
int16_t HostLayerBegin(LayerRecord* layer) {
  if (!layer || !layer->visible) return 0;
  Pipeline* p = ThePipeline();
  if (p && p->layerInkKept.size() < 64) {
    p->layerInkKept.push_back(p->layerInk);
    p->layerInk.grayed = layer->grayed != 0;
    p->layerInk.overridden = layer->colorOverride != 0;
    p->layerInk.color = RGB(layer->layerColor[0] >> 8, layer->layerColor[1] >> 8, layer->layerColor[2] >> 8);
  }
  return 1;
}
void HostLayerEnd(LayerRecord* layer) {
  Pipeline* p = ThePipeline();
  if (!p || p->layerInkKept.empty()) return;
  p->layerInk = p->layerInkKept.back();
  p->layerInkKept.pop_back();
}

int16_t HostDrawModeProc(int16_t object) {
  Pipeline* p = ThePipeline();
  return p ? HostObjectDrawMode(*p->s, object) : 0;
}

int16_t HostWriteOutput(const char* bytes, int32_t length) {
  Pipeline* p = ThePipeline();
  if (!p || p->outputFile < 0 || length < 0 || (length > 0 && !bytes)) {
    if (p) p->outputFailed = true;
    return -1;
  }
  if (length == 0) return 0;
  LONG written = _hwrite(p->outputFile, bytes, length);
  if (written != length) {
    // A short write loses output: the stream stays failed until it is opened again, so the
    // exporter's file is known to be incomplete (and does not replace the old one).
    p->outputFailed = true;
    dxwin::FileMarkFailed(p->outputFile);
    return -1;
  }
  return 0;
}

// A pass keeps what the tool changes in the port inside it: the raster operation of an
// exclusive-or interaction does not leak into the next normal drawing.
void HostBeginPass() {
  Pipeline* p = ThePipeline();
  if (p) p->passSaved.push_back(p->port);
}
void HostEndPass() {
  Pipeline* p = ThePipeline();
  if (!p || p->passSaved.empty()) return;
  p->port = p->passSaved.back();
  p->passSaved.pop_back();
}

int16_t HostExportHook() { return 0; }

// Slot 13, the EPS procedure the separation passes call at their end: the host's driver has
// handed everything over by then, so there is nothing left to write.
void HostEpsProc() {}

}  // namespace

Pipeline* ThePipeline() { return g_pipeline.get(); }

void PipelineFail(const std::string& what) {
  if (Pipeline* p = ThePipeline()) {
    p->s->Fail(-1, what);
    return;
  }
  std::fprintf(stderr, "dxhostapp: %s (no host running)\n", what.c_str());
  std::abort();
}

HostProc* DrawTableInForce() {
  Pipeline* p = ThePipeline();
  if (!p) return nullptr;
  HostProc* t = ValueTable(*p, HV_DRAW_PROCS);
  return t ? t : p->draw.data();
}

HostProc* RenderTableInForce() {
  Pipeline* p = ThePipeline();
  if (!p) return nullptr;
  HostProc* t = ValueTable(*p, HV_RENDER_PROCS);
  return t ? t : p->render.data();
}

HostProc* OutputTableInForce() {
  Pipeline* p = ThePipeline();
  if (!p) return nullptr;
  HostProc* t = ValueTable(*p, HV_OUTPUT_PROCS);
  return t ? t : p->output.data();
}

void FillHostOutputTable(OutputTable& t) {
  t = MissingSlots<2>(std::make_index_sequence<kOutputProcSlots>{});
  SetOutputProc<OP_LAYER_BEGIN>(t.data(), &HostLayerBegin);
  SetOutputProc<OP_LAYER_END>(t.data(), &HostLayerEnd);
  SetOutputProc<OP_OBJECT_DRAW_MODE>(t.data(), &HostDrawModeProc);
  SetOutputProc<OP_WRITE_OUTPUT>(t.data(), &HostWriteOutput);
  SetOutputProc<OP_BEGIN_PASS>(t.data(), &HostBeginPass);
  SetOutputProc<OP_END_PASS>(t.data(), &HostEndPass);
  SetOutputProc<OP_EPS>(t.data(), &HostEpsProc);
  SetOutputProc<OP_EXPORT_HOOK>(t.data(), &HostExportHook);
}

#if DX_HAVE_USER
// The drawing window's procedure in front of its class's: a paint draws the document afresh.
LRESULT DrawingWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  Pipeline* p = ThePipeline();
  if (p && msg == WM_ERASEBKGND) return 1;
  if (p && msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    RepaintDrawingWindow(*p);
    return 0;
  }
  return p && p->windowProc ? CallWindowProc(p->windowProc, window, msg, wParam, lParam)
                            : DefWindowProc(window, msg, wParam, lParam);
}
#endif

void StartDrawing(Host::State& s) {
  g_pipeline = std::make_unique<Pipeline>();
  Pipeline& p = *g_pipeline;
  p.s = &s;
  p.draw = MissingSlots<0>(std::make_index_sequence<kDrawProcSlots>{});
  FillHostDrawTable(p.draw);
  FillScaleOriginSlots(p.draw.data());
  FillArrowSlots(p.draw.data());
  FillLineSlots(p.draw.data());
  p.render = MissingSlots<1>(std::make_index_sequence<kRenderProcSlots>{});
  FillHostRenderTable(p.render);
  FillHostOutputTable(p.output);

  // A fresh port: a one-point black pen, white fill, copy mode, 1:1.
  std::memset(&p.port, 0, sizeof p.port);
  p.port.penWidth = p.port.penHeight = kFixedOne;
  p.port.lineWidth = p.port.lineHeight = kFixedOne;
  p.port.portState.rasterOp = kRasterOpCopy;
  p.port.portState.penPattern = 1;
  p.port.portState.fillPattern = 1;
  p.port.portState.penWidth = p.port.portState.penHeight = kFixedOne;
  p.port.lineColor.flags = p.port.fillColor.flags = COLOR_RGB;
  p.port.frameColorMode = kColorModeLineOnly;
  p.port.portState.fillColorMode = kColorModeFillOnly;
  p.port.fillColor.red = p.port.fillColor.green = p.port.fillColor.blue = 0xFFFF;
  p.port.hScaleNumerator = p.port.vScaleNumerator = 1;
  p.port.hScaleDenominator = p.port.vScaleDenominator = 1;

#if DX_HAVE_USER
  bool known = false;
  HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &known));
  if (window) {
    RECT client{};
    GetClientRect(window, &client);
    if (client.right > client.left && client.bottom > client.top) {
      p.windowWidth = client.right - client.left;
      p.windowHeight = client.bottom - client.top;
    }
    p.windowDc = GetDC(window);
    dxwin::SetMouseReferenceWindow(window);
    // The drawing window is on the screen and paints the document, so what a gesture draws on
    // it (and whether it erased it) is there to be seen.
    p.windowProc = reinterpret_cast<WNDPROC>(SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DrawingWindowProc)));
    StartWindowRulers(s, window);
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
  }
  StartDialogs(s);
#endif
  PortFollowView(p);
  Publish(p, HV_DRAW_PROCS, p.draw.data());
  Publish(p, HV_RENDER_PROCS, p.render.data());
  Publish(p, HV_OUTPUT_PROCS, p.output.data());
  WriteValue(s, HV_PORT, reinterpret_cast<intptr_t>(&p.port));
}

void StopDrawing(Host::State& s) {
  if (!g_pipeline) return;
  Pipeline& p = *g_pipeline;
#if DX_HAVE_USER
  StopDialogs(s);
  bool known = false;
  HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &known));
  StopWindowRulers(s);
  if (window && p.windowProc) {
    dxwin::SetWindowUnseen(window, false);
    ShowWindow(window, SW_HIDE);
    SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(p.windowProc));
  }
  if (p.windowDc) ReleaseDC(window, p.windowDc);
#endif
  p.windowDc = 0;
  for (int selector : {HV_DRAW_PROCS, HV_RENDER_PROCS, HV_OUTPUT_PROCS, HV_PORT}) WriteValue(s, selector, 0);
  g_pipeline.reset();
}

void SetScreenUnseen(Host& host, bool unseen) {
#if DX_HAVE_USER
  Pipeline* p = ThePipeline();
  if (!p) return;
  bool known = false;
  HWND window = static_cast<HWND>(ReadValue(*p->s, HV_DRAW_WINDOW, &known));
  if (!window) return;
  dxwin::SetWindowUnseen(window, unseen);
  if (!unseen) UpdateWindow(window);  // what waited is painted now
#else
  (void)host;
  (void)unseen;
#endif
}

void BindTables() {
  using S = Host::State;
  Bind<HostGetDrawProcs>([](S&) -> HostProc* { return PushDrawCapture(); });
  // The last capture goes; the table its slot 0 names is in force again. With nothing captured
  // there is nothing to restore and the table in force stays.
  Bind<HostRestoreDrawProcs>([](S& s) {
    Pipeline* p = ThePipeline();
    if (p->drawCaptures.empty()) return;
    Publish(*p, HV_DRAW_PROCS, PreviousProcTable(p->drawCaptures.back()->data()));
    p->drawCaptures.pop_back();
  });
  Bind<HostGetObjectDrawProcs>([](S& s) -> HostProc* {
    Pipeline* p = ThePipeline();
    HostProc* previous = RenderTableInForce();
    auto capture = std::make_unique<RenderTable>();
    std::memcpy(capture->data(), previous, sizeof(RenderTable));
    (*capture)[0] = reinterpret_cast<HostProc>(previous);
    Publish(*p, HV_RENDER_PROCS, capture->data());
    p->renderCaptures.push_back(std::move(capture));
    return RenderTableInForce();
  });
  Bind<HostRestoreObjectDrawProcs>([](S& s) {
    Pipeline* p = ThePipeline();
    if (p->renderCaptures.empty()) return;
    Publish(*p, HV_RENDER_PROCS, PreviousProcTable(p->renderCaptures.back()->data()));
    p->renderCaptures.pop_back();
  });

  // The stream writes to a file of the kernel's table; the file stays the caller's.
  Bind<HostBeginOutputToFile>([](S& s, int16_t file) {
    Pipeline* p = ThePipeline();
    p->outputFile = file;
    p->outputFailed = file < 0;
  });
  Bind<HostEndOutputToFile>([](S& s) { ThePipeline()->outputFile = -1; });
}

// ---- what tests and dxhost see

HostProc* HostDrawTable(Host&) { return ThePipeline() ? ThePipeline()->draw.data() : nullptr; }
HostProc* HostRenderTable(Host&) { return ThePipeline() ? ThePipeline()->render.data() : nullptr; }
HostProc* HostOutputTable(Host&) { return ThePipeline() ? ThePipeline()->output.data() : nullptr; }
bool OutputFailed(Host&) { return ThePipeline() && ThePipeline()->outputFailed; }
DrawingCounters GetDrawingCounters(Host&) { return ThePipeline() ? ThePipeline()->counters : DrawingCounters{}; }
void ResetDrawingCounters(Host&) {
  if (ThePipeline()) ThePipeline()->counters = DrawingCounters{};
}
void SetPaintNeedsDefault(Host&, bool on) {
  if (ThePipeline()) ThePipeline()->paintNeedsDefault = on;
}

// A new capture of the primitive table, initialised with the procedures in force, made current.
HostProc* PushDrawCapture() {
  Pipeline* p = ThePipeline();
  HostProc* previous = DrawTableInForce();
  auto capture = std::make_unique<DrawTable>();
  std::memcpy(capture->data(), previous, sizeof(DrawTable));
  (*capture)[DP_PREVIOUS_TABLE] = reinterpret_cast<HostProc>(previous);
  Publish(*p, HV_DRAW_PROCS, capture->data());
  p->drawCaptures.push_back(std::move(capture));
  return DrawTableInForce();
}

void BindDrawing() {
  BindTables();
  BindRender();
  BindTracking();
#if DX_HAVE_USER
  BindDialogControls();
#endif
}

}  // namespace hostapp
