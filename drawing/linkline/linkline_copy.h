// Connectors through copies, deletions and undo: the pair tables that map copied lines and
// linked objects to their copies, the copy fix-up that re-attaches copied connectors, the
// document scan that repairs what a document brought in, unlinking when objects are deleted,
// the conversion of a duplicated group's connectors to plain lines and polygons, and the
// collection and shape test of the tool's undo snapshots. The document is reached through
// CopyDocument, which the tool implements over the host and tests over a model.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "host/dash.h"
#include "host/object.h"
#include "linkline_propagate.h"
#include "linkline_records.h"

namespace linkline {

class CopyDocument : public LinkDocument {
 public:
  // HV_7: objects are numbered 3 .. ObjectCount() - 1.
  virtual int32_t ObjectCount() = 0;
  // The object is one of the tool's ('OLnk', kind 52 or 152) with that subtype (kAnySubtype any).
  virtual bool IsLink(int32_t object, int16_t subtype) = 0;
  // A link record whose count fits its data (ReadLinkRecord's `consistent`).
  virtual bool RecordConsistent(int32_t record) = 0;
  // Word +36 (HostGetObjectLink).
  virtual int32_t ChainLink(int32_t object) = 0;
  // HV_226: the host copies objects for itself; nothing enters the tables.
  virtual bool HostCopying() { return false; }
  // The tables' storage grows to `bytes` (first 256, then by 64 pairs); false when refused.
  virtual bool GrowTable(size_t bytes) { return true; }
  // HostDuplicateObject on a line: the copy, or -1. The host reports the copy (TM_OBJECT_31)
  // during the call, which the tool hands to Copier::LineCopied.
  virtual int32_t Duplicate(int32_t line) = 0;
  // AddLinkEntry on the object's record (made when it has none); false when memory ran out.
  virtual bool AddEntry(int32_t object, const LinkEntry& entry) = 0;
  // The record's entries become `entries` (an emptied record is dropped from its owner's chain
  // unless the scan runs); its owner word becomes `owner`.
  virtual void SetEntries(int32_t record, const std::vector<LinkEntry>& entries) = 0;
  virtual void SetOwner(int32_t record, int32_t owner) = 0;
  // The line takes its stacking place; the object's enclosing groups get their trackers; the
  // objects of a closed batch get their bounds recomputed.
  virtual void Stack(int32_t line) {}
  virtual void Trackers(int32_t object) {}
  virtual void Refresh(const std::vector<int32_t>& objects) {}
  virtual void Message(int number) = 0;
  virtual void Beep() = 0;
  // Deletion: HV_74 = 4 and the object lies (at any depth) in the holder HV_75 names.
  virtual bool InDeletedHolder(int32_t object) { return false; }
  virtual int32_t Parent(int32_t object) = 0;
  virtual void Dispose(int32_t object) = 0;
  // `member` leaves the chain after `previous` (previous's +36 takes member's +36, member's
  // becomes 0) with its signature cleared, ready to be disposed.
  virtual void Unchain(int32_t previous, int32_t member) = 0;
  // A group's members (empty for other objects); for conversion and snapshots.
  virtual std::vector<int32_t> Members(int32_t object) = 0;
  // Snapshots: an object's header (nullptr when there is none), a new object in no layer (-1
  // when none can be made), an object's data and its replacement (false when memory ran out).
  virtual ObjectHeader* Header(int32_t object) { return nullptr; }
  virtual int32_t NewObject() { return -1; }
  virtual std::vector<uint8_t> Data(int32_t object) { return {}; }
  virtual bool SetData(int32_t object, const std::vector<uint8_t>& data) { return false; }
  // HostSwapObjectData: the two data blocks change places with their sizes.
  virtual void SwapData(int32_t a, int32_t b) {}
};

// What a converted connector becomes (the tool applies it with the host's services).
struct PlainObject {
  int32_t object = 0;
  uint8_t kind = 0;            // OBJ_LINE or OBJ_POLYGON
  std::vector<uint8_t> data;   // a line's 46 bytes (two LongPt, then room for its arrowhead
                               // record at +16), or a polygon's PointList
  bool arrows = false;         // the line's ArrowType goes to the object
  ArrowType arrow{};
  bool dash = false;           // the line's own dash (HostGetObjectDash) goes back afterwards
};

// The pair tables: {old, new} pairs of object numbers, in insertion order.
class PairTable {
 public:
  struct Pair {
    int16_t from;
    int16_t to;
  };
  // Enters (from, to) unless `to` is already a new value; grows by 64 pairs at a time and shows
  // message 5 (dropping the pair) when the growth is refused. Skipped while the host copies.
  bool Insert(CopyDocument* doc, int32_t from, int32_t to);
  const std::vector<Pair>& pairs() const { return pairs_; }
  bool empty() const { return pairs_.empty(); }
  // The new value of `from` (0 when absent), and whether `to` is a new value.
  int32_t NewOf(int32_t from) const;
  bool HasNew(int32_t to) const;
  bool HasOld(int32_t from) const;
  void Clear() { pairs_.clear(); }

 private:
  std::vector<Pair> pairs_;
};

class Copier {
 public:
  explicit Copier(CopyDocument* doc) : doc_(doc) {}

  // TM_OBJECT_31: `copy` was copied from `source`.
  void LineCopied(int32_t copy, int32_t source);
  // TM_ATTACH_FILL: the chain member `record` of `newOwner` was copied with it from `oldOwner`;
  // `paste` is HV_253.
  void ChainCopied(int32_t oldOwner, int32_t newOwner, int32_t record, bool paste);
  // RegisterObjectProc: a group's members, a smart line's (self, number). Answers whether a
  // pair was entered.
  bool Register(int32_t object);

