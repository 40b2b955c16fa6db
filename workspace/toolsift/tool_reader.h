// Tool files read without loading them: the descriptor and display name of a tool file straight
// from its executable header and resource table, the category of a tool, and the file name with
// another extension (a tool is enabled as .dxt and disabled as .dxd).
#pragma once

#include <cstddef>
#include <cstdint>

namespace toolsift {

constexpr size_t kDescriptorBytes = 256;
constexpr size_t kNameBytes = 33;        // 32 characters and a zero
constexpr uint32_t kResourceLimit = 10000;  // a resource of id 1 beyond this fails the file

// The tool's 256-byte descriptor (resource "TLST" id 1) in a buffer of the reader's own,
// overwritten by every call, or null when the file is no tool file. `name` (33 bytes) receives
// the display name (string 1, at most 32 characters) or stays empty; `*picture` is set to 0.
const uint8_t* ReadToolFileDescriptor(const char* path, char* name, uint16_t* picture);

// Categories 1..8 ("Effect", "I/O", "Manager", "Modifier", "Object", "Other", "Paint",
// "Setting"): the row of the category table (6-byte rows {signature, 16-bit category}, ended by
// a category of 0, read no further than `tableBytes`) naming the signature, else the flags'.
int16_t ToolCategoryOf(const uint8_t* table, size_t tableBytes, uint32_t signature, uint32_t kindFlags);

// `fileName` up to its first "." (or its end), then "." and `extension`, in a buffer of the
// reader's own (a name too long for it is cut so that the extension still fits).
const char* ChangeExtension(const char* fileName, const char* extension);

}  // namespace toolsift
