// The mouse over the drawing while no gesture holds it: the host's own message loop, as it runs
// between the commands of a script. The chosen tool hears TM_CURSOR when the mouse moves over
// the drawing window and when a button goes down there; a tool that takes the mouse on that
// message (kind 0x2004) runs its whole gesture inside it, tracking the mouse with a loop of its
// own. The loop plays the scripted user's mouse and key actions, so `press`, `move` and
// `release` lines with such a tool chosen are its gesture (docs/host.md, "The mouse over the
// drawing").
#include <cstring>

#include "bind.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/mouseover.h"
#include "pipeline.h"
#include "state.h"
#include "user_shim.h"

namespace hostapp {

bool TakesMouseOnCursor(uint32_t kindFlags) {
  const uint32_t kind = kindFlags & 0xFFFFu;
  return (kind & TOOL_KIND_TAKES_MOUSE) == TOOL_KIND_TAKES_MOUSE && !(kind & TOOL_KIND_CREATES);
}

namespace {

int32_t CursorMessage(Host::State& s, int tool, uint32_t message, POINT screen) {
  ToolEvent event{};
  event.message = message;
  event.x = static_cast<int16_t>(screen.x);
  event.y = static_cast<int16_t>(screen.y);
  if (uint8_t* current = ValueStorage(s, HV_17)) std::memcpy(current, &event, sizeof event);
  POINT client = screen;
#if DX_HAVE_USER
  bool known = false;
  if (HWND w = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &known))) ScreenToClient(w, &client);
#endif
  Pipeline* p = ThePipeline();
  LongPt at = p ? WindowToDoc(p->view, client.x, client.y) : LongPt{};
  return SendToTool(s, tool, TM_CURSOR, reinterpret_cast<intptr_t>(&at), reinterpret_cast<intptr_t>(&event));
}

#if DX_HAVE_USER
bool HearsCursor(UINT message) {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}
#endif

}  // namespace

int32_t SendCursorMessage(Host&, int tool, uint32_t message, int x, int y) {
  return CursorMessage(CurrentState(), tool, message, POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)});
}

void PlayHandOverDrawing(Host&, int tool) {
#if DX_HAVE_USER
  Host::State& s = CurrentState();
  if (tool < 0 || tool >= static_cast<int>(s.tools.size()) || s.tools[static_cast<size_t>(tool)].quit) return;
  if (!TakesMouseOnCursor(s.tools[static_cast<size_t>(tool)].info.descriptor.kindFlags)) return;
  bool known = false;
  HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &known));
  Pipeline* p = ThePipeline();
  if (!window || !p || !GetInputState()) return;
  // What the person sees before the hand moves: the document as it is now, not as it was the
  // last time something painted the window.
  RepaintDrawingWindow(*p);
  // GetInputState: a message is queued, or the next action is the hand's (a dialog's answer
  // next is left for the command that opens the dialog).
  while (GetInputState()) {
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) continue;
    if (m.hwnd == window && HearsCursor(m.message)) {
      CursorMessage(s, tool, m.message, m.pt);
      // A gesture may have changed the drawing: the window shows it before the next press.
      if (m.message != WM_MOUSEMOVE && ThePipeline()) RepaintDrawingWindow(*ThePipeline());
      continue;
    }
    DispatchMessage(&m);
  }
#else
  (void)tool;
#endif
}

}  // namespace hostapp
