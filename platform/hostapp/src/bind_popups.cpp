// Pop-ups of dialogs bound to a tool's variable: the pen pattern, the pen size and a colour, and
// the combo box of a tool's named settings. A pop-up is a static the host takes over: it shows
// the value, and a click offers the host's choices as a pop-up menu under it; a choice is written
// to the variable, the pop-up's text names the value, and the dialog hears WM_COMMAND with the
// pop-up's id and HCN_CHANGED, as from the other bound controls. docs/host.md, "Pop-ups bound
// to variables". (They are table pop-ups, table_popup.h, as the dash and arrow pop-ups are.)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "host/document.h"
#include "host/dialogbind.h"
#include "pipeline.h"
#include "table_popup.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

// The choices: the document's pen patterns (1 solid; the host's eight while the document names
// no pattern table), the document's ten pen sizes (DocumentRecord +38, 1/256 point each), the
// colours of the document's colour set (services_colorsets.cpp) as they are when the pop-up opens.
constexpr int kPatterns = 8;
constexpr int kMaxPatterns = 255;

#if DX_HAVE_USER
template <typename T>
T Read(const void* record) {
  T v{};
  std::memcpy(&v, record, sizeof v);
  return v;
}

int DocumentPatterns(S& s) {
  const int16_t n = doc::Get<int16_t>(s.Record(), doc::kPatternCount);
  return n >= 1 && n <= kMaxPatterns ? n : kPatterns;
}
// Entry i (1-based) of the document's pen sizes as a Fixed.
Fixed DocumentPenSize(S& s, int i) {
  return static_cast<Fixed>(doc::Get<int16_t>(s.Record(), doc::kPenSizes + 2 * static_cast<size_t>(i - 1))) * 256;
}

std::string PatternName(int i) { return i == 0 ? "None" : "Pattern " + std::to_string(i); }
std::string PenSizeName(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%g pt", points);
  return text;
}

// A black line across the button: one pixel for a pattern, the pen's width for a pen size.
void DrawLineOfWidth(HDC dc, const RECT& r, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  const int y = (r.top + r.bottom) / 2;
  MoveTo(dc, r.left + 4, y);
  LineTo(dc, r.right - 4, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

const TablePopupKind kPatternPopup{
    "Pattern", kPatterns,
    [](HDC dc, const RECT& r, const void*) { DrawLineOfWidth(dc, r, 1); },
    [](S&, int chosen, void* record) {
      const uint16_t v = static_cast<uint16_t>(chosen);
      std::memcpy(record, &v, 2);
    },
    nullptr, &PatternName, [](const void* record) { return PatternName(Read<uint16_t>(record)); },
    &DocumentPatterns, [](S&, int i) { return PatternName(i); },
};

const TablePopupKind kPenSizePopup{
    "Pen", doc::kPenSizeCount,
    [](HDC dc, const RECT& r, const void* record) {
      DrawLineOfWidth(dc, r, std::clamp(static_cast<int>(Read<Fixed>(record) >> 16), 1, std::max(1, (r.bottom - r.top) - 2)));
    },
    [](S& s, int chosen, void* record) {
      const Fixed v = DocumentPenSize(s, chosen);
      std::memcpy(record, &v, 4);
    },
    nullptr, nullptr, [](const void* record) { return PenSizeName(Read<Fixed>(record) / 65536.0); },
    nullptr, [](S& s, int i) { return PenSizeName(DocumentPenSize(s, i) / 65536.0); },
};

std::string ColorName(const ColorRecord& c) { return std::string(c.name, std::min<size_t>(c.nameLength, kColorNameMax)); }
// A colour's menu text: its name in the set, or its place when it has none.
std::string DocumentColorText(S& s, int i) {
  const std::vector<ColorRecord> colors = DocumentColors(s);
  if (i < 1 || i > static_cast<int>(colors.size())) return {};
  std::string name = ColorName(colors[static_cast<size_t>(i - 1)]);
  return name.empty() ? "Color " + std::to_string(i) : name;
}

const TablePopupKind kColorPopup{
    "Color", 0,
    [](HDC dc, const RECT& r, const void* record) {
      const ColorRecord c = Read<ColorRecord>(record);
      RECT inner{static_cast<int16_t>(r.left + 2), static_cast<int16_t>(r.top + 2), static_cast<int16_t>(r.right - 2),
                 static_cast<int16_t>(r.bottom - 2)};
      HBRUSH b = CreateSolidBrush(RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
      FillRect(dc, &inner, b);
      DeleteObject(b);
    },
    // The whole colour, inks and name with it; the set is read again, since it may have changed
    // while the menu was open.
    [](S& s, int chosen, void* record) {
      const std::vector<ColorRecord> colors = DocumentColors(s);
      if (chosen < 1 || chosen > static_cast<int>(colors.size())) return;
      std::memcpy(record, &colors[static_cast<size_t>(chosen - 1)], sizeof(ColorRecord));
    },
    nullptr, nullptr,
    // The colour's own name; a colour without one is named after the document colour of the same
    // light, else "Custom".
    [](const void* record) {
      const ColorRecord c = Read<ColorRecord>(record);
      if (std::string own = ColorName(c); !own.empty()) return own;
      if (Host::Current()) {
        for (const ColorRecord& d : DocumentColors(CurrentState())) {
          if (c.red == d.red && c.green == d.green && c.blue == d.blue && d.nameLength) return ColorName(d);
        }
      }
      return std::string("Custom");
    },
    [](S& s) { return static_cast<int>(DocumentColors(s).size()); },
    &DocumentColorText,
};

// The label keeps its caption; the value's name is the pop-up's window text (what a screen
// reader and a dialog dump see).
void BindValuePopup(S& s, int service, HostWinHandle dialog, int16_t button, const TablePopupKind& kind, void* variable) {
  if (!BindTablePopup(kind, dialog, button, 0, variable)) {
    s.Fail(service, "no control " + std::to_string(button) + " or no variable");
  }
}
#endif

}  // namespace

void BindDialogPopups() {
#if DX_HAVE_USER
  Bind<HostBindPatternPopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, void* pattern) {
    BindValuePopup(s, HostBindPatternPopup.kNumber, dialog, button, kPatternPopup, pattern);
  });
  Bind<HostBindPenSizePopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, void* penSize) {
    BindValuePopup(s, HostBindPenSizePopup.kNumber, dialog, button, kPenSizePopup, penSize);
  });
  Bind<HostBindColorPopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, ColorRecord* color) {
    BindValuePopup(s, HostBindColorPopup.kNumber, dialog, button, kColorPopup, color);
  });
  // The combo box of named settings: its choice, 1-based (0 for none), into the variable. The
  // dialog calls it when the combo box reports a selection, and the answer tells it whether the
  // value changed (1) or the same entry was chosen again (0): a dialog reacts only to changes.
  Bind<HostBindNamedSettingsCombo>([](S& s, HostWinHandle dialog, int16_t control, int16_t* variable) -> int16_t {
    HWND w = GetDlgItem(dialog, control);
    if (!w) {
      s.Fail(HostBindNamedSettingsCombo.kNumber, "no control " + std::to_string(control));
      return 0;
    }
    const LRESULT sel = SendMessage(w, CB_GETCURSEL, 0, 0);
    const int16_t choice = sel < 0 ? 0 : static_cast<int16_t>(sel + 1);
    if (!variable) return 0;
    const bool changed = *variable != choice;
    *variable = choice;
    return changed ? 1 : 0;
  });
#endif
}

}  // namespace hostapp
