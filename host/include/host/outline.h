// The host's request to draw one styled string as outlines (TM_DRAW_TEXT_OUTLINE, sent to the
// text-to-outline tool, signature 'bztx'). It passes only in memory and carries pointers, so its
// fields keep their order with pointer-sized pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"

struct StyleParms;

#pragma pack(push, 1)
struct DrawTextOutlineRequest {
  int16_t mode;               // 1 hollow, 2 filled
  const uint8_t* text;        // the characters
  LongPt pen;                 // start of the string on its baseline, pixels of the port's view
  int32_t count;              // number of characters
  int16_t font;               // host font number
  int16_t style;              // bold 1, italic 2, underline 4, outline 8, shadow 0x10, strikeout 0x80
  int16_t size;               // points
  Fixed hScale;               // 16.16
  Fixed vScale;               // 16.16
  ColorRecord color;          // the text colour
  const StyleParms* run;      // the run's StyleParms (its widths and per-space extra)
  int16_t result;             // out: the new object, 0 when nothing was made
};
#pragma pack(pop)
// The offsets of the 16-bit layout (84 bytes), each far pointer widened from 4 bytes to a pointer.
constexpr size_t kRequestWiden = sizeof(void*) - 4;
static_assert(offsetof(DrawTextOutlineRequest, text) == 2 && offsetof(DrawTextOutlineRequest, pen) == 6 + kRequestWiden &&
              offsetof(DrawTextOutlineRequest, count) == 14 + kRequestWiden &&
              offsetof(DrawTextOutlineRequest, font) == 18 + kRequestWiden &&
              offsetof(DrawTextOutlineRequest, hScale) == 24 + kRequestWiden &&
              offsetof(DrawTextOutlineRequest, color) == 32 + kRequestWiden &&
              offsetof(DrawTextOutlineRequest, run) == 78 + kRequestWiden &&
              offsetof(DrawTextOutlineRequest, result) == 82 + 2 * kRequestWiden);
static_assert(sizeof(DrawTextOutlineRequest) == 84 + 2 * kRequestWiden);
