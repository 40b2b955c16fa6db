// The macro tool's host: the document's macro set (the list object named by HV_MACRO_LIST, the
// names at DocumentRecord +288 and in the handle at +8354), the placement drag of
// HostPlaceObjectAt's anchor 3, the attribute codes of HostSetObjectProperty and the user's
// attribute and arrange commands on the selection (script `set`, `rotate`, `flip`, `size`),
// which tell the owners of the tool objects they change. docs/host.md, "Macro sets, attribute
// codes".
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bind.h"
#include "line_request.h"
#include "docrec.h"
#include "host/arrow.h"
#include "host/dash.h"
#include "host/document.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_steps.h"
#include "pipeline.h"
#include "user_commands.h"
#include "user_shim.h"

namespace hostapp {

using S = Host::State;

constexpr int16_t kColorTableEntries = 256;  // the document's colour table (DocumentRecord +2158)

namespace {

int16_t g_macroList = -1;     // the open document's list object, made the first time it is asked for
uint8_t* g_macroNames = nullptr;  // HV_239: the address of the first 32 names

bool LiveList(S& s) {
  HostObject* o = g_macroList > 2 ? FindObject(s, g_macroList) : nullptr;
  return o && o->header->kind == OBJ_GROUP && o->layer < 0;
}

// The list is made when a tool first asks for it, so a document that never uses macros has no
// object for them and the numbering of a drawing is the same with or without the macro tool.
void MakeMacroList(S& s) {
  if (s.document.empty() || LiveList(s)) return;
  g_macroList = -1;
  const int16_t n = NewObject(s, false);
  if (n < 0) return;
  FindObject(s, n)->header->kind = OBJ_GROUP;
  if (!WriteMemberList(s, n, {})) {
    DisposeObject(s, n);
    return;
  }
  g_macroList = n;
}

// Tool objects an attribute or arrange command changed, with what their owners are told.
void TellOwner(S& s, int16_t object, int32_t msg, intptr_t arg, intptr_t data) {
  const int tool = ObjectOwnerTool(s, object);
  if (tool >= 0) SendToTool(s, tool, msg, arg, data);
}

bool IsToolObject(S& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  return o && o->header->kind == OBJ_TOOL && ObjectOwnerTool(s, object) >= 0;
}

void ApplyProperty(S& s, int16_t code, int16_t object, int depth);

// Every object reached from `tops`: members of groups, objects carried at +38 and +40, each once.
std::vector<int16_t> Reached(S& s, const std::vector<int16_t>& tops) {
  std::vector<int16_t> out, todo(tops.rbegin(), tops.rend());
  std::set<int16_t> seen;
  while (!todo.empty()) {
    const int16_t n = todo.back();
    todo.pop_back();
    HostObject* o = n > 2 ? FindObject(s, n) : nullptr;
    if (!o || !seen.insert(n).second) continue;
    out.push_back(n);
    std::vector<int16_t> next;
    if (o->header->kind == OBJ_GROUP) next = ListMembers(s, n);
    for (int16_t a : {o->header->attachedObject, o->header->attachedObject2}) next.push_back(a);
    todo.insert(todo.end(), next.rbegin(), next.rend());
  }
  return out;
}

// Calls the procedure for each object collected, while it still exists; a nonzero answer ends.
void Walk(S& s, const std::vector<int16_t>& objects, ObjectWalkProc proc, void* data) {
  if (!proc) return;
  for (int16_t n : objects) {
    if (FindObject(s, n) && proc(n, data) != 0) return;
  }
}

}  // namespace

int16_t MacroListObject(S& s) { return LiveList(s) ? g_macroList : -1; }

uint8_t* MacroValueStorage(S& s, int selector) {
  if (selector == HV_MACRO_LIST) {
    MakeMacroList(s);
    static int16_t none = -1;
    none = -1;
    return LiveList(s) ? reinterpret_cast<uint8_t*>(&g_macroList) : reinterpret_cast<uint8_t*>(&none);
  }
  if (selector == HV_239) {
    g_macroNames = s.document.empty() ? nullptr : s.Record() + ::doc::kMacroNames;
    return reinterpret_cast<uint8_t*>(&g_macroNames);
  }
  return nullptr;
}

void ForgetDocumentMacroSet(S& s) {
  if (s.document.empty()) return;
  // The names past the first 32 are the document's, whoever made their handle.
  const uint32_t more = doc::Get<uint32_t>(s.Record(), ::doc::kMoreMacroNames);
  if (more && MemLive(more)) MemFree(s, more);
  doc::Put<uint32_t>(s.Record(), ::doc::kMoreMacroNames, 0);
  g_macroList = -1;
  ForgetDocumentElements(s);
}

void AdoptDocumentMacroSet(S& s) {
  if (s.document.empty()) return;
  const uint32_t more = doc::Get<uint32_t>(s.Record(), ::doc::kMoreMacroNames);
  if (more && MemLive(more)) MemAdopt(s, more);
}

// HostPlaceObjectAt with anchor 3: the object's top-left goes to the point and, while the button
// is down, the user drags its rectangle out from there: the host follows the mouse to the release
// and fits the object to the rectangle, as it sizes a new object after a gesture. The tool
// then gets the object back as the drag left it.
void PlaceByDrag(S& s, int16_t object, const LongPt& from) {
  const LongRect b = GetBounds(s, object);
  MoveObjectBy(s, object, int64_t{from.h} - b.left, int64_t{from.v} - b.top);
  LongPt to = from;
  if (ThePipeline() && FollowMouseToRelease(s, &to)) {
    FitObjectTo(s, object, LongRect{std::min(from.v, to.v), std::min(from.h, to.h), std::max(from.v, to.v), std::max(from.h, to.h)});
  }
}

namespace {

void ApplyProperty(S& s, int16_t code, int16_t object, int depth) {
  HostObject* o = FindObject(s, object);
  if (!o || object < 3 || depth > 64) return;
  if (o->header->kind == OBJ_GROUP && !IsComposite(s, object)) {
    // A group takes an attribute in its members, as the user's attribute commands give it.
    for (int16_t m : ListMembers(s, object)) {
      if (m != object) ApplyProperty(s, code, m, depth + 1);
    }
    return;
  }
  ObjectHeader& h = *o->header;
  bool ok = false;
  auto value = [&](int selector) { return ReadValue(s, selector, &ok); };
  switch (code) {
    case 1: h.fillPattern = static_cast<uint8_t>(value(HV_153)); break;
    case 2:
      h.penWidth = static_cast<int8_t>(value(HV_37));
      h.penHeight = static_cast<int8_t>(value(HV_36));
      h.penWidthFraction = static_cast<uint8_t>(value(HV_121));
      h.penHeightFraction = static_cast<uint8_t>(value(HV_122));
      break;
    case 3: h.penPattern = static_cast<uint8_t>(value(HV_4)); break;
    case 4: h.penMode = static_cast<uint8_t>(value(HV_3)); break;
    case 5: h.flags = static_cast<uint16_t>((h.flags & ~OBJ_FLAG_OVERPRINT) | (value(HV_106) ? OBJ_FLAG_OVERPRINT : 0)); break;
    case 8:
    case 9: {
      const uint8_t* rgb = ValueStorage(s, HV_155);
      uint16_t* into = code == 8 ? h.foreColor : h.backColor;
      if (rgb) std::memcpy(into, rgb, 6);
      if (code == 8) h.penPattern = h.penPattern ? h.penPattern : 1;
      // A text's colour is its runs': the fore colour goes through every style.
      if (code == 8 && rgb && h.kind == OBJ_TEXT) {
        uint16_t words[3];
        std::memcpy(words, rgb, sizeof words);
        SetTextRunColor(s, object, words);
      }
      break;
    }
    case 10: {
      const int dash = static_cast<int>(value(HV_96));
      const auto* table = reinterpret_cast<const DashTable*>(value(HV_172));
      if (dash == 0 || !table) {
        ForgetObjectDash(s, object);
      } else if (dash >= 1 && dash <= kDashTableSize) {
        s.objectDashes[object] = table->dashes[dash - 1];
      }
      break;
    }
    case 11: {
      const int head = static_cast<int>(value(HV_95));
      const auto* table = reinterpret_cast<const ArrowheadRecord*>(value(HV_173));
      if (table && head >= 0 && head < kArrowTableSize) {
        const intptr_t args[2] = {object, reinterpret_cast<intptr_t>(&table[head])};
        Dispatch(HostSetObjectArrowheads.kNumber, args, 2);
      }
      break;
    }
    case 12: break;  // colour pairs: this host keeps none (HostFindColorEntry finds no pair)
    default: break;
  }
}

// ---- The user's attribute and arrange commands

// Runs `each` on every selected object as one change step of the host's (undone whole). With
// `whole`, a run that met a failed allocation is taken back whole: what it did up to the failure
// would stay half done (a bound text fitted but not laid out again); the user hears of it from
// the tool or, when nobody said anything, from the host's memory alert.
template <typename F>
bool ChangeSelected(S& s, std::string* error, F each, bool whole = false) {
  if (s.document.empty()) return *error = "no document", false;
  const std::vector<int16_t> picked = ListMembers(s, kSelectionObject);
  if (picked.empty()) return *error = "nothing selected", false;
  std::vector<Host::State::HostStep::Kept> before = KeepStates(s, picked, true);
  if (whole) {
    // A resized text frame moves lines through the rest of its chain: those frames are put back
    // (at a failure, at undo) with it, or the lines they gave or took would be lost or doubled.
    std::vector<int16_t> linked;
    std::set<int16_t> kept;
    for (const auto& k : before) kept.insert(k.object);
    for (int16_t f : LinkedFrames(s, picked)) {
      if (!kept.count(f)) linked.push_back(f);
    }
    for (auto& k : KeepStates(s, linked, false)) before.push_back(std::move(k));
  }
  std::string why;
  if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) return *error = why, false;
  const CommandWatch watch = WatchFailures(s);
  std::set<int16_t> existing;
  if (whole) {
    for (const auto& entry : s.objects) existing.insert(entry.first);
  }
  for (int16_t m : picked) each(m);
  const CommandWatch now = WatchFailures(s);
  // Only the kept objects can be put back: a run that made objects (a frame a smaller text
  // frame starts its chain with) stays the step it is.
  const bool madeNone = whole && std::all_of(s.objects.begin(), s.objects.end(),
                                    [&](const auto& entry) { return existing.count(entry.first) > 0; });
  if (madeNone && (now.allocations != watch.allocations || now.resizes != watch.resizes || now.globals != watch.globals)) {
    PutBackStates(s, std::move(before));
    AbandonHostStep(s);
    return true;
  }
  CommitChange(s, std::move(before), picked, true);
  return true;
}

bool ParseLong(const std::string& t, long lo, long hi, long* out) {
  char* end = nullptr;
  *out = std::strtol(t.c_str(), &end, 10);
  return !t.empty() && end && !*end && *out >= lo && *out <= hi;
}

// One attribute for every selected object through HostSetObjectProperty's routine; the owner of
// each tool object hears of it (132: the object, the code).
bool SetAttribute(S& s, int16_t code, std::string* error) {
  return ChangeSelected(s, error, [&](int16_t m) {
    // A tool object's look is its owner's: the owner takes the attribute (or refuses it).
    if (IsToolObject(s, m)) {
      TellOwner(s, m, TM_NOTIFY_132, MakeMsgArg(static_cast<uint16_t>(code), 0), m);
    } else {
      ApplyProperty(s, code, m, 0);
    }
  });
}

#pragma pack(push, 1)
struct TransformRecord {  // TM_TRANSFORM's record
  int16_t object;
  int16_t operation;  // 5 rotate (HV_332 the angle, HV_334 the rectangle whose middle is the centre), 6-8 flips
  int16_t axis;
  LongPt centre;
  int32_t r0, r1;
  const long double* sine;
  const long double* cosine;
};
#pragma pack(pop)

bool Arrange(S& s, int16_t operation, int16_t degrees, std::string* error) {
  return ChangeSelected(s, error, [&](int16_t m) {
    const LongRect b = GetBounds(s, m);
    if (IsToolObject(s, m)) {
      TransformRecord t{};
      t.object = m;
      t.operation = operation;
      t.axis = static_cast<int16_t>(operation - 6);
      t.centre = LongPt{static_cast<Fixed>((int64_t{b.top} + b.bottom) / 2), static_cast<Fixed>((int64_t{b.left} + b.right) / 2)};
      WriteValue(s, HV_332, degrees);
      if (uint8_t* c = ValueStorage(s, HV_334)) std::memcpy(c, &b, sizeof b);
      // A turn says so in msgData: 0x0100 in the high word (a turn by an angle), the degrees in
      // the low word.
      const intptr_t data = operation == 5 ? static_cast<intptr_t>(0x01000000u | static_cast<uint16_t>(degrees)) : 0;
      TellOwner(s, m, TM_TRANSFORM, reinterpret_cast<intptr_t>(&t), data);
      return;
    }
    if (operation == 5) {
      const intptr_t args[3] = {m, degrees, reinterpret_cast<intptr_t>(&b)};
      Dispatch(HostRotateObject.kNumber, args, 3);
      return;
    }
    // 6 left to right, 7 top to bottom, 8 both.
    for (int axis : {0, 1}) {
      if (operation == 8 || operation - 6 == axis) {
        const intptr_t args[2] = {m, axis};
        Dispatch(HostFlipObject.kNumber, args, 2);
      }
    }
  });
}

// The selection fitted to a rectangle; a tool object's owner hears of its new bounds (3) and is
// asked to note them (116).
bool Resize(S& s, const LongRect& r, std::string* error) {
  return ChangeSelected(s, error, [&](int16_t m) {
    if (!IsToolObject(s, m)) {
      FitObjectTo(s, m, r);
      // A text frame's new size is the text utilities' to keep its chain right (a frame made
      // smaller than its text starts one).
      if (HostObject* o = FindObject(s, m); o && o->header->kind == OBJ_TEXT) NotifyFrameResized(s, m, 4);
      return;
    }
    struct {
      int16_t object;
      LongRect* rect;
    } arg{m, nullptr};
    LongRect to = r;
    arg.rect = &to;
    TellOwner(s, m, TM_OBJECT_RESHAPED, reinterpret_cast<intptr_t>(&arg), 0);
    TellOwner(s, m, TM_MACRO_UPDATE, MakeMsgArg(static_cast<uint16_t>(m), 0), 0);
  }, true);
}

// Font `a` is renumbered `b` in the document: the owner of every tool object hears of it
// (TM_FONT_REMAP, {object, a, b}) and renumbers what it keeps.
bool RenumberFont(S& s, int16_t a, int16_t b, std::string* error) {
  if (s.document.empty()) return *error = "no document", false;
  std::vector<int16_t> tops;
  for (int layer = 0; layer < LayerCount(s); ++layer) {
    for (int16_t n : ReadLayerList(s, layer)) tops.push_back(n);
  }
  for (int16_t m : Reached(s, tops)) {
    if (!IsToolObject(s, m)) continue;
    const int16_t words[3] = {m, a, b};
    TellOwner(s, m, TM_FONT_REMAP, reinterpret_cast<intptr_t>(words), 0);
  }
  return true;
}

}  // namespace

