// The host's side of text laid along a path: text-edit records a tool makes for itself, the turn
// of turned characters and the drawing slots of strings (font, size, style, alignment, the
// string turned about a point, its width and the font's metrics), the traced capture of curve
// pieces and closed polygons, the visible area and the two host reals. docs/host.md, "Text along
// a path".
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bind.h"
#include "pipeline.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/values.h"
#include "text_model.h"
#if DX_HAVE_USER
#include "dxwin/gdi_record.h"
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kSlotTurnedText = 15;
constexpr int kSlotTextFont = 17;
constexpr int kSlotTextSize = 18;
constexpr int kSlotTextStyle = 19;
constexpr int kSlotTextAlign = 20;
constexpr int kSlotCurvePiece = 43;
constexpr int kSlotStringWidth = 47;
constexpr int kSlotFontMetrics = 72;
constexpr size_t kPortFontSlot = 343;  // HostCall816 applied to this field sets the port's font

struct PathTextState {
  bool turning = false;  // between slot 15 (1) and slot 15 (0)
  long double degrees = 0;
  long double cosA = 1, sinA = 0;  // of `degrees`, worked out once per turn
  LongPt centre{};
  long double reals[2] = {1.0L, 1.0L};  // HV_313, HV_314
  void* realAddress[2] = {&reals[0], &reals[1]};
};

PathTextState& PT() {
  static PathTextState& t = *new PathTextState;  // outlives a host that ends at exit
  return t;
}

Fixed Saturate(long double v) {
  return static_cast<Fixed>(std::clamp<long double>(std::llround(v), INT32_MIN, INT32_MAX));
}

// `p` turned about `c` by the angle of cosine `ca` and sine `sa`, counter-clockwise on the
// screen (v grows downward).
LongPt Turn(const LongPt& p, const LongPt& c, long double ca, long double sa) {
  long double dh = static_cast<long double>(p.h) - c.h, dv = static_cast<long double>(p.v) - c.v;
  return LongPt{Saturate(c.v - dh * sa + dv * ca), Saturate(c.h + dh * ca + dv * sa)};
}
LongPt Turn(const LongPt& p, const LongPt& c, long double degrees) {
  const long double a = degrees * 3.14159265358979323846L / 180.0L;
  return Turn(p, c, std::cos(a), std::sin(a));
}

void SetTurnedText(int16_t on) { PT().turning = on != 0; }
void SetPortTextFont(int16_t font) {
  if (Pipeline* p = ThePipeline()) p->port.fontId = font;
}
void SetTextSize(int16_t size) {
  if (Pipeline* p = ThePipeline()) p->port.fontSize = size;
}
void SetTextStyle(int16_t style) {
  if (Pipeline* p = ThePipeline()) p->port.fontStyle = style;
}
void SetPortTextAlign(int16_t align) {
  if (Pipeline* p = ThePipeline()) p->port.textAlign = align;
}

// One piece of a curve (four points) while the host captures points; outside a capture it
// draws nothing.
void CurvePiece(const LongPt* first, int32_t index, int32_t count) {
  if (!first || !PointCaptureOpen()) return;
  CaptureCubic(first, 0.125L);
}

struct PortFont {
  int16_t font, size;
  uint8_t style;
  int16_t hNum, vNum, hDen, vDen;
};
PortFont FontOf(const PortRecord& port) {
  return PortFont{port.fontId, port.fontSize > 0 ? port.fontSize : static_cast<int16_t>(12),
                  static_cast<uint8_t>(port.fontStyle), port.hScaleNumerator, port.vScaleNumerator,
                  port.hScaleDenominator, port.vScaleDenominator};
}

