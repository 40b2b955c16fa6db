// The host's own undo steps. Undo undoes the user's last undoable action and nothing else; a
// second Undo does it again; the next undoable action forgets it first. Each step keeps exactly
// what it needs to go back and forth:
//   a delete or a creation: the objects and the words of the layer list they go back to (a
//     delete's also in a holder object that HV_75 names while they are out);
//   a change (move, fill, lock): each object's state, exchanged with the drawing's;
//   a group or ungroup: the groups, their places and their members' places;
//   a replacement: the objects a tool's command took out with their places, and its result.
// Objects a step keeps out of the drawing are disposed when it is forgotten.
#include "host_steps.h"
#include "line_request.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "docrec.h"
#include "edit_commands.h"
#include "host/object.h"
#include "host/tool.h"
#include "bind.h"
#include "host/values.h"
#include "hostapp/undo.h"

namespace hostapp {
namespace {

using S = Host::State;
using Step = Host::State::HostStep;

// An object a step keeps for undo: alive, out of every layer and every group.
bool Out(S& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || o->layer >= 0 || o->header->parent != 0) return false;
  // An object another now carries at +38 or +40 (a text a tool bound) is that object's, not out.
  const int16_t carrier = o->header->attachedTo;
  HostObject* c = carrier > 2 && carrier != object ? FindObject(s, carrier) : nullptr;
  return !(c && (c->header->attachedObject == object || c->header->attachedObject2 == object));
}

int PlaceIn(const std::vector<int16_t>& list, int16_t object) {
  auto at = std::find(list.begin(), list.end(), object);
  return at == list.end() ? kStackFront : static_cast<int>(at - list.begin()) + 1;
}

// PlaceIn for many objects of one list: each found by its number in constant time, so a walk
// over thousands of objects stays linear. For a few (`lookups`), the list itself is searched:
// the object just made, say, stands near its front.
class ListPlaces {
 public:
  ListPlaces(const std::vector<int16_t>& list, size_t lookups) : list_(list) {
    if (lookups < 8) return;
    for (size_t i = 0; i < list.size(); ++i) {
      const int16_t n = list[i];
      if (n < 0) continue;  // looked up in the list itself
      if (static_cast<size_t>(n) >= at_.size()) at_.resize(static_cast<size_t>(n) + 1, 0);
      if (at_[static_cast<size_t>(n)] == 0) at_[static_cast<size_t>(n)] = static_cast<int>(i) + 1;  // the first, as PlaceIn
    }
  }
  int operator()(int16_t object) const {
    if (object < 0 || at_.empty()) return PlaceIn(list_, object);
    const size_t n = static_cast<size_t>(object);
    return n < at_.size() && at_[n] != 0 ? at_[n] : kStackFront;
  }

