// The hatch palette: the pattern pop-up of the attribute palette (control 11). A pick applies the
// pattern to the selection as one undoable step, or makes it the default with nothing selected.
// The procedure serves the Hatch Manager's pop-up as well, which only wants the number chosen
// (the record HostGetObjectRecord574 gives for its window).
#include <cstring>

#include "hatch_palette.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "hatch_undo.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {
HINSTANCE g_instance = 0;
}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

namespace hatch {
namespace {

constexpr uint16_t kPmSetup = 1024, kPmRefresh = 1026, kPmToolQuery = 1029, kPmActivate = 1030,
                   kPmLayout = 1034, kPmDrawCell = 1036, kPmCurrentCell = 1045, kPmValue = 1055,
                   kPmPick = 1056, kPmGetWord = 1057, kPmSetWord = 1058;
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
  EnsureLists(nullptr, &number, nullptr);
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
  HostWinHandle palette = static_cast<HostWinHandle>(HostGetValueShort(HV_PALETTE_WINDOW));
  if (!palette) return;
  static const int16_t kDescriptor[4] = {2, 261, 50, 278};
  HostInstallPalettePopup(&HatchPaletteProc, kDescriptor, 0, palette, 11,
                          static_cast<HostWinHandle>(HostGetValueShort(HV_HOST_MODULE)));
}

uint16_t AttributePopupValue(int16_t a, int16_t b) {
  HostWinHandle palette = static_cast<HostWinHandle>(HostGetValueShort(HV_PALETTE_WINDOW));
  if (!palette) return 0;
  return HostSendPopupValue(GetDlgItem(palette, 11), a, b);
}

}  // namespace hatch

DX_EXPORT intptr_t HatchPaletteProc(HostWinHandle window, uint16_t message, uintptr_t wParam, intptr_t lParam) {
  using namespace hatch;
  switch (message) {
    case kPmSetup: {
      intptr_t answer = HostDefPaletteProc(window, message, wParam, lParam);
      if (auto* r = reinterpret_cast<PaletteRecord*>(lParam)) {
        r->words[0] = 1173;
        r->signature = kSignature;
        if (r->title) {
          char title[64] = {};
          LoadString(g_instance, 201, title, 51);
          std::memcpy(r->title, title, std::strlen(title) + 1);
        }
      }
      return answer;
    }
    case kPmRefresh:
      EnsureLists(nullptr, nullptr, nullptr);
      SetWindowWord(window, 2, HostNamedListCount(kSignature, kLibraryList));
      HostPaletteRelayout(GetParent(window));
      return HostDefFloatWindowProc(window, message, wParam, lParam);
    case kPmToolQuery: return HostPaletteToolQuery(kSignature, lParam);
    case kPmActivate: HostPaletteToolNotify(static_cast<int16_t>(HostFindTool(kSignature))); return 1;
    case kPmLayout: {
      if (auto* w = reinterpret_cast<int16_t*>(lParam)) {
        const int16_t n = HostNamedListCount(kSignature, ListShown(window));
        w[0] = 21;
        w[4] = 67;
        w[5] = 35;
        w[1] = n;
        w[2] = n > 2 ? 3 : n;
        w[3] = n > 2 ? static_cast<int16_t>((n + 2) / 3) : 1;
      }
      return HostDefPaletteProc(window, message, wParam, lParam);
    }
    case kPmDrawCell:
    case kPmCurrentCell: return 0;
    case kPmValue: {
      int16_t value = 0;
      if (!CurrentValue(window, wParam != 0, &value)) return 0;
      if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &value, 2);
      return 1;
    }
    case kPmPick: {
      int16_t item = 0;
      if (lParam) std::memcpy(&item, reinterpret_cast<const void*>(lParam), 2);
      Pick(window, item);
      return 0;
    }
    case kPmGetWord: {
      int16_t v = 0;
      if (lParam) std::memcpy(&v, reinterpret_cast<const void*>(lParam), 2);
      return static_cast<uint16_t>(v);
    }
    case kPmSetWord: {
      if (!lParam) return 0;
      const auto v = static_cast<int16_t>(wParam);
      std::memcpy(reinterpret_cast<void*>(lParam), &v, 2);
      return v != 0 ? 1 : 0;
    }
    default: return HostDefPaletteProc(window, message, wParam, lParam);
  }
}
