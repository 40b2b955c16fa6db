// Services the document and workspace tools call that no other family of the host provides:
// moving objects, the fixed-object test, the memory check, the document grid and the page
// layout, the selection's window rectangle, the pick prompt that follows the mouse, and the
// small dialog helpers (combo boxes filled from strings, centring, control rectangles, help).
//
// What this host decides where the tools leave it open:
// - An object is fixed (HostTestObjectFlag answers 1) while its header carries kFixedFlag.
//   Fixed objects are the user's "do not move" objects; HostMoveObject itself still moves them
//   (the tools test the flag before they move).
// - HostCheckMemory answers 0 (enough memory) unless a test switched low memory on.
// - The drawing is HV_33 pages across and HV_34 down (1 and 1 when the host starts), with
//   HV_109 / HV_110 whole units of overlap between neighbouring pages; HostCall473 gives the
//   first page, Letter size (612 x 792 units) at the origin unless a test set another.
// - HostCall470 moves a point onto the nearest point of the user's snap grid (HV_140 on the
//   axes HV_141 names, services_rulers.cpp); with no grid set it leaves the point where it is.
// - The pick prompt (HostShowPointChooser) is the text inverted onto the window through a bitmap
//   of its extent, so showing it twice at one place removes it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "bind.h"
#include "host/object.h"
#include "host/values.h"
#include "hostapp/workspace.h"
#include "pipeline.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#include "win/kernel.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

// Letter size in document units (1/72 inch).
constexpr LongRect kDefaultPage{0, 0, 792 << 16, 612 << 16};
constexpr DWORD kInvertOnto = 0x00990066;  // destination := NOT (source XOR destination)
constexpr UINT kHelpKey = 0x0101;       // WinHelp: look a keyword up

struct WorkspaceState {
  bool lowMemory = false;
  LongRect firstPage = kDefaultPage;
  std::vector<std::string> helpTopics;
  // Prompts on the screen: (dc, x, y, text) -> times shown; odd counts are visible.
  std::map<std::tuple<uint16_t, int, int, std::string>, int> prompts;
  int invalidations = 0;
};

WorkspaceState g_ws;


Fixed RoundToGrid(Fixed v, Fixed g) {
  long double r = std::round(static_cast<long double>(v) / g) * g;
  return static_cast<Fixed>(std::clamp<long double>(r, INT32_MIN, INT32_MAX));
}

RECT WindowRectOf(const LongRect& r) {
  const View& v = ThePipeline()->view;
  POINT a = DocToWindow(v, LongPt{r.top, r.left});
  POINT b = DocToWindow(v, LongPt{r.bottom, r.right});
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

#if DX_HAVE_USER
HWND DrawWindow(S& s) {
  bool ok = false;
  return static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
}
HWND MainWindow(S& s) {
  bool ok = false;
  return static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
}

// The prompt's text drawn into a bitmap of its extent and inverted onto the window.
void InvertText(HDC dc, int x, int y, const std::string& text) {
  DWORD extent = GetTextExtent(dc, text.c_str(), static_cast<int>(text.size()));
  int w = LOWORD(extent) + 4, h = HIWORD(extent) + 2;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bits = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBits = SelectObject(mem, bits);
  RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, RGB(0, 0, 0));
  TextOut(mem, 2, 1, text.c_str(), static_cast<int>(text.size()));
  // Under NOT (S xor D) the white around the text leaves the screen as it is and the black
  // text inverts it.
  BitBlt(dc, x, y, w, h, mem, 0, 0, kInvertOnto);
  SelectObject(mem, oldBits);
  DeleteObject(bits);
  DeleteDC(mem);
}
#endif

}  // namespace

// palettes.cpp: drops the palettes of an earlier host, whose windows the Windows layer has
// already taken down.
void ForgetPalettes();

void StartWorkspace(S& s) {
  g_ws = WorkspaceState{};
  ForgetPalettes();
  WriteValue(s, HV_33, 1);
  WriteValue(s, HV_34, 1);
  WriteValue(s, HV_109, 0);
  WriteValue(s, HV_110, 0);
}

void StopWorkspace(S& s) { ClosePalettes(*s.self); }

void SetLowMemory(Host&, bool on) { g_ws.lowMemory = on; }
void SetFirstPage(Host&, const LongRect& page) { g_ws.firstPage = page; }
LongRect FirstPage(S&) { return g_ws.firstPage; }
void SetObjectFixed(Host& host, ObjectNumber object, bool fixed) {
  ObjectHeader* h = host.Header(object);
  if (!h) return;
  h->flags = fixed ? (h->flags | kFixedFlag) : (h->flags & ~kFixedFlag);
}
std::vector<std::string> HelpTopics(Host&) { return g_ws.helpTopics; }
int VisiblePrompts(Host&) {
  int n = 0;
  for (const auto& [key, count] : g_ws.prompts) n += count & 1;
  return n;
}
int WindowInvalidations(Host&) { return g_ws.invalidations; }

