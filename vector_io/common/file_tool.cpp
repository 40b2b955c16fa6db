#include "file_tool.h"

#include <cstring>

#include "host/services.h"

namespace filetool {
namespace {

constexpr int16_t kMoveable = 2;

void PutCode(uint8_t (&out)[4], uint32_t code) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(code >> (8 * i));
}

}  // namespace

int16_t BuildFileFormatList(ToolParams* pb, HINSTANCE instance, const FormatSpec* specs, uint16_t count) {
  pb->toolData = 0;
  HostHandle list = HostAllocHandle(sizeof(FileFormatList), kMoveable);
  if (!list) return 1;
  HostHandle entries = HostAllocHandle(static_cast<int32_t>(count * sizeof(FileFormatEntry)), kMoveable);
  if (!entries) {
    HostFreeHandle(list);
    return 1;
  }
  auto* head = static_cast<FileFormatList*>(HostLockHandle(list));
  auto* e = static_cast<FileFormatEntry*>(HostLockHandle(entries));
  if (!head || !e) {
    HostFreeHandle(entries);
    HostFreeHandle(list);
    return 1;
  }
  head->count = count;
  head->entries = entries;
  for (uint16_t i = 0; i < count; ++i) {
    std::memset(&e[i], 0, sizeof e[i]);
    PutCode(e[i].fileType, specs[i].fileType);
    // The buffers' sizes leave room for the terminator: at most 255 and 251 characters.
    LoadString(instance, specs[i].nameString, e[i].formatName, sizeof e[i].formatName);
    LoadString(instance, specs[i].extensionString, e[i].extension, sizeof e[i].extension);
    PutCode(e[i].formatCode, specs[i].formatCode);
    e[i].reserved = 0;
  }
  pb->toolData = list;
  return 0;
}

void FreeFileFormatList(ToolParams* pb) {
  HostHandle list = pb->toolData;
  if (!list) return;
  pb->toolData = 0;
  auto* head = static_cast<FileFormatList*>(HostLockHandle(list));
  if (head && head->entries) HostFreeHandle(head->entries);
  HostFreeHandle(list);
}

}  // namespace filetool