bool IsAttributeScriptCommand(const std::string& command) {
  return command == "set" || command == "rotate" || command == "flip" || command == "size" || command == "fontmap";
}

bool AttributeScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  S& s = CurrentState();
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  long a = 0, b = 0, c = 0;
  if (w[0] == "set" && w.size() == 3 && w[1] == "fill" && ParseLong(w[2], 0, 255, &a)) {
    WriteValue(s, HV_153, a);
    return SetAttribute(s, 1, error);
  }
  if (w[0] == "set" && w.size() == 4 && w[1] == "pen" && ParseLong(w[2], 0, 127, &a) && ParseLong(w[3], 0, 127, &b)) {
    WriteValue(s, HV_37, a);
    WriteValue(s, HV_36, b);
    WriteValue(s, HV_121, 0);
    WriteValue(s, HV_122, 0);
    return SetAttribute(s, 2, error);
  }
  if (w[0] == "set" && w.size() == 5 && w[1] == "fore" && ParseLong(w[2], 0, 65535, &a) && ParseLong(w[3], 0, 65535, &b) &&
      ParseLong(w[4], 0, 65535, &c)) {
    const uint16_t rgb[3] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)};
    if (uint8_t* p = ValueStorage(s, HV_155)) std::memcpy(p, rgb, sizeof rgb);
    return SetAttribute(s, 8, error);
  }
  if (w[0] == "set" && w.size() == 3 && w[1] == "entry" && ParseLong(w[2], 1, kColorTableEntries, &a)) {
    WriteValue(s, HV_160, a);
    return SetAttribute(s, 12, error);
  }
  if (w[0] == "set") return fail("set fill N | set pen W H | set fore R G B | set entry N");
  if (w[0] == "fontmap") {
    if (w.size() != 3 || !ParseLong(w[1], 0, 32767, &a) || !ParseLong(w[2], 0, 32767, &b)) return fail("fontmap A B");
    return RenumberFont(s, static_cast<int16_t>(a), static_cast<int16_t>(b), error);
  }
  if (w[0] == "rotate") {
    if (w.size() != 2 || !ParseLong(w[1], -360, 360, &a)) return fail("rotate DEGREES (-360 to 360)");
    return Arrange(s, 5, static_cast<int16_t>(a), error);
  }
  if (w[0] == "flip") {
    if (w.size() != 2 || (w[1] != "h" && w[1] != "v" && w[1] != "both")) return fail("flip h|v|both");
    return Arrange(s, w[1] == "h" ? 6 : w[1] == "v" ? 7 : 8, 0, error);
  }
  Fixed x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (w.size() != 5 || !ParseFixed(w[1], &x1) || !ParseFixed(w[2], &y1) || !ParseFixed(w[3], &x2) || !ParseFixed(w[4], &y2))
    return fail("size X1 Y1 X2 Y2");
  return Resize(s, LongRect{std::min(y1, y2), std::min(x1, x2), std::max(y1, y2), std::max(x1, x2)}, error);
}

