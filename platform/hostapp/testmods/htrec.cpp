// A recording exporter for the host's tests. On TM_EXPORT it captures the drawing the way every
// exporter that draws through the host's tables does, and writes one line per slot call through
// the output stream (OutputProcTable slot 9), so a test reads the whole sequence from the file.
//
// msgArgLo: the file handle; msgArgHi: 0 the whole document, 1 the selection (nothing when
// nothing is selected), 2 HostDrawSelection whatever is selected. It also owns objects of its
// own (kind 52, owner HRec), which it records as "fill #n" and "outline #n".
//
// Its shape procedures follow the per-primitive protocol: copy the port state, test the grown
// bounds of rectangles and arcs for emptiness in window coordinates, ask for the passes, hand
// the primitive to the previous table when the host says so, otherwise write it bracketed by
// HostPaintPass, and end with HostPaintDone.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

bool g_exporting = false;
HostProc* g_default = nullptr;   // the table in force before the capture
HostProc* g_output = nullptr;
PortRecord* g_port = nullptr;

std::string U(Fixed f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", f / 65536.0);
  return buf;
}
std::string P(const LongPt& p) { return U(p.v) + "," + U(p.h); }
std::string R(const LongRect& r) { return U(r.top) + "," + U(r.left) + "," + U(r.bottom) + "," + U(r.right); }
std::string Radians(Fixed f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", f / 65536.0);
  return buf;
}

void Write(const std::string& line) {
  std::string l = line + "\n";
  OutputProc<OP_WRITE_OUTPUT>(g_output)(l.data(), static_cast<int32_t>(l.size()));
}

// Flags 0 for a rectangle whose bounds, grown by half the pen, cover no pixel of the window.
int16_t EmptyTested(int16_t flags, const LongRect& r) {
  LongRect g{r.top - g_port->penHeight / 2, r.left - g_port->penWidth / 2, r.bottom + g_port->penHeight / 2,
             r.right + g_port->penWidth / 2};
  RECT w{};
  HostDocRectToWindow(&g, &w);
  return (w.right <= w.left || w.bottom <= w.top) ? 0 : flags;
}

template <typename Default>
void Shape(const std::string& name, int16_t flags, const std::string& args, Default callDefault) {
  PortState saved;
  std::memcpy(&saved, &g_port->portState, sizeof saved);
  int16_t passes = HostPaintPasses(flags);
  if (HostPaintNeedsDefault(passes)) {
    Write(name + " " + std::to_string(flags) + "/" + std::to_string(passes) + " default");
    callDefault(passes);
  } else {
    HostPaintPass(passes, 1);
    Write(name + " " + std::to_string(flags) + "/" + std::to_string(passes) + " " + args);
    HostPaintPass(passes, 0);
  }
  HostPaintDone(passes, &saved);
}

void RecPenSize(Fixed w, Fixed h) {
  Write("pen " + U(w) + "," + U(h));
  DrawProc<DP_SET_PEN_SIZE>(g_default)(w, h);  // the port keeps the pen the bounds test reads
}
void RecLineTo(const LongPt* p) { Write("lineto " + P(*p)); }
void RecLine(const LongPt* a, const LongPt* b) { Write("line " + P(*a) + " " + P(*b)); }
void RecRect(int16_t flags, const LongRect* r) {
  Shape("rect", EmptyTested(flags, *r), R(*r), [&](int16_t passes) { DrawProc<DP_RECT>(g_default)(passes, r); });
}
void RecRoundRect(int16_t flags, const LongRect* r, Fixed cw, Fixed ch) {
  Shape("roundrect", flags, R(*r) + " " + U(cw) + "," + U(ch),
        [&](int16_t passes) { DrawProc<DP_ROUND_RECT>(g_default)(passes, r, cw, ch); });
}
void RecOval(int16_t flags, const LongRect* r) {
  Shape("oval", flags, R(*r), [&](int16_t passes) { DrawProc<DP_OVAL>(g_default)(passes, r); });
}
void RecArc(int16_t flags, const LongRect* r, Fixed start, Fixed sweep) {
  Shape("arc", EmptyTested(flags, *r), R(*r) + " " + Radians(start) + " " + Radians(sweep),
        [&](int16_t passes) { DrawProc<DP_ARC>(g_default)(passes, r, start, sweep); });
}
std::string Points(const PointList* list) {
  std::string s = std::to_string(list->count) + ":";
  for (int32_t i = 1; i <= list->count; ++i) s += " " + P(list->At(i));
  return s;
}
void RecPolygon(int16_t flags, const PointList* list) { Write("polygon " + std::to_string(flags) + " " + Points(list)); }
void RecSmooth(int16_t flags, const PointList* list) { Write("smooth " + std::to_string(flags) + " " + Points(list)); }
void RecBezier(int16_t flags, const PointList* list) {
  Shape("bezier", flags, Points(list), [&](int16_t passes) { DrawProc<DP_BEZIER>(g_default)(passes, list); });
}

