// The message queue, message retrieval, the virtual clock, timers, key and mouse state, and
// the script's mouse and key actions.
//
// Retrieval order when a loop asks for a message: posted messages, a quit request, windows
// waiting to be painted, timers that are due, then the next script action. With the script
// used up, a loop that holds the capture (or a held button) gets the button released at the
// last position; a GetMessage loop otherwise gets WM_QUIT, a PeekMessage loop nothing. A loop
// that keeps polling after that is a runaway and fails (see SetRunawayHandler).
#include <algorithm>
#include <cstring>

#include "dxwin/pen.h"
#include "user_internal.h"

namespace dxwin::detail {
namespace {

// The pen: the pressure of the hand (-1: a mouse) and the last pen events, by reference.
int g_penPressure = -1;
uint16_t g_penReference = 0;
PenEvent g_penEvents[256];

LPARAM PenExtra(POINT screen) {
  if (g_penPressure < 0) return 0;
  if (++g_penReference == 0) g_penReference = 1;
  PenEvent& e = g_penEvents[g_penReference & 0xFF];
  e.reference = g_penReference;
  e.pressure = static_cast<uint16_t>(g_penPressure);
  e.point = screen;
  return static_cast<LPARAM>(kPenExtraMark | g_penReference);
}

constexpr uint64_t kIdleBudget = 2000000;  // fruitless polls in a row before a runaway
constexpr DWORD kPollMs = 10;             // virtual time one poll of the queue takes

WPARAM MouseKeys() {
  UserState& u = U();
  WPARAM w = 0;
  if (u.asyncDown[VK_LBUTTON]) w |= MK_LBUTTON;
  if (u.asyncDown[VK_RBUTTON]) w |= MK_RBUTTON;
  if (u.asyncDown[VK_MBUTTON]) w |= MK_MBUTTON;
  if (u.asyncDown[VK_SHIFT]) w |= MK_SHIFT;
  if (u.asyncDown[VK_CONTROL]) w |= MK_CONTROL;
  return w;
}

// Keys held by keydown actions, which mouse actions' modifiers add to.
bool g_keyHeld[256] = {};

void SetMods(unsigned mods) {
  UserState& u = U();
  u.asyncDown[VK_SHIFT] = g_keyHeld[VK_SHIFT] || (mods & kShift);
  u.asyncDown[VK_CONTROL] = g_keyHeld[VK_CONTROL] || (mods & kCtrl);
  u.asyncDown[VK_MENU] = g_keyHeld[VK_MENU] || (mods & kAlt);
}

int ButtonVk(Button b) {
  return b == Button::Right ? VK_RBUTTON : b == Button::Middle ? VK_MBUTTON : VK_LBUTTON;
}

UINT DownMsg(Button b) {
  return b == Button::Right ? WM_RBUTTONDOWN : b == Button::Middle ? WM_MBUTTONDOWN
                                                                  : WM_LBUTTONDOWN;
}
// The second press of a double click: the script says so (the layer keeps no double-click
// timing of its own, so two quick presses stay two presses).
UINT DblClkMsg(Button b) {
  return b == Button::Right ? WM_RBUTTONDBLCLK : b == Button::Middle ? WM_MBUTTONDBLCLK
                                                                  : WM_LBUTTONDBLCLK;
}
UINT UpMsg(Button b) {
  return b == Button::Right ? WM_RBUTTONUP : b == Button::Middle ? WM_MBUTTONUP : WM_LBUTTONUP;
}

// The window a mouse event at a screen point goes to, and the point in its client area.
HWND MouseTarget(POINT screen, HWND forced, POINT* client) {
  UserState& u = U();
  HWND t = u.capture ? u.capture : forced ? forced : WindowFromPoint(screen);
  if (!u.capture) {
    while (Window* w = Win(t)) {
      if (!IsTransparentToMouse(*w) || !(w->style & WS_CHILD)) break;
      // A static whose procedure was replaced takes the mouse unless its hit test still says
      // transparent, as on the original.
      if (w->ctl->kind == CtlKind::Static &&
          SendMessage(t, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTTRANSPARENT) break;
      t = w->parent;
    }
    if (t && !IsEnabledDeep(t)) return 0;  // a disabled window takes no clicks
  }
  if (!t) return 0;
  *client = screen;
  ScreenToClient(t, client);
  return t;
}

POINT ActionPoint(const Action& a, int x, int y) {
  POINT p{int16_t(x), int16_t(y)};
  HWND ref = a.window ? a.window : U().mouseReference;
  if (ref && Win(ref)) ClientToScreen(ref, &p);
  return p;
}

void PostMouse(UINT msg, POINT screen, HWND forced) {
  POINT c;
  HWND t = MouseTarget(screen, forced, &c);
  if (!t) return;
  PostInput(t, msg, MouseKeys(), MAKELPARAM(c.x, c.y), PenExtra(screen));
}

LPARAM KeyLParam(int vk, bool up, bool wasDown, bool alt) {
  DWORD l = 1 | (DWORD(vk & 0xFF) << 16);
  if (alt) l |= 1u << 29;
  if (wasDown) l |= 1u << 30;
  if (up) l |= 1u << 31;
  return LPARAM(l);
}

void PostKey(int vk, bool up) {
  UserState& u = U();
  HWND t = u.focus ? u.focus : u.active;
  bool alt = u.asyncDown[VK_MENU] && vk != VK_MENU;
  bool wasDown = u.asyncDown[vk & 0xFF];
  u.asyncDown[vk & 0xFF] = !up;
  if (!up) u.toggled[vk & 0xFF] = !u.toggled[vk & 0xFF];
  // After SetFocus(NULL) no window holds the focus: the keys go to the active window as system
  // keys, as they do with Alt held (a full-screen show that let go of the focus reads them so).
  bool sys = alt || (!u.focus && u.focusReleased);
  UINT msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  PostInput(t, msg, WPARAM(vk), KeyLParam(vk, up, up ? true : wasDown, alt), 0);
}

void DoInput(const Action& a) {
  UserState& u = U();
  switch (a.kind) {
    case ActionKind::Wait:
      Tick(DWORD(std::max(0, a.value)));
      return;
    case ActionKind::Pen:
      g_penPressure = a.value;
      return;
    case ActionKind::Press: {
      POINT p = ActionPoint(a, a.x, a.y);
      u.cursor = p;
      SetMods(a.mods);
      u.asyncDown[ButtonVk(a.button)] = true;
      PostMouse(a.doubleClick ? DblClkMsg(a.button) : DownMsg(a.button), p, a.window);
      return;
    }
    case ActionKind::Move: {
      POINT p = ActionPoint(a, a.x, a.y);
      u.cursor = p;
      SetMods(a.mods);
      PostMouse(WM_MOUSEMOVE, p, a.window);
      return;
    }
    case ActionKind::Release: {
      if (a.hasPoint) u.cursor = ActionPoint(a, a.x, a.y);
      SetMods(a.mods);
      u.asyncDown[ButtonVk(a.button)] = false;
      PostMouse(UpMsg(a.button), u.cursor, a.window);
      return;
    }
    case ActionKind::Key: {
      SetMods(a.mods);
      PostKey(a.value, false);
      PostKey(a.value, true);
      SetMods(0);
      return;
    }
    case ActionKind::KeyDown:
      g_keyHeld[a.value & 0xFF] = true;
      PostKey(a.value, false);
      return;
    case ActionKind::KeyUp:
      g_keyHeld[a.value & 0xFF] = false;
      PostKey(a.value, true);
      return;
    default:
      return;
  }
}

// The script has run dry while a button is held or the mouse is captured: the person lets go.
bool ReleaseHeld() {
  UserState& u = U();
  bool held = u.asyncDown[VK_LBUTTON] || u.asyncDown[VK_RBUTTON] || u.asyncDown[VK_MBUTTON];
  if (!held && !u.capture) return false;
  if (u.emptyReleases >= 3) return false;
  ++u.emptyReleases;
  bool any = false;
  for (Button b : {Button::Left, Button::Right, Button::Middle}) {
    if (!u.asyncDown[ButtonVk(b)]) continue;
    u.asyncDown[ButtonVk(b)] = false;
    PostMouse(UpMsg(b), u.cursor, 0);
    any = true;
  }
  if (!any) PostMouse(WM_LBUTTONUP, u.cursor, 0);
  return true;
}

bool InRange(UINT m, UINT first, UINT last) {
  return (first == 0 && last == 0) || (m >= first && m <= last);
}

// Windows waiting for paint: the first one in z-order, parents before their children.
HWND FindPaint(HWND h, HWND filter) {
  Window* w = Win(h);
  if (!w || !(w->style & WS_VISIBLE) || w->unseen) return 0;
  if ((w->invalid || w->ncInvalid) && (filter == 0 || filter == h)) return h;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (HWND p = FindPaint(*it, filter)) return p;
  return 0;
}

void UpdateSyncState(const MSG& m, unsigned mods) {
  UserState& u = U();
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
    u.syncDown[VK_LBUTTON] = m.wParam & MK_LBUTTON;
    u.syncDown[VK_RBUTTON] = m.wParam & MK_RBUTTON;
    u.syncDown[VK_MBUTTON] = m.wParam & MK_MBUTTON;
    u.syncDown[VK_SHIFT] = m.wParam & MK_SHIFT;
    u.syncDown[VK_CONTROL] = m.wParam & MK_CONTROL;
  }
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) u.syncDown[m.wParam & 0xFF] = true;
  if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) u.syncDown[m.wParam & 0xFF] = false;
  (void)mods;
}

}  // namespace

