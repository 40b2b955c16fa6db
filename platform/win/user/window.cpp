// Window classes, windows, their geometry and words, focus, capture, painting, hooks and
// sending messages.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "user_internal.h"

namespace dxwin::detail {

// Made on first use; the standard control classes are registered right after, through U().
UserState& U() {
  // The pointer is set before the built-in classes are registered. That registration calls U()
  // again, which must find the state in place and not start over.
  static UserState* s = nullptr;
  if (!s) {
    s = new UserState;
    RegisterBuiltinClasses();
  }
  return *s;
}

namespace {

std::string Lower(std::string s) {
  // The cast keeps characters above 127 from reaching tolower as negative numbers, for which its
  // behaviour is undefined.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Makes the key of the class table, so names match without regard to case: "DxTestWindow" becomes
// "dxtestwindow". A small integer passed as a name becomes "#" and its number. That test has to
// come before the pointer is read as text.
std::string ClassKey(LPCSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(uintptr_t(name));
  return Lower(name);
}

// Height in pixels that a caption adds to the top inset. WM_NCPAINT fills one row less, and
// GetSystemMetrics reports one more.
constexpr int kCaption = 19;

}  // namespace

// Finds the record behind a handle, or null for 0 and for a window that is gone. The table owns
// the record, and DestroyWindow frees it. A message handler may destroy any window, so code here
// looks the handle up again after sending a message.
Window* Win(HWND h) {
  if (h == 0) return nullptr;
  auto& m = U().windows;
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second.get();
}

bool IsDialogWindow(HWND h) {
  Window* w = Win(h);
  return w && w->dlg;
}

// Works out how much of each side the frame takes, which is the difference between the window's
// rectangle and its client area. With a caption, a thick frame and a menu the top is 4 + 19 + 18 =
// 41; with a caption alone it is 1 + 19 = 20. Scroll bars add 17 at the right or the bottom.
void FrameInsets(const Window& w, int* l, int* t, int* r, int* b) {
  int f = 0, top = 0;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set. Testing for
  // any bit would take a plain border for a caption.
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    f = (w.style & WS_THICKFRAME) || (w.style & DS_MODALFRAME && w.dlg) ||
                (w.exStyle & WS_EX_DLGMODALFRAME)
            ? 4
            : 1;
    top = kCaption;
  } else if (w.style & (WS_DLGFRAME | WS_THICKFRAME)) {
    f = 4;
  } else if (w.style & WS_BORDER) {
    f = 1;
  }
  // A child has no menu bar, so the 18 pixels are for top-level windows.
  if (!(w.style & WS_CHILD) && w.menu) top += 18;
  *l = f;
  *t = f + top;
  *r = f + ((w.style & WS_VSCROLL) ? 17 : 0);
  *b = f + ((w.style & WS_HSCROLL) ? 17 : 0);
}

// The result is clamped at zero, so a window smaller than its own frame has an empty client area
// and not a negative one.
void ClientSize(const Window& w, int* cw, int* ch) {
  int l, t, r, b;
  FrameInsets(w, &l, &t, &r, &b);
  *cw = std::max(0, w.w - l - r);
  *ch = std::max(0, w.h - t - b);
}

// Screen position of the client area's corner. A child's x and y count from its parent's client
// area, so the parents' origins are added by recursion. A pop-up also keeps its owner in parent,
// but its position is already on the screen; the WS_CHILD test keeps the owner out of the sum.
POINT ClientOrigin(const Window& w) {
  int l, t, r, b;
  FrameInsets(w, &l, &t, &r, &b);
  int x = w.x + l, y = w.y + t;
  if (Window* p = Win(w.parent); p && (w.style & WS_CHILD)) {
    POINT o = ClientOrigin(*p);
    x += o.x;
    y += o.y;
  }
  return POINT{int16_t(x), int16_t(y)};
}

namespace {
// Window rectangle on the screen.
void ScreenRect(const Window& w, int* x, int* y) {
  *x = w.x;
  *y = w.y;
  // The window's own insets are not added, unlike in ClientOrigin, so the two results differ by
  // the left and top parts of the frame.
  if (Window* p = Win(w.parent); p && (w.style & WS_CHILD)) {
    POINT o = ClientOrigin(*p);
    *x += o.x;
    *y += o.y;
  }
}
}  // namespace

// Climbs from a child to the window that stands in the top-level list. A top-level window gives
// itself, and an unknown handle gives 0.
HWND TopLevelOf(HWND h) {
  Window* w = Win(h);
  while (w && (w->style & WS_CHILD) && Win(w->parent)) w = Win(w->parent);
  return w ? w->handle : 0;
}

// A window shows only if it and every ancestor have WS_VISIBLE. The climb ends at the first window
// that is not a child, so a hidden owner does not hide its pop-up. An unknown handle skips the
// loop, and the last line makes it false.
bool IsVisibleDeep(HWND h) {
  for (Window* w = Win(h); w; w = (w->style & WS_CHILD) ? Win(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return Win(h) != nullptr;
}

// One marked ancestor is enough, so marking a top-level window holds back painting for its whole
// tree.
bool IsUnseenDeep(HWND h) {
  for (Window* w = Win(h); w; w = (w->style & WS_CHILD) ? Win(w->parent) : nullptr)
    if (w->unseen) return true;
  return false;
}

// Unlike IsWindowEnabled, which reads the window's own bit, this also fails for an enabled control
// in a disabled parent. SetFocus relies on it.
bool IsEnabledDeep(HWND h) {
  for (Window* w = Win(h); w; w = (w->style & WS_CHILD) ? Win(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return false;
  return Win(h) != nullptr;
}

CtlKind ControlKind(const Window& w) {
  if (w.ctl) return w.ctl->kind;
  return CtlKind::None;
}

namespace {
// One step of a hash in which order counts: mixing a and then b generally gives another value than
// b and then a. GeometryStamp needs this for children and for the stacking order.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}
}  // namespace

// A summary of everything the visible regions depend on: each window's place, size, styles,
// parent, menu and children in order, and the stacking of the top-level windows. Drawing keeps
// a window's region until this changes (a sum over the windows, so their order in the table
// does not matter).
uint64_t GeometryStamp() {
  uint64_t sum = 0;
  for (const auto& [handle, w] : U().windows) {
    uint64_t h = Mix(0, handle);
    for (uint64_t v : {uint64_t(w->parent), uint64_t(w->style), uint64_t(w->exStyle), uint64_t(uint32_t(w->x)),
                       uint64_t(uint32_t(w->y)), uint64_t(uint32_t(w->w)), uint64_t(uint32_t(w->h)),
                       uint64_t(w->menu != 0), uint64_t(w->dlg != nullptr)}) {
      h = Mix(h, v);
    }
    for (HWND c : w->children) h = Mix(h, c);
    sum += h;
  }
  uint64_t order = 0;
  for (HWND t : U().topLevel) order = Mix(order, t);
  return Mix(sum, order);
}

// What a window's DC may touch: its area, within every ancestor's client area, less the
// top-level windows above it and, where the styles ask for it, siblings above and children.
bool WindowSurfaceGeometry(HWND hwnd, bool whole, int* ox, int* oy, Region* vis) {
  // Sets where a DC's (0, 0) lies on the screen and which pixels it may touch. Only an unknown
  // handle gives false; 0 means the whole screen.
  if (hwnd == 0) {
    *ox = *oy = 0;
    *vis = Region::FromRect(0, 0, kScreenWidth, kScreenHeight);
    return true;
  }
  Window* w = Win(hwnd);
  if (!w) return false;
  int sx, sy;
  ScreenRect(*w, &sx, &sy);
  int l, t, r, b;
  FrameInsets(*w, &l, &t, &r, &b);
  // A DC for the whole window starts at the outer corner, one for the client area inside the
  // frame. For a window at (10, 10) with a one-pixel border that is (10, 10) or (11, 11).
  if (whole) {
    *ox = sx;
    *oy = sy;
  } else {
    *ox = sx + l;
    *oy = sy + t;
  }
  // A hidden window still gets a DC with a proper origin; the empty region means that drawing on
  // it has no effect.
  if (!IsVisibleDeep(hwnd)) {
    *vis = Region();
    return true;
  }
  Region v = whole ? Region::FromRect(sx, sy, sx + w->w, sy + w->h)
                   : Region::FromRect(sx + l, sy + t, sx + w->w - r, sy + w->h - b);
  for (Window* p = (w->style & WS_CHILD) ? Win(w->parent) : nullptr; p;
       p = (p->style & WS_CHILD) ? Win(p->parent) : nullptr) {
    // Each ancestor cuts the area down to its client area, so a child that sticks out of its
    // parent doesn't draw there.
    POINT o = ClientOrigin(*p);
    int cw, ch;
    ClientSize(*p, &cw, &ch);
    v = Combine(v, Region::FromRect(o.x, o.y, o.x + cw, o.y + ch), RGN_AND);
  }
  // Top-level windows above this one's top-level window.
  HWND top = TopLevelOf(hwnd);
  // The list runs from the topmost window down, so what comes before this tree's own top-level
  // window lies above it. With A, B, C in the list, a window in B loses the area of A but not that
  // of C.
  for (HWND above : U().topLevel) {
    if (above == top) break;
    Window* a = Win(above);
    if (!a || !(a->style & WS_VISIBLE)) continue;
    v = Combine(v, Region::FromRect(a->x, a->y, a->x + a->w, a->y + a->h), RGN_DIFF);
  }
  // Takes away the other window's full rectangle, frame included, and not just its client area.
  auto cut = [&](const Window& c) {
    if (!(c.style & WS_VISIBLE)) return;
    int cx, cy;
    ScreenRect(c, &cx, &cy);
    v = Combine(v, Region::FromRect(cx, cy, cx + c.w, cy + c.h), RGN_DIFF);
  };
  if ((w->style & WS_CHILD) && (w->style & WS_CLIPSIBLINGS)) {
    if (Window* p = Win(w->parent)) {
      // Earlier siblings lie above later ones. Stopping at the window itself leaves out those
      // beneath it.
      for (HWND s : p->children) {
        if (s == hwnd) break;
        if (Window* sw = Win(s)) cut(*sw);
      }
    }
  }
  if (w->style & WS_CLIPCHILDREN)
    for (HWND c : w->children)
      if (Window* cw = Win(c)) cut(*cw);
  *vis = std::move(v);
  return true;
}

// Adds to what a window must repaint and, when asked, to what its children must. The pending area
// is one rectangle, so two separate pieces grow into the box around both: (0, 0, 10, 10) and (50,
// 50, 60, 60) become (0, 0, 60, 60).
void Invalidate(HWND h, const RECT* rect, bool erase, bool children) {
  Window* w = Win(h);
  if (!w) return;
  int cw, ch;
  ClientSize(*w, &cw, &ch);
  RECT r{0, 0, int16_t(cw), int16_t(ch)};
  if (rect) IntersectRect(&r, &r, rect);
  if (!IsRectEmpty(&r)) {
    if (w->invalid)
      UnionRect(&w->inv, &w->inv, &r);
    else
      w->inv = r;
    w->invalid = true;
    // Once erasing has been asked for, it stays pending until a paint takes it; a later call
    // without erase doesn't withdraw it.
    w->erase = w->erase || erase;
  }
  // With WS_CLIPCHILDREN the parent's drawing leaves the children's areas alone, so they have
  // nothing to repair.
  if (!children || (w->style & WS_CLIPCHILDREN)) return;
  for (HWND c : w->children) {
    Window* cw2 = Win(c);
    if (!cw2) continue;
    RECT cr{int16_t(cw2->x), int16_t(cw2->y), int16_t(cw2->x + cw2->w), int16_t(cw2->y + cw2->h)};
    RECT hit;
    if (!IntersectRect(&hit, &cr, &r)) continue;
    // The hit area goes from the parent's client coordinates to the child's in two steps: first to
    // the child's corner, then back by its frame. For a child at (10, 20) with a one-pixel border,
    // (10, 20, 30, 40) becomes (0, 0, 20, 20) and then (-1, -1, 19, 19). The recursive call clips
    // off the negative part.
    OffsetRect(&hit, -cw2->x, -cw2->y);
    POINT o = ClientOrigin(*cw2);
    int sx, sy;
    ScreenRect(*cw2, &sx, &sy);
    OffsetRect(&hit, sx - o.x, sy - o.y);
    cw2->ncInvalid = true;
    Invalidate(c, &hit, erase, true);
  }
}

// Reports a control's event to its parent as WM_COMMAND, with the number in wParam and the handle
// and code packed into lParam. The parent's procedure runs before this returns and may destroy the
// control, so a caller should look its window up again.
void Notify(HWND control, WORD code) {
  Window* w = Win(control);
  if (!w || !w->parent) return;
  SendMessage(w->parent, WM_COMMAND, w->id, MAKELPARAM(control, code));
}

void ScriptError(const std::string& what) {
  // The total is counted apart from the list, which KeepShown manages.
  KeepShown(U().shown.scriptErrors, what);
  ++U().shown.scriptErrorsTotal;
}
void ScriptError(const Action& action, const std::string& what) {
  ScriptError(action.line > 0 ? "line " + std::to_string(action.line) + ": " + what : what);
}

// With a handler installed this returns, so the caller must still get out of its loop or recursion
// by itself. Without one the process ends here.
void Runaway(const char* what) {
  if (U().runaway) {
    U().runaway(what);
    return;
  }
  std::fprintf(stderr, "dxwin: %s\n", what);
  std::abort();
}

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

namespace {

LRESULT CallProc(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!w || !w->proc) return 0;
  return w->proc(w->handle, msg, wp, lp);
}

}  // namespace

namespace dxwin::detail {
HWND NewWindow(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
               LPVOID param, DialogState* dlg) {
  // Builds the record, links it into the stacking order and only then sends the creation messages,
  // so the procedure can already use its handle. A null dlg makes an ordinary window. The result
  // is 0 for an unknown class, a child without a live parent, no free handle, or a procedure that
  // refuses.
  UserState& u = U();
  auto it = u.classes.find(ClassKey(className));
  if (it == u.classes.end()) return 0;
  const WndClass& cls = it->second;
  // This check also guards the link step below, which uses the parent's record without testing it
  // again.
  if ((style & WS_CHILD) && !Win(parent)) return 0;
  HWND h = AllocHandle(HKind::Window);
  if (h == 0) return 0;
  auto w = std::make_unique<Window>();
  w->handle = h;
  w->className = cls.name;
  w->proc = cls.wc.lpfnWndProc;
  w->instance = instance ? instance : cls.wc.hInstance;
  w->style = style;
  w->exStyle = exStyle;
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child the menu argument is its number, cut to 16 bits.
    w->id = WORD(uintptr_t(menu));
  } else {
    // A pop-up's parent argument is its owner. It is stored in both fields: owner decides which
    // windows go when that one is destroyed, while parent serves notifications and does not affect
    // the position.
    w->owner = parent;
    w->parent = parent;
    w->menu = menu;
    // The class menu is a fallback, used when the caller gave none and the class names both a menu
    // and a module.
    if (!menu && !cls.menuName.empty() && cls.wc.hInstance) {
      // The class menu is loaded by name from the class's module.
      w->menu = LoadMenu(cls.wc.hInstance, cls.menuName.c_str());
    }
  }
  int cx = width, cy = height;
  if (x == CW_USEDEFAULT) x = 40;
  if (y == CW_USEDEFAULT) y = 40;
  if (cx == CW_USEDEFAULT) cx = 640;
  if (cy == CW_USEDEFAULT) cy = 480;
  w->x = x;
  w->y = y;
  w->w = std::max(0, cx);
  w->h = std::max(0, cy);
  // A small integer in place of a title is not a string and must not be read as one.
  w->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
  w->extra.assign(size_t(std::max(0, cls.wc.cbWndExtra)), 0);
  if (cls.control != CtlKind::None) {
    w->ctl = std::make_unique<ControlState>();
    w->ctl->kind = cls.control;
  }
  if (dlg) w->dlg = std::make_unique<DialogState>(*dlg);
  // The record itself stays where it is when the unique_ptr moves into the table, so this pointer
  // remains good until a message can destroy the window.
  Window* raw = w.get();
  u.windows[h] = std::move(w);
  if (style & WS_CHILD) {
    Win(parent)->children.push_back(h);  // later siblings lie below earlier ones
  } else {
    // A new top-level window starts above all others.
    u.topLevel.insert(u.topLevel.begin(), h);
  }
  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = raw->instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = raw->w;
  cs.cy = raw->h;
  cs.x = raw->x;
  cs.y = raw->y;
  cs.style = LONG(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A zero from WM_NCCREATE or -1 from WM_CREATE refuses the window; after the first refusal
  // WM_CREATE is not sent. The structure lives on this stack frame, so a procedure must copy what
  // it wants to keep.
  if (!SendMessage(h, WM_NCCREATE, 0, LPARAM(&cs)) || SendMessage(h, WM_CREATE, 0, LPARAM(&cs)) == -1) {
    DestroyWindow(h);
    return 0;
  }
  // The creation handlers may have destroyed the window or changed its styles, so both are read
  // afresh.
  if (Win(h) && (Win(h)->style & WS_VISIBLE)) {
    Win(h)->ncInvalid = true;
    Invalidate(h, nullptr, true, true);
  }
  return h;
}

}  // namespace dxwin::detail

namespace {

// Takes the window out of its parent's children or out of the top-level list. The list is chosen
// by w->parent, so this must run before the parent is changed and while the record still exists.
void Unlink(Window* w) {
  UserState& u = U();
  if (Window* p = Win(w->parent); p && (w->style & WS_CHILD)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w->handle), c.end());
  } else {
    auto& t = u.topLevel;
    t.erase(std::remove(t.begin(), t.end(), w->handle), t.end());
  }
}

// Windows below a hidden, moved or destroyed one must paint what it uncovered.
void Uncover(int sx, int sy, int width, int height, HWND parent, bool child) {
  RECT area{int16_t(sx), int16_t(sy), int16_t(sx + width), int16_t(sy + height)};
  // The area is in screen coordinates and is shifted into those of each receiver. For a child, the
  // parent is enough, because Invalidate passes the area on to the siblings inside it.
  if (child) {
    Window* p = Win(parent);
    if (!p) return;
    POINT o = ClientOrigin(*p);
    RECT local = area;
    OffsetRect(&local, -o.x, -o.y);
    Invalidate(parent, &local, true, true);
    return;
  }
  // Every top-level window is offered the area, and Invalidate clips away what it doesn't cover.
  // Frames are marked without such a test, so they are all drawn again.
  for (HWND t : U().topLevel) {
    Window* tw = Win(t);
    if (!tw) continue;
    POINT o = ClientOrigin(*tw);
    RECT local = area;
    OffsetRect(&local, -o.x, -o.y);
    tw->ncInvalid = true;
    Invalidate(t, &local, true, true);
  }
}

}  // namespace

extern "C" {

// A name can be taken over from a built-in class, but a second registration of the program's own
// class fails.
BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return FALSE;
  UserState& u = U();
  std::string key = ClassKey(wc->lpszClassName);
  auto it = u.classes.find(key);
  if (it != u.classes.end() && !it->second.builtin) return FALSE;
  WndClass c;
  c.name = IS_INTRESOURCE(wc->lpszClassName) ? key : wc->lpszClassName;
  c.wc = *wc;
  // The caller's strings may go away after the call. The names are kept as copies, and the
  // pointers are cleared so that nothing reads them later.
  c.wc.lpszClassName = nullptr;
  c.wc.lpszMenuName = nullptr;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c.menuName = wc->lpszMenuName;
  u.classes[key] = std::move(c);
  return TRUE;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
  UserState& u = U();
  auto it = u.classes.find(ClassKey(className));
  if (it == u.classes.end() || it->second.builtin) return FALSE;
  // A class in use must stay, because its windows look up their background and class data by name.
  for (const auto& [h, w] : u.windows)
    if (Lower(w->className) == it->first) return FALSE;
  u.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* out) {
  UserState& u = U();
  auto it = u.classes.find(ClassKey(className));
  if (it == u.classes.end() || !out) return FALSE;
  *out = it->second.wc;
  // The stored record has no name pointer, so the caller gets back the one it passed in.
  out->lpszClassName = className;
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
  Window* w = Win(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // The size includes the closing zero. With room for 4, "DxTestWindow" is cut to "DxT" and the
  // result is 3.
  int n = std::min(int(w->className.size()), size - 1);
  std::memcpy(buffer, w->className.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param) {
  return NewWindow(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                   instance, param, nullptr);
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return NewWindow(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                   param, nullptr);
}

// Tears a window down from the outside in: owned pop-ups, WM_DESTROY, children, WM_NCDESTROY, then
// the record. After each message the handle is looked up again. The destroying flag makes a second
// call from one of these handlers return FALSE instead of starting over.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w || w->destroying) return FALSE;
  UserState& u = U();
  w->destroying = true;
  // The dialog is recorded while its controls still exist.
  if (w->dlg) RecordDialog(hwnd);
  // Place, size and visibility are noted now because Uncover needs them after the record has been
  // freed.
  int sx, sy;
  ScreenRect(*w, &sx, &sy);
  bool wasVisible = IsVisibleDeep(hwnd);
  bool child = w->style & WS_CHILD;
  HWND parent = w->parent;
  int ww = w->w, wh = w->h;
  // Owned pop-ups go first, as they would with their owner.
  std::vector<HWND> owned;
  // The owned windows are gathered first, since each DestroyWindow changes the list being walked.
  for (HWND t : u.topLevel)
    if (Window* tw = Win(t); tw && tw->owner == hwnd && t != hwnd) owned.push_back(t);
  for (HWND o : owned) DestroyWindow(o);
  // The children are still alive during WM_DESTROY, so a handler can read its controls one last
  // time.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  w = Win(hwnd);
  if (!w) return TRUE;
  // A copy, because each child removes itself from the original list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) DestroyWindow(c);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  w = Win(hwnd);
  if (!w) return TRUE;
  // From here on no message is sent before the record goes. Whatever still names the handle is
  // cleared, so that input, timers and the clipboard don't refer to a dead window.
  if (u.focus == hwnd) u.focus = 0;
  if (u.active == hwnd) {
    u.active = 0;
    u.focusReleased = false;  // the window that let go of the focus is gone
  }
  if (u.capture == hwnd) u.capture = 0;
  if (u.clipOwner == hwnd) u.clipOwner = 0;
  u.timers.erase(std::remove_if(u.timers.begin(), u.timers.end(),
                                [&](const Timer& t) { return t.hwnd == hwnd; }),
                 u.timers.end());
  u.dialogs.erase(std::remove(u.dialogs.begin(), u.dialogs.end(), hwnd), u.dialogs.end());
  if (w->menu && !child) DestroyMenu(w->menu);
  // The font made for a dialog's template goes with the dialog (its controls are gone by now).
  if (w->dlg && w->dlg->font) {
    DeleteObject(w->dlg->font);
    w->dlg->font = 0;
  }
  // Unlink reads the record, so it comes before the erase that frees it. Freeing the handle
  // follows, once no table holds it.
  Unlink(w);
  u.windows.erase(hwnd);
  FreeHandle(hwnd);
  if (wasVisible) Uncover(sx, sy, ww, wh, parent, child);
  if (!child && u.active == 0) {
    // The topmost visible window becomes active. The field is set directly, so it gets no
    // WM_ACTIVATE.
    for (HWND t : u.topLevel)
      if (Window* tw = Win(t); tw && (tw->style & WS_VISIBLE)) {
        u.active = t;
        break;
      }
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Win(hwnd) ? TRUE : FALSE; }
BOOL IsWindowVisible(HWND hwnd) { return IsVisibleDeep(hwnd) ? TRUE : FALSE; }
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Win(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Climbs through the parents, so grandchildren count too. A window is not its own child, and an
// owned pop-up is not a child of its owner.
BOOL IsChild(HWND parent, HWND hwnd) {
  for (Window* w = Win(hwnd); w && (w->style & WS_CHILD); w = Win(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = Win(child);
  if (!w || !(w->style & WS_CHILD) || !Win(newParent)) return 0;
  HWND old = w->parent;
  // Unlinking must happen under the old parent. The child joins the end of the new parent's list,
  // beneath its siblings, and its x and y now count from the new client area.
  Unlink(w);
  w->parent = newParent;
  Win(newParent)->children.push_back(child);
  Invalidate(child, nullptr, true, true);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  // Both lists run from top to bottom, so GW_HWNDNEXT is the window just beneath and GW_HWNDPREV
  // the one just above. At either end the answer is 0.
  const std::vector<HWND>* list = nullptr;
  if ((w->style & WS_CHILD) && Win(w->parent))
    list = &Win(w->parent)->children;
  else
    list = &U().topLevel;
  if (list->empty()) return 0;
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return (it == list->end() || it + 1 == list->end()) ? 0 : *(it + 1);
    case GW_HWNDPREV: return (it == list->end() || it == list->begin()) ? 0 : *(it - 1);
    default: return 0;
  }
}

// The desktop has no window of its own here; handle 0 stands for it (GetDC(0) is the screen).
HWND GetDesktopWindow(void) { return 0; }

HWND GetActiveWindow(void) { return U().active; }

// Any window of a tree stands for its top-level window. The new state is in place before the
// messages go out, so a handler asking GetActiveWindow sees the new window. An unknown handle
// changes nothing.
HWND SetActiveWindow(HWND hwnd) {
  UserState& u = U();
  HWND old = u.active;
  HWND top = TopLevelOf(hwnd);
  if (!top) return old;
  u.active = top;
  if (old != top) {
    if (old) SendMessage(old, WM_ACTIVATE, 0, MAKELPARAM(top, 0));
    SendMessage(top, WM_ACTIVATE, 1, MAKELPARAM(old, 0));
  }
  return old;
}

HWND GetFocus(void) { return U().focus; }

HWND SetFocus(HWND hwnd) {
  UserState& u = U();
  HWND old = u.focus;
  if (hwnd != 0 && !Win(hwnd)) return 0;
  // Set before the comparison with the old focus, so that letting go counts even when no window
  // had the focus.
  if (hwnd == 0) u.focusReleased = true;
  if (hwnd == old) return old;
  // A refusal changes nothing: the old window keeps the focus and gets no message.
  if (hwnd && !IsEnabledDeep(hwnd)) return 0;
  u.focus = hwnd;
  u.focusReleased = hwnd == 0;
  if (old && Win(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  if (u.focus != hwnd) return old;  // the kill-focus handler moved the focus itself
  if (hwnd) {
    HWND top = TopLevelOf(hwnd);
    // A window outside the active tree brings its own top-level window along, here without a
    // WM_ACTIVATE.
    if (top && top != u.active) u.active = top;
    // The dialog a control belongs to remembers it, and gives the focus back to it when the
    // dialog itself is focused again (activation), as the dialog manager does.
    for (HWND p = Win(hwnd)->parent; p && Win(p); p = Win(p)->parent) {
      if (Win(p)->dlg) {
        Win(p)->dlg->lastFocus = hwnd;
        break;
      }
    }
    SendMessage(hwnd, WM_SETFOCUS, old, 0);
  }
  return old;
}

HWND GetCapture(void) { return U().capture; }

HWND SetCapture(HWND hwnd) {
  UserState& u = U();
  HWND old = u.capture;
  // An unknown handle ends the capture instead of storing a window that doesn't exist.
  u.capture = Win(hwnd) ? hwnd : 0;
  u.emptyReleases = 0;
  return old;
}

void ReleaseCapture(void) { U().capture = 0; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Win(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // When the state already matches, nothing is sent or repainted. For an enabled window and enable
  // TRUE, wasDisabled is FALSE, the two sides agree and FALSE is returned.
  if (bool(enable) == !wasDisabled) return wasDisabled;
  if (enable)
    w->style &= ~DWORD(WS_DISABLED);
  else
    w->style |= WS_DISABLED;
  // The focus is dropped when it is on this window or inside it. No WM_KILLFOCUS goes out, and
  // this does not count as letting go on purpose, as SetFocus(0) would.
  if (!enable && U().focus && (U().focus == hwnd || IsChild(hwnd, U().focus))) U().focus = 0;
  SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  Invalidate(hwnd, nullptr, true, true);
  return wasDisabled;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Win(hwnd);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  if (bool(was) == show) return was;
  // The message goes out while the window still has its old visibility, and its handler may
  // destroy the window.
  SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  w = Win(hwnd);
  if (!w) return was;
  if (show) {
    w->style |= WS_VISIBLE;
    w->ncInvalid = true;
    Invalidate(hwnd, nullptr, true, true);
    // Showing a top-level window also activates it, except with the commands that ask for no
    // activation.
    if (!(w->style & WS_CHILD) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
        cmd != SW_SHOWMINNOACTIVE)
      SetActiveWindow(hwnd);
  } else {
    int sx, sy;
    ScreenRect(*w, &sx, &sy);
    w->style &= ~DWORD(WS_VISIBLE);
    if (U().focus && (U().focus == hwnd || IsChild(hwnd, U().focus))) U().focus = 0;
    Uncover(sx, sy, w->w, w->h, w->parent, w->style & WS_CHILD);
  }
  return was;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Win(hwnd);
  if (!w) return FALSE;
  int sx, sy;
  ScreenRect(*w, &sx, &sy);
  int ow = w->w, oh = w->h;
  // Both tests compare with the old values, so they must come before the fields are changed. The
  // old screen rectangle above is taken early for the same reason.
  bool moved = !(flags & SWP_NOMOVE) && (x != w->x || y != w->y);
  bool sized = !(flags & SWP_NOSIZE) && (cx != w->w || cy != w->h);
  if (!(flags & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    w->w = std::max(0, cx);
    w->h = std::max(0, cy);
  }
  if (!(flags & SWP_NOZORDER)) {
    std::vector<HWND>& list =
        (w->style & WS_CHILD) && Win(w->parent) ? Win(w->parent)->children : U().topLevel;
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    if (insertAfter == HWND_BOTTOM) {
      list.push_back(hwnd);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
               insertAfter == HWND_NOTOPMOST) {
      list.insert(list.begin(), hwnd);
    } else {
      auto it = std::find(list.begin(), list.end(), insertAfter);
      list.insert(it == list.end() ? list.begin() : it + 1, hwnd);
    }
  }
  bool visible = IsVisibleDeep(hwnd);
  if (moved || sized || !(flags & SWP_NOZORDER)) {
    // The new geometry is already in place, so the windows beneath are asked to paint the area
    // that was left, measured by the old rectangle.
    if (visible && !(flags & SWP_NOREDRAW)) Uncover(sx, sy, ow, oh, w->parent, w->style & WS_CHILD);
    if (moved) {
      int cxw, cyw;
      ClientSize(*w, &cxw, &cyw);
      SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
    }
    // The WM_MOVE handler may have destroyed the window, so the handle is checked before each
    // further use. WM_SIZE carries the size of the client area, not of the window.
    if (sized && Win(hwnd)) {
      int cw, ch;
      ClientSize(*Win(hwnd), &cw, &ch);
      SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(cw, ch));
    }
    if (Win(hwnd) && visible && !(flags & SWP_NOREDRAW)) {
      Win(hwnd)->ncInvalid = true;
      Invalidate(hwnd, nullptr, true, true);
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  // The zeros are ignored because of the flags; just the stacking changes, and the window is not
  // activated.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (hwnd == 0) {
    *rect = RECT{0, 0, int16_t(kScreenWidth), int16_t(kScreenHeight)};
    return;
  }
  Window* w = Win(hwnd);
  if (!w) return;
  int sx, sy;
  ScreenRect(*w, &sx, &sy);
  *rect = RECT{int16_t(sx), int16_t(sy), int16_t(sx + w->w), int16_t(sy + w->h)};
}

void GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (hwnd == 0) {
    *rect = RECT{0, 0, int16_t(kScreenWidth), int16_t(kScreenHeight)};
    return;
  }
  Window* w = Win(hwnd);
  if (!w) return;
  int cw, ch;
  ClientSize(*w, &cw, &ch);
  *rect = RECT{0, 0, int16_t(cw), int16_t(ch)};
}

void ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Win(hwnd);
  if (!w || !point) return;
  POINT o = ClientOrigin(*w);
  point->x = int16_t(point->x - o.x);
  point->y = int16_t(point->y - o.y);
}

void ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Win(hwnd);
  if (!w || !point) return;
  POINT o = ClientOrigin(*w);
  point->x = int16_t(point->x + o.x);
  point->y = int16_t(point->y + o.y);
}

void MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  if (!points) return;
  for (UINT i = 0; i < count; ++i) {
    // Each point goes through screen coordinates. A 0 on either side stands for the screen, and
    // that half of the conversion is skipped.
    if (from) ClientToScreen(from, &points[i]);
    if (to) ScreenToClient(to, &points[i]);
  }
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Window* p = Win(parent);
  if (!p) return 0;
  int cw, ch;
  ClientSize(*p, &cw, &ch);
  // The point is in the parent's client coordinates. Outside the client area the answer is 0;
  // inside it but on no visible child, it is the parent itself. Only direct children are searched,
  // unlike in WindowFromPoint.
  if (point.x < 0 || point.y < 0 || point.x >= cw || point.y >= ch) return 0;
  for (HWND c : p->children) {
    Window* w = Win(c);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (point.x >= w->x && point.x < w->x + w->w && point.y >= w->y && point.y < w->y + w->h)
      return c;
  }
  return parent;
}

// The topmost visible window at the point, down to the deepest child, hidden ones skipped.
HWND WindowFromPoint(POINT point) {
  for (HWND t : U().topLevel) {
    Window* w = Win(t);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (point.x < w->x || point.x >= w->x + w->w || point.y < w->y || point.y >= w->y + w->h)
      continue;
    HWND cur = t;
    // Goes down one level per turn, taking the first visible child under the point, which is the
    // topmost. The window on which no child matches is the answer.
    for (;;) {
      Window* cw = Win(cur);
      POINT o = ClientOrigin(*cw);
      HWND next = 0;
      for (HWND c : cw->children) {
        Window* k = Win(c);
        if (!k || !(k->style & WS_VISIBLE)) continue;
        int kx = o.x + k->x, ky = o.y + k->y;
        if (point.x >= kx && point.x < kx + k->w && point.y >= ky && point.y < ky + k->h) {
          next = c;
          break;
        }
      }
      if (!next) return cur;
      cur = next;
    }
  }
  return 0;
}

LONG_PTR GetWindowLong(HWND hwnd, int index) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return LONG_PTR(w->proc);
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    default: break;
  }
  // A dialog's own slots are tried before the extra bytes, so on a dialog they hide any extra
  // bytes at the same index.
  if (w->dlg) {
    if (index == DWL_DLGPROC) return LONG_PTR(w->dlg->proc);
    if (index == DWL_MSGRESULT) return w->dlg->msgResult;
    if (index == DWL_USER) return w->dlg->user;
  }
  // All four bytes must lie inside the extra area. With 8 bytes, index 4 is the last that works
  // and 5 already gives 0.
  if (index < 0 || size_t(index) + 4 > w->extra.size()) return 0;
  // Copied byte by byte because the index need not be a multiple of four.
  LONG v;
  std::memcpy(&v, &w->extra[size_t(index)], 4);
  return v;
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLong(hwnd, index);
  // These take effect at once and send nothing. A changed style is seen by the next geometry
  // question, but nothing is repainted for it here.
  switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWL_STYLE: w->style = DWORD(value); return old;
    case GWL_EXSTYLE: w->exStyle = DWORD(value); return old;
    default: break;
  }
  if (w->dlg) {
    if (index == DWL_DLGPROC) {
      w->dlg->proc = reinterpret_cast<DLGPROC>(value);
      return old;
    }
    if (index == DWL_MSGRESULT) {
      w->dlg->msgResult = value;
      return old;
    }
    if (index == DWL_USER) {
      w->dlg->user = value;
      return old;
    }
  }
  if (index < 0 || size_t(index) + 4 > w->extra.size()) return 0;
  // The extra bytes hold 32 bits, while the procedures and dialog slots above keep the full width
  // of the value.
  LONG v = LONG(value);
  std::memcpy(&w->extra[size_t(index)], &v, 4);
  return old;
}

WORD GetWindowWord(HWND hwnd, int index) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWW_ID: return w->id;
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return GetParent(hwnd);
    default: break;
  }
  // Words share the extra bytes with the longs, so a word at index 2 is the upper part of the long
  // at 0 on a little-endian machine.
  if (index < 0 || size_t(index) + 2 > w->extra.size()) return 0;
  WORD v;
  std::memcpy(&v, &w->extra[size_t(index)], 2);
  return v;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  WORD old = GetWindowWord(hwnd, index);
  switch (index) {
    case GWW_ID: w->id = value; return old;
    case GWW_HINSTANCE: w->instance = value; return old;
    case GWW_HWNDPARENT: w->owner = value; return old;
    default: break;
  }
  if (index < 0 || size_t(index) + 2 > w->extra.size()) return 0;
  std::memcpy(&w->extra[size_t(index)], &value, 2);
  return old;
}

LONG_PTR GetClassLong(HWND hwnd, int index) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  auto it = U().classes.find(Lower(w->className));
  if (it == U().classes.end()) return 0;
  // This is the procedure the class was registered with. A subclassed window still reports it
  // here, while GetWindowLong gives the current one.
  if (index == GCL_WNDPROC) return LONG_PTR(it->second.wc.lpfnWndProc);
  return 0;
}

