// The host's procedure tables: the primitive table (`DrawProcTable`, HV_DRAW_PROCS), the
// object-level table (`RenderProcTable`, HV_RENDER_PROCS) and the output table
// (`OutputProcTable`, HV_OUTPUT_PROCS).
//
// A table is an array of procedure addresses, slot n at index n. Each slot has its own
// signature, given below as `<Name>Proc`; `DrawProc<DP_LINE>(table)` answers slot 34 already
// cast to `DrawLineProc`, and `SetDrawProc<DP_LINE>(table, proc)` refuses a procedure of another
// type at compile time. Procedures are plain C-convention functions: the caller removes the
// arguments, so a procedure may ignore trailing arguments it does not need.
//
// Slot 0 differs by table. In a capture table (HostGetDrawProcs, HostGetObjectDrawProcs) it is
// not a procedure but the address of the table that was in force before; an exporter calls a
// slot of that table when it wants the host's normal behaviour. In the host's own primitive
// table slot 0 is the feedback-box procedure (int16_t mode, ...) that drawing tools call, so a
// walk along the chain stops at the host's own table, not at a 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/dash.h"
#include "host/document.h"
#include "host/geometry.h"

using HostProc = void (*)();

// Slots per table. A table is at least this long; slots the host does not provide hold a
// procedure that reports the slot through the host's failure path, never a null.
constexpr int kDrawProcSlots = 86;
constexpr int kRenderProcSlots = 32;
constexpr int kOutputProcSlots = 32;

// The table slot 0 of a primitive or object-level table points to.
inline HostProc* PreviousProcTable(HostProc* table) { return reinterpret_cast<HostProc*>(table[0]); }

// Slot `slot` of a table as a procedure of type F.
template <typename F>
F ProcSlot(HostProc* table, int slot) {
  return reinterpret_cast<F>(table[slot]);
}

// ---- Records the slots take -------------------------------------------------------------------

#pragma pack(push, 1)

// The arrowheads announced for the next line, arc or polygon (`SetArrow`). Its contents past the
// first word are the host's; exporters only copy it.
struct ArrowType {
  uint16_t mode;        // 0: arrow mode bits (SetArrow ors in 0x200; 2 = let the host draw them)
  uint8_t host2[30];    // 2: the host's
};
static_assert(sizeof(ArrowType) == 32);

// A device point of `LowDrawPolygon`: x first, then y (unlike `Point`, which is v first).
struct DevicePoint {
  int16_t x;
  int16_t y;
};
static_assert(sizeof(DevicePoint) == 4 && offsetof(DevicePoint, y) == 2);

#pragma pack(pop)

// Records of the text engine, passed through by address.
struct StyleParms;
struct WizPtrParms;
struct ColorRecord;
struct PaintObjectData;

// ---- DrawProcTable ----------------------------------------------------------------------------

