/*
 * Draws a hatch over a box by moving the host's drawing origin to the box's centre, generating
 * each line's pieces around that point and passing them to DrawPieces. Colours, pattern and pen
 * are set before the pieces they apply to. The old origin is read first and put back last, since
 * the host keeps it beyond this call.
 */
#include "hatch_preview.h"

#include "hatch_geometry.h"
#include "host/feedback.h"
#include "hatch_store.h"
#include "swatch_cache.h"

namespace hatch {

void DrawPreview(HostProc* procs, HostHandle hatch, const RECT& box) {
  if (!procs || !hatch) return;
  // The centre in 16.16 pixels (a box of odd size has its centre between two pixels).
  const Fixed ch = (static_cast<int32_t>(box.left) + box.right) * 32768;
  const Fixed cv = (static_cast<int32_t>(box.top) + box.bottom) * 32768;
  LongPt saved{0, 0};
  ProcSlot<fills::GetOriginProc>(procs, fills::kDrawGetOrigin)(&saved);
  const LongPt origin{-cv, -ch};  // device = document - origin
  ProcSlot<fills::SetOriginProc>(procs, fills::kDrawSetOrigin)(&origin);
  const LongRect area{box.top * kFixedOne - cv, box.left * kFixedOne - ch, box.bottom * kFixedOne - cv,
                      box.right * kFixedOne - ch};
  for (const HatchLine& line : LinesOf(hatch)) {
    DrawProc<DP_SET_LINE_COLORS>(procs)(&line.fore, &line.back);
    DrawProc<DP_SET_FEEDBACK_PATTERN>(procs)(line.penPattern);  // slot 69: the pattern of what follows
    DrawProc<DP_SET_PEN_SIZE>(procs)(line.penWidth, line.penHeight);
    Shape shape;
    shape.kind = ShapeKind::kRect;
    // A pen outside 0 to 64 units adds no margin, which bounds how far a stored size can enlarge
    // the area to fill.
    const Fixed pw = line.penWidth > 0 && line.penWidth < 64 * kFixedOne ? line.penWidth : 0;
    const Fixed ph = line.penHeight > 0 && line.penHeight < 64 * kFixedOne ? line.penHeight : 0;
    shape.box = LongRect{area.top - ph, area.left - pw, area.bottom + ph, area.right + pw};
    DrawPieces(procs, line.geometry, line.dash, GeneratePieces(line.geometry, shape));
  }
  ProcSlot<fills::SetOriginProc>(procs, fills::kDrawSetOrigin)(&saved);
}

}  // namespace hatch
