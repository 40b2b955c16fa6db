/*
 * Carries the ten preference pages between the host's stored values and the 16-bit fields the
 * dialog binds to. LoadPage turns stored values into field values, replacing several out-of-range
 * ones with a default, and WritePage applies the reverse mapping, so confirming a page also stores
 * that default. Each call handles the one page whose id it gets, and no state is kept here between
 * calls. Several check boxes share the bytes HV_230, HV_242 and HV_293, so those are written bit
 * by bit through PutBit.
 */
#include "prefs.h"

#include <cstdlib>

#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace optdesk {
namespace {

constexpr int kColorsPalette = 260;

// Gives 1 or 0 and not the masked value, so 0x20 set in the byte loads as a plain 1.
int16_t Bit(int32_t selector, uint8_t bit) { return (HostGetValueByte(selector) & bit) ? 1 : 0; }
// For boxes whose stored bit means "off": WritePage negates the field again before storing it.
int16_t NotBit(int32_t selector, uint8_t bit) { return Bit(selector, bit) ? 0 : 1; }

// Reads the byte again and sets or clears only `bit`.
void PutBit(int32_t selector, uint8_t bit, bool on) {
  // HV_230 holds bits of pages 200, 900 and 1100, so a byte remembered from loading would undo
  // what another page has just written. Clearing 0x08 in 0x0A leaves 0x02.
  const uint8_t v = HostGetValueByte(selector);
  HostSetValueByte(selector, static_cast<uint8_t>(on ? (v | bit) : (v & ~bit)));
}

// Indexed by the page's format in both directions: stored 100 loads as 2, and 2 is written as 100.
constexpr int16_t kDecimals[5] = {1, 10, 100, 1000, 10000};

}  // namespace

int16_t RoundOffset(int32_t fixed) {
  // The cast truncates toward zero, so a negative value is negated before the half is added: -3.5
  // becomes 3.5, then 4, then -4.
  const double points = fixed / 65536.0;
  const double whole = points < 0 ? -static_cast<double>(static_cast<int64_t>(-points + 0.5))
                                  : static_cast<double>(static_cast<int64_t>(points + 0.5));
  return static_cast<int16_t>(whole);
}

void LoadPage(Pages& p, int page) {
  switch (page) {
    case 200: {
      p.bezier.autoEdit = Bit(HV_230, 0x08);
      p.bezier.showOriginalCurve = Bit(HV_230, 0x10);
      p.bezier.alwaysCusps = Bit(HV_230, 0x20);
      const uint8_t t = HostGetValueByte(HV_233);
      // Stored 1 to 5 become 0 to 4; anything else shows the first choice, so a stored 9 is
      // written back as 1.
      p.bezier.tolerance = static_cast<int16_t>(t >= 1 && t <= 5 ? t - 1 : 0);
      return;
    }
    case 300:
      p.coord.system = HostGetValueShort(HV_135) == 1 ? 1 : 0;
      return;
    case 400: {
      const int16_t v = HostGetValueShort(HV_127);
      p.doubleClick.action = v == 1 ? 0 : v == 2 ? 1 : 2;
      return;
    }
    case 500: {
      const int16_t v = HostGetValueShort(HV_125);
      p.drag.show = v >= 0 && v <= 2 ? v : 0;
      // The real flag is what is stored, in every mode: confirming the dialog under "Outlines"
      // writes back what it found.
      p.drag.showOriginal = HostGetValueShort(HV_132) ? 0 : 1;
      // Not a stored setting: WritePage ignores this field.
      p.drag.alwaysOn = 1;
      return;
    }
    case 600:
      p.offset.dx = RoundOffset(static_cast<int32_t>(HostGetValueLong(HV_130)));
      p.offset.dy = RoundOffset(static_cast<int32_t>(HostGetValueLong(HV_131)));
      return;
    case 700:
      p.general.retainTool = HostGetValueShort(HV_126);
      p.general.noBackground = HostGetValueShort(HV_136);
      p.general.smoothText = NotBit(HV_242, 0x04);
      p.general.smoothRedraw = NotBit(HV_242, 0x01);
      p.general.onlyOutlineFonts = NotBit(HV_293, 0x10);
      p.general.dither = Bit(HV_293, 0x20);
      return;
    case 800: {
      p.info.format = 0;
      // Zero here means fractions whatever HV_129 holds, so the search for decimals is skipped.
      if (HostGetValueShort(HV_108) == 0) {
        p.info.format = 5;
        return;
      }
      const int16_t v = HostGetValueShort(HV_129);
      for (int i = 0; i < 5; ++i) {
        if (v == kDecimals[i]) p.info.format = static_cast<int16_t>(i);
      }
      return;
    }
    case 900:
      p.move.alt = HostGetValueShort(HV_134);
      p.move.control = HostGetValueShort(HV_133);
      p.move.autoScroll = Bit(HV_230, 0x02);
      return;
    case 1000:
      p.paint.autoCreate = HostGetValueShort(HV_128);
      p.paint.autoExpand = HostGetValueShort(HV_223);
      return;
    case 1100:
      p.select.acrossLayers = Bit(HV_230, 0x01);
      p.select.resizeMultiple = Bit(HV_230, 0x40);
      return;
    default:
      return;
  }
}

