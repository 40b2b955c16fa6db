// Drawing a text object through the procedure tables in force.
//
// The object procedure lays the text out and hands it on one styled run at a time: slot 56 once
// before the runs, then per run slot 29 (the pen to the run's start on its baseline) and slot 54
// with the run's StyleParms. An exporter or the outline capture that replaced those slots
// receives every run with its position and style; the host's own slot 54 draws the characters
// at the pen with the font this procedure selected into the port's device context.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "pipeline.h"
#include "text_model.h"
#include "windows.h"

namespace hostapp::text {
void DrawTextObject(int16_t mode, int16_t object) {
  Pipeline* p = ThePipeline();
  if (!p || !mode) return;
  Host::State& s = *p->s;
  Content c;
  Layout layout;
  if (!LayOutObject(s, object, &c, &layout)) return;
  HostProc* table = DrawTableInForce();
  LongRect frame = GetBounds(s, object);
  PortRecord& port = p->port;
  HDC dc = port.dc;
  double pixels = port.scale[kPortScaleV] > 0 ? port.scale[kPortScaleV] / 65536.0 : 1.0;

  DrawProc<DP_TEXT_BEGIN>(table)();
  WizPtrParms w{};
  w.object = object;
  w.mode = mode;
  w.frame = frame;
  UINT oldAlign = dc ? SetTextAlign(dc, TA_BASELINE | TA_LEFT) : 0;
  int oldBk = dc ? SetBkMode(dc, TRANSPARENT) : 0;
  for (const LaidRun& r : layout.runs) {
    TextAttributeRecord a = AttributesFromStyle(c.styles[static_cast<size_t>(r.style)]);
    a.justification = c.justification;
    a.leading = c.leading;
    a.lineSpacing = c.spacing;
    int16_t size = a.size > 0 ? a.size : 12;
    const FontMetrics& m = Metrics(a.font, size, a.style);
    StyleParms sp{};
    auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    sp.origin = LongPt{sat(int64_t{frame.top} + r.baseline), sat(int64_t{frame.left} + r.x)};
    // A run that would start or end off the document (a stored text may place one anywhere) is
    // not handed on: no procedure has to cope with positions past the document's range.
    constexpr Fixed kReach = 32000 << 16;
    if (std::abs(int64_t{sp.origin.v}) > kReach || std::abs(int64_t{sp.origin.h}) > kReach ||
        std::abs(int64_t{sp.origin.h} + r.width) > kReach) {
      continue;
    }
    sp.width = r.width;
    sp.line = static_cast<int16_t>(r.line);
    sp.position = r.start;
    sp.font = a.font;
    sp.size = size;
    sp.style = a.style;
    sp.kerning = a.kerning;
    sp.hScaleNum = a.hScaleNum;
    sp.vScaleNum = a.vScaleNum;
    sp.hScaleDen = a.hScaleDen;
    sp.vScaleDen = a.vScaleDen;
    sp.spaceExtra = r.spaceExtra;
    sp.attributes = &a;
    sp.ascent = m.ascent;
    sp.descent = m.descent;
    port.fontId = a.font;
    port.fontSize = size;
    port.fontStyle = a.style;
    port.hScaleNumerator = a.hScaleNum;
    port.vScaleNumerator = a.vScaleNum;
    port.hScaleDenominator = a.hScaleDen;
    port.vScaleDenominator = a.vScaleDen;

    // The run's font at the view's scale, its vertical scale and small-capital size applied.
    HFONT font = 0;
    HGDIOBJ oldFont = 0;
    if (dc) {
      double pts = size * (r.sizeFactor / 65536.0);
      if (a.vScaleNum > 0 && a.vScaleDen > 0) pts = pts * a.vScaleNum / a.vScaleDen;
      // A stored text may ask for any size; the rasteriser gets at most a screenful.
      int height = static_cast<int>(std::clamp<double>(std::lround(pts * pixels), 1, 4096));
      font = CreateFont(-std::max(1, height), 0, 0, 0, (a.style & TEXT_STYLE_BOLD) ? FW_BOLD : 400,
                        (a.style & TEXT_STYLE_ITALIC) ? 1 : 0, (a.style & TEXT_STYLE_UNDERLINE) ? 1 : 0,
                        (a.style & TEXT_STYLE_STRIKE) ? 1 : 0, ANSI_CHARSET, 0, 0, 0, 0, FontName(a.font).c_str());
      if (font) oldFont = SelectObject(dc, font);
      SetTextColor(dc, RGB(a.color[0] >> 8, a.color[1] >> 8, a.color[2] >> 8));
    }
    DrawProc<DP_MOVE_TO>(table)(&sp.origin);
    DrawProc<DP_TEXT_RUN>(table)(static_cast<int16_t>(r.count), reinterpret_cast<const uint8_t*>(r.shown.data()), &sp, &w);
    if (dc && font) {
      SelectObject(dc, oldFont);
      DeleteObject(font);
    }
  }
  if (dc) {
    SetTextAlign(dc, oldAlign);
    SetBkMode(dc, oldBk);
  }
}

}  // namespace hostapp::text
