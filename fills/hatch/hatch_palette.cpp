// The hatch palette: the pattern pop-up of the attribute palette (control 11). A pick applies the
// pattern to the selection as one undoable step, or makes it the default with nothing selected.
// The procedure serves the Hatch Manager's pop-up as well, which only wants the number chosen
// (the record HostGetObjectRecord574 gives for its window).
#include <cstring>
#include <string>

#include "hatch_palette.h"
#include "hatch_preview.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "hatch_undo.h"
#include "host/palette.h"
#include "host/port.h"
#include "host/services.h"
#include "host/values.h"
#include "popup_palette.h"
#include "swatch_cache.h"
#include "windows.h"

namespace {
HINSTANCE g_instance = 0;
HostHandle g_libraryCache = 0;  // the swatches of 'HPAT', kept while the capture is held
HostHandle g_workingCache = 0;  // the swatches of 'DPAT', while the manager is open
}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

namespace hatch {
namespace {

using namespace fills::popup;

constexpr int16_t kNoHatchBitmap = 100;
constexpr uint32_t kBitmapAnd = 0x008800C6;  // the picture's black over the button's background
constexpr int kLabelSize = 50;

uint32_t ListShown(HostWinHandle window);
bool CurrentValue(HostWinHandle window, bool forSelection, int16_t* value);

HostProc* DrawProcs() {
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  return procs;
}

// A swatch: the hatch of a store item (a flat hatch) as the button shows it, over the swatch.
class HatchSwatch : public fills::SwatchPreview {
 public:
  void Draw(HostHandle item, PortRecord*, const RECT& swatch) override {
    HostHandle hatch = Unflatten(item);
    DrawPreview(DrawProcs(), hatch, swatch);
    FreeHatch(hatch);
  }
};

// The 'HPAT' swatches live while the capture window does (the pop-up is open, or the drawing
// window stands): without one they are freed; with one they are built when missing, or afresh.
void KeepLibraryCache(bool afresh) {
  if (!HostGetCaptureWindow()) {
    ReleasePaletteCaches();
    return;
  }
  if (afresh) ReleasePaletteCaches();
  if (!g_libraryCache) {
    HatchSwatch preview;
    g_libraryCache = fills::BuildSwatchCache(kSignature, kLibraryList, preview);
  }
}

// " name " (strings 210 around the item's name), at most 50 characters.
std::string Label(uint32_t list, int16_t item) {
  char space[8] = {};
  if (LoadString(g_instance, 210, space, sizeof space) <= 0) std::strcpy(space, " ");
  std::string label = space + StoreNameOf(list, item) + space;
  if (label.size() > kLabelSize) label.resize(kLabelSize);
  return label;
}

void DrawCell(HostWinHandle window, int16_t item, const CellRequest& r) {
  const HDC dc = static_cast<HDC>(r.dc);
  const uint32_t list = ListShown(window);
  if (item == 1) {
    FillRect(dc, &r.cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT frame = r.cell;
    InflateRect(&frame, 1, 1);
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  } else {
    fills::DrawSwatch(list == kLibraryList ? g_libraryCache : g_workingCache, item, r.cell.left, r.cell.top);
  }
  const std::string label = Label(list, item);
  HGDIOBJ font = SelectObject(dc, static_cast<HGDIOBJ>(HostGetPaletteFont()));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_PEN));
  HostDrawTextInRect(dc, &r.cell, label.c_str(), static_cast<int16_t>(label.size()));
  if (font) SelectObject(dc, font);
}

// The button: the background, then the pattern's picture (the "No Hatch" bitmap for item 1), or
// for the manager's list the pattern's name.
void DrawButton(HostWinHandle window, HDC dc, const RECT& r) {
  FillRect(dc, &r, static_cast<HBRUSH>(HostPaletteBackgroundBrush(window)));
  int16_t value = 0;
  const bool known = CurrentValue(window, false, &value);
  const bool library = !window || GetWindowWord(window, 8) != 0;
  if (!library) {
    std::string name = known ? StoreNameOf(kWorkingList, value) : std::string();
    if (name.empty()) {
      char untitled[64] = {};
      LoadString(g_instance, 209, untitled, sizeof untitled);
      name = untitled;
    }
    int mode = SetBkMode(dc, TRANSPARENT);
    HostDrawTextInRect(dc, &r, name.c_str(), static_cast<int16_t>(name.size()));
    SetBkMode(dc, mode);
    return;
  }
  if (known && value == 1) {
    HostDrawBitmapInRect(dc, &r, static_cast<HostWinHandle>(g_instance), kNoHatchBitmap, kBitmapAnd);
    return;
  }
  HostHandle hatch = 0;
  if (known && value > 1) {
    hatch = StoreGet(kLibraryList, value);
  } else {
    EnsureLists(&hatch, nullptr, nullptr);
  }
  if (!hatch) return;
  RECT box = r;
  InflateRect(&box, 1, 1);
  HostBeginDrawInDC(dc, 1, 1);
  DrawPreview(DrawProcs(), hatch, box);
  HostEndDrawInDC(1);
  FreeHatch(hatch);
}
constexpr int16_t kPickInProgress = 97;  // the selection word while another pick is running

// The list the pop-up shows: the manager's working copy when its owner's word 8 is 0, else the
// library.
uint32_t ListShown(HostWinHandle window) {
  HostWinHandle owner = HostPaletteOwner(window);
  return owner && GetWindowWord(owner, 8) == 0 ? kWorkingList : kLibraryList;
}

// The value the button shows; false when there is none.
bool CurrentValue(HostWinHandle window, bool forSelection, int16_t* value) {
  if (!window) return false;
  if (forSelection && HostGetValueShort(HV_SELECTION_LIST) == 1) {
    if (HostCountSelected() != 1) return false;
    HostHandle hatch = CollectHatch(HostGetListItem(1, 0));
    *value = hatch ? StoreNumberOf(hatch, kLibraryList) : 0;
    FreeHatch(hatch);
    return true;
  }
  if (auto* record = static_cast<int16_t*>(HostGetObjectRecord574(window))) {
    std::memcpy(value, record, 2);
    return true;
  }
  int16_t number = 0;
  uint8_t name[256] = {};  // the number comes with the default's name
  EnsureLists(nullptr, &number, name);
  *value = number;
  return true;
}

void Pick(HostWinHandle window, int16_t item) {
  if (auto* record = static_cast<int16_t*>(HostGetObjectRecord574(window))) {
    std::memcpy(record, &item, 2);
    HostReleaseControl(window);
    return;
  }
  const int16_t selection = HostGetValueShort(HV_SELECTION_LIST);
  if (selection == kPickInProgress) return;
  HostHandle hatch = StoreGet(kLibraryList, item);
  if (!hatch) return;
  if (selection != 1) {
    uint8_t name[256] = {};
    HostNamedListGetName(kSignature, kLibraryList, item, name);
    MakeDefault(hatch, item, name);
    HostReleaseControl(window);
  } else {
    ApplyToSelection(hatch);
  }
  FreeHatch(hatch);
}

}  // namespace

