// The drawing size tool ("DSzM"): the command "Drawing Size..." with its dialog "Drawing Size
// Specifications", where the user picks how many pages the drawing spans across and down in a
// preview grid of pages, the overlap between neighbouring pages in the ruler's units, and the
// printing order. The values are host values, read at each command and written at OK.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_value.h"
#include "menu_update.h"
#include "windows.h"

// Declared ahead because Command, inside the namespace, hands it to DialogBox.
DX_EXPORT BOOL PAGEDIMSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

using dxws::SetValue;
using dxws::Value;

namespace {

constexpr uint32_t kSignature = FourCC("DSzM");
constexpr int16_t kMenuKind = 0x812;
constexpr int16_t kMenuPosition = 32000;
constexpr UINT kMenuText = 200, kFirstUnitName = 201;
constexpr int kDialog = 100;
constexpr int kTextLimit = 9;
constexpr double kPreviewPoints = 8191.75;  // the drawing the preview's width stands for
enum : int { kPreview = 23, kSizeText = 24, kHOverlap = 25, kVOverlap = 26, kFirstOrder = 29, kSecondOrder = 30,
             kSecondIcon = 31, kFirstIcon = 32 };

// Four 16-bit coordinates, read in one piece from HV_271 and HV_263, so their width and order must
// not change.
struct Rect16 {
  int16_t left, top, right, bottom;
};

// Shared by the command and the dialog's messages. ReadValues fills it before the dialog opens,
// InitDialog derives the page lengths, and the handlers change it until Ok or Cancel writes to the
// host.
struct State {
  HINSTANCE instance = 0;
  HWND dialog = 0;
  // The two use different scales: page is measured at Resolution(), printer at resolutionX and
  // resolutionY.
  Rect16 page{}, printer{};
  int16_t resolutionX = 300, resolutionY = 300;
  int16_t across = 1, down = 1, openingAcross = 1, openingDown = 1;
  // Overlaps are held in points whatever the ruler's unit; a nonzero order checks the first of the
  // two buttons.
  int16_t overlapH = 0, overlapV = 0, order = 1;
  int16_t units = 1;
  // Points in one ruler unit as 16.16 fixed point; the default is an inch.
  Fixed unitLength = 72 << 16;
  // pw and ph are the page's lengths scaled to 96 per inch; ew and eh are what the overlap leaves
  // of them, the step from one preview cell to the next.
  int pw = 0, ph = 0, ew = 0, eh = 0;
  int16_t columns = 0, rows = 0;  // HV_114, HV_113
  // checking marks a correction in progress, during which setting a text starts another check.
  // ready stays false until InitDialog has finished, which keeps painting, picking and overlap
  // edits from using half-filled state.
  bool checking = false, ready = false;
};
State g;

void ReadValues() {
  g.overlapH = Value<int16_t>(HV_109);
  g.overlapV = Value<int16_t>(HV_110);
  g.order = Value<int16_t>(HV_111);
  g.across = Value<int16_t>(HV_33);
  g.down = Value<int16_t>(HV_34);
  g.page = Value<Rect16>(HV_271);
  g.printer = Value<Rect16>(HV_263);
  g.resolutionX = Value<int16_t>(HV_264);
  g.resolutionY = Value<int16_t>(HV_265);
  // Only the unit number at offset 0 and the unit's length at offset 12 are taken; memcpy reads
  // them from the byte buffer without relying on its alignment. The length is a divisor later, so
  // it must end up positive.
  uint8_t ruler[44] = {};
  HostGetSetValue(HV_76, ruler, kValueGet);
  std::memcpy(&g.units, ruler, sizeof g.units);
  std::memcpy(&g.unitLength, ruler + 12, sizeof g.unitLength);
  // A unit of no length counts as one point.
  if (g.unitLength <= 0) g.unitLength = 1 << 16;
}

int Resolution() {
  const int r = HostGetResolution();
  return r > 0 ? r : 72;  // no resolution: the screen's 72
}

HWND Item(int id) { return GetDlgItem(g.dialog, id); }

// The counterpart of ReadPoints. Setting the text makes the edit control report a change, which
// leads back to OverlapEdited before this call returns.
void ShowPoints(int id, int points) {
  char text[32] = {};
  if (g.units == 2) {
    std::snprintf(text, sizeof text, "%d", points);
  } else {
    // Two decimals, as the size text has them ("0.50" for half an inch).
    std::snprintf(text, sizeof text, "%.2f", HostFixedDivide(HostLongToFixed(points), g.unitLength) / 65536.0);
  }
  SetDlgItemText(g.dialog, id, text);
}

// Returns points: "0.50" with a 72 point unit gives 36. An empty field or text the host can't
// convert counts as 0, and for unit 2 atoi takes the leading digits.
int ReadPoints(int id) {
  char text[kTextLimit + 1] = {};
  GetDlgItemText(g.dialog, id, text, sizeof text);
  if (!text[0]) std::strcpy(text, "0");
  if (g.units == 2) return std::atoi(text);
  Fixed v = 0;
  if (HostTextToNumber(text, &v) != 0) v = 0;
  return HostFixedToShort(HostFixedMultiply(v, g.unitLength));
}

// Selects the whole text, so the next key typed replaces it.
void Select(int id) { SendDlgItemMessage(g.dialog, id, EM_SETSEL, 0, 32767); }

// One overlap against its page length: below 0 becomes 0, 180 points short of the page or more
// becomes 181 short (0 when met inside a check already running). A page of 180 points or less
// has room for no overlap: 0 is the one it takes and a larger one becomes 0, never the negative
// page - 181, whose text's change would start a check that corrects it to 0, and 0 again.
void CheckOne(int id, int page, int16_t* overlap) {
  // For a page of 816 the most allowed is 635: 636 is cut to 635, while 635 stays.
  const int v = ReadPoints(id);
  const int most = std::max(page - 181, 0);
  if (v < 0) {
    MessageBeep(0);
    *overlap = 0;
    // This starts a nested check, which ends there because 0 is accepted for any page length.
    SetDlgItemText(g.dialog, id, "0");
    Select(id);
  } else if (v > most) {
    MessageBeep(0);
    // A correction that is itself rejected falls back to 0, which the next read accepts, so the
    // nesting ends.
    if (g.checking) {
      *overlap = 0;
      SetDlgItemText(g.dialog, id, "0");
    } else {
      // Set before the text, because the nested check runs inside ShowPoints and has to see the
      // flag.
      g.checking = true;
      *overlap = static_cast<int16_t>(most);
      ShowPoints(id, most);
      g.checking = false;
    }
    Select(id);
  } else {
    *overlap = static_cast<int16_t>(v);
  }
}

// The texts in the fields are the source: clicks and painting come through here too. Once both
// overlaps are within their limits, ew and eh are at least 181, or the full page length where the
// page is shorter than that.
void Check() {
  CheckOne(kHOverlap, g.pw, &g.overlapH);
  CheckOne(kVOverlap, g.ph, &g.overlapV);
  g.ew = g.pw - g.overlapH;
  g.eh = g.ph - g.overlapV;
}

// ---- the preview

struct Grid {
  // r is the preview's client area; cw and ch are one page's size in it, kept as fractions so that
  // errors don't add up across many cells.
  RECT r{};
  double cw = 0, ch = 0;
};

// Both axes are scaled by the same kPreviewPoints, so cells keep the page's proportions. A preview
// 200 wide at resolution 72 gives 150, and an ew of 816 then gives cells about 14.94 wide.
Grid PreviewGrid() {
  Grid gr;
  GetClientRect(Item(kPreview), &gr.r);
  const int res = Resolution();
  const double rw = static_cast<int>((gr.r.right - gr.r.left) * res / 96.0 + 0.5);
  const double rh = static_cast<int>((gr.r.bottom - gr.r.top) * res / 96.0 + 0.5);
  gr.cw = g.ew * rw / kPreviewPoints;
  gr.ch = g.eh * rh / kPreviewPoints;
  return gr;
}

// The cast cuts toward zero, hence the half by sign: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// Rows i count from 0 and columns j from 1. Each edge is computed from the grid's origin, so
// neighbours share it: at 14.94 wide, column 2 runs from 15 to 30 and column 3 starts at 30.
RECT Cell(const Grid& gr, int i, int j) {
  return RECT{static_cast<int16_t>(Round(gr.r.left + (j - 1) * gr.cw)), static_cast<int16_t>(Round(gr.r.top + i * gr.ch)),
              static_cast<int16_t>(Round(gr.r.left + j * gr.cw)), static_cast<int16_t>(Round(gr.r.top + (i + 1) * gr.ch))};
}

// The loops over cells and lines stop only on passing the preview's edge. With a step of 0 they
// would never get there, so callers must test this first.
bool Usable(const Grid& gr) { return gr.cw >= 1 && gr.ch >= 1; }

// Also counts the grid: ChoosePages and OverlapEdited depend on the columns and rows set here, so
// this has to run after any change of ew or eh.
void DrawGridLines() {
  const Grid gr = PreviewGrid();
  if (!Usable(gr)) return;
  HWND preview = Item(kPreview);
  HDC dc = GetDC(preview);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  int16_t vertical = 0, horizontal = 0;
  for (int k = 1;; ++k) {
    const int x = Round(gr.r.left + k * gr.cw);
    if (x >= gr.r.right) break;
    MoveTo(dc, x, gr.r.top);
    LineTo(dc, x, gr.r.bottom);
    ++vertical;
  }
  for (int k = 1;; ++k) {
    const int y = Round(gr.r.top + k * gr.ch);
    if (y >= gr.r.bottom) break;
    MoveTo(dc, gr.r.left, y);
    LineTo(dc, gr.r.right, y);
    ++horizontal;
  }
  // The pen can be deleted only once it is no longer selected into the DC.
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(preview, dc);
  // One more cell than lines, the last usually cut off by the edge: 200 wide at 14.94 has 13 lines
  // and 14 columns.
  g.columns = static_cast<int16_t>(vertical + 1);
  g.rows = static_cast<int16_t>(horizontal + 1);
  SetValue<int16_t>(HV_114, g.columns);
  SetValue<int16_t>(HV_113, g.rows);
}

// Paints the cells' insides and then stores heldDown in HV_34, even if the grid was too fine to
// draw. ChoosePages passes the count from before the click, so HV_34 can differ from g.down until
// Ok stores it.
void Fill(int16_t heldDown) {
  const Grid gr = PreviewGrid();
  if (Usable(gr)) {
    HWND preview = Item(kPreview);
    HDC dc = GetDC(preview);
    for (int i = 0;; ++i) {
      const RECT first = Cell(gr, i, 1);
      if (first.top >= gr.r.bottom) break;
      for (int j = 1;; ++j) {
        RECT c = Cell(gr, i, j);
        if (c.left >= gr.r.right) break;
        // Shrinks the cell so that the grid lines around it survive the fill.
        c.left = static_cast<int16_t>(c.left + 1);
        c.top = static_cast<int16_t>(c.top + 1);
        c.right = static_cast<int16_t>(std::min<int>(c.right - 1, gr.r.right - 1));
        c.bottom = static_cast<int16_t>(std::min<int>(c.bottom - 1, gr.r.bottom - 1));
        // A cell two pixels wide, 10 to 12, has shrunk to 11 to 11 and has nothing left to fill.
        if (c.right <= c.left || c.bottom <= c.top) continue;
        const bool chosen = i < g.down && j <= g.across;
        FillRect(dc, &c, static_cast<HBRUSH>(GetStockObject(chosen ? BLACK_BRUSH : WHITE_BRUSH)));
      }
    }
    ReleaseDC(preview, dc);
  }
  SetValue<int16_t>(HV_34, heldDown);
}

// Each page adds its length less the overlap, and the last overlap is added once at the end. With
// 2550 dots at 300 per inch a page is 612 points; two across with 36 points of overlap make 16 +
// 0.5 = 16.50 inches.
void ShowSize() {
  const double unit = g.unitLength / 65536.0;
  const double pageW = g.resolutionX > 0 ? g.printer.right / static_cast<double>(g.resolutionX) * 72 : 0;
  const double pageH = g.resolutionY > 0 ? g.printer.bottom / static_cast<double>(g.resolutionY) * 72 : 0;
  const double width = (pageW - g.overlapH) / unit * g.across + g.overlapH / unit;
  const double height = (pageH - g.overlapV) / unit * g.down + g.overlapV / unit;
  char name[32] = "Units";
  // Units 1 to 4 have names in the string table; any other number keeps "Units".
  if (g.units >= 1 && g.units <= 4) LoadString(g.instance, kFirstUnitName + static_cast<UINT>(g.units - 1), name, sizeof name);
  char text[96];
  std::snprintf(text, sizeof text, "%.2f x %.2f %s", width, height, name);
  SetDlgItemText(g.dialog, kSizeText, text);
}

// Clears first, since lines of the former grid would otherwise remain, then draws the lines before
// the cells.
void Repaint() {
  HWND preview = Item(kPreview);
  RECT r{};
  GetClientRect(preview, &r);
  HDC dc = GetDC(preview);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(preview, dc);
  DrawGridLines();
  Fill(g.down);
}

// ---- the dialog

void InitDialog(HWND dialog, LPARAM lParam) {
  g.dialog = dialog;
  // The texts set below report changes, which OverlapEdited must ignore until everything is filled
  // in.
  g.ready = false;
  HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
  // The pages at opening are what Cancel gives back, also when the page turns out invalid.
  g.openingAcross = g.across;
  g.openingDown = g.down;
  ShowPoints(kHOverlap, g.overlapH);
  ShowPoints(kVOverlap, g.overlapV);
  const int res = Resolution();
  // A page 612 wide at resolution 72 becomes 816.
  g.pw = (g.page.right - g.page.left) * 96 / res;
  g.ph = (g.page.bottom - g.page.top) * 96 / res;
  // Stored overlaps that don't fit this page are dropped in the host at once, and Cancel doesn't
  // bring them back.
  if (g.overlapH < 0 || g.overlapV < 0 || g.overlapH > std::max(g.pw - 181, 0) || g.overlapV > std::max(g.ph - 181, 0)) {
    g.overlapH = g.overlapV = 0;
    SetValue<int16_t>(HV_109, 0);
    SetValue<int16_t>(HV_110, 0);
    ShowPoints(kHOverlap, 0);
    ShowPoints(kVOverlap, 0);
  }
  // The dialog stays open with ready still false, so the preview doesn't react and isn't drawn.
  if (g.pw <= 0 || g.ph <= 0) {
    MessageBox(dialog, "Width or Height is Less Than Zero", "Invalid Width or Height", MB_OK);
    return;
  }
  Check();
  ShowSize();
  Select(kHOverlap);
  CheckDlgButton(dialog, kFirstOrder, g.order ? 1 : 0);
  CheckDlgButton(dialog, kSecondOrder, g.order ? 0 : 1);
  g.ready = true;
}

// Compares in screen coordinates, with the right and bottom edges outside, so a point on a shared
// border belongs to one control only.
bool Inside(int id, POINT screen) {
  RECT r{};
  GetWindowRect(Item(id), &r);
  return screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom;
}

// Numbers the cells row by row from 1 until one contains the point, then splits the number into
// across and down. With 14 columns, cell 30 gives 2 across and 3 down; cell 28 has remainder 0,
// which means the last column, so 14 across and 2 down. A point in no cell changes nothing.
void ChoosePages(POINT screen) {
  Check();
  POINT p = screen;
  ScreenToClient(Item(kPreview), &p);
  const Grid gr = PreviewGrid();
  if (!Usable(gr)) return;
  const int16_t held = g.down;
  int k = 0;
  for (int i = 0;; ++i) {
    if (Cell(gr, i, 1).top >= gr.r.bottom) break;
    for (int j = 1;; ++j) {
      const RECT c = Cell(gr, i, j);
      if (c.left >= gr.r.right) break;
      ++k;
      if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) {
        // Guards the division while no grid has been counted yet.
        const int columns = g.columns > 0 ? g.columns : 1;
        g.across = static_cast<int16_t>(k % columns ? k % columns : columns);
        g.down = static_cast<int16_t>((k - 1) / columns + 1);
        Fill(held);
        return;
      }
    }
  }
}

