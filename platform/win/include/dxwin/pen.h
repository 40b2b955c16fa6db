// Pen events of the scripted user. After a `pen N` action every mouse message the person's hand
// makes is a pen event: its extra information (GetMessageExtraInfo) carries kPenExtraMark in the
// high word and the event's reference in the low word, and the event keeps the pressure N and the
// point. `pen off` makes the mouse a mouse again. The pen extension library stand-in
// (platform/penwin) answers its clients from these records.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace dxwin {

constexpr uint32_t kPenExtraMark = 0x50450000u;

struct PenEvent {
  uint16_t reference = 0;
  uint16_t pressure = 0;
  POINT point{0, 0};  // screen pixels
};

// The event a message's extra information names; false when it is not a pen event's, or names
// one too old to be kept (the last 256 are).
bool FindPenEvent(LPARAM extra, PenEvent* out);
// The pressure the hand is pressing with now; -1 while it is a mouse.
int CurrentPenPressure();

}  // namespace dxwin
