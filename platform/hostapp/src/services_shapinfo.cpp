// The host's side of the object specifications dialog: changing or rebuilding an object from two
// creation records, the counts and measures of its information line, the "^n" texts of its
// statics, the object type pop-up with the dialog module's drawing procedure, the pen mode pop-up
// and the string alert. docs/host.md, "Object specifications".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "edit_commands.h"
#include "host/dialogbind.h"
#include "host/objcreate.h"
#include "host_steps.h"
#include "hostapp/objcreate.h"
#include "pipeline.h"
#include "table_popup.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "dxwin/gdi_record.h"
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

#if DX_HAVE_USER
// Declared ahead because CallTypeProc falls back on it, while its body comes after
// TypePopupDefault, in the second unnamed namespace.
LRESULT CALLBACK DefTypePopupProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
void HostDrawBitmapResourceAt(S& s, HDC dc, int x, int y, int16_t bitmap);
#endif

// ---- Changing objects from creation records

LongRect RecordRect(const ObjectCreateRecord& r) {
  // The record keeps a corner and a size, so bottom and right are sums. They are taken in 64 bits
  // because a signed overflow in the addition itself would be undefined.
  return LongRect{r.top, r.left, static_cast<Fixed>(static_cast<int64_t>(r.top) + r.height),
                  static_cast<Fixed>(static_cast<int64_t>(r.left) + r.width)};
}

// Compares the whole record byte for byte, so two colours with equal RGB words but different names
// count as different.
bool SameColor(const ColorRecord& a, const ColorRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The creation code an object has now; 0 for a kind no record builds.
uint8_t CodeOf(S& s, const HostObject& o, int16_t number) {
  switch (o.header->kind) {
    case OBJ_TEXT: return kCreateText;
    case OBJ_LINE: return kCreateLine;
    case OBJ_RECT: return kCreateRect;
    case OBJ_ROUND_RECT: return kCreateRoundRect;
    case OBJ_OVAL: return kCreateOval;
    case OBJ_ARC: return kCreateArc;
    case OBJ_POLYGON: return kCreatePolygon;
    case OBJ_CURVE: return kCreateCurve;
    case OBJ_GROUP: return IsComposite(s, number) ? kCreateComposite : kCreateGroup;
    default: return 0;
  }
}

// The kinds Convert can turn into one another. Text and both sorts of group stay outside and are
// refused as shapes.
bool IsShapeCode(uint8_t c) {
  return c == kCreateLine || c == kCreateRect || c == kCreateRoundRect || c == kCreateOval || c == kCreateArc ||
         c == kCreatePolygon || c == kCreateCurve;
}

// Fixed carries 16 fraction bits: 90.5 is 5931008, and 5931008 / 65536 rounds to 91. The clamp
// matters at the top end, where 32767.9 would round to 32768 and not fit an int16_t.
int16_t WholeDegrees(Fixed f) { return static_cast<int16_t>(std::clamp<int64_t>(std::llround(f / 65536.0), -32768, 32767)); }

// A rectangle-like kind: its data is its rectangle.
bool ToRectKind(S& s, int16_t n, uint8_t kind, const ObjectCreateRecord& e) {
  // The header changes only once the data is stored: a failed store leaves the object whole.
  LongRect b = GetBounds(s, n);
  // Rectangles and ovals keep both parameters at zero, which also clears what an arc or a rounded
  // rectangle left there.
  int16_t param1 = 0, param2 = 0;
  if (kind == OBJ_ARC) {
    const int start = WholeDegrees(e.startAngle);
    // An arc stores a start and a sweep while the record holds two angles: 30 to 120 gives start
    // 30, sweep 90. A sweep that rounds to zero becomes 1 so that the arc doesn't vanish.
    const int sweep = WholeDegrees(static_cast<Fixed>(static_cast<int64_t>(e.endAngle) - e.startAngle));
    param1 = static_cast<int16_t>(start);
    param2 = static_cast<int16_t>(sweep == 0 ? 1 : sweep);
    // Until here b is the full oval. What gets stored is the part the angles cut from it, and
    // ApplyAttributes goes back to the oval through ArcOval before it cuts again.
    b = ArcCutRect(b, param1, param2);
  } else if (kind == OBJ_ROUND_RECT) {
    param1 = WholeDegrees(e.cornerH);
    param2 = WholeDegrees(e.cornerV);
  }
  if (!SetData(s, n, &b, sizeof b, HostMakeObjectFromSpec.kNumber)) return false;
  HostObject* o = FindObject(s, n);
  o->header->param1 = param1;
  o->header->param2 = param2;
  o->header->kind = kind;
  o->header->flags &= static_cast<uint16_t>(~OBJ_FLAG_SMOOTHED);
  SetBounds(s, n, b);
  return true;
}

// A polygon (closed: its last point the first again) or a curve of the object's outline.
bool ToPathKind(S& s, int16_t n, bool curve, bool closed) {
  // The outline comes as a memory handle that this function must free. It is copied into bytes and
  // released at once, so the later failure return has nothing to clean up.
  uint32_t list = OutlineOf(s, n, curve, HostMakeObjectFromSpec.kNumber);
  if (!list) return false;
  const int64_t size = MemSize(list);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::memcpy(bytes.data(), MemLock(list), bytes.size());
  MemFree(s, list);
  // The list has eight leading bytes, with the point count at offset 4, and then eight bytes a
  // point. Curves are stored as they came; the closing or opening below is for polygons.
  if (!curve && size >= 8) {
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 4, 4);
    // The stored count is held to the points the block has room for: 40 bytes hold (40 - 8) / 8 =
    // 4 points, whatever the count says.
    count = static_cast<int32_t>(std::min<int64_t>(count, (size - 8) / 8));
    auto at = [&](int32_t i) {
      LongPt p;
      std::memcpy(&p, bytes.data() + 8 + 8 * static_cast<size_t>(i), sizeof p);
      return p;
    };
    if (count >= 2) {
      const LongPt first = at(0), last = at(count - 1);
      const bool ends = first.h == last.h && first.v == last.v;
      // A triangle of 3 distinct points gets a fourth equal to the first. A polygon whose ends
      // already meet is left alone, so closing twice adds nothing.
      if (closed && !ends) {
        bytes.resize(bytes.size() + 8);
        std::memcpy(bytes.data() + 8 + 8 * static_cast<size_t>(count), &first, sizeof first);
        ++count;
      } else if (!closed && ends && count > 2) {
        // Opening drops the repeated last point, 4 points becoming 3. Two equal points are kept,
        // since dropping one would leave no side at all.
        --count;
      }
      // Cuts the block to exactly the counted points, dropping slack behind them, and writes the
      // new count so that size and count agree.
      bytes.resize(8 + 8 * static_cast<size_t>(count));
      std::memcpy(bytes.data() + 4, &count, 4);
    }
  }
  if (!SetData(s, n, bytes.data(), static_cast<int64_t>(bytes.size()), HostMakeObjectFromSpec.kNumber)) return false;
  HostObject* o = FindObject(s, n);
  o->header->kind = curve ? OBJ_CURVE : OBJ_POLYGON;
  o->header->flags &= static_cast<uint16_t>(~OBJ_FLAG_SMOOTHED);
  o->header->param1 = o->header->param2 = 0;
  BoundsFromData(s, n);
  return true;
}

