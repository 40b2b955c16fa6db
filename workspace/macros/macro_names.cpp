/*
 * Treats a document's macro names as one list split over two stores: fixed fields in the record,
 * then a host handle that grows and shrinks. Reading, storing and searching find their field
 * through Field, while CopyName cuts and zero-fills the text. Deleting works on both stores
 * directly, because one name may have to cross from the handle into the record.
 */
#include "macro_names.h"

#include <cstring>

#include "host/document.h"
#include "host/services.h"

namespace macros {
namespace {

HostHandle MoreNames(const uint8_t* doc) { return DocGet<HostHandle>(doc, doc::kMoreMacroNames); }

// The names the handle holds (whole 20-byte fields only).
int NamesInHandle(const uint8_t* doc) {
  const HostHandle h = MoreNames(doc);
  if (!h) return 0;
  const int32_t size = HostGetHandleSize(h);
  return size > 0 ? size / kNameSize : 0;
}

// Does no range check: callers first compare with NamesInHandle. It locks the handle stored in the
// document, so a resized handle must be stored there before this is called.
uint8_t* InHandle(const uint8_t* doc, int i) {
  auto* base = static_cast<uint8_t*>(HostLockHandle(MoreNames(doc)));
  return base ? base + static_cast<size_t>(i) * kNameSize : nullptr;
}

// The field of name `index`, or null when it is not stored.
uint8_t* Field(uint8_t* doc, int index) {
  if (index < 0) return nullptr;
  if (index < kNamesInRecord) return doc + doc::kMacroNames + static_cast<size_t>(index) * kNameSize;
  // Index 33 is place 1 of the handle, bytes 20 to 39, so the handle must hold at least 40 bytes.
  if (index - kNamesInRecord >= NamesInHandle(doc)) return nullptr;
  return InHandle(doc, index - kNamesInRecord);
}

// A name from a document may lack its zero: at most 19 characters are taken.
void CopyName(char* out, const uint8_t* from) {
  // The zeros behind the text do more than terminate it: FindMacroName compares whole 20-byte
  // copies.
  std::memset(out, 0, kNameSize);
  if (!from) return;
  for (int i = 0; i < kNameChars && from[i]; ++i) out[i] = static_cast<char>(from[i]);
}

}  // namespace

void GetMacroName(uint8_t* doc, int index, char* out) { CopyName(out, doc ? Field(doc, index) : nullptr); }

int SetMacroName(uint8_t* doc, int index, const char* name) {
  if (!doc || index < 0) return -1;
  char copy[kNameSize];
  // Copied before any resize, so a name that points into the handle's own block is still good if
  // the block moves. A null name is stored as an empty one.
  CopyName(copy, reinterpret_cast<const uint8_t*>(name));
  if (index >= kNamesInRecord && index - kNamesInRecord >= NamesInHandle(doc)) {
    HostHandle h = MoreNames(doc);
    const int32_t size = (index - kNamesInRecord + 1) * kNameSize;
    if (h) {
      HostSetHandleSize(&h, size);
      if (HostMemError() != 0 || HostGetHandleSize(h) < size) return -108;
    } else {
      h = HostNewHandle(size);
      if (!h) return -108;
    }
    DocSet<HostHandle>(doc, doc::kMoreMacroNames, h);
  }
  uint8_t* field = Field(doc, index);
  if (!field) return -108;
  std::memcpy(field, copy, kNameSize);
  return 0;
}

void DeleteMacroName(uint8_t* doc, int index) {
  if (!doc || index < 0) return;
  const int more = NamesInHandle(doc);
  if (index < kNamesInRecord) {
    uint8_t* names = doc + doc::kMacroNames;
    std::memmove(names + index * kNameSize, names + (index + 1) * kNameSize,
                 static_cast<size_t>(kNamesInRecord - 1 - index) * kNameSize);
    uint8_t* last = names + (kNamesInRecord - 1) * kNameSize;
    if (more > 0) {
      uint8_t* first = InHandle(doc, 0);
      if (!first) return;
      // Place 31 takes the handle's first name before the shift below overwrites it.
      std::memcpy(last, first, kNameSize);
      std::memmove(first, first + kNameSize, static_cast<size_t>(more - 1) * kNameSize);
    } else {
      std::memset(last, 0, kNameSize);
    }
  } else {
    const int at = index - kNamesInRecord;
    if (at >= more) return;
    uint8_t* first = InHandle(doc, 0);
    if (!first) return;
    std::memmove(first + at * kNameSize, first + (at + 1) * kNameSize, static_cast<size_t>(more - 1 - at) * kNameSize);
  }
  // The shift leaves a stale last field, which is cut off here. A handle with one name goes to 0
  // bytes but stays in the document.
  if (more > 0) {
    HostHandle h = MoreNames(doc);
    HostSetHandleSize(&h, (more - 1) * kNameSize);  // a shrink: the block stays where it was
    DocSet<HostHandle>(doc, doc::kMoreMacroNames, h);
  }
}

int FindMacroName(uint8_t* doc, int count, const char* name) {
  if (!doc || !name) return -1;
  char want[kNameSize];
  CopyName(want, reinterpret_cast<const uint8_t*>(name));
  for (int i = 0; i < count; ++i) {
    const uint8_t* field = Field(doc, i);
    // Fields are stored without gaps, so no index after the first missing one can match.
    if (!field) break;
    char have[kNameSize];
    CopyName(have, field);
    if (std::memcmp(have, want, kNameSize) == 0) return i;
  }
  return -1;
}

}  // namespace macros
