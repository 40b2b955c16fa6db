// Pen and fill attributes of the primitive table (DrawProcTable slots 3 and 5). Tools that draw
// their own objects select a line's pattern and colours (slot 3) before DrawLine, and a band's
// fill colours (slot 5) before DrawPolygon; dashes are slots 8 to 10 (host/procs.h, host/dash.h).
#pragma once

#include <cstdint>

#include "host/color.h"
#include "host/dash.h"
#include "host/procs.h"

constexpr int DP_SET_PEN_ATTRS = 3;   // (int16_t penPattern, const ColorRecord* fore, const ColorRecord* back)
constexpr int DP_SET_FILL_ATTRS = 5;  // (int16_t fillPattern, const ColorRecord* fore, const ColorRecord* back)

// Pattern 0 is no pen (or no fill); any other pattern draws in the fore colour.
using SetPenAttrsProc = void (*)(int16_t pattern, const ColorRecord* fore, const ColorRecord* back);
using SetFillAttrsProc = void (*)(int16_t pattern, const ColorRecord* fore, const ColorRecord* back);

template <> struct DrawSlot<DP_SET_PEN_ATTRS> { using Proc = SetPenAttrsProc; };
template <> struct DrawSlot<DP_SET_FILL_ATTRS> { using Proc = SetFillAttrsProc; };
