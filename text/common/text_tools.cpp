// The text tools' shared routines (text_tools.h).
#include "text_tools.h"

#include <algorithm>
#include <cstring>

#include "host/document.h"
#include "host/object.h"
#include "host/text.h"
#include "host/values.h"

namespace texttools {

// The old value lives with the caller, so each opening needs its own variable and a closing with
// that same one; a second opening into it would overwrite the saved value with 1.
void OpenTextEditStep(int16_t* saved) {
  HostSetValueShort(HV_TEXT_EDIT_FLAG, -1);
  *saved = HostGetValueShort(HV_SETTING_13);
  HostSetValueShort(HV_SETTING_13, 1);
}

void CloseTextEditStep(const int16_t* saved) {
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 0);
  HostSetValueShort(HV_SETTING_13, *saved);
}

HostHandle* EditSlot() {
  auto* d = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  return d ? reinterpret_cast<HostHandle*>(d + doc::kTextEdit) : nullptr;
}

// Read afresh from the document on each call; without a document it is 0, which EditField and
// SetEditField accept.
HostHandle EditRecord() {
  auto* d = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  return d ? DocGet<HostHandle>(d, doc::kTextEdit) : 0;
}

int32_t EditField(HostHandle record, size_t offset) {
  int32_t v = 0;
  // The size test covers a whole TextEditRecord, not the offset, so the caller must pass an offset
  // at least four bytes before the record's end.
  if (record && HostGetHandleSize(record) >= static_cast<int32_t>(sizeof(TextEditRecord))) {
    std::memcpy(&v, static_cast<const uint8_t*>(HostLockHandle(record)) + offset, sizeof v);
  }
  return v;
}

void SetEditField(HostHandle record, size_t offset, int32_t value) {
  if (record && HostGetHandleSize(record) >= static_cast<int32_t>(sizeof(TextEditRecord))) {
    std::memcpy(static_cast<uint8_t*>(HostLockHandle(record)) + offset, &value, sizeof value);
  }
}

std::string EditRecordText(HostHandle record) {
  const int32_t n = EditField(record, offsetof(TextEditRecord, textLength));
  const auto chars = static_cast<HostHandle>(EditField(record, offsetof(TextEditRecord, text)));
  if (!chars || n <= 0) return {};
  // The recorded length may exceed the block: a length of 300 over a 256-byte block gives 256
  // characters.
  const int32_t have = std::min(n, HostGetHandleSize(chars));
  if (have <= 0) return {};
  return std::string(static_cast<const char*>(HostLockHandle(chars)), static_cast<size_t>(have));
}

int16_t TextObjectOf(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return -1;
  if (h->kind == OBJ_TEXT) return object;
  // Goes one step only and does not check the child's kind; StoredText does that itself.
  return h->attachedObject > 0 ? h->attachedObject : -1;
}

std::string StoredText(int16_t object) {
  const int16_t t = TextObjectOf(object);
  const ObjectHeader* h = t > 0 ? HostGetObjectHeader(t) : nullptr;
  const auto* d = h && h->kind == OBJ_TEXT ? static_cast<const uint8_t*>(HostGetObjectData(t)) : nullptr;
  // The header's long at +22 is the data's size.
  if (!d || h->kindLong < static_cast<int32_t>(kTextCharsOffset)) return {};
  int32_t n = 0;
  std::memcpy(&n, d + 18, sizeof n);
  if (n <= 0) return {};
  // With a 38-byte header, 48 bytes of data and a stored length of 25 give 10 characters, so the
  // copy stays inside the data.
  n = std::min(n, h->kindLong - static_cast<int32_t>(kTextCharsOffset));
  return std::string(reinterpret_cast<const char*>(d + kTextCharsOffset), static_cast<size_t>(n));
}

bool SelectionIs(int32_t start, int32_t end) {
  const HostHandle r = EditRecord();
  // Without a record both fields read 0, so only the range (0, 0) matches then.
  return EditField(r, offsetof(TextEditRecord, selStart)) == start && EditField(r, offsetof(TextEditRecord, selEnd)) == end;
}

// The bytes are copied, so later edits leave them alone. Where there is no text or no data, `data`
// stays empty and RestoreText does nothing.
SavedText SaveText(int16_t listed) {
  SavedText v;
  v.listed = listed;
  v.text = TextObjectOf(listed);
  const ObjectHeader* h = v.text > 0 ? HostGetObjectHeader(v.text) : nullptr;
  const auto* d = h ? static_cast<const uint8_t*>(HostGetObjectData(v.text)) : nullptr;
  if (d && h->kindLong > 0) v.data.assign(d, d + h->kindLong);
  if (h) HostGetObjectBounds(&v.bounds, v.text);
  return v;
}

void RestoreText(const SavedText& saved) {
  if (saved.text <= 0 || saved.data.empty()) return;
  HostSetObjectData(saved.text, saved.data.data(), static_cast<int32_t>(saved.data.size()));
  HostSetObjectBounds(&saved.bounds, saved.text);
  // Starts from the listed object, not its text child, because the listed one is what may sit in a
  // group.
  UpdateOutermostGroup(saved.listed);
}

