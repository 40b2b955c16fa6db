/*
 * Keeps connector lines and the link records of the objects they join in step while objects are
 * copied, pasted, unlinked, converted or saved for undo. Copies are first registered as old/new
 * pairs in a line table and an object table; FixUp then rewrites line ends and record entries from
 * those pairs and clears both tables. Scan works the pairs out from stored data and runs the same
 * fix-up. Snapshots do without the tables: TakeSnapshot builds a holder and a deep copy of it, and
 * ExchangeSnapshot swaps contents between the two trees in place, so live objects keep their
 * numbers.
 */
#include "linkline_copy.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "host/object.h"
#include "linkline_geom.h"

namespace linkline {
namespace {

constexpr size_t kTableGrowth = 64;  // pairs
// Bounds the search in Scan, which otherwise ends with the first pass that adds no pair; if pairs
// are still coming in at the limit, Scan beeps and fixes up what it has.
constexpr int kScanPasses = 256;
constexpr int kMaxDepth = 32;        // group nesting walked by registration and conversion

// Returns a reference, so FixUp can rewrite the end in place; 0 selects the start object, any
// other value the end object.
int16_t& ObjectOf(SmartLineData& d, int end) { return end ? d.endObject : d.startObject; }

bool Lists(const std::vector<LinkEntry>& entries, int32_t line) {
  return std::any_of(entries.begin(), entries.end(), [&](const LinkEntry& e) { return e.line == line; });
}

}  // namespace

// ---- pair tables

bool PairTable::Insert(CopyDocument* doc, int32_t from, int32_t to) {
  // A new object is the target of at most one pair, so a second report of the same copy is
  // refused; an old object may have several pairs.
  if (doc->HostCopying() || HasNew(to)) return false;
  // Room is asked for whenever the size reaches a multiple of 64: at 0 pairs for 64, at 64 pairs
  // for 128.
  if (pairs_.size() % kTableGrowth == 0) {
    if (!doc->GrowTable((pairs_.size() + kTableGrowth) * sizeof(Pair))) {
      doc->Message(kMessageNoMemory);
      return false;
    }
  }
  pairs_.push_back({static_cast<int16_t>(from), static_cast<int16_t>(to)});
  return true;
}

// The first pair wins when an object was copied more than once. 0 means no pair, which lets
// callers use the result directly as a condition.
int32_t PairTable::NewOf(int32_t from) const {
  for (const Pair& p : pairs_)
    if (p.from == from) return p.to;
  return 0;
}

bool PairTable::HasNew(int32_t to) const {
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.to == to; });
}

bool PairTable::HasOld(int32_t from) const {
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.from == from; });
}

// ---- registration

void Copier::LineCopied(int32_t copy, int32_t source) {
  // Remembered for Disarm whatever kind of object was copied, but only while armed.
  if (undoArmed_) copiedSinceArm_ = true;
  if (doc_->IsLink(copy, kSmartLine)) lines_.Insert(doc_, source, copy);
  Pending();
}

// The record takes the new owner only if the pair went in, so record and table change together. A
// paste sets copyMode, which makes FixUp free the ends whose objects were not copied and skip
// duplicating lines left behind.
void Copier::ChainCopied(int32_t oldOwner, int32_t newOwner, int32_t record, bool paste) {
  if (doc_->IsLink(record, kLinkRecord)) {
    if (objects_.Insert(doc_, oldOwner, newOwner)) doc_->SetOwner(record, newOwner);
  }
  if (paste) copyMode_ = 1;
  Pending();
}

bool Copier::Register(int32_t object) {
  std::set<int32_t> seen;
  return RegisterAt(object, seen, 0);
}

// Each group once and no deeper than kMaxDepth: a stored group may hold itself, or one group
// many times.
bool Copier::RegisterAt(int32_t object, std::set<int32_t>& seen, int depth) {
  if (!seen.insert(object).second) return false;
  std::vector<int32_t> members = doc_->Members(object);
  if (!members.empty()) {
    // The |= does not stop at the first success, so the members after it are registered too.
    bool any = false;
    if (depth < kMaxDepth)
      for (int32_t m : members) any |= RegisterAt(m, seen, depth + 1);
    return any;
  }
  SmartLineData d;
  if (!doc_->IsLink(object, kSmartLine) || !doc_->GetLine(object, &d)) return false;
  // A settled line holds its own number in self. In a fresh copy that is still the source's
  // number, so it serves as the old half of the pair until FixUp overwrites it.
  const bool in = lines_.Insert(doc_, d.self, object);
  Pending();
  return in;
}

// ---- undo bookkeeping

void Copier::Arm() {
  // Copies reported before this call no longer count. A creation mark becomes a pending one, which
  // the next Disarm answers once.
  copiedSinceArm_ = false;
  undoArmed_ = true;
  if (creationMark_) {
    creationMark_ = false;
    creationUndoPending_ = true;
  }
}

