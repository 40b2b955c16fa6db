// Frame chains under the host's object operations: what the host tells the text utilities when
// objects holding linked text frames are deleted, grouped or ungrouped and when those steps are
// undone and redone, and the exchange of an object's data with its snapshot copy's.
// docs/host.md, "Frame chains", has the table of kinds and the order of the messages.
#include <algorithm>
#include <set>
#include <vector>

#include "bind.h"
#include "edit_commands.h"
#include "host_steps.h"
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

// The frames of `frame`'s chain, along `next` and then along `prev`, each once (at most 500 steps
// each way, as the text utilities walk them).
std::vector<int16_t> ChainMembers(S& s, int16_t frame) {
  std::vector<int16_t> out{frame};
  std::set<int16_t> seen{frame};
  for (bool forward : {true, false}) {
    int16_t at = frame;
    for (int step = 0; step < 500; ++step) {
      TextWrapRecord link;
      if (!text::ObjectLink(s, at, &link)) break;
      const int16_t to = forward ? link.next : link.prev;
      if (to <= 0 || !FindObject(s, to) || !seen.insert(to).second) break;
      out.push_back(to);
      at = to;
    }
  }
  return out;
}

// The text utilities' notices sent with HV_74 and HV_75 as the operation needs them, both put
// back afterwards (the undo kinds around them stay as they were).
struct ChainValues {
  S& s;
  intptr_t kind, named;
  explicit ChainValues(S& state) : s(state) {
    bool ok = false;
    kind = ReadValue(s, HV_74, &ok);
    named = ReadValue(s, HV_75, &ok);
  }
  ~ChainValues() {
    WriteValue(s, HV_74, kind);
    WriteValue(s, HV_75, named);
  }
};

}  // namespace

std::vector<int16_t> LinkedFrames(S& s, const std::vector<int16_t>& objects) {
  std::set<int16_t> seen(objects.begin(), objects.end());
  std::vector<int16_t> out;
  for (int16_t m : objects) {
    if (!text::ObjectLink(s, m, nullptr)) continue;
    for (int16_t f : ChainMembers(s, m)) {
      if (seen.insert(f).second) out.push_back(f);
    }
  }
  return out;
}