void WritePage(const Pages& p, int page) {
  switch (page) {
    case 200:
      // Has to come before the PutBit below, after which the stored bit would equal the field and
      // no change would be seen.
      if ((p.bezier.autoEdit != 0) != (Bit(HV_230, 0x08) != 0)) HostDeselectAll();
      PutBit(HV_230, 0x08, p.bezier.autoEdit);
      PutBit(HV_230, 0x10, p.bezier.showOriginalCurve);
      PutBit(HV_230, 0x20, p.bezier.alwaysCusps);
      HostSetValueByte(HV_233, static_cast<uint8_t>(p.bezier.tolerance + 1));
      return;
    case 300:
      HostSetValueShort(HV_135, p.coord.system == 1 ? 1 : 0);
      return;
    case 400: {
      // The reverse of the mapping in LoadPage; an index outside the table counts as 2 and stores
      // 0.
      static const int16_t kAction[3] = {1, 2, 0};
      HostSetValueShort(HV_127, kAction[p.doubleClick.action >= 0 && p.doubleClick.action <= 2 ? p.doubleClick.action : 2]);
      return;
    }
    case 500:
      HostSetValueShort(HV_125, p.drag.show);
      HostSetValueShort(HV_132, p.drag.showOriginal ? 0 : 1);
      return;
    case 600:
      // Back to 16.16 fixed point: 4 is stored as 262144. Even -32768 * 65536 still fits 32 bits.
      HostSetValueLong(HV_130, static_cast<intptr_t>(static_cast<int32_t>(p.offset.dx) * 65536));
      HostSetValueLong(HV_131, static_cast<intptr_t>(static_cast<int32_t>(p.offset.dy) * 65536));
      return;
    case 700:
      HostSetValueShort(HV_126, p.general.retainTool);
      HostSetValueShort(HV_136, p.general.noBackground);
      PutBit(HV_242, 0x04, !p.general.smoothText);
      PutBit(HV_242, 0x01, !p.general.smoothRedraw);
      PutBit(HV_293, 0x10, !p.general.onlyOutlineFonts);
      // Compared with the stored bit, so it must stay ahead of the PutBit below; an unchanged
      // setting causes no colour refresh.
      if ((p.general.dither != 0) != (Bit(HV_293, 0x20) != 0)) {
        HWND main = static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW));
        HDC dc = GetDC(main);
        HostPrepareDC(static_cast<HostWinHandle>(dc));
        HostColorsChanged();
        HostPaletteRefresh(HostFindPaletteWindow(kColorsPalette));
        ReleaseDC(main, dc);
      }
      PutBit(HV_293, 0x20, p.general.dither);
      return;
    case 800:
      if (p.info.format == 5) {
        // HV_129 keeps its last number of decimals while fractions are chosen.
        HostSetValueShort(HV_108, 0);
      } else {
        HostSetValueShort(HV_108, 1);
        HostSetValueShort(HV_129, kDecimals[p.info.format >= 0 && p.info.format < 5 ? p.info.format : 0]);
      }
      return;
    case 900:
      HostSetValueShort(HV_134, p.move.alt);
      HostSetValueShort(HV_133, p.move.control);
      PutBit(HV_230, 0x02, p.move.autoScroll);
      return;
    case 1000:
      HostSetValueShort(HV_128, p.paint.autoCreate);
      HostSetValueShort(HV_223, p.paint.autoExpand);
      return;
    case 1100:
      PutBit(HV_230, 0x01, p.select.acrossLayers);
      PutBit(HV_230, 0x40, p.select.resizeMultiple);
      return;
    default:
      return;
  }
}

}  // namespace optdesk