// A pending creation wins over both snapshot kinds and is used up here. Example without one: kind
// 6 with no link in the selection, but one LineCopied call since Arm, gives kSnapshotSelection.
Copier::UndoAction Copier::Disarm(int16_t kind, bool objectHoldsLink, bool selectionHoldsLink) {
  undoArmed_ = false;
  if (creationUndoPending_) {
    creationUndoPending_ = false;
    return UndoAction::kRecordCreation;
  }
  UndoAction action = UndoAction::kNone;
  if (kind == 3 && objectHoldsLink) action = UndoAction::kSnapshotObject;
  if ((kind == 6 || kind == 7) && (copiedSinceArm_ || selectionHoldsLink)) action = UndoAction::kSnapshotSelection;
  copiedSinceArm_ = false;
  return action;
}

namespace {

// Tests the object itself, then its members recursively, then the objects chained to it. The
// shared seen set ends loops between groups; an object met before or nested too deep answers
// false.
bool Holds(CopyDocument* doc, int32_t object, std::set<int32_t>& seen, int depth) {
  if (depth > kMaxDepth || !seen.insert(object).second) return false;
  if (doc->IsLink(object, kAnySubtype)) return true;
  for (int32_t m : doc->Members(object))
    if (Holds(doc, m, seen, depth + 1)) return true;
  // The chain has its own visited set, since it may loop without passing through a group.
  std::set<int32_t> chain{object};
  for (int32_t x = doc->ChainLink(object); x > 0 && chain.insert(x).second && static_cast<int>(chain.size()) <= doc->ObjectCount();
       x = doc->ChainLink(x))
    if (doc->IsLink(x, kAnySubtype)) return true;
  return false;
}

}  // namespace

bool HoldsLinkObject(CopyDocument* doc, int32_t object) {
  std::set<int32_t> seen;
  return Holds(doc, object, seen, 0);
}

// Slot 0 is not searched, though count includes it. Example: words {9, 5, 7, 8} with count 4 and
// object 7 give {9, 5, 8, 0} with count 3. An object that is not listed leaves words and count as
// they were.
SavedList ListWithout(const std::vector<int16_t>& words, int16_t count, int16_t object) {
  SavedList out;
  out.words = words;
  out.count = count;
  // A negative count is taken as 0 and one larger than the block is cut to its size, so the search
  // stays inside the words.
  const int16_t end = static_cast<int16_t>(std::min<size_t>(static_cast<size_t>(std::max<int16_t>(count, 0)), words.size()));
  for (int16_t i = 1; i < end; ++i) {
    if (words[static_cast<size_t>(i)] != object) continue;
    out.words.erase(out.words.begin() + i);
    out.words.push_back(0);  // the block keeps its size
    out.count = static_cast<int16_t>(count - 1);
    break;
  }
  return out;
}

std::vector<int16_t> ExchangeLists(std::vector<int16_t>* live, int16_t* liveCount, SavedList* saved) {
  std::swap(*liveCount, saved->count);
  // The larger of the two counts: 3 and 5 give 5. Both vectors are padded with zeros to that
  // length, so the loops below index neither of them past its end.
  const size_t n = static_cast<size_t>(std::max<int16_t>(std::max(*liveCount, saved->count), 0));
  if (live->size() < n) live->resize(n, 0);
  if (saved->words.size() < n) saved->words.resize(n, 0);
  std::vector<int16_t> restacked;
  // Has to be read before the words move: liveCount is already the restored count, but the words
  // that go with it are still in saved.
  for (size_t i = 1; i < static_cast<size_t>(std::max<int16_t>(*liveCount, 0)); ++i) restacked.push_back(saved->words[i]);
  for (size_t i = 0; i < n; ++i) std::swap((*live)[i], saved->words[i]);
  return restacked;
}

// ---- the copy fix-up

