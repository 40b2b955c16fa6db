/*
 * Turns a macro set into one sequential file and back. Each variable block follows its own length,
 * so the writer must settle a length before it writes the block, and the reader can test it before
 * allocating. The reader looks at the trailer first, since that decides how the two leading
 * lengths are read, then walks forward from the start through Reader. Block B travels through the
 * host value HV_274 in both directions, and both functions close the file on every path.
 */
#include "macro_set.h"

#include <cstring>

#include "host/document.h"
#include "host/values.h"
#include "host_value.h"
#include "macro_names.h"
#include "shapehub/element_list.h"

namespace macros {
namespace {

bool Write(int16_t file, const void* bytes, int32_t n) {
  int32_t count = n;
  return n == 0 || (HostFileWrite(file, &count, bytes) == 0 && count == n);
}

// A short read counts as a failure. With n 0 the pointer is never used, so callers may pass null
// for an empty block.
bool Read(int16_t file, void* bytes, int32_t n) {
  int32_t count = n;
  return n == 0 || (HostFileRead(file, &count, bytes) == 0 && count == n);
}

// A missing or empty handle writes nothing and succeeds, which agrees with the length 0 already
// written for it.
bool WriteHandle(int16_t file, HostHandle h) {
  const int32_t n = h ? HostGetHandleSize(h) : 0;
  const void* p = n > 0 ? HostLockHandle(h) : nullptr;
  return n <= 0 || (p && Write(file, p, n));
}

uint32_t Swapped(uint32_t v) {
  HostSwapLong(&v);
  return v;
}

// What the file holds, read field by field; every length is checked against the bytes left
// before the trailer.
struct Reader {
  int16_t file;
  int64_t at = 0, end = 0;  // end: where the trailer starts
  // Moves `at` only after a full read, so it keeps step with the file position as long as both
  // start at 0.
  bool Take(void* out, int64_t n) {
    if (n < 0 || n > end - at || !Read(file, out, static_cast<int32_t>(n))) return false;
    at += n;
    return true;
  }
  bool Fits(int64_t n) const { return n >= 0 && n <= end - at; }
};

}  // namespace

int32_t WriteMacroSetToFile(int16_t file, HostHandle a, uint8_t* doc) {
  bool ok = true;
  const int32_t lengthA = a ? HostGetHandleSize(a) : 0;
  const auto b = static_cast<HostHandle>(dxws::Value<int32_t>(HV_274));
  const int32_t lengths[2] = {lengthA, b ? HostGetHandleSize(b) : 0};
  ok = ok && Write(file, lengths, 8);
  ok = ok && WriteHandle(file, a);
  ok = ok && WriteHandle(file, static_cast<HostHandle>(dxws::Value<int32_t>(HV_274)));
  const auto* names = static_cast<const uint8_t*>(dxws::Value<void*>(HV_239));
  // Stays all zero when the host has no names, so the block still takes its full 640 bytes.
  uint8_t table[kNamesBlock] = {};
  if (names) std::memcpy(table, names, sizeof table);
  ok = ok && Write(file, table, sizeof table);
  const uint16_t version = kSetVersion;
  ok = ok && Write(file, &version, 2);
  const auto more = doc ? DocGet<HostHandle>(doc, doc::kMoreMacroNames) : 0;
  const int32_t extraLength = more ? HostGetHandleSize(more) : 0;
  ok = ok && Write(file, &extraLength, 4);
  if (extraLength > 0) ok = ok && WriteHandle(file, more);
  auto* list = static_cast<HostElementList*>(dxws::Value<void*>(HV_302));
  int32_t elementLength = list ? ElementCall<HEL_BYTE_COUNT>(list)(list) : 0;
  HostElementStorage* storage = ElementListStorage(list);
  // The length goes out before the records, so it has to be 0 when there is no storage to take
  // them from.
  if (!storage) elementLength = 0;
  ok = ok && Write(file, &elementLength, 4);
  if (ok && elementLength > 0) {
    // The data pointer is used only between lock and unlock, and the unlock is reached even when
    // the write fails.
    reinterpret_cast<ElementStorageLockProc>(storage->slots[HES_LOCK])(storage);
    const void* p = reinterpret_cast<ElementStorageDataProc>(storage->slots[HES_DATA])(storage);
    ok = p && Write(file, p, elementLength);
    reinterpret_cast<ElementStorageLockProc>(storage->slots[HES_UNLOCK])(storage);
  }
  const int32_t trailer = kSetTrailer;
  ok = ok && Write(file, &trailer, 4);
  // Closed in every case: a file any write failed on closes with failure and replaces nothing.
  const bool closed = HostFileClose(file) == 0;
  return ok && closed ? 0 : -1;
}

HostHandle ReadMacroSetFile(int16_t file, HostHandle* names, HostElementList** pending) {
  *names = 0;
  *pending = nullptr;
  HostHandle a = 0, b = 0, h = 0;
  Reader r{file};
  // Frees whatever exists so far; handles not made yet are still 0. HV_274 is cleared too, so it
  // does not go on naming the freed block B.
  auto fail = [&]() -> HostHandle {
    if (a) HostFreeHandle(a);
    if (*names) HostFreeHandle(*names);
    *names = 0;
    if (b) HostFreeHandle(b);
    if (h) HostFreeHandle(h);
    if (*pending) ElementCall<HEL_DESTROY>(*pending)(*pending);
    *pending = nullptr;
    dxws::SetValue<int32_t>(HV_274, 0);
    HostFileClose(file);
    return 0;
  };
  int32_t size = 0;
  uint32_t trailer = 0;
  // The smallest file has two lengths, the names, the version and the trailer: 8 + 640 + 2 + 4 =
  // 654 bytes.
  if (HostFileGetEOF(file, &size) != 0 || size < 8 + kNamesBlock + 2 + 4) return fail();
  if (HostFileSetPos(file, 1, size - 4) != 0 || !Read(file, &trailer, 4)) return fail();
  const bool reversed = trailer != static_cast<uint32_t>(kSetTrailer) && Swapped(trailer) == static_cast<uint32_t>(kSetTrailer);
  r.end = size - 4;
  int32_t lengths[2] = {};
  if (HostFileSetPos(file, 1, 0) != 0 || !r.Take(lengths, 8)) return fail();
  if (reversed) {
    for (int32_t& l : lengths) l = static_cast<int32_t>(Swapped(static_cast<uint32_t>(l)));
  }
  // Added in 64 bits, as two large lengths would overflow 32. In a 1000-byte file 988 bytes lie
  // between the lengths and the trailer; less 642 for names and version, A and B may take 346
  // together.
  if (lengths[0] < 0 || lengths[1] < 0 || !r.Fits(int64_t{lengths[0]} + lengths[1] + kNamesBlock + 2)) return fail();
  a = HostNewHandle(lengths[0]);
  if (!a) return fail();
  b = HostNewHandle(lengths[1]);
  if (!b) return fail();
  dxws::SetValue<int32_t>(HV_274, static_cast<int32_t>(b));
  if (!r.Take(lengths[0] ? HostLockHandle(a) : nullptr, lengths[0])) return fail();
  b = static_cast<HostHandle>(dxws::Value<int32_t>(HV_274));
  if (!r.Take(lengths[1] ? HostLockHandle(b) : nullptr, lengths[1])) return fail();
  *names = HostNewHandle(kNamesBlock);
  if (!*names || !r.Take(HostLockHandle(*names), kNamesBlock)) return fail();
  uint16_t version = 0;
  if (!r.Take(&version, 2)) return fail();
  // Version 104 has element records but no further names, and lower versions have neither. The
  // further names come first in the file, so this test must stay ahead of the one for 104.
  if (version >= 105) {
    int32_t extra = 0;
    // Only whole names are accepted: 60 extra bytes make a 700-byte block of 35 names.
    if (!r.Take(&extra, 4) || extra < 0 || extra % kNameSize != 0 || !r.Fits(extra)) return fail();
    HostSetHandleSize(names, kNamesBlock + extra);
    if (HostMemError() != 0 || HostGetHandleSize(*names) != kNamesBlock + extra) return fail();
    if (extra > 0 && !r.Take(static_cast<uint8_t*>(HostLockHandle(*names)) + kNamesBlock, extra)) return fail();
  }
  if (version >= 104) {
    int32_t elementLength = 0;
    if (!r.Take(&elementLength, 4) || elementLength < 0 || elementLength % kElementRecord != 0 || !r.Fits(elementLength)) {
      return fail();
    }
    h = HostNewHandle(elementLength);
    // Failing to get memory for the records, or a list to hold them, does not fail the load: the
    // set is returned without a pending list. Unread records do no harm, as nothing is read after
    // them.
    if (h) {
      if (!r.Take(elementLength ? HostLockHandle(h) : nullptr, elementLength)) return fail();
      HostElementList* list = NewHostElementList();
      // The two calls report differently: HEL_INIT fails with nonzero, HEL_ADOPT with 0.
      if (!list) {
        HostFreeHandle(h);
      } else if (ElementCall<HEL_INIT>(list)(list, kElementRecord, 1) != 0 ||
                 ElementCall<HEL_ADOPT>(list)(list, -1, static_cast<uint32_t>(h), 1) == 0) {
        // Refused: the block is still ours.
        ElementCall<HEL_DESTROY>(list)(list);
        HostFreeHandle(h);
      } else {
        *pending = list;  // the list owns the block now
      }
      // The block has been freed or handed over by now, so a later fail() must not find it here.
      h = 0;
    }
  }
  HostFileClose(file);
  return a;
}

void NameFromBlock(HostHandle names, int i, char* out) {
  std::memset(out, 0, kNameSize);
  const int32_t size = names ? HostGetHandleSize(names) : 0;
  const auto* p = size > 0 ? static_cast<const uint8_t*>(HostLockHandle(names)) : nullptr;
  // The whole field must lie inside the block: with 700 bytes, name 34 ends at exactly 700 and is
  // taken, while name 35 would need 720 and stays empty.
  if (!p || i < 0 || int64_t{i + 1} * kNameSize > size) return;
  // Byte 19 is left out and keeps the zero set above.
  std::memcpy(out, p + static_cast<size_t>(i) * kNameSize, kNameChars);
}

}  // namespace macros
