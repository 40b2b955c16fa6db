/*
 * Moves patterns between an open file and a growable block of ten-byte entries held by the caller.
 * MakeWorking must come first, since Entry answers null for a copy without a handle. The read and
 * write loops reach the block through Entry's bounds check. Growing can replace the handle, so a
 * pointer got from Entry must be fetched again after GrowWorking.
 */
#include "pat_file.h"

#include <algorithm>
#include <cstring>

#include "windows.h"

namespace tilebook {

uint8_t* Entry(const Working& w, int e) {
  // The capacity is itself a valid index, because entry 0 takes a slot too: capacity 120 means
  // entries 0 to 120, 1210 bytes.
  if (!w.handle || e < 0 || e > w.capacity) return nullptr;
  if (HostGetHandleSize(w.handle) < static_cast<int32_t>(e + 1) * kEntrySize) return nullptr;
  auto* base = static_cast<uint8_t*>(HostLockHandle(w.handle));
  return base ? base + static_cast<size_t>(e) * kEntrySize : nullptr;
}

bool MakeWorking(Working* w, int count) {
  const int capacity = std::max(count, kMinCapacity);
  w->handle = HostAllocHandle((capacity + 1) * kEntrySize, kHandleZeroed);
  w->capacity = w->handle ? capacity : 0;
  return w->handle != 0;
}

bool GrowWorking(Working* w, int capacity) {
  if (capacity <= w->capacity) return true;
  const int32_t old = HostGetHandleSize(w->handle);
  HostHandle h = w->handle;
  // Resizes through a copy of the handle, so w changes only on success. From 120 to 149 the block
  // goes from 1210 to 1500 bytes and the last 290 are cleared.
  HostSetHandleSize(&h, (capacity + 1) * kEntrySize);
  if (HostMemError() != 0 || HostGetHandleSize(h) < (capacity + 1) * kEntrySize) return false;
  w->handle = h;
  auto* base = static_cast<uint8_t*>(HostLockHandle(h));
  std::memset(base + old, 0, static_cast<size_t>((capacity + 1) * kEntrySize - old));
  w->capacity = capacity;
  return true;
}

void FreeWorking(Working* w) {
  if (w->handle) HostFreeHandle(w->handle);
  w->handle = 0;
  w->capacity = 0;
}

int ReadPatternFile(int16_t file, Working* w) {
  int32_t size = 0;
  uint8_t head[2] = {};
  int32_t count = 2;
  if (HostFileGetEOF(file, &size) != 0) size = -1;
  HostFileRead(file, &count, head);
  const int n = static_cast<int16_t>(head[0] | head[1] << 8);
  // The sign matters: count bytes FF FF become -1 and are refused. A failed size query leaves -1,
  // which no count can match.
  if (count < 2 || n < 0 || static_cast<int64_t>(size) != 8 * static_cast<int64_t>(n) + 2) {
    MessageBeep(0);
    return -1;
  }
  const int take = std::min(n, kMaxFilePatterns);
  if (take > w->capacity && !GrowWorking(w, take)) {
    MessageBeep(0);
    return -1;
  }
  int read = 0;
  for (int k = 0; k < take; ++k) {
    uint8_t bits[8];
    int32_t got = 8;
    HostFileRead(file, &got, bits);
    if (got != 8) {
      MessageBeep(0);
      break;
    }
    // Entries filled before a short read keep their new patterns and changed marks.
    uint8_t* e = Entry(*w, k + 1);
    if (!e) break;
    std::memcpy(e, bits, 8);
    e[8] = 1;
    e[9] = 0;
    ++read;
  }
  return read;
}

bool WritePatternFile(int16_t file, const Working& w) {
  const uint8_t head[2] = {static_cast<uint8_t>(w.capacity & 0xFF), static_cast<uint8_t>((w.capacity >> 8) & 0xFF)};
  int32_t count = 2;
  if (HostFileWrite(file, &count, head) != 0 || count != 2) {
    MessageBeep(0);
    return false;
  }
  for (int e = 1; e <= w.capacity; ++e) {
    const uint8_t* bits = Entry(w, e);
    uint8_t zero[8] = {};
    int32_t n = 8;
    if (HostFileWrite(file, &n, bits ? bits : zero) != 0 || n != 8) {
      MessageBeep(0);
      return false;
    }
  }
  return true;
}

}  // namespace tilebook
