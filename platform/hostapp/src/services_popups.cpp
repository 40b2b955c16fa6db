// The attribute palette window (HV_PALETTE_WINDOW) and the pop-up palettes tools install in its
// controls (HostInstallPalettePopup). The window is made when the host starts, before the tools'
// TM_INIT, with the controls 1 and 2 (colours), 3, 4, 10 (gradients) and 11 (hatches) as child
// windows of those ids. A pop-up, while open, is a window whose every message goes to the
// installed procedure; the user's pick of cell M sends it 1056 with the item, and the button
// is painted through 1052 afterwards. Scripts: `popup N M` (docs/dxhost.md).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "bind.h"
#include "host/dialogbind.h"
#include "host/palette.h"
#include "host/values.h"
#include "hostapp/popups.h"
#include "user_commands.h"
#include "user_shim.h"
#include "dxwin/gdi_record.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr const char* kAttributeClass = "DxAttributePalette";
constexpr const char* kPopupClass = "DxPopupPalette";
constexpr int kWindowWords = 16;  // window words 0..7 (2: the item count, 8: the list selector)
constexpr uint16_t kControls[] = {1, 2, 3, 4, 10, 11};
constexpr uint16_t kPmRefresh = 1026, kPmPaint = 1035, kPmDrawCell = 1036, kPmButton = 1052, kPmValue = 1055,
                   kPmPick = 1056;
constexpr uint16_t kFirstPaletteMessage = 1024, kLastPaletteMessage = 1087;

#pragma pack(push, 1)
// 1036's lParam: the cell's rectangle and the DC to draw it in.
struct CellRequest {
  RECT cell;
  uint16_t dc;
};
#pragma pack(pop)

struct Install {
  PaletteProc proc = nullptr;
  std::array<int16_t, 4> descriptor{};
  int32_t record = 0;  // HostGetObjectRecord574's answer for this pop-up
  HWND window = 0;
  HWND control = 0;
  uint16_t controlId = 0;
  HWND module = 0;
  HWND popup = 0;  // while open
  std::array<int16_t, 6> layout{};
  uint32_t tool = 0;  // signature of the tool that installed it (0: the host)
  // A pop-up attached to a dialog's button: the variable 574 answers, the button's own procedure.
  void* variable = nullptr;
  WNDPROC oldProc = nullptr;
  bool pressed = false;
};

struct Popups {
  HWND palette = 0;
  std::vector<Install> installs;
  HWND open = 0;  // the pop-up open now
  dxwin::Picture lastPopup;  // the last pop-up as it was on the screen when the pick was made
};

// Item `item`'s cell (1-based, row by row) in a pop-up laid out by `layout` (1034's words).
bool CellRect(const std::array<int16_t, 6>& layout, int item, RECT* r) {
  const int n = layout[1], columns = std::max<int>(1, layout[2]), w = layout[4], h = layout[5];
  if (item < 1 || item > n || w <= 0 || h <= 0) return false;
  const int column = (item - 1) % columns, row = (item - 1) / columns;
  *r = RECT{static_cast<int16_t>(column * w), static_cast<int16_t>(row * h), static_cast<int16_t>(column * w + w),
            static_cast<int16_t>(row * h + h)};
  return true;
}

Popups& P() {
  static Popups& p = *new Popups;  // outlives a host that ends at exit
  return p;
}

Install* ByControl(HWND control) {
  for (Install& i : P().installs) {
    if (i.control == control) return &i;
  }
  return nullptr;
}

Install* ByPopup(HWND popup) {
  for (Install& i : P().installs) {
    if (i.popup && i.popup == popup) return &i;
  }
  return nullptr;
}

// While the host calls an installed procedure for the user (opening, picking, painting), the
// tool that installed it is the running tool, as for a tool message: what it allocates is its own
// in the leak accounting, and a block it leaves at +2758 is adopted afterwards.
class AsTool {
 public:
  AsTool(S& s, uint32_t signature) : s_(s) {
    for (size_t i = 0; signature && i < s.tools.size(); ++i) {
      if (s.tools[i].info.descriptor.signature == signature && !s.tools[i].quit) {
        s.running.push_back(static_cast<int>(i));
        pushed_ = true;
        break;
      }
    }
  }
  ~AsTool() {
    if (pushed_) s_.running.pop_back();
  }
  AsTool(const AsTool&) = delete;
  AsTool& operator=(const AsTool&) = delete;

