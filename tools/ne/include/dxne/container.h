// Reading a tool file: the container's tables parsed into plain values, and resource lookup as
// 16-bit Windows does it (the type-15 name table first, then names kept in the resource table).
// The reader never trusts a length or an offset: each one is checked against the file, and a
// bad file gives an Error, never a read outside the bytes it was handed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dxne {

enum class Error {
  None,
  Truncated,            // the file ends inside a header
  NotMz,                // no "MZ" at the start
  DosProgram,           // relocation table offset below 64
  NotNe,                // no "NE" at the new header offset
  NotWindows,           // target system is not Windows
  OldWindows,           // expected Windows version below 3.0
  NoResources,          // resource table offset equals the resident-name table offset
  BadAlignment,         // resource alignment shift above 15
  BadResourceTable,     // the resource table runs past the end of the file
  ResourceOutOfRange,   // a resource's bytes lie past the end of the file
  BadResourceName,      // a name offset of a type or id points outside the file
  BadNameTable,         // malformed type-15 name table
  BadNames,             // malformed resident or non-resident name table
  BadEntryTable,        // malformed entry table
  NoPayload,            // no code object located by the "DXELF" resource
  BadPayload,           // locator damaged, object outside the file or not ELF
  Unread,               // the parse needs bytes the caller left unread (it reads them and asks again)
};
const char* ErrorText(Error error);

struct Resource {
  uint16_t type = 0;         // 0x8000 | number when numbered; 0 when known by name
  std::string typeName;      // set when the type is stored by name in the resource table
  uint16_t id = 0;           // 0x8000 | number when numbered; 0 when named
  std::string idName;
  uint16_t flags = 0;
  uint32_t offset = 0;       // bytes, from the start of the file
  uint32_t size = 0;         // bytes (a multiple of the alignment unit)
};

struct NameEntry {
  uint16_t type = 0;
  uint16_t id = 0;
  std::string typeName;
  std::string resourceName;
};

struct Export {
  uint16_t ordinal = 0;
  std::string name;
  bool resident = false;     // listed in the resident-name table
};

struct Payload {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint64_t hash = 0;
};

struct Container {
  std::string moduleName;    // first entry of the resident-name table
  std::string description;   // first entry of the non-resident-name table
  uint16_t alignShift = 0;
  std::vector<Resource> resources;
  std::vector<NameEntry> nameTable;
  std::vector<Export> exports;        // names with ordinals, both tables
  std::vector<uint16_t> entryOrdinals;  // ordinals the entry table defines, ascending
  std::optional<Payload> payload;
};

// A range of a file's bytes, [from, to).
struct Span {
  uint64_t from = 0;
  uint64_t to = 0;
};

// Parses every table. A file with no payload locator still parses (a compiled resource file
// has none); `requirePayload` makes that an error and checks the object's ELF magic and, unless
// `checkHash` is false (a loader that verifies the object itself, once), its hash. `file` has
// the file's full size; a caller that read only part of it names the bytes it left out in
// `unread`, and a parse that would look at any of them answers Error::Unread (whatever else it
// found), so the caller reads them and parses again.
Error ReadContainer(std::span<const uint8_t> file, Container& out, bool requirePayload,
                    bool checkHash = true, Span unread = {});

// A resource type or name as callers give it: a number, or a name ("#12" is the number 12).
struct ResourceRef {
  uint16_t number = 0;       // plain number, 0x8000 not set; used when name is empty
  std::string name;
  static ResourceRef Number(uint16_t n) { return {n, {}}; }
  static ResourceRef Name(std::string_view s);
};

// Finds a resource: a named type through the name table (an entry with that type name gives
// the type's number) or else among the types stored by name; a named resource likewise through
// the entries of its type (types compared without the 0x8000 bit). Names ignore case.
const Resource* FindResource(const Container& c, const ResourceRef& type, const ResourceRef& name);

// The ordinal a name (ignoring case) is exported at, or 0.
uint16_t OrdinalOfName(const Container& c, std::string_view name);
// The export name at an ordinal (empty when none).
std::string NameOfOrdinal(const Container& c, uint16_t ordinal);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace dxne