DWORD Tick(DWORD ms) {
  U().clock += ms;
  return U().clock;
}

void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LPARAM extra) {
  UserState& u = U();
  QueuedMsg q;
  q.msg = MSG{hwnd, msg, wParam, lParam, u.clock, u.cursor};
  q.extra = extra;
  u.queue.push_back(q);
}

bool ActionIsInput(const Action& a) {
  switch (a.kind) {
    case ActionKind::Press: case ActionKind::Move: case ActionKind::Release:
    case ActionKind::Key: case ActionKind::KeyDown: case ActionKind::KeyUp:
    case ActionKind::Wait: case ActionKind::Pen:
      return true;
    default:
      return false;
  }
}

bool ActionIsDialog(const Action& a) {
  switch (a.kind) {
    case ActionKind::Type: case ActionKind::Click: case ActionKind::Select:
    case ActionKind::DoubleClick: case ActionKind::Check: case ActionKind::DragIn:
      return true;
    default:
      return false;
  }
}

bool DialogActionPending() {
  UserState& u = U();
  return !u.script.empty() && ActionIsDialog(u.script.front());
}

bool PerformNextAction(bool queueEmpty) {
  UserState& u = U();
  if (u.script.empty()) return false;
  Action a = u.script.front();
  if (ActionIsInput(a)) {
    u.script.pop_front();
    DoInput(a);
    if (a.kind == ActionKind::Press || a.kind == ActionKind::Move || a.kind == ActionKind::Release) u.handMoved = true;
    return true;
  }
  if (ActionIsDialog(a)) {
    // A person acts on a dialog once it has dealt with what came before.
    if (!queueEmpty) return false;
    u.script.pop_front();
    if (!TopDialog()) {
      ScriptError(a, DescribeAction(a) + ": no dialog is open");
      return true;
    }
    PerformDialogAction(a);
    return true;
  }
  if (a.kind == ActionKind::Menu && TopDialog() && GetMenu(TopDialog())) {
    // The open dialog's menu bar, once the dialog has dealt with what came before.
    if (!queueEmpty) return false;
    u.script.pop_front();
    ChooseDialogMenu(TopDialog(), a);
    return true;
  }
  u.script.pop_front();
  ScriptError(a, DescribeAction(a) + ": no message box or menu is waiting for an answer");
  return true;
}

