// The named tool sets of the sets file "toolsift.ini": 1024-byte records, no header. A record:
// +0 the name (64 bytes, zero-terminated), +64 a 32-bit count n, +68 n four-character signatures
// of the tools the set disables; the rest is zeros or old data.
#pragma once

#include <cstdint>

#include "host/services.h"
#include "tool_list.h"

namespace toolsift {

constexpr int32_t kSetBytes = 1024;
constexpr int32_t kSetNameBytes = 64;
constexpr int32_t kSetSignatures = 239;  // what fits after the name and the count
constexpr char kSetsFile[] = "toolsift.ini";
constexpr int kMaxSets = 32767;

struct ToolSets {
  HostHandle records = 0;
  int count = 0;
};

enum class SetsResult { kRead, kNone, kShortRead, kNoMemory };

// Reads the sets file `path` (OpenFile's search rules): kNone with no file (0 sets and an empty
// handle), kShortRead when the file gave less than it holds (0 sets). The count is the file's
// size over 1024 (at most kMaxSets): a tail shorter than a record is none.
SetsResult ReadToolSets(const char* path, ToolSets& sets);
// Creates `path` and writes every record; false when it cannot be created or written whole.
bool WriteToolSets(const char* path, const ToolSets& sets);

// The name of set `index` (at most 63 characters, whatever the record holds).
void ToolSetName(const ToolSets& sets, int index, char* name64);
// The set named exactly `name` (letter case counts), -1 when none.
int FindToolSet(const ToolSets& sets, const char* name);
// Stores the disabled entries' signatures under `name` (replacing a set of that name, else
// adding one). False, storing nothing, without memory or with more than 239 disabled tools.
bool StoreToolSet(ToolSets& sets, const char* name, const ToolList& list);
// Every entry whose signature the set lists becomes disabled, every other one enabled (at most
// 239 signatures of a record are read). An index out of range changes nothing.
void ApplyToolSet(const ToolSets& sets, int index, ToolList& list);
void DeleteToolSet(ToolSets& sets, int index);
void FreeToolSets(ToolSets& sets);

}  // namespace toolsift
