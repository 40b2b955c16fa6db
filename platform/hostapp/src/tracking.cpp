// Tracking: the services a tool's drag loop polls (button, mouse position, modifiers, snapping,
// auto-scroll, end of tracking, preview), fed by the scripted user, and the view of the drawing
// window that maps pixels to document points and back.
//
// Every poll of the button takes the scripted user's next mouse, key or wait action, so a loop
// that polls sees the script unfold one action per pass; with the script used up under capture
// the button is released where the mouse is, and the loop ends.
//
// Snapping, as this host does it: with no grid set (the default) HostSnapPoint and
// HostConstrainPoint leave the point as it is. With a grid of spacing g, HostConstrainPoint
// moves the point to the nearest point of the document's grid (multiples of g), and
// HostSnapPoint (the tools call it while the mode modifier is down) moves it so that its offset
// from the anchor is a whole multiple of g on each axis. The mode modifier is Ctrl; the
// constraining key is Shift. Both then hand the point to the tools that track points
// (services_smartmouse.cpp) and go on with what they give back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bind.h"
#include "edit_commands.h"
#include "host_steps.h"
#include "host/values.h"
#include "hostapp/mouseover.h"
#include "pipeline.h"
#include "user_shim.h"

namespace hostapp {
namespace {

// The mode modifier and the constraining key.
constexpr int kModeKey = 0x11;       // VK_CONTROL
constexpr int kConstrainKey = 0x10;  // VK_SHIFT

Fixed Saturate(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<Fixed>(std::lround(v));
}

Fixed RoundToGrid(Fixed v, Fixed g) { return Saturate(std::round(static_cast<double>(v) / g) * g); }

#if DX_HAVE_USER
HWND DrawWindow(Host::State& s) {
  bool ok = false;
  return static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
}

bool ButtonDown() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }
bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

POINT MouseInWindow(Host::State& s) {
  POINT pt{};
  GetCursorPos(&pt);
  if (HWND w = DrawWindow(s)) ScreenToClient(w, &pt);
  return pt;
}
#else
// Without a window system there is no user: the button is up and the mouse rests at 0, 0.
bool ButtonDown() { return false; }
bool KeyDown(int) { return false; }
POINT MouseInWindow(Host::State&) { return POINT{0, 0}; }
#endif

// Pixels the view moves a tick while the mouse is outside the window: a whole number of the
// 8-pixel fill patterns, which are laid from the window's corner, so moved pixels match them.
constexpr int kAutoScrollStep = 16;

// The view moves by (dx, dy) pixels. The window's pixels move with it where the document moves
// by exactly that many pixels (the zoom divides the step into whole Fixed units); the hand of a
// gesture keeps to its document points.
void ScrollViewBy(Pipeline& p, int dx, int dy) {
  const int64_t zoom = p.view.zoom;
  bool whole = true;
  auto move = [&](Fixed from, int pixels) -> Fixed {
    const int64_t num = int64_t{pixels} << 32;
    const int64_t to = int64_t{from} + num / zoom;
    if (num % zoom != 0 || to < INT32_MIN || to > INT32_MAX) whole = false;
    return static_cast<Fixed>(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX));
  };
  p.view.scrollH = move(p.view.scrollH, dx);
  p.view.scrollV = move(p.view.scrollV, dy);
  ++p.counters.autoScrolls;
  PortFollowView(p);
#if DX_HAVE_USER
  if (p.handFollowsDocument) dxwin::MoveHand(-dx, -dy);
#endif
  ScrollDrawingWindow(p, dx, dy, whole);
}

int16_t PollButton(Host::State& s) {
  Pipeline& p = *ThePipeline();
#if DX_HAVE_USER
  dxwin::PollInput();
#endif
  ++p.counters.mousePolls;
  if (p.pollHook) p.pollHook();
  return ButtonDown() ? 1 : 0;
}

}  // namespace

LongPt WindowToDoc(const View& view, int x, int y) {
  double perPixel = 65536.0 / view.zoom;  // document units (Fixed) per pixel, times 1/65536
  return LongPt{Saturate(view.scrollV + y * perPixel * 65536.0), Saturate(view.scrollH + x * perPixel * 65536.0)};
}