// The line runs from the top left to the bottom right corner of the old bounds, whatever direction
// the former shape had. Points are filled in vertical first.
bool ToLine(S& s, int16_t n) {
  const LongRect b = GetBounds(s, n);
  const LongPt pts[2] = {LongPt{b.top, b.left}, LongPt{b.bottom, b.right}};
  if (!SetData(s, n, pts, sizeof pts, HostMakeObjectFromSpec.kNumber)) return false;
  HostObject* o = FindObject(s, n);
  o->header->kind = OBJ_LINE;
  o->header->param1 = o->header->param2 = 0;
  BoundsFromData(s, n);
  return true;
}

// A composite's compound path goes, and the group is a plain group again.
bool ToPlainGroup(S& s, int16_t n) {
  const int16_t path = CompoundPathOf(s, n);
  std::vector<int16_t> members = ListMembers(s, n);
  if (path) {
    // The path leaves the member list before it is disposed of, so the list doesn't name an object
    // that is gone. If the list can't be written, the path stays and the group is still composite.
    members.erase(std::remove(members.begin(), members.end(), path), members.end());
    if (!WriteMemberList(s, n, members)) return false;
    DisposeObject(s, path);
  }
  FindObject(s, n)->header->flags &= static_cast<uint16_t>(~OBJ_FLAG_COMPOUND);
  GroupBoundsFromMembers(s, n);
  return true;
}

// Rebuilds object n as the edited type. False: not a conversion this host makes (nothing changed).
bool Convert(S& s, int16_t n, uint8_t from, const ObjectCreateRecord& e) {
  // The caller passes `from` as read from the object itself, while the wanted type comes from the
  // edited record. Group conversions are settled first, because the shape test below would refuse
  // them.
  const uint8_t to = e.code;
  if (from == kCreateGroup && to == kCreateComposite) {
    // Compounding runs through the host's own numbered call, which takes its arguments as an array
    // of pointer-sized integers.
    const intptr_t arg = n;
    return Dispatch(HostCompoundGroup.kNumber, &arg, 1) != 0;
  }
  if (from == kCreateComposite && to == kCreateGroup) return ToPlainGroup(s, n);
  if (!IsShapeCode(from) || !IsShapeCode(to)) return false;
  switch (to) {
    case kCreateLine: return ToLine(s, n);
    case kCreateRect: return ToRectKind(s, n, OBJ_RECT, e);
    case kCreateRoundRect: return ToRectKind(s, n, OBJ_ROUND_RECT, e);
    case kCreateOval: return ToRectKind(s, n, OBJ_OVAL, e);
    case kCreateArc: return ToRectKind(s, n, OBJ_ARC, e);
    // A change of `closed` alone also comes this way, as polygon to polygon, and rebuilds the
    // point list.
    case kCreatePolygon: return ToPathKind(s, n, false, e.closed != 0);
    case kCreateCurve: return ToPathKind(s, n, true, false);
    default: return false;
  }
}

