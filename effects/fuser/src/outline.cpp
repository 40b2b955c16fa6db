// Outline merges the selection by repeated Add until nothing more merges, descending into
// groups, and keeps one contour per merged shape.
//
// Everything Outline makes carries the temporary marker (owner words -1, -1) until the command
// ends: a temporary object that is combined again is disposed at once instead of being kept for
// undo. At the top level the marks are cleared and the survivors recorded as created.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuser.h"
#include "geom/crossings.h"
#include "host/services.h"
#include "undo_record.h"

namespace fuser {
namespace {

constexpr int kMaxDepth = 7;
constexpr int kMaxPasses = 64;

void MarkTemporary(int16_t object) {
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->owner = kTemporaryOwner;
}

int16_t NewTemporaryGroup() {
  int16_t group = NewGroup();
  if (group > 0) MarkTemporary(group);
  return group;
}

void RemoveFromList(Handle list, int16_t i) {
  int16_t n = NumberCount(list);
  if (i < 0 || i >= n) return;
  if (ObjectHeader* h = HostGetObjectHeader(NumberAt(list, i))) h->parent = 0;
  auto* p = static_cast<uint8_t*>(HostLockHandle(list));
  std::memmove(p + 2 + 2 * i, p + 2 + 2 * (i + 1), static_cast<size_t>(n - i - 1) * 2);
  int16_t m = static_cast<int16_t>(n - 1);
  std::memcpy(p, &m, 2);
}

// Throws a group away without its members, which live on elsewhere.
void DisposeShell(int16_t group) {
  // Members whose parent word no longer names the group are not disposed with it.
  int16_t n = HostGetListItem(group, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    ObjectHeader* m = HostGetObjectHeader(HostGetListItem(group, i));
    if (m && m->parent == group) m->parent = 0;
  }
  DisposeCreated(group);
}

void ClearTemporaryMarks(int16_t object, int depth) {
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || depth > 64) return;
  if (h->kind == OBJ_GROUP) {
    int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      int16_t m = HostGetListItem(object, i);
      if (IsTemporary(m)) RecordCreated(m);
      ClearTemporaryMarks(m, depth + 1);
    }
  } else {
    h->flags &= static_cast<uint16_t>(~OBJ_FLAG_HOST_0800);
  }
  if ((h = HostGetObjectHeader(object)) && h->owner == kTemporaryOwner) h->owner = 0;
}

void FileUnmerged(int16_t w, int16_t r, int16_t b, bool toW, bool removeB) {
  int16_t object = b;
  if (!removeB && !IsTemporary(b) && g.error == 0) {
    object = HostDuplicateObject(b);
    if (object < 1) {
      g.error = kErrMemory;
      return;
    }
    NoteMade(object);
    MarkTemporary(object);
  }
  FileOutlineResult(toW ? w : r, object);
}

}  // namespace

int16_t SimplifyOutlineGroup(int16_t object) {
  if (!IsGroup(object)) return object;
  int16_t n = HostGetListItem(object, kListCount);
  if (n == 1) return UnwrapSingleMember(object);
  if (!IsTemporary(object) || n < 1) return object;
  // The contours of one merged shape do not cross: those that lie within another are its holes
  // (or islands in them) and go; the others are the outer contours, all of them (a merged shape
  // pinched at a vertex comes out as several).
  std::vector<int16_t> members;
  for (int16_t i = 0; i < n; ++i) members.push_back(HostGetListItem(object, i));
  std::vector<int16_t> outer;
  for (int16_t m : members) {
    bool inner = false;
    for (int16_t o : members) {
      if (o == m || inner) continue;
      int within = ContourWithin(m, o);
      if (within < 0) return object;  // out of memory: the error ends the Outline
      inner = within == 1;
    }
    if (!inner) outer.push_back(m);
  }
  for (int16_t m : members) {
    if (std::find(outer.begin(), outer.end(), m) == outer.end() && IsTemporary(m)) DisposeCreated(m);
  }
  if (outer.size() != 1) {
    std::vector<int16_t> bytes(outer.size() + 1);
    bytes[0] = static_cast<int16_t>(outer.size());
    std::copy(outer.begin(), outer.end(), bytes.begin() + 1);
    HostSetObjectData(object, bytes.data(), static_cast<int32_t>(bytes.size() * 2));
    return object;
  }
  int16_t choice = outer.front();
  if (ObjectHeader* h = HostGetObjectHeader(choice)) h->parent = 0;
  DisposeShell(object);
  return choice;
}

void FileOutlineResult(int16_t group, int16_t object) {
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->parent = 0;
  AddMember(group, SimplifyOutlineGroup(object));
}

