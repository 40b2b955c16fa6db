// The standard controls: buttons, edits, statics, list boxes, combo boxes and scroll bars,
// with the messages and notifications dialog procedures rely on, and the look they paint.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "user_internal.h"
#include "win/kernel.h"

namespace dxwin::detail {
namespace {

HFONT FontOf(HWND h) {
  Window* w = Win(h);
  return w && w->font ? w->font : HFONT(GetStockObject(SYSTEM_FONT));
}

void Redraw(HWND h) { Invalidate(h, nullptr, true, false); }

int ILower(int c) { return std::tolower(c & 0xFF); }

int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = ILower(a[i]), y = ILower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool StartsNoCase(const std::string& s, const std::string& prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ILower(s[i]) != ILower(prefix[i])) return false;
  return true;
}

int FontHeight(HWND h) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, FontOf(h));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

void SendDrawItem(HWND h, HDC dc, UINT type, int item, UINT action, UINT state, RECT rc,
                  LPARAM data) {
  Window* w = Win(h);
  if (!w || !w->parent) return;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = type;
  dis.CtlID = w->id;
  dis.itemID = UINT(item);
  dis.itemAction = action;
  dis.itemState = state;
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem = rc;
  dis.itemData = data;
  SendMessage(w->parent, WM_DRAWITEM, w->id, LPARAM(&dis));
}

int Measure(HWND h, UINT type, int item, LPARAM data, int fallback) {
  Window* w = Win(h);
  if (!w || !w->parent) return fallback;
  RECT rc;
  GetClientRect(h, &rc);
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = type;
  mis.CtlID = w->id;
  mis.itemID = UINT(item);
  mis.itemWidth = UINT(rc.right);
  mis.itemHeight = UINT(fallback);
  mis.itemData = data;
  SendMessage(w->parent, WM_MEASUREITEM, w->id, LPARAM(&mis));
  return int(mis.itemHeight) > 0 ? int(mis.itemHeight) : fallback;
}

// ---- Text editing shared by edits and combo boxes -------------------------------------------

struct Edit {
  std::string& text;
  ControlState& c;
  void Clamp() {
    int n = int(text.size());
    c.selStart = std::clamp(c.selStart, 0, n);
    c.selEnd = std::clamp(c.selEnd, 0, n);
    if (c.selStart > c.selEnd) std::swap(c.selStart, c.selEnd);
  }
  // Replaces the selection; false when the text would grow past the limit.
  bool Replace(const std::string& with) {
    Clamp();
    size_t len = text.size() - size_t(c.selEnd - c.selStart) + with.size();
    if (len > size_t(c.limit) && !with.empty()) return false;
    text.replace(size_t(c.selStart), size_t(c.selEnd - c.selStart), with);
    c.selStart = c.selEnd = c.selStart + int(with.size());
    c.modified = true;
    return true;
  }
  void SetSel(LPARAM lp) {
    int s = int16_t(LOWORD(lp)), e = int16_t(HIWORD(lp));
    int n = int(text.size());
    if (s == -1) {
      c.selStart = c.selEnd;
      return;
    }
    if (e == -1 || e > n) e = n;
    c.selStart = s;
    c.selEnd = e;
    Clamp();
  }
};