constexpr int DP_PREVIOUS_TABLE = 0;    // capture tables: the table in force before
constexpr int DP_FEEDBACK_BOX = 0;      // the host's own table: (int16_t mode, ...) box clear / draw
constexpr int DP_BEGIN_FEEDBACK = 1;    // ()
constexpr int DP_SET_PATTERN = 2;       // (const uint8_t pattern[8], const ColorRecord* fore, const ColorRecord* back)
constexpr int DP_SET_FILL_STYLE = DP_SET_PATTERN;  // the same slot: the fill style of the following figures
constexpr int DP_SET_PEN_STYLE = 4;     // (const uint8_t pattern[8], const ColorRecord* fore, const ColorRecord* back)
constexpr int DP_SET_PEN_SIZE = 6;      // (Fixed width, Fixed height)
constexpr int DP_SET_RASTER_OP = 7;     // (int16_t mode); 10 = NOT-XOR
constexpr int DP_SET_DASH_MODE = 8;     // (int16_t on): 0 draws solid whatever dash is in force
constexpr int DP_SET_DASH_PHASE = 9;    // (Fixed phase): how far into the pattern lines start
constexpr int DP_SET_DASH = 10;         // (const DashRecord*): count 0 (or null) is a solid line
constexpr int DP_SET_OVERPRINT = 11;    // (int16_t on): 0 knocks out what lies below on the other plates
constexpr int DP_SET_ARROW = 14;        // (ArrowType*, 32 bytes)
constexpr int DP_MOVE_TO = 29;          // (const LongPt*)
constexpr int DP_LINE_TO = 33;          // (const LongPt*)
constexpr int DP_LINE = 34;             // (const LongPt* from, const LongPt* to)
constexpr int DP_RECT = 35;             // (int16_t verb, const LongRect*)
constexpr int DP_ROUND_RECT = 36;       // (int16_t flags, const LongRect*, Fixed cornerWidth, Fixed cornerHeight)
constexpr int DP_OVAL = 37;             // (int16_t verb, const LongRect*)
constexpr int DP_ARC = 38;              // (int16_t flags, const LongRect*, Fixed start, Fixed sweep)
constexpr int DP_POLYGON = 41;          // (int16_t flags, const PointList*): the list's address, never its handle
constexpr int DP_SMOOTH_POLY = 42;      // (int16_t flags, const PointList*)
constexpr int DP_BEZIER = 44;           // (int16_t flags, const PointList*)
constexpr int DP_OUTPUT_KIND = 24;      // () -> int16_t: the kind of the current output (1 normally)
constexpr int DP_CLIP_OUTPUT_KIND = 26; // () -> int16_t: 5 on output that clips by paths (metafiles), else 1
constexpr int DP_DRAW_IMAGE = 48;       // (int16_t flags, const LongRect* dest, const PaintObjectData*): a bitmap
constexpr int DP_SAVE_CLIP = 49;        // (): saves the device context's clip (and its state); nests
constexpr int DP_CLIP_TO_PATH = 50;     // (): the figures drawn with verb 128 since become the clip
constexpr int DP_RESTORE_CLIP = 51;     // (): puts back the clip the matching save kept
constexpr int DP_TEXT_AT = 45;          // (int32_t, const LongPt*, const LongPt*, int16_t count, const char*)
constexpr int DP_TEXT_RUN = 54;         // (int16_t count, const uint8_t*, StyleParms*, WizPtrParms*)
constexpr int DP_TEXT_RUN_END = 55;     // (): after each text run the host hands on (its own does nothing)
constexpr int DP_TEXT_BEGIN = 56;       // ()
constexpr int DP_LOW_POLYGON = 61;      // (int16_t flags, const DevicePoint* xy, int32_t count)
constexpr int DP_SET_LINE_COLORS = 67;  // (const ColorRecord* fore, const ColorRecord* back): the line's colours
// The same slot as an object's colours (fore, back): the host's own takes the fore colour as the
// line colour and leaves the fill colour (slot 66) as it is.
constexpr int DP_SET_OBJECT_COLORS = DP_SET_LINE_COLORS;
constexpr int DP_SET_FILL_COLOR = 66;   // (const ColorRecord*): the fill colour
constexpr int DP_SET_FILL_PATTERN_NUMBER = 71;  // (int16_t pattern): the fill's pattern by number, 0 no fill
constexpr int DP_LOW_LINE = 85;         // (DevicePoint from, DevicePoint to): a line between two window points
constexpr int DP_ETEXT_OUT = 73;        // (uint16_t hdc, int16_t x, int16_t y, const char*, int16_t)
constexpr int DP_DRAW_INTO_DC = 22;     // (uint16_t dc): the primitives draw into that device context (port +331)
constexpr int DP_BEGIN_SHOW = 52;       // (): a slide show begins; the port is kept
constexpr int DP_END_SHOW = 53;         // (): the show ended; the port is as it was at its beginning

constexpr int16_t kRasterOpXor = 7;
constexpr int16_t kRasterOpNotXor = 10;
constexpr int16_t kRasterOpCopy = 13;

// Shape flags ("verbs") of the shape slots, and the pass bits HostPaintPasses answers: bit 0
// frames the shape, bit 1 fills it. Fill verb 8 (a band of a graded fill) fills as bit 1 does;
// verb 128 asks for the outline as a clip path and paints nothing.
constexpr int16_t kDrawFrame = 1;
constexpr int16_t kDrawFill = 2;
constexpr int16_t kDrawFillWhite = 4;  // fills white whatever the fill colour (DrawRect)
constexpr int16_t kDrawBandFill = 8;
constexpr int16_t kDrawClipPath = 128;