int16_t RecMember(uint16_t member, void* data) {
  const ObjectHeader* h = HostGetObjectHeader(static_cast<int16_t>(member));
  Fixed w = ((h->penWidth * 256 + h->penWidthFraction) * 256);
  Fixed ht = ((h->penHeight * 256 + h->penHeightFraction) * 256);
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  DrawProc<DP_SET_PEN_SIZE>(procs)(w, ht);
  int16_t mode = OutputProc<OP_OBJECT_DRAW_MODE>(g_output)(static_cast<int16_t>(member));
  HostDrawObjectMode(mode, static_cast<int16_t>(member));
  return 0;
}

void RecGroup(int16_t mode, int16_t group) {
  Write("group #" + std::to_string(group));
  if (HostIsComposite(group)) {
    HostForEachCompositeMember(group, &RecMember, nullptr);
  } else {
    HostForEachGroupMember(group, &RecMember, nullptr, 1);
  }
  Write("end group #" + std::to_string(group));
}

void RecText(int16_t mode, int16_t object) { Write("text #" + std::to_string(object)); }

int16_t NoExportHook() { return 0; }

void Export(int16_t file, int16_t which) {
  // 1. What the capture reads first, and the export hook put aside.
  void* document = nullptr;
  HostProc* before = nullptr;
  HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
  HostGetSetValue(HV_DRAW_PROCS, &before, kValueGet);
  HostGetSetValue(HV_PORT, &g_port, kValueGet);
  HostGetSetValue(HV_OUTPUT_PROCS, &g_output, kValueGet);
  HostProc savedHook = g_output[OP_EXPORT_HOOK];
  SetOutputProc<OP_EXPORT_HOOK>(g_output, &NoExportHook);
  // 2. The stream.
  HostBeginOutputToFile(file);
  g_exporting = true;
  // 3. The primitive table.
  HostProc* procs = HostGetDrawProcs();
  g_default = PreviousProcTable(procs);
  SetDrawProc<DP_SET_PEN_SIZE>(procs, &RecPenSize);
  SetDrawProc<DP_LINE_TO>(procs, &RecLineTo);
  SetDrawProc<DP_LINE>(procs, &RecLine);
  SetDrawProc<DP_RECT>(procs, &RecRect);
  SetDrawProc<DP_ROUND_RECT>(procs, &RecRoundRect);
  SetDrawProc<DP_OVAL>(procs, &RecOval);
  SetDrawProc<DP_ARC>(procs, &RecArc);
  SetDrawProc<DP_POLYGON>(procs, &RecPolygon);
  SetDrawProc<DP_SMOOTH_POLY>(procs, &RecSmooth);
  SetDrawProc<DP_BEZIER>(procs, &RecBezier);
  // 4. The object table.
  HostProc* objects = HostGetObjectDrawProcs();
  SetRenderProc<RP_TEXT_OBJECT>(objects, &RecText);
  SetRenderProc<RP_GROUP_OBJECT>(objects, &RecGroup);
  // 5. Header, drawing, trailer.
  Write(std::string("begin") + (g_default == before ? " chained" : " broken chain"));
  bool selected = HostGetValueShort(HV_SELECTION_LIST) != -1 && HostCountSelected() > 0;
  if (which == 2 || (which == 1 && selected)) {
    HostDrawSelection(0);
  } else if (which == 0) {
    HostDrawDocument(nullptr, 0);
  }
  Write("end");
  // 6. Restore in reverse order and have the window repainted.
  HostRestoreObjectDrawProcs();
  HostRestoreDrawProcs();
  HostEndOutputToFile();
  g_exporting = false;
  g_output[OP_EXPORT_HOOK] = savedHook;
  HostInvalidateRect(static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW)), nullptr, 1);
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_EXPORT) Export(msgArgLo(pb), msgArgHi(pb));
  // Its own objects (kind 52, owner HRec) draw as one line per message.
  if ((msg == TM_DRAW_FILL || msg == TM_DRAW_OUTLINE) && g_exporting) {
    Write(std::string(msg == TM_DRAW_FILL ? "fill #" : "outline #") + std::to_string(MsgArgAs<ObjectRequest>(pb)->object));
  }
}