void Copier::FixUp() {
  if (lines_.empty() && objects_.empty()) {
    // A paste that registered nothing (a chain member that is no link record) must not leave
    // copyMode set for the next copy, which would then free the ends it should keep.
    copyMode_ = 0;
    return;
  }
  // 1. A copied object takes copies of its connectors to objects that stay behind: each line
  // its record lists that was not copied with it is duplicated (the host reports the copy into
  // the line table during the call).
  if (copyMode_ == 0) {
    const std::vector<PairTable::Pair> owners = objects_.pairs();
    for (auto it = owners.rbegin(); it != owners.rend(); ++it) {
      for (const LinkEntry& e : doc_->Entries(doc_->Record(it->to))) {
        // A line listed by two copied objects is duplicated once: the first Duplicate puts it in
        // the line table, so HasOld is true for the second object.
        if (lines_.HasOld(e.line) || !doc_->IsLink(e.line, kSmartLine)) continue;
        if (doc_->Duplicate(e.line) < 0) doc_->Message(kMessageNoMemory);
      }
    }
  }
  // 2. Every copied line is remapped onto the copies of its objects.
  for (const PairTable::Pair& p : lines_.pairs()) {
    SmartLineData d;
    if (!doc_->GetLine(p.to, &d)) continue;
    // From here on the line names itself, and Scan no longer takes it for a fresh copy.
    d.self = p.to;
    bool uncopied = false, anyCopied = false, failed = false;
    std::vector<int32_t> entered;  // uncopied objects given an entry for the copy
    for (int end = 0; end < 2; ++end) {
      int16_t& x = ObjectOf(d, end);
      if (x == 0) continue;
      if (int32_t copy = objects_.NewOf(x)) {
        x = static_cast<int16_t>(copy);
        anyCopied = true;
        continue;
      }
      uncopied = true;
      if (copyMode_ != 0) {
        x = 0;
        continue;
      }
      // The end stays on the source object, which gets an entry for the copy like the one it
      // has for the source line.
      LinkEntry entry{};
      // The entry is matched on the end as well as the line, so a line with both ends on one
      // object takes the right one of its two entries.
      bool found = false;
      for (const LinkEntry& e : doc_->Entries(doc_->Record(x)))
        if (e.line == p.from && e.end == end && !found) entry = e, found = true;
      entry.line = static_cast<int16_t>(p.to);
      if (!found || !doc_->AddEntry(x, entry)) {
        failed = true;
      } else {
        entered.push_back(x);
      }
    }
    // A line that would keep an end on an object left behind drops to kBasic unless it is square.
    // A paste frees such ends instead and keeps the kind.
    if (uncopied && d.linkKind != kSquare && copyMode_ == 0) d.linkKind = kBasic;
    if (failed) {
      doc_->Message(kMessageNoMemory);
      d.startObject = d.endObject = 0;
      // A free line is in nobody's record: the entry made at the other end goes again.
      for (int32_t x : entered) {
        const int32_t record = doc_->Record(x);
        std::vector<LinkEntry> rest;
        for (const LinkEntry& e : doc_->Entries(record))
          if (e.line != p.to) rest.push_back(e);
        if (record) doc_->SetEntries(record, rest);
      }
    }
    (void)anyCopied;
    doc_->SetLine(p.to, d);
    if (!failed) doc_->Stack(p.to);
  }
  // 3. The copied objects' records list the copied lines, and nothing else.
  for (const PairTable::Pair& p : objects_.pairs()) {
    const int32_t record = doc_->Record(p.to);
    if (!record) continue;
    std::vector<LinkEntry> kept;
    for (LinkEntry e : doc_->Entries(record)) {
      if (int32_t copy = lines_.NewOf(e.line)) {
        e.line = static_cast<int16_t>(copy);
        kept.push_back(e);
      }
    }
    doc_->SetEntries(record, kept);
  }
  // 4. Settled without propagation.
  Propagator prop(doc_);
  int passes = 0;
  bool changed = true;
  // The records are replaced again until a full pass reports no change. The cap ends a set that
  // never settles; that is reported, and the batch below runs all the same.
  while (changed && passes < kSettlePasses) {
    changed = false;
    ++passes;
    for (const PairTable::Pair& p : objects_.pairs()) {
      if (int32_t r = doc_->Record(p.to)) {
        prop.Open();
        changed |= prop.Replace(r, false);
        prop.Close();
      }
    }
  }
  if (changed) doc_->Message(kMessageTooMany);
  // 5. One batch: the new lines and the new owners' records, whose bounds closing it recomputes.
  std::vector<int32_t> refreshed;
  prop.Open();
  for (const PairTable::Pair& p : lines_.pairs())
    if (prop.AddToUpdateList(p.to)) refreshed.push_back(p.to);
  for (const PairTable::Pair& p : objects_.pairs()) {
    doc_->Trackers(p.to);
    if (int32_t r = doc_->Record(p.to))
      if (prop.AddToUpdateList(r)) refreshed.push_back(r);
  }
  if (int m = prop.Close()) doc_->Message(m);
  doc_->Refresh(refreshed);
  // 6.
  lines_.Clear();
  // Pairs left in the tables would be remapped a second time by the next fix-up.
  objects_.Clear();
  copyMode_ = 0;
  copyPending_ = false;
}

// ---- the document scan

int32_t Copier::HolderOf(int32_t record) {
  // Finds the object directly before the record in a chain, searching from the highest number down
  // to 3; 0 means that no object links to it.
  for (int32_t n = doc_->ObjectCount() - 1; n >= 3; --n)
    if (n != record && doc_->ChainLink(n) == record) return n;
  return 0;
}

