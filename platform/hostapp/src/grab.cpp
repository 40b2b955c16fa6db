// The user's drag of the selection with the arrow tool (`grab X1 Y1 X2 Y2`): the press picks the
// object under it (the selection stays when the object is selected), the selection follows the
// mouse as exclusive-or feedback, and the drop moves it. Tools hear of it: TM_NOTIFY_91 before
// the selection changes, HV_6 = 98 and HV_171 = 1 while the button is held, and after the move
// TM_DUPLICATED for every tool object on a moved object's attachment chain, with HV_218 = 1.
// docs/host.md, "Connectors and the selection drag".
#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "bind.h"
#include "dxwin/gdi_record.h"
#include "host/procs.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/grab.h"
#include "host_steps.h"
#include "pipeline.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int16_t kArrowToolDrag = 98;  // HV_6 while the arrow tool drags the selection

bool Contains(const LongRect& r, const LongPt& p) {
  return p.v >= std::min(r.top, r.bottom) && p.v <= std::max(r.top, r.bottom) && p.h >= std::min(r.left, r.right) &&
         p.h <= std::max(r.left, r.right);
}

// Whether a tool object draws ink within a few pixels of the point. Its bounds may cover much
// more than it shows (a connector's hold both objects it joins), so a press inside them is a
// press on it only where its owner draws: the object is drawn alone, as a repaint would draw it,
// into a small picture centred on the point.
bool ToolObjectInkNear(S& s, int16_t object, const LongPt& p) {
  constexpr int kSide = 7;  // the press and 3 pixels round it
  Pipeline* pl = ThePipeline();
  if (!pl) return true;
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  if (!dc || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return true;  // no picture to ask: the bounds decide
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, kSide, kSide, WHITENESS);
  PortRecord saved = pl->port;
  const bool feedback = pl->feedback;
  pl->feedback = false;
  PortFollowView(*pl);
  const double sh = pl->port.scale[kPortScaleH] / 65536.0, sv = pl->port.scale[kPortScaleV] / 65536.0;
  const double c = kSide / 2;
  if (sh > 0 && sv > 0) {
    pl->port.originH = static_cast<Fixed>(std::clamp(p.h - c / sh * 65536.0, double(INT_MIN), double(INT_MAX)));
    pl->port.originV = static_cast<Fixed>(std::clamp(p.v - c / sv * 65536.0, double(INT_MIN), double(INT_MAX)));
  }
  pl->port.dc = dc;
  pl->port.portState.rasterOp = kRasterOpCopy;
  DrawObjectMode(s, HostObjectDrawMode(s, object), object);
  pl->port = saved;
  pl->feedback = feedback;
  const dxwin::Picture picture = dxwin::BitmapPicture(bitmap);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  for (uint32_t px : picture.pixels)
    if ((px & 0xFFFFFF) != 0xFFFFFF) return true;
  return false;
}

// The frontmost object of the current layer under the point, 0 when none: an object whose bounds
// hold it; a tool object that is not selected only where it draws.
int16_t ObjectAt(S& s, const LongPt& p, const std::vector<int16_t>& selection) {
  const std::vector<int16_t> layer = ReadLayerList(s, CurrentLayer(s));
  for (auto it = layer.rbegin(); it != layer.rend(); ++it) {
    HostObject* o = FindObject(s, *it);
    if (!o || !Contains(GetBounds(s, *it), p)) continue;
    if (o->header->kind % 100 == OBJ_TOOL && std::find(selection.begin(), selection.end(), *it) == selection.end() &&
        !ToolObjectInkNear(s, *it, p))
      continue;
    return *it;
  }
  return 0;
}

// The feedback of one pass: tool objects draw themselves at the moved bounds (TM_DRAW_OUTLINE),
// the others are framed there.
void DrawFeedback(S& s, const std::vector<int16_t>& selection, Fixed dh, Fixed dv) {
  HostProc* t = DrawTableInForce();
  for (int16_t m : selection) {
    HostObject* o = FindObject(s, m);
    if (!o) continue;
    LongRect r = GetBounds(s, m);
    int64_t h = dh, v = dv;
    ClampMove(r, &h, &v);  // shown where the move will take it: stopped whole at the range's edge
    r = LongRect{static_cast<Fixed>(r.top + v), static_cast<Fixed>(r.left + h), static_cast<Fixed>(r.bottom + v),
                 static_cast<Fixed>(r.right + h)};
    if (const int tool = ObjectOwnerTool(s, m); tool >= 0) {
      ObjectRequest req{};
      req.bounds = r;
      req.header = *o->header;
      req.object = m;
      SendToTool(s, tool, TM_DRAW_OUTLINE, reinterpret_cast<intptr_t>(&req), 0);
    } else if (t) {
      DrawProc<DP_RECT>(t)(kDrawFrame, &r);
    }
    if (Pipeline* p = ThePipeline()) p->port.portState.rasterOp = kRasterOpNotXor;
  }
}

// Every object the move took along: the selected ones and, for groups, their members.
void Moved(S& s, int16_t object, std::vector<int16_t>* out, std::set<int16_t>* seen, int depth) {
  if (depth > 64 || !seen->insert(object).second || !FindObject(s, object)) return;
  out->push_back(object);
  HostObject* o = FindObject(s, object);
  if (o && o->header->kind == OBJ_GROUP)
    for (int16_t m : ListMembers(s, object)) Moved(s, m, out, seen, depth + 1);
}

