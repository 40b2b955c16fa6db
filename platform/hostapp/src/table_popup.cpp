#include "table_popup.h"

#include <algorithm>
#include <vector>

#include "bind.h"
#include "host/dialogbind.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

struct Popup {
  const TablePopupKind* kind = nullptr;
  HWND dialog = 0;
  HWND button = 0;
  int id = 0;
  int label = 0;
  void* record = nullptr;
  WNDPROC old = nullptr;
  bool pressed = false;
};
std::vector<Popup> g_popups;

Popup* PopupOf(HWND button) {
  for (Popup& p : g_popups) {
    if (p.button == button) return &p;
  }
  return nullptr;
}

void ShowLabel(Host::State* s, const Popup& p) {
  if (!p.record) return;
  if (p.kind->buttonText) SetWindowText(p.button, p.kind->buttonText(p.record).c_str());
  if (!s || !p.label || !p.kind->label) return;
  std::string text = p.kind->label(*s, p.record);
  if (!text.empty()) SetDlgItemText(p.dialog, p.label, text.c_str());
}

Host::State* StateIfAny() { return Host::Current() ? &CurrentState() : nullptr; }

// The entries as a pop-up menu under the button; the choice goes into the record and the
// dialog hears of it.
void Offer(Host::State& s, HWND button) {
  Popup* p = PopupOf(button);
  if (!p || !p->record) return;
  HMENU menu = CreatePopupMenu();
  const int count = p->kind->countNow ? p->kind->countNow(s) : p->kind->count;
  for (int i = 1; i <= count; ++i) {
    std::string text = p->kind->entryTextNow ? p->kind->entryTextNow(s, i)
                       : p->kind->entryText ? p->kind->entryText(i)
                                            : std::string(p->kind->entryName) + " " + std::to_string(i);
    AppendMenu(menu, MF_STRING, static_cast<UINT>(i), text.c_str());
  }
  RECT r{};
  GetWindowRect(button, &r);
  size_t before = dxwin::Shown().menus.size();
  TrackPopupMenu(menu, 0, r.left, r.bottom, 0, 0, nullptr);
  DestroyMenu(menu);
  const auto& menus = dxwin::Shown().menus;
  int chosen = menus.size() > before ? static_cast<int>(menus.back().chosen) : 0;
  p = PopupOf(button);  // the menu's loop may have closed the dialog
  if (!p || chosen < 1 || chosen > count) return;
  p->kind->choose(s, chosen, p->record);
  InvalidateRect(button, nullptr, TRUE);
  ShowLabel(&s, *p);
  SendMessage(p->dialog, WM_COMMAND, static_cast<WPARAM>(p->id), MAKELPARAM(button, HCN_CHANGED));
}

LRESULT PopupProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam) {
  Popup* p = PopupOf(button);
  if (!p) return DefWindowProc(button, msg, wParam, lParam);
  WNDPROC old = p->old;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(button, &ps);
      RECT r{};
      GetClientRect(button, &r);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      if (p->record) p->kind->draw(dc, r, p->record);
      EndPaint(button, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      // A static bound as a pop-up takes the mouse: it is a button now.
      return HTCLIENT;
    case WM_LBUTTONDOWN:
      p->pressed = true;
      return 0;
    case WM_LBUTTONUP:
      if (!p->pressed) return 0;
      p->pressed = false;
      if (Host::Current()) Offer(CurrentState(), button);
      return 0;
    case HCM_REBIND:
      if (lParam) p->record = reinterpret_cast<void*>(lParam);
      ShowLabel(StateIfAny(), *p);
      InvalidateRect(button, nullptr, TRUE);
      return 0;
    case WM_NCDESTROY:
      g_popups.erase(std::remove_if(g_popups.begin(), g_popups.end(), [button](const Popup& q) { return q.button == button; }),
                     g_popups.end());
      return old ? CallWindowProc(old, button, msg, wParam, lParam) : 0;
    default:
      return old ? CallWindowProc(old, button, msg, wParam, lParam) : DefWindowProc(button, msg, wParam, lParam);
  }
}

}  // namespace

bool BindTablePopup(const TablePopupKind& kind, HWND dialog, int id, int label, void* record) {
  HWND w = GetDlgItem(dialog, id);
  if (!w || !record) return false;
  if (Popup* bound = PopupOf(w)) {
    bound->kind = &kind;
    bound->record = record;
    bound->label = label;
  } else {
    Popup p;
    p.kind = &kind;
    p.dialog = dialog;
    p.button = w;
    p.id = id;
    p.label = label;
    p.record = record;
    p.old = reinterpret_cast<WNDPROC>(GetWindowLong(w, GWL_WNDPROC));
    g_popups.push_back(p);
    SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&PopupProc));
  }
  ShowLabel(StateIfAny(), *PopupOf(w));
  InvalidateRect(w, nullptr, TRUE);
  return true;
}

}  // namespace hostapp
