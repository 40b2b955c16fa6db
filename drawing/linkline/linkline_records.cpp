#include "linkline_records.h"

#include <cstring>
#include <vector>

#include "host/services.h"

namespace linkline {

bool IsLinkHeader(const ObjectHeader* header, int32_t number, int32_t objectCount, int16_t subtype, bool strict) {
  if (!header || number <= 0 || number >= objectCount) return false;
  int kind = header->kind;
  if (strict) {
    if (kind != kToolKind) return false;
  } else {
    if (kind > 100) kind -= 100;
    if (kind != kToolKind) return false;
  }
  if ((header->owner & 0xFFFF) != kSignatureLow || (header->owner >> 16) != kSignatureHigh) return false;
  return subtype == kAnySubtype || header->link == subtype;
}

LinkRecordView ReadLinkRecord(const uint8_t* data, size_t size) {
  LinkRecordView v;
  if (!data || size < sizeof(LinkRecordHead)) return v;
  LinkRecordHead head;
  std::memcpy(&head, data, sizeof head);
  v.count = head.count;
  v.owner = head.owner;
  v.entries = reinterpret_cast<const LinkEntry*>(data + sizeof head);
  v.consistent = head.count >= 0 && sizeof head + sizeof(LinkEntry) * static_cast<size_t>(head.count) <= size;
  return v;
}

int FindLinkEntry(const LinkRecordView& record, int16_t line, LinkEntry* out) {
  if (!record.consistent) return -1;
  int found = -1;
  for (int i = record.count - 1; i >= 0; --i) {
    LinkEntry e;
    std::memcpy(&e, record.entries + i, sizeof e);
    if (e.line == line) {
      found = i;
      if (out) *out = e;
    }
  }
  return found;
}

bool ReadSmartLine(const uint8_t* data, size_t size, SmartLineData* out) {
  if (!data || size < sizeof(SmartLineData)) return false;
  std::memcpy(out, data, sizeof *out);
  return true;
}

namespace {

// Walks from `object` along `next`, calling `visit` on every member after the first; stops when
// `visit` says so. False when the chain repeats an object or outruns the object count.
template <typename Visit>
bool WalkChain(int32_t object, int32_t objectCount, const ChainNext& next, Visit visit) {
  if (objectCount <= 0) return false;
  std::vector<bool> seen(static_cast<size_t>(objectCount), false);
  int32_t x = object;
  if (x > 0 && x < objectCount) seen[static_cast<size_t>(x)] = true;
  for (int32_t steps = 0; steps <= objectCount; ++steps) {
    int32_t n = next(x);
    if (n <= 0) return visit(x, true), true;
    if (n >= objectCount || seen[static_cast<size_t>(n)]) return false;
    seen[static_cast<size_t>(n)] = true;
    if (visit(n, false)) return true;
    x = n;
  }
  return false;
}

}  // namespace

int32_t FindRecordInChain(int32_t object, int32_t objectCount, const ChainNext& next, const ChainTest& isRecord) {
  // The walk goes on past the record to the chain's end, so that a loop anywhere is seen.
  int32_t found = 0;
  bool whole = WalkChain(object, objectCount, next, [&](int32_t x, bool last) {
    if (!last && !found && isRecord(x)) found = x;
    return last;
  });
  // A chain that loops counts as having no record, even when one was passed on the way: the
  // record of such a chain cannot be trusted to belong to this object.
  if (!whole) return 0;
  return found;
}

int32_t ChainTail(int32_t object, int32_t objectCount, const ChainNext& next) {
  int32_t tail = 0;
  bool whole = WalkChain(object, objectCount, next, [&](int32_t x, bool last) {
    if (last) tail = x;
    return last;
  });
  return whole ? tail : 0;
}

// {kind, count, size}: 7 longs, 9 words, 2 kept bytes, 12 a long, 5 a host sub-template, 0x7F end.
const uint8_t kSmartLineSwapTemplate[35] = {
    7, 8, 0, 0, 0,      // eight 32-bit values: start, end, stored bounds
    9, 4, 0, 0, 0,      // self, start object, end object, kind
    2, 1, 0, 0, 0,      // the link value
    12, 2, 0, 0, 0,     // dash and arrow flags unchanged
    5, 1, 0, 23, 0,     // the dash record
    5, 1, 0, 22, 0,     // the arrow record
    0x7F, 1, 0, 0, 0,
};
const uint8_t kLinkEntrySwapTemplate[20] = {
    9, 1, 0, 0, 0,   // line
    12, 2, 0, 0, 0,  // code (the high byte is cleared afterwards)
    9, 1, 0, 0, 0,   // end
    0x7F, 1, 0, 0, 0,
};

void SwapSmartLine(SmartLineData* data) { HostSwapRecord(data, kSmartLineSwapTemplate); }

void SwapLinkRecord(uint8_t* data, size_t size) {
  if (!data || size < sizeof(LinkRecordHead)) return;
  HostSwapWord(reinterpret_cast<uint16_t*>(data));
  HostSwapWord(reinterpret_cast<uint16_t*>(data + 2));
  size_t entries = (size - sizeof(LinkRecordHead)) / sizeof(LinkEntry);
  for (size_t i = 0; i < entries; ++i) {
    uint8_t* e = data + sizeof(LinkRecordHead) + i * sizeof(LinkEntry);
    HostSwapRecord(e, kLinkEntrySwapTemplate);
    e[3] = 0;  // the code's high byte
  }
}

}  // namespace linkline