WORD GetClassWord(HWND hwnd, int index) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  auto it = U().classes.find(Lower(w->className));
  if (it == U().classes.end()) return 0;
  switch (index) {
    case GCW_HBRBACKGROUND: return it->second.wc.hbrBackground;
    case GCW_HCURSOR: return it->second.wc.hCursor;
    case GCW_HICON: return it->second.wc.hIcon;
    default: return 0;
  }
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The text is asked for by message, so a control or a subclass can give its own. The size tells
  // the handler how much room there is, the closing zero included.
  return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), LPARAM(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

void SetWindowText(HWND hwnd, LPCSTR text) {
  SendMessage(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : ""));
}

// Windows of "another application" (dxwin::PlaceForeignWindow) are task 2; all else is ours.
HTASK GetWindowTask(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w) return HTASK(0);
  return Lower(w->className) == "dxforeignwindow" ? HTASK(2) : HTASK(1);
}

HMENU GetMenu(HWND hwnd) {
  Window* w = Win(hwnd);
  // A child's menu argument was its number, so it has no menu to return.
  return w && !(w->style & WS_CHILD) ? w->menu : 0;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Win(hwnd);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  // Gaining or losing a menu shifts the client area by 18 pixels, so both the frame and the client
  // area are marked. The previous menu is not destroyed and stays with the caller.
  w->menu = menu;
  w->ncInvalid = true;
  Invalidate(hwnd, nullptr, true, false);
  return TRUE;
}