void BindMacros() {
  Bind<HostCanBeMacro>([](S& s, int16_t source, int16_t* flag) -> int16_t {
    if (s.document.empty() || ListMembers(s, kSelectionObject).empty()) return 0;
    if (source == kSelectionObject) return 1;
    bool ok = false;
    if (ReadValue(s, HV_TEXT_EDIT_FLAG, &ok) != 0) return 0;  // a text being edited stays text
    return FindObject(s, source) ? 1 : 0;
  });
  Bind<HostOffsetObject>([](S& s, int16_t object, Fixed dh, Fixed dv, int16_t, int16_t) {
    MoveObjectBy(s, object, dh, dv);
  });
  Bind<HostActivateTool>([](S& s, uint32_t signature) {
    for (size_t i = 0; i < s.tools.size(); ++i) {
      if (s.tools[i].info.descriptor.signature == signature) s.pickedTool = static_cast<int>(i);
    }
  });
  // A colour of the document's table chosen by its number (`set entry N`): the entry itself,
  // both references naming it; 0 for anything else (this host keeps no colour pairs).
  Bind<HostFindColorEntry>([](S& s, int16_t value, int32_t* references) -> int16_t {
    const int16_t entry = value >= 1 && value <= kColorTableEntries ? value : static_cast<int16_t>(0);
    if (references) references[0] = references[1] = entry;
    return entry;
  });
  Bind<HostSendCommand26>([](S& s, int32_t message, int16_t a, int16_t b, int16_t, int16_t, int16_t, int32_t object) {
    if (message == TM_CARET_MOVED) {  // the rulers changed: the tools that follow them hear it as their notice
      SendNotice(s, message, static_cast<intptr_t>(static_cast<uint16_t>(a) | static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
      return;
    }
    if (message == 91) {  // a text wrap changed what the selection covers
      if (Pipeline* p = ThePipeline()) RepaintDrawingWindow(*p);
      return;
    }
    constexpr uint32_t kTakesCommand26 = 0x00200000;  // descriptor flagsC
    for (size_t i = 0; i < s.tools.size(); ++i) {
      if (s.tools[i].info.descriptor.flagsC & kTakesCommand26) SendToTool(s, static_cast<int>(i), message, object, 0);
    }
  });
  Bind<HostMacroOp438>([](S& s, int16_t object, int16_t, int16_t) {});
  Bind<HostMacroOp326>([](S& s, const void* first, const void* second) -> int16_t { return 0; });
  // Kind 64: the object's texts are laid out again after their styles changed in place (the
  // style sets' update); the host keeps no other state on the other kinds.
  Bind<HostCall759>([](S& s, int16_t object, int16_t kind) {
    if (kind == 64) LayOutTextsAgain(s, object);
  });
  // The object is put where it is about to be drawn: the middle of its bounds at the point (the
  // 8-byte centre HostLongRectToRect gives of the destination).
  Bind<HostCall794>([](S& s, const void* centre, int16_t object) {
    if (!centre || !FindObject(s, object)) return;
    LongPt c;
    std::memcpy(&c, centre, sizeof c);
    const LongRect b = GetBounds(s, object);
    MoveObjectBy(s, object, int64_t{c.h} - (int64_t{b.left} + b.right) / 2, int64_t{c.v} - (int64_t{b.top} + b.bottom) / 2);
  });
  Bind<HostConvertRect747>([](S& s, const LongRect* rect, void* windowRect) {
    if (!rect || !windowRect) return;
    RECT r{};
    const intptr_t args[2] = {reinterpret_cast<intptr_t>(rect), reinterpret_cast<intptr_t>(&r)};
    Dispatch(HostDocRectToWindow.kNumber, args, 2);
    const int16_t words[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top), static_cast<int16_t>(r.right),
                              static_cast<int16_t>(r.bottom)};
    std::memcpy(windowRect, words, sizeof words);
  });
  Bind<HostCall774>([](S& s, int16_t object) {
    if (!FindObject(s, object)) return;
    const intptr_t args[1] = {object};
    Dispatch(HostDrawObject.kNumber, args, 1);
  });
  Bind<HostIsToolObject968>([](S& s, int16_t object) -> int16_t { return IsToolObject(s, object) ? 1 : 0; });
  Bind<HostSetObjectMode970>([](S& s, int16_t object, int16_t mode) {});
  Bind<HostSetObjectRect821>([](S& s, int16_t object, const void* rect) {
    if (!rect || !FindObject(s, object)) return;
    LongRect r;
    std::memcpy(&r, rect, sizeof r);
    FitObjectTo(s, object, r);
  });
  Bind<HostForEachDocumentObject>([](S& s, ObjectWalkProc proc, void* data) {
    if (s.document.empty()) return;
    std::vector<int16_t> tops;
    for (int layer = 0; layer < LayerCount(s); ++layer) {
      for (int16_t n : ReadLayerList(s, layer)) tops.push_back(n);
    }
    Walk(s, Reached(s, tops), proc, data);
  });
  Bind<HostForEachListObject>([](S& s, int16_t list, ObjectWalkProc proc, void* data) {
    if (!FindObject(s, list)) return;
    Walk(s, Reached(s, ListMembers(s, list)), proc, data);
  });
  Bind<HostGetMenuItemCount>([](S& s, HostWinHandle menu) -> int16_t { return static_cast<int16_t>(GetMenuItemCount(menu)); });
  Bind<HostDeleteMenuItem>([](S& s, HostWinHandle menu, int16_t position) { DeletePopupItem(s, menu, position); });
  Bind<HostCall973>([](S& s, HostWinHandle menu, int16_t) { s.popupNextCommand[menu] = 1; });
  Bind<HostCall971>([](S& s, HostWinHandle menu, int16_t) -> int16_t {
    auto it = s.popupNextCommand.find(menu);
    return static_cast<int16_t>(it == s.popupNextCommand.end() ? GetMenuItemCount(menu) + 1 : it->second);
  });
  Bind<HostInsertMenuText>([](S& s, HostWinHandle menu, int16_t, int16_t, int16_t number, const char* text) {
    if (!text) return s.Fail(HostInsertMenuText.kNumber, "null text");
    AppendPopupItem(s, menu, static_cast<uint16_t>(number), text);
    s.popupNextCommand[menu] = static_cast<uint16_t>(number + 1);
  });
  Bind<HostSetObjectProperty>([](S& s, int16_t property, int16_t object) { ApplyProperty(s, property, object, 0); });
}

}  // namespace hostapp
