// The scale tool's host: an object fitted to the rectangle of two points with its pens and its
// type following the factors the tool gives (HV_232, HV_162, HV_163), the selection fitted as one,
// and the undo step of a scale (HostCall189). docs/host.md, "Scaling".
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bind.h"
#include "edit_commands.h"
#include "host/values.h"
#include "host_steps.h"
#include "line_request.h"
#include "text_model.h"

namespace hostapp {

using S = Host::State;

namespace {

constexpr uint8_t kResizeAsOne = 0x40;  // HV_230: the "Resize Multiple Objects" preference

Fixed Value32(S& s, int selector) {
  bool ok = false;
  return static_cast<Fixed>(ReadValue(s, selector, &ok));
}

// A pen size (whole units and 1/256) times a 16.16 factor, held within what the header holds.
void ScalePen(int8_t* whole, uint8_t* fraction, Fixed factor) {
  const int64_t v = (int64_t{*whole} * 256 + *fraction) * factor / 65536;
  const int64_t held = std::clamp<int64_t>(v, 0, 127 * 256 + 255);
  *whole = static_cast<int8_t>(held / 256);
  *fraction = static_cast<uint8_t>(held % 256);
}

// Point sizes of a text times a 16.16 factor (at least 1 point).
void ScaleType(S& s, int16_t object, Fixed factor) {
  text::Content c;
  if (!text::ReadObject(s, object, &c)) return;
  constexpr size_t kSizeAt = offsetof(TextAttributeRecord, size);
  for (text::Style& st : c.styles) {
    int16_t size = 0;
    std::memcpy(&size, st.data() + kSizeAt, sizeof size);
    if (size <= 0) continue;
    const int64_t scaled = (int64_t{size} * factor + 32768) / 65536;
    const int16_t to = static_cast<int16_t>(std::clamp<int64_t>(scaled, 1, 32767));
    std::memcpy(st.data() + kSizeAt, &to, sizeof to);
  }
  text::WriteObject(s, object, c);
}

// The object, its members and the objects it carries: each once.
std::vector<int16_t> Tree(S& s, int16_t object) {
  std::set<int16_t> seen;
  std::vector<int16_t> out;
  CollectTree(s, object, seen, &out);
  return out;
}

void FitFollowing(S& s, int16_t object, const LongRect& to) {
  const LongRect from = GetBounds(s, object);
  FitObjectTo(s, object, to);
  const Fixed penH = Value32(s, HV_232), penV = Value32(s, HV_162);
  const bool type = Value32(s, HV_163) == 1;
  const int64_t oldHeight = int64_t{from.bottom} - from.top;
  const Fixed typeFactor = oldHeight > 0 ? static_cast<Fixed>(std::clamp<int64_t>(
                                               (int64_t{to.bottom} - to.top) * 65536 / oldHeight, 0, INT32_MAX))
                                         : 65536;
  if (penH == 0 && penV == 0 && (!type || typeFactor == 65536)) return;
  for (int16_t n : Tree(s, object)) {
    HostObject* o = FindObject(s, n);
    if (!o) continue;
    ObjectHeader& h = *o->header;
    if (penH != 0) ScalePen(&h.penWidth, &h.penWidthFraction, penH);
    if (penV != 0) ScalePen(&h.penHeight, &h.penHeightFraction, penV);
    if (type && h.kind == OBJ_TEXT && typeFactor != 65536) ScaleType(s, n, typeFactor);
  }
}

}  // namespace

void BindScaling() {
  // The object fitted to the rectangle of the two points (the first its top-left). With HV_232 or
  // HV_162 nonzero its pens (and those of its members and carried objects) are multiplied by
  // them; with HV_163 1 the point sizes of its texts follow the height's factor. Object 1 is the
  // selection: each selected object goes where the selection's map takes it.
  Bind<HostFitObjectToPoints>([](S& s, int16_t object, const LongPt* a, const LongPt* b, int16_t) {
    if (!a || !b || !FindObject(s, object)) return s.Fail(HostFitObjectToPoints.kNumber, "no such object or null point");
    const LongRect to{std::min(a->v, b->v), std::min(a->h, b->h), std::max(a->v, b->v), std::max(a->h, b->h)};
    if (object != kSelectionObject) return FitFollowing(s, object, to);
    const LongRect whole = GetBounds(s, kSelectionObject);
    for (int16_t m : ListMembers(s, kSelectionObject)) FitFollowing(s, m, MapRectBetween(GetBounds(s, m), whole, to));
  });
  // A scale begins: the host keeps the selected objects as they are for its Undo (one change step;
  // Undo gives back every size and pen, a second Undo scales again), and says whether the
  // selection is scaled as one (HV_245, from the user's preference).
  Bind<HostCall189>([](S& s) {
    if (s.document.empty()) return;
    const Fixed prefs = Value32(s, HV_230);
    WriteValue(s, HV_245, (prefs & kResizeAsOne) ? 1 : 0);
    const std::vector<int16_t> picked = ListMembers(s, kSelectionObject);
    if (picked.empty()) return;
    std::vector<Host::State::HostStep::Kept> before = KeepStates(s, picked, true);
    std::string why;
    if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) return;
    CommitChange(s, std::move(before), picked, true);
  });
}

}  // namespace hostapp
