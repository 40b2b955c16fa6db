// The host's point editor: the points a user has selected in a curve, and the drag of a point
// with the other selected ones. Objects with flag 0x0008 (an envelope's handles) bring their
// owner into the drag: it hears of the drag's start and end and of every tracked point, and may
// take over the update of each segment the drag changes through the procedure in HV_288.
// docs/host.md, "Point editing".
#include <cstring>

#include "bind.h"
#include "host/tool.h"
#include "host/values.h"
#include "point_edit.h"
#include "user_commands.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;
using SegmentProc = void (*)(void* segment, const LongPt* newPoint, const LongPt* other, int16_t type, int32_t extra);

// The segment record handed to the update procedures. +2 and +22 are what tools read; the rest is
// the host's own: how far each end moved in this sample and which controls the drag moved itself.
#pragma pack(push, 1)
struct SegmentData {
  int16_t host0;
  int16_t object;     // 2
  LongPt startMoved;  // 4
  LongPt endMoved;    // 12
  int16_t controls;   // 20: bit 1 the first control was dragged, bit 2 the second
  LongPt* first;      // 22: the segment's first point in the object's data
};
#pragma pack(pop)
static_assert(offsetof(SegmentData, object) == 2 && offsetof(SegmentData, first) == 22);

// The object's plain point list: its count, or 0 when its data holds none.
int32_t PointCount(S& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  if (!o || !o->data) return 0;
  const int64_t size = MemSize(o->data);
  if (size < 8) return 0;
  int32_t n = 0;
  std::memcpy(&n, static_cast<uint8_t*>(MemLock(o->data)) + 4, 4);
  return n > 0 && n <= (size - 8) / 8 ? n : 0;
}

LongPt* Points(S& s, int16_t object) {  // point 1 at [0]
  return reinterpret_cast<LongPt*>(static_cast<uint8_t*>(MemLock(FindObject(s, object)->data)) + 8);
}

// The selected points of an object, emptied when its point count changed since.
std::set<int32_t>& SelectedPoints(S& s, int16_t object) {
  Host::State::PointSelection& p = s.pointSelections[object];
  const int32_t count = PointCount(s, object);
  if (p.count != count) {
    p.points.clear();
    p.count = count;
  }
  return p.points;
}

bool ValidPoint(S& s, int service, int16_t object, int32_t point) {
  const int32_t count = PointCount(s, object);
  if (count == 0) {
    s.Fail(service, "object " + std::to_string(object) + " holds no point list");
    return false;
  }
  return point >= 1 && point <= count;
}

LongPt Plus(const LongPt& a, const LongPt& b) {
  return LongPt{static_cast<Fixed>(static_cast<uint32_t>(a.v) + static_cast<uint32_t>(b.v)),
                static_cast<Fixed>(static_cast<uint32_t>(a.h) + static_cast<uint32_t>(b.h))};
}

bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

}  // namespace

