// The text wrap's host: a text drawn solid into the wrap bitmap (49), the text hooks (2480, 933),
// a black colour entry (913), the host command after a wrap (26) and the slant guide's drag (30
// and the drag that follows the tool's command). docs/host.md, "Text wrap", says what each does.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "bind.h"
#include "host/procs.h"
#include "host/text.h"
#include "host/values.h"
#include "pipeline.h"
#include "state.h"
#include "text_model.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#include "windows.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kTextHookSlots = 8;
constexpr int kTextHookDraw = 5;
constexpr int16_t kGuideMarker = 10526;

using TextHookProc = void (*)(int16_t mode, int16_t object);

bool g_inTextHook = false;

// The host's own text procedure, as slot 5 of the hooks holds it.
void OwnTextHook(int16_t mode, int16_t object) {
  bool was = g_inTextHook;
  g_inTextHook = true;
  text::DrawTextObject(mode, object);
  g_inTextHook = was;
}

intptr_t CallService(int number, std::initializer_list<intptr_t> args) {
  return Dispatch(number, args.begin(), static_cast<int>(args.size()));
}

HostProc* TextHooks() {
  static HostProc hooks[kTextHookSlots] = {};
  if (!hooks[kTextHookDraw]) hooks[kTextHookDraw] = reinterpret_cast<HostProc>(&OwnTextHook);
  return hooks;
}

// The drag HostCall30 started: the guide, the corner under the press, the press.
struct GuideDrag {
  int16_t guide = 0;
  int16_t corner = 0;
  LongPt press{};
};
std::map<const S*, GuideDrag>& PendingDrags() {
  static std::map<const S*, GuideDrag> drags;
  return drags;
}

// Corners of a rectangle: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
LongPt Corner(const LongRect& r, int corner) {
  switch (corner) {
    case 0: return {r.top, r.left};
    case 1: return {r.top, r.right};
    case 2: return {r.bottom, r.right};
    default: return {r.bottom, r.left};
  }
}

int NearestCorner(const LongRect& r, const LongPt& p) {
  int best = 0;
  double bestD = 0;
  for (int k = 0; k < 4; ++k) {
    LongPt c = Corner(r, k);
    double dv = double(c.v) - p.v, dh = double(c.h) - p.h;
    double d = dv * dv + dh * dh;
    if (k == 0 || d < bestD) best = k, bestD = d;
  }
  return best;
}

// The outline of the guide with its dragged corner moved `dh` across, as a closed polygon whose
// points 2 and 3 are the top and bottom ends of the slanted side.
std::vector<uint8_t> SlantedOutline(const LongRect& r, int corner, Fixed dh) {
  bool right = corner == 1 || corner == 2;
  LongPt pts[5];
  if (right) {
    pts[0] = Corner(r, 0), pts[1] = Corner(r, 1), pts[2] = Corner(r, 2), pts[3] = Corner(r, 3);
  } else {
    pts[0] = Corner(r, 1), pts[1] = Corner(r, 0), pts[2] = Corner(r, 3), pts[3] = Corner(r, 2);
  }
  // The dragged corner is point 2 when it is a top one, else point 3.
  LongPt& moved = (corner == 0 || corner == 1) ? pts[1] : pts[2];
  moved.h = static_cast<Fixed>(std::clamp<int64_t>(int64_t{moved.h} + dh, INT32_MIN, INT32_MAX));
  pts[4] = pts[0];
  std::vector<uint8_t> data(8 + sizeof pts, 0);
  int32_t count = 5;
  std::memcpy(data.data() + 4, &count, sizeof count);
  std::memcpy(data.data() + 8, pts, sizeof pts);
  return data;
}

int ToolBySignature(S& s, uint32_t signature) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (!s.tools[i].quit && s.tools[i].info.descriptor.signature == signature) return static_cast<int>(i);
  }
  return -1;
}

void Report(S& s, int tool, int32_t message, int16_t object) {
  int16_t report[2] = {1, object};
  SendToTool(s, tool, message, reinterpret_cast<intptr_t>(report), 0);
}

}  // namespace

