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
#include <string>
#include <vector>

#include "pipeline.h"
#include "text_model.h"
#include "windows.h"

namespace hostapp::text {
void DrawTextObject(int16_t mode, int16_t object) {
  Pipeline* p = ThePipeline();
  if (!p || !mode) return;
  if (RunTextHook(mode, object)) return;
  Host::State& s = *p->s;
  Content c;
  Layout layout;
  if (!LayOutObject(s, object, &c, &layout)) return;
  HostProc* table = DrawTableInForce();
  LongRect frame = GetBounds(s, object);
  PortRecord& port = p->port;
  HDC dc = port.dc;
  // A turned text is drawn turned by the host's own run procedure; one that replaced it (an
  // exporter, the outline capture) is handed the runs as the text lays them out, unturned.
  const HostObject* o = FindObject(s, object);
  const bool hostRuns = IsHostTextRun(table[DP_TEXT_RUN]);
  const int turn = o && hostRuns ? TextTurn(*o->header) : 0;
  const LongPt corner{frame.top, frame.left};
  // Vertical text is laid out in the frame turned about its top-right corner; its runs go back
  // a quarter clockwise about that corner, and the host's own procedure turns their glyphs too.
  const LongRect laid = LayoutFrame(c, frame);
  const int glyphTurn = c.vertical && hostRuns ? (turn + 270) % 360 : turn;
  double pixelsH = port.scale[kPortScaleH] > 0 ? port.scale[kPortScaleH] / 65536.0 : 1.0;
  double pixelsV = port.scale[kPortScaleV] > 0 ? port.scale[kPortScaleV] / 65536.0 : 1.0;

  DrawProc<DP_TEXT_BEGIN>(table)();
  WizPtrParms w{};
  w.object = object;
  w.mode = mode;
  w.frame = frame;
  // Inside a text capture every run is one of the text's own characters (0x08); 0x10 would mark a
  // run drawn for something else, and the host draws none such as runs.
  if (s.textCaptureDepth > 0) w.host20[kRunFlagsOffset - 20] = kRunOwnCharacters;
  UINT oldAlign = dc ? SetTextAlign(dc, TA_BASELINE | TA_LEFT) : 0;
  int oldBk = dc ? SetBkMode(dc, TRANSPARENT) : 0;
  for (const LaidRun& r : layout.runs) {
    TextAttributeRecord a = AttributesFromStyle(c.styles[static_cast<size_t>(r.style)]);
    a.justification = c.justification;
    a.leading = c.leading;
    a.lineSpacing = c.spacing;
    // The size the run was measured at (small capitals are smaller), so that what measures the
    // run while it is drawn (HostGetTextRunData) agrees with the layout.
    int16_t size = r.size;
    const FontMetrics& m = Metrics(a.font, size, a.style);
    StyleParms sp{};
    auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    sp.origin = LongPt{sat(int64_t{laid.top} + r.baseline), sat(int64_t{laid.left} + r.x)};
    if (c.vertical) sp.origin = TurnedPoint(sp.origin, LongPt{laid.top, laid.left}, 270);
    if (turn) sp.origin = TurnedPoint(sp.origin, corner, turn);
    // A run that would start or end off the document (a stored text may place one anywhere) is
    // not handed on: no procedure has to cope with positions past the coordinate range. Every
    // run inside the range is, up to its end: a capture that counts characters along the runs
    // (the outline conversion) finds the ones left out by their positions.
    auto inRange = [](int64_t v) { return v > INT32_MIN && v < INT32_MAX; };
    if (!inRange(sp.origin.v) || !inRange(sp.origin.h) || !inRange(int64_t{sp.origin.h} + r.width)) continue;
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

    // The run's font at the view's scale, its scales and small-capital size applied.
    HFONT font = 0;
    HGDIOBJ oldFont = 0;
    if (dc) {
      font = MakeRunFont(a.font, size, a.style, ScaleOf(a.hScaleNum, a.hScaleDen), ScaleOf(a.vScaleNum, a.vScaleDen),
                         pixelsH, pixelsV, !glyphTurn, glyphTurn);
      if (font) oldFont = SelectObject(dc, font);
      SetTextColor(dc, LayerInkFor(RGB(a.color[0] >> 8, a.color[1] >> 8, a.color[2] >> 8)));
    }
    DrawProc<DP_MOVE_TO>(table)(&sp.origin);
    DrawProc<DP_TEXT_RUN>(table)(static_cast<int16_t>(r.count), reinterpret_cast<const uint8_t*>(r.shown.data()), &sp, &w);
    DrawProc<DP_TEXT_RUN_END>(table)();
    if (dc && font) {
      SelectObject(dc, oldFont);
      DeleteObject(font);
    }
  }
  if (dc) {
    SetTextAlign(dc, oldAlign);
    SetBkMode(dc, oldBk);
  }
  // A linked frame drawn on the screen's way (not an exporter's or a capture's) gets its link
  // handle from the text utilities.
  if (dc && IsHostTextRun(table[DP_TEXT_RUN]) && LinkOf(c, nullptr)) {
    const int tool = s.self->FindTool(kTextUtilitiesSignature);
    TextLayoutInfo info;
    if (tool >= 0 && FillLayoutInfo(s, object, &info) == 0) {
      SendToTool(s, tool, TM_NOTIFY_151, reinterpret_cast<intptr_t>(&info), 0);
    }
  }
}

Fixed RunAdvance(const uint8_t* chars, int count, const StyleParms& sp, bool spaceExtra, std::vector<Fixed>* each) {
  int64_t w = 0;
  for (int i = 0; i < count; ++i) {
    Fixed a = CharAdvance(sp.font, sp.size, sp.style, sp.hScaleNum, sp.hScaleDen, sp.kerning, chars[i]);
    if (spaceExtra && chars[i] == ' ') a += sp.spaceExtra;
    if (each) each->push_back(a);
    w += a;
  }
  return static_cast<Fixed>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

void DrawRunCharacters(PortRecord& port, const uint8_t* chars, int count, const StyleParms* sp) {
  if (!port.dc || !chars || count <= 0) return;
  POINT at = PortToDevice(port, port.penPosition);
  // Control characters (the line break, a tab) draw nothing: they go out as spaces.
  std::string shown(reinterpret_cast<const char*>(chars), static_cast<size_t>(count));
  for (char& ch : shown) ch = static_cast<unsigned char>(ch) < 32 ? ' ' : ch;
  double sx = port.scale[kPortScaleH] > 0 ? port.scale[kPortScaleH] / 65536.0 : 1.0;
  if (!sp) {
    TextOut(port.dc, at.x, at.y, shown.c_str(), count);
    DWORD extent = GetTextExtent(port.dc, shown.c_str(), count);
    double h = port.penPosition.h + std::round(LOWORD(extent) / sx * 65536.0);
    port.penPosition.h = static_cast<Fixed>(std::clamp(h, -2147483648.0, 2147483647.0));
    return;
  }
  // Each character where the layout measured it, so that what is drawn stands where the text is
  // measured, converted and hit.
  std::vector<Fixed> each;
  Fixed w = RunAdvance(chars, count, *sp, true, &each);
  std::vector<int> dx(each.size());
  double doc = 0, placed = 0;
  for (size_t i = 0; i < each.size(); ++i) {
    doc += each[i] / 65536.0 * sx;
    dx[i] = static_cast<int>(std::lround(doc - placed));
    placed += dx[i];
  }
  ExtTextOut(port.dc, at.x, at.y, 0, nullptr, shown.c_str(), static_cast<UINT>(count), dx.data());
  port.penPosition.h = static_cast<Fixed>(std::clamp<int64_t>(int64_t{port.penPosition.h} + w, INT32_MIN, INT32_MAX));
}

}  // namespace hostapp::text