// Splits a 16.16 width into a whole byte and 256ths: 1.5 is 0x18000, giving 1 and 128. The lowest
// eight fraction bits are dropped, and the whole part has to fit a signed byte.
void SetPen(ObjectHeader& h, Fixed w, Fixed v) {
  h.penWidth = static_cast<int8_t>(w >> 16);
  h.penWidthFraction = static_cast<uint8_t>((w >> 8) & 0xFF);
  h.penHeight = static_cast<int8_t>(v >> 16);
  h.penHeightFraction = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// The header holds just the RGB words, so the full record is kept beside it; writing one without
// the other would leave the two disagreeing.
void SetColor(HostObject& o, const ColorRecord& c, bool fore) {
  uint16_t* rgb = fore ? o.header->foreColor : o.header->backColor;
  rgb[0] = c.red;
  rgb[1] = c.green;
  rgb[2] = c.blue;
  KeepColorRecord(o, c, fore);
}

// The attributes that differ between the records, on object n (any kind).
void ApplyAttributes(S& s, int16_t n, const ObjectCreateRecord& l, const ObjectCreateRecord& e) {
  HostObject* o = FindObject(s, n);
  if (!o) return;
  ObjectHeader& h = *o->header;
  if (h.kind == OBJ_GROUP) {
    // A group has no pen or colour of its own: its members take the change.
    for (int16_t m : ListMembers(s, n)) {
      // The test against n stops a group that lists itself from recursing without end.
      if (m != n) ApplyAttributes(s, m, l, e);
    }
    return;
  }
  // The records are compared with each other, not with the object. In a mixed selection a field
  // the dialog left alone therefore keeps each object's own value, even where it differs from the
  // record.
  if (l.penWidth != e.penWidth || l.penHeight != e.penHeight) SetPen(h, e.penWidth, e.penHeight);
  // The record's mode 1..8 is the header's pattern mode 8..15 (copy, or, xor, clear, and their
  // inverses); another byte keeps the object's mode.
  if (l.penMode != e.penMode && e.penMode >= 1 && e.penMode <= 8) h.penMode = static_cast<uint8_t>(e.penMode + 7);
  if (l.penPattern != e.penPattern) h.penPattern = e.penPattern;
  if (l.fillPattern != e.fillPattern) h.fillPattern = e.fillPattern;
  if (!SameColor(l.foreColor, e.foreColor)) SetColor(*o, e.foreColor, true);
  if (!SameColor(l.backColor, e.backColor)) SetColor(*o, e.backColor, false);
  if (h.kind == OBJ_ROUND_RECT && (l.cornerH != e.cornerH || l.cornerV != e.cornerV)) {
    h.param1 = WholeDegrees(e.cornerH);
    h.param2 = WholeDegrees(e.cornerV);
  }
  if (h.kind == OBJ_ARC && (l.startAngle != e.startAngle || l.endAngle != e.endAngle)) {
    // The oval has to be recovered with the old angles, before param1 and param2 are overwritten;
    // with the new ones it would be a different oval. The new angles then cut their part from it.
    const LongRect oval = ArcOval(GetBounds(s, n), h.param1, h.param2);
    h.param1 = WholeDegrees(e.startAngle);
    const int16_t sweep = WholeDegrees(static_cast<Fixed>(static_cast<int64_t>(e.endAngle) - e.startAngle));
    h.param2 = sweep == 0 ? 1 : sweep;
    SetBounds(s, n, ArcCutRect(oval, h.param1, h.param2));
  }
  if (h.kind == OBJ_TEXT) {
    if (l.caption != e.caption) h.param2 = e.caption ? 1 : 0;
    if (l.postScript != e.postScript) {
      auto* p = static_cast<uint8_t*>(MemLock(o->data));
      // The word fills bytes 22 and 23, hence the 24-byte minimum. Switching the option off clears
      // the word only when it holds 35, so another value there survives.
      if (p && MemSize(o->data) >= 24) {
        const int16_t word = DocGet<int16_t>(p, 22);
        if (e.postScript) DocSet<int16_t>(p, 22, 35);
        else if (word == 35) DocSet<int16_t>(p, 22, 0);
      }
    }
  }
}

// The objects a change touches: the target, or each selected object.
std::vector<int16_t> Targets(S& s, int16_t object) {
  // An empty list means there is nothing to change, and MakeFromRecords then returns 0. The
  // selection is tested first because its number stands for a list, not for one object.
  if (object == kSelectionObject) return ListMembers(s, kSelectionObject);
  if (object < 3 || !FindObject(s, object)) return {};
  return {object};
}

// The pair of records from the latest call, for LastCreationRecords. It is filled before the
// targets are checked, so a refused call shows up here too; a call with a null record leaves it as
// it was.
CreationRecords g_lastRecords;

// Returns the object's number, or 0 when nothing was done. Refusals that can be foreseen come
// before the undo step begins; after that the order is conversion, attributes, bounds, then commit
// or abandon.
int16_t MakeFromRecords(S& s, const ObjectCreateRecord* l, ObjectCreateRecord* e) {
  if (!l || !e) {
    s.Fail(HostMakeObjectFromSpec.kNumber, "null record");
    return 0;
  }
  g_lastRecords.loaded = *l;
  g_lastRecords.edited = *e;
  const int16_t object = l->objectNumber;
  std::vector<int16_t> targets = Targets(s, object);
  // The edited record's number doubles as a result: it is zeroed here and filled in at the very
  // end, so each early return leaves it at 0. The copy above is taken first and keeps what the
  // caller passed.
  e->objectNumber = 0;
  if (targets.empty()) return 0;
  const bool isLine = object != kSelectionObject && FindObject(s, object)->header->kind == OBJ_LINE;
  const bool boundsChanged = l->top != e->top || l->left != e->left || l->height != e->height || l->width != e->width;
  // Opening or closing a polygon counts as a conversion although its code stays the same, because
  // its point list must be rebuilt.
  const bool converts = l->code != e->code || (l->code == kCreatePolygon && l->closed != e->closed);
  uint8_t from = 0;
  if (converts) {
    // The selection takes no conversion; a single object only those its kind allows.
    if (object == kSelectionObject) return 0;
    // Taken from the object rather than from the loaded record, so the choice of conversion rests
    // on what the object is now.
    from = CodeOf(s, *FindObject(s, object), object);
    const bool shapes = IsShapeCode(from) && IsShapeCode(e->code);
    const bool groups = (from == kCreateGroup && e->code == kCreateComposite) || (from == kCreateComposite && e->code == kCreateGroup);
    if (!shapes && !groups) return 0;
  }
  const bool groupConversion = converts && (from == kCreateGroup || from == kCreateComposite);
  // The old states must be captured before the first change, since they are what CommitChange
  // receives as the state to go back to.
  std::vector<Host::State::HostStep::Kept> before = KeepStates(s, targets, true);
  std::string why;
  if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) {
    s.Fail(HostMakeObjectFromSpec.kNumber, why);
    return 0;
  }
  if (converts && !Convert(s, object, from, *e)) {
    AbandonHostStep(s);
    return 0;
  }
  // Runs after the conversion because it branches on the object's kind: the corner and angle
  // fields apply to the kind the object has just become.
  for (int16_t n : targets) ApplyAttributes(s, n, *l, *e);
  if (boundsChanged) {
    const LongRect from = RecordRect(*l), to = RecordRect(*e);
    for (int16_t n : targets) {
      // A single object takes the edited rectangle outright. In a selection the two rectangles
      // describe the whole of it, so each object is mapped from one to the other and keeps its
      // place relative to the rest.
      const LongRect b = object == kSelectionObject ? MapRectBetween(GetBounds(s, n), from, to) : to;
      FitObjectTo(s, n, b);
      HostObject* o = FindObject(s, n);
      // The bounds of point-based kinds and of groups are derived values, so after the fit they
      // are worked out again from the points or the members.
      if (o && (o->header->kind == OBJ_LINE || o->header->kind == OBJ_POLYGON || o->header->kind == OBJ_CURVE)) BoundsFromData(s, n);
      if (o && o->header->kind == OBJ_GROUP) GroupBoundsFromMembers(s, n);
    }
  }
  if (isLine && !converts) BoundsFromData(s, object);
  if (groupConversion) {
    // Its compound path is made or disposed of: the kept states cannot bring that back.
    AbandonHostStep(s);
  } else {
    CommitChange(s, std::move(before), targets, boundsChanged);
    WriteValue(s, HV_74, kUndoKindObjectSpecs);
    WriteValue(s, HV_75, -1);
  }
  e->objectNumber = object;
  return object;
}

