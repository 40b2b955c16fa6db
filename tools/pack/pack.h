// The packer: a compiled resource file and a module's ELF shared object become one tool file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dxpack {

// The functions an ELF shared object exports with C names (global or weak, defined, default
// visibility), without the runtime's own (_init, _fini, names starting with "__") and the
// entry points the loader calls by itself (LibMain, WEP). Sorted.
bool ElfExports(std::span<const uint8_t> elf, std::vector<std::string>& names, std::string& error);

struct Input {
  std::string moduleName;     // lower-case 8.3 base name
  std::string description;
  std::vector<uint8_t> resources;  // what dxrc wrote
  std::vector<uint8_t> elf;
};

// Exports listed in the script keep their ordinals (each must be exported by the code); every
// other export of the code follows from the highest listed ordinal on, in name order.
bool Pack(const Input& in, std::vector<uint8_t>& out, std::string& error);

}  // namespace dxpack