// Where the dragged selection goes for a mouse at `to` after a press at `from`: the one place the
// drag's points pass through (feedback and drop alike), where snapping of the dragged objects
// belongs.
LongPt DropPoint(S& s, const std::vector<int16_t>& selection, int16_t under, const LongPt& from, const LongPt& to) {
  // The drop is a tracked point as every point drag's is (services_smartmouse.cpp): the tools
  // that track points see the dragged bounds (HV_295) and the grab point (HV_296) and may bend
  // it; the grabbed object is the gesture's, so it does not snap to itself.
  bool any = false;
  LongRect bounds{};
  for (int16_t m : selection) {
    if (!FindObject(s, m)) continue;
    const LongRect r = GetBounds(s, m);
    if (!any) bounds = r;
    if (r.top < bounds.top) bounds.top = r.top;
    if (r.left < bounds.left) bounds.left = r.left;
    if (r.bottom > bounds.bottom) bounds.bottom = r.bottom;
    if (r.right > bounds.right) bounds.right = r.right;
    any = true;
  }
  return any ? TrackDraggedPoint(s, bounds, from, to, under) : to;
}

}  // namespace

int ObjectOwnerTool(S& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || o->header->kind % 100 != OBJ_TOOL) return -1;
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (!s.tools[i].quit && s.tools[i].info.descriptor.signature == o->header->owner) return static_cast<int>(i);
  return -1;
}

void NotifySelectionChange(S& s) { SendNotice(s, TM_NOTIFY_91, 0); }

void NotifyAttached(S& s, const std::vector<int16_t>& objects, bool themselves) {
  bool ok = false;
  const int64_t saved = ReadValue(s, HV_218, &ok);
  WriteValue(s, HV_218, 1);
  std::vector<int16_t> all;
  std::set<int16_t> seen;
  for (int16_t x : objects) Moved(s, x, &all, &seen, 0);
  for (int16_t x : all) {
    if (themselves) {
      const int tool = ObjectOwnerTool(s, x);
      if (tool >= 0) SendToTool(s, tool, TM_DUPLICATED, MakeMsgArg(static_cast<uint16_t>(x), static_cast<uint16_t>(x)), 0);
    }
    for (int16_t member : AttachmentChain(s, x)) {
      const int tool = ObjectOwnerTool(s, member);
      if (tool >= 0 && FindObject(s, x))
        SendToTool(s, tool, TM_DUPLICATED, MakeMsgArg(static_cast<uint16_t>(member), static_cast<uint16_t>(x)), 0);
    }
  }
  WriteValue(s, HV_218, ok ? saved : 0);
}

void NotifySelectionChange(Host&) { NotifySelectionChange(CurrentState()); }

bool GrabSelection(Host& host, const LongPt& from, const LongPt& to, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  S& s = CurrentState();
  if (s.document.empty()) return fail("no document is open");
  std::vector<int16_t> selection = ListMembers(s, kSelectionObject);
  const int16_t under = ObjectAt(s, from, selection);
  if (!under) return fail("grab: no object under the press");
  // A press on a linked text frame is the text utilities' first (their link handle).
  if (OfferLinkHandle(s, under, from)) return true;
  if (std::find(selection.begin(), selection.end(), under) == selection.end()) {
    NotifySelectionChange(s);
    selection = {under};
    SetSelection(s, selection);
    WriteValue(s, HV_SELECTION_LIST, 1);
  }
  const LongPt drop = DropPoint(s, selection, under, from, to);
  auto diff = [](Fixed a, Fixed b) { return static_cast<Fixed>(std::clamp<int64_t>(int64_t{a} - b, INT32_MIN, INT32_MAX)); };
  const Fixed dh = diff(drop.h, from.h), dv = diff(drop.v, from.v);
  Pipeline* p = ThePipeline();
  bool ok = false;
  const int64_t mode = ReadValue(s, HV_6, &ok);
  WriteValue(s, HV_6, kArrowToolDrag);
  WriteValue(s, HV_171, 1);
  if (p) {
    const PortRecord saved = p->port;
    p->feedback = true;
    PortFollowView(*p);
    p->port.portState.rasterOp = kRasterOpNotXor;
    // Shown where the mouse went, then taken away before the drop.
    DrawFeedback(s, selection, dh, dv);
    DrawFeedback(s, selection, dh, dv);
    p = ThePipeline();
    p->feedback = false;
    p->port = saved;
    PortFollowView(*p);
  }
  WriteValue(s, HV_171, 0);
  WriteValue(s, HV_6, ok ? mode : 0);
  // A drag that ends where it began moves nothing (and is no undo step), but tools still hear
  // that it is over.
  if (dh != 0 || dv != 0) return MoveSelectionAsUser(host, dh, dv, error);
  NotifyAttached(s, ListMembers(s, kSelectionObject));
  return true;
}

bool MoveSelectionAsUser(Host& host, Fixed dh, Fixed dv, std::string* error) {
  S& s = CurrentState();
  const std::vector<int16_t> moving = ListMembers(s, kSelectionObject);
  // What the move changes is kept first: the objects, what they take along and what tools set
  // again when they hear of it.
  std::vector<Host::State::HostStep::Kept> before = KeepStates(s, moving, true);
  std::string why;
  if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) {
    if (error) *error = why;
    return false;
  }
  host.Call(HostMoveObject.kNumber, {kSelectionObject, dh, dv});
  // The tools set their objects again (the move notice) before the step keeps the after state.
  SendMoveNotice(s);
  CommitChange(s, std::move(before), moving, true);
  return true;
}

}  // namespace hostapp
