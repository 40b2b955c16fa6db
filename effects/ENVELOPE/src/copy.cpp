// Copy Envelope: the selected object takes the envelope of an object the user picks with the
// mouse, fitted to its own bounds, as one step of the host's undo group. docs/envelope.md,
// "Copy Envelope".
#include <cstring>
#include <string>
#include <vector>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace envelope {
namespace {

constexpr UINT kPromptText = 360;
constexpr UINT kCopyName = 365;
constexpr int16_t kEnvelopedAlert = 368;
constexpr int kPromptOffset = 10;
constexpr int16_t kBusyCursor = 24;
constexpr WORD kPickCursor = 6;

POINT MousePoint() {
  int16_t p[2] = {};
  HostGetMousePoint(p);
  return POINT{p[0], p[1]};
}

bool EndsPick(const MSG& msg) {
  switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
      return true;
    case WM_KEYDOWN:
      return msg.wParam == VK_ESCAPE;
    default:
      return false;
  }
}

// The pick: the prompt follows the mouse until a left button or Escape; the object under the
// mouse, or 0. The message that ends the pick is not dispatched: it belongs to the pick.
int16_t PickSource(HostWinHandle* previousCursor) {
  const HWND window = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  SetCapture(window);
  // The host may have no cursor 6 (LoadCursor answers 0): then the pick shows none.
  *previousCursor = HostSetCursorHandle(LoadCursor(static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE)), MAKEINTRESOURCE(kPickCursor)));
  char text[256] = {};
  int length = LoadString(m.instance, kPromptText, text, 254);
  if (length <= 0) {
    std::strcpy(text, "Copy From ?");
    length = static_cast<int>(std::strlen(text));
  }
  HDC dc = GetDC(window);
  auto prompt = [&](POINT p) {
    HostShowPointChooser(dc, static_cast<int16_t>(p.x + kPromptOffset), static_cast<int16_t>(p.y + kPromptOffset), text,
                         static_cast<int16_t>(length), 102, 153);
  };
  POINT at = MousePoint();
  prompt(at);
  bool picked = false;
  for (MSG msg;;) {
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
      // Nobody is left to click while another window holds the mouse: the pick ends empty
      // instead of polling for ever.
      if (GetCapture() != window) break;
      continue;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the host's own loop
      break;
    }
    if (EndsPick(msg)) {
      picked = msg.message != WM_KEYDOWN;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    const POINT now = MousePoint();
    if (now.x != at.x || now.y != at.y) {
      prompt(at);
      prompt(now);
      at = now;
    }
  }
  prompt(at);
  // The release of the click that picked belongs to the pick too: taken off the queue, so the
  // window under the mouse never sees half a click.
  for (MSG up; picked && HostIsMouseDown() != 0 && GetCapture() == window;) {
    PeekMessage(&up, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE);
  }
  if (dc) ReleaseDC(window, dc);
  if (GetCapture() == window) ReleaseCapture();
  if (!picked) return 0;
  const POINT p = MousePoint();
  const int16_t hit = HostHitTestObject(static_cast<int32_t>((static_cast<uint32_t>(p.y & 0xFFFF) << 16) | (p.x & 0xFFFF)));
  return hit > 0 ? hit : 0;
}

void Reselect(const std::vector<int16_t>& selection) {
  HostDeselectAll();
  for (int16_t object : selection) HostSelectObject(object);
}

// The source's outline moved from its reference's point bounds onto `to`, by the host's fitting
// on a copy of the source's envelope object. False when the copy cannot be made.
bool FittedOutline(const Tree& source, const LongRect& to, EnvelopeOutline* out) {
  HostLinkObjectAt(source.envelope, kStackFront);
  const int16_t copy = DuplicateWithoutLinks(source.envelope);
  HostUnlinkObject(source.envelope);
  if (copy < 3) return false;
  // Fitted as the curve it is apart from its target, as a refit fits it.
  ObjectOf(copy)->kind = OBJ_CURVE;
  ObjectOf(copy)->owner = 0;
  FitBetween(copy, PointBounds(source.reference), to);
  const PointList* list = CurvePoints(copy);
  const bool ok = list && FittingCount(copy, list) >= kOutlinePoints;
  if (ok) std::memcpy(out, list, kOutlineBytes);
  HostDisposeObject(copy);
  return ok;
}