POINT DocToWindow(const View& view, const LongPt& pt) {
  double z = view.zoom / 65536.0;
  auto px = [&](double d) -> int16_t {
    double v = std::round(d / 65536.0 * z);
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  };
  return POINT{px(static_cast<double>(pt.h) - view.scrollH), px(static_cast<double>(pt.v) - view.scrollV)};
}

View PortView(const PortRecord& port) {
  View v;
  v.zoom = port.scale[kPortScaleV] > 0 ? Fixed{port.scale[kPortScaleV]} : kFixedOne;
  v.scrollH = port.originH;
  v.scrollV = port.originV;
  return v;
}

// Inside HostBeginDrawInDC the port's scale is the one pixels are measured at (a dialog's
// magnified area); otherwise the view's zoom.
double PixelZoom() {
  Pipeline* p = ThePipeline();
  return p->dcSaved.empty() ? p->view.zoom : PortView(p->port).zoom;
}

bool SetView(Host& host, const View& view) {
  Pipeline* p = ThePipeline();
  if (!p || view.zoom <= 0) return false;
  p->view = view;
  PortFollowView(*p);
  RepaintDrawingWindow(*p);
  SendNotice(*p->s, TM_CARET_MOVED, 0);  // the open text's place in the window moved
  return true;
}

View GetView(Host&) { return ThePipeline() ? ThePipeline()->view : View{}; }

void SetTrackingPollHook(Host&, std::function<void()> hook) {
  if (ThePipeline()) ThePipeline()->pollHook = std::move(hook);
}


namespace {
// device = (document - origin) x scale, read backwards for one pixel.
Fixed BracketPixelToDoc(Fixed origin, Fixed scale, int16_t pixel) {
  const double per = scale > 0 ? 65536.0 / scale : 1.0;
  return Saturate(origin + pixel * 65536.0 * per);
}
}  // namespace

