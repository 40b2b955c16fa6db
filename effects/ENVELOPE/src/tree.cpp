// The object tree of an enveloped object: finding the envelope on the target's attached-to
// chain, taking the tree apart and putting it back, refitting it after the host moved the
// target, and the handle object with its record.
//
// Trees come from stored documents, so every walk is bounded and every operation checks all it
// needs before it writes anything: a failed operation leaves every header and data block as it
// was.
#include <algorithm>
#include <cstring>
#include <vector>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/chain.h"
#include "host/services.h"

namespace envelope {
namespace {

ObjectHeader* Header(int16_t object) { return ObjectOf(object); }

bool IsText(int16_t object) {
  const ObjectHeader* h = Header(object);
  return h && h->kind == OBJ_TEXT;
}

// The chain above `object` by the host's chain rule, in order; false when the chain loops, is
// longer than the host ever makes one, or names an object that has no header.
bool ChainAbove(int16_t object, std::vector<int16_t>* members) {
  std::vector<bool> seen(32768, false);
  const ObjectHeader* h = Header(object);
  if (!h || object < 0) return false;
  seen[static_cast<size_t>(object)] = true;
  int16_t current = object;
  for (;;) {
    const int16_t next = h->attachedTo;
    if (next < 3) return true;
    const ObjectHeader* nh = Header(next);
    if (!nh) return false;
    if (!hostchain::FollowsInChain(current, next, nh)) return true;
    if (seen[static_cast<size_t>(next)]) return false;
    if (static_cast<int>(members->size()) >= hostchain::kMaxChainLength) return false;
    seen[static_cast<size_t>(next)] = true;
    members->push_back(next);
    current = next;
    h = nh;
  }
}

// Q's point count when its data holds the points (and, with `trailer`, the trailer after them).
bool EnvelopeCount(int16_t envelope, bool trailer, int32_t* count) {
  const ObjectHeader* h = Header(envelope);
  const auto* list = static_cast<const PointList*>(HostGetObjectData(envelope));
  if (!h || !list || h->kindLong < 8 || list->count < 0) return false;
  const int64_t need = PointListSize(list->count) + (trailer ? kTrailerBytes : 0);
  if (need > h->kindLong || need > INT32_MAX) return false;
  *count = list->count;
  return true;
}

uint8_t* TrailerOf(int16_t envelope, int32_t count) {
  return static_cast<uint8_t*>(HostGetObjectData(envelope)) + PointListSize(count);
}

}  // namespace

void FitBetween(int16_t object, const LongRect& from, const LongRect& to) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  HostMapRect(&r, &from, &to);
  HostFitObjectToRect(object, &r, 1);
}

bool ReadTrailer(int16_t envelope, EnvelopeTrailer* out) {
  int32_t count = 0;
  if (!EnvelopeCount(envelope, true, &count)) return false;
  std::memcpy(out, TrailerOf(envelope, count), kTrailerBytes);
  return true;
}

bool ChainOf(int16_t object, std::vector<int16_t>* members) {
  members->clear();
  return ChainAbove(object, members);
}

int16_t FindEnvelope(int16_t object) {
  std::vector<int16_t> chain;
  if (!ChainAbove(object, &chain)) return 0;
  for (int16_t n : chain) {
    const ObjectHeader* h = Header(n);
    if (h->kind == OBJ_TOOL && h->owner == kSignature) return n;
  }
  return 0;
}

int Classify(int16_t object, int16_t* holder) {
  std::vector<int16_t> chain;
  if (!ChainAbove(object, &chain)) return 0;
  for (int16_t n : chain) {
    if (Header(n)->owner == kSignature) {
      if (holder) *holder = n;
      return 1;
    }
  }
  return 2;
}

bool Detach(int16_t target, Tree* tree, EnvelopeTrailer* trailer) {
  // Everything is tested first: a failed detach must not orphan R and P or cut S off.
  const int16_t q = FindEnvelope(target);
  ObjectHeader* ht = Header(target);
  ObjectHeader* hq = Header(q);
  if (!ht || !hq) return false;
  const int16_t r = hq->attachedObject, p = hq->attachedObject2, s = ht->attachedObject;
  if (r < 2 || p < 2 || !Header(r) || !Header(p)) return false;
  int32_t count = 0;
  if (!EnvelopeCount(q, true, &count)) return false;
  std::vector<int16_t> chain;
  if (!ChainAbove(target, &chain)) return false;
  int16_t below = target;  // the object whose attached-to names Q
  for (int16_t n : chain) {
    if (n == q) break;
    below = n;
  }
  EnvelopeTrailer out{};
  std::memcpy(&out, TrailerOf(q, count), kTrailerBytes);
  if (HostSetObjectDataSize(q, static_cast<int32_t>(PointListSize(count)), 0) < 0) return false;

  ht = Header(target);
  hq = Header(q);
  hq->attachedObject = 0;
  hq->attachedObject2 = 0;
  ht->attachedObject = 0;
  hq->link = target;
  Header(r)->link = q;
  // Carried no more, R and P must not look like the foot of a chain leading to Q.
  Header(r)->attachedTo = 0;
  Header(p)->attachedTo = 0;
  if (IsText(s) || ht->kind == OBJ_GROUP) ht->owner = 0;
  Header(below)->attachedTo = hq->attachedTo;
  hq->attachedTo = 0;
  hq->kind = OBJ_CURVE;

  *tree = Tree{target, q, r, p, s};
  *trailer = out;
  return true;
}

