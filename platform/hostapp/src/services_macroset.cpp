// Macro set files' host: the serialized form of objects the macro tool frames in a set file
// (HostMacroFileOp323 writes it, HostMacroFileOp322 builds objects from it) and the document's
// element list behind HV_302 (HostCall926, HostCall925). The format is written down in
// docs/host.md, "Serialized objects and the document's element list".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "edit_commands.h"
#include "hostapp/workspace.h"
#include "host/values.h"
#include "shapehub/element_list.h"

namespace hostapp {

using S = Host::State;

namespace {

// The value is written through memcpy in the machine's own byte order, so on a little-endian
// machine the stream opens with the bytes D, X, O, S.
constexpr uint32_t kStreamMagic = 0x534F5844;  // "DXOS"
constexpr uint32_t kStreamFormat = 1;
constexpr size_t kStreamHead = 16;            // magic, format, object count, top count
constexpr size_t kRecordFixed = sizeof(ObjectHeader) + 4;
constexpr int32_t kElementSize = 132;

// ---- the document's element list

HostElementList g_docList{};
HostElementStorage g_docStorage{};
// Owns the bytes that g_docList points at. Growing or clearing the vector can move them, so
// SyncDocList has to run after each change.
std::vector<uint8_t> g_docBytes;

// Fills the table slots that have no function here, so a call through one stops with a message
// instead of jumping through a null pointer.
void Missing() {
  std::fprintf(stderr, "the document's element list has no such slot\n");
  std::abort();
}

// The answer is in bytes, not elements: two elements give 264.
int32_t DocByteCount(HostElementList*) { return static_cast<int32_t>(g_docBytes.size()); }
void* DocData(HostElementStorage*) { return g_docBytes.empty() ? nullptr : g_docBytes.data(); }
void DocLock(HostElementStorage*) {}

// Built on the first call and then reused. The table is static because the list keeps its address
// in its slots field.
const HostElementSlot* DocListSlots() {
  static HostElementSlot slots[kElementListSlotCount];
  static bool made = false;
  if (!made) {
    for (auto& slot : slots) slot = &Missing;
    slots[HEL_BYTE_COUNT] = reinterpret_cast<HostElementSlot>(&DocByteCount);
    made = true;
  }
  return slots;
}

const HostElementSlot* DocStorageSlots() {
  static HostElementSlot slots[kElementListSlotCount];
  static bool made = false;
  if (!made) {
    for (auto& slot : slots) slot = &Missing;
    slots[HES_DATA] = reinterpret_cast<HostElementSlot>(&DocData);
    slots[HES_LOCK] = reinterpret_cast<HostElementSlot>(&DocLock);
    // The bytes sit in a vector that locking does not move, so lock and unlock share one empty
    // function.
    slots[HES_UNLOCK] = reinterpret_cast<HostElementSlot>(&DocLock);
    made = true;
  }
  return slots;
}

// Refreshes the view of g_docBytes that tools read. The count comes from the byte size, 396 / 132
// = 3, and the capacity equals it, so the list shows no spare room. The list and its storage
// object point at each other.
void SyncDocList() {
  g_docList.slots = DocListSlots();
  g_docList.elementSize = kElementSize;
  g_docList.count = static_cast<int32_t>(g_docBytes.size() / kElementSize);
  g_docList.capacity = g_docList.count;
  g_docList.storage = g_docBytes.empty() ? nullptr : g_docBytes.data();
  g_docStorage.slots = DocStorageSlots();
  g_docStorage.owner = &g_docList;
  g_docList.storageObject = &g_docStorage;
}

HostElementList* g_docListPointer = nullptr;

// A list of whole 132-byte records whose bytes are there.
bool WholeRecords(const HostElementList* list) {
  // The upper limit keeps count * 132 within int32_t: 2147483647 / 132 allows 16268815 elements.
  // Null storage passes just for an empty list.
  return list && list->elementSize == kElementSize && list->count >= 0 && list->count <= INT32_MAX / kElementSize &&
         (list->count == 0 || list->storage);
}

// ---- serialized objects

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

// Copied rather than read through a cast pointer, since a record that follows data of odd length
// starts at an unaligned address.
uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The objects the tops take with them (members, carried objects, chains), each once, in order.
std::vector<int16_t> StreamObjects(S& s, const std::vector<int16_t>& tops) {
  std::set<int16_t> seen;
  std::vector<int16_t> out;
  for (int16_t t : tops) CollectTree(s, t, seen, &out);
  return out;
}

// Block a receives the head, the tops' places and the records; block b receives each record's
// offset in a. Both must arrive empty, since an offset is simply a's size at that moment. With two
// tops the first record starts at 16 + 2 * 4 = 24.
bool Serialize(S& s, const std::vector<int16_t>& tops, std::vector<uint8_t>* a, std::vector<uint8_t>* b) {
  const std::vector<int16_t> objects = StreamObjects(s, tops);
  std::map<int16_t, uint32_t> index;  // object number -> 1-based place in the stream
  for (size_t i = 0; i < objects.size(); ++i) index[objects[i]] = static_cast<uint32_t>(i + 1);
  // An object outside the stream becomes 0, the mark for no reference, so a link to something not
  // taken along is cut rather than left naming an unrelated object.
  auto ref = [&](int16_t n) -> int16_t {
    auto it = index.find(n);
    return it == index.end() ? 0 : static_cast<int16_t>(it->second);
  };
  std::vector<int16_t> topIndexes;
  for (int16_t t : tops) {
    if (ref(t) == 0) return false;
    topIndexes.push_back(ref(t));
  }
  PutU32(*a, kStreamMagic);
  PutU32(*a, kStreamFormat);
  PutU32(*a, static_cast<uint32_t>(objects.size()));
  PutU32(*a, static_cast<uint32_t>(topIndexes.size()));
  // Tops are stored zero-based, while header references and group members are 1-based so that 0
  // can mean none.
  for (int16_t t : topIndexes) PutU32(*a, static_cast<uint32_t>(t - 1));
  for (int16_t n : objects) {
    PutU32(*b, static_cast<uint32_t>(a->size()));
    HostObject* o = FindObject(s, n);
    // A copy, so the renumbering below leaves the live object alone.
    ObjectHeader h = *o->header;
    const bool top = std::find(tops.begin(), tops.end(), n) != tops.end();
    // A top loses its parent even when that parent is in the stream; Rebuild gives it the
    // receiving group instead.
    h.parent = top ? 0 : ref(h.parent);
    h.attachedTo = ref(h.attachedTo);
    h.attachedObject = ref(h.attachedObject);
    h.attachedObject2 = ref(h.attachedObject2);
    std::vector<uint8_t> data = GetData(s, n);
    // A group's data is a 16-bit count and its members' numbers, so it is built again with stream
    // places. Members outside the stream are dropped and the count shrinks with them: three
    // remaining members make 2 + 2 * 3 = 8 bytes.
    if (h.kind == OBJ_GROUP) {
      std::vector<int16_t> members;
      for (int16_t m : ListMembers(s, n)) {
        if (ref(m)) members.push_back(ref(m));
      }
      data.assign(2 + 2 * members.size(), 0);
      const auto count = static_cast<int16_t>(members.size());
      std::memcpy(data.data(), &count, 2);
      if (!members.empty()) std::memcpy(data.data() + 2, members.data(), 2 * members.size());
      h.kindLong = static_cast<int32_t>(data.size());
    }
    // The header goes out as it lies in memory, so a change to ObjectHeader's layout also changes
    // the stream format.
    const auto* hb = reinterpret_cast<const uint8_t*>(&h);
    a->insert(a->end(), hb, hb + sizeof h);
    PutU32(*a, static_cast<uint32_t>(data.size()));
    a->insert(a->end(), data.begin(), data.end());
  }
  return a->size() <= INT32_MAX && b->size() <= INT32_MAX;
}

// The data pointer points into the caller's block and owns nothing, so the block must stay in
// place until Rebuild has copied the bytes.
struct Record {
  ObjectHeader header;
  const uint8_t* data;
  uint32_t length;
};

// Every count, length and reference checked before anything is built.
bool Parse(const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB, std::vector<Record>* records,
           std::vector<uint32_t>* tops) {
  if (!a || sizeA < kStreamHead || GetU32(a) != kStreamMagic || GetU32(a + 4) != kStreamFormat) return false;
  const uint32_t n = GetU32(a + 8), t = GetU32(a + 12);
  // Dividing the space left by the smallest record bounds the count without a multiplication that
  // could overflow. The limit of 32000 keeps each place within int16_t.
  if (n > (sizeA - kStreamHead) / kRecordFixed || n > 32000 || t > n) return false;
  if (sizeB != size_t{n} * 4 || (n && !b)) return false;
  size_t at = kStreamHead;
  if (sizeA - at < size_t{t} * 4) return false;
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < t; ++i, at += 4) {
    const uint32_t top = GetU32(a + at);
    // A top named twice would be listed twice in the receiving group.
    if (top >= n || !seen.insert(top).second) return false;
    tops->push_back(top);
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Each offset must equal the running position, so records follow one another without gaps or
    // overlap and b cannot lead the reader elsewhere.
    if (GetU32(b + 4 * size_t{i}) != at || sizeA - at < kRecordFixed) return false;
    Record r{};
    std::memcpy(&r.header, a + at, sizeof r.header);
    r.length = GetU32(a + at + sizeof r.header);
    at += kRecordFixed;
    // The length is compared with what is left, not added to the position, so a huge value cannot
    // wrap.
    if (r.length > sizeA - at) return false;
    r.data = a + at;
    at += r.length;
    // Places run from 1 to n and 0 stands for none, so references to later records pass as well.
    for (int16_t ref : {r.header.parent, r.header.attachedTo, r.header.attachedObject, r.header.attachedObject2}) {
      if (ref < 0 || static_cast<uint32_t>(ref) > n) return false;
    }
    if (r.header.kind == OBJ_GROUP) {
      int16_t count = 0;
      if (r.length < 2) return false;
      std::memcpy(&count, r.data, 2);
      if (count < 0 || r.length != 2 + 2 * static_cast<uint32_t>(count)) return false;
      for (int16_t k = 0; k < count; ++k) {
        int16_t m;
        std::memcpy(&m, r.data + 2 + 2 * k, 2);
        // Unlike a header reference, a member may not be 0, and a group may not list itself; i + 1
        // is its own place.
        if (m < 1 || static_cast<uint32_t>(m) > n || static_cast<uint32_t>(m) == i + 1) return false;
      }
    }
    records->push_back(r);
  }
  return at == sizeA;
}

// Objects made and not yet handed over go again, leaving no trace.
void Unmake(S& s, const std::vector<int16_t>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (HostObject* o = FindObject(s, *it)) {
      MemFree(s, o->data);
      s.objects.erase(*it);
      s.lowestFree = std::min<int16_t>(s.lowestFree, *it);
    }
  }
}

