// The test fill tool ("TFil", tfill.dxt) and the owner tool whose objects it fills ("TOwn",
// towner.dxt): what tests need to drive them.
#pragma once

#include <cstdint>

#include "host/fourcc.h"

namespace tfill {

constexpr uint32_t kSignature = FourCC("TFil");
constexpr uint32_t kOwnerSignature = FourCC("TOwn");
// The named lists: swatches are drawn for 'TSWL'; item 1 of 'TCOL' is the colour applied.
constexpr uint32_t kSwatchList = FourCC("TSWL");
constexpr uint32_t kColorList = FourCC("TCOL");

// The test tool's own messages (beyond the fill messages).
constexpr int32_t kMsgBuildSwatches = 9001;  // answer: the number of cache entries, -1 no cache
constexpr int32_t kMsgDrawSwatch = 9002;     // msgArg: far DrawSwatchRequest; palette bracket inside
constexpr int32_t kMsgLeakCheck = 9003;      // answer: the cache handle (0 none)

#pragma pack(push, 1)
struct DrawSwatchRequest {
  uint16_t dc;
  int16_t item;
  int16_t left;
  int16_t top;
};
#pragma pack(pop)

// What the owner answers to TM_GET_OUTLINE, chosen by the tool object's param1.
enum OwnerAnswer : int16_t {
  kAnswerNone = 0,        // kind 0, no handle
  kAnswerPolygon = 1,     // the bounds as a closed polygon
  kAnswerSmooth = 2,      // the corners of the bounds as smooth-curve vertices
  kAnswerCurve = 3,       // the bounds as four straight cubics
  kAnswerNoHandle = 4,    // kind 1 with handle 0
  kAnswerOddKind = 5,     // kind 7 with a handle (which the asker must still free)
  kAnswerBadCount = 6,    // kind 3 whose count runs past the block
};

}  // namespace tfill
