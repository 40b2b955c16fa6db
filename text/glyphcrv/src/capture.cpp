// Text drawn as outlines: the tool does not lay text out itself. To convert a text object it
// lets the host draw it and catches the host's text drawing: for one HostRenderObject it puts a
// text-run procedure (slot 54) and a draw-string-at-a-point procedure (slot 45) of its own into
// the host's primitive table, and the host calls them with every styled run already laid out
// (lines, justification, tabs, kerning, text bound to a path), at the pen it gives.
//
// A character range can be asked for, so that only the selected part of an edited text is
// converted: S is the range's start, K its count (-1: everything), R what is left of it and T
// the characters seen so far.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "glyphcrv.h"

namespace glyphcrv {
namespace {

struct Capture {
  int32_t start = 0;
  int32_t count = -1;
  int32_t remaining = -1;
  int32_t seen = 0;
  int16_t failure = 0;
  int32_t textLength = -1;  // the characters of the text object drawn (-1: not a text object)
  LongPt savedOrigin{};
  Fixed viewScaleH = 0x10000, viewScaleV = 0x10000;  // the port's scale before the capture
};
Capture c;

using GetScaleProc = void (*)(Fixed* h, Fixed* v);
using SetScaleProc = void (*)(Fixed h, Fixed v);
using SetOriginProc = void (*)(const LongPt* origin);
using GetOriginProc = void (*)(LongPt* origin);
using TextWidthProc = Fixed (*)(int16_t count, const char* text);

constexpr int kSetScale = 27;
constexpr int kGetScale = 28;
constexpr int kSetOrigin = 31;
constexpr int kGetOrigin = 32;
constexpr int kTextWidth = 47;

Fixed Ratio(int16_t num, int16_t den) {
  if (num <= 0 || den <= 0) return 0x10000;
  return HostFixedRatio(num, den);
}

Fixed Saturate(long double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0L) return INT32_MAX;
  if (v <= -2147483648.0L) return INT32_MIN;
  return static_cast<Fixed>(std::llround(v));
}

// The port's pen (document units) in the port's pixels, 16.16, exactly: the capture draws at one
// pixel a unit from the document origin, so the pen is not snapped to the window's pixels and
// a text converts the same at every zoom and anywhere in the document.
LongPt PenInPixels(const LongPt& doc) {
  const PortRecord& port = *g.port;
  const long double sh = Fixed{port.scale[kPortScaleH]} / 65536.0L, sv = Fixed{port.scale[kPortScaleV]} / 65536.0L;
  return LongPt{Saturate((static_cast<long double>(doc.v) - Fixed{port.originV}) * sv),
                Saturate((static_cast<long double>(doc.h) - Fixed{port.originH}) * sh)};
}

// The inverse: a point in the port's pixels as a document point.
LongPt PixelsToDoc(const LongPt& px) {
  const PortRecord& port = *g.port;
  const long double sh = Fixed{port.scale[kPortScaleH]} / 65536.0L, sv = Fixed{port.scale[kPortScaleV]} / 65536.0L;
  return LongPt{Saturate(px.v / (sv != 0 ? sv : 1.0L) + Fixed{port.originV}),
                Saturate(px.h / (sh != 0 ? sh : 1.0L) + Fixed{port.originH})};
}

// Whether characters [from, to) of the text fall in what is converted.
bool Wanted(int32_t from, int32_t to) {
  if (from >= to) return false;
  if (c.count == -1) return true;
  return c.count > 0 && from < c.start + c.count && to > c.start;
}

// The characters of a text object, or -1 for anything else (another tool's drawing).
int32_t TextLengthOf(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || h->kind != OBJ_TEXT || h->kindLong < static_cast<int32_t>(sizeof(TextObjectData))) return -1;
  const auto* data = static_cast<const TextObjectData*>(HostGetObjectData(object));
  return data ? data->textLength : -1;
}

int CountSpaces(const uint8_t* text, int n) {
  int spaces = 0;
  for (int i = 0; i < n; ++i) spaces += text[i] == ' ' ? 1 : 0;
  return spaces;
}

}  // namespace

int16_t BeginCapture(int16_t object, int32_t start, int32_t count) {
  HostProc* table = HostGetDrawProcs();
  if (!table) return -1;
  c = Capture{};
  c.start = start;
  c.count = count;
  c.remaining = count;
  c.textLength = TextLengthOf(object);
  if (g.outputProcs) OutputProc<OP_BEGIN_PASS>(g.outputProcs)();
  if (g.drawProcs) {
    // The text is laid out and built at one pixel a document unit from the document origin,
    // whatever the view: its outlines do not depend on the zoom at the moment of conversion.
    ProcSlot<GetScaleProc>(g.drawProcs, kGetScale)(&c.viewScaleH, &c.viewScaleV);
    ProcSlot<GetOriginProc>(g.drawProcs, kGetOrigin)(&c.savedOrigin);
    LongPt zero{};
    ProcSlot<SetOriginProc>(g.drawProcs, kSetOrigin)(&zero);
    ProcSlot<SetScaleProc>(g.drawProcs, kSetScale)(0x10000, 0x10000);
    e.savedScaleH = e.savedScaleV = 0x10000;
  }
  SetDrawProc<DP_TEXT_RUN>(table, &GlyphcrvWizString);
  SetDrawProc<DP_TEXT_AT>(table, &BezDrawTextAt);
  return 0;
}

