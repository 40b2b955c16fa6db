// What the colour manager asks of the host beyond the colour sets: the paint palette a document
// in paint mode holds (DocumentRecord +7030) and the three state tests that let the manager edit
// it (551, 559, 560); 844 after the paint colours changed; 986 when the manager closes with OK;
// 981 and 982 bringing a found colour's cell into view in the manager's palette.
//
// The headless host has no paint mode of its own: a test or a script (`paint N`, `paint off`)
// switches it on for the open document with a paint palette of N colours, HV_29 = 30 and the
// three states answering 1. Switched off (and in every document before), HV_29 is 0, the states
// answer 0 and +7030 holds no address.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "host/document.h"
#include "host/palette.h"
#include "host/paint.h"
#include "host/values.h"
#include "hostapp/colors.h"
#include "user_shim.h"

namespace hostapp {

#if DX_HAVE_USER
int ChildPaletteTopRow(HostWinHandle window);  // services_palettewin.cpp: -1 for no child palette
#endif

struct ColorManagerState {
  paint::Object object{};
  std::vector<uint16_t> rgb;  // 3 words a colour
  bool on = false;
  ColorManagerCalls calls;
};

namespace {

using S = Host::State;

ColorManagerState& Of(S& s) {
  if (!s.colorManager) s.colorManager = std::make_shared<ColorManagerState>();
  return *s.colorManager;
}

ColorManagerState* ObjectState(void* object) {
  S& s = CurrentState();
  return s.colorManager && object == &s.colorManager->object ? s.colorManager.get() : nullptr;
}

int32_t CountColors(void* object) {
  ColorManagerState* c = ObjectState(object);
  return c ? static_cast<int32_t>(c->rgb.size() / 3) : 0;
}

// A range outside the palette moves nothing: the buffer is the caller's and its size unknown
// beyond n triples.
bool RangeFits(ColorManagerState* c, int32_t first, int32_t n) {
  if (!c || first < 0 || n < 0) return false;
  return int64_t{first} + n <= static_cast<int64_t>(c->rgb.size() / 3);
}

void ReadColors(void* object, void* buffer, int32_t first, int32_t n, int16_t) {
  ColorManagerState* c = ObjectState(object);
  if (!buffer || !RangeFits(c, first, n)) return;
  std::memcpy(buffer, c->rgb.data() + static_cast<size_t>(first) * 3, static_cast<size_t>(n) * paint::kTripleSize);
}

void WriteColors(void* object, void* buffer, int32_t first, int32_t n, int16_t) {
  ColorManagerState* c = ObjectState(object);
  if (!buffer || !RangeFits(c, first, n)) return;
  std::memcpy(c->rgb.data() + static_cast<size_t>(first) * 3, buffer, static_cast<size_t>(n) * paint::kTripleSize);
}

// Operations the host does not offer are empty entries: the tools call only these three.
const paint::Op* OpTable() {
  static const auto table = [] {
    std::vector<paint::Op> t(paint::kOpCount, nullptr);
    t[paint::kCount] = reinterpret_cast<paint::Op>(&CountColors);
    t[paint::kRead] = reinterpret_cast<paint::Op>(&ReadColors);
    t[paint::kWrite] = reinterpret_cast<paint::Op>(&WriteColors);
    return t;
  }();
  return table.data();
}

void PutPaintAddress(S& s, void* address) {
  if (s.document.empty()) return;
  std::memcpy(s.Record() + doc::kPaintPalette, &address, sizeof address);
}

bool PaintOn(S& s) { return s.colorManager && s.colorManager->on && !s.document.empty(); }

#if DX_HAVE_USER
// The palette's scroll position so that cell `index` (0-based) is in view: a cell above the
// shown rows becomes the top row, one below them the bottom row; a shown cell moves nothing.
void ScrollCellIntoView(HWND palette, int32_t index) {
  int columns = std::max<int>(static_cast<int16_t>(GetWindowWord(palette, kChildPaletteColumns)), 1);
  int rows = std::max<int>(static_cast<int16_t>(GetWindowWord(palette, kChildPaletteRows)), 1);
  int top = ChildPaletteTopRow(palette);
  if (top < 0 || index < 0) return;
  int row = index / columns;
  int want = row < top ? row : row >= top + rows ? row - rows + 1 : top;
  if (want != top) SendMessage(palette, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(want, 0));
}
#endif

}  // namespace

void BindColorManager() {
  Bind<HostTestState551>([](S& s) -> int16_t { return PaintOn(s) ? 1 : 0; });
  Bind<HostTestState559>([](S& s) -> int16_t { return PaintOn(s) ? 1 : 0; });
  Bind<HostTestState560>([](S& s) -> int16_t { return PaintOn(s) || s.state560 ? 1 : 0; });
  Bind<HostCall844>([](S& s) { ++Of(s).calls.paintChanged; });
  // The manager closes with OK: nothing of the host's stays to be put away, so it is counted.
  Bind<HostCall986>([](S& s) { ++Of(s).calls.closedWithOk; });
  // 981 answers the palette window 982 then scrolls (0 for a window that is no palette).
  Bind<HostCall981>([](S& s, HostWinHandle palette) -> int32_t {
    Of(s).calls.prepared.push_back(palette);
#if DX_HAVE_USER
    return ChildPaletteTopRow(palette) >= 0 ? palette : 0;
#else
    return 0;
#endif
  });
  Bind<HostCall982>([](S& s, int32_t value, int32_t index, int16_t) {
    Of(s).calls.shown.push_back(index);
#if DX_HAVE_USER
    if (value) ScrollCellIntoView(static_cast<HWND>(value), index);
#endif
  });
}

// ---- test and script API (hostapp/colors.h)

void SetPaintPalette(Host&, const std::vector<PaintColor>& colors) {
  S& s = CurrentState();
  ColorManagerState& c = Of(s);
  c.rgb.clear();
  for (const PaintColor& p : colors) c.rgb.insert(c.rgb.end(), {p.red, p.green, p.blue});
  c.object.ops = OpTable();
  c.on = true;
  PutPaintAddress(s, &c.object);
  WriteValue(s, HV_29, paint::kPaintMode);
}

void ClearPaintPalette(Host&) {
  S& s = CurrentState();
  if (s.colorManager) {
    s.colorManager->on = false;
    s.colorManager->rgb.clear();
  }
  PutPaintAddress(s, nullptr);
  WriteValue(s, HV_29, 0);
}

std::vector<PaintColor> PaintColors(Host&) {
  S& s = CurrentState();
  std::vector<PaintColor> out;
  if (!s.colorManager) return out;
  const std::vector<uint16_t>& rgb = s.colorManager->rgb;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.push_back(PaintColor{rgb[i], rgb[i + 1], rgb[i + 2]});
  return out;
}

ColorManagerCalls ColorManagerCallCounts(Host&) {
  S& s = CurrentState();
  return s.colorManager ? s.colorManager->calls : ColorManagerCalls{};
}

// `paint N`: N colours stepping through the hues at full saturation; `paint off`.
bool PaintScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error) {
  if (w.size() == 2 && w[1] == "off") {
    ClearPaintPalette(host);
    return true;
  }
  char* end = nullptr;
  long n = w.size() == 2 ? std::strtol(w[1].c_str(), &end, 10) : 0;
  if (w.size() != 2 || !end || *end || n < 1 || n > 4096) {
    if (error) *error = "paint N (1 to 4096 colours) or paint off";
    return false;
  }
  if (CurrentState().document.empty()) {
    if (error) *error = "paint: no document is open";
    return false;
  }
  std::vector<PaintColor> colors;
  for (long i = 0; i < n; ++i) {
    // Around the colour wheel in six sextants.
    long at = i * 6 * 65535 / n;
    uint16_t rise = static_cast<uint16_t>(at % 65535), fall = static_cast<uint16_t>(65535 - rise);
    switch (at / 65535) {
      case 0: colors.push_back({65535, rise, 0}); break;
      case 1: colors.push_back({fall, 65535, 0}); break;
      case 2: colors.push_back({0, 65535, rise}); break;
      case 3: colors.push_back({0, fall, 65535}); break;
      case 4: colors.push_back({rise, 0, 65535}); break;
      default: colors.push_back({65535, 0, fall}); break;
    }
  }
  SetPaintPalette(host, colors);
  return true;
}

}  // namespace hostapp