 private:
  const std::vector<int16_t>& list_;
  std::vector<int> at_;  // by object number: its place counting from 1, 0 when not in the list
};

void SortByPlace(std::vector<std::pair<int16_t, int>>* placed) {
  std::stable_sort(placed->begin(), placed->end(), [](auto& a, auto& b) { return a.second < b.second; });
}

// The step's layer is current while it is undone or redone.
struct InStepLayer {
  S& s;
  int was;
  InStepLayer(S& state, int layer) : s(state), was(CurrentLayer(state)) {
    if (was != layer) SelectLayer(s, layer);
  }
  ~InStepLayer() {
    if (CurrentLayer(s) != was) SelectLayer(s, was);
  }
};

// ---- deletes and creations

// The objects go back to their words of the layer list, front to back in their old order, and
// are selected. Putting back tells no tool.
void PutBack(S& s, Step& step) {
  std::vector<int16_t> back;
  {
    InStepLayer in(s, step.layer);
    for (const auto& [object, position] : step.placed) {
      if (Out(s, object) && LinkObjectAt(s, object, position)) back.push_back(object);
    }
  }
  if (step.kind == Step::kDelete) WriteValue(s, HV_74, kUndoKindDelete);
  WriteValue(s, HV_75, -1);
  SelectAsUser(s, back);
  if (step.kind == Step::kDelete) RestoreChains(s, step.chainSnapshots);
  // What the delete's notices undid (a connector leaving the records of its objects, the ends
  // on a deleted object freed) is for the owners to join up again: they hear of the objects
  // back in the drawing, and of the tool objects among them, as of objects the host moved.
  NotifyAttached(s, back, true);
}

std::vector<int16_t> PlacedObjects(const Step& step) {
  std::vector<int16_t> out;
  for (const auto& [object, position] : step.placed) out.push_back(object);
  return out;
}

// The same objects out again, with a delete's notices; their words are read again first.
void TakeAgain(S& s, Step& step) {
  std::vector<int16_t> again;
  for (const auto& [object, position] : step.placed) {
    HostObject* o = FindObject(s, object);
    if (o && o->layer == step.layer) again.push_back(object);
  }
  const std::vector<int16_t> list = ReadLayerList(s, step.layer);
  const ListPlaces places(list, step.placed.size());
  for (auto& [object, position] : step.placed) {
    const int at = places(object);
    if (at != kStackFront) position = at;
  }
  SortByPlace(&step.placed);
  TakeOutOfLayer(s, again);
}

// ---- changes

Step::Kept Capture(S& s, int16_t object) {
  Step::Kept k;
  HostObject* o = FindObject(s, object);
  k.object = object;
  if (!o) return k;
  k.header = *o->header;
  k.locked = o->locked;
  if (o->header->kind != OBJ_GROUP) k.data = GetData(s, object);
  return k;
}

// The kept state goes into the drawing and the drawing's into the step. What ties the object to
// others (its group, layer place, attachments, links) stays as the drawing has it; a group's
// data is its member list and stays too.
void Exchange(S& s, Step::Kept& k) {
  HostObject* o = FindObject(s, k.object);
  if (!o) return;
  Step::Kept now = Capture(s, k.object);
  ObjectHeader put = k.header;
  const ObjectHeader& cur = *o->header;
  put.link = cur.link;
  put.parent = cur.parent;
  put.stackingPosition = cur.stackingPosition;
  put.attachedTo = cur.attachedTo;
  put.attachedObject = cur.attachedObject;
  put.attachedObject2 = cur.attachedObject2;
  put.wrapLink = cur.wrapLink;
  put.linkedObject = cur.linkedObject;
  if (cur.kind == OBJ_GROUP || put.kind == OBJ_GROUP) {
    put.kind = cur.kind;
    put.kindLong = cur.kindLong;
  } else if (now.data.size() == k.data.size()) {
    if (!k.data.empty()) std::memcpy(DataPointer(s, k.object), k.data.data(), k.data.size());
  } else if (!SetData(s, k.object, k.data.data(), static_cast<int64_t>(k.data.size()), 0)) {
    return;  // no room for the other data: the object stays as it is, and so does the step
  }
  o = FindObject(s, k.object);
  *o->header = put;
  o->locked = k.locked;
  k = std::move(now);
}

// ---- groups

// The group gives way to its members at their words of the layer list; it keeps its member list
// (and a compound its path, which is no contour) out of the drawing.
bool ToApart(S& s, const Step::Grouping& g, std::string* error) {
  HostObject* group = FindObject(s, g.group);
  if (!group) return true;
  std::vector<int16_t> list = ReadLayerList(s, CurrentLayer(s));
  list.erase(std::remove(list.begin(), list.end(), g.group), list.end());
  for (const auto& [m, position] : g.members) {
    if (!FindObject(s, m)) continue;
    list.erase(std::remove(list.begin(), list.end(), m), list.end());
    const size_t at = std::min<size_t>(static_cast<size_t>(std::max(position, 1) - 1), list.size());
    list.insert(list.begin() + static_cast<ptrdiff_t>(at), m);
  }
  if (!WriteLayerList(s, CurrentLayer(s), list)) {
    *error = "cannot ungroup: out of memory";
    return false;
  }
  group = FindObject(s, g.group);
  group->layer = -1;
  group->header->stackingPosition = 0;
  for (const auto& [m, position] : g.members) {
    if (HostObject* mo = FindObject(s, m)) mo->header->parent = 0;
  }
  return true;
}

// The members go back into the group, which takes its word of the layer list again.
bool ToGrouped(S& s, const Step::Grouping& g, std::string* error) {
  if (!FindObject(s, g.group)) return true;
  std::vector<int16_t> list = ReadLayerList(s, CurrentLayer(s));
  for (const auto& [m, position] : g.members) list.erase(std::remove(list.begin(), list.end(), m), list.end());
  list.erase(std::remove(list.begin(), list.end(), g.group), list.end());
  const size_t at = std::min<size_t>(static_cast<size_t>(std::max(g.place, 1) - 1), list.size());
  list.insert(list.begin() + static_cast<ptrdiff_t>(at), g.group);
  if (!WriteLayerList(s, CurrentLayer(s), list)) {
    *error = "cannot group: out of memory";
    return false;
  }
  for (const auto& [m, position] : g.members) {
    HostObject* mo = FindObject(s, m);
    if (!mo) continue;
    mo->layer = -1;
    mo->header->stackingPosition = 0;
    mo->header->parent = g.group;
  }
  return true;
}

// Every group of the step apart (or together), the last first on the way back.
bool Regroup(S& s, Step& step, bool together, std::string* error, const std::vector<int16_t>* select = nullptr) {
  InStepLayer in(s, step.layer);
  std::vector<int16_t> selection;
  const bool forward = together == (step.kind == Step::kGroup);
  auto nth = [&](size_t i) -> const Step::Grouping& { return step.groups[forward ? i : step.groups.size() - 1 - i]; };
  for (size_t i = 0; i < step.groups.size(); ++i) {
    if (together ? ToGrouped(s, nth(i), error) : ToApart(s, nth(i), error)) continue;
    // The list could not grow: those done before go back (which shrinks it, in place), and the
    // drawing is as it was.
    std::string ignored;
    while (i-- > 0) together ? ToApart(s, nth(i), &ignored) : ToGrouped(s, nth(i), &ignored);
    return false;
  }
  for (const Step::Grouping& g : step.groups) {
    if (together) {
      selection.push_back(g.group);
    } else {
      for (const auto& [m, position] : g.members) selection.push_back(m);
    }
  }
  SelectAsUser(s, select ? *select : selection);
  return true;
}

// ---- replacements

// The numbers a holder's data lists (a count, then the numbers), whatever its members' parents.
std::vector<int16_t> HolderList(S& s, int16_t holder) {
  const std::vector<uint8_t> data = GetData(s, holder);
  std::vector<int16_t> out;
  int16_t count = 0;
  if (data.size() >= 2) std::memcpy(&count, data.data(), 2);
  for (int i = 0; i < count && 4 + 2 * static_cast<size_t>(i) <= data.size(); ++i) {
    int16_t m;
    std::memcpy(&m, data.data() + 2 + 2 * static_cast<size_t>(i), 2);
    out.push_back(m);
  }
  return out;
}

// HV_165 and HV_166 as the step stands: done, the replaced object (or holder) and the result;
// undone, the two exchanged.
void WriteReplaceValues(S& s, const Step& step) {
  WriteValue(s, HV_165, step.undone ? step.result : step.replaced);
  WriteValue(s, HV_166, step.undone ? step.replaced : step.result);
}

void ExchangeReplacement(S& s, Step& step) {
  std::vector<int16_t> select;
  {
    InStepLayer in(s, step.layer);
    if (!step.undone) {
      // The result leaves the layer (telling no tool); the objects go back to their words.
      step.resultPlace = PlaceIn(ReadLayerList(s, step.layer), step.result);
      if (FindObject(s, step.result)) UnlinkObject(s, step.result);
      for (const auto& [object, position] : step.placed) {
        if (Out(s, object) && LinkObjectAt(s, object, position)) select.push_back(object);
      }
    } else {
      const std::vector<int16_t> list = ReadLayerList(s, step.layer);
      const ListPlaces places(list, step.placed.size());
      for (auto& [object, position] : step.placed) {
        const int at = places(object);
        if (at != kStackFront) position = at;
      }
      SortByPlace(&step.placed);
      for (auto it = step.placed.rbegin(); it != step.placed.rend(); ++it) {
        if (FindObject(s, it->first)) UnlinkObject(s, it->first);
      }
      if (Out(s, step.result) && LinkObjectAt(s, step.result, step.resultPlace)) select.push_back(step.result);
    }
  }
  Step flipped = step;
  flipped.undone = !step.undone;
  WriteReplaceValues(s, flipped);
  SelectAsUser(s, select);
}

// The step ends: the tool that ran the command hears TM_OPERATION_DONE with HV_165 and HV_166 as
// the step stands, then what HV_165 names, out of the drawing, is disposed (a holder with the
// objects it lists that are out).
void EndReplacement(S& s, const Step& step) {
  if (s.document.empty()) return;
  WriteReplaceValues(s, step);
  if (step.tool >= 0 && step.tool < static_cast<int>(s.tools.size()) && !s.tools[static_cast<size_t>(step.tool)].quit) {
    SendToTool(s, step.tool, TM_OPERATION_DONE, 0, 0);
  }
  bool ok = false;
  const auto named = static_cast<int16_t>(ReadValue(s, HV_165, &ok));
  if (ok && named > 2 && Out(s, named)) {
    if (step.replacedHolder && named == step.replaced) {
      for (int16_t m : HolderList(s, named)) {
        if (Out(s, m)) DisposeObject(s, m);
      }
    }
    DisposeObject(s, named);
  }
  // A holder still there (undone, and its tool did not take it): it goes without the objects it
  // lists, which are back in the layer and name no parent.
  if (step.replacedHolder && Out(s, step.replaced)) DisposeObject(s, step.replaced);
}

// Each member of the undo group changes places with the object at the layer word its stacking
// position names: the drawing then shows the group's state and the group keeps the drawing's, so
// the next undo changes them back. The objects put in are selected.
void ExchangeUndoGroup(S& s, Step& step) {
  InStepLayer in(s, step.layer);
  std::vector<int16_t> members = ListMembers(s, step.undoGroup);
  std::vector<int16_t> shown;
  for (int16_t& m : members) {
    HostObject* mo = FindObject(s, m);
    if (!mo) continue;
    const int place = mo->header->stackingPosition;
    const std::vector<int16_t> list = ReadLayerList(s, step.layer);
    if (place < 1 || place > static_cast<int>(list.size())) continue;
    const int16_t now = list[static_cast<size_t>(place - 1)];
    if (now == m || !FindObject(s, now)) continue;
    UnlinkObject(s, now);
    mo = FindObject(s, m);
    mo->header->parent = 0;
    if (!LinkObjectAt(s, m, place)) {
      // The list is no longer than before: putting the old object back cannot fail.
      LinkObjectAt(s, now, place);
      mo = FindObject(s, m);
      mo->header->parent = step.undoGroup;
      continue;
    }
    HostObject* no = FindObject(s, now);
    no->header->parent = step.undoGroup;
    no->header->stackingPosition = static_cast<int16_t>(place);
    shown.push_back(m);
    m = now;
  }
  WriteMemberList(s, step.undoGroup, members);  // the same length: in place
  SelectAsUser(s, shown);
}

}  // namespace

