// Frame chains under the host's object operations: what the host tells the text utilities when
// objects holding linked text frames are deleted, grouped or ungrouped and when those steps are
// undone and redone, and the exchange of an object's data with its snapshot copy's.
// docs/host.md, "Frame chains", has the table of kinds and the order of the messages.
#include <algorithm>
#include <set>
#include <vector>

#include "bind.h"
#include "edit_commands.h"
#include "host/fourcc.h"
#include "host/values.h"
#include "text_model.h"

namespace hostapp {
namespace {

using S = Host::State;

int TextUtilities(S& s) { return s.self->FindTool(kTextUtilitiesSignature); }

bool IsFrame(S& s, int16_t object) {
  TextWrapRecord link;
  return text::ObjectLink(s, object, &link);
}

// The frames among the objects, their members, what they carry and their chains.
std::vector<int16_t> FramesOf(S& s, const std::vector<int16_t>& objects) {
  std::set<int16_t> seen;
  std::vector<int16_t> tree, frames;
  for (int16_t m : objects) CollectTree(s, m, seen, &tree);
  for (int16_t t : tree) {
    if (IsFrame(s, t)) frames.push_back(t);
  }
  return frames;
}

// The self each snapshot copy names: the frames that snapshot covers.
void Covered(S& s, int16_t group, std::set<int16_t>* out) {
  for (int16_t m : ListMembers(s, group)) {
    TextWrapRecord link;
    if (text::ObjectLink(s, m, &link)) out->insert(link.self);
  }
}

}  // namespace

std::vector<int16_t> SnapshotChains(S& s, const std::vector<int16_t>& objects) {
  std::vector<int16_t> groups;
  const int tool = TextUtilities(s);
  if (tool < 0) return groups;
  const std::vector<int16_t> frames = FramesOf(s, objects);
  std::set<int16_t> covered;
  for (int16_t f : frames) {
    if (covered.count(f) || !FindObject(s, f)) continue;
    WriteValue(s, HV_74, kChainKindDelete);
    WriteValue(s, HV_75, -1);
    SendToTool(s, tool, TM_NOTIFY_162, static_cast<uint16_t>(f), 0);
    bool ok = false;
    const int16_t group = static_cast<int16_t>(ReadValue(s, HV_75, &ok));
    HostObject* g = group > 2 ? FindObject(s, group) : nullptr;
    if (!g || g->header->kind != OBJ_GROUP) break;  // no memory for a copy: the rest go without
    groups.push_back(group);
    Covered(s, group, &covered);
    covered.insert(f);
  }
  WriteValue(s, HV_75, -1);
  return groups;
}

void RestoreChains(S& s, const std::vector<int16_t>& groups) {
  const int tool = TextUtilities(s);
  if (tool < 0 || groups.empty()) return;
  bool ok = false;
  const intptr_t kind = ReadValue(s, HV_74, &ok), named = ReadValue(s, HV_75, &ok);
  for (int16_t g : groups) {
    if (!FindObject(s, g)) continue;
    WriteValue(s, HV_74, kChainKindDelete);
    WriteValue(s, HV_75, g);
    SendToTool(s, tool, TM_NOTIFY_161, 0, 0);
  }
  WriteValue(s, HV_74, kind);
  WriteValue(s, HV_75, named);
}

void NotifyGrouped(S& s, int16_t group, bool undo) {
  const int tool = TextUtilities(s);
  if (tool < 0 || !FindObject(s, group)) return;
  const std::vector<int16_t> frames = FramesOf(s, ListMembers(s, group));
  if (frames.empty()) return;
  WriteValue(s, HV_74, kChainKindGroup);
  WriteValue(s, HV_75, group);
  WriteValue(s, HV_243, -1);
  if (undo) {
    // Undo and redo of the grouping: the frames exchanged with the snapshot in the group's +42.
    SendToTool(s, tool, TM_NOTIFY_161, 0, 0);
    return;
  }
  SendToTool(s, tool, TM_NOTIFY_162, static_cast<uint16_t>(frames.front()), 0);
  SendToTool(s, tool, TM_OPERATION_DONE, 0, 0);
}

bool HeldByHostStep(S& s, int16_t object) {
  const std::vector<int16_t>& kept = s.hostStep.chainSnapshots;
  return std::find(kept.begin(), kept.end(), object) != kept.end();
}

void BindFrameChains() {
  Bind<HostExchangeObjectData>([](S& s, int16_t a, int16_t b) {
    HostObject* x = FindObject(s, a);
    HostObject* y = FindObject(s, b);
    if (!x || !y || x == y) return;
    std::swap(x->data, y->data);
  });
}

}  // namespace hostapp