void Copier::Scan() {
  // Needs no earlier registration: a line whose self is not its own number, or a record that is
  // not consistent, is taken for a copy. The passes then go from lines to their objects and from
  // records to their lines, until neither leads to a new pair.
  const bool wasScanning = scanning_;
  scanning_ = true;
  for (int32_t n = doc_->ObjectCount() - 1; n >= 3; --n) {
    SmartLineData d;
    if (doc_->IsLink(n, kSmartLine) && doc_->GetLine(n, &d)) {
      if (d.self != n) lines_.Insert(doc_, d.self, n);
    } else if (doc_->IsLink(n, kLinkRecord) && !doc_->RecordConsistent(n)) {
      // A record nothing links to has no owner to take: it stays out of the table (it is
      // unused), so the fix-up never rewrites object 0's chain.
      const int32_t holder = HolderOf(n);
      // The pair comes first because SetOwner overwrites the old owner's number, which the pair
      // has to store.
      if (holder && objects_.Insert(doc_, doc_->Owner(n), holder)) doc_->SetOwner(n, holder);
    }
  }
  bool added = true;
  int pass = 0;
  // Insert refuses a new object that is already in its table, so added stays false once nothing
  // more can be found.
  while (added && pass < kScanPasses) {
    added = false;
    ++pass;
    const std::vector<PairTable::Pair> lines = lines_.pairs();
    for (const PairTable::Pair& p : lines) {
      SmartLineData d;
      if (!doc_->GetLine(p.to, &d)) continue;
      for (int32_t x : {static_cast<int32_t>(d.startObject), static_cast<int32_t>(d.endObject)}) {
        // Ends are stored numbers and may lie outside the document, hence the range test before
        // the record is looked up.
        if (x < 3 || x >= doc_->ObjectCount() || objects_.HasNew(x)) continue;
        const int32_t record = doc_->Record(x);
        if (!record || Lists(doc_->Entries(record), p.to)) continue;
        added |= objects_.Insert(doc_, doc_->Owner(record), x);
      }
    }
    const std::vector<PairTable::Pair> objects = objects_.pairs();
    for (const PairTable::Pair& p : objects) {
      for (const LinkEntry& e : doc_->Entries(doc_->Record(p.to))) {
        SmartLineData d;
        if (lines_.HasNew(e.line) || !doc_->IsLink(e.line, kSmartLine) || !doc_->GetLine(e.line, &d)) continue;
        if ((e.end == 0 ? d.startObject : d.endObject) == p.to) continue;
        added |= lines_.Insert(doc_, d.self, e.line);
      }
    }
  }
  if (added) doc_->Beep();
  const int16_t mode = copyMode_;
  // Mode 1 keeps FixUp from duplicating lines and makes it free the ends that have no copied
  // object. FixUp leaves 0 behind, so the caller's mode is put back afterwards.
  copyMode_ = 1;
  FixUp();
  copyMode_ = mode;
  scanning_ = wasScanning;
}

// ---- unlinking

void Copier::Unlink(int32_t object, bool notConsistentToo) {
  // Unlinking a record changes the lines it lists; unlinking a line changes the records that list
  // it.
  if (doc_->IsLink(object, kLinkRecord)) {
    // An inconsistent record may still hold its source's owner and line numbers, and freeing those
    // ends would cut the source's own links.
    if (!doc_->RecordConsistent(object)) return;
    // Put back at the end instead of cleared, so a nested call leaves the outer call's record in
    // place.
    const int32_t saved = deleting_;
    deleting_ = object;
    const int32_t owner = doc_->Owner(object);
    const std::vector<LinkEntry> entries = doc_->Entries(object);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      SmartLineData d;
      if (!doc_->IsLink(it->line, kSmartLine) || !doc_->GetLine(it->line, &d)) continue;
      // A free end counts as going too, so a line with one free end and the other in the deleted
      // holder is disposed of.
      const bool inHolder = (d.startObject == 0 || doc_->InDeletedHolder(d.startObject)) &&
                            (d.endObject == 0 || doc_->InDeletedHolder(d.endObject));
      if (inHolder) {
        // A line inside a group is neither disposed of nor freed here.
        if (doc_->Parent(it->line) == 0) doc_->Dispose(it->line);
        continue;
      }
      bool changed = false;
      if (d.startObject == owner) d.startObject = 0, changed = true;
      if (d.endObject == owner) d.endObject = 0, changed = true;
      if (changed) doc_->SetLine(it->line, d);
    }
    deleting_ = saved;
    return;
  }
  if (!doc_->IsLink(object, kSmartLine)) return;
  SmartLineData d;
  if (!doc_->GetLine(object, &d)) return;
  // Consistent means that each end is either free or on an object in range whose record lists this
  // line. Failing that, the line may still carry its source's object numbers, so the records are
  // touched only if the caller asks for it.
  const bool consistent = [&] {
    for (int32_t x : {static_cast<int32_t>(d.startObject), static_cast<int32_t>(d.endObject)}) {
      if (x == 0) continue;
      if (x < 3 || x >= doc_->ObjectCount() || !Lists(doc_->Entries(doc_->Record(x)), object)) return false;
    }
    return true;
  }();
  if (!consistent && !notConsistentToo) return;
  for (int32_t x : {static_cast<int32_t>(d.startObject), static_cast<int32_t>(d.endObject)}) {
    if (x < 3 || x >= doc_->ObjectCount()) continue;
    const int32_t record = doc_->Record(x);
    if (!record) continue;
    std::vector<LinkEntry> entries = doc_->Entries(record);
    const size_t before = entries.size();
    // Removes the entries for both ends at once; when both ends are on one object, the second
    // round finds nothing and writes nothing.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const LinkEntry& e) { return e.line == object; }),
                  entries.end());
    if (entries.size() != before) doc_->SetEntries(record, entries);
  }
}