void InstallPalette() {
  static const int16_t kDescriptor[4] = {2, 261, 50, 278};
  fills::InstallPopupPalette(&HatchPaletteProc, kDescriptor, 11);
}

HINSTANCE ModuleInstance() { return g_instance; }

namespace {

int g_noticeDepth = 0;
constexpr int16_t kPieceLimitString = 211;

}  // namespace

LimitNotice::LimitNotice() {
  if (g_noticeDepth++ == 0) TakePieceLimit();  // what was made outside any call is nobody's to tell
}

LimitNotice::~LimitNotice() {
  if (--g_noticeDepth == 0 && TakePieceLimit()) HostShowStringAlert(kPieceLimitString, g_instance);
}

void BuildWorkingCache() {
  FreeWorkingCache();
  HatchSwatch preview;
  g_workingCache = fills::BuildSwatchCache(kSignature, kWorkingList, preview);
}

void FreeWorkingCache() {
  fills::FreeSwatchCache(g_workingCache);
  g_workingCache = 0;
}

void AdoptWorkingCache() {
  ReleasePaletteCaches();
  g_libraryCache = g_workingCache;
  g_workingCache = 0;
}

void ReleasePaletteCaches() {
  fills::FreeSwatchCache(g_libraryCache);
  g_libraryCache = 0;
}

uint16_t AttributePopupValue(int16_t a, int16_t b) { return fills::AttributePopupValue(11, a, b); }

}  // namespace hatch

DX_EXPORT intptr_t HatchPaletteProc(HostWinHandle window, uint16_t message, uintptr_t wParam, intptr_t lParam) {
  using namespace hatch;
  switch (message) {
    case kPmSetup: {
      char title[64] = {};
      LoadString(g_instance, 201, title, 51);
      return fills::PopupPaletteSetup(window, wParam, lParam, 1173, kSignature, title);
    }
    case kPmRefresh:
      EnsureLists(nullptr, nullptr, nullptr);
      KeepLibraryCache(true);
      SetWindowWord(window, 2, HostNamedListCount(kSignature, kLibraryList));
      HostPaletteRelayout(GetParent(window));
      return HostDefFloatWindowProc(window, message, wParam, lParam);
    case kPmLayout: {
      if (auto* w = reinterpret_cast<int16_t*>(lParam)) {
        fills::WritePopupLayout(w, HostNamedListCount(kSignature, ListShown(window)));
      }
      return HostDefPaletteProc(window, message, wParam, lParam);
    }
    case kPmPaint: {
      // The cells are drawn one document unit a pixel: the host's scale is 1.0 for the time.
      KeepLibraryCache(false);
      HostProc* procs = DrawProcs();
      Fixed sh = kFixedOne, sv = kFixedOne;
      ProcSlot<fills::GetScaleProc>(procs, fills::kDrawGetScale)(&sh, &sv);
      ProcSlot<fills::SetScaleProc>(procs, fills::kDrawSetScale)(kFixedOne, kFixedOne);
      HostBeginDrawInDC(static_cast<HostWinHandle>(lParam & 0xFFFF), 1, 1);
      intptr_t answer = HostDefPaletteProc(window, message, wParam, lParam);
      HostEndDrawInDC(1);
      ProcSlot<fills::SetScaleProc>(procs, fills::kDrawSetScale)(sh, sv);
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
      int16_t value = 0;
      if (CurrentValue(window, false, &value) && value != 1) KeepLibraryCache(false);
      RECT r;
      std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
      DrawButton(window, static_cast<HDC>(wParam), r);
      return HostDefPaletteProc(window, message, wParam, lParam);
    }
    case kPmValue: {
      int16_t value = 0;
      if (!CurrentValue(window, wParam != 0, &value)) return 0;
      if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &value, 2);
      return 1;
    }
    case kPmPick: {
      LimitNotice notice;  // an apply from the pop-up is one call of the tool
      int16_t item = 0;
      if (lParam) std::memcpy(&item, reinterpret_cast<const void*>(lParam), 2);
      Pick(window, item);
      return 0;
    }
    default: return fills::PopupPaletteDefault(kSignature, window, message, wParam, lParam);
  }
}
