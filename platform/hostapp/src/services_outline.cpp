// Host services of the text-to-outline conversion: the selection walk it converts with, flowing
// text, mirroring, the run measure and font set-up it captures text with, the glyph helpers
// (quadratic to cubic control points, contour bounds, compound groups, huge handles, font
// types), and the outline font engine the host loads at start, as the system loaded it.
//
// The run measure answers widths in pixels of the port's view (the document width times the
// port's horizontal scale), because the conversion places glyphs in that space and builds them
// back into document units with the inverse scale.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "arith.h"
#include "bind.h"
#include "docrec.h"
#include "dxwin/fonts.h"
#include "host/fourcc.h"
#include "host/outline.h"
#include "hostapp/outline.h"
#include "pipeline.h"
#include "text_model.h"
#include "windows.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr uint16_t kDefaultWindowsVersion = 0x030A;

struct OutlineState {
  uint16_t windowsVersion = kDefaultWindowsVersion;
  bool enginePresent = true;  // load the outline font engine when a host starts
  HINSTANCE engine = 0;
  HFONT runFont = 0;          // the font HostSetTextFont939 selected into the port's DC
  HGDIOBJ runFontReplaced = 0;
  uint16_t runFontDc = 0;
  int16_t toolState = 0;
};

OutlineState& O() {
  static OutlineState& o = *new OutlineState;  // outlives a host that ends at exit
  return o;
}

// Device pixels per document unit of the port, along one axis.
double PortPixels(const PortRecord& port, int axis) {
  return port.scale[axis] > 0 ? port.scale[axis] / 65536.0 : 1.0;
}

Fixed Sat(long double v) {
  if (!(v > -2147483648.0L)) return INT32_MIN;
  if (v > 2147483647.0L) return INT32_MAX;
  return static_cast<Fixed>(std::llround(v));
}

// A text object whose link record names a previous or a next frame.
bool IsFlowing(S& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || o->header->kind != OBJ_TEXT) return false;
  std::vector<uint8_t> data = GetData(s, object);
  text::Content c;
  std::string why;
  if (!text::ParseObjectData(data.data(), data.size(), &c, &why)) return false;
  const std::vector<uint8_t>& ext = c.textExtension;
  int64_t at = text::WrapRecordAt(ext.data(), ext.size());
  if (at < 0) return false;
  TextExtension block;
  std::memcpy(&block, ext.data(), sizeof block);
  if (block.signature != kTextUtilitiesSignature || !(block.flags & TXE_LINK)) return false;
  TextWrapRecord link;
  std::memcpy(&link, ext.data() + at, sizeof link);
  return link.prev != 0 || link.next != 0;
}