// Slot 0 of the host's own table.
using DrawFeedbackBoxProc = void (*)(int16_t mode, const void* data);
using BeginFeedbackProc = void (*)();
// The 8 x 8 pattern (a byte a pixel row, the top bit leftmost) the following figures are
// painted with: set bits in the fore colour, clear bits in the back colour. As the fill style
// it also puts the pattern's colour (the fore colour, the back colour for an empty pattern)
// into the port's fill colour.
using SetPatternProc = void (*)(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back);
// The pattern the following lines and frames are stroked with (a filled shape's frame too), in
// place of slot 2's, until a null pattern ends it. A solid pattern strokes in the fore colour, an
// empty one in the back colour, and either puts that colour into the port's line colour and
// turns the port's pen on, so every output that paints by the port's colours sees it.
using SetPenStyleProc = void (*)(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back);
using SetOverprintProc = void (*)(int16_t on);
using SetPenSizeProc = void (*)(Fixed width, Fixed height);
using SetRasterOpProc = void (*)(int16_t mode);
using SetDashModeProc = void (*)(int16_t on);
using SetDashPhaseProc = void (*)(Fixed phase);
using SetDashProc = void (*)(const DashRecord* dash);
using SaveClipProc = void (*)();
using RestoreClipProc = void (*)();
using SetArrowProc = void (*)(const ArrowType* arrow);
using DrawMoveToProc = void (*)(const LongPt* point);
using DrawLineToProc = void (*)(const LongPt* point);
using DrawLineProc = void (*)(const LongPt* from, const LongPt* to);
using DrawRectProc = void (*)(int16_t flags, const LongRect* rect);
using DrawRoundRectProc = void (*)(int16_t flags, const LongRect* rect, Fixed cornerWidth, Fixed cornerHeight);
using DrawOvalProc = void (*)(int16_t flags, const LongRect* rect);
// Angles in Fixed radians from the positive horizontal axis, counter-clockwise on the screen; a
// negative sweep runs clockwise. The rectangle is the whole ellipse.
using DrawArcExplicitProc = void (*)(int16_t flags, const LongRect* oval, Fixed start, Fixed sweep);
using DrawPolygonProc = void (*)(int16_t flags, const PointList* points);
using DrawSmoothPolyProc = void (*)(int16_t flags, const PointList* points);
// Four points per cubic segment: start, two control points, end.
using DrawBezierProc = void (*)(int16_t flags, const PointList* points);
using DrawTextAtProc = void (*)(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count,
                                const char* text);
// 0, or -1 to tell the host the run was not drawn.
using TextRunProc = int16_t (*)(int16_t count, const uint8_t* text, StyleParms* style, WizPtrParms* state);
using TextBeginProc = void (*)();
using TextRunEndProc = void (*)();
using LowDrawPolygonProc = void (*)(int16_t flags, const DevicePoint* points, int32_t count);
// The picture of a bitmap object's block (host/bitmap.h) stretched over `dest`; flags 3.
using DrawImageProc = void (*)(int16_t flags, const LongRect* dest, const PaintObjectData* image);
using SetLineColorsProc = void (*)(const ColorRecord* fore, const ColorRecord* back);
using SetPatternNumberProc = void (*)(int16_t pattern);
// One segment in the port's pen on its device context, the points in window pixels (as
// HostDocToWindowPoint answers them: x in the low word, y in the high word), no dash or heads.
using LowDrawLineProc = void (*)(DevicePoint from, DevicePoint to);
using ETextOutProc = void (*)(uint16_t hdc, int16_t x, int16_t y, const char* text, int16_t count);
using DrawIntoDcProc = void (*)(uint16_t dc);
using ShowBracketProc = void (*)();

