// DrawProcTable slots 67 and 69: a line's colours and its pen pattern, set apart (a preview that
// draws a hatch line by line sets them before its pieces, as slot 3 sets all three at once).
#include "pipeline.h"

namespace hostapp {
namespace {

void SetLineColors(const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  if (fore) p->port.lineColor = *fore;
  (void)back;  // patterns are drawn solid in the fore colour
}

void SetPenPattern(int16_t pattern) {
  if (Pipeline* p = ThePipeline()) p->port.portState.penPattern = static_cast<uint8_t>(pattern & 0xFF);
}

}  // namespace

void FillLineSlots(HostProc* table) {
  SetDrawProc<DP_SET_LINE_COLORS>(table, &SetLineColors);
  SetDrawProc<DP_SET_PEN_PATTERN>(table, &SetPenPattern);
}

}  // namespace hostapp