void EndCapture() {
  HostRestoreDrawProcs();
  // The capture's table is gone with the restore: what the run procedures read is stale now.
  ReadHostTables();
  if (g.drawProcs) {
    ProcSlot<SetScaleProc>(g.drawProcs, kSetScale)(c.viewScaleH, c.viewScaleV);
    ProcSlot<SetOriginProc>(g.drawProcs, kSetOrigin)(&c.savedOrigin);
  }
  if (g.outputProcs) OutputProc<OP_END_PASS>(g.outputProcs)();
}

int16_t CaptureFailure() {
  // A text's characters all come along its runs; those the host could not place (a line beyond
  // the coordinate range) never arrive, and outlines without them would lose them.
  if (c.failure == 0 && c.textLength >= 0 && Wanted(c.seen, c.textLength)) c.failure = 1;
  return c.failure;
}

}  // namespace glyphcrv

using namespace glyphcrv;

DX_EXPORT int16_t GlyphcrvWizString(int16_t count, const uint8_t* text, StyleParms* run, WizPtrParms* state) {
  ReadHostTables();
  if (!g.port || !run || !text || count < 0) return 0;
  PortRecord& port = *g.port;
  if (c.textLength >= 0 && run->position > c.seen) {
    // Characters before this run were not handed over: the host could not place them.
    if (Wanted(c.seen, run->position) && c.failure == 0) c.failure = 1;
    c.seen = run->position;
  }
  Fixed w = HostWidth(text, count, run) + CountSpaces(text, count) * run->spaceExtra;
  LongPt start = PenInPixels(port.penPosition);
  const TextAttributeRecord* a = run->attributes;
  if (c.failure == 0 && a) {
    if (a->style & kLineStyles) {
      // The run is measured without its lines: underline and strikeout come as strokes.
      uint8_t style[kTextStyleSize];
      std::memcpy(style, a, sizeof style);
      style[offsetof(TextAttributeRecord, style)] &= 0x63;
      if (state) HostCall816(&state->styleRef, style, port.fontSize);
    }
    Fixed hs = Ratio(run->hScaleNum, run->hScaleDen);
    Fixed vs = Ratio(run->vScaleNum, run->vScaleDen);
    int32_t skip = 0;
    int32_t n = count;
    bool convert = true;
    if (c.count != -1) {
      if (c.count <= 0 || c.remaining <= 0 || run->position + count <= c.start) {
        convert = false;
      } else {
        skip = c.seen < c.start ? c.start - c.seen : 0;
        n = std::min<int32_t>(count - skip, c.remaining);
        convert = n > 0;
      }
    }
    if (convert) {
      int16_t kind = FontKind(a->font, static_cast<int16_t>(a->style & kFontStyleMask));
      if (kind != 0) {
        c.failure = kind;
      } else {
        ColorRecord color{};
        if (a->colorEntry) {
          HostGetColorEntry(a->colorEntry, 0, &color);
        } else {
          HostRgbWordsToColorEntry(a->color, &color);
        }
        Fixed skipWidth = skip > 0 ? HostWidth(text, static_cast<int16_t>(skip), run) : 0;
        LongPt pen{start.v, start.h + skipWidth};
        int16_t r = ConvertString(text + skip, n, &pen, a->font, a->style, a->size, hs, vs, &color, run);
        if (r != 0) c.failure = r;
        if (c.remaining > 0) c.remaining -= n;
      }
    }
  }
  start.h += w;
  LongPt after = PixelsToDoc(start);
  if (g.drawProcs) DrawProc<DP_MOVE_TO>(g.drawProcs)(&after);
  c.seen += count;
  return 0;
}

DX_EXPORT void BezDrawTextAt(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count,
                             const char* text) {
  ReadHostTables();
  if (c.failure != 0 || !g.port || !position || !text || count <= 0) return;
  PortRecord& port = *g.port;
  port.fontStyle &= kFontStyleMask;
  bool setUp = (port.textMode & kNoFontSetUp) == 0;
  if (setUp) {
    HostSetTextFont939(port.fontSize, port.fontId, port.fontStyle, port.hScaleNumerator, port.vScaleNumerator,
                       port.hScaleDenominator, port.vScaleDenominator);
  }
  if (FontKind(port.fontId, port.fontStyle) != 0) return;
  LongPt p = *position;
  Fixed dh = 0, dv = 0;
  if (setUp && g.drawProcs) {
    Fixed width = ProcSlot<TextWidthProc>(g.drawProcs, kTextWidth)(count, text);
    TEXTMETRIC tm{};
    Fixed ascent = port.dc && GetTextMetrics(port.dc, &tm) ? static_cast<Fixed>(tm.tmAscent) * 0x10000 : 0;
    switch (port.textAlign) {
      case 1: dh = width / 2; break;
      case 9:
      case 10: dv = ascent; break;
      case 11:
        dh = width / 2;
        dv = ascent;
        break;
      default: break;
    }
  }
  p.h -= dh;
  p.v += dv;
  LongPt pen = PenInPixels(p);
  c.failure = ConvertOneCharacter(reinterpret_cast<const uint8_t*>(text), &pen, port.fontId, port.fontStyle,
                                  port.fontSize, Ratio(port.hScaleNumerator, port.hScaleDenominator),
                                  Ratio(port.vScaleNumerator, port.vScaleDenominator), &port.lineColor,
                                  static_cast<int16_t>(angle >> 16), centre);
}