void BindEnvelopeEditServices() {
  Bind<HostIsPointSelected>([](S& s, int16_t object, int32_t point) -> int16_t {
    if (!FindObject(s, object)) return 0;
    return SelectedPoints(s, object).count(point) ? 1 : 0;
  });
  Bind<HostSelectPoint>([](S& s, int16_t object, int32_t point) {
    if (ValidPoint(s, HostSelectPoint.kNumber, object, point)) SelectedPoints(s, object).insert(point);
  });
  Bind<HostDeselectPoint>([](S& s, int16_t object, int32_t point) {
    if (FindObject(s, object)) SelectedPoints(s, object).erase(point);
  });
  // A moved end takes its neighbouring control with it by the same offset, unless the drag moved
  // that control itself. Pointer comparisons below stay within the one list.
  Bind<HostDefaultUpdateSegPts>([](S& s, void* segment, const LongPt*, const LongPt*, int16_t type, int32_t) {
    if (!segment) return s.Fail(HostDefaultUpdateSegPts.kNumber, "null segment");
    SegmentData seg{};
    std::memcpy(&seg, segment, sizeof seg);
    // The segment must lie whole in its object's point list: a pointer a tool made up must not
    // carry the update past the list.
    const int32_t count = PointCount(s, seg.object);
    if (!seg.first || count == 0) return;
    const LongPt* points = Points(s, seg.object);
    if (seg.first < points || seg.first + 3 >= points + count) return;
    if ((type & 4) && !(seg.controls & 1)) seg.first[1] = Plus(seg.first[1], seg.startMoved);
    if ((type & 2) && !(seg.controls & 2)) seg.first[2] = Plus(seg.first[2], seg.endMoved);
  });

  // The envelope command's calls of the host's selection and colour bookkeeping, which this host
  // keeps nowhere; the trace records them.
  Bind<HostCall961>([](S&, const uint16_t*) {});
  Bind<HostCall963>([](S&) {});
  Bind<HostCall496>([](S&, int16_t) {});
  Bind<HostCall987>([](S&, int16_t) {});
  // HostObjectOp75: services_textbind.cpp.
  // Text, or an object carrying a text object as its attached object.
  Bind<HostObjectHasText>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    if (!o) return 0;
    if (o->header->kind == OBJ_TEXT) return 1;
    HostObject* a = o->header->attachedObject > 2 ? FindObject(s, o->header->attachedObject) : nullptr;
    return a && a->header->kind == OBJ_TEXT ? 1 : 0;
  });
  // Windows hooks for a tool: from Windows 3.10 on through SetWindowsHookEx, before through
  // SetWindowsHook; the hook's handle is written through the pointer (0 when none was set).
  Bind<HostSetHook>([](S& s, HookProc proc, int16_t type, uint32_t* hook) {
    if (!proc || !hook) return s.Fail(HostSetHook.kNumber, "no procedure or no handle storage");
#if DX_HAVE_USER
    const bool fresh = Dispatch(HostGetWindowsVersion.kNumber, nullptr, 0) >= 0x030A;
    *hook = fresh ? SetWindowsHookEx(type, proc, 0, 0) : SetWindowsHook(type, proc);
#else
    *hook = 0;
#endif
  });
  Bind<HostRemoveHook>([](S& s, HookProc proc, int16_t type, uint32_t* hook) {
    if (!proc || !hook) return s.Fail(HostRemoveHook.kNumber, "no procedure or no handle storage");
#if DX_HAVE_USER
    const bool fresh = Dispatch(HostGetWindowsVersion.kNumber, nullptr, 0) >= 0x030A;
    if (fresh) {
      if (*hook) UnhookWindowsHookEx(*hook);
    } else {
      UnhookWindowsHook(type, proc);
    }
#endif
    *hook = 0;
  });
}

