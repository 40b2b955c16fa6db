// The outline font engine's interface as its clients see it (they look the entries up by name
// and call them through these types). Coordinates are 16.16 fixed-point values.
#pragma once

#include <cstdint>

#include "windows.h"

namespace atm {

#pragma pack(push, 1)
struct ATMFIXEDPOINT {
  int32_t x;
  int32_t y;
};
static_assert(sizeof(ATMFIXEDPOINT) == 8);

// Maps an outline point (x, y) of the engine's outline space to (a x + c y + tx, b x + d y + ty).
struct ATMFIXEDMATRIX {
  int32_t a, b, c, d, tx, ty;
};
static_assert(sizeof(ATMFIXEDMATRIX) == 24);
#pragma pack(pop)

// Each callback answers nonzero to go on, 0 to stop the outline.
using MoveToProc = BOOL (*)(ATMFIXEDPOINT* p, void* context);
using LineToProc = BOOL (*)(ATMFIXEDPOINT* p, void* context);
using CurveToProc = BOOL (*)(ATMFIXEDPOINT* p1, ATMFIXEDPOINT* p2, ATMFIXEDPOINT* p3, void* context);
using ClosePathProc = BOOL (*)(void* context);

// Answers of ATMGetOutline.
constexpr int16_t kNoError = 0;
constexpr int16_t kInvalidFont = -1;   // the DC's font is not one of the engine's
constexpr int16_t kNoCharacter = -2;   // the font has no glyph for the character
constexpr int16_t kCancelled = -3;     // a callback answered 0
constexpr int16_t kBadArgument = -4;

using IsUpProc = int16_t (*)();
using FontAvailableProc = int16_t (*)(const char* face, int16_t weight, uint8_t italic, uint8_t underline,
                                      uint8_t strikeout, int16_t* exactStyle);
using GetOutlineProc = int16_t (*)(HDC dc, uint16_t character, const ATMFIXEDMATRIX* matrix, FARPROC moveTo,
                                   FARPROC lineTo, FARPROC curveTo, FARPROC closePath, void* context);

}  // namespace atm