void DrawMenuBar(HWND hwnd) {
  if (Window* w = Win(hwnd)) w->ncInvalid = true;
}

// ---- Sending --------------------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  UserState& u = U();
  // Stops handlers that keep sending to each other before the real stack runs out. If a runaway
  // handler is installed, Runaway returns and the message is answered with 0.
  if (u.sendDepth > 4000) {
    Runaway("messages sent inside one another more than 4000 deep");
    return 0;
  }
  // The hook gets a pointer to this structure, and the call below reads it back, so a hook can
  // change the message or send it to another window.
  CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
  bool hooked = false;
  for (const Hook& h : u.hooks)
    if (h.type == WH_CALLWNDPROC) hooked = true;
  if (hooked) {
    // Walks a copy, because a hook may remove itself or add another while it runs.
    for (const Hook& h : std::vector<Hook>(u.hooks)) {
      if (h.type != WH_CALLWNDPROC) continue;
      h.proc(HC_ACTION, 0, LPARAM(&cwp));
      break;  // the first hook passes on to the next with CallNextHookEx
    }
    w = Win(cwp.hwnd);
    if (!w) return 0;
  }
  ++u.sendDepth;
  LRESULT r = CallProc(w, cwp.message, cwp.wParam, cwp.lParam);
  --u.sendDepth;
  return r;
}