UndoGroupWatch OpenUndoGroup(S& s) {
  UndoGroupWatch w;
  if (s.document.empty()) return w;
  w.steps = s.stepsBegun;
  w.namings = s.undoNamings;
  w.name = s.undoName;
  w.layer = CurrentLayer(s);
  const int16_t group = NewHostOnlyObject(s);
  if (group < 3) return w;  // no room: the command runs without a group, as tools allow
  FindObject(s, group)->header->kind = OBJ_GROUP;
  if (!WriteMemberList(s, group, {})) {
    DisposeObject(s, group);
    return w;
  }
  w.group = group;
  doc::Put<int16_t>(s.Record(), doc::kUndoGroup, group);
  return w;
}

void CommitUndoGroup(S& s, const UndoGroupWatch& w) {
  const bool named = s.undoNamings != w.namings && s.stepsBegun == w.steps;
  // A naming no step took leaves the step before with its own name.
  auto unused = [&] {
    if (named) s.undoName = w.name;
    if (w.group >= 3 && FindObject(s, w.group)) DisposeObject(s, w.group);
  };
  if (w.group < 3) return unused();
  if (!s.document.empty() && doc::Get<int16_t>(s.Record(), doc::kUndoGroup) == w.group) {
    doc::Put<int16_t>(s.Record(), doc::kUndoGroup, 0);
  }
  // Named, not a step of a tool's, and holding what undo puts back: the host's step. An unnamed
  // or empty one is no step, and the step before stays.
  if (!named || s.document.empty() || !FindObject(s, w.group) || ListMembers(s, w.group).empty() ||
      CurrentLayer(s) != w.layer) {
    return unused();
  }
  const std::string name = s.undoName;
  std::string error;
  if (!BeginHostStep(s, Step::kUndoGroup, 0, &error)) return unused();
  s.hostStep.undoGroup = w.group;
  s.undoName = name;  // taking the step forgot the name the command gave it
}