// 0 when the objects were built, the tops added to `group` in order; nonzero and nothing built
// otherwise.
int16_t Rebuild(S& s, const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB, int16_t group, int16_t* out) {
  std::vector<Record> records;
  std::vector<uint32_t> tops;
  HostObject* g = group > 2 ? FindObject(s, group) : nullptr;
  if (!g || g->header->kind != OBJ_GROUP || !Parse(a, sizeA, b, sizeB, &records, &tops)) return 1;
  const std::vector<int16_t> before = ListMembers(s, group);
  std::vector<int16_t> made;
  // The objects are all made before any is filled, because a record may refer to a later one whose
  // number must already exist.
  for (size_t i = 0; i < records.size(); ++i) {
    if (MemInjectFailure(s)) break;
    const int16_t n = NewObject(s, false);
    if (n < 0) break;
    made.push_back(n);
  }
  // Turns a stream place into a new object number: with made holding 12 and 15, place 2 gives 15
  // and 0 stays 0.
  auto number = [&](int16_t ref) -> int16_t { return ref > 0 ? made[static_cast<size_t>(ref - 1)] : 0; };
  bool ok = made.size() == records.size();
  for (size_t i = 0; ok && i < records.size(); ++i) {
    const Record& r = records[i];
    HostObject* o = FindObject(s, made[i]);
    *o->header = r.header;
    ObjectHeader& h = *o->header;
    h.parent = number(h.parent);
    h.attachedTo = number(h.attachedTo);
    h.attachedObject = number(h.attachedObject);
    h.attachedObject2 = number(h.attachedObject2);
    h.stackingPosition = 0;
    h.kindLong = static_cast<int32_t>(r.length);  // the data's length, whatever the bytes said
    // The block belongs to the caller, so the member places are translated in a copy.
    std::vector<uint8_t> data(r.data, r.data + r.length);
    if (h.kind == OBJ_GROUP) {
      for (size_t k = 2; k + 1 < data.size(); k += 2) {
        int16_t m;
        std::memcpy(&m, data.data() + k, 2);
        m = number(m);
        std::memcpy(data.data() + k, &m, 2);
      }
    }
    if (!data.empty()) ok = SetData(s, made[i], data.data(), static_cast<int64_t>(data.size()), HostMacroFileOp322.kNumber);
  }
  std::vector<int16_t> members = before;
  for (uint32_t t : tops) members.push_back(made.empty() ? 0 : made[t]);
  // Written once the objects are filled, so a failure before this point leaves the group's list
  // untouched.
  if (ok) ok = WriteMemberList(s, group, members);
  if (!ok) {
    Unmake(s, made);
    s.memError = mem::kMemFullErr;
    return 1;
  }
  for (uint32_t t : tops) FindObject(s, made[t])->header->parent = group;
  // Counts the tops alone; objects that came along inside them are not included.
  if (out) *out = static_cast<int16_t>(tops.size());
  s.memError = 0;
  return 0;
}

}  // namespace