bool FetchMessage(MSG* out, HWND hwnd, UINT first, UINT last, bool remove, bool wait) {
  UserState& u = U();
  for (;;) {
    Tick(kPollMs);
    // Posted messages (messages of windows destroyed since are dropped).
    for (size_t i = 0; i < u.queue.size();) {
      QueuedMsg& q = u.queue[i];
      if (q.msg.hwnd != 0 && !Win(q.msg.hwnd)) {
        u.queue.erase(u.queue.begin() + std::ptrdiff_t(i));
        continue;
      }
      if ((hwnd == 0 || q.msg.hwnd == hwnd) && InRange(q.msg.message, first, last)) {
        MSG m = q.msg;
        LPARAM extra = q.extra;
        if (remove) u.queue.erase(u.queue.begin() + std::ptrdiff_t(i));
        u.lastExtra = extra;
        u.lastMsgTime = m.time;
        u.lastMsgPos = m.pt;
        u.idlePolls = 0;
        UpdateSyncState(m, 0);
        if (remove) {
          for (const Hook& h : std::vector<Hook>(u.hooks)) {
            if (h.type != WH_GETMESSAGE) continue;
            h.proc(HC_ACTION, PM_REMOVE, LPARAM(&m));
            break;
          }
        }
        *out = m;
        return true;
      }
      ++i;
    }
    if (u.quit && InRange(WM_QUIT, first, last)) {
      if (remove) u.quit = false;
      *out = MSG{0, WM_QUIT, WPARAM(u.quitCode), 0, u.clock, u.cursor};
      u.idlePolls = 0;
      return true;
    }
    // Paint.
    if (InRange(WM_PAINT, first, last)) {
      HWND p = 0;
      for (HWND t : std::vector<HWND>(u.topLevel.rbegin(), u.topLevel.rend()))
        if ((p = FindPaint(t, hwnd)) != 0) break;
      if (p) {
        Window* w = Win(p);
        if (w->ncInvalid && !w->invalid) {
          PaintOne(p);
          continue;
        }
        if (w->ncInvalid) {
          w->ncInvalid = false;
          SendMessage(p, WM_NCPAINT, 0, 0);
        }
        *out = MSG{p, WM_PAINT, 0, 0, u.clock, u.cursor};
        u.idlePolls = 0;
        return true;
      }
    }
    // Timers.
    if (InRange(WM_TIMER, first, last)) {
      for (Timer& t : u.timers) {
        if (t.due > u.clock || (hwnd != 0 && t.hwnd != hwnd)) continue;
        if (remove) t.due = u.clock + std::max<UINT>(1, t.elapse);
        *out = MSG{t.hwnd, WM_TIMER, t.id, LPARAM(t.proc), u.clock, u.cursor};
        u.idlePolls = 0;
        return true;
      }
    }
    // The person's next action. A hand is slower than a loop that polls: a PeekMessage loop
    // for every message finds the queue empty once after the mouse moved before the hand does
    // the next thing, so a loop that works while its queue is empty sees every point of the way.
    // (A peek for some messages only, as a drain of the mouse messages, sees the hand go on.)
    if (!wait && u.peeking && u.handMoved && hwnd == 0 && first == 0 && last == 0 && !u.script.empty() &&
        ActionIsInput(u.script.front())) {
      u.handMoved = false;
      return false;
    }
    if (PerformNextAction(u.queue.empty())) continue;
    if (u.script.empty() && ReleaseHeld()) continue;
    if (++u.idlePolls > kIdleBudget) {
      Runaway("a message loop kept polling after the script ran out");
      u.idlePolls = 0;
    }
    if (!wait) return false;
    *out = MSG{0, WM_QUIT, 0, 0, u.clock, u.cursor};
    return true;
  }
}

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