void FollowGuideDrag(S& s) {
  auto it = PendingDrags().find(&s);
  if (it == PendingDrags().end()) return;
  GuideDrag drag = it->second;
  PendingDrags().erase(it);
  bool ok = false;
  int tool = ToolBySignature(s, static_cast<uint32_t>(ReadValue(s, HV_175, &ok)));
  bool reporting = ReadValue(s, HV_176, &ok) == 1 && tool >= 0;
  WriteValue(s, HV_176, 0);
  HostObject* g = FindObject(s, drag.guide);
  if (!reporting || !g) {
    WriteValue(s, HV_SELECTION_LIST, ListMembers(s, kSelectionObject).empty() ? -1 : 1);
    return;
  }
  const LongRect r = GetBounds(s, drag.guide);
  int16_t b = 0;
  Fixed lastH = drag.press.h;
  bool moved = false;
  auto update = [&](Fixed dh) {
    std::vector<uint8_t> outline = SlantedOutline(r, drag.corner, dh);
    if (!b || !FindObject(s, b)) {
      b = NewObject(s, false);
      if (b <= 0) return false;
      HostObject* o = FindObject(s, b);
      o->header->kind = OBJ_POLYGON;
      o->header->param1 = kGuideMarker;
      o->header->attachedObject = drag.guide;
    }
    SetData(s, b, outline.data(), static_cast<int64_t>(outline.size()), 0);
    return true;
  };
  while (CallService(HostIsMouseDown.kNumber, {}) != 0) {
    LongPt m{};
    CallService(HostGetMouseDocPoint.kNumber, {reinterpret_cast<intptr_t>(&m), 0});
    if (m.h == lastH) continue;
    lastH = m.h;
    moved = true;
    if (!update(static_cast<Fixed>(int64_t{m.h} - drag.press.h))) break;
    Report(s, tool, TM_TEXT_FLOW_80, b);
  }
#if DX_HAVE_USER
  MSG msg;
  while (PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
#endif
  if (moved && b && FindObject(s, b)) {
    Report(s, tool, TM_TEXT_FLOW_79, b);
    if (FindObject(s, drag.guide)) DisposeObject(s, drag.guide);
  } else {
    // A release where it was pressed: the guide itself, naming no other object.
    if (HostObject* o = FindObject(s, drag.guide)) o->header->attachedObject = 0;
    Report(s, tool, TM_TEXT_FLOW_79, drag.guide);
  }
  if (b && FindObject(s, b)) DisposeObject(s, b);
  // The drag's selection word (97) and tracking mode (HV_168) end with it.
  WriteValue(s, HV_SELECTION_LIST, ListMembers(s, kSelectionObject).empty() ? -1 : 1);
  WriteValue(s, HV_168, 0);
  if (Pipeline* p = ThePipeline()) RepaintDrawingWindow(*p);
}

// Slots 65, 66 and 71 of the host's own DrawProcTable: the pen (text) colour, the fill colour and
// the fill pattern by number, set into the port.
void FillColorSlots(HostProc* d) {
  using ColorProc = void (*)(const ColorRecord*);
  using PatternNumberProc = void (*)(int16_t);
  d[65] = reinterpret_cast<HostProc>(static_cast<ColorProc>([](const ColorRecord* c) {
    if (Pipeline* p = ThePipeline(); p && c) p->port.lineColor = *c;
  }));
  d[66] = reinterpret_cast<HostProc>(static_cast<ColorProc>([](const ColorRecord* c) {
    if (Pipeline* p = ThePipeline(); p && c) p->port.fillColor = *c;
  }));
  d[71] = reinterpret_cast<HostProc>(static_cast<PatternNumberProc>([](int16_t n) {
    if (Pipeline* p = ThePipeline()) p->port.portState.fillPattern = static_cast<uint8_t>(std::clamp<int16_t>(n, 0, 255));
  }));
}

void BindTextWrapServices() {
  Bind<HostCall49>([](S& s, const LongRect* bounds, int16_t object) {
    HostObject* o = FindObject(s, object);
    HostProc* t = DrawTableInForce();
    if (!o || !t) return;
    const LongRect r = bounds ? *bounds : GetBounds(s, object);
    DrawProc<DP_RECT>(t)(kDrawFill, &r);
  });
  Bind<HostGetTextHooks>([](S&) -> HostProc* { return TextHooks(); });
  Bind<HostCall933>([](S&) { TextHooks()[kTextHookDraw] = reinterpret_cast<HostProc>(&OwnTextHook); });
  Bind<HostSetColorBlack913>([](S& s, void* entry) {
    if (!entry) return s.Fail(HostSetColorBlack913.kNumber, "null colour entry");
    std::memset(entry, 0, 46);
  });
  Bind<HostCall30>([](S& s, int16_t, int16_t, int16_t object) -> int16_t {
    PendingDrags().erase(&s);
    // A drag that never starts leaves the selection word as the selection is.
    auto noDrag = [&s]() -> int16_t {
      WriteValue(s, HV_SELECTION_LIST, ListMembers(s, kSelectionObject).empty() ? -1 : 1);
      WriteValue(s, HV_168, 0);
      return -99;
    };
    if (!FindObject(s, object)) return noDrag();
#if DX_HAVE_USER
    // The press the drag starts with: Escape, or a script that holds no more of the user's hand,
    // ends it before it began.
    for (int polls = 0;; ++polls) {
      if (dxwin::PollKey(VK_ESCAPE)) return noDrag();
      size_t before = dxwin::ScriptRemaining();
      if (CallService(HostIsMouseDown.kNumber, {}) != 0) break;
      if (dxwin::ScriptRemaining() == before || polls > 10000) return noDrag();
    }
    GuideDrag drag;
    drag.guide = object;
    CallService(HostGetMouseDocPoint.kNumber, {reinterpret_cast<intptr_t>(&drag.press), 0});
    drag.corner = static_cast<int16_t>(NearestCorner(GetBounds(s, object), drag.press));
    WriteValue(s, HV_190, drag.corner);
    PendingDrags()[&s] = drag;
    return 0;
#else
    return noDrag();
#endif
  });
}

// A tool's text hook draws the text instead of the host's own procedure (which the hook may call:
// it then draws as the host does).
bool RunTextHook(int16_t mode, int16_t object) {
  auto hook = reinterpret_cast<TextHookProc>(TextHooks()[kTextHookDraw]);
  if (!hook || hook == &OwnTextHook || g_inTextHook) return false;
  g_inTextHook = true;
  hook(mode, object);
  g_inTextHook = false;
  return true;
}

}  // namespace hostapp
