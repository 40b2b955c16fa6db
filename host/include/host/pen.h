// Pen and fill attributes of the primitive table (DrawProcTable slots 3, 5, 8, 9 and 10) and the
// dash record they take. Tools that draw their own objects select a line's pattern, colours and
// dash through these slots before DrawLine, and a band's fill colours before DrawPolygon.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"
#include "host/procs.h"

#pragma pack(push, 1)

// A dash pattern: `count` lengths that alternately draw and skip, repeated along the line.
// count 0 is a solid line; lengths past count are ignored.
struct DashRecord {
  int16_t count;      // 0: 0..14
  Fixed lengths[14];  // 2: document units
};
static_assert(sizeof(DashRecord) == 58);

#pragma pack(pop)

constexpr int kDashMaxSegments = 14;

constexpr int DP_SET_PEN_ATTRS = 3;   // (int16_t penPattern, const ColorRecord* fore, const ColorRecord* back)
constexpr int DP_SET_FILL_ATTRS = 5;  // (int16_t fillPattern, const ColorRecord* fore, const ColorRecord* back)
constexpr int DP_SET_DASH_ON = 8;     // (int16_t on)
constexpr int DP_SET_DASH_PHASE = 9;  // (Fixed phase, Fixed reserved): where in the pattern the next line starts
constexpr int DP_SET_DASH = 10;       // (const DashRecord*)

// Pattern 0 is no pen (or no fill); any other pattern draws in the fore colour.
using SetPenAttrsProc = void (*)(int16_t pattern, const ColorRecord* fore, const ColorRecord* back);
using SetFillAttrsProc = void (*)(int16_t pattern, const ColorRecord* fore, const ColorRecord* back);
using SetDashOnProc = void (*)(int16_t on);
using SetDashPhaseProc = void (*)(Fixed phase, Fixed reserved);
using SetDashProc = void (*)(const DashRecord* dash);

template <> struct DrawSlot<DP_SET_PEN_ATTRS> { using Proc = SetPenAttrsProc; };
template <> struct DrawSlot<DP_SET_FILL_ATTRS> { using Proc = SetFillAttrsProc; };
template <> struct DrawSlot<DP_SET_DASH_ON> { using Proc = SetDashOnProc; };
template <> struct DrawSlot<DP_SET_DASH_PHASE> { using Proc = SetDashPhaseProc; };
template <> struct DrawSlot<DP_SET_DASH> { using Proc = SetDashProc; };