template <int Slot>
struct DrawSlot;  // DrawSlot<n>::Proc is the signature of slot n
template <> struct DrawSlot<DP_BEGIN_FEEDBACK> { using Proc = BeginFeedbackProc; };
template <> struct DrawSlot<DP_SET_PATTERN> { using Proc = SetPatternProc; };
template <> struct DrawSlot<DP_SET_PEN_STYLE> { using Proc = SetPenStyleProc; };
template <> struct DrawSlot<DP_SET_OVERPRINT> { using Proc = SetOverprintProc; };
template <> struct DrawSlot<DP_SET_PEN_SIZE> { using Proc = SetPenSizeProc; };
template <> struct DrawSlot<DP_SET_RASTER_OP> { using Proc = SetRasterOpProc; };
template <> struct DrawSlot<DP_SET_DASH_MODE> { using Proc = SetDashModeProc; };
template <> struct DrawSlot<DP_SET_DASH_PHASE> { using Proc = SetDashPhaseProc; };
template <> struct DrawSlot<DP_SET_DASH> { using Proc = SetDashProc; };
template <> struct DrawSlot<DP_SAVE_CLIP> { using Proc = SaveClipProc; };
template <> struct DrawSlot<DP_RESTORE_CLIP> { using Proc = RestoreClipProc; };
template <> struct DrawSlot<DP_SET_ARROW> { using Proc = SetArrowProc; };
template <> struct DrawSlot<DP_MOVE_TO> { using Proc = DrawMoveToProc; };
template <> struct DrawSlot<DP_LINE_TO> { using Proc = DrawLineToProc; };
template <> struct DrawSlot<DP_LINE> { using Proc = DrawLineProc; };
template <> struct DrawSlot<DP_RECT> { using Proc = DrawRectProc; };
template <> struct DrawSlot<DP_ROUND_RECT> { using Proc = DrawRoundRectProc; };
template <> struct DrawSlot<DP_OVAL> { using Proc = DrawOvalProc; };
template <> struct DrawSlot<DP_ARC> { using Proc = DrawArcExplicitProc; };
template <> struct DrawSlot<DP_POLYGON> { using Proc = DrawPolygonProc; };
template <> struct DrawSlot<DP_SMOOTH_POLY> { using Proc = DrawSmoothPolyProc; };
template <> struct DrawSlot<DP_BEZIER> { using Proc = DrawBezierProc; };
template <> struct DrawSlot<DP_TEXT_AT> { using Proc = DrawTextAtProc; };
template <> struct DrawSlot<DP_TEXT_RUN> { using Proc = TextRunProc; };
template <> struct DrawSlot<DP_TEXT_BEGIN> { using Proc = TextBeginProc; };
template <> struct DrawSlot<DP_TEXT_RUN_END> { using Proc = TextRunEndProc; };
template <> struct DrawSlot<DP_LOW_POLYGON> { using Proc = LowDrawPolygonProc; };
template <> struct DrawSlot<DP_DRAW_IMAGE> { using Proc = DrawImageProc; };
template <> struct DrawSlot<DP_SET_LINE_COLORS> { using Proc = SetLineColorsProc; };
using SetFillColorProc = void (*)(const ColorRecord* color);
template <> struct DrawSlot<DP_SET_FILL_COLOR> { using Proc = SetFillColorProc; };
template <> struct DrawSlot<DP_SET_FILL_PATTERN_NUMBER> { using Proc = SetPatternNumberProc; };
template <> struct DrawSlot<DP_LOW_LINE> { using Proc = LowDrawLineProc; };
template <> struct DrawSlot<DP_ETEXT_OUT> { using Proc = ETextOutProc; };
template <> struct DrawSlot<DP_DRAW_INTO_DC> { using Proc = DrawIntoDcProc; };
template <> struct DrawSlot<DP_BEGIN_SHOW> { using Proc = ShowBracketProc; };
template <> struct DrawSlot<DP_END_SHOW> { using Proc = ShowBracketProc; };

template <int Slot>
typename DrawSlot<Slot>::Proc DrawProc(HostProc* table) {
  return ProcSlot<typename DrawSlot<Slot>::Proc>(table, Slot);
}
template <int Slot>
void SetDrawProc(HostProc* table, typename DrawSlot<Slot>::Proc proc) {
  table[Slot] = reinterpret_cast<HostProc>(proc);
}

// ---- RenderProcTable --------------------------------------------------------------------------

// Object procedures draw one whole object: (int16_t mode, int16_t object), mode as for
// HostDrawObjectMode.
constexpr int RP_TEXT_OBJECT = 1;
constexpr int RP_SHAPE_OBJECT = 2;    // the stroked and filled shapes: line, rectangle to curve
constexpr int RP_BITMAP_OBJECT = 10;  // pictures (10 to 12 are the bitmap kinds' slots)
constexpr int RP_GROUP_OBJECT = 14;
constexpr int RP_COMPOSITE_OBJECT = 16;

using ObjectProc = void (*)(int16_t mode, int16_t object);

template <int Slot>
ObjectProc RenderProc(HostProc* table) {
  static_assert(Slot > 0 && Slot < kRenderProcSlots, "slot 0 is the previous table");
  return ProcSlot<ObjectProc>(table, Slot);
}
template <int Slot>
void SetRenderProc(HostProc* table, ObjectProc proc) {
  static_assert(Slot > 0 && Slot < kRenderProcSlots, "slot 0 is the previous table");
  table[Slot] = reinterpret_cast<HostProc>(proc);
}

// ---- OutputProcTable --------------------------------------------------------------------------