int16_t OutlineObjectList(Handle source, int depth) {
  Handle list = source;
  HostCopyHandleVar(&list);
  if (HostMemError() != 0 || list == 0) {
    g.error = kErrMemory;
    return -1;
  }
  int16_t r = NewTemporaryGroup();
  if (r < 1) {
    HostFreeHandle(list);
    return -1;
  }
  const bool anyRemove = g.removeA || g.removeB;
  const uint8_t removeA = g.removeA, removeB = g.removeB;
  int16_t levelError = 0;
  int16_t w = 0;
  int16_t previousCount = -1;
  for (int pass = 0;; ++pass) {
    if (pass > 0) {
      Handle next = CopyMembers(w);
      if (!next) {
        levelError = kErrMemory;
        break;
      }
      HostFreeHandle(list);
      list = next;
      DisposeShell(w);
      w = 0;
    }
    w = NewTemporaryGroup();
    if (w < 1) {
      levelError = kErrMemory;
      break;
    }
    bool firstEntry = true;
    while (NumberCount(list) > 0 && levelError == 0) {
      g.resultGroup = w;
      const int16_t b = NumberAt(list, 0);
      if (IsUnusable(b)) {
        RemoveFromList(list, 0);
        firstEntry = false;
        continue;
      }
      if (IsGroup(b)) {
        Handle members = CopyMembers(b);
        RemoveFromList(list, 0);
        if (!members) {
          levelError = kErrMemory;
          break;
        }
        if (IsTemporary(b)) {
          DisposeShell(b);
        } else if (anyRemove) {
          RemoveOperand(b);
        }
        if (depth >= kMaxDepth) {
          HostFreeHandle(members);
          levelError = kErrTooMany;
          break;
        }
        if (anyRemove) g.removeA = 1;
        g.error = 0;
        int16_t nested = OutlineObjectList(members, depth + 1);
        g.removeA = removeA;
        g.removeB = removeB;
        HostFreeHandle(members);
        if (nested > 0) {
          HostCombineOp337(nested, w);
          DisposeShell(nested);
        }
        // A nested level's failure is the command's failure, as at this level.
        if (g.error != 0) {
          levelError = g.error;
          break;
        }
        firstEntry = false;
        continue;
      }
      bool merged = false, groupPassed = false;
      for (int16_t i = 1; i < NumberCount(list) && !merged;) {
        if (dx::geom::AbortRequested(g.error) != 0) {
          levelError = kErrAbort;
          break;
        }
        const int16_t a = NumberAt(list, i);
        if (IsUnusable(a)) {
          RemoveFromList(list, i);
          continue;
        }
        if (IsGroup(a)) {
          groupPassed = true;
          ++i;
          continue;
        }
        g.error = 0;
        SetA(a);
        SetB(b);
        g.resultGroup = w;
        g.removeA = anyRemove || IsTemporary(a) ? 1 : 0;
        g.removeB = anyRemove || IsTemporary(b) ? 1 : 0;
        CombinePair();
        g.removeA = removeA;
        g.removeB = removeB;
        if (g.error == kErrNoTouch && g.work <= kWorkBudget) {
          g.error = 0;
          ++i;
          continue;
        }
        // A pair that touches but cannot be merged fails the Outline: keeping both as they are
        // would give a wrong outline without a word.
        if (g.error != 0) {
          levelError = g.error;
          break;
        }
        RemoveFromList(list, i);
        merged = true;
      }
      RemoveFromList(list, 0);
      if (levelError != 0) {
        g.error = levelError;
        FileUnmerged(w, r, b, true, true);
        break;
      }
      if (!merged) {
        bool toW = !firstEntry || groupPassed;
        FileUnmerged(w, r, b, toW, g.removeB || anyRemove);
      }
      firstEntry = false;
    }
    int16_t members = HostGetListItem(w, kListCount);
    if (levelError != 0) break;
    if (dx::geom::AbortRequested(g.error) != 0) {
      levelError = kErrAbort;
      break;
    }
    // Every pass but the last merges something; the bound only guards against outlines that
    // keep splitting into as many contours as they merge.
    if (members < 2 || members == previousCount || pass >= kMaxPasses) break;
    previousCount = members;
  }
  // An outline the merges made that runs through itself holds a hole joined to its outer
  // contour, which no outline of one contour can stand for.
  for (int16_t i = 0; w > 0 && levelError == 0 && i < HostGetListItem(w, kListCount); ++i) {
    int16_t m = HostGetListItem(w, i);
    if (!IsTemporary(m) || IsGroup(m)) continue;
    if (ContourCrossesItself(m)) levelError = kErrTooMany;
    if (g.error == kErrMemory) levelError = kErrMemory;
  }
  if (w > 0) {
    int16_t members = HostGetListItem(w, kListCount);
    if (members == 1) {
      FileOutlineResult(r, HostGetListItem(w, 0));
    } else if (members > 1) {
      HostCombineOp337(w, r);
    }
    DisposeShell(w);
  }
  HostFreeHandle(list);
  g.resultGroup = 0;
  g.error = levelError;
  if (depth == 0) ClearTemporaryMarks(r, 0);
  return r;
}

}  // namespace fuser
