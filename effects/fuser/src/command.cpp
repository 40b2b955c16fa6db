// The command level: which pop-up entries the selection allows, the walk over the selection and
// into groups, the rollback of a failed command, and the intersection request of other tools.
#include <set>
#include <vector>

#include "fuser.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "undo_record.h"
#include "windows.h"

namespace fuser {
namespace {

// Pop-up positions.
constexpr UINT kPosOutline = 0, kPosAdd = 2, kPosIntersect = 3, kPosSubtract = 4, kPosSlice = 6;

bool IsCompound(int16_t object) { return IsGroup(object) && HostIsComposite(object) != 0; }

int ClassifyCombineObject(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return 0;
  if (HostTestObjectFlag(object) != 0 || h->flags == 2) return 0;
  if (HostIsPathObject(object) != 0 || HostIsPolygonalObject(object) != 0) return 1;
  // Ovals and rounded rectangles combine as the curves they draw: paths, not groups to open.
  if (h->kind == OBJ_OVAL || h->kind == OBJ_ROUND_RECT) return 1;
  if (h->kind == OBJ_GROUP || HostCanConvertObject(object) != 0) return -1;
  return 0;
}

// A connector anywhere in the object: itself, its attached chain, or (for a group) its members.
bool HoldsConnector(int16_t object, std::set<int16_t>& seen) {
  if (object < 3 || !seen.insert(object).second) return false;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  if (h->owner == kConnectorOwner) return true;
  if (h->attachedTo > 2 && HoldsConnector(h->attachedTo, seen)) return true;
  if (h->kind == OBJ_GROUP) {
    int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      if (HoldsConnector(HostGetListItem(object, i), seen)) return true;
    }
  }
  return false;
}

int PopupFlags(int16_t n, int16_t last, bool* lineSeen) {
  *lineSeen = false;
  if (n == 1) return 1;
  if (n == 2) {
    int16_t first = HostGetListItem(kSelectionObject, 0);
    if (IsCompound(first) && IsCompound(last)) return 7;  // Add, Intersect and Subtract
    int cl = ClassifyCombineObject(last);
    if (cl == 0) return 0;
    if (IsOpenLike(last)) return 2;
    int cp = ClassifyCombineObject(first);
    if (cp == 0) return 0;
    if (IsOpenLike(first)) return 2;
    if (cp == 1) return 7;
    return IsClosedObject(last) ? 3 : 1;
  }
  bool groupSeen = false;
  for (int16_t i = 0; i < n - 1 && !groupSeen; ++i) {
    int16_t object = HostGetListItem(kSelectionObject, i);
    int c = ClassifyCombineObject(object);
    if (c == 0) return 0;
    const ObjectHeader* h = HostGetObjectHeader(object);
    if (h && h->kind == OBJ_LINE) *lineSeen = true;
    if (c == -1) groupSeen = true;
  }
  if (ClassifyCombineObject(last) == -1) return 1;
  if (IsOpenLike(last)) return 2;
  if (groupSeen) return IsClosedObject(last) ? 3 : 1;
  return 3;
}

void SwapOperands() {
  int16_t a = g.objectA;
  SetA(g.objectB);
  SetB(a);
}

// Files A in the result group after its pair failed.
void FileFailedOperand(int16_t d, int16_t a) {
  int16_t object = a;
  if (!g.removeA) {
    object = HostDuplicateObject(a);
    if (object < 1) return;
    NoteMade(object);
    RecordCreated(object);
  }
  object = UnwrapSingleMember(object);
  AddMember(d, object);
}

// A convertible tool object becomes a group copy for Subtract and Slice; its attached object is
// left out of the conversion and each member of the copy gets its own copy of it.
int16_t ConvertToolObject(int16_t a) {
  ObjectHeader* h = HostGetObjectHeader(a);
  if (!h) return 0;
  int16_t attached = h->attachedTo;
  h->attachedTo = 0;
  int16_t copy = HostConvertObject(a, 0);
  if ((h = HostGetObjectHeader(a)) != nullptr) h->attachedTo = attached;
  if (copy < 1) return 0;
  NoteMade(copy);
  if (attached > 2) {
    int16_t n = HostGetListItem(copy, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      int16_t member = HostGetListItem(copy, i);
      int16_t dup = HostDuplicateObject(attached);
      if (dup < 1) continue;
      HostUnlinkObject(dup);
      NoteMade(dup);
      RecordCreated(dup);
      if (ObjectHeader* mh = HostGetObjectHeader(member)) mh->attachedTo = dup;
    }
  }
  return copy;
}

// ---- two compound operands
//
// A compound fills even-odd: a point is inside when an odd number of its contours hold it. So the
// region of a compound is the exclusive-or of its contours, and with A = xor of a_i and
// B = xor of b_j:  A and B = xor of (a_i and b_j);  A - B = A xor (A and B);  A or B =
// A xor B xor (A and B). Every term is a contour of an operand or the intersection of two
// single contours, which the pair engine gives; the result is one compound of all the terms,
// made with HostCompoundGroup and given A's look. The operands are read, not opened: their
// contours are the members after the compound path, as the host keeps them.

bool HandlesCompounds(int16_t operation) {
  return operation == kAdd || operation == kIntersect || operation == kSubtract;
}

std::vector<int16_t> Contours(int16_t compound) {
  std::vector<int16_t> out;
  int16_t n = HostGetListItem(compound, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    int16_t m = HostGetListItem(compound, i);
    const ObjectHeader* h = HostGetObjectHeader(m);
    if (h && !(i == 0 && (h->flags & OBJ_FLAG_COMPOUND_PATH))) out.push_back(m);
  }
  return out;
}

// The intersection of two single contours as a result object in `group`; false on an error.
bool FileIntersection(int16_t group, int16_t a, int16_t b) {
  if (!BoxesMeet(a, b)) return true;
  const CombineState saved = g;
  Handle list = IntersectObjectsForTool(a, b);
  const int16_t error = g.error, curve = g.curveMode;
  g = saved;
  if (!list) {
    if (error == 0 || error == kErrNoTouch) return true;  // the contours share no area
    g.error = error;
    return false;
  }
  if (Count(list) == 0) {
    HostFreeHandle(list);
    return true;
  }
  g.resultGroup = group;
  int16_t made = BuildResultObject(list, a, true, curve ? OBJ_CURVE : OBJ_POLYGON, false);
  g.resultGroup = saved.resultGroup;
  HostFreeHandle(list);
  return made > 0;
}

bool FileCopy(int16_t group, int16_t object) {
  int16_t copy = HostDuplicateObject(object);
  if (copy < 1) {
    g.error = kErrMemory;
    return false;
  }
  NoteMade(copy);
  RecordCreated(copy);
  AddMember(group, copy);
  return true;
}

void CombineCompounds(int16_t d, int16_t a, int16_t b) {
  const std::vector<int16_t> ca = Contours(a), cb = Contours(b);
  if (ca.empty() || cb.empty()) {
    g.error = kErrNotPath;
    return;
  }
  int16_t r = NewGroup();
  if (r < 1) return;
  RecordCreated(r);
  bool ok = true;
  if (g.operation != kIntersect) {
    for (int16_t c : ca) ok = ok && FileCopy(r, c);
  }
  if (g.operation == kAdd) {
    for (int16_t c : cb) ok = ok && FileCopy(r, c);
  }
  for (int16_t x : ca) {
    for (int16_t y : cb) ok = ok && FileIntersection(r, x, y);
  }
  if (!ok) {
    if (g.error == 0) g.error = kErrMemory;
    return;  // the command rolls back what it made
  }
  if (HostGetListItem(r, kListCount) == 0) {
    DisposeCreated(r);  // nothing is left: the operands share no area
  } else if (HostCompoundGroup(r) == 0) {
    g.error = kErrMemory;
    return;
  } else {
    int16_t path = HostGetListItem(r, 0);
    NoteMade(path);
    RecordCreated(path);
    int16_t look = HostGetListItem(a, 0);  // A's compound path, or its first contour
    HostCopyObjectAttributes(look, path);
    AddMember(d, r);
  }
  if (g.removeA) RemoveOperand(a);
  if (g.removeB) RemoveOperand(b);
}

// A group operand: its members are combined with the same B, and its level's results come back
// as one object (or, cut by a line, as the two sides of the line).
void CombineGroup(int16_t d, int16_t a, int depth) {
  Handle members = CopyMembers(a);
  if (!members) return;  // passed over
  const int16_t b = g.objectB;
  int16_t level = CombineObjectList(members, depth + 1);
  HostFreeHandle(members);
  SetA(a);
  SetB(b);
  g.resultGroup = d;
  if (level < 1) return;
  if (g.error != 0) {
    RecordCreated(level);  // the rollback must find it
    return;
  }
  if (g.removeA) RemoveOperand(a);
  if ((g.operation == kSubtract || g.operation == kSlice) && g.kindB == OBJ_LINE) {
    int16_t p = 0, q = 0;
    if (SplitGroupByLine(level, &p, &q)) {
      DisposeCreated(level);  // emptied: its members moved into the two sides
      // A side of the line that holds nothing gives no group.
      for (int16_t side : {p, q}) {
        if (HostGetListItem(side, kListCount) == 0) {
          DisposeCreated(side);
          continue;
        }
        int16_t result = UnwrapSingleMember(side);
        RecordCreated(result);
        AddMember(d, result);
      }
      return;
    }
    if (g.error == kErrMemory) return;
  }
  int16_t result = UnwrapSingleMember(level);
  RecordCreated(result);
  AddMember(d, result);
}

}  // namespace