// ---- conversion

void Copier::Convert(int32_t object, const std::function<void(const PlainObject&)>& convert,
                     const std::function<void()>& firstConversion) {
  // Pairs still waiting are dropped without a fix-up, since conversion takes away the link objects
  // it would work on.
  lines_.Clear();
  objects_.Clear();
  copyPending_ = false;
  std::set<int32_t> seen;
  ConvertOne(object, convert, firstConversion, seen, 0);
}

void Copier::ConvertOne(int32_t object, const std::function<void(const PlainObject&)>& convert,
                        const std::function<void()>& firstConversion, std::set<int32_t>& done, int depth) {
  if (depth > kMaxDepth || !done.insert(object).second) return;
  for (int32_t m : doc_->Members(object)) ConvertOne(m, convert, firstConversion, done, depth + 1);
  SmartLineData d;
  if (doc_->IsLink(object, kSmartLine) && doc_->GetLine(object, &d)) {
    // The flag belongs to the Copier, so firstConversion is not repeated for later lines or later
    // calls while it stays set.
    if (!converted_) {
      converted_ = true;
      if (firstConversion) firstConversion();
    }
    PlainObject plain;
    plain.object = object;
    plain.arrows = d.arrowOn != 0;
    plain.arrow = d.arrow;
    plain.dash = d.dashOn != 0;
    if (d.linkKind == kSquare) {
      const std::vector<LongPt> path = ElbowPath(d.start, d.end, VerticalStart(d), VerticalStop(d));
      // A PointList: a word of flags, a word left 0, the count, then the points; 40 bytes hold
      // the longest elbow.
      plain.kind = OBJ_POLYGON;
      // Eight bytes of header and four points of eight bytes make the 40; a path of three points
      // fills 32 and leaves the rest zero.
      plain.data.assign(40, 0);
      const int32_t count = static_cast<int32_t>(path.size());
      std::memcpy(plain.data.data() + 4, &count, 4);
      std::memcpy(plain.data.data() + 8, path.data(), std::min<size_t>(path.size(), 4) * sizeof(LongPt));
    } else {
      // The two ends as the corners of the rectangle they span, in the line's own direction.
      plain.kind = OBJ_LINE;
      plain.data.assign(46, 0);
      std::memcpy(plain.data.data(), &d.start, sizeof(LongPt));
      std::memcpy(plain.data.data() + 8, &d.end, sizeof(LongPt));
    }
    convert(plain);
  }
  // The tool's objects leave the chain: a record frees the ends that name its owner first.
  int32_t previous = object;
  std::set<int32_t> seen{object};  // the chain may loop
  for (int32_t x = doc_->ChainLink(object); x > 0 && seen.insert(x).second && static_cast<int>(seen.size()) <= doc_->ObjectCount();) {
    // Read before x is disposed of. On removal previous stays where it is, so several link objects
    // in a row are unchained from the same predecessor.
    const int32_t next = doc_->ChainLink(x);
    if (!doc_->IsLink(x, kAnySubtype)) {
      previous = x;
      x = next;
      continue;
    }
    if (doc_->IsLink(x, kLinkRecord)) {
      const int32_t owner = doc_->Owner(x);
      const std::vector<LinkEntry> entries = doc_->Entries(x);
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        SmartLineData ld;
        if (!doc_->IsLink(it->line, kSmartLine) || !doc_->GetLine(it->line, &ld)) continue;
        bool changed = false;
        if (ld.startObject == owner) ld.startObject = 0, changed = true;
        if (ld.endObject == owner) ld.endObject = 0, changed = true;
        if (changed) doc_->SetLine(it->line, ld);
      }
    }
    doc_->Unchain(previous, x);
    doc_->Dispose(x);
    x = next;
  }
}

// ---- snapshots

std::vector<int32_t> CollectSnapshot(CopyDocument* doc, int32_t start) {
  // Gathers what hangs together with the start: members, parents, the two objects of a line, and
  // chained records with the lines they list. The stack makes the walk depth first, and a number
  // may wait in it more than once.
  std::vector<int32_t> out;
  std::set<int32_t> seen;
  std::vector<int32_t> todo{start};
  while (!todo.empty()) {
    const int32_t x = todo.back();
    todo.pop_back();
    // The selection (object 1) may be the start: its members are what is selected.
    const bool selection = x == kSelectionObject && out.empty();
    // Free ends are pushed as 0 and sifted out here along with numbers outside the document, so
    // the pushes below can do without checks.
    if ((x < 3 && !selection) || x >= doc->ObjectCount() || !seen.insert(x).second) continue;
    out.push_back(x);
    std::vector<int32_t> next;
    const std::vector<int32_t> members = doc->Members(x);
    next.insert(next.end(), members.begin(), members.end());
    if (int32_t p = doc->Parent(x)) next.push_back(p);
    SmartLineData d;
    if (doc->IsLink(x, kSmartLine) && doc->GetLine(x, &d)) {
      next.push_back(d.startObject);
      next.push_back(d.endObject);
    } else if (members.empty()) {
      std::set<int32_t> chain{x};
      for (int32_t c = doc->ChainLink(x); c > 0 && chain.insert(c).second && static_cast<int>(chain.size()) <= doc->ObjectCount();
           c = doc->ChainLink(c)) {
        if (!doc->IsLink(c, kLinkRecord)) continue;
        next.push_back(c);
        for (const LinkEntry& e : doc->Entries(c))
          if (e.line > 1) next.push_back(e.line);
      }
    }
    // Met in order: the first of `next` is collected next.
    todo.insert(todo.end(), next.rbegin(), next.rend());
  }
  return out;
}

