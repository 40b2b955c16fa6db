// The graphics state of an import: the attribute tokens 270 to 290 as builder attributes.
//
// Colours, the pen width and the fill kind go to the object builder's table at once (or are
// recorded, while a definition is recorded: dispatch.cpp never hands them here then); the dash
// takes effect even while recording. Every end group puts the defaults back.
#include <algorithm>
#include <cstring>

#include "receiver.h"

namespace fltrhost {
namespace {

constexpr int kSlotPenColor = 65;
constexpr int kSlotFillColor = 66;
constexpr int kSlotFillPatternNumber = 71;
constexpr int16_t kSolidFill = 20;
constexpr int kMaxDashLengths = 6;
using SetColorProc = void (*)(const ColorRecord* color);
using SetFillNumberProc = void (*)(int16_t number);

template <typename P>
P BuilderSlot(const TokenReceiver& r, int slot) {
  return r.builder ? reinterpret_cast<P>(r.builder[slot]) : nullptr;
}

void SetDashMode(const TokenReceiver& r, int16_t on) {
  if (auto set = BuilderSlot<SetDashModeProc>(r, DP_SET_DASH_MODE)) set(on);
}

// A 279: the block form counts its lengths in a leading word, the variable form by its bytes;
// either is cut to the lengths its bytes hold, and to the six a pattern takes.
void DashToken(TokenReceiver& r, const void* payload, uint32_t avail) {
  const auto* p = static_cast<const uint8_t*>(payload);
  uint32_t n;
  if (r.varBytes) {
    n = avail / 4;
  } else {
    if (r.valueForm || avail < 2) return;
    n = std::min<uint32_t>(Read16(p), (avail - 2) / 4);
    p += 2;
  }
  DashRecord d{};
  d.count = static_cast<int16_t>(std::min<uint32_t>(n, kMaxDashLengths));
  for (int i = 0; i < d.count; ++i) {
    const int64_t len = static_cast<int64_t>(static_cast<int32_t>(Read32(p + 4 * i))) * 5;
    d.lengths[i] = static_cast<Fixed>(std::clamp<int64_t>(len, INT32_MIN, INT32_MAX));
  }
  SetDash(r, true, d);
}

}  // namespace

void ColorOf(const QxmColor& c, const uint16_t fallback[3], uint16_t rgb[3]) {
  std::copy(fallback, fallback + 3, rgb);
  switch (c.model) {
    case QXM_COLOR_RGB:
    case QXM_COLOR_RGB16:
      std::copy(c.component, c.component + 3, rgb);
      return;
    case QXM_COLOR_HSL:
      HostHslToRgb(c.component, rgb);
      return;
    case QXM_COLOR_CMYK:
    case QXM_COLOR_CMYK16:
      HostCmykToRgb(c.component, rgb);
      return;
    default:  // a model the bridge does not know keeps the default
      return;
  }
}

void SetFillNumber(TokenReceiver& r, int16_t number) {
  r.fillNumber = number;
  if (auto set = BuilderSlot<SetFillNumberProc>(r, kSlotFillPatternNumber)) set(number);
}

void SetBuilderColor(TokenReceiver& r, bool pen, const uint16_t rgb[3]) {
  ColorRecord c{};
  HostRgbWordsToColorEntry(rgb, &c);
  if (auto set = BuilderSlot<SetColorProc>(r, pen ? kSlotPenColor : kSlotFillColor)) set(&c);
  std::copy(rgb, rgb + 3, pen ? r.penColor : r.fillColor);
}

void SetDash(TokenReceiver& r, bool on, const DashRecord& dash) {
  r.dashOn = on;
  if (on) r.dash = dash;
  SetDashMode(r, on ? 1 : 0);
  if (!on) return;
  if (auto set = BuilderSlot<SetDashProc>(r, DP_SET_DASH)) set(&r.dash);
}

void ApplyDefaults(TokenReceiver& r) {
  static constexpr uint16_t kBlack[3] = {0, 0, 0}, kWhite[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  if (auto size = BuilderSlot<SetPenSizeProc>(r, DP_SET_PEN_SIZE)) size(1, 1);
  SetFillNumber(r, 0);
  r.pendingFill = 0;
  SetDash(r, false, r.dash);
  SetBuilderColor(r, false, kWhite);
  SetBuilderColor(r, true, kBlack);
}

bool GraphicsStateToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t avail) {
  switch (token) {
    case QXM_TOKEN_LINE_COLOR:
    case QXM_TOKEN_FILL_COLOR: {
      if (avail < sizeof(QxmColor)) return true;
      QxmColor c;
      std::memcpy(&c, payload, sizeof c);
      static constexpr uint16_t kBlack[3] = {0, 0, 0}, kWhite[3] = {0xFFFF, 0xFFFF, 0xFFFF};
      const bool line = token == QXM_TOKEN_LINE_COLOR;
      uint16_t rgb[3];
      ColorOf(c, line ? kBlack : kWhite, rgb);
      // In text the pen draws the characters: a fill colour is the text colour there.
      SetBuilderColor(r, line != IsTextGroup(r.groupKind), rgb);
      return true;
    }
    case QXM_TOKEN_LINE_COLOR2:
    case QXM_TOKEN_FILL_COLOR2:
      return true;  // read, and nothing changes
    case QXM_TOKEN_LINE_WIDTH: {
      if (avail < 4) return true;
      Fixed w = static_cast<Fixed>(Read32(payload));
      if (w == 0) w = 0x8000;  // a hairline: half a unit
      if (w < 0) w = 0;
      if (auto size = BuilderSlot<SetPenSizeProc>(r, DP_SET_PEN_SIZE)) size(w, w);
      return true;
    }
    case QXM_TOKEN_FILL_KIND: {
      if (avail < 2) return true;
      const uint16_t kind = Read16(payload);
      const bool solid = kind == QXM_FILL_SOLID || kind == QXM_FILL_PATTERN;
      SetFillNumber(r, solid ? kSolidFill : 0);
      r.pendingFill = kind == QXM_FILL_NONE || solid ? 0 : kind;
      return true;
    }
    case QXM_TOKEN_DASH_PATTERN:
      DashToken(r, payload, avail);
      return true;
    case QXM_TOKEN_LINE_END:
      LineEndToken(r, payload, avail);
      return true;
    case QXM_TOKEN_FILL_GEOMETRY:
      if (avail >= sizeof(QxmFillGeometry)) std::memcpy(&r.fillGeometry, payload, sizeof r.fillGeometry);
      return true;
    case QXM_TOKEN_GRADIENT_STOPS:
      StopsToken(r, payload, avail);
      return true;
    default:
      return token >= 270 && token <= 290;  // the others of the range have no effect
  }
}

}  // namespace fltrhost
