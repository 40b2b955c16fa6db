// Floating palettes: real windows of the Windows layer whose every message goes to the palette
// procedure a tool registered, which hands what it does not handle to HostDefPaletteProc.
//
// How this host lays a palette out (the palette's layout words, host/palette.h): a strip of
// word 0 pixels on top (the palette's title bar, where its title is written), then `rows` x `columns` cells of the given
// size, numbered from 1 left to right and top to bottom. The default procedure paints each cell
// by sending the palette PM_DRAW_CELL with the cell's rectangle, turns a left-button press on a
// cell into PM_CLICK and a double-click into PM_DOUBLE_CLICK. Registering a procedure that
// already has a palette brings that palette to the front instead of making a second one.
//
// A registered palette (HostRegisterPaletteProc) sits in a frame of its own: a hidden window
// owned by the main window, which owns the palette. The frame is the palette's parent
// (GetParent): a procedure may destroy it to close its palette, and HostPaletteRelayout of it lays
// the palette out again. After its cells a palette of cells is asked for its current cell
// (PM_CURRENT_CELL), which is framed as marked.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bind.h"
#include "host/palette.h"
#include "palette_window.h"
#include "host/values.h"
#include "hostapp/dash.h"
#include "hostapp/workspace.h"
#include "pipeline.h"
#include "user_commands.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

struct Palette {
  HWND window = 0;
  PaletteProc proc = nullptr;
  int tool = -1;
  int32_t value = 0;
  int16_t kind = 0;
  int16_t id = 0;
  int16_t layout[6] = {};
  char title[kPaletteTitleSize] = {};
  bool floating = false;      // made by HostCreateFloatWindow: the host's own title strip
  bool plain = false;         // a float window that gave its size at set-up: it paints itself
  std::vector<int> marked;    // cells marked active (PM_MARK_CELL)
  int current = 0;            // the current cell the procedure named at the last paint
  HWND frame = 0;             // a registered palette's parent window
};

std::vector<std::unique_ptr<Palette>> g_palettes;
Palette* g_creating = nullptr;  // the palette whose window is being made

Palette* Find(HWND window) {
  for (auto& p : g_palettes) {
    if (p->window == window) return p.get();
  }
  return nullptr;
}

int Cells(const Palette& p) {
  int n = p.layout[kPaletteLayoutCells];
  int grid = std::max<int>(p.layout[kPaletteLayoutColumns], 0) * std::max<int>(p.layout[kPaletteLayoutRows], 0);
  return std::clamp(n, 0, grid);
}

// Layout word 0 up to kMaxTitleStrip is the height of the title strip; a larger value is a
// palette's style word, which asks for the host's own strip.
constexpr int kMaxTitleStrip = 64;
constexpr int kStyleTitleHeight = 16;

int TitleHeight(const Palette& p) {
  if (p.floating) return kFloatTitleHeight;
  const int word = p.layout[kPaletteLayoutTitle];
  return word > kMaxTitleStrip ? kStyleTitleHeight : std::max(word, 0);
}

RECT CellRect(const Palette& p, int cell) {
  int cols = std::max<int>(p.layout[kPaletteLayoutColumns], 1);
  int w = p.layout[kPaletteLayoutCellWidth], h = p.layout[kPaletteLayoutCellHeight];
  int i = cell - 1;
  int x = (i % cols) * w, y = TitleHeight(p) + (i / cols) * h;
  return RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
}

int HitCell(const Palette& p, int x, int y) {
  for (int c = 1; c <= Cells(p); ++c) {
    RECT r = CellRect(p, c);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return c;
  }
  return 0;
}

#if DX_HAVE_USER
constexpr char kPaletteClass[] = "DxPalette";
constexpr char kFrameClass[] = "DxPaletteFrame";

LRESULT PaletteWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A palette outlives neither its host nor its tool's module.
  if (!Host::Current()) return DefWindowProc(window, msg, wParam, lParam);
  Palette* p = Find(window);
  if (!p && g_creating) {
    g_creating->window = window;
    p = g_creating;
  }
  if (!p || !p->proc) return DefWindowProc(window, msg, wParam, lParam);
  PaletteProc proc = p->proc;
  LRESULT r = proc(window, static_cast<uint16_t>(msg), wParam, lParam);
  if (msg == WM_NCDESTROY) {
    p = Find(window);
    const HWND frame = p ? p->frame : 0;
    g_palettes.erase(std::remove_if(g_palettes.begin(), g_palettes.end(),
                                    [window](const auto& q) { return q->window == window; }),
                     g_palettes.end());
    // A palette closed by itself takes its frame along (a frame being destroyed refuses).
    if (frame) DestroyWindow(frame);
  }
  return r;
}