ReplaceWatch WatchReplacement(S& s) {
  ReplaceWatch w;
  if (s.document.empty()) return w;
  WriteValue(s, HV_165, 0);
  WriteValue(s, HV_166, 0);
  w.layer = CurrentLayer(s);
  w.list = ReadLayerList(s, w.layer);
  w.steps = s.stepsBegun;
  return w;
}

void CommitReplacement(S& s, const ReplaceWatch& w, int tool) {
  if (s.document.empty() || w.layer < 0 || s.stepsBegun != w.steps || CurrentLayer(s) != w.layer) return;
  bool ok1 = false, ok2 = false;
  const auto replaced = static_cast<int16_t>(ReadValue(s, HV_165, &ok1));
  const auto result = static_cast<int16_t>(ReadValue(s, HV_166, &ok2));
  if (!ok1 || !ok2 || replaced < 3 || result < 3 || replaced == result || !Out(s, replaced)) return;
  HostObject* r = FindObject(s, result);
  if (!r || r->layer != w.layer) return;
  // The object HV_165 names was in the layer before (one object replaced), or is new: a holder
  // whose list names those that were.
  std::vector<std::pair<int16_t, int>> placed;
  const bool holder = PlaceIn(w.list, replaced) == kStackFront;
  if (!holder) {
    placed.emplace_back(replaced, PlaceIn(w.list, replaced));
  } else {
    const std::vector<int16_t> held = HolderList(s, replaced);
    const ListPlaces places(w.list, held.size());
    for (int16_t m : held) {
      const int at = places(m);
      if (at != kStackFront && Out(s, m)) placed.emplace_back(m, at);
    }
  }
  if (placed.empty()) return;
  std::string error;
  if (!BeginHostStep(s, Step::kReplace, 0, &error)) return;
  SortByPlace(&placed);
  s.hostStep.placed = std::move(placed);
  s.hostStep.replaced = replaced;
  s.hostStep.result = result;
  s.hostStep.resultPlace = PlaceIn(ReadLayerList(s, w.layer), result);
  s.hostStep.replacedHolder = holder;
  s.hostStep.tool = tool;
  WriteReplaceValues(s, s.hostStep);  // taking the step cleared them
}