namespace {
std::vector<uint8_t> g_keptA, g_keptB;  // the last document's clipboard, serialized
bool g_kept = false;
}  // namespace

// An empty clipboard (nothing copied here, or a paste that could not build the kept copies)
// leaves what is kept as it was.
void KeepClipboard(S& s) {
  if (s.clipboard.empty()) return;
  g_keptA.clear();
  g_keptB.clear();
  // A failed Serialize leaves g_kept false, so partly written blocks are not restored.
  g_kept = Serialize(s, s.clipboard, &g_keptA, &g_keptB);
}

void ForgetKeptClipboard(S&) {
  g_kept = false;
  g_keptA.clear();
  g_keptB.clear();
}

void RestoreKeptClipboard(S& s) {
  if (!g_kept || s.document.empty()) return;
  // Rebuild needs a group to put the tops in, so a temporary one is made here and disposed of
  // whether or not the objects could be built.
  const int16_t holder = NewObject(s, false);
  if (holder < 0) return;
  FindObject(s, holder)->header->kind = OBJ_GROUP;
  int16_t added = 0;
  if (WriteMemberList(s, holder, {}) && Rebuild(s, g_keptA.data(), g_keptA.size(), g_keptB.data(), g_keptB.size(), holder, &added) == 0) {
    for (int16_t m : ListMembers(s, holder)) {
      // The objects now belong to the clipboard, so their link to the holder is cut before the
      // holder goes.
      FindObject(s, m)->header->parent = 0;
      s.clipboard.push_back(m);
    }
    // Emptied first, so that the holder no longer lists the clipboard's objects when it is
    // disposed of.
    WriteMemberList(s, holder, {});
  }
  DisposeObject(s, holder);
}

