/*
 * Joins a compiled resource container and an ELF shared object into the bytes of one finished
 * container. Pack reads the container, has ElfExports collect the function names the object
 * offers, and fills a ContainerSpec from both. Exports recorded in the container keep their
 * ordinals and must be among those names, and the remaining names are numbered after them. The
 * whole object goes in as payload and WriteContainer lays everything out. The first step that
 * fails ends the work with its message in error.
 */
#include "pack.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

#include "dxne/container.h"
#include "dxne/writer.h"

namespace dxpack {

bool ElfExports(std::span<const uint8_t> elf, std::vector<std::string>& names, std::string& error) {
  names.clear();
  if (elf.size() < sizeof(Elf64_Ehdr) || memcmp(elf.data(), ELFMAG, SELFMAG) != 0) {
    error = "not an ELF file";
    return false;
  }
  Elf64_Ehdr eh;
  // Headers are copied out rather than cast in place, since the span need not be aligned for them.
  memcpy(&eh, elf.data(), sizeof eh);
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN) {
    error = "not a 64-bit little-endian shared object";
    return false;
  }
  // Comparing with the size minus the offset avoids the overflow that adding them could cause; the
  // offset is tested first.
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > elf.size() ||
      uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > elf.size() - eh.e_shoff) {
    error = "bad section table";
    return false;
  }
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    memcpy(&sh, elf.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    if (sh.sh_link >= eh.e_shnum || sh.sh_offset > elf.size() || sh.sh_size > elf.size() - sh.sh_offset) {
      error = "bad dynamic symbol table";
      return false;
    }
    Elf64_Shdr str = section(sh.sh_link);
    if (str.sh_offset > elf.size() || str.sh_size > elf.size() - str.sh_offset) {
      error = "bad dynamic string table";
      return false;
    }
    const char* strings = reinterpret_cast<const char*>(elf.data() + str.sh_offset);
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= sh.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      memcpy(&sym, elf.data() + sh.sh_offset + at, sizeof sym);
      unsigned bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
      if (type != STT_FUNC || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (sym.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
      if (sym.st_name >= str.sh_size) continue;
      // strnlen stops at the table's end even when the last string has no terminator.
      std::string name(strings + sym.st_name, strnlen(strings + sym.st_name, str.sh_size - sym.st_name));
      // The "_Z" prefix marks mangled C++ names.
      if (name.empty() || name.rfind("__", 0) == 0 || name.rfind("_Z", 0) == 0) continue;
      if (name == "_init" || name == "_fini" || name == "LibMain" || name == "WEP") continue;
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  // Pack depends on this order, both for its binary search and for numbering.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return true;
}

bool Pack(const Input& in, std::vector<uint8_t>& out, std::string& error) {
  dxne::Container res;
  if (dxne::Error e = dxne::ReadContainer(in.resources, res, false); e != dxne::Error::None) {
    error = std::string("resource file: ") + dxne::ErrorText(e);
    return false;
  }
  std::vector<std::string> exported;
  if (!ElfExports(in.elf, exported, error)) {
    error = "code: " + error;
    return false;
  }
  dxne::ContainerSpec layout;
  layout.moduleName = in.moduleName;
  layout.description = in.description;
  layout.resources = dxne::CopyResources(res, in.resources);
  // Stays 0 without listed exports, so numbering then starts at 1. With 3 and 7 listed, the first
  // unlisted name gets 8.
  uint16_t highest = 0;
  for (const dxne::Export& e : res.exports) {
    if (!std::binary_search(exported.begin(), exported.end(), e.name)) {
      error = "'" + e.name + "' is listed in EXPORTS but the code does not export it (DX_EXPORT)";
      return false;
    }
    layout.exports.push_back(e);
    highest = std::max(highest, e.ordinal);
  }
  for (const std::string& name : exported) {
    bool listed = std::any_of(res.exports.begin(), res.exports.end(),
                              [&](const dxne::Export& e) { return e.name == name; });
    if (listed) continue;
    // Checked before the increment, which would otherwise wrap to 0.
    if (highest == 0xFFFF) {
      error = "no ordinal left for '" + name + "'";
      return false;
    }
    layout.exports.push_back({++highest, name, false});
  }
  layout.payload = in.elf;
  // An empty result means failure, and WriteContainer has then set error.
  out = dxne::WriteContainer(layout, &error);
  return !out.empty();
}

}  // namespace dxpack
