// The text ruler's host: the notices tools hear about the open text (gated by their tool-table
// entry), the paragraph codes of HostTextAttributesChanged the ruler's buttons send, the tool's
// undo data object, the view rectangle and scrolling, the open text shown again, the scale drawn
// into a tool's window, and the unit conversions of its tab positions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bind.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/notices.h"
#include "pipeline.h"
#include "text_model.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kRulerBand = 24;  // the height HostDrawRuler draws its scale in

// Which bit of a tool-table entry's flagsC lets a notice through.
uint32_t GateOf(int32_t msg) {
  switch (msg) {
    case TM_CARET_MOVED:
    case TM_NOTIFY_91:
      return TOOL_NOTICE_CARET_SELECTION;
    case TM_NOTIFY_92:
      return TOOL_NOTICE_TEXT_OPENED;
    default:
      return TOOL_NOTICE_ATTRIBUTES;  // 93, 99
  }
}

const ToolTableEntry* EntryOf(S& s, size_t i) {
  if (!s.toolTableHandle) return i < s.toolTable.size() ? &s.toolTable[i] : nullptr;
  auto* table = static_cast<const ToolTableEntry*>(MemLock(s.toolTableHandle));
  if (!table || static_cast<int64_t>((i + 1) * sizeof(ToolTableEntry)) > MemSize(s.toolTableHandle)) return nullptr;
  return table + i;
}

// The text a paragraph change goes to first: the open one, else the first selected text.
int16_t ParagraphText(S& s) {
  if (text::EditedObject(s) >= 0) return text::EditedObject(s);
  for (int16_t m : ListMembers(s, kSelectionObject)) {
    HostObject* o = FindObject(s, m);
    if (o && o->header->kind == OBJ_TEXT) return m;
  }
  return -1;
}

RECT ViewRect(S& s) {
  RECT r{0, 0, 0, 0};
#if DX_HAVE_USER
  bool ok = false;
  HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
  if (window) GetClientRect(window, &r);
#endif
  return r;
}

// Four 16-bit words left, top, right, bottom (whole units) as a LongRect.
LongRect WordsToRect(const void* words) {
  int16_t w[4];
  std::memcpy(w, words, sizeof w);
  return LongRect{static_cast<Fixed>(w[1]) << 16, static_cast<Fixed>(w[0]) << 16, static_cast<Fixed>(w[3]) << 16,
                  static_cast<Fixed>(w[2]) << 16};
}

void InvalidateDrawing(S& s, const RECT& r) {
#if DX_HAVE_USER
  bool ok = false;
  HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
  if (window && r.right > r.left && r.bottom > r.top) InvalidateRect(window, &r, TRUE);
#endif
}

int16_t ToolDataObject(S& s, uint32_t signature) {
  auto it = s.toolUndoData.find(signature);
  if (it == s.toolUndoData.end()) return 0;
  HostObject* o = FindObject(s, it->second);
  if (!o || o->layer >= 0 || o->header->kind != OBJ_TOOL || o->header->owner != signature) {
    s.toolUndoData.erase(it);
    return 0;
  }
  return it->second;
}

}  // namespace

void SendNotice(S& s, int32_t msg, intptr_t arg) {
  const uint32_t gate = GateOf(msg);
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (s.tools[i].quit) continue;
    // A tool whose descriptor does not ask for the caret and selection notices hears of every
    // change of the selection, as tools always have.
    const bool gated = msg != TM_NOTIFY_91 || (s.tools[i].info.descriptor.flagsC & gate) != 0;
    const ToolTableEntry* e = EntryOf(s, i);
    if (gated && !(e && (e->descriptor.flagsC & gate))) continue;
    if (s.noticesSent.size() < 100000) s.noticesSent.emplace_back(static_cast<int>(i), msg);
    SendToTool(s, static_cast<int>(i), msg, arg, 0);
  }
}

std::vector<std::pair<int, int32_t>> NoticesSent(Host&) { return CurrentState().noticesSent; }
void ClearNoticesSent(Host&) { CurrentState().noticesSent.clear(); }