void Press(LPARAM lParam) {
  // Each half is taken as a signed 16-bit number, so positions left of or above the dialog stay
  // negative.
  POINT screen{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  ClientToScreen(g.dialog, &screen);
  if (Inside(kFirstIcon, screen)) {
    CheckDlgButton(g.dialog, kFirstOrder, 1);
    CheckDlgButton(g.dialog, kSecondOrder, 0);
    return;
  }
  if (Inside(kSecondIcon, screen)) {
    CheckDlgButton(g.dialog, kSecondOrder, 1);
    CheckDlgButton(g.dialog, kFirstOrder, 0);
    return;
  }
  if (!g.ready || !Inside(kPreview, screen)) return;
  ChoosePages(screen);
  ShowSize();
}

// Dragging with the button held keeps choosing; once the pointer leaves the preview the last
// choice stands.
void Moved(LPARAM lParam) {
  if (!g.ready || HostButtonStillDown() == 0) return;
  POINT screen{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  ClientToScreen(g.dialog, &screen);
  if (!Inside(kPreview, screen)) return;
  ChoosePages(screen);
  ShowSize();
}

void OverlapEdited() {
  if (!g.ready) return;
  // Any notification from the two fields ends up here, not only changes, so the old steps are kept
  // to repaint only if Check alters them.
  const int ew = g.ew, eh = g.eh;
  Check();
  if (g.ew == ew && g.eh == eh) return;
  HWND preview = Item(kPreview);
  // The control paints itself first, synchronously; otherwise its later painting would cover the
  // grid drawn by Repaint.
  InvalidateRect(preview, nullptr, TRUE);
  UpdateWindow(preview);
  Repaint();
  // Only after Repaint, which has just recounted the grid: a smaller overlap makes larger cells
  // and so fewer of them.
  if (g.columns > 0 && g.across > g.columns) g.across = g.columns;
  if (g.rows > 0 && g.down > g.rows) g.down = g.rows;
  ShowSize();
}

void Ok() {
  // Multiplied in 32 bits and tested before anything is stored: 53 pages of 612 make 32436 and
  // pass, 54 make 33048 and leave the dialog open with the host unchanged.
  const int32_t width = int32_t{g.page.right - g.page.left} * g.across;
  const int32_t height = int32_t{g.page.bottom - g.page.top} * g.down;
  if (width > 32767 || height > 32767 || width < -32768 || height < -32768) {
    MessageBeep(0);  // the drawing would not fit the host's 16-bit size
    return;
  }
  SetValue<int16_t>(HV_34, g.down);
  SetValue<int16_t>(HV_33, g.across);
  SetValue<int16_t>(HV_109, static_cast<int16_t>(ReadPoints(kHOverlap)));
  SetValue<int16_t>(HV_110, static_cast<int16_t>(ReadPoints(kVOverlap)));
  SetValue<int16_t>(HV_111, IsDlgButtonChecked(g.dialog, kFirstOrder) ? 1 : 0);
  SetValue<int16_t>(HV_65, static_cast<int16_t>(width));
  SetValue<int16_t>(HV_66, static_cast<int16_t>(height));
  SetValue<int16_t>(HV_58, static_cast<int16_t>(Value<int16_t>(HV_58) + 2));
  // Command takes 0 as accepted; Cancel ends with 1.
  EndDialog(g.dialog, 0);
}

// Fill has been writing HV_34 while the dialog was open, so the opening counts must be stored
// again.
void Cancel() {
  SetValue<int16_t>(HV_33, g.openingAcross);
  SetValue<int16_t>(HV_34, g.openingDown);
  EndDialog(g.dialog, 1);
}

void Command() {
  ReadValues();
  const int result = DialogBox(g.instance, MAKEINTRESOURCE(kDialog), Value<HWND>(HV_MAIN_WINDOW),
                               reinterpret_cast<DLGPROC>(PAGEDIMSDLGPROC));
  g.dialog = 0;
  g.ready = false;
  // Covers Cancel as well as a dialog that could not be created, for which DialogBox returns -1.
  if (result != 0) return;
  HWND window = Value<HWND>(HV_DRAW_WINDOW);
  // The host learns of the new size before the window is invalidated, as UpdateWindow paints at
  // once.
  HostDrawingSizeChanged(static_cast<HostWinHandle>(window));
  HostInvalidateRect(static_cast<HostWinHandle>(window), nullptr, 1);
  UpdateWindow(window);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g.instance = instance;
  return 1;
}

// Returns 0 throughout, so default processing follows each message. For WM_INITDIALOG it also
// tells the system not to set the focus itself.
DX_EXPORT BOOL PAGEDIMSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog, lParam);
      return 0;
    case WM_PAINT:
      // Draws straight into the preview control; the lines come first because they also count the
      // grid.
      if (g.ready) {
        Check();
        DrawGridLines();
        Fill(g.down);
      }
      return 0;
    case WM_LBUTTONDOWN:
      Press(lParam);
      return 0;
    case WM_MOUSEMOVE:
      Moved(lParam);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: Ok(); break;
        case IDCANCEL: Cancel(); break;
        case kHOverlap:
        case kVOverlap: OverlapEdited(); break;
        case kFirstOrder:
          CheckDlgButton(dialog, kFirstOrder, 1);
          CheckDlgButton(dialog, kSecondOrder, 0);
          break;
        case kSecondOrder:
          CheckDlgButton(dialog, kSecondOrder, 1);
          CheckDlgButton(dialog, kFirstOrder, 0);
          break;
        default: break;
      }
      return 0;
    default:
      return 0;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  switch (msg) {
    case TM_INIT: {
      // Comes before the first host service used here, the menu insertion below.
      dx::host::SetHostDispatch(pb->hostDispatch);
      char text[31] = {};
      LoadString(g.instance, kMenuText, text, sizeof text);
      HostInsertMenuItem(text, kMenuKind, kSignature, kMenuPosition, nullptr);
      pb->toolData = 0;
      return;
    }
    case TM_OPEN_MANAGER:
    case TM_MENU_COMMAND:
      Command();
      return;
    case TM_MENU_UPDATE:
      dxws::UpdateToolMenuItem(pb);
      return;
    default:
      return;
  }
}