extern "C" {

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd != 0 && hwnd != 0xFFFF && !Win(hwnd)) return FALSE;
  UserState& u = U();
  if (hwnd == 0xFFFF) {
    // Broadcast to every top-level window.
    for (HWND t : u.topLevel) PostInput(t, msg, wParam, lParam, 0);
    return TRUE;
  }
  PostInput(hwnd, msg, wParam, lParam, 0);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  U().quit = true;
  U().quitCode = exitCode;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return FALSE;
  FetchMessage(msg, hwnd, first, last, true, true);
  return msg->message != WM_QUIT;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  MSG m;
  U().peeking = true;
  const bool got = FetchMessage(&m, hwnd, first, last, flags & PM_REMOVE, false);
  U().peeking = false;
  if (!got) return FALSE;
  if (msg) *msg = m;
  return TRUE;
}

void WaitMessage(void) {}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  // Typed text already carries its characters.
  if (U().lastExtra == kTypedExtra) return FALSE;
  int vk = int(msg->wParam);
  bool shift = U().syncDown[VK_SHIFT] || U().asyncDown[VK_SHIFT];
  int ch = 0;
  if (vk >= 'A' && vk <= 'Z') ch = shift ? vk : vk - 'A' + 'a';
  else if (vk >= '0' && vk <= '9') ch = vk;
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
    ch = vk;
  if (ch == 0) return FALSE;
  QueuedMsg q;
  q.msg = *msg;
  q.msg.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  q.msg.wParam = WPARAM(ch);
  U().queue.push_front(q);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || msg->hwnd == 0) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, UINT(msg->wParam), U().clock);
    return 0;
  }
  Window* w = Win(msg->hwnd);
  if (!w || !w->proc) return 0;
  if (msg->message == WM_PAINT) {
    EraseBeforePaint(msg->hwnd);
    w = Win(msg->hwnd);
    if (!w || !w->proc) return 0;
  }
  LRESULT r = w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A procedure that paints without BeginPaint is not asked again and again.
    if (Window* again = Win(msg->hwnd)) again->invalid = false;
  }
  return r;
}