void BindTracking() {
  using S = Host::State;
  Bind<HostIsMouseDown>([](S& s) -> int16_t { return PollButton(s); });
  Bind<HostMouseStillDown>([](S& s) -> int16_t { return PollButton(s); });
  // The same question under the name the item editors and connector drags use: one button state.
  Bind<HostButtonStillDown>([](S& s) -> int16_t { return PollButton(s); });
  Bind<HostGetMousePoint>([](S& s, int16_t* point) {
    if (!point) return;
    POINT pt = MouseInWindow(s);
    point[0] = pt.x;
    point[1] = pt.y;
  });
  // The mouse a drawing gesture follows: on the user's grid on the axes that snap.
  Bind<HostGetMouseDocPoint>([](S& s, LongPt* point, int16_t zero) {
    if (!point) return;
    POINT pt = MouseInWindow(s);
    *point = WindowToDoc(ThePipeline()->view, pt.x, pt.y);
    SnapToGrid(s, point);
  });
  // Window points map through the port in force: it follows the view, except while a capture
  // (text to outlines, an export) draws with an origin and a scale of its own, and then a point
  // and its way back agree with what the capture builds.
  Bind<HostWindowToDocPoint>([](S& s, int16_t x, int16_t y, LongPt* point) {
    if (point) *point = WindowToDoc(PortView(ThePipeline()->port), x, y);
  });
  Bind<HostDocToWindowPoint>([](S& s, const LongPt* point) -> int32_t {
    if (!point) return 0;
    POINT pt = DocToWindow(PortView(ThePipeline()->port), *point);
    return static_cast<int32_t>(static_cast<uint16_t>(pt.x) | static_cast<uint32_t>(static_cast<uint16_t>(pt.y)) << 16);
  });
  Bind<HostDocRectToWindow>([](S& s, const LongRect* rect, void* windowRect) {
    if (!rect || !windowRect) return;
    const View& v = ThePipeline()->view;
    POINT a = DocToWindow(v, LongPt{rect->top, rect->left}), b = DocToWindow(v, LongPt{rect->bottom, rect->right});
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    std::memcpy(windowRect, &r, sizeof r);
  });
  // Lengths (H, V) and window coordinates (X, Y) in pixels, as document units.
  Bind<HostPixelsToDocH>([](S& s, int16_t pixels) -> Fixed {
    return Saturate(pixels * 65536.0 * 65536.0 / PixelZoom());
  });
  Bind<HostPixelsToDocV>([](S& s, int16_t pixels) -> Fixed {
    return Saturate(pixels * 65536.0 * 65536.0 / PixelZoom());
  });
  // A pixel of the drawing in force: inside a DC drawing bracket (a palette cell, a swatch port)
  // that bracket's pixels, whatever the drawing window's view; else the drawing window's.
  Bind<HostPixelsToDocX>([](S& s, int16_t x) -> Fixed {
    const Pipeline& p = *ThePipeline();
    if (!p.dcSaved.empty()) return BracketPixelToDoc(p.port.originH, p.port.scale[kPortScaleH], x);
    return WindowToDoc(p.view, x, 0).h;
  });
  Bind<HostPixelsToDocY>([](S& s, int16_t y) -> Fixed {
    const Pipeline& p = *ThePipeline();
    if (!p.dcSaved.empty()) return BracketPixelToDoc(p.port.originV, p.port.scale[kPortScaleV], y);
    return WindowToDoc(p.view, 0, y).v;
  });
  Bind<HostIsModifierDown>([](S& s) -> int16_t { return KeyDown(kModeKey) ? 1 : 0; });
  Bind<HostIsShiftDown>([](S& s) -> int16_t { return KeyDown(kConstrainKey) ? 1 : 0; });
  Bind<HostConstrainPoint>([](S& s, const LongPt* anchor, LongPt* point) {
    if (point) {
      if (const Fixed g = GridSnapSpacing(s, 1)) point->v = RoundToGrid(point->v, g);
      if (const Fixed g = GridSnapSpacing(s, 0)) point->h = RoundToGrid(point->h, g);
    }
    TrackPoint(s, anchor, point);
  });
  Bind<HostSnapPoint>([](S& s, const LongPt* anchor, LongPt* point) {
    if (point && anchor) {
      if (const Fixed g = GridSnapSpacing(s, 1)) point->v = Saturate(static_cast<double>(anchor->v) + RoundToGrid(point->v - anchor->v, g));
      if (const Fixed g = GridSnapSpacing(s, 0)) point->h = Saturate(static_cast<double>(anchor->h) + RoundToGrid(point->h - anchor->h, g));
    }
    TrackPoint(s, anchor, point);
  });
  // A mouse outside the window scrolls the view towards it by one step a call on each axis it
  // is out on (a tool's loop calls once a pass: the pass is the timer's tick).
  Bind<HostAutoScroll>([](S& s) {
    Pipeline& p = *ThePipeline();
    POINT m = MouseInWindow(s);
    const int dx = m.x < 0 ? -kAutoScrollStep : (m.x >= p.windowWidth ? kAutoScrollStep : 0);
    const int dy = m.y < 0 ? -kAutoScrollStep : (m.y >= p.windowHeight ? kAutoScrollStep : 0);
    if (!dx && !dy) return;
    ScrollViewBy(p, dx, dy);
  });
  Bind<HostEndTracking>([](S& s) {
    Pipeline& p = *ThePipeline();
    ++p.counters.endTracking;
    p.feedback = false;
    p.pattern.on = false;
    p.penStyle.on = false;
    p.port.portState.rasterOp = kRasterOpCopy;
#if DX_HAVE_USER
    if (HWND w = DrawWindow(s); w && GetCapture() == w) ReleaseCapture();
#endif
  });
  Bind<HostBeginPreview>([](S& s) { ThePipeline()->previewing = true; });
  Bind<HostDrawPreview>([](S& s, void* data) { ++ThePipeline()->counters.previews; });
  Bind<HostEndPreview>([](S& s) { ThePipeline()->previewing = false; });
}

bool FollowMouseToRelease(Host::State& s, LongPt* to) {
  if (!ButtonDown()) return false;
  while (PollButton(s) != 0) {
  }
  const POINT m = MouseInWindow(s);
  *to = WindowToDoc(ThePipeline()->view, m.x, m.y);
  return true;
}

namespace {

// What the host does with a press in the drawing, by the tool's kind.
enum class GestureKind { None, Creates, Edits };

GestureKind KindOf(const ToolDescriptor& d) {
  const uint32_t kind = d.kindFlags & 0xFFFFu;
  if ((kind & TOOL_KIND_EDIT) == TOOL_KIND_EDIT) return GestureKind::Edits;
  if (kind & TOOL_KIND_CREATES) return GestureKind::Creates;
  return GestureKind::None;
}

std::string KindText(const ToolDescriptor& d) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(d.kindFlags & 0xFFFFu));
  return text;
}