  // The copy fix-up (when either table holds pairs); answers the batch's pending message.
  void FixUp();
  // The document scan: repairs lines whose self is stale and records that lost their owner.
  void Scan();
  // TM_OBJECT_30 for one of the tool's objects.
  void Unlink(int32_t object, bool notConsistentToo);
  // TM_LINK_DUPLICATE on `object`: the connectors in it, in member order and then itself,
  // become plain objects (`convert` applies each), and the tool's objects are taken out of
  // their chains. `firstConversion` is called once before the first conversion of the Copier's
  // life (HostUpdateDocument).
  void Convert(int32_t object, const std::function<void(const PlainObject&)>& convert,
               const std::function<void()>& firstConversion);

  // Undo bookkeeping. The tool marks a connector it has just made; TM_NOTIFY_157 arms (a mark
  // becomes a creation to record); TM_NOTIFY_158 answers what to record for the operation's kind
  // (HV_74): the creation, a snapshot of HV_243 when it holds one of the tool's objects (kind 3),
  // or of the selection when something was copied since the bracket opened or the selection holds
  // one (kinds 6 and 7). TM_FORGET_UNDO clears the mark.
  enum class UndoAction { kNone, kRecordCreation, kSnapshotObject, kSnapshotSelection };
  void MarkCreation() { creationMark_ = true; }
  void Arm();
  UndoAction Disarm(int16_t kind, bool objectHoldsLink, bool selectionHoldsLink);
  void ForgetCreation() { creationMark_ = false; }
  bool copiedSinceArm() const { return copiedSinceArm_; }

  bool copyPending() const { return copyPending_; }
  bool scanning() const { return scanning_; }
  int16_t copyMode() const { return copyMode_; }
  const PairTable& lines() const { return lines_; }
  const PairTable& objects() const { return objects_; }
  // The record TM_OBJECT_30 is deleting (it is not dropped while its entries go), 0 none.
  int32_t deletingRecord() const { return deleting_; }

 private:
  void Pending() { copyPending_ = !lines_.empty() || !objects_.empty(); }
  int32_t HolderOf(int32_t record);
  bool RegisterAt(int32_t object, std::set<int32_t>& seen, int depth);
  void ConvertOne(int32_t object, const std::function<void(const PlainObject&)>& convert,
                  const std::function<void()>& firstConversion, std::set<int32_t>& done, int depth);

  CopyDocument* doc_;
  PairTable lines_;
  PairTable objects_;
  int16_t copyMode_ = 0;
  bool copyPending_ = false;
  bool scanning_ = false;
  bool undoArmed_ = false;
  bool copiedSinceArm_ = false;
  bool converted_ = false;
  bool creationMark_ = false;
  bool creationUndoPending_ = false;
  int32_t deleting_ = 0;
};

// Whether the object, its members (at any depth) or its attachment chain hold one of the tool's
// objects: what makes an operation on it worth a snapshot.
bool HoldsLinkObject(CopyDocument* doc, int32_t object);

// The undo of a new connector (kind 1): the saved list is the layer's object list without the
// connector (words from 1 to count - 1 searched; word 0 is the list's own), with its count.
struct SavedList {
  std::vector<int16_t> words;
  int16_t count = 0;
};
SavedList ListWithout(const std::vector<int16_t>& words, int16_t count, int16_t object);
// Undo and redo of it: the counts change places, then max(counts) words of the two lists; answers
// the objects of the list now live (elements 1 .. count - 1), whose stacking positions are 1, 2, ...
std::vector<int16_t> ExchangeLists(std::vector<int16_t>* live, int16_t* liveCount, SavedList* saved);

// Snapshots: every object reachable from `start` once (itself; a group's members; its parent; a
// line's two objects; a plain object's link records and the lines they list), in the order met.
std::vector<int32_t> CollectSnapshot(CopyDocument* doc, int32_t start);

// The shape of a tree of objects for the snapshot test: kinds, member counts and which
// attachment words are present, in a fixed walk order.
struct ShapeNode {
  uint8_t kind;
  int32_t members;
  uint8_t attachments;  // bits: +38, +42, +40, +36 present
};
bool SameShape(const std::vector<ShapeNode>& a, const std::vector<ShapeNode>& b);
std::vector<ShapeNode> ShapeOf(CopyDocument* doc, int32_t root);

// A deep copy of `object` in no layer: the header with its data size and attachment words
// cleared, the data (a group's members copied and listed), then the objects at +38, +42, +40 and
// the chain at +36, each copied the same way; the tool's objects in the copy are re-signed 'xLnk'
// so that nothing takes them for live ones. -1 when memory ran out, nothing of it left.
int32_t DeepCopy(CopyDocument* doc, int32_t object);
// Disposes of a tree DeepCopy made, every signature cleared first.
void DisposeCopy(CopyDocument* doc, int32_t copy);

// A snapshot of what `start` reaches: the holder H (a group whose member list names the collected
// objects that have no parent, left with kind 4 and in no layer; the live objects stay where they
// are) and its deep copy K, kept only when it has H's shape. Both -1 when none could be made
// (nothing is left behind).
struct Snapshot {
  int32_t holder = -1;
  int32_t copy = -1;
};
Snapshot TakeSnapshot(CopyDocument* doc, int32_t start);

// Undo of a snapshot (and its redo, called again): the live tree under the holder and the copy
// change contents object by object (headers, data, the attached objects and chains, groups member
// by member), each object keeping its number, parent and stacking place, the references staying
// inside their own tree. The copy's tree is re-signed 'xLnk', the live one 'OLnk'. False, with
// nothing exchanged, when the two no longer have the same shape (the holder is compared as the
// group it lists). The holder keeps kind 4.
bool ExchangeSnapshot(CopyDocument* doc, const Snapshot& s);

}  // namespace linkline
