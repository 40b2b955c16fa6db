// Palettes inside dialogs and the host's help for controls a tool draws itself: child palette
// windows (HostCreatePaletteWindow, HostPaletteChanged and their default procedure), subclassed
// dialog controls (364), colour labels, the face brush and shadow pen of the host's frames
// (HV_277, HV_281) and the instance the host's window classes belong to (HV_256).
//
// A child palette is a window of class "DxChildPalette" in a dialog. Every message of it goes to
// the tool's palette procedure, which hands what it does not handle to HostDefPaletteProc; its
// window words hold the layout (word 2 cells, 4 columns, 6 visible rows, 8 cell width, 10 cell
// height, 20 a scroll bar the tool made). Messages a palette shares numbers with (1045 is also
// EM_LIMITTEXT) are told apart by the window's class: everything sent to a palette window is a
// palette message.
#include <algorithm>
#include <cstring>
#include <map>

#include "bind.h"
#include "host/color.h"
#include "host/fourcc.h"
#include "host/palette.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/workspace.h"
#include "pipeline.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {

#if DX_HAVE_USER
// The host's type pop-up's default answers (services_shapinfo.cpp), DefWindowProc's for any
// other window.
LRESULT TypePopupDefault(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
#endif

namespace {

using S = Host::State;

constexpr uint32_t kColorManagerSignature = FourCC("clrM");

#if DX_HAVE_USER
constexpr char kChildPaletteClass[] = "DxChildPalette";

// The procedures controls had before HostSubclassControl replaced them (HostCallControlProc).
std::map<HWND, WNDPROC> g_controlProcs;

struct ChildPalette {
  PaletteProc proc = nullptr;
  int topRow = 0;               // the first visible row (the scroll bar's position)
  std::map<int, bool> marked;   // cells drawn with the selection mark
  int current = 0;              // the cell the palette last selected (1039), 0 none
};

std::map<HWND, ChildPalette> g_children;

ChildPalette MakeChild(PaletteProc proc) {
  ChildPalette p;
  p.proc = proc;
  return p;
}
PaletteProc g_creatingProc = nullptr;

HGDIOBJ g_faceBrush = 0;
HGDIOBJ g_shadowPen = 0;

int Word(HWND w, int offset) { return static_cast<int16_t>(GetWindowWord(w, offset)); }

struct Layout {
  int cells, columns, rows, width, height;
};

Layout LayoutOf(HWND w) {
  return Layout{std::max(Word(w, kChildPaletteCells), 0), std::max(Word(w, kChildPaletteColumns), 1),
                std::max(Word(w, kChildPaletteRows), 1), std::max(Word(w, kChildPaletteCellWidth), 1),
                std::max(Word(w, kChildPaletteCellHeight), 1)};
}

int TotalRows(const Layout& l) { return (l.cells + l.columns - 1) / l.columns; }

// Cell n's rectangle in client coordinates; false when the cell is not on the window.
bool CellRect(HWND w, const ChildPalette& p, int cell, RECT* r) {
  Layout l = LayoutOf(w);
  if (cell < 1 || cell > l.cells) return false;
  int row = (cell - 1) / l.columns - p.topRow, col = (cell - 1) % l.columns;
  if (row < 0 || row >= l.rows) return false;
  *r = RECT{static_cast<int16_t>(col * l.width), static_cast<int16_t>(row * l.height),
            static_cast<int16_t>((col + 1) * l.width), static_cast<int16_t>((row + 1) * l.height)};
  return true;
}

int CellAt(HWND w, const ChildPalette& p, int x, int y) {
  Layout l = LayoutOf(w);
  if (x < 0 || y < 0 || x >= l.columns * l.width || y >= l.rows * l.height) return 0;
  int cell = (y / l.height + p.topRow) * l.columns + x / l.width + 1;
  return cell <= l.cells ? cell : 0;
}

// The cell drawn again by its palette, on a DC of the window's own.
void DrawCell(HWND w, ChildPalette& p, int cell) {
  PaletteCellDraw draw{};
  RECT r{};
  if (!CellRect(w, p, cell, &r)) return;
  std::memcpy(draw.rect, &r, sizeof draw.rect);
  HDC dc = GetDC(w);
  // A cell drawn again starts white: a palette that draws only a picture in its cell (a brush
  // shape) would otherwise keep the mark's frame.
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  draw.dc = dc;
  p.proc(w, PM_DRAW_CELL, static_cast<uintptr_t>(cell), reinterpret_cast<intptr_t>(&draw));
  ReleaseDC(w, dc);
}

// The selection mark: a black frame two pixels wide just inside the cell.
void DrawMark(HWND w, ChildPalette& p, int cell) {
  RECT r{};
  if (!CellRect(w, p, cell, &r)) return;
  HDC dc = GetDC(w);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(dc, &r, black);
  RECT inner{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1), static_cast<int16_t>(r.right - 1),
             static_cast<int16_t>(r.bottom - 1)};
  FrameRect(dc, &inner, black);
  ReleaseDC(w, dc);
}

void UpdateScrollBar(HWND w, ChildPalette& p) {
  Layout l = LayoutOf(w);
  int maxTop = std::max(0, TotalRows(l) - l.rows);
  p.topRow = std::clamp(p.topRow, 0, maxTop);
  HWND bar = static_cast<HWND>(GetWindowWord(w, kChildPaletteScrollBar));
  if (bar && IsWindow(bar)) {
    SetScrollRange(bar, SB_CTL, 0, maxTop, FALSE);
    SetScrollPos(bar, SB_CTL, p.topRow, TRUE);
  }
}

LRESULT CALLBACK ChildPaletteWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!Host::Current()) return DefWindowProc(window, msg, wParam, lParam);
  auto it = g_children.find(window);
  if (it == g_children.end()) {
    if (!g_creatingProc) return DefWindowProc(window, msg, wParam, lParam);
    it = g_children.emplace(window, MakeChild(g_creatingProc)).first;
  }
  PaletteProc proc = it->second.proc;
  LRESULT r = proc(window, static_cast<uint16_t>(msg), wParam, lParam);
  if (msg == WM_NCDESTROY) g_children.erase(window);
  return r;
}

