// The primitive table's pen and fill slots. A tool that draws its own objects selects a line's
// pattern and colours (slot 3) and the fill of a band (slot 5) itself.
#include "pipeline.h"

namespace hostapp {
namespace {

void HostSetPenAttrs(int16_t pattern, const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->port.portState.penPattern = static_cast<uint8_t>(pattern & 0xFF);
  if (fore) p->port.lineColor = *fore;
  (void)back;  // patterns are drawn solid in the fore colour
}

void HostSetFillAttrs(int16_t pattern, const ColorRecord* fore, const ColorRecord* back) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  p->port.portState.fillPattern = static_cast<uint8_t>(pattern & 0xFF);
  if (fore) p->port.fillColor = *fore;
  (void)back;
}

}  // namespace

void FillPenSlots(HostProc* table) {
  SetDrawProc<DP_SET_PEN_ATTRS>(table, &HostSetPenAttrs);
  SetDrawProc<DP_SET_FILL_ATTRS>(table, &HostSetFillAttrs);
}

}  // namespace hostapp
