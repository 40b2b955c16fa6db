// The one move notice: what every change of an object's bounds or points tells the tools whose
// objects ride on it (connectors, fills, followers on its attachment chain).
//
// The geometry setters note the object (NoteMoved); nothing is sent from inside them, because
// the change may be half of one (a rotation stores the points, then the bounds; a move of a
// group moves its members one by one). The notice goes when the outermost tool message or the
// outermost service called from outside any tool returns, and where a host step takes what the
// tools set again into its undo state (SendMoveNotice before the step is committed). So every
// path that moves, sizes or turns an object, a later one included, tells the tools the same way
// the user's drag does, without a call of its own.
#include <set>

#include "host/tool.h"
#include "host/values.h"
#include "state.h"

namespace hostapp {

using S = Host::State;

void NoteMoved(S& s, int16_t object) {
  if (object <= kSelectionObject) return;
  HostObject* o = FindObject(s, object);
  // Only an object that carries a chain has anyone to tell; a group's members are noted as
  // they move, and a group carrying a chain of its own (a connector's tracker) is noted itself.
  // A chain member (in no layer and no group) rides on its carrier and is nobody's carrier.
  if (!o || o->header->attachedTo == 0) return;
  if (o->header->stackingPosition == 0 && o->header->parent == 0) return;
  const int by = s.running.empty() ? -1 : s.running.back();
  const bool selection = s.movingSelection > 0;
  for (S::MovedObject& m : s.movedPending) {
    if (m.object != object || m.by != by) continue;
    m.selection = m.selection || selection;
    return;
  }
  s.movedPending.push_back({object, by, selection});
}

void SendMoveNotice(S& s) {
  if (s.sendingMoveNotice || s.movedPending.empty()) return;
  s.sendingMoveNotice = true;
  bool ok = false;
  const int64_t saved = ReadValue(s, HV_218, &ok);
  // What the tools do when they hear of a move (a connector pulling the box at its other end)
  // is noted in turn and told in the next round; a tool is never told of its own changes, so
  // the rounds end; the bound keeps tools that answer each other's moves from going on forever.
  for (int round = 0; round < 16 && !s.movedPending.empty(); ++round) {
    std::vector<S::MovedObject> pending;
    pending.swap(s.movedPending);
    for (const S::MovedObject& m : pending) {
      if (!FindObject(s, m.object)) continue;
      // HV_218 = 1 says the host moved the selection as one: a tool keeps what is selected
      // where it went. An object moved on its own (a tool fitting or aligning one object) is
      // told with 0, so that the selection of the moment is not taken for what moved.
      WriteValue(s, HV_218, m.selection ? 1 : 0);
      for (int16_t member : AttachmentChain(s, m.object)) {
        const int tool = ObjectOwnerTool(s, member);
        if (tool < 0 || tool == m.by || !FindObject(s, m.object)) continue;
        SendToTool(s, tool, TM_DUPLICATED, MakeMsgArg(static_cast<uint16_t>(member), static_cast<uint16_t>(m.object)), 0);
      }
    }
  }
  s.movedPending.clear();
  WriteValue(s, HV_218, ok ? saved : 0);
  s.sendingMoveNotice = false;
}

}  // namespace hostapp