bool BeginHostStep(S& s, HostStepKind kind, size_t count, std::string* error) {
  int16_t holder = -1;
  if (kind == Step::kDelete) {
    holder = NewObject(s, false);
    if (holder < 0 || !WriteMemberList(s, holder, std::vector<int16_t>(count, 0))) {
      if (holder >= 0) DisposeObject(s, holder);
      *error = "no room to keep the step for undo";
      return false;
    }
    FindObject(s, holder)->header->kind = OBJ_RECT;
  }
  TakeUndoForHost(s);  // the previous step (a tool's, or the host's own) is forgotten first
  s.hostStep = {};
  s.hostStep.kind = kind;
  s.hostStep.layer = CurrentLayer(s);
  s.hostStep.holder = holder;
  return true;
}

bool HostStepOpen(S& s, HostStepKind kind) { return s.undoOwner == kHostUndoOwner && s.hostStep.kind == kind; }

void AbandonHostStep(S& s) {
  if (s.undoOwner != kHostUndoOwner) return;
  ForgetUndoOwner(s);
}

void CommitCreated(S& s, const std::vector<int16_t>& objects) {
  if (!HostStepOpen(s, Step::kCreate)) return;
  const std::vector<int16_t> list = ReadLayerList(s, s.hostStep.layer);
  const ListPlaces places(list, objects.size());
  for (int16_t m : objects) {
    HostObject* o = FindObject(s, m);
    if (o && o->layer == s.hostStep.layer) s.hostStep.placed.emplace_back(m, places(m));
  }
  SortByPlace(&s.hostStep.placed);
}