 private:
  S& s_;
  bool pushed_ = false;
};

uint32_t RunningSignature(S& s) {
  int t = s.CurrentTool();
  return t >= 0 && t < static_cast<int>(s.tools.size()) ? s.tools[static_cast<size_t>(t)].info.descriptor.signature : 0;
}

#if DX_HAVE_USER
LRESULT CALLBACK PopupProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Install* i = ByPopup(window)) return i->proc(window, static_cast<uint16_t>(msg), wParam, lParam);
  return DefWindowProc(window, msg, wParam, lParam);
}

void RegisterClasses() {
  WNDCLASS existing{};
  if (!GetClassInfo(0, kAttributeClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.cbWndExtra = kWindowWords;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kAttributeClass;
    RegisterClass(&wc);
  }
  if (!GetClassInfo(0, kPopupClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &PopupProc;
    wc.cbWndExtra = kWindowWords;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kPopupClass;
    RegisterClass(&wc);
  }
}

// The button shows the pop-up's value: 1052 with the control's DC and client rectangle.
void PaintButton(Install& i) {
  if (!i.control) return;
  RECT r{};
  GetClientRect(i.control, &r);
  HDC dc = GetDC(i.control);
  AsTool as(CurrentState(), i.tool);
  i.proc(i.control, kPmButton, static_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&r));
  ReleaseDC(i.control, dc);
}

void Close(Install& i) {
  if (!i.popup) return;
  HWND w = i.popup;
  if (GetCapture() == w) ReleaseCapture();
  i.popup = 0;
  if (P().open == w) P().open = 0;
  DestroyWindow(w);
}
#endif

}  // namespace

uint16_t OpenPopupWindow() { return P().open; }

void StartPopups(S& s) {
#if DX_HAVE_USER
  RegisterClasses();
  bool known = false;
  HWND main = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &known));
  HWND palette = CreateWindow(kAttributeClass, "Attributes", 0, 0, 0, 240, 40, main, 0, 0, nullptr);
  // Word 8 nonzero: the pop-ups of this window show the library, not a manager's working list.
  SetWindowWord(palette, 8, 1);
  int x = 0;
  for (uint16_t id : kControls) {
    HWND c = CreateWindow(kAttributeClass, "", WS_CHILD | WS_VISIBLE, x, 2, 36, 36, palette, static_cast<HMENU>(id), 0, nullptr);
    SetWindowWord(c, 8, 1);  // the buttons (1052 goes to them) show the library's patterns too
    x += 38;
  }
  P() = Popups{};
  P().palette = palette;
  WriteValue(s, HV_PALETTE_WINDOW, palette);
#endif
}

void StopPopups(S& s) {
#if DX_HAVE_USER
  for (Install& i : P().installs) Close(i);
  if (P().palette) DestroyWindow(P().palette);
  P() = Popups{};
  WriteValue(s, HV_PALETTE_WINDOW, 0);
#endif
}

#if DX_HAVE_USER
namespace {

// Opening: set-up (1024), refresh (1026), layout (1034); the window takes the cells' size below
// the control and is shown. The number of cells.
int OpenCells(Install& i, HWND under) {
  HWND popup = CreateWindow(kPopupClass, "", WS_POPUP, 0, 40, 10, 10, under, 0, 0, nullptr);
  SetWindowWord(popup, 8, GetWindowWord(i.window, 8));
  i.popup = popup;
  P().open = popup;
  SetCapture(popup);
  char title[kPaletteTitleSize] = {};
  PaletteRecord rec{};
  rec.title = title;
  i.proc(popup, PM_SETUP, 0, reinterpret_cast<intptr_t>(&rec));
  if (i.popup) i.proc(popup, kPmRefresh, 0, 0);
  PaletteRecord lay{};
  lay.title = title;
  if (i.popup) i.proc(popup, PM_LAYOUT, 0, reinterpret_cast<intptr_t>(&lay));
  std::copy(lay.words, lay.words + 6, i.layout.begin());
  const int columns = std::max<int>(1, i.layout[2]), rows = std::max<int>(1, i.layout[3]);
  if (i.popup) {
    MoveWindow(popup, 0, 40, std::clamp(columns * i.layout[4], 1, 1024), std::clamp(rows * i.layout[5], 1, 728), FALSE);
    ShowWindow(popup, SW_SHOWNA);
  }
  return i.popup ? i.layout[1] : 0;
}

// The cells painted (1035) and kept as the picture of the last pop-up; then the user's click on
// cell `item` (1056).
void PaintAndPick(Install& i, int16_t item) {
  HWND popup = i.popup;
  HDC dc = GetDC(popup);
  i.proc(popup, kPmPaint, 0, static_cast<LPARAM>(dc));
  ReleaseDC(popup, dc);
  P().lastPopup = dxwin::WindowPicture(popup);
  if (i.popup) i.proc(popup, kPmPick, 0, reinterpret_cast<intptr_t>(&item));
}

// ---- pop-ups attached to a dialog's button (HostAttachPalettePopup)

LRESULT CALLBACK AttachedButtonProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam);