// sel, free, takes the source's envelope: built on as a new envelope in the source's mode, its
// outline the source's fitted to sel's point bounds, sel mapped through it. False leaves sel as
// it was.
bool CopyOnto(int16_t sel, int16_t source) {
  Tree from;
  from.target = source;
  from.envelope = FindEnvelope(source);
  EnvelopeTrailer sourceTrailer{};
  if (!ReadTrailer(from.envelope, &sourceTrailer)) return false;
  // The source's envelope follows where the host may have moved or scaled it since; one that
  // stayed needs nothing (a refit takes the tree apart and needs memory to put it together).
  const LongRect now = PointBounds(source);
  const LongRect& was = sourceTrailer.pointBounds;
  if (now.top != was.top || now.left != was.left || now.bottom != was.bottom || now.right != was.right) {
    if (!Refit(source) || !ReadTrailer(from.envelope, &sourceTrailer)) return false;
  }
  const ObjectHeader* hq = ObjectOf(from.envelope);
  if (!hq) return false;
  from.reference = hq->attachedObject;
  const int16_t mode = sourceTrailer.mode >= kStraightLine && sourceTrailer.mode <= kBezierMode ? sourceTrailer.mode : static_cast<int16_t>(kStraightLine);
  const int16_t q = Build(sel, mode);
  if (q < 3) return false;
  EnvelopeOutline outline{};
  auto* points = static_cast<uint8_t*>(HostGetObjectData(q));
  const ObjectHeader* hnew = ObjectOf(q);
  // The new envelope object holds its outline and trailer: the points are written in place, so
  // nothing is allocated once the envelope is built.
  if (!FittedOutline(from, PointBounds(sel), &outline) || !points || !hnew || hnew->kindLong < kOutlineBytes) {
    Remove(sel, kRemoveForUndo);
    return false;
  }
  std::memcpy(points + 8, reinterpret_cast<const uint8_t*>(&outline) + 8, kOutlineBytes - 8);
  HostUpdateCurveBounds(q);
  Tree tree;
  tree.target = sel;
  tree.envelope = q;
  tree.reference = hnew->attachedObject;
  tree.source = hnew->attachedObject2;
  tree.kept = ObjectOf(sel)->attachedObject;
  HostBeginObjectChange(sel);
  g.mode = mode;
  // A mapping that runs out of memory part of the way (a group's members) is undone before the
  // new envelope goes: sel is left as it was.
  const std::vector<KeptObject> kept = KeepTree(sel);
  if (ApplyEnvelope(sel, tree.source, tree.envelope, tree.reference) == kMappingOutOfMemory) {
    PutBack(kept);
    HostEndObjectChange(sel);
    Remove(sel, kRemoveForUndo);
    return false;
  }
  // Attached onto its own envelope again: the trailer takes sel's bounds as they are now.
  EnvelopeTrailer trailer{};
  trailer.mode = mode;
  const bool attached = Attach(tree, &trailer);
  HostEndObjectChange(sel);
  if (!attached) {
    Remove(sel, kRemoveForUndo);
    return false;
  }
  return true;
}

}  // namespace

void CopyEnvelope() {
  const int16_t sel = HostGetListItem(1, 0);
  if (sel <= 1 || IsHandle(sel)) return;
  std::vector<int16_t> selection;
  for (int16_t i = 0, n = HostGetListItem(1, -1); i < n; ++i) selection.push_back(HostGetListItem(1, i));
  HostWinHandle cursor = 0;
  const int16_t source = PickSource(&cursor);
  // Every way out gives the cursor and the selection back.
  auto leave = [&] {
    HostSetCursorHandle(cursor);
    HostRestoreCursor();
    Reselect(selection);
  };
  if (source <= 1 || source == sel || IsHandle(source) || Classify(source) != 1) return leave();
  if (Classify(sel) != 2) {
    if (Classify(sel) == 1) HostShowStringAlert(kEnvelopedAlert, static_cast<HostWinHandle>(m.instance));
    return leave();
  }
  HostDeselectAll();
  HostSetCursorHandle(cursor);
  HostRestoreCursor();
  // A copy of sel as it was, for the host's undo group, at sel's place.
  const int16_t before = HostDuplicateObject(sel);
  // Without it the copy could not be undone: the command is refused, and the host tells of the
  // memory.
  if (before < 3) return leave();
  HostUnlinkObject(before);
  const bool done = CopyOnto(sel, source);
  if (!done) {
    HostDisposeObject(before);
    return leave();
  }
  HostSelectObject(sel);
  HostUpdateDocument();
  HostSetCursor(kBusyCursor);
  char name[64] = {};
  if (LoadString(m.instance, kCopyName, name, 50) <= 0) std::strcpy(name, "Copy Envelope");
  HostSetUndoName(name);
  m.undoType = 24;
  m.undoObject = sel;
  const int16_t group = UndoGroup();
  if (group < 2) {
    HostRestoreCursor();
    HostDisposeObject(before);
    return;
  }
  if (ObjectHeader* hb = ObjectOf(before)) hb->stackingPosition = ObjectOf(sel)->stackingPosition;
  HostInsertIntoGroup(group, before, 1);
  HostRestoreCursor();
}

}  // namespace envelope