// Calls the procedure directly, past the hooks and the depth count. A subclass uses it to pass on
// a message that SendMessage has already delivered.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance) { return proc; }
void FreeProcInstance(FARPROC proc) {}

BOOL InSendMessage(void) { return FALSE; }

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return 1;
    case WM_NCHITTEST: return HTCLIENT;  // windows here have no frame parts of their own to hit
    case WM_SETTEXT: {
      LPCSTR s = reinterpret_cast<LPCSTR>(lParam);
      w->text = s ? s : "";
      w->ncInvalid = true;
      // A child shows its text in its client area, so that must be painted; for a top-level window
      // the new caption is part of the frame.
      if (w->style & WS_CHILD) Invalidate(hwnd, nullptr, true, false);
      return 1;
    }
    case WM_GETTEXT: {
      LPSTR buf = reinterpret_cast<LPSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      // wParam counts the closing zero. With "Drawing" and room for 4, "Dra" is copied and 3 is
      // returned.
      size_t n = std::min(w->text.size(), size_t(wParam) - 1);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_SETFONT:
      w->font = HFONT(wParam);
      if (LOWORD(lParam)) Invalidate(hwnd, nullptr, true, false);
      return 0;
    case WM_GETFONT: return w->font;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ERASEBKGND: {
      auto it = U().classes.find(Lower(w->className));
      HBRUSH br = it == U().classes.end() ? 0 : it->second.wc.hbrBackground;
      // Without a class brush nothing is erased, and the 0 tells the painting code so.
      if (br == 0) return 0;
      HBRUSH use = br;
      bool own = false;
      // A class background is either a brush or a system colour's index plus 1. Small values are
      // taken as the latter: COLOR_WINDOW + 1 gives the window colour. The brush made for it
      // belongs to this code and is deleted below, while a class's own brush is left alone.
      if (br <= COLOR_BTNHIGHLIGHT + 1) {
        use = CreateSolidBrush(GetSysColor(br - 1));
        own = true;
      }
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(HDC(wParam), &rc, use);
      if (own) DeleteObject(use);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair does the work: BeginPaint takes the pending area and erases if that is still due,
      // and EndPaint gives back the DC.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCPAINT: {
      int l, t, r, b;
      FrameInsets(*w, &l, &t, &r, &b);
      if (l == 0 && t == 0) return 0;
      HDC dc = GetWindowDC(hwnd);
      RECT all{0, 0, int16_t(w->w), int16_t(w->h)};
      HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH));
      // A one-pixel frame is covered by the black outline below; the strips are for the thicker
      // ones.
      if (l > 1) {
        // The frame around the client area only: a caption or menu bar drawn again (a new
        // title) leaves what the client area and its children show.
        RECT strips[4] = {{0, 0, int16_t(w->w), int16_t(t)},
                          {0, int16_t(w->h - b), int16_t(w->w), int16_t(w->h)},
                          {0, int16_t(t), int16_t(l), int16_t(w->h - b)},
                          {int16_t(w->w - r), int16_t(t), int16_t(w->w), int16_t(w->h - b)}};
        for (RECT& strip : strips) FillRect(dc, &strip, frame);
      }
      FrameRect(dc, &all, black);
      if ((w->style & WS_CAPTION) == WS_CAPTION) {
        RECT cap{int16_t(l), int16_t(l), int16_t(w->w - l), int16_t(l + kCaption - 1)};
        HBRUSH cb = CreateSolidBrush(GetSysColor(U().active == hwnd || !IsWindowEnabled(hwnd)
                                                     ? COLOR_ACTIVECAPTION
                                                     : COLOR_ACTIVECAPTION));
        FillRect(dc, &cap, cb);
        DeleteObject(cb);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DrawText(dc, w->text.c_str(), -1, &cap, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
      }
      // The menu bar under the caption: the top-level items' texts, grey ones in grey.
      if (MenuObj* m = !(w->style & WS_CHILD) && w->menu ? Menu(w->menu) : nullptr) {
        // The bar starts beneath the caption, or right inside the frame if there is none, and its
        // 18 pixels match what FrameInsets reserves.
        int top = l + ((w->style & WS_CAPTION) == WS_CAPTION ? kCaption : 0);
        RECT bar{int16_t(l), int16_t(top), int16_t(w->w - l), int16_t(top + 18)};
        FillRect(dc, &bar, HBRUSH(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        int x = l + 8;
        for (const MenuItem& it : m->items) {
          if (it.flags & MF_SEPARATOR) continue;
          std::string text;
          // Each '&' marks a mnemonic and is left out, so it is neither drawn nor measured. Items
          // stand 16 pixels apart.
          for (char c : it.text) if (c != '&') text += c;
          SetTextColor(dc, GetSysColor(it.flags & (MF_GRAYED | MF_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
          TextOut(dc, x, top + 1, text.c_str(), int(text.size()));
          x += LOWORD(GetTextExtent(dc, text.c_str(), int(text.size()))) + 16;
        }
        SelectObject(dc, old);
      }
      DeleteObject(frame);
      ReleaseDC(hwnd, dc);
      return 0;
    }
    case WM_SETCURSOR: return 0;
    case WM_MOUSEACTIVATE: return 1;
    case WM_GETDLGCODE: return 0;
    case WM_CTLCOLOR: {
      SetBkColor(HDC(wParam), GetSysColor(COLOR_WINDOW));
      SetTextColor(HDC(wParam), GetSysColor(COLOR_WINDOWTEXT));
      // A stock brush, which the control must not delete.
      return GetStockObject(WHITE_BRUSH);
    }
    case WM_SYSKEYDOWN:
      // Bit 29 tells that Alt is down. Keys sent to the active window for lack of a focus are also
      // system keys, so F4 alone must not close it. The close is posted, so this key is finished
      // before the window goes.
      if (wParam == VK_F4 && (lParam & (1L << 29))) PostMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    default: return 0;
  }
}

// ---- Painting -------------------------------------------------------------------------------

void InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase) {
  // With no window given, everything is marked: the rectangle is ignored, and each top-level
  // window is invalidated with its children.
  if (hwnd == 0) {
    for (HWND t : U().topLevel) {
      if (Window* w = Win(t)) w->ncInvalid = true;
      Invalidate(t, nullptr, erase, true);
    }
    return;
  }
  Invalidate(hwnd, rect, erase, true);
}

void ValidateRect(HWND hwnd, LPCRECT rect) {
  Window* w = Win(hwnd);
  if (!w) return;
  if (!rect) {
    w->invalid = false;
    w->erase = false;
    return;
  }
  RECT r = *rect;
  // The pending area is a single rectangle, so it is dropped only when fully covered. With (0, 0,
  // 60, 60) pending, validating the left half changes nothing.
  if (r.left <= w->inv.left && r.top <= w->inv.top && r.right >= w->inv.right &&
      r.bottom >= w->inv.bottom) {
    w->invalid = false;
    w->erase = false;
  }
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  Window* w = Win(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid ? w->inv : RECT{0, 0, 0, 0};
  // Asking does not use up the area; it stays pending until a paint or a validation.
  return w->invalid ? TRUE : FALSE;
}

void UpdateWindow(HWND hwnd) { PaintNow(hwnd); }

BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN region, UINT flags) {
  if (!Win(hwnd)) return FALSE;
  // The order matters when flags are combined: marking comes first, then validating, and painting
  // sees the result of both.
  if (flags & RDW_INVALIDATE) {
    Win(hwnd)->ncInvalid = true;
    Invalidate(hwnd, rect, flags & RDW_ERASE, flags & RDW_ALLCHILDREN);
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(hwnd);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Window* w = Win(hwnd);
  if (!w || !ps) return 0;
  RECT r = w->invalid ? w->inv : RECT{0, 0, 0, 0};
  bool erase = w->erase;
  // The flags are cleared before the erase message, so an area invalidated by that handler stays
  // pending. The DC is clipped to the area taken here, which is empty if nothing was pending.
  w->invalid = false;
  w->erase = false;
  Region clip = Region::FromRect(r.left, r.top, r.right, r.bottom);
  HDC dc = NewWindowDc(hwnd, false, &clip);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = r;
  ps->fErase = erase ? FALSE : TRUE;
  if (erase && !IsRectEmpty(&r)) {
    LRESULT done = SendMessage(hwnd, WM_ERASEBKGND, dc, 0);
    ps->fErase = done ? FALSE : TRUE;
  }
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  // The DC is checked first because it may already have been freed, for instance by a handler.
  if (ps && IsDc(ps->hdc)) FreeDc(ps->hdc);
}

HDC GetDC(HWND hwnd) {
  if (hwnd != 0 && !Win(hwnd)) return 0;
  return NewWindowDc(hwnd, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (hwnd != 0 && !Win(hwnd)) return 0;
  return NewWindowDc(hwnd, true, nullptr);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  // A DC is given back only under the window it was made for. Otherwise it stays alive and 0 is
  // returned.
  if (!IsDc(hdc) || DcWindow(hdc) != hwnd) return 0;
  FreeDc(hdc);
  return 1;
}

DWORD GetSysColor(int index) {
  // Indexed by the COLOR_ constants. The table must keep one entry for each index up to
  // COLOR_BTNHIGHLIGHT, the bound tested below.
  static const COLORREF kColors[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(255, 255, 255)};
  if (index < 0 || index > COLOR_BTNHIGHLIGHT) return 0;
  return kColors[index];
}

int GetSystemMetrics(int index) {
  // Programs work out window sizes from these, so the scroll bar, menu, border and frame sizes
  // have to match what FrameInsets takes off.
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CYFULLSCREEN: return kScreenHeight - kCaption - 1;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return kCaption + 1;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

void DrawFocusRect(HDC hdc, LPCRECT rect) {
  if (!rect) return;
  // A dotted frame drawn by inverting, so a second call removes it.
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
  int rop = SetROP2(hdc, R2_NOT);
  int bk = SetBkMode(hdc, TRANSPARENT);
  Rectangle(hdc, rect->left, rect->top, rect->right, rect->bottom);
  SetBkMode(hdc, bk);
  SetROP2(hdc, rop);
  // The old objects are selected back before the pen is deleted, since a pen must not be deleted
  // while a DC still uses it.
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
}

// Lines are broken at '\n' and, with DT_WORDBREAK, between words; '&' marks the next character
// as the mnemonic (shown underlined on the original; here it is dropped) unless DT_NOPREFIX.
int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  if (!text || !rect) return 0;
  std::string s = count < 0 ? std::string(text) : std::string(text, size_t(count));
  if (!(format & DT_NOPREFIX)) {
    std::string t;
    for (size_t i = 0; i < s.size(); ++i) {
      // A doubled '&' stands for a real one and a single one disappears: "A&&B &File" becomes "A&B
      // File". One at the very end is dropped too.
      if (s[i] == '&') {
        if (i + 1 < s.size() && s[i + 1] == '&') {
          t += '&';
          ++i;
        }
        continue;
      }
      t += s[i];
    }
    s = t;
  }
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  int lineH = tm.tmHeight + tm.tmExternalLeading;
  int width = rect->right - rect->left;
  auto extent = [&](const std::string& line) { return int(LOWORD(GetTextExtent(hdc, line.c_str(), int(line.size())))); };
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back(s);
  } else {
    size_t start = 0;
    // The test includes the end of the text, so an empty string still gives one line, and "a\n"
    // gives two, the second empty.
    while (start <= s.size()) {
      size_t nl = s.find('\n', start);
      std::string para = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if (format & DT_WORDBREAK) {
        std::string cur;
        size_t i = 0;
        while (i < para.size()) {
          size_t j = para.find(' ', i);
          std::string word = para.substr(i, j == std::string::npos ? std::string::npos : j - i);
          std::string trial = cur.empty() ? word : cur + " " + word;
          // Words are added while the line still fits. A word wider than the rectangle is not
          // split: it gets a line of its own and runs over.
          if (!cur.empty() && extent(trial) > width) {
            lines.push_back(cur);
            cur = word;
          } else {
            cur = trial;
          }
          if (j == std::string::npos) break;
          i = j + 1;
        }
        lines.push_back(cur);
      } else {
        lines.push_back(para);
      }
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  int total = lineH * int(lines.size());
  // Measures without drawing. The left and top stay, while the right and bottom move to fit the
  // widest line and all lines.
  if (format & DT_CALCRECT) {
    int w = 0;
    for (const auto& l : lines) w = std::max(w, extent(l));
    rect->right = int16_t(rect->left + w);
    rect->bottom = int16_t(rect->top + total);
    return total;
  }
  int y = rect->top;
  // Vertical placement applies to a single line; several lines start at the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineH) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineH;
  }
  // The positions below are left and top corners, so the DC's alignment is set to match and put
  // back at the end.
  UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  for (const auto& l : lines) {
    int w = extent(l);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    if (format & DT_NOCLIP) {
      TextOut(hdc, x, y, l.c_str(), int(l.size()));
    } else {
      ExtTextOut(hdc, x, y, ETO_CLIPPED, rect, l.c_str(), UINT(l.size()), nullptr);
    }
    y += lineH;
  }
  SetTextAlign(hdc, align);
  return total;
}

// ---- Hooks ----------------------------------------------------------------------------------

HHOOK SetWindowsHookEx(int type, HOOKPROC proc, HINSTANCE instance, HTASK task) {
  if (!proc || type < WH_MSGFILTER || type > WH_MOUSE) return 0;
  UserState& u = U();
  Hook h{u.nextHook++, type, proc};
  // The newest hook goes to the front, which makes it the one called first.
  u.hooks.insert(u.hooks.begin(), h);
  return h.id;
}

HHOOK SetWindowsHook(int type, HOOKPROC proc) { return SetWindowsHookEx(type, proc, 0, 0); }

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = U().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == hook; });
  if (it == hooks.end()) return FALSE;
  hooks.erase(it);
  return TRUE;
}

BOOL UnhookWindowsHook(int type, HOOKPROC proc) {
  auto& hooks = U().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(),
                         [&](const Hook& h) { return h.type == type && h.proc == proc; });
  if (it == hooks.end()) return FALSE;
  hooks.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  // A copy, so the iterator stays good if the next hook changes the list. The search starts at the
  // caller's own entry and takes the next one of the same type. If the caller was removed or is
  // the last, the answer is 0.
  auto hooks = U().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == hook; });
  if (it == hooks.end()) return 0;
  int type = it->type;
  for (++it; it != hooks.end(); ++it)
    if (it->type == type) return it->proc(code, wParam, lParam);
  return 0;
}

LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HHOOK* hook) {
  if (!hook) return 0;
  return CallNextHookEx(*hook, code, wParam, lParam);
}

BOOL CallMsgFilter(LPMSG msg, int code) {
  if (!msg) return FALSE;
  auto hooks = U().hooks;
  for (const Hook& h : hooks) {
    if (h.type != WH_MSGFILTER) continue;
    // The first filter hook decides alone; any other is reached if that one calls CallNextHookEx.
    return h.proc(code, 0, LPARAM(msg)) ? TRUE : FALSE;
  }
  return FALSE;
}

// ---- Rectangles -----------------------------------------------------------------------------

void SetRect(LPRECT r, int left, int top, int right, int bottom) {
  // Coordinates are 16 bits wide, so the values are narrowed here and in the functions below.
  if (r) *r = RECT{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
}
void SetRectEmpty(LPRECT r) {
  if (r) *r = RECT{0, 0, 0, 0};
}
void CopyRect(LPRECT dst, LPCRECT src) {
  if (dst && src) *dst = *src;
}
void InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return;
  r->left = int16_t(r->left - dx);
  r->top = int16_t(r->top - dy);
  r->right = int16_t(r->right + dx);
  r->bottom = int16_t(r->bottom + dy);
}
void OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return;
  r->left = int16_t(r->left + dx);
  r->top = int16_t(r->top + dy);
  r->right = int16_t(r->right + dx);
  r->bottom = int16_t(r->bottom + dy);
}
// A null pointer counts as empty, and so does a rectangle whose right or bottom does not lie
// beyond its left or top.
BOOL IsRectEmpty(LPCRECT r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (!dst || !a || !b) return FALSE;
  // Worked out in a local first, so dst may be one of the inputs; Invalidate clips its rectangle
  // that way. If nothing is shared, dst becomes all zeros.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (!dst || !a || !b) return FALSE;
  // An empty rectangle adds nothing, so its coordinates must not stretch the result.
  if (IsRectEmpty(a)) {
    *dst = *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(dst) ? FALSE : TRUE;
}
BOOL EqualRect(LPCRECT a, LPCRECT b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
BOOL PtInRect(LPCRECT r, POINT p) {
  // The left and top edges belong to the rectangle, the right and bottom do not, so neighbours
  // share no point.
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

}  // extern "C"

namespace dxwin::detail {

// The background of a window whose update region asks for erasing is erased once, before its
// procedure sees WM_PAINT: a procedure that paints through GetDC and then leaves WM_PAINT to the
// default procedure keeps what it painted (BeginPaint finds nothing left to erase).
void EraseBeforePaint(HWND h) {
  Window* w = Win(h);
  if (!w || !w->invalid || !w->erase || IsRectEmpty(&w->inv)) return;
  // Cleared before the message, so the erase is not done twice, and set again below if the handler
  // declined.
  w->erase = false;
  Region clip = Region::FromRect(w->inv.left, w->inv.top, w->inv.right, w->inv.bottom);
  HDC dc = NewWindowDc(h, false, &clip);
  if (!dc) return;
  if (!SendMessage(h, WM_ERASEBKGND, dc, 0)) {
    if (Window* again = Win(h)) again->erase = true;  // not erased: BeginPaint says so
  }
  // The handler may have freed the DC or destroyed its window, so it is checked before being
  // freed.
  if (IsDc(dc)) FreeDc(dc);
}

// Paints one window: its frame when it changed, then its client area through WM_PAINT.
void PaintOne(HWND h) {
  Window* w = Win(h);
  // A hidden or held-back window keeps its marks, so the painting is done once it can be seen.
  if (!w || !IsVisibleDeep(h) || IsUnseenDeep(h)) return;
  if (w->ncInvalid) {
    // Cleared before the message, so a frame marked again by the handler is not forgotten.
    w->ncInvalid = false;
    SendMessage(h, WM_NCPAINT, 0, 0);
  }
  w = Win(h);
  if (w && w->invalid) {
    EraseBeforePaint(h);
    SendMessage(h, WM_PAINT, 0, 0);
    // A procedure that never calls BeginPaint would be asked again and again; once is enough.
    if (Window* again = Win(h)) again->invalid = false;
  }
}

void PaintNow(HWND h) {
  PaintOne(h);
  Window* w = Win(h);
  if (!w) return;
  // Children are painted after their parent and the lowest sibling first, so each lands on top
  // of what lies under it.
  std::vector<HWND> kids(w->children.rbegin(), w->children.rend());
  // The list is a copy, because painting may destroy or restack children; PaintOne ignores handles
  // that are gone. Children are visited even when the parent had nothing to paint.
  for (HWND c : kids) PaintNow(c);
}

}  // namespace dxwin::detail

namespace dxwin {

void SetWindowUnseen(HWND window, bool unseen) {
  // Only the flag changes; what was held back meanwhile is painted by a later pass.
  if (detail::Window* w = detail::Win(window)) w->unseen = unseen;
}

void PaintUnseenWindows() {
  std::vector<HWND> held;
  for (const auto& [handle, w] : detail::U().windows) {
    // The handles are gathered first, since painting runs window procedures that may change the
    // table being walked.
    if (w->unseen) held.push_back(handle);
  }
  for (HWND h : held) {
    detail::Window* w = detail::Win(h);
    if (!w) continue;  // a paint before it destroyed the window
    // Lifted just for this paint, because PaintOne would otherwise skip the window, and set again
    // afterwards if the window still exists.
    w->unseen = false;
    detail::PaintNow(h);
    if (detail::Window* again = detail::Win(h)) again->unseen = true;
  }
}

}  // namespace dxwin