// ---- The information line

int32_t CountMembers(S& s, int16_t object, bool deep, std::set<int16_t>& seen) {
  // The `seen` set is shared by all levels, so an object reached twice counts once and a ring of
  // groups ends. A group of a rectangle and a subgroup of two objects counts 2 when shallow and 4
  // when deep, the subgroup included.
  int32_t n = 0;
  for (int16_t m : ListMembers(s, object)) {
    if (m == object || !seen.insert(m).second) continue;
    ++n;
    HostObject* o = FindObject(s, m);
    if (deep && o && o->header->kind == OBJ_GROUP) n += CountMembers(s, m, deep, seen);
  }
  return n;
}

// The outline of an object as one polygon (curves flattened, 16 steps a cubic).
std::vector<std::pair<double, double>> Flattened(S& s, int16_t n) {
  std::vector<std::pair<double, double>> out;
  uint32_t list = OutlineOf(s, n, true, HostGetMeasureText.kNumber);
  if (!list) return out;
  const auto* p = static_cast<const uint8_t*>(MemLock(list));
  const int64_t size = MemSize(list);
  // Limited to the points that fit the block, as in ToPathKind, because the lambda below reads at
  // whatever index it is given.
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(DocGet<int32_t>(p, 4), (size - 8) / 8));
  auto pt = [&](int32_t i) {
    const LongPt q = DocGet<LongPt>(p, 8 + 8 * static_cast<size_t>(i));
    return std::pair<double, double>{q.h / 65536.0, q.v / 65536.0};
  };
  // Points come in fours, one cubic each: start, two controls, end. A remainder of fewer than four
  // is ignored.
  for (int32_t i = 0; i + 3 < count; i += 4) {
    const auto a = pt(i), b = pt(i + 1), c = pt(i + 2), d = pt(i + 3);
    // Later cubics skip step 0, as their start repeats the previous end. Two cubics thus give 17 +
    // 16 = 33 points, with no zero-length side between them.
    for (int k = (i == 0 ? 0 : 1); k <= 16; ++k) {
      const double t = k / 16.0, u = 1 - t;
      // The Bernstein weights of a cubic. They add up to 1, so t = 0 gives exactly the start point
      // and t = 1 the end point.
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      out.push_back({w0 * a.first + w1 * b.first + w2 * c.first + w3 * d.first,
                     w0 * a.second + w1 * b.second + w2 * c.second + w3 * d.second});
    }
  }
  MemFree(s, list);
  return out;
}