void PaintTextBox(HWND h, HDC dc, const std::string& text, bool password, char pwChar,
                  bool enabled) {
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  HGDIOBJ old = SelectObject(dc, FontOf(h));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  std::string shown = password ? std::string(text.size(), pwChar) : text;
  RECT tr = rc;
  tr.left = int16_t(tr.left + 2);
  DrawText(dc, shown.c_str(), int(shown.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

}  // namespace

bool IsTransparentToMouse(const Window& w) {
  if (!w.ctl) return false;
  if (w.ctl->kind == CtlKind::Static) return true;
  return w.ctl->kind == CtlKind::Button && (w.style & 0x0F) == BS_GROUPBOX;
}

std::string BuiltinClassName(CtlKind k) {
  switch (k) {
    case CtlKind::Button: return "Button";
    case CtlKind::Edit: return "Edit";
    case CtlKind::Static: return "Static";
    case CtlKind::ListBox: return "ListBox";
    case CtlKind::ComboBox: return "ComboBox";
    case CtlKind::ScrollBar: return "ScrollBar";
    default: return "";
  }
}

// ---- Buttons --------------------------------------------------------------------------------

namespace {

bool IsCheckType(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_3STATE ||
         t == BS_AUTO3STATE || t == BS_AUTORADIOBUTTON;
}

void ButtonClicked(HWND h) {
  Window* w = Win(h);
  if (!w) return;
  ControlState& c = *w->ctl;
  DWORD t = w->style & 0x0F;
  if (t == BS_AUTOCHECKBOX) {
    c.check = c.check ? 0 : 1;
    Redraw(h);
  } else if (t == BS_AUTO3STATE) {
    c.check = (c.check + 1) % 3;
    Redraw(h);
  } else if (t == BS_AUTORADIOBUTTON) {
    // Checks this button and clears the other automatic radio buttons of its group.
    if (Window* p = Win(w->parent)) {
      auto& kids = p->children;
      auto it = std::find(kids.begin(), kids.end(), h);
      size_t at = size_t(it - kids.begin());
      size_t start = at;
      while (start > 0 && !(Win(kids[start])->style & WS_GROUP)) --start;
      size_t end = at + 1;
      while (end < kids.size() && !(Win(kids[end])->style & WS_GROUP)) ++end;
      for (size_t i = start; i < end; ++i) {
        Window* k = Win(kids[i]);
        if (kids[i] != h && k->ctl && k->ctl->kind == CtlKind::Button &&
            (k->style & 0x0F) == BS_AUTORADIOBUTTON && k->ctl->check) {
          k->ctl->check = 0;
          Redraw(kids[i]);
        }
      }
    }
    c.check = 1;
    Redraw(h);
  }
  Notify(h, BN_CLICKED);
}

UINT OwnerDrawState(HWND h) {
  Window* w = Win(h);
  UINT s = 0;
  if (w->ctl->pushed) s |= ODS_SELECTED;
  if (GetFocus() == h) s |= ODS_FOCUS;
  if (w->style & WS_DISABLED) s |= ODS_DISABLED;
  return s;
}

void PaintButton(HWND h, HDC dc) {
  Window* w = Win(h);
  ControlState& c = *w->ctl;
  DWORD t = w->style & 0x0F;
  RECT rc;
  GetClientRect(h, &rc);
  if (t == BS_OWNERDRAW) {
    SendDrawItem(h, dc, ODT_BUTTON, 0, ODA_DRAWENTIRE, OwnerDrawState(h), rc, 0);
    return;
  }
  bool enabled = IsEnabledDeep(h);
  HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH));
  if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_USERBUTTON) {
    HBRUSH face = CreateSolidBrush(GetSysColor(c.pushed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    FillRect(dc, &rc, face);
    DeleteObject(face);
    FrameRect(dc, &rc, black);
    if (t == BS_DEFPUSHBUTTON) {
      RECT in = rc;
      InflateRect(&in, -1, -1);
      FrameRect(dc, &in, black);
    }
    DrawText(dc, w->text.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (GetFocus() == h) {
      RECT f = rc;
      InflateRect(&f, -4, -4);
      DrawFocusRect(dc, &f);
    }
  } else if (t == BS_GROUPBOX) {
    int fh = FontHeight(h);
    RECT frame{rc.left, int16_t(rc.top + fh / 2), rc.right, rc.bottom};
    FrameRect(dc, &frame, black);
    if (!w->text.empty()) {
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      RECT tr{int16_t(rc.left + 6), rc.top, rc.right, int16_t(rc.top + fh)};
      DrawText(dc, (" " + w->text + " ").c_str(), -1, &tr, DT_LEFT | DT_SINGLELINE);
    }
  } else {
    HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(dc, &rc, bg);
    DeleteObject(bg);
    int box = 12;
    int top = (rc.bottom - box) / 2;
    RECT b{0, int16_t(top), int16_t(box), int16_t(top + box)};
    bool radio = t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    if (radio) {
      Ellipse(dc, b.left, b.top, b.right, b.bottom);
      if (c.check) {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Ellipse(dc, b.left + 3, b.top + 3, b.right - 3, b.bottom - 3);
      }
    } else {
      if (c.check == 2) SelectObject(dc, GetStockObject(GRAY_BRUSH));
      Rectangle(dc, b.left, b.top, b.right, b.bottom);
      if (c.check == 1) {
        MoveTo(dc, b.left + 2, b.top + 2);
        LineTo(dc, b.right - 2, b.bottom - 2);
        MoveTo(dc, b.right - 3, b.top + 2);
        LineTo(dc, b.left + 1, b.bottom - 2);
      }
    }
    SelectObject(dc, oldBrush);
    RECT tr{int16_t(box + 4), rc.top, rc.right, rc.bottom};
    DrawText(dc, w->text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Win(h);
  if (!w || !w->ctl) return DefWindowProc(h, msg, wp, lp);
  ControlState& c = *w->ctl;
  DWORD t = w->style & 0x0F;
  switch (msg) {
    case WM_GETDLGCODE:
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case BM_GETCHECK: return IsCheckType(t) ? c.check : 0;
    case BM_SETCHECK:
      if (!IsCheckType(t)) return 0;
      c.check = (t == BS_3STATE || t == BS_AUTO3STATE) ? int(std::min<WPARAM>(wp, 2)) : (wp ? 1 : 0);
      Redraw(h);
      return 0;
    case BM_GETSTATE: return c.check | (c.pushed ? 4 : 0) | (GetFocus() == h ? 8 : 0);
    case BM_SETSTATE:
      c.pushed = wp != 0;
      Redraw(h);
      return 0;
    case BM_SETSTYLE:
      w->style = (w->style & 0xFFFF0000u) | LOWORD(wp);
      if (lp) Redraw(h);
      return 0;
    case BM_CLICK:
      SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      if (Win(h)) SendMessage(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (t == BS_GROUPBOX) return 0;
      SetFocus(h);
      if (!Win(h)) return 0;
      SetCapture(h);
      c.tracking = true;
      c.pushed = true;
      Redraw(h);
      return 0;
    case WM_MOUSEMOVE: {
      if (!c.tracking) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      POINT p{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
      bool inside = PtInRect(&rc, p);
      if (inside != c.pushed) {
        c.pushed = inside;
        Redraw(h);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!c.tracking) return 0;
      c.tracking = false;
      if (GetCapture() == h) ReleaseCapture();
      bool inside = c.pushed;
      c.pushed = false;
      Redraw(h);
      if (inside) ButtonClicked(h);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE && t != BS_GROUPBOX) {
        c.pushed = true;
        Redraw(h);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && c.pushed) {
        c.pushed = false;
        Redraw(h);
        ButtonClicked(h);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      Redraw(h);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      Redraw(h);
      return r;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintButton(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

// ---- Edits ----------------------------------------------------------------------------------

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Win(h);
  if (!w || !w->ctl) return DefWindowProc(h, msg, wp, lp);
  ControlState& c = *w->ctl;
  Edit e{w->text, c};
  auto changed = [&]() {
    Redraw(h);
    Notify(h, EN_UPDATE);
    if (Win(h)) Notify(h, EN_CHANGE);
  };
  switch (msg) {
    case WM_CREATE:
      c.readOnly = w->style & ES_READONLY;
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      LPCSTR s = reinterpret_cast<LPCSTR>(lp);
      w->text = s ? s : "";
      c.selStart = c.selEnd = 0;
      c.modified = false;
      changed();
      return 1;
    }
    case WM_CHAR: {
      if (c.readOnly) return 0;
      unsigned ch = unsigned(wp & 0xFF);
      if (ch == VK_BACK) {
        e.Clamp();
        if (c.selStart == c.selEnd) {
          if (c.selStart == 0) return 0;
          --c.selStart;
        }
        e.Replace("");
        changed();
        return 0;
      }
      std::string ins;
      if (ch == '\r') {
        if (!(w->style & ES_MULTILINE)) return 0;
        ins = "\r\n";
      } else if (ch == '\t') {
        if (!(w->style & ES_MULTILINE)) return 0;
        ins = "\t";
      } else if (ch < 32) {
        return 0;
      } else {
        char cc = char(ch);
        if (w->style & ES_UPPERCASE) cc = char(std::toupper(ch));
        if (w->style & ES_LOWERCASE) cc = char(std::tolower(ch));
        ins = std::string(1, cc);
      }
      if (!e.Replace(ins)) {
        Notify(h, EN_MAXTEXT);
        return 0;
      }
      changed();
      return 0;
    }
    case WM_KEYDOWN: {
      e.Clamp();
      int n = int(w->text.size());
      switch (wp) {
        case VK_DELETE:
          if (c.readOnly) return 0;
          if (c.selStart == c.selEnd) {
            if (c.selEnd >= n) return 0;
            ++c.selEnd;
          }
          e.Replace("");
          changed();
          return 0;
        case VK_LEFT: c.selStart = c.selEnd = std::max(0, c.selStart - 1); return 0;
        case VK_RIGHT: c.selStart = c.selEnd = std::min(n, c.selEnd + 1); return 0;
        case VK_HOME: c.selStart = c.selEnd = 0; return 0;
        case VK_END: c.selStart = c.selEnd = n; return 0;
        default: return 0;
      }
    }
    case EM_GETSEL: return MAKELONG(c.selStart, c.selEnd);
    case EM_SETSEL: e.SetSel(lp); return 0;
    case EM_LIMITTEXT: c.limit = wp ? int(std::min<WPARAM>(wp, 65535)) : 65535; return 0;
    case EM_REPLACESEL: {
      LPCSTR s = reinterpret_cast<LPCSTR>(lp);
      if (e.Replace(s ? s : "")) changed();
      return 0;
    }
    case EM_GETMODIFY: return c.modified ? 1 : 0;
    case EM_SETMODIFY: c.modified = wp != 0; return 0;
    case EM_GETLINECOUNT: return 1 + LRESULT(std::count(w->text.begin(), w->text.end(), '\n'));
    case EM_LINEINDEX: {
      int line = wp == WPARAM(-1) || int16_t(wp) == -1 ? -1 : int(wp);
      if (line < 0) return 0;
      size_t at = 0;
      for (int i = 0; i < line; ++i) {
        size_t nl = w->text.find('\n', at);
        if (nl == std::string::npos) return -1;
        at = nl + 1;
      }
      return LRESULT(at);
    }
    case EM_LINELENGTH: {
      size_t start = w->text.rfind('\n', size_t(std::min<WPARAM>(wp, w->text.size())));
      start = start == std::string::npos ? 0 : start + 1;
      size_t end = w->text.find('\n', start);
      if (end == std::string::npos) end = w->text.size();
      if (end > start && w->text[end - 1] == '\r') --end;
      return LRESULT(end - start);
    }
    case EM_GETLINE: {
      LPSTR buf = reinterpret_cast<LPSTR>(lp);
      if (!buf) return 0;
      WORD max;
      std::memcpy(&max, buf, 2);
      size_t at = 0;
      for (WPARAM i = 0; i < wp; ++i) {
        size_t nl = w->text.find('\n', at);
        if (nl == std::string::npos) return 0;
        at = nl + 1;
      }
      size_t end = w->text.find('\n', at);
      if (end == std::string::npos) end = w->text.size();
      if (end > at && w->text[end - 1] == '\r') --end;
      size_t n = std::min<size_t>(end - at, max);
      std::memcpy(buf, w->text.data() + at, n);
      return LRESULT(n);
    }
    case EM_SETREADONLY: c.readOnly = wp != 0; return 1;
    case EM_SETPASSWORDCHAR: c.passwordChar = char(wp); Redraw(h); return 0;
    case EM_CANUNDO: case EM_UNDO: return 0;
    case EM_EMPTYUNDOBUFFER: return 0;
    case WM_COPY:
    case WM_CUT: {
      e.Clamp();
      std::string sel = w->text.substr(size_t(c.selStart), size_t(c.selEnd - c.selStart));
      if (sel.empty() || !OpenClipboard(h)) return 0;
      EmptyClipboard();
      HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, DWORD(sel.size() + 1));
      if (void* p = g ? GlobalLock(g) : nullptr) {
        std::memcpy(p, sel.c_str(), sel.size() + 1);
        GlobalUnlock(g);
        SetClipboardData(CF_TEXT, g);
      }
      CloseClipboard();
      if (msg == WM_CUT && !c.readOnly) {
        e.Replace("");
        changed();
      }
      return 0;
    }
    case WM_PASTE: {
      if (c.readOnly || !OpenClipboard(h)) return 0;
      HGLOBAL g = GetClipboardData(CF_TEXT);
      std::string text;
      if (const char* p = g ? static_cast<const char*>(GlobalLock(g)) : nullptr) {
        text.assign(p, strnlen(p, GlobalSize(g)));
        GlobalUnlock(g);
      }
      CloseClipboard();
      if (!text.empty() && e.Replace(text)) changed();
      return 0;
    }
    case WM_CLEAR:
      if (!c.readOnly && e.Replace("")) changed();
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      return 0;
    case WM_SETFOCUS:
      Redraw(h);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Redraw(h);
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintTextBox(h, dc, w->text, w->style & ES_PASSWORD, c.passwordChar, IsEnabledDeep(h));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_NCPAINT: {
      if (!(w->style & WS_BORDER)) return 0;
      HDC dc = GetWindowDC(h);
      RECT all{0, 0, int16_t(w->w), int16_t(w->h)};
      FrameRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
      ReleaseDC(h, dc);
      return 0;
    }
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

// ---- Statics --------------------------------------------------------------------------------

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Win(h);
  if (!w || !w->ctl) return DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      Redraw(h);
      return r;
    }
    case STM_SETICON: {
      HICON old = w->ctl->icon;
      w->ctl->icon = HICON(wp);
      Redraw(h);
      return LRESULT(old);
    }
    case STM_GETICON: return LRESULT(w->ctl->icon);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      DWORD t = w->style & 0x1F;
      auto fill = [&](int sys) {
        HBRUSH b = CreateSolidBrush(GetSysColor(sys));
        FillRect(dc, &rc, b);
        DeleteObject(b);
      };
      auto frame = [&](int sys) {
        HBRUSH b = CreateSolidBrush(GetSysColor(sys));
        FrameRect(dc, &rc, b);
        DeleteObject(b);
      };
      switch (t) {
        case SS_BLACKRECT: fill(COLOR_WINDOWFRAME); break;
        case SS_GRAYRECT: fill(COLOR_BTNSHADOW); break;
        case SS_WHITERECT: fill(COLOR_WINDOW); break;
        case SS_BLACKFRAME: frame(COLOR_WINDOWFRAME); break;
        case SS_GRAYFRAME: frame(COLOR_BTNSHADOW); break;
        case SS_WHITEFRAME: frame(COLOR_WINDOW); break;
        case SS_ICON:
          if (w->ctl->icon) DrawIcon(dc, 0, 0, w->ctl->icon);
          break;
        case SS_USERITEM: break;
        default: {
          fill(COLOR_WINDOW);
          HGDIOBJ old = SelectObject(dc, FontOf(h));
          SetBkMode(dc, TRANSPARENT);
          SetTextColor(dc, GetSysColor(IsEnabledDeep(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
          UINT fmt = t == SS_CENTER ? DT_CENTER : t == SS_RIGHT ? DT_RIGHT : DT_LEFT;
          if (t != SS_SIMPLE && t != SS_LEFTNOWORDWRAP) fmt |= DT_WORDBREAK;
          if (w->style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
          DrawText(dc, w->text.c_str(), -1, &rc, fmt);
          SelectObject(dc, old);
        }
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

// ---- List boxes and combo boxes -------------------------------------------------------------

namespace {

bool HasStrings(const Window& w, bool combo) {
  DWORD od = combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)
                   : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  DWORD hs = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
  return !(w.style & od) || (w.style & hs);
}

bool OwnerDrawn(const Window& w, bool combo) {
  return w.style & (combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)
                          : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
}

bool Variable(const Window& w, bool combo) {
  return w.style & (combo ? CBS_OWNERDRAWVARIABLE : LBS_OWNERDRAWVARIABLE);
}

size_t& ListCapacity() {
  static size_t capacity = 32767;
  return capacity;
}

// The list part of both: insertion, deletion, search. Answers LB_ERR for a bad index.
LRESULT InsertItem(HWND h, bool combo, int index, LPARAM lp, bool sortable) {
  Window* w = Win(h);
  ControlState& c = *w->ctl;
  if (c.items.size() >= ListCapacity()) return combo ? CB_ERRSPACE : LB_ERRSPACE;
  ListItem it;
  bool strings = HasStrings(*w, combo);
  if (strings) {
    LPCSTR s = reinterpret_cast<LPCSTR>(lp);
    it.text = s ? s : "";
  } else {
    it.data = lp;
  }
  int n = int(c.items.size());
  if (index < 0 || index > n) {
    if (index != -1) return LB_ERR;
    index = n;
  }
  DWORD sortStyle = combo ? CBS_SORT : LBS_SORT;
  if (sortable && (w->style & sortStyle) && strings) {
    index = 0;
    while (index < n && CompareNoCase(c.items[size_t(index)].text, it.text) <= 0) ++index;
  }
  if (Variable(*w, combo)) it.height = Measure(h, combo ? ODT_COMBOBOX : ODT_LISTBOX, index, lp, c.itemHeight);
  c.items.insert(c.items.begin() + index, it);
  if (c.cur >= index) ++c.cur;
  Redraw(h);
  return index;
}

LRESULT DeleteItem(HWND h, bool combo, int index) {
  ControlState& c = *Win(h)->ctl;
  if (index < 0 || index >= int(c.items.size())) return LB_ERR;
  // The owner of an owner-drawn list hears of each item before it goes.
  if (Window* w = Win(h); w->parent && OwnerDrawn(*w, combo)) {
    DELETEITEMSTRUCT del{combo ? UINT(ODT_COMBOBOX) : UINT(ODT_LISTBOX), UINT(w->id), UINT(index), h,
                         c.items[size_t(index)].data};
    SendMessage(w->parent, WM_DELETEITEM, w->id, LPARAM(&del));
    if (!Win(h) || index >= int(c.items.size())) return LB_ERR;
  }
  c.items.erase(c.items.begin() + index);
  if (c.cur == index) c.cur = -1;
  else if (c.cur > index) --c.cur;
  if (c.top >= int(c.items.size())) c.top = std::max(0, int(c.items.size()) - 1);
  Redraw(h);
  return LRESULT(c.items.size());
}

LRESULT FindItem(HWND h, int after, LPARAM lp, bool exact, bool combo) {
  Window* w = Win(h);
  ControlState& c = *w->ctl;
  int n = int(c.items.size());
  if (n == 0) return LB_ERR;
  bool strings = HasStrings(*w, combo);
  std::string key = strings && lp ? reinterpret_cast<LPCSTR>(lp) : "";
  int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    const ListItem& it = c.items[size_t(i)];
    bool hit = strings ? (exact ? CompareNoCase(it.text, key) == 0 : StartsNoCase(it.text, key))
                       : it.data == lp;
    if (hit) return i;
  }
  return LB_ERR;
}

int ItemTop(const ControlState& c, int index) {
  int y = 0;
  for (int i = c.top; i < index && i < int(c.items.size()); ++i)
    y += c.items[size_t(i)].height ? c.items[size_t(i)].height : c.itemHeight;
  return y;
}

int ItemAt(const ControlState& c, int y) {
  int at = 0;
  for (int i = c.top; i < int(c.items.size()); ++i) {
    int h = c.items[size_t(i)].height ? c.items[size_t(i)].height : c.itemHeight;
    if (y >= at && y < at + h) return i;
    at += h;
  }
  return -1;
}

void EnsureVisible(HWND h, int index) {
  ControlState& c = *Win(h)->ctl;
  if (index < 0) return;
  RECT rc;
  GetClientRect(h, &rc);
  if (index < c.top) c.top = index;
  while (c.top < index && ItemTop(c, index) + c.itemHeight > rc.bottom) ++c.top;
}

void PaintList(HWND h, HDC dc) {
  Window* w = Win(h);
  ControlState& c = *w->ctl;
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  bool od = OwnerDrawn(*w, false);
  bool multi = w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  HGDIOBJ old = SelectObject(dc, FontOf(h));
  SetBkMode(dc, TRANSPARENT);
  int y = 0;
  for (int i = c.top; i < int(c.items.size()) && y < rc.bottom; ++i) {
    const ListItem& it = c.items[size_t(i)];
    int ih = it.height ? it.height : c.itemHeight;
    RECT ir{0, int16_t(y), rc.right, int16_t(y + ih)};
    bool sel = multi ? it.selected : i == c.cur;
    if (od) {
      UINT state = (sel ? ODS_SELECTED : 0) | (GetFocus() == h && i == (multi ? c.caret : c.cur) ? ODS_FOCUS : 0);
      SendDrawItem(h, dc, ODT_LISTBOX, i, ODA_DRAWENTIRE, state, ir, it.data);
    } else {
      if (sel) {
        HBRUSH hb = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        FillRect(dc, &ir, hb);
        DeleteObject(hb);
      }
      SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      TextOut(dc, 2, y, it.text.c_str(), int(it.text.size()));
    }
    y += ih;
  }
  SelectObject(dc, old);
}

void BorderNcPaint(HWND h) {
  Window* w = Win(h);
  if (!w || !(w->style & (WS_BORDER | WS_VSCROLL))) return;
  HDC dc = GetWindowDC(h);
  RECT all{0, 0, int16_t(w->w), int16_t(w->h)};
  if (w->style & WS_VSCROLL) {
    RECT sb{int16_t(w->w - 18), 0, int16_t(w->w), int16_t(w->h)};
    HBRUSH g = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
    FillRect(dc, &sb, g);
    DeleteObject(g);
  }
  if (w->style & WS_BORDER) FrameRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(h, dc);
}

enum class Op { None, ADDSTRING, INSERTSTRING, DELETESTRING, RESETCONTENT, GETCOUNT, GETCURSEL,
                SETCURSEL, GETTEXT, GETTEXTLEN, GETITEMDATA, SETITEMDATA, FINDSTRING,
                FINDSTRINGEXACT, SELECTSTRING, SETITEMHEIGHT, GETITEMHEIGHT };

// List-box and combo-box messages share numbers, so each is first named by what it does.
Op OpOf(UINT msg, bool combo) {
  if (combo) {
    switch (msg) {
      case CB_ADDSTRING: return Op::ADDSTRING;
      case CB_INSERTSTRING: return Op::INSERTSTRING;
      case CB_DELETESTRING: return Op::DELETESTRING;
      case CB_RESETCONTENT: return Op::RESETCONTENT;
      case CB_GETCOUNT: return Op::GETCOUNT;
      case CB_GETCURSEL: return Op::GETCURSEL;
      case CB_SETCURSEL: return Op::SETCURSEL;
      case CB_GETLBTEXT: return Op::GETTEXT;
      case CB_GETLBTEXTLEN: return Op::GETTEXTLEN;
      case CB_GETITEMDATA: return Op::GETITEMDATA;
      case CB_SETITEMDATA: return Op::SETITEMDATA;
      case CB_FINDSTRING: return Op::FINDSTRING;
      case CB_FINDSTRINGEXACT: return Op::FINDSTRINGEXACT;
      case CB_SELECTSTRING: return Op::SELECTSTRING;
      case CB_SETITEMHEIGHT: return Op::SETITEMHEIGHT;
      case CB_GETITEMHEIGHT: return Op::GETITEMHEIGHT;
      default: return Op::None;
    }
  }
  switch (msg) {
    case LB_ADDSTRING: return Op::ADDSTRING;
    case LB_INSERTSTRING: return Op::INSERTSTRING;
    case LB_DELETESTRING: return Op::DELETESTRING;
    case LB_RESETCONTENT: return Op::RESETCONTENT;
    case LB_GETCOUNT: return Op::GETCOUNT;
    case LB_GETCURSEL: return Op::GETCURSEL;
    case LB_SETCURSEL: return Op::SETCURSEL;
    case LB_GETTEXT: return Op::GETTEXT;
    case LB_GETTEXTLEN: return Op::GETTEXTLEN;
    case LB_GETITEMDATA: return Op::GETITEMDATA;
    case LB_SETITEMDATA: return Op::SETITEMDATA;
    case LB_FINDSTRING: return Op::FINDSTRING;
    case LB_FINDSTRINGEXACT: return Op::FINDSTRINGEXACT;
    case LB_SELECTSTRING: return Op::SELECTSTRING;
    case LB_SETITEMHEIGHT: return Op::SETITEMHEIGHT;
    case LB_GETITEMHEIGHT: return Op::GETITEMHEIGHT;
    default: return Op::None;
  }
}

// Messages both lists answer the same way; handled tells whether msg was one of them.
LRESULT ListCommon(HWND h, bool combo, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  Window* w = Win(h);
  ControlState& c = *w->ctl;
  *handled = true;
  int n = int(c.items.size());
  int index = int(int16_t(LOWORD(wp)));
  auto valid = [&](int i) { return i >= 0 && i < n; };
  switch (OpOf(msg, combo)) {
    case Op::ADDSTRING:
      return InsertItem(h, combo, -1, lp, true);
    case Op::INSERTSTRING:
      return InsertItem(h, combo, index, lp, false);
    case Op::DELETESTRING:
      return DeleteItem(h, combo, index);
    case Op::RESETCONTENT:
      c.items.clear();
      c.cur = -1;
      c.top = 0;
      if (combo) w->text.clear();
      Redraw(h);
      return 0;
    case Op::GETCOUNT:
      return n;
    case Op::GETCURSEL:
      return c.cur;
    case Op::SETCURSEL: {
      if (!valid(index)) {
        c.cur = -1;
        if (combo) w->text.clear();
        Redraw(h);
        return index == -1 ? 0 : LB_ERR;
      }
      c.cur = index;
      c.caret = index;
      if (combo && HasStrings(*w, true)) w->text = c.items[size_t(index)].text;
      EnsureVisible(h, index);
      Redraw(h);
      return index;
    }
    case Op::GETTEXT: {
      if (!valid(index) || !lp) return LB_ERR;
      const ListItem& it = c.items[size_t(index)];
      if (!HasStrings(*w, combo)) {
        std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
        return LRESULT(sizeof it.data);
      }
      std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
      return LRESULT(it.text.size());
    }
    case Op::GETTEXTLEN:
      if (!valid(index)) return LB_ERR;
      return HasStrings(*w, combo) ? LRESULT(c.items[size_t(index)].text.size()) : LRESULT(sizeof(LPARAM));
    case Op::GETITEMDATA:
      return valid(index) ? c.items[size_t(index)].data : LB_ERR;
    case Op::SETITEMDATA:
      if (!valid(index)) return LB_ERR;
      c.items[size_t(index)].data = lp;
      return 0;
    case Op::FINDSTRING:
      return FindItem(h, index, lp, false, combo);
    case Op::FINDSTRINGEXACT:
      return FindItem(h, index, lp, true, combo);
    case Op::SELECTSTRING: {
      LRESULT i = FindItem(h, index, lp, false, combo);
      if (i == LB_ERR) return LB_ERR;
      return SendMessage(h, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(i), 0);
    }
    case Op::SETITEMHEIGHT:
      if (Variable(*w, combo) && valid(index)) c.items[size_t(index)].height = int(LOWORD(lp));
      else c.itemHeight = std::max(1, int(LOWORD(lp)));
      Redraw(h);
      return 0;
    case Op::GETITEMHEIGHT:
      if (Variable(*w, combo) && valid(index) && c.items[size_t(index)].height)
        return c.items[size_t(index)].height;
      return c.itemHeight;
    default: break;
  }
  *handled = false;
  return 0;
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Win(h);
  if (!w || !w->ctl) return DefWindowProc(h, msg, wp, lp);
  ControlState& c = *w->ctl;
  bool handled;
  LRESULT r = ListCommon(h, false, msg, wp, lp, &handled);
  if (handled) return r;
  int n = int(c.items.size());
  bool multi = w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  auto userSelect = [&](int i, bool dbl) {
    if (i < 0 || i >= n) return;
    bool changed;
    if (multi) {
      c.items[size_t(i)].selected = !c.items[size_t(i)].selected;
      c.caret = i;
      changed = true;
    } else {
      changed = c.cur != i;
      c.cur = i;
      c.caret = i;
    }
    EnsureVisible(h, i);
    Redraw(h);
    if (!(w->style & LBS_NOTIFY)) return;
    if (changed) Notify(h, LBN_SELCHANGE);
    if (dbl && Win(h)) Notify(h, LBN_DBLCLK);
  };
  switch (msg) {
    case WM_CREATE:
      c.itemHeight = FontHeight(h);
      if (w->style & LBS_OWNERDRAWFIXED) c.itemHeight = Measure(h, ODT_LISTBOX, 0, 0, c.itemHeight);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_SETSEL: {
      int i = int(int16_t(LOWORD(lp)));
      if (!multi) return LB_ERR;
      if (i == -1) {
        for (auto& it : c.items) it.selected = wp != 0;
      } else if (i >= 0 && i < n) {
        c.items[size_t(i)].selected = wp != 0;
      } else {
        return LB_ERR;
      }
      Redraw(h);
      return 0;
    }
    case LB_GETSEL: {
      int i = int(int16_t(LOWORD(wp)));
      if (i < 0 || i >= n) return LB_ERR;
      return multi ? (c.items[size_t(i)].selected ? 1 : 0) : (i == c.cur ? 1 : 0);
    }
    case LB_GETSELCOUNT: {
      if (!multi) return LB_ERR;
      return LRESULT(std::count_if(c.items.begin(), c.items.end(), [](const ListItem& i) { return i.selected; }));
    }
    case LB_GETSELITEMS: {
      if (!multi || !lp) return LB_ERR;
      int* out = reinterpret_cast<int*>(lp);
      int k = 0;
      for (int i = 0; i < n && k < int(wp); ++i)
        if (c.items[size_t(i)].selected) out[k++] = i;
      return k;
    }
    case LB_GETTOPINDEX: return c.top;
    case LB_SETTOPINDEX:
      if (int(wp) < 0 || int(wp) >= std::max(1, n)) return LB_ERR;
      c.top = int(wp);
      Redraw(h);
      return 0;
    case LB_GETITEMRECT: {
      int i = int(int16_t(LOWORD(wp)));
      RECT* out = reinterpret_cast<RECT*>(lp);
      if (!out || i < 0 || i >= std::max(1, n)) return LB_ERR;
      RECT rc;
      GetClientRect(h, &rc);
      int y = i >= c.top ? ItemTop(c, i) : -(c.top - i) * c.itemHeight;
      int ih = (i < n && c.items[size_t(i)].height) ? c.items[size_t(i)].height : c.itemHeight;
      *out = RECT{0, int16_t(y), rc.right, int16_t(y + ih)};
      return 0;
    }
    case LB_SETCARETINDEX: c.caret = int(wp); Redraw(h); return 0;
    case LB_GETCARETINDEX: return c.caret;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(h);
      if (!Win(h)) return 0;
      userSelect(ItemAt(c, int16_t(HIWORD(lp))), msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_KEYDOWN: {
      int at = multi ? c.caret : c.cur;
      int to = at;
      if (wp == VK_UP) to = std::max(0, at - 1);
      else if (wp == VK_DOWN) to = std::min(n - 1, at + 1);
      else if (wp == VK_HOME) to = 0;
      else if (wp == VK_END) to = n - 1;
      else if (wp == VK_SPACE && multi) to = at;
      else return 0;
      if (multi && wp != VK_SPACE) {
        c.caret = to;
        Redraw(h);
        return 0;
      }
      if (to != at || multi) userSelect(to, false);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Redraw(h);
      if (w->style & LBS_NOTIFY) Notify(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintList(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_NCPAINT: BorderNcPaint(h); return 0;
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Win(h);
  if (!w || !w->ctl) return DefWindowProc(h, msg, wp, lp);
  ControlState& c = *w->ctl;
  bool handled;
  LRESULT r = ListCommon(h, true, msg, wp, lp, &handled);
  if (handled) return r;
  DWORD type = w->style & 0x03;
  bool editable = type == CBS_SIMPLE || type == CBS_DROPDOWN;
  Edit e{w->text, c};
  int n = int(c.items.size());
  auto select = [&](int i) {
    if (i < 0 || i >= n || i == c.cur) return;
    SendMessage(h, CB_SETCURSEL, WPARAM(i), 0);
    Notify(h, CBN_SELCHANGE);
  };
  switch (msg) {
    case WM_CREATE:
      c.itemHeight = FontHeight(h);
      if (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        Measure(h, ODT_COMBOBOX, -1, 0, c.itemHeight);
        c.itemHeight = Measure(h, ODT_COMBOBOX, 0, 0, c.itemHeight);
      }
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (editable ? DLGC_HASSETSEL : 0);
    case CB_LIMITTEXT: c.limit = wp ? int(std::min<WPARAM>(wp, 65535)) : 65535; return 1;
    case CB_GETEDITSEL: return MAKELONG(c.selStart, c.selEnd);
    case CB_SETEDITSEL:
      if (!editable) return CB_ERR;
      e.SetSel(lp);
      return 1;
    case CB_SHOWDROPDOWN:
      if (bool(wp) != c.dropped) {
        c.dropped = wp != 0;
        Notify(h, c.dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return 1;
    case CB_GETDROPPEDSTATE: return c.dropped ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT* out = reinterpret_cast<RECT*>(lp);
      if (out) GetWindowRect(h, out);
      return 1;
    }
    case WM_SETTEXT: {
      LPCSTR s = reinterpret_cast<LPCSTR>(lp);
      if (!editable) {
        LRESULT i = FindItem(h, -1, lp, true, true);
        if (i == CB_ERR) return CB_ERR;
        SendMessage(h, CB_SETCURSEL, WPARAM(i), 0);
        return 1;
      }
      w->text = s ? s : "";
      c.selStart = c.selEnd = 0;
      Redraw(h);
      return 1;
    }
    case WM_CHAR: {
      unsigned ch = unsigned(wp & 0xFF);
      if (!editable) {
        // A drop-down list jumps to the next item that starts with the character.
        std::string key(1, char(ch));
        LRESULT i = FindItem(h, c.cur, LPARAM(key.c_str()), false, true);
        if (i != CB_ERR) select(int(i));
        return 0;
      }
      if (ch == VK_BACK) {
        e.Clamp();
        if (c.selStart == c.selEnd) {
          if (c.selStart == 0) return 0;
          --c.selStart;
        }
        e.Replace("");
      } else if (ch >= 32) {
        if (!e.Replace(std::string(1, char(ch)))) return 0;
      } else {
        return 0;
      }
      Redraw(h);
      Notify(h, CBN_EDITUPDATE);
      if (Win(h)) Notify(h, CBN_EDITCHANGE);
      return 0;
    }
    case WM_KEYDOWN:
      // The field of an editable combo takes the caret keys as its edit would; the list keys stay.
      if (editable && (wp == VK_HOME || wp == VK_END || wp == VK_LEFT || wp == VK_RIGHT)) {
        e.Clamp();
        const int len = int(w->text.size());
        int at = wp == VK_HOME ? 0 : wp == VK_END ? len : wp == VK_LEFT ? std::max(0, c.selStart - 1) : std::min(len, c.selEnd + 1);
        c.selStart = c.selEnd = at;
        return 0;
      }
      if (wp == VK_UP) select(std::max(0, c.cur - 1));
      else if (wp == VK_DOWN) select(std::min(n - 1, c.cur + 1));
      else if (wp == VK_HOME) select(0);
      else if (wp == VK_END) select(n - 1);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      if (Win(h) && type != CBS_SIMPLE) SendMessage(h, CB_SHOWDROPDOWN, !c.dropped, 0);
      return 0;
    case WM_SETFOCUS:
      Redraw(h);
      Notify(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (c.dropped) SendMessage(h, CB_SHOWDROPDOWN, 0, 0);
      Redraw(h);
      if (Win(h)) Notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      int fieldH = std::min<int>(rc.bottom, c.itemHeight + 6);
      RECT field{0, 0, rc.right, int16_t(fieldH)};
      // A drop-down combo's rectangle reaches down over its list, which this layer never shows:
      // it paints only its field, so the controls under the closed list stay seen.
      HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
      FillRect(dc, type == CBS_SIMPLE ? &rc : &field, bg);
      DeleteObject(bg);
      if (OwnerDrawn(*w, true)) {
        RECT inner{2, 2, int16_t(rc.right - fieldH - 2), int16_t(fieldH - 2)};
        LPARAM data = c.cur >= 0 ? c.items[size_t(c.cur)].data : 0;
        SendDrawItem(h, dc, ODT_COMBOBOX, c.cur, ODA_DRAWENTIRE,
                     GetFocus() == h ? ODS_FOCUS | ODS_SELECTED : 0, inner, data);
      } else {
        HGDIOBJ old = SelectObject(dc, FontOf(h));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsEnabledDeep(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        RECT tr{3, 0, int16_t(rc.right - fieldH), int16_t(fieldH)};
        DrawText(dc, w->text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
      }
      HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH));
      FrameRect(dc, &field, black);
      if (type != CBS_SIMPLE) {
        RECT btn{int16_t(rc.right - fieldH), 0, rc.right, int16_t(fieldH)};
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &btn, face);
        DeleteObject(face);
        FrameRect(dc, &btn, black);
        int cx = (btn.left + btn.right) / 2, cy = fieldH / 2;
        POINT tri[3] = {{int16_t(cx - 4), int16_t(cy - 2)}, {int16_t(cx + 4), int16_t(cy - 2)},
                        {int16_t(cx), int16_t(cy + 2)}};
        HGDIOBJ ob = SelectObject(dc, black);
        Polygon(dc, tri, 3);
        SelectObject(dc, ob);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

// ---- Scroll bars ----------------------------------------------------------------------------

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Win(h);
  if (!w || !w->ctl) return DefWindowProc(h, msg, wp, lp);
  ControlState& c = *w->ctl;
  bool vert = w->style & SBS_VERT;
  auto notify = [&](int code) {
    if (Window* p = Win(w->parent))
      SendMessage(p->handle, vert ? WM_VSCROLL : WM_HSCROLL, WPARAM(code), MAKELPARAM(c.pos, h));
  };
  switch (msg) {
    case WM_LBUTTONDOWN: {
      RECT rc;
      GetClientRect(h, &rc);
      int at = vert ? int16_t(HIWORD(lp)) : int16_t(LOWORD(lp));
      int len = vert ? rc.bottom : rc.right;
      int arrow = std::min(17, len / 3);
      int code = at < arrow ? SB_LINEUP : at >= len - arrow ? SB_LINEDOWN
                 : at < len / 2 ? SB_PAGEUP : SB_PAGEDOWN;
      notify(code);
      if (Win(h)) notify(SB_ENDSCROLL);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wp == VK_UP || wp == VK_LEFT) notify(SB_LINEUP);
      else if (wp == VK_DOWN || wp == VK_RIGHT) notify(SB_LINEDOWN);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      HBRUSH tr = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
      FillRect(dc, &rc, tr);
      DeleteObject(tr);
      FrameRect(dc, &rc, HBRUSH(GetStockObject(BLACK_BRUSH)));
      int len = vert ? rc.bottom : rc.right;
      int span = std::max(1, c.maxPos - c.minPos);
      int thumb = vert ? rc.right : rc.bottom;
      int at = (len - thumb) * (c.pos - c.minPos) / span;
      RECT t = vert ? RECT{0, int16_t(at), rc.right, int16_t(at + thumb)}
                    : RECT{int16_t(at), 0, int16_t(at + thumb), rc.bottom};
      HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      FillRect(dc, &t, face);
      DeleteObject(face);
      FrameRect(dc, &t, HBRUSH(GetStockObject(BLACK_BRUSH)));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

void RegisterBuiltinClasses() {
  UserState& u = U();
  auto add = [&](const char* name, WNDPROC proc, CtlKind kind, int extra) {
    WndClass c;
    c.name = name;
    c.wc.lpfnWndProc = proc;
    c.wc.cbWndExtra = extra;
    c.wc.hbrBackground = 0;
    c.control = kind;
    c.builtin = true;
    std::string key = name;
    for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    u.classes[key] = c;
  };
  add("Button", ButtonProc, CtlKind::Button, 0);
  add("Edit", EditProc, CtlKind::Edit, 0);
  add("Static", StaticProc, CtlKind::Static, 0);
  add("ListBox", ListBoxProc, CtlKind::ListBox, 0);
  add("ComboBox", ComboBoxProc, CtlKind::ComboBox, 0);
  add("ScrollBar", ScrollBarProc, CtlKind::ScrollBar, 0);
  // The host's own scroll bar class (palettes and lists make theirs of it): a scroll bar.
  add("FWScrollBarClass", ScrollBarProc, CtlKind::ScrollBar, 0);
  add("#32770", DefDlgProc, CtlKind::None, DLGWINDOWEXTRA);
}

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

extern "C" {

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  int old;
  if (bar == SB_CTL) {
    if (!w->ctl || w->ctl->kind != CtlKind::ScrollBar) return 0;
    old = w->ctl->pos;
    w->ctl->pos = std::clamp(pos, w->ctl->minPos, std::max(w->ctl->minPos, w->ctl->maxPos));
  } else if (bar == SB_HORZ || bar == SB_VERT) {
    old = w->sbPos[bar];
    w->sbPos[bar] = std::clamp(pos, w->sbMin[bar], std::max(w->sbMin[bar], w->sbMax[bar]));
  } else {
    return 0;
  }
  if (redraw) {
    w->ncInvalid = true;
    Invalidate(hwnd, nullptr, true, false);
  }
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (bar == SB_CTL) return w->ctl && w->ctl->kind == CtlKind::ScrollBar ? w->ctl->pos : 0;
  if (bar == SB_HORZ || bar == SB_VERT) return w->sbPos[bar];
  return 0;
}

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  Window* w = Win(hwnd);
  if (!w) return;
  if (bar == SB_CTL) {
    if (!w->ctl || w->ctl->kind != CtlKind::ScrollBar) return;
    w->ctl->minPos = minPos;
    w->ctl->maxPos = maxPos;
    w->ctl->pos = std::clamp(w->ctl->pos, minPos, std::max(minPos, maxPos));
  } else if (bar == SB_HORZ || bar == SB_VERT) {
    w->sbMin[bar] = minPos;
    w->sbMax[bar] = maxPos;
    w->sbPos[bar] = std::clamp(w->sbPos[bar], minPos, std::max(minPos, maxPos));
  }
  if (redraw) Invalidate(hwnd, nullptr, true, false);
}

void GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  Window* w = Win(hwnd);
  int lo = 0, hi = 0;
  if (w && bar == SB_CTL && w->ctl && w->ctl->kind == CtlKind::ScrollBar) {
    lo = w->ctl->minPos;
    hi = w->ctl->maxPos;
  } else if (w && (bar == SB_HORZ || bar == SB_VERT)) {
    lo = w->sbMin[bar];
    hi = w->sbMax[bar];
  }
  if (minPos) *minPos = lo;
  if (maxPos) *maxPos = hi;
}

}  // extern "C"

namespace dxwin {
void SetListBoxCapacity(size_t items) { detail::ListCapacity() = items ? items : 32767; }
}  // namespace dxwin
