// Result objects: building one from a contour, filing it, and the book-keeping of what a command
// made and what it took out of the drawing.
#include <cstdlib>
#include <cstring>

#include "fuser.h"
#include "geom/closure.h"
#include "geom/records.h"
#include "host/services.h"
#include "host/values.h"
#include "undo_record.h"

namespace fuser {
namespace {

constexpr Fixed kCollinearTolerance = 0x4000;

// A polygon counts as straight by its two points alone. A curve must be a single four-point
// segment whose inner points 2 and 3 both lie within the tolerance of the line from 1 to 4.
bool IsStraight(Handle list, uint8_t kind) {
  int32_t n = Count(list);
  if (kind == OBJ_POLYGON) return n == 2;
  if (kind != OBJ_CURVE || n != 4) return false;
  const PointList* p = Lock(list);
  return HostPointsCollinear(&p->At(1), &p->At(2), &p->At(4), kCollinearTolerance) != 0 &&
         HostPointsCollinear(&p->At(1), &p->At(3), &p->At(4), kCollinearTolerance) != 0;
}

}  // namespace

// A temporary is disposed outright, while an object of the drawing is only unlinked and its number
// kept in undo.removed, where undo and the final disposal look for it.
void RemoveOperand(int16_t object) {
  if (object < 3) return;
  if (IsTemporary(object)) {
    DisposeCreated(object);
    return;
  }
  // Recording comes first: if the list cannot grow, the object stays linked instead of leaving the
  // drawing with no record of it.
  if (!ListHolds(undo.removed, object) && !AppendNumber(undo.removed, object)) return;
  HostUnlinkObject(object);
}

void RecordCreated(int16_t object) {
  if (object < 3 || ListHolds(undo.created, object)) return;
  AppendNumber(undo.created, object);
}

// Both records are dropped along with the object, so that no later undo or rollback acts on a
// number that is gone.
void DisposeCreated(int16_t object) {
  RemoveNumber(undo.created, object);
  ForgetMade(object);
  HostDisposeObject(object);
}

bool MadeByCommand(int16_t object) { return IsMade(object) || IsTemporary(object); }

int16_t UnwrapSingleMember(int16_t group) {
  if (!IsGroup(group) || HostGetListItem(group, kListCount) != 1) return group;
  // Only a group this command made may be dissolved: an operand group of the drawing is still
  // named by the saved layer list and must be there for undo.
  if (!MadeByCommand(group)) return group;
  int16_t member = HostGetListItem(group, 0);
  // A member whose parent word no longer names the group is not the group's: it outlives it.
  if (ObjectHeader* m = HostGetObjectHeader(member)) m->parent = 0;
  DisposeCreated(group);
  return member;
}

int16_t NewGroup() {
  int16_t group = HostNewObject();
  if (group < 1) {
    g.error = kErrMemory;
    return -1;
  }
  int16_t none = 0;
  // The two bytes are a member count of zero, so the new group reads as empty.
  if (HostSetObjectKind(OBJ_GROUP, group) != 0 || HostSetObjectData(group, &none, 2) != 1) {
    HostDisposeObject(group);
    g.error = kErrMemory;
    return -1;
  }
  // Only the made list knows the group so far; a caller that wants it undone must also call
  // RecordCreated, as SplitGroupByLine does.
  NoteMade(group);
  return group;
}

void AddMember(int16_t group, int16_t object) {
  HostAddToGroup(group, object);
  const ObjectHeader* h = HostGetObjectHeader(object);
  // Filing is checked by its effect: a parent word that does not name the group means the member
  // was not taken.
  if (h && HostGetObjectHeader(group) && h->parent != group) g.error = kErrMemory;
}

void FileResult(int16_t group, int16_t object) {
  if (group < 1 || object < 1) return;
  if (g.operation == kOutline) {
    FileOutlineResult(group, object);
    return;
  }
  AddMember(group, object);
}

void FileInParent(int16_t parent, int16_t object) {
  if (parent > 0 && HostGetListItem(parent, kListCount) > 0) {
    // Items count from 0, so with three members the last is item 2; if its position is 5, the new
    // object gets 6.
    int16_t last = HostGetListItem(parent, static_cast<int16_t>(HostGetListItem(parent, kListCount) - 1));
    const ObjectHeader* lh = HostGetObjectHeader(last);
    if (ObjectHeader* h = HostGetObjectHeader(object); h && lh) {
      h->stackingPosition = static_cast<int16_t>(lh->stackingPosition + 1);
    }
  }
  AddMember(parent, object);
}

// Returns the new object's number, or -1 with g.error set. The list is changed in place and
// remains the caller's to free.
int16_t BuildResultObject(Handle list, int16_t templ, bool requireTwo, uint8_t kind, bool copyAttached) {
  if (requireTwo && Count(list) < 2) {
    g.error = kErrFewPoints;
    return -1;
  }
  const ObjectHeader* t = HostGetObjectHeader(templ);
  if (!t) {
    g.error = kErrNotPath;
    return -1;
  }
  int16_t object = HostNewObject();
  if (object < 1) {
    g.error = kErrMemory;
    return -1;
  }
  NoteMade(object);
  dx::geom::SnapPathClosure(list);
  if (kind == OBJ_CURVE) dx::geom::JoinCubicSegments(list);

  ObjectHeader* h = HostGetObjectHeader(object);
  std::memcpy(h, t, sizeof(ObjectHeader));
  HostUnlinkObject(object);
  // A template inside a group can have position 0, which becomes 1 here.
  HostLinkObjectAt(object, t->stackingPosition < 1 ? 1 : t->stackingPosition);
  h->kindWord1 = 0;
  h->kindWord2 = 0;
  h->kindLong = 0;
  h->parent = 0;
  h->attachedObject = 0;
  h->wrapLink = 0;
  h->host58 = 0;
  h->host60 = 0;
  h->kind = kind;
  if (g.operation == kOutline) h->owner = kTemporaryOwner;

  // Measured after snapping and joining, so the size matches the list as they left it.
  int32_t size = static_cast<int32_t>(PointListSize(Count(list)));
  if (HostSetObjectDataFromHandle(object, list, size) < 0) {
    ForgetMade(object);
    HostDisposeObject(object);
    g.error = kErrMemory;
    return -1;
  }
  HostObjectChanged(object);
  if (requireTwo && IsStraight(list, kind)) HostCommitObject(object);

  h = HostGetObjectHeader(object);
  if (h && h->attachedTo != 0) {
    int16_t attached = h->attachedTo;
    // The copied header names the template's own attachment; cleared first, the result has none
    // unless a duplicate is made.
    h->attachedTo = 0;
    if (copyAttached && HostGetObjectHeader(attached)) {
      HostSetValueShort(HV_181, templ);
      HostSetValueShort(HV_182, object);
      int16_t copy = HostDuplicateObject(attached);
      if (copy > 0) {
        HostUnlinkObject(copy);
        NoteMade(copy);
        RecordCreated(copy);
        if (ObjectHeader* hh = HostGetObjectHeader(object)) hh->attachedTo = copy;
      }
    }
  }
  if (g.operation != kOutline) RecordCreated(object);
  // A failed filing sets g.error, yet the object's number is still returned.
  if (g.resultGroup > 0) FileResult(g.resultGroup, object);
  return object;
}

}  // namespace fuser