// Mirrors an object across the line 2 * centre = twice (the axis' coordinate), recursively for
// groups and what is attached, so a group flips as one piece.
void Mirror(S& s, int16_t number, bool vertical, int64_t twice, std::set<int16_t>& seen, int depth) {
  HostObject* o = FindObject(s, number);
  if (!o || depth > 64 || number < 3 || !seen.insert(number).second) return;  // each object once
  ObjectHeader& h = *o->header;
  auto flip = [&](Fixed x) { return Sat(static_cast<long double>(twice) - x); };
  LongRect b = GetBounds(s, number);
  uint8_t kind = h.kind;
  if (kind == OBJ_CURVE || kind == OBJ_POLYGON || kind == OBJ_LINE) {
    auto* p = static_cast<uint8_t*>(MemLock(o->data));
    int64_t size = MemSize(o->data);
    size_t base = kind == OBJ_LINE ? 0 : 8;
    int64_t count = kind == OBJ_LINE ? 2 : (p && size >= 8 ? DocGet<int32_t>(p, 4) : 0);
    count = std::clamp<int64_t>(count, 0, (size - static_cast<int64_t>(base)) / 8);
    for (int64_t i = 0; p && i < count; ++i) {
      LongPt pt = DocGet<LongPt>(p, base + 8 * static_cast<size_t>(i));
      if (vertical) {
        pt.v = flip(pt.v);
      } else {
        pt.h = flip(pt.h);
      }
      DocSet<LongPt>(p, base + 8 * static_cast<size_t>(i), pt);
    }
    BoundsFromData(s, number);
  } else {
    LongRect nb = b;
    if (vertical) {
      nb.top = flip(b.bottom);
      nb.bottom = flip(b.top);
    } else {
      nb.left = flip(b.right);
      nb.right = flip(b.left);
    }
    if (kind == OBJ_ARC) {
      // Degrees clockwise from twelve: a mirrored arc runs the other way round from the mirrored
      // end, which keeps its sweep positive.
      int start = h.param1, sweep = h.param2;
      int mirrored = vertical ? 180 - start - sweep : 360 - start - sweep;
      h.param1 = static_cast<int16_t>(((mirrored % 360) + 360) % 360);
    }
    if (kind == OBJ_GROUP) {
      for (int16_t m : ListMembers(s, number)) Mirror(s, m, vertical, twice, seen, depth + 1);
    }
    SetBounds(s, number, nb);
  }
  for (int16_t a : {h.attachedObject, h.attachedObject2}) {
    HostObject* att = FindObject(s, a);
    if (a > 2 && att && att->header->attachedTo == number) Mirror(s, a, vertical, twice, seen, depth + 1);
  }
}

void ReleaseRunFont() {
  OutlineState& o = O();
  if (!o.runFont) return;
  Pipeline* p = ThePipeline();
  if (p && p->port.dc == o.runFontDc && o.runFontDc) {
    HGDIOBJ current = SelectObject(o.runFontDc, GetStockObject(SYSTEM_FONT));
    // Someone else's font is in the DC now: put it back; ours can go either way.
    if (current && current != o.runFont) SelectObject(o.runFontDc, current);
    if (current == o.runFont && o.runFontReplaced) SelectObject(o.runFontDc, o.runFontReplaced);
  }
  DeleteObject(o.runFont);
  o.runFont = 0;
  o.runFontReplaced = 0;
  o.runFontDc = 0;
}

}  // namespace

int16_t DrawTextAsOutlines(Host& host, const OutlineTextRequest& r, std::string* error) {
  S& s = CurrentState();
  int tool = host.FindTool(FourCC("bztx"));
  Pipeline* p = ThePipeline();
  if (tool < 0 || !p) {
    if (error) *error = "no tool with signature 'bztx' is loaded";
    return -1;
  }
  PortRecord& port = p->port;
  // The run as the host draws it: its font in the port's device context at the view's scale.
  HFONT font = text::MakeRunFontForFace(r.face, r.size > 0 ? r.size : 12, r.style, 1.0, 1.0, PortPixels(port, kPortScaleH),
                                        PortPixels(port, kPortScaleV), false);
  HGDIOBJ old = font && port.dc ? SelectObject(port.dc, font) : 0;
  int16_t number = r.font >= 0 ? r.font : text::FontNumber(r.face);
  if (number < 0) number = 1;
  TextAttributeRecord a = text::DefaultAttributes();
  a.font = number;
  a.size = r.size;
  a.style = r.style;
  std::memcpy(a.color, r.rgb, sizeof a.color);
  StyleParms run{};
  run.font = number;
  run.size = r.size;
  run.style = r.style;
  run.attributes = &a;
  POINT at = DocToWindow(p->view, r.pen);
  DrawTextOutlineRequest q{};
  q.mode = r.mode;
  q.text = reinterpret_cast<const uint8_t*>(r.text.data());
  q.pen = LongPt{at.y * 65536, at.x * 65536};
  q.count = static_cast<int32_t>(r.text.size());
  q.font = number;
  q.style = r.style;
  q.size = r.size;
  q.hScale = q.vScale = 0x10000;
  q.color.flags = COLOR_RGB;
  q.color.red = r.rgb[0];
  q.color.green = r.rgb[1];
  q.color.blue = r.rgb[2];
  q.run = &run;
  q.result = 0;
  SendToTool(s, tool, TM_DRAW_TEXT_OUTLINE, reinterpret_cast<intptr_t>(&q), 0);
  if (old) SelectObject(port.dc, old);
  if (font) DeleteObject(font);
  return q.result;
}

