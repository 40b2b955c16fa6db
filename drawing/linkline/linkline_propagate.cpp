/*
 * Keeps connector lines joined to their objects by mutual recursion over one shared update list.
 * Replace hands each entry of a link record to PlaceEnd, which writes the line and, when a
 * constraint shifts the other end, passes the object there to Pull. Pull moves that object, or a
 * line through MoveLine, and Replace then follows whatever is attached to it. The recursion ends
 * because Enter refuses flags already held in the batch. PlaceEnd, MoveLine and Replace each open
 * a level, so nested calls share the outermost batch, while Pull relies on its caller's.
 */
#include "linkline_propagate.h"

#include <cstring>

#include "linkline_geom.h"

namespace linkline {
namespace {

// Unsigned arithmetic makes an out-of-range result wrap, where signed overflow would be undefined.
Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
LongPt& EndOf(SmartLineData& d, int end) { return end ? d.end : d.start; }
int16_t ObjectOf(const SmartLineData& d, int end) { return end ? d.endObject : d.startObject; }

}  // namespace

void Propagator::Open() {
  if (depth_++ == 0) {
    list_.clear();
    index_.clear();
    capacity_ = 64;
    pending_ = 0;
  }
}

int Propagator::Close() {
  // Nested and unmatched calls answer 0; only the step from depth 1 to 0 hands out the message,
  // which pending() still shows until the next outermost Open.
  if (depth_ == 0 || --depth_ > 0) return 0;
  list_.clear();
  index_.clear();
  capacity_ = 0;
  return pending_;
}

uint16_t Propagator::FlagsOf(int32_t object) const {
  auto it = index_.find(object);
  return it == index_.end() ? 0 : list_[it->second].flags;
}

bool Propagator::Enter(int32_t object, uint16_t flag) {
  if (auto it = index_.find(object); it != index_.end()) {
    Item& i = list_[it->second];
    // Flag 3 is both end bits: a line holding 1 can still take 2 and then holds 3, but a whole
    // move is refused once either bit is set. After a whole move neither end can be placed again,
    // since 3 & 1 and 3 & 2 are nonzero.
    if (flag == kMovedWhole ? i.flags != 0 : (i.flags & flag) != 0) return false;
    i.flags |= flag;
    return true;
  }
  if (list_.size() == capacity_) {
    if (!doc_->GrowUpdateList(capacity_ + 64)) return false;
    capacity_ += 64;
  }
  index_.emplace(object, list_.size());
  list_.push_back({object, flag});
  return true;
}

bool Propagator::PlaceEnd(int32_t line, int end, LongPt point, bool propagate) {
  SmartLineData d;
  if (!doc_->GetLine(line, &d)) return false;
  Open();
  bool changed = false;
  if (Enter(line, end ? kPlacedEnd : kPlacedStart)) {
    LongPt old = EndOf(d, end);
    changed = std::memcmp(&old, &point, sizeof point) != 0;
    EndOf(d, end) = point;
    int other = 1 - end;
    LongPt moved{};
    bool pull = propagate && !doc_->ShareGroup(d.startObject, d.endObject) &&
                ConstrainOtherEnd(d.linkKind, d.linkValue, point, old, EndOf(d, other), &moved);
    if (pull) EndOf(d, other) = moved;
    // Stored before any recursion, because Pull reads its target back from the document.
    doc_->SetLine(line, d);
    if (pull) {
      changed = true;
      if (int32_t x = ObjectOf(d, other)) {
        LinkEntry e{};
        e.line = static_cast<int16_t>(line);
        e.end = static_cast<int16_t>(other);
        bool found = false;
        for (const LinkEntry& le : doc_->Entries(doc_->Record(x)))
          if (le.line == line && le.end == other) e = le, found = true;
        if (found) Pull(x, line, e);
      }
    }
    if (int32_t r = doc_->Record(line)) changed |= Replace(r, propagate);
  }
  Close();
  return changed;
}

void Propagator::Pull(int32_t object, int32_t line, const LinkEntry& entry) {
  SmartLineData d;
  if (!doc_->GetLine(line, &d)) return;
  LongPt target = EndOf(d, entry.end);
  LongPt at = doc_->Attachment(object, entry.code & 0xFF);
  if (!NeedsPull(at, target)) return;
  // If the line's end went from (v 10, h 100) to (50, 70) while the object stayed, dv is 40 and dh
  // is -30.
  Fixed dv = Sub(target.v, at.v), dh = Sub(target.h, at.h);
  SmartLineData x;
  if (doc_->GetLine(object, &x)) {
    // MoveLine would skip a line already in the batch silently, so the message is set here.
    if (FlagsOf(object) & (kPlacedStart | kPlacedEnd)) {
      pending_ = kMessageCircular;
      return;
    }
    MoveLine(object, dh, dv);
    return;
  }
  // Entered ahead of the move, so a chain leading back to this object finds it taken.
  if (!Enter(object, kMovedWhole)) {
    pending_ = kMessageCircular;  // already placed or moved in this batch: a cycle of constraints
    return;
  }
  if (!doc_->MoveObject(object, dh, dv)) return;
  // A member moves its whole group: every member that went along is moved in this batch too
  // (a constraint does not pull it a second time) and its lines follow it, not only X's.
  const std::vector<int32_t> along = doc_->MovedWith(object);
  // All members are entered before the first Replace, whose propagation could otherwise pull one
  // of them again.
  for (int32_t m : along) Enter(m, kMovedWhole);
  if (int32_t r = doc_->Record(object)) Replace(r, true);
  for (int32_t m : along)
    if (int32_t r = doc_->Record(m)) Replace(r, true);
}

void Propagator::MoveLine(int32_t line, Fixed dh, Fixed dv) {
  Open();
  SmartLineData d;
  if (doc_->GetLine(line, &d) && Enter(line, kMovedWhole)) {
    LongPt s{Add(d.start.v, dv), Add(d.start.h, dh)}, e{Add(d.end.v, dv), Add(d.end.h, dh)};
    // Both ends are placed without propagation: the whole line moves, nothing is constrained.
    SmartLineData moved = d;
    moved.start = s;
    moved.end = e;
    doc_->SetLine(line, moved);
    for (int end = 0; end < 2; ++end) {
      int32_t x = ObjectOf(d, end);
      if (!x || doc_->ShareGroup(x, line)) continue;
      for (const LinkEntry& le : doc_->Entries(doc_->Record(x)))
        if (le.line == line && le.end == end) {
          Pull(x, line, le);
          break;
        }
    }
    if (int32_t r = doc_->Record(line)) Replace(r, true);
  }
  Close();
}

bool Propagator::Replace(int32_t record, bool propagate) {
  Open();
  bool changed = false;
  if (Enter(record, kMovedWhole)) {
    int32_t owner = doc_->Owner(record);
    std::vector<LinkEntry> entries = doc_->Entries(record);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      SmartLineData d;
      if (!doc_->GetLine(it->line, &d)) continue;
      changed |= PlaceEnd(it->line, it->end, doc_->Attachment(owner, it->code & 0xFF), propagate);
    }
  }
  Close();
  return changed;
}

int Propagator::SettleObject(int32_t object) {
  int32_t r = doc_->Record(object);
  if (!r) return 0;
  int message = 0;
  // With no batch already open, each pass starts from an empty list, so an object may move again
  // in the next. The last nonzero batch message is kept, but Settle's own takes precedence.
  int too = Settle([&] {
    Open();
    bool changed = Replace(r, true);
    if (int m = Close()) message = m;
    return changed;
  });
  return too ? too : message;
}

}  // namespace linkline