void PaintAttached(Install& i, HDC dc) {
  RECT r{};
  GetClientRect(i.control, &r);
  AsTool as(CurrentState(), i.tool);
  i.proc(i.control, kPmButton, static_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&r));
}

// A press on the button: the pop-up opens under it and the user picks a cell; in a script the
// pick is a `menu N` action (the cells are offered as a menu of their numbers, as the table
// pop-ups offer their entries). A pick writes the variable (the procedure's 1056 does, through
// 574) and the dialog hears WM_COMMAND with the button's id and HCN_CHANGED.
void OfferAttached(S& s, HWND button) {
  Install* i = ByControl(button);
  if (!i || i->popup) return;
  const uint32_t tool = i->tool;
  std::optional<AsTool> as(std::in_place, s, tool);
  const int cells = OpenCells(*i, button);
  i = ByControl(button);
  if (!i || !i->popup) return;
  HMENU menu = CreatePopupMenu();
  for (int k = 1; k <= cells; ++k) AppendMenu(menu, MF_STRING, static_cast<UINT>(k), ("Cell " + std::to_string(k)).c_str());
  RECT r{};
  GetWindowRect(button, &r);
  const size_t before = dxwin::Shown().menus.size();
  TrackPopupMenu(menu, 0, r.left, r.bottom, 0, 0, nullptr);
  DestroyMenu(menu);
  const auto& menus = dxwin::Shown().menus;
  const int chosen = menus.size() > before ? static_cast<int>(menus.back().chosen) : 0;
  i = ByControl(button);  // the menu's loop may have closed the dialog
  if (!i) return;
  const bool picked = i->popup && chosen >= 1 && chosen <= cells;
  if (picked) PaintAndPick(*i, static_cast<int16_t>(chosen));
  if ((i = ByControl(button)) == nullptr) return;
  Close(*i);
  as.reset();
  InvalidateRect(button, nullptr, TRUE);
  AdoptDocumentUndo(s);
  if (picked) SendMessage(GetParent(button), WM_COMMAND, static_cast<WPARAM>(i->controlId), MAKELPARAM(button, HCN_CHANGED));
}

LRESULT CALLBACK AttachedButtonProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam) {
  Install* i = ByControl(button);
  if (!i) return DefWindowProc(button, msg, wParam, lParam);
  const WNDPROC old = i->oldProc;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(button, &ps);
      PaintAttached(*i, dc);
      EndPaint(button, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      i->pressed = true;
      return 0;
    case WM_LBUTTONUP:
      if (!i->pressed) return 0;
      i->pressed = false;
      if (Host::Current()) OfferAttached(CurrentState(), button);
      return 0;
    case HCM_REBIND:  // the variable changed under the button: show it again
      if (lParam) i->variable = reinterpret_cast<void*>(lParam);
      InvalidateRect(button, nullptr, TRUE);
      return 0;
    case WM_NCDESTROY: {
      Close(*i);
      auto& all = P().installs;
      all.erase(std::remove_if(all.begin(), all.end(), [button](const Install& o) { return o.control == button; }), all.end());
      return old ? CallWindowProc(old, button, msg, wParam, lParam) : 0;
    }
    default:
      return old ? CallWindowProc(old, button, msg, wParam, lParam) : DefWindowProc(button, msg, wParam, lParam);
  }
}

}  // namespace
#endif

