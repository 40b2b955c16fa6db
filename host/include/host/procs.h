// The host's procedure tables: the primitive table (`DrawProcTable`, HV_DRAW_PROCS), the
// object-level table (`RenderProcTable`, HV_RENDER_PROCS) and the output table
// (`OutputProcTable`, HV_OUTPUT_PROCS).
//
// A table is an array of procedure addresses, slot n at index n. Each slot has its own
// signature; a caller casts the slot to the signature of that slot.
//
// Slot 0 differs by table. In a capture table (HostGetDrawProcs, HostGetObjectDrawProcs) it is
// not a procedure but the address of the table that was in force before; an exporter calls a
// slot of that table when it wants the host's normal behaviour. In the host's own primitive
// table slot 0 is the feedback-box procedure (int16_t mode, ...) that drawing tools call, so a
// walk along the chain stops at the host's own table, not at a 0.
#pragma once

#include <cstdint>

#include "host/geometry.h"

using HostProc = void (*)();

// The table slot 0 of a primitive or object-level table points to.
inline HostProc* PreviousProcTable(HostProc* table) { return reinterpret_cast<HostProc*>(table[0]); }

// Slot `slot` of a table as a procedure of type F.
template <typename F>
F ProcSlot(HostProc* table, int slot) {
  return reinterpret_cast<F>(table[slot]);
}

// DrawProcTable slots.
constexpr int DP_PREVIOUS_TABLE = 0;    // capture tables: the table in force before
constexpr int DP_FEEDBACK_BOX = 0;      // the host's own table: (int16_t mode, ...) box clear / draw
constexpr int DP_BEGIN_FEEDBACK = 1;    // ()
constexpr int DP_SET_PEN_SIZE = 6;      // (Fixed width, Fixed height)
constexpr int DP_SET_RASTER_OP = 7;     // (int16_t mode); 10 = NOT-XOR
constexpr int DP_SET_ARROW = 14;        // (ArrowType*, 32 bytes)
constexpr int DP_MOVE_TO = 29;          // (const LongPt*)
constexpr int DP_LINE_TO = 33;          // (const LongPt*)
constexpr int DP_LINE = 34;             // (const LongPt* from, const LongPt* to)
constexpr int DP_RECT = 35;             // (int16_t verb, const LongRect*)
constexpr int DP_ROUND_RECT = 36;       // (int16_t flags, const LongRect*, Fixed cornerWidth, Fixed cornerHeight)
constexpr int DP_OVAL = 37;             // (int16_t verb, const LongRect*)
constexpr int DP_ARC = 38;              // (int16_t flags, const LongRect*, Fixed start, Fixed sweep)
constexpr int DP_POLYGON = 41;          // (int16_t flags, const PointList*)
constexpr int DP_SMOOTH_POLY = 42;      // (int16_t flags, const PointList*)
constexpr int DP_BEZIER = 44;           // (int16_t flags, const PointList*)
constexpr int DP_TEXT_AT = 45;          // (int32_t, const LongPt*, const LongPt*, int16_t count, const char*)
constexpr int DP_TEXT_RUN = 54;         // (int16_t count, const uint8_t*, StyleParms*, WizPtrParms*)
constexpr int DP_TEXT_BEGIN = 56;       // ()
constexpr int DP_LOW_POLYGON = 61;      // (int16_t flags, const Point* xy, int32_t count); x first
constexpr int DP_ETEXT_OUT = 73;        // (uint16_t hdc, int16_t x, int16_t y, const char*, int16_t)

constexpr int16_t kRasterOpNotXor = 10;

// RenderProcTable slots: object procedures (int16_t mode, int16_t object).
constexpr int RP_TEXT_OBJECT = 1;
constexpr int RP_GROUP_OBJECT = 14;
constexpr int RP_COMPOSITE_OBJECT = 16;

// OutputProcTable slots.
constexpr int OP_LAYER_BEGIN = 3;       // (LayerRecord*) -> 0 when the layer is not to be output
constexpr int OP_LAYER_END = 4;         // (LayerRecord*)
constexpr int OP_OBJECT_DRAW_MODE = 5;  // (int16_t object) -> int16_t mode bits
constexpr int OP_WRITE_OUTPUT = 9;      // (const char* bytes, int32_t length)
constexpr int OP_BEGIN_PASS = 11;       // ()
constexpr int OP_END_PASS = 12;         // ()
constexpr int OP_EPS = 13;
constexpr int OP_EXPORT_HOOK = 16;