void RegisterPaletteClass() {
  WNDCLASS existing{};
  if (GetClassInfo(0, kPaletteClass, &existing)) return;
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &PaletteWindowProc;
  wc.cbWndExtra = 8;  // words a palette procedure may keep (SetWindowWord)
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kPaletteClass;
  RegisterClass(&wc);
  WNDCLASS frame{};
  frame.lpfnWndProc = &DefWindowProc;
  frame.lpszClassName = kFrameClass;
  RegisterClass(&frame);
}

Palette* g_painting = nullptr;  // the palette whose cells are being drawn

// The mark of an active cell: a frame two pixels wide inside the cell.
void DrawMark(HWND window, const RECT& cell) {
  HDC dc = GetDC(window);
  RECT r = cell;
  for (int i = 0; i < 2; ++i) {
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  ReleaseDC(window, dc);
}

void PaintCells(Palette& p) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(p.window, &ps);
  if (TitleHeight(p) > 0) {
    RECT strip{0, 0, 0, static_cast<int16_t>(TitleHeight(p))};
    RECT client{};
    GetClientRect(p.window, &client);
    strip.right = client.right;
    FillRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    DrawText(dc, p.title, -1, &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
  }
  EndPaint(p.window, &ps);
  // The procedure marks the cells that are active while it draws them.
  p.marked.clear();
  HWND window = p.window;
  PaletteProc proc = p.proc;
  const int cells = Cells(p);
  for (int c = 1; c <= cells; ++c) {
    RECT r = CellRect(p, c);
    g_painting = &p;
    proc(window, PM_DRAW_CELL, static_cast<uintptr_t>(c), reinterpret_cast<intptr_t>(&r));
    g_painting = nullptr;
    if (!Find(window)) return;
  }
  if (p.floating) return;
  const int current = static_cast<int>(proc(window, PM_CURRENT_CELL, 0, 0));
  Palette* q = Find(window);
  if (!q) return;
  q->current = current >= 1 && current <= Cells(*q) ? current : 0;
  if (q->current) DrawMark(window, CellRect(*q, q->current));
}

HWND CreatePaletteWindow(S& s, Palette& p) {
  RegisterPaletteClass();
  bool ok = false;
  HWND owner = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
  if (!p.floating) {
    p.frame = CreateWindow(kFrameClass, "", WS_POPUP, 0, 0, 0, 0, owner, 0, 0, nullptr);
    if (!p.frame) return 0;
    owner = p.frame;
  }
  g_creating = &p;
  // The title strip the host paints is the palette's title bar; the window has no caption. It
  // is made large enough that its client area is not clamped before it is sized to its cells.
  HWND w = CreateWindow(kPaletteClass, "", WS_POPUP | WS_BORDER, 0, 0, 200, 200, owner, 0, 0, nullptr);
  g_creating = nullptr;
  p.window = w;
  if (!w && p.frame) {
    DestroyWindow(p.frame);
    p.frame = 0;
  }
  return w;
}

// The window sized to its cells, at the main window's right edge.
void PlacePaletteWindow(S& s, Palette& p) {
  int cols = std::max<int>(p.layout[kPaletteLayoutColumns], 1);
  int rows = std::max<int>(p.layout[kPaletteLayoutRows], 1);
  int cw = cols * p.layout[kPaletteLayoutCellWidth];
  int ch = TitleHeight(p) + rows * p.layout[kPaletteLayoutCellHeight];
  RECT outer{};
  RECT client{};
  GetWindowRect(p.window, &outer);
  GetClientRect(p.window, &client);
  int extraW = (outer.right - outer.left) - client.right;
  int extraH = (outer.bottom - outer.top) - client.bottom;
  bool ok = false;
  HWND main = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
  RECT m{0, 0, 800, 600};
  if (main) GetWindowRect(main, &m);
  int width = cw + extraW, height = ch + extraH;
  int x = m.right - width - 8;
  int y = m.top + 40 + 16 * static_cast<int>(g_palettes.size() - 1);
  MoveWindow(p.window, x, y, width, height, TRUE);
}
#endif

}  // namespace