std::vector<Step::Kept> KeepStates(S& s, const std::vector<int16_t>& tops, bool trees) {
  std::vector<int16_t> objects;
  std::set<int16_t> seen;
  for (int16_t t : tops) {
    if (trees) {
      CollectTree(s, t, seen, &objects, 0);
    } else if (FindObject(s, t) && seen.insert(t).second) {
      objects.push_back(t);
    }
  }
  std::vector<Step::Kept> out;
  out.reserve(objects.size());
  for (int16_t m : objects) out.push_back(Capture(s, m));
  return out;
}

void CommitChange(S& s, std::vector<Step::Kept> before, const std::vector<int16_t>& tops, bool moved) {
  if (!HostStepOpen(s, Step::kChange)) return;
  s.hostStep.kept = std::move(before);
  s.hostStep.tops = tops;
  s.hostStep.moved = moved;
}

void PutBackStates(S& s, std::vector<Step::Kept> kept) {
  for (Step::Kept& k : kept) Exchange(s, k);
}

std::vector<std::pair<int16_t, int>> PlacesIn(S& s, int layer, const std::vector<int16_t>& objects) {
  const std::vector<int16_t> list = ReadLayerList(s, layer);
  const ListPlaces places(list, objects.size());
  std::vector<std::pair<int16_t, int>> out;
  out.reserve(objects.size());
  for (int16_t m : objects) out.emplace_back(m, places(m));
  return out;
}

std::vector<std::pair<int16_t, int>> PlacesOf(S& s, const std::vector<int16_t>& objects) {
  return PlacesIn(s, CurrentLayer(s), objects);
}

void CommitGroup(S& s, int16_t group, std::vector<std::pair<int16_t, int>> members) {
  if (!HostStepOpen(s, Step::kGroup)) return;
  SortByPlace(&members);
  const std::vector<int16_t> list = ReadLayerList(s, s.hostStep.layer);
  s.hostStep.groups.push_back(Step::Grouping{group, PlaceIn(list, group), std::move(members)});
}

bool UngroupForUser(S& s, const std::vector<int16_t>& objects, std::vector<int16_t>* selection, std::string* error) {
  std::vector<Step::Grouping> groups;
  const int layer = CurrentLayer(s);
  std::vector<int16_t> list = ReadLayerList(s, layer);
  for (int16_t m : objects) {
    HostObject* o = FindObject(s, m);
    if (!o || o->header->kind != OBJ_GROUP || o->layer != layer) {
      if (o) selection->push_back(m);
      continue;
    }
    // The members take the group's place, in member order; a compound keeps its path, which is
    // made from the contours and is none of them. Places are counted in the list as each group
    // before has left it.
    const int16_t path = CompoundPathOf(s, m);
    Step::Grouping g{m, PlaceIn(list, m), {}};
    auto it = std::find(list.begin(), list.end(), m);
    auto at = it - list.begin();
    list.erase(it);
    for (int16_t member : ListMembers(s, m)) {
      if (member == path || member == m || !FindObject(s, member)) continue;
      g.members.emplace_back(member, static_cast<int>(at) + 1);
      list.insert(list.begin() + at, member);
      ++at;
      selection->push_back(member);
    }
    groups.push_back(std::move(g));
  }
  if (groups.empty()) {
    *error = "ungroup: no group selected";
    return false;
  }
  if (!BeginHostStep(s, Step::kUngroup, 0, error)) return false;
  s.hostStep.groups = std::move(groups);
  if (!Regroup(s, s.hostStep, false, error, selection)) {
    AbandonHostStep(s);
    return false;
  }
  return true;
}

