// The host's own editing commands as a script gives them, and the default fills of new objects.
// Copy, paste, duplicate and delete are edit_commands.cpp's. Only delete is an undo step of the
// host's own: the others leave the undo owner alone, so the user's Undo after them still goes to
// the tool whose step it is (a hatch applied before a duplicate is undone on the duplicates,
// which are then selected), unless a tool makes the step its own when it hears of them.
#include "user_commands.h"

#include <algorithm>
#include <cstdlib>

#include "docrec.h"
#include "host/document.h"
#include "host/object.h"
#include "host/tool.h"
#include "hostapp/fills.h"
#include "hostapp/grab.h"
#include "bind.h"
#include "edit_commands.h"
#include "host/values.h"

namespace hostapp {
namespace {

constexpr uint32_t kFillsNewObjects = 0x00020000;  // descriptor flagsB: fills every new object

bool ParseObject(Host& host, const std::string& word, ObjectNumber* out) {
  const char* t = word.c_str() + (!word.empty() && word[0] == '#');
  char* end = nullptr;
  long n = std::strtol(t, &end, 10);
  if (end == t || *end || n < 3 || n > 32766 || !host.Exists(static_cast<ObjectNumber>(n))) return false;
  *out = static_cast<ObjectNumber>(n);
  return true;
}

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
  return IsEditCommand(command) || command == "group" || command == "undo" ||
         command == "lock" || command == "popup" || command == "offset" || command == "convert" ||
         command == "fill" || command == "grab";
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
    FindObject(s, n)->locked = true;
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
    if (ListMembers(s, kSelectionObject).empty()) return fail("offset: nothing selected");
    host.Call(HostMoveObject.kNumber, {kSelectionObject, dh, dv});
    NotifyAttached(s, ListMembers(s, kSelectionObject));
    return true;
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
    for (int16_t m : picked) {
      if (HostObject* o = FindObject(s, m)) o->header->fillPattern = static_cast<uint8_t>(pattern);
    }
    return true;
  }
  if (w.size() != 1) return fail(w[0] + " takes no arguments");
  if (s.document.empty()) return fail("no document");
  std::vector<int16_t> selected = ListMembers(s, kSelectionObject);
  if (w[0] == "undo") {
    if (!UserUndo(s)) return fail("nothing to undo");
    return true;
  }
  if (IsEditCommand(w[0])) return EditCommand(host, w[0], out, error);
  if (selected.empty()) return fail(w[0] + ": nothing selected");
  if (w[0] == "group") {
    int16_t g = GroupObjects(s, selected);
    if (g < 0) return fail("cannot group the selection");
    SelectForUser(host, {g});
    *out += "grouped #" + std::to_string(g) + "\n";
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