bool ApplyRulerParagraph(S& s, int32_t code) {
  const int32_t low = code & 0xFFFF;
  const int16_t high = static_cast<int16_t>(static_cast<uint32_t>(code) >> 16);
  if (low != TAC_RULER_SPACING && low != TAC_RULER_JUSTIFY) return false;
  TextAttributeRecord r = text::CurrentAttributes(s);
  int32_t paragraph = 0;
  if (low == TAC_RULER_JUSTIFY) {
    r.justification = high == 2 ? TEXT_JUSTIFY_FULL : high == 1 ? TEXT_JUSTIFY_CENTER
                                                     : high == -1 ? TEXT_JUSTIFY_RIGHT : TEXT_JUSTIFY_LEFT;
    paragraph = TAC_JUSTIFICATION;
  } else {
    // A spacing in half lines, or (high word 0) the text's own spacing moved by HV_204, never
    // below half a line. Either replaces the additive leading.
    Fixed spacing = static_cast<Fixed>(high) * 0x8000;
    if (high == 0) {
      bool ok = false;
      const Fixed step = static_cast<Fixed>(ReadValue(s, HV_204, &ok));
      text::Content c;
      const int16_t t = ParagraphText(s);
      spacing = (t >= 0 && text::ReadObject(s, t, &c) ? c.spacing : kFixedOne) + step;
    }
    r.lineSpacing = std::clamp<Fixed>(spacing, 0x8000, 0x7FFF0000);
    r.leading = 0;
    paragraph = TAC_LEADING;
  }
  // A paragraph that could not be stored leaves the host's attributes as they were too.
  if (!text::ApplyAttributes(s, reinterpret_cast<const uint8_t*>(&r), 0, paragraph, nullptr)) {
    s.memError = mem::kMemFullErr;
    return true;
  }
  text::CurrentAttributes(s).justification = r.justification;
  if (paragraph == TAC_LEADING) {
    text::CurrentAttributes(s).lineSpacing = r.lineSpacing;
    text::CurrentAttributes(s).leading = 0;
  }
  return true;
}

void ForgetToolUndoData(S& s) { s.toolUndoData.clear(); }

void HoldToolUndoData(S& s, std::set<int16_t>* held) {
  for (const auto& [signature, n] : s.toolUndoData) {
    if (FindObject(s, n)) held->insert(n);
  }
}