namespace {

void KeepObject(int16_t object, int depth, std::vector<KeptObject>* kept) {
  const ObjectHeader* h = Header(object);
  if (!h || object < 3 || depth > 64) return;
  for (const KeptObject& k : *kept) {
    if (k.object == object) return;
  }
  KeptObject k{object, *h, {}};
  const int32_t size = HostGetObjectDataSize(object);
  if (const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object)); data && size > 0) {
    k.data.assign(data, data + size);
  }
  kept->push_back(std::move(k));
  if (h->kind == OBJ_GROUP) {
    const int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) KeepObject(HostGetListItem(object, i), depth + 1, kept);
  }
}

}  // namespace

std::vector<KeptObject> KeepTree(int16_t target) {
  std::vector<KeptObject> kept;
  KeepObject(target, 0, &kept);
  std::vector<int16_t> chain;
  if (ChainAbove(target, &chain)) {
    for (int16_t n : chain) KeepObject(n, 0, &kept);
  }
  if (const int16_t q = FindEnvelope(target); const ObjectHeader* hq = Header(q)) {
    const int16_t r = hq->attachedObject, p = hq->attachedObject2;
    for (int16_t n : {r, p}) KeepObject(n, 0, &kept);
  }
  if (const ObjectHeader* ht = Header(target)) KeepObject(ht->attachedObject, 0, &kept);
  return kept;
}

void PutBack(const std::vector<KeptObject>& kept) {
  for (const KeptObject& k : kept) {
    ObjectHeader* h = Header(k.object);
    if (!h) continue;
    // A block of the same size is written in place: putting back needs no memory then.
    auto* data = static_cast<uint8_t*>(HostGetObjectData(k.object));
    if (data && HostGetObjectDataSize(k.object) == static_cast<int32_t>(k.data.size())) {
      std::memcpy(data, k.data.data(), k.data.size());
    } else {
      HostSetObjectData(k.object, k.data.data(), static_cast<int32_t>(k.data.size()));
    }
    h = Header(k.object);
    *h = k.header;
  }
}

bool Attach(const Tree& tree, EnvelopeTrailer* trailer) {
  const int16_t t = tree.target, q = tree.envelope, r = tree.reference, p = tree.source, s = tree.kept;
  if (!Header(t) || !Header(q) || !Header(r) || !Header(p) || (s >= 2 && !Header(s))) return false;
  if (q == t || r == q || p == q) return false;
  int32_t count = 0;
  if (!EnvelopeCount(q, false, &count)) return false;
  // T is classified before anything is written: a target another envelope holds keeps its
  // attached object.
  int16_t holder = 0;
  const int kind = Classify(t, &holder);
  if (kind == 0 || (kind == 1 && holder != q)) return false;
  std::vector<int16_t> chain;
  if (!ChainAbove(t, &chain)) return false;
  const bool insert = kind == 2;
  for (int16_t n : chain) {
    if (insert && n == q) return false;  // Q on the chain without being its envelope
  }
  const int16_t top = chain.empty() ? t : chain.back();
  // Inserted, Q must be what the host's chain rule finds above the top: out of every layer and
  // group, and not carrying the top.
  const ObjectHeader* hq0 = Header(q);
  if (insert && (hq0->stackingPosition != 0 || hq0->parent != 0 || r == top || p == top)) return false;
  if (HostSetObjectDataSize(q, static_cast<int32_t>(PointListSize(count) + kTrailerBytes), 0) < 0) return false;

  ObjectHeader* ht = Header(t);
  ObjectHeader* hq = Header(q);
  hq->link = t;
  Header(r)->link = q;
  ht->attachedObject = s;
  hq->attachedObject2 = p;
  hq->attachedObject = r;
  // What Q carries names it, so the host disposes and copies R and P with the tree.
  Header(r)->attachedTo = q;
  Header(p)->attachedTo = q;
  if (insert) {
    ObjectHeader* htop = Header(top);
    hq->attachedTo = htop->attachedTo;
    hq->owner = kSignature;
    hq->kind = OBJ_TOOL;
    htop->attachedTo = q;
  }
  ht->param1 = 0;
  ht->param2 = 0;
  ht->host58 = 0;
  ht->host60 = 0;
  if (IsText(s) || ht->kind == OBJ_GROUP) ht->owner = kSignature;
  HostGetObjectBounds(&trailer->bounds, t);
  trailer->pointBounds = PointBounds(t);
  std::memcpy(TrailerOf(q, count), trailer, kTrailerBytes);
  return true;
}