#if DX_HAVE_USER
HWND MakePaletteWindow(Host::State& s, PaletteProc proc, int32_t value, int16_t kind, int tool, bool floating,
                       int x, int y) {
  auto owned = std::make_unique<Palette>();
  Palette& p = *owned;
  p.proc = proc;
  p.value = value;
  p.kind = kind;
  p.tool = tool;
  p.floating = floating;
  g_palettes.push_back(std::move(owned));
  if (!CreatePaletteWindow(s, p)) {
    g_palettes.pop_back();
    return 0;
  }
  PaletteRecord rec{};
  rec.title = p.title;
  if (p.tool >= 0 && p.tool < static_cast<int>(s.tools.size())) {
    rec.signature = s.tools[static_cast<size_t>(p.tool)].info.descriptor.signature;
  }
  proc(p.window, PM_SETUP, 0, reinterpret_cast<intptr_t>(&rec));
  // A procedure may point the record at a title of its own instead of filling the buffer.
  if (char* title = rec.title; title && title != p.title) std::strncpy(p.title, title, kPaletteTitleSize - 1);
  p.title[kPaletteTitleSize - 1] = 0;
  p.id = rec.words[0];
  SetWindowText(p.window, p.title);
  // A float window that gives its size at set-up with flag 0x0200 is a window of its own: at the
  // screen point asked for, that size (frame included), no cells and no layout message. Without
  // the flag it is a palette of cells that asks for its place: words 1 and 2 are its screen
  // position (its size follows from the cells).
  FloatWindowSetup setup;
  std::memcpy(&setup, &rec, sizeof setup);
  const bool sized = floating && setup.width > 0 && setup.height > 0;
  if (sized && (setup.flags & kFloatWindowPlain)) {
    p.plain = true;
    HWND window = p.window;
    MoveWindow(window, x, y, setup.width, setup.height, TRUE);
    if (!Find(window)) return 0;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return Find(window) ? window : 0;
  }
  PaletteRecord lay{};
  lay.title = p.title;
  lay.signature = rec.signature;
  proc(p.window, PM_LAYOUT, 0, reinterpret_cast<intptr_t>(&lay));
  std::copy(lay.words, lay.words + 6, p.layout);
  PlacePaletteWindow(s, p);
  if (sized) {
    RECT placed{};
    GetWindowRect(p.window, &placed);
    MoveWindow(p.window, setup.host2[0], setup.host2[1], placed.right - placed.left, placed.bottom - placed.top, TRUE);
    if (!Find(p.window)) return 0;
  }
  ShowWindow(p.window, SW_SHOWNORMAL);
  UpdateWindow(p.window);
  return p.window;
}
#endif

