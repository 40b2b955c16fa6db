// Pop-ups of dialogs bound to a tool's variable: the pen pattern, the pen size and a colour, and
// the combo box of a tool's named settings. A pop-up is a static the host takes over: it shows
// the value, and a click offers the host's choices as a pop-up menu under it; a choice is written
// to the variable, the pop-up's text names the value, and the dialog hears WM_COMMAND with the
// pop-up's id and HCN_CHANGED, as from the other bound controls. docs/host.md, "Pop-ups bound
// to variables". (The dash pop-up is services_dash.cpp's.)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "host/dialogbind.h"
#include "pipeline.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

enum class PopupKind { Pattern, PenSize, Color };

// The choices: patterns 1 to 8 (1 solid), pen sizes in document units, eight colours.
constexpr int kPatterns = 8;
constexpr double kPenSizes[] = {0.5, 1, 2, 3, 4, 6, 8, 12};
struct NamedColor {
  const char* name;
  uint16_t rgb[3];
};
constexpr NamedColor kColors[] = {
    {"Black", {0, 0, 0}},          {"White", {0xFFFF, 0xFFFF, 0xFFFF}}, {"Red", {0xFFFF, 0, 0}},
    {"Green", {0, 0xFFFF, 0}},     {"Blue", {0, 0, 0xFFFF}},            {"Cyan", {0, 0xFFFF, 0xFFFF}},
    {"Magenta", {0xFFFF, 0, 0xFFFF}}, {"Yellow", {0xFFFF, 0xFFFF, 0}},
};

#if DX_HAVE_USER
struct ValuePopup {
  HWND dialog = 0;
  HWND button = 0;
  int id = 0;
  int label = 0;
  PopupKind kind = PopupKind::Pattern;
  void* variable = nullptr;
  WNDPROC old = nullptr;
  bool pressed = false;
};
std::vector<ValuePopup> g_valuePopups;

ValuePopup* ValuePopupOf(HWND button) {
  for (ValuePopup& p : g_valuePopups) {
    if (p.button == button) return &p;
  }
  return nullptr;
}

std::string ValueText(const ValuePopup& p) {
  char text[48] = {};
  switch (p.kind) {
    case PopupKind::Pattern: {
      uint16_t v = 0;
      std::memcpy(&v, p.variable, 2);
      std::snprintf(text, sizeof text, v == 0 ? "None" : "Pattern %u", v);
      break;
    }
    case PopupKind::PenSize: {
      Fixed v = 0;
      std::memcpy(&v, p.variable, 4);
      std::snprintf(text, sizeof text, "%g pt", v / 65536.0);
      break;
    }
    case PopupKind::Color: {
      ColorRecord c{};
      std::memcpy(&c, p.variable, sizeof c);
      std::snprintf(text, sizeof text, "Custom");
      for (const NamedColor& n : kColors) {
        if (c.red == n.rgb[0] && c.green == n.rgb[1] && c.blue == n.rgb[2]) std::snprintf(text, sizeof text, "%s", n.name);
      }
      break;
    }
  }
  return text;
}

// The label keeps its caption; the value's name is the pop-up's window text (what a screen
// reader and a dialog dump see).
void ShowValueLabel(const ValuePopup& p) {
  if (p.variable) SetWindowText(p.button, ValueText(p).c_str());
}

void Choose(ValuePopup& chosen, UINT item) {
  switch (chosen.kind) {
    case PopupKind::Pattern: {
      const uint16_t v = static_cast<uint16_t>(item);
      std::memcpy(chosen.variable, &v, 2);
      break;
    }
    case PopupKind::PenSize: {
      const Fixed v = static_cast<Fixed>(kPenSizes[item - 1] * 65536.0);
      std::memcpy(chosen.variable, &v, 4);
      break;
    }
    case PopupKind::Color: {
      ColorRecord c{};
      c.flags = COLOR_RGB;
      std::memcpy(&c.red, kColors[item - 1].rgb, 6);
      std::memcpy(chosen.variable, &c, sizeof c);
      break;
    }
  }
}

// The choices as a pop-up menu under the button (the scripted user answers with `menu N`).
void Offer(HWND button) {
  ValuePopup* p = ValuePopupOf(button);
  if (!p || !p->variable) return;
  HMENU menu = CreatePopupMenu();
  UINT count = 0;
  char text[32];
  switch (p->kind) {
    case PopupKind::Pattern:
      for (int i = 1; i <= kPatterns; ++i) {
        std::snprintf(text, sizeof text, "Pattern %d", i);
        AppendMenu(menu, MF_STRING, static_cast<UINT>(i), text);
      }
      count = kPatterns;
      break;
    case PopupKind::PenSize:
      for (UINT i = 1; i <= std::size(kPenSizes); ++i) {
        std::snprintf(text, sizeof text, "%g pt", kPenSizes[i - 1]);
        AppendMenu(menu, MF_STRING, i, text);
      }
      count = std::size(kPenSizes);
      break;
    case PopupKind::Color:
      for (UINT i = 1; i <= std::size(kColors); ++i) AppendMenu(menu, MF_STRING, i, kColors[i - 1].name);
      count = std::size(kColors);
      break;
  }
  RECT r{};
  GetWindowRect(button, &r);
  const size_t before = dxwin::Shown().menus.size();
  TrackPopupMenu(menu, 0, r.left, r.bottom, 0, 0, nullptr);
  DestroyMenu(menu);
  const auto& menus = dxwin::Shown().menus;
  const UINT chosen = menus.size() > before ? menus.back().chosen : 0;
  p = ValuePopupOf(button);
  if (!p || chosen < 1 || chosen > count) return;
  Choose(*p, chosen);
  InvalidateRect(button, nullptr, TRUE);
  ShowValueLabel(*p);
  SendMessage(p->dialog, WM_COMMAND, static_cast<WPARAM>(p->id), MAKELPARAM(button, HCN_CHANGED));
}