bool Host::DragPoints(ObjectNumber object, int32_t point, const LongPt& to, bool constrain, std::string* error) {
  S& s = *state_;
  const int32_t count = PointCount(s, object);
  if (object < 3 || count == 0) {
    *error = "object " + std::to_string(object) + " holds no point list";
    return false;
  }
  if (point < 1 || point > count) {
    *error = "no point " + std::to_string(point) + " in object " + std::to_string(object);
    return false;
  }
  const LongPt press = Points(s, object)[point - 1];
  const bool handles = (Header(object)->flags & OBJ_FLAG_ENVELOPE_EDITABLE) != 0;
  const int owner = handles ? FindTool(Header(object)->owner) : -1;
  if (owner >= 0) {
#pragma pack(push, 1)
    struct {
      int16_t object;
      LongPt click;
    } begin{object, press};
#pragma pack(pop)
    SendMessage(owner, TM_ENVELOPE_EDIT_BEGIN, reinterpret_cast<intptr_t>(&begin));
  }
  // The owner may have changed the selection; the drag takes the points selected now. Both stored
  // copies of an anchor move together: a piece's end and the next piece's start, and the last and
  // first point of a closed path.
  const int32_t n = PointCount(s, object);
  if (n != count) {
    *error = "the point list changed at the drag's start";
    return false;
  }
  std::vector<uint8_t> moved(static_cast<size_t>(n) + 1, 0);
  std::vector<int32_t> dragged(SelectedPoints(s, object).begin(), SelectedPoints(s, object).end());
  dragged.push_back(point);
  const std::vector<LongPt> before(Points(s, object), Points(s, object) + n);
  const bool closed = n > 2 && Same(before[0], before[static_cast<size_t>(n) - 1]);
  for (int32_t i : dragged) {
    moved[static_cast<size_t>(i)] = 1;
    if (i % 4 == 0 && i < n) moved[static_cast<size_t>(i) + 1] = 1;
    if (i % 4 == 1 && i > 1) moved[static_cast<size_t>(i) - 1] = 1;
    if (closed && (i == 1 || i == n)) moved[1] = moved[static_cast<size_t>(n)] = 1;
  }
  constexpr int kSamples = 4;
  for (int k = 1; k <= kSamples; ++k) {
    const LongPt delta{static_cast<Fixed>((static_cast<int64_t>(to.v) - press.v) * k / kSamples),
                       static_cast<Fixed>((static_cast<int64_t>(to.h) - press.h) * k / kSamples)};
    LongPt sample = Plus(press, delta);
    if (owner >= 0) {
      SetValueInt(HV_285, constrain ? 1 : 0);
      LongPt tracked = sample;
      SendMessage(owner, TM_TRACK_POINT, reinterpret_cast<intptr_t>(&tracked));
    }
    // Every sample starts from the points as they were, so nothing accumulates.
    LongPt* p = Points(s, object);
    for (int32_t i = 1; i <= n; ++i) p[i - 1] = moved[static_cast<size_t>(i)] ? Plus(before[static_cast<size_t>(i) - 1], delta) : before[static_cast<size_t>(i) - 1];
    for (int32_t j = 1; j + 3 <= n; j += 4) {
      const bool start = moved[static_cast<size_t>(j)], end = moved[static_cast<size_t>(j) + 3];
      if (!start && !end) continue;
      SegmentData seg{};
      seg.object = object;
      if (start) seg.startMoved = delta;
      if (end) seg.endMoved = delta;
      seg.controls = static_cast<int16_t>((moved[static_cast<size_t>(j) + 1] ? 1 : 0) | (moved[static_cast<size_t>(j) + 2] ? 2 : 0));
      seg.first = Points(s, object) + (j - 1);
      const int16_t type = static_cast<int16_t>(start && end ? 6 : start ? 4 : 2);
      const auto proc = reinterpret_cast<SegmentProc>(static_cast<intptr_t>(GetValueInt(HV_288)));
      const LongPt newPoint = sample;
      if (proc && GetValueInt(HV_289) == 1) {
        proc(&seg, &newPoint, &press, type, k);
      } else {
        Call(HostDefaultUpdateSegPts.kNumber, {reinterpret_cast<intptr_t>(&seg), reinterpret_cast<intptr_t>(&newPoint),
                                               reinterpret_cast<intptr_t>(&press), type, k});
      }
    }
  }
  if (owner >= 0) {
    SetValueInt(HV_285, 0);
    SendMessage(owner, TM_ENVELOPE_EDIT_END, object);
  } else {
    Call(HostUpdateCurveBounds.kNumber, {object});
  }
  return true;
}

bool IsPointEditScriptCommand(const std::string& command) { return command == "dragpoint"; }

bool PointEditScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error) {
  if (w.size() < 5 || w.size() > 6 || (w.size() == 6 && w[5] != "constrain")) {
    *error = "dragpoint N|selected I X Y [constrain]";
    return false;
  }
  ObjectNumber object = 0;
  if (w[1] == "selected") {
    const std::vector<ObjectNumber> sel = host.Selection();
    if (sel.empty()) {
      *error = "nothing is selected";
      return false;
    }
    object = sel.front();
  } else {
    const std::string t = w[1][0] == '#' ? w[1].substr(1) : w[1];
    try {
      object = static_cast<ObjectNumber>(std::stoi(t));
    } catch (...) {
      *error = "not an object number: " + w[1];
      return false;
    }
  }
  int32_t point = 0;
  try {
    point = std::stoi(w[2]);
  } catch (...) {
    *error = "not a point number: " + w[2];
    return false;
  }
  Fixed x = 0, y = 0;
  if (!ParseFixed(w[3], &x) || !ParseFixed(w[4], &y)) {
    *error = "not a coordinate: " + w[3] + " " + w[4];
    return false;
  }
  if (!host.Exists(object)) {
    *error = "no object " + w[1];
    return false;
  }
  return host.DragPoints(object, point, LongPt{y, x}, w.size() == 6, error);
}

}  // namespace hostapp