std::string MeasureText(S& s, int which) {
  std::string unit;
  const double points = UnitPoints(s, &unit);
  const std::vector<int16_t> sel = ListMembers(s, kSelectionObject);
  double area = 0, perimeter = 0;
  // Measures the first selected object and no other. With an empty selection, or an object without
  // an outline, both figures stay 0 and the text is still produced.
  if (!sel.empty()) {
    const auto poly = Flattened(s, sel.front());
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
      // The cross products add up to twice the signed area, whose sign depends on the direction of
      // the outline; hence the absolute value and the halving below. A square of side 72 sums to
      // 10368 in size, giving 5184.
      area += poly[i].first * poly[i + 1].second - poly[i + 1].first * poly[i].second;
      perimeter += std::hypot(poly[i + 1].first - poly[i].first, poly[i + 1].second - poly[i].second);
    }
    area = std::fabs(area) / 2;
  }
  // Area is divided by the unit twice, length once: 5184 square points in a unit of 72 points is 1
  // square unit. A value of `which` other than 1 gives the perimeter.
  if (which == 1) return "Area: " + Trimmed(area / (points * points), 2) + " sq " + unit;
  return "Perimeter: " + Trimmed(perimeter / points, 2) + " " + unit;
}

#if DX_HAVE_USER
// ---- Statics with "^n"

void ReplaceMarks(HWND dialog, const char* const texts[4]) {
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[32] = {};
    GetClassName(w, cls, sizeof cls);
    if (strcasecmp(cls, "STATIC") != 0) continue;
    char buf[512] = {};
    GetWindowText(w, buf, sizeof buf);
    std::string t = buf;
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
      // A null text leaves its mark standing in the static.
      if (!texts[i]) continue;
      const std::string mark = "^" + std::to_string(i);
      // The search resumes behind the inserted text, so a replacement that contains its own mark,
      // such as \"^0\" for ^0, doesn't loop for ever. Marks with a higher number inside it are
      // still replaced in their own later pass.
      for (size_t at = t.find(mark); at != std::string::npos; at = t.find(mark, at + std::strlen(texts[i]))) {
        t.replace(at, mark.size(), texts[i]);
        changed = true;
      }
    }
    if (changed) SetWindowText(w, t.c_str());
  }
}

// ---- The type pop-up: fourteen pictures in two rows of seven, 24 x 16 pixels each

constexpr int kTypeCellW = 24, kTypeCellH = 16, kTypeColumns = 7;
constexpr const char kTypePopupClass[] = "DxObjectTypePopup";

// One bound button. `type` points at the dialog's variable and is not owned, so it must stay valid
// until the button is rebound or destroyed; `old` is the window procedure that TypeButtonProc
// stands in front of.
struct TypePopup {
  HWND dialog = 0;
  HWND button = 0;
  int id = 0;
  int16_t* type = nullptr;
  WNDPROC old = nullptr;
  bool pressed = false;
};
// TypePopupOf hands out pointers into this vector, which hold only until an entry is added or
// removed.
std::vector<TypePopup> g_typePopups;
dxwin::Picture g_lastTypePopup;

TypePopup* TypePopupOf(HWND button) {
  for (TypePopup& p : g_typePopups) {
    if (p.button == button) return &p;
  }
  return nullptr;
}

// The dialog module's own procedure for the pop-up, when it exports one; else the host's.
WNDPROC TypeProcOf(HWND dialog) {
  auto instance = static_cast<HINSTANCE>(GetWindowWord(dialog, GWW_HINSTANCE));
  FARPROC p = instance ? GetProcAddress(instance, "TOOLTYPEPALPROC") : nullptr;
  return p ? reinterpret_cast<WNDPROC>(p) : nullptr;
}

// The module's procedure is looked up again for every message, so no pointer into the module is
// kept between calls.
LRESULT CallTypeProc(HWND dialog, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (WNDPROC proc = TypeProcOf(dialog)) return CallWindowProc(proc, window, msg, wParam, lParam);
  return DefTypePopupProc(window, msg, wParam, lParam);
}

