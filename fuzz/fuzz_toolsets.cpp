// Arbitrary bytes as the picker's sets file: the reader takes whole records only, a name is read
// no further than 63 characters and a record's signatures no further than the record holds,
// whatever its count says; applying and deleting sets keeps every handle's bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_host.h"
#include "host/fourcc.h"
#include "tool_list.h"
#include "tool_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static hostapp::Host* host = fuzz::StartHost("toolsets");
  if (!host) return 0;
  const std::string path = fuzz::InputFile("toolsets", "ini", data, size);
  if (path.empty()) return 0;
  toolsift::ToolList list;
  list.count = 3;
  list.entries = HostAllocHandle(list.count * static_cast<int32_t>(sizeof(toolsift::ToolFileEntry)), kHandleZeroed);
  if (!list.entries) return 0;
  const uint32_t sigs[] = {FourCC("LObj"), FourCC("LPnt"), FourCC("Aask")};
  for (int i = 0; i < list.count; ++i) list.At()[i].signature = sigs[i];
  toolsift::ToolSets sets;
  toolsift::ReadToolSets(path.c_str(), sets);
  if (sets.count != static_cast<int>(size / toolsift::kSetBytes) && sets.count != 0) __builtin_trap();
  char name[toolsift::kSetNameBytes];
  for (int i = -1; i <= sets.count; ++i) {
    toolsift::ToolSetName(sets, i, name);
    if (!std::memchr(name, 0, sizeof name)) __builtin_trap();
    toolsift::ApplyToolSet(sets, i, list);
  }
  if (sets.count > 0) toolsift::DeleteToolSet(sets, 0);
  toolsift::StoreToolSet(sets, "Fuzz", list);
  toolsift::FreeToolSets(sets);
  toolsift::FreeToolList(list);
  return 0;
}