int16_t ErrorString(int16_t code) {
  switch (code) {
    case kErrMemory: return 102;
    case kErrEdge: return 107;
    case kErrFewPoints: return 108;
    case kErrSplit:
    case kErrOdd:
    case kErrTooMany: return 103;
    case kErrOpenHole:
    case kErrNoTouch: return 104;
    case kErrHole: return 110;
    case kErrCoincident: return 105;
    default: return 101;
  }
}

void ShowCombineError(uint16_t module, int16_t code) {
  char text[256] = {};
  if (LoadString(module, static_cast<UINT>(ErrorString(code)), text, sizeof text) <= 0) return;
  HostShowAlert(text);
}

void UpdateCombineMenu(uint32_t menuTable, int16_t index, uint16_t popup) {
  // The item and its pop-up are set together, with the item's own update: the menu that holds
  // the item drops down (and sends it) before the pop-up can open. The host then sends an update
  // for each entry of the pop-up as it drops; those find the entries set a moment ago by the same
  // selection and do nothing, so a choice works the selection out once, not six times.
  const auto* table = static_cast<const MenuEntry*>(HostLockHandle(menuTable));
  if (!table || index < 0 || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(menuTable)) {
    return;
  }
  const MenuEntry e = table[index];
  if (e.kind != 13) return;
  if (HostGetValueShort(HV_DOCUMENT_COUNT) == 0) return;
  int16_t n = HostGetListItem(kSelectionObject, kListCount);
  bool absent = HostGetValueShort(HV_SELECTION_LIST) == -1 || HostGetValueByte(HV_BUSY) != 0 || n <= 0;
  int16_t last = absent ? 0 : HostGetListItem(kSelectionObject, static_cast<int16_t>(n - 1));

  if (!absent) {
    bool wide = n >= 2 || (IsGroup(last) && HostGetListItem(last, kListCount) > 1);
    if (n == 2) {
      wide = wide && ClassifyCombineObject(HostGetListItem(kSelectionObject, 0)) != 0 &&
             ClassifyCombineObject(last) != 0;
    }
    if (wide) EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), e.position - 1u, MF_BYPOSITION | MF_ENABLED);
  }

  bool lineSeen = false;
  int flags = absent ? 0 : PopupFlags(n, last, &lineSeen);
  for (int16_t i = 0; i < n && flags != 0; ++i) {
    std::set<int16_t> seen;
    if (HoldsConnector(HostGetListItem(kSelectionObject, i), seen)) flags = 0;
  }
  if (!popup) return;
  for (UINT pos : {kPosOutline, kPosAdd, kPosIntersect, kPosSubtract, kPosSlice}) {
    EnableMenuItem(popup, pos, MF_BYPOSITION | MF_GRAYED | MF_DISABLED);
  }
  if (flags & 1) EnableMenuItem(popup, kPosOutline, MF_BYPOSITION | MF_ENABLED);
  if (flags & 2) {
    EnableMenuItem(popup, kPosSubtract, MF_BYPOSITION | MF_ENABLED);
    EnableMenuItem(popup, kPosSlice, MF_BYPOSITION | MF_ENABLED);
  }
  if ((flags & 3) == 3 && !lineSeen) EnableMenuItem(popup, kPosIntersect, MF_BYPOSITION | MF_ENABLED);
  if (flags & 4) EnableMenuItem(popup, kPosAdd, MF_BYPOSITION | MF_ENABLED);
}

