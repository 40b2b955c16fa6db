// The host's own editing commands as a script gives them, and the default fills of new objects.
// Copy, paste, duplicate and delete are edit_commands.cpp's. Every command that changes the
// drawing (group, ungroup, offset, fill, lock, the creations, duplicate, paste, delete) is an undo
// step of the host's own (host_steps.cpp), which ends the step before it; Undo takes back the last
// one and nothing else. Copy, pick and the view change nothing and leave the step alone.
#include "user_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "docrec.h"
#include "host/document.h"
#include "host/object.h"
#include "host/tool.h"
#include "hostapp/fills.h"
#include "hostapp/grab.h"
#include "hostapp/text.h"
#include "bind.h"
#include "edit_commands.h"
#include "host_steps.h"
#include "host/values.h"

namespace hostapp {
bool ParseObject(Host& host, const std::string& word, ObjectNumber* out) {
  const char* t = word.c_str() + (!word.empty() && word[0] == '#');
  char* end = nullptr;
  long n = std::strtol(t, &end, 10);
  if (end == t || *end || n < 3 || n > 32766 || !host.Exists(static_cast<ObjectNumber>(n))) return false;
  *out = static_cast<ObjectNumber>(n);
  return true;
}

namespace {

constexpr uint32_t kFillsNewObjects = 0x00020000;  // descriptor flagsB: fills every new object

void SelectForUser(Host& host, const std::vector<ObjectNumber>& objects) {
  NotifySelectionChange(CurrentState());
  host.Select(objects);
  host.SetValueInt(HV_SELECTION_LIST, objects.empty() ? -1 : 1);
}

std::string Numbers(const std::vector<ObjectNumber>& objects) {
  std::string s;
  for (ObjectNumber n : objects) s += " #" + std::to_string(n);
  return s;
}

}  // namespace

bool IsUserScriptCommand(const std::string& command) {
  return IsEditCommand(command) || command == "group" || command == "ungroup" || command == "undo" ||
         command == "lock" || command == "popup" || command == "offset" || command == "convert" ||
         command == "fill" || command == "grab" || command == "colors";
}

bool UserScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  Host::State& s = CurrentState();
  if (w[0] == "lock") {
    ObjectNumber n = 0;
    if (w.size() != 2 || !ParseObject(host, w[1], &n)) return fail("lock N (an object's number)");
    std::string why;
    std::vector<Host::State::HostStep::Kept> before = KeepStates(s, {n}, false);
    if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) return fail(why);
    FindObject(s, n)->locked = true;
    CommitChange(s, std::move(before), {n}, false);
    return true;
  }
  if (w[0] == "colors") {
    // An object's plain fore and back colours, as RRGGBB: what a script needs to set up colours
    // that the palettes would give one at a time. One undoable step.
    ObjectNumber n = 0;
    auto rgb = [](const std::string& t, uint16_t* out) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(t.c_str(), &end, 16);
      if (t.size() != 6 || *end || end == t.c_str()) return false;
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint16_t>(((v >> (16 - 8 * i)) & 0xFF) * 257);
      return true;
    };
    uint16_t fore[3] = {}, back[3] = {};
    if (w.size() != 4 || !ParseObject(host, w[1], &n) || !rgb(w[2], fore) || !rgb(w[3], back))
      return fail("colors N RRGGBB RRGGBB (an object's number, its fore and back colours)");
    std::string why;
    std::vector<Host::State::HostStep::Kept> before = KeepStates(s, {n}, false);
    if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) return fail(why);
    HostObject* o = FindObject(s, n);
    std::memcpy(o->header->foreColor, fore, sizeof fore);
    std::memcpy(o->header->backColor, back, sizeof back);
    CommitChange(s, std::move(before), {n}, false);
    return true;
  }
  if (w[0] == "popup") {
    long control = 0, cell = 0;
    char* end = nullptr;
    if (w.size() == 3) {
      control = std::strtol(w[1].c_str(), &end, 10);
      if (*end || end == w[1].c_str()) control = 0;
      cell = std::strtol(w[2].c_str(), &end, 10);
      if (*end || end == w[2].c_str()) cell = 0;
    }
    if (control < 1 || control > 32767 || cell < 1 || cell > 32767) return fail("popup CONTROL CELL");
    return OpenPopupAndPick(host, static_cast<uint16_t>(control), static_cast<int16_t>(cell), error);
  }
  if (w[0] == "offset") {
    // The selection moves as one, as the user's drag of it moves it: the move stops whole at the
    // edge of the coordinate range (HostMoveObject on the selection object).
    Fixed dh = 0, dv = 0;
    if (w.size() != 3 || !ParseFixed(w[1], &dh) || !ParseFixed(w[2], &dv)) return fail("offset DH DV");
    if (s.document.empty()) return fail("no document");
    const std::vector<int16_t> moving = ListMembers(s, kSelectionObject);
    if (moving.empty()) return fail("offset: nothing selected");
    return MoveSelectionAsUser(host, dh, dv, error);
  }
  if (w[0] == "grab") {
    // The user presses the arrow tool at (X1, Y1) and drags the selection to (X2, Y2).
    Fixed x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (w.size() != 5 || !ParseFixed(w[1], &x1) || !ParseFixed(w[2], &y1) || !ParseFixed(w[3], &x2) ||
        !ParseFixed(w[4], &y2))
      return fail("grab X1 Y1 X2 Y2");
    return GrabSelection(host, LongPt{y1, x1}, LongPt{y2, x2}, error);
  }
  if (w[0] == "fill") {
    // The user's pick of a fill pattern for the selection: pattern 0 is no fill, every other
    // number a pattern of the host's table (drawn solid in the fill colour).
    long pattern = -1;
    char* end = nullptr;
    if (w.size() == 2) {
      pattern = std::strtol(w[1].c_str(), &end, 10);
      if (*end || end == w[1].c_str()) pattern = -1;
    }
    if (pattern < 0 || pattern > 255) return fail("fill N (a pattern number, 0 to 255)");
    if (s.document.empty()) return fail("no document");
    const std::vector<int16_t> picked = ListMembers(s, kSelectionObject);
    if (picked.empty()) return fail("fill: nothing selected");
    std::string why;
    std::vector<Host::State::HostStep::Kept> before = KeepStates(s, picked, false);
    if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) return fail(why);
    for (int16_t m : picked) {
      if (HostObject* o = FindObject(s, m)) o->header->fillPattern = static_cast<uint8_t>(pattern);
    }
    CommitChange(s, std::move(before), picked, false);
    return true;
  }
  if (w.size() != 1) return fail(w[0] + " takes no arguments");
  if (s.document.empty()) return fail("no document");
  std::vector<int16_t> selected = ListMembers(s, kSelectionObject);
  if (w[0] == "undo") {
    // A text open for typing is closed first: what was typed is in the object when its step
    // goes back, and the typing does not go on in an object that left the drawing.
    if (EditedTextObject(host) > 0) EndTextEdit(host);
    std::string why;
    if (!UserUndo(s, &why)) return fail(why);
    return true;
  }
  if (IsEditCommand(w[0])) return EditCommand(host, w[0], out, error);
  if (selected.empty()) return fail(w[0] + ": nothing selected");
  if (w[0] == "group") {
    std::vector<std::pair<int16_t, int>> places = PlacesOf(s, selected);
    std::string why;
    if (!BeginHostStep(s, HostStepKind::kGroup, 0, &why)) return fail(why);
    int16_t g = GroupObjects(s, selected);
    if (g < 0) {
      AbandonHostStep(s);
      return fail("cannot group the selection");
    }
    CommitGroup(s, g, std::move(places));
    if (!NotifyGrouped(s, g, false) && HostStepOpen(s, HostStepKind::kGroup)) {
      // The chains could not all be copied for the grouping's undo: the grouping goes back and
      // its copies with it.
      std::string ignored;
      UndoHostStep(s, &ignored);
      ForgetHostStep(s);
      AbandonHostStep(s);
      SelectForUser(host, selected);
      return fail("cannot group: out of memory");
    }
    SelectForUser(host, {g});
    *out += "grouped #" + std::to_string(g) + "\n";
    return true;
  }
  if (w[0] == "ungroup") {
    // Each selected group gives way to its members, which are selected with the other objects
    // that were.
    std::vector<int16_t> now;
    std::string why;
    NotifyChainBatch(s, selected, true);
    const bool ok = UngroupForUser(s, selected, &now, &why);
    NotifyChainBatch(s, ok ? now : selected, false);
    if (!ok) return fail(why);
    *out += "ungrouped into" + Numbers(now) + "\n";
    return true;
  }
  if (w[0] == "convert") {
    // The user's Convert: each selected tool object becomes the ordinary objects its owner makes
    // of it (TM_CONVERT), a group that takes the object's place in its layer; the object goes.
    // An object whose owner is not loaded or makes nothing stays as it is. The results and what
    // stayed are selected.
    std::vector<ObjectNumber> now;
    int converted = 0;
    for (int16_t m : selected) {
      HostObject* o = FindObject(s, m);
      const int owner = o && o->header->kind == OBJ_TOOL ? host.FindTool(o->header->owner) : -1;
      struct {
        int16_t object, group;
      } request{m, -1};
      if (owner >= 0) SendToTool(s, owner, TM_CONVERT, reinterpret_cast<intptr_t>(&request), 0);
      // An object that carries fills: the fills are converted and grouped with it, in its place.
      if (o && o->header->kind != OBJ_TOOL && o->layer == CurrentLayer(s)) {
        const int16_t group = ConvertAttachedFills(s, m);
        if (group > 0) {
          if (converted == 0) ForgetUndoOwner(s);
          now.push_back(group);
          ++converted;
          continue;
        }
        now.push_back(m);
        continue;
      }
      HostObject* g = request.group > 2 && request.group != m ? FindObject(s, request.group) : nullptr;
      o = FindObject(s, m);
      if (!g || !o || o->layer < 0 || o->layer != CurrentLayer(s)) {
        if (o) now.push_back(m);
        continue;
      }
      const std::vector<int16_t> list = ReadLayerList(s, o->layer);
      const auto at = std::find(list.begin(), list.end(), m) - list.begin();
      if (!LinkObjectAt(s, request.group, static_cast<int>(at) + 1)) {
        DisposeObject(s, request.group);
        now.push_back(m);
        continue;
      }
      // The converted object is disposed: the step before ends with the first one, and Convert
      // is no step of its own.
      if (converted == 0) ForgetUndoOwner(s);
      SelectForUser(host, {});
      DisposeObject(s, m);
      now.push_back(request.group);
      ++converted;
    }
    SelectForUser(host, now);
    if (converted == 0) return fail("convert: no selected object could be converted");
    *out += "converted into" + Numbers(now) + "\n";
    return true;
  }
  return fail("unknown command " + w[0]);
}

void ApplyFillsToNewObject(Host& host, ObjectNumber object) {
  Host::State& s = CurrentState();
  if (!FindObject(s, object)) return;
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const LoadedTool& t = s.tools[i];
    if (t.quit || (t.info.descriptor.flagsB & kFillsNewObjects) == 0) continue;
    SendToTool(s, static_cast<int>(i), TM_APPLY_FILL, MakeMsgArg(static_cast<uint16_t>(object), 0), 0);
    if (!FindObject(s, object)) return;
  }
}

}  // namespace hostapp
