// The host's side of gradient fills: the kinds of the current output (DrawProcTable slots 24 and
// 26), the clip path (verb 128 on the shape slots, slot 50 applying it; slots 49 and 51 save and
// restore), the conversion of a fill object into objects (HostCall940), window rectangles in
// document units, and the comparison of memory.
#include <algorithm>
#include <cstring>

#include "bind.h"
#include "docrec.h"
#include "host/values.h"
#include "hostapp/gradient.h"
#include "pipeline.h"
#include "services_gradient.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

int16_t g_outputKind24 = 1;
int16_t g_outputKind26 = 1;
std::vector<std::vector<POINT>> g_clipPath;

int16_t OutputKind24() { return g_outputKind24; }
int16_t OutputKind26() { return g_outputKind26; }

// The figures drawn with verb 128 since the last time become the device context's clip: their
// union, even-odd where they overlap (a compound outline keeps its holes). The clip the matching
// slot 49 saved comes back with slot 51.
void ClipToPath() {
  Pipeline* p = ThePipeline();
  std::vector<std::vector<POINT>> path = std::move(g_clipPath);
  g_clipPath.clear();
  if (!p || !p->port.dc) return;
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  for (const auto& poly : path) {
    if (poly.size() < 3) continue;
    HRGN piece = CreatePolygonRgn(poly.data(), static_cast<int>(poly.size()), ALTERNATE);
    CombineRgn(all, all, piece, RGN_XOR);
    DeleteObject(piece);
  }
  SelectClipRgn(p->port.dc, all);
  DeleteObject(all);
}

}  // namespace

void SetOutputKinds(Host&, int16_t slot24, int16_t slot26) {
  g_outputKind24 = slot24;
  g_outputKind26 = slot26;
}

void AddToClipPath(const std::vector<POINT>& devicePolygon) { g_clipPath.push_back(devicePolygon); }

void FillOutputKindSlots(HostProc* table) {
  g_outputKind24 = g_outputKind26 = 1;
  g_clipPath.clear();
  table[DP_OUTPUT_KIND] = reinterpret_cast<HostProc>(&OutputKind24);
  table[DP_CLIP_OUTPUT_KIND] = reinterpret_cast<HostProc>(&OutputKind26);
  table[DP_CLIP_TO_PATH] = reinterpret_cast<HostProc>(&ClipToPath);
}

void BindGradientServices() {
  Bind<HostDrawsOwnPrimitives>([](S&) -> int16_t {
    Pipeline* p = ThePipeline();
    return p && DrawTableInForce() == p->draw.data() ? 1 : 0;
  });
  // 1 when the two blocks hold the same bytes, 0 when they differ.
  Bind<HostCompareMemory>([](S& s, const void* a, const void* b, int32_t size) -> int16_t {
    if (size <= 0) return 1;
    if (!a || !b) {
      s.Fail(HostCompareMemory.kNumber, "null address");
      return 0;
    }
    return std::memcmp(a, b, static_cast<size_t>(size)) == 0 ? 1 : 0;
  });
  // A window rectangle (four 16-bit pixels: left, top, right, bottom) in document units through
  // the view of the port in force (the drawing window's, or a dialog's drawing area's).
  Bind<HostWindowRectToDoc>([](S& s, const void* windowRect, LongRect* rect) {
    if (!windowRect || !rect) {
      s.Fail(HostWindowRectToDoc.kNumber, "null address");
      return;
    }
    int16_t w[4];
    std::memcpy(w, windowRect, sizeof w);
    Pipeline* p = ThePipeline();
    View view = p ? PortView(p->port) : View{};
    LongPt a = WindowToDoc(view, w[0], w[1]), b = WindowToDoc(view, w[2], w[3]);
    *rect = LongRect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
  });
  // The fill object drawn by its owner (TM_DRAW_FILL) into the object builder, at one unit a
  // point from the document's origin; what it drew becomes one group (one object stays itself).
  // -1 when the owner is not loaded, the builder cannot be opened or nothing was drawn.
  Bind<HostCall940>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    Pipeline* p = ThePipeline();
    if (!o || object < 3 || !p) return -1;
    int tool = -1;
    for (size_t i = 0; i < s.tools.size(); ++i) {
      if (s.tools[i].info.descriptor.signature == o->header->owner) tool = static_cast<int>(i);
    }
    if (tool < 0) return -1;
    HostProc* table = OpenBuilder(s);
    if (!table) return -1;
    BuilderBeginGroup();
    bool known = false;
    intptr_t before = ReadValue(s, HV_DRAW_PROCS, &known);
    PortRecord savedPort = p->port;
    p->port.originH = p->port.originV = 0;
    for (size_t i = 0; i < sizeof(p->port.scale) / sizeof(p->port.scale[0]); ++i) p->port.scale[i] = kFixedOne;
    WriteValue(s, HV_DRAW_PROCS, reinterpret_cast<intptr_t>(table));
    ObjectRequest req{};
    req.bounds = GetBounds(s, object);
    req.header = *o->header;
    req.object = object;
    SendToTool(s, tool, TM_DRAW_FILL, reinterpret_cast<intptr_t>(&req), 0);
    WriteValue(s, HV_DRAW_PROCS, before);
    if (Pipeline* q = ThePipeline()) q->port = savedPort;
    int16_t made = BuilderEndGroup(s, true);
    CloseBuilder(s);
    return made > 0 ? made : -1;
  });
}

}  // namespace hostapp