// Compares node by node, which relies on ShapeOf listing both trees in the same order. Equal lists
// let ExchangeTree walk the two trees side by side.
bool SameShape(const std::vector<ShapeNode>& a, const std::vector<ShapeNode>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].members != b[i].members || a[i].attachments != b[i].attachments) return false;
  return true;
}

namespace {

// Group data is a 16-bit count followed by 16-bit member numbers: members 7 and 9 give six bytes
// holding 2, 7, 9.
std::vector<uint8_t> MemberList(const std::vector<int32_t>& members) {
  std::vector<uint8_t> out(2 + 2 * members.size());
  const int16_t count = static_cast<int16_t>(members.size());
  std::memcpy(out.data(), &count, 2);
  for (size_t i = 0; i < members.size(); ++i) {
    const int16_t m = static_cast<int16_t>(members[i]);
    std::memcpy(out.data() + 2 + 2 * i, &m, 2);
  }
  return out;
}

// The attachment words (header offsets) in the order snapshots copy and compare them. Headers
// are packed and may lie anywhere: the words are read and written by copy.
constexpr size_t kAttachmentWords[] = {offsetof(ObjectHeader, attachedObject), offsetof(ObjectHeader, wrapLink),
                                       offsetof(ObjectHeader, attachedObject2), offsetof(ObjectHeader, attachedTo)};
constexpr size_t kAttachedTo = offsetof(ObjectHeader, attachedTo);

int16_t Word(const ObjectHeader& h, size_t at) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&h) + at, 2);
  return v;
}
void SetWord(ObjectHeader* h, size_t at, int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  std::memcpy(reinterpret_cast<uint8_t*>(h) + at, &v, 2);
}

struct CopyJob {
  CopyDocument* doc;
  std::map<int32_t, int32_t> copies;  // original -> copy: every original once, loops end
  // In order of creation, so DeepCopy can dispose of a half-built copy in reverse.
  std::vector<int32_t> made;
};

int32_t CopyTree(CopyJob& job, int32_t original, int depth) {
  if (auto it = job.copies.find(original); it != job.copies.end()) return it->second;
  ObjectHeader* h = job.doc->Header(original);
  if (!h || depth > 64) return -1;
  // Taken by value because objects are created below; no header pointer is kept across that, and
  // the copy's header is fetched anew after the recursion.
  const ObjectHeader source = *h;
  const int32_t copy = job.doc->NewObject();
  if (copy < 0) return -1;
  // Entered before descending: otherwise two objects that name each other would go on being copied
  // until the depth limit failed the whole tree.
  job.copies[original] = copy;
  job.made.push_back(copy);
  ObjectHeader* c = job.doc->Header(copy);
  if (!c) return -1;
  *c = source;
  // The header came over whole, so what ties it to the source's place is cleared. The group that
  // takes the copy in sets its parent, and the attachment words, which still name the source's
  // objects, are filled in below with their copies.
  c->kindLong = 0;
  c->parent = 0;
  for (size_t word : kAttachmentWords) SetWord(c, word, 0);
  if (source.kind == OBJ_GROUP) {
    std::vector<int32_t> members;
    for (int32_t m : job.doc->Members(original)) {
      if (job.copies.count(m)) continue;  // a member once
      const int32_t mc = CopyTree(job, m, depth + 1);
      if (mc < 0) return -1;
      job.doc->Header(mc)->parent = static_cast<int16_t>(copy);
      members.push_back(mc);
    }
    if (!job.doc->SetData(copy, MemberList(members))) return -1;
  } else if (!job.doc->SetData(copy, job.doc->Data(original))) {
    return -1;
  }
  for (size_t word : kAttachmentWords) {
    const int32_t a = Word(source, word);
    // Values below 3 mean that nothing is attached. An attachment that cannot be copied fails the
    // whole tree, so a finished copy never points at a live object.
    if (a < 3) continue;
    const int32_t ac = CopyTree(job, a, depth + 1);
    if (ac < 0) return -1;
    SetWord(job.doc->Header(copy), word, ac);
  }
  c = job.doc->Header(copy);
  // A copy carries the disabled mark in place of the signature; Resign restores the signature on
  // content that moves into the live tree.
  if (c->owner == kSignature) c->owner = (static_cast<uint32_t>(kSignatureHigh) << 16) | kDisabledLow;
  return copy;
}

