/*
 * Answers a line palette's set-up and layout messages by running the host's default procedure
 * first and then overwriting fields of its record, so that the tool's own values win.
 */
#include "line_palette.h"

namespace drawtools {

bool LinePaletteFrameMessage(const LinePaletteFrame& frame, HostWinHandle window, uint16_t msg, uintptr_t wParam,
                             intptr_t lParam, intptr_t* answer) {
  if (msg != PM_SETUP && msg != PM_LAYOUT) return false;
  *answer = HostLinePaletteDefProc(window, msg, wParam, lParam);
  auto* record = reinterpret_cast<PaletteRecord*>(lParam);
  // Without a record the message still counts as handled, with the host's answer.
  if (!record) return true;
  if (msg == PM_SETUP) {
    record->signature = frame.signature;
    if (record->title) LoadString(frame.instance, frame.titleString, record->title, 50);
  } else {
    record->words[kPaletteLayoutCells] = frame.cells;
    record->words[kPaletteLayoutColumns] = frame.cells;
    record->words[kPaletteLayoutRows] = 1;
  }
  return true;
}

}  // namespace drawtools