void PaintValue(HDC dc, const RECT& r, const ValuePopup& p) {
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (p.kind == PopupKind::Color) {
    ColorRecord c{};
    std::memcpy(&c, p.variable, sizeof c);
    RECT inner{static_cast<int16_t>(r.left + 2), static_cast<int16_t>(r.top + 2), static_cast<int16_t>(r.right - 2),
               static_cast<int16_t>(r.bottom - 2)};
    HBRUSH b = CreateSolidBrush(RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
    FillRect(dc, &inner, b);
    DeleteObject(b);
  } else {
    int width = 1;
    if (p.kind == PopupKind::PenSize) {
      Fixed v = 0;
      std::memcpy(&v, p.variable, 4);
      width = std::clamp(static_cast<int>(v >> 16), 1, std::max(1, (r.bottom - r.top) - 2));
    }
    HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    const int y = (r.top + r.bottom) / 2;
    MoveTo(dc, r.left + 4, y);
    LineTo(dc, r.right - 4, y);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

LRESULT ValuePopupProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam) {
  ValuePopup* p = ValuePopupOf(button);
  if (!p) return DefWindowProc(button, msg, wParam, lParam);
  WNDPROC old = p->old;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(button, &ps);
      RECT r{};
      GetClientRect(button, &r);
      if (p->variable) PaintValue(dc, r, *p);
      EndPaint(button, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      p->pressed = true;
      return 0;
    case WM_LBUTTONUP:
      if (!p->pressed) return 0;
      p->pressed = false;
      Offer(button);
      return 0;
    case HCM_REBIND:
      // Re-read the variable (lParam 0) or take a new one.
      if (lParam) p->variable = reinterpret_cast<void*>(lParam);
      ShowValueLabel(*p);
      InvalidateRect(button, nullptr, TRUE);
      return 0;
    case WM_NCDESTROY:
      g_valuePopups.erase(std::remove_if(g_valuePopups.begin(), g_valuePopups.end(),
                                         [button](const ValuePopup& q) { return q.button == button; }),
                          g_valuePopups.end());
      return old ? CallWindowProc(old, button, msg, wParam, lParam) : 0;
    default:
      return old ? CallWindowProc(old, button, msg, wParam, lParam) : DefWindowProc(button, msg, wParam, lParam);
  }
}

void BindValuePopup(S& s, int service, HostWinHandle dialog, int16_t button, int16_t label, PopupKind kind, void* variable) {
  HWND w = GetDlgItem(dialog, button);
  if (!w || !variable) {
    s.Fail(service, "no control " + std::to_string(button) + " or no variable");
    return;
  }
  ValuePopup* bound = ValuePopupOf(w);
  if (!bound) {
    ValuePopup p;
    p.dialog = dialog;
    p.button = w;
    p.id = button;
    p.old = reinterpret_cast<WNDPROC>(GetWindowLong(w, GWL_WNDPROC));
    g_valuePopups.push_back(p);
    SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ValuePopupProc));
    bound = &g_valuePopups.back();
  }
  bound->label = label;
  bound->kind = kind;
  bound->variable = variable;
  ShowValueLabel(*bound);
  InvalidateRect(w, nullptr, TRUE);
}
#endif

}  // namespace

void BindDialogPopups() {
#if DX_HAVE_USER
  Bind<HostBindPatternPopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, void* pattern) {
    BindValuePopup(s, HostBindPatternPopup.kNumber, dialog, button, label, PopupKind::Pattern, pattern);
  });
  Bind<HostBindPenSizePopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, void* penSize) {
    BindValuePopup(s, HostBindPenSizePopup.kNumber, dialog, button, label, PopupKind::PenSize, penSize);
  });
  Bind<HostBindColorPopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, ColorRecord* color) {
    BindValuePopup(s, HostBindColorPopup.kNumber, dialog, button, label, PopupKind::Color, color);
  });
  // The combo box of named settings: its choice, 1-based (0 for none), into the variable and as
  // the answer. The tool calls it when the combo box reports a change.
  Bind<HostBindNamedSettingsCombo>([](S& s, HostWinHandle dialog, int16_t control, int16_t* variable) -> int16_t {
    HWND w = GetDlgItem(dialog, control);
    if (!w) {
      s.Fail(HostBindNamedSettingsCombo.kNumber, "no control " + std::to_string(control));
      return 0;
    }
    const LRESULT sel = SendMessage(w, CB_GETCURSEL, 0, 0);
    const int16_t choice = sel < 0 ? 0 : static_cast<int16_t>(sel + 1);
    if (variable) *variable = choice;
    return choice;
  });
#endif
}

}  // namespace hostapp
