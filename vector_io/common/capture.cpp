#include "capture.h"

#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

namespace filetool {
namespace {

CaptureState g_capture;

int16_t NoExportHook() { return 0; }


constexpr int16_t kOutlinesMode = 1;

}  // namespace

CaptureState& Capture() { return g_capture; }

void BeginCapture(int16_t fileHandle) {
  CaptureState& c = g_capture;
  c = CaptureState{};
  HostGetSetValue(HV_DOCUMENT, &c.document, kValueGet);
  HostGetSetValue(HV_DRAW_PROCS, &c.tableBefore, kValueGet);
  HostGetSetValue(HV_PORT, &c.port, kValueGet);
  HostGetSetValue(HV_OUTPUT_PROCS, &c.output, kValueGet);
  c.savedExportHook = c.output[OP_EXPORT_HOOK];
  SetOutputProc<OP_EXPORT_HOOK>(c.output, &NoExportHook);
  HostBeginOutputToFile(fileHandle);
  c.procs = HostGetDrawProcs();
  c.defaultProcs = PreviousProcTable(c.procs);
  c.objects = HostGetObjectDrawProcs();
  c.previousText = RenderProc<RP_TEXT_OBJECT>(PreviousProcTable(c.objects));
  c.previousGroup = RenderProc<RP_GROUP_OBJECT>(c.objects);
  if (c.port) {
    c.rasterOpBefore = c.port->portState.rasterOp;  // a packed field: by value
    c.port->portState.rasterOp = kRasterOpCopy;
  }
  c.active = true;
}

void EndCapture() {
  CaptureState& c = g_capture;
  if (!c.active) return;
  HostRestoreObjectDrawProcs();
  HostRestoreDrawProcs();
  if (c.port) c.port->portState.rasterOp = c.rasterOpBefore;
  HostEndOutputToFile();
  c.output[OP_EXPORT_HOOK] = c.savedExportHook;
  c.active = false;
  HostInvalidateRect(static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW)), nullptr, 1);
}

bool Write(const char* bytes, int32_t length) {
  if (!g_capture.output || length <= 0) return length == 0;
  return OutputProc<OP_WRITE_OUTPUT>(g_capture.output)(bytes, length) == 0;
}

bool Write(const std::string& text) { return Write(text.data(), static_cast<int32_t>(text.size())); }

int16_t EmptyTestedFlags(int16_t flags, const LongRect& r) {
  const PortRecord* port = g_capture.port;
  Fixed dw = port ? port->penWidth / 2 : 0, dh = port ? port->penHeight / 2 : 0;
  LongRect grown{r.top - dh, r.left - dw, r.bottom + dh, r.right + dw};
  RECT w{};
  HostDocRectToWindow(&grown, &w);
  return (w.right <= w.left || w.bottom <= w.top) ? 0 : flags;
}

void DrawGroupObject(int16_t mode, int16_t group) {
  // The host draws the members through the tables in force, so they reach this capture's
  // procedures; what it draws of each (attachment chains, a compound's one path) is what the
  // window shows.
  HostDrawGroupMembers(group);
}

void DrawTextAsOutlines(int16_t object, int16_t mode) {
  HostProc* render = nullptr;
  HostGetSetValue(HV_RENDER_PROCS, &render, kValueGet);
  HostProc savedText = render[RP_TEXT_OBJECT];
  HostProc savedGroup = render[RP_GROUP_OBJECT];
  // The conversion draws the text the normal way, through the procedure in force before.
  if (g_capture.previousText) SetRenderProc<RP_TEXT_OBJECT>(render, g_capture.previousText);
  int16_t tool = HostFindTool(kSigTextToBezier);
  if (tool >= 0) {
    TextToBezierRequest request{object, -1, kOutlinesMode};
    HostSendToolMessage(tool, nullptr, TM_TEXT_TO_BEZIER, reinterpret_cast<intptr_t>(&request));
    // Object numbers start above 1 (1 is the selection): -1, 0 or 1 means no outlines.
    if (request.result > 1) {
      HostRenderObject(request.result);
      // The outlines were made for this drawing only; leaving them would add an object to the
      // document on every export.
      HostDisposeObject(request.result);
    }
  }
  render[RP_TEXT_OBJECT] = savedText;
  render[RP_GROUP_OBJECT] = savedGroup;
}

}  // namespace filetool
