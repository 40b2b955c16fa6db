// Link propagation: when a line end or an attached object moves, the lines that end on it are
// re-placed, constrained kinds push the object at their other end, and one batch's update list
// ({object, flags}) stops every cycle at the first repeated (object, flag) pair. The document is
// reached through LinkDocument, which the tool implements over the host and tests over a model.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/geometry.h"
#include "linkline_records.h"

namespace linkline {

class LinkDocument {
 public:
  virtual ~LinkDocument() = default;
  virtual bool GetLine(int32_t line, SmartLineData* out) = 0;  // false: not a smart line
  virtual void SetLine(int32_t line, const SmartLineData& data) = 0;
  // The object's link record (0: none) and its entries (empty when none or inconsistent).
  virtual int32_t Record(int32_t object) = 0;
  virtual std::vector<LinkEntry> Entries(int32_t record) = 0;
  virtual int32_t Owner(int32_t record) = 0;
  virtual LongPt Attachment(int32_t object, int code) = 0;
  // Moves the object's top-level parent; false when the host refuses (a locked object).
  virtual bool MoveObject(int32_t object, Fixed dh, Fixed dv) = 0;
  virtual bool ShareGroup(int32_t, int32_t) { return false; }
  // The objects a MoveObject of `object` takes along besides it (the other members, at any
  // depth, of the group it moves), whose lines are placed again after the move.
  virtual std::vector<int32_t> MovedWith(int32_t) { return {}; }
  // The update list grows by 64 entries at a time; false refuses the growth.
  virtual bool GrowUpdateList(size_t) { return true; }
};

constexpr uint16_t kPlacedStart = 1;
constexpr uint16_t kPlacedEnd = 2;
constexpr uint16_t kMovedWhole = 3;

class Propagator {
 public:
  explicit Propagator(LinkDocument* doc) : doc_(doc) {}

  void Open();
  // Closes one level; the outermost close answers the pending message (0 none).
  int Close();

  // Places one end (0 start, 1 end) of `line` at `point`; answers whether an end changed.
  bool PlaceEnd(int32_t line, int end, LongPt point, bool propagate);
  // Re-places every line of `record` at its owner's attachment points.
  bool Replace(int32_t record, bool propagate);
  // Moves a line by (dh, dv) with both its ends.
  void MoveLine(int32_t line, Fixed dh, Fixed dv);
  // Settles after `object` moved: re-places its record until nothing changes (10 passes at most).
  int SettleObject(int32_t object);

  // What AddSelectionToUpdateListProc does for each object the host moves itself: enters it with
  // flag 3 in the open batch, so that nothing pulls it again.
  bool AddToUpdateList(int32_t object) { return depth_ > 0 && Enter(object, kMovedWhole); }

  int pending() const { return pending_; }
  uint16_t FlagsOf(int32_t object) const;

 private:
  // Enters `object` with `flag`; false when it already carries it (or 1/2 for flag 3) or the
  // list cannot grow.
  bool Enter(int32_t object, uint16_t flag);
  void Pull(int32_t object, int32_t line, const LinkEntry& entry);

  struct Item {
    int32_t object;
    uint16_t flags;
  };
  LinkDocument* doc_;
  std::vector<Item> list_;
  std::unordered_map<int32_t, size_t> index_;  // object -> its place in list_
  size_t capacity_ = 0;
  int depth_ = 0;
  int pending_ = 0;
};

}  // namespace linkline