int16_t CombineObjectList(Handle list, int depth) {
  int16_t d = NewGroup();
  if (d < 1) return -1;
  const int16_t count = NumberCount(list);
  const int16_t pairs = depth == 0 ? static_cast<int16_t>(count - 1) : count;
  int16_t firstFailure = 0;
  for (int16_t i = 0; i < pairs; ++i) {
    if (g.error == kErrMemory || g.error == kErrAbort) break;
    if (g.error != 0 && firstFailure == 0) firstFailure = g.error;
    g.error = 0;
    const int16_t a = NumberAt(list, i);
    SetA(a);
    g.resultGroup = d;
    if (depth == 0) {
      SetB(NumberAt(list, static_cast<int16_t>(count - 1)));
      if (count == 2 && HostIsShiftDown() != 0) SwapOperands();
    }
    const int16_t operandA = g.objectA;
    const uint8_t savedRemoveA = g.removeA;
    if (IsUnusable(operandA)) continue;

    if (!BoxesMeet(operandA, g.objectB)) {
      switch (g.operation) {
        case kSubtract:
        case kSlice:
          if (g.removeA) {
            AddMember(d, operandA);
          } else if (int16_t copy = HostDuplicateObject(operandA); copy > 0) {
            NoteMade(copy);
            RecordCreated(copy);
            AddMember(d, copy);
          } else {
            g.error = kErrMemory;
          }
          break;
        case kIntersect:
          if (g.removeA) RemoveOperand(operandA);
          break;
        default:
          g.error = kErrNoTouch;
          break;
      }
      continue;
    }

    const ObjectHeader* h = HostGetObjectHeader(operandA);
    const uint8_t kind = h ? h->kind : 0;
    if (kind == OBJ_TOOL && (g.operation == kSubtract || g.operation == kSlice) && HostCanConvertObject(operandA) != 0) {
      if (int16_t copy = ConvertToolObject(operandA); copy > 0) {
        if (g.removeA) RemoveOperand(operandA);
        RecordCreated(copy);
        SetA(copy);
        g.removeA = 1;
      }
    }
    const int16_t workA = g.objectA;
    if (IsCompound(workA) && IsCompound(g.objectB) && HandlesCompounds(g.operation)) {
      CombineCompounds(d, workA, g.objectB);
      g.removeA = savedRemoveA;
      continue;  // a failure fails the command, which rolls the drawing back
    }
    if (IsGroup(workA) && HostIsComposite(workA) == 0) {
      CombineGroup(d, workA, depth);
    } else {
      CombinePair();
    }
    if (g.error != 0 && g.error != kErrMemory && g.error != kErrAbort) {
      int16_t pairError = g.error;
      FileFailedOperand(d, workA);
      g.error = pairError;
    }
    g.removeA = savedRemoveA;
  }
  // Any failed pair fails the command, however many objects it combines.
  if (firstFailure != 0 && g.error != kErrMemory && g.error != kErrAbort) g.error = firstFailure;
  return d;
}

