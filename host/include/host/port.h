// The host's drawing port (`PortRecord`, the address HV_PORT gives): the pen, colours, pen
// position, origin, scale and device context that the primitive procedures draw with.
//
// Tools and exporters read and write it by offset, so the offsets below are the interface.
// Fields marked "host" are the host's. The port lives as long as the host; its address does not
// change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"
#include "host/procs.h"

#pragma pack(push, 1)

// The part of the port a shape procedure saves before it draws and hands back to HostPaintDone,
// which puts it back. Its contents are the host's; exporters only copy the 14 bytes.
struct PortState {
  int16_t rasterOp;       // 0: the raster operation the primitives draw with (13 copy, 10 NOT-XOR)
  int16_t fillColorMode;  // 2 (port +38): which colours a fill paints with (kColorMode...)
  uint8_t penPattern;     // 4: 0 = no pen
  uint8_t fillPattern;    // 5: 0 = no fill
  Fixed penWidth;         // 6: the pen size in force when the state was taken
  Fixed penHeight;        // 10
};
static_assert(sizeof(PortState) == 14);
static_assert(offsetof(PortState, fillColorMode) == 2 && offsetof(PortState, penWidth) == 6);

// The colour modes of the port's frame (+24) and fill (+38) words: which of the line colour
// (+54) and the fill colour (+100) the figure being drawn paints with. 0 is both (a pattern of
// two colours). This host paints patterns solid, so a frame is drawn in the line colour only
// and a fill in the fill colour only.
constexpr int16_t kColorModeBoth = 0;
constexpr int16_t kColorModeLineOnly = 1;
constexpr int16_t kColorModeFillOnly = 2;

struct PortRecord {
  int16_t transferMode;       // 0: pattern modes 8 to 15; 1 moves HPGL labels down
  Fixed lineWidth;            // 2
  Fixed penWidth;             // 6: half of it grows a rectangle's or arc's bounds before drawing
  Fixed lineHeight;           // 10: the partner of +2
  Fixed penHeight;            // 14
  uint8_t host18[6];          // 18
  int16_t frameColorMode;     // 24: which colours a frame paints with (kColorMode...)
  uint8_t host26[10];         // 26
  PortState portState;        // 36: the live drawing state (raster op, patterns)
  uint8_t host50[4];          // 50
  ColorRecord lineColor;      // 54: R at +56, G at +58, B at +60
  ColorRecord fillColor;      // 100: R at +102, G at +104, B at +106
  uint8_t hostDrawsCurves;    // 146: nonzero: Beziers and arc arrowheads are the host's to draw
  uint8_t host147[62];        // 147
  uint8_t arrowsOn;           // 209: set by SetArrow
  ArrowType arrow;            // 210: the current arrowheads
  uint8_t host242[37];        // 242
  int16_t fontId;             // 279
  int16_t fontSize;           // 281
  int16_t fontStyle;          // 283
  int16_t textAlign;          // 285
  LongPt penPosition;         // 287: where DrawLineTo starts; document units
  Fixed originV;              // 295: the document point at the device's top-left corner
  Fixed originH;              // 299
  uint8_t host303[2];         // 303
  // 305: 1 while the scale pairs already draw at the document's own size whatever the
  // magnification (+327); the text-object procedures of metafile rendering then leave the scale
  // alone. The host leaves it 0.
  int16_t documentScale;      // 305
  // 307 to 327: scale factors in pairs (1.0 each at 1:1). The host maps document points to the
  // device with the first pair (horizontal +307, vertical +311), sizes pens with the second
  // (+315, +319) and text with the third (+323; +327 the magnification).
  Fixed scale[6];             // 307
  uint16_t dc;                // 331: the device context the primitives draw into, 0 for none
  uint8_t host333[38];        // 333
  int16_t hScaleNumerator;    // 371
  int16_t vScaleNumerator;    // 373
  int16_t hScaleDenominator;  // 375
  int16_t vScaleDenominator;  // 377
  uint16_t textMode;          // 379: bit value 4: no font set-up and no alignment
  uint8_t host381[19];        // 381
};
static_assert(sizeof(PortRecord) == 400);
static_assert(offsetof(PortRecord, transferMode) == 0 && offsetof(PortRecord, lineWidth) == 2 &&
              offsetof(PortRecord, penWidth) == 6 && offsetof(PortRecord, lineHeight) == 10 &&
              offsetof(PortRecord, penHeight) == 14 && offsetof(PortRecord, portState) == 36 &&
              offsetof(PortRecord, frameColorMode) == 24 && offsetof(PortRecord, portState) + offsetof(PortState, fillColorMode) == 38);
static_assert(offsetof(PortRecord, lineColor) == 54 && offsetof(PortRecord, fillColor) == 100 &&
              offsetof(PortRecord, hostDrawsCurves) == 146 && offsetof(PortRecord, arrowsOn) == 209 &&
              offsetof(PortRecord, arrow) == 210);
static_assert(offsetof(PortRecord, fontId) == 279 && offsetof(PortRecord, fontSize) == 281 &&
              offsetof(PortRecord, fontStyle) == 283 && offsetof(PortRecord, textAlign) == 285 &&
              offsetof(PortRecord, penPosition) == 287 && offsetof(PortRecord, originV) == 295 &&
              offsetof(PortRecord, originH) == 299 && offsetof(PortRecord, documentScale) == 305 &&
              offsetof(PortRecord, scale) == 307 &&
              offsetof(PortRecord, dc) == 331);
static_assert(offsetof(PortRecord, hScaleNumerator) == 371 && offsetof(PortRecord, vScaleNumerator) == 373 &&
              offsetof(PortRecord, hScaleDenominator) == 375 && offsetof(PortRecord, vScaleDenominator) == 377 &&
              offsetof(PortRecord, textMode) == 379);

#pragma pack(pop)

constexpr size_t kPortStateOffset = offsetof(PortRecord, portState);
constexpr size_t kPortStateSize = sizeof(PortState);

// Scale-factor pairs of PortRecord::scale.
constexpr int kPortScaleH = 0;       // +307
constexpr int kPortScaleV = 1;       // +311
constexpr int kPortPenScaleH = 2;    // +315
constexpr int kPortPenScaleV = 3;    // +319
constexpr int kPortTextScale = 4;    // +323
constexpr int kPortMagnification = 5;  // +327