// The width of a string in the port's font, document units, the text model's widths.
int32_t StringWidth(int16_t count, const char* chars) {
  Pipeline* p = ThePipeline();
  if (!p || !chars || count <= 0) return 0;
  PortFont f = FontOf(p->port);
  int64_t w = 0;
  for (int i = 0; i < count; ++i) {
    w += text::CharAdvance(f.font, f.size, f.style, f.hNum, f.hDen, 0, static_cast<unsigned char>(chars[i]));
  }
  return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

// The port font's ascent, descent and extra leading (none), vertical scale applied.
void FontMetrics(Fixed* three) {
  Pipeline* p = ThePipeline();
  if (!p || !three) return;
  PortFont f = FontOf(p->port);
  const text::FontMetrics& m = text::Metrics(f.font, f.size, f.style);
  double v = text::ScaleOf(f.vNum, f.vDen);
  three[0] = Saturate(m.ascent * static_cast<long double>(v));
  three[1] = Saturate(m.descent * static_cast<long double>(v));
  three[2] = 0;
}

// Slot 45: the string in the port's font and drawing colour (+100), its reference point at
// `position` (the port's alignment +285: 9 to 11 top, 1 and 11 centred, else the baseline's
// start), the whole turned by `angle` degrees (16.16) about `centre` (none: about `position`).
void DrawString(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count, const char* chars) {
  Pipeline* p = ThePipeline();
  if (!p || !position || !chars || count <= 0) return;
  ++p->counters.turnedStrings;
#if DX_HAVE_USER
  PortRecord& port = p->port;
  if (!port.dc) return;
  long double degrees = angle / 65536.0L;
  LongPt at = centre && angle != 0 ? Turn(*position, *centre, degrees) : *position;
  POINT dev = PortToDevice(port, at);
  PortFont f = FontOf(port);
  double zoomH = port.scale[kPortScaleH] / 65536.0, zoomV = port.scale[kPortScaleV] / 65536.0;
  HFONT font = text::MakeRunFont(f.font, f.size, f.style, text::ScaleOf(f.hNum, f.hDen), text::ScaleOf(f.vNum, f.vDen),
                                 zoomH, zoomV, false, static_cast<double>(degrees));
  HGDIOBJ oldFont = SelectObject(port.dc, font);
  UINT align = TA_LEFT | TA_BASELINE;
  if (port.textAlign >= 9 && port.textAlign <= 11) align = TA_TOP | (port.textAlign == 11 ? TA_CENTER : TA_LEFT);
  else if (port.textAlign == 1) align = TA_CENTER | TA_BASELINE;
  UINT oldAlign = SetTextAlign(port.dc, align);
  // The drawing colour: slot 2's fore colour while a pattern is set, else the port's fill colour.
  const COLORREF ink = p->pattern.on ? p->pattern.fore
                                     : RGB(port.fillColor.red >> 8, port.fillColor.green >> 8, port.fillColor.blue >> 8);
  COLORREF oldColor = SetTextColor(port.dc, ink);
  // Under exclusive-or (a prompt beside the cursor) the glyphs take the raster operation, so
  // drawing the string again takes it away; otherwise it is GDI's text.
  const int16_t op = port.portState.rasterOp;
  if (op == kRasterOpXor || op == kRasterOpNotXor) {
    int old = SetROP2(port.dc, op);
    dxwin::TextOutInRop(port.dc, dev.x, dev.y, chars, count);
    SetROP2(port.dc, old);
  } else {
    TextOut(port.dc, dev.x, dev.y, chars, count);
  }
  SetTextColor(port.dc, oldColor);
  SetTextAlign(port.dc, oldAlign);
  SelectObject(port.dc, oldFont);
  DeleteObject(font);
#endif
}

// A closed polygon's points during a capture, the loop closed.
void CaptureClosedPolygon(S& s, const void* data) {
  if (!data || !PointCaptureOpen()) return;
  PointList head;
  std::memcpy(&head, data, sizeof head);
  if (head.count <= 0 || head.count > (1 << 20)) return;
  const auto* pts = static_cast<const LongPt*>(static_cast<const void*>(static_cast<const uint8_t*>(data) + 8));
  for (int32_t i = 0; i < head.count; ++i) {
    LongPt q;
    std::memcpy(&q, pts + i, sizeof q);
    CapturePoint(q);
  }
  LongPt first;
  std::memcpy(&first, pts, sizeof first);
  CapturePoint(first);
}

}  // namespace