// Writes one node per object: the object, then its members, then its attachments. Bit i stands for
// attachment word i, so with only the first and fourth set bits is 1 | 8 = 9. An object met again
// adds no node but still counts in its group's member number.
void ShapeWalk(CopyDocument* doc, int32_t x, std::set<int32_t>& seen, std::vector<ShapeNode>* out, int depth) {
  ObjectHeader* h = doc->Header(x);
  if (!h || depth > 64 || !seen.insert(x).second) return;
  const ObjectHeader header = *h;
  const std::vector<int32_t> members = header.kind == OBJ_GROUP ? doc->Members(x) : std::vector<int32_t>{};
  uint8_t bits = 0;
  for (int i = 0; i < 4; ++i)
    if (Word(header, kAttachmentWords[i]) >= 3) bits |= static_cast<uint8_t>(1 << i);
  out->push_back({header.kind, static_cast<int32_t>(members.size()), bits});
  for (int32_t m : members) ShapeWalk(doc, m, seen, out, depth + 1);
  for (size_t word : kAttachmentWords)
    if (Word(header, word) >= 3) ShapeWalk(doc, Word(header, word), seen, out, depth + 1);
}

void CollectTree(CopyDocument* doc, int32_t x, std::set<int32_t>& seen, std::vector<int32_t>* out, int depth) {
  ObjectHeader* h = doc->Header(x);
  if (!h || depth > 64 || !seen.insert(x).second) return;
  const ObjectHeader header = *h;
  if (header.kind == OBJ_GROUP)
    for (int32_t m : doc->Members(x)) CollectTree(doc, m, seen, out, depth + 1);
  for (size_t word : kAttachmentWords)
    if (Word(header, word) >= 3) CollectTree(doc, Word(header, word), seen, out, depth + 1);
  out->push_back(x);  // after what it holds
}

// Swapping headers carries the owner marks along, leaving disabled marks in the live tree and
// signatures in the copy; this walk sets each side right. Owners that are neither mark stay as
// they are.
void Resign(CopyDocument* doc, int32_t x, bool live, std::set<int32_t>& seen, int depth) {
  ObjectHeader* h = doc->Header(x);
  if (!h || depth > 64 || !seen.insert(x).second) return;
  constexpr uint32_t kDisabled = (static_cast<uint32_t>(kSignatureHigh) << 16) | kDisabledLow;
  if (h->owner == kSignature || h->owner == kDisabled) h->owner = live ? kSignature : kDisabled;
  const ObjectHeader header = *h;
  if (header.kind == OBJ_GROUP)
    for (int32_t m : doc->Members(x)) Resign(doc, m, live, seen, depth + 1);
  for (size_t word : kAttachmentWords)
    if (Word(header, word) >= 3) Resign(doc, Word(header, word), live, seen, depth + 1);
}

// h (live) and k (the copy) change contents; both trees have the same shape.
void ExchangeTree(CopyDocument* doc, int32_t h, int32_t k, std::set<int32_t>& seen, int depth) {
  ObjectHeader* hh = doc->Header(h);
  ObjectHeader* kh = doc->Header(k);
  // Marking h before going on ends loops and keeps a pair from being exchanged twice, which would
  // undo the first exchange.
  if (!hh || !kh || h == k || depth > 64 || !seen.insert(h).second) return;
  const ObjectHeader live = *hh, copy = *kh;
  *hh = copy;
  *kh = live;
  // What belongs to the number, not to the content.
  hh->parent = live.parent, kh->parent = copy.parent;
  hh->stackingPosition = live.stackingPosition, kh->stackingPosition = copy.stackingPosition;
  // The sizes go with the blocks, which change places next (groups keep their member lists).
  hh->kindLong = live.kindLong, kh->kindLong = copy.kindLong;
  // Each tree keeps its own links, live numbers in the live tree and copy numbers in the copy;
  // only the contents cross over.
  for (size_t word : kAttachmentWords) SetWord(hh, word, Word(live, word)), SetWord(kh, word, Word(copy, word));
  if (live.kind == OBJ_GROUP) {
    const std::vector<int32_t> hm = doc->Members(h), km = doc->Members(k);
    for (size_t i = 0; i < hm.size() && i < km.size(); ++i) ExchangeTree(doc, hm[i], km[i], seen, depth + 1);
  } else {
    doc->SwapData(h, k);
  }
  for (size_t word : kAttachmentWords)
    if (Word(live, word) >= 3 && Word(copy, word) >= 3) ExchangeTree(doc, Word(live, word), Word(copy, word), seen, depth + 1);
}

}  // namespace

