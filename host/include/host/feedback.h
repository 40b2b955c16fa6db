// Feedback that a tool paints solid while it follows the mouse (the pressure pen's stretches):
// slot 0 of the host's own primitive table in the colour mode, and slots 69 and 70.
//
// Slot 0 of the host's table is the feedback-box procedure (mode, data). Mode
// kFeedbackBoxColor takes a ColorRecord: the figures drawn after it until the gesture ends are
// painted in that colour in copy mode, not in exclusive-or, so they stay until the window is
// repainted (the tool invalidates what it drew when it is done). Slot 69 sets the pattern of
// what follows, lines and fills (0 none; any other is drawn solid in the colour; a hatch preview
// sets its lines' pen pattern with it), slot 70 takes the pattern's
// eight rows (HostGetPaletteColor's answer), kept for a device that draws patterns.
#pragma once

#include <cstdint>

#include "host/procs.h"

constexpr int16_t kFeedbackBoxColor = 6;  // modes 4, 5 and 20 are the box modes (docs/host.md, "Arrowheads")
constexpr int DP_SET_FEEDBACK_PATTERN = 69;  // (int16_t pattern)
constexpr int DP_SET_FEEDBACK_BITS = 70;     // (const uint8_t* rows): 8 bytes

using SetFeedbackPatternProc = void (*)(int16_t pattern);
using SetFeedbackBitsProc = void (*)(const uint8_t* rows);

template <> struct DrawSlot<DP_SET_FEEDBACK_PATTERN> { using Proc = SetFeedbackPatternProc; };
template <> struct DrawSlot<DP_SET_FEEDBACK_BITS> { using Proc = SetFeedbackBitsProc; };
