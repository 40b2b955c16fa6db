// The pattern manager's working copy of the document's 8 x 8 patterns and the `.pat` files it
// loads and saves.
//
// Working copy: a host handle of (capacity + 1) entries of 10 bytes (8 pattern bytes, rows top to
// bottom, leftmost pixel in the top bit, set bit black; then a 16-bit changed word). Entry 0 is
// palette item 1, "no pattern"; entry e holds pattern e - 1.
//
// A `.pat` file is a 16-bit little-endian count N and N patterns of 8 bytes; it is taken only
// when it is exactly 8 N + 2 bytes long, and at most 149 of its patterns are read.
#pragma once

#include <cstdint>

#include "host/services.h"

namespace tilebook {

constexpr int kEntrySize = 10;
constexpr int kMinCapacity = 120;
constexpr int kMaxFilePatterns = 149;

struct Working {
  HostHandle handle = 0;
  int capacity = 0;  // entries 1 .. capacity hold patterns
};

// Entry e's 10 bytes, or null when the handle does not hold it.
uint8_t* Entry(const Working& w, int e);
// A zero-filled working copy for `count` document patterns (capacity at least 120).
bool MakeWorking(Working* w, int count);
// The copy grown to `capacity`, new entries zero; false (copy as it was) when memory ran out.
bool GrowWorking(Working* w, int capacity);
void FreeWorking(Working* w);

// Reads an open file into entries 1 .. N, marking them changed, growing the copy when N exceeds
// its capacity. A file of the wrong size is refused and a short read stops the loop, each with a
// beep. Answers the patterns read, -1 when the file was refused.
int ReadPatternFile(int16_t file, Working* w);
// Writes N = capacity and entries 1 .. capacity; a short write beeps. False when one was short.
bool WritePatternFile(int16_t file, const Working& w);

}  // namespace tilebook