DWORD GetMessageTime(void) { return U().lastMsgTime; }
DWORD GetMessagePos(void) {
  return DWORD(MAKELONG(WORD(U().lastMsgPos.x), WORD(U().lastMsgPos.y)));
}
LPARAM GetMessageExtraInfo(void) { return U().lastExtra; }
BOOL GetInputState(void) {
  UserState& u = U();
  if (!u.queue.empty()) return TRUE;
  return !u.script.empty() && ActionIsInput(u.script.front());
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc) {
  UserState& u = U();
  if (hwnd != 0 && !Win(hwnd)) return 0;
  if (hwnd == 0) id = u.nextTimerId++;
  for (Timer& t : u.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = u.clock + std::max<UINT>(1, elapse);
      return hwnd ? 1 : id;
    }
  }
  u.timers.push_back(Timer{hwnd, id, elapse, proc, u.clock + std::max<UINT>(1, elapse)});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& t = U().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}

DWORD GetTickCount(void) { return Tick(1); }
DWORD GetCurrentTime(void) { return Tick(1); }

void GetCursorPos(LPPOINT point) {
  if (point) *point = U().cursor;
}

void SetCursorPos(int x, int y) {
  U().cursor = POINT{int16_t(std::clamp(x, 0, kScreenWidth - 1)),
                     int16_t(std::clamp(y, 0, kScreenHeight - 1))};
}

int GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return U().asyncDown[vk] ? int(int16_t(0x8000)) : 0;
}

int GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  int v = U().syncDown[vk] ? int(int16_t(0x8000)) : 0;
  if (U().toggled[vk]) v |= 1;
  return v;
}

}  // extern "C"

namespace dxwin {

void ScriptClear() { detail::U().script.clear(); }

void ScriptAdd(const Action& action) { detail::U().script.push_back(action); }

size_t ScriptRemaining() { return detail::U().script.size(); }

bool RemoveQueuedMessage(UINT message) {
  auto& queue = detail::U().queue;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->msg.message == message) {
      queue.erase(it);
      return true;
    }
  }
  return false;
}