void BindPalettes() {
  Bind<HostRegisterPaletteProc>([](S& s, PaletteProc proc, int32_t value, int16_t kind, void* record) -> intptr_t {
    if (!proc) {
      s.Fail(HostRegisterPaletteProc.kNumber, "null palette procedure");
      return 0;
    }
#if DX_HAVE_USER
    for (auto& p : g_palettes) {
      if (p->proc != proc) continue;
      ShowWindow(p->window, SW_SHOWNORMAL);
      BringWindowToTop(p->window);
      return p->window;
    }
    return MakePaletteWindow(s, proc, value, kind, record ? static_cast<const PaletteRequest*>(record)->tool : s.CurrentTool(), false);
#else
    return 0;
#endif
  });
  Bind<HostDefPaletteProc>([](S& s, HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) -> intptr_t {
#if DX_HAVE_USER
    // An attribute palette's pop-up has a default of its own (services_popups.cpp).
    if (intptr_t answer = 0; PopupDefault(window, msg, wParam, lParam, &answer)) return answer;
    Palette* p = Find(window);
    if (!p && IsChildPalette(window)) return ChildPaletteDefProc(window, msg, wParam, lParam);
    if (!p) return DefWindowProc(window, msg, wParam, lParam);
    switch (msg) {
      case WM_PAINT:
        PaintCells(*p);
        return 0;
      case WM_ERASEBKGND: {
        // The palette is white (HostPaletteBackgroundBrush): a cell drawn as nothing shows so.
        RECT client{};
        GetClientRect(window, &client);
        FillRect(static_cast<HDC>(wParam), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 1;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        int cell = HitCell(*p, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
        if (!cell) return 0;
        const bool cells = !p->floating;
        p->proc(window, msg == WM_LBUTTONDOWN ? PM_CLICK : PM_DOUBLE_CLICK, static_cast<uintptr_t>(cell), 0);
        // The pick may have made another cell current: the palette is painted and marked again.
        if (cells && Find(window)) InvalidateRect(window, nullptr, TRUE);
        return 0;
      }
      case PM_CELL_AT:
        return HitCell(*p, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      case PM_CELL_PLACE: {
        // A float window's procedure asks where a cell is to draw it pressed or released: the
        // four words of its rectangle; nothing is painted.
        const int cell = static_cast<int>(wParam);
        if (cell < 1 || cell > Cells(*p) || !lParam) return 0;
        const RECT r = CellRect(*p, cell);
        const int16_t words[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top), static_cast<int16_t>(r.right),
                                  static_cast<int16_t>(r.bottom)};
        std::memcpy(reinterpret_cast<void*>(lParam), words, sizeof words);
        return 1;
      }
      case PM_MARK_CELL:
      case PM_UNMARK_CELL: {
        const int cell = static_cast<int>(wParam);
        if (cell < 1 || cell > Cells(*p)) return 0;
        const bool active = msg == PM_MARK_CELL;
        auto at = std::find(p->marked.begin(), p->marked.end(), cell);
        if (active && at == p->marked.end()) p->marked.push_back(cell);
        if (!active && at != p->marked.end()) p->marked.erase(at);
        RECT r = CellRect(*p, cell);
        if (g_painting == p) {
          if (active) DrawMark(window, r);
        } else {
          InvalidateRect(window, &r, TRUE);
        }
        return 0;
      }
      case PM_POPUP_SHOWN:
      case PM_SETUP:
      case PM_LAYOUT:
      case PM_REFRESH:
      case PM_TOOL_QUERY:
      case PM_DOUBLE_CLICK:
      case PM_DRAW_CELL:
      case PM_CURRENT_CELL:
      case PM_CLICK:
      case PM_ACTIVATE:
      case PM_DEACTIVATE:
        return 0;
      default:
        return DefWindowProc(window, msg, wParam, lParam);
    }
#else
    return 0;
#endif
  });
  // 1 while a tool with that signature is loaded (the palette's owner is alive), else 0; the
  // signature goes to the record's owner field.
  Bind<HostPaletteToolQuery>([](S& s, uint32_t signature, intptr_t lParam) -> intptr_t {
    if (lParam) reinterpret_cast<PaletteRecord*>(lParam)->signature = signature;
    return s.self->FindTool(signature) >= 0 ? 1 : 0;
  });
  Bind<HostDrawPaletteText>([](S& s, HostWinHandle dc, const void* rect, const char* text, int16_t length) {
    if (!rect || !text) {
      s.Fail(HostDrawPaletteText.kNumber, "null rectangle or text");
      return;
    }
#if DX_HAVE_USER
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    int old = SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawText(dc, text, length, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(dc, old);
#endif
  });
  Bind<HostGetPaletteFont>([](S& s) -> HostWinHandle {
#if DX_HAVE_USER
    return static_cast<HostWinHandle>(GetStockObject(ANSI_VAR_FONT));
#else
    return 0;
#endif
  });
}

uint16_t OpenPalette(Host& host, int tool, std::string* error) {
  size_t before = g_palettes.size();
  PaletteRequest request{};
  request.tool = static_cast<int16_t>(tool);
  request.value = tool;
  host.SendMessage(tool, TM_OPEN_PALETTE, reinterpret_cast<intptr_t>(&request));
  for (auto& p : g_palettes) {
    if (p->tool == tool) return p->window;
  }
  if (error) *error = g_palettes.size() == before ? "the tool opened no palette" : "the palette is not the tool's";
  return 0;
}

std::vector<PaletteInfo> Palettes(Host&) {
  std::vector<PaletteInfo> out;
  for (auto& p : g_palettes) {
    PaletteInfo i;
    i.window = p->window;
    i.tool = p->tool;
    i.title = p->title;
    i.id = p->id;
    i.layout.assign(p->layout, p->layout + 6);
    i.cells = Cells(*p);
    i.marked = p->marked;
    i.current = p->current;
#if DX_HAVE_USER
    i.parent = GetParent(p->window);
#endif
    std::sort(i.marked.begin(), i.marked.end());
    out.push_back(i);
  }
  return out;
}

bool ClickPaletteCell(Host&, uint16_t window, int cell, bool doubleClick, std::string* error) {
  Palette* p = Find(window);
  if (!p) {
    if (error) *error = "no palette window " + std::to_string(window);
    return false;
  }
  if (cell < 1 || cell > Cells(*p)) {
    if (error) *error = "the palette has " + std::to_string(Cells(*p)) + " cells";
    return false;
  }
#if DX_HAVE_USER
  RECT r = CellRect(*p, cell);
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Sent, not posted: a message loop of the script's would take the script's next actions,
  // which belong to whatever the click opens.
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  if (Find(window)) SendMessage(window, WM_LBUTTONUP, 0, at);
  if (doubleClick && Find(window)) {
    SendMessage(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    if (Find(window)) SendMessage(window, WM_LBUTTONUP, 0, at);
  }
#endif
  return true;
}

void ForgetPalettes() { g_palettes.clear(); }

HWND PaletteOfProc(PaletteProc proc) {
  for (auto& p : g_palettes) {
    if (p->proc == proc) return p->window;
  }
  return 0;
}

bool PaletteCellRect(HWND window, int cell, RECT* out) {
  Palette* p = Find(window);
  if (!p || cell < 1 || cell > Cells(*p)) return false;
  *out = CellRect(*p, cell);
  return true;
}

int PaletteCellCount(HWND window) {
  Palette* p = Find(window);
  return p ? Cells(*p) : 0;
}

bool RelayoutPalette(Host::State& s, HWND window) {
#if DX_HAVE_USER
  Palette* p = Find(window);
  if (!p) return false;
  PaletteRecord lay{};
  lay.title = p->title;
  if (p->tool >= 0 && p->tool < static_cast<int>(s.tools.size())) {
    lay.signature = s.tools[static_cast<size_t>(p->tool)].info.descriptor.signature;
  }
  p->proc(p->window, PM_LAYOUT, 0, reinterpret_cast<intptr_t>(&lay));
  if (!(p = Find(window))) return true;
  std::copy(lay.words, lay.words + 6, p->layout);
  PlacePaletteWindow(s, *p);
  InvalidateRect(p->window, nullptr, TRUE);
  return true;
#else
  return false;
#endif
}

void FramePaletteCell(HDC dc, int x, int y) {
#if DX_HAVE_USER
  int w = 26, h = 18;
  if (g_painting) {
    w = g_painting->layout[kPaletteLayoutCellWidth];
    h = g_painting->layout[kPaletteLayoutCellHeight];
  }
  RECT r{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
#endif
}

std::vector<HWND> PaletteWindows() {
  std::vector<HWND> out;
  for (auto& p : g_palettes) out.push_back(p->window);
  return out;
}

void ClosePalettes(Host&) {
#if DX_HAVE_USER
  while (!g_palettes.empty()) {
    HWND w = g_palettes.back()->window;
    DestroyWindow(w);
    if (!g_palettes.empty() && g_palettes.back()->window == w) g_palettes.pop_back();
  }
#endif
  g_palettes.clear();
}

bool RunPaletteCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A cell number beyond what any palette holds is an error, not a wrap.
  auto cellOf = [&](const std::string& t, int* cell) {
    char* end = nullptr;
    long n = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end || n < 0 || n > 32767) return false;
    *cell = static_cast<int>(n);
    return true;
  };
  int cell = 0;
  if (w.size() == 3 && (w[1] == "press" || w[1] == "click" || w[1] == "dblclick") && !cellOf(w[2], &cell))
    return fail("not a palette cell (0 to 32767): " + w[2]);
  if (w.size() == 3 && w[1] == "press") {
    if (g_palettes.empty()) return fail("no palette is open");
    return PressPaletteCell(host, g_palettes.back()->window, cell, error);
  }
  if (w.size() == 3 && (w[1] == "click" || w[1] == "dblclick")) {
    if (g_palettes.empty()) return fail("no palette is open");
    return ClickPaletteCell(host, g_palettes.back()->window, cell, w[1] == "dblclick", error);
  }
  if (w.size() != 2) return fail("palette SIGNATURE|NAME, palette click|dblclick|press CELL");
  std::string why;
  if (int id = HostPaletteId(w[1])) {  // one of the host's own palettes
    uint16_t window = OpenHostPalette(host, id, &why);
    if (!window) return fail(why);
    if (out) *out += "palette \"" + w[1] + "\"\n";
    return true;
  }
  int tool = -1;
  for (int i = 0; i < host.ToolCount() && tool < 0; ++i) {
    uint32_t sig = host.Tool(i).descriptor.signature;
    char text[5] = {char(sig & 0xFF), char(sig >> 8 & 0xFF), char(sig >> 16 & 0xFF), char(sig >> 24 & 0xFF), 0};
    if (w[1] == text || w[1] == host.Tool(i).name) tool = i;
  }
  if (tool < 0) return fail("no tool " + w[1]);
  uint16_t window = OpenPalette(host, tool, &why);
  if (!window) return fail(why);
  for (const PaletteInfo& p : Palettes(host)) {
    if (p.window == window && out) *out += "palette \"" + p.title + "\" with " + std::to_string(p.cells) + " cells\n";
  }
  return true;
}

}  // namespace hostapp
