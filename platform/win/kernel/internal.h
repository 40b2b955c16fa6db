// What the KERNEL files share among themselves; not part of the library's interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win/kernel.h"

namespace dxwin::detail {

// The instance of the loaded module whose code contains `address`, or 0.
HINSTANCE InstanceOfAddress(const void* address);
// "module!symbol+0x1c" for a code address.
std::string DescribeAddress(const void* address);

// An allocation that failure injection does not touch (resources are part of the module image).
HGLOBAL AllocUncounted(UINT flags, DWORD bytes, std::string_view tag, uint32_t owner);

// Called by ResetGlobalMemory: the resource handles it freed must not be handed out again.
void ForgetLoadedResources();

// A path made of a folder and a name.
std::string JoinPath(const std::string& folder, const std::string& name);

// Writes `data` to `path` through the replacing writer (dxwin/file_writer.h).
bool WriteFileAtomically(const std::string& path, std::string_view data);

}  // namespace dxwin::detail