// Returns the address of a pointer variable, not of the list, so the reader follows one more step.
// Both are refreshed on each request for HV_302, and without a document the pointer is null. Other
// selectors get a null address.
uint8_t* MacroSetValueStorage(S& s, int selector) {
  if (selector != HV_302) return nullptr;
  SyncDocList();
  g_docListPointer = s.document.empty() ? nullptr : &g_docList;
  return reinterpret_cast<uint8_t*>(&g_docListPointer);
}

void ForgetDocumentElements(S&) {
  g_docBytes.clear();
  g_docBytes.shrink_to_fit();
  // The list still holds the address of the released bytes until this call.
  SyncDocList();
}

std::vector<uint8_t> DocumentElementBytes(Host&) { return g_docBytes; }

int16_t RebuildSerializedObjects(S& s, const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB, int16_t group,
                                 int16_t* out) {
  return Rebuild(s, a, sizeA, b, sizeB, group, out);
}

void BindMacroSetServices() {
  Bind<HostMacroFileOp323>([](S& s, int16_t list, HostHandle* a) -> int16_t {
    HostObject* o = list > 2 ? FindObject(s, list) : nullptr;
    bool ok = false;
    uint32_t bHandle = static_cast<uint32_t>(ReadValue(s, HV_274, &ok));
    if (!o || o->header->kind != OBJ_GROUP || !a || !MemLive(*a) || !ok || !MemLive(bHandle)) return 1;
    std::vector<uint8_t> blockA, blockB;
    // Both blocks are finished in local vectors first, so a failure to serialize leaves the
    // caller's handles as they were.
    if (!Serialize(s, ListMembers(s, list), &blockA, &blockB)) return 1;
    uint32_t ha = *a;
    if (!MemResize(s, &ha, static_cast<int64_t>(blockA.size()), HostMacroFileOp323.kNumber)) return 1;
    *a = ha;
    if (!MemResize(s, &bHandle, static_cast<int64_t>(blockB.size()), HostMacroFileOp323.kNumber)) return 1;
    // The resize may have changed the handle, so it is put back in the value where
    // HostMacroFileOp322 looks for it.
    WriteValue(s, HV_274, bHandle);
    // Locked after both resizes, so no address is held while a block can still move.
    if (!blockA.empty()) std::memcpy(MemLock(*a), blockA.data(), blockA.size());
    if (!blockB.empty()) std::memcpy(MemLock(bHandle), blockB.data(), blockB.size());
    return 0;
  });
  Bind<HostMacroFileOp322>([](S& s, HostHandle a, int16_t group, int16_t* out) -> int16_t {
    bool ok = false;
    const uint32_t bHandle = static_cast<uint32_t>(ReadValue(s, HV_274, &ok));
    if (!MemLive(a) || !ok || !MemLive(bHandle)) return 1;
    return Rebuild(s, static_cast<const uint8_t*>(MemLock(a)), static_cast<size_t>(MemSize(a)),
                   static_cast<const uint8_t*>(MemLock(bHandle)), static_cast<size_t>(MemSize(bHandle)), group, out);
  });
  Bind<HostCall926>([](S&, void* list) -> int16_t { return WholeRecords(static_cast<HostElementList*>(list)) ? 1 : 0; });
  Bind<HostCall925>([](S& s, int16_t, void* list) {
    auto* l = static_cast<HostElementList*>(list);
    // The document's own list is refused as a source: a vector may not insert a range of its own
    // elements, because growing would invalidate the bytes being read.
    if (!WholeRecords(l) || s.document.empty() || l == &g_docList) return;
    const size_t bytes = static_cast<size_t>(l->count) * kElementSize;
    if (bytes) g_docBytes.insert(g_docBytes.end(), l->storage, l->storage + bytes);
    SyncDocList();
  });
}

}  // namespace hostapp