void BindTabRulerServices() {
  Bind<HostSetMenuCheck843>([](S& s, HostWinHandle menu, int16_t position, int16_t checked) {
#if DX_HAVE_USER
    CheckMenuItem(static_cast<HMENU>(menu), static_cast<UINT>(position - 1), MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
#endif
  });
  Bind<HostTabOp404>([](S& s, Fixed position, uint8_t* counted) {
    if (!counted) {
      s.Fail(HostTabOp404.kNumber, "no text buffer");
      return;
    }
    const std::string t = Trimmed(DocumentToUnit(s, position) / 65536.0, 3);
    counted[0] = static_cast<uint8_t>(std::min<size_t>(t.size(), 255));
    std::memcpy(counted + 1, t.data(), counted[0]);
  });
  Bind<HostRulerValueInDocUnits>([](S& s, Fixed value) -> Fixed { return UnitToDocument(s, value); });
  Bind<HostTextRulerOp420>([](S& s, uint32_t signature, const void* data, int16_t size, int16_t zero) -> int16_t {
    if (!data || size <= 0 || s.document.empty()) return -1;
    // The new object first: a failure leaves the step and the old object as they were. Then the
    // step is the tool's (its previous one forgotten: the tool frees what the old object held)
    // and the old object goes.
    const int16_t n = NewObject(s, false);
    if (n < 0) return -1;
    HostObject* o = FindObject(s, n);
    o->header->kind = OBJ_TOOL;
    o->header->owner = signature;
    if (!SetData(s, n, data, size, HostTextRulerOp420.kNumber)) {
      DisposeObject(s, n);
      return -1;
    }
    TakeUndoForTool(s, signature);
    if (int16_t old = ToolDataObject(s, signature)) DisposeObject(s, old);
    s.toolUndoData[signature] = n;
    return 0;
  });
  Bind<HostFindToolData>([](S& s, uint32_t signature) -> int16_t { return ToolDataObject(s, signature); });
  Bind<HostDuplicateHandleVar>([](S& s, HostHandle* variable) {
    if (!variable) {
      s.Fail(HostDuplicateHandleVar.kNumber, "no handle variable");
      return;
    }
    const uint32_t from = *variable;
    const int64_t size = MemLive(from) ? MemSize(from) : -1;
    uint32_t copy = size >= 0 ? MemAlloc(s, size, 0, HostDuplicateHandleVar.kNumber) : 0;
    if (copy && size > 0) std::memcpy(MemLock(copy), MemLock(from), static_cast<size_t>(size));
    // The copy belongs to the undo step the tool keeps it for, not to the tool's own blocks.
    if (copy) MemAdopt(s, copy);
    *variable = copy;
  });
  Bind<HostTextRulerOp424>([](S& s, const void* rect, LongRect* out) {
    if (!rect || !out) {
      s.Fail(HostTextRulerOp424.kNumber, "null rectangle");
      return;
    }
    *out = WordsToRect(rect);
  });
  Bind<HostTextRulerOp434>([](S& s, int16_t x, int16_t y, int16_t one) {
    const RECT v = ViewRect(s);
    View view = GetView(*s.self);
    if (view.zoom <= 0) return;
    // The point comes to 20 pixels from the left and 80 from the top on each axis it was out of
    // view, room for a window above it.
    const double per = 65536.0 / (view.zoom / 65536.0);
    if (x < v.left || x >= v.right) view.scrollH = static_cast<Fixed>(std::clamp(view.scrollH + (x - 20) * per, -2.1e9, 2.1e9));
    if (y < v.top || y >= v.bottom) view.scrollV = static_cast<Fixed>(std::clamp(view.scrollV + (y - 80) * per, -2.1e9, 2.1e9));
    SetView(*s.self, view);
  });
  Bind<HostTextRulerOp448>([](S& s, const void* rect) {
    if (!rect) return;
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    InvalidateDrawing(s, r);
  });
  Bind<HostTextEditHandleOp433>([](S& s, HostHandle* edit) {});
  Bind<HostGetViewRect>([](S& s, void* rect) {
    if (!rect) {
      s.Fail(HostGetViewRect.kNumber, "null rectangle");
      return;
    }
    const RECT r = ViewRect(s);
    std::memcpy(rect, &r, sizeof r);
  });
  Bind<HostApplyRulerToEdit>([](S& s, const void* frame, HostHandle edit) { text::OpenTextUpdate(s); });
  // The old rectangle is painted again and the open text's rectangle becomes the one shown (HV_198).
  Bind<HostStartTextEdit>([](S& s, const void* rect, HostHandle* edit) {
    if (rect && ThePipeline()) {
      const LongRect d = WordsToRect(rect);
      const View& view = ThePipeline()->view;
      POINT a = DocToWindow(view, LongPt{d.top, d.left}), b = DocToWindow(view, LongPt{d.bottom, d.right});
      InvalidateDrawing(s, RECT{static_cast<int16_t>(std::min(a.x, b.x) - 1), static_cast<int16_t>(std::min(a.y, b.y) - 1),
                                static_cast<int16_t>(std::max(a.x, b.x) + 1), static_cast<int16_t>(std::max(a.y, b.y) + 1)});
    }
    const int16_t t = text::EditedObject(s);
    if (HostObject* o = t >= 0 ? FindObject(s, t) : nullptr) {
      const LongRect b = GetBounds(s, t);
      const int16_t words[4] = {static_cast<int16_t>(b.left >> 16), static_cast<int16_t>(b.top >> 16),
                                static_cast<int16_t>(b.right >> 16), static_cast<int16_t>(b.bottom >> 16)};
      int64_t packed = 0;
      std::memcpy(&packed, words, sizeof words);
      WriteValue(s, HV_198, packed);
      (void)o;
    }
  });
  Bind<HostDrawRuler>([](S& s, const void* rect, int16_t parts) {
    Pipeline* p = ThePipeline();
    if (!rect || !p) return;
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    // The view's zoom, also inside a DC bracket (which measures at one unit a pixel): the zoom
    // a ruler's pixel lengths (HostApplyRuler) are given at.
    const double zoom = std::fabs(p->view.zoom / 65536.0);
    // A rectangle reaching far down (the ruler passes 5000) is the band from its top.
    r.bottom = static_cast<int16_t>(std::min<int>(r.bottom, r.top + kRulerBand));
    DrawUnitScale(s, p->port.dc, r, zoom, r.left + kRulerZeroX);
    // The major divisions numbered in the ruler's units, each beside its tick.
    const RulerRecord ruler = RulerInForce(s);
    const double unit = RulerUnitLength(ruler.units) / 65536.0 * zoom;
    const double major = ruler.majorDivision / 65536.0;
    if (major <= 0 || unit * major < 16 || !p->port.dc) return;
    const int oldMode = SetBkMode(p->port.dc, TRANSPARENT);
    for (int k = 1; k < 4096; ++k) {
      const int x = r.left + kRulerZeroX + static_cast<int>(std::lround(k * major * unit));
      if (x + 2 >= r.right) break;
      if (x + 2 < r.left) continue;
      char label[24];
      std::snprintf(label, sizeof label, "%g", k * major);
      TextOut(p->port.dc, x + 2, r.top, label, static_cast<int>(std::strlen(label)));
    }
    SetBkMode(p->port.dc, oldMode);
  });
}

}  // namespace hostapp
