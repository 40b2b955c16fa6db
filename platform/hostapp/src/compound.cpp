// Compound objects: one outline made of several contours (a letter with counters, an imported
// path with holes, the result of combining two compounds).
//
// A compound is a group with header flag 0x10. Its first member is the compound path (host flag
// 0x1000 marks it): one curve object holding every contour of the other members as sub-paths (a sub-path starts wherever a
// cubic does not begin at the previous one's end). The first member carries the compound's pen,
// fill and colours and its attachment chain, and it is what is drawn: filled even-odd as one
// path, so counters stay open. The other members are the contours themselves, kept for the tools
// that work contour by contour (extrusion skips the first member; the blend and the combine tool
// open a compound by disposing of its first member and ask for it again with HostCompoundGroup).
#include <algorithm>
#include <cstring>

#include "bind.h"
#include "docrec.h"
#include "pipeline.h"
#include "state.h"

namespace hostapp {
namespace {

using S = Host::State;

// The whole cubics of a point list in host memory (as many of its points as its block holds),
// appended to `out`; false when it has fewer points than one cubic.
bool AppendCubics(uint32_t h, std::vector<LongPt>* out) {
  const auto* p = static_cast<const uint8_t*>(MemLock(h));
  int64_t size = MemSize(h);
  if (!p || size < 8) return false;
  const int64_t count = std::min<int64_t>(doc::Get<int32_t>(p, 4), (size - 8) / 8);
  if (count < kMinCurvePoints) return false;
  const size_t whole = static_cast<size_t>(count / 4 * 4);
  const size_t at = out->size();
  out->resize(at + whole);
  std::memcpy(out->data() + at, p + 8, whole * sizeof(LongPt));
  return true;
}

// The member's contours as cubics, appended to `out`: a path by its outline, a nested compound by
// its compound path, a plain group by its members. False when memory ran out.
bool AppendContours(S& s, int16_t member, std::vector<LongPt>* out, int depth) {
  HostObject* o = FindObject(s, member);
  if (!o || depth > 64) return true;
  if (o->header->kind == OBJ_GROUP) {
    std::vector<int16_t> members = ListMembers(s, member);
    if (int16_t path = CompoundPathOf(s, member)) return AppendContours(s, path, out, depth + 1);
    for (int16_t m : members) {
      if (!AppendContours(s, m, out, depth + 1)) return false;
    }
    return true;
  }
  // A curve's outline is its own points: they are read where they are, not through a copy.
  // (Reading them succeeds as the copy's allocation did, so the memory error is cleared alike.)
  if (o->header->kind == OBJ_CURVE) {
    if (!AppendCubics(o->data, out)) return s.memError == 0;
    s.memError = 0;
    return true;
  }
  uint32_t h = OutlineOf(s, member, true, HostCompoundGroup.kNumber);
  if (!h) return s.memError == 0;  // no outline of its own (text, tool objects): no contour
  AppendCubics(h, out);
  MemFree(s, h);
  return true;
}

bool SetCurveData(S& s, int16_t object, const std::vector<LongPt>& points) {
  std::vector<uint8_t> bytes(8 + 8 * points.size(), 0);
  doc::Put<int32_t>(bytes.data(), 4, static_cast<int32_t>(points.size()));
  if (!points.empty()) std::memcpy(bytes.data() + 8, points.data(), 8 * points.size());
  if (!SetData(s, object, bytes.data(), static_cast<int64_t>(bytes.size()), HostCompoundGroup.kNumber)) return false;
  BoundsFromData(s, object);
  return true;
}

void FitToMembers(S& s, int16_t group) {
  bool first = true;
  LongRect r{};
  for (int16_t m : ListMembers(s, group)) {
    if (!FindObject(s, m)) continue;
    LongRect b = GetBounds(s, m);
    r = first ? b : LongRect{std::min(r.top, b.top), std::min(r.left, b.left), std::max(r.bottom, b.bottom), std::max(r.right, b.right)};
    first = false;
  }
  if (!first) SetBounds(s, group, r);
}

}  // namespace

int16_t CompoundPathOf(S& s, int16_t group) {
  HostObject* g = FindObject(s, group);
  if (!g || g->header->kind != OBJ_GROUP || !(g->header->flags & OBJ_FLAG_COMPOUND)) return 0;
  std::vector<int16_t> members = ListMembers(s, group);
  if (members.empty() || members.front() == group) return 0;
  HostObject* first = FindObject(s, members.front());
  if (!first || first->header->kind != OBJ_CURVE || !(first->header->flags & OBJ_FLAG_COMPOUND_PATH)) return 0;
  return members.front();
}

int16_t CompoundGroup(S& s, int16_t group) {
  HostObject* g = FindObject(s, group);
  if (!g || group < 3 || g->header->kind != OBJ_GROUP) return 0;
  std::vector<int16_t> members = ListMembers(s, group);
  // A compound already: its first member is the path to rebuild, in place, so its number, its
  // attributes and the fills attached to it stay.
  int16_t path = CompoundPathOf(s, group);
  if (path) members.erase(members.begin());
  if (members.empty()) return 0;
  std::vector<LongPt> points;
  for (int16_t m : members) {
    if (!AppendContours(s, m, &points, 0)) return 0;
  }
  if (points.size() < 4) return 0;  // no member has an outline
  if (path) {
    if (!SetCurveData(s, path, points)) return 0;
  } else {
    path = NewObject(s, false);
    if (path < 0) return 0;
    HostObject* p = FindObject(s, path);
    // The compound's attributes are those of its first contour.
    if (HostObject* c = FindObject(s, members.front())) {
      auto* to = reinterpret_cast<uint8_t*>(p->header.get());
      const auto* from = reinterpret_cast<const uint8_t*>(c->header.get());
      std::memcpy(to + 9, from + 9, 7);    // pen size, mode, pattern and fill pattern
      std::memcpy(to + 46, from + 46, 12);  // fore and back colours
    }
    p->header->kind = OBJ_CURVE;
    p->header->flags = OBJ_FLAG_COMPOUND_PATH;
    std::vector<int16_t> withPath = members;
    withPath.insert(withPath.begin(), path);
    if (!SetCurveData(s, path, points) || !WriteMemberList(s, group, withPath)) {
      DisposeObject(s, path);  // in no list yet: it goes without a trace
      return 0;
    }
    FindObject(s, path)->header->parent = group;
  }
  FindObject(s, group)->header->flags |= OBJ_FLAG_COMPOUND;
  FitToMembers(s, group);
  return 1;
}

void BindCompound() {
  Bind<HostCompoundGroup>([](S& s, int16_t group) -> int16_t { return CompoundGroup(s, group); });
}

}  // namespace hostapp