void SetWindowsVersion(Host&, uint16_t version) { O().windowsVersion = version; }
void SetOutlineFontEngine(bool present) { O().enginePresent = present; }
bool OutlineFontEngineLoaded() { return O().engine != 0; }

void StartOutline(Host::State& s) {
  OutlineState& o = O();
  o.toolState = 0;
  if (o.enginePresent && !o.engine) {
    HINSTANCE h = LoadLibrary("atm.dll");
    o.engine = h >= HINSTANCE_ERROR ? h : 0;
  }
}

void StopOutline(Host::State& s) {
  OutlineState& o = O();
  ReleaseRunFont();
  if (o.engine) FreeLibrary(o.engine);
  o.engine = 0;
  o.windowsVersion = kDefaultWindowsVersion;
  StopBuilder(s);
}

void BindOutline() {
  Bind<HostForEachSelectedEx>([](S& s, ObjectWalkProc proc, void* data, int16_t one) {
    if (!proc) return;
    for (int16_t m : ListMembers(s, kSelectionObject)) proc(m, data);
  });
  Bind<HostIsFlowingText>([](S& s, int16_t object) -> int16_t { return IsFlowing(s, object) ? 1 : 0; });
  Bind<HostIsTextObject>([](S& s, int16_t object) -> int16_t { return IsFlowing(s, object) ? 1 : 0; });
  Bind<HostFlipObject>([](S& s, int16_t object, int16_t axis) -> int16_t {
    if (!FindObject(s, object) || object < 3) return 1;
    LongRect b = GetBounds(s, object);
    bool vertical = axis != 0;
    int64_t twice = vertical ? int64_t{b.top} + b.bottom : int64_t{b.left} + b.right;
    std::set<int16_t> seen;
    Mirror(s, object, vertical, twice, seen, 0);
    return 0;
  });
  Bind<HostCall927>([](S& s, int16_t message, int16_t a, int16_t b) {
#if DX_HAVE_USER
    bool ok = false;
    HWND owner = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
    std::string text = message == 8012 ? "Text that flows between linked frames cannot be changed this way."
                                       : "The command cannot be carried out (message " + std::to_string(message) + ").";
    MessageBox(owner, text.c_str(), "Draxel", MB_OK | MB_ICONEXCLAMATION);
#endif
  });
  Bind<HostSetToolState>([](S& s, int16_t state) { O().toolState = state; });
  Bind<HostGetTextRunData>([](S& s, const uint8_t* chars, int16_t count, const StyleParms* style) -> Fixed {
    if (!chars || !style || count <= 0) return 0;
    Pipeline* p = ThePipeline();
    long double scale = p && p->port.scale[kPortScaleH] > 0 ? p->port.scale[kPortScaleH] / 65536.0L : 1.0L;
    return Sat(text::RunAdvance(chars, count, *style, false, nullptr) * scale);
  });
  // The run measure reads the run's font, size and scale, which underline and strikeout do not
  // change; the measuring style needs nothing more here.
  Bind<HostGetColorEntry>([](S& s, int16_t entry, int16_t zero, ColorRecord* color) {
    if (!color) return;
    std::memset(color, 0, sizeof *color);
    color->flags = COLOR_RGB;
    uint32_t table = DocGet<uint32_t>(s.Record(), doc::kColorTable);
    auto* rgb = static_cast<const uint8_t*>(MemLock(table));
    if (!rgb || entry < 1 || int64_t{entry} * 6 > MemSize(table)) return;
    color->red = DocGet<uint16_t>(rgb, static_cast<size_t>(entry - 1) * 6);
    color->green = DocGet<uint16_t>(rgb, static_cast<size_t>(entry - 1) * 6 + 2);
    color->blue = DocGet<uint16_t>(rgb, static_cast<size_t>(entry - 1) * 6 + 4);
  });
  Bind<HostSetTextFont939>([](S& s, int16_t size, int16_t font, int16_t style, int16_t hNum, int16_t vNum,
                              int16_t hDen, int16_t vDen) {
    Pipeline* p = ThePipeline();
    if (!p) return;
    PortRecord& port = p->port;
    port.fontId = font;
    port.fontSize = size;
    port.fontStyle = style;
    port.hScaleNumerator = hNum;
    port.vScaleNumerator = vNum;
    port.hScaleDenominator = hDen;
    port.vScaleDenominator = vDen;
    if (!port.dc) return;
    HFONT f = text::MakeRunFont(font, size > 0 ? size : 12, static_cast<uint8_t>(style), text::ScaleOf(hNum, hDen),
                                text::ScaleOf(vNum, vDen), PortPixels(port, kPortScaleH), PortPixels(port, kPortScaleV),
                                false);
    if (!f) return;
    ReleaseRunFont();
    OutlineState& o = O();
    o.runFontReplaced = SelectObject(port.dc, f);
    o.runFont = f;
    o.runFontDc = port.dc;
  });
  Bind<HostMapPointPair>([](S& s, const LongPt* end, const LongPt* control, LongPt* out) {
    if (!end || !control || !out) return;
    *out = LongPt{arith::ThirdsOfTheWay(end->v, control->v, 2), arith::ThirdsOfTheWay(end->h, control->h, 2)};
  });
  Bind<HostCall483>([](S& s, HostHandle path, void* area) {
    if (!area) return;
    LongRect r{};
    auto* p = static_cast<const uint8_t*>(MemLock(path));
    int64_t size = MemSize(path);
    int64_t count = p && size >= 8 ? DocGet<int32_t>(p, 4) : 0;
    count = std::clamp<int64_t>(count, 0, (size - 8) / 8);
    for (int64_t i = 0; i < count; ++i) {
      LongPt pt = DocGet<LongPt>(p, 8 + 8 * static_cast<size_t>(i));
      if (i == 0) {
        r = LongRect{pt.v, pt.h, pt.v, pt.h};
        continue;
      }
      r = LongRect{std::min(r.top, pt.v), std::min(r.left, pt.h), std::max(r.bottom, pt.v), std::max(r.right, pt.h)};
    }
    std::memcpy(area, &r, sizeof r);
  });
  // Fonts are made on demand when a device context asks for them: nothing to prepare.
  Bind<HostCall462>([](S& s, int16_t height, int16_t font, int16_t style) {});
  Bind<HostGetFontType>([](S& s, const uint8_t* name) -> int16_t {
    if (!name || name[0] == 0) return 0;
    LOGFONT lf{};
    std::memcpy(lf.lfFaceName, name + 1, std::min<size_t>(name[0], LF_FACESIZE - 1));
    return dxwin::MapFace(lf).trueType ? 4 : 0;
  });
  Bind<HostCharCode967>([](S& s, const uint8_t* text, int16_t zero) -> int16_t {
    if (!text) return 0;
    bool ok = false;
    if (ReadValue(s, HV_301, &ok) == 0) return 0;
    uint8_t c = text[0];
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? -1 : 0;
  });
  Bind<HostAllocHugeHandle>([](S& s, int32_t size, int16_t flags) -> HostHandle {
    if (size < 0) {
      s.memError = mem::kMemFullErr;
      return 0;
    }
    return MemAlloc(s, size, static_cast<uint16_t>(flags), HostAllocHugeHandle.kNumber);
  });
  Bind<HostGetWindowsVersion>([](S& s) -> uint16_t { return O().windowsVersion; });
}

}  // namespace hostapp
