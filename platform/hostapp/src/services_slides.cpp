// What the host does for a slide show: DrawProcTable slots 52 and 53 bracket the show, slot 22
// points the port at the show window's device context. The show sets the port's origin and
// scales itself (one pixel a document unit, centred on the screen) and draws through the
// ordinary primitives; when it ends the port, the feedback state and the dash are as before it,
// so the drawing window's view is what it was.
#include "pipeline.h"

namespace hostapp {
namespace {

// The primitives draw into `dc` from now on (PortRecord +331); 0 draws nowhere.
void DrawIntoDC(uint16_t dc) {
  if (Pipeline* p = ThePipeline()) p->port.dc = dc;
}

void BeginShow() {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->showSaved.push_back(Pipeline::SavedDrawing{p->port, p->feedback, p->dash});
  p->feedback = false;
}

// An end without a begin changes nothing.
void EndShow() {
  Pipeline* p = ThePipeline();
  if (!p || p->showSaved.empty()) return;
  p->port = p->showSaved.back().port;
  p->feedback = p->showSaved.back().feedback;
  p->dash = p->showSaved.back().dash;
  p->showSaved.pop_back();
}

}  // namespace

void FillShowSlots(HostProc* table) {
  SetDrawProc<DP_DRAW_INTO_DC>(table, &DrawIntoDC);
  SetDrawProc<DP_BEGIN_SHOW>(table, &BeginShow);
  SetDrawProc<DP_END_SHOW>(table, &EndShow);
}

}  // namespace hostapp
