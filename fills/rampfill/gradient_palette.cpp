// The gradient palette and the attribute palette's gradient pop-up. A pick applies a saved
// gradient to the selection, removes the selection's gradients ("No Gradient"), or with nothing
// selected makes it the pending gradient that the next new object receives.
#include "gradient_palette.h"

#include <cstring>
#include <string>

#include "gradient_apply.h"
#include "gradient_draw.h"
#include "gradient_objects.h"
#include "gradient_record.h"
#include "host/palette.h"
#include "host/port.h"
#include "host/values.h"
#include "popup_palette.h"
#include "swatch_cache.h"

namespace rampfill {
namespace {

using namespace fills::popup;

constexpr int16_t kPaletteKind = 149;
constexpr int16_t kNoGradientBitmap = 100;
// While the selection value equals this, Pick does nothing.
constexpr int16_t kPickInProgress = 97;

// Strings, the button bitmap and both dialogs are loaded through this handle, so SetModuleInstance
// has to run before any of them is used.
HINSTANCE g_instance = 0;
// Counts the builds made by EnsureSwatches; SwatchBuilds reports it.
int g_builds = 0;

// Holds the swatches of one list at a time, with the conditions they were built under.
// EnsureSwatches compares these to decide whether to build again.
struct Cache {
  HostHandle swatches = 0;
  uint32_t list = 0;
  int32_t window = 0;   // host value 59 when built
  uint8_t depth = 0;    // host value 293 when built
} g_cache;

std::string Text(int id, const char* otherwise) {
  char buffer[128] = {};
  if (LoadString(g_instance, id, buffer, sizeof buffer) <= 0) return otherwise;
  return buffer;
}

HostProc* DrawProcs() {
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  return procs;
}

// Draws one saved gradient for the swatch cache. An item too short to hold a record is left
// undrawn.
class GradientSwatch : public fills::SwatchPreview {
 public:
  void Draw(HostHandle item, PortRecord* port, const RECT& swatch) override {
    GradientRecord record;
    if (!SavedItemRecord(item, &record)) return;
    // A copy, so loading the record leaves the shared settings alone.
    Settings s = Current();
    LoadRecord(record, &s);
    PreviewInBox(s, swatch);
    if (port && port->dc) FrameRect(port->dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
};

// Word 8 of the palette's owner window chooses the list: 0 means kOtherList. Without an owner the
// saved list is shown.
uint32_t ListShown(HostWinHandle window) {
  HostWinHandle owner = HostPaletteOwner(window);
  return owner && GetWindowWord(owner, 8) == 0 ? kOtherList : kSavedList;
}

std::string ItemName(uint32_t list, int16_t number) {
  uint8_t name[256] = {};
  HostNamedListGetName(kSignature, list, number, name);
  // The name comes with a leading length byte, which is why the text starts at the second byte.
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Cell 1 is "No Gradient" and cell n shows list item n - 1, so cell 4 is item 3. The label is
// drawn over the swatch.
void DrawCell(HostWinHandle window, int16_t n, const CellRequest& r) {
  const HDC dc = static_cast<HDC>(r.dc);
  const uint32_t list = ListShown(window);
  std::string text;
  if (n == 1) {
    RECT frame = r.cell;
    InflateRect(&frame, 1, 1);
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
    text = Text(200, "No Gradient");
  } else {
    // The cache may hold the swatches of the other list; the cell then shows only its name.
    if (list == g_cache.list) fills::DrawSwatch(g_cache.swatches, static_cast<int16_t>(n - 1), r.cell.left, r.cell.top);
    text = ItemName(list, static_cast<int16_t>(n - 1));
  }
  const std::string space = Text(203, " ");
  const std::string label = space + text + space;
  RECT inside = r.cell;
  InflateRect(&inside, -1, -1);
  HGDIOBJ font = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  HostDrawTextInRect(dc, &inside, label.c_str(), static_cast<int16_t>(label.size()));
  if (font) SelectObject(dc, font);
}

// The first cell: the pending gradient, or the "No Gradient" picture.
void DrawButton(HostWinHandle window, HDC dc, const RECT& r) {
  FillRect(dc, &r, static_cast<HBRUSH>(HostPaletteBackgroundBrush(window)));
  // With no window at all the button behaves as for the saved list and may show the pending
  // gradient.
  const bool saved = !window || GetWindowWord(window, 8) != 0;
  const GradientRecord& pending = KeptState().pending;
  // Method 0 marks that no gradient is pending; Pick sets it for "No Gradient".
  if (saved && pending.method != 0) {
    Settings s = Current();
    LoadRecord(pending, &s);
    RECT inside = r;
    InflateRect(&inside, -1, -1);
    HostBeginDrawInDC(dc, 1, 1);
    PreviewInBox(s, inside);
    HostEndDrawInDC(1);
    return;
  }
  // SRCAND combines the picture with the background already painted, which shows through where the
  // picture is white.
  HostDrawBitmapInRect(dc, &r, static_cast<HostWinHandle>(g_instance), kNoGradientBitmap, SRCAND);
}

// 1055: the cell of the gradient the selection (or, without one, the pending gradient) has.
intptr_t Matching(HostWinHandle window, bool forSelection, int16_t* answer) {
  if (!window) {
    if (answer) *answer = 1;
    return 0;
  }
  Settings s = Current();
  // The pending gradient is the starting point, and it stays in use when no selected object has a
  // readable record.
  GradientRecord r = KeptState().pending;
  if (forSelection && HostGetValueShort(HV_SELECTION_LIST) != -1) {
    for (int16_t o : SelectionObjects()) {
      if (std::optional<GradientRecord> had = FillRecord(GradientFillOf(o))) {
        r = *had;
        break;
      }
    }
  }
  LoadRecord(r, &s);
  const int16_t index = MatchingSaved(s);
  // List item 3 is cell 4, because "No Gradient" takes the first cell. No match gives 0 rather
  // than cell 1.
  if (answer) *answer = static_cast<int16_t>(index == 0 ? 0 : index + 1);
  return index != 0 ? 1 : 0;
}

void Pick(HostWinHandle window, int16_t n) {
  const int16_t selection = HostGetValueShort(HV_SELECTION_LIST);
  if (selection == kPickInProgress) return;
  GradientRecord chosen{};
  bool have = false;
  if (n > 1) {
    if (HostHandle item = HostNamedListGet(kSignature, kSavedList, static_cast<int16_t>(n - 1))) {
      have = SavedItemRecord(item, &chosen);
      HostNamedListFree(item);
    }
    // An item that is gone or too short ends the pick here, before the selection or the pending
    // gradient is changed.
    if (!have) return;
  }
  if (selection == -1) {
    if (n == 1) {
      // Clearing the method is enough, since the readers of the pending gradient here test it
      // before use.
      KeptState().pending.method = kNone;
    } else {
      KeptState().pending = chosen;
    }
    HostReleaseControl(window);
    return;
  }
  // A null record stands for "No Gradient" and takes the gradients off the selection.
  ApplyToSelection(n == 1 ? nullptr : &chosen, 1);
}

}  // namespace

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ModuleInstance() { return g_instance; }

// Borrows the host's drawing procedures: it saves their origin and scale, sets both so that
// document units equal pixels, renders, and restores them. Without the procedures nothing is
// drawn.
void PreviewInBox(const Settings& settings, const RECT& box) {
  HostProc* procs = DrawProcs();
  if (!procs) return;
  LongPt savedOrigin{0, 0};
  Fixed sh = kFixedOne, sv = kFixedOne;
  ProcSlot<fills::GetOriginProc>(procs, fills::kDrawGetOrigin)(&savedOrigin);
  ProcSlot<fills::GetScaleProc>(procs, fills::kDrawGetScale)(&sh, &sv);
  const LongPt origin{0, 0};  // one document unit a pixel, device = document
  ProcSlot<fills::SetOriginProc>(procs, fills::kDrawSetOrigin)(&origin);
  ProcSlot<fills::SetScaleProc>(procs, fills::kDrawSetScale)(kFixedOne, kFixedOne);
  // Pixels become 16.16 values in the order top, left, bottom, right; pixel 12 is 786432.
  const LongRect area{box.top * kFixedOne, box.left * kFixedOne, box.bottom * kFixedOne, box.right * kFixedOne};
  RenderPreview(settings, area);
  // The host's own drawing uses the same origin and scale, so both must be put back after
  // rendering.
  ProcSlot<fills::SetScaleProc>(procs, fills::kDrawSetScale)(sh, sv);
  ProcSlot<fills::SetOriginProc>(procs, fills::kDrawSetOrigin)(&savedOrigin);
}

// Answers the 1-based number of the first saved gradient equal to the settings, or 0. When several
// are equal the lowest number wins.
int16_t MatchingSaved(const Settings& settings) {
  const int16_t n = HostNamedListCount(kSignature, kSavedList);
  for (int16_t i = 1; i <= n; ++i) {
    HostHandle item = HostNamedListGet(kSignature, kSavedList, i);
    GradientRecord r;
    // SavedItemRecord also refuses a null item, and the comparison is then skipped, so an unfilled
    // record is never compared.
    const bool same = SavedItemRecord(item, &r) && SameAsSaved(settings, r);
    if (item) HostNamedListFree(item);
    if (same) return i;
  }
  return 0;
}

void EnsureSwatches(uint32_t list, bool forced) {
  int32_t window = 0;
  HostGetSetValue(HV_59, &window, kValueGet);
  const uint8_t depth = HostGetValueByte(HV_293);
  // The cache is reused only while list, window value and depth are all unchanged. Callers that
  // changed the items themselves have to pass `forced`.
  if (!forced && g_cache.swatches && g_cache.list == list && g_cache.window == window && g_cache.depth == depth) return;
  ReleaseSwatches();
  // Building loads every saved gradient in turn: whatever the settings were, they stay.
  const Settings kept = Current();
  GradientSwatch preview;
  g_cache.swatches = fills::BuildSwatchCache(kSignature, list, preview);
  ++g_builds;
  Current() = kept;
  g_cache.list = list;
  g_cache.window = window;
  g_cache.depth = depth;
}

// Copies the leading bytes of an item into `record`; a longer item is accepted, a shorter one
// leaves `record` untouched. The caller still has to give the item back.
bool SavedItemRecord(HostHandle item, GradientRecord* record) {
  if (!item || HostGetHandleSize(item) < static_cast<int32_t>(sizeof *record)) return false;
  const void* bytes = HostLockHandle(item);
  if (!bytes) return false;
  std::memcpy(record, bytes, sizeof *record);
  return true;
}

int SwatchBuilds() { return g_builds; }

void ReleaseSwatches() {
  fills::FreeSwatchCache(g_cache.swatches);
  // Clearing the handle as well makes the next EnsureSwatches build again.
  g_cache = Cache{};
}

void InstallPalette() {
  static const int16_t kDescriptor[4] = {2, 242, 50, 259};
  fills::InstallPopupPalette(&GradPaletteProc, kDescriptor, 10);
}

uint16_t AttributePopupValue(int16_t a, int16_t b) { return fills::AttributePopupValue(10, a, b); }

}  // namespace rampfill

// Handles the messages of the pop-up palette: the list shown sets the number of cells, the cache
// supplies their pictures, and picks and value queries go to Pick and Matching. Other messages go
// to the shared default.
DX_EXPORT intptr_t GradPaletteProc(HostWinHandle window, uint16_t message, uintptr_t wParam, intptr_t lParam) {
  using namespace rampfill;
  switch (message) {
    case kPmSetup:
      return fills::PopupPaletteSetup(window, wParam, lParam, kPaletteKind, kSignature, Text(201, "Gradients"));
    case kPmRefresh:
      EnsureSwatches(ListShown(window), true);
      // Window word 2 receives the cell count, the items plus one for "No Gradient", before the
      // parent is laid out again.
      SetWindowWord(window, 2, static_cast<WORD>(HostNamedListCount(kSignature, ListShown(window)) + 1));
      HostPaletteRelayout(GetParent(window));
      return HostDefFloatWindowProc(window, message, wParam, lParam);
    case kPmLayout: {
      if (auto* w = reinterpret_cast<int16_t*>(lParam)) {
        int16_t n = HostNamedListCount(kSignature, ListShown(window));
        // A negative count is treated as an empty list, which still leaves the "No Gradient" cell.
        if (n < 0) n = 0;
        fills::WritePopupLayout(w, static_cast<int16_t>(n + 1));
      }
      return HostDefPaletteProc(window, message, wParam, lParam);
    }
    case kPmPaint: {
      // DrawCell only reads the cache, so it has to be up to date before any cell is painted.
      EnsureSwatches(ListShown(window), false);
      // The low 16 bits of lParam carry the device context to draw in.
      HostBeginDrawInDC(static_cast<HostWinHandle>(lParam & 0xFFFF), 1, 1);
      intptr_t answer = HostDefPaletteProc(window, message, wParam, lParam);
      HostEndDrawInDC(1);
      return answer;
    }
    case kPmDrawCell: {
      if (!lParam) return 0;
      CellRequest r;
      std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
      DrawCell(window, static_cast<int16_t>(wParam), r);
      return 0;
    }
    case kPmButton: {
      if (!lParam) return HostDefPaletteProc(window, message, wParam, lParam);
      if (KeptState().pending.method != 0) EnsureSwatches(ListShown(window), false);
      RECT r;
      std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
      DrawButton(window, static_cast<HDC>(wParam), r);
      return HostDefPaletteProc(window, message, wParam, lParam);
    }
    case kPmValue: {
      int16_t value = 0;
      intptr_t answer = Matching(window, wParam != 0, &value);
      // The cell number goes back as 16 bits through lParam when one is given; the return value
      // says only whether there was a match.
      if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &value, 2);
      return answer;
    }
    case kPmPick: {
      int16_t item = 0;
      if (lParam) std::memcpy(&item, reinterpret_cast<const void*>(lParam), 2);
      Pick(window, item);
      return 0;
    }
    default: return fills::PopupPaletteDefault(kSignature, window, message, wParam, lParam);
  }
}