bool Refit(int16_t target) {
  Tree tree;
  EnvelopeTrailer trailer{};
  if (!Detach(target, &tree, &trailer)) return false;
  const bool rebuilt = RefitDetached(tree, trailer);
  return Attach(tree, &trailer) && rebuilt;
}

bool RefitDetached(const Tree& tree, const EnvelopeTrailer& trailer) {
  const LongRect from = trailer.pointBounds, to = PointBounds(tree.target);
  FitBetween(tree.envelope, from, to);
  if (const ObjectHeader* hs = Header(tree.kept)) {
    if (hs->kind == OBJ_GROUP) {
      const int16_t n = HostGetListItem(tree.kept, kListCount);
      for (int16_t i = 0; i < n; ++i) {
        const int16_t member = HostGetListItem(tree.kept, i);
        if (member >= 3 && member != tree.kept) FitBetween(member, from, to);
      }
      HostUpdateObjectBounds(tree.kept);
    } else {
      FitBetween(tree.kept, from, to);
    }
  }
  const EnvelopeOutline outline = InitialOutline(PointBounds(tree.source));
  const bool rebuilt = HostSetObjectData(tree.reference, &outline, kOutlineBytes) >= 0;
  if (rebuilt) HostUpdateCurveBounds(tree.reference);
  return rebuilt;
}

bool ReadRecord(int16_t handleObject, RecordView* out) {
  const ObjectHeader* hd = Header(handleObject);
  const void* data = HostGetObjectData(handleObject);
  if (!hd || !data || hd->kindLong < 4) return false;
  HostHandle handle = 0;
  std::memcpy(&handle, data, 4);
  if (handle == 0 || HostGetHandleSize(handle) < kRecordBytes) return false;
  auto* record = static_cast<EnvelopeRecord*>(HostLockHandle(handle));
  if (!record) return false;
  const ObjectHeader* hq = Header(record->envelope);
  *out = RecordView{handle, record, record->envelope, hq ? hq->link : static_cast<int16_t>(0), record->mode};
  return true;
}

int16_t MakeHandleObject(int16_t envelope, int16_t mode, int16_t kind) {
  if (!Header(envelope)) return 0;
  HostLinkObjectAt(envelope, kStackFront);
  // The copy must not take Q's chain, R or P with it.
  ObjectHeader* hq = Header(envelope);
  int16_t links[4];
  std::memcpy(links, &hq->attachedTo, sizeof links);
  std::memset(&hq->attachedTo, 0, sizeof links);
  const int16_t d = HostDuplicateObject(envelope);
  hq = Header(envelope);
  std::memcpy(&hq->attachedTo, links, sizeof links);
  HostUnlinkObject(envelope);
  ObjectHeader* hd = Header(d);
  if (d < 3 || !hd) return 0;
  if (hd->kindLong < 4 || !HostGetObjectData(d)) {
    HostDisposeObject(d);
    return 0;
  }
  const HostHandle handle = HostAllocHandle(kRecordBytes, kHandleFlags);
  auto* record = handle ? static_cast<EnvelopeRecord*>(HostLockHandle(handle)) : nullptr;
  if (!record) {
    if (handle) HostFreeHandle(handle);
    HostDisposeObject(d);
    return 0;
  }
  std::memset(record, 0, kRecordBytes);
  m.handleRecords.push_back(handle);
  record->envelope = envelope;
  record->signature = kSignature;
  record->mode = mode;
  record->saved.head.host0 = static_cast<uint16_t>(kind);
  hd = Header(d);
  hd->flags = static_cast<uint16_t>(hd->flags | kHandleObjectFlag);
  hd->kind = OBJ_CURVE;
  std::memcpy(HostGetObjectData(d), &handle, 4);
  return d;
}

void ForgetHandleRecord(uint32_t handle) {
  auto& records = m.handleRecords;
  records.erase(std::remove(records.begin(), records.end(), handle), records.end());
}

void FreeHandleRecords() {
  for (uint32_t handle : m.handleRecords) HostFreeHandle(handle);
  m.handleRecords.clear();
}

bool StoreMode(int16_t handleObject, int16_t mode) {
  if (mode < kStraightLine || mode > kBezierMode) return false;
  RecordView view;
  if (!ReadRecord(handleObject, &view)) return false;
  view.record->mode = mode;
  int32_t count = 0;
  if (EnvelopeCount(view.envelope, true, &count)) {
    std::memcpy(TrailerOf(view.envelope, count) + offsetof(EnvelopeTrailer, mode), &mode, 2);
  }
  return true;
}

}  // namespace envelope