bool OpenPopupAndPick(Host& host, uint16_t control, int16_t cell, std::string* error) {
#if DX_HAVE_USER
  S& s = CurrentState();
  HWND c = P().palette ? GetDlgItem(P().palette, control) : 0;
  Install* i = c ? ByControl(c) : nullptr;
  if (!i) {
    *error = "control " + std::to_string(control) + " has no pop-up";
    return false;
  }
  std::optional<AsTool> as(std::in_place, s, i->tool);
  const int cells = OpenCells(*i, c);
  if (cell < 1 || cell > cells) {
    Close(*i);
    as.reset();
    AdoptDocumentUndo(s);
    *error = "the pop-up of control " + std::to_string(control) + " has " + std::to_string(cells) + " cells";
    return false;
  }
  PaintAndPick(*i, cell);
  Close(*i);
  as.reset();
  PaintButton(*i);
  AdoptDocumentUndo(s);
  return true;
#else
  *error = "no windows in this build";
  return false;
#endif
}

bool PopupDefault(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam, intptr_t* answer) {
#if DX_HAVE_USER
  if (!window || msg < kFirstPaletteMessage || msg > kLastPaletteMessage) return false;
  Install* i = ByPopup(window);
  if (!i && !ByControl(window)) return false;
  *answer = 0;
  if (i && msg == kPmPaint) {
    AsTool as(CurrentState(), i->tool);
    for (int item = 1; item <= i->layout[1]; ++item) {
      CellRequest r{};
      if (!CellRect(i->layout, item, &r.cell)) break;
      r.dc = static_cast<uint16_t>(lParam & 0xFFFF);
      i->proc(window, kPmDrawCell, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
      if (!ByPopup(window)) break;  // the procedure closed it
    }
  }
  return true;
#else
  return false;
#endif
}

dxwin::Picture LastPopupPicture(Host& host) { return P().lastPopup; }

HostWinHandle PopupButton(Host& host, uint16_t control) {
#if DX_HAVE_USER
  return P().palette ? GetDlgItem(P().palette, control) : 0;
#else
  return 0;
#endif
}

PaletteProc InstalledPopup(Host& host, uint16_t control) {
#if DX_HAVE_USER
  HWND c = P().palette ? GetDlgItem(P().palette, control) : 0;
  Install* i = c ? ByControl(c) : nullptr;
  return i ? i->proc : nullptr;
#else
  return nullptr;
#endif
}

void BindPopups() {
  // The window the tools invalidate after changing objects: the drawing window.
  Bind<HostGetDrawWindow838>([](S& s) -> HostWinHandle {
    bool known = false;
    return static_cast<HostWinHandle>(ReadValue(s, HV_DRAW_WINDOW, &known));
  });
  // A fill object's pieces are about to be made again; the headless host keeps nothing per
  // object that would have to be dropped.
  Bind<HostCall526>([](S& s, int16_t fill) {});
#if DX_HAVE_USER
  Bind<HostInstallPalettePopup>([](S& s, PaletteProc proc, const int16_t* descriptor, int32_t record,
                                   HostWinHandle window, int16_t control, HostWinHandle module) {
    HWND c = window ? GetDlgItem(window, control) : 0;
    if (!proc || !c) {
      s.Fail(HostInstallPalettePopup.kNumber, "no procedure or no control " + std::to_string(control));
      return;
    }
    Install in;
    in.proc = proc;
    if (descriptor) std::copy(descriptor, descriptor + 4, in.descriptor.begin());
    in.record = record;
    in.window = window;
    in.control = c;
    in.controlId = static_cast<uint16_t>(control);
    in.module = module;
    in.tool = RunningSignature(s);
    // A second installation in a control replaces the first.
    if (Install* old = ByControl(c)) {
      Close(*old);
      *old = in;
    } else {
      P().installs.push_back(in);
    }
  });
  // The pop-up on a dialog's button: the button shows the procedure's 1052, a press opens the
  // pop-up, and `value` is the record 574 answers (the procedure's pick writes it). Attaching
  // again to the same button replaces the procedure and the variable.
  Bind<HostAttachPalettePopup>([](S& s, PaletteProc proc, HostWinHandle dialog, int16_t control, int16_t label, int16_t* value) {
    HWND c = dialog ? GetDlgItem(dialog, control) : 0;
    if (!proc || !c || !value) {
      s.Fail(HostAttachPalettePopup.kNumber, "no procedure, no variable or no control " + std::to_string(control));
      return;
    }
    Install in;
    in.proc = proc;
    in.window = dialog;
    in.control = c;
    in.controlId = static_cast<uint16_t>(control);
    in.tool = RunningSignature(s);
    in.variable = value;
    if (Install* old = ByControl(c)) {
      Close(*old);
      in.oldProc = old->oldProc;
      *old = in;
    } else {
      in.oldProc = reinterpret_cast<WNDPROC>(GetWindowLong(c, GWL_WNDPROC));
      SetWindowLong(c, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&AttachedButtonProc));
      P().installs.push_back(in);
    }
    InvalidateRect(c, nullptr, TRUE);
  });
  // The pop-up's value as its procedure answers it (1055 with the flag): 0 when it gives none.
  Bind<HostSendPopupValue>([](S& s, HostWinHandle control, int16_t flag, int16_t b) -> uint16_t {
    Install* i = ByControl(control);
    if (!i) return 0;
    int16_t value = 0;
    if (!i->proc(control, kPmValue, static_cast<uint16_t>(flag), reinterpret_cast<intptr_t>(&value))) return 0;
    return static_cast<uint16_t>(value);
  });
  Bind<HostGetObjectRecord574>([](S& s, HostWinHandle window) -> void* {
    Install* i = ByPopup(window);
    if (!i) i = ByControl(window);
    if (!i) return nullptr;
    return i->variable ? i->variable : reinterpret_cast<void*>(static_cast<intptr_t>(i->record));
  });
  // The pop-up closes (a pick made); the button is painted afresh by the host afterwards.
  Bind<HostReleaseControl>([](S& s, HostWinHandle window) {
    if (Install* i = ByPopup(window)) Close(*i);
  });
  // The window the pop-up was installed in.
  Bind<HostPaletteOwner>([](S& s, HostWinHandle palette) -> HostWinHandle {
    Install* i = ByPopup(palette);
    return i ? i->window : 0;
  });
  // HostPaletteRelayout, HostDefFloatWindowProc and HostPaletteToolNotify are bound once, in
  // services_floatwin.cpp: a pop-up's relayout asks for nothing (no palette window is the
  // pop-up's), and the default is DefWindowProc.
  // The cell of an open pop-up as its layout places it; 0 for no such pop-up or item.
  Bind<HostPaletteGetCellRect>([](S& s, HostWinHandle palette, int16_t item, void* rect) -> int16_t {
    Install* i = ByPopup(palette);
    RECT r{};
    if (!i || !rect || !CellRect(i->layout, item, &r)) return 0;
    std::memcpy(rect, &r, sizeof r);
    return 1;
  });
  // The attribute palette is white, its buttons too.
  Bind<HostPaletteBackgroundBrush>([](S& s, HostWinHandle window) -> HostWinHandle {
    return static_cast<HostWinHandle>(GetStockObject(WHITE_BRUSH));
  });
  // One line centred across the rectangle, at its bottom, in the DC's font, colours and
  // background mode (a cell's label under its swatch, a button's name).
  Bind<HostDrawTextInRect>([](S& s, HostWinHandle dc, const void* rect, const char* text, int16_t length) {
    if (!rect || (!text && length > 0)) {
      s.Fail(HostDrawTextInRect.kNumber, "null rectangle or text");
      return;
    }
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    if (length > 0) DrawText(dc, text, length, &r, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  });
  // A bitmap of the module's resources, centred in the rectangle (cut to it), with the raster
  // operation given.
  Bind<HostDrawBitmapInRect>([](S& s, HostWinHandle dc, const void* rect, HostWinHandle module, int16_t bitmap, uint32_t rop) {
    if (!rect) {
      s.Fail(HostDrawBitmapInRect.kNumber, "null rectangle");
      return;
    }
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    HBITMAP b = LoadBitmap(static_cast<HINSTANCE>(module), MAKEINTRESOURCE(bitmap));
    if (!b) {
      s.Fail(HostDrawBitmapInRect.kNumber, "no bitmap " + std::to_string(bitmap) + " in the module");
      return;
    }
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    HDC memory = CreateCompatibleDC(static_cast<HDC>(dc));
    HGDIOBJ old = SelectObject(memory, b);
    const int w = std::min<int>(bm.bmWidth, r.right - r.left), h = std::min<int>(bm.bmHeight, r.bottom - r.top);
    BitBlt(static_cast<HDC>(dc), r.left + (r.right - r.left - w) / 2, r.top + (r.bottom - r.top - h) / 2, w, h, memory,
           (bm.bmWidth - w) / 2, (bm.bmHeight - h) / 2, rop);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(b);
  });
#endif
}

}  // namespace hostapp