void RegisterChildPaletteClass() {
  WNDCLASS existing{};
  if (GetClassInfo(0, kChildPaletteClass, &existing)) return;
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = &ChildPaletteWindowProc;
  wc.cbWndExtra = kChildPaletteWindowExtra;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kChildPaletteClass;
  RegisterClass(&wc);
}

void Paint(HWND w, ChildPalette& p) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(w, &ps);
  p.proc(w, PM_PREPARE_DC, static_cast<uintptr_t>(dc), 0);
  Layout l = LayoutOf(w);
  int first = p.topRow * l.columns + 1;
  int last = std::min(l.cells, (p.topRow + l.rows) * l.columns);
  for (int cell = first; cell <= last; ++cell) {
    PaletteCellDraw draw{};
    RECT r{};
    if (!CellRect(w, p, cell, &r)) continue;
    std::memcpy(draw.rect, &r, sizeof draw.rect);
    draw.dc = dc;
    p.proc(w, PM_DRAW_CELL, static_cast<uintptr_t>(cell), reinterpret_cast<intptr_t>(&draw));
    if (!IsWindow(w)) break;
  }
  EndPaint(w, &ps);
  // The selected cell shows its mark again, drawn by the palette (1043) as a selection is.
  RECT current{};
  if (IsWindow(w) && p.current && CellRect(w, p, p.current, &current)) {
    SendMessage(w, PM_MARK_CELL, static_cast<WPARAM>(p.current), 0);
  }
}
#endif

}  // namespace

#if DX_HAVE_USER
bool IsChildPalette(HostWinHandle window) { return g_children.count(window) != 0; }