// Items count from 1, row by row: x = 50, y = 20 is row 1, column 2, so 1 * 7 + 2 + 1 = 10. Zero
// means no item, both outside the grid and in a cell beyond the last type.
int16_t TypeAt(int x, int y) {
  if (x < 0 || y < 0 || x >= kTypeColumns * kTypeCellW || y >= 2 * kTypeCellH) return 0;
  const int item = (y / kTypeCellH) * kTypeColumns + x / kTypeCellW + 1;
  return static_cast<int16_t>(item <= kObjectTypes ? item : 0);
}

// The inverse of TypeAt for a cell's top left corner, x first: item 10 gives 48, 16. The item must
// be at least 1.
void CellOrigin(int item, int16_t* xy) {
  xy[0] = static_cast<int16_t>(((item - 1) % kTypeColumns) * kTypeCellW);
  xy[1] = static_cast<int16_t>(((item - 1) / kTypeColumns) * kTypeCellH);
}

// The pop-up opens over the button: every type drawn by the procedure, then the user's pick (a
// script's `menu N`: the types are offered as a menu of their numbers), taken only where the
// procedure's hit test finds an item.
void OfferTypes(S& s, TypePopup& tp) {
  if (!tp.type) return;
  int16_t mask = 0;
  SendMessage(tp.dialog, HDM_GETTYPEMASK, 0, reinterpret_cast<LPARAM>(&mask));
  RECT r{};
  GetWindowRect(tp.button, &r);
  HWND popup = CreateWindow(kTypePopupClass, "", WS_POPUP | WS_BORDER, r.left, r.bottom, kTypeColumns * kTypeCellW,
                            2 * kTypeCellH, tp.dialog, 0, 0, nullptr);
  if (!popup) return;
  ShowWindow(popup, SW_SHOWNA);
  HDC dc = GetDC(popup);
  RECT all{0, 0, static_cast<int16_t>(kTypeColumns * kTypeCellW), static_cast<int16_t>(2 * kTypeCellH)};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(popup, dc);
  for (int item = 1; item <= kObjectTypes; ++item) {
    int16_t xy[2];
    CellOrigin(item, xy);
    CallTypeProc(tp.dialog, popup, HPM_DRAWITEM, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(xy));
  }
  // Taken once the items are drawn and before the window is destroyed, since afterwards there is
  // nothing left to picture.
  g_lastTypePopup = dxwin::WindowPicture(popup);
  HMENU menu = CreatePopupMenu();
  for (int i = 1; i <= kObjectTypes; ++i) AppendMenu(menu, MF_STRING, static_cast<UINT>(i), ("Type " + std::to_string(i)).c_str());
  // The log of shown menus is compared with its earlier length, so that a menu which didn't appear
  // isn't answered with the choice made in a previous one.
  const size_t before = dxwin::Shown().menus.size();
  TrackPopupMenu(menu, 0, r.left, r.bottom, 0, 0, nullptr);
  DestroyMenu(menu);
  const auto& menus = dxwin::Shown().menus;
  const int chosen = menus.size() > before ? static_cast<int>(menus.back().chosen) : 0;
  int16_t item = 0;
  if (chosen >= 1 && chosen <= kObjectTypes) {
    int16_t xy[2];
    CellOrigin(chosen, xy);
    // The middle of the chosen cell, 60, 24 for item 10. Asking the hit test lets the dialog
    // module's procedure have the last word on which types may be picked.
    const LPARAM at = MAKELPARAM(xy[0] + kTypeCellW / 2, xy[1] + kTypeCellH / 2);
    item = static_cast<int16_t>(CallTypeProc(tp.dialog, popup, HPM_HITTEST, 0, at));
  }
  DestroyWindow(popup);
  if (item < 1 || item > kObjectTypes) {
    // The beep marks a pick that the hit test turned down; closing the menu without choosing is
    // silent.
    if (chosen) MessageBeep(0);
    return;
  }
  // Picking the current type again sends no notification, so the dialog doesn't react to a change
  // that didn't happen.
  if (*tp.type == item) return;
  *tp.type = item;
  InvalidateRect(tp.button, nullptr, TRUE);
  // Comes last, with the variable already set, because the dialog's handler reads the new type and
  // may rebind or destroy the button that tp describes.
  SendMessage(tp.dialog, WM_COMMAND, static_cast<WPARAM>(tp.id), MAKELPARAM(tp.button, HCN_CHANGED));
}

