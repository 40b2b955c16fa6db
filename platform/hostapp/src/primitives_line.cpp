// DrawProcTable slot 67: a line's colours, set apart from its pattern (a preview that draws a
// hatch line by line sets them, then the pattern through slot 69, before its pieces; slot 3 sets
// all three at once).
#include "pipeline.h"

namespace hostapp {
namespace {

void SetLineColors(const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  if (fore) p->port.lineColor = *fore;
  (void)back;  // patterns are drawn solid in the fore colour
}

}  // namespace

void FillLineSlots(HostProc* table) {
  SetDrawProc<DP_SET_LINE_COLORS>(table, &SetLineColors);
}

}  // namespace hostapp