void RunCombineCommand(uint16_t module) {
  g.error = 0;
  g.work = 0;
  g.resultGroup = 0;
  if (HostGetValueShort(HV_SELECTION_LIST) == -1) {
    MessageBeep(0);
    return;
  }
  g.removeA = g.removeB = HostIsModifierDown() != 0 ? 0 : 1;
  Handle copy = 0;
  if (BeginCombineUndo() != 0) {
    g.error = kErrMemory;
  } else if ((copy = CopyMembers(kSelectionObject)) == 0) {
    g.error = kErrMemory;
  }
  if (g.error == 0) {
    HostBeginObjectChange(kSelectionObject);
    HostDeselectAll();
    int16_t d = g.operation == kOutline ? OutlineObjectList(copy, 0) : CombineObjectList(copy, 0);
    if (d > 0) {
      if (HostGetListItem(d, kListCount) >= 1) {
        HostUngroupObject(d);
        if (HostGetObjectHeader(d)) {
          // The results could not take the group's place (the layer list or the selection could
          // not grow): the command fails and rolls back.
          g.error = kErrMemory;
          HostEndObjectChange(kSelectionObject);
        } else {
          ForgetMade(d);
          HostSetValueShort(HV_SELECTION_LIST, 1);
          HostEndObjectChange(kSelectionObject);
          HostUpdateDocument();
        }
      } else {
        ForgetMade(d);
        HostDisposeObject(d);
        HostEndObjectChange(kSelectionObject);
      }
    }
  }
  if (copy) HostFreeHandle(copy);
  if (g.error != 0) {
    if (!RollBackCombine()) g.error = kErrMemory;
    ForgetCombineUndo();
    HostSetValueShort(HV_74, -1);
    ShowCombineError(module, g.error);
  }
  g.resultGroup = 0;
}

Handle IntersectObjectsForTool(int16_t a, int16_t b) {
  g.operation = kIntersect;
  g.work = 0;
  g.removeA = g.removeB = 0;
  g.isCommand = 0;
  g.error = 0;
  g.resultGroup = 0;
  SetA(a);
  SetB(b);
  g.requestResult = HostAllocHandle(8, kHandleZeroed);
  if (g.requestResult == 0 || HostMemError() != 0) {
    g.requestResult = 0;
    return 0;
  }
  if (BoxesMeet(a, b)) {
    CombinePair();
  } else {
    g.error = kErrEdge;
  }
  Handle out = g.requestResult;
  g.requestResult = 0;
  if (g.error != 0 || out == 0) {
    if (out) HostFreeHandle(out);
    return 0;
  }
  auto* head = static_cast<int16_t*>(HostLockHandle(out));
  head[0] = g.curveMode ? OBJ_CURVE : OBJ_POLYGON;
  head[1] = 0;
  return out;
}

}  // namespace fuser