#if DX_HAVE_USER
// The state a gesture's feedback is drawn in: the drawing window through the view, NOT-XOR, and
// a black pen one pixel wide, as a tool that draws its feedback without setting anything up
// expects. The port is put back as it was when the gesture ends.
void BeginGestureFeedback(Pipeline& p) {
  p.feedback = true;
  PortFollowView(p);
  p.port.portState.rasterOp = kRasterOpNotXor;
  p.port.portState.penPattern = 1;
  const Fixed pixel = Saturate(65536.0 * 65536.0 / p.view.zoom);
  p.port.penWidth = p.port.penHeight = p.port.portState.penWidth = p.port.portState.penHeight = pixel;
  p.port.lineColor = ColorRecord{};
  p.port.lineColor.flags = COLOR_RGB;
}

void EndGesture(Pipeline& p, HWND window, const PortRecord& saved) {
  if (GetCapture() == window) ReleaseCapture();
  // The tracked point's feedback lines do not outlast the drag.
  ClearTrackFeedback(p);
  p.track.gestureObject = 0;
  p.feedback = false;
  p.port = saved;
  PortFollowView(p);
  p.port.portState.rasterOp = kRasterOpCopy;
  MSG msg;
  while (PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  while (PeekMessage(&msg, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}
#endif

// The gesture from the press the script holds on: the host's side of a press in the drawing
// with `tool` (the checks of the tool and the document are the caller's).
bool RunGesture(Host::State& s, int tool, GestureResult* result, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const ToolDescriptor d = s.tools[static_cast<size_t>(tool)].info.descriptor;
  const GestureKind kind = tool == ChosenTool(s) ? GestureKind::Creates : KindOf(d);
  const uint32_t stepsBefore = s.stepsBegun;
#if !DX_HAVE_USER
  (void)kind;
  return fail("there is no window system to take the mouse from");
#else
  Pipeline* pipeline = ThePipeline();
  HWND window = DrawWindow(s);
  // Keys held before the press go down first; the gesture starts with the press.
  while (!ButtonDown() && dxwin::ScriptRemaining() > 0 && dxwin::PollInput()) {
  }
  if (!ButtonDown()) {
    return fail(dxwin::ScriptRemaining() > 0 ? "a dialog action is queued before the gesture's press"
                                             : "the script does not press the mouse in the drawing");
  }
  SetCapture(window);
  // The press is the event the host hands to the tool: it leaves the queue, so that a tool
  // running a message loop of its own sees what follows it.
  dxwin::RemoveQueuedMessage(WM_LBUTTONDOWN);
  POINT screen{};
  GetCursorPos(&screen);
  POINT client = screen;
  ScreenToClient(window, &client);
  // The gesture's points lie on the user's grid on the axes that snap.
  LongPt at = WindowToDoc(pipeline->view, client.x, client.y);
  SnapToGrid(s, &at);
  const PortRecord saved = pipeline->port;
  BeginGestureFeedback(*pipeline);

  // The host's current event is the press, in screen pixels.
  ToolEvent event{};
  event.message = WM_LBUTTONDOWN;
  event.x = static_cast<int16_t>(screen.x);
  event.y = static_cast<int16_t>(screen.y);
  if (uint8_t* current = ValueStorage(s, HV_17)) std::memcpy(current, &event, sizeof event);

  *result = GestureResult{};
  if (kind == GestureKind::Edits) {
    // An editing tool gets the press in the drawing window's pixels and works on what is there.
    ToolEvent edit = event;
    edit.x = static_cast<int16_t>(client.x);
    edit.y = static_cast<int16_t>(client.y);
    result->edit = true;
    result->reply = SendToTool(s, tool, TM_EDIT_MOUSE_DOWN, 0, reinterpret_cast<intptr_t>(&edit));
    EndGesture(*ThePipeline(), window, saved);
    return true;
  }

  if (tool == ChosenTool(s)) {
    // A tool chosen with HostSelectTool (the text utilities after a link handle was picked) gets
    // the press as a finished drag: the host follows the mouse to the release, and the new object
    // covers the dragged rectangle when TM_MOUSE_DOWN arrives (a click leaves it a point).
    ForgetChosenTool(s);
    while (PollButton(s) != 0) {
    }
    const POINT m = MouseInWindow(s);
    LongPt to = WindowToDoc(pipeline->view, m.x, m.y);
    SnapToGrid(s, &to);
    const int16_t made = NewObject(s, true);
    if (made < 0) {
      EndGesture(*pipeline, window, saved);
      return fail("cannot make a new object");
    }
    ObjectHeader& mh = *FindObject(s, made)->header;
    mh.kind = OBJ_TOOL;
    mh.owner = d.signature;
    SetBounds(s, made, LongRect{std::min(at.v, to.v), std::min(at.h, to.h), std::max(at.v, to.v), std::max(at.h, to.h)});
    ObjectRequest mreq{};
    mreq.bounds = GetBounds(s, made);
    mreq.header = *FindObject(s, made)->header;
    mreq.object = made;
    result->reply = SendToTool(s, tool, TM_MOUSE_DOWN, reinterpret_cast<intptr_t>(&mreq), reinterpret_cast<intptr_t>(&event));
    if (result->reply != 0) {
      if (FindObject(s, made)) DisposeObject(s, made);
      EndGesture(*ThePipeline(), window, saved);
      return true;
    }
    result->object = FindObject(s, made) ? made : 0;
    EndGesture(*ThePipeline(), window, saved);
    if (result->object > 0) {
      std::string why;
      BeginHostStep(s, HostStepKind::kCreate, 0, &why);
      BracketNewObject(s);
      CommitCreated(s, {result->object});
      // The tool's snapshot of what it changed goes with the new object (kind 5).
      WriteValue(s, HV_74, 5);
      WriteValue(s, HV_75, result->object);
      SendToTool(s, tool, TM_NOTIFY_162, static_cast<uint16_t>(result->object), 0);
    }
    return true;
  }
  // The new object starts as the tool's own at the press point.
  const int16_t n = NewObject(s, true);
  if (n < 0) {
    EndGesture(*pipeline, window, saved);
    return fail("cannot make a new object");
  }
  // The new object is the gesture's: the tracked point does not snap to it.
  pipeline->track.gestureObject = n;
  ObjectHeader& h = *FindObject(s, n)->header;
  h.kind = OBJ_TOOL;
  h.owner = d.signature;
  SetBounds(s, n, LongRect{at.v, at.h, at.v, at.h});
  ObjectRequest req{};
  req.bounds = GetBounds(s, n);
  req.header = *FindObject(s, n)->header;
  req.object = n;
  result->reply = SendToTool(s, tool, TM_MOUSE_DOWN, reinterpret_cast<intptr_t>(&req), reinterpret_cast<intptr_t>(&event));
  pipeline = ThePipeline();
  // -1 refuses the press; -101 is the refusal of a tool that cannot draw in paint mode.
  if (result->reply == -1 || result->reply == -101 || !FindObject(s, n)) {
    if (FindObject(s, n)) DisposeObject(s, n);
    EndGesture(*pipeline, window, saved);
    return true;
  }
  // A tool that followed the mouse itself returns with the button up, and its object is what it
  // made. One that returned at once leaves the drag to the host, which sizes the object to it;
  // a click (a drag that ends where it began) leaves an object the tool gave bounds of its own
  // (a mark of a fixed size placed at the click) as it is, rather than shrink it to nothing.
  const bool hostDrags = ButtonDown();
  const bool sizedByTool = FindObject(s, n) && !(GetBounds(s, n) == req.bounds);
  // A tool that followed the mouse, made nothing (a reply other than 0) and left its object as
  // the host made it, without data, leaves no object behind; so does one that answered 0 and
  // did not touch its object at all (a click of a tool that leaves the reply as it found it), or
  // left it without data and without extent (a click that placed nothing).
  if (!hostDrags) {
    HostObject* made = FindObject(s, n);
    const bool untouched = made && std::memcmp(made->header.get(), &req.header, sizeof req.header) == 0;
    const LongRect b = made ? GetBounds(s, n) : LongRect{};
    const bool empty = b.top == b.bottom && b.left == b.right;
    if (made && made->data == 0 && made->header->kind == OBJ_TOOL && made->header->owner == d.signature &&
        (result->reply != 0 || untouched || empty)) {
      DisposeObject(s, n);
      EndGesture(*pipeline, window, saved);
      return true;
    }
  }
  LongPt to = at;
  if (hostDrags) {
    while (PollButton(s) != 0) {
    }
    const POINT m = MouseInWindow(s);
    to = WindowToDoc(pipeline->view, m.x, m.y);
    SnapToGrid(s, &to);
  }
  HostObject* o = FindObject(s, n);
  if (o && o->header->kind == OBJ_TOOL && o->header->owner == d.signature) {
    // Left as the host made it: the tool's own object takes the tool's current settings.
    req.bounds = GetBounds(s, n);
    req.header = *o->header;
    SendToTool(s, tool, TM_STORE_SETTINGS, reinterpret_cast<intptr_t>(&req), 0);
    o = FindObject(s, n);
  }
  if (o && hostDrags && !(sizedByTool && to == at)) {
    FitObjectTo(s, n, LongRect{std::min(at.v, to.v), std::min(at.h, to.h), std::max(at.v, to.v), std::max(at.h, to.h)});
  }
  if (o && o->header->kind == OBJ_TOOL && o->header->owner == d.signature) {
    // The tool sets up the object the host sized (the movie tool asks for its file); it may
    // dispose of it instead, so it is looked for again afterwards.
    req.bounds = GetBounds(s, n);
    req.header = *o->header;
    req.object = n;
    SendToTool(s, tool, TM_SETUP_OBJECT, reinterpret_cast<intptr_t>(&req), 0);
    pipeline = ThePipeline();
    o = FindObject(s, n);
  }
  result->object = o ? n : 0;
  EndGesture(*ThePipeline(), window, saved);
  // The new object is an operation of its own for the tools' undo bookkeeping, and the host's
  // creation step unless the tool took the step while it drew (the connector tool does, and
  // makes it the undo of its new connector when it hears of the operation).
  if (result->object > 0) {
    std::string why;
    const bool toolsStep = s.stepsBegun != stepsBefore && s.undoOwner != 0 && s.undoOwner != kHostUndoOwner;
    if (!toolsStep) BeginHostStep(s, HostStepKind::kCreate, 0, &why);
    BracketNewObject(s);
    if (!toolsStep) CommitCreated(s, {result->object});
  }
  return true;
#endif
}

bool CheckGesture(Host::State& s, int tool, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (tool < 0 || tool >= static_cast<int>(s.tools.size())) return fail("no tool " + std::to_string(tool));
  if (s.document.empty()) return fail("no document is open");
  const ToolInfo& info = s.tools[static_cast<size_t>(tool)].info;
  if (TakesMouseOnCursor(info.descriptor.kindFlags)) {
    return fail("tool \"" + info.name + "\" takes the mouse itself on TM_CURSOR: give its gesture as press, move and release lines");
  }
  if (KindOf(info.descriptor) == GestureKind::None && tool != ChosenTool(s)) {
    return fail("tool \"" + info.name + "\" (kind " + KindText(info.descriptor) +
                ") makes no objects in the drawing and edits none: choose its menu command or open its palette or manager");
  }
  return true;
}

// Every gesture starts here: a cleared result, a running host, a tool that takes gestures.
Host::State* GestureState(int tool, GestureResult* result, std::string* error) {
  *result = GestureResult{};
  Pipeline* pipeline = ThePipeline();
  if (!pipeline) {
    if (error) *error = "no host is running";
    return nullptr;
  }
  return CheckGesture(*pipeline->s, tool, error) ? pipeline->s : nullptr;
}

}  // namespace

bool Gesture(Host& host, int tool, const std::vector<LongPt>& path, unsigned keys, GestureResult* result,
             std::string* error) {
  GestureResult local;
  if (!result) result = &local;
  Host::State* state = GestureState(tool, result, error);
  if (!state) return false;
  Host::State& s = *state;
  if (path.empty()) {
    if (error) *error = "a gesture needs a point to press at";
    return false;
  }
#if !DX_HAVE_USER
  (void)keys;
  return RunGesture(s, tool, result, error);
#else
  // The user's hand: the keys go down, the button goes down at the first point, the mouse goes
  // through every later point in steps of a few pixels (a tool sees the way, not only the end),
  // and the button comes up at the last point before the keys are let go.
  const View view = ThePipeline()->view;
  std::vector<POINT> pixels;
  for (const LongPt& p : path) pixels.push_back(DocToWindow(view, p));
  // File answers queued before the gesture answer the file dialog the tool opens once the
  // object is placed (the movie tool's): the hand goes in front of them.
  std::vector<dxwin::Action> answers = dxwin::ScriptPending();
  const bool onlyFiles = !answers.empty() && std::all_of(answers.begin(), answers.end(), [](const dxwin::Action& a) {
    return a.kind == dxwin::ActionKind::File;
  });
  if (onlyFiles) {
    dxwin::ScriptClear();
  } else {
    answers.clear();
  }
  auto add = [](dxwin::ActionKind kind, int x, int y, int value = 0) {
    dxwin::Action a;
    a.kind = kind;
    a.x = x;
    a.y = y;
    a.value = value;
    a.hasPoint = true;
    dxwin::ScriptAdd(a);
  };
  if (keys & kGestureCtrl) add(dxwin::ActionKind::KeyDown, 0, 0, VK_CONTROL);
  if (keys & kGestureShift) add(dxwin::ActionKind::KeyDown, 0, 0, VK_SHIFT);
  if (keys & kGestureAlt) add(dxwin::ActionKind::KeyDown, 0, 0, VK_MENU);
  add(dxwin::ActionKind::Press, pixels[0].x, pixels[0].y);
  constexpr int kStep = 4;
  for (size_t i = 1; i < pixels.size(); ++i) {
    const POINT a = pixels[i - 1], b = pixels[i];
    const int steps = std::max(1, (std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + kStep - 1) / kStep);
    for (int k = 1; k <= steps; ++k) {
      add(dxwin::ActionKind::Move, static_cast<int>(std::lround(a.x + (b.x - a.x) * static_cast<double>(k) / steps)),
          static_cast<int>(std::lround(a.y + (b.y - a.y) * static_cast<double>(k) / steps)));
    }
  }
  add(dxwin::ActionKind::Release, pixels.back().x, pixels.back().y);
  if (keys & kGestureAlt) add(dxwin::ActionKind::KeyUp, 0, 0, VK_MENU);
  if (keys & kGestureShift) add(dxwin::ActionKind::KeyUp, 0, 0, VK_SHIFT);
  if (keys & kGestureCtrl) add(dxwin::ActionKind::KeyUp, 0, 0, VK_CONTROL);
  for (const dxwin::Action& a : answers) dxwin::ScriptAdd(a);
  // The centre word holds the drag-from-the-middle state for this gesture only.
  Pipeline& pipeline = *ThePipeline();
  const bool centreBefore = pipeline.centreDrag;
  if (keys & kGestureCentre) pipeline.centreDrag = true;
  pipeline.handFollowsDocument = true;
  const bool ok = RunGesture(s, tool, result, error);
  if (ThePipeline() == &pipeline) {
    pipeline.centreDrag = centreBefore;
    pipeline.handFollowsDocument = false;
  }
  if (!ok) {
    // The hand could not be made (a dialog answer waits in front of it): nothing of it, or of
    // what blocked it, is left for a later dialog or gesture to stumble on.
    dxwin::ScriptClear();
    return false;
  }
  // What the tool did not take of the hand's way (a tool that stopped early) is still done, so
  // the button and the keys are up afterwards.
  while (dxwin::ScriptRemaining() > 0 && dxwin::PollInput()) {
  }
  // Nobody takes the messages of that rest of the hand: a later loop does not find them.
  MSG msg;
  while (PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  while (PeekMessage(&msg, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  return true;
#endif
}

bool PressWithTool(Host& host, int tool, GestureResult* result, std::string* error) {
  GestureResult local;
  if (!result) result = &local;
  Host::State* s = GestureState(tool, result, error);
  return s && RunGesture(*s, tool, result, error);
}

ObjectNumber PressWithTool(Host& host, int tool, std::string* error) {
  GestureResult result;
  return PressWithTool(host, tool, &result, error) ? result.object : 0;
}

}  // namespace hostapp
