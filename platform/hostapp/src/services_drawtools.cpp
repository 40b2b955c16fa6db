// Services the drawing tools (spiral, concentric circles, grid, fractal) call that no other
// family of the host provides: a point on a cubic, the rectangle inset, the command state that
// lets a menu command skip its dialog, the host's cursor by number, and repainting part of a
// window; and the script commands of those tools.
#include "user_commands.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arith.h"
#include "bind.h"
#include "hostapp/gradient.h"
#include "drawtools_script.h"
#include "host_steps.h"
#include "pipeline.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

// The point at t (Fixed, 0 to 1.0) of the cubic with control points c[0..3]: the Bernstein form
// in long double, rounded to nearest (halves away from zero) and saturated like every Fixed the
// host answers. t outside [0, 1] extrapolates the same polynomial.
Fixed CubicAt(Fixed p0, Fixed p1, Fixed p2, Fixed p3, long double t) {
  long double u = 1.0L - t;
  long double v = u * u * u * p0 + 3.0L * u * u * t * p1 + 3.0L * u * t * t * p2 + t * t * t * p3;
  return arith::RealToFixed(v / 65536.0L);
}

// Sums taken wide and saturated, so that insetting a rectangle near the ends of the range
// cannot wrap it round into a valid-looking one.
Fixed SaturatingAdd(Fixed a, int64_t b) {
  int64_t r = static_cast<int64_t>(a) + b;
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<Fixed>(r);
}

int16_t g_hostCursor = 0;
std::vector<int16_t> g_cursorsShown;  // every HostSetCursor since the host started (tests)

// A script coordinate: a finite decimal number of document units that fits a Fixed.
bool ParseUnits(const std::string& text, Fixed* out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 32767.0) return false;
  *out = static_cast<Fixed>(std::lround(v * 65536.0));
  return true;
}