std::vector<int16_t> SnapshotChains(S& s, const std::vector<int16_t>& objects, int16_t kind, std::set<int16_t> covered) {
  std::vector<int16_t> groups;
  const int tool = TextUtilities(s);
  if (tool < 0) return groups;
  const std::vector<int16_t> frames = FramesOf(s, objects);
  for (int16_t f : frames) {
    if (covered.count(f) || !FindObject(s, f)) continue;
    // The whole chain is reported as copies to keep (HV_226 1), so that it is copied whole
    // whether or not its frames lie in groups; then one copy group for it.
    const std::vector<int16_t> chain = ChainMembers(s, f);
    WriteValue(s, HV_226, 1);
    for (int16_t m : chain) SendToTool(s, tool, TM_NOTIFY_152, static_cast<uint16_t>(m), 0);
    WriteValue(s, HV_226, 0);
    WriteValue(s, HV_74, kind);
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

void RestoreChains(S& s, const std::vector<int16_t>& groups, int16_t kind) {
  const int tool = TextUtilities(s);
  if (tool < 0 || groups.empty()) return;
  ChainValues keep(s);
  for (int16_t g : groups) {
    if (!FindObject(s, g)) continue;
    WriteValue(s, HV_74, kind);
    WriteValue(s, HV_75, g);
    SendToTool(s, tool, TM_NOTIFY_161, 0, 0);
  }
}

void ExchangeNewFrameChains(S& s, const std::vector<int16_t>& created) {
  const int tool = TextUtilities(s);
  if (tool < 0) return;
  ChainValues keep(s);
  for (int16_t f : created) {
    HostObject* o = FindObject(s, f);
    if (!o || o->header->kind != OBJ_TEXT || o->header->wrapLink <= 2 || !IsFrame(s, f)) continue;
    WriteValue(s, HV_74, kChainKindNewFrame);
    WriteValue(s, HV_75, f);
    SendToTool(s, tool, TM_NOTIFY_160, 0, 0);
  }
}

bool NotifyGrouped(S& s, int16_t group, bool undo) {
  const int tool = TextUtilities(s);
  if (tool < 0 || !FindObject(s, group)) return true;
  const std::vector<int16_t> frames = FramesOf(s, ListMembers(s, group));
  if (frames.empty()) return true;
  WriteValue(s, HV_74, kChainKindGroup);
  WriteValue(s, HV_75, group);
  WriteValue(s, HV_243, -1);
  if (undo) {
    // Undo and redo of the grouping: the frames exchanged with the snapshot in the group's +42,
    // and with the copies of the further chains the step keeps.
    SendToTool(s, tool, TM_NOTIFY_161, 0, 0);
    RestoreChains(s, s.hostStep.chainSnapshots, kChainKindDelete);
    return true;
  }
  // The chain of the first frame goes into the group's +42; every further chain among the
  // members gets a copy group of its own, which the grouping's step keeps.
  SendToTool(s, tool, TM_NOTIFY_162, static_cast<uint16_t>(frames.front()), 0);
  std::set<int16_t> covered{frames.front()};
  HostObject* g = FindObject(s, group);
  bool whole = g && g->header->wrapLink > 2;
  if (whole) Covered(s, g->header->wrapLink, &covered);
  if (whole && HostStepOpen(s, HostStepKind::kGroup)) {
    std::vector<int16_t> more = SnapshotChains(s, ListMembers(s, group), kChainKindDelete, covered);
    std::vector<int16_t>& kept = s.hostStep.chainSnapshots;
    kept.insert(kept.end(), more.begin(), more.end());
    for (int16_t c : more) Covered(s, c, &covered);
    for (int16_t f : frames) whole = whole && covered.count(f);
  }
  WriteValue(s, HV_74, kChainKindGroup);
  WriteValue(s, HV_75, group);
  SendToTool(s, tool, TM_OPERATION_DONE, 0, 0);
  return whole;
}

void NotifyChainBatch(S& s, const std::vector<int16_t>& objects, bool begin) {
  const int tool = TextUtilities(s);
  if (tool < 0 || FramesOf(s, objects).empty()) return;
  // 167 repairs what msgArg names: the selection, which holds the objects of the batch by then.
  if (begin) {
    SendToTool(s, tool, TM_NOTIFY_166, 0, 0);
  } else {
    SendToTool(s, tool, TM_NOTIFY_167, kSelectionObject, 0);
  }
}

void NotifyFramesSelected(S& s, const std::vector<int16_t>& objects) {
  const int tool = TextUtilities(s);
  if (tool < 0) return;
  for (int16_t f : objects) {
    if (IsFrame(s, f)) SendToTool(s, tool, TM_WRAP_112, static_cast<uint16_t>(f), 0);
  }
}

void ForgetStaleChainCopies(S& s) {
  const int16_t open = text::EditedObject(s);
  const Host::State::HostStep& step = s.hostStep;
  if (open < 0 || !IsFrame(s, open) || s.undoOwner != kHostUndoOwner || step.running) return;
  // The frames the step's undo would put back from copies: its copy groups' and, for a grouping,
  // the snapshots in its groups' +42.
  std::set<int16_t> copied;
  for (int16_t g : step.chainSnapshots) Covered(s, g, &copied);
  if (step.kind == Host::State::HostStep::kGroup) {
    for (const Host::State::HostStep::Grouping& g : step.groups) {
      HostObject* o = FindObject(s, g.group);
      if (o && o->header->wrapLink > 2) Covered(s, o->header->wrapLink, &copied);
    }
  }
  // A new frame's: its chain from before it joined.
  if (step.kind == Host::State::HostStep::kCreate) {
    for (const auto& [object, position] : step.placed) {
      HostObject* o = FindObject(s, object);
      if (o && o->header->kind == OBJ_TEXT && o->header->wrapLink > 2) Covered(s, o->header->wrapLink, &copied);
    }
  }
  for (int16_t f : ChainMembers(s, open)) {
    if (copied.count(f)) {
      // Those copies no longer hold what the chain holds: an undo would give the frames back
      // without what is typed now. The step is forgotten, as a new action would forget it.
      AbandonHostStep(s);
      return;
    }
  }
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