// The hand keeps to what it points at while the window's content moves beneath it: the
// cursor and every mouse action still to come shift by the same amount. Releases without a
// position follow the cursor already.
void MoveHand(int dx, int dy) {
  detail::UserState& u = detail::U();
  auto shift = [](int v, int d) { return int16_t(std::clamp(v + d, -32768, 32767)); };
  u.cursor = POINT{shift(u.cursor.x, dx), shift(u.cursor.y, dy)};
  for (Action& a : u.script) {
    const bool positioned = a.kind == ActionKind::Press || a.kind == ActionKind::Move ||
                            (a.kind == ActionKind::Release && a.hasPoint);
    if (!positioned) continue;
    a.x = shift(a.x, dx);
    a.y = shift(a.y, dy);
  }
}

std::vector<Action> ScriptPending() {
  const auto& script = detail::U().script;
  return std::vector<Action>(script.begin(), script.end());
}

bool TakeFileAnswer(const std::string& what, std::string* path) {
  detail::UserState& u = detail::U();
  detail::Tick(10);
  if (u.script.empty()) return false;
  const Action& a = u.script.front();
  if (a.kind != ActionKind::File) {
    detail::ScriptError(what + " met " + DescribeAction(a) + "; answered as cancelled");
    return false;
  }
  bool chosen = !a.text.empty();
  if (chosen && path) *path = a.text;
  u.script.pop_front();
  return chosen;
}

void SetMouseReferenceWindow(HWND window) { detail::U().mouseReference = window; }

bool PollInput() {
  detail::UserState& u = detail::U();
  detail::Tick(kPollMs);
  auto isKey = [](const Action& a) {
    return a.kind == ActionKind::Key || a.kind == ActionKind::KeyDown || a.kind == ActionKind::KeyUp;
  };
  // Keys held down before a press belong to that press (a person holds Ctrl, then clicks):
  // they go with it in one poll. Otherwise one action is one poll, so a modifier pressed or let
  // go without moving the mouse is seen by itself.
  size_t keys = 0;
  while (keys < u.script.size() && isKey(u.script[keys])) ++keys;
  bool withPress = keys > 0 && keys < u.script.size() && u.script[keys].kind == ActionKind::Press;
  size_t count = withPress ? keys + 1 : 1;
  bool did = false;
  for (size_t i = 0; i < count && !u.script.empty() && detail::ActionIsInput(u.script.front()); ++i) {
    detail::PerformNextAction(u.queue.empty());
    did = true;
  }
  if (did) {
    u.idlePolls = 0;
    return true;
  }
  if (u.script.empty() && detail::ReleaseHeld()) return true;
  if (++u.idlePolls > kIdleBudget) {
    detail::Runaway("a tracking loop kept polling after the script ran out");
    u.idlePolls = 0;
  }
  return false;
}

bool PollKey(int vk) {
  detail::UserState& u = detail::U();
  if (u.script.empty()) return false;
  const Action& a = u.script.front();
  if ((a.kind != ActionKind::Key && a.kind != ActionKind::KeyDown) || a.value != vk) return false;
  return PollInput();
}

DWORD VirtualClock() { return detail::U().clock; }

void AdvanceClock(DWORD ms) { detail::Tick(ms); }

const ShownRecord& Shown() { return detail::U().shown; }

void ClearShown() { detail::U().shown = ShownRecord{}; }

void SetRunawayHandler(void (*handler)(const char* what)) { detail::U().runaway = handler; }

}  // namespace dxwin

namespace dxwin::detail {
void ResetInputState() {
  std::memset(g_keyHeld, 0, sizeof g_keyHeld);
  g_penPressure = -1;
  U().handMoved = false;
}
}  // namespace dxwin::detail

namespace dxwin {

bool FindPenEvent(LPARAM extra, PenEvent* out) {
  const auto x = static_cast<uint32_t>(extra);
  if ((x & 0xFFFF0000u) != kPenExtraMark || (x & 0xFFFFu) == 0) return false;
  const PenEvent& e = detail::g_penEvents[x & 0xFF];
  if (e.reference != (x & 0xFFFFu)) return false;
  if (out) *out = e;
  return true;
}

int CurrentPenPressure() { return detail::g_penPressure; }

}  // namespace dxwin
