// The connector tool's copy, deletion and conversion messages over the real host: the Copier of
// linkline_copy.h on the host's objects (HostCopyDocument), and the messages that drive it.
#pragma once

#include <cstdint>

#include "host/tool.h"
#include "linkline_copy.h"
#include "linkline_host.h"

namespace linkline {

// CopyDocument on the host, its propagation part that of HostLinkDocument.
class HostCopyDocument : public CopyDocument {
 public:
  explicit HostCopyDocument(Copier* copier) : copier_(copier) {}
  bool GetLine(int32_t line, SmartLineData* out) override { return link_.GetLine(line, out); }
  void SetLine(int32_t line, const SmartLineData& data) override;
  int32_t Record(int32_t object) override { return link_.Record(object); }
  std::vector<LinkEntry> Entries(int32_t record) override { return link_.Entries(record); }
  int32_t Owner(int32_t record) override { return link_.Owner(record); }
  LongPt Attachment(int32_t object, int code) override { return link_.Attachment(object, code); }
  bool MoveObject(int32_t object, Fixed dh, Fixed dv) override { return link_.MoveObject(object, dh, dv); }
  bool ShareGroup(int32_t a, int32_t b) override { return link_.ShareGroup(a, b); }
  bool GrowUpdateList(size_t entries) override { return link_.GrowUpdateList(entries); }

  int32_t ObjectCount() override;
  bool IsLink(int32_t object, int16_t subtype) override;
  bool RecordConsistent(int32_t record) override;
  int32_t ChainLink(int32_t object) override;
  bool HostCopying() override;
  int32_t Duplicate(int32_t line) override;
  bool AddEntry(int32_t object, const LinkEntry& entry) override;
  void SetEntries(int32_t record, const std::vector<LinkEntry>& entries) override;
  void SetOwner(int32_t record, int32_t owner) override;
  void Stack(int32_t line) override;
  void Refresh(const std::vector<int32_t>& objects) override;
  void Message(int number) override;
  void Beep() override;
  bool InDeletedHolder(int32_t object) override;
  int32_t Parent(int32_t object) override;
  void Dispose(int32_t object) override;
  void Unchain(int32_t previous, int32_t member) override;
  std::vector<int32_t> Members(int32_t object) override;
  ObjectHeader* Header(int32_t object) override;
  int32_t NewObject() override;
  std::vector<uint8_t> Data(int32_t object) override;
  bool SetData(int32_t object, const std::vector<uint8_t>& data) override;
  void SwapData(int32_t a, int32_t b) override;

  // The end of one message: the update list's block goes, touched lines get their bounds.
  void Finish() { link_.Finish(); }
  void (*show)(int) = nullptr;  // the tool's alerts
  bool recordsFailed = false;   // message 5 since the last TM_NOTIFY_157 (told the host, HostCall807)

 private:
  Copier* copier_;
  HostLinkDocument link_;
};

// The module's Dispatch calls this first. True when the message is one of the copy messages and
// was answered (TM_OBJECT_30, TM_OBJECT_31, TM_ATTACH_FILL, TM_LINK_DUPLICATE: a duplicated
// group's connectors become plain lines and polygons with their arrows and dash; TM_NOTIFY_157,
// TM_NOTIFY_158 with the snapshots they call for; TM_UNDO and TM_FORGET_UNDO of a snapshot, kind
// 2 in the record at HV_206); false for every
// other, after the copy fix-up that is due before TM_CURSOR, TM_OPEN_OBJECT, TM_TRACK_RESHAPE,
// TM_DRAW_OUTLINE and TM_DUPLICATED (the re-routing of a copied record). `message` shows the tool's alert n (its rate-limited messages).
bool CopyMessage(int32_t msg, ToolParams* pb, int32_t* result, void (*message)(int));

// The tool has just made `line` (its creation is the tool's step, kind 60): the next
// TM_NOTIFY_157 / TM_NOTIFY_158 bracket records it as the undo of kind 1.
void MarkCreation(int16_t line);
// Joins up a link record or a smart line the host put back into the drawing (the undo of a
// delete): a record's entry whose line lost its end there (freed when the owner was deleted)
// gives the end back, an entry whose line is gone or names another object goes; a line's end
// on an object whose record does not list it is entered there (the code the end lies on), or
// freed with message 5 when it cannot be. Consistent objects are left as they are.
void Rejoin(int16_t object, void (*message)(int));
// The document scan is due (a copied group tracker, a copied object of another subtype): it runs
// at the next TM_DRAW_OUTLINE, before the copy fix-up.
void RequestScan();

}  // namespace linkline