constexpr int OP_LAYER_BEGIN = 3;       // (LayerRecord*) -> 0 when the layer is not to be output
constexpr int OP_LAYER_END = 4;         // (LayerRecord*)
constexpr int OP_OBJECT_DRAW_MODE = 5;  // (int16_t object) -> int16_t mode bits
constexpr int OP_WRITE_OUTPUT = 9;      // (const char* bytes, int32_t length)
constexpr int OP_BEGIN_PASS = 11;       // ()
constexpr int OP_END_PASS = 12;         // ()
constexpr int OP_EPS = 13;
constexpr int OP_EXPORT_HOOK = 16;

using LayerBeginProc = int16_t (*)(LayerRecord* layer);
using LayerEndProc = void (*)(LayerRecord* layer);
using ObjectDrawModeProc = int16_t (*)(int16_t object);
// 0 when every byte was appended; nonzero when no stream is open or the file refused the bytes.
using WriteOutputProc = int16_t (*)(const char* bytes, int32_t length);
using BeginPassProc = void (*)();
using EndPassProc = void (*)();
using EpsProc = void (*)();
using ExportHookProc = int16_t (*)();

template <int Slot>
struct OutputSlot;
template <> struct OutputSlot<OP_LAYER_BEGIN> { using Proc = LayerBeginProc; };
template <> struct OutputSlot<OP_LAYER_END> { using Proc = LayerEndProc; };
template <> struct OutputSlot<OP_OBJECT_DRAW_MODE> { using Proc = ObjectDrawModeProc; };
template <> struct OutputSlot<OP_WRITE_OUTPUT> { using Proc = WriteOutputProc; };
template <> struct OutputSlot<OP_BEGIN_PASS> { using Proc = BeginPassProc; };
template <> struct OutputSlot<OP_END_PASS> { using Proc = EndPassProc; };
template <> struct OutputSlot<OP_EPS> { using Proc = EpsProc; };
template <> struct OutputSlot<OP_EXPORT_HOOK> { using Proc = ExportHookProc; };

template <int Slot>
typename OutputSlot<Slot>::Proc OutputProc(HostProc* table) {
  return ProcSlot<typename OutputSlot<Slot>::Proc>(table, Slot);
}
template <int Slot>
void SetOutputProc(HostProc* table, typename OutputSlot<Slot>::Proc proc) {
  table[Slot] = reinterpret_cast<HostProc>(proc);
}

// ---- Which slot draws an object ----------------------------------------------------------------
//
// The host draws an object through the tables in force: every kind but tool objects through its
// object procedure (RenderProcTable: text 1, the shapes 2, pictures 10, groups 14, composite
// groups 16), whose host procedure draws a shape through its one primitive slot
// (DrawProcTable); tool objects (kind 52) by sending their owner TM_DRAW_FILL and
// TM_DRAW_OUTLINE. Kinds in neither map draw nothing. A tool that replaces an object slot
// (trapping in 2, the spot colour collection in 10 to 12) sees every object of those kinds.

// Object kinds by number (object.h names them); kept here as plain numbers so that this header
// needs nothing but geometry.
constexpr int RenderSlotForKind(uint8_t kind, bool composite) {
  switch (kind) {
    case 2: return RP_TEXT_OBJECT;                                    // OBJ_TEXT
    case 3: case 4: case 5: case 6: case 7: case 9: case 10: return RP_SHAPE_OBJECT;
    case 55: return RP_BITMAP_OBJECT;                                 // OBJ_BITMAP
    case 99: return composite ? RP_COMPOSITE_OBJECT : RP_GROUP_OBJECT;  // OBJ_GROUP
    default: return 0;
  }
}

// `smoothed`: a polygon whose header flags carry OBJ_FLAG_SMOOTHED.
constexpr int DrawSlotForKind(uint8_t kind, bool smoothed) {
  switch (kind) {
    case 3: return DP_LINE;                               // OBJ_LINE: DrawLine(from, to)
    case 4: return DP_RECT;                               // OBJ_RECT: the bounds
    case 5: return DP_ROUND_RECT;                         // OBJ_ROUND_RECT: param1, param2 as Fixed diameters
    case 6: return DP_OVAL;                               // OBJ_OVAL: the bounds
    case 7: return DP_ARC;                                // OBJ_ARC: the whole ellipse, angles in radians
    case 9: return smoothed ? DP_SMOOTH_POLY : DP_POLYGON;  // OBJ_POLYGON: its point list
    case 10: return DP_BEZIER;                            // OBJ_CURVE: its point list
    case 55: return DP_DRAW_IMAGE;                        // OBJ_BITMAP: its block over the bounds
    default: return 0;
  }
}