void BindWorkspace() {
  // A move that would take an object past the coordinate range stops it there whole (it keeps
  // its size). The selection moves as one: the move is cut to what its union bounds allow, so
  // the selected objects also keep their places relative to each other.
  Bind<HostMoveObject>([](S& s, int16_t object, Fixed dh, Fixed dv) {
    int64_t h = dh, v = dv;
    if (object == kSelectionObject) {
      SelectionMove as(s);
      ClampMove(GetBounds(s, kSelectionObject), &h, &v);
      for (int16_t m : ListMembers(s, kSelectionObject)) MoveObjectBy(s, m, h, v);
      return;
    }
    MoveObjectBy(s, object, h, v);
  });
  Bind<HostTestObjectFlag>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o && (o->header->flags & kFixedFlag) ? 1 : 0;
  });
  Bind<HostCheckMemory>([](S& s) -> int16_t { return g_ws.lowMemory ? 1 : 0; });
  // No cursor is drawn headless; SetCursor records the handle for tests.
  Bind<HostRestoreCursor>([](S& s) {});
  Bind<HostSetCursorHandle>([](S& s, HostWinHandle cursor) -> HostWinHandle {
#if DX_HAVE_USER
    return SetCursor(cursor);
#else
    return 0;
#endif
  });
  Bind<HostCall470>([](S& s, LongPt* point) {
    if (!point) {
      s.Fail(HostCall470.kNumber, "null point");
      return;
    }
    if (const Fixed g = GridSnapSpacing(s, 1)) point->v = RoundToGrid(point->v, g);
    if (const Fixed g = GridSnapSpacing(s, 0)) point->h = RoundToGrid(point->h, g);
  });
  Bind<HostCall473>([](S& s, LongRect* rect, int16_t) {
    if (!rect) {
      s.Fail(HostCall473.kNumber, "null rectangle");
      return;
    }
    *rect = g_ws.firstPage;
  });
  Bind<HostGetObjectWindowRect>([](S& s, int16_t object, void* windowRect) {
    if (!windowRect) {
      s.Fail(HostGetObjectWindowRect.kNumber, "null rectangle");
      return;
    }
    RECT r = WindowRectOf(GetBounds(s, object));
    std::memcpy(windowRect, &r, sizeof r);
  });
  Bind<HostInvalidateWindowRect>([](S& s, const void* windowRect) {
    ++g_ws.invalidations;
#if DX_HAVE_USER
    RECT r{};
    if (windowRect) std::memcpy(&r, windowRect, sizeof r);
    InvalidateRect(DrawWindow(s), windowRect ? &r : nullptr, FALSE);
#endif
  });
  Bind<HostShowPointChooser>([](S& s, HostWinHandle dc, int16_t h, int16_t v, const char* text,
                                int16_t length, int16_t, int16_t) {
    std::string t = text ? std::string(text, text + std::max<int16_t>(length, 0)) : std::string();
    ++g_ws.prompts[{dc, h, v, t}];
#if DX_HAVE_USER
    InvertText(dc, h, v, t);
#endif
  });
  Bind<HostShowHelpTopic>([](S& s, const char* topic) {
    std::string t = topic ? topic : "";
    g_ws.helpTopics.push_back(t);
#if DX_HAVE_USER
    WinHelp(MainWindow(s), "draxel.hlp", kHelpKey, 0);
#endif
  });
#if DX_HAVE_USER
  Bind<HostFillComboFromStrings>([](S& s, HostWinHandle instance, HostWinHandle dialog, int16_t control,
                                    int16_t firstString, int16_t lastString, int16_t selection) {
    HWND combo = GetDlgItem(dialog, control);
    if (!combo) {
      s.Fail(HostFillComboFromStrings.kNumber, "no control " + std::to_string(control) + " in the dialog");
      return;
    }
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (int id = firstString; id <= lastString; ++id) {
      char text[256] = {};
      LoadString(instance, static_cast<UINT>(id), text, sizeof text);
      SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  });
  Bind<HostCenterDialog>([](S& s, HostWinHandle dialog, HostWinHandle window) {
    RECT d{}, w{};
    GetWindowRect(dialog, &d);
    if (window) {
      GetWindowRect(window, &w);
    } else {
      w = RECT{0, 0, static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN)), static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN))};
    }
    int width = d.right - d.left, height = d.bottom - d.top;
    int x = w.left + ((w.right - w.left) - width) / 2;
    int y = w.top + ((w.bottom - w.top) - height) / 2;
    MoveWindow(dialog, std::max(0, x), std::max(0, y), width, height, TRUE);
  });
  // A window's rectangle in its parent's client coordinates (a top-level window: the screen),
  // each side a Fixed with the pixel in its integer part.
  Bind<HostGetWindowLongRect>([](S& s, HostWinHandle window, LongRect* rect) {
    if (!rect) {
      s.Fail(HostGetWindowLongRect.kNumber, "null rectangle");
      return;
    }
    RECT r{};
    GetWindowRect(window, &r);
    if (HWND parent = GetParent(window); parent && (GetWindowLong(window, GWL_STYLE) & WS_CHILD)) {
      POINT a{r.left, r.top}, b{r.right, r.bottom};
      ScreenToClient(parent, &a);
      ScreenToClient(parent, &b);
      r = RECT{a.x, a.y, b.x, b.y};
    }
    *rect = LongRect{ToFixed(r.top), ToFixed(r.left), ToFixed(r.bottom), ToFixed(r.right)};
  });
  Bind<HostDrawBitmapResource>([](S& s, HostWinHandle dc, int16_t x, int16_t y, HostWinHandle module,
                                  int16_t bitmap, uint32_t rop) {
    HBITMAP bits = LoadBitmap(module, MAKEINTRESOURCE(static_cast<uint16_t>(bitmap)));
    if (!bits) return;
    BITMAP info{};
    GetObject(bits, sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bits);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, rop);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bits);
  });
#endif
}

}  // namespace hostapp
