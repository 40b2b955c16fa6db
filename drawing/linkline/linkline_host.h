// The connector core over the real host: the tool's objects read and written through host
// services, the attachment points and hit test of document objects, link records made and
// grown, line bounds, and the propagation's document (HostLinkDocument). The module and the
// benchmark use these; the tests drive them through the module.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geometry.h"
#include "host/services.h"
#include "linkline_geom.h"
#include "linkline_propagate.h"
#include "linkline_records.h"

namespace linkline {

// Sums and differences of coordinates from documents, held at the ends of the 32-bit range.
Fixed AddSat(Fixed a, Fixed b);
Fixed SubSat(Fixed a, Fixed b);
LongPt Offset(LongPt p, Fixed dv, Fixed dh);

// IsLinkObject on the host's objects (header, the document's object count at DocumentRecord +178).
bool IsLinkObject(int16_t object, int16_t subtype, bool strict = false);
// A smart line's data (a copy); false when `line` is not a smart line with a full block.
bool GetLineData(int16_t line, SmartLineData* out);
void PutLineData(int16_t line, const SmartLineData& data);
// The object's link record through its bounded chain walk, 0 when none (or the chain loops).
int16_t FindLinkRecord(int16_t object);
// The checked entries of a record (empty when it is inconsistent).
std::vector<LinkEntry> RecordEntries(int16_t record);
int16_t RecordOwner(int16_t record);
// Appends `member` at the end of `object`'s chain; false when the chain loops.
bool AppendToChain(int16_t object, int16_t member);
// Makes a tool object of `subtype` (unlinked from the layer for subtypes other than 1 and 2).
void MakeToolObject(int16_t object, int16_t subtype);
// Adds {line, code, end} to the object's link record, making the record when there is none.
// 0, or -1 when the host could not make or grow it.
int AttachLineEnd(int16_t object, int16_t line, int16_t end, int16_t code);

// Removes the first entry of `line` from the record; a record left empty leaves its owner's
// chain and goes (kind 4, disposed), except while `scanning` (the document scan keeps it).
void RemoveLinkEntry(int16_t record, int16_t line, bool scanning = false);
// Takes every link record and bounds follower off the owner's chain and disposes of them.
void DropLinkRecords(int16_t owner);

// The target an object offers: its bounds and kind (a smart line: the rectangle its ends span).
Target TargetOf(int16_t object);
LongPt AttachmentOf(int16_t object, int code);
// The object and code under `p` in the current layer (searched from the front), object 0 none.
Hit ObjectUnder(LongPt p);
// The same test of one object of the layer: its object and code under `p`, object 0 none.
Hit HitOne(int16_t object, LongPt p);

// The line's bounds from its data (ends, elbow, arrow segments, the objects it joins, the host's
// margins), stored in the host and in storedBounds.
void ComputeLineBounds(int16_t line);
// A record's bounds: the union of its lines and their records (its owner's when it has none).
void ComputeRecordBounds(int16_t record);
// The top-level parent of an object (itself when it has none).
int16_t TopLevel(int16_t object);
// Stacks a line under the objects a and b it joins (new and copied connectors alike).
void StackLine(int16_t line, int16_t a, int16_t b);
// The group and every member at any depth, each once (a stored group may hold itself); an
// object that is no group answers itself.
std::vector<int16_t> GroupTree(int16_t group);
// Whether both objects lie in one enclosing group.
bool ShareGroup(int16_t a, int16_t b);

// The propagation's document on the host.
class HostLinkDocument : public LinkDocument {
 public:
  bool GetLine(int32_t line, SmartLineData* out) override;
  void SetLine(int32_t line, const SmartLineData& data) override;
  int32_t Record(int32_t object) override;
  std::vector<LinkEntry> Entries(int32_t record) override;
  int32_t Owner(int32_t record) override;
  LongPt Attachment(int32_t object, int code) override;
  bool MoveObject(int32_t object, Fixed dh, Fixed dv) override;
  bool ShareGroup(int32_t a, int32_t b) override;
  std::vector<int32_t> MovedWith(int32_t object) override;
  // The list's room is a host block of 4-byte entries (256 bytes at the start), grown with
  // HostSetHandleSize and refused when HostMemError reports the growth failed.
  bool GrowUpdateList(size_t entries) override;
  // Lines and records whose ends or entries changed in this batch get their bounds afresh.
  void Touched(int32_t object) { touched_.push_back(object); }
  void Finish();

 private:
  std::vector<int32_t> touched_;
  HostHandle list_ = 0;
};

}  // namespace linkline
