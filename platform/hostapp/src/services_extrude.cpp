// Services the extrusion effect asks of the host: taking one cubic out of a curve's points, an
// alert with a tool's string, handles made by size alone, and the script's `state N V`.
// docs/host.md, "Curve segments for the extrusion engines" and "The extrusion's command".
#include <cstdlib>
#include <cstring>
#include <string>

#include "bind.h"
#include "edit_commands.h"
#include "hostapp/drawing.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

}  // namespace

void BindExtrudeServices() {
  // The four points of the cubic that starts at `start` (1-based) leave the list and the count
  // drops by 4; the block keeps its size. 0 done, 1 when the list holds no such cubic.
  Bind<HostRemoveCurveSegment>([](S& s, int32_t start, PointList* data, int16_t object) -> int16_t {
    if (!data) {
      s.Fail(HostRemoveCurveSegment.kNumber, "null point list");
      return 1;
    }
    if (start < 1 || data->count < 4 || start > data->count - 3) return 1;
    const int64_t after = static_cast<int64_t>(data->count) - (start + 3);
    std::memmove(&data->At(start), &data->At(start) + 4, 8 * static_cast<size_t>(after));
    data->count -= 4;
    return 0;
  });
  // An alert with one of the tool's strings (the host's for a module of 0; up to 255 characters)
  // and an OK button, owned by the main window; answers the button. A string the module lacks is
  // a host failure.
  Bind<HostShowStringAlert>([](S& s, int16_t stringId, HostWinHandle module) -> int16_t {
#if DX_HAVE_USER
    char text[256] = {};
    const HINSTANCE from = module ? static_cast<HINSTANCE>(module) : static_cast<HINSTANCE>(s.hostInstance);
    if (LoadString(from, stringId, text, sizeof text) <= 0) {
      s.Fail(HostShowStringAlert.kNumber, "no string " + std::to_string(stringId) + " in the module");
      return 0;
    }
    bool ok = false;
    HWND owner = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
    return static_cast<int16_t>(MessageBox(owner, text, "Draxel", MB_OK | MB_ICONEXCLAMATION));
#else
    return 1;
#endif
  });
  // The object's geometry mapped onto the rectangle, as HostFitObjectToRect (584) maps it.
  Bind<HostSetObjectRect>([](S& s, int16_t object, const LongRect* rect, int16_t) {
    if (!rect) return s.Fail(HostSetObjectRect.kNumber, "null rectangle");
    if (object < 3 || !FindObject(s, object)) return;
    FitObjectTo(s, object, *rect);
  });
  // The target takes the source's content (kind, attributes, data or members, the objects it
  // carries at +38 and +40, owner) and the source the target's; what ties each to its place (its
  // links, group, layer word, chain) stays. Disposing the source then disposes what the target
  // held before.
  Bind<HostReplaceObject>([](S& s, int16_t source, int16_t target) {
    HostObject* a = FindObject(s, source);
    HostObject* b = FindObject(s, target);
    if (!a || !b || source < 3 || target < 3 || source == target) return;
    auto placed = [](ObjectHeader content, const ObjectHeader& place) {
      content.link = place.link;
      content.parent = place.parent;
      content.stackingPosition = place.stackingPosition;
      content.attachedTo = place.attachedTo;
      content.wrapLink = place.wrapLink;
      return content;
    };
    const ObjectHeader ha = *a->header, hb = *b->header;
    *a->header = placed(hb, ha);
    *b->header = placed(ha, hb);
    std::swap(a->data, b->data);
    std::swap(a->colors, b->colors);
    for (auto [holder, was] : {std::pair{target, source}, std::pair{source, target}}) {
      if (FindObject(s, holder)->header->kind != OBJ_GROUP) continue;
      for (int16_t m : ListMembers(s, holder)) {
        HostObject* mo = FindObject(s, m);
        if (mo && mo->header->parent == was) mo->header->parent = holder;
      }
    }
    // The objects each now carries name it.
    for (int16_t n : {source, target}) {
      const ObjectHeader& h = *FindObject(s, n)->header;
      for (int16_t c : {h.attachedObject, h.attachedObject2}) {
        HostObject* co = c > 2 && c != n ? FindObject(s, c) : nullptr;
        if (co && (co->header->attachedTo == source || co->header->attachedTo == target)) co->header->attachedTo = n;
      }
    }
    for (int16_t n : {source, target}) {
      BoundsFromData(s, n);
      GroupBoundsFromMembers(s, n);
    }
  });
  // A relocatable handle of `size` bytes, zeroed (0 and the memory error when there is no room).
  Bind<HostNewHandle>([](S& s, int32_t size) -> HostHandle {
    if (size < 0) {
      s.memError = mem::kMemFullErr;
      return 0;
    }
    return MemAlloc(s, size, kHandleRelocatable, HostNewHandle.kNumber);
  });
}

int16_t DuplicateSelection(S& s) {
  const std::vector<int16_t> selected = ListMembers(s, kSelectionObject);
  if (selected.empty()) return -1;
  const int16_t group = NewObject(s, true);
  if (group < 0) return -1;
  FindObject(s, group)->header->kind = OBJ_GROUP;
  for (int16_t m : selected) {
    const int16_t copy = DuplicateForTool(s, m);
    if (copy < 0 || !AddToGroup(s, group, copy)) {
      if (copy >= 0) DisposeObject(s, copy);
      DisposeObject(s, group);
      return -1;
    }
  }
  GroupBoundsFromMembers(s, group);
  s.memError = 0;
  return group;
}

bool StateScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error) {
  auto number = [](const std::string& text, long* out) {
    char* end = nullptr;
    *out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end && *end == 0;
  };
  long n = 0, v = 0;
  if (w.size() != 3 || !number(w[1], &n) || !number(w[2], &v) || v < 0 || v > 1) {
    *error = "state N 0|1";
    return false;
  }
  if (n == 549) {
    SetCentreDrag(host, v != 0);
    return true;
  }
  if (n == 560) {
    CurrentState().state560 = v != 0;
    return true;
  }
  *error = "no state " + w[1] + " (549, 560)";
  return false;
}

}  // namespace hostapp