// The double click's side of TM_OPEN_OBJECT, as a gesture's: an owner that edits the object
// with a message loop of its own takes the hand queued before the line; afterwards the capture,
// the feedback state and the port are as before, what the owner left of the hand is still done
// (the button and the keys end up), and the mouse and key messages it left are dropped.
void OpenAsUser(Host& host, int owner, ObjectNumber n, const LongPt* at) {
  Pipeline* p = ThePipeline();
  if (!p) {
    host.SendMessage(owner, TM_OPEN_OBJECT, static_cast<intptr_t>(n));
    return;
  }
  // The double click is the event: its point in screen pixels at +10 (the object's middle
  // unless the line names a point).
  ToolEvent event{};
  event.message = WM_LBUTTONDBLCLK;
#if DX_HAVE_USER
  {
    const LongRect b = GetBounds(*p->s, n);
    const LongPt middle{static_cast<Fixed>((int64_t{b.top} + b.bottom) / 2), static_cast<Fixed>((int64_t{b.left} + b.right) / 2)};
    POINT click = DocToWindow(p->view, at ? *at : middle);
    const HWND drawWindow = static_cast<HWND>(host.GetValueInt(HV_DRAW_WINDOW));
    if (drawWindow) ClientToScreen(drawWindow, &click);
    event.x = click.x;
    event.y = click.y;
  }
#endif
  const PortRecord saved = p->port;
  const bool feedback = p->feedback;
  const bool existed = host.Exists(n);
  const LongRect before = existed ? GetBounds(*p->s, n) : LongRect{};
  host.SendMessage(owner, TM_OPEN_OBJECT, static_cast<intptr_t>(n), reinterpret_cast<intptr_t>(&event));
  if ((p = ThePipeline()) == nullptr) return;
#if DX_HAVE_USER
  const HWND window = static_cast<HWND>(host.GetValueInt(HV_DRAW_WINDOW));
  // The editing drew on the window in exclusive-or (markers, face outlines) over the object's
  // own lines; where the two crossed, the screen shows them inverted. The window's area of the
  // object, where it was and where it is, is painted afresh, as a scroll would.
  if (window && existed) {
    LongRect area = before;
    if (host.Exists(n)) {
      const LongRect after = GetBounds(*p->s, n);
      area = {std::min(area.top, after.top), std::min(area.left, after.left), std::max(area.bottom, after.bottom),
              std::max(area.right, after.right)};
    }
    const POINT a = DocToWindow(p->view, LongPt{area.top, area.left});
    const POINT b = DocToWindow(p->view, LongPt{area.bottom, area.right});
    constexpr int kMargin = 8;  // the pen's width and the markers round the object's bounds
    auto word = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    RECT r{word(std::min(a.x, b.x) - kMargin), word(std::min(a.y, b.y) - kMargin),
           word(std::max(a.x, b.x) + kMargin), word(std::max(a.y, b.y) + kMargin)};
    InvalidateRect(window, &r, FALSE);
  }
  if (window && GetCapture() == window) ReleaseCapture();
  while (dxwin::ScriptRemaining() > 0 && dxwin::PollInput()) {
  }
  MSG msg;
  while (PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  while (PeekMessage(&msg, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
#endif
  p->port = saved;
  p->feedback = feedback;
  PortFollowView(*p);
#if DX_HAVE_USER
  if (window) UpdateWindow(window);
#endif
}

}  // namespace

bool IsDrawToolsScriptCommand(const std::string& command) {
  return command == "manager" || command == "polygon" || command == "open";
}

bool DrawToolsScriptCommand(Host& host, const std::vector<std::string>& w, int currentTool,
                            std::string* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (w.empty()) return fail("no command");
  if (w[0] == "manager") {
    if (w.size() != 1) return fail("manager (takes no arguments)");
    if (currentTool < 0) return fail("no tool picked (tool SIGNATURE)");
    host.SendMessage(currentTool, TM_OPEN_MANAGER);
    return true;
  }
  if (w[0] == "open") {
    // The user's double click on an object: its owner opens it for editing.
    const char* t = w.size() == 2 || w.size() == 4 ? w[1].c_str() + (w[1][0] == '#') : "";
    char* end = nullptr;
    const long n = std::strtol(t, &end, 10);
    LongPt at{};
    const bool pointed = w.size() == 4;
    if ((w.size() != 2 && !pointed) || end == t || *end || n < 1 || n > 32767 || !host.Exists(static_cast<ObjectNumber>(n)) ||
        (pointed && (!ParseUnits(w[2], &at.h) || !ParseUnits(w[3], &at.v)))) {
      return fail("open N [X Y] (an object's number, the double click's point)");
    }
    const ObjectHeader* h = host.Header(static_cast<ObjectNumber>(n));
    const int owner = h ? host.FindTool(h->owner) : -1;
    if (owner < 0) return fail("object #" + std::to_string(n) + " has no loaded owner to open it");
    OpenAsUser(host, owner, static_cast<ObjectNumber>(n), pointed ? &at : nullptr);
    return true;
  }
  if (w[0] == "polygon") {
    if (w.size() < 5 || (w.size() - 1) % 2 != 0) return fail("polygon X1 Y1 X2 Y2 [X3 Y3 ...]");
    const size_t n = (w.size() - 1) / 2;
    std::vector<uint8_t> data(static_cast<size_t>(PointListSize(static_cast<int64_t>(n))));
    LongRect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i < n; ++i) {
      LongPt p;
      if (!ParseUnits(w[1 + 2 * i], &p.h)) return fail("not a coordinate: " + w[1 + 2 * i]);
      if (!ParseUnits(w[2 + 2 * i], &p.v)) return fail("not a coordinate: " + w[2 + 2 * i]);
      std::memcpy(data.data() + 8 + 8 * i, &p, sizeof p);
      bounds = {std::min(bounds.top, p.v), std::min(bounds.left, p.h), std::max(bounds.bottom, p.v),
                std::max(bounds.right, p.h)};
    }
    const auto count = static_cast<int32_t>(n);
    std::memcpy(data.data() + 4, &count, sizeof count);
    S& s = CurrentState();
    if (s.document.empty()) return fail("cannot create an object: no document is open");
    std::string why;
    BeginHostStep(s, HostStepKind::kCreate, 0, &why);
    ObjectNumber object = host.CreateObject(OBJ_POLYGON, bounds);
    if (object < 1 || !host.SetObjectData(object, data.data(), data.size())) {
      if (object >= 1) DisposeObject(s, object);
      AbandonHostStep(s);
      return fail("not enough memory to make the object");
    }
    ApplyFillsToNewObject(host, object);
    CommitCreated(s, {object});
    *out += "created #" + std::to_string(object) + "\n";
    return true;
  }
  return fail("not a drawing-tools command: " + w[0]);
}

void BindDrawTools() {
  Bind<HostBezierPoint>([](S& s, const LongPt* controls, Fixed t, LongPt* point) {
    if (!controls || !point) {
      s.Fail(HostBezierPoint.kNumber, "null point");
      return;
    }
    long double tt = static_cast<long double>(t) / 65536.0L;
    const LongPt* c = controls;
    LongPt r{CubicAt(c[0].v, c[1].v, c[2].v, c[3].v, tt), CubicAt(c[0].h, c[1].h, c[2].h, c[3].h, tt)};
    *point = r;
  });
  // Moves the left and right sides in by dh and the top and bottom by dv (negative values grow
  // the rectangle), as the Windows InsetRect does.
  Bind<HostInsetLongRect>([](S& s, LongRect* rect, Fixed dh, Fixed dv) {
    if (!rect) {
      s.Fail(HostInsetLongRect.kNumber, "null rectangle");
      return;
    }
    rect->top = SaturatingAdd(rect->top, dv);
    rect->left = SaturatingAdd(rect->left, dh);
    rect->bottom = SaturatingAdd(rect->bottom, -static_cast<int64_t>(dv));
    rect->right = SaturatingAdd(rect->right, -static_cast<int64_t>(dh));
  });
  // The host's cursors are not drawn headless; the number is kept for whoever asks.
  // The host's cursor of that number, from the host's own instance.
  Bind<HostSetCursor>([](S& s, int16_t cursor) {
    g_hostCursor = cursor;
    g_cursorsShown.push_back(cursor);
#if DX_HAVE_USER
    if (HCURSOR c = LoadCursor(s.hostInstance, MAKEINTRESOURCE(cursor))) SetCursor(c);
#endif
  });
  // A window rectangle (a Windows RECT, or null for the whole client area) to be repainted, with
  // the background erased first when `erase` is nonzero: the Windows InvalidateRect.
  Bind<HostInvalidateRect>([](S& s, HostWinHandle window, const void* rect, int16_t erase) {
#if DX_HAVE_USER
    InvalidateRect(window, static_cast<LPCRECT>(rect), erase != 0);
#endif
  });
}

std::vector<int16_t> CursorsShown(Host&) { return g_cursorsShown; }

}  // namespace hostapp