bool UndoHostStep(S& s, std::string* error) {
  Step& step = s.hostStep;
  if (step.kind == Step::kNone || step.running) return true;
  step.running = true;
  bool ok = true;
  switch (step.kind) {
    case Step::kDelete:
    case Step::kCreate:
      if ((step.kind == Step::kDelete) != step.undone) {
        PutBack(s, step);
        if (step.kind == Step::kCreate) ExchangeNewFrameChains(s, PlacedObjects(step));
      } else {
        // A new linked frame's chain goes back to its copy from before the frame joined while
        // the frame is still in it: the frame's leaving then finds its neighbours as they were.
        if (step.kind == Step::kCreate) ExchangeNewFrameChains(s, PlacedObjects(step));
        TakeAgain(s, step);
        if (step.kind == Step::kCreate) AfterUndoOfCreation(s, step.reselect);
      }
      // A duplicate's originals go back to the state its chains' copies kept (and again at redo).
      if (step.kind == Step::kCreate) RestoreChains(s, step.chainSnapshots, kChainKindDuplicate);
      break;
    case Step::kChange:
      for (Step::Kept& k : step.kept) Exchange(s, k);
      if (step.moved) NotifyAttached(s, step.tops);
      SelectAsUser(s, step.tops);
      break;
    case Step::kGroup:
    case Step::kUngroup: {
      std::vector<int16_t> groups;
      for (const Step::Grouping& g : step.groups) groups.push_back(g.group);
      if (step.kind == Step::kUngroup) NotifyChainBatch(s, groups, true);
      ok = Regroup(s, step, (step.kind == Step::kGroup) == step.undone, error);
      if (ok && step.kind == Step::kGroup) {
        for (const Step::Grouping& g : step.groups) NotifyGrouped(s, g.group, true);
      }
      if (step.kind == Step::kUngroup) NotifyChainBatch(s, groups, false);
      break;
    }
    case Step::kReplace:
      ExchangeReplacement(s, step);
      break;
    case Step::kUndoGroup:
      ExchangeUndoGroup(s, step);
      break;
    case Step::kNone:
      break;
  }
  Step& after = s.hostStep;  // the same step: a forget while it ran waits for this
  after.running = false;
  if (ok) after.undone = !after.undone;
  if (after.forgetLater) ForgetHostStep(s);
  return ok;
}

void ForgetHostStep(S& s) {
  if (s.hostStep.running) {
    s.hostStep.forgetLater = true;
    return;
  }
  Step step = std::move(s.hostStep);
  s.hostStep = {};
  if (step.kind == Step::kReplace) {
    EndReplacement(s, step);
    return;
  }
  // The group holds the state the drawing does not show: it goes with it.
  if (step.kind == Step::kUndoGroup) {
    if (Out(s, step.undoGroup)) DisposeObject(s, step.undoGroup);
    return;
  }
  for (const auto& [object, position] : step.placed) {
    if (Out(s, object)) DisposeObject(s, object);
  }
  // A group kept apart goes without its members, which live in the layer (a compound's path,
  // still its member, goes with it).
  for (const Step::Grouping& g : step.groups) {
    if (Out(s, g.group)) DisposeObject(s, g.group);
  }
  for (int16_t g : step.chainSnapshots) {
    if (Out(s, g)) DisposeObject(s, g);
  }
  if (step.holder >= 0) {
    if (FindObject(s, step.holder)) DisposeObject(s, step.holder);
    if (!s.document.empty()) WriteValue(s, HV_75, -1);
  }
}

namespace {

// Marks the object and everything it holds: members, carried objects, its attachment chain.
void Hold(S& s, int16_t object, std::set<int16_t>& held, int depth) {
  std::vector<int16_t> tree;
  CollectTree(s, object, held, &tree, depth);
}

}  // namespace

namespace {

// A group the host's step keeps apart: its members live in the layer.
bool KeptApart(S& s, int16_t group) {
  // A replacement's holder lists the objects it took out without being their group.
  if (s.hostStep.kind == Step::kReplace && s.hostStep.replacedHolder && s.hostStep.replaced == group) return true;
  for (const Step::Grouping& g : s.hostStep.groups) {
    if (g.group == group) return Out(s, group);
  }
  return false;
}

}  // namespace

uint32_t UndoOwner(Host&) { return CurrentState().undoOwner; }

std::string UndoName(Host&) { return CurrentState().undoName; }

std::vector<uint32_t> ForgottenSteps(Host&) { return CurrentState().forgotten; }