// Because contents are swapped and not overwritten, a second call brings the earlier state back.
// If the live objects no longer have the copy's shape, their contents stay untouched and the
// result is false.
bool ExchangeSnapshot(CopyDocument* doc, const Snapshot& s) {
  ObjectHeader* holder = doc->Header(s.holder);
  if (!holder || !doc->Header(s.copy)) return false;
  // The holder rests with kind 4, and ShapeWalk follows the members of OBJ_GROUP alone, so it is
  // made a group for the comparison and set back on either outcome.
  holder->kind = OBJ_GROUP;
  const bool same = SameShape(ShapeOf(doc, s.holder), ShapeOf(doc, s.copy));
  if (same) {
    // The holder and the copy are only the frames: their members change contents.
    std::set<int32_t> seen{s.holder};
    const std::vector<int32_t> hm = doc->Members(s.holder), km = doc->Members(s.copy);
    for (size_t i = 0; i < hm.size() && i < km.size(); ++i) ExchangeTree(doc, hm[i], km[i], seen, 1);
    std::set<int32_t> liveSeen{s.holder}, copySeen;
    for (int32_t m : hm) Resign(doc, m, true, liveSeen, 1);
    Resign(doc, s.copy, false, copySeen, 0);
  }
  doc->Header(s.holder)->kind = 4;
  return same;
}

std::vector<ShapeNode> ShapeOf(CopyDocument* doc, int32_t root) {
  std::vector<ShapeNode> out;
  std::set<int32_t> seen;
  ShapeWalk(doc, root, seen, &out, 0);
  return out;
}

int32_t DeepCopy(CopyDocument* doc, int32_t object) {
  CopyJob job{doc, {}, {}};
  const int32_t copy = CopyTree(job, object, 0);
  if (copy >= 0) return copy;
  for (auto it = job.made.rbegin(); it != job.made.rend(); ++it) {
    if (ObjectHeader* h = doc->Header(*it)) {
      // Owner, kind and attachments are wiped, so the host finds nothing to follow from a piece
      // that was only partly built.
      h->owner = 0;
      h->kind = OBJ_RECT;  // nothing of it is a group whose members the host would follow
      for (size_t word : kAttachmentWords) SetWord(h, word, 0);
      doc->Dispose(*it);
    }
  }
  return -1;
}

void DisposeCopy(CopyDocument* doc, int32_t copy) {
  std::vector<int32_t> tree;
  std::set<int32_t> seen;
  // The tree is listed while it is whole: once a header is gone, its members and attachments can
  // no longer be reached from it.
  CollectTree(doc, copy, seen, &tree, 0);
  for (int32_t x : tree)
    if (ObjectHeader* h = doc->Header(x)) h->owner = 0;
  // Children first; what the host disposed along with an earlier one is gone already.
  for (int32_t x : tree)
    if (doc->Header(x)) doc->Dispose(x);
}

Snapshot TakeSnapshot(CopyDocument* doc, int32_t start) {
  // The holder lists the collected objects that have no parent, except those another one carries
  // or chains (a link record): the copy takes those along with their carrier, and listing them
  // too would copy them twice.
  const std::vector<int32_t> collected = CollectSnapshot(doc, start);
  std::set<int32_t> attached;
  for (int32_t x : collected) {
    ObjectHeader* h = doc->Header(x);
    if (!h) continue;
    for (size_t word : kAttachmentWords) {
      const int32_t to = Word(*h, word);
      ObjectHeader* th = to >= 3 ? doc->Header(to) : nullptr;
      // A carried object's +36 names its carrier: that is no chain.
      const bool backToCarrier = word == kAttachedTo && th &&
                                 (Word(*th, offsetof(ObjectHeader, attachedObject)) == x ||
                                  Word(*th, offsetof(ObjectHeader, attachedObject2)) == x ||
                                  Word(*th, offsetof(ObjectHeader, wrapLink)) == x);
      // Example: x names y in attachedObject and y names x in attachedTo. Seen from x, y is
      // attached; seen from y, the way back is recognised, so x stays a top object and brings y
      // along.
      if (th && !backToCarrier) attached.insert(to);
    }
  }
  std::vector<int32_t> top;
  for (int32_t x : collected)
    if (x != kSelectionObject && doc->Parent(x) == 0 && !attached.count(x)) top.push_back(x);
  Snapshot s;
  const int32_t holder = doc->NewObject();
  if (holder < 0) return s;
  // The holder lists the objects as group data: made their group, they would leave their layer.
  doc->Header(holder)->kind = OBJ_GROUP;
  if (!doc->SetData(holder, MemberList(top))) {
    doc->Header(holder)->kind = OBJ_RECT;
    doc->Dispose(holder);
    return s;
  }
  int32_t copy = DeepCopy(doc, holder);
  // An exchange needs equal shapes, so a copy that already differs is dropped now, when the caller
  // can still be told that there is no snapshot.
  if (copy >= 0 && !SameShape(ShapeOf(doc, holder), ShapeOf(doc, copy))) {
    DisposeCopy(doc, copy);
    copy = -1;
  }
  // Only after the copy and the comparison, which both need the group kind, and before any
  // Dispose, so that the live objects are not taken for the holder's members.
  doc->Header(holder)->kind = 4;
  if (copy < 0) {
    doc->Dispose(holder);
    return s;
  }
  s.holder = holder;
  s.copy = copy;
  return s;
}

}  // namespace linkline