intptr_t ChildPaletteDefProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  auto it = g_children.find(window);
  if (it == g_children.end()) return DefWindowProc(window, msg, wParam, lParam);
  ChildPalette& p = it->second;
  switch (msg) {
    case WM_PAINT:
      Paint(window, p);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every cell is drawn by the palette
    case PM_LAYOUT: {
      // The description the palette filled: the layout goes into the window words, the window
      // takes the size of its visible cells.
      auto* rec = reinterpret_cast<PaletteRecord*>(lParam);
      if (!rec) return 0;
      for (int i = 1; i <= 5; ++i) SetWindowWord(window, 2 * i, static_cast<WORD>(rec->words[i]));
      Layout l = LayoutOf(window);
      SetWindowPos(window, 0, 0, 0, l.columns * l.width, l.rows * l.height, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
    case PM_PREPARE_DC:
      return 0;
    case PM_DRAW_CELL:
      return 0;
    case PM_CELL_AT:
      return CellAt(window, p, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
    case PM_MARK_CELL:
      p.marked[static_cast<int>(wParam)] = true;
      DrawMark(window, p, static_cast<int>(wParam));
      return 0;
    case PM_UNMARK_CELL:
      // Only a marked cell is drawn again (its palette then unmarks it once more: a no-op).
      if (p.marked[static_cast<int>(wParam)]) {
        p.marked[static_cast<int>(wParam)] = false;
        DrawCell(window, p, static_cast<int>(wParam));
      }
      return 0;
    case PM_CELL_RECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      return CellRect(window, p, static_cast<int>(wParam), r) ? 1 : 0;
    }
    case PM_CURRENT_CELL:
      return p.current;
    case PM_CLICK: {
      // The palette took the cell as its selection: the old one loses its mark, the new one
      // gets it (both drawn by the palette's own 1044 and 1043).
      const int cell = static_cast<int>(wParam);
      if (cell < 1 || cell > LayoutOf(window).cells) return 0;
      const int old = p.current;
      p.current = cell;
      if (old && old != cell) SendMessage(window, PM_UNMARK_CELL, static_cast<WPARAM>(old), 0);
      SendMessage(window, PM_MARK_CELL, static_cast<WPARAM>(cell), 0);
      return 0;
    }
    case PM_CELL_PLACE: {
      // A cell about to be drawn again by its palette: its place (and the palette's DC word
      // left 0) in the PaletteCellDraw at lParam, the cell painted white; 0 when not shown.
      auto* draw = reinterpret_cast<PaletteCellDraw*>(lParam);
      RECT r{};
      if (!draw || !CellRect(window, p, static_cast<int>(wParam), &r)) return 0;
      std::memcpy(draw->rect, &r, sizeof draw->rect);
      draw->dc = 0;
      HDC dc = GetDC(window);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      ReleaseDC(window, dc);
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A click on a cell selects it: the palette hears 1039 with the cell.
      const int cell = CellAt(window, p, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      if (cell) SendMessage(window, PM_CLICK, static_cast<WPARAM>(cell), 0);
      return 0;
    }
    case WM_VSCROLL: {
      Layout l = LayoutOf(window);
      int top = p.topRow;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= l.rows; break;
        case SB_PAGEDOWN: top += l.rows; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = static_cast<int16_t>(LOWORD(lParam)); break;
        default: return 0;
      }
      int maxTop = std::max(0, TotalRows(l) - l.rows);
      top = std::clamp(top, 0, maxTop);
      if (top != p.topRow) {
        p.topRow = top;
        p.marked.clear();
        UpdateScrollBar(window, p);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    default:
      return DefWindowProc(window, msg, wParam, lParam);
  }
}

int ChildPaletteTopRow(HostWinHandle window) {
  auto it = g_children.find(window);
  return it == g_children.end() ? -1 : it->second.topRow;
}
#endif

void OpenColorInfoOnDocumentColor(S& s, int cell) {
  int tool = s.self->FindTool(kColorManagerSignature);
  auto* set = reinterpret_cast<ColorSet*>(s.self->Call(HostGetColorSet.kNumber, {}));
  if (tool < 0 || !set) return;
  ColorRecord colour{};
  if (!s.self->Call(HostGetColorSetEntry.kNumber, {reinterpret_cast<intptr_t>(set), cell - 1, reinterpret_cast<intptr_t>(&colour), 1})) return;
  s.self->SendMessage(tool, TM_COLOR_INFO_DIALOG, reinterpret_cast<intptr_t>(&colour));
}

void StartControlWindows(S& s) {
#if DX_HAVE_USER
  RegisterChildPaletteClass();
  if (!g_faceBrush) g_faceBrush = CreateSolidBrush(RGB(192, 192, 192));
  if (!g_shadowPen) g_shadowPen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  WriteValue(s, HV_277, static_cast<int64_t>(g_faceBrush));
  WriteValue(s, HV_281, static_cast<int64_t>(g_shadowPen));
  WriteValue(s, HV_256, s.hostInstance);
#endif
}

void StopControlWindows(S& s) {
#if DX_HAVE_USER
  g_children.clear();
  if (g_faceBrush) DeleteObject(g_faceBrush);
  if (g_shadowPen) DeleteObject(g_shadowPen);
  g_faceBrush = g_shadowPen = 0;
  WriteValue(s, HV_277, 0);
  WriteValue(s, HV_281, 0);
  WriteValue(s, HV_256, 0);
#endif
}

void BindPaletteWindows() {
#if DX_HAVE_USER
  // The control's window procedure becomes `proc`; it keeps its id, rectangle and text.
  Bind<HostSubclassControl>([](S& s, HostWinHandle dialog, int16_t control, PaletteProc proc) {
    HWND w = GetDlgItem(dialog, control);
    if (!w || !proc) {
      s.Fail(HostSubclassControl.kNumber, "no control " + std::to_string(control) + " or no procedure");
      return;
    }
    const auto before = reinterpret_cast<WNDPROC>(SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(reinterpret_cast<WNDPROC>(proc))));
    // The first procedure is the control's own: a second subclass still hands on to it.
    if (!g_controlProcs.count(w)) g_controlProcs[w] = before;
  });
  Bind<HostCallControlProc>([](S& s, HostWinHandle window, uint16_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    auto it = g_controlProcs.find(window);
    // A window nobody subclassed (the host's type pop-up among them) gets its default answers.
    if (it == g_controlProcs.end() || !it->second) return TypePopupDefault(window, message, wParam, lParam);
    const WNDPROC proc = it->second;
    if (message == WM_NCDESTROY) g_controlProcs.erase(it);
    return CallWindowProc(proc, window, message, wParam, lParam);
  });
  // This host's screen has no palette to realise and its DCs start in the host's state: a DC
  // given to a tool's control is ready as it is.
  Bind<HostPrepareDC>([](S& s, HostWinHandle dc) {
    if (!dc) s.Fail(HostPrepareDC.kNumber, "no device context");
  });
  // A colour cell: a colour with no name fills the rectangle inside a black frame; a named one
  // is a square swatch at the left and its name beside it on white.
  Bind<HostDrawColorLabel>([](S& s, HostWinHandle dc, const void* rect, const ColorRecord* color) {
    if (!rect || !color) {
      s.Fail(HostDrawColorLabel.kNumber, "null rectangle or colour");
      return;
    }
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HBRUSH fill = CreateSolidBrush(RGB(color->red >> 8, color->green >> 8, color->blue >> 8));
    int n = std::min<int>(color->nameLength, kColorNameMax);
    if (n == 0) {
      FillRect(dc, &r, fill);
      FrameRect(dc, &r, black);
    } else {
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &r, black);
      int side = r.bottom - r.top;
      RECT swatch{r.left, r.top, static_cast<int16_t>(r.left + side), r.bottom};
      FillRect(dc, &swatch, fill);
      FrameRect(dc, &swatch, black);
      RECT text{static_cast<int16_t>(swatch.right + 4), r.top, r.right, r.bottom};
      int old = SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      HGDIOBJ font = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
      DrawText(dc, color->name, n, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, font);
      SetBkMode(dc, old);
    }
    DeleteObject(fill);
  });
  // (procedure, x, y, dialog, id): a child palette at (x, y) of the dialog; the procedure is sent
  // the layout description (1034) at once and from then on every message of the window.
  Bind<HostCreatePaletteWindow>([](S& s, PaletteProc proc, int16_t x, int16_t y, HostWinHandle dialog,
                                   int16_t control) -> HostWinHandle {
    if (!proc || !IsWindow(dialog)) {
      s.Fail(HostCreatePaletteWindow.kNumber, "no procedure or no dialog");
      return 0;
    }
    RegisterChildPaletteClass();
    g_creatingProc = proc;
    HWND w = CreateWindow(kChildPaletteClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, 16, 16, dialog,
                          static_cast<HMENU>(static_cast<uint16_t>(control)),
                          static_cast<HINSTANCE>(s.hostInstance), nullptr);
    g_creatingProc = nullptr;
    if (!w) return 0;
    g_children.emplace(w, MakeChild(proc));
    PaletteRecord rec{};
    SendMessage(w, PM_LAYOUT, 0, reinterpret_cast<LPARAM>(&rec));
    if (IsChildPalette(w)) UpdateScrollBar(w, g_children[w]);
    return w;
  });
  // The layout words changed: the scroll bar follows the cell count, the window is drawn again.
  Bind<HostPaletteChanged>([](S& s, HostWinHandle palette, int16_t redraw) {
    auto it = g_children.find(palette);
    if (it == g_children.end()) {
      s.Fail(HostPaletteChanged.kNumber, "not a palette window: " + std::to_string(palette));
      return;
    }
    it->second.marked.clear();
    UpdateScrollBar(palette, it->second);
    if (redraw) InvalidateRect(palette, nullptr, FALSE);
  });
#endif
}

}  // namespace hostapp
