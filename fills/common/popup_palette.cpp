/*
 * Gives fill palettes that pop up from the attribute palette their shared answers, set-up record
 * and layout. A palette procedure calls PopupPaletteSetup itself, since set-up is not among the
 * cases of PopupPaletteDefault, which hands unknown messages to the host's default procedure. For
 * set-up and the cell frame the host's procedure runs first, and the record or rectangle behind
 * lParam is adjusted afterwards.
 */
#include "popup_palette.h"

#include <cstring>

#include "host/values.h"

namespace fills {

using namespace popup;

void InstallPopupPalette(PaletteProc proc, const int16_t* descriptor, int16_t control) {
  HostWinHandle palette = static_cast<HostWinHandle>(HostGetValueShort(HV_PALETTE_WINDOW));
  if (!palette) return;
  HostInstallPalettePopup(proc, descriptor, 0, palette, control,
                          static_cast<HostWinHandle>(HostGetValueShort(HV_HOST_MODULE)));
}

uint16_t AttributePopupValue(int16_t control, int16_t a, int16_t b) {
  HostWinHandle palette = static_cast<HostWinHandle>(HostGetValueShort(HV_PALETTE_WINDOW));
  if (!palette) return 0;
  return HostSendPopupValue(GetDlgItem(palette, control), a, b);
}

void WritePopupLayout(int16_t* w, int16_t count) {
  w[0] = 21;
  w[1] = count;
  // Seven cells give 3 columns and (7 + 2) / 3 = 3 rows; two cells give 2 columns in one row.
  w[2] = count >= 3 ? 3 : count;
  w[3] = count >= 3 ? static_cast<int16_t>((count + 2) / 3) : 1;
  w[4] = 67;
  w[5] = 35;
}

intptr_t PopupPaletteSetup(HostWinHandle window, uintptr_t wParam, intptr_t lParam, int16_t kind,
                           uint32_t signature, const std::string& title) {
  constexpr size_t kTitleLength = 50;
  intptr_t answer = HostDefPaletteProc(window, kPmSetup, wParam, lParam);
  if (auto* r = reinterpret_cast<PaletteRecord*>(lParam)) {
    r->words[0] = kind;
    r->signature = signature;
    if (r->title) {
      const std::string t = title.substr(0, kTitleLength);
      // Copies the terminating null too, so the buffer behind title must have room for 51 bytes.
      std::memcpy(r->title, t.c_str(), t.size() + 1);
    }
  }
  return answer;
}

intptr_t PopupPaletteDefault(uint32_t signature, HostWinHandle window, uint16_t message, uintptr_t wParam,
                             intptr_t lParam) {
  switch (message) {
    case kPmToolQuery: return HostPaletteToolQuery(signature, lParam);
    case kPmActivate: HostPaletteToolNotify(static_cast<int16_t>(HostFindTool(signature))); return 1;
    case kPmCurrentCell: {
      RECT r{};
      if (!HostPaletteGetCellRect(window, static_cast<int16_t>(wParam), &r)) return 0;
      HDC dc = GetDC(window);
      HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
      MoveToEx(dc, r.left + 4, r.bottom - 2, nullptr);
      LineTo(dc, r.right - 2, r.bottom - 2);
      LineTo(dc, r.right - 2, r.top + 3);
      // The DC must get its own pen back before it is released.
      SelectObject(dc, old);
      ReleaseDC(window, dc);
      return 0;
    }
    case kPmCellFrame: {
      intptr_t answer = HostDefPaletteProc(window, message, wParam, lParam);
      if (lParam) InflateRect(reinterpret_cast<RECT*>(lParam), 1, 1);
      return answer;
    }
    case kPmGetWord: {
      int16_t v = 0;
      if (lParam) std::memcpy(&v, reinterpret_cast<const void*>(lParam), 2);
      // Going through uint16_t keeps the answer from being sign-extended: a stored -1 comes back
      // as 65535.
      return static_cast<uint16_t>(v);
    }
    case kPmSetWord: {
      if (!lParam) return 0;
      // Only the low 16 bits of wParam are stored, and the answer depends on them alone: 65536
      // stores 0 and returns 0.
      const auto v = static_cast<int16_t>(wParam);
      std::memcpy(reinterpret_cast<void*>(lParam), &v, 2);
      return v != 0 ? 1 : 0;
    }
    default: return HostDefPaletteProc(window, message, wParam, lParam);
  }
}

}  // namespace fills