LRESULT CALLBACK TypeButtonProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam) {
  TypePopup* tp = TypePopupOf(button);
  if (!tp) return DefWindowProc(button, msg, wParam, lParam);
  // Copied out now because WM_DESTROY erases the entry below, after which tp must not be used, yet
  // the message still has to reach the old procedure.
  WNDPROC old = tp->old;
  // A plain static answers this with HTTRANSPARENT and would pass the mouse on to its parent;
  // claiming the client area brings the button messages here.
  if (msg == WM_NCHITTEST) return HTCLIENT;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(button, &ps);
    RECT r{};
    GetClientRect(button, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const int16_t type = tp->type ? *tp->type : 0;
    if (type >= 1 && type <= kObjectTypes && Host::Current()) {
      // The picture is centred vertically but stays at least 1 pixel down, inside the frame: a
      // height of 20 gives (20 - 16) / 2 = 2.
      HostDrawBitmapResourceAt(CurrentState(), dc, 2, std::max(1, (r.bottom - r.top - kTypeCellH) / 2),
                               static_cast<int16_t>(kTypeBitmapBase + type));
    }
    EndPaint(button, &ps);
    return 0;
  }
  // The pop-up opens when the button comes up, as the other bound pop-ups do.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    tp->pressed = true;
    return 0;
  }
  if (msg == WM_LBUTTONUP) {
    // A release without a press on this button, as after a drag from elsewhere, opens nothing.
    if (!tp->pressed) return 0;
    // Cleared before the pop-up opens, because OfferTypes sends messages and may come back into
    // this procedure.
    tp->pressed = false;
    if (Host::Current()) OfferTypes(CurrentState(), *tp);
    return 0;
  }
  if (msg == HCM_REBIND) {
    // A zero lParam keeps the present variable and merely redraws, which serves when the value
    // changed behind the button's back.
    if (lParam) tp->type = reinterpret_cast<int16_t*>(lParam);
    InvalidateRect(button, nullptr, TRUE);
    return 0;
  }
  if (msg == WM_DESTROY) {
    const HWND b = button;
    // The entry goes with its window, so a later window given the same handle isn't taken for a
    // bound button.
    g_typePopups.erase(std::remove_if(g_typePopups.begin(), g_typePopups.end(), [&](const TypePopup& p) { return p.button == b; }),
                       g_typePopups.end());
  }
  return old ? CallWindowProc(old, button, msg, wParam, lParam) : DefWindowProc(button, msg, wParam, lParam);
}

// ---- The pen mode pop-up

// Entry i (1..8) is the header's pen mode 7 + i; a mode names its entry by its remainder of 8.
const char* const kPenModeNames[8] = {"Copy", "Or", "Xor", "Clear", "Not Copy", "Not Or", "Not Xor", "Not Clear"};

std::string PenModeName(int entry) { return entry >= 1 && entry <= 8 ? kPenModeNames[entry - 1] : "Mode " + std::to_string(entry); }
// The double remainder keeps negative modes in range: 8 gives entry 1, \"Copy\", 15 gives entry 8,
// \"Not Clear\", and -1 also gives entry 8.
std::string PenModeOf(int16_t mode) { return PenModeName(((mode % 8) + 8) % 8 + 1); }

const TablePopupKind kPenModePopup{
    "Mode", 8,
    [](HDC dc, const RECT& r, const void* record) {
      int16_t mode = 0;
      std::memcpy(&mode, record, 2);
      const std::string t = PenModeOf(mode);
      RECT in = r;
      DrawText(dc, t.c_str(), static_cast<int>(t.size()), &in, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    },
    [](S&, int chosen, void* record) {
      // The inverse of PenModeOf: entry 3 is stored as 10, and 10 % 8 + 1 is 3 again, \"Xor\". The
      // record is an untyped pointer, so its two bytes are copied rather than dereferenced.
      const int16_t v = static_cast<int16_t>(chosen + 7);
      std::memcpy(record, &v, 2);
    },
    nullptr, &PenModeName,
    [](const void* record) {
      int16_t mode = 0;
      std::memcpy(&mode, record, 2);
      return PenModeOf(mode);
    },
};

}  // namespace

// Gives the default procedure external linkage, since DefTypePopupProc itself can't be named
// outside this source.
LRESULT TypePopupDefault(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefTypePopupProc(window, msg, wParam, lParam);
}

namespace {

// The meaning of lParam depends on the message: for HPM_DRAWITEM it points to an x, y pair of
// 16-bit values, for HPM_HITTEST it is a packed point.
LRESULT CALLBACK DefTypePopupProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case HPM_DRAWITEM: {
      if (!lParam || !Host::Current()) return 0;
      const auto* xy = reinterpret_cast<const int16_t*>(lParam);
      HDC dc = GetDC(window);
      HostDrawBitmapResourceAt(CurrentState(), dc, xy[0], xy[1], static_cast<int16_t>(kTypeBitmapBase + wParam));
      ReleaseDC(window, dc);
      return 0;
    }
    case HPM_NOITEM: return 0;
    // The halves are sign-extended, so a point left of or above the window stays negative and
    // TypeAt refuses it.
    case HPM_HITTEST: return TypeAt(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
    default: return DefWindowProc(window, msg, wParam, lParam);
  }
}

// Draws through the numbered host call. The array must keep that call's argument order, and the
// count passed with it must match its length.
void HostDrawBitmapResourceAt(S& s, HDC dc, int x, int y, int16_t bitmap) {
  const intptr_t args[] = {static_cast<intptr_t>(dc), x, y, s.hostInstance, bitmap, SRCCOPY};
  Dispatch(HostDrawBitmapResource.kNumber, args, 6);
}
#endif

}  // namespace