void FillPathTextSlots(HostProc* d) {
  d[kSlotTurnedText] = reinterpret_cast<HostProc>(&SetTurnedText);
  d[kSlotTextFont] = reinterpret_cast<HostProc>(&SetPortTextFont);
  d[kSlotTextSize] = reinterpret_cast<HostProc>(&SetTextSize);
  d[kSlotTextStyle] = reinterpret_cast<HostProc>(&SetTextStyle);
  d[kSlotTextAlign] = reinterpret_cast<HostProc>(&SetPortTextAlign);
  d[kSlotCurvePiece] = reinterpret_cast<HostProc>(&CurvePiece);
  SetDrawProc<DP_TEXT_AT>(d, &DrawString);
  d[kSlotStringWidth] = reinterpret_cast<HostProc>(&StringWidth);
  d[kSlotFontMetrics] = reinterpret_cast<HostProc>(&FontMetrics);
}

uint8_t* PathTextValueStorage(S& s, int selector) {
  if (selector == HV_313) return reinterpret_cast<uint8_t*>(&PT().realAddress[0]);
  if (selector == HV_314) return reinterpret_cast<uint8_t*>(&PT().realAddress[1]);
  return nullptr;
}

void BindPathTextServices() {
  Bind<HostNewTextEdit>([](S& s, const void* view, const void* destination) -> HostHandle {
    int16_t r[4] = {};
    if (destination) std::memcpy(r, destination, sizeof r);
    LongRect frame{static_cast<Fixed>(r[1]) << 16, static_cast<Fixed>(r[0]) << 16, static_cast<Fixed>(r[3]) << 16,
                   static_cast<Fixed>(r[2]) << 16};
    return text::NewEditRecord(s, frame);
  });
  Bind<HostDisposeTextEdit>([](S& s, HostHandle edit) {
    if (edit) text::DisposeEditRecord(s, edit);
  });
  Bind<HostTextEditActivate>([](S& s, HostHandle edit) { text::ActivateEdit(s, edit); });
  Bind<HostTextEditOp71>([](S& s, int32_t position, void* style, HostHandle edit) {
    if (!style) {
      s.Fail(HostTextEditOp71.kNumber, "null style record");
      return;
    }
    if (!text::StyleBefore(edit, position, static_cast<uint8_t*>(style))) {
      s.Fail(HostTextEditOp71.kNumber, "not a text-edit record");
    }
  });
  Bind<HostCall965>([](S& s, int16_t font) -> int16_t { return 0; });
  Bind<HostRotateText819>([](S& s, Fixed degrees, const LongPt* centre) {
    PathTextState& t = PT();
    t.degrees = degrees / 65536.0L;
    const long double a = t.degrees * 3.14159265358979323846L / 180.0L;
    t.cosA = std::cos(a);
    t.sinA = std::sin(a);
    t.centre = centre ? *centre : LongPt{};
  });
  Bind<HostCall818>([](S& s, LongPt* point) {
    if (!point) {
      s.Fail(HostCall818.kNumber, "null point");
      return;
    }
    if (PT().turning) *point = Turn(*point, PT().centre, PT().cosA, PT().sinA);
  });
  Bind<HostCall495>([](S& s, const void* data, const Fixed* halfPen, int16_t, int16_t, int16_t) {
    CaptureClosedPolygon(s, data);
  });
  // The port's font slot takes the style's font, style bits and scale words, at `size`; the
  // string slots measure and draw in it. Another field is the caller's own reference.
  Bind<HostCall816>([](S& s, int32_t* field, const void* style, int16_t size) {
    Pipeline* p = ThePipeline();
    if (!p || !style || reinterpret_cast<uint8_t*>(field) != reinterpret_cast<uint8_t*>(&p->port) + kPortFontSlot) return;
    TextAttributeRecord a{};
    std::memcpy(&a, style, kTextStyleSize);
    p->port.fontId = a.font;
    p->port.fontSize = size;
    p->port.fontStyle = a.style;
    p->port.hScaleNumerator = a.hScaleNum;
    p->port.vScaleNumerator = a.vScaleNum;
    p->port.hScaleDenominator = a.hScaleDen;
    p->port.vScaleDenominator = a.vScaleDen;
  });
}

}  // namespace hostapp