std::string DocumentFaults(Host&) {
  S& s = CurrentState();
  if (s.document.empty()) return {};
  std::string out;
  auto fault = [&](int16_t n, const std::string& what) { out += "#" + std::to_string(n) + " " + what + "\n"; };
  std::set<int16_t> held, listed;
  for (int layer = 0; layer < LayerCount(s); ++layer) {
    for (int16_t n : ReadLayerList(s, layer)) {
      HostObject* o = FindObject(s, n);
      if (!o) {
        fault(n, "is in layer " + std::to_string(layer) + "'s list but does not exist");
        continue;
      }
      if (!listed.insert(n).second) fault(n, "is in a layer list twice");
      if (o->layer != layer) fault(n, "is in layer " + std::to_string(layer) + "'s list but says layer " + std::to_string(o->layer));
      Hold(s, n, held, 0);
    }
  }
  for (auto& [n, o] : s.objects) {
    if (n == kSelectionObject) continue;
    if (o.layer >= 0 && !listed.count(n)) fault(n, "says layer " + std::to_string(o.layer) + " but no list holds it");
    if (o.header->kind == OBJ_GROUP) {
      for (int16_t m : ListMembers(s, n)) {
        HostObject* mo = FindObject(s, m);
        if (!mo) {
          fault(n, "lists member #" + std::to_string(m) + ", which does not exist");
        } else if (mo->header->parent != n && !KeptApart(s, n)) {
          fault(m, "is a member of #" + std::to_string(n) + " but names #" + std::to_string(mo->header->parent));
        }
      }
    }
  }
  // A search across the visible layers (DocumentRecord +7731 set) selects in every visible layer.
  const bool across = !s.document.empty() && s.Record()[doc::kAcrossLayers] != 0;
  for (int16_t m : ListMembers(s, kSelectionObject)) {
    HostObject* o = FindObject(s, m);
    const uint8_t* entry = o && across ? LayerEntryBytes(s, o->layer) : nullptr;
    const bool shown = entry && entry[doc::kLayerVisible];
    if (!o || (o->layer != CurrentLayer(s) && !shown)) fault(m, "is selected but is not in the current layer");
  }
  for (int16_t c : s.clipboard) Hold(s, c, held, 0);
  HoldToolUndoData(s, &held);
  if (MacroListObject(s) > 0) Hold(s, MacroListObject(s), held, 0);
  const Step& step = s.hostStep;
  if (step.holder >= 0) Hold(s, step.holder, held, 0);
  for (const auto& [m, position] : step.placed) Hold(s, m, held, 0);
  for (const Step::Grouping& g : step.groups) Hold(s, g.group, held, 0);
  for (int16_t g : step.chainSnapshots) Hold(s, g, held, 0);
  if (step.kind == Step::kReplace) {
    Hold(s, step.replaced, held, 0);
    Hold(s, step.result, held, 0);
  }
  // A linked text frame holds its chain's hidden holder (+40, a text) and an undo snapshot of its
  // chain (+42, a hidden group of copies): both are out of every layer by design.
  for (bool more = true; more;) {
    more = false;
    const std::vector<int16_t> now(held.begin(), held.end());
    for (int16_t n : now) {
      HostObject* o = FindObject(s, n);
      // A group holding frames carries its chains' snapshot at +42 as well.
      if (!o || (o->header->kind != OBJ_TEXT && o->header->kind != OBJ_GROUP)) continue;
      for (int16_t a : {o->header->kind == OBJ_TEXT ? o->header->attachedObject2 : int16_t{0}, o->header->wrapLink}) {
        HostObject* ao = a > 2 ? FindObject(s, a) : nullptr;
        if (!ao || held.count(a) || (ao->header->kind != OBJ_TEXT && ao->header->kind != OBJ_GROUP)) continue;
        Hold(s, a, held, 0);
        more = true;
      }
    }
  }
  if (step.kind == Step::kUndoGroup) Hold(s, step.undoGroup, held, 0);
  for (auto& [n, o] : s.objects) {
    if (n != kSelectionObject && !held.count(n)) fault(n, "is in no layer and no list");
  }
  return out;
}

}  // namespace hostapp