CreationRecords LastCreationRecords(Host&) { return g_lastRecords; }
#if DX_HAVE_USER
dxwin::Picture LastTypePopupPicture(Host&) { return g_lastTypePopup; }
#else
dxwin::Picture LastTypePopupPicture(Host&) { return {}; }
#endif

void StartShapinfoServices(S&) {
  g_lastRecords = CreationRecords{};
#if DX_HAVE_USER
  WNDCLASS wc{};
  wc.lpfnWndProc = &DefTypePopupProc;
  wc.lpszClassName = kTypePopupClass;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  WNDCLASS existing{};
  // A window class outlives a single start of the host, so it is registered only if it isn't known
  // yet.
  if (!GetClassInfo(0, kTypePopupClass, &existing)) RegisterClass(&wc);
  // Bindings left from an earlier start hold window handles and variable pointers that no longer
  // apply.
  g_typePopups.clear();
#endif
}

void BindShapinfoServices() {
  Bind<HostMakeObjectFromSpec>([](S& s, const ObjectCreateRecord* loaded, ObjectCreateRecord* edited) -> int16_t {
    return MakeFromRecords(s, loaded, edited);
  });
  // A depth of -1 counts through all nested groups; another value counts direct members. Seeding
  // the set with the object keeps it out of its own count, even if a nested group lists it.
  Bind<HostCountGroupObjects>([](S& s, int16_t object, int32_t* count, int16_t depth) {
    if (!count) return s.Fail(HostCountGroupObjects.kNumber, "null count");
    std::set<int16_t> seen{object};
    *count = CountMembers(s, object, depth == -1, seen);
  });
  Bind<HostGetMeasureText>([](S& s, int16_t which, char* text) {
    if (!text) return s.Fail(HostGetMeasureText.kNumber, "null text");
    const std::string t = MeasureText(s, which);
    // The terminating NUL is copied too. The call carries no buffer size, so the caller's buffer
    // must have room for the whole text.
    std::memcpy(text, t.c_str(), t.size() + 1);
  });
#if DX_HAVE_USER
  Bind<HostShapinfoOp419>([](S& s, HostWinHandle dialog, const char* t0, const char* t1, const char* t2, const char* t3) {
    if (!IsWindow(dialog)) return s.Fail(HostShapinfoOp419.kNumber, "not a window");
    const char* const texts[4] = {t0, t1, t2, t3};
    ReplaceMarks(dialog, texts);
  });
  Bind<HostToolTypeOp417>([](S&, HostWinHandle, int32_t point) -> int16_t {
    // The point is packed with x in the low half and y in the high half, both signed.
    return TypeAt(static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>((point >> 16) & 0xFFFF));
  });
  Bind<HostBindControlPair661>([](S& s, HostWinHandle dialog, int16_t control, int16_t, int16_t* type) {
    HWND w = GetDlgItem(dialog, control);
    if (!w || !type) return s.Fail(HostBindControlPair661.kNumber, "no control " + std::to_string(control) + " or no variable");
    // A control bound before just gets the new variable. Subclassing it again would record
    // TypeButtonProc as its own old procedure, and passing a message on would then recurse without
    // end.
    if (TypePopup* old = TypePopupOf(w)) {
      old->type = type;
    } else {
      TypePopup tp;
      tp.dialog = dialog;
      tp.button = w;
      tp.id = control;
      tp.type = type;
      tp.old = reinterpret_cast<WNDPROC>(SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&TypeButtonProc)));
      g_typePopups.push_back(tp);
    }
    InvalidateRect(w, nullptr, TRUE);
  });
  Bind<HostBindPopup382>([](S& s, HostWinHandle dialog, int16_t control, int16_t label, int16_t* mode) {
    if (!BindTablePopup(kPenModePopup, dialog, control, 0, mode)) {
      s.Fail(HostBindPopup382.kNumber, "no control " + std::to_string(control) + " or no variable");
    }
  });
  Bind<HostDrawHostBitmap>([](S& s, HostWinHandle dc, int16_t x, int16_t y, int16_t w, int16_t h, int16_t bitmap, uint32_t rop) {
    HBITMAP bits = LoadBitmap(s.hostInstance, MAKEINTRESOURCE(static_cast<uint16_t>(bitmap)));
    if (!bits) return s.Fail(HostDrawHostBitmap.kNumber, "the host has no bitmap " + std::to_string(bitmap));
    BITMAP info{};
    GetObject(bits, sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bits);
    // A width or height of zero or less takes the bitmap's own, each on its own, so one can be
    // stretched while the other stays natural.
    StretchBlt(dc, x, y, w > 0 ? w : info.bmWidth, h > 0 ? h : info.bmHeight, mem, 0, 0, info.bmWidth, info.bmHeight, rop);
    // The bitmap must be out of the memory DC before it is deleted, as GDI doesn't delete a bitmap
    // that is still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bits);
  });
  // HostShowStringAlert (980): services_extrude.cpp.
#endif
}

}  // namespace hostapp
