// Writing a tool file. The layout, in file order:
//   0x00  DOS header and a stub that says the program needs Windows
//   0x80  Windows header (library, no segments, target 2, version 3.10)
//         resource table (shift 4, the type-15 name table first), resident names (module
//         name), empty module-reference and imported-name tables, entry table (one exported
//         constant entry per ordinal), non-resident names (description, then the exports)
//         resource data, each resource aligned to 16 bytes
//         the ELF object, 16-byte aligned, located by the resource "DXELF" id 1
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dxne/container.h"

namespace dxne {

struct ResourceData {
  uint16_t type = 0;         // 0x8000 | number; 0 when stored by name
  std::string typeName;      // stored by name in the resource table when type is 0
  uint16_t id = 0;           // 0x8000 | number; 0 when stored by name
  std::string idName;
  uint16_t flags = kDefaultResourceFlagsValue;
  std::vector<uint8_t> data;
  static constexpr uint16_t kDefaultResourceFlagsValue = 0x1030;
};

struct ContainerSpec {
  std::string moduleName;    // lower-case, at most 8 characters
  std::string description;
  std::vector<ResourceData> resources;
  std::vector<Export> exports;
  std::vector<uint8_t> payload;   // the ELF object; empty writes no locator
  uint16_t alignShift = 4;
};

// The file's bytes, or an empty vector with `error` set (resources too large for the offsets,
// a duplicate ordinal, a name longer than 255 bytes, ...).
std::vector<uint8_t> WriteContainer(const ContainerSpec& layout, std::string* error);

// A container's resources copied out, for rewriting one (the packer adds code to the file
// the resource compiler wrote).
std::vector<ResourceData> CopyResources(const Container& c, std::span<const uint8_t> file);

}  // namespace dxne