int16_t ObjectList::at(int32_t i) const {
  // An index outside the list gives -1, which callers can tell from an object number.
  if (!handle || i < 0 || i >= count) return -1;
  int16_t n = -1;
  std::memcpy(&n, static_cast<const uint8_t*>(HostLockHandle(handle)) + 2 * i, sizeof n);
  return n;
}

void FreeList(ObjectList* list) {
  if (list->handle) HostFreeHandle(list->handle);
  // Zeroing the handle makes a repeated call harmless and lets Start reuse the list.
  list->handle = 0;
  list->count = 0;
}

namespace {

constexpr int32_t kFirstSize = 120;  // room for 60 numbers
constexpr int32_t kGrowStep = 50;    // numbers added between two resizes

// Appends one number; false when the list could not grow.
bool Append(ObjectList* list, int16_t object) {
  // The block grows before it is full: it starts with room for 60, at 50 entries it becomes 1 *
  // 100 + 120 = 220 bytes (110 numbers), at 100 entries 320 bytes (160 numbers).
  if (list->count > 0 && list->count % kGrowStep == 0) {
    HostSetHandleSize(&list->handle, (list->count / kGrowStep) * 100 + kFirstSize);
    if (HostMemError() != 0) return false;
  }
  // Locked only after the resize, which may have moved the block.
  std::memcpy(static_cast<uint8_t*>(HostLockHandle(list->handle)) + 2 * list->count, &object, sizeof object);
  ++list->count;
  return true;
}

// The object, or each member of a group, depth first.
bool Add(ObjectList* list, int16_t object, int depth) {
  HostBusyTick();
  const ObjectHeader* h = HostGetObjectHeader(object);
  // An object without a header is skipped, not an error: false is kept for a list that could not
  // grow, and it stops the whole collection.
  if (!h) return true;
  if (h->kind == OBJ_TEXT || HostObjectHasText(object) != 0) return Append(list, object);
  // The depth limit ends the recursion should a group contain itself; deeper members are left out
  // without failing.
  if (h->kind != OBJ_GROUP || depth > 64) return true;
  const int16_t n = HostGetListItem(object, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    if (!Add(list, HostGetListItem(object, i), depth + 1)) return false;
  }
  return true;
}

bool Start(ObjectList* list) {
  // Collecting into a list already in use frees its old block first.
  FreeList(list);
  list->handle = HostAllocHandle(kFirstSize, kHandleRelocatable);
  return list->handle != 0;
}

bool Finish(ObjectList* list, bool ok) {
  if (!ok) FreeList(list);
  return ok;
}

}  // namespace

bool CollectDocument(ObjectList* list) {
  if (!Start(list)) return false;
  auto* d = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  // No document counts as success with an empty list.
  if (!d) return Finish(list, true);
  HostStoreLayer(DocGet<int16_t>(d, doc::kCurrentLayer));
  const int16_t layers = DocGet<int16_t>(d, doc::kLayerCount);
  const HostHandle table = DocGet<HostHandle>(d, doc::kLayerTable);
  for (int16_t l = 0; l < layers && table; ++l) {
    if (static_cast<int32_t>((l + 1) * sizeof(LayerRecord)) > HostGetHandleSize(table)) break;
    LayerRecord r;
    // The layer record and each object number are copied out before Add runs, since Add calls the
    // host and may resize a block, after which a pointer into host memory could be stale.
    std::memcpy(&r, static_cast<const uint8_t*>(HostLockHandle(table)) + l * sizeof(LayerRecord), sizeof r);
    for (int32_t i = 1; i < r.objectCount && r.objectList; ++i) {
      // Entry i ends at byte 2 * (i + 1), so entry 3 needs 8 bytes; a count larger than the block
      // ends this layer's loop, and the next layer still follows.
      if (2 * (i + 1) > HostGetHandleSize(r.objectList)) break;
      int16_t object = 0;
      std::memcpy(&object, static_cast<const uint8_t*>(HostLockHandle(r.objectList)) + 2 * i, sizeof object);
      if (!Add(list, object, 0)) return Finish(list, false);
    }
  }
  return Finish(list, true);
}

// Nothing removes duplicates: an object given twice, or given along with its group, is listed
// twice.
bool CollectObjects(ObjectList* list, const int16_t* objects, int32_t n) {
  if (!Start(list)) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!Add(list, objects[i], 0)) return Finish(list, false);
  }
  return Finish(list, true);
}

bool CollectSelection(ObjectList* list) {
  if (!Start(list)) return false;
  const int16_t n = HostGetListItem(1, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    if (!Add(list, HostGetListItem(1, i), 0)) return Finish(list, false);
  }
  return Finish(list, true);
}

void UpdateOutermostGroup(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  int16_t at = object;
  int16_t parent = h->parent;
  if (parent <= 0) {
    if (h->kind == OBJ_GROUP) HostUpdateObjectBounds(object);
    return;
  }
  // Climbs while the parent is a group: for text 5 in group 8 in group 9, `at` goes 5, 8, 9 and
  // only 9 is updated. The guard ends the climb if the parent links form a loop.
  for (int guard = 0; parent > 0 && guard < 256; ++guard) {
    const ObjectHeader* p = HostGetObjectHeader(parent);
    if (!p || p->kind != OBJ_GROUP) break;
    at = parent;
    parent = p->parent;
  }
  HostUpdateObjectBounds(at);
}

}  // namespace texttools
